// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>

// What a SQL Server answers about encryption in its PRELOGIN, asked without logging in: a PRELOGIN goes out, the
// answer is read, the connection is closed. The ODBC drivers report "no TLS on the server", "certificate refused"
// and "no connection" alike, so this tells the operator which one it was; no login and no password is ever sent.
namespace TlsOffer {

enum class Answer {
    NoAnswer, // nothing that reads as a PRELOGIN answer within the time
    NoTls,    // the server encrypts nothing (ENCRYPT_NOT_SUP)
    Tls,      // the server can encrypt, or insists on it
};

Answer ask(const QString& address, int port, int timeoutMs);

// How many bytes the server's answer has in all, read from its first eight (the packet header); 0 when they are
// no PRELOGIN answer. What a server sends is outside text: both are pure functions of the bytes, and fuzzed.
int answerLength(QByteArrayView header);
// The server's word on encryption in its whole answer packet (header included); NoAnswer for anything else.
Answer readAnswer(QByteArrayView packet);

} // namespace TlsOffer
