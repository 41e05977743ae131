// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer among the largest list the page box can reach, through the real window: from the text entered
// (the input box answered) to the match shown and its user number copied and saved, or to the message that nothing
// matched.
//   first find, 100 ms after the window maps and 100 ms after an import's final message closes  <= 30 ms
//   reading the users' fields for the find: CPU time of the reading threads together             <= 80 ms
//   peak memory of the program with the fields read, above the program without them            <= 50 MB
//   later finds, per kind of text                                                      <= 2 ms median
// Shown beside them, unjudged: the CPU time of building the filter that lets later finds pass over most of the fields
// (GramFilter), which the window has built on a thread of its own once the fields are read.
// Latencies and CPU times are given as median and 90th percentile over 20 rounds or more. The peak memory is
// measured in child processes (this program started again), each with its own peak.

#include "../tests/support/ScriptedDialogs.h"
#include "BenchSeed.h"
#include "BenchStats.h"
#include "BenchSummary.h"
#include "SelfChild.h"
#include "app/MainWindow.h"
#include "common/Paging.h"
#include "view/FindReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr int rounds = 21;
constexpr double unjudged = noLimit;

// The bench's users: number 03 + eight digits, name 用户名称很长的第N号, asset number ZCN, address
// 广东省Kestrava市某区某路N号.
const QString nearTheEnd = QStringLiteral("ＺＣ３２７６６０");
const qint64 nearTheEndPosition = 327660;

// The later finds timed, each with the user it finds (numbered as the bench's users; nothing: no user matches).
struct LaterFind {
    const char* name;
    QString text;
    std::optional<qsizetype> user;
};

std::vector<LaterFind> laterFinds() {
    return {
        {"later find, no match, Chinese", QStringLiteral("不存在的用户"), std::nullopt},
        {"later find, no match, Latin", QStringLiteral("zzzq"), std::nullopt},
        {"later find, no match, digits", QStringLiteral("99999999"), std::nullopt},
        {"later find, no match, every field's beginning", QStringLiteral("广东省kestrava市某区某路999999号"),
         std::nullopt},
        {"later find, match near the end", nearTheEnd, nearTheEndPosition},
        {"later find, match on the first page", QStringLiteral("某路7号"), 7},
    };
}

