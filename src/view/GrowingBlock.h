// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// A block of bytes written once from front to back, tens of megabytes long: the find's index. Where the system allows
// it (Linux), the block lies in memory of its own, in pages of two megabytes where the system offers them, and grows
// without its bytes being copied: a page of 4 KB at a time costs the reader of the index thousands of page faults,
// and a copy on each growth as much again as the writing.
class GrowingBlock final {
public:
    GrowingBlock() = default;
    GrowingBlock(GrowingBlock&& other) noexcept;
    GrowingBlock& operator=(GrowingBlock&& other) noexcept;
    GrowingBlock(const GrowingBlock&) = delete;
    GrowingBlock& operator=(const GrowingBlock&) = delete;
    ~GrowingBlock();

    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }

    // Room for `bytes` more after the end (throws std::bad_alloc when there is none to be had); the bytes written
    // there count once grow() is told how many were.
    char* room(qsizetype bytes) {
        if (m_capacity - m_size < bytes)
            reserve(m_size + bytes);
        return m_data + m_size;
    }
    void grow(qsizetype bytes) { m_size += bytes; }
    void reserve(qsizetype capacity);
    // Gives back what lies beyond the end.
    void squeeze();

    // Whether adjoin() moves the tail's bytes without copying them: where it doesn't, two blocks cost a copy of the
    // tail and, for a moment, its room twice over.
    static constexpr bool adjoinsInPlace =
#if defined(Q_OS_LINUX)
        true;
#else
        false;
#endif
    // Puts the first `bytes` of `tail` after this block's bytes, beginning at the next page of 4 KB, with zeros
    // between; returns where they begin. `tail` is left empty.
    qsizetype adjoin(GrowingBlock&& tail, qsizetype bytes);

private:
    void resizeTo(qsizetype capacity);

    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // Made of two mappings (adjoin): the system can't resize them as one, so a resize copies.
    bool m_pieced = false;
};
