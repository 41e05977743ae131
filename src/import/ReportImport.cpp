#include "import/ReportImport.h"

#include "app/Dialogs.h"
#include "app/Texts.h"
#include "store/UserWriter.h"
#include "store/WriteAheadLog.h"
#include "view/PageRules.h"

#include <QElapsedTimer>

using namespace ReportText;

namespace {
// How many uneven lines the final message names; the rest it only counts.
constexpr qsizetype unevenLinesNamed = 5;
} // namespace

ReportImportResult storeReport(LocalStore& store, QStringView text, const ReportProgress& progress) {
    ReportImportResult result;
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

    const WriteAheadLog log(store);
    UserWriter writer(store);
    if (!writer.isReady()) {
        result.lines = dataLines;
        result.notStored = dataLines;
        result.failure = writer.lastFailure() != StoreFailure::None ? writer.lastFailure() : store.failure();
        return result;
    }
    for (qint64 number = 1; number <= dataLines && lines.next(line); ++number) {
        if (cellCount(line) != headerCells && ++result.unevenLines <= unevenLinesNamed)
            result.firstUnevenLines.append(headerNumber + number);
        const Values values = lineValues(line, columns);
        writer.write(UserWriteView{values[UserId],
                                   {values[UserName], values[AssetNumber], values[Longitude], values[Latitude],
                                    values[Address], std::nullopt}});
        if (progress)
            progress(number, dataLines, values);
    }
    writer.finish();
    result.lines = dataLines;
    result.notStored = writer.notStored();
    result.failure = writer.lastFailure();
    return result;
}

namespace {

QString progressTitle(qint64 line, const Values& values) {
    return QString::number(line) + u')' + values[UserId] + values[UserName] + values[AssetNumber] +
           Texts::reportProgressSuffix;
}

} // namespace

void importCopiedReport(Dialogs& dialogs, ReportWindow& window, const QString& storePath, int titleIntervalMs) {
    const QString report = window.clipboardText();
    if (report.isEmpty()) {
        dialogs.tell(Texts::reportNoText);
        return;
    }
    if (report.size() > ReportText::maxLength) {
        dialogs.tell(Texts::reportTooLarge);
        return;
    }
    if (!headerAccepted(report)) {
        dialogs.tell(Texts::reportBadHeader);
        return;
    }

    // Every failure from here on is told: an import that stored nothing must never read as a success.
    LocalStore store(storePath);
    if (!store.isOpen()) {
        dialogs.tell(store.errorMessage());
        return;
    }
    const auto stored = store.userCount();
    if (!stored) {
        dialogs.tell(store.errorMessage());
        return;
    }
    const bool deleted = *stored > 0 && dialogs.ask(Texts::reportDeleteQuestion(*stored), Texts::reportDeleteTitle);
    if (deleted && !store.deleteAllUsers()) {
        // The operator asked for an empty list first; importing on top of the old users would mix the two.
        dialogs.tell(store.errorMessage());
        return;
    }

    QElapsedTimer sinceTitle;
    const ReportImportResult result = storeReport(store, report, [&](qint64 line, qint64 lines, const Values& values) {
        if (line == lines || !sinceTitle.isValid() || sinceTitle.elapsed() >= titleIntervalMs) {
            window.setTitle(progressTitle(line, values));
            sinceTitle.start();
        }
    });
    const qint64 storedLines = result.lines - result.notStored;

    const bool positionSaved = store.savePosition(1, 0);
    // Not one line reached the file: that is no finished import, only the reason why.
    QString done =
        storedLines == 0 && result.lines > 0 ? failureMessage(result.failure) : Texts::reportDone(result.lines);
    if (storedLines > 0 && result.notStored > 0)
        done += u'\n' + Texts::reportNotStored(result.notStored) + failureMessage(result.failure);
    if (result.unevenLines > 0)
        done += u'\n' + Texts::reportUnevenLines(result.unevenLines, result.firstUnevenLines,
                                                 result.unevenLines > result.firstUnevenLines.size());
    if (const qint64 atMost = (deleted ? 0 : *stored) + storedLines; atMost > maxReachableUsers) {
        if (const auto users = store.userCount(); users && *users > maxReachableUsers)
            done += u'\n' + Texts::usersBeyondLastPage(*users, maxReachableUsers);
    }
    if (!positionSaved && store.failure() != result.failure)
        done += u'\n' + store.errorMessage();
    dialogs.tell(done);
    window.setTitle(Texts::reportDoneTitle(result.lines));
    // The view follows the file whenever the import changed it, even when it counted no line (the old users were
    // deleted): a view of deleted users would copy them into the other program.
    if (result.lines > 0 || deleted) {
        window.showPage(QStringLiteral("0"));
        window.showPage(QStringLiteral("1"));
    }
}
