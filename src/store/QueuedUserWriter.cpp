// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/QueuedUserWriter.h"

#include "common/InlineCopy.h"
#include "store/WriteAheadLog.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <algorithm>

namespace {
// Big enough that handing a batch over costs nothing next to writing it, small enough that the writer starts early.
constexpr size_t batchLines = 256;
constexpr size_t waitingBatches = 16;
// How long the writer, handed a few lines, waits for more before it stores them: handed every fetch's rows as they
// came, it was woken for every few dozen lines, and the wake-ups cost more than the lines. Rows the server then
// keeps us waiting for are stored this much later, well within a group's time.
constexpr qint64 gatherMs = 5;
} // namespace

// The lines' texts one after another in one string, so that a batch costs a few allocations rather than one per
// value (and the memory goes back to the thread that took it in large pieces).
struct QueuedUserWriter::Batch {
    struct Span {
        qsizetype start = 0;
        qsizetype size = -1; // -1: the field is not assigned
    };
    using Line = std::array<Span, 7>; // the user number, then UserWriteView's optional fields

    QString text;
    std::vector<Line> lines;

    Batch() {
        text.reserve(batchLines * 96);
        lines.reserve(batchLines);
    }

    // Emptied for the next lines, its memory kept.
    void clear() {
        text.truncate(0);
        lines.clear();
    }

    // The line's room is made once and its values copied in: appending value by value would check the room and the
    // sharing of the string seven times a line.
    void add(const UserWriteView& user) {
        qsizetype size = user.userNumber.size();
        for (const auto& field : user.fields)
            size += field ? field->size() : 0;
        qsizetype at = text.size();
        text.resize(at + size);
        char16_t* const out = reinterpret_cast<char16_t*>(text.data());
        const auto put = [&](QStringView value) {
            copyInline(out + at, value.utf16(), size_t(value.size()) * sizeof(char16_t));
            const Span span{at, value.size()};
            at += value.size();
            return span;
        };
        Line line;
        line[0] = put(user.userNumber);
        for (size_t i = 0; i < user.fields.size(); ++i)
            if (user.fields[i])
                line[i + 1] = put(*user.fields[i]);
        lines.push_back(line);
    }

    UserWriteView view(const Line& line) const {
        const auto at = [this](Span s) { return QStringView(text).sliced(s.start, s.size); };
        UserWriteView user{at(line[0]), {}};
        for (size_t i = 0; i < user.fields.size(); ++i)
            if (line[i + 1].size >= 0)
                user.fields[i] = at(line[i + 1]);
        return user;
    }
};

QueuedUserWriter::QueuedUserWriter(LocalStore& store)
    : m_path(store.path())
    , m_batch(std::make_unique<Batch>()) {
    if (!store.isOpen()) {
        m_failure = store.failure();
        return;
    }
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
    if (!m_thread->isRunning()) {
        // No thread to be had (the system's limit reached): the import fails with the store's message. Writing
        // through the caller's connection instead would break the promise that only the writer's own touches the
        // file, and its lock waits would freeze the window.
        m_thread.reset();
        m_failure = StoreFailure::WriteFailed;
        return;
    }
    QMutexLocker lock(&m_mutex);
    while (!m_started)
        m_changed.wait(&m_mutex);
    lock.unlock();
    if (!m_ready) {
        m_thread->wait();
        m_thread.reset();
    }
}

QueuedUserWriter::~QueuedUserWriter() {
    finish();
}

void QueuedUserWriter::write(const UserWriteView& user) {
    if (!m_thread) {
        ++m_notStored;
        return;
    }
    m_batch->add(user);
    if (m_batch->lines.size() >= batchLines)
        handOver();
}

void QueuedUserWriter::flush() {
    if (m_thread && !m_batch->lines.empty())
        handOver();
}

