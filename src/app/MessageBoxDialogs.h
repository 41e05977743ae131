// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Dialogs.h"

class QWidget;

// Real boxes, each a child of the main window so that it opens above the topmost window.
class MessageBoxDialogs final : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget* parent);

    bool ask(const QString& text, const QString& title) override;
    void tell(const QString& text) override;
    QString input(const QString& prompt, const QString& title, bool masked) override;

private:
    QWidget* m_parent;
};
