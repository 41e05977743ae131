// SPDX-License-Identifier: GPL-3.0-or-later

// 30,000 users of one area imported from the loopback TDS server, against FreeTDS's own client (tsql) fetching the
// same rows from the same server in the same run. The import must take at most twice as long.
//   build/bench/bench_area_import [rows]
#include "../tests/support/TdsServer.h"
#include "common/Dialogs.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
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

const QString area = QStringLiteral("城东1号台区");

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

double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    QTemporaryDir dir;
    const QString script = QStringLiteral(TDS_SERVER_SCRIPT);
    TdsServer server(script, dir.path());
    QVector<ServerUser> users;
    users.reserve(rows);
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

    const QString statement = QStringLiteral("select * from allusers where gongb like N'") + area +
                              QStringLiteral("' and wz2<>'' order by box,getid\ngo\nquit\n");
    QList<double> tsqlMs;
    QList<double> importMs;
    QList<double> tsqlCpuMs;
    QList<double> importCpuMs;
    for (int round = 0; round < 5; ++round) {
        const QString storePath = storeFor(round);
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        QProcess tsql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TDSVER"), QStringLiteral("7.4"));
        tsql.setProcessEnvironment(env);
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
        tsqlMs << clock.nsecsElapsed() / 1e6;
        tsqlCpuMs << cpuMs(RUSAGE_CHILDREN) - childrenBefore;
        QFile out(dir.filePath(QStringLiteral("tsql.out")));
        out.open(QIODevice::ReadOnly);
        const qsizetype lines = out.readAll().count('\n');
        if (lines < rows) {
            std::fprintf(stderr, "tsql fetched %lld lines, not %d rows\n", static_cast<long long>(lines), rows);
            return 2;
        }

        Answers dialogs;
        dialogs.inputs = {area, options.password};
        NoWindow window;
        MemorySecretStore secrets;
        AreaPassword password(secrets);
        const double selfBefore = cpuMs(RUSAGE_SELF);
        clock.restart();
        AreaImport(dialogs, window, password, storePath).run();
        importMs << clock.nsecsElapsed() / 1e6;
        importCpuMs << cpuMs(RUSAGE_SELF) - selfBefore;
        if (dialogs.told != QStringList{QStringLiteral("已成功从【服务器】下载【") + area +
                                        QStringLiteral("】用户定位数据到本地！户数:") + QString::number(rows)}) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(dialogs.told.join(QLatin1Char('\n'))));
            return 2;
        }
        std::printf("round %d: tsql %.0f ms (cpu %.0f ms), import %.0f ms (cpu %.0f ms)\n", round + 1, tsqlMs.last(),
                    tsqlCpuMs.last(), importMs.last(), importCpuMs.last());
    }
    const double ratio = median(importMs) / median(tsqlMs);
    std::printf("%d rows: tsql median %.0f ms (%.0f rows/s), import median %.0f ms (%.0f rows/s), ratio %.2f "
                "(limit 2.00) %s\n",
                rows, median(tsqlMs), rows / median(tsqlMs) * 1000, median(importMs), rows / median(importMs) * 1000,
                ratio, ratio <= 2.0 ? "PASS" : "FAIL");
    std::printf("cpu time: tsql median %.0f ms, import median %.0f ms, ratio %.2f\n", median(tsqlCpuMs),
                median(importCpuMs), median(importCpuMs) / median(tsqlCpuMs));
    return ratio <= 2.0 ? 0 : 1;
}
