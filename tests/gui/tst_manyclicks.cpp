// SPDX-License-Identifier: GPL-3.0-or-later

// Ten thousand clicks in a row over every record label and both paging buttons: after each one exactly one label
// (or, after a page change, none) is pale green, the clipboard holds the text of the label clicked last, and the
// file's saved slot is the user-number slot clicked last. The clicks go straight to the window's click handlers, on
// a window that is never shown, so no click waits for a frame; real clicks on the real program are the e2e
// scenario test_many_clicks.py.

#include "app/MainWindow.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"
#include "view/widgets/PageController.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestManyClicks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tenThousandClicksKeepOneHighlight();
};

void TestManyClicks::tenThousandClicksKeepOneHighlight() {
    // Every user-number click saves its slot, each save a transaction of its own: in memory where the system offers
    // a file system there, so the run waits for no disk. What a save survives is the crash tests' business.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir dir(QFileInfo(memory).isWritable() ? memory + QStringLiteral("/tst_manyclicks-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/tst_manyclicks-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("configthis.mdb"));
    // 25 users: pages 1 and 2 full, page 3 half full, page 4 empty, so clicks meet hidden slots too.
    QVERIFY(StoredUsers::add(path, 25, StoredUsers::meter));

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());

    const QStringList kinds{QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("jing"),
                            QStringLiteral("wei")};
    using Click = void (MainWindow::*)(int);
    const Click handlers[] = {&MainWindow::copyUserNumber, &MainWindow::copyName, &MainWindow::copyLongitude,
                              &MainWindow::copyLatitude};
    QList<ClickableLabel*> labels;
    for (const QString& kind : kinds)
        for (int slot = 0; slot < 10; ++slot)
            labels << window.findChild<ClickableLabel*>(kind + QLatin1Char('_') + QString::number(slot));
    QCOMPARE(labels.size(), 40);
    QVERIFY(!labels.contains(nullptr));
    auto* pageBox = window.findChild<QLineEdit*>(QStringLiteral("page"));
    QVERIFY(pageBox);
    auto* pages = window.findChild<PageController*>();
    QVERIFY(pages);

    QRandomGenerator random(20261213);
    ClickableLabel* highlighted = nullptr;
    QString clipboardText;
    int lastSlot = -1;
    int labelClicks = 0;
    constexpr int clicks = 10000;
    for (int i = 0; i < clicks; ++i) {
        int target = static_cast<int>(random.bounded(42));
        // Keep the walk between page 0 and page 4 (past the last page), so most clicks meet filled slots.
        if (target == 41 && pageBox->text().toInt() >= 4)
            target = 40;
        if (target >= 40) {
            // "<< 上页" on page 0 does nothing; every other press shows a page afresh, which resets every colour.
            const bool moves = target == 41 || pageBox->text() != QStringLiteral("0");
            if (target == 40)
                pages->showPreviousPage();
            else
                pages->showNextPage();
            if (moves)
                highlighted = nullptr;
        } else if (!labels[target]->isHidden()) { // a slot off the page shows no label to click
            (window.*handlers[target / 10])(target % 10);
            highlighted = labels[target];
            ++labelClicks;
            clipboardText = labels[target]->text();
            if (target < 10)
                lastSlot = target;
        } else {
            continue;
        }
        int green = 0;
        for (ClickableLabel* label : std::as_const(labels))
            green += label->background() == Colours::paleGreen;
        QCOMPARE(green, highlighted ? 1 : 0);
        if (highlighted) {
            QCOMPARE(highlighted->background(), Colours::paleGreen);
            QCOMPARE(QGuiApplication::clipboard()->text(), clipboardText);
        }
    }
    QVERIFY2(labelClicks > clicks / 2, qPrintable(QString::number(labelClicks)));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardText);
    QVERIFY(dialogs.shown.isEmpty());

    QVERIFY(lastSlot >= 0);
    QCOMPARE(StoreFile::scalar(path, "SELECT goid FROM myconfig"), lastSlot);
}

QTEST_MAIN(TestManyClicks)
#include "tst_manyclicks.moc"
