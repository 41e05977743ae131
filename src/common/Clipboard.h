// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The system clipboard, its text only (never the selection). The program uses the desktop's; tests may use their
// own.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; empty when it holds none.
    virtual QString text() = 0;
    // Empties the clipboard and puts the text on it.
    virtual void setText(const QString& text) = 0;
    // Whether the clipboard is still this program's own and holds this text: nobody has copied anything since it
    // was put there. A clipboard that can't tell says no.
    virtual bool holdsOwn(const QString& /*text*/) { return false; }
};
