// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/GlobalKey.h"

// The global key's double: it takes the key or not, as told, and is pressed by the test.
class FakeGlobalKey final : public GlobalKey {
public:
    explicit FakeGlobalKey(Grab answer, bool possible = true)
        : m_answer(answer)
        , m_possible(possible) {}
    QKeySequence key() const override { return defaultKey(); }
    bool possible() const override { return m_possible; }
    Grab grab() override {
        ++grabs;
        held = m_answer == Grab::Taken;
        return m_answer;
    }
    void release() override { held = false; }
    void press() { Q_EMIT pressed(); }
    void lose(Grab why) {
        held = false;
        Q_EMIT lost(why);
    }

    int grabs = 0;
    bool held = false;

private:
    Grab m_answer;
    bool m_possible;
};
