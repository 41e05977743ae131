// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/UserWriter.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <memory>
#include <vector>

// A UserWriter that stores its lines on a thread of its own, so that reading the next rows from a server overlaps
// with writing the ones before into the file. The lines are written in the order given, by one writer, exactly as
// UserWriter writes them; finish() waits until every line handed over has been written and its group committed.
//
// The writer thread opens a connection of its own to the store's file and is the only one to use it; the store's
// connection stays with the caller's thread. Between construction and finish() the caller must not write to the file
// nor hold a transaction on it, or the writer waits for it (and gives up after the store's busy timeout). A failure
// comes back as a StoreFailure value. Lines are copied into batches, one block of text each, and only a few batches may
// wait, so a slow disk holds the reader back rather than letting the rows pile up in memory.
class QueuedUserWriter final {
public:
    explicit QueuedUserWriter(LocalStore& store);
    ~QueuedUserWriter();
    QueuedUserWriter(const QueuedUserWriter&) = delete;
    QueuedUserWriter& operator=(const QueuedUserWriter&) = delete;

    // False when the writer could not even start (no thread to be had, or its connection could not be opened:
    // lastFailure() says why); then nothing is written, and nothing is ever written another way.
    bool isReady() const { return m_ready; }
    // The line's texts are copied: they need to last only for the call.
    void write(const UserWriteView& user);
    // Hands the lines given so far to the writer thread without waiting for a full batch. Call it before anything
    // that may keep the caller waiting (a fetch from a server that may stall): the lines are then stored, and their
    // group committed once it is due, while the caller waits.
    void flush();
    // Waits for every line to be stored and commits the last group. Call it before reading the counts below.
    void finish();

    qint64 written() const;
    qint64 notStored() const;
    StoreFailure lastFailure() const;
    // Whether a failure ended the storing part way (UserWriter::stopped()).
    bool stopped() const { return m_stopped; }

private:
    struct Batch;

    void handOver();
    void run();
    void drain(UserWriter& writer);

    QString m_path;
    std::unique_ptr<Batch> m_batch;
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<std::unique_ptr<Batch>> m_waiting; // guarded by m_mutex
    std::vector<std::unique_ptr<Batch>> m_spare;  // written out, to be filled again; guarded by m_mutex
    bool m_closed = false;                        // guarded by m_mutex
    size_t m_waitingLines = 0;                    // the lines of m_waiting; guarded by m_mutex
    bool m_gathering = false; // the writer waits for a batch's worth of lines, not for any; guarded by m_mutex
    bool m_started = false;   // guarded by m_mutex until the thread has said whether it is ready
    bool m_ready = false;     // likewise
    // Set by the writer thread; read by the caller only after the thread has ended.
    qint64 m_written = 0;
    qint64 m_notStored = 0;
    StoreFailure m_failure = StoreFailure::None;
    bool m_stopped = false;
    std::unique_ptr<QThread> m_thread;
};
