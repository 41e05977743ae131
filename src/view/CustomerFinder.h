// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"
#include "view/FindIndex.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// Finding a customer by a piece of its user number, name, asset number or address, over the users the page box can
// reach. The users' fields are read once into a FindIndex and kept while the file is unchanged, so that finding the
// next match (F3) in a list of a few hundred thousand users takes a few milliseconds.
//
// What tells whether the file changed is cheap and can be fooled (a change that keeps the file's size and has its
// times set back; with a write-ahead log SQLite's change counter stands still), so no match is handed out on its word:
// the user found is read from the file and must hold the text.
class CustomerFinder final {
public:
    struct Result {
        std::optional<qsizetype> position; // in id order, from 0; nothing when no user matches
        QString storeFailure;              // why the store could not be read; empty when it was
    };

    explicit CustomerFinder(QString storePath);

    // The first user after the one at `after` (-1: from the first user) whose fields contain the text, going round
    // to the first user after the last; the user at `after` comes last. When the user found no longer holds the text
    // in the file, the fields are read again and the search made once more; when that one doesn't hold it either,
    // nothing matches.
    Result findNext(QStringView text, qsizetype after);
    // This program changed the file: the next find reads it again.
    void forget();
    // Runs this program's own change of the saved position (it leaves the users alone) on `store`, in one write
    // transaction. What has been read stays good through it only when it was good once the write lock was held and
    // nobody else committed before the file was looked at after it: anything more is somebody else's change, and
    // the next find reads the file again. False when the change failed (the store says why).
    bool keepThrough(LocalStore& store, const std::function<bool()>& change);

private:
    // What tells one state of the file from another without reading it: its size and time and the count that
    // SQLite raises with every commit (without a write-ahead log), and the same of that log.
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        QByteArray changeCounter;
        qint64 logSize = -1;
        QDateTime logModified;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampOfFile() const;
    // Reads the users' fields when the file has changed since they were read. The store's message on failure.
    QString readIfChanged();
    // Whether the user at the position holds the text in the file now: nothing when the file could not be read.
    std::optional<bool> holdsNow(QStringView text, qsizetype position, QString& failure) const;

    QString m_storePath;
    std::optional<FindIndex> m_index;
    Stamp m_stamp;
};
