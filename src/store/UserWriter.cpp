// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/UserWriter.h"

#include "common/InlineCopy.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr int groupLines = 1000;
constexpr qint64 groupMs = 100;
// New users added by one statement: a statement's own cost, paid once a line, was a third of SQLite's work; past a
// dozen lines or so, the longer statement gains nothing more.
constexpr int linesPerInsert = 16;

const char* const optionalColumns[] = {"username", "bnumber", "jing", "wei", "gongb", "wz"};
constexpr int optionalCount = int(std::size(optionalColumns));

// The columns a line of this mask assigns: the user number, then its optional fields.
QStringList columnsFor(unsigned mask) {
    QStringList columns{QStringLiteral("userid")};
    for (int i = 0; i < optionalCount; ++i)
        if (mask & (1u << i))
            columns << QLatin1String(optionalColumns[i]);
    return columns;
}

// "(?first, ?first+1, ...)" for count values.
QString valuesFrom(int first, qsizetype count) {
    QStringList values;
    for (qsizetype v = 0; v < count; ++v)
        values << QStringLiteral("?%1").arg(first + v);
    return QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::optional<QStringView> view(const std::optional<QString>& text) {
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

// The most UTF-8 bytes one UTF-16 unit can take: three (a pair of two takes four).
constexpr qsizetype utf8PerUnit = 3;

// Writes text as UTF-8 from out on and returns where it ended. A surrogate that isn't half of a pair becomes U+FFFD,
// as Qt's own encoder writes it: SQLite's UTF-16 reader would pair a lone high surrogate with whatever follows it, so
// one stray unit in a pasted text would swallow the next character. Done here rather than through QStringEncoder,
// whose call per text cost a large import a twelfth of its time.
char* putUtf8(char* out, QStringView text) {
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at < end) {
        // Runs of ASCII, most of what an import holds (numbers, positions), go four units at a time.
        for (quint64 four = 0; end - at >= 4; at += 4, out += 4) {
            std::memcpy(&four, at, sizeof four);
            if (four & 0xff80'ff80'ff80'ff80ULL)
                break;
            out[0] = char(at[0]);
            out[1] = char(at[1]);
            out[2] = char(at[2]);
            out[3] = char(at[3]);
        }
        if (at == end)
            break;
        const char16_t unit = *at++;
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (unit < 0x800) {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            *out++ = char(0xe0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3f));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && at < end && QChar::isLowSurrogate(*at)) {
            const char32_t code = QChar::surrogateToUcs4(unit, *at++);
            *out++ = char(0xf0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3f));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
            *out++ = char(0x80 | (code & 0x3f));
        } else {
            *out++ = char(0xef);
            *out++ = char(0xbf);
            *out++ = char(0xbd);
        }
    }
    return out;
}

} // namespace

UserWriter::UserWriter(LocalStore& store)
    : m_db(store.connection()) {
    if (!store.isOpen()) {
        m_lastFailure = store.failure();
        return;
    }
    start();
}

UserWriter::UserWriter(Sqlite::Connection& db)
    : m_db(db) {
    if (!db.isOpen()) {
        m_lastFailure = db.failure();
        return;
    }
    start();
}

void UserWriter::start() {
    // A file filled by other means may lack the look-up index; without it every line scans the table.
    if (!m_db.exec("CREATE INDEX IF NOT EXISTS allusers_userid ON allusers (userid)")) {
        noteFailure();
        return;
    }
    m_find = prepare(QStringLiteral("SELECT id FROM allusers WHERE userid = ?1 ORDER BY id LIMIT 1"));
    m_dataVersion = prepare(QStringLiteral("PRAGMA data_version"));
    m_ready = m_find.isValid() && m_dataVersion.isValid();
    if (!m_ready)
        return;
    // The version first: a commit from elsewhere after it, the emptiness check included, is seen by begin().
    m_version = dataVersion();
    Sqlite::Statement any(m_db, "SELECT 1 FROM allusers LIMIT 1");
    m_onlyOurs = any.isValid() && !any.next() && !any.failed();
}

