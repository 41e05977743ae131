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

void CustomerFinder::keepThrough(const std::function<void()>& change) {
    const bool current = m_index && stampOfFile() == m_stamp;
    change();
    if (current)
        m_stamp = stampOfFile();
}

CustomerFinder::Result CustomerFinder::findNext(QStringView text, qsizetype after) {
    const Stamp stamp = stampOfFile();
    if (!m_index || !(stamp == m_stamp)) {
        m_index.reset();
        LocalStore store(m_storePath);
        FindIndex index;
        const auto users = store.isOpen() ? store.userCount() : std::nullopt;
        if (users)
            index.reserve(qMin(*users, maxReachableUsers), qMin(*users, maxReachableUsers) * 96);
        if (!users || !store.forEachSearchable(maxReachableUsers, [&](QByteArrayView userid, QByteArrayView username,
                                                                      QByteArrayView bnumber, QByteArrayView address) {
                index.append(userid, username, bnumber, address);
            }))
            return {std::nullopt, store.errorMessage()};
        m_index = std::move(index);
        m_stamp = stamp;
    }
    return {m_index->findNext(text, after), QString()};
}
