// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServer.h"

// Members are built in their declared order, each from the ones before it. The status, connection,
// reader and statement all take the object's own copy of the settings, and the last three share
// the one m_status.
AreaServer::AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout)
    : m_settings(settings)
    , m_queryTimeout(std::move(queryTimeout))
    , m_status(m_settings)
    , m_connection(m_settings, m_status)
    , m_rows(m_status)
    , m_statement(m_settings, m_status) {}

AreaServer::Failure AreaServer::open(const QString& password) {
    // The connection and the statement record their failure in m_status, so its value is returned
    // rather than each call's own result.
    if (m_connection.open(password) != Failure::None)
        return m_status.failure;
    if (!m_statement.prepare(m_connection.handle(), m_queryTimeout))
        return m_status.failure;
    return m_status.fail(Failure::None);
}

bool AreaServer::inspectTable(QStringList* missing) {
    QStringList names;
    if (!m_statement.tableFields(&names))
        return false;
    missing->clear();
    QStringList wanted;
    for (const char* field : AreaRowReader::fields)
        wanted << QLatin1String(field);
    // getid only orders the rows, but the statement needs it all the same.
    wanted << QStringLiteral("getid");
    for (const QString& field : std::as_const(wanted))
        if (!names.contains(field, Qt::CaseInsensitive))
            *missing << field;
    return true;
}

bool AreaServer::selectArea(const QString& area) {
    // The counts of an earlier area are dropped first. bind reads the columns of the statement
    // just run, so it runs only after selectArea has succeeded.
    m_rows.restart();
    return m_statement.selectArea(area) && m_rows.bind(m_statement.handle());
}