qint64 UserWriter::dataVersion() {
    const qint64 version = m_dataVersion.next() ? m_dataVersion.int64(0) : -1;
    m_dataVersion.reset();
    return version;
}

UserWriter::~UserWriter() {
    if (m_group)
        finish();
}

Sqlite::Statement UserWriter::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    Sqlite::Statement statement(m_db, std::string_view(utf8.constData(), size_t(utf8.size())),
                                Sqlite::Statement::Lifetime::Persistent);
    if (!statement.isValid())
        noteFailure();
    return statement;
}

Sqlite::Statement* UserWriter::updateFor(Mask mask) {
    Sqlite::Statement& statement = m_updates[mask];
    if (!statement.isValid()) {
        QStringList sets{QStringLiteral("userid = ?1")};
        for (int i = 0; i < fieldCount; ++i)
            if (mask & (1u << i))
                sets << QStringLiteral("%1 = ?%2").arg(QLatin1String(optionalColumns[i])).arg(i + 2);
        statement = prepare(QStringLiteral("UPDATE allusers SET %1 WHERE id = ?%2")
                                .arg(sets.join(QStringLiteral(", ")))
                                .arg(fieldCount + 2));
    }
    return statement.isValid() ? &statement : nullptr;
}

Sqlite::Statement* UserWriter::insertFor(Mask mask) {
    Sqlite::Statement& statement = m_inserts[mask];
    if (!statement.isValid()) {
        // Each value keeps the number the field has in the other statements.
        const QStringList columns = columnsFor(mask);
        QStringList values{QStringLiteral("?1")};
        for (int i = 0; i < fieldCount; ++i)
            if (mask & (1u << i))
                values << QStringLiteral("?%1").arg(i + 2);
        statement = prepare(QStringLiteral("INSERT INTO allusers (%1) VALUES (%2)")
                                .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }
    return statement.isValid() ? &statement : nullptr;
}

Sqlite::Statement* UserWriter::insertManyFor(Mask mask) {
    Sqlite::Statement& statement = m_manyInserts[mask];
    if (!statement.isValid()) {
        // The values numbered line after line, in the order the kept bytes hold them.
        const QStringList columns = columnsFor(mask);
        QStringList rows;
        for (int line = 0; line < linesPerInsert; ++line)
            rows << valuesFrom(1 + line * int(columns.size()), columns.size());
        statement = prepare(QStringLiteral("INSERT INTO allusers (%1) VALUES %2")
                                .arg(columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", "))));
    }
    return statement.isValid() ? &statement : nullptr;
}

bool UserWriter::begin() {
    m_group.emplace(m_db);
    if (!m_group->isActive()) {
        m_group.reset();
        noteFailure();
        return false;
    }
    // Another connection that committed since the last group may have added users this writer doesn't know of.
    const qint64 version = dataVersion();
    if (version < 0 || version != m_version)
        m_onlyOurs = false;
    m_groupLines = 0;
    m_groupAge.start();
    return true;
}

bool UserWriter::commit() {
    bool committed = m_group->commit();
    if (!committed) {
        noteFailure();
        // A fault of the disk or the system, once, costs the group nothing: it is written again.
        committed = Sqlite::failureIsTransient(m_db.lastFailureCode()) && writeGroupAgain() && m_group->commit();
        if (!committed && m_group)
            noteFailure();
    }
    m_group.reset();
    if (committed) {
        m_written += m_groupLines;
        m_groupLines = 0;
        // Emptied, not given back: the next group fills the same memory.
        m_kept.clear();
        m_keptBytes.truncate(0);
        return true;
    }
    stop();
    return false;
}

void UserWriter::stop() {
    m_group.reset();
    m_notStored += m_groupLines;
    m_groupLines = 0;
    m_kept.clear();
    m_keptBytes.truncate(0);
    m_stopped = true;
}

