// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <memory>

// Sends the paste key (Ctrl+V) to whatever window has the keyboard focus, as if the operator had pressed it. The rest
// of the program sees this interface only; forThisDesktop() picks the desktop's own, and tests use a double.
class PasteSender {
public:
    virtual ~PasteSender() = default;

    // Empty when this desktop lets the program send a key; otherwise why not, in words for the operator.
    virtual QString whyNotPossible() const = 0;
    // Whether Ctrl or Alt is down on the keyboard now: a Ctrl+V sent then would arrive as another chord.
    virtual bool ctrlOrAltHeld() = 0;
    // Whether the window with the keyboard focus is one of this program's own (its main window or a dialog).
    virtual bool focusIsOurs() = 0;
    // Presses and releases Ctrl+V. False when it could not be sent.
    virtual bool sendPaste() = 0;

    // The sender for the desktop this program runs on: XTest under xcb (XWayland included); one that says why not
    // elsewhere (native Wayland, a server without XTest, a build without it).
    static std::unique_ptr<PasteSender> forThisDesktop();
};
