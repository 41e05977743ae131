#include "import/TlsOffer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace {
constexpr char prelogin = 0x12;
constexpr quint8 optionVersion = 0x00;
constexpr quint8 optionEncryption = 0x01;
constexpr quint8 optionEnd = 0xFF;
constexpr quint8 encryptOn = 0x01;
constexpr quint8 encryptNotSupported = 0x02;
constexpr int headerSize = 8;

QByteArray request() {
    // Options: VERSION (6 bytes), ENCRYPTION (1 byte), then the terminator; offsets count from the payload's start.
    QByteArray payload;
    const auto option = [&payload](quint8 token, quint16 offset, quint16 length) {
        payload.append(static_cast<char>(token));
        payload.append(static_cast<char>(offset >> 8)).append(static_cast<char>(offset & 0xFF));
        payload.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    };
    constexpr quint16 dataStart = 2 * 5 + 1;
    option(optionVersion, dataStart, 6);
    option(optionEncryption, dataStart + 6, 1);
    payload.append(static_cast<char>(optionEnd));
    payload.append(QByteArray(6, '\0'));
    payload.append(static_cast<char>(encryptOn));
    const auto length = static_cast<quint16>(headerSize + payload.size());
    QByteArray packet;
    packet.append(prelogin).append('\x01'); // one packet, the last of its message
    packet.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    packet.append(QByteArray(4, '\0')); // channel, packet number, window
    return packet + payload;
}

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

Answer ask(const QString& address, int port, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(address, static_cast<quint16>(port));
    if (!socket.waitForConnected(timeoutMs))
        return Answer::NoAnswer;
    socket.write(request());
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        return Answer::NoAnswer;
    QByteArray data;
    if (!readAtLeast(socket, data, headerSize, deadline) || data.at(0) != static_cast<char>(0x04))
        return Answer::NoAnswer;
    const int length = qFromBigEndian<quint16>(data.constData() + 2);
    if (length < headerSize || !readAtLeast(socket, data, length, deadline))
        return Answer::NoAnswer;
    const QByteArray payload = data.mid(headerSize, length - headerSize);
    for (qsizetype at = 0; at + 5 <= payload.size() && static_cast<quint8>(payload.at(at)) != optionEnd; at += 5) {
        if (static_cast<quint8>(payload.at(at)) != optionEncryption)
            continue;
        const int offset = qFromBigEndian<quint16>(payload.constData() + at + 1);
        if (offset >= payload.size())
            return Answer::NoAnswer;
        return static_cast<quint8>(payload.at(offset)) == encryptNotSupported ? Answer::NoTls : Answer::Tls;
    }
    return Answer::NoAnswer;
}

} // namespace TlsOffer
