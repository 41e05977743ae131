// SPDX-License-Identifier: GPL-3.0-or-later

// Ten thousand clicks in a row over every record label and both paging buttons: after each one exactly one label
// (or, after a page change, none) is pale green, the clipboard holds the text of the label clicked last, and the
// file's saved slot is the user-number slot clicked last.

#include "app/MainWindow.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestManyClicks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tenThousandClicksKeepOneHighlight();
};

void TestManyClicks::tenThousandClicksKeepOneHighlight() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("configthis.mdb"));
    // 25 users: pages 1 and 2 full, page 3 half full, page 4 empty, so clicks meet hidden slots too.
    QVERIFY(StoredUsers::add(path, 25, StoredUsers::meter));

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());
    window.show();

    const QStringList kinds{QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("jing"),
                            QStringLiteral("wei")};
    QList<ClickableLabel*> labels;
    for (const QString& kind : kinds)
        for (int slot = 0; slot < 10; ++slot)
            labels << window.findChild<ClickableLabel*>(kind + QLatin1Char('_') + QString::number(slot));
    QCOMPARE(labels.size(), 40);
    QVERIFY(!labels.contains(nullptr));
    auto* previous = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* next = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    auto* pageBox = window.findChild<QLineEdit*>(QStringLiteral("page"));
    QVERIFY(previous && next && pageBox);

    QRandomGenerator random(20261213);
    ClickableLabel* highlighted = nullptr;
    QString clipboardText;
    int lastSlot = -1;
    int labelClicks = 0;
    QElapsedTimer clock;
    clock.start();
    constexpr int clicks = 10000;
    for (int i = 0; i < clicks; ++i) {
        QVERIFY2(clock.elapsed() < 240000, "the clicks took too long");
        int target = static_cast<int>(random.bounded(42));
        // Keep the walk between page 0 and page 4 (past the last page), so most clicks meet filled slots.
        if (target == 41 && pageBox->text().toInt() >= 4)
            target = 40;
        if (target >= 40) {
            // "<< 上页" on page 0 does nothing; every other press shows a page afresh, which resets every colour.
            const bool moves = target == 41 || pageBox->text() != QStringLiteral("0");
            QTest::mouseClick(target == 40 ? previous : next, Qt::LeftButton);
            if (moves)
                highlighted = nullptr;
        } else if (labels[target]->isVisible()) {
            QTest::mouseClick(labels[target], Qt::LeftButton);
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
        if (highlighted)
            QCOMPARE(highlighted->background(), Colours::paleGreen);
    }
    QVERIFY2(labelClicks > clicks / 2, qPrintable(QString::number(labelClicks)));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardText);
    QVERIFY(dialogs.shown.isEmpty());

    QVERIFY(lastSlot >= 0);
    QCOMPARE(StoreFile::scalar(path, "SELECT goid FROM myconfig"), lastSlot);
}

QTEST_MAIN(TestManyClicks)
#include "tst_manyclicks.moc"
