// SPDX-License-Identifier: GPL-3.0-or-later

// What a server's PRELOGIN answer says about encryption: the bytes read by themselves, and the same bytes served by a
// loopback listener to the real question over a socket.
#include "import/TlsOffer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

using Answer = TlsOffer::Answer;
Q_DECLARE_METATYPE(TlsOffer::Answer)

namespace {
struct Option {
    quint8 token;
    QByteArray data;
    int lengthShown = -1; // the length written in the option header, when it is not the data's
};

// Whether the loopback peer at port `to` has read everything sent to it from port `from`: nothing left in our send
// queue nor in its receive queue, as the kernel's table of IPv4 connections shows them. Where there is no such table
// it can't be told, and the answer is yes.
bool readByPeer(quint16 from, quint16 to) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    const QByteArray loopback = QByteArrayLiteral("0100007F:");
    const auto end = [&loopback](quint16 port) -> QByteArray {
        return loopback + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    };
    bool sent = false;
    bool read = false;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> queues = fields[4].split(':'); // tx_queue:rx_queue
        if (queues.size() != 2)
            continue;
        if (fields[1] == end(from) && fields[2] == end(to))
            sent = queues[0].toUInt(nullptr, 16) == 0;
        else if (fields[1] == end(to) && fields[2] == end(from))
            read = queues[1].toUInt(nullptr, 16) == 0;
    }
    return sent && read;
}

// A PRELOGIN answer packet with these options, their data behind the terminator as servers lay it out.
QByteArray answer(const QList<Option>& options, char type = '\x04') {
    QByteArray table, data;
    const int dataStart = static_cast<int>(options.size()) * 5 + 1;
    for (const Option& o : options) {
        const int offset = dataStart + static_cast<int>(data.size());
        const int length = o.lengthShown >= 0 ? o.lengthShown : static_cast<int>(o.data.size());
        table += char(o.token);
        table += char(offset >> 8);
        table += char(offset & 0xFF);
        table += char(length >> 8);
        table += char(length & 0xFF);
        data += o.data;
    }
    const QByteArray payload = table + '\xFF' + data;
    const int length = 8 + static_cast<int>(payload.size());
    QByteArray packet;
    packet += type;
    packet += '\x01';
    packet += char(length >> 8);
    packet += char(length & 0xFF);
    packet += QByteArray(4, '\0');
    return packet + payload;
}

const QByteArray version("\x10\x00\x07\xD0\x00\x00", 6);

QByteArray encryption(char value) {
    return answer({{0x00, version}, {0x01, QByteArray(1, value)}});
}
} // namespace

class TestTlsOffer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Answer>("expected");
        QTest::newRow("no TLS on the server") << encryption('\x02') << Answer::NoTls;
        QTest::newRow("TLS on") << encryption('\x01') << Answer::Tls;
        QTest::newRow("TLS required") << encryption('\x03') << Answer::Tls;
        QTest::newRow("TLS for the login only") << encryption('\x00') << Answer::Tls;
        QTest::newRow("encryption option alone") << answer({{0x01, QByteArray(1, '\x02')}}) << Answer::NoTls;
        QTest::newRow("an encryption value no server sends") << encryption('\x07') << Answer::NoAnswer;
        // The option's data is empty: the byte its offset points to belongs to the version.
        QByteArray empty = answer({{0x00, version}, {0x01, QByteArray(), 0}});
        empty[8 + 5 + 1] = empty[8 + 1];
        empty[8 + 5 + 2] = empty[8 + 2];
        QTest::newRow("an empty encryption option") << empty << Answer::NoAnswer;
        QTest::newRow("option data beyond the packet")
            << answer({{0x00, version}, {0x01, QByteArray(1, '\x01'), 9}}) << Answer::NoAnswer;
        QTest::newRow("no encryption option") << answer({{0x00, version}}) << Answer::NoAnswer;
        QTest::newRow("another kind of packet") << answer({{0x01, QByteArray(1, '\x01')}}, '\x12') << Answer::NoAnswer;
        QByteArray shortLength = encryption('\x01');
        shortLength[2] = 0;
        shortLength[3] = 7;
        QTest::newRow("length shorter than the header") << shortLength << Answer::NoAnswer;
        QByteArray cut = encryption('\x01');
        cut.truncate(8 + 3);
        cut[2] = 0;
        cut[3] = 8 + 3;
        QTest::newRow("option table cut short") << cut << Answer::NoAnswer;
        QTest::newRow("nothing but a header") << QByteArray("\x04\x01\x00\x08\x00\x00\x00\x00", 8) << Answer::NoAnswer;
    }

    void answers() {
        QFETCH(QByteArray, bytes);
        QFETCH(Answer, expected);
        QCOMPARE(TlsOffer::readAnswer(bytes), expected);

        // The same bytes from a server that answers the real question, then waits for the asker to hang up.
        std::promise<quint16> listening;
        std::atomic<bool> inTwoPieces = false;
        std::jthread serving([&listening, &inTwoPieces, bytes] {
            QTcpServer server;
            listening.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0);
            if (!server.waitForNewConnection(5000))
                return;
            QTcpSocket* socket = server.nextPendingConnection();
            socket->waitForReadyRead(5000);
            socket->readAll();
            // In two pieces: the asker must put the packet together from what arrives.
            const qsizetype first = qMin<qsizetype>(5, bytes.size());
            socket->write(bytes.first(first));
            socket->waitForBytesWritten(5000);
            // The second piece only once the asker has read the first, so that the two never arrive as one.
            QDeadlineTimer deadline(5000);
            while (!readByPeer(server.serverPort(), socket->peerPort()) && !deadline.hasExpired())
                QThread::msleep(1);
            inTwoPieces = !deadline.hasExpired();
            socket->write(bytes.sliced(first));
            socket->waitForBytesWritten(5000);
            socket->waitForDisconnected(5000);
        });
        const quint16 port = listening.get_future().get();
        QVERIFY(port != 0);
        const Answer asked = TlsOffer::ask(QStringLiteral("127.0.0.1"), port, 3000);
        serving.join();
        QVERIFY2(inTwoPieces, "the asker did not read the first piece by itself");
        QCOMPARE(asked, expected);
    }
};

QTEST_GUILESS_MAIN(TestTlsOffer)
#include "tst_tlsoffer.moc"
