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
class CustomerFinder final {
public:
    struct Result {
        std::optional<qsizetype> position; // in id order, from 0; nothing when no user matches
        QString storeFailure;              // why the store could not be read; empty when it was
    };

    explicit CustomerFinder(QString storePath);

    // The first user after the one at `after` (-1: from the first user) whose fields contain the text, going round
    // to the first user after the last; the user at `after` comes last.
    Result findNext(QStringView text, qsizetype after);
    // This program changed the file: the next find reads it again.
    void forget();
    // This program is about to change the file without touching the users (the saved position): what has been
    // read stays good through that change if it was good before it. Run the change inside.
    void keepThrough(const std::function<void()>& change);

private:
    // What tells one state of the file from another without reading it: its size and time and the count that
    // SQLite raises with every commit, and the same of its write-ahead log.
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        QByteArray changeCounter;
        qint64 logSize = -1;
        QDateTime logModified;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampOfFile() const;

    QString m_storePath;
    std::optional<FindIndex> m_index;
    Stamp m_stamp;
};
