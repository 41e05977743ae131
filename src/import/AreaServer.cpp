// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServer.h"

#include "import/AreaConnectionString.h"
#include "import/FreeTdsConf.h"
#include "import/TlsOffer.h"

#include <algorithm>
#include <sql.h>
#include <sqlext.h>
#include <vector>

Q_LOGGING_CATEGORY(lcAreaServer, "marvolen.areaserver", QtInfoMsg)

namespace {
const QString areaStatement =
    QStringLiteral("select * from allusers where gongb like ? and wz2<>'' order by box,getid");
// No row, only the table's fields: what the administrator's check asks.
const QString inspectStatement = QStringLiteral("select top 0 * from allusers");

std::vector<SQLWCHAR> wide(const QString& text) {
    std::vector<SQLWCHAR> out(text.utf16(), text.utf16() + text.size());
    out.push_back(0);
    return out;
}

QList<AreaServer::Diagnostic> diagnosticsOf(SQLSMALLINT type, SQLHANDLE handle) {
    QList<AreaServer::Diagnostic> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 512, &length)))
            break;
        AreaServer::Diagnostic record;
        record.state = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        record.native = static_cast<int>(native);
        record.message =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(message), std::clamp<int>(length, 0, 511));
        records.append(record);
    }
    return records;
}

QString describe(const QList<AreaServer::Diagnostic>& records) {
    QStringList parts;
    for (const AreaServer::Diagnostic& d : records)
        parts << QLatin1Char('[') + d.state + QLatin1Char(' ') + QString::number(d.native) + QStringLiteral("] ") +
                     d.message;
    return parts.join(QLatin1Char(' '));
}

QString driverDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    return describe(diagnosticsOf(type, handle));
}

// Whether the driver manager knows a driver of this name (unixODBC's odbcinst.ini): without it there is nothing
// to connect with, and unixODBC says so only as a warning (01000) with text.
bool driverInstalled(SQLHENV env, const QString& name) {
    SQLWCHAR description[256];
    SQLWCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int i = 0; i < 256; ++i, direction = SQL_FETCH_NEXT) {
        const SQLRETURN r =
            SQLDriversW(env, direction, description, 256, &descriptionLength, attributes, 1024, &attributesLength);
        if (!SQL_SUCCEEDED(r))
            return false;
        const QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(description),
                                                 std::clamp<int>(descriptionLength, 0, 255));
        if (found.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The server's error numbers for a refused login: 18456 login failed; 18486/18487/18488 account locked, password
// expired, must be changed. FreeTDS reports them under 42000, Microsoft's drivers under 28000.
bool isLoginRefusal(int native) {
    return native == 18456 || (native >= 18486 && native <= 18488);
}
// 4060: the database named in the login can't be opened.
constexpr int cannotOpenDatabase = 4060;

// The link failed (08S01) or the server did not answer in time (HYT00, HYT01).
bool linkLost(const QList<AreaServer::Diagnostic>& diagnostics) {
    return std::any_of(diagnostics.cbegin(), diagnostics.cend(), [](const AreaServer::Diagnostic& d) {
        return d.state == QLatin1String("08S01") || d.state == QLatin1String("HYT00") ||
               d.state == QLatin1String("HYT01");
    });
}
} // namespace

// The ODBC environment and connection, freed in reverse order.
struct AreaServer::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    ~Handles() {
        if (connected)
            SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

AreaServer::AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout)
    : m_settings(settings)
    , m_queryTimeout(std::move(queryTimeout)) {}

AreaServer::~AreaServer() {
    m_statement.reset();
    m_handles.reset();
}

AreaServer::Failure AreaServer::classify(const QList<Diagnostic>& diagnostics) {
    // The database is looked for first: the server refuses the login after it (18456), but the password was fine.
    for (const Diagnostic& d : diagnostics)
        if (d.native == cannotOpenDatabase)
            return Failure::NoDatabase;
    for (const Diagnostic& d : diagnostics)
        if (d.state == QLatin1String("28000") || isLoginRefusal(d.native))
            return Failure::LoginRefused;
    bool driverSpoke = false;
    for (const Diagnostic& d : diagnostics) {
        if (d.state == QLatin1String("IM002") || d.state == QLatin1String("IM003"))
            return Failure::NoDriver;
        // A driver that ran reports its failure as an error class; the driver manager alone only warns (01000)
        // when it can't load the library.
        driverSpoke =
            driverSpoke || !(d.state.startsWith(QLatin1String("01")) || d.state.startsWith(QLatin1String("IM")));
    }
    if (!diagnostics.isEmpty() && !driverSpoke)
        return Failure::NoDriver;
    // 08001 (no connection), 08S01 (link failure), HYT00/HYT01 (timed out) and the rest.
    return Failure::Unreachable;
}

