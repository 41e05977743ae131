// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FindIndex.h"

#include <algorithm>
#include <cstring>

namespace {

// Folds UTF-8 as the find compares it: ASCII letters to lower case, the full-width forms U+FF01..U+FF5E to their
// ASCII characters (then lower case), a NUL to U+FFFD; every other byte as it stands. The file holds valid UTF-8
// (the imports write it through Qt's encoder), so the full-width forms are the three bytes EF BC 81..BF and
// EF BD 80..9E.
void appendFolded(QByteArray& out, QByteArrayView utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    // Most bytes stand as they are: they go over in runs, and only the few that fold are handled one by one.
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (!((b >= 'A' && b <= 'Z') || b == 0 || b == 0xEF))
            continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        if (b == 0) {
            out.append("\xEF\xBF\xBD", 3);
        } else if (b != 0xEF) {
            out.append(static_cast<char>(b - 'A' + 'a'));
        } else if (i + 2 < size && (bytes[i + 1] == 0xBC || bytes[i + 1] == 0xBD)) {
            const unsigned code = 0xFF00u + (bytes[i + 1] == 0xBD ? 0x40u : 0u) + (bytes[i + 2] - 0x80u);
            if (code >= 0xFF01u && code <= 0xFF5Eu) {
                const unsigned ascii = code - 0xFF01u + 0x21u;
                out.append(static_cast<char>(ascii >= 'A' && ascii <= 'Z' ? ascii - 'A' + 'a' : ascii));
                i += 2;
                run = i + 1;
            } else {
                run = i; // another character: it goes over with the run
            }
        } else {
            run = i;
        }
    }
    out.append(utf8.data() + run, size - run);
}

} // namespace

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
    m_starts.reserve(static_cast<size_t>(users));
    m_text.reserve(bytes);
}

void FindIndex::squeeze() {
    m_text.squeeze();
    m_starts.shrink_to_fit();
    m_ids.shrink_to_fit();
}

void FindIndex::append(qint64 id, QByteArrayView userNumber, QByteArrayView name, QByteArrayView assetNumber,
                       QByteArrayView address) {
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
    for (QByteArrayView field : {userNumber, name, assetNumber, address}) {
        appendFolded(m_text, field);
        m_text.append('\0');
    }
    for (qsizetype i = start; i < m_text.size(); ++i)
        ++m_byteCounts[static_cast<unsigned char>(m_text[i])];
}

qsizetype FindIndex::search(const QByteArray& needle, qsizetype from, qsizetype to) const {
    // memchr for the needle's rarest byte, then a comparison of the whole needle at each place it stands. Fields
    // share long beginnings (every address starts with its province) and Chinese text shares its leading bytes, so
    // looking for the first byte, or skipping by a table, would stop at nearly every field.
    const qsizetype length = needle.size();
    qsizetype rare = 0;
    for (qsizetype i = 1; i < length; ++i)
        if (m_byteCounts[static_cast<unsigned char>(needle[i])] <
            m_byteCounts[static_cast<unsigned char>(needle[rare])])
            rare = i;
    const char* text = m_text.constData();
    const char* end = text + to - (length - 1 - rare); // the rare byte can't stand later than this
    for (const char* at = text + from + rare; at < end;) {
        const auto* found = static_cast<const char*>(std::memchr(at, needle[rare], static_cast<size_t>(end - at)));
        if (!found)
            break;
        const char* start = found - rare;
        if (std::memcmp(start, needle.constData(), static_cast<size_t>(length)) == 0)
            return start - text;
        at = found + 1;
    }
    return -1;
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
