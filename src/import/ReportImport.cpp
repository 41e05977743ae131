#include "import/ReportImport.h"

#include "app/Dialogs.h"
#include "app/Texts.h"
#include "store/UserWriter.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

using namespace ReportText;

namespace {

// While a report is stored the file keeps a write-ahead log. A group's commit then appends to the log instead of
// waiting for the disk two or three times, which is what a large import would otherwise spend its time on. A crash
// of the program loses no committed group, and a power loss still leaves a sound file (at worst without the groups
// committed since the log was last folded into it). Afterwards the file goes back to its ordinary journal, which
// folds the log in; should that fail (another program reading), the file simply stays in log mode, which SQLite
// opens as well.
class WriteAheadLog final {
public:
    explicit WriteAheadLog(LocalStore& store)
        : m_db(store.database()) {
        QSqlQuery mode(m_db);
        m_on = mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next() &&
               mode.value(0).toString() == QStringLiteral("wal");
        mode.finish();
        if (m_on) {
            QSqlQuery sync(m_db);
            if (sync.exec(QStringLiteral("PRAGMA synchronous")) && sync.next())
                m_synchronous = sync.value(0).toInt();
            sync.finish();
            sync.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            sync.finish();
            // One fold of the log at the end instead of one every thousand pages, each waiting for the disk.
            sync.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        }
    }
    ~WriteAheadLog() {
        if (!m_on)
            return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA synchronous = %1").arg(m_synchronous));
        q.finish();
        q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    WriteAheadLog(const WriteAheadLog&) = delete;
    WriteAheadLog& operator=(const WriteAheadLog&) = delete;

private:
    QSqlDatabase& m_db;
    bool m_on = false;
    int m_synchronous = 2; // FULL, SQLite's own default
};

} // namespace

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