bool AreaServer::connectDriver(const QString& connectionString, QList<Diagnostic>* diagnostics) {
    auto& h = *m_handles;
    // Without a login timeout FreeTDS waits forever on a server that takes the connection and never answers.
    SQLSetConnectAttrW(h.dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_settings.loginTimeoutSeconds)), 0);
    SQLSetConnectAttrW(h.dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_settings.queryTimeoutSeconds)), 0);
    std::vector<SQLWCHAR> text = wide(connectionString);
    SQLWCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const SQLRETURN r =
        SQLDriverConnectW(h.dbc, nullptr, text.data(), SQL_NTS, completed, 1024, &completedLength, SQL_DRIVER_NOPROMPT);
    // The copies of the string hold the password: cleared before they go.
    std::fill(text.begin(), text.end(), SQLWCHAR(0));
    std::fill(std::begin(completed), std::end(completed), SQLWCHAR(0));
    h.connected = SQL_SUCCEEDED(r);
    if (!h.connected)
        *diagnostics = diagnosticsOf(SQL_HANDLE_DBC, h.dbc);
    return h.connected;
}

AreaServer::Failure AreaServer::explainConnectFailure(const QList<Diagnostic>& diagnostics) {
    const Failure failure = classify(diagnostics);
    if (failure != Failure::Unreachable || m_settings.encryption == AreaServerSettings::Encryption::Off)
        return failure;
    // A link that failed or timed out is no question of TLS, and asking again would only wait as long once more.
    if (linkLost(diagnostics))
        return failure;
    const bool mustEncrypt =
        m_settings.encryption == AreaServerSettings::Encryption::Require || !m_settings.caFile.isEmpty();
    // The drivers say "no connection" alike for a server without TLS, a certificate refused and no server at all.
    // The server's own PRELOGIN answer tells them apart, without a login.
    switch (TlsOffer::ask(m_settings.address, m_settings.port, m_settings.loginTimeoutSeconds * 1000)) {
    case TlsOffer::Answer::NoTls:
        return mustEncrypt ? Failure::NoEncryption : Failure::Unreachable;
    case TlsOffer::Answer::Tls:
        return m_settings.caFile.isEmpty() ? Failure::TlsFailed : Failure::CertificateRefused;
    case TlsOffer::Answer::NoAnswer:
        break;
    }
    return Failure::Unreachable;
}

AreaServer::Failure AreaServer::open(const QString& password) {
    const AreaConnectionString connection = AreaConnectionString::build(m_settings, password);
    if (connection.refused == QLatin1String("password")) // it could never reach the server intact
        return m_failure = Failure::PasswordUnusable;
    if (!connection.refused.isEmpty()) {
        m_refusedSetting = connection.refused;
        return m_failure = Failure::SettingUnusable;
    }
    m_password = password;

    m_handles = std::make_unique<Handles>();
    auto& h = *m_handles;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc))) {
        noteDriverMessage(driverDiagnostics(SQL_HANDLE_ENV, h.env));
        return m_failure = Failure::NoDriver;
    }
    const QString driver = AreaServerSettings::driverName(m_settings.driver);
    if (!driverInstalled(h.env, driver)) {
        noteDriverMessage(QStringLiteral("no ODBC driver named \"%1\" is registered").arg(driver));
        return m_failure = Failure::NoDriver;
    }

    QList<Diagnostic> diagnostics;
    bool connected = false;
    if (connection.freetdsConf.isEmpty()) {
        connected = connectDriver(connection.text, &diagnostics);
    } else {
        // FreeTDS reads the file that FREETDSCONF names (set once by main()) while it connects: it is written for
        // this connection and no other connection of ours rewrites it before this one has read it. No password.
        const std::lock_guard held(FreeTdsConf::connecting());
        if (!FreeTdsConf::write(connection.freetdsConf)) {
            noteDriverMessage(
                FreeTdsConf::path().isEmpty()
                    ? QStringLiteral("no private freetds.conf was set up for the CA file")
                    : QStringLiteral("could not write the private freetds.conf \"%1\" named by FREETDSCONF")
                          .arg(FreeTdsConf::path()));
            return m_failure = Failure::NoPrivateConf;
        }
        connected = connectDriver(connection.text, &diagnostics);
    }
    if (connected)
        return m_failure = prepareStatement() ? Failure::None : m_failure;
    noteDriverMessage(describe(diagnostics));
    return m_failure = explainConnectFailure(diagnostics);
}

