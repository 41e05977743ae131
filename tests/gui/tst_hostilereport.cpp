// SPDX-License-Identifier: GPL-3.0-or-later

// Reports that no spreadsheet would produce, pasted into the real window: hostile values come back byte for byte
// from the file, the labels and the clipboard; absurd sizes and characters are imported or refused with a message.

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "import/ReportText.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"
#include "support/HostileValues.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "view/widgets/ClickableLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString header = u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度"_s;

// A fresh window on an empty database file in its own folder.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(LocalStore::fileName());
    ScriptedDialogs dialogs;
    MainWindow window{&dialogs, path};

    bool start() { return dir.isValid() && window.load(); }

    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        window.importCopiedReport();
    }

    ClickableLabel* label(const char* kind, int slot) {
        return window.findChild<ClickableLabel*>(QString::fromLatin1(kind) + u'_' + QString::number(slot));
    }

    // The stored users' six report fields, in id order, read with a connection of the test's own.
    QList<QStringList> stored() {
        return StoreFile::Connection(path).rows("SELECT userid, username, bnumber, gongb, jing, wei FROM allusers "
                                                "ORDER BY id");
    }
};

} // namespace

class TestHostileReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileValuesComeBackUnchanged_data();
    void hostileValuesComeBackUnchanged();
    void textTooLargeIsRefusedBeforeAnythingChanges();
    void nulAndLoneSurrogatesAreStored();
    void headerOfAHundredThousandCells();
    void aMillionEmptyLinesAreOneBlankUser();
    void userNumbersOfTenThousandCharacters();
};

void TestHostileReport::hostileValuesComeBackUnchanged_data() {
    HostileValues::addRows(HostileValues::Wildcards::Include);
}

void TestHostileReport::hostileValuesComeBackUnchanged() {
    QFETCH(QString, value);
    Fixture f;
    QVERIFY(f.start());
    // The value as user number, name and address; a plain second user shows that the first didn't swallow it.
    f.paste(header + u"\r\n"_s + value + u'\t' + value + u"\tZC1\t"_s + value + u"\t110.1\t21.1\r\n"_s +
            u"0300000002\t乙\tZC2\t地址\t110.2\t21.2\r\n"_s);
    QCOMPARE(f.dialogs.told(), QStringList{Texts::reportDone(2)});
    const QList<QStringList> expected{{value, value, u"ZC1"_s, value, u"110.1"_s, u"21.1"_s},
                                      {u"0300000002"_s, u"乙"_s, u"ZC2"_s, u"地址"_s, u"110.2"_s, u"21.2"_s}};
    QCOMPARE(f.stored(), expected);

    // Found again by the same value: the second import overwrites, it doesn't add.
    f.paste(header + u"\r\n"_s + value + u"\t新名\tZC9\t"_s + value + u"\t110.9\t21.9\r\n"_s);
    QCOMPARE(f.stored().size(), 2);
    QCOMPARE(f.stored().at(0).at(1), u"新名"_s);

    // On the page and on the clipboard, byte for byte.
    QCOMPARE(f.label("userid", 0)->text(), value);
    f.window.copyUserNumber(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), value);
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), value.toUtf8());
}

void TestHostileReport::textTooLargeIsRefusedBeforeAnythingChanges() {
    Fixture f;
    QVERIFY(f.start());
    f.paste(header + u"\r\n0300000001\t甲\tZC1\t地址\t110.1\t21.1\r\n"_s);
    const QByteArray before = FileChecks::hashOf(f.path);
    const QString title = f.window.windowTitle();
    f.dialogs.shown.clear();

    QString huge = header + u"\r\n"_s;
    huge.resize(ReportText::maxLength + 1, u'x');
    f.dialogs.answers = {true}; // would delete every user, were it asked
    f.paste(huge);
    QCOMPARE(f.dialogs.told(), QStringList{Texts::reportTooLarge});
    QVERIFY(f.dialogs.asked().isEmpty());
    QCOMPARE(FileChecks::hashOf(f.path), before);
    QCOMPARE(f.window.windowTitle(), title);
}

void TestHostileReport::nulAndLoneSurrogatesAreStored() {
    Fixture f;
    QVERIFY(f.start());
    const QString nul = u"甲\u0000乙"_s;
    const QString lone = QString(u"前"_s) + QChar(0xD800) + u"后"_s;
    f.paste(header + u"\r\n0300000001\t"_s + nul + u"\tZC1\t"_s + lone + u"\t110.1\t21.1\r\n"_s);
    QCOMPARE(f.dialogs.told(), QStringList{Texts::reportDone(1)});
    const QList<QStringList> rows = f.stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(1), nul);
    // A lone surrogate is no character: UTF-8, the file's encoding, can't hold it, and it becomes U+FFFD.
    QCOMPARE(rows.at(0).at(3), QString(u"前\uFFFD后"_s));
}

void TestHostileReport::headerOfAHundredThousandCells() {
    Fixture f;
    QVERIFY(f.start());
    QStringList cells(100000 - 6, u"备注"_s);
    cells << u"用户编号"_s << u"用户名称"_s << u"资产编号"_s << u"用户地址"_s << u"经度"_s << u"纬度"_s;
    QStringList line(100000 - 6, QString());
    line << u"0300000001"_s << u"甲"_s << u"ZC1"_s << u"地址"_s << u"110.1"_s << u"21.1"_s;
    f.paste(cells.join(u'\t') + u"\r\n"_s + line.join(u'\t') + u"\r\n"_s);
    QCOMPARE(f.dialogs.told(), QStringList{Texts::reportDone(1)});
    QCOMPARE(f.stored(), (QList<QStringList>{{u"0300000001"_s, u"甲"_s, u"ZC1"_s, u"地址"_s, u"110.1"_s, u"21.1"_s}}));
}

void TestHostileReport::aMillionEmptyLinesAreOneBlankUser() {
    Fixture f;
    QVERIFY(f.start());
    // Every empty line but the remainder behind the last break is a line: one user with an empty number, found
    // and overwritten by each later line.
    f.paste(header + u"\r\n"_s + QString(u"\r\n"_s).repeated(1000000));
    QCOMPARE(f.dialogs.told(),
             QStringList{Texts::reportDone(1000000) + u'\n' + Texts::reportUnevenLines(1000000, {2, 3, 4, 5, 6}, true) +
                         u'\n' +
                         Texts::coordinatesLine(Texts::coordinatesEmpty, 1, {Texts::coordinatesNoUserNumber}, false)});
    QCOMPARE(f.stored(), (QList<QStringList>{QStringList(6, QString())}));
    QCOMPARE(f.window.windowTitle(), Texts::reportDoneTitle(1000000));
}

void TestHostileReport::userNumbersOfTenThousandCharacters() {
    Fixture f;
    QVERIFY(f.start());
    QStringList lines{header};
    QStringList numbers;
    for (int i = 0; i < 20; ++i) {
        numbers << QString(10000, QChar(u'0' + i % 10)) + QString::number(i);
        lines << numbers.last() + u"\t用户\tZC\t地址\t110.1\t21.1"_s;
    }
    f.paste(lines.join(u"\r\n"_s) + u"\r\n"_s);
    QCOMPARE(f.dialogs.told(), QStringList{Texts::reportDone(20)});
    const QList<QStringList> rows = f.stored();
    QCOMPARE(rows.size(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(rows.at(i).at(0), numbers.at(i));
    f.window.copyUserNumber(9);
    QCOMPARE(QGuiApplication::clipboard()->text(), numbers.at(9));
}

QTEST_MAIN(TestHostileReport)
#include "tst_hostilereport.moc"
