// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/Sqlite.h"
#include "store/StoreFailure.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <utility>

// One stored user as the view shows it; a field without a value reads as empty text. The statements of this store
// are the one place that knows which column holds which field.
struct Customer {
    QString userNumber;
    QString name;
    QString assetNumber;
    QString longitude;
    QString latitude;
    QString address;
};

// What the file looked like when its users were counted: its path, size, modification time and SQLite change stamp.
struct CountKey {
    QString path;
    qint64 size = -1;
    qint64 modifiedMs = -1;
    QByteArray stamp;
    bool operator==(const CountKey&) const = default;
};

// The single row of myconfig: the page restored at start-up and the user-number slot clicked last.
struct SavedPosition {
    int page = 0;
    std::optional<int> slot; // absent when the stored value is missing
};

// The local database file, open for the length of one event. Nothing holds a connection from one event to the
// next: create a LocalStore where the event starts and let it go out of scope when the event ends.
//
// A missing file is created with both tables and the saved-position row, readable by its owner only. An existing
// file is never changed by opening it: a file that is not ours is reported, not repaired. Two copies of the program
// that start together on a folder without the file both end up with the one that the first of them set up.
class LocalStore final {
public:
    static QString fileName();
    static QString defaultPath(); // configthis.mdb in the folder DataFolder chooses for this run

    explicit LocalStore(const QString& path = defaultPath());
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    bool isOpen() const { return m_open; }
    // Whether the file and its folder take writes (SQLite quietly opens a file it can't write read-only, and needs
    // the folder for its journal). Start-up refuses a store that fails this rather than fail at the first click.
    bool checkWritable();
    StoreFailure failure() const { return m_failure; }
    QString errorMessage() const { return Store::failureMessage(m_failure); }

    std::optional<qint64> userCount();
    // The users at offset..offset+9 in id order; empty past the end. With the user count at hand (the view has
    // just read it) a table whose ids have no gaps is read by an id range instead of stepping over every earlier
    // user: the same rows, found in a few page reads however deep the page.
    std::optional<QVector<Customer>> page(qint64 offset, std::optional<qint64> knownCount = std::nullopt);
    // Outer optional: did the read work; inner: does myconfig hold a row.
    std::optional<std::optional<SavedPosition>> savedPosition();
    // Writes to the first row of myconfig; a table without a row is left alone and counts as success.
    bool saveSlot(int slot);
    // After the caller has committed the transaction that saveSlot() ran in: the users counted before it are still
    // the file's, so the next page change need not count them again.
    void keepUserCountThroughOwnCommit();
    bool savePosition(int page, int slot);
    // All users go, or none do.
    bool deleteAllUsers();
    // The stored longitude and latitude of the first user (by id) with each of these user numbers: the record an
    // import overwrote. Nothing when the reading failed (the store says why); an inner nothing for no such user.
    std::optional<QVector<std::optional<std::pair<QString, QString>>>> coordinatesOf(const QStringList& userNumbers);
    // Calls visit(userNumber, name, assetNumber, address) for each of the first `limit` users in id order, the fields
    // as the file's UTF-8; the views live only for the call. False (the store says why) when the reading failed.
    bool
    forEachSearchable(qint64 limit,
                      const std::function<void(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView)>& visit);
    // Calls visit as forEachSearchable does for the one user at `position` in id order, read as the file holds it
    // now. Nothing when the reading failed (the store says why); false when there is no user at that position.
    std::optional<bool>
    searchableAt(qint64 position,
                 const std::function<void(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView)>& visit);
    // Clearing: every user deleted and the saved position set to page 0, slot 0, in one transaction.
    bool clearAll();

    // How long a file locked by another program is waited for before the operator hears about it.
    static constexpr int busyTimeoutMs = 2000;
    QString path() const { return m_path; }
    // For the store's own writers on this thread. A writer on another thread opens a connection of its own.
    Sqlite::Connection& connection() { return m_db; }
    // Remembers the connection's last failure as the store's, for a caller that worked on connection() itself.
    void noteFailure() { fail(); }

private:
    bool openExisting();
    bool createNew();
    bool setUpEmpty();
    bool hasOurTables();
    bool checkOurTables(); // hasOurTables(), a file without them counted as damaged
    // Where the user at an offset in id order stands, found from the ends of the table when its ids have no gaps.
    struct Seek {
        bool ok = true;           // false: the reading failed, and the store says why
        bool pastEnd = false;     // no user stands there
        std::optional<qint64> id; // its id; nothing when the ids have gaps, or no count was at hand
    };
    Seek seek(qint64 offset, std::optional<qint64> knownCount);
    std::optional<CountKey> countKey(bool beforeOwnWrites);
    // Steps to the statement's first row: true when one is in hand, false when there is none, nothing when the
    // statement failed (the store then says why).
    std::optional<bool> firstRow(Sqlite::Statement& q);
    bool exec(const char* sql);
    // Classifies the connection's last failure and remembers it; returns false so callers can `return fail()`.
    bool fail();

    QString m_path;
    Sqlite::Connection m_db;
    bool m_open = false;
    bool m_idIsRowid = false; // id is the table's INTEGER PRIMARY KEY: unique, never empty
    StoreFailure m_failure = StoreFailure::None;
    std::optional<CountKey> m_beforeSavedSlot; // the file as the last saveSlot() found it, inside a transaction
    std::optional<qint64> m_versionBeforeSavedSlot;
};
