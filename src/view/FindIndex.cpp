// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FindIndex.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define MARVOLEN_PAIR_SCAN 1
#endif

namespace {

// Folds UTF-8 as the find compares it: ASCII letters to lower case, the full-width forms U+FF01..U+FF5E to their
// ASCII characters (then lower case), a NUL to U+FFFD; every other byte as it stands. The file holds valid UTF-8
// (the imports write it through Qt's encoder), so the full-width forms are the three bytes EF BC 81..BF and
// EF BD 80..9E. Needs room for three bytes for each one read and foldSlack more, and returns where it stopped.
constexpr qsizetype foldSlack = 16;

#if defined(__SSE2__)
// Stores sixteen bytes with their capitals lowered, and tells which of them are a NUL or the lead byte of a
// full-width form (one bit each): those are rare, and only they need a look of their own.
unsigned foldSixteen(__m128i v, char* out) {
    const __m128i capital = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(-128 + 26)),
                                           _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'A'))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(v, _mm_and_si128(capital, _mm_set1_epi8(0x20))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xEF))))));
}
#endif

#if defined(__SSE2__)
// The `n` bytes at `p` (n < 16) with zeros after them, read without a byte beyond them: two loads that overlap where
// the bytes are fewer than the loads' width, rather than a call to memcpy for each field.
__m128i shortLoad(const unsigned char* p, size_t n) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (n >= 8) {
        std::memcpy(&low, p, 8);
        if (n > 8) {
            std::memcpy(&high, p + n - 8, 8);
            high >>= 8 * (16 - n);
        }
    } else if (n >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        low = first | std::uint64_t(last) << (8 * (n - 4));
    } else if (n > 0) {
        low = p[0] | std::uint64_t(p[n / 2]) << (8 * (n / 2)) | std::uint64_t(p[n - 1]) << (8 * (n - 1));
    }
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#endif

char* foldInto(char* out, QByteArrayView utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype i = 0;
    while (i < size) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the next byte that needs a look of its own; what is stored beyond the bytes
        // kept fits in the slack.
        for (; i + 16 <= size; i += 16) {
            const unsigned special = foldSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), out);
            if (special != 0) {
                const int plain = __builtin_ctz(special);
                out += plain;
                i += plain;
                break;
            }
            out += 16;
        }
        // The short rest of a field (most fields are shorter than sixteen bytes) alike, with zeros after it: the
        // bytes after the field's end are not ours to read. The zeros read as NULs, so the run of plain bytes stops at
        // the field's end.
        if (i + 16 > size && i < size) {
            const int plain = __builtin_ctz(foldSixteen(shortLoad(bytes + i, size_t(size - i)), out) | 0x10000u);
            out += plain;
            i += plain;
        }
        if (i >= size)
            break;
#endif
        const unsigned char b = bytes[i++];
        if (b != 0 && b != 0xEF) {
            *out++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            continue;
        }
        if (b == 0) {
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            out += 3;
            continue;
        }
        if (i + 1 < size && (bytes[i] == 0xBC || bytes[i] == 0xBD)) {
            const unsigned code = 0xFF00u + (bytes[i] == 0xBD ? 0x40u : 0u) + (bytes[i + 1] - 0x80u);
            if (code >= 0xFF01u && code <= 0xFF5Eu) {
                const unsigned ascii = code - 0xFF01u + 0x21u;
                *out++ = static_cast<char>(ascii >= 'A' && ascii <= 'Z' ? ascii - 'A' + 'a' : ascii);
                i += 2;
                continue;
            }
        }
        *out++ = static_cast<char>(b); // another character: its bytes go over as they stand
    }
    return out;
}

void appendFolded(QByteArray& out, QByteArrayView utf8) {
    const qsizetype old = out.size();
    out.resize(old + 3 * utf8.size() + foldSlack);
    out.resize(foldInto(out.data() + old, utf8) - out.constData());
}

