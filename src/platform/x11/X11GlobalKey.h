#pragma once

#include "platform/GlobalKey.h"

#include <QAbstractNativeEventFilter>
#include <xcb/xcb.h>

// A passive grab of one key on the root window, with and without Num Lock and Caps Lock (the X server matches
// modifiers exactly), its presses picked out of Qt's own event stream by a native event filter.
class X11GlobalKey final : public GlobalKey, public QAbstractNativeEventFilter {
public:
    // Nothing when the application has no X11 connection.
    static std::unique_ptr<X11GlobalKey> create(const QKeySequence& key);
    ~X11GlobalKey() override;

    QKeySequence key() const override { return m_key; }
    bool possible() const override { return true; }
    Grab grab() override;
    void release() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11GlobalKey(xcb_connection_t* connection, xcb_window_t root, const QKeySequence& key);
    void ungrab();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_keycode_t m_keycode = 0; // looked up at the first grab: start-up pays nothing for a key seldom used
    uint16_t m_modifiers = 0;
    QKeySequence m_key;
    bool m_grabbed = false;
};
