// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>

// Tells a held key's repeats from new presses of it. A keyboard repeats a held key either as presses with no release
// between (XKB's detectable auto-repeat) or as a release and a press at the same time (the core protocol's); either
// way it is the press still going on, and the operator meant one.
class KeyRepeat {
public:
    // The key went down at this time (the server's milliseconds): true for a new press, false for a repeat.
    bool pressed(uint32_t time) {
        const bool repeat = m_down || (m_releasedAt && *m_releasedAt == time);
        m_down = true;
        return !repeat;
    }
    void released(uint32_t time) {
        m_down = false;
        m_releasedAt = time;
    }
    // The key was taken afresh: nothing before counts.
    void forget() { *this = KeyRepeat(); }

private:
    bool m_down = false;
    std::optional<uint32_t> m_releasedAt;
};