#if MARVOLEN_PAIR_SCAN
// The first start in [from, last] where four of the needle's bytes stand (the two rarest, `first` and `second`, and
// two more), and then the whole needle; -1 when there is none. Looks at 32 or 64 starts at once, so a byte that
// stands at nearly every other place costs no call per place. The two more begin as the needle's first and last bytes
// (or its middle, where an end is one of the rarest); they weed out the places where the rarest stand together in
// every field of a kind (the ZC of each asset number, say) without the rest of the needle. Where the places found
// still mostly fail the whole comparison (every address shares the needle's beginning, and only its number differs),
// one of the two is moved to the byte where the last of them failed, in turn.
// Every load stays inside the stretch: a block of starts is scanned only when its last start plus any place in the
// needle lies before the stretch's end; the starts after the last whole block are compared one by one.
class PairScan {
public:
    // For a scan that begins at `from`.
    PairScan(const char* text, QByteArrayView needle, qsizetype first, qsizetype second, qsizetype from)
        : m_text(text)
        , m_needle(needle)
        , m_at{first, second, 0, needle.size() - 1}
        , m_failedSince(from) {
        const qsizetype end = needle.size() - 1;
        for (size_t more = 2; more < 4; ++more)
            if (m_at[more] == first || m_at[more] == second)
                m_at[more] = end / 2 != first && end / 2 != second ? end / 2 : m_at[more];
    }

    // The places in the needle of the four bytes looked for, and the bytes. The last two move in check().
    qsizetype at(int which) const { return m_at[static_cast<size_t>(which)]; }
    char byte(int which) const { return m_needle[at(which)]; }

    // The first of the places in `mask` (bit i: the start `start + i`) where the whole needle stands; -1 when none.
    qsizetype check(qsizetype start, std::uint64_t mask) {
        for (; mask; mask &= mask - 1) {
            const qsizetype match = start + std::countr_zero(mask);
            if (std::memcmp(m_text + match, m_needle.data(), size_t(m_needle.size())) == 0)
                return match;
            // More than one failure in every 256 bytes, after a few: a byte that tells them apart is wanted.
            if (++m_failed > 64 && m_failed * 256 > start - m_failedSince) {
                qsizetype differs = 0;
                while (m_text[match + differs] == m_needle[differs])
                    ++differs;
                m_at[2 + m_moving] = differs;
                m_moving ^= 1;
                m_failed = 0;
                m_failedSince = start;
            }
        }
        return -1;
    }

    // The starts from `start` to `last` one by one.
    qsizetype rest(qsizetype start, qsizetype last) const {
        for (; start <= last; ++start)
            if (std::memcmp(m_text + start, m_needle.data(), size_t(m_needle.size())) == 0)
                return start;
        return -1;
    }

    const char* text() const { return m_text; }

private:
    const char* m_text;
    QByteArrayView m_needle;
    std::array<qsizetype, 4> m_at; // the two rarest, then the two more
    size_t m_moving = 0;
    // Whole comparisons that failed since the last move, and the bytes scanned since then.
    qsizetype m_failed = 0;
    qsizetype m_failedSince;
};

__attribute__((target("avx2"))) qsizetype scan32(PairScan& scan, qsizetype from, qsizetype last) {
    const __m256i a = _mm256_set1_epi8(scan.byte(0));
    const __m256i b = _mm256_set1_epi8(scan.byte(1));
    __m256i c = _mm256_set1_epi8(scan.byte(2));
    __m256i d = _mm256_set1_epi8(scan.byte(3));
    qsizetype start = from;
    for (; start + 31 <= last; start += 32) {
        const char* here = scan.text() + start;
        const auto* at0 = reinterpret_cast<const __m256i*>(here + scan.at(0));
        const auto* at1 = reinterpret_cast<const __m256i*>(here + scan.at(1));
        const auto* at2 = reinterpret_cast<const __m256i*>(here + scan.at(2));
        const auto* at3 = reinterpret_cast<const __m256i*>(here + scan.at(3));
        const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at0), a),
                                                              _mm256_cmpeq_epi8(_mm256_loadu_si256(at1), b)),
                                             _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at2), c),
                                                              _mm256_cmpeq_epi8(_mm256_loadu_si256(at3), d)));
        if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(all))) {
            if (const qsizetype match = scan.check(start, mask); match >= 0)
                return match;
            // The check may have moved the last two bytes looked for.
            c = _mm256_set1_epi8(scan.byte(2));
            d = _mm256_set1_epi8(scan.byte(3));
        }
    }
    return scan.rest(start, last);
}

