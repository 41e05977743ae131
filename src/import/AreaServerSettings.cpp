#include "import/AreaServerSettings.h"

#include "common/Texts.h"
#include "store/FileTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <array>

namespace {
// A number of the file, or nothing when it is there but no whole number in [low, high].
std::optional<int> readInt(const QSettings& ini, const QString& key, int fallback, int low, int high) {
    if (!ini.contains(key))
        return fallback;
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

template <typename Choice, size_t n>
std::optional<Choice> readChoice(const QSettings& ini, const QString& key, Choice fallback,
                                 const std::array<Choice, n>& choices, QString (*nameOf)(Choice)) {
    const QString value = ini.value(key).toString().trimmed();
    if (value.isEmpty())
        return fallback;
    for (const Choice choice : choices)
        if (value.compare(nameOf(choice), Qt::CaseInsensitive) == 0)
            return choice;
    return std::nullopt;
}

template <typename Choice, size_t n> QString namesOf(const std::array<Choice, n>& choices, QString (*nameOf)(Choice)) {
    QStringList names;
    for (const Choice choice : choices)
        names << nameOf(choice);
    return names.join(QStringLiteral("、"));
}

constexpr std::array drivers{AreaServerSettings::Driver::FreeTds, AreaServerSettings::Driver::Microsoft17,
                             AreaServerSettings::Driver::Microsoft18};
constexpr std::array encryptions{AreaServerSettings::Encryption::Off, AreaServerSettings::Encryption::Request,
                                 AreaServerSettings::Encryption::Require};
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
    // The operator's own configuration folder comes first in Qt's list; only the system-wide ones are the
    // administrator's.
    QStringList systemFolders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    systemFolders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& folder : std::as_const(systemFolders))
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
    const QFileInfo info(iniPath);
    if (!info.isFile() || !info.isReadable()) {
        *error = Texts::areaSettingsMissing(iniPath);
        return std::nullopt;
    }
    const QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = Texts::areaSettingsUnreadable(iniPath);
        return std::nullopt;
    }
    AreaServerSettings s;
    s.address = ini.value(QStringLiteral("server/address")).toString().trimmed();
    if (s.address.isEmpty()) {
        *error = Texts::areaSettingsNoAddress(iniPath);
        return std::nullopt;
    }
    const auto text = [&ini](const char* key, const QString& fallback) {
        const QString value = ini.value(QLatin1String(key)).toString().trimmed();
        return value.isEmpty() ? fallback : value;
    };
    s.database = text("server/database", s.database);
    s.login = text("server/login", s.login);
    s.tdsVersion = text("server/tdsVersion", s.tdsVersion);
    const auto port = readInt(ini, QStringLiteral("server/port"), s.port, 1, 65535);
    const auto loginTimeout = readInt(ini, QStringLiteral("server/loginTimeout"), s.loginTimeoutSeconds, 1, 600);
    const auto queryTimeout = readInt(ini, QStringLiteral("server/queryTimeout"), s.queryTimeoutSeconds, 1, 3600);
    if (!port || !loginTimeout || !queryTimeout) {
        *error = Texts::areaSettingsBadNumber(iniPath);
        return std::nullopt;
    }
    s.port = *port;
    s.loginTimeoutSeconds = *loginTimeout;
    s.queryTimeoutSeconds = *queryTimeout;

    const QString driverKey = QStringLiteral("server/driver");
    const auto driver = readChoice(ini, driverKey, s.driver, drivers, &AreaServerSettings::driverName);
    if (!driver) {
        *error = Texts::areaSettingsBadChoice(iniPath, QStringLiteral("driver"), ini.value(driverKey).toString(),
                                              namesOf(drivers, &AreaServerSettings::driverName));
        return std::nullopt;
    }
    s.driver = *driver;
    const QString encryptKey = QStringLiteral("server/encrypt");
    const auto encryption = readChoice(ini, encryptKey, s.encryption, encryptions, &AreaServerSettings::encryptionName);
    if (!encryption) {
        *error = Texts::areaSettingsBadChoice(iniPath, QStringLiteral("encrypt"), ini.value(encryptKey).toString(),
                                              namesOf(encryptions, &AreaServerSettings::encryptionName));
        return std::nullopt;
    }
    s.encryption = *encryption;
    // TDS 7.0 has no PRELOGIN, so FreeTDS would send the password in the clear whatever it was told.
    if (s.encryption == Encryption::Require && s.driver == Driver::FreeTds &&
        (s.tdsVersion == QStringLiteral("7.0") || s.tdsVersion == QStringLiteral("70"))) {
        *error = Texts::areaSettingsRequireOldTds(iniPath);
        return std::nullopt;
    }

    const QString caFile = ini.value(QStringLiteral("server/caFile")).toString().trimmed();
    if (!caFile.isEmpty()) {
        // A relative name is taken from the folder of the settings file that gives it.
        const QFileInfo ca(info.absoluteDir(), caFile);
        if (!ca.isFile() || !ca.isReadable()) {
            *error = Texts::areaSettingsNoCaFile(iniPath, ca.absoluteFilePath());
            return std::nullopt;
        }
        if (s.encryption == Encryption::Off) {
            *error = Texts::areaSettingsCaWithoutTls(iniPath);
            return std::nullopt;
        }
        // Driver 17 knows no key for a certificate file: it would connect unchecked.
        if (s.driver == Driver::Microsoft17) {
            *error = Texts::areaSettingsCaNotForDriver17(iniPath);
            return std::nullopt;
        }
        s.caFile = ca.absoluteFilePath();
    }
    return s;
}
