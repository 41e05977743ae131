// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/GlobalKey.h"
#include "platform/KeyRepeat.h"

#include <QAbstractNativeEventFilter>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// A passive grab of one key on the root window, with every state of Num Lock and Caps Lock (the X server matches
// modifiers exactly), its presses picked out of Qt's own event stream by a native event filter. The key and the
// lock modifiers are read from the server's maps at each grab, and again whenever the keyboard map changes.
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
    Grab takeKey();
    void ungrab();
    void takeAgain();
    bool mappingChanged(const xcb_generic_event_t* event) const;

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QKeySequence m_key;
    // The number of XKB's first event, asked at the first grab; 0 without XKB, where MappingNotify says it all.
    std::optional<uint8_t> m_xkbFirstEvent;
    // Looked up at each grab, from the maps the server has then.
    xcb_keycode_t m_keycode = 0;
    uint16_t m_modifiers = 0;
    uint16_t m_locks = 0;               // the modifier bits of Num Lock and Caps Lock, which don't tell keys apart
    std::vector<uint16_t> m_lockStates; // every combination of m_locks, each grabbed
    bool m_grabbed = false;
    bool m_takeAgainPending = false;
    KeyRepeat m_repeat;
};
