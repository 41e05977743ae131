// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaStatement.h"

#include "import/OdbcText.h"

#include <sqlext.h>
#include <vector>

namespace {
const QString areaStatement =
    QStringLiteral("select * from allusers where gongb like ? and wz2<>'' order by box,getid");
// No row, only the table's fields: what the administrator's check asks.
const QString inspectStatement = QStringLiteral("select top 0 * from allusers");
} // namespace

// The handle, and the area name bound to it: the area goes as NVARCHAR, since a server without a Chinese code
// page can't match 8-bit text against it.
struct AreaStatement::Handle {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::vector<SQLWCHAR> area;
    SQLLEN areaLength = 0;
    ~Handle() {
        if (handle != SQL_NULL_HSTMT) {
            SQLFreeStmt(handle, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
        }
    }
};

AreaStatement::AreaStatement(const AreaServerSettings& settings, AreaServerStatus& status)
    : m_settings(settings)
    , m_status(status) {}

AreaStatement::~AreaStatement() = default;

void* AreaStatement::handle() const {
    return m_handle ? m_handle->handle : SQL_NULL_HSTMT;
}

bool AreaStatement::setQueryTimeout(void* statement, int seconds) {
    const auto wanted = static_cast<SQLULEN>(seconds);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(wanted), 0)))
        return false;
    // A driver may take another value with a warning (01S02) rather than refuse: only the one asked for counts.
    SQLULEN taken = 0;
    return SQL_SUCCEEDED(SQLGetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, &taken, 0, nullptr)) && taken == wanted;
}

bool AreaStatement::prepare(void* connection, const QueryTimeout& queryTimeout) {
    m_handle = std::make_unique<Handle>();
    Handle& st = *m_handle;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &st.handle))) {
        m_status.noteDriverMessage(OdbcText::describeDiagnostics(SQL_HANDLE_DBC, connection));
        m_handle.reset();
        m_status.fail(AreaServerFailure::QueryFailed);
        return false;
    }
    // Forward-only and read-only: a scrollable cursor makes FreeTDS open a server cursor with one round trip per
    // row.
    SQLSetStmtAttr(st.handle, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(st.handle, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    // Without the query timeout a server that stops answering would hang the import for good: no import without it.
    if (!queryTimeout(st.handle, m_settings.queryTimeoutSeconds)) {
        m_status.noteDriverMessage(
            QStringLiteral("query timeout of %1 s refused: ").arg(m_settings.queryTimeoutSeconds) +
            OdbcText::describeDiagnostics(SQL_HANDLE_STMT, st.handle));
        m_handle.reset();
        m_status.fail(AreaServerFailure::NoQueryTimeout);
        return false;
    }
    return true;
}

// What the driver said about the statement, and the failure.
bool AreaStatement::fail() {
    m_status.noteDriverMessage(OdbcText::describeDiagnostics(SQL_HANDLE_STMT, m_handle->handle));
    m_status.fail(AreaServerFailure::QueryFailed);
    return false;
}

bool AreaStatement::tableFields(QStringList* names) {
    if (!m_handle) {
        m_status.fail(AreaServerFailure::QueryFailed);
        return false;
    }
    std::vector<SQLWCHAR> text = OdbcText::wide(inspectStatement);
    if (!SQL_SUCCEEDED(SQLExecDirectW(m_handle->handle, text.data(), SQL_NTS)))
        return fail();
    *names = OdbcText::columnNames(m_handle->handle);
    SQLCloseCursor(m_handle->handle);
    return true;
}

bool AreaStatement::selectArea(const QString& area) {
    if (!m_handle) {
        m_status.fail(AreaServerFailure::QueryFailed);
        return false;
    }
    Handle& st = *m_handle;
    st.area.assign(area.utf16(), area.utf16() + area.size());
    st.area.push_back(0);
    st.areaLength = static_cast<SQLLEN>(area.size() * sizeof(SQLWCHAR));
    if (!SQL_SUCCEEDED(SQLBindParameter(st.handle, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                        static_cast<SQLULEN>(qMax<qsizetype>(1, area.size())), 0, st.area.data(),
                                        st.areaLength, &st.areaLength)))
        return fail();
    std::vector<SQLWCHAR> text = OdbcText::wide(areaStatement);
    if (!SQL_SUCCEEDED(SQLExecDirectW(st.handle, text.data(), SQL_NTS)))
        return fail();
    return true;
}
