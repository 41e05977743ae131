// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Why the work with the area server stopped.
enum class AreaServerFailure {
    None,
    NoDriver,           // the configured ODBC driver is not installed
    NoPrivateConf,      // the freetds.conf that carries the CA file could not be written (see FreeTdsConf)
    Unreachable,        // no answer, refused, or the login took longer than the login timeout
    LoginRefused,       // the server said no to the login or password
    NoDatabase,         // the server has no database of the configured name, or the login may not open it
    PasswordUnusable,   // the driver can't carry the password (for FreeTDS: it holds "};"): never sent
    SettingUnusable,    // the same for a value of areaserver.ini: see AreaServerStatus::refusedSetting
    NoEncryption,       // encryption is required and the server offers none: no login was sent
    CertificateRefused, // the server's certificate did not pass the check against the CA file
    TlsFailed,          // the server offers TLS but the handshake failed
    NoQueryTimeout,     // the driver would not take the query timeout: a silent server would hang the import
    QueryFailed,        // the area statement could not be run
    Broken,             // the connection broke or timed out while the rows were read
};

// One server row, the fields the import uses; a NULL reads as empty text. The texts are views into the rows
// fetched last: they hold until the next call of AreaServerSession::next().
struct AreaRow {
    QStringView userNumber;  // userid
    QStringView name;        // username
    QStringView assetNumber; // bnumber
    QStringView address;     // adress
    QStringView area;        // gongb: the transformer area
    QStringView position;    // wz2: the position text the coordinates are read from
    QStringView box;         // box
};

// The area server for the length of one import or check, as the import and the check see it. The ODBC work behind
// it lives in the area-server module (AreaServerModule), loaded only once the server is first used, so that a start
// of the window never loads the ODBC, network and keychain libraries.
class AreaServerSession {
public:
    virtual ~AreaServerSession() = default;

    // Connects and logs in, and readies the statement with its query timeout: nothing is asked of the operator or
    // changed before all of that has worked.
    virtual AreaServerFailure open(const QString& password) = 0;
    // The harmless query of the administrator's check: no row of allusers, only its fields. The fields the import
    // reads that the table lacks go to `missing`. False when the query failed.
    virtual bool inspectTable(QStringList* missing) = 0;
    // Runs the area statement with the area name bound to the LIKE. False when it failed.
    virtual bool selectArea(const QString& area) = 0;
    // The next row in box, getid order, replacing the one before. False at the end, or when the rows broke off (then
    // failure() is Broken).
    virtual bool next(AreaRow* row) = 0;
    // Whether next() can give a row without asking the server (and perhaps waiting on it).
    virtual bool rowsInHand() const = 0;
    // The rows the area statement has returned so far, those not handed out included.
    virtual qint64 rowsRead() const = 0;
    // Rows the driver could not give whole as text: never handed out. The first few by their number, from 1.
    virtual qint64 rowsRefused() const = 0;
    virtual QList<qint64> refusedRows() const = 0;
    virtual AreaServerFailure failure() const = 0;
    // What the driver said last, for the developer's eyes (never holds the password).
    virtual QString driverMessage() const = 0;
    // After SettingUnusable: which setting.
    virtual QString refusedSetting() const = 0;
};
