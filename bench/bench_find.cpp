// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer among the largest list the page box can reach, through the real window: from the text entered
// (the input box answered) to the match shown and its user number copied and saved, or to the message that nothing
// matched.
//   build/bench/bench_find   prints the median and 90th percentile per kind of text; fails above 20 ms median.
// The first find after the file changed reads the users' fields into memory; that figure is printed on its own.

#include "../tests/support/ScriptedDialogs.h"
#include "BenchSeed.h"
#include "BenchStats.h"
#include "app/MainWindow.h"
#include "view/widgets/ClickableLabel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double limitMs = 20.0;

} // namespace

int main(int argc, char* argv[]) {
    offscreenUnlessTold();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = seedLargestStore(dir);
    if (path.isEmpty())
        return 2;

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    if (!window.load())
        return 2;
    auto* pageBox = window.findChild<QLineEdit*>(QStringLiteral("page"));
    auto* findItem = window.findChild<QAction*>(QStringLiteral("findUser"));
    if (!findItem)
        return 2;
    const auto find = [&](const QString& text) {
        dialogs.inputs = {text};
        dialogs.shown.clear();
        QElapsedTimer t;
        t.start();
        findItem->trigger();
        return double(t.nsecsElapsed()) / 1e6;
    };

    // The bench's users: number 03 + eight digits, name 用户名称很长的第N号, asset number ZCN, address
    // 广东省Kestrava市某区某路N号.
    const double coldMs = find(QStringLiteral("不存在的用户"));
    std::printf("first find, the fields read from the file   %.3f ms\n", coldMs);

    const struct {
        const char* name;
        QString text;
        QString expected; // the user number copied; empty: nothing matches
    } kinds[] = {
        {"no match, Chinese", QStringLiteral("不存在的用户"), QString()},
        {"no match, Latin", QStringLiteral("zzzq"), QString()},
        {"no match, digits", QStringLiteral("99999999"), QString()},
        {"no match, every field's beginning", QStringLiteral("广东省kestrava市某区某路999999号"), QString()},
        {"match near the end", QStringLiteral("ＺＣ３２７６６０"), benchUserNumber(327660)},
        {"match on the first page", QStringLiteral("某路7号"), benchUserNumber(7)},
    };
    bool allFast = true;
    constexpr int runs = 41;
    for (const auto& kind : kinds) {
        std::vector<double> ms;
        ms.reserve(runs);
        for (int r = 0; r < runs; ++r) {
            pageBox->setText(QStringLiteral("1")); // from page 1, nothing marked
            pageBox->setText(QStringLiteral("x"));
            ms.push_back(find(kind.text));
            const QString copied = QGuiApplication::clipboard()->text();
            const bool told = !dialogs.told().isEmpty();
            if (kind.expected.isEmpty() ? !told : (told || copied != kind.expected)) {
                std::fprintf(stderr, "%s: copied %s, told %d\n", kind.name, qPrintable(copied), int(told));
                return 2;
            }
            QGuiApplication::clipboard()->clear();
        }
        allFast = printTimings(kind.name, 36, ms) <= limitMs && allFast;
    }
    std::printf("limit: median <= %.1f ms: %s\n", limitMs, allFast ? "met" : "NOT MET");
    return allFast ? 0 : 1;
}
