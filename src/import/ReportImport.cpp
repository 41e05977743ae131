#include "import/ReportImport.h"

#include "app/Dialogs.h"
#include "app/Texts.h"
#include "store/UserWriter.h"
#include "store/WriteAheadLog.h"

#include <QElapsedTimer>

using namespace ReportText;

ReportImportResult storeReport(LocalStore& store, QStringView text, const ReportProgress& progress) {
    ReportImportResult result;
    Lines lines(text);
    const qint64 dataLines = lines.count() - 1;
    QStringView line;
    if (dataLines <= 0 || !lines.next(line))
        return result;
    const Columns columns = locateColumns(line);

    const WriteAheadLog log(store);
    UserWriter writer(store);
    if (!writer.isReady()) {
        result.lines = dataLines;
        result.notStored = dataLines;
        result.failure = writer.lastFailure() != StoreFailure::None ? writer.lastFailure() : store.failure();
        return result;
    }
    for (qint64 number = 1; number <= dataLines && lines.next(line); ++number) {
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
    const QString copied = window.clipboardText();
    if (copied.isEmpty()) {
        dialogs.tell(Texts::reportNoText);
        return;
    }
    if (copied.size() > ReportText::maxLength) {
        dialogs.tell(Texts::reportTooLarge);
        return;
    }
    if (!headerAccepted(copied)) {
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
    if (*stored > 0 && dialogs.ask(Texts::reportDeleteQuestion(*stored), Texts::reportDeleteTitle) &&
        !store.deleteAllUsers()) {
        // The operator asked for an empty list first; importing on top of the old users would mix the two.
        dialogs.tell(store.errorMessage());
        return;
    }

    // Read again: the lines imported are those on the clipboard once the question has been answered.
    const QString report = window.clipboardText();
    if (report.size() > ReportText::maxLength) {
        dialogs.tell(Texts::reportTooLarge);
        return;
    }
    QElapsedTimer sinceTitle;
    const ReportImportResult result = storeReport(store, report, [&](qint64 line, qint64 lines, const Values& values) {
        if (line == lines || !sinceTitle.isValid() || sinceTitle.elapsed() >= titleIntervalMs) {
            window.setTitle(progressTitle(line, values));
            sinceTitle.start();
        }
    });

    if (result.lines > 0 && result.notStored == result.lines) {
        // Not one line reached the file: that is no finished import, only the reason why.
        dialogs.tell(failureMessage(result.failure));
        return;
    }
    const bool positionSaved = store.savePosition(1, 0);
    QString done = Texts::reportDone(result.lines);
    if (result.notStored > 0)
        done += u'\n' + Texts::reportNotStored(result.notStored) + failureMessage(result.failure);
    if (!positionSaved && store.failure() != result.failure)
        done += u'\n' + store.errorMessage();
    dialogs.tell(done);
    window.setTitle(Texts::reportDoneTitle(result.lines));
    if (result.lines > 0) {
        window.showPage(QStringLiteral("0"));
        window.showPage(QStringLiteral("1"));
    }
}
