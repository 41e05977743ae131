// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaRowReader.h"

#include "import/OdbcText.h"

#include <algorithm>
#include <numeric>
#include <sqlext.h>
#include <string>
#include <vector>

namespace {
// The least room a bound column gets: an nvarchar(4000) value. A column the server declares longer (up to
// varchar(8000)) gets room for its declared length, so a bound value always arrives whole.
constexpr SQLULEN columnChars = 4000;
// Rows fetched per driver call: one call a row costs more than the rows themselves.
constexpr SQLULEN rowsPerFetch = 64;
// How many refused rows the final message names by number.
constexpr int refusedRowsNamed = 10;

} // namespace

// The rows of one fetch: into bound buffers, or, when a column has no declared length, the one row read whole.
struct AreaRowReader::Block {
    static constexpr size_t columns = fields.size();

    SQLHSTMT handle = SQL_NULL_HSTMT;
    bool wholeValues = false;             // one row per fetch, the values read with SQLGetData
    std::array<SQLULEN, columns> chars{}; // room of a bound column, in characters without the NUL
    std::array<size_t, columns> offsets{};
    // Column after column, rowsPerFetch values each. Left unfilled: a slot holds room for the longest value its
    // column can have, yet only its first few bytes are ever written, so the pages that are never touched cost
    // nothing.
    std::unique_ptr<SQLWCHAR[]> buffers;
    std::vector<SQLLEN> lengths;                // rowsPerFetch for each column, one length each
    std::array<std::u16string, columns> values; // the row in hand, when the values are read whole
    std::array<size_t, columns> columnOrder{};  // the fields by column number: the order SQLGetData reads them in
    std::array<SQLUSMALLINT, rowsPerFetch> status{};
    SQLULEN fetched = 0; // rows in the buffers
    SQLULEN current = 0; // the next of them to hand out
    bool last = false;   // no fetch after the rows in hand

    const SQLWCHAR* value(size_t column, SQLULEN row) const {
        return buffers.get() + offsets[column] + row * (chars[column] + 1);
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
};

AreaRowReader::AreaRowReader(AreaServerStatus& status)
    : m_status(status) {}

AreaRowReader::~AreaRowReader() = default;

void AreaRowReader::restart() {
    m_block.reset();
    m_rowsRead = m_rowsRefused = 0;
    m_refusedRows.clear();
}

bool AreaRowReader::bind(void* statement) {
    m_block = std::make_unique<Block>();
    Block& st = *m_block;
    st.handle = statement;
    // Nothing stays bound to the buffers of an earlier statement, which are gone.
    SQLFreeStmt(st.handle, SQL_UNBIND);
    // The fields by name, wherever the server's table has them. A bound buffer holds any value of its column; a
    // column without a declared length ((MAX)) has its values read whole, one row at a time.
    const QStringList names = OdbcText::columnNames(st.handle);
    size_t room = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i] = OdbcText::columnOf(names, fields[i]);
        if (m_columns[i] < 0)
            continue;
        const SQLULEN declared = OdbcText::declaredChars(st.handle, static_cast<SQLUSMALLINT>(m_columns[i]));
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
    st.buffers = std::make_unique_for_overwrite<SQLWCHAR[]>(room);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] < 0)
            continue;
        if (!SQL_SUCCEEDED(SQLBindCol(
                st.handle, static_cast<SQLUSMALLINT>(m_columns[i]), SQL_C_WCHAR, const_cast<SQLWCHAR*>(st.value(i, 0)),
                static_cast<SQLLEN>((st.chars[i] + 1) * sizeof(SQLWCHAR)), &st.lengths[i * rowsPerFetch]))) {
            m_status.noteDriverMessage(OdbcText::describeDiagnostics(SQL_HANDLE_STMT, st.handle));
            m_status.fail(AreaServerFailure::QueryFailed);
            return false;
        }
    }
    return true;
}

bool AreaRowReader::rowsInHand() const {
    if (!m_block)
        return false;
    const Block& st = *m_block;
    for (SQLULEN r = st.current; r < st.fetched; ++r)
        if (st.rowArrived(r))
            return true;
    return false;
}

bool AreaRowReader::fetchRows() {
    Block& st = *m_block;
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
        m_status.noteDriverMessage(OdbcText::describeDiagnostics(SQL_HANDLE_STMT, st.handle));
    bool rowError = false;
    for (SQLULEN r = 0; r < arrived; ++r)
        rowError = rowError || st.status[r] == SQL_ROW_ERROR;
    // A row the driver could not convert ends its block with an error, yet the rows after it still come: only an
    // error without such a row is the connection's. (A broken connection, or the query timeout on a server that
    // stopped answering: the rows that did arrive before it are still handed out.)
    if (!SQL_SUCCEEDED(result) && !rowError) {
        m_status.fail(AreaServerFailure::Broken);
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
    if (st.wholeValues && st.rowArrived(0))
        return readWholeValues();
    return true;
}

// The values of the one row in hand, when they are read whole. False when the connection broke while they came.
bool AreaRowReader::readWholeValues() {
    Block& st = *m_block;
    for (const size_t i : st.columnOrder) {
        if (m_columns[i] < 0 || OdbcText::readWhole(st.handle, static_cast<SQLUSMALLINT>(m_columns[i]), &st.values[i]))
            continue;
        const QList<OdbcDiagnostic> said = OdbcText::diagnostics(SQL_HANDLE_STMT, st.handle);
        m_status.noteDriverMessage(QStringLiteral("column %1 of row %2 not readable as text: ")
                                       .arg(QLatin1String(fields[i]))
                                       .arg(m_rowsRead + 1) +
                                   OdbcText::describe(said));
        // A driver that streams long values (Microsoft's does; FreeTDS holds the row) reads them from the
        // connection: one that broke or timed out there ends the rows, as in a fetch.
        if (OdbcText::linkLost(said)) {
            m_status.fail(AreaServerFailure::Broken);
            st.last = true;
            st.fetched = 0;
            return false;
        }
        st.status[0] = SQL_ROW_ERROR;
        break;
    }
    return true;
}

bool AreaRowReader::takeRow(std::size_t r, AreaRow* row) const {
    const Block& st = *m_block;
    if (!st.rowArrived(r))
        return false;
    QStringView* targets[] = {&row->userNumber, &row->name,     &row->assetNumber, &row->address,
                              &row->area,       &row->position, &row->box};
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

bool AreaRowReader::next(AreaRow* row) {
    if (!m_block)
        return false;
    Block& st = *m_block;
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
                                           << "- the driver said last:" << m_status.driverMessage;
        ++m_rowsRefused;
        if (m_refusedRows.size() < refusedRowsNamed)
            m_refusedRows << m_rowsRead;
    }
}
