#pragma once

#include <QString>
#include <optional>

// Where the area server is and how long to wait for it. An administrator places areaserver.ini beside the
// database; the operator never sees or changes it. The password is not part of it (see AreaPassword).
struct AreaServerSettings {
    QString address;
    int port = 1433;
    QString database = QStringLiteral("Tollamy");
    QString login = QStringLiteral("sa");
    QString tdsVersion = QStringLiteral("7.4");
    int loginTimeoutSeconds = 5;
    int queryTimeoutSeconds = 30;

    static QString fileName();
    // areaserver.ini in the folder that holds the database file.
    static QString pathBeside(const QString& databasePath);

    // The settings, or nothing with `error` set to the operator's message.
    static std::optional<AreaServerSettings> load(const QString& iniPath, QString* error);
};
