// The area server's connection settings, the connection string each driver family is given, and what a failed
// connection's diagnostic records mean. The strings for Microsoft's drivers are checked as text only: those drivers
// are not installed here.

#include "common/Texts.h"
#include "import/AreaConnectionString.h"
#include "import/AreaServer.h"
#include "import/AreaServerSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Settings = AreaServerSettings;
using Values = QMap<QString, QString>;

Q_DECLARE_METATYPE(AreaServer::Failure)
Q_DECLARE_METATYPE(AreaServer::Diagnostic)
Q_DECLARE_METATYPE(AreaServerSettings)

class TestAreaConnection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // An areaserver.ini with these server/ keys (besides the address) in a folder of its own.
    QString ini(const QString& tag, const QMap<QString, QString>& values) {
        const QString path = m_dir.filePath(tag + u"/areaserver.ini"_s);
        QDir().mkpath(QFileInfo(path).path());
        QSettings file(path, QSettings::IniFormat);
        file.setValue(u"server/address"_s, u"10.1.2.3"_s);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            file.setValue(u"server/"_s + it.key(), it.value());
        file.sync();
        return path;
    }

    static Settings settings(Settings::Driver driver, Settings::Encryption encryption, const QString& caFile = {}) {
        Settings s;
        s.address = u"10.1.2.3"_s;
        s.driver = driver;
        s.encryption = encryption;
        s.caFile = caFile;
        return s;
    }

