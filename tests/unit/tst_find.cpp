// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer on a real database file: what matches, the order of the search and its wrap-round, and a file
// changed between two finds.
#include "store/LocalStore.h"
#include "store/UserWriter.h"
#include "support/FileChecks.h"
#include "support/StoreFile.h"
#include "view/CustomerFinder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Position in id order: user number, name, asset number, address (the longitude and latitude are never searched).
const QList<QStringList> users{
    {u"0300000001"_s, u"张三"_s, u"ZC-Abc"_s, u"湛江市人民路1号"_s},
    {u"0300000002"_s, u"O'Neil"_s, u"ZC-002"_s, u"霞山区100%_路"_s},
    {u"0300000003"_s, u"李四"_s, u"zc-xyz"_s, u"赤坎区中山路３号"_s},
    {u"AB-77"_s, u"王五"_s, u"ＺＣ１２３"_s, u"麻章区"_s},
    {u"0300000005"_s, u"赵六"_s, u"ZC-005"_s, u"湛江市人民路5号"_s},
};

} // namespace

class TestFind : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"configthis.mdb"_s);
        LocalStore store(m_path);
        UserWriter writer(store);
        for (const QStringList& u : users)
            QVERIFY(writer.write(UserWrite{u[0], u[1], u[2], u"110.1"_s, u"21.2"_s, u[3], {}}));
        QVERIFY(writer.finish());
    }

    void matching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("after");
        QTest::addColumn<qsizetype>("found"); // -1: no match
        QTest::newRow("user number") << u"0300000003"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("part of a name") << u"四"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("asset number, Latin case ignored") << u"zc-ABC"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("address") << u"人民路"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("half-width digits find full-width ones") << u"中山路3"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("full-width text finds half-width") << u"ＺＣ－００５"_s << qsizetype(-1) << qsizetype(4);
        QTest::newRow("full-width letters and digits") << u"ｚｃ-００５"_s << qsizetype(-1) << qsizetype(4);
        QTest::newRow("full-width stored, half-width typed") << u"zc12"_s << qsizetype(-1) << qsizetype(3);
        QTest::newRow("apostrophe") << u"O'n"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("percent and underscore are literal") << u"100%_"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("a lone percent") << u"%"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("an underscore matches no other character") << u"ZC_0"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("no text runs from one field into the next") << u"0001张"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("longitude is not searched") << u"110.1"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("nothing") << u"不存在"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("empty text") << QString() << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("after the highlighted user") << u"人民路"_s << qsizetype(0) << qsizetype(4);
        QTest::newRow("round to the first") << u"人民路"_s << qsizetype(4) << qsizetype(0);
        QTest::newRow("the highlighted user itself comes last") << u"王五"_s << qsizetype(3) << qsizetype(3);
        QTest::newRow("after the last user") << u"张三"_s << qsizetype(4) << qsizetype(0);
    }
    void matching() {
        QFETCH(QString, text);
        QFETCH(qsizetype, after);
        QFETCH(qsizetype, found);
        CustomerFinder finder(m_path);
        const CustomerFinder::Result result = finder.findNext(text, after);
        QCOMPARE(result.storeFailure, QString());
        QCOMPARE(result.position.value_or(-1), found);
    }

    // A finder keeps what it read while the file is unchanged, and reads it again once another program (or this
    // one) has changed it.
    void changedFileIsReadAgain() {
        CustomerFinder finder(m_path);
        QVERIFY(!finder.findNext(u"新来的"_s, -1).position);
        QVERIFY(StoreFile::execOn(m_path, "INSERT INTO allusers (userid, username) VALUES ('0300000009', '新来的')"));
        QCOMPARE(finder.findNext(u"新来的"_s, -1).position.value_or(-1), qsizetype(5));
        QVERIFY(StoreFile::execOn(m_path, "DELETE FROM allusers WHERE userid = '0300000009'"));
        QVERIFY(!finder.findNext(u"新来的"_s, -1).position);
    }

    void unusableFileIsReported() {
        const QString path = m_dir.filePath(u"damaged.mdb"_s);
        FileChecks::writeFile(path, QByteArray("not a database at all, only text. ").repeated(100));
        CustomerFinder finder(path);
        const CustomerFinder::Result result = finder.findNext(u"x"_s, -1);
        QVERIFY(!result.position);
        QCOMPARE(result.storeFailure, Store::failureMessage(StoreFailure::Damaged));
    }
};

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
