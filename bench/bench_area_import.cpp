// SPDX-License-Identifier: GPL-3.0-or-later

// 30,000 users of one area imported from the loopback TDS server, against FreeTDS's own client (tsql) fetching the
// same rows from the same server in the same run, round after round. The import's median wall time must not exceed
// tsql's, and its median CPU time (every thread of the import, the writer's included) at most 1.2 times tsql's.
//   build/bench/bench_area_import [rows] [rounds]
#include "../tests/support/TdsServer.h"
#include "BenchStats.h"
#include "BenchSummary.h"
#include "common/Dialogs.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/AreaServerModule.h"
#include "import/AreaServerSettings.h"
#include "import/SecretStore.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The one area every generated user belongs to; the tsql query, the import's first input answer
// and the expected success message all name it.
const QString area = QStringLiteral("城东1号台区");

// Scripted dialogs: every question is answered yes, every message is kept in `told` for the check
// after the import, and each input prompt takes the next queued text, or an empty string once the
// queue is empty.
class Answers final : public Dialogs {
public:
    QStringList inputs;
    QStringList told;
    bool ask(const QString&, const QString&) override { return true; }
    void tell(const QString& text) override { told << text; }
    QString input(const QString&, const QString&, bool) override {
        return inputs.isEmpty() ? QString() : inputs.takeFirst();
    }
};

class NoWindow final : public ImportWindow {
public:
    void setTitle(const QString&) override {}
    void showPage(const QString&) override {}
};

// User plus system CPU time in milliseconds, either for every thread of this process (RUSAGE_SELF)
// or for ended, waited-for children (RUSAGE_CHILDREN); for example, 1 s user and 250000 µs system
// give 1000 + 250 = 1250 ms.
double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifdef AREA_SERVER_MODULE
    // The module of this build: the packaged build's program looks for it where the package puts it.
    AreaServerModule::useFile(QStringLiteral(AREA_SERVER_MODULE));
