// SPDX-License-Identifier: GPL-3.0-or-later

// A secret store that answers when the scenario says so, never by the clock.
//   fake_secret_service <bus address>
// It takes the names the desktop's secret stores go by on that bus and prints "READY". Every call it receives is
// printed as "CALL <interface>.<member>" and held unanswered. A line "ANSWER" on its standard input refuses every
// held call, and every later one at once, with the error a store gives that holds no such password.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const storeNames[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                  "org.kde.kwalletd"};

class HeldCalls final : public QDBusVirtualObject {
public:
    explicit HeldCalls(const QDBusConnection& bus)
        : m_bus(bus) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::printf("CALL %s.%s\n", qPrintable(message.interface()), qPrintable(message.member()));
        std::fflush(stdout);
        message.setDelayedReply(true);
        if (m_answering)
            refuse(message);
        else
            m_held << message;
        return true;
    }

    void answerAll() {
        m_answering = true;
        for (const QDBusMessage& message : std::as_const(m_held))
            refuse(message);
        m_held.clear();
    }

private:
    void refuse(const QDBusMessage& message) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                            QStringLiteral("no such password")));
    }

    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
    bool m_answering = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_secret_service <bus address>\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("store"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no bus at %s\n", argv[1]);
        return 1;
    }
    HeldCalls calls(bus);
    if (!bus.registerVirtualObject(QStringLiteral("/"), &calls, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "could not serve the object paths\n");
        return 1;
    }
    for (const char* name : storeNames)
        if (!bus.registerService(QLatin1String(name))) {
            std::fprintf(stderr, "could not take %s\n", name);
            return 1;
        }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray line;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) { // the scenario is gone
            QCoreApplication::quit();
            return;
        }
        line.append(buffer, got);
        qsizetype end;
        while ((end = line.indexOf('\n')) >= 0) {
            if (line.first(end).trimmed() == "ANSWER")
                calls.answerAll();
            line.remove(0, end + 1);
        }
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