void UserWriter::keep(Mask mask) {
    KeptLine line{mask, {}};
    qsizetype bytes = 0;
    for (size_t i = 0; i < m_encoded.size(); ++i) {
        const bool assigned = i == 0 || (mask & (1u << (i - 1)));
        line.sizes[i] = assigned ? m_encoded[i].size() : -1;
        bytes += assigned ? m_encoded[i].size() : 0;
    }
    // The assigned texts lie one after another, as encode() wrote them or writeGroupAgain() cut them out of the kept
    // bytes: one copy takes them all.
    const qsizetype at = m_keptBytes.size();
    m_keptBytes.resize(at + bytes);
    copyInline(m_keptBytes.data() + at, m_encoded[0].data(), size_t(bytes));
    m_kept.push_back(line);
}

bool UserWriter::writeGroupAgain() {
    // The lines that were in the group go back in as they were; they were taken out of the count when stored.
    m_group.reset();
    const std::vector<KeptLine> lines = std::move(m_kept);
    const QByteArray bytes = std::move(m_keptBytes);
    m_kept.clear();
    m_keptBytes.clear();
    m_groupLines = 0;
    if (!begin()) {
        m_notStored += qint64(lines.size());
        return false;
    }
    qsizetype at = 0;
    for (size_t done = 0; done < lines.size(); ++done) {
        const KeptLine& line = lines[done];
        for (size_t i = 0; i < m_encoded.size(); ++i) {
            const qsizetype size = std::max<qsizetype>(line.sizes[i], 0);
            m_encoded[i] = QByteArrayView(bytes).sliced(at, size);
            at += size;
        }
        switch (store(line.mask)) {
        case Outcome::Stored:
            keep(line.mask);
            ++m_groupLines;
            break;
        case Outcome::Refused:
            ++m_notStored;
            break;
        case Outcome::GroupLost:
            // This line and the ones after it never made it back; those stored again are counted by stop().
            m_notStored += qint64(lines.size() - done);
            return false;
        }
    }
    return true;
}

bool UserWriter::write(const UserWrite& user) {
    return write(UserWriteView{user.userNumber,
                               {view(user.name), view(user.assetNumber), view(user.longitude), view(user.latitude),
                                view(user.address), view(user.rawPosition)}});
}

void UserWriter::encode(const UserWriteView& user) {
    // Encoded here, not by SQLite from UTF-16: see putUtf8.
    qsizetype space = user.userNumber.size();
    for (const auto& f : user.fields)
        space += f ? f->size() : 0;
    if (m_utf8.size() < space * utf8PerUnit)
        m_utf8.resize(space * utf8PerUnit);
    char* out = m_utf8.data();
    const auto put = [&](QStringView text) {
        char* start = out;
        out = putUtf8(out, text);
        return QByteArrayView(start, out - start);
    };
    m_encoded[0] = put(user.userNumber);
    for (int i = 0; i < fieldCount; ++i)
        m_encoded[i + 1] = user.fields[i] ? put(*user.fields[i]) : QByteArrayView();
}

bool UserWriter::lineCanGo() {
    if (!m_ready || m_stopped) {
        ++m_notStored;
        return false;
    }
    // A group that can't be begun twice running ends the writing: later lines stored after this one lost would
    // leave a hole.
    if (!m_group && !begin() && !begin()) {
        stop();
        ++m_notStored;
        return false;
    }
    return true;
}

UserWriter::Mask UserWriter::maskOf(const UserWriteView& user) {
    Mask mask = 0;
    for (int i = 0; i < fieldCount; ++i)
        if (user.fields[i])
            mask |= 1u << i;
    return mask;
}

bool UserWriter::write(const UserWriteView& user) {
    if (!lineCanGo())
        return false;
    encode(user);
    const bool stored = writeEncoded(maskOf(user));
    commitIfDue();
    return stored;
}

