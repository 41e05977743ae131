// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PasteSender.h"

#include <QByteArray>
#include <xcb/xcb.h>

// Ctrl+V sent with the XTest extension, as the keyboard would send it. The keyboard state and the focus are asked of
// the server on Qt's own connection; each paste opens a connection of its own for XTest, so its key codes come from
// the keyboard map as it is at that moment (a connection keeps the map it read first).
class X11PasteSender final : public PasteSender {
public:
    // Nothing when the application has no X11 connection or the server has no XTest.
    static std::unique_ptr<X11PasteSender> create();

    QString whyNotPossible() const override { return {}; }
    bool ctrlOrAltHeld() override;
    bool focusIsOurs() override;
    bool sendPaste() override;

private:
    X11PasteSender(xcb_connection_t* connection, xcb_window_t root, QByteArray displayName);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QByteArray m_displayName;
};