namespace {
// The least room a bound column gets: an nvarchar(4000) value. A column the server declares longer (up to
// varchar(8000)) gets room for its declared length, so a bound value always arrives whole.
constexpr SQLULEN columnChars = 4000;
// The longest text SQL Server declares with a length; a longer one, or (MAX), has none to size a buffer by.
constexpr SQLULEN longestDeclared = 8000;
// Rows fetched per driver call: one call a row costs more than the rows themselves.
constexpr SQLULEN rowsPerFetch = 64;
// The piece of a long value read per SQLGetData call, in characters with the terminating NUL.
constexpr SQLLEN pieceChars = 4096;
// How many refused rows the final message names by number.
constexpr int refusedRowsNamed = 10;

// The fields the import reads, in the order of AreaRow and of AreaServer::m_columns.
constexpr const char* importedFields[] = {"userid", "username", "bnumber", "adress", "gongb", "wz2", "box"};

QStringList columnNames(SQLHSTMT statement) {
    QStringList names;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLColAttributeW(statement, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof name,
                                            &length, nullptr)))
            length = 0;
        names << QString::fromUtf16(reinterpret_cast<const char16_t*>(name), std::clamp<int>(length / 2, 0, 255));
    }
    return names;
}

// The column number (from 1) of the first field of this name, or -1.
int columnOf(const QStringList& names, const char* field) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    return -1;
}

// The characters a column's values can take as text, from what the driver declares for it; 0 when there is no
// such bound ((MAX), text, or a length beyond any that SQL Server declares).
SQLULEN declaredChars(SQLHSTMT statement, SQLUSMALLINT column) {
    SQLLEN size = 0;
    SQLLEN display = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(statement, column, SQL_DESC_LENGTH, nullptr, 0, nullptr, &size)) ||
        !SQL_SUCCEEDED(SQLColAttributeW(statement, column, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display)))
        return 0;
    // A number or a date reads as more characters than its precision: the display size says how many.
    const SQLLEN chars = std::max(size, display);
    if (chars <= 0 || static_cast<SQLULEN>(chars) > longestDeclared)
        return 0;
    return static_cast<SQLULEN>(chars);
}
} // namespace

void AreaServer::noteDriverMessage(const QString& message) {
    m_driverMessage = message;
    // A driver could echo the connection string back: the password never reaches the log.
    QString logged = message;
    if (!m_password.isEmpty())
        logged.replace(m_password, QStringLiteral("***"));
    m_driverMessage = logged;
    qCInfo(lcAreaServer).noquote() << "server" << m_settings.address << m_settings.port << "database"
                                   << m_settings.database << "- the driver says:" << logged;
}

bool AreaServer::setQueryTimeout(void* statement, int seconds) {
    const auto wanted = static_cast<SQLULEN>(seconds);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(wanted), 0)))
        return false;
    // A driver may take another value with a warning (01S02) rather than refuse: only the one asked for counts.
    SQLULEN taken = 0;
    return SQL_SUCCEEDED(SQLGetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, &taken, 0, nullptr)) && taken == wanted;
}

// The area name goes as NVARCHAR (a server without a Chinese code page can't match 8-bit text against it) and the
// columns come back as UTF-16: into bound buffers, many rows per driver call, when every column read has a declared
// length; otherwise one row per call, each value read whole piece by piece.
struct AreaServer::Statement {
    static constexpr size_t columns = std::size(importedFields);

    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::vector<SQLWCHAR> area;
    SQLLEN areaLength = 0;
    bool wholeValues = false;             // one row per fetch, the values read with SQLGetData
    std::array<SQLULEN, columns> chars{}; // room of a bound column, in characters without the NUL
    std::array<size_t, columns> offsets{};
    std::vector<SQLWCHAR> buffers;              // column after column, rowsPerFetch values each
    std::vector<SQLLEN> lengths;                // rowsPerFetch for each column, one length each
    std::array<std::u16string, columns> values; // the row in hand, when the values are read whole
    std::array<size_t, columns> columnOrder{};  // the fields by column number: the order SQLGetData reads them in
    std::array<SQLUSMALLINT, rowsPerFetch> status{};
    SQLULEN fetched = 0; // rows in the buffers
    SQLULEN current = 0; // the next of them to hand out
    bool last = false;   // no fetch after the rows in hand