void QueuedUserWriter::handOver() {
    QMutexLocker lock(&m_mutex);
    while (m_waiting.size() >= waitingBatches)
        m_changed.wait(&m_mutex);
    m_waitingLines += m_batch->lines.size();
    m_waiting.push_back(std::move(m_batch));
    if (!m_gathering || m_waitingLines >= batchLines || m_waiting.size() >= waitingBatches)
        m_changed.wakeAll();
    // A batch the writer is done with is filled again: a new one per fetch would cost an allocation, and its pages
    // faulted in afresh, every few dozen rows.
    if (!m_spare.empty()) {
        m_batch = std::move(m_spare.back());
        m_spare.pop_back();
    }
    lock.unlock();
    if (!m_batch)
        m_batch = std::make_unique<Batch>();
}

void QueuedUserWriter::run() {
    // The writer thread's own connection: opened, used and closed here, never touched by the caller's thread.
    Sqlite::Connection db(m_path, Sqlite::Connection::Open::Existing, LocalStore::busyTimeoutMs);
    if (db.isOpen())
        WriteAheadLog::join(db);
    UserWriter writer(db);
    {
        const QMutexLocker lock(&m_mutex);
        m_started = true;
        m_ready = writer.isReady();
        m_failure = writer.lastFailure();
        m_changed.wakeAll();
    }
    if (writer.isReady())
        drain(writer);
    // Handed back as values: the caller reads them once the thread has ended.
    m_written = writer.written();
    m_notStored = writer.notStored();
    m_failure = writer.lastFailure();
    m_stopped = writer.stopped();
}

void QueuedUserWriter::drain(UserWriter& writer) {
    std::vector<UserWriteView> views;
    views.reserve(batchLines);
    std::vector<std::unique_ptr<Batch>> taken;
    taken.reserve(waitingBatches);
    for (;;) {
        QMutexLocker lock(&m_mutex);
        while (m_waiting.empty() && !m_closed) {
            const std::optional<qint64> due = writer.msUntilGroupDue();
            if (due && *due <= 0) {
                // The lines stopped coming (a server that stalls, say): the group is committed when it is due, not
                // whenever the next line turns up.
                lock.unlock();
                writer.finish();
                lock.relock();
                continue;
            }
            m_changed.wait(&m_mutex, due ? QDeadlineTimer(*due) : QDeadlineTimer(QDeadlineTimer::Forever));
        }
        if (m_waiting.empty())
            break; // closed and drained
        if (!m_closed && m_waitingLines < batchLines && m_waiting.size() < waitingBatches) {
            const std::optional<qint64> due = writer.msUntilGroupDue();
            m_gathering = true;
            m_changed.wait(&m_mutex, QDeadlineTimer(std::clamp<qint64>(due.value_or(gatherMs), 0, gatherMs)));
            m_gathering = false;
        }
        // Everything waiting is taken at once: the reader may fill the queue again meanwhile.
        for (std::unique_ptr<Batch>& batch : m_waiting)
            taken.push_back(std::move(batch));
        m_waiting.clear();
        m_waitingLines = 0;
        m_changed.wakeAll();
        lock.unlock();
        for (std::unique_ptr<Batch>& batch : taken) {
            views.clear();
            for (const Batch::Line& line : batch->lines)
                views.push_back(batch->view(line));
            writer.writeAll(views);
            // One that long values blew up goes back to the system rather than stay for the rest of the import.
            if (batch->text.capacity() > qsizetype(batchLines * 96 * 4))
                batch.reset();
            else
                batch->clear();
        }
        lock.relock();
        for (std::unique_ptr<Batch>& batch : taken)
            if (batch && m_spare.size() < waitingBatches)
                m_spare.push_back(std::move(batch));
        taken.clear();
    }
    writer.finish();
}

void QueuedUserWriter::finish() {
    if (!m_thread)
        return;
    flush();
    {
        const QMutexLocker lock(&m_mutex);
        m_closed = true;
        m_changed.wakeAll();
    }
    m_thread->wait();
    m_thread.reset();
}

qint64 QueuedUserWriter::written() const {
    return m_written;
}

qint64 QueuedUserWriter::notStored() const {
    return m_notStored;
}

StoreFailure QueuedUserWriter::lastFailure() const {
    return m_failure;
}
