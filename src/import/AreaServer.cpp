#include "import/AreaServer.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <sql.h>
#include <sqlext.h>
#include <vector>

Q_LOGGING_CATEGORY(lcAreaServer, "marvolen.areaserver", QtInfoMsg)

namespace {
const QString areaStatement =
    QStringLiteral("select * from allusers where gongb like ? and wz2<>'' order by box,getid");

// FreeTDS reads a braced value up to the first "}" that a ";" follows and knows no escape for it ("}}" stays
// "}}"), so a value can hold anything but "};".
QString braced(const QString& value) {
    return QLatin1Char('{') + value + QLatin1Char('}');
}

bool bracable(const QString& value) {
    return !value.contains(QStringLiteral("};"));
}

QString nextConnectionName() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("areaserver-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString errorText(const QSqlError& error) {
    return error.nativeErrorCode() + QLatin1Char(' ') + error.databaseText() + QLatin1Char(' ') + error.driverText();
}

bool saysAny(const QString& text, std::initializer_list<const char*> codes) {
    for (const char* code : codes)
        if (text.contains(QLatin1String(code), Qt::CaseInsensitive))
            return true;
    return false;
}

// 4060: the database named in the login can't be opened. The server then refuses the login as well (18456), so
// this is looked for first: the password was fine.
bool isMissingDatabase(const QString& text) {
    return saysAny(text, {"4060", "Cannot open database"});
}

// 18456: login failed; 18486/18487/18488: account locked, password expired, must be changed.
bool isLoginRefusal(const QString& text) {
    return saysAny(text, {"18456", "18486", "18487", "18488", "Login failed"});
}
} // namespace

AreaServer::AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout)
    : m_settings(settings)
    , m_queryTimeout(std::move(queryTimeout))
    , m_connectionName(nextConnectionName()) {}

AreaServer::~AreaServer() {
    m_statement.reset();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString AreaServer::connectionString(const AreaServerSettings& s, const QString& password) {
    return QStringLiteral("DRIVER={FreeTDS};SERVER=") + braced(s.address) + QStringLiteral(";PORT=") +
           QString::number(s.port) + QStringLiteral(";DATABASE=") + braced(s.database) + QStringLiteral(";UID=") +
           braced(s.login) + QStringLiteral(";PWD=") + braced(password) + QStringLiteral(";TDS_Version=") +
           braced(s.tdsVersion) + QStringLiteral(";ClientCharset=UTF-8;");
}

AreaServer::Failure AreaServer::open(const QString& password) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return m_failure = Failure::NoDriver;
    if (!bracable(password)) // it could never reach the server intact
        return m_failure = Failure::PasswordUnusable;
    m_password = password;
    for (const QString& value : {m_settings.address, m_settings.database, m_settings.login, m_settings.tdsVersion})
        if (!bracable(value))
            return m_failure = Failure::Unreachable;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
    m_db.setDatabaseName(connectionString(m_settings, password));
    // Without a login timeout FreeTDS waits forever on a server that takes the connection and never answers.
    m_db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                               .arg(m_settings.loginTimeoutSeconds)
                               .arg(m_settings.queryTimeoutSeconds));
    if (m_db.open())
        return m_failure = prepareStatement() ? Failure::None : m_failure;
    const QSqlError error = m_db.lastError();
    noteDriverMessage(QLatin1Char('[') + error.nativeErrorCode() + QStringLiteral("] ") + error.text());
    const QString text = errorText(error);
    if (isMissingDatabase(text))
        return m_failure = Failure::NoDatabase;
    if (isLoginRefusal(text))
        return m_failure = Failure::LoginRefused;
    if (error.text().contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive) ||
        error.text().contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return m_failure = Failure::NoDriver;
    return m_failure = Failure::Unreachable;
}

namespace {
// Room for an nvarchar(4000) value; a longer one is cut here (the fields read are names, numbers and positions).
constexpr SQLLEN columnChars = 4000;
// Rows fetched per driver call: one call a row costs more than the rows themselves.
constexpr SQLULEN rowsPerFetch = 64;

QString driverDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QString text;
    SQLWCHAR state[6];
    SQLWCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; i <= 3; ++i) {
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 512, &length)))
            break;
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(message), qMin<SQLSMALLINT>(length, 511)) +
                QLatin1Char(' ');
    }
    return text.trimmed();
}
} // namespace

void AreaServer::noteDriverMessage(const QString& message) {
    m_driverMessage = message;
    // A driver could echo the connection string back: the password never reaches the log.
    QString logged = message;
    if (!m_password.isEmpty())
        logged.replace(m_password, QStringLiteral("***"));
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

// The statement runs on the connection's own ODBC handle rather than through QSqlQuery: Qt reads every value with
// its own SQLGetData round and converts it through 8-bit text, which makes it the slow side of the import, and it
// binds a QString as 8-bit VARCHAR, which a server without a Chinese code page can't match against. Here the area
// name goes as NVARCHAR and the columns come back as UTF-16 into bound buffers.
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
    const QVariant connection = m_db.driver()->handle();
    // QODBC hands out its connection handle as a void* (SQLHANDLE).
    if (!connection.isValid() || connection.metaType() != QMetaType::fromType<void*>()) {
        m_failure = Failure::QueryFailed;
        return false;
    }
    const SQLHDBC dbc = connection.value<void*>();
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
    const QString sql = areaStatement;
    std::vector<SQLWCHAR> text(sql.utf16(), sql.utf16() + sql.size());
    text.push_back(0);
    const SQLRETURN executed = SQLExecDirectW(st.handle, text.data(), SQL_NTS);
    if (!SQL_SUCCEEDED(executed))
        return fail(SQL_HANDLE_STMT, st.handle);

    // The fields by name, wherever the server's table has them.
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st.handle, &columns);
    m_columns.fill(-1);
    const char* names[] = {"userid", "username", "bnumber", "adress", "gongb", "wz2", "box"};
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLColAttributeW(st.handle, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof name,
                                            &length, nullptr)))
            continue;
        const QString columnName =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(name), qMin<qsizetype>(length / 2, 255));
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i] < 0 && columnName.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
                m_columns[i] = c;
    }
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
