#include "platform/x11/X11GlobalKey.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <array>

namespace {

// Num Lock is Mod2 on every keyboard map X servers ship; Caps Lock is Lock.
constexpr uint16_t numLock = XCB_MOD_MASK_2;
constexpr std::array<uint16_t, 4> lockStates{0, numLock, XCB_MOD_MASK_LOCK, numLock | XCB_MOD_MASK_LOCK};
// The modifiers that tell one key combination from another; the lock states above don't.
constexpr uint16_t significant =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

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

// The key code that gives this key's symbol. Latin letters and digits have their symbol equal to their code in
// Latin-1 (the lower-case letter for a letter key).
xcb_keycode_t keycodeFor(xcb_connection_t* connection, Qt::Key key) {
    xcb_keysym_t symbol = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        symbol = static_cast<xcb_keysym_t>(key - Qt::Key_A + 'a');
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        symbol = static_cast<xcb_keysym_t>(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        symbol = static_cast<xcb_keysym_t>(0xffbe + (key - Qt::Key_F1));
    if (symbol == 0)
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && !found; ++code)
        for (int i = 0; i < perCode && !found; ++i)
            if (symbols[code * perCode + i] == symbol)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
    free(mapping);
    return found;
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
    if (!m_keycode) {
        const QKeyCombination combination = m_key[0];
        m_keycode = keycodeFor(m_connection, combination.key());
        m_modifiers = modifiersOf(combination.keyboardModifiers());
        if (!m_keycode)
            return Grab::NotPossible; // no key on this keyboard gives it
    }
    bool heldByAnother = false;
    std::array<xcb_void_cookie_t, lockStates.size()> cookies;
    for (size_t i = 0; i < lockStates.size(); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, m_modifiers | lockStates[i], m_keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            heldByAnother = true; // BadAccess: another client grabbed this combination first
            free(error);
        }
    }
    m_grabbed = true;
    if (heldByAnother) {
        // Half a grab would work with Num Lock off and not on, or the other way round: none at all.
        ungrab();
        return Grab::HeldByAnother;
    }
    qGuiApp->installNativeEventFilter(this);
    return Grab::Taken;
}

void X11GlobalKey::ungrab() {
    for (const uint16_t locks : lockStates)
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers | locks);
    xcb_flush(m_connection);
    m_grabbed = false;
}

void X11GlobalKey::release() {
    if (!m_grabbed)
        return;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    ungrab();
}

bool X11GlobalKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->detail != m_keycode || (press->state & significant) != m_modifiers)
        return false;
    Q_EMIT pressed();
    return true;
}