// The same, 64 starts at once where the processor has AVX-512: the scan of a whole list takes a third less time.
__attribute__((target("avx512f,avx512bw"))) qsizetype scan64(PairScan& scan, qsizetype from, qsizetype last) {
    const __m512i a = _mm512_set1_epi8(scan.byte(0));
    const __m512i b = _mm512_set1_epi8(scan.byte(1));
    __m512i c = _mm512_set1_epi8(scan.byte(2));
    __m512i d = _mm512_set1_epi8(scan.byte(3));
    qsizetype start = from;
    for (; start + 63 <= last; start += 64) {
        const char* here = scan.text() + start;
        __mmask64 mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(here + scan.at(0)), a);
        mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_loadu_si512(here + scan.at(1)), b);
        mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_loadu_si512(here + scan.at(2)), c);
        mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_loadu_si512(here + scan.at(3)), d);
        if (mask) {
            if (const qsizetype match = scan.check(start, mask); match >= 0)
                return match;
            // The check may have moved the last two bytes looked for.
            c = _mm512_set1_epi8(scan.byte(2));
            d = _mm512_set1_epi8(scan.byte(3));
        }
    }
    return scan.rest(start, last);
}

// How many starts the processor lets the pair scan look at at once: 64, 32, or 0 (no pair scan).
int widestLanes() {
    static const int lanes = __builtin_cpu_supports("avx512bw") ? 64 : __builtin_cpu_supports("avx2") ? 32 : 0;
    return lanes;
}
#endif

std::atomic<int> lanesAllowed{64}; // see limitScanLanes

} // namespace

struct FindIndex::FilterBuild {
    std::atomic<bool> stop{false};
    std::atomic<bool> begun{false};
    std::atomic<bool> done{false}; // the filter is built; set after it, read before it
    GramFilter filter;
    std::thread thread;

