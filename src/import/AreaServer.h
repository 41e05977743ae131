// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSettings.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>

// What the ODBC driver says when a connection or a statement fails, for the developer (never a password).
Q_DECLARE_LOGGING_CATEGORY(lcAreaServer)

// One server row, the fields the import uses; a NULL reads as empty text. The texts are views into the rows
// fetched last: they hold until the next call of AreaServer::next().
struct AreaRow {
    QStringView userid;
    QStringView username;
    QStringView bnumber;
    QStringView adress;
    QStringView gongb;
    QStringView wz2;
    QStringView box;
};

// The connection to the area server for the length of one import: its own ODBC environment and connection
// (unixODBC's driver manager and the configured driver, without a DSN), opened with SQLDriverConnectW and used
// through the ODBC C API alone, on the thread that opened it. Released (and the connection closed) when the object
// goes.
class AreaServer final {
public:
    enum class Failure {
        None,
        NoDriver,           // the configured ODBC driver is not installed
        NoPrivateConf,      // the freetds.conf that carries the CA file could not be written (see FreeTdsConf)
        Unreachable,        // no answer, refused, or the login took longer than the login timeout
        LoginRefused,       // the server said no to the login or password
        NoDatabase,         // the server has no database of the configured name, or the login may not open it
        PasswordUnusable,   // the driver can't carry the password (for FreeTDS: it holds "};"): never sent
        SettingUnusable,    // the same for a value of areaserver.ini: see refusedSetting()
        NoEncryption,       // encryption is required and the server offers none: no login was sent
        CertificateRefused, // the server's certificate did not pass the check against the CA file
        TlsFailed,          // the server offers TLS but the handshake failed
        NoQueryTimeout,     // the driver would not take the query timeout: a silent server would hang the import
        QueryFailed,        // the area statement could not be run
        Broken,             // the connection broke or timed out while the rows were read
    };
    // One diagnostic record of the driver or the driver manager.
    struct Diagnostic {
        QString state; // SQLSTATE, five characters
        int native = 0;
        QString message;
    };
    // What a failed connection attempt means, from its diagnostic records alone.
    static Failure classify(const QList<Diagnostic>& diagnostics);

    // Sets the query timeout on an ODBC statement handle; true when the driver took exactly that. Replaceable, so a
    // test can stand in for a driver that refuses it.
    using QueryTimeout = std::function<bool(void* statement, int seconds)>;
    static bool setQueryTimeout(void* statement, int seconds);

    explicit AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout = setQueryTimeout);
    ~AreaServer();
    AreaServer(const AreaServer&) = delete;
    AreaServer& operator=(const AreaServer&) = delete;

    // Connects and logs in, and readies the statement with its query timeout: nothing is asked of the operator or
    // changed before all of that has worked.
    Failure open(const QString& password);
    // The harmless query of the administrator's check: no row of allusers, only its fields. The fields the import
    // reads that the table lacks go to `missing`. False when the query failed.
    bool inspectTable(QStringList* missing);
    // Runs the area statement with the area name bound to the LIKE. False when it failed.
    bool selectArea(const QString& area);
    // The next row in box, getid order, replacing the one before. False at the end, or when the rows broke off (then
    // failure() is Broken).
    bool next(AreaRow* row);
    // Whether next() can give a row without asking the server (and perhaps waiting on it).
    bool rowsInHand() const;
    // The rows the area statement has returned so far, those not handed out included.
    qint64 rowsRead() const { return m_rowsRead; }
    // Rows the driver could not give whole as text (a value it could not convert): never handed out. The first
    // few of them by their number among the rows read, from 1.
    qint64 rowsRefused() const { return m_rowsRefused; }
    QList<qint64> refusedRows() const { return m_refusedRows; }
    Failure failure() const { return m_failure; }
    // What the driver said last, for the developer's eyes (never holds the password); also logged to lcAreaServer.
    QString driverMessage() const { return m_driverMessage; }
    // After SettingUnusable: which setting.
    QString refusedSetting() const { return m_refusedSetting; }

private:
    void noteDriverMessage(const QString& message);
    bool connectDriver(const QString& connectionString, QList<Diagnostic>* diagnostics);
    Failure explainConnectFailure(const QList<Diagnostic>& diagnostics);
    bool prepareStatement();
    bool fetchRows();
    bool takeRow(std::size_t row, AreaRow* out) const;

    AreaServerSettings m_settings;
    QueryTimeout m_queryTimeout;
    QString m_password; // only to keep it out of what is logged
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    struct Statement;
    std::unique_ptr<Statement> m_statement;
    std::array<int, 7> m_columns{};
    Failure m_failure = Failure::None;
    qint64 m_rowsRead = 0;
    qint64 m_rowsRefused = 0;
    QList<qint64> m_refusedRows;
    QString m_driverMessage;
    QString m_refusedSetting;
};
