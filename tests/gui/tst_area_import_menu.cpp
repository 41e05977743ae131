// The menu item 从服务器导入变台数据(&L) and its Ctrl+L run the area import in the window: the title, the page box and
// the record labels show its result.
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TdsServer.h"
#include "view/widgets/ClickableLabel.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

class TestAreaImportMenu final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuItemRunsTheImport() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("configthis.mdb"));
        const QString area = QStringLiteral("城南台区");
        TdsServer server(QFINDTESTDATA("tds/tds_server.py"), dir.path());
        QVector<ServerUser> users;
        for (int i = 1; i <= 11; ++i) {
            ServerUser u;
            u.userid = QStringLiteral("0%1").arg(i, 9, 10, QLatin1Char('0'));
            u.username = QStringLiteral("用户%1").arg(i);
            u.gongb = area;
            u.wz2 = QStringLiteral("110.123456,21.654321");
            u.box = QStringLiteral("A");
            u.getid = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            users << u;
        }
        QVERIFY(server.setUsers(users));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(path));

        ScriptedDialogs dialogs;
        dialogs.inputs = {area, TdsServer::Options().password};
        dialogs.answers = {true};
        MainWindow window(&dialogs, path);
        QVERIFY(window.load());
        auto* item = window.findChild<QAction*>(QStringLiteral("jhrgefderfswde"));
        QVERIFY(item);
        QCOMPARE(item->text(), Texts::itemAreaImport);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        item->trigger();

        QCOMPARE(dialogs.shown.size(), 4); // area, password, delete question, final message
        QCOMPARE(dialogs.shown.at(0).text, Texts::areaPrompt);
        QCOMPARE(dialogs.shown.at(0).title, Texts::areaPromptTitle);
        QVERIFY(dialogs.shown.at(1).masked);
        QCOMPARE(dialogs.told(), QStringList{Texts::areaDone(area, 11)});
        QCOMPARE(window.windowTitle(), Texts::areaDoneTitle(11));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("page"))->text(), QStringLiteral("1"));
        QCOMPARE(window.findChild<ClickableLabel*>(QStringLiteral("userid_0"))->text(), QStringLiteral("0000000001"));
        QCOMPARE(window.findChild<ClickableLabel*>(QStringLiteral("jing_0"))->text(), QStringLiteral("110.119147"));
        QCOMPARE(window.findChild<ClickableLabel*>(QStringLiteral("wei_9"))->text(), QStringLiteral("21.656875"));
    }
};

QTEST_MAIN(TestAreaImportMenu)
#include "tst_area_import_menu.moc"
