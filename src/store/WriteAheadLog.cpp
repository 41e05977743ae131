#include "store/WriteAheadLog.h"

#include <QSqlQuery>
#include <QVariant>

WriteAheadLog::WriteAheadLog(LocalStore& store)
    : m_db(store.database()) {
    QSqlQuery mode(m_db);
    m_on = mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next() &&
           mode.value(0).toString() == QStringLiteral("wal");
    mode.finish();
    if (m_on) {
        QSqlQuery sync(m_db);
        if (sync.exec(QStringLiteral("PRAGMA synchronous")) && sync.next())
            m_synchronous = sync.value(0).toInt();
        sync.finish();
        sync.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        sync.finish();
        // One fold of the log at the end instead of one every thousand pages, each waiting for the disk.
        sync.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    }
}

WriteAheadLog::~WriteAheadLog() {
    if (!m_on)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("PRAGMA synchronous = %1").arg(m_synchronous));
    q.finish();
    q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
}
