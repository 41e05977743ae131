// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/GramFilter.h"

#include <algorithm>
#include <cstring>

// Reads the four bytes in host byte order through memcpy, so the text needs no alignment; the
// result lies in [0, 2^shift), one of the block's 2^shift bits.
std::uint32_t GramFilter::bitOf(const char* four, int shift) {
    std::uint32_t gram;
    std::memcpy(&gram, four, sizeof gram);
    // Fibonacci hashing: the top bits of the product mix all four bytes.
    return (gram * 0x9E3779B1u) >> (32 - shift);
}

GramFilter GramFilter::build(const char* text, qsizetype size, int blockShift, const std::atomic<bool>& stop) {
    GramFilter filter;
    // At least smallestBlockShift, so that block / 64 below is at least one word of bits for each
    // block.
    blockShift = std::clamp(blockShift, smallestBlockShift, 30);
    // Fewer than four bytes hold no run of four: the filter stays empty and filters nothing.
    if (size < 4)
        return filter;
    const qsizetype block = qsizetype(1) << blockShift;
    filter.m_shift = blockShift;
    // Rounded up: 10000 bytes in blocks of 4096 make 3 blocks, the last one partly filled.
    filter.m_blocks = (size + block - 1) / block;
    filter.m_words = block / 64;
    filter.m_bits.assign(static_cast<size_t>(filter.m_blocks * filter.m_words), 0);
    // The last offset at which four whole bytes still fit.
    const qsizetype lastStart = size - 4;
    for (qsizetype b = 0; b < filter.m_blocks; ++b) {
        // Checked once a block: a stop gives an empty filter, never a partial one that would miss
        // matches.
        if (stop.load(std::memory_order_relaxed))
            return GramFilter();
        std::uint64_t* const bits = filter.m_bits.data() + b * filter.m_words;
        // The last block stops at lastStart, so no run of four reads past the text's end.
        const qsizetype end = std::min(lastStart + 1, (b + 1) * block);
        for (qsizetype at = b * block; at < end; ++at) {
            const std::uint32_t bit = bitOf(text + at, blockShift);
            bits[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
    }
    return filter;
}

std::vector<GramFilter::Range> GramFilter::stretches(QByteArrayView needle, qsizetype from, qsizetype to) const {
    std::vector<Range> out;
    const qsizetype length = needle.size();
    // A span shorter than the needle holds no match.
    if (to - from < length)
        return out;
    std::vector<std::uint32_t> bits;
    for (qsizetype i = 0; i + 4 <= length; ++i)
        bits.push_back(bitOf(needle.data() + i, m_shift));
    // Each bit is tested once, however often its run of four repeats in the needle.
    std::sort(bits.begin(), bits.end());
    bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
    // A match that starts in block b has its runs of four in b and b + 1 (the needle is no longer than a block).
    const auto mayStartIn = [&](qsizetype b) {
        const std::uint64_t* here = m_bits.data() + b * m_words;
        // The last block has no next block; only its own bits count.
        const std::uint64_t* next = b + 1 < m_blocks ? here + m_words : nullptr;
        return std::all_of(bits.begin(), bits.end(), [&](std::uint32_t bit) {
            const std::uint64_t word = here[bit >> 6] | (next ? next[bit >> 6] : 0);
            return (word >> (bit & 63)) & 1;
        });
    };
    // The last offset in [from, to) at which a whole match can still start.
    const qsizetype lastStart = to - length;
    const qsizetype firstBlock = from >> m_shift;
    // With shift 12, from 5000, to 20000 and a needle of 6: lastStart is 19994, so blocks 1 to 4
    // are tried.
    const qsizetype lastBlock = lastStart >> m_shift;
    for (qsizetype b = firstBlock; b <= lastBlock; ++b) {
        if (!mayStartIn(b))
            continue;
        const qsizetype start = std::max(from, b << m_shift);
        // The last start this block stands for, plus the needle's length, so the stretch covers a
        // match that begins there.
        const qsizetype end = std::min(lastStart, ((b + 1) << m_shift) - 1) + length;
        // The previous stretch's last start plus one: equal to start when no block between them
        // was skipped.
        if (!out.empty() && out.back().second - length + 1 == start)
            out.back().second = end; // the next block's starts follow on
        else
            out.emplace_back(start, end);
    }
    return out;
}
