// SPDX-License-Identifier: GPL-3.0-or-later

// The menu item 从服务器导入变台数据(&L) and its Ctrl+L run the area import in the window: the title, the page box and
// the record labels show its result.
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "import/SecretStore.h"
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

    // Starts the server with eleven users of the area and points the settings beside path at it.
    static bool serve(TdsServer& server, const QString& path, const QString& area) {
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
        return server.setUsers(users) && server.start() && server.writeSettingsBeside(path);
    }

    const QString area = QStringLiteral("城南台区");
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TdsServer> m_server;
    QString m_path;

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("configthis.mdb"));
        m_server = std::make_unique<TdsServer>(QFINDTESTDATA("tds/tds_server.py"), m_dir->path());
        QVERIFY(serve(*m_server, m_path, area));
    }
    void cleanup() {
        m_server.reset();
        m_dir.reset();
    }

    void menuItemRunsTheImport() {

        ScriptedDialogs dialogs;
        dialogs.inputs = {area, TdsServer::Options().password};
        dialogs.answers = {true};
        MainWindow window(&dialogs, m_path);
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

    // The window keeps the password in the store it was given: a password found there is used without a box, one
    // the operator typed is put there once the server took it.
    void passwordKeptInTheStoreGivenToTheWindow() {
        const QString key = QStringLiteral("sa@127.0.0.1:") + QString::number(m_server->port());
        const QString password = TdsServer::Options().password;

        MemorySecretStore typedIn;
        {
            ScriptedDialogs dialogs;
            dialogs.inputs = {area, password};
            MainWindow window(&dialogs, m_path, &typedIn);
            QVERIFY(window.load());
            window.importFromAreaServer();
            QCOMPARE(dialogs.told(), QStringList{Texts::areaDone(area, 11)});
        }
        QCOMPARE(typedIn.read(key), std::optional<QString>(password));

        MemorySecretStore kept;
        kept.write(key, password);
        ScriptedDialogs dialogs;
        dialogs.inputs = {area};
        MainWindow window(&dialogs, m_path, &kept);
        QVERIFY(window.load());
        window.importFromAreaServer();
        QCOMPARE(dialogs.told(), QStringList{Texts::areaDone(area, 11)});
        for (const ScriptedDialogs::Shown& shown : dialogs.shown)
            QVERIFY(!shown.masked);
    }
};

QTEST_MAIN(TestAreaImportMenu)
#include "tst_area_import_menu.moc"
