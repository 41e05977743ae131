// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/win/WinGlobalKey.h"

#include <QCoreApplication>
#include <windows.h>

namespace {

// The id the key is registered under for this thread: any value in 0x0000-0xBFFF an application chooses.
constexpr int hotKeyId = 0x4d56;

UINT modifiersOf(Qt::KeyboardModifiers modifiers) {
    UINT mask = MOD_NOREPEAT;
    if (modifiers & Qt::ShiftModifier)
        mask |= MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= MOD_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= MOD_ALT;
    if (modifiers & Qt::MetaModifier)
        mask |= MOD_WIN;
    return mask;
}

// The virtual-key code of this key: letters and digits have their upper-case ASCII code; 0 for a key we don't map.
UINT virtualKeyOf(Qt::Key key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    return 0;
}

} // namespace

WinGlobalKey::WinGlobalKey(const QKeySequence& key, QObject* parent)
    : GlobalKey(parent)
    , m_key(key) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WinGlobalKey::~WinGlobalKey() {
    release();
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

GlobalKey::Grab WinGlobalKey::grab() {
    if (m_registered)
        return Grab::Taken;
    const QKeyCombination combination = m_key[0];
    const UINT virtualKey = virtualKeyOf(combination.key());
    if (virtualKey == 0)
        return Grab::NotPossible;
    // The window-less form: WM_HOTKEY arrives in this (the GUI) thread's queue, which Qt's loop empties.
    if (::RegisterHotKey(nullptr, hotKeyId, modifiersOf(combination.keyboardModifiers()), virtualKey)) {
        m_registered = true;
        return Grab::Taken;
    }
    // ERROR_HOTKEY_ALREADY_REGISTERED: another program has it. Any other failure leaves the key with whoever holds
    // it too, as far as the operator can tell.
    return Grab::HeldByAnother;
}

void WinGlobalKey::release() {
    if (!m_registered)
        return;
    ::UnregisterHotKey(nullptr, hotKeyId);
    m_registered = false;
}

bool WinGlobalKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The hot key is the thread's (no window): its WM_HOTKEY comes out of the thread's queue, which Qt's event
    // dispatcher shows every filter under this type before dispatching it ("windows_dispatcher_MSG" is only for the
    // dispatcher's own hidden window, which never gets it).
    if (!m_registered || eventType != "windows_generic_MSG")
        return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_HOTKEY || msg->wParam != static_cast<WPARAM>(hotKeyId))
        return false;
    Q_EMIT pressed();
    return true;
}
