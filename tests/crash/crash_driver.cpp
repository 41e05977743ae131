// A program that imports and can be killed at any moment: the crash tests run it, watch the file fill from outside
// and kill it with SIGKILL.
//   crash_driver report <database> <lines> <microseconds per line>

#include "CrashReport.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(1) != QStringLiteral("report")) {
        std::fprintf(stderr, "usage: crash_driver report <database> <lines> <microseconds per line>\n");
        return 2;
    }
    const int lines = args.at(3).toInt();
    const unsigned long pace = args.at(4).toULong();
    const QString text = CrashReport::text(lines);
    LocalStore store(args.at(2));
    if (!store.isOpen())
        return 3;
    std::printf("started\n");
    std::fflush(stdout);
    // The pace gives the watcher time to kill early, midway and near the end without racing the import.
    const ReportImportResult result =
        storeReport(store, text, [pace](qint64, qint64, const ReportText::Values&) { QThread::usleep(pace); });
    std::printf("done %lld %lld\n", static_cast<long long>(result.lines), static_cast<long long>(result.notStored));
    return result.notStored == 0 ? 0 : 1;
}
