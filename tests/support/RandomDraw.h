// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The random choices of the tests that hold the program against a reference over many drawn cases. Each case draws
// from a generator of its own, seeded with the case's own number, so that the seed a failure names reproduces that
// case alone.

#include <QList>
#include <cstdint>
#include <random>

class RandomDraw {
public:
    explicit RandomDraw(std::uint32_t seed)
        : m_random(seed) {}

    // 0..most, both included.
    int upTo(int most) { return std::uniform_int_distribution<int>(0, most)(m_random); }
    bool chance(int percent) { return upTo(99) < percent; }
    template <typename T> const T& oneOf(const QList<T>& list) { return list[upTo(int(list.size()) - 1)]; }
    std::mt19937& engine() { return m_random; }

private:
    std::mt19937 m_random;
};
