// SPDX-License-Identifier: GPL-3.0-or-later

// The area server's password, typed by the operator, refused once and accepted once, must never show up anywhere
// but the server: not in a message, a title, the program's log output or any file beside the database.

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TdsServer.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList logged;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordGoesNowhereButTheServer();
};

void TestSecrets::passwordGoesNowhereButTheServer() {
    const QString right = u"Zq7;{wx}密码"_s;
    const QString wrong = u"Wr0ng-Pa55-口令"_s;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LocalStore::fileName());
    QTemporaryDir serverDir; // the server's own files hold the password by necessity: kept apart
    QVERIFY(serverDir.isValid());
    TdsServer server(QFINDTESTDATA("tds/tds_server.py"), serverDir.path());
    ServerUser user;
    user.userid = u"0300000001"_s;
    user.gongb = u"城南台区"_s;
    user.wz2 = u"110.4,21.2"_s;
    QVERIFY(server.setUsers({user}));
    TdsServer::Options options;
    options.password = right;
    QVERIFY2(server.start(options), qPrintable(server.error()));
    QVERIFY(server.writeSettingsBeside(path));

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());
    QStringList titles;
    connect(&window, &QWidget::windowTitleChanged, this, [&titles](const QString& title) { titles << title; });
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);

    // Refused, then the operator types it right; a second import in the same run uses the kept one.
    dialogs.inputs = {u"城南台区"_s, wrong};
    window.importFromAreaServer();
    dialogs.inputs = {u"城南台区"_s, right};
    dialogs.answers = {false};
    window.importFromAreaServer();
    dialogs.inputs = {u"城南台区"_s};
    dialogs.answers = {false};
    window.importFromAreaServer();
    qInstallMessageHandler(previous);

    QCOMPARE(dialogs.told(), (QStringList{Texts::areaLoginRefused, Texts::areaDone(u"城南台区"_s, 1),
                                          Texts::areaDone(u"城南台区"_s, 1)}));
    int passwordBoxes = 0;
    for (const ScriptedDialogs::Shown& shown : dialogs.shown) {
        QVERIFY(!shown.text.contains(right) && !shown.text.contains(wrong));
        QVERIFY(!shown.title.contains(right) && !shown.title.contains(wrong));
        if (shown.masked)
            ++passwordBoxes;
    }
    QCOMPARE(passwordBoxes, 2); // typed into masked boxes only, and not asked again once accepted
    for (const QString& text : titles + logged)
        QVERIFY2(!text.contains(right) && !text.contains(wrong), qPrintable(text));

    // Nothing beside the database holds it, in any of the encodings it travels in.
    for (const QString& secret : {right, wrong}) {
        const QByteArray utf8 = secret.toUtf8();
        const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int looked = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains(utf8) && !bytes.contains(utf16), qPrintable(file.fileName()));
            ++looked;
        }
        QVERIFY(looked >= 2); // the database and the server settings at least
    }
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
