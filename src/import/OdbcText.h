// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerStatus.h"

#include <QList>
#include <QString>
#include <QStringList>
#if defined(Q_OS_WIN)
// Windows' ODBC headers take their types from windows.h, which must come first (Qt's form of it keeps min and max
// out of the way).
#include <qt_windows.h>
#endif
#include <sql.h>
#include <string>
#include <vector>

// Text goes to and from ODBC as UTF-16 in place, QString's own: SQLWCHAR is 2 bytes with unixODBC and on Windows.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be UTF-16");

// The conversions between Qt's text and the ODBC C API's (diagnostics, column names, values read whole), shared by the
// connection, the statement and the row reader of the area server. Everything goes through the wide (UTF-16) calls.
namespace OdbcText {

// A NUL-terminated copy for an ODBC call.
std::vector<SQLWCHAR> wide(const QString& text);

// The diagnostic records on a handle (the first eight); none for a null handle.
QList<OdbcDiagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle);
// The records as one line: "[state native] message" each.
QString describe(const QList<OdbcDiagnostic>& records);
QString describeDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// The link failed (08S01) or the server did not answer in time (HYT00, HYT01).
bool linkLost(const QList<OdbcDiagnostic>& diagnostics);

// The names of the result's columns, in column order.
QStringList columnNames(SQLHSTMT statement);
// The column number (from 1) of the first field of this name, regardless of case, or -1.
int columnOf(const QStringList& names, const char* field);

// The characters a column's values can take as text, from what the driver declares for it; 0 when there is no
// such bound ((MAX), text, or a length beyond any that SQL Server declares).
SQLULEN declaredChars(SQLHSTMT statement, SQLUSMALLINT column);
// One value of the row in hand, read whole with SQLGetData piece after piece; NULL reads as empty. False when the
// driver can't give it whole as text (it can't convert it).
bool readWhole(SQLHSTMT statement, SQLUSMALLINT column, std::u16string* out);

} // namespace OdbcText
