// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <memory>

class Clipboard;
class GlobalKeySwitch;
class PasteAfterCopy;
class PasteSender;
class QAction;

// The menu item that switches pasting after the global key. It can be switched on only while the global key is on
// and the desktop lets the program send keys; switching the key off switches it off too, and its tooltip says why
// it can't be switched on. Off at every start.
class PasteSwitch final : public QObject {
    Q_OBJECT
public:
    // item: the checkable menu item, whose text this sets; globalKey: the key's switch it depends on.
    PasteSwitch(QAction* item, GlobalKeySwitch& globalKey, std::unique_ptr<PasteSender> sender, Clipboard& clipboard,
                QObject* parent = nullptr);
    ~PasteSwitch() override;

    // The sender to use (the desktop's own in the program, a double in tests). Switched off, as at start.
    void setSender(std::unique_ptr<PasteSender> sender);
    // The global key has just copied this text: pasted, when the item is on.
    void copied(const QString& text);

private:
    void showState();

    QAction* m_item;
    PasteAfterCopy* m_paste;
    bool m_keyOn = false;
};
