// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/GlobalKey.h"

// Where no program may take a key: the item says so and stays off. A build without any desktop's key grab has only
// this one; a build with one falls back to it on a desktop that allows none (native Wayland, offscreen).
class NoGlobalKey final : public GlobalKey {
public:
    using GlobalKey::GlobalKey;
    QKeySequence key() const override { return defaultKey(); }
    bool possible() const override { return false; }
    Grab grab() override { return Grab::NotPossible; }
    void release() override {}
};