#endif
    // A row count that atoi reads as 0 or less becomes 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    // Nine rounds: the machine is shared, and the median of nine stands still where that of five wanders.
    const int rounds = argc > 2 ? std::max(5, atoi(argv[2])) : 9;
    QTemporaryDir dir;
    const QString script = QStringLiteral(TDS_SERVER_SCRIPT);
    TdsServer server(script, dir.path());
    QVector<ServerUser> users;
    users.reserve(rows);
    // For example, i = 42 gives userid 0300000042, bnumber ZC0000000042, box 箱0000 and getid
    // 000042; box is i / 100, so each box holds 100 users. Every wz2 is non-empty, so the query's
    // wz2<>'' test keeps all of them.
    for (int i = 0; i < rows; ++i) {
        ServerUser u;
        u.userid = QStringLiteral("03%1").arg(i, 8, 10, QLatin1Char('0'));
        u.username = QStringLiteral("用户%1").arg(i);
        u.bnumber = QStringLiteral("ZC%1").arg(i, 10, 10, QLatin1Char('0'));
        u.adress = QStringLiteral("湛江市城东路%1号").arg(i);
        u.gongb = area;
        u.wz2 = QStringLiteral("110.%1G,21.%2G").arg(i, 6, 10, QLatin1Char('0')).arg(rows - i, 6, 10, QLatin1Char('0'));
        u.box = QStringLiteral("箱%1").arg(i / 100, 4, 10, QLatin1Char('0'));
        u.getid = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        users << u;
    }
    TdsServerOptions options;
    options.idleSeconds = 60;
    // A failed start ends with 2, which sets setup failures apart from a missed limit (1).
    if (!server.setUsers(users) || !server.start(options)) {
        std::fprintf(stderr, "test server did not start: %s\n", qPrintable(server.error()));
        return 2;
    }
    // Each round imports into a database of its own, so every round stores all rows anew.
    const auto storeFor = [&dir, &server](int round) {
        const QString folder = dir.filePath(QStringLiteral("round%1").arg(round));
        QDir().mkpath(folder);
        const QString storePath = folder + QStringLiteral("/configthis.mdb");
        QSettings ini(AreaServerSettings::pathBeside(storePath), QSettings::IniFormat);
        ini.setValue(QStringLiteral("server/address"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("server/port"), server.port());
        return storePath;
    };

    // `go` sends the batch and `quit` ends tsql, so waitForFinished returns once the rows are out.
    const QString statement = QStringLiteral("select * from allusers where gongb like N'") + area +
                              QStringLiteral("' and wz2<>'' order by box,getid\ngo\nquit\n");
    std::vector<double> tsqlMs;
    std::vector<double> importMs;
    std::vector<double> tsqlCpuMs;
    std::vector<double> importCpuMs;
    for (int round = 0; round < rounds; ++round) {
        const QString storePath = storeFor(round);
        // Only children that have ended and been waited for are counted, so the difference taken
        // after tsql finishes is tsql's own CPU time.
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        QProcess tsql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TDSVER is FreeTDS's protocol-version setting.
        env.insert(QStringLiteral("TDSVER"), QStringLiteral("7.4"));
        tsql.setProcessEnvironment(env);
        // tsql writes to a file, so this process reads nothing while the clock runs.
        tsql.setStandardOutputFile(dir.filePath(QStringLiteral("tsql.out")));
        QElapsedTimer clock;
        clock.start();
        tsql.start(QStringLiteral("tsql"), {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                            QString::number(server.port()), QStringLiteral("-U"), QStringLiteral("sa"),
                                            QStringLiteral("-P"), options.password, QStringLiteral("-D"),
                                            QStringLiteral("Tollamy"), QStringLiteral("-o"), QStringLiteral("q")});
        tsql.write(statement.toUtf8());
        tsql.closeWriteChannel();
        if (!tsql.waitForFinished(120000) || tsql.exitCode() != 0) {
            std::fprintf(stderr, "tsql failed\n");
            return 2;
        }
        tsqlMs.push_back(clock.nsecsElapsed() / 1e6);
        tsqlCpuMs.push_back(cpuMs(RUSAGE_CHILDREN) - childrenBefore);
        QFile out(dir.filePath(QStringLiteral("tsql.out")));
        out.open(QIODevice::ReadOnly);
        // Each row prints at least one line, so fewer newlines than rows means tsql did not fetch
        // them all; header lines make this a lower bound only.
        const qsizetype lines = out.readAll().count('\n');
        if (lines < rows) {
            std::fprintf(stderr, "tsql fetched %lld lines, not %d rows\n", static_cast<long long>(lines), rows);
            return 2;
        }

        Answers dialogs;
        // Answered in this order: the area first, then the server's password.
        dialogs.inputs = {area, options.password};
        NoWindow window;
        MemorySecretStore secrets;
        AreaPassword password(secrets);
        // RUSAGE_SELF covers every thread of the process, so the import's worker threads are
        // included; the dialogs, window and password are built before the start and are not
        // counted.
        const double selfBefore = cpuMs(RUSAGE_SELF);
        clock.restart();
        AreaImport(dialogs, window, password, storePath).run();
        importMs.push_back(clock.nsecsElapsed() / 1e6);
        importCpuMs.push_back(cpuMs(RUSAGE_SELF) - selfBefore);
        // The check passes only when there is exactly one message, the success text with the full
        // row count; an error or any extra message fails it.
        if (dialogs.told != QStringList{QStringLiteral("已成功从【服务器】下载【") + area +
                                        QStringLiteral("】用户定位数据到本地！户数:") + QString::number(rows)}) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(dialogs.told.join(QLatin1Char('\n'))));
            return 2;
        }
        std::printf("round %d: tsql %.0f ms (cpu %.0f ms), import %.0f ms (cpu %.0f ms)\n", round + 1, tsqlMs.back(),
                    tsqlCpuMs.back(), importMs.back(), importCpuMs.back());
    }
    // The median is the sorted value at index rounds / 2, so with 9 rounds it is the fifth.
    const double tsqlWall = percentile(tsqlMs, 0.5);
    const double importWall = percentile(importMs, 0.5);
    // Rate example: 30000 rows in 1500 ms gives 30000 / 1500 × 1000 = 20000 rows/s.
    std::printf("%d rows, median of %d rounds: tsql %.0f ms (%.0f rows/s), import %.0f ms (%.0f rows/s)\n", rows,
                rounds, tsqlWall, rows / tsqlWall * 1000, importWall, rows / importWall * 1000);
    const auto figure = [rows](const char* what) {
        return QByteArray("area import, " + QByteArray::number(rows) + " rows (" + what + ", median)");
    };
    // Both rows are anchored on tsql in seconds, so the limits bound the ratios: import wall /
    // tsql wall at most 1.00, and import CPU / tsql CPU at most 1.20.
    const bool wallMet = summaryRow(figure("wall").constData(), importWall / 1e3, "s", tsqlWall / 1e3, 1.00);
    const bool cpuMet = summaryRow(figure("CPU").constData(), percentile(importCpuMs, 0.5) / 1e3, "s",
                                   percentile(tsqlCpuMs, 0.5) / 1e3, 1.20);
    // 0 when both limits are met, 1 when either is missed; the earlier returns of 2 mark runs that
    // could not be measured.
    return wallMet && cpuMet ? 0 : 1;
}
