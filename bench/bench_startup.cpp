// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up with the largest table the page box can reach, to the shown window, against a main window with the
// program's menu bar and its two typefaces and nothing else (bench/text_window.cpp), started the same way in the
// same rounds: Qt reads the font configuration, opens the fonts and builds a menu bar for any such window, so that is
// where this program's start-up begins. All are child processes on one Xvfb display without a window manager; the
// time is from starting the process to the X server's MapNotify of its window, as a watching client sees it.
// A bare Qt window and a bare window with one line of Chinese text are timed in the same rounds and printed for
// comparison; they decide nothing.
//   build/bench/bench_startup    prints median and p90 rows; fails when the program's median or p90 is above 1.10x
//                                the same-menu window's.

#include "BenchSeed.h"
#include "BenchStats.h"
#include "BenchSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <xcb/xcb.h>

namespace {

constexpr double limitRatio = 1.10;
constexpr int runs = 21;
constexpr int waitMs = 20000;

// Starts Xvfb on a free display; empty on failure.
QString startXvfb(QProcess& xvfb) {
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    xvfb.start();
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    while (!number.endsWith('\n') && clock.elapsed() < waitMs && xvfb.state() != QProcess::NotRunning) {
        xvfb.waitForReadyRead(200);
        number += xvfb.readAllStandardOutput();
    }
    return number.endsWith('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
}

// Milliseconds from starting the program to its first top-level window's MapNotify; negative on failure.
double timeToMap(xcb_connection_t* x, const QString& program, const QString& folder, const QString& display,
                 const QStringList& arguments = {}) {
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        std::free(stale);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    double ms = -1;
    while (clock.elapsed() < waitMs && ms < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            if (child.state() == QProcess::NotRunning)
                break;
            QThread::usleep(100);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            ms = double(clock.nsecsElapsed()) / 1e6;
        std::free(event);
    }
    child.kill();
    child.waitForFinished(waitMs);
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    // The real binary in a folder of its own, beside a database of 327,670 users with a page deep inside saved.
    const QString folder = dir.filePath(QStringLiteral("app"));
    const QString program = QDir(folder).filePath(QStringLiteral("marvolen"));
    if (!QDir().mkdir(folder) || !QFile::copy(QStringLiteral(MARVOLEN_BINARY), program) ||
        !seedBenchStore(QDir(folder).filePath(LocalStore::fileName()), benchUsers, 20000, 3)) {
        std::fprintf(stderr, "could not set up the program's folder\n");
        return 2;
    }

    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    xcb_connection_t* x = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(display));
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // Alternating, after one untimed start of each to warm the file cache.
    const QString textWindow = QStringLiteral(TEXT_WINDOW);
    const QStringList menus{QStringLiteral("menus")};
    timeToMap(x, program, folder, display);
    timeToMap(x, QStringLiteral(BARE_WINDOW), dir.path(), display);
    timeToMap(x, textWindow, dir.path(), display);
    timeToMap(x, textWindow, dir.path(), display, menus);
    std::vector<double> real;
    std::vector<double> bare;
    std::vector<double> text;
    std::vector<double> fonts;
    for (int r = 0; r < runs; ++r) {
        real.push_back(timeToMap(x, program, folder, display));
        bare.push_back(timeToMap(x, QStringLiteral(BARE_WINDOW), dir.path(), display));
        text.push_back(timeToMap(x, textWindow, dir.path(), display));
        fonts.push_back(timeToMap(x, textWindow, dir.path(), display, menus));
        if (real.back() < 0 || bare.back() < 0 || text.back() < 0 || fonts.back() < 0) {
            std::fprintf(stderr, "a window never appeared\n");
            return 2;
        }
    }
    xcb_disconnect(x);
    xvfb.kill();
    xvfb.waitForFinished(waitMs);

    std::printf("start-up to the mapped window, %d rounds:\n", runs);
    printTimings("marvolen with 327,670 users", 44, real);
    printTimings("the program's menu bar and two typefaces", 44, fonts);
    printTimings("bare Qt window", 44, bare);
    printTimings("bare window, one line of Chinese text", 44, text);
    bool met = summaryRow("start-up beside 327,670 customers, median", percentile(real, 0.5), "ms",
                          percentile(fonts, 0.5), limitRatio);
    met = summaryRow("start-up beside 327,670 customers, p90", percentile(real, 0.9), "ms", percentile(fonts, 0.9),
                     limitRatio) &&
          met;
    // The yardsticks as they came out in this run: no limit of their own.
    summaryRow("start-up of the same-menu window, median", percentile(fonts, 0.5), "ms", noAnchor, noLimit);
    summaryRow("start-up of a bare Qt window, median", percentile(bare, 0.5), "ms", noAnchor, noLimit);
    summaryRow("start-up of a bare window with Chinese text, median", percentile(text, 0.5), "ms", noAnchor, noLimit);
    return met ? 0 : 1;
}