void UserWriter::writeAll(std::span<const UserWriteView> lines, std::vector<bool>* stored) {
    if (stored)
        stored->assign(lines.size(), false);
    m_answers = stored;
    for (size_t index = 0; index < lines.size(); ++index) {
        const UserWriteView& user = lines[index];
        if (!lineCanGo())
            continue;
        const Mask mask = maskOf(user);
        encode(user);
        // Surely a new user (its fingerprint goes in now, so that the same user number again is looked up and finds
        // this line, stored by then, rather than adding it twice): it waits for a few more like it.
        if (m_onlyOurs && (m_newLines == 0 || mask == m_newMask) && m_ours.add(Fingerprints::of(qHash(m_encoded[0])))) {
            keep(mask);
            m_newMask = mask;
            if (m_newLines == 0)
                m_newFirst = index;
            if (++m_newLines == linesPerInsert)
                storeNewLines();
        } else {
            // The lines before it go in first: the look-up must see them, and the order of the lines stays.
            const auto line = m_encoded;
            storeNewLines();
            m_encoded = line;
            if (m_stopped)
                ++m_notStored;
            else
                answer(index, writeEncoded(mask));
        }
        // The clock is read every few dozen lines, and once more after the last.
        const int lines = m_groupLines + m_newLines;
        if (m_group && (lines >= groupLines || (lines % 32 == 0 && m_groupAge.elapsed() >= groupMs))) {
            storeNewLines();
            commitIfDue();
        }
    }
    storeNewLines();
    commitIfDue();
    m_answers = nullptr;
}

void UserWriter::answer(size_t line, bool stored) {
    if (m_answers)
        (*m_answers)[line] = stored;
}

bool UserWriter::writeEncoded(Mask mask) {
    Outcome outcome = store(mask);
    if (outcome == Outcome::GroupLost) {
        // The disk or the system let the group down: written again once with this line at its end. Skipping it
        // and going on would leave a hole in the middle of the list.
        keep(mask);
        if (!writeGroupAgain()) {
            stop();
            return false;
        }
        // The line is in the group now, kept and counted by writeGroupAgain().
        return true;
    }
    if (outcome == Outcome::Stored) {
        keep(mask);
        ++m_groupLines;
        return true;
    }
    ++m_notStored;
    return false;
}

void UserWriter::commitIfDue() {
    if (m_group && (m_groupLines >= groupLines || m_groupAge.elapsed() >= groupMs))
        commit();
}

void UserWriter::storeNewLines() {
    const int count = std::exchange(m_newLines, 0);
    if (count == 0)
        return;
    // The new lines are the last ones kept, their bytes the last kept bytes.
    const size_t first = m_kept.size() - size_t(count);
    qsizetype at = m_keptBytes.size();
    for (size_t l = first; l < m_kept.size(); ++l)
        for (const qsizetype size : m_kept[l].sizes)
            at -= std::max<qsizetype>(size, 0);
    if (count == linesPerInsert) {
        Sqlite::Statement* insert = insertManyFor(m_newMask);
        bool ok = insert != nullptr;
        int parameter = 1;
        qsizetype from = at;
        for (size_t l = first; ok && l < m_kept.size(); ++l) {
            for (const qsizetype size : m_kept[l].sizes) {
                if (size < 0)
                    continue;
                ok = ok && insert->bindText(parameter++, QByteArrayView(m_keptBytes).sliced(from, size));
                from += size;
            }
        }
        if (runBound(insert, ok)) {
            m_groupLines += count;
            for (int l = 0; l < count; ++l)
                answer(m_newFirst + size_t(l), true);
            return;
        }
        if (!m_db.inTransaction() || Sqlite::failureIsTransient(m_db.lastFailureCode())) {
            // As for a line alone: the group is written again, these lines at its end.
            m_group.reset();
            const bool again = writeGroupAgain();
            for (int l = 0; l < count; ++l)
                answer(m_newFirst + size_t(l), again);
            if (!again)
                stop();
            return;
        }
        // The database refused one of them (SQLite undid the whole statement): each goes in alone, so that only the
        // one refused is left out.
    }
    const std::vector<KeptLine> lines(m_kept.begin() + qsizetype(first), m_kept.end());
    const QByteArray bytes = m_keptBytes.sliced(at);
    m_kept.resize(first);
    m_keptBytes.truncate(at);
    qsizetype from = 0;
    size_t place = m_newFirst;
    for (const KeptLine& line : lines) {
        for (size_t i = 0; i < m_encoded.size(); ++i) {
            const qsizetype size = std::max<qsizetype>(line.sizes[i], 0);
            m_encoded[i] = QByteArrayView(bytes).sliced(from, size);
            from += size;
        }
        if (m_stopped || !m_group)
            ++m_notStored;
        else
            answer(place, writeEncoded(line.mask));
        ++place;
    }
}

