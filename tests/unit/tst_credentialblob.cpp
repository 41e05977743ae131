// SPDX-License-Identifier: GPL-3.0-or-later

// The layout of the password in a Windows credential, checked on any system: UTF-16 little-endian code units, no
// terminator, within the Credential Manager's blob limit; a blob that can't be such text gives no password at all.
#include "import/CredentialBlob.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestCredentialBlob final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ascii") << u"sa"_s << QByteArray("s\0a\0", 4);
        QTest::newRow("chinese") << u"密码"_s << QByteArray("\xc6\x5b\x01\x78", 4);
        // Outside the basic plane: a surrogate pair, kept as two code units.
        QTest::newRow("surrogates") << u"\U00020000"_s << QByteArray("\x40\xd8\x00\xdc", 4);
    }
    void layout() {
        QFETCH(QString, secret);
        QFETCH(QByteArray, blob);
        QCOMPARE(CredentialBlob::fromSecret(secret), std::optional<QByteArray>(blob));
        QCOMPARE(CredentialBlob::toSecret(blob), std::optional<QString>(secret));
    }

    // The longest secret a credential takes goes in and comes back whole; one code unit more is not kept, rather
    // than kept cut short (a shortened password would be refused by the server with no word why).
    void limit() {
        const QString longest(CredentialBlob::largestBlob / 2, u'密');
        const auto blob = CredentialBlob::fromSecret(longest);
        QVERIFY(blob);
        QCOMPARE(blob->size(), CredentialBlob::largestBlob);
        QCOMPARE(CredentialBlob::toSecret(*blob), std::optional<QString>(longest));
        QCOMPARE(CredentialBlob::fromSecret(longest + u'x'), std::nullopt);
    }

    // A blob written by something else, which can't be this layout, gives no password rather than a wrong one.
    void foreignBlobs_data() {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("odd length") << QByteArray("abc");
        QTest::newRow("one byte") << QByteArray("a");
        QTest::newRow("over the limit") << QByteArray(CredentialBlob::largestBlob + 2, 'a');
    }
    void foreignBlobs() {
        QFETCH(QByteArray, blob);
        QCOMPARE(CredentialBlob::toSecret(blob), std::nullopt);
    }

    void targetName() {
        QCOMPARE(CredentialBlob::targetName(u"Marvolen工具 area server"_s, u"sa@10.0.0.5:1433"_s),
                 u"Marvolen工具 area server/sa@10.0.0.5:1433"_s);
    }
};

QTEST_GUILESS_MAIN(TestCredentialBlob)
#include "tst_credentialblob.moc"
