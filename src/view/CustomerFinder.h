// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"
#include "view/FindIndex.h"
#include "view/FindReader.h"

#include <QString>
#include <functional>
#include <optional>

// Finding a customer by a piece of its user number, name, asset number or address, over the users the page box can
// reach. The users' fields are read into a FindIndex on a thread of their own, ahead of the first find and again
// after each change the program makes, and kept while the file is unchanged, so that a find in a list of a few
// hundred thousand users takes a few milliseconds from the first one on. A find that comes while they are being read
// waits for that read.
//
// Whether the file changed is told by SQLite's data version of the finder's own connection, read in the same
// transaction as the fields; a file with a write-ahead log is let go between reads and told by its sizes and times,
// which can be fooled. Either way no match is handed out on that word alone: the user found is read from the file
// and must hold the text.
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
    // Starts reading the users' fields in the background unless they are read, or being read, already.
    void readAhead();
    // This program is about to change the file: a read under way is stopped, and nothing read before is used again.
    void stopReading();
    // This program changed the file: its users' fields are read afresh, in the background.
    void forget();
    // Runs this program's own change of the saved position (it leaves the users alone) on `store`, in one write
    // transaction. What has been read stays good through it only when it was good once the write lock was held and
    // nobody else committed before the file was looked at after it: anything more is somebody else's change, and
    // the fields are read again. False when the change failed (the store says why).
    bool keepThrough(LocalStore& store, const std::function<bool()>& change);

private:
    // What the fields read are good for, as far as the finder can tell without reading them again.
    bool isCurrent();
    // Makes the index current: waits for a read under way, or reads when the file changed. The failure's message.
    QString readIfChanged();
    // Takes what the reading thread read.
    void takeRead();
    void drop();
    enum class Check { Holds, DoesNotHold, Changed, Failed };
    // Whether the user at the position holds the text in the file now.
    Check holdsNow(QStringView text, qsizetype position, QString& failure);

    QString m_storePath;
    FindReader m_reader;
    std::optional<FindIndex> m_index;
    std::optional<qint64> m_version; // the reader connection's data version that dates m_index
    FindReader::Stamp m_stamp;       // dates m_index when the file keeps a log (no version)
    StoreFailure m_readFailure = StoreFailure::None;
};