    ~FilterBuild() {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
};

FindIndex::FindIndex() = default;
FindIndex::FindIndex(FindIndex&& other) noexcept = default;
FindIndex& FindIndex::operator=(FindIndex&& other) noexcept = default;

FindIndex::~FindIndex() {
    m_filter.reset(); // its build reads the text
}

void FindIndex::filterGrams(int blockShift) {
    m_filter.reset();
    auto build = std::make_unique<FilterBuild>();
    build->begun.store(true);
    build->filter = GramFilter::build(m_text.data(), m_text.size(), blockShift, build->stop);
    build->done.store(true, std::memory_order_release);
    m_filter = std::move(build);
}

void FindIndex::filterGramsInBackground() {
    m_filter.reset();
    auto build = std::make_unique<FilterBuild>();
    try {
        build->thread = std::thread([b = build.get(), text = m_text.data(), size = m_text.size()] {
            b->begun.store(true);
            try {
                b->filter = GramFilter::build(text, size, GramFilter::defaultBlockShift, b->stop);
                b->done.store(true, std::memory_order_release);
            } catch (const std::bad_alloc&) {
                // No memory for the bits: finds look through every stretch, as they do without a filter.
            }
        });
    } catch (const std::system_error&) {
        return; // no thread to be had: likewise
    }
    m_filter = std::move(build);
}

bool FindIndex::filterBuildBegun() const {
    return m_filter && m_filter->begun.load();
}

bool FindIndex::isFiltered() const {
    const GramFilter* grams = filter();
    return grams && !grams->isEmpty();
}

const GramFilter* FindIndex::filter() const {
    return m_filter && m_filter->done.load(std::memory_order_acquire) ? &m_filter->filter : nullptr;
}

QByteArray FindIndex::fold(QStringView text) {
    QByteArray folded;
    const QByteArray utf8 = text.toUtf8();
    folded.reserve(utf8.size());
    appendFolded(folded, utf8);
    return folded;
}

bool FindIndex::holds(QStringView text, std::initializer_list<QByteArrayView> fields) {
    const QByteArray needle = fold(text);
    if (needle.isEmpty())
        return false;
    QByteArray folded;
    for (QByteArrayView field : fields) {
        folded.clear();
        appendFolded(folded, field);
        if (folded.contains(needle))
            return true;
    }
    return false;
}

void FindIndex::reserve(qsizetype users, qsizetype bytes) {
    m_filter.reset(); // it is of the text as it was
    m_starts.reserve(static_cast<size_t>(users));
    m_text.reserve(bytes);
}

void FindIndex::squeeze() {
    m_filter.reset(); // it is of the text as it was
    m_text.squeeze();
    m_starts.shrink_to_fit();
    m_ids.shrink_to_fit();
}

void FindIndex::limitScanLanes(int lanes) {
    lanesAllowed.store(lanes, std::memory_order_relaxed);
}

void FindIndex::adjoin(FindIndex&& later, qsizetype users) {
    m_filter.reset(); // it is of the text as it was
    FindIndex gone(std::move(later));
    users = std::clamp<qsizetype>(users, 0, gone.size());
    if (users == 0)
        return;
    const qsizetype position = size();
    if (position == 0)
        m_firstId = gone.m_firstId;
    const bool follows = m_ids.empty() && gone.m_ids.empty() && gone.m_firstId == m_firstId + position;
    if (!follows && m_ids.empty()) {
        m_ids.reserve(static_cast<size_t>(position + users));
        for (qsizetype i = 0; i < position; ++i)
            m_ids.push_back(m_firstId + i);
    }
    if (!follows)
        for (qsizetype i = 0; i < users; ++i)
            m_ids.push_back(gone.idAt(i));
    const qsizetype bytes = users < gone.size() ? gone.m_starts[static_cast<size_t>(users)] : gone.m_text.size();
    const qsizetype at = m_text.adjoin(std::move(gone.m_text), bytes);
    m_starts.reserve(static_cast<size_t>(position + users));
    for (qsizetype i = 0; i < users; ++i)
        m_starts.push_back(at + gone.m_starts[static_cast<size_t>(i)]);
    // The counts of users left out stay: they only choose which of a text's bytes to look for, and a byte that they
    // alone hold is then looked for in vain.
    for (size_t b = 0; b < m_byteCounts.size(); ++b)
        m_byteCounts[b] += gone.m_byteCounts[b];
    for (auto& known : *m_standing)
        known.store(0, std::memory_order_relaxed);
}

void FindIndex::append(qint64 id, QByteArrayView userNumber, QByteArrayView name, QByteArrayView assetNumber,
                       QByteArrayView address) {
    m_filter.reset(); // it is of the text as it was
    // Ids nearly always follow each other without a gap: they are kept one by one only from the first gap on.
    const qsizetype position = size();
    if (position == 0)
        m_firstId = id;
    else if (m_ids.empty() && id != m_firstId + position) {
        m_ids.reserve(m_starts.capacity());
        for (qsizetype i = 0; i < position; ++i)
            m_ids.push_back(m_firstId + i);
    }
    if (!m_ids.empty())
        m_ids.push_back(id);
    const qsizetype start = m_text.size();
    m_starts.push_back(start);
    // Room for the worst case; what is not written is not counted.
    char* const begin =
        m_text.room(3 * (userNumber.size() + name.size() + assetNumber.size() + address.size()) + 4 + foldSlack);
    char* out = begin;
    for (QByteArrayView field : {userNumber, name, assetNumber, address}) {
        out = foldInto(out, field);
        *out++ = '\0';
    }
    m_text.grow(out - begin);
    // Users chosen by a hash of their position, not every eighth: numbers that follow the ids would otherwise be
    // counted at every eighth value only.
    if ((quint64(position) * 0x9E3779B97F4A7C15u) >> (64 - countShift) == 0)
        for (const auto* at = reinterpret_cast<const unsigned char*>(begin); at < reinterpret_cast<unsigned char*>(out);
             ++at)
            ++m_byteCounts[*at];
}

qsizetype FindIndex::countOf(char byte) const {
    return m_byteCounts[static_cast<unsigned char>(byte)] * countEvery;
}

bool FindIndex::stands(char byte) const {
    if (countOf(byte) > 0)
        return true;
    std::atomic<signed char>& known = (*m_standing)[static_cast<unsigned char>(byte)];
    if (known.load(std::memory_order_relaxed) == 0 && m_text.size() > 0)
        known.store(std::memchr(m_text.data(), byte, static_cast<size_t>(m_text.size())) ? 1 : 2,
                    std::memory_order_relaxed);
    return known.load(std::memory_order_relaxed) == 1;
}

namespace {

// Long stretches of the fields looked through on this thread and one of the pool's, half a megabyte of starts at a
// time, taken in order by whichever thread is free. The earliest match is the one wanted: no piece after a piece that
// holds a match is begun. When the pool's thread starts late (the machine is busy), this thread has taken every piece
// and does not wait for it; it waits only for a piece the other thread has begun.
class SharedSearch {
public:
    using Scan = std::function<qsizetype(qsizetype, qsizetype)>;
    using Range = GramFilter::Range;

