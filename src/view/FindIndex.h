// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "view/GramFilter.h"
#include "view/GrowingBlock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The text that finding a customer looks through: the user number, name, asset number and address of every stored
// user, in id order, folded the way a search text is folded (see foldForFind), in one block of UTF-8.
//
// Scanning the table itself for every find reads and decodes every record (over 100 ms for the largest list the view
// can page through); the block is a fraction of that size and is searched at memory speed, and a filter of its runs
// of four bytes (GramFilter) lets a find pass over most of it.
class FindIndex final {
public:
    FindIndex();
    FindIndex(FindIndex&& other) noexcept;
    FindIndex& operator=(FindIndex&& other) noexcept;
    ~FindIndex();

    // How texts are compared when finding a customer: Latin letters without regard to case, the full-width forms of
    // ASCII's letters, digits and signs (as Chinese input methods type them) as those; everything else as it
    // stands. A NUL, which separates the fields in the index, reads as U+FFFD. The result is UTF-8.
    static QByteArray fold(QStringView text);

    // At most this many places at once (64 or 32; 0: none) in the search for several of a text's bytes side by side,
    // for every index of this program: to compare the ways of searching that processors differ in. The processor may
    // allow fewer.
    static void limitScanLanes(int lanes);

    // Whether one of a user's fields (UTF-8, as the file holds them) contains the text, compared as findNext
    // compares it: the check of a match against the file as it is now.
    static bool holds(QStringView text, std::initializer_list<QByteArrayView> fields);

    // Adds the next user in id order, its id and its fields in UTF-8 as the file holds them.
    void append(qint64 id, QByteArrayView userNumber, QByteArrayView name, QByteArrayView assetNumber,
                QByteArrayView address);
    // How many users it holds.
    qsizetype size() const { return static_cast<qsizetype>(m_starts.size()); }
    // The id of the user at a position in id order (from 0).
    qint64 idAt(qsizetype position) const {
        return m_ids.empty() ? m_firstId + position : m_ids[static_cast<size_t>(position)];
    }
    void reserve(qsizetype users, qsizetype bytes);
    // Gives back what reserve() took beyond what was appended.
    void squeeze();
    // Appends the first `users` users of `later` (read apart, each id above this one's last), which is left empty.
    // Costs no copy of the fields where GrowingBlock::adjoinsInPlace.
    void adjoin(FindIndex&& later, qsizetype users);

    // Builds the filter that lets a find pass over the stretches of the fields that can't hold its text (see
    // GramFilter), in blocks of 2^blockShift bytes. Any change to the index drops it.
    void filterGrams(int blockShift = GramFilter::defaultBlockShift);
    // The same on a thread of its own, for an index that is read and won't change again: until the filter is
    // done, finds look through every stretch. Without a thread to be had, there is no filter.
    void filterGramsInBackground();
    // Whether a build of the filter has begun (and may still be under way), and whether finds pass over the
    // stretches that the filter rules out.
    bool filterBuildBegun() const;
    bool isFiltered() const;

    // The position in id order (from 0) of the first user after `after` whose fields contain the text, going round
    // to the first user after the last; `after` itself comes last. -1 starts at the first user. nullopt when no user
    // matches, and for an empty text.
    std::optional<qsizetype> findNext(QStringView text, qsizetype after) const;

private:
    struct FilterBuild;

    // The filter, once it is done; nullptr before.
    const GramFilter* filter() const;
    // The first match in [from, to) of the block; -1 when there is none.
    qsizetype search(const QByteArray& needle, qsizetype from, qsizetype to) const;
    qsizetype userAt(qsizetype offset) const;
    // About how often a byte stands in m_text, from the users counted; 0 can still stand somewhere.
    qsizetype countOf(char byte) const;
    // Whether a byte stands in m_text at all.
    bool stands(char byte) const;

    // One user in how many is counted for countOf: the counts only choose which of a text's bytes to look for, and
    // counting every byte would cost the reading of the fields a sixth of its time.
    static constexpr int countShift = 3;
    static constexpr qsizetype countEvery = qsizetype(1) << countShift;

    // First, so that assigning another index ends this one's build before its text goes; the destructor ends it too.
    std::unique_ptr<FilterBuild> m_filter;
    GrowingBlock m_text;             // each user's four fields, each one followed by a NUL
    std::vector<qsizetype> m_starts; // where each user's fields begin in m_text
    qint64 m_firstId = 0;
    std::vector<qint64> m_ids; // each user's id; empty while they follow the first one without a gap
    // How often each byte stands in the fields of the users counted.
    std::array<qsizetype, 256> m_byteCounts{};
    // For each byte that no user counted holds: 0 not known yet, 1 it stands somewhere, 2 nowhere. Learnt when a
    // find first needs it, and kept: the fields never change once read.
    std::unique_ptr<std::array<std::atomic<signed char>, 256>> m_standing =
        std::make_unique<std::array<std::atomic<signed char>, 256>>();
};
