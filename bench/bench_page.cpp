// SPDX-License-Identifier: GPL-3.0-or-later

// Any page of the largest table the page box can reach, shown through the real window: from setting the page box's
// text to the ten filled labels, the database opened and read afresh as on every page change.
//   build/bench/bench_page        prints the median and 90th percentile per kind of page as summary rows; fails when
//                                 a median is above 1.5 ms or a 90th percentile above 2.0 ms (pages shown each after
//                                 a click on a user number are printed for comparison only).

#include "BenchSeed.h"
#include "BenchStats.h"
#include "BenchSummary.h"
#include "app/MainWindow.h"
#include "view/widgets/ClickableLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr double medianLimitMs = 1.5;
constexpr double p90LimitMs = 2.0;

} // namespace

int main(int argc, char* argv[]) {
    offscreenUnlessTold();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const QString path = seedLargestStore(dir);
    if (path.isEmpty())
        return 2;
    std::printf("seeded %d users in %lld ms\n", benchUsers, static_cast<long long>(clock.elapsed()));

    MainWindow window(nullptr, path);
    if (!window.load())
        return 2;
    auto* pageBox = window.findChild<QLineEdit*>(QStringLiteral("page"));
    auto* first = window.findChild<ClickableLabel*>(QStringLiteral("userid_0"));
    auto* last = window.findChild<ClickableLabel*>(QStringLiteral("wei_9"));
    auto* counter = window.findChild<QLabel*>(QStringLiteral("Label1"));

    QRandomGenerator random(7);
    // The count is read afresh only after the file has changed; the last kind clicks a user number before every
    // page, which saves its slot, and is printed for comparison without a limit of its own.
    const struct {
        const char* name;
        std::function<int()> page;
        bool fileChanged;
    } kinds[] = {
        {"first pages (1..10)", [&] { return 1 + int(random.bounded(10)); }, false},
        {"random pages", [&] { return 1 + int(random.bounded(32767)); }, false},
        {"last pages (32758..32767)", [&] { return 32758 + int(random.bounded(10)); }, false},
        {"random pages, each after a click on a user number", [&] { return 1 + int(random.bounded(32767)); }, true},
    };
    bool allMet = true;
    constexpr int runs = 300;
    for (const auto& kind : kinds) {
        std::vector<double> ms;
        ms.reserve(runs);
        for (int r = 0; r < runs; ++r) {
            const int page = kind.page();
            // Through a text that is no page first, so that every timed run is a real change of the text.
            pageBox->setText(QStringLiteral("x"));
            if (kind.fileChanged) {
                // A click on a user number, which saves its slot.
                auto* label = window.findChild<ClickableLabel*>(QStringLiteral("userid_%1").arg(r % 10));
                const QPointF at(label->width() / 2.0, label->height() / 2.0);
                QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(label, &press);
                QCoreApplication::sendEvent(label, &release);
            }
            QElapsedTimer t;
            t.start();
            pageBox->setText(QString::number(page));
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            const qint64 firstIndex = (qint64(page) - 1) * 10;
            if (first->text() != benchUserNumber(firstIndex) || !last->isVisibleTo(&window) ||
                counter->text() != QStringLiteral("共32767页 327670条记录")) {
                std::fprintf(stderr, "page %d shows %s, expected %s\n", page, qPrintable(first->text()),
                             qPrintable(benchUserNumber(firstIndex)));
                return 2;
            }
        }
        printTimings(kind.name, 28, ms);
        const std::string figure = std::string("a page of 327,670, opened afresh: ") + kind.name;
        const bool median = summaryRow((figure + ", median").c_str(), percentile(ms, 0.5), "ms", noAnchor,
                                       kind.fileChanged ? noLimit : medianLimitMs);
        const bool p90 = summaryRow((figure + ", p90").c_str(), percentile(ms, 0.9), "ms", noAnchor,
                                    kind.fileChanged ? noLimit : p90LimitMs);
        allMet = median && p90 && allMet;
    }
    return allMet ? 0 : 1;
}
