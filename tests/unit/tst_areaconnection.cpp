// SPDX-License-Identifier: GPL-3.0-or-later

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

// Tests three stages of reaching the area server: loading the server settings from an ini file,
// building the driver connection string (plus a freetds.conf section when a CA file is set), and
// turning a failed connection's diagnostic records into a failure kind. The metatype declarations
// let Failure, Diagnostic and Settings be columns of the data-driven rows. Files are written into
// one temporary directory that the test object holds for its whole run, each in a folder named
// after the row's data tag, so rows never read each other's files. Loaded settings are flattened
// by described() into one pipe-joined line, so a whole result is compared at once.
Q_DECLARE_METATYPE(AreaServer::Failure)
Q_DECLARE_METATYPE(AreaServer::Diagnostic)
Q_DECLARE_METATYPE(AreaServerSettings)

class TestAreaConnection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // An areaserver.ini with these server/ keys (besides the address) in a folder of its own.
    QString ini(const QString& tag, const QMap<QString, QString>& values) {
        // The tag becomes a folder under the temporary directory, so each call with a new tag gets
        // a fresh file and no keys left over from another row.
        const QString path = m_dir.filePath(tag + u"/areaserver.ini"_s);
        // The folder is made up front, so tests can put files such as a CA file beside the ini
        // before loading it.
        QDir().mkpath(QFileInfo(path).path());
        QSettings file(path, QSettings::IniFormat);
        // The address is always written because load refuses a file without one (see the "no
        // address" row), so every caller gets a file that can load.
        file.setValue(u"server/address"_s, u"10.1.2.3"_s);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            file.setValue(u"server/"_s + it.key(), it.value());
        // QSettings may hold writes in memory; syncing puts them on disk before Settings::load
        // reads the path.
        file.sync();
        return path;
    }

    // Builds settings in memory, skipping load and its checks, for the connection-string tests.
    // Every other field keeps its default, which the expected strings show as port 1433, database
    // Tollamy, login sa and TDS 7.4.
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
        // An ini holding only the address must load with every default in place.
        const auto s = Settings::load(ini(u"defaults"_s, {}), &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->driver, Settings::Driver::FreeTds);
        QCOMPARE(s->encryption, Settings::Encryption::Request);
        QVERIFY(s->caFile.isEmpty());
        // The account text is login@address:port, built here from the defaults sa and 1433.
        QCOMPARE(s->account(), u"sa@10.1.2.3:1433"_s);
    }

    // Each row gives the raw driver and encrypt values and the enum values they must load as,
    // stored as int so the columns need no metatype.
    void choices_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("encrypt");
        QTest::addColumn<int>("expectedDriver");
        QTest::addColumn<int>("expectedEncryption");
        QTest::newRow("FreeTDS off") << u"FreeTDS"_s << u"off"_s << int(Settings::Driver::FreeTds)
                                     << int(Settings::Encryption::Off);
        // Lower-case driver name and upper-case encrypt value both load, so matching of these
        // choices ignores letter case.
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

    // An areaserver.ini of exactly these bytes, in a folder of its own that also holds ca.pem and "bureau,ca.pem".
    QString rawIni(const QString& tag, const QByteArray& bytes) {
        // Unlike ini(), no address is added: the bytes are written exactly as given, so rows can
        // test files with no [server] section or no address.
        const QString folder = m_dir.filePath(tag);
        QDir().mkpath(folder);
        // Both CA files are created empty beside the ini, because load refuses a caFile that names
        // no existing file. A failed create returns an empty path, which the caller's QVERIFY
        // catches.
        for (const QString& name : {u"ca.pem"_s, u"bureau,ca.pem"_s}) {
            QFile ca(folder + u'/' + name);
            if (!ca.open(QIODevice::WriteOnly))
                return {};
        }
        QFile file(folder + u"/areaserver.ini"_s);
        // A short write also counts as failure, so no row runs against a truncated file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        // The returned path is the one passed to load, and it is what %1 in the expected messages
        // is replaced with.
        return file.fileName();
    }

    // What a file written by hand means, whatever the letter case of its keys and however its values are quoted.
    void readsAsWritten_data() {
        QTest::addColumn<QByteArray>("file");
        // One pipe-joined line per row in the order described() uses. %2 stands for the row's
        // folder, since a relative caFile comes back as an absolute path.
        QTest::addColumn<QString>("expected"); // address|port|database|login|tdsVersion|driver|encrypt|caFile
        const QByteArray head = "[server]\naddress=10.1.2.3\n";
        // Section and key names load whatever their case, and the two timeout keys are accepted
        // though described() does not show them.
        QTest::newRow("keys in any letter case")
            << QByteArray("[SERVER]\nADDRESS=10.1.2.3\nPort=1444\nDATABASE=Toll\nlogIN=op\ncafile=ca.pem\n"
                          "Encrypt=require\nTDSVERSION=7.3\nDriver=freetds\nLOGINTIMEOUT=9\nqueryTIMEOUT=99\n")
            << u"10.1.2.3|1444|Toll|op|7.3|FreeTDS|require|%2/ca.pem"_s;
        // Inside double quotes the comma stays part of the value, giving the single file name
        // bureau,ca.pem. Keys left out take the defaults 1433, Tollamy, sa, 7.4, FreeTDS and
        // request.
        QTest::newRow("a comma in double quotes") << head + "caFile=\"bureau,ca.pem\"\n"
                                                  << u"10.1.2.3|1433|Tollamy|sa|7.4|FreeTDS|request|%2/bureau,ca.pem"_s;
        // The quoted database To;ll\"a\\\\my loads as To;ll"a\my: backslash escapes a quote or a
        // backslash, and the semicolon is kept. The quoted login " o p " loads as "o p", so blanks
        // at its ends are dropped even inside quotes. The blank after the closing quote is
        // ignored.
        QTest::newRow("quotes: a semicolon, an escaped quote and backslash")
            << head + "database = \"To;ll\\\"a\\\\my\" \nlogin=\" o p \"\n"
            << u"10.1.2.3|1433|To;ll\"a\\my|o p|7.4|FreeTDS|request|"_s;
        // Lines starting with ; or # are skipped even when they hold a key, so encrypt stays
        // request and only the uncommented port=1500 counts. Blanks and tabs around the section
        // name, key and = are ignored.
        QTest::newRow("comments, blank lines, blanks around =")
            << QByteArray("; written by hand\n# server of the bureau\n\n  [ server ]  \n\t address \t=  10.1.2.3 \n"
                          "  ;encrypt=off\n#port=1\nport = 1500\n")
            << u"10.1.2.3|1500|Tollamy|sa|7.4|FreeTDS|request|"_s;
        // A # inside a value is kept as text, not taken as a comment, and UTF-8 text beyond ASCII
        // loads unchanged.
        QTest::newRow("text beyond ASCII, # inside a value") << head + "database=台区#1\nlogin=操作员\n"
                                                             << u"10.1.2.3|1433|台区#1|操作员|7.4|FreeTDS|request|"_s;
        // An empty database or login, quoted or not, falls back to its default, and an empty
        // caFile means no CA file. The refused rows show that an empty number or an empty encrypt
        // is refused instead.
        QTest::newRow("empty values: the defaults, no CA file") << head + "database=\nlogin=\"\"\ncaFile=\n"
                                                                << u"10.1.2.3|1433|Tollamy|sa|7.4|FreeTDS|request|"_s;
        // The TDS version is matched in any case and stored as the lower-case auto, which passes
        // the check that encryption needs a version with PRELOGIN.
        QTest::newRow("require with TDS auto, any case") << head + "encrypt=require\ntdsVersion=AUTO\n"
                                                         << u"10.1.2.3|1433|Tollamy|sa|auto|FreeTDS|require|"_s;
        // 7.1 is the lowest version that passes with encrypt=require; the refused rows reject 4.2,
        // 5.0 and 7.0.
        QTest::newRow("require with TDS 7.1") << head + "encrypt=require\ntdsVersion=7.1\n"
                                              << u"10.1.2.3|1433|Tollamy|sa|7.1|FreeTDS|require|"_s;
        // 7.0 loads when only request is asked, since the check applies to require and to a CA
        // file.
        QTest::newRow("TDS 7.0 without encryption asked for") << head + "tdsVersion=7.0\n"
                                                              << u"10.1.2.3|1433|Tollamy|sa|7.0|FreeTDS|request|"_s;
        // Microsoft's drivers choose their own version, always with PRELOGIN.
        QTest::newRow("driver 18: require and a CA file whatever tdsVersion says")
            << head + "driver=ODBC Driver 18 for SQL Server\nencrypt=require\ntdsVersion=7.0\ncaFile=ca.pem\n"
            << u"10.1.2.3|1433|Tollamy|sa|7.0|ODBC Driver 18 for SQL Server|require|%2/ca.pem"_s;
    }
    void readsAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // The data tag names the folder, so each row's file and CA files live apart.
        const QString path = rawIni(QString::fromUtf8(QTest::currentDataTag()), file);
        QVERIFY(!path.isEmpty());
        QString error;
        const auto s = Settings::load(path, &error);
        QVERIFY2(s, qPrintable(error));
        // %2 in the expected line is replaced with the folder, since the loaded caFile is an
        // absolute path there.
        QCOMPARE(described(*s), expected.replace(u"%2"_s, QFileInfo(path).absolutePath()));
    }

    // The fields are joined with | in the order of the expected column. Driver and encryption are
    // written out by name, so a mismatch shows as readable text.
    static QString described(const Settings& s) {
        return QStringList{s.address,
                           QString::number(s.port),
                           s.database,
                           s.login,
                           s.tdsVersion,
                           Settings::driverName(s.driver),
                           Settings::encryptionName(s.encryption),
                           s.caFile}
            .join(u'|');
    }

    // Notepad on Windows saves with a byte order mark and CR LF; an old Mac editor ends lines with CR alone.
    void windowsFileReadsAsOnLinux() {
        // The same settings written three ways must load alike: this Unix file, a CR LF copy with
        // a byte order mark, and a CR-only copy.
        const QByteArray linux = "; bureau\n[server]\naddress=10.1.2.3\nport=1444\ndatabase=台区库\nlogin=op\n"
                                 "encrypt=require\ncaFile=\"bureau,ca.pem\"\nqueryTimeout=45\n";
        QByteArray windows = linux;
        // Every \n becomes \r\n first and the three marker bytes are added after that, so they
        // stay at the very start of the file.
        windows.replace("\n", "\r\n").prepend("\xEF\xBB\xBF");
        QByteArray mac = linux;
        mac.replace('\n', '\r');
        QString error;
        const auto fromLinux = Settings::load(rawIni(u"linux"_s, linux), &error);
        QVERIFY2(fromLinux, qPrintable(error));
        // error is shared between loads but is only read when a load fails.
        for (const auto& [tag, bytes] : {std::pair{u"windows"_s, windows}, std::pair{u"mac"_s, mac}}) {
            const auto other = Settings::load(rawIni(tag, bytes), &error);
            QVERIFY2(other, qPrintable(error));
            // caFile holds the folder name, and the folders differ by tag, so /windows/ or /mac/
            // is rewritten to /linux/ before the two lines are compared.
            QCOMPARE(described(*other).replace(u"/"_s + tag + u'/', u"/linux/"_s), described(*fromLinux));
            // queryTimeout is not part of described(), so it is checked on its own.
            QCOMPARE(other->queryTimeoutSeconds, 45);
        }
        QCOMPARE(fromLinux->database, u"台区库"_s);
        QCOMPARE(fromLinux->encryption, Settings::Encryption::Require);
    }

    // Files that QSettings writes (as tests and tools do) read back the same, quoted values included.
    void qsettingsFileReads() {
        // The database value holds a quote, a semicolon, an equals sign and a backslash, and
        // caFile holds a comma. Load must accept however QSettings chose to write them.
        const QString path =
            ini(u"qsettings"_s,
                {{u"caFile"_s, u"bureau,ca.pem"_s}, {u"database"_s, u"a \"b\" c;d=e\\f"_s}, {u"port"_s, u"1444"_s}});
        // The CA file has to exist before load, or the caFile would be refused as missing.
        QVERIFY(QFile(QFileInfo(path).absolutePath() + u"/bureau,ca.pem"_s).open(QIODevice::WriteOnly));
        QString error;
        const auto s = Settings::load(path, &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->caFile, QFileInfo(path).absolutePath() + u"/bureau,ca.pem"_s);
        QCOMPARE(s->database, u"a \"b\" c;d=e\\f"_s);
        QCOMPARE(s->port, 1444);
    }

    // Settings that can't be read exactly as written, or can't be used, are refused with the administrator's
    // message naming the file and the key, before any connection.
    void refusedSettings_data() {
        QTest::addColumn<QByteArray>("file");
        // Messages are built with placeholders because the path is known only once rawIni has
        // written the file.
        QTest::addColumn<QString>("message"); // %1: the file, %2: the folder
        const QByteArray head = "[server]\naddress=10.1.2.3\n";
        const QString path = u"%1"_s;
        // The unknown-key message lists every accepted key in this order, and the list is split
        // here on the separator it is written with.
        const QString keys = u"address、port、database、login、loginTimeout、queryTimeout、driver、tdsVersion、"
                             u"encrypt、caFile"_s;
        // Read otherwise by Qt: a list, a comment, an escape, a typed value.
        QTest::newRow("unquoted comma in caFile")
            << head + "caFile=/etc/ssl/bureau,ca.pem\n"
            << Texts::areaSettingsNotPlainText(path, u"caFile"_s, Texts::iniValueList);
        QTest::newRow("two quoted values") << head + "caFile=\"ca.pem\", \"other.pem\"\n"
                                           << Texts::areaSettingsNotPlainText(path, u"caFile"_s, Texts::iniValueList);
        QTest::newRow("unquoted semicolon")
            << head + "encrypt=require ; always\n"
            << Texts::areaSettingsNotPlainText(path, u"encrypt"_s, Texts::iniValueSemicolon);
        QTest::newRow("backslash outside quotes")
            << head + "caFile=certs\\ca.pem\n"
            << Texts::areaSettingsNotPlainText(path, u"caFile"_s, Texts::iniValueBackslash);
        // The tag names a folder: no quote or backslash in it, which Windows file names can't hold.
        QTest::newRow("escape other than quote and backslash")
            << head + "database=\"Toll\\tamy\"\n"
            << Texts::areaSettingsNotPlainText(path, u"database"_s, Texts::iniValueBackslash);
        QTest::newRow("unclosed quote") << head + "login=\"sa\n"
                                        << Texts::areaSettingsNotPlainText(path, u"login"_s, Texts::iniValueQuotes);
        QTest::newRow("text after the closing quote")
            << head + "login=\"s\"a\n"
            << Texts::areaSettingsNotPlainText(path, u"login"_s, Texts::iniValueQuotes);
        QTest::newRow("quote inside an unquoted value")
            << head + "login=s\"a\n"
            << Texts::areaSettingsNotPlainText(path, u"login"_s, Texts::iniValueQuotes);
        QTest::newRow("tab inside a value")
            << head + "database=Toll\tamy\n"
            << Texts::areaSettingsNotPlainText(path, u"database"_s, Texts::iniValueControl);
        QTest::newRow("NUL inside a value")
            << head + QByteArray("login=s\0a\n", 10)
            << Texts::areaSettingsNotPlainText(path, u"login"_s, Texts::iniValueControl);
        QTest::newRow("invisible character in a quoted value")
            << QByteArray("[server]\naddress=\"10.1.2.3\xE2\x80\x8B\"\n")
            << Texts::areaSettingsNotPlainText(path, u"address"_s, Texts::iniValueControl);
        QTest::newRow("typed value") << head + "login=@Variant(\\0\\0\\0\\x7f)\n"
                                     << Texts::areaSettingsNotPlainText(path, u"login"_s, Texts::iniValueTyped);
        // The file's shape.
        QTest::newRow("misspelt key") << head + "encrpyt=require\n"
                                      << Texts::areaSettingsUnknownKey(path, u"encrpyt"_s, keys.split(u"、"_s));
        // Keys match whatever their case, so Encrypt repeats encrypt, and the message names the
        // key in its lower-case spelling.
        QTest::newRow("same key twice, other case") << head + "encrypt=require\nEncrypt=off\n"
                                                    << Texts::areaSettingsRepeatedKey(path, u"encrypt"_s);
        QTest::newRow("second [server]") << head + "[Server]\nencrypt=off\n"
                                         << Texts::areaSettingsRepeatedSection(path);
        QTest::newRow("another section") << head + "[tls]\nencrypt=require\n"
                                         << Texts::areaSettingsOtherSection(path, u"tls"_s);
        QTest::newRow("key before any section")
            << QByteArray("encrypt=require\n") + head << Texts::areaSettingsKeyOutsideSection(path, u"encrypt"_s);
        QTest::newRow("line without =") << head + "encrypt require\n" << Texts::areaSettingsBadLine(path, 3);
        QTest::newRow("section without ]") << QByteArray("\r\n[server\r\n") << Texts::areaSettingsBadLine(path, 2);
        // A line starting with = has an empty key and counts as a bad line, not an unknown key.
        QTest::newRow("key left out") << head + "=require\n" << Texts::areaSettingsBadLine(path, 3);
        QTest::newRow("saved as GBK") << QByteArray("[server]\naddress=10.1.2.3\ndatabase=\xCC\xA8\xC7\xF8\n")
                                      << Texts::areaSettingsNotUtf8(path);
        QTest::newRow("no address") << QByteArray("[server]\nport=1433\n") << Texts::areaSettingsNoAddress(path);
        QTest::newRow("no [server] at all") << QByteArray("; nothing\n") << Texts::areaSettingsNoAddress(path);
        // A file of 70 KiB and more is refused unread, so the size limit load applies lies below
        // that.
        QTest::newRow("larger than any settings file")
            << head + QByteArray(70 * 1024, ';') << Texts::areaSettingsUnreadable(path);
        // Values.
        QTest::newRow("port not a number") << head + "port=14x3\n"
                                           << Texts::areaSettingsBadNumber(path, u"port"_s, u"14x3"_s, 1, 65535);
        // The key is written Port but the message names port.
        QTest::newRow("port with a sign") << head + "Port=+1433\n"
                                          << Texts::areaSettingsBadNumber(path, u"port"_s, u"+1433"_s, 1, 65535);
        // Login timeouts run from 1 to 600 seconds, so 601 is refused.
        QTest::newRow("login timeout out of range")
            << head + "loginTimeout=601\n"
            << Texts::areaSettingsBadNumber(path, u"loginTimeout"_s, u"601"_s, 1, 600);
        // An empty timeout is refused as a bad number, with an empty value in the message, rather
        // than taking a default.
        QTest::newRow("query timeout empty")
            << head + "queryTimeout=\n"
            << Texts::areaSettingsBadNumber(path, u"queryTimeout"_s, QString(), 1, 3600);
        QTest::newRow("unknown driver")
            << head + "driver=SQL Server\n"
            << Texts::areaSettingsBadChoice(path, u"driver"_s, u"SQL Server"_s,
                                            u"FreeTDS、ODBC Driver 17 for SQL Server、ODBC Driver 18 for SQL Server"_s);
        QTest::newRow("unknown encryption")
            << head + "encrypt=strict\n"
            << Texts::areaSettingsBadChoice(path, u"encrypt"_s, u"strict"_s, u"off、request、require"_s);
        QTest::newRow("encryption left empty")
            << head + "encrypt=\n"
            << Texts::areaSettingsBadChoice(path, u"encrypt"_s, QString(), u"off、request、require"_s);
        // The versions FreeTDS accepts, in the order the message lists them; spellings such as 70
        // are refused.
        const QString versions = u"4.2、5.0、7.0、7.1、7.2、7.3、7.4、auto"_s;
        QTest::newRow("TDS version unknown to FreeTDS")
            << head + "tdsVersion=9.9\n"
            << Texts::areaSettingsBadChoice(path, u"tdsVersion"_s, u"9.9"_s, versions);
        QTest::newRow("TDS version in FreeTDS's other spelling")
            << head + "tdsVersion=70\n"
            << Texts::areaSettingsBadChoice(path, u"tdsVersion"_s, u"70"_s, versions);
        // Encryption asked for where the login would go out before any TLS.
        for (const char* version : {"4.2", "5.0", "7.0"}) {
            QTest::addRow("require with TDS %s", version)
                << head + "encrypt=require\ntdsVersion=" + version + '\n'
                << Texts::areaSettingsTlsNeedsPrelogin(path, u"encrypt=require"_s, QString::fromLatin1(version));
            QTest::addRow("CA file with TDS %s", version)
                << head + "caFile=ca.pem\ntdsVersion=" + version + '\n'
                << Texts::areaSettingsTlsNeedsPrelogin(path, u"caFile"_s, QString::fromLatin1(version));
        }
        // The missing file is reported by its absolute path, resolved against the ini's folder.
        QTest::newRow("missing CA file") << head + "caFile=nothere.pem\n"
                                         << Texts::areaSettingsNoCaFile(path, u"%2/nothere.pem"_s);
        QTest::newRow("CA file with encryption off") << head + "caFile=ca.pem\nencrypt=off\n"
                                                     << Texts::areaSettingsCaWithoutTls(path);
        // A CA file is refused for driver 17 at load time; the unquotable rows show that build
        // refuses it too.
        QTest::newRow("CA file with driver 17") << head + "caFile=ca.pem\ndriver=ODBC Driver 17 for SQL Server\n"
                                                << Texts::areaSettingsCaNotForDriver17(path);
    }
    void refusedSettings() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const QString path = rawIni(QString::fromUtf8(QTest::currentDataTag()), file);
        QVERIFY(!path.isEmpty());
        QString error;
        const auto s = Settings::load(path, &error);
        // If a row loads when it should not, the loaded settings are printed to show what was
        // read.
        QVERIFY2(!s, qPrintable(s ? described(*s) : QString()));
        // The placeholders are filled with the real file and folder before comparing the exact
        // message.
        QCOMPARE(error, message.replace(u"%1"_s, path).replace(u"%2"_s, QFileInfo(path).absolutePath()));
    }

    // A CA file named relative to the settings file is found beside it.
    void relativeCaFile() {
        // The relative caFile certs/ca.pem must resolve against the ini's folder, not the working
        // directory.
        const QString path = ini(u"relative"_s, {{u"caFile"_s, u"certs/ca.pem"_s}});
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir(folder).mkpath(u"certs"_s));
        QFile ca(folder + u"/certs/ca.pem"_s);
        // The CA file is created after the ini is written but before load, since load checks that
        // it exists.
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
        // %1 takes the password. FreeTDS gets p;w}x inside braces unchanged, because only a };
        // sequence would end the value early (see the unquotable rows).
        const QString ftdsTail = u"DATABASE={Tollamy};UID={sa};PWD={%1};ClientCharset={UTF-8};"_s;
        // Without a CA file FreeTDS gets host, port, version and encrypt straight in the string,
        // and no freetds.conf text is made.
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
        // For driver 17 and 18 the password p;w}x is written as {p;w}}x}: a } inside braces is
        // doubled.
        const QString msHead = u"Server={tcp:10.1.2.3,1433};Database={Tollamy};UID={sa};PWD={p;w}}x};"_s;
        // Driver 17 gets TrustServerCertificate yes whether encryption is off or required.
        QTest::newRow("driver 17 off") << settings(Settings::Driver::Microsoft17, Settings::Encryption::Off)
                                       << u"p;w}x"_s
                                       << u"Driver={ODBC Driver 17 for SQL Server};"_s + msHead +
                                              u"Encrypt={no};TrustServerCertificate={yes};"_s
                                       << QString();
        QTest::newRow("driver 17 require")
            << settings(Settings::Driver::Microsoft17, Settings::Encryption::Require) << u"p;w}x"_s
            << u"Driver={ODBC Driver 17 for SQL Server};"_s + msHead + u"Encrypt={yes};TrustServerCertificate={yes};"_s
            << QString();
        // Driver 18 maps request to Encrypt no.
        QTest::newRow("driver 18 request")
            << settings(Settings::Driver::Microsoft18, Settings::Encryption::Request) << u"p;w}x"_s
            << u"Driver={ODBC Driver 18 for SQL Server};"_s + msHead + u"Encrypt={no};TrustServerCertificate={yes};"_s
            << QString();
        // A certificate file makes driver 18 strict: the file is given as ServerCertificate, and
        // the address as the host name to check against it.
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
        // An empty refused field means build accepted every value; only then are text and
        // freetdsConf compared.
        QCOMPARE(built.refused, QString());
        QCOMPARE(built.text, text);
        QCOMPARE(built.freetdsConf, conf);
    }

    // A value the driver would read otherwise than meant is never put into a string.
    void unquotable_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("password");
        // refused holds the name of the field build would not put into a string.
        QTest::addColumn<QString>("refused");
        const Settings ftds = settings(Settings::Driver::FreeTds, Settings::Encryption::Request);
        const Settings ms = settings(Settings::Driver::Microsoft18, Settings::Encryption::Request);
        Settings database = ftds;
        // }; inside a FreeTDS value would end it early, so a database holding it is refused like
        // such a password.
        database.database = u"Toll};amy"_s;
        Settings confAddress = settings(Settings::Driver::FreeTds, Settings::Encryption::Request, u"/ca.pem"_s);
        // The address goes into freetds.conf only when a CA file is set, which is why this row
        // sets one. A # there is refused, though a # in the database loads from the ini.
        confAddress.address = u"10.1.2.3 # x"_s;
        // A ; in the CA path is refused for freetds.conf, while a path with a blank is written
        // there unquoted.
        Settings confCa = settings(Settings::Driver::FreeTds, Settings::Encryption::Request, u"/c;a.pem"_s);
        QTest::newRow("FreeTDS password with };") << ftds << u"ab};c"_s << u"password"_s;
        QTest::newRow("FreeTDS database with };") << database << u"pw"_s << u"database"_s;
        // The password is three characters with a NUL in the middle, and even driver 18's brace
        // quoting refuses it.
        QTest::newRow("Microsoft password with NUL") << ms << QString(u"a\u0000b"_s) << u"password"_s;
        QTest::newRow("freetds.conf address with a comment") << confAddress << u"pw"_s << u"address"_s;
        QTest::newRow("freetds.conf CA path with ;") << confCa << u"pw"_s << u"caFile"_s;
        // The settings file never gives driver 17 a certificate file; should anything else, nothing is checked.
        QTest::newRow("driver 17 with a CA file")
            << settings(Settings::Driver::Microsoft17, Settings::Encryption::Require, u"/ca.pem"_s) << u"pw"_s
            << u"caFile"_s;
    }
    void unquotable() {
        QFETCH(Settings, settings);
        QFETCH(QString, password);
        QFETCH(QString, refused);
        const AreaConnectionString built = AreaConnectionString::build(settings, password);
        QCOMPARE(built.refused, refused);
        // On refusal build returns neither string nor conf section, so nothing partial can reach a
        // driver.
        QVERIFY(built.text.isEmpty() && built.freetdsConf.isEmpty());
    }

    // The }; password refused for FreeTDS is accepted for driver 17: its } is doubled, giving
    // PWD={ab}};c}.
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
        // This trailing record closes several rows, so the outcome must come from the records
        // before it.
        const D unable{u"08001"_s, 0, u"Unable to connect to data source"_s};
        QTest::newRow("FreeTDS wrong password")
            << QList<D>{{u"42000"_s, 18456, u"Login failed for user 'sa'."_s}, unable}
            << AreaServer::Failure::LoginRefused;
        QTest::newRow("Microsoft wrong password")
            << QList<D>{{u"28000"_s, 18456, u"Login failed"_s}} << AreaServer::Failure::LoginRefused;
        // Native code 18487 counts as a refused login, like 18456.
        QTest::newRow("password expired") << QList<D>{{u"42000"_s, 18487, u"x"_s}} << AreaServer::Failure::LoginRefused;
        // When 4060 comes before a 18456 record, the result is NoDatabase, not LoginRefused.
        QTest::newRow("wrong database, then login failed")
            << QList<D>{{u"42000"_s, 4060, u"Cannot open database"_s}, {u"42000"_s, 18456, u"Login failed"_s}, unable}
            << AreaServer::Failure::NoDatabase;
        // A 08S01 record with 20009, or a HYT00 timeout, means the server could not be reached.
        QTest::newRow("closed port") << QList<D>{{u"08S01"_s, 20009, u"unavailable"_s}, unable}
                                     << AreaServer::Failure::Unreachable;
        QTest::newRow("login timeout") << QList<D>{{u"HYT00"_s, 0, u"Timeout expired"_s}}
                                       << AreaServer::Failure::Unreachable;
        // The driver manager's IM002, and its 01000 record saying the library would not open, both
        // mean NoDriver.
        QTest::newRow("driver manager: no such driver")
            << QList<D>{{u"IM002"_s, 0, u"Data source name not found"_s}} << AreaServer::Failure::NoDriver;
        QTest::newRow("driver manager: library would not load")
            << QList<D>{{u"01000"_s, 0, u"Can't open lib 'FreeTDS' : file not found"_s}}
            << AreaServer::Failure::NoDriver;
        // The text holds the words of other rows and the number 4060, yet with state 08001 and
        // native code 0 the record counts as Unreachable, like the bare closing record.
        QTest::newRow("message text alone decides nothing")
            << QList<D>{{u"08001"_s, 0, u"Login failed Cannot open database 4060"_s}}
            << AreaServer::Failure::Unreachable;
    }
    void classify() {
        QFETCH(QList<AreaServer::Diagnostic>, records);
        QFETCH(AreaServer::Failure, failure);
        // classify sees the whole list at once, so the order of records can decide the outcome, as
        // the NoDatabase row shows.
        QCOMPARE(AreaServer::classify(records), failure);
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAreaConnection)
#include "tst_areaconnection.moc"
