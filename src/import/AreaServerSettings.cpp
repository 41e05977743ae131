// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServerSettings.h"

#include "common/Texts.h"
#include "import/AreaSettingsFile.h"
#include "store/DataFolder.h"
#include "store/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace {
using Values = AreaSettingsFile::Values;

// The keys of [server], spelt as the README and --help spell them; the file may write them in any letter case.
const QStringList& keys() {
    static const QStringList all{QStringLiteral("address"),      QStringLiteral("port"),
                                 QStringLiteral("database"),     QStringLiteral("login"),
                                 QStringLiteral("loginTimeout"), QStringLiteral("queryTimeout"),
                                 QStringLiteral("driver"),       QStringLiteral("tdsVersion"),
                                 QStringLiteral("encrypt"),      QStringLiteral("caFile")};
    return all;
}

// Anything larger is no settings file an administrator wrote.
constexpr qint64 largestFile = 64 * 1024;

// A whole number in [low, high], the fallback when the key is not there; an empty value is no number.
std::optional<int> readInt(const Values& values, const QString& key, int fallback, int low, int high,
                           const QString& path, QString* error) {
    if (!values.contains(key))
        return fallback;
    const QString text = values.value(key).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    // Digits only: toInt() would also take a sign.
    const bool digits = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!ok || !digits || value < low || value > high) {
        *error = Texts::areaSettingsBadNumber(path, key, values.value(key), low, high);
        return std::nullopt;
    }
    return value;
}

// The one of `names` that the value gives in any letter case, spelt as `names` spells it; the fallback when the key
// is not there. An empty value is none of them (an "encrypt=" left half-written must not mean the default).
std::optional<QString> readName(const Values& values, const QString& key, const QString& fallback,
                                const QStringList& names, const QString& path, QString* error) {
    if (!values.contains(key))
        return fallback;
    const QString value = values.value(key).trimmed();
    for (const QString& name : names)
        if (value.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    *error = Texts::areaSettingsBadChoice(path, key, values.value(key), names.join(QStringLiteral("、")));
    return std::nullopt;
}

template <typename Choice, size_t n>
std::optional<Choice> readChoice(const Values& values, const QString& key, Choice fallback,
                                 const std::array<Choice, n>& choices, QString (*nameOf)(Choice), const QString& path,
                                 QString* error) {
    QStringList names;
    for (const Choice choice : choices)
        names << nameOf(choice);
    const auto name = readName(values, key, nameOf(fallback), names, path, error);
    if (!name)
        return std::nullopt;
    return choices[static_cast<size_t>(names.indexOf(*name))];
}

constexpr std::array drivers{AreaServerSettings::Driver::FreeTds, AreaServerSettings::Driver::Microsoft17,
                             AreaServerSettings::Driver::Microsoft18};
constexpr std::array encryptions{AreaServerSettings::Encryption::Off, AreaServerSettings::Encryption::Request,
                                 AreaServerSettings::Encryption::Require};
// The versions FreeTDS is told, one spelling each: its aliases ("70", "8.0" …) are refused, so that a value means
// one thing to everyone who reads the file.
const QStringList& tdsVersions() {
    static const QStringList all{QStringLiteral("4.2"), QStringLiteral("5.0"), QStringLiteral("7.0"),
                                 QStringLiteral("7.1"), QStringLiteral("7.2"), QStringLiteral("7.3"),
                                 QStringLiteral("7.4"), QStringLiteral("auto")};
    return all;
}
// The versions that open with PRELOGIN, where TLS is agreed on before the login. With the others (4.2, 5.0 and 7.0)
// FreeTDS sends the login, password and all, in the clear whatever it was told about encryption.
bool sendsPrelogin(const QString& version) {
    return version == QLatin1String("7.1") || version == QLatin1String("7.2") || version == QLatin1String("7.3") ||
           version == QLatin1String("7.4") || version == QLatin1String("auto");
}
} // namespace

QString AreaServerSettings::driverName(Driver driver) {
    switch (driver) {
    case Driver::Microsoft17:
        return QStringLiteral("ODBC Driver 17 for SQL Server");
    case Driver::Microsoft18:
        return QStringLiteral("ODBC Driver 18 for SQL Server");
    case Driver::FreeTds:
        break;
    }
    return QStringLiteral("FreeTDS");
}

QString AreaServerSettings::encryptionName(Encryption encryption) {
    switch (encryption) {
    case Encryption::Off:
        return QStringLiteral("off");
    case Encryption::Require:
        return QStringLiteral("require");
    case Encryption::Request:
        break;
    }
    return QStringLiteral("request");
}

QString AreaServerSettings::account() const {
    return login + QLatin1Char('@') + address + QLatin1Char(':') + QString::number(port);
}

QString AreaServerSettings::fileName() {
    return QStringLiteral("areaserver.ini");
}

QString AreaServerSettings::pathBeside(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(fileName());
}

QStringList AreaServerSettings::searchPaths(const QString& databasePath) {
    QStringList paths{pathBeside(databasePath)};
    const QStringList systemFolders = DataFolder::systemConfigFolders();
    for (const QString& folder : systemFolders)
        paths << QDir(folder).filePath(QStringLiteral("marvolen/") + fileName());
    return paths;
}

