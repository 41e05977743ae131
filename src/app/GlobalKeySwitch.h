// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/GlobalKey.h"

#include <QObject>
#include <memory>

class Dialogs;
class QAction;

// The menu item that switches the global key on and off. Switched on, it takes the key from the desktop; a key
// another program holds, or one lost when the keyboard map changes, switches it off again with a word to the
// operator. Each press while it is on is passed on as pressed(); each switch, by the operator or by the key itself, as
// switched().
class GlobalKeySwitch final : public QObject {
    Q_OBJECT
public:
    // item: the checkable menu item, whose text this sets; dialogs: where a refusal is told.
    GlobalKeySwitch(QAction* item, Dialogs& dialogs, QObject* parent = nullptr);
    ~GlobalKeySwitch() override;

    // The key to switch (the desktop's own in the program, a double in tests). Switched off, as at start.
    void setKey(std::unique_ptr<GlobalKey> key);

Q_SIGNALS:
    void pressed();
    void switched(bool on);

private:
    void switchTo(bool on);
    QString keyText() const;

    QAction* m_item;
    Dialogs& m_dialogs;
    std::unique_ptr<GlobalKey> m_key;
};
