#include "store/UserWriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QStringList>
#include <sqlite3.h>

namespace {

constexpr int groupLines = 1000;
constexpr qint64 groupMs = 100;

const char* const optionalColumns[] = {"username", "bnumber", "jing", "wei", "gongb", "wz"};

std::optional<QStringView> view(const std::optional<QString>& text) {
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

bool bindText(sqlite3_stmt* statement, int index, QByteArrayView utf8) {
    // Empty text stays text, never NULL: an assigned empty field reads back as empty. The bytes stay put until the
    // statement has run (see UserWriter::encode).
    static const char empty[] = "";
    const char* data = utf8.isEmpty() ? empty : utf8.data();
    return sqlite3_bind_text(statement, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC) == SQLITE_OK;
}

} // namespace

UserWriter::UserWriter(LocalStore& store)
    : m_store(store) {
    if (!store.isOpen() || !(m_db = store.handle()))
        return;
    // A file filled by other means may lack the look-up index; without it every line scans the table.
    QSqlQuery index(store.database());
    if (!index.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS allusers_userid ON allusers (userid)"))) {
        store.fail(index);
        m_lastFailure = store.failure();
        return;
    }
    m_find = prepare(QStringLiteral("SELECT id FROM allusers WHERE userid = ?1 ORDER BY id LIMIT 1"));
    m_dataVersion = prepare(QStringLiteral("PRAGMA data_version"));
    m_ready = m_find != nullptr && m_dataVersion != nullptr;
    if (!m_ready)
        return;
    // The version first: a commit from elsewhere after it, the emptiness check included, is seen by begin().
    m_version = dataVersion();
    sqlite3_stmt* any = prepare(QStringLiteral("SELECT 1 FROM allusers LIMIT 1"));
    m_onlyOurs = any && sqlite3_step(any) == SQLITE_DONE;
    sqlite3_finalize(any);
}

qint64 UserWriter::dataVersion() {
    const qint64 version = sqlite3_step(m_dataVersion) == SQLITE_ROW ? sqlite3_column_int64(m_dataVersion, 0) : -1;
    sqlite3_reset(m_dataVersion);
    return version;
}

UserWriter::~UserWriter() {
    if (m_inGroup)
        finish();
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_dataVersion);
    for (sqlite3_stmt* s : m_updates)
        sqlite3_finalize(s);
    for (sqlite3_stmt* s : m_inserts)
        sqlite3_finalize(s);
}

sqlite3_stmt* UserWriter::prepare(const QString& sql) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        noteFailure();
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

sqlite3_stmt* UserWriter::updateFor(Mask mask) {
    sqlite3_stmt*& statement = m_updates[mask];
    if (!statement) {
        QStringList sets{QStringLiteral("userid = ?1")};
        for (int i = 0; i < fieldCount; ++i)
            if (mask & (1u << i))
                sets << QStringLiteral("%1 = ?%2").arg(QLatin1String(optionalColumns[i])).arg(i + 2);
        statement = prepare(QStringLiteral("UPDATE allusers SET %1 WHERE id = ?%2")
                                .arg(sets.join(QStringLiteral(", ")))
                                .arg(fieldCount + 2));
    }
    return statement;
}

sqlite3_stmt* UserWriter::insertFor(Mask mask) {
    sqlite3_stmt*& statement = m_inserts[mask];
    if (!statement) {
        QStringList columns{QStringLiteral("userid")};
        QStringList values{QStringLiteral("?1")};
        for (int i = 0; i < fieldCount; ++i) {
            if (mask & (1u << i)) {
                columns << QLatin1String(optionalColumns[i]);
                values << QStringLiteral("?%1").arg(i + 2);
            }
        }
        statement = prepare(QStringLiteral("INSERT INTO allusers (%1) VALUES (%2)")
                                .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }
    return statement;
}

void UserWriter::noteFailure() {
    m_store.fail(
        QSqlError(QString(), QString(), QSqlError::StatementError, QString::number(sqlite3_extended_errcode(m_db))));
    m_lastFailure = m_store.failure();
}

bool UserWriter::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok)
        noteFailure();
    return ok;
}

