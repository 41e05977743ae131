// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/GlobalKey.h"

#include <QAbstractNativeEventFilter>

// A system-wide hot key registered with Windows (RegisterHotKey) for this thread; its WM_HOTKEY messages are picked
// out of Qt's own message loop by a native event filter. Windows leaves out auto-repeat (MOD_NOREPEAT), so a key
// held down copies once.
class WinGlobalKey final : public GlobalKey, public QAbstractNativeEventFilter {
public:
    explicit WinGlobalKey(const QKeySequence& key, QObject* parent = nullptr);
    ~WinGlobalKey() override;

    QKeySequence key() const override { return m_key; }
    bool possible() const override { return true; }
    Grab grab() override;
    void release() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QKeySequence m_key;
    bool m_registered = false;
};