    const SQLWCHAR* value(size_t column, SQLULEN row) const {
        return buffers.data() + offsets[column] + row * (chars[column] + 1);
    }
    SQLLEN length(size_t column, SQLULEN row) const { return lengths[column * rowsPerFetch + row]; }
    bool rowArrived(SQLULEN row) const {
        return status[row] == SQL_ROW_SUCCESS || status[row] == SQL_ROW_SUCCESS_WITH_INFO;
    }
    // Whether every bound value of the row came whole. A length the driver could not tell (SQL_NO_TOTAL) or one
    // beyond the buffer, which holds any value of the declared length, is a value it could not convert: such a
    // value is never cut, nor taken as empty.
    bool boundValuesWhole(SQLULEN row, const std::array<int, columns>& numbers) const {
        for (size_t i = 0; i < columns; ++i) {
            const SQLLEN bytes = numbers[i] < 0 ? SQL_NULL_DATA : length(i, row);
            if (bytes != SQL_NULL_DATA &&
                (bytes < 0 || bytes % 2 != 0 || static_cast<SQLULEN>(bytes) / sizeof(SQLWCHAR) > chars[i]))
                return false;
        }
        return true;
    }

    ~Statement() {
        if (handle != SQL_NULL_HSTMT) {
            SQLFreeStmt(handle, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
        }
    }
};

namespace {
// One value of the row in hand, read whole with SQLGetData piece after piece; NULL reads as empty. False when the
// driver can't give it whole as text (it can't convert it).
bool readWhole(SQLHSTMT statement, SQLUSMALLINT column, std::u16string* out) {
    out->clear();
    SQLWCHAR piece[pieceChars];
    constexpr SQLLEN room = (pieceChars - 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR)); // bytes before the NUL
    // A piece that isn't the last carries at least pieceChars - 3 characters (a pair that would not fit waits for
    // the next), so this ends; the bound only guards against a driver that never says the value is done.
    constexpr size_t longest = size_t(1) << 28;
    while (out->size() < longest) {
        SQLLEN length = 0;
        const SQLRETURN r = SQLGetData(statement, column, SQL_C_WCHAR, piece, sizeof piece, &length);
        if (r == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(r))
            return false;
        if (length == SQL_NULL_DATA)
            return true;
        if (length >= 0 && length <= room) { // the last piece
            if (length % 2 != 0)
                return false;
            out->append(reinterpret_cast<const char16_t*>(piece), static_cast<size_t>(length) / 2);
            return true;
        }
        // More follows. Its length is either known (the piece is full) or not (SQL_NO_TOTAL: a text the driver
        // converts from a code page, where the piece ends before the NUL it wrote).
        size_t chars = pieceChars - 1;
        if (length == SQL_NO_TOTAL) {
            chars = static_cast<size_t>(std::find(piece, piece + pieceChars, SQLWCHAR(0)) - piece);
            // Far from full: the driver stopped at a character it could not convert (or at a NUL in the text, which
            // can't be told apart from it). Either way the value is not whole.
            if (chars + 3 < pieceChars)
                return false;
        } else if (length < 0) {
            return false;
        }
        out->append(reinterpret_cast<const char16_t*>(piece), chars);
    }
    return false;
}
} // namespace

bool AreaServer::prepareStatement() {
    const SQLHDBC dbc = m_handles->dbc;
    m_statement = std::make_unique<Statement>();
    Statement& st = *m_statement;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.handle))) {
        noteDriverMessage(driverDiagnostics(SQL_HANDLE_DBC, dbc));
        m_statement.reset();
        m_failure = Failure::QueryFailed;
        return false;
    }
    // Forward-only and read-only: a scrollable cursor makes FreeTDS open a server cursor with one round trip per
    // row.
    SQLSetStmtAttr(st.handle, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    // Without the query timeout a server that stops answering would hang the import for good: no import without it.
    if (!m_queryTimeout(st.handle, m_settings.queryTimeoutSeconds)) {
        noteDriverMessage(QStringLiteral("query timeout of %1 s refused: ").arg(m_settings.queryTimeoutSeconds) +
                          driverDiagnostics(SQL_HANDLE_STMT, st.handle));
        m_statement.reset();
        m_failure = Failure::NoQueryTimeout;
        return false;
    }
    return true;
}

