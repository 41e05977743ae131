#include "import/AreaServerSettings.h"

#include "common/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
} // namespace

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
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

std::optional<AreaServerSettings> AreaServerSettings::find(const QString& databasePath, QString* error) {
    const QString path = locate(databasePath);
    if (path.isEmpty()) {
        *error = Texts::areaSettingsNowhere(searchPaths(databasePath));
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
    return s;
}