bool UserWriter::runBound(Sqlite::Statement* statement, bool bound) {
    const bool ok = bound && statement->run();
    if (statement) {
        if (!ok)
            noteFailure();
        // Its values stay bound: every one of them is bound afresh before it runs again.
        statement->reset();
    }
    return ok;
}

UserWriter::Outcome UserWriter::store(Mask mask) {
    // While every stored user is one this writer added, a user number it never wrote can't be in the table and
    // needs no look-up. A hash that matches by chance only costs the look-up.
    const quint32 key = Fingerprints::of(qHash(m_encoded[0]));
    const bool surelyNew = m_onlyOurs && !m_ours.contains(key);
    bool ok = surelyNew || (m_find.bindText(1, m_encoded[0]) && m_find.run());
    if (!ok)
        noteFailure();
    const bool found = ok && !surelyNew && m_find.hasRow();
    const qint64 id = found ? m_find.int64(0) : 0;
    m_find.reset();

    Sqlite::Statement* change = ok ? (found ? updateFor(mask) : insertFor(mask)) : nullptr;
    ok = change != nullptr && change->bindText(1, m_encoded[0]);
    for (int i = 0; ok && i < fieldCount; ++i)
        if (mask & (1u << i))
            ok = change->bindText(i + 2, m_encoded[i + 1]);
    if (ok && found)
        ok = change->bindInt64(fieldCount + 2, id);
    ok = runBound(change, ok);
    if (ok) {
        if (m_onlyOurs && !found)
            m_ours.insert(key);
        return Outcome::Stored;
    }
    // A failure that ended the transaction took the group's earlier lines with it; one of the disk or the system
    // may have left the group half there.
    if (!m_db.inTransaction() || Sqlite::failureIsTransient(m_db.lastFailureCode())) {
        m_group.reset();
        return Outcome::GroupLost;
    }
    return Outcome::Refused;
}

quint32 UserWriter::Fingerprints::of(size_t hash) {
    const auto print = quint32(hash ^ (quint64(hash) >> 32));
    return print != 0 ? print : 1;
}

size_t UserWriter::Fingerprints::slotOf(quint32 print) const {
    const size_t mask = m_slots.size() - 1;
    size_t slot = print & mask;
    while (m_slots[slot] != 0 && m_slots[slot] != print)
        slot = (slot + 1) & mask;
    return slot;
}

bool UserWriter::Fingerprints::contains(quint32 print) const {
    return !m_slots.empty() && m_slots[slotOf(print)] == print;
}

void UserWriter::Fingerprints::insert(quint32 print) {
    add(print);
}

bool UserWriter::Fingerprints::add(quint32 print) {
    // At most three quarters in use: a look-up then reads a few neighbouring slots, mostly in one cache line.
    if (4 * (m_count + 1) > 3 * m_slots.size()) {
        std::vector<quint32> old(std::max<size_t>(1024, 2 * m_slots.size()), 0);
        old.swap(m_slots);
        for (const quint32 kept : old)
            if (kept != 0)
                m_slots[slotOf(kept)] = kept;
    }
    quint32& slot = m_slots[slotOf(print)];
    if (slot != 0)
        return false;
    slot = print;
    ++m_count;
    return true;
}

bool UserWriter::finish() {
    return !m_group || commit();
}

std::optional<qint64> UserWriter::msUntilGroupDue() const {
    if (!m_group)
        return std::nullopt;
    return groupMs - m_groupAge.elapsed();
}
