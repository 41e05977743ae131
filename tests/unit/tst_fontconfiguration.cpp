// SPDX-License-Identifier: GPL-3.0-or-later

// When the font configuration is read ahead of the window: at once, or only once the application object exists where
// a platform plugin is still to take a variable out of the environment; once in any case, and finished before the
// reader is gone.
#include "platform/FontConfiguration.h"

#include <QTest>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> readings{0};
std::atomic<bool> finished{false};

// Slow enough that a wait which doesn't wait is seen.
void countedReading() {
    ++readings;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
}

} // namespace

class TestFontConfiguration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        readings = 0;
        finished = false;
        qunsetenv("DESKTOP_STARTUP_ID");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    void cleanup() { init(); }

    void startsWhenTheEnvironmentStays_data() {
        QTest::addColumn<QByteArray>("variable"); // taken out of the environment by a platform plugin; empty: none
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("nothing to take out") << QByteArray() << true;
        QTest::newRow("X11 start-up notification") << QByteArray("DESKTOP_STARTUP_ID") << false;
        QTest::newRow("Wayland activation token") << QByteArray("XDG_ACTIVATION_TOKEN") << false;
    }
    void startsWhenTheEnvironmentStays() {
        QFETCH(QByteArray, variable);
        QFETCH(bool, atOnce);
        if (!variable.isEmpty())
            qputenv(variable.constData(), "marvolen-1_TIME42");
        FontConfigurationReader reader(countedReading);
        // Without a reading under way wait() returns at once: nothing has been read before start().
        reader.wait();
        QCOMPARE(readings.load(), atOnce ? 1 : 0);
        QCOMPARE(finished.load(), atOnce);
        // After the application object: started now if it wasn't, never a second time.
        reader.start();
        reader.wait();
        reader.start();
        reader.wait();
        QCOMPARE(readings.load(), 1);
        QVERIFY(finished.load());
    }

    // Gone while still reading (the program ends before it builds its window): the reading is waited for.
    void endsOnlyAfterTheReading() {
        {
            FontConfigurationReader reader(countedReading);
            reader.start();
        }
        QCOMPARE(readings.load(), 1);
        QVERIFY(finished.load());
    }

    // Where Qt reads no configuration of the desktop's there is nothing to start.
    void nothingToRead() {
        FontConfigurationReader reader(nullptr);
        reader.start();
        reader.wait();
        QCOMPARE(readings.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFontConfiguration)
#include "tst_fontconfiguration.moc"
