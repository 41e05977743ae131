// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaConnectionString.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace {
using Settings = AreaServerSettings;

struct Key {
    const char* name;    // as the driver spells it
    QString value;       // unquoted
    const char* setting; // which setting it comes from, for the refusal
};

// FreeTDS reads a braced value up to the first "}" that a ";" follows and knows no escape for it ("}}" stays "}}"),
// so a value can hold anything but "};" (and NUL, which ends the string).
bool freetdsCarries(const QString& value) {
    return !value.contains(QStringLiteral("};")) && !value.contains(QChar(0));
}
QString freetdsQuoted(const QString& value) {
    return QLatin1Char('{') + value + QLatin1Char('}');
}

// Microsoft's drivers follow the ODBC rule: a braced value doubles its "}". Only NUL can't be carried.
bool microsoftCarries(const QString& value) {
    return !value.contains(QChar(0));
}
QString microsoftQuoted(const QString& text) {
    QString value = text;
    return QLatin1Char('{') + value.replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
}

// A freetds.conf value runs to the end of its line; ";" and "#" start comments there.
bool confCarries(const QString& value) {
    for (const QChar c : value)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(';') || c == QLatin1Char('#') ||
            c == QChar(0))
            return false;
    return value == value.trimmed();
}

AreaConnectionString joined(const std::vector<Key>& keys, bool (*carries)(const QString&),
                            QString (*quoted)(const QString&)) {
    AreaConnectionString result;
    for (const Key& key : keys) {
        if (!carries(key.value)) {
            return {QString(), QString(), QLatin1String(key.setting)};
        }
        result.text += QLatin1String(key.name) + QLatin1Char('=') + quoted(key.value) + QLatin1Char(';');
    }
    return result;
}

QString freetdsEncryption(Settings::Encryption encryption) {
    return Settings::encryptionName(encryption); // FreeTDS's own words: off, request, require
}

AreaConnectionString freetds(const Settings& s, const QString& password) {
    // The driver name is the registered one; everything after it is ours. The string ends with ";" so that a
    // terminating NUL handed on by a driver manager never sticks to the last value.
    std::vector<Key> keys{{"DRIVER", Settings::driverName(s.driver), "driver"}};
    AreaConnectionString result;
    if (s.caFile.isEmpty()) {
        keys.insert(keys.end(), {{"SERVER", s.address, "address"},
                                 {"PORT", QString::number(s.port), "port"},
                                 {"TDS_Version", s.tdsVersion, "tdsVersion"},
                                 {"Encryption", freetdsEncryption(s.encryption), "encrypt"}});
    } else {
        // With SERVER= FreeTDS reads no freetds.conf, and the CA file and the host-name check are reachable only
        // from there: the connection names a section of a file of our own instead. A certificate to check means
        // TLS or nothing: with "request" a server without TLS would get the login unchecked and in the clear.
        for (const auto& [value, setting] : std::initializer_list<std::pair<QString, const char*>>{
                 {s.address, "address"}, {s.tdsVersion, "tdsVersion"}, {s.caFile, "caFile"}}) {
            if (!confCarries(value)) {
                result.refused = QLatin1String(setting);
                return result;
            }
        }
        result.freetdsConf = QLatin1Char('[') + AreaConnectionString::freetdsSection() + QStringLiteral("]\n") +
                             QStringLiteral("\thost = ") + s.address + QLatin1Char('\n') + QStringLiteral("\tport = ") +
                             QString::number(s.port) + QLatin1Char('\n') + QStringLiteral("\ttds version = ") +
                             s.tdsVersion + QLatin1Char('\n') + QStringLiteral("\tencryption = ") +
                             freetdsEncryption(Settings::Encryption::Require) + QLatin1Char('\n') +
                             QStringLiteral("\tca file = ") + s.caFile + QLatin1Char('\n') +
                             QStringLiteral("\tcheck certificate hostname = yes\n");
        keys.insert(keys.end(), {{"Servername", AreaConnectionString::freetdsSection(), "address"},
                                 {"Encryption", freetdsEncryption(Settings::Encryption::Require), "encrypt"}});
    }
    keys.insert(keys.end(), {{"DATABASE", s.database, "database"},
                             {"UID", s.login, "login"},
                             {"PWD", password, "password"},
                             {"ClientCharset", QStringLiteral("UTF-8"), "driver"}});
    const QString conf = result.freetdsConf;
    result = joined(keys, freetdsCarries, freetdsQuoted);
    result.freetdsConf = result.refused.isEmpty() ? conf : QString();
    return result;
}

AreaConnectionString microsoft(const Settings& s, const QString& password) {
    const bool v18 = s.driver == Settings::Driver::Microsoft18;
    // Driver 17 has no key for a certificate file: it would connect with nothing checked.
    if (!s.caFile.isEmpty() && !v18)
        return {QString(), QString(), QStringLiteral("caFile")};
    // "tcp:" keeps the driver from trying named pipes or shared memory; the port follows a comma.
    std::vector<Key> keys{
        {"Driver", Settings::driverName(s.driver), "driver"},
        {"Server", QStringLiteral("tcp:") + s.address + QLatin1Char(',') + QString::number(s.port), "address"},
        {"Database", s.database, "database"},
        {"UID", s.login, "login"},
        {"PWD", password, "password"}};
    if (!s.caFile.isEmpty() && v18) {
        // Driver 18 checks a certificate file only in strict mode (TDS 8, TLS before anything else), and then
        // compares the server's certificate with it; the host name is checked against the address.
        keys.insert(keys.end(), {{"Encrypt", QStringLiteral("strict"), "encrypt"},
                                 {"ServerCertificate", s.caFile, "caFile"},
                                 {"HostNameInCertificate", s.address, "address"}});
    } else {
        // Both drivers: "no" encrypts when the server insists (and, with a certificate, the login at least);
        // "yes" refuses a server without TLS. With no CA file nothing is verified, as with FreeTDS.
        keys.push_back({"Encrypt",
                        s.encryption == Settings::Encryption::Require ? QStringLiteral("yes") : QStringLiteral("no"),
                        "encrypt"});
        keys.push_back({"TrustServerCertificate", QStringLiteral("yes"), "caFile"});
    }
    return joined(keys, microsoftCarries, microsoftQuoted);
}
} // namespace

QString AreaConnectionString::freetdsSection() {
    return QStringLiteral("marvolen");
}

AreaConnectionString AreaConnectionString::build(const AreaServerSettings& settings, const QString& password) {
    if (settings.driver == Settings::Driver::FreeTds)
        return freetds(settings, password);
    return microsoft(settings, password);
}
