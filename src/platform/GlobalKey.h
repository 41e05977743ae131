// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QKeySequence>
#include <QObject>
#include <memory>

// A key that reaches this program while another program has the keyboard focus. The rest of the program sees this
// interface only; which desktop it runs on is decided once, by globalKeyForThisDesktop(), and tests use a double.
class GlobalKey : public QObject {
    Q_OBJECT
public:
    enum class Grab {
        Taken,         // the key now comes to us from anywhere on the desktop
        HeldByAnother, // another program has taken it
        NotPossible,   // this desktop gives a program no way to take a key
    };

    using QObject::QObject;

    // The key, as the menu shows it beside the item.
    virtual QKeySequence key() const = 0;
    // Whether this desktop lets a program take a key at all.
    virtual bool possible() const = 0;
    virtual Grab grab() = 0;
    virtual void release() = 0;

    // Ctrl+Alt+N ("next"): no common desktop, input method or browser gives it a meaning, and it lies under the left
    // hand beside the Ctrl+V it is followed by.
    static QKeySequence defaultKey();
    // The global key for the desktop this program runs on: an X11 key grab under xcb (XWayland included), none
    // where the desktop allows no such thing (native Wayland).
    static std::unique_ptr<GlobalKey> forThisDesktop();

Q_SIGNALS:
    void pressed();
    // The key taken was lost again: the keyboard map changed (another layout) and the key could not be taken in the
    // new one. It is then released.
    void lost(GlobalKey::Grab why);
};