bool AreaServer::inspectTable(QStringList* missing) {
    if (!m_statement || m_statement->handle == SQL_NULL_HSTMT) {
        m_failure = Failure::QueryFailed;
        return false;
    }
    const SQLHSTMT handle = m_statement->handle;
    std::vector<SQLWCHAR> text = wide(inspectStatement);
    if (!SQL_SUCCEEDED(SQLExecDirectW(handle, text.data(), SQL_NTS))) {
        noteDriverMessage(driverDiagnostics(SQL_HANDLE_STMT, handle));
        m_failure = Failure::QueryFailed;
        return false;
    }
    const QStringList names = columnNames(handle);
    missing->clear();
    // getid only orders the rows, but the statement needs it all the same.
    for (const char* field : {"userid", "username", "bnumber", "adress", "gongb", "wz2", "box", "getid"})
        if (columnOf(names, field) < 0)
            *missing << QLatin1String(field);
    SQLCloseCursor(handle);
    return true;
}

bool AreaServer::selectArea(const QString& area) {
    const auto fail = [this](SQLSMALLINT type, SQLHANDLE handle) {
        noteDriverMessage(driverDiagnostics(type, handle));
        m_failure = Failure::QueryFailed;
        return false;
    };
    if (!m_statement || m_statement->handle == SQL_NULL_HSTMT) {
        m_failure = Failure::QueryFailed;
        return false;
    }
    Statement& st = *m_statement;
    st.fetched = st.current = 0;
    st.last = false;
    m_rowsRead = m_rowsRefused = 0;
    m_refusedRows.clear();
    st.area.assign(area.utf16(), area.utf16() + area.size());
    st.area.push_back(0);
    st.areaLength = static_cast<SQLLEN>(area.size() * sizeof(SQLWCHAR));
    if (!SQL_SUCCEEDED(SQLBindParameter(st.handle, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                        static_cast<SQLULEN>(qMax<qsizetype>(1, area.size())), 0, st.area.data(),
                                        st.areaLength, &st.areaLength)))
        return fail(SQL_HANDLE_STMT, st.handle);
    std::vector<SQLWCHAR> text = wide(areaStatement);
    const SQLRETURN executed = SQLExecDirectW(st.handle, text.data(), SQL_NTS);
    if (!SQL_SUCCEEDED(executed))
        return fail(SQL_HANDLE_STMT, st.handle);

    // The fields by name, wherever the server's table has them. A bound buffer holds any value of its column; a
    // column without a declared length ((MAX)) has its values read whole, one row at a time.
    const QStringList names = columnNames(st.handle);
    st.wholeValues = false;
    size_t room = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i] = columnOf(names, importedFields[i]);
        if (m_columns[i] < 0)
            continue;
        const SQLULEN declared = declaredChars(st.handle, static_cast<SQLUSMALLINT>(m_columns[i]));
        st.wholeValues = st.wholeValues || declared == 0;
        st.chars[i] = std::max(columnChars, declared);
        st.offsets[i] = room;
        room += rowsPerFetch * (st.chars[i] + 1);
    }
    st.lengths.assign(m_columns.size() * rowsPerFetch, SQL_NULL_DATA);
    const SQLULEN rows = st.wholeValues ? 1 : rowsPerFetch;
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROWS_FETCHED_PTR, &st.fetched, 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_STATUS_PTR, st.status.data(), 0);
    if (st.wholeValues) { // nothing bound: SQLGetData may then read any column, in column order
        std::iota(st.columnOrder.begin(), st.columnOrder.end(), size_t(0));
        std::sort(st.columnOrder.begin(), st.columnOrder.end(),
                  [this](size_t a, size_t b) { return m_columns[a] < m_columns[b]; });
        return true;
    }
    st.buffers.assign(room, 0);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] < 0)
            continue;
        if (!SQL_SUCCEEDED(SQLBindCol(
                st.handle, static_cast<SQLUSMALLINT>(m_columns[i]), SQL_C_WCHAR, const_cast<SQLWCHAR*>(st.value(i, 0)),
                static_cast<SQLLEN>((st.chars[i] + 1) * sizeof(SQLWCHAR)), &st.lengths[i * rowsPerFetch])))
            return fail(SQL_HANDLE_STMT, st.handle);
    }
    return true;
}

bool AreaServer::rowsInHand() const {
    if (!m_statement)
        return false;
    const Statement& st = *m_statement;
    for (SQLULEN r = st.current; r < st.fetched; ++r)
        if (st.rowArrived(r))
            return true;
    return false;
}

