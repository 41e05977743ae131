// SPDX-License-Identifier: GPL-3.0-or-later

// A program that imports and can be killed at any moment: the crash tests run it, watch the file fill from outside
// and kill it with SIGKILL.
//   crash_driver report <database> <lines> <microseconds per line>
//   crash_driver area <database> <area name> <password> <microseconds per tenth row>
//     (the server's address and port in the areaserver.ini beside the database)

#include "CrashReport.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/ReportImport.h"
#include "import/SecretStore.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace {

int importReport(const QStringList& args) {
    const int lines = args.at(3).toInt();
    const unsigned long pace = args.at(4).toULong();
    const QString text = CrashReport::text(lines);
    LocalStore store(args.at(2));
    if (!store.isOpen())
        return 3;
    // The pace gives the watcher time to kill early, midway and near the end without racing the import.
    const ReportImport::Result result =
        ReportImport::store(store, text, [pace](qint64, qint64, const ReportText::Values&) { QThread::usleep(pace); });
    std::printf("done %lld %lld\n", static_cast<long long>(result.lines), static_cast<long long>(result.notStored));
    return result.notStored == 0 ? 0 : 1;
}

// The progress title comes at every tenth row: the place to set the pace.
class PacedWindow final : public ImportWindow {
public:
    explicit PacedWindow(unsigned long pace)
        : m_pace(pace) {}
    void setTitle(const QString&) override { QThread::usleep(m_pace); }
    void showPage(const QString&) override {}

private:
    unsigned long m_pace;
};

int importArea(const QStringList& args) {
    ScriptedDialogs dialogs;
    dialogs.inputs = {args.at(3), args.at(4)};
    dialogs.answers = {false};
    PacedWindow window(args.at(5).toULong());
    MemorySecretStore secrets;
    AreaPassword password(secrets);
    AreaImport(dialogs, window, password, args.at(2)).run();
    const QStringList told = dialogs.told();
    std::printf("done %s\n", told.isEmpty() ? "" : told.constLast().toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QStringLiteral("report"))
        return importReport(args);
    if (args.size() == 6 && args.at(1) == QStringLiteral("area"))
        return importArea(args);
    std::fprintf(stderr, "usage: crash_driver report <database> <lines> <microseconds per line>\n"
                         "       crash_driver area <database> <area name> <password> <microseconds per tenth row>\n");
    return 2;
}
