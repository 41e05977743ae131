// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The one seam for modal questions. The program shows real message and input boxes; tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Yes and No, Yes the default button, no icon; Escape and the close box answer No.
    virtual bool ask(const QString& text, const QString& title) = 0;
    // OK alone, no icon, the application title as caption.
    virtual void tell(const QString& text) = 0;
    // The entered text; empty text when the operator cancels. A masked box hides what is typed.
    virtual QString input(const QString& prompt, const QString& title, bool masked = false) = 0;
};
