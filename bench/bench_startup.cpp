// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up with the largest table the page box can reach, to the shown window, against a bare Qt window started the
// same way in the same run. Both are child processes on one Xvfb display without a window manager; the time is
// from starting the process to the X server's MapNotify of its window, as a watching client sees it.
// Two windows that show text and nothing else are timed in the same rounds: the bare one with one line of Chinese
// text, and a main window with the program's menu bar and its two typefaces (bench/text_window.cpp). Qt reads the
// font configuration and opens fonts only for a window that shows text, so their ratios to the bare window are where
// a window with a Chinese interface, and one with this program's fonts and menus, start from. They are printed for
// comparison and decide nothing.
//   build/bench/bench_startup    prints the medians and their ratios; fails when the program's is above 1.5×.

#include "BenchSeed.h"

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
#include <xcb/xcb.h>

namespace {

constexpr double limitRatio = 1.5;
constexpr int runs = 9;
constexpr int waitMs = 20000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

    const double realMs = median(real);
    const double bareMs = median(bare);
    const double ratio = realMs / bareMs;
    std::printf("start-up to the mapped window, median of %d runs:\n", runs);
    std::printf("  marvolen with %d users   %.1f ms (min %.1f, max %.1f)\n", benchUsers, realMs,
                *std::min_element(real.begin(), real.end()), *std::max_element(real.begin(), real.end()));
    std::printf("  bare Qt window            %.1f ms (min %.1f, max %.1f)\n", bareMs,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("  for comparison, windows that show text and nothing else:\n");
    const auto yardstick = [bareMs](const char* what, const std::vector<double>& times) {
        std::printf("    %-46s %.1f ms (min %.1f, max %.1f), ratio %.2f\n", what, median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    median(times) / bareMs);
    };
    yardstick("one line of Chinese text", text);
    yardstick("the program's menu bar and two typefaces", fonts);
    std::printf("  ratio %.2f; limit %.1f: %s\n", ratio, limitRatio, ratio <= limitRatio ? "met" : "NOT MET");
    return ratio <= limitRatio ? 0 : 1;
}
