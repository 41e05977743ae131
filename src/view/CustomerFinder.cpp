// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/CustomerFinder.h"

#include "view/PageRules.h"

#include <QFile>
#include <QFileInfo>

CustomerFinder::CustomerFinder(QString storePath)
    : m_storePath(std::move(storePath)) {}

CustomerFinder::Stamp CustomerFinder::stampOfFile() const {
    Stamp stamp;
    const QFileInfo file(m_storePath);
    if (file.exists()) {
        stamp.size = file.size();
        stamp.modified = file.lastModified();
    }
    QFile header(m_storePath);
    if (header.open(QIODevice::ReadOnly) && header.seek(24))
        stamp.changeCounter = header.read(4); // the file change counter of SQLite's header
    const QFileInfo log(m_storePath + QStringLiteral("-wal"));
    if (log.exists()) {
        stamp.logSize = log.size();
        stamp.logModified = log.lastModified();
    }
    return stamp;
}

void CustomerFinder::forget() {
    m_index.reset();
}

bool CustomerFinder::keepThrough(LocalStore& store, const std::function<bool()>& change) {
    if (!store.isOpen())
        return false;
    Sqlite::Connection& db = store.connection();
    bool current = false;
    std::optional<qint64> versionBefore;
    {
        // With the write lock held nobody else can commit until ours is done: the stamp read now is the file as it
        // stands before our change. SQLite's data version moves with every commit of another connection, never
        // with our own: read again after the stamp that follows our commit, it tells whether that stamp is ours.
        Sqlite::Transaction own(db);
        if (!own.isActive()) {
            store.noteFailure();
            return false;
        }
        current = m_index && stampOfFile() == m_stamp;
        versionBefore = db.dataVersion();
        if (!change())
            return false; // rolled back: the file is as it was
        if (!own.commit()) {
            store.noteFailure();
            m_index.reset(); // a commit that failed tells us nothing certain
            return false;
        }
    }
    const Stamp after = stampOfFile();
    const std::optional<qint64> versionAfter = db.dataVersion();
    if (current && versionBefore && versionAfter == versionBefore)
        m_stamp = after;
    else
        m_index.reset();
    return true;
}

QString CustomerFinder::readIfChanged() {
    const Stamp stamp = stampOfFile();
    if (m_index && stamp == m_stamp)
        return {};
    m_index.reset();
    LocalStore store(m_storePath);
    FindIndex index;
    const auto users = store.isOpen() ? store.userCount() : std::nullopt;
    if (users)
        index.reserve(qMin(*users, maxReachableUsers), qMin(*users, maxReachableUsers) * 96);
    if (!users || !store.forEachSearchable(maxReachableUsers, [&](QByteArrayView userNumber, QByteArrayView name,
                                                                  QByteArrayView assetNumber, QByteArrayView address) {
            index.append(userNumber, name, assetNumber, address);
        }))
        return store.errorMessage();
    m_index = std::move(index);
    m_stamp = stamp;
    return {};
}

std::optional<bool> CustomerFinder::holdsNow(QStringView text, qsizetype position, QString& failure) const {
    LocalStore store(m_storePath);
    bool holds = false;
    const auto found = store.searchableAt(position, [&](QByteArrayView userNumber, QByteArrayView name,
                                                        QByteArrayView assetNumber, QByteArrayView address) {
        holds = FindIndex::holds(text, {userNumber, name, assetNumber, address});
    });
    if (!found) {
        failure = store.errorMessage();
        return std::nullopt;
    }
    return *found && holds;
}

CustomerFinder::Result CustomerFinder::findNext(QStringView text, qsizetype after) {
    // What was read, then, when its match no longer holds, the file read afresh: twice at most.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0)
            m_index.reset();
        if (const QString failure = readIfChanged(); !failure.isEmpty())
            return {std::nullopt, failure};
        const std::optional<qsizetype> position = m_index->findNext(text, after);
        if (!position)
            return {std::nullopt, QString()};
        QString failure;
        const std::optional<bool> holds = holdsNow(text, *position, failure);
        if (!holds)
            return {std::nullopt, failure};
        if (*holds)
            return {position, QString()};
    }
    return {std::nullopt, QString()};
}
