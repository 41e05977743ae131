// SPDX-License-Identifier: GPL-3.0-or-later

// Report import speed and memory, against sqlite3's own bulk import of the same lines into the same schema.
//
//   32,767 lines into an empty store        <= 0.80x `sqlite3` .mode tabs / .import, measured in this run; <= 0.3 s
//   32,767 lines again over the full store  <= 2x the import into the empty store
//   327,670 lines into an empty store       <= 0.75 s, peak resident memory of the importing process <= 64 MB
//
// Each figure is the best of a few runs. The large import runs in a child process (this program started again) so
// that its peak memory is its own; the highest peak of its runs is the one judged. The files live beside the working
// directory, on the disk a real database file would use. Both sides start warm: sqlite3's file is made and its
// lines written before its clock starts, as the store is made before the import's. sqlite3's figure includes
// starting the CLI, which the import's does not include for the program; that start alone is shown for reference.
#include "BenchSummary.h"
#include "SelfChild.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int smallLines = 32767;
constexpr int largeLines = 327670;
constexpr int repeats = 3;

// A fixed linear congruential generator: the same report on every run and machine.
class Dice {
public:
    quint32 next(quint32 below) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(m_state >> 33) % below;
    }

private:
    quint64 m_state = 20240613;
};

const char16_t* const surnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄", u"赵", u"吴", u"周",
                                    u"徐", u"孙", u"马", u"朱", u"胡", u"郭", u"何", u"林", u"罗", u"欧阳"};
const char16_t* const given[] = {u"伟", u"芳", u"娜", u"秀英", u"敏", u"静", u"丽", u"强", u"磊",   u"军",
                                 u"洋", u"勇", u"艳", u"杰",   u"娟", u"涛", u"明", u"超", u"秀兰", u"霞"};
const char16_t* const districts[] = {u"天河区", u"越秀区", u"海珠区", u"荔湾区", u"白云区", u"番禺区", u"花都区"};
const char16_t* const roads[] = {u"中山大道", u"人民路", u"解放北路", u"环市东路", u"广州大道",
                                 u"黄埔大道", u"东风路", u"江南大道", u"工业大道", u"新港西路"};
const char16_t* const companies[] = {u"", u"", u"", u"有限公司", u"商店", u"餐厅"};

template <typename T, std::size_t N> QStringView pick(Dice& dice, T (&list)[N]) {
    return QStringView(list[dice.next(N)]);
}

QString coordinate(Dice& dice, int whole, int spread) {
    return QString::number(whole + static_cast<int>(dice.next(spread))) + u'.' +
           QStringLiteral("%1").arg(dice.next(1000000), 6, 10, QLatin1Char('0'));
}

struct Report {
    QString text; // as the clipboard holds it: header, CR LF after every line
    QString tabs; // the same data lines for sqlite3, in the table's column order
};

Report makeReport(int lines, bool withTabs) {
    Dice dice;
    Report report;
    report.text.reserve(static_cast<qsizetype>(lines) * 96);
    report.text += u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n";
    for (int i = 1; i <= lines; ++i) {
        const QString userid = QStringLiteral("03%1").arg(10000000 + i * 7 % 90000000, 8, 10, QLatin1Char('0'));
        const QString name = pick(dice, surnames) + pick(dice, given) + pick(dice, companies);
        const QString asset = QStringLiteral("ZC%1").arg(dice.next(100000000), 9, 10, QLatin1Char('0'));
        const QString address =
            u"广东省广州市" + pick(dice, districts) + pick(dice, roads) + QString::number(dice.next(999) + 1) + u"号";
        const QString jing = coordinate(dice, 113, 1);
        const QString wei = coordinate(dice, 23, 1);
        report.text += userid + u'\t' + name + u'\t' + asset + u'\t' + address + u'\t' + jing + u'\t' + wei + u"\r\n";
        if (withTabs)
            report.tabs += QString::number(i) + u'\t' + userid + u'\t' + name + u'\t' + asset + u'\t' + jing + u'\t' +
                           wei + u'\t' + address + u"\t\t\n";
    }
    return report;
}

// Seconds for one import of the report into the store at path, opening the file included. A missing file is made
// before the clock starts, as the program makes it at start-up and as sqlite3 is given its schema before its import.
double importSeconds(const QString& path, const QString& text, qint64* notStored = nullptr) {
    if (!LocalStore(path).isOpen()) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(path));
        std::exit(2);
    }
    QElapsedTimer timer;
    timer.start();
    LocalStore store(path);
    qint64 progressCalls = 0;
    const ReportImport::Result result =
        ReportImport::store(store, text, [&](qint64, qint64, const ReportText::Values&) { ++progressCalls; });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!store.isOpen() || result.notStored > 0 || progressCalls != result.lines) {
        std::fprintf(stderr, "import failed: open %d, not stored %lld\n", store.isOpen(),
                     static_cast<long long>(result.notStored));
        std::exit(2);
    }
    if (notStored)
        *notStored = result.notStored;
    return seconds;
}

