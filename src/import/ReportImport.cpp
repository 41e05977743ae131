// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/ReportImport.h"

#include "common/Dialogs.h"
#include "common/Paging.h"
#include "common/Texts.h"
#include "store/UserWriter.h"
#include "store/WriteAheadLog.h"

#include <QElapsedTimer>
#include <optional>
#include <vector>

using namespace ReportText;

namespace {
// How many uneven lines the final message names; the rest it only counts.
constexpr qsizetype unevenLinesNamed = 5;
// How many committed lines the log takes on before it is folded into the file, beside the import, on the other
// core. Fewer fold too often, each fold syncing two files; more leave the most for the end, where the import waits.
constexpr qint64 linesPerFold = 4000;
// How many lines go to the writer at once: enough that new users go into the table sixteen to a statement, few
// enough that the progress and the tally follow the lines closely.
constexpr size_t linesPerBatch = 256;
} // namespace

ReportImport::Result ReportImport::store(LocalStore& store, QStringView text, const Progress& progress,
                                         const std::function<void()>& afterLines) {
    Result result;
    Lines lines(text);
    QStringView line;
    if (!lines.seekHeader(line))
        return result;
    const qint64 headerNumber = lines.given();
    const qint64 dataLines = lines.count() - headerNumber;
    if (dataLines <= 0)
        return result;
    const Columns columns = locateColumns(line);
    const qsizetype headerCells = cellCount(line);

    WriteAheadLog log(store);
    UserWriter writer(store);
    if (!writer.isReady()) {
        result.lines = dataLines;
        result.notStored = dataLines;
        result.failure = writer.lastFailure() != StoreFailure::None ? writer.lastFailure() : store.failure();
        return result;
    }
    // The lines go to the writer a few hundred at a time: new users then go into the table several to a statement.
    // Each line is told to the progress, and a stored one to the coordinates' tally, once the writer has answered for
    // it, in the order of the lines.
    std::vector<UserWriteView> batch;
    std::vector<Values> batchValues;
    std::vector<bool> stored;
    batch.reserve(linesPerBatch);
    batchValues.reserve(linesPerBatch);
    qint64 number = 0;
    qint64 foldedUpTo = 0;
    const auto writeBatch = [&] {
        writer.writeAll(batch, &stored);
        const qint64 first = number - qint64(batch.size()) + 1;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Values& values = batchValues[i];
            if (stored[i])
                result.coordinates.add(values[UserNumber], values[Longitude], values[Latitude]);
            if (progress)
                progress(first + qint64(i), dataLines, values);
        }
        batch.clear();
        batchValues.clear();
        // Not when the import ends before the fold would: the last fold would then wait for it.
        if (writer.written() - foldedUpTo >= linesPerFold && dataLines - number >= linesPerFold) {
            foldedUpTo = writer.written();
            log.foldSoon();
        }
    };
    while (number < dataLines && lines.next(line)) {
        ++number;
        const Cells cells = lineCells(line, columns);
        if (cells.count != headerCells && ++result.unevenLines <= unevenLinesNamed)
            result.firstUnevenLines.append(headerNumber + number);
        const Values& values = cells.values;
        batchValues.push_back(values);
        batch.push_back(UserWriteView{
            values[UserNumber],
            {values[Name], values[AssetNumber], values[Longitude], values[Latitude], values[Address], std::nullopt}});
        if (batch.size() == linesPerBatch)
            writeBatch();
    }
    if (!batch.empty())
        writeBatch();
    writer.finish();
    result.lines = dataLines;
    result.notStored = writer.notStored();
    result.failure = writer.lastFailure();
    result.stopped = writer.stopped();
    if (result.stopped)
        result.coordinates.settle(store, result.notStored, writer.written());
    if (afterLines)
        afterLines();
    result.onDisk = log.end();
    return result;
}

namespace {

QString progressTitle(qint64 line, const Values& values) {
    return QString::number(line) + u')' + values[UserNumber] + values[Name] + values[AssetNumber] +
           Texts::reportProgressSuffix;
}

} // namespace

