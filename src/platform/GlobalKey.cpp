// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GlobalKey.h"

#ifdef MARVOLEN_X11
#include "platform/x11/X11GlobalKey.h"
#endif

#include <QGuiApplication>

namespace {

// Where no program may take a key: the item says so and stays off.
class NoGlobalKey final : public GlobalKey {
public:
    using GlobalKey::GlobalKey;
    QKeySequence key() const override { return defaultKey(); }
    bool possible() const override { return false; }
    Grab grab() override { return Grab::NotPossible; }
    void release() override {}
};

} // namespace

QKeySequence GlobalKey::defaultKey() {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N);
}

std::unique_ptr<GlobalKey> GlobalKey::forThisDesktop() {
#ifdef MARVOLEN_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto key = X11GlobalKey::create(defaultKey()))
            return key;
    }
#endif
    return std::make_unique<NoGlobalKey>();
}
