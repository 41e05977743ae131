// SPDX-License-Identifier: GPL-3.0-or-later

// Server rows and area names that look like SQL, imported through the real window from the loopback TDS server:
// each value comes back byte for byte from the file, the labels and the clipboard.

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/HostileValues.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/TdsServer.h"
#include "view/widgets/ClickableLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestHostileArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileValuesComeBackUnchanged_data();
    void hostileValuesComeBackUnchanged();
};

void TestHostileArea::hostileValuesComeBackUnchanged_data() {
    HostileValues::addRows(HostileValues::Wildcards::Leave);
}

void TestHostileArea::hostileValuesComeBackUnchanged() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LocalStore::fileName());

    // The value is the area's name and every text of its one user (the table leaves out the wildcards, which an
    // area name may hold on purpose).
    TdsServer server(QFINDTESTDATA("tds/tds_server.py"), dir.path());
    ServerUser user;
    user.userid = value;
    user.username = value;
    user.bnumber = value;
    user.adress = value;
    user.gongb = value;
    user.wz2 = u"110.4,21.2"_s + value;
    user.box = u"B1"_s;
    user.getid = u"1"_s;
    ServerUser other = user;
    other.userid = u"0300000002"_s;
    other.gongb = u"别的台区"_s;
    QVERIFY(server.setUsers({user, other}));
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY(server.writeSettingsBeside(path));

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());
    dialogs.inputs = {value, TdsServer::Options().password};
    dialogs.answers = {false};
    window.importFromAreaServer();
    // The value behind the latitude makes it no number: no coordinates, and the new user is named for it.
    QCOMPARE(dialogs.told(), QStringList{Texts::areaDone(value, 1) + Texts::crlf +
                                         Texts::coordinatesLine(Texts::coordinatesEmpty, 1, {value}, false)});

    // (gongb is the local address, filled from the server's adress.)
    const QList<QStringList> stored =
        StoreFile::Connection(path).rows("SELECT userid, username, bnumber, gongb, wz, jing FROM allusers");
    const QList<QStringList> expected{{value, value, value, value, u"110.4,21.2"_s + value, u"110.395691"_s}};
    QCOMPARE(stored, expected);

    auto* userid = window.findChild<ClickableLabel*>(u"userid_0"_s);
    auto* username = window.findChild<ClickableLabel*>(u"username_0"_s);
    QVERIFY(userid && username);
    QCOMPARE(userid->text(), value);
    QCOMPARE(username->text().toUtf8(), QStringView(value).left(8).toUtf8());
    window.copyUserNumber(0);
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), value.toUtf8());
}

QTEST_MAIN(TestHostileArea)
#include "tst_hostilearea.moc"
