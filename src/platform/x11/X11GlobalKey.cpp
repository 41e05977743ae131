// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11/X11GlobalKey.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint16_t everyModifier = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                   XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
constexpr xcb_keysym_t numLockSymbol = 0xff7f;
constexpr xcb_keysym_t capsLockSymbol = 0xffe5;
// XKB's own event types, in the byte after the response type: a new keyboard (another layout) and a changed map
// (xmodmap). Qt selects them, and the server may then leave out the core MappingNotify for the same change: both
// are watched.
constexpr uint8_t xkbNewKeyboardNotify = 0;
constexpr uint8_t xkbMapNotify = 1;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

uint16_t modifiersOf(Qt::KeyboardModifiers modifiers) {
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The symbol of this key. Latin letters and digits have their symbol equal to their code in Latin-1 (the lower-case
// letter for a letter key).
xcb_keysym_t symbolOf(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<xcb_keysym_t>(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<xcb_keysym_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<xcb_keysym_t>(0xffbe + (key - Qt::Key_F1));
    return 0;
}

// The server's keyboard map as it is now: which key codes give which symbols.
class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* connection) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_first = setup->min_keycode;
        m_count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, m_first, static_cast<uint8_t>(m_count)), nullptr));
    }

    bool gives(xcb_keycode_t code, xcb_keysym_t symbol) const {
        if (!m_reply || code < m_first || code >= m_first + m_count)
            return false;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(m_reply.get());
        const int perCode = m_reply->keysyms_per_keycode;
        for (int i = 0; i < perCode; ++i)
            if (symbols[(code - m_first) * perCode + i] == symbol)
                return true;
        return false;
    }

    // The lowest key code that gives the symbol at any level, as a key press tool picks it; 0 for none.
    xcb_keycode_t firstCodeOf(xcb_keysym_t symbol) const {
        for (int code = m_first; symbol && code < m_first + m_count; ++code)
            if (gives(static_cast<xcb_keycode_t>(code), symbol))
                return static_cast<xcb_keycode_t>(code);
        return 0;
    }

private:
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> m_reply;
    int m_first = 0;
    int m_count = 0;
};

// The modifier bits that Num Lock and Caps Lock set, wherever this server's modifier map puts them (Num Lock is Mod2
// on most maps, not on all).
uint16_t lockModifiers(xcb_connection_t* connection, const KeyboardMap& map) {
    const ReplyPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    uint16_t locks = 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code && (map.gives(code, numLockSymbol) || map.gives(code, capsLockSymbol)))
                locks |= static_cast<uint16_t>(1u << modifier);
        }
    return locks;
}

// Every combination of the lock bits, none first.
std::vector<uint16_t> combinationsOf(uint16_t locks) {
    std::vector<uint16_t> states;
    uint16_t subset = 0;
    do {
        states.push_back(subset);
        subset = static_cast<uint16_t>((subset - locks) & locks); // the next subset in counting order
    } while (subset != 0);
    return states;
}

uint8_t xkbFirstEvent(xcb_connection_t* connection) {
    static constexpr char name[] = "XKEYBOARD";
    const ReplyPtr<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply && reply->present ? reply->first_event : 0;
}

} // namespace

std::unique_ptr<X11GlobalKey> X11GlobalKey::create(const QKeySequence& key) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || key.isEmpty())
        return nullptr;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return std::unique_ptr<X11GlobalKey>(new X11GlobalKey(connection, root, key));
}

X11GlobalKey::X11GlobalKey(xcb_connection_t* connection, xcb_window_t root, const QKeySequence& key)
    : m_connection(connection)
    , m_root(root)
    , m_key(key) {}

X11GlobalKey::~X11GlobalKey() {
    release();
}

GlobalKey::Grab X11GlobalKey::grab() {
    if (m_grabbed)
        return Grab::Taken;
    if (!m_xkbFirstEvent)
        m_xkbFirstEvent = xkbFirstEvent(m_connection);
    const Grab result = takeKey();
    if (result == Grab::Taken)
        qGuiApp->installNativeEventFilter(this);
    return result;
}

GlobalKey::Grab X11GlobalKey::takeKey() {
    const QKeyCombination combination = m_key[0];
    const KeyboardMap map(m_connection);
    m_keycode = map.firstCodeOf(symbolOf(combination.key()));
    if (!m_keycode)
        return Grab::NotPossible; // no key on this keyboard gives it
    m_modifiers = modifiersOf(combination.keyboardModifiers());
    // A lock on a modifier the key itself needs can't be told from that modifier: it stays part of the key.
    m_locks = lockModifiers(m_connection, map) & ~m_modifiers;
    m_lockStates = combinationsOf(m_locks);
    m_repeat.forget();

    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(m_lockStates.size());
    for (const uint16_t locks : m_lockStates)
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, m_modifiers | locks, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool heldByAnother = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            heldByAnother = true; // BadAccess: another client grabbed this combination first
            std::free(error);
        }
    }
    m_grabbed = true;
    if (heldByAnother) {
        // Half a grab would work with Num Lock off and not on, or the other way round: none at all.
        ungrab();
        return Grab::HeldByAnother;
    }
    return Grab::Taken;
}

void X11GlobalKey::ungrab() {
    for (const uint16_t locks : m_lockStates)
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers | locks);
    xcb_flush(m_connection);
    m_grabbed = false;
}

void X11GlobalKey::release() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (m_grabbed)
        ungrab();
}

// Another layout or an xmodmap may have moved the key, or Num Lock to another modifier: the old grab then
// catches nothing, or another key.
void X11GlobalKey::takeAgain() {
    m_takeAgainPending = false;
    if (!m_grabbed)
        return; // released meanwhile
    ungrab();
    const Grab result = takeKey();
    if (result == Grab::Taken)
        return;
    release();
    Q_EMIT lost(result);
}

bool X11GlobalKey::mappingChanged(const xcb_generic_event_t* event) const {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER;
    // An XKB event's own type is in the byte after the response type.
    return m_xkbFirstEvent.value_or(0) != 0 && type == *m_xkbFirstEvent &&
           (event->pad0 == xkbNewKeyboardNotify || event->pad0 == xkbMapNotify);
}

bool X11GlobalKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (mappingChanged(event)) {
        // One change comes as several events (XKB's and the core one): the key is taken again once, after them.
        if (!m_takeAgainPending) {
            m_takeAgainPending = true;
            QMetaObject::invokeMethod(this, &X11GlobalKey::takeAgain, Qt::QueuedConnection);
        }
        return false; // Qt reads the new map too
    }
    if (!m_grabbed)
        return false;
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release have the same layout. They come to the root window, or to our own window when it has the
    // focus (the grab reports to the window a press would have gone to).
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->detail != m_keycode)
        return false;
    if (type == XCB_KEY_RELEASE) {
        m_repeat.released(key->time);
        return false; // a window of ours that has the focus still sees its key go up
    }
    if ((key->state & everyModifier & ~m_locks) != m_modifiers)
        return false;
    if (m_repeat.pressed(key->time))
        Q_EMIT pressed();
    return true;
}
