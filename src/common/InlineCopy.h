// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstring>

// Copies a value of a few dozen bytes eight at a time, in line. The library's copy, called once per value, cost an
// import more than the rest of its work on those lines: on a virtual machine with AVX-512 each call stalled on its
// first load of text written a moment before, and took a fifth of the thread's time.
inline void copyInline(void* out, const void* in, std::size_t bytes) {
    auto* to = static_cast<unsigned char*>(out);
    const auto* from = static_cast<const unsigned char*>(in);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        unsigned long long eight;
        std::memcpy(&eight, from + i, sizeof eight);
        std::memcpy(to + i, &eight, sizeof eight);
    }
    for (; i < bytes; ++i)
        to[i] = from[i];
}
