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
    for (const Diagnostic& d : diagnostics)
        if (d.state == QLatin1String("08S01") || d.state == QLatin1String("HYT00") || d.state == QLatin1String("HYT01"))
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
// Room for an nvarchar(4000) value; a longer one is cut here (the fields read are names, numbers and positions).
constexpr SQLLEN columnChars = 4000;
// Rows fetched per driver call: one call a row costs more than the rows themselves.
constexpr SQLULEN rowsPerFetch = 64;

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
// columns come back as UTF-16 into bound buffers, many rows per driver call.
struct AreaServer::Statement {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::vector<SQLWCHAR> area;
    SQLLEN areaLength = 0;
    std::vector<SQLWCHAR> buffers; // column after column, rowsPerFetch values each
    std::vector<SQLLEN> lengths;   // the same layout, one length each
    std::array<SQLUSMALLINT, rowsPerFetch> status{};
    SQLULEN fetched = 0; // rows in the buffers
    SQLULEN current = 0; // the next of them to hand out
    bool last = false;   // no fetch after the rows in hand

    const SQLWCHAR* value(size_t column, SQLULEN row) const {
        return buffers.data() + (column * rowsPerFetch + row) * (columnChars + 1);
    }
    SQLLEN length(size_t column, SQLULEN row) const { return lengths[column * rowsPerFetch + row]; }

    ~Statement() {
        if (handle != SQL_NULL_HSTMT) {
            SQLFreeStmt(handle, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
        }
    }
};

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

    // The fields by name, wherever the server's table has them.
    const QStringList names = columnNames(st.handle);
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = columnOf(names, importedFields[i]);
    st.buffers.assign(m_columns.size() * rowsPerFetch * (columnChars + 1), 0);
    st.lengths.assign(m_columns.size() * rowsPerFetch, SQL_NULL_DATA);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowsPerFetch), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROWS_FETCHED_PTR, &st.fetched, 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_STATUS_PTR, st.status.data(), 0);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] < 0)
            continue;
        if (!SQL_SUCCEEDED(SQLBindCol(st.handle, static_cast<SQLUSMALLINT>(m_columns[i]), SQL_C_WCHAR,
                                      const_cast<SQLWCHAR*>(st.value(i, 0)), (columnChars + 1) * sizeof(SQLWCHAR),
                                      &st.lengths[i * rowsPerFetch])))
            return fail(SQL_HANDLE_STMT, st.handle);
    }
    return true;
}

bool AreaServer::rowsInHand() const {
    return m_statement && m_statement->current < m_statement->fetched;
}

bool AreaServer::next(AreaRow* row) {
    if (!m_statement)
        return false;
    Statement& st = *m_statement;
    if (st.current >= st.fetched) {
        if (st.last)
            return false;
        st.fetched = 0;
        st.current = 0;
        const SQLRETURN result = SQLFetch(st.handle);
        if (result == SQL_NO_DATA) {
            st.last = true;
            return false;
        }
        if (!SQL_SUCCEEDED(result)) {
            // A broken connection, or the query timeout on a server that stopped answering. The rows that did
            // arrive before it are still handed out.
            noteDriverMessage(driverDiagnostics(SQL_HANDLE_STMT, st.handle));
            m_failure = Failure::Broken;
            st.last = true;
            SQLULEN good = 0;
            while (good < st.fetched && good < rowsPerFetch &&
                   (st.status[good] == SQL_ROW_SUCCESS || st.status[good] == SQL_ROW_SUCCESS_WITH_INFO))
                ++good;
            st.fetched = good;
            if (good == 0)
                return false;
        }
    }
    const SQLULEN r = st.current++;
    QStringView* targets[] = {&row->userid, &row->username, &row->bnumber, &row->adress,
                              &row->gongb,  &row->wz2,      &row->box};
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const SQLLEN length = m_columns[i] < 0 ? SQL_NULL_DATA : st.length(i, r);
        // NULL reads as empty text; a longer value than the buffer holds is cut at its end.
        const qsizetype chars =
            length < 0 ? 0 : qMin<qsizetype>(length / static_cast<SQLLEN>(sizeof(SQLWCHAR)), columnChars);
        *targets[i] = QStringView(reinterpret_cast<const char16_t*>(st.value(i, r)), chars);
    }
    return true;
}