bool UserWriter::begin() {
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        noteFailure();
        return false;
    }
    // Another connection that committed since the last group may have added users this writer doesn't know of.
    const qint64 version = dataVersion();
    if (version < 0 || version != m_version)
        m_onlyOurs = false;
    m_inGroup = true;
    m_groupLines = 0;
    m_groupAge.start();
    return true;
}

bool UserWriter::commit() {
    m_inGroup = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_written += m_groupLines;
        m_groupLines = 0;
        return true;
    }
    noteFailure();
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_notStored += m_groupLines;
    m_groupLines = 0;
    return false;
}

bool UserWriter::write(const UserWrite& user) {
    return write(UserWriteView{
        user.userid,
        {view(user.username), view(user.bnumber), view(user.jing), view(user.wei), view(user.gongb), view(user.wz)}});
}

void UserWriter::encode(const UserWriteView& user) {
    // Converted by Qt, not by SQLite: SQLite's own UTF-16 reader pairs a lone high surrogate with whatever follows
    // it, so one stray unit in a pasted text would swallow the next character. Qt writes U+FFFD for it instead.
    qsizetype space = m_encoder.requiredSpace(user.userid.size());
    for (const auto& f : user.fields)
        space += f ? m_encoder.requiredSpace(f->size()) : 0;
    if (m_utf8.size() < space)
        m_utf8.resize(space);
    char* out = m_utf8.data();
    const auto put = [&](QStringView text) {
        char* start = out;
        out = m_encoder.appendToBuffer(out, text);
        return QByteArrayView(start, out - start);
    };
    m_encoded[0] = put(user.userid);
    for (int i = 0; i < fieldCount; ++i)
        m_encoded[i + 1] = user.fields[i] ? put(*user.fields[i]) : QByteArrayView();
}

bool UserWriter::write(const UserWriteView& user) {
    if (!m_ready || (!m_inGroup && !begin())) {
        ++m_notStored;
        return false;
    }

    Mask mask = 0;
    for (int i = 0; i < fieldCount; ++i)
        if (user.fields[i])
            mask |= 1u << i;

    encode(user);
    // While every stored user is one this writer added, a user number it never wrote can't be in the table and
    // needs no look-up. A hash that matches by chance only costs the look-up.
    const size_t key = qHash(m_encoded[0]);
    const bool surelyNew = m_onlyOurs && !m_ours.contains(key);
    bool ok = surelyNew || (bindText(m_find, 1, m_encoded[0]) && step(m_find));
    const bool found = ok && !surelyNew && sqlite3_data_count(m_find) > 0;
    const sqlite3_int64 id = found ? sqlite3_column_int64(m_find, 0) : 0;
    sqlite3_reset(m_find);

    sqlite3_stmt* change = ok ? (found ? updateFor(mask) : insertFor(mask)) : nullptr;
    ok = change != nullptr && bindText(change, 1, m_encoded[0]);
    for (int i = 0; ok && i < fieldCount; ++i)
        if (mask & (1u << i))
            ok = bindText(change, i + 2, m_encoded[i + 1]);
    if (ok && found)
        ok = sqlite3_bind_int64(change, fieldCount + 2, id) == SQLITE_OK;
    ok = ok && step(change);
    if (change) {
        sqlite3_reset(change);
        sqlite3_clear_bindings(change);
    }

    if (ok) {
        if (m_onlyOurs && !found)
            m_ours.insert(key);
        ++m_groupLines;
    } else {
        ++m_notStored;
        if (sqlite3_get_autocommit(m_db)) {
            // The failure ended the transaction: the group's earlier lines went with it.
            m_inGroup = false;
            m_notStored += m_groupLines;
            m_groupLines = 0;
        }
    }
    if (m_inGroup && (m_groupLines >= groupLines || m_groupAge.elapsed() >= groupMs))
        commit();
    return ok;
}

bool UserWriter::finish() {
    return !m_inGroup || commit();
}

std::optional<qint64> UserWriter::msUntilGroupDue() const {
    if (!m_inGroup)
        return std::nullopt;
    return groupMs - m_groupAge.elapsed();
}
