// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/CustomerFinder.h"

CustomerFinder::CustomerFinder(QString storePath)
    : m_storePath(std::move(storePath))
    , m_reader(m_storePath) {}

void CustomerFinder::readAhead() {
    if (!m_index && !m_reader.isReading())
        m_reader.start();
}

void CustomerFinder::stopReading() {
    m_reader.stop();
    drop();
}

void CustomerFinder::forget() {
    stopReading();
    m_reader.start();
}

void CustomerFinder::drop() {
    m_index.reset();
    m_version.reset();
    m_stamp = FindReader::Stamp();
}

void CustomerFinder::takeRead() {
    FindReader::Read read = m_reader.take();
    m_index = std::move(read.index);
    m_version = read.version;
    m_stamp = read.stamp;
    m_readFailure = read.failure;
    // Without a version to date what was read, the connection has nothing to keep it open for; and an idle reader
    // of a file with a log would keep the log from being folded in.
    if (!m_version)
        m_reader.close();
}

bool CustomerFinder::isCurrent() {
    if (!m_index)
        return false;
    if (!m_version)
        return FindReader::stampOf(m_storePath) == m_stamp;
    Sqlite::Connection& db = m_reader.connection();
    return db.isOpen() && !db.hasMoved() && db.dataVersion() == m_version;
}

QString CustomerFinder::readIfChanged() {
    if (m_reader.isReading())
        takeRead(); // the read ahead, waited for rather than made again
    // Read (again) when nothing is read, when the read ahead failed (a journal that the next writer rolls back, say)
    // or when the file has changed since.
    if (!isCurrent()) {
        drop();
        takeRead();
    }
    if (m_index)
        return {};
    return Store::failureMessage(m_readFailure == StoreFailure::None ? StoreFailure::ReadWriteFailed : m_readFailure);
}

CustomerFinder::Check CustomerFinder::holdsNow(QStringView text, qsizetype position, QString& failure) {
    bool holds = false;
    const auto visit = [&](QByteArrayView userNumber, QByteArrayView name, QByteArrayView assetNumber,
                           QByteArrayView address) {
        holds = FindIndex::holds(text, {userNumber, name, assetNumber, address});
    };
    if (!m_version) {
        // Dated by a stamp that can be fooled: the user at that position, counted in the file as it is now.
        LocalStore store(m_storePath);
        const auto found = store.searchableAt(position, visit);
        if (!found) {
            failure = store.errorMessage();
            return Check::Failed;
        }
        return *found && holds ? Check::Holds : Check::DoesNotHold;
    }
    // The version and the user from one state of the file: while the version stands, the user at that position
    // is the one with the id that was read there.
    Sqlite::Connection& db = m_reader.connection();
    const auto failed = [&] {
        failure = Store::failureMessage(FindReader::failureOf(db));
        return Check::Failed;
    };
    const Sqlite::ReadTransaction snapshot(db);
    if (!snapshot.isActive())
        return failed();
    if (db.hasMoved() || db.dataVersion() != m_version)
        return Check::Changed;
    Sqlite::Statement user(db, "SELECT userid, username, bnumber, gongb FROM allusers WHERE id = ?1");
    if (!user.isValid() || !user.bindInt64(1, m_index->idAt(position)))
        return failed();
    if (user.next()) {
        visit(user.utf8(0), user.utf8(1), user.utf8(2), user.utf8(3));
        return holds ? Check::Holds : Check::DoesNotHold;
    }
    return user.failed() ? failed() : Check::DoesNotHold;
}

CustomerFinder::Result CustomerFinder::findNext(QStringView text, qsizetype after) {
    // What was read, then, when its match no longer holds, the file read afresh: twice at most.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0)
            drop();
        if (const QString failure = readIfChanged(); !failure.isEmpty())
            return {std::nullopt, failure};
        const std::optional<qsizetype> position = m_index->findNext(text, after);
        if (!position)
            return {std::nullopt, QString()};
        QString failure;
        switch (holdsNow(text, *position, failure)) {
        case Check::Holds:
            return {position, QString()};
        case Check::Failed:
            return {std::nullopt, failure};
        case Check::DoesNotHold:
        case Check::Changed:
            break;
        }
    }
    return {std::nullopt, QString()};
}

bool CustomerFinder::keepThrough(LocalStore& store, const std::function<bool()>& change) {
    if (!store.isOpen())
        return false;
    // A read under way is waited for first: its lock would hold the commit up anyway.
    if (m_reader.isReading())
        takeRead();
    Sqlite::Connection& db = store.connection();
    bool current = false;
    std::optional<qint64> versionBefore;
    {
        // With the write lock held nobody else can commit until ours is done: what was read is good or not now.
        // SQLite's data version moves with every commit of another connection, never with our own: read again on
        // the writing connection once the reader has looked at the file after our commit, it tells whether what
        // the reader saw is ours alone.
        Sqlite::Transaction own(db);
        if (!own.isActive()) {
            store.noteFailure();
            return false;
        }
        current = isCurrent();
        versionBefore = db.dataVersion();
        if (!change())
            return false; // rolled back: the file is as it was
        if (!own.commit()) {
            store.noteFailure();
            forget(); // a commit that failed tells us nothing certain
            return false;
        }
    }
    const std::optional<qint64> readerVersion =
        current && m_version ? m_reader.connection().dataVersion() : std::optional<qint64>();
    const FindReader::Stamp stamp = current && !m_version ? FindReader::stampOf(m_storePath) : FindReader::Stamp();
    const std::optional<qint64> versionAfter = db.dataVersion();
    if (current && versionBefore && versionAfter == versionBefore && (!m_version || readerVersion)) {
        if (m_version)
            m_version = readerVersion;
        else
            m_stamp = stamp;
    } else {
        forget(); // somebody else's change too: read afresh, in the background
    }
    return true;
}
