#include "import/AreaServer.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <sql.h>
#include <sqlext.h>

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

bool isLoginRefusal(const QSqlError& error) {
    // 18456: login failed; 18486/18487/18488: account locked, password expired, must be changed.
    const QString text =
        error.nativeErrorCode() + QLatin1Char(' ') + error.databaseText() + QLatin1Char(' ') + error.driverText();
    for (const char* code : {"18456", "18486", "18487", "18488", "Login failed"})
        if (text.contains(QLatin1String(code), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

AreaServer::AreaServer(const AreaServerSettings& settings)
    : m_settings(settings)
    , m_connectionName(nextConnectionName()) {}

AreaServer::~AreaServer() {
    m_query.reset();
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
        return m_failure = Failure::LoginRefused;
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
        return m_failure = Failure::None;
    const QSqlError error = m_db.lastError();
    m_driverMessage = error.text();
    if (isLoginRefusal(error))
        return m_failure = Failure::LoginRefused;
    if (error.text().contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive) ||
        error.text().contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return m_failure = Failure::NoDriver;
    return m_failure = Failure::Unreachable;
}

bool AreaServer::selectArea(const QString& area) {
    m_query = std::make_unique<QSqlQuery>(m_db);
    // A scrollable query makes FreeTDS open a server cursor with one round trip per row.
    m_query->setForwardOnly(true);
    if (!m_query->prepare(areaStatement)) {
        m_driverMessage = m_query->lastError().text();
        m_failure = Failure::QueryFailed;
        return false;
    }
    // Qt has no query timeout of its own; without one a server that stops answering hangs the import.
    const QVariant handle = m_query->result()->handle();
    if (handle.isValid()) {
        if (SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData())) {
            SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_settings.queryTimeoutSeconds)), 0);
        }
    }
    m_query->addBindValue(area);
    if (!m_query->exec()) {
        m_driverMessage = m_query->lastError().text();
        m_failure = Failure::QueryFailed;
        return false;
    }
    const QSqlRecord record = m_query->record();
    const char* names[] = {"userid", "username", "bnumber", "adress", "gongb", "wz2", "box"};
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = record.indexOf(QLatin1String(names[i]));
    return true;
}

bool AreaServer::next(AreaRow* row) {
    if (!m_query || !m_query->isActive())
        return false;
    if (!m_query->next()) {
        if (m_query->lastError().isValid()) {
            m_driverMessage = m_query->lastError().text();
            m_failure = Failure::Broken;
        }
        return false;
    }
    QString* targets[] = {&row->userid, &row->username, &row->bnumber, &row->adress, &row->gongb, &row->wz2, &row->box};
    for (size_t i = 0; i < m_columns.size(); ++i)
        *targets[i] = m_columns[i] >= 0 ? m_query->value(m_columns[i]).toString() : QString();
    if (m_query->lastError().isValid()) {
        m_driverMessage = m_query->lastError().text();
        m_failure = Failure::Broken;
        return false;
    }
    return true;
}
