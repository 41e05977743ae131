#include "view/FindIndex.h"

#include <QChar>
#include <algorithm>
#include <cstring>

namespace {

char32_t fold(char32_t c) {
    // The full-width forms of ASCII's letters, digits and signs, as Chinese input methods type them.
    if (c >= U'！' && c <= U'～')
        c = c - U'！' + U'!';
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    if (c == 0)
        return U'\uFFFD';
    return c;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendFolded(QByteArray& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text[++i].unicode());
        else if (QChar::isSurrogate(unit))
            c = U'\uFFFD'; // a stray half of a pair, as the import stores it
        appendUtf8(out, fold(c));
    }
}

} // namespace

QByteArray foldForFind(QStringView text) {
    QByteArray folded;
    folded.reserve(text.size());
    appendFolded(folded, text);
    return folded;
}

void FindIndex::reserve(qsizetype users, qsizetype bytes) {
    m_starts.reserve(static_cast<size_t>(users));
    m_text.reserve(bytes);
}

void FindIndex::append(QStringView userid, QStringView username, QStringView bnumber, QStringView address) {
    const qsizetype start = m_text.size();
    m_starts.push_back(start);
    for (QStringView field : {userid, username, bnumber, address}) {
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
    const QByteArray needle = foldForFind(text);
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