qint64 countUsers(const QString& path) {
    LocalStore store(path);
    return store.userCount().value_or(-1);
}

// Seconds for one run of the sqlite3 CLI with these arguments, its start as a child process included.
double sqliteRun(const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    QProcess run;
    run.start(QStringLiteral("sqlite3"), arguments);
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", run.readAllStandardError().constData());
        std::exit(2);
    }
    return timer.nsecsElapsed() / 1e9;
}

// sqlite3's own .import of the same lines into the program's schema, the CLI started as a child process.
double sqliteSeconds(const QDir& dir, const QString& tabsFile, int run) {
    const QString db = dir.filePath(QStringLiteral("sqlite-%1.db").arg(run));
    QProcess schema;
    schema.start(QStringLiteral("sqlite3"),
                 {db, QStringLiteral("CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, "
                                     "bnumber TEXT, jing TEXT, wei TEXT, gongb TEXT, wz TEXT, adress TEXT);"
                                     "CREATE INDEX allusers_userid ON allusers (userid);"
                                     "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER);")});
    if (!schema.waitForFinished(30000) || schema.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 could not create its schema\n");
        std::exit(2);
    }
    return sqliteRun({db, QStringLiteral(".mode tabs"), QStringLiteral(".import '%1' allusers").arg(tabsFile)});
}

// One import of `lines` lines, run in this process when it was started as the child (also the way to profile an
// import alone: `bench_report_import --import-child 32767 FILE` under perf or callgrind).
int runChild(int lines, const QString& path) {
    const Report report = makeReport(lines, false);
    const double seconds = importSeconds(path, report.text);
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(countUsers(path)));
    return 0;
}

struct ChildResult {
    double seconds = -1;
    qint64 users = -1;
    double peakMb = -1;
};

ChildResult runLarge(const QString& path) {
    const auto child =
        runSelf({QByteArrayLiteral("--import-child"), QByteArray::number(largeLines), QFile::encodeName(path)});
    if (!child)
        return {};
    ChildResult result;
    const QList<QByteArray> fields = child->output.trimmed().split(' ');
    if (fields.size() == 2) {
        result.seconds = fields[0].toDouble();
        result.users = fields[1].toLongLong();
    }
    result.peakMb = child->peakMb;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0)
        return runChild(std::max(1, std::atoi(argv[2])), QFile::decodeName(argv[3]));

    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-report-XXXXXX")));
    if (!dir.isValid())
        return 2;
    const QDir folder(dir.path());

    const Report small = makeReport(smallLines, true);
    const QString tabsFile = folder.filePath(QStringLiteral("report.tsv"));
    {
        QFile file(tabsFile);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(small.tabs.toUtf8());
    }

    double empty = 1e9;
    double sqlite = 1e9;
    double again = 1e9;
    double sqliteStart = 1e9;
    for (int run = 0; run < repeats; ++run) {
        const QString path = folder.filePath(QStringLiteral("configthis-%1.mdb").arg(run));
        empty = std::min(empty, importSeconds(path, small.text));
        again = std::min(again, importSeconds(path, small.text)); // every line overwrites
        if (countUsers(path) != smallLines) {
            std::fprintf(stderr, "expected %d users after the re-import\n", smallLines);
            return 2;
        }
        sqlite = std::min(sqlite, sqliteSeconds(folder, tabsFile, run));
        // The CLI's start and end alone, on the file it has just filled: part of its figure, as starting the program
        // is no part of the import's.
        sqliteStart = std::min(sqliteStart, sqliteRun({folder.filePath(QStringLiteral("sqlite-%1.db").arg(run)),
                                                       QStringLiteral(".mode tabs")}));
    }
    ChildResult large;
    for (int run = 0; run < repeats; ++run) {
        const ChildResult one = runLarge(folder.filePath(QStringLiteral("configthis-large-%1.mdb").arg(run)));
        if (one.seconds < 0 || one.users != largeLines) {
            std::fprintf(stderr, "327670-line import stored %lld users\n", static_cast<long long>(one.users));
            return 2;
        }
        large.seconds = large.seconds < 0 ? one.seconds : std::min(large.seconds, one.seconds);
        large.peakMb = std::max(large.peakMb, one.peakMb);
    }

    std::printf("report import, best of %d runs (sqlite3 CLI as a child process, %s)\n", repeats,
                qPrintable(folder.path()));
    bool ok = summaryRow("report import, 32,767 lines", empty, "s", sqlite, 0.80);
    ok = summaryRow("report import, 32,767 lines, seconds", empty, "s", noAnchor, 0.3) && ok;
    summaryRow("sqlite3 CLI started and ended without an import", sqliteStart, "s", noAnchor, noLimit);
    ok = summaryRow("report import, 32,767 lines again over the full store", again, "s", empty, 2.0) && ok;
    ok = summaryRow("report import, 327,670 lines", large.seconds, "s", noAnchor, 0.75) && ok;
    ok = summaryRow("report import, 327,670 lines, peak memory", large.peakMb, "MB", noAnchor, 64.0) && ok;
    return ok ? 0 : 1;
}
