// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/TlsOffer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace {
// The packet type in the header of what goes out; the server's answer carries 0x04 instead, as
// answerLength checks.
constexpr char prelogin = 0x12;
constexpr quint8 optionVersion = 0x00;
constexpr quint8 optionEncryption = 0x01;
constexpr quint8 optionEnd = 0xFF;
// These are the values of the ENCRYPTION option's byte. The request sends encryptOn, and
// readAnswer maps each value in a reply to an Answer.
constexpr quint8 encryptOff = 0x00;
constexpr quint8 encryptOn = 0x01;
constexpr quint8 encryptNotSupported = 0x02;
constexpr quint8 encryptRequired = 0x03;
// Each packet begins with eight header bytes: type, status, a two-byte big-endian total length,
// then four more.
constexpr int headerSize = 8;

QByteArray request() {
    // Options: VERSION (6 bytes), ENCRYPTION (1 byte), then the terminator; offsets count from the payload's start.
    QByteArray payload;
    const auto option = [&payload](quint8 token, quint16 offset, quint16 length) {
        payload.append(static_cast<char>(token));
        payload.append(static_cast<char>(offset >> 8)).append(static_cast<char>(offset & 0xFF));
        payload.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    };
    // Two option headers of five bytes each plus the one-byte terminator put the data at payload
    // offset 11. VERSION fills 11 to 16 and ENCRYPTION sits at 17.
    constexpr quint16 dataStart = 2 * 5 + 1;
    option(optionVersion, dataStart, 6);
    option(optionEncryption, dataStart + 6, 1);
    payload.append(static_cast<char>(optionEnd));
    payload.append(QByteArray(6, '\0'));
    payload.append(static_cast<char>(encryptOn));
    // The total length includes the header. The payload is 11 + 6 + 1 = 18 bytes, so the packet is
    // 8 + 18 = 26.
    const auto length = static_cast<quint16>(headerSize + payload.size());
    QByteArray packet;
    packet.append(prelogin).append('\x01'); // one packet, the last of its message
    packet.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    packet.append(QByteArray(4, '\0')); // channel, packet number, window
    return packet + payload;
}

// Appends reads until data holds at least wanted bytes, possibly more. It returns false once the
// shared deadline passes or a wait ends with nothing; each wait is at least 1 ms.
bool readAtLeast(QTcpSocket& socket, QByteArray& data, qsizetype wanted, const QDeadlineTimer& deadline) {
    while (data.size() < wanted) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        data += socket.readAll();
    }
    return true;
}
} // namespace

namespace TlsOffer {

int answerLength(QByteArrayView header) {
    // A tabular result (0x04) is how a server answers a PRELOGIN.
    if (header.size() < headerSize || header[0] != '\x04')
        return 0;
    // Bytes 2 and 3 hold the length. A length under 8 could not even hold its own header and is
    // refused as 0.
    const int length = qFromBigEndian<quint16>(header.data() + 2);
    return length < headerSize ? 0 : length;
}

Answer readAnswer(QByteArrayView packet) {
    const int length = answerLength(packet);
    if (length == 0 || packet.size() < length)
        return Answer::NoAnswer;
    // Only the first length bytes are looked at, so anything after the packet in the buffer is
    // ignored.
    const QByteArrayView payload = packet.sliced(headerSize, length - headerSize);
    // Option headers of five bytes (token, offset, length) up to the terminator; offsets count from the payload.
    for (qsizetype at = 0; at < payload.size() && static_cast<quint8>(payload[at]) != optionEnd; at += 5) {
        // An option header cut off by the end of the payload.
        if (at + 5 > payload.size())
            return Answer::NoAnswer;
        if (static_cast<quint8>(payload[at]) != optionEncryption)
            continue;
        const int offset = qFromBigEndian<quint16>(payload.data() + at + 1);
        const int size = qFromBigEndian<quint16>(payload.data() + at + 3);
        // The option's data must lie wholly inside the payload, and only its first byte is read.
        // For example, offset 17 with size 1 in an 18-byte payload passes, since 18 is not over
        // 18.
        if (size < 1 || offset + size > payload.size())
            return Answer::NoAnswer;
        switch (static_cast<quint8>(payload[offset])) {
        case encryptNotSupported:
            return Answer::NoTls;
        case encryptOff: // the login is encrypted, the rest not
        case encryptOn:
        case encryptRequired:
            return Answer::Tls;
        default:
            return Answer::NoAnswer;
        }
    }
    // No ENCRYPTION option came before the terminator or the end of the payload.
    return Answer::NoAnswer;
}

Answer ask(const QString& address, int port, int timeoutMs) {
    // The deadline starts before connecting, so time spent connecting also shortens the waits for
    // writing and reading.
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(address, static_cast<quint16>(port));
    if (!socket.waitForConnected(timeoutMs))
        return Answer::NoAnswer;
    socket.write(request());
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        return Answer::NoAnswer;
    QByteArray data;
    if (!readAtLeast(socket, data, headerSize, deadline))
        return Answer::NoAnswer;
    // The header is read first, then the whole packet its length names; a header that is no
    // PRELOGIN answer stops here.
    const int length = answerLength(data);
    if (length == 0 || !readAtLeast(socket, data, length, deadline))
        return Answer::NoAnswer;
    return readAnswer(data);
}

} // namespace TlsOffer