QString AreaServerSettings::locate(const QString& databasePath) {
    const QStringList paths = searchPaths(databasePath);
    for (const QString& path : paths)
        if (FileTrust::examine(path, FileTrust::Kind::Settings).verdict == FileTrust::Verdict::Trusted)
            return path;
    return {};
}

std::optional<AreaServerSettings> AreaServerSettings::find(const QString& databasePath, QString* error) {
    const QString path = locate(databasePath);
    if (path.isEmpty()) {
        // A file passed over is named with the reason: "not found" would send the administrator looking for it.
        const QStringList paths = searchPaths(databasePath);
        for (const QString& candidate : paths) {
            const FileTrust::Finding finding = FileTrust::examine(candidate, FileTrust::Kind::Settings);
            if (finding.verdict != FileTrust::Verdict::Missing) {
                *error = Texts::areaSettingsPassedOver(candidate, FileTrust::reason(finding));
                return std::nullopt;
            }
        }
        *error = Texts::areaSettingsNowhere(paths);
        return std::nullopt;
    }
    return load(path, error);
}

std::optional<AreaServerSettings> AreaServerSettings::load(const QString& iniPath, QString* error) {
    QFile file(iniPath);
    if (!QFileInfo(iniPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = Texts::areaSettingsMissing(iniPath);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile || file.error() != QFileDevice::NoError) {
        *error = Texts::areaSettingsUnreadable(iniPath);
        return std::nullopt;
    }
    return parse(bytes, iniPath, error);
}

std::optional<AreaServerSettings> AreaServerSettings::parse(QByteArrayView text, const QString& iniPath,
                                                            QString* error) {
    const auto values = AreaSettingsFile::read(text, iniPath, keys(), error);
    if (!values)
        return std::nullopt;
    const auto fail = [error](const QString& message) {
        *error = message;
        return std::nullopt;
    };
    AreaServerSettings s;
    s.address = values->value(QStringLiteral("address")).trimmed();
    if (s.address.isEmpty())
        return fail(Texts::areaSettingsNoAddress(iniPath));
    // An empty database or login is the default's (an empty one could never log in).
    const auto textOr = [&values](const QString& key, const QString& fallback) {
        const QString value = values->value(key).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    s.database = textOr(QStringLiteral("database"), s.database);
    s.login = textOr(QStringLiteral("login"), s.login);

    const auto port = readInt(*values, QStringLiteral("port"), s.port, 1, 65535, iniPath, error);
    if (!port)
        return std::nullopt;
    const auto loginTimeout =
        readInt(*values, QStringLiteral("loginTimeout"), s.loginTimeoutSeconds, 1, 600, iniPath, error);
    if (!loginTimeout)
        return std::nullopt;
    const auto queryTimeout =
        readInt(*values, QStringLiteral("queryTimeout"), s.queryTimeoutSeconds, 1, 3600, iniPath, error);
    if (!queryTimeout)
        return std::nullopt;
    s.port = *port;
    s.loginTimeoutSeconds = *loginTimeout;
    s.queryTimeoutSeconds = *queryTimeout;

    const auto driver = readChoice(*values, QStringLiteral("driver"), s.driver, drivers,
                                   &AreaServerSettings::driverName, iniPath, error);
    if (!driver)
        return std::nullopt;
    s.driver = *driver;
    const auto encryption = readChoice(*values, QStringLiteral("encrypt"), s.encryption, encryptions,
                                       &AreaServerSettings::encryptionName, iniPath, error);
    if (!encryption)
        return std::nullopt;
    s.encryption = *encryption;
    const auto version = readName(*values, QStringLiteral("tdsVersion"), s.tdsVersion, tdsVersions(), iniPath, error);
    if (!version)
        return std::nullopt;
    s.tdsVersion = *version;

    const QString caFile = values->value(QStringLiteral("caFile")).trimmed();
    // Microsoft's drivers choose their TDS version themselves and always start with PRELOGIN.
    if (s.driver == Driver::FreeTds && !sendsPrelogin(s.tdsVersion)) {
        if (s.encryption == Encryption::Require)
            return fail(Texts::areaSettingsTlsNeedsPrelogin(iniPath, QStringLiteral("encrypt=require"), s.tdsVersion));
        if (!caFile.isEmpty())
            return fail(Texts::areaSettingsTlsNeedsPrelogin(iniPath, QStringLiteral("caFile"), s.tdsVersion));
    }
    if (!caFile.isEmpty()) {
        // A relative name is taken from the folder of the settings file that gives it.
        const QFileInfo ca(QFileInfo(iniPath).absoluteDir(), caFile);
        if (!ca.isFile() || !ca.isReadable())
            return fail(Texts::areaSettingsNoCaFile(iniPath, ca.absoluteFilePath()));
        if (s.encryption == Encryption::Off)
            return fail(Texts::areaSettingsCaWithoutTls(iniPath));
        // Driver 17 knows no key for a certificate file: it would connect unchecked.
        if (s.driver == Driver::Microsoft17)
            return fail(Texts::areaSettingsCaNotForDriver17(iniPath));
        s.caFile = ca.absoluteFilePath();
    }
    return s;
}
