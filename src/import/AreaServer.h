#pragma once

#include "import/AreaServerSettings.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>
#include <array>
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

// The connection to the area server for the length of one import: QODBC over unixODBC and the FreeTDS driver,
// without a DSN. Released (and the connection closed) when the object goes.
class AreaServer final {
public:
    enum class Failure {
        None,
        NoDriver,         // QODBC or the FreeTDS driver is not installed
        Unreachable,      // no answer, refused, or the login took longer than the login timeout
        LoginRefused,     // the server said no to the login or password
        NoDatabase,       // the server has no database of the configured name, or the login may not open it
        PasswordUnusable, // the password holds "};", which no connection string can carry: never sent
        NoQueryTimeout,   // the driver would not take the query timeout: a silent server would hang the import
        QueryFailed,      // the area statement could not be run
        Broken,           // the connection broke or timed out while the rows were read
    };

    // Sets the query timeout on an ODBC statement handle; true when the driver took exactly that. Replaceable, so a
    // test can stand in for a driver that refuses it.
    using QueryTimeout = std::function<bool(void* statement, int seconds)>;
    static bool setQueryTimeout(void* statement, int seconds);

    explicit AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout = setQueryTimeout);
    ~AreaServer();
    AreaServer(const AreaServer&) = delete;
    AreaServer& operator=(const AreaServer&) = delete;

    // The connection string for this password. Values are brace-quoted, so a ";" in a password can't start a new
    // key (a value holding "};" can't be given at all and is refused before connecting); the string ends with ";"
    // because Qt hands FreeTDS the terminating NUL, which would otherwise stick to the last value.
    static QString connectionString(const AreaServerSettings& settings, const QString& password);

    // Connects and logs in, and readies the statement with its query timeout: nothing is asked of the operator or
    // changed before all of that has worked.
    Failure open(const QString& password);
    // Runs the area statement with the area name bound to the LIKE. False when it failed.
    bool selectArea(const QString& area);
    // The next row in box, getid order, replacing the one before. False at the end, or when the rows broke off (then
    // failure() is Broken).
    bool next(AreaRow* row);
    // Whether next() can give a row without asking the server (and perhaps waiting on it).
    bool rowsInHand() const;
    Failure failure() const { return m_failure; }
    // What the driver said last, for the developer's eyes (never holds the password); also logged to lcAreaServer.
    QString driverMessage() const { return m_driverMessage; }

private:
    void noteDriverMessage(const QString& message);
    bool prepareStatement();

    AreaServerSettings m_settings;
    QueryTimeout m_queryTimeout;
    QString m_password; // only to keep it out of what is logged
    QString m_connectionName;
    QSqlDatabase m_db;
    struct Statement;
    std::unique_ptr<Statement> m_statement;
    std::array<int, 7> m_columns{};
    Failure m_failure = Failure::None;
    QString m_driverMessage;
};
