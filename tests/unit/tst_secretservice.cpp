// SPDX-License-Identifier: GPL-3.0-or-later

// Whether a secret service is there is known at once, from the bus: a bus without one, a bus where one runs or can
// be started, and no bus at all. Every bus here is the test's own (dbus-daemon); the desktop's keyring is never
// touched.
#include "import/KeychainSecretStore.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestSecretService final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seenOnTheBus() {
        PrivateBus empty;
        QVERIFY2(!empty.address().isEmpty(), "dbus-daemon did not start");
        QDBusConnection bus = QDBusConnection::connectToBus(empty.address(), u"client"_s);
        QVERIFY(bus.isConnected());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!SecretService::secretServiceOn(bus));

        // A keychain store on that bus doesn't wait for a service that isn't there.
        KeychainSecretStore store(u"Marvolen工具 test, never written"_s,
                                  [&bus] { return SecretService::secretServiceOn(bus); });
        QCOMPARE(store.read(u"sa@127.0.0.1:1433"_s), std::nullopt);
        store.write(u"sa@127.0.0.1:1433"_s, u"not kept"_s);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        for (const QString& name : {u"org.freedesktop.secrets"_s, u"org.kde.kwalletd5"_s}) {
            QDBusConnection owner = QDBusConnection::connectToBus(empty.address(), u"owner"_s);
            QVERIFY(owner.registerService(name));
            QVERIFY2(SecretService::secretServiceOn(bus), qPrintable(name));
            QVERIFY(owner.unregisterService(name));
            QDBusConnection::disconnectFromBus(u"owner"_s);
            QVERIFY(!SecretService::secretServiceOn(bus));
        }
        QDBusConnection::disconnectFromBus(u"client"_s);
    }

    // A service the bus would start on the first call counts as there.
    void startableCounts() {
        PrivateBus startable({u"org.freedesktop.secrets"_s});
        QVERIFY2(!startable.address().isEmpty(), "dbus-daemon did not start");
        QDBusConnection bus = QDBusConnection::connectToBus(startable.address(), u"startable"_s);
        QVERIFY(SecretService::secretServiceOn(bus));
        QDBusConnection::disconnectFromBus(u"startable"_s);
    }

    void noBusNoService() {
        QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s);
        QVERIFY(!none.isConnected());
        QVERIFY(!SecretService::secretServiceOn(none));
        QDBusConnection::disconnectFromBus(u"none"_s);
    }

    // The memory store keeps what it was given, per key, for as long as it lives.
    void memoryStore() {
        MemorySecretStore store;
        QCOMPARE(store.read(u"a"_s), std::nullopt);
        store.write(u"a"_s, u"1"_s);
        store.write(u"b"_s, u"2"_s);
        store.write(u"a"_s, u"3"_s);
        QCOMPARE(store.read(u"a"_s), std::optional<QString>(u"3"_s));
        QCOMPARE(store.read(u"b"_s), std::optional<QString>(u"2"_s));
    }
};

QTEST_GUILESS_MAIN(TestSecretService)
#include "tst_secretservice.moc"
