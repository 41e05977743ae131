// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// Where the area server is, which ODBC driver speaks to it, how the connection is protected and how long to wait
// for it. An administrator places areaserver.ini beside the database, or once per machine in the system-wide
// configuration folder (/etc/xdg/marvolen/, on Windows %PROGRAMDATA%\marvolen\); the operator never sees or changes
// it. The password is not part of it (see AreaPassword).
struct AreaServerSettings {
    // The ODBC drivers we build a connection string for, each under the name its installer registers.
    enum class Driver { FreeTds, Microsoft17, Microsoft18 };
    // off: no TLS. request: TLS when the server offers it. require: TLS or no login at all.
    enum class Encryption { Off, Request, Require };

    QString address;
    int port = 1433;
    QString database = QStringLiteral("Tollamy");
    QString login = QStringLiteral("sa");
    QString tdsVersion =
        QStringLiteral("7.4"); // FreeTDS only (4.2 … 7.4, auto); the Microsoft drivers choose their own
    int loginTimeoutSeconds = 5;
    int queryTimeoutSeconds = 30;
    Driver driver = Driver::FreeTds;
    Encryption encryption = Encryption::Request;
    QString caFile; // absolute; when set the server's certificate must be signed by it (and name the address)

    static QString fileName();
    // The name of a driver as the ODBC driver manager knows it ("FreeTDS", "ODBC Driver 18 for SQL Server").
    static QString driverName(Driver driver);
    static QString encryptionName(Encryption encryption);
    // login@address:port: which server a password is for, its key in the secret store.
    QString account() const;

    // areaserver.ini in the folder that holds the database file.
    static QString pathBeside(const QString& databasePath);
    // Where areaserver.ini is looked for, in order: beside the database, then marvolen/areaserver.ini in each
    // system-wide configuration folder (DataFolder::systemConfigFolders).
    static QStringList searchPaths(const QString& databasePath);
    // The first of searchPaths() that is a file only the operator or the administrator could have put there (see
    // FileTrust), or empty text when there is none: another is passed over as if it were not there.
    static QString locate(const QString& databasePath);

    // The settings, or nothing with `error` set to the operator's message. The file is read strictly (see
    // AreaSettingsFile): what can't be read exactly as written is refused, never replaced by a default.
    static std::optional<AreaServerSettings> load(const QString& iniPath, QString* error);
    // load() of a file's bytes; iniPath names it in messages, and a relative caFile is taken from its folder.
    static std::optional<AreaServerSettings> parse(QByteArrayView text, const QString& iniPath, QString* error);
    // load() of the file that locate() finds; with none, `error` names the first file passed over and why, or
    // every place looked at.
    static std::optional<AreaServerSettings> find(const QString& databasePath, QString* error);
};