ReportImport::ReportImport(Dialogs& dialogs, ImportWindow& window, Clipboard& clipboard, QString storePath,
                           int titleIntervalMs)
    : m_dialogs(dialogs)
    , m_window(window)
    , m_clipboard(clipboard)
    , m_storePath(std::move(storePath))
    , m_titleIntervalMs(titleIntervalMs) {}

void ReportImport::run() {
    const QString report = m_clipboard.text();
    if (report.isEmpty()) {
        m_dialogs.tell(Texts::reportNoText);
        return;
    }
    if (report.size() > ReportText::maxLength) {
        m_dialogs.tell(Texts::reportTooLarge);
        return;
    }
    if (!headerAccepted(report)) {
        m_dialogs.tell(Texts::reportBadHeader);
        return;
    }

    // Every failure from here on is told: an import that stored nothing must never read as a success.
    LocalStore store(m_storePath);
    if (!store.isOpen()) {
        m_dialogs.tell(store.errorMessage());
        return;
    }
    const auto stored = store.userCount();
    if (!stored) {
        m_dialogs.tell(store.errorMessage());
        return;
    }
    const bool deleted = *stored > 0 && m_dialogs.ask(Texts::reportDeleteQuestion(*stored), Texts::reportDeleteTitle);
    if (deleted && !store.deleteAllUsers()) {
        // The operator asked for an empty list first; importing on top of the old users would mix the two.
        m_dialogs.tell(store.errorMessage());
        return;
    }

    QElapsedTimer sinceTitle;
    std::optional<bool> positionSaved;
    const Result result = ReportImport::store(
        store, report,
        [&](qint64 line, qint64 lines, const Values& values) {
            if (line == lines || !sinceTitle.isValid() || sinceTitle.elapsed() >= m_titleIntervalMs) {
                m_window.setTitle(progressTitle(line, values));
                sinceTitle.start();
            }
        },
        [&] { positionSaved = store.savePosition(1, 0); });
    if (!positionSaved)
        positionSaved = store.savePosition(1, 0);
    const qint64 storedLines = result.lines - result.notStored;

    const Store::Changed changed = deleted || storedLines > 0 ? Store::Changed::Yes : Store::Changed::No;
    const QString why = Store::failureMessage(result.failure, changed);
    // Not one line reached the file: that is no finished import, only the reason why. One that the store ended
    // part way is no finished import either: it says how far it got.
    QString done;
    if (storedLines == 0 && result.lines > 0)
        done = why;
    else if (result.stopped)
        done = Texts::reportStoppedByStore(result.lines, storedLines, result.notStored) + why;
    else
        done = Texts::reportDone(result.lines);
    if (storedLines > 0 && result.notStored > 0 && !result.stopped)
        done += u'\n' + Texts::reportNotStored(result.notStored) + why;
    if (result.unevenLines > 0)
        done += u'\n' + Texts::reportUnevenLines(result.unevenLines, result.firstUnevenLines,
                                                 result.unevenLines > result.firstUnevenLines.size());
    if (const QStringList coordinates = result.coordinates.lines(); !coordinates.isEmpty())
        done += u'\n' + coordinates.join(u'\n');
    if (const qint64 atMost = (deleted ? 0 : *stored) + storedLines; atMost > maxReachableUsers) {
        if (const auto users = store.userCount(); users && *users > maxReachableUsers)
            done += u'\n' + Texts::usersBeyondLastPage(*users, maxReachableUsers);
    }
    if (!*positionSaved && store.failure() != result.failure)
        done += u'\n' + Store::failureMessage(store.failure(), changed);
    // Only lines stored can be missing from the disk, as the area import tells it.
    if (!result.onDisk && storedLines > 0)
        done += u'\n' + Texts::storeNotSynced;
    m_dialogs.tell(done);
    m_window.setTitle(Texts::reportDoneTitle(result.lines));
    // The view follows the file whenever the import changed it, even when it counted no line (the old users were
    // deleted): a view of deleted users would copy them into the other program.
    if (result.lines > 0 || deleted)
        m_window.showFirstPage();
}