bool AreaServer::fetchRows() {
    Statement& st = *m_statement;
    if (st.last)
        return false;
    st.fetched = 0;
    st.current = 0;
    const SQLRETURN result = SQLFetch(st.handle);
    if (result == SQL_NO_DATA) {
        st.last = true;
        return false;
    }
    const SQLULEN arrived = std::min(st.fetched, st.wholeValues ? SQLULEN(1) : rowsPerFetch);
    if (result != SQL_SUCCESS)
        noteDriverMessage(driverDiagnostics(SQL_HANDLE_STMT, st.handle));
    bool rowError = false;
    for (SQLULEN r = 0; r < arrived; ++r)
        rowError = rowError || st.status[r] == SQL_ROW_ERROR;
    // A row the driver could not convert ends its block with an error, yet the rows after it still come: only an
    // error without such a row is the connection's. (A broken connection, or the query timeout on a server that
    // stopped answering: the rows that did arrive before it are still handed out.)
    if (!SQL_SUCCEEDED(result) && !rowError) {
        m_failure = Failure::Broken;
        st.last = true;
        SQLULEN good = 0;
        while (good < arrived && st.rowArrived(good))
            ++good;
        st.fetched = good;
    } else {
        st.fetched = arrived;
    }
    if (st.fetched == 0) {
        st.last = true;
        return false;
    }
    // A row whose values did not come whole is marked as the driver marks the rows it could not convert, before any
    // row of the block is handed out.
    if (!st.wholeValues)
        for (SQLULEN r = 0; r < st.fetched; ++r)
            if (st.rowArrived(r) && !st.boundValuesWhole(r, m_columns))
                st.status[r] = SQL_ROW_ERROR;
    if (st.wholeValues && st.rowArrived(0)) {
        for (const size_t i : st.columnOrder) {
            if (m_columns[i] >= 0 && !readWhole(st.handle, static_cast<SQLUSMALLINT>(m_columns[i]), &st.values[i])) {
                const QList<Diagnostic> said = diagnosticsOf(SQL_HANDLE_STMT, st.handle);
                noteDriverMessage(QStringLiteral("column %1 of row %2 not readable as text: ")
                                      .arg(QLatin1String(importedFields[i]))
                                      .arg(m_rowsRead + 1) +
                                  describe(said));
                // A driver that streams long values (Microsoft's does; FreeTDS holds the row) reads them from the
                // connection: one that broke or timed out there ends the rows, as in a fetch.
                if (linkLost(said)) {
                    m_failure = Failure::Broken;
                    st.last = true;
                    st.fetched = 0;
                    return false;
                }
                st.status[0] = SQL_ROW_ERROR;
                break;
            }
        }
    }
    return true;
}

bool AreaServer::takeRow(std::size_t r, AreaRow* row) const {
    const Statement& st = *m_statement;
    if (!st.rowArrived(r))
        return false;
    QStringView* targets[] = {&row->userid, &row->username, &row->bnumber, &row->adress,
                              &row->gongb,  &row->wz2,      &row->box};
    // A field the table lacks, or NULL, reads as empty text (not as a null view: the writer stores it as such).
    static constexpr char16_t empty[] = u"";
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] < 0) {
            *targets[i] = QStringView(empty, 0);
            continue;
        }
        if (st.wholeValues) {
            *targets[i] = QStringView(st.values[i]);
            continue;
        }
        const SQLLEN length = st.length(i, r);
        *targets[i] = length == SQL_NULL_DATA ? QStringView(empty, 0)
                                              : QStringView(reinterpret_cast<const char16_t*>(st.value(i, r)),
                                                            static_cast<qsizetype>(length / 2));
    }
    return true;
}

bool AreaServer::next(AreaRow* row) {
    if (!m_statement)
        return false;
    Statement& st = *m_statement;
    for (;;) {
        if (st.current >= st.fetched && !fetchRows())
            return false;
        const SQLULEN r = st.current++;
        ++m_rowsRead;
        if (takeRow(r, row))
            return true;
        // Not handed out as a customer: counted, and named by its place among the rows.
        if (m_refusedRows.size() < refusedRowsNamed)
            qCInfo(lcAreaServer).noquote() << "server row" << m_rowsRead << "not read whole: status" << st.status[r]
                                           << "- the driver said last:" << m_driverMessage;
        ++m_rowsRefused;
        if (m_refusedRows.size() < refusedRowsNamed)
            m_refusedRows << m_rowsRead;
    }
}