    static constexpr qsizetype stretch = 512 << 10;

    // Each piece: [start, end), its last start end - length.
    SharedSearch(const Scan& scan, std::vector<Range> pieces)
        : m_scan(scan)
        , m_pieces(std::move(pieces))
        , m_count(static_cast<qsizetype>(m_pieces.size()))
        , m_found(m_pieces.size(), -1) {}

    // Takes pieces until none is left; one after a piece that holds a match is only marked done.
    void work() {
        for (qsizetype i; (i = m_next.fetch_add(1)) < m_count;) {
            if (i < m_firstFound.load()) {
                const Range piece = m_pieces[static_cast<size_t>(i)];
                const qsizetype found = m_scan(piece.first, piece.second);
                m_found[static_cast<size_t>(i)] = found;
                for (qsizetype first = m_firstFound.load();
                     found >= 0 && i < first && !m_firstFound.compare_exchange_weak(first, i);)
                    ;
            }
            const std::lock_guard lock(m_mutex);
            if (++m_finished == m_count)
                m_allFinished.notify_all();
        }
    }

    // After this thread's own work, which leaves no piece to take: waits for a piece the other thread still looks
    // through, and gives the earliest match. The other thread may still come, but finds nothing left to take.
    // (A mutex rather than waiting on the atomics: with MinGW's libstdc++ 12 such a wait was seen never to wake.)
    qsizetype result() {
        std::unique_lock lock(m_mutex);
        m_allFinished.wait(lock, [this] { return m_finished == m_count; });
        const qsizetype first = m_firstFound.load();
        return first < m_count ? m_found[static_cast<size_t>(first)] : -1;
    }

private:
    const Scan& m_scan; // used only for pieces begun, which result() waits for
    const std::vector<Range> m_pieces;
    const qsizetype m_count;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_firstFound{std::numeric_limits<qsizetype>::max()};
    std::vector<qsizetype> m_found; // written before m_finished counts the piece, read after
    std::mutex m_mutex;
    std::condition_variable m_allFinished;
    qsizetype m_finished = 0; // pieces looked through or passed over
};

// The first match that `scan` finds in the stretches (in order; `scan(start, end)` gives the first match that starts
// in [start, end - length], or -1); many megabytes of them looked through on two threads.
qsizetype searchSharing(const SharedSearch::Scan& scan, qsizetype length,
                        const std::vector<GramFilter::Range>& stretches) {
    // Starting work on the pool's thread costs tens of microseconds; the whole list's fields take milliseconds.
    constexpr qsizetype sharedFrom = 4 << 20;
    qsizetype bytes = 0;
    for (const auto& [start, end] : stretches)
        bytes += end - start;
    if (bytes < sharedFrom) {
        for (const auto& [start, end] : stretches)
            if (const qsizetype found = scan(start, end); found >= 0)
                return found;
        return -1;
    }
    std::vector<GramFilter::Range> pieces;
    for (const auto& [start, end] : stretches)
        for (qsizetype at = start; at <= end - length; at += SharedSearch::stretch)
            pieces.emplace_back(at, std::min(end, at + SharedSearch::stretch + length - 1));
    const auto shared = std::make_shared<SharedSearch>(scan, std::move(pieces));
    QThreadPool::globalInstance()->tryStart([shared] { shared->work(); });
    shared->work();
    return shared->result();
}

} // namespace

qsizetype FindIndex::search(const QByteArray& needle, qsizetype from, qsizetype to) const {
    // memchr for the needle's rarest byte, then a comparison of the whole needle at each place it stands. Fields
    // share long beginnings (every address starts with its province) and Chinese text shares its leading bytes, so
    // looking for the first byte, or skipping by a table, would stop at nearly every field.
    const qsizetype length = needle.size();
    const auto count = [&](qsizetype i) { return countOf(needle[i]); };
    qsizetype rare = 0;
    for (qsizetype i = 1; i < length; ++i)
        if (count(i) < count(rare))
            rare = i;
    if (!stands(needle[rare]))
        return -1; // a byte that stands nowhere: no need to look
    if (to - from < length)
        return -1;
    const char* text = m_text.data();
    // The first match that starts in [start, end - length]; -1 when there is none.
    SharedSearch::Scan scan = [&](qsizetype start, qsizetype end) -> qsizetype {
        const char* last = text + end - (length - 1 - rare); // the rare byte can't stand later than this
        for (const char* at = text + start + rare; at < last;) {
            const auto* found = static_cast<const char*>(std::memchr(at, needle[rare], static_cast<size_t>(last - at)));
            if (!found)
                break;
            const char* match = found - rare;
            if (std::memcmp(match, needle.constData(), static_cast<size_t>(length)) == 0)
                return match - text;
            at = found + 1;
        }
        return -1;
    };
#if MARVOLEN_PAIR_SCAN
    // A rare byte that still stands every few hundred bytes or more often: two of the needle's bytes at once, the
    // rarest and the rarest of the rest (the farthest from it among equals), looked for side by side.
    const int lanes = std::min(widestLanes(), lanesAllowed.load(std::memory_order_relaxed));
    if (length > 1 && count(rare) > m_text.size() / 256 && lanes >= 32) {
        qsizetype second = rare == 0 ? 1 : 0;
        for (qsizetype i = 0; i < length; ++i) {
            if (i == rare)
                continue;
            const auto distance = [&](qsizetype j) { return j > rare ? j - rare : rare - j; };
            if (count(i) < count(second) || (count(i) == count(second) && distance(i) > distance(second)))
                second = i;
        }
        scan = [&, lanes, first = std::min(rare, second), next = std::max(rare, second)](qsizetype start,
                                                                                         qsizetype end) {
            PairScan pair(text, needle, first, next, start);
            return lanes == 64 ? scan64(pair, start, end - length) : scan32(pair, start, end - length);
        };
    }
#endif
    const GramFilter* const grams = filter();
    return searchSharing(scan, length,
                         grams && grams->filters(length) ? grams->stretches(needle, from, to)
                                                         : std::vector<GramFilter::Range>{{from, to}});
}

qsizetype FindIndex::userAt(qsizetype offset) const {
    return std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin() - 1;
}

std::optional<qsizetype> FindIndex::findNext(QStringView text, qsizetype after) const {
    const QByteArray needle = fold(text);
    if (needle.isEmpty() || m_starts.empty())
        return std::nullopt;
    // The fields end in NULs and the needle holds none, so a match never runs from one field into the next.
    const qsizetype users = size();
    const qsizetype first = after + 1 >= users || after < -1 ? 0 : after + 1;
    qsizetype hit = search(needle, m_starts[first], m_text.size());
    if (hit < 0 && first > 0)
        hit = search(needle, 0, m_starts[first]);
    if (hit < 0)
        return std::nullopt;
    return userAt(hit);
}
