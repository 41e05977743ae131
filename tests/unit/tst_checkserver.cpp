// marvolen --check-server against the loopback TDS server: each step reported in Chinese, exit status 0 only when
// all of them worked. In-process for the cases, and once through the real program with the password on its input.
#include "common/Texts.h"
#include "import/AreaServerSettings.h"
#include "import/SecretStore.h"
#include "import/ServerCheck.h"
#include "support/TdsServer.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
ServerUser oneUser() {
    ServerUser u;
    u.userid = u"U1"_s;
    u.gongb = u"城东1号台区"_s;
    u.wz2 = u"110,21"_s;
    return u;
}
} // namespace

class TestCheckServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void steps_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("password from the secret store") << u"stored"_s << 0;
        QTest::newRow("password typed") << u"typed"_s << 0;
        QTest::newRow("TLS required and offered") << u"tls"_s << 0;
        QTest::newRow("wrong password") << u"wrong"_s << 1;
        QTest::newRow("TLS required, server without it") << u"notls"_s << 1;
        QTest::newRow("nothing typed") << u"nothing"_s << 1;
        QTest::newRow("no settings file") << u"noini"_s << 1;
        QTest::newRow("closed port") << u"closed"_s << 1;
    }
    void steps() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString storePath = folder + u"/configthis.mdb"_s;
        TdsServer server(QFINDTESTDATA("tds/tds_server.py"), folder);
        TdsServer::Options options;
        options.tls = kind == u"tls"_s;
        QVERIFY(server.setUsers({oneUser()}));
        QVERIFY2(server.start(options), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(storePath));
        const QString ini = AreaServerSettings::pathBeside(storePath);
        if (kind == u"tls"_s || kind == u"notls"_s)
            QSettings(ini, QSettings::IniFormat).setValue(u"server/encrypt"_s, u"require"_s);
        if (kind == u"noini"_s)
            QVERIFY(QFile::remove(ini));
        if (kind == u"closed"_s)
            QVERIFY(TdsServer::writeSettings(storePath, TdsServer::closedPort()));

        MemorySecretStore secrets;
        if (kind == u"stored"_s)
            secrets.write(u"sa@127.0.0.1:%1"_s.arg(server.port()), options.password);
        int asked = 0;
        const auto ask = [&]() -> std::optional<QString> {
            ++asked;
            if (kind == u"nothing"_s)
                return std::nullopt;
            return kind == u"wrong"_s ? u"wrong"_s : options.password;
        };
        QString text;
        QTextStream out(&text);
        QCOMPARE(ServerCheck::run(storePath, secrets, ask, out), exitCode);
        out.flush();
        QCOMPARE(asked, kind == u"stored"_s || kind == u"noini"_s ? 0 : 1);
        QVERIFY2(!text.contains(options.password), qPrintable(text));

        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        if (kind == u"noini"_s) {
            QCOMPARE(lines, QStringList{Texts::checkFailed +
                                        Texts::areaSettingsNowhere(AreaServerSettings::searchPaths(storePath))});
            return;
        }
        QCOMPARE(lines.value(0), Texts::checkSettingsFile(ini));
        QVERIFY2(lines.value(2).contains(kind == u"tls"_s || kind == u"notls"_s ? u"require"_s : u"request"_s),
                 qPrintable(text));
        const QString last = lines.last();
        if (exitCode == 0) {
            QCOMPARE(lines.mid(lines.size() - 3),
                     (QStringList{Texts::checkLoggedIn, Texts::checkQueryWorked, Texts::checkAllWorked}));
            QVERIFY2(server.log().contains(u"FIELDS"_s), qPrintable(server.log()));
            return;
        }
        // The failure, then the driver's own words where the driver said something.
        if (kind == u"wrong"_s) {
            QCOMPARE(lines.at(lines.size() - 2), Texts::checkFailed + Texts::areaLoginRefused);
            QVERIFY2(last.startsWith(Texts::checkDiagnostic) && last.contains(u"18456"_s), qPrintable(text));
        } else if (kind == u"notls"_s) {
            QCOMPARE(lines.at(lines.size() - 2),
                     Texts::checkFailed + Texts::areaNoEncryption(u"127.0.0.1"_s, server.port()));
            QVERIFY2(last.startsWith(Texts::checkDiagnostic), qPrintable(text));
            QVERIFY2(!server.log().contains(u"LOGIN user="_s), qPrintable(server.log()));
        } else if (kind == u"nothing"_s) {
            QCOMPARE(last, Texts::checkFailed + Texts::checkNoPassword);
        } else if (kind == u"closed"_s) {
            QVERIFY2(lines.at(lines.size() - 2).startsWith(Texts::checkFailed + u"无法连接服务器127.0.0.1:"_s),
                     qPrintable(text));
            QVERIFY2(last.startsWith(Texts::checkDiagnostic) && last.contains(u"08"_s), qPrintable(text));
        }
        QVERIFY(!text.contains(Texts::checkAllWorked));
    }

    // The real program, copied into a folder of its own (portable use: the settings beside it), with the password
    // on its standard input and no secret store on any bus.
    // With a CA file the certificate settings go through the private freetds.conf that the program names in
    // FREETDSCONF before anything else runs: in the runtime folder, made the operator's alone, and gone afterwards.
    void realProgram_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("caFile");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("right password") << TdsServer::Options().password << false << 0;
        QTest::newRow("wrong password") << u"Falsch9#"_s << false << 1;
        QTest::newRow("certificate checked against the CA file") << TdsServer::Options().password << true << 0;
    }
    void realProgram() {
        QFETCH(QString, password);
        QFETCH(bool, caFile);
        QFETCH(int, exitCode);
        const QString binary = qEnvironmentVariable("MARVOLEN_BINARY");
        if (binary.isEmpty())
            QSKIP("MARVOLEN_BINARY names the built program (CTest sets it)");
        const QString folder = m_dir.filePath(u"program-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString copy = folder + u"/marvolen"_s;
        QVERIFY(QFile::copy(binary, copy));
        TdsServer server(QFINDTESTDATA("tds/tds_server.py"), folder);
        QVERIFY(server.setUsers({oneUser()}));
        TdsServer::Options options;
        options.tls = caFile;
        QVERIFY2(server.start(options), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(folder + u"/configthis.mdb"_s));
        if (caFile) // a self-signed certificate is its own CA
            QSettings(folder + u"/areaserver.ini"_s, QSettings::IniFormat)
                .setValue(u"server/caFile"_s, server.certificate());
        const QString runtime = folder + u"/runtime"_s;
        QVERIFY(QDir().mkdir(runtime));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(u"XDG_CONFIG_DIRS"_s, folder + u"/nowhere"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        program.setProcessEnvironment(env);
        program.start(copy, {u"--check-server"_s});
        QVERIFY(program.waitForStarted(10000));
        program.write((password + u'\n').toUtf8());
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(30000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(out + QString::fromUtf8(program.readAllStandardError())));
        QVERIFY2(out.contains(Texts::areaPasswordPrompt), qPrintable(out));
        QVERIFY2(out.contains(exitCode == 0 ? Texts::checkAllWorked : Texts::areaLoginRefused), qPrintable(out));
        QVERIFY2(!out.contains(password), qPrintable(out));
        if (caFile)
            QVERIFY2(out.contains(server.certificate()) && server.log().contains(u"TLS TLSv1.2"_s), qPrintable(out));
        QCOMPARE(QFile::permissions(runtime + u"/marvolen"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                   QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(QDir(runtime + u"/marvolen"_s).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCheckServer)
#include "tst_checkserver.moc"
