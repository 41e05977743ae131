// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/OdbcText.h"

#include <algorithm>
#include <sqlext.h>

namespace {
// The longest text SQL Server declares with a length; a longer one, or (MAX), has none to size a buffer by.
constexpr SQLULEN longestDeclared = 8000;
// The piece of a long value read per SQLGetData call, in characters with the terminating NUL.
constexpr SQLLEN pieceChars = 4096;
} // namespace

namespace OdbcText {

std::vector<SQLWCHAR> wide(const QString& text) {
    std::vector<SQLWCHAR> out(text.utf16(), text.utf16() + text.size());
    out.push_back(0);
    return out;
}

QList<OdbcDiagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QList<OdbcDiagnostic> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 512, &length)))
            break;
        OdbcDiagnostic record;
        record.state = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        record.native = static_cast<int>(native);
        record.message =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(message), std::clamp<int>(length, 0, 511));
        records.append(record);
    }
    return records;
}

QString describe(const QList<OdbcDiagnostic>& records) {
    QStringList parts;
    for (const OdbcDiagnostic& d : records)
        parts << QLatin1Char('[') + d.state + QLatin1Char(' ') + QString::number(d.native) + QStringLiteral("] ") +
                     d.message;
    return parts.join(QLatin1Char(' '));
}

QString describeDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    return describe(diagnostics(type, handle));
}

bool linkLost(const QList<OdbcDiagnostic>& diagnostics) {
    return std::any_of(diagnostics.cbegin(), diagnostics.cend(), [](const OdbcDiagnostic& d) {
        return d.state == QLatin1String("08S01") || d.state == QLatin1String("HYT00") ||
               d.state == QLatin1String("HYT01");
    });
}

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

int columnOf(const QStringList& names, const char* field) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    return -1;
}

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
} // namespace OdbcText