private Q_SLOTS:
    void defaults() {
        QString error;
        const auto s = Settings::load(ini(u"defaults"_s, {}), &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->driver, Settings::Driver::FreeTds);
        QCOMPARE(s->encryption, Settings::Encryption::Request);
        QVERIFY(s->caFile.isEmpty());
        QCOMPARE(s->account(), u"sa@10.1.2.3:1433"_s);
    }

    void choices_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("encrypt");
        QTest::addColumn<int>("expectedDriver");
        QTest::addColumn<int>("expectedEncryption");
        QTest::newRow("FreeTDS off") << u"FreeTDS"_s << u"off"_s << int(Settings::Driver::FreeTds)
                                     << int(Settings::Encryption::Off);
        QTest::newRow("driver 17, any case")
            << u"odbc driver 17 for sql server"_s << u"REQUIRE"_s << int(Settings::Driver::Microsoft17)
            << int(Settings::Encryption::Require);
        QTest::newRow("driver 18 request") << u"ODBC Driver 18 for SQL Server"_s << u"request"_s
                                           << int(Settings::Driver::Microsoft18) << int(Settings::Encryption::Request);
    }
    void choices() {
        QFETCH(QString, driver);
        QFETCH(QString, encrypt);
        QFETCH(int, expectedDriver);
        QFETCH(int, expectedEncryption);
        QString error;
        const auto s = Settings::load(
            ini(QString::fromLatin1(QTest::currentDataTag()), {{u"driver"_s, driver}, {u"encrypt"_s, encrypt}}),
            &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(int(s->driver), expectedDriver);
        QCOMPARE(int(s->encryption), expectedEncryption);
    }

    // Settings that can't be used are refused with the administrator's message, before any connection.
    void refusedSettings_data() {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("message"); // %1: the file, %2: the folder
        QTest::newRow("unknown driver")
            << Values{{u"driver"_s, u"SQL Server"_s}}
            << Texts::areaSettingsBadChoice(u"%1"_s, u"driver"_s, u"SQL Server"_s,
                                            u"FreeTDS、ODBC Driver 17 for SQL Server、ODBC Driver 18 for SQL Server"_s);
        QTest::newRow("unknown encryption")
            << Values{{u"encrypt"_s, u"strict"_s}}
            << Texts::areaSettingsBadChoice(u"%1"_s, u"encrypt"_s, u"strict"_s, u"off、request、require"_s);
        QTest::newRow("require with TDS 7.0") << Values{{u"encrypt"_s, u"require"_s}, {u"tdsVersion"_s, u"7.0"_s}}
                                              << Texts::areaSettingsRequireOldTds(u"%1"_s);
        QTest::newRow("missing CA file") << Values{{u"caFile"_s, u"nothere.pem"_s}}
                                         << Texts::areaSettingsNoCaFile(u"%1"_s, u"%2/nothere.pem"_s);
        QTest::newRow("CA file with encryption off")
            << Values{{u"caFile"_s, u"ca.pem"_s}, {u"encrypt"_s, u"off"_s}} << Texts::areaSettingsCaWithoutTls(u"%1"_s);
        QTest::newRow("CA file with driver 17")
            << Values{{u"caFile"_s, u"ca.pem"_s}, {u"driver"_s, u"ODBC Driver 17 for SQL Server"_s}}
            << Texts::areaSettingsCaNotForDriver17(u"%1"_s);
    }
    void refusedSettings() {
        QFETCH(Values, values);
        QFETCH(QString, message);
        const QString path = ini(QString::fromLatin1(QTest::currentDataTag()), values);
        const QString folder = QFileInfo(path).absolutePath();
        QFile ca(folder + u"/ca.pem"_s);
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.close();
        QString error;
        QVERIFY(!Settings::load(path, &error));
        QCOMPARE(error, message.replace(u"%1"_s, path).replace(u"%2"_s, folder));
    }

    // A CA file named relative to the settings file is found beside it.
    void relativeCaFile() {
        const QString path = ini(u"relative"_s, {{u"caFile"_s, u"certs/ca.pem"_s}});
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir(folder).mkpath(u"certs"_s));
        QFile ca(folder + u"/certs/ca.pem"_s);
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.close();
        QString error;
        const auto s = Settings::load(path, &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->caFile, folder + u"/certs/ca.pem"_s);
    }

    void connectionStrings_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("conf");
        const QString ftdsTail = u"DATABASE={Tollamy};UID={sa};PWD={%1};ClientCharset={UTF-8};"_s;
        QTest::newRow("FreeTDS request")
            << settings(Settings::Driver::FreeTds, Settings::Encryption::Request) << u"p;w}x"_s
            << u"DRIVER={FreeTDS};SERVER={10.1.2.3};PORT={1433};TDS_Version={7.4};Encryption={request};"_s +
                   ftdsTail.arg(u"p;w}x"_s)
            << QString();
        QTest::newRow("FreeTDS require")
            << settings(Settings::Driver::FreeTds, Settings::Encryption::Require) << u"pw"_s
            << u"DRIVER={FreeTDS};SERVER={10.1.2.3};PORT={1433};TDS_Version={7.4};Encryption={require};"_s +
                   ftdsTail.arg(u"pw"_s)
            << QString();
        // A certificate to check means TLS or no login, whatever encrypt says.
        QTest::newRow("FreeTDS with a CA file: a section of our own freetds.conf")
            << settings(Settings::Driver::FreeTds, Settings::Encryption::Request, u"/etc/ssl/bureau ca.pem"_s)
            << u"pw"_s << u"DRIVER={FreeTDS};Servername={marvolen};Encryption={require};"_s + ftdsTail.arg(u"pw"_s)
            << u"[marvolen]\n\thost = 10.1.2.3\n\tport = 1433\n\ttds version = 7.4\n\tencryption = require\n"
               u"\tca file = /etc/ssl/bureau ca.pem\n\tcheck certificate hostname = yes\n"_s;
        const QString msHead = u"Server={tcp:10.1.2.3,1433};Database={Tollamy};UID={sa};PWD={p;w}}x};"_s;
        QTest::newRow("driver 17 off") << settings(Settings::Driver::Microsoft17, Settings::Encryption::Off)
                                       << u"p;w}x"_s
                                       << u"Driver={ODBC Driver 17 for SQL Server};"_s + msHead +
                                              u"Encrypt={no};TrustServerCertificate={yes};"_s
                                       << QString();
        QTest::newRow("driver 17 require")
            << settings(Settings::Driver::Microsoft17, Settings::Encryption::Require) << u"p;w}x"_s
            << u"Driver={ODBC Driver 17 for SQL Server};"_s + msHead + u"Encrypt={yes};TrustServerCertificate={yes};"_s
            << QString();
        QTest::newRow("driver 18 request")
            << settings(Settings::Driver::Microsoft18, Settings::Encryption::Request) << u"p;w}x"_s
            << u"Driver={ODBC Driver 18 for SQL Server};"_s + msHead + u"Encrypt={no};TrustServerCertificate={yes};"_s
            << QString();
        QTest::newRow("driver 18 with a certificate file: strict")
            << settings(Settings::Driver::Microsoft18, Settings::Encryption::Require, u"/etc/ssl/server.pem"_s)
            << u"p;w}x"_s
            << u"Driver={ODBC Driver 18 for SQL Server};"_s + msHead +
                   u"Encrypt={strict};ServerCertificate={/etc/ssl/server.pem};HostNameInCertificate={10.1.2.3};"_s
            << QString();
    }
    void connectionStrings() {
        QFETCH(Settings, settings);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(QString, conf);
        const AreaConnectionString built = AreaConnectionString::build(settings, password);
        QCOMPARE(built.refused, QString());
        QCOMPARE(built.text, text);
        QCOMPARE(built.freetdsConf, conf);
    }

    // A value the driver would read otherwise than meant is never put into a string.
    void unquotable_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refused");
        const Settings ftds = settings(Settings::Driver::FreeTds, Settings::Encryption::Request);
        const Settings ms = settings(Settings::Driver::Microsoft18, Settings::Encryption::Request);
        Settings database = ftds;
        database.database = u"Toll};amy"_s;
        Settings confAddress = settings(Settings::Driver::FreeTds, Settings::Encryption::Request, u"/ca.pem"_s);
        confAddress.address = u"10.1.2.3 # x"_s;
        Settings confCa = settings(Settings::Driver::FreeTds, Settings::Encryption::Request, u"/c;a.pem"_s);
        QTest::newRow("FreeTDS password with };") << ftds << u"ab};c"_s << u"password"_s;
        QTest::newRow("FreeTDS database with };") << database << u"pw"_s << u"database"_s;
        QTest::newRow("Microsoft password with NUL") << ms << QString(u"a\u0000b"_s) << u"password"_s;
        QTest::newRow("freetds.conf address with a comment") << confAddress << u"pw"_s << u"address"_s;
        QTest::newRow("freetds.conf CA path with ;") << confCa << u"pw"_s << u"caFile"_s;
    }
    void unquotable() {
        QFETCH(Settings, settings);
        QFETCH(QString, password);
        QFETCH(QString, refused);
        const AreaConnectionString built = AreaConnectionString::build(settings, password);
        QCOMPARE(built.refused, refused);
        QVERIFY(built.text.isEmpty() && built.freetdsConf.isEmpty());
    }

    void microsoftCarriesTheFreetdsRefusal() {
        const AreaConnectionString built =
            AreaConnectionString::build(settings(Settings::Driver::Microsoft17, Settings::Encryption::Off), u"ab};c"_s);
        QCOMPARE(built.refused, QString());
        QVERIFY(built.text.contains(u"PWD={ab}};c};"_s));
    }

    // The records as unixODBC, FreeTDS and Microsoft's drivers give them.
    void classify_data() {
        using D = AreaServer::Diagnostic;
        QTest::addColumn<QList<D>>("records");
        QTest::addColumn<AreaServer::Failure>("failure");
        const D unable{u"08001"_s, 0, u"Unable to connect to data source"_s};
        QTest::newRow("FreeTDS wrong password")
            << QList<D>{{u"42000"_s, 18456, u"Login failed for user 'sa'."_s}, unable}
            << AreaServer::Failure::LoginRefused;
        QTest::newRow("Microsoft wrong password")
            << QList<D>{{u"28000"_s, 18456, u"Login failed"_s}} << AreaServer::Failure::LoginRefused;
        QTest::newRow("password expired") << QList<D>{{u"42000"_s, 18487, u"x"_s}} << AreaServer::Failure::LoginRefused;
        QTest::newRow("wrong database, then login failed")
            << QList<D>{{u"42000"_s, 4060, u"Cannot open database"_s}, {u"42000"_s, 18456, u"Login failed"_s}, unable}
            << AreaServer::Failure::NoDatabase;
        QTest::newRow("closed port") << QList<D>{{u"08S01"_s, 20009, u"unavailable"_s}, unable}
                                     << AreaServer::Failure::Unreachable;
        QTest::newRow("login timeout") << QList<D>{{u"HYT00"_s, 0, u"Timeout expired"_s}}
                                       << AreaServer::Failure::Unreachable;
        QTest::newRow("driver manager: no such driver")
            << QList<D>{{u"IM002"_s, 0, u"Data source name not found"_s}} << AreaServer::Failure::NoDriver;
        QTest::newRow("driver manager: library would not load")
            << QList<D>{{u"01000"_s, 0, u"Can't open lib 'FreeTDS' : file not found"_s}}
            << AreaServer::Failure::NoDriver;
        QTest::newRow("message text alone decides nothing")
            << QList<D>{{u"08001"_s, 0, u"Login failed Cannot open database 4060"_s}}
            << AreaServer::Failure::Unreachable;
    }
    void classify() {
        QFETCH(QList<AreaServer::Diagnostic>, records);
        QFETCH(AreaServer::Failure, failure);
        QCOMPARE(AreaServer::classify(records), failure);
    }
};

QTEST_GUILESS_MAIN(TestAreaConnection)
#include "tst_areaconnection.moc"
