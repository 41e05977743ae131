#pragma once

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

} // namespace TlsOffer
