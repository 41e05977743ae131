// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Which stretches of a long text can hold a given piece of text. The text is cut into blocks; for each block, every
// run of four bytes that begins in it sets one bit, chosen by a hash of the four. A piece of four bytes or more that
// begins in a block has all its runs of four in that block and the next, so a block whose bits and the next block's
// lack one of them holds no match: it needs no look. The bits take an eighth of the text.
//
// Bits only ever say "maybe": a block that passes may still hold no match, but one that holds a match always passes.
class GramFilter final {
public:
    // Blocks of 4 KB, some forty customers: the digits of a number typed stand together in few of them, and the bits
    // of the largest list are looked at in well under a tenth of a millisecond.
    static constexpr int defaultBlockShift = 12;
    // The smallest blocks there can be (64 bytes: one word of bits each).
    static constexpr int smallestBlockShift = 6;

    using Range = std::pair<qsizetype, qsizetype>; // [start, end) of the text

    GramFilter() = default;

    // The filter of text[0, size), in blocks of 2^blockShift bytes (smallestBlockShift or more). Gives an empty
    // filter, which filters nothing, when `stop` turns true meanwhile.
    static GramFilter build(const char* text, qsizetype size, int blockShift, const std::atomic<bool>& stop);

    bool isEmpty() const { return m_bits.empty(); }
    // Whether the filter can tell anything of a needle this long (it filters nothing when empty).
    bool filters(qsizetype needleLength) const {
        return !isEmpty() && needleLength >= 4 && needleLength <= (qsizetype(1) << m_shift);
    }

    // The stretches of text[from, to) that hold every match of `needle` lying inside [from, to), in order; each
    // stretch ends needle.size() - 1 bytes after the last start it stands for. Needs filters(needle.size()) and
    // `to` at most the size the filter was built over.
    std::vector<Range> stretches(QByteArrayView needle, qsizetype from, qsizetype to) const;

private:
    static std::uint32_t bitOf(const char* four, int shift);

    int m_shift = defaultBlockShift;
    qsizetype m_blocks = 0;
    qsizetype m_words = 0; // words of bits for each block
    std::vector<std::uint64_t> m_bits;
};