// Lets the event loop run for a while, as the program's would while the operator looks at the window.
void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntilExposed(QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        runEvents(1);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// The CPU time of the whole process: a long list is read on two threads.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A window on the store with its scripted dialogs, and its find timed from the answered input box to the match
// shown (or the message told).
struct Window {
    ScriptedDialogs dialogs;
    MainWindow window;
    QAction* findItem;
    QLineEdit* pageBox;

    explicit Window(const QString& path)
        : window(&dialogs, path)
        , findItem(window.findChild<QAction*>(QStringLiteral("findUser")))
        , pageBox(window.findChild<QLineEdit*>(QStringLiteral("page"))) {}

    // The store's page shown in the window, once the window is on the screen. False when either failed.
    bool show() {
        if (!window.load())
            return false;
        window.show();
        return waitUntilExposed(window);
    }

    // Milliseconds; negative when the find didn't give what it should (expected: the user number copied, empty for
    // no match).
    double find(const QString& text, const QString& expected) {
        dialogs.inputs = {text};
        dialogs.shown.clear();
        QGuiApplication::clipboard()->clear();
        QElapsedTimer t;
        t.start();
        findItem->trigger();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const QString copied = QGuiApplication::clipboard()->text();
        const bool told = !dialogs.told().isEmpty();
        if (expected.isEmpty() ? !told : (told || copied != expected)) {
            std::fprintf(stderr, "find %s: copied %s, told %d\n", qPrintable(text), qPrintable(copied), int(told));
            return -1;
        }
        return ms;
    }
};

// A report of the first `lines` users as the store holds them: importing it changes no value, only the file.
QString sameUsersReport(int lines) {
    QString text = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n");
    for (int i = 0; i < lines; ++i)
        text += benchUserNumber(i) + u'\t' + QStringLiteral("用户名称很长的第%1号").arg(i) + u'\t' +
                QStringLiteral("ZC%1").arg(i) + u'\t' + QStringLiteral("广东省Kestrava市某区某路%1号").arg(i) + u'\t' +
                QStringLiteral("113.%1").arg(i % 1000000, 6, 10, QLatin1Char('0')) + u'\t' +
                QStringLiteral("23.%1").arg(i % 1000000, 6, 10, QLatin1Char('0')) + u"\r\n";
    return text;
}

bool row(const char* figure, const std::vector<double>& values, double limitMedian, double limitP90,
         const char* unit = "ms") {
    for (double v : values)
        if (v < 0)
            return summaryRow(figure, -1, unit, noAnchor, limitMedian) && false;
    const QByteArray median = QByteArray(figure) + ", median";
    const QByteArray p90 = QByteArray(figure) + ", p90";
    const bool a = summaryRow(median.constData(), percentile(values, 0.5), unit, noAnchor, limitMedian);
    const bool b = summaryRow(p90.constData(), percentile(values, 0.9), unit, noAnchor, limitP90);
    return a && b;
}

// The child that measures the program's peak memory: the window shown and a find made (the fields read), or the
// same window built and loaded but never shown, so that nothing is read for the find.
int memoryChild(const QString& path, bool withIndex) {
    Window w(path);
    if (withIndex ? !w.show() || w.find(nearTheEnd, benchUserNumber(nearTheEndPosition)) < 0 : !w.window.load())
        return 2;
    runEvents(200);
    return 0;
}

// Later finds in a window with the fields read, each kind `rounds` times from page 1 with nothing marked; `judge`
// takes each kind's timings and says whether they meet the limit. nullopt when the window could not be shown.
template <typename Judge> std::optional<bool> timeLaterFinds(const QString& path, int rounds, Judge judge) {
    Window w(path);
    if (!w.show() || w.find(nearTheEnd, benchUserNumber(nearTheEndPosition)) < 0)
        return std::nullopt;
    runEvents(200); // the operator looks at the first match before the next find
    bool met = true;
    for (const LaterFind& kind : laterFinds()) {
        const QString expected = kind.user ? benchUserNumber(*kind.user) : QString();
        std::vector<double> ms;
        for (int r = 0; r < rounds; ++r) {
            w.pageBox->setText(QStringLiteral("1")); // from page 1, nothing marked
            w.pageBox->setText(QStringLiteral("x"));
            ms.push_back(w.find(kind.text, expected));
        }
        met = judge(kind, ms) && met;
    }
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    offscreenUnlessTold();
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--memory-child") == 0)
        return memoryChild(QFile::decodeName(argv[2]), qstrcmp(argv[3], "with") == 0);

    QTemporaryDir dir;
    const QString path = seedLargestStore(dir);
    if (path.isEmpty())
        return 2;
    // The reader alone, for a profiler: "bench_find --reader-only [rounds]".
    if (argc >= 2 && qstrcmp(argv[1], "--reader-only") == 0) {
        for (int r = 0, n = argc > 2 ? std::atoi(argv[2]) : rounds; r < n; ++r) {
            Sqlite::Connection db;
            FindReader::open(db, path);
            const std::atomic<bool> stop{false};
            if (!FindReader::readUsers(db, path, stop).index)
                return 2;
        }
        return 0;
    }
    // The index's search alone, for a profiler: "bench_find --search-only [rounds [lanes]]"; prints each later
    // find's timings. Lanes: at most that many places at once (64, 32, 0), as FindIndex::limitScanLanes.
    if (argc >= 2 && qstrcmp(argv[1], "--search-only") == 0) {
        if (argc > 3)
            FindIndex::limitScanLanes(std::atoi(argv[3]));
        Sqlite::Connection db;
        FindReader::open(db, path);
        const std::atomic<bool> stop{false};
        FindReader::Read read = FindReader::readUsers(db, path, stop);
        if (!read.index)
            return 2;
        read.index->filterGrams(); // as the window's reader has it built once it has read
        for (const LaterFind& kind : laterFinds()) {
            std::vector<double> ms;
            for (int r = 0, n = argc > 2 ? std::atoi(argv[2]) : 41; r < n; ++r) {
                QElapsedTimer timer;
                timer.start();
                const std::optional<qsizetype> found = read.index->findNext(kind.text, -1);
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                if (found != kind.user)
                    return 2;
            }
            printTimings(kind.name, 56, ms);
        }
        return 0;
    }
    // The later finds alone, through the window, for a profiler: "bench_find --later-only [rounds]".
    if (argc >= 2 && qstrcmp(argv[1], "--later-only") == 0) {
        const auto print = [](const LaterFind& kind, const std::vector<double>& ms) {
            printTimings(kind.name, 56, ms);
            return std::none_of(ms.begin(), ms.end(), [](double v) { return v < 0; });
        };
        const std::optional<bool> met = timeLaterFinds(path, argc > 2 ? std::atoi(argv[2]) : 41, print);
        return met && *met ? 0 : 2;
    }
    bool met = true;

    // The first find, 100 ms after a fresh window maps.
    std::vector<double> afterStart;
    for (int r = 0; r < rounds; ++r) {
        Window w(path);
        if (!w.show())
            return 2;
        runEvents(100);
        afterStart.push_back(w.find(nearTheEnd, benchUserNumber(nearTheEndPosition)));
    }
    met = row("first find 100 ms after the window maps", afterStart, 30, 30) && met;

    // The first find, 100 ms after a report import's final message closes.
    std::vector<double> afterImport;
    {
        Window w(path);
        if (!w.show())
            return 2;
        const QString report = sameUsersReport(1000);
        for (int r = 0; r < rounds; ++r) {
            QGuiApplication::clipboard()->setText(report);
            w.dialogs.answers = {false}; // the stored users stay; the report's lines overwrite theirs
            w.dialogs.shown.clear();
            w.window.findChild<QAction*>(QStringLiteral("tgyjhgfeetr"))->trigger();
            if (w.dialogs.told().size() != 1) {
                std::fprintf(stderr, "the import did not finish\n");
                return 2;
            }
            runEvents(100);
            afterImport.push_back(w.find(nearTheEnd, benchUserNumber(nearTheEndPosition)));
        }
    }
    met = row("first find 100 ms after an import's final message closes", afterImport, 30, 30) && met;

    // The reading threads' CPU time, on a connection of its own as the finder has it; the rest of the program only
    // waits for them meanwhile.
    std::vector<double> readCpu;
    std::vector<double> readWall;
    for (int r = 0; r < rounds; ++r) {
        double ms = -1;
        double wallMs = -1;
        std::thread reader([&] {
            Sqlite::Connection db;
            FindReader::open(db, path);
            const std::atomic<bool> stop{false};
            QElapsedTimer wall;
            wall.start();
            const double start = processCpuMs();
            const FindReader::Read read = FindReader::readUsers(db, path, stop);
            if (read.index && read.index->size() == maxReachableUsers) {
                ms = processCpuMs() - start;
                wallMs = double(wall.nsecsElapsed()) / 1e6;
            }
        });
        reader.join();
        readCpu.push_back(ms);
        readWall.push_back(wallMs);
    }
    met = row("reading the fields for find, CPU of the reader", readCpu, 80, unjudged) && met;
    met = row("reading the fields for find, wall time", readWall, unjudged, unjudged) && met;

    // The filter that the window's reader builds on a thread of its own once it has read the fields (the finds look
    // through everything until it is done): its CPU time, the time the window's later finds save.
    std::vector<double> filterCpu;
    {
        Sqlite::Connection db;
        FindReader::open(db, path);
        const std::atomic<bool> stop{false};
        FindReader::Read read = FindReader::readUsers(db, path, stop);
        for (int r = 0; read.index && r < rounds; ++r) {
            const double start = processCpuMs();
            read.index->filterGrams();
            filterCpu.push_back(read.index->isFiltered() ? processCpuMs() - start : -1);
        }
        if (!read.index)
            filterCpu.push_back(-1);
    }
    met = row("building the find's filter of its fields, CPU", filterCpu, unjudged, unjudged) && met;

    const auto with = runSelf({"--memory-child", QFile::encodeName(path), "with"});
    const auto without = runSelf({"--memory-child", QFile::encodeName(path), "without"});
    met = summaryRow("peak memory with the find's fields read, above without",
                     with && without ? with->peakMb - without->peakMb : -1, "MB", noAnchor, 50) &&
          met;

    const std::optional<bool> laterMet =
        timeLaterFinds(path, 41, [](const LaterFind& kind, const auto& ms) { return row(kind.name, ms, 2, unjudged); });
    return laterMet && *laterMet && met ? 0 : (laterMet ? 1 : 2);
}
