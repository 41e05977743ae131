// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The loopback TDS server of tests/tds for the area-import tests: fills its SQLite table, starts it on a free port
// and stops it when the object goes (it also ends by itself once idle, should a test crash first).

#include "StoreFile.h"
#include "import/AreaServerSettings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

// One row of the server's allusers; a missing value is NULL.
struct ServerUser {
    std::optional<QString> userid, username, bnumber, adress, gongb, wz2, box, getid, bz;
};

struct TdsServerOptions {
    QString password = QStringLiteral("Pw;{x}1");
    QString database; // the only database a login may name; any when empty
    int dropAfter = -1;
    int stallAfter = -1;
    bool neverAnswer = false;
    bool tls = false; // insist on TLS inside PRELOGIN, with a self-signed certificate made for the run
    // Columns sent as another type than NVARCHAR(4000): "adress=nvarchar(max)", "adress=varchar(8000)" and so on.
    QStringList columnTypes;
    double idleSeconds = 20;
};

// A loopback port that refuses every connection for as long as this object lives: bound and never listening, so no
// other program can start listening there meanwhile (a port let go again could be taken before the test connects).
class ClosedPort final {
public:
    ClosedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // 0 when no port could be had.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class TdsServer final {
public:
    using Options = TdsServerOptions;

    TdsServer(QString script, QString folder)
        : m_script(std::move(script))
        , m_folder(std::move(folder)) {}
    ~TdsServer() { stop(); }
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    // Writes the server's table anew.
    bool setUsers(const QVector<ServerUser>& users) {
        StoreFile::Connection db(databasePath());
        if (!db.exec("DROP TABLE IF EXISTS allusers") ||
            !db.exec("CREATE TABLE allusers (userid TEXT, username TEXT, bnumber TEXT, adress TEXT, gongb TEXT, "
                     "wz2 TEXT, box TEXT, getid TEXT, bz TEXT)"))
            return false;
        QList<QStringList> rows;
        rows.reserve(users.size());
        for (const ServerUser& u : users) {
            QStringList row;
            for (const auto* v :
                 {&u.userid, &u.username, &u.bnumber, &u.adress, &u.gongb, &u.wz2, &u.box, &u.getid, &u.bz})
                row << (*v ? **v : QString()); // a null text is stored as NULL
            rows << row;
        }
        return db.execEach("INSERT INTO allusers VALUES (?,?,?,?,?,?,?,?,?)", rows);
    }

    // Makes one value of a user (its field by name) these bytes, which the server sends as they are, unconverted.
    bool setBytes(const QString& userid, const char* field, const QByteArray& bytes) {
        sqlite3* db = nullptr;
        sqlite3_stmt* update = nullptr;
        const QByteArray sql = QByteArray("UPDATE allusers SET ") + field + " = ? WHERE userid = ?";
        const QByteArray id = userid.toUtf8();
        const bool ok =
            sqlite3_open(QFile::encodeName(databasePath()).constData(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.constData(), -1, &update, nullptr) == SQLITE_OK &&
            sqlite3_bind_blob(update, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_bind_text(update, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_finalize(update);
        sqlite3_close(db);
        return ok;
    }

    // Starts the server; false (with the reason in error()) when it did not say its port within five seconds.
    bool start(const Options& options = Options()) {
        stop();
        m_options = options;
        QStringList args{m_script,
                         QStringLiteral("--db"),
                         databasePath(),
                         QStringLiteral("--password"),
                         options.password,
                         QStringLiteral("--idle"),
                         QString::number(options.idleSeconds),
                         QStringLiteral("--log"),
                         m_folder + QStringLiteral("/tds.log")};
        if (options.dropAfter >= 0)
            args << QStringLiteral("--drop-after") << QString::number(options.dropAfter);
        if (options.stallAfter >= 0)
            args << QStringLiteral("--stall-after") << QString::number(options.stallAfter);
        if (!options.database.isEmpty())
            args << QStringLiteral("--database") << options.database;
        if (options.neverAnswer)
            args << QStringLiteral("--never-answer");
        for (const QString& column : options.columnTypes)
            args << QStringLiteral("--column") << column;
        if (options.tls) {
            if (!makeCertificate(m_folder, QStringLiteral("server"))) {
                m_error = QStringLiteral("openssl could not make the server's certificate");
                return false;
            }
            args << QStringLiteral("--tls-cert") << certificatePath(m_folder, QStringLiteral("server"))
                 << QStringLiteral("--tls-key") << m_folder + QStringLiteral("/server-key.pem");
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"), args);
        QDeadlineTimer deadline(5000);
        QByteArray out;
        while (!deadline.hasExpired() && !out.contains('\n')) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            out += m_process.readAllStandardOutput();
        }
        if (!out.startsWith("PORT ")) {
            m_error = QString::fromUtf8(out + m_process.readAllStandardError());
            stop();
            return false;
        }
        m_port = out.mid(5).trimmed().toInt();
        return m_port > 0;
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Points the server settings beside a database file at this server, with short timeouts.
    bool writeSettingsBeside(const QString& storePath, int loginTimeout = 2, int queryTimeout = 2) const {
        return writeSettings(storePath, m_port, loginTimeout, queryTimeout);
    }

    // The same for any loopback port (one that nothing listens on, say).
    static bool writeSettings(const QString& storePath, int port, int loginTimeout = 2, int queryTimeout = 2) {
        QSettings ini(AreaServerSettings::pathBeside(storePath), QSettings::IniFormat);
        ini.setValue(QStringLiteral("server/address"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("server/port"), port);
        ini.setValue(QStringLiteral("server/loginTimeout"), loginTimeout);
        ini.setValue(QStringLiteral("server/queryTimeout"), queryTimeout);
        ini.sync();
        return ini.status() == QSettings::NoError;
    }

    // A self-signed certificate for 127.0.0.1 (its own CA) in folder/<name>-cert.pem, its key beside it.
    static bool makeCertificate(const QString& folder, const QString& name) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), folder + QLatin1Char('/') + name + QStringLiteral("-key.pem"),
                       QStringLiteral("-out"), certificatePath(folder, name)});
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    }
    static QString certificatePath(const QString& folder, const QString& name) {
        return folder + QLatin1Char('/') + name + QStringLiteral("-cert.pem");
    }
    // The certificate of a server started with tls.
    QString certificate() const { return certificatePath(m_folder, QStringLiteral("server")); }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QString databasePath() const { return m_folder + QStringLiteral("/server.sqlite"); }
    QString log() const {
        QFile f(m_folder + QStringLiteral("/tds.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString m_script;
    QString m_folder;
    Options m_options;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
