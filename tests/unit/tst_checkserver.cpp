// SPDX-License-Identifier: GPL-3.0-or-later

// marvolen --check-server against the loopback TDS server: each step reported in Chinese, exit status 0 only when
// all of them worked. In-process for the cases, and once through the real program with the password on its input.
#include "common/Texts.h"
#include "import/AreaServerSettings.h"
#include "import/SecretStore.h"
#include "import/ServerCheck.h"
#include "support/TdsServer.h"

#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// The single customer both the in-process cases and the real program load into the loopback server
// with setUsers, so that the table the check queries is not empty.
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
    // Each row names a kind that steps() branches on by string comparison, and the exit status it
    // expects; only the three rows where login and query both complete expect 0.
    void steps_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("password from the secret store") << u"stored"_s << 0;
        QTest::newRow("password typed") << u"typed"_s << 0;
        QTest::newRow("TLS required and offered") << u"tls"_s << 0;
        QTest::newRow("wrong password") << u"wrong"_s << 1;
        QTest::newRow("TLS required, server without it") << u"notls"_s << 1;
        QTest::newRow("TLS required in other letters, server without it") << u"notlscase"_s << 1;
        QTest::newRow("nothing typed") << u"nothing"_s << 1;
        QTest::newRow("no settings file") << u"noini"_s << 1;
        QTest::newRow("closed port") << u"closed"_s << 1;
    }
    void steps() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        // One folder per data tag keeps each row's settings file, server files and store path
        // apart, since all rows share m_dir.
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString storePath = folder + u"/configthis.mdb"_s;
        TdsServer server(QFINDTESTDATA("tds/tds_server.py"), folder);
        TdsServer::Options options;
        // The server offers TLS only in the "tls" row; "notls" and "notlscase" require encryption
        // from a server that has none, which is what makes them fail.
        options.tls = kind == u"tls"_s;
        QVERIFY(server.setUsers({oneUser()}));
        QVERIFY2(server.start(options), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(storePath));
        const QString ini = AreaServerSettings::pathBeside(storePath);
        // QSettings writes the key under the server section in its own spelling, so this row and
        // "tls" test the plain lower-case form.
        if (kind == u"tls"_s || kind == u"notls"_s)
            QSettings(ini, QSettings::IniFormat).setValue(u"server/encrypt"_s, u"require"_s);
        // The raw append uses CR LF and an upper-case key, and the row still expects "require" on
        // the third output line, so the check must match the key without regard to case.
        if (kind == u"notlscase"_s) { // as an administrator might type it, below what QSettings wrote
            QFile file(ini);
            QVERIFY(file.open(QIODevice::Append));
            file.write("ENCRYPT=Require\r\n");
        }
        if (kind == u"noini"_s)
            QVERIFY(QFile::remove(ini));
        ClosedPort closed; // kept closed until the check has tried it
        QVERIFY(closed.port() > 0);
        // For "closed" the settings are rewritten to name the closed port, so the running server
        // is never reached and the connection itself fails.
        if (kind == u"closed"_s)
            QVERIFY(TdsServer::writeSettings(storePath, closed.port()));

        MemorySecretStore secrets;
        if (kind == u"stored"_s)
            secrets.write(u"sa@127.0.0.1:%1"_s.arg(server.port()), options.password);
        int asked = 0;
        // Counts how often the check asks and answers as a person would: nothing for "nothing", a
        // wrong password for "wrong", otherwise the server's real one.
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
        // Exactly one prompt is expected, except when the password was in the store or when no
        // settings file exists, because then the check ends before it would ask.
        QCOMPARE(asked, kind == u"stored"_s || kind == u"noini"_s ? 0 : 1);
        // In every row, failing or not, the password never appears in what the check prints.
        QVERIFY2(!text.contains(options.password), qPrintable(text));

        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        // Without a settings file the whole output is one failure line that lists every place that
        // was searched.
        if (kind == u"noini"_s) {
            QCOMPARE(lines, QStringList{Texts::checkFailed +
                                        Texts::areaSettingsNowhere(AreaServerSettings::searchPaths(storePath))});
            return;
        }
        // The first line names the settings file used; the third shows the encryption mode,
        // "require" where it was set and "request" otherwise.
        QCOMPARE(lines.value(0), Texts::checkSettingsFile(ini));
        const bool require = kind == u"tls"_s || kind == u"notls"_s || kind == u"notlscase"_s;
        QVERIFY2(lines.value(2).contains(require ? u"require"_s : u"request"_s), qPrintable(text));
        const QString last = lines.last();
        // A full success ends with the login, query and all-worked lines; FIELDS in the server log
        // shows that the query really reached the server.
        if (exitCode == 0) {
            QCOMPARE(lines.mid(lines.size() - 3),
                     (QStringList{Texts::checkLoggedIn, Texts::checkQueryWorked, Texts::checkAllWorked}));
            QVERIFY2(server.log().contains(u"FIELDS"_s), qPrintable(server.log()));
            return;
        }
        // The failure, then the driver's own words where the driver said something.
        if (kind == u"wrong"_s) {
            // The refused login is reported in the check's own words, followed by the driver's
            // diagnostic, which carries 18456, SQL Server's login-failed error number.
            QCOMPARE(lines.at(lines.size() - 2), Texts::checkFailed + Texts::areaLoginRefused);
            QVERIFY2(last.startsWith(Texts::checkDiagnostic) && last.contains(u"18456"_s), qPrintable(text));
        } else if (kind == u"notls"_s || kind == u"notlscase"_s) {
            QCOMPARE(lines.at(lines.size() - 2),
                     Texts::checkFailed + Texts::areaNoEncryption(u"127.0.0.1"_s, server.port()));
            QVERIFY2(last.startsWith(Texts::checkDiagnostic), qPrintable(text));
            // No LOGIN line in the server log: the check gave up at the missing encryption, before
            // any credentials were sent.
            QVERIFY2(!server.log().contains(u"LOGIN user="_s), qPrintable(server.log()));
        } else if (kind == u"nothing"_s) {
            QCOMPARE(last, Texts::checkFailed + Texts::checkNoPassword);
        } else if (kind == u"closed"_s) {
            // The connection failure starts with the cannot-connect text and its address, and the
            // diagnostic carries "08", the SQLSTATE class for connection errors.
            QVERIFY2(lines.at(lines.size() - 2).startsWith(Texts::checkFailed + u"无法连接服务器127.0.0.1:"_s),
                     qPrintable(text));
            QVERIFY2(last.startsWith(Texts::checkDiagnostic) && last.contains(u"08"_s), qPrintable(text));
        }
        // No failing row may also claim that everything worked.
        QVERIFY(!text.contains(Texts::checkAllWorked));
    }

    // Runs a copy of the real program in `folder` (portable use: the settings beside it) with --check-server and
    // `input` on its standard input, no display and no secret store on any bus; `runtime`, when given, is its
    // XDG_RUNTIME_DIR.
    static void runProgram(const QString& binary, const QString& folder, const QString& input, int* exitCode,
                           QString* out, QString* err, const QString& runtime = QString()) {
        // QFile::copy does not overwrite an existing file, so every call needs a folder of its
        // own; each caller passes a per-row folder.
        const QString copy = folder + u"/marvolen"_s;
        QVERIFY(QFile::copy(binary, copy));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display or a session bus the program can reach neither a GUI nor a bus-based
        // secret store, so the password has to come from standard input.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        // Points the system configuration search at a folder that does not exist, so no
        // configuration installed on the machine affects the run.
        env.insert(u"XDG_CONFIG_DIRS"_s, folder + u"/nowhere"_s);
        if (!runtime.isEmpty())
            env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        program.setProcessEnvironment(env);
        program.start(copy, {u"--check-server"_s});
        QVERIFY(program.waitForStarted(10000));
        // Closing the write channel after the input lets the program see end of input instead of
        // waiting if it reads more than one line.
        program.write(input.toUtf8());
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(30000));
        *out = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        *exitCode = program.exitCode();
        *err = QString::fromUtf8(program.readAllStandardError());
    }

    // The real program with the password on its standard input. With a CA file the certificate settings go through
    // the private freetds.conf that the program names in FREETDSCONF before anything else runs: in the runtime
    // folder, made the operator's alone, and gone afterwards.
    void realProgram_data() {
        // The password is passed in one line on the program's standard input; caFile also switches
        // the server to TLS.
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
        // The program is only found through the environment; without it the test is skipped, not
        // failed.
        const QString binary = qEnvironmentVariable("MARVOLEN_BINARY");
        if (binary.isEmpty())
            QSKIP("MARVOLEN_BINARY names the built program (CTest sets it)");
        const QString folder = m_dir.filePath(u"program-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        TdsServer server(QFINDTESTDATA("tds/tds_server.py"), folder);
        QVERIFY(server.setUsers({oneUser()}));
        TdsServer::Options options;
        options.tls = caFile;
        QVERIFY2(server.start(options), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(folder + u"/configthis.mdb"_s));
        if (caFile) // a self-signed certificate is its own CA
            QSettings(folder + u"/areaserver.ini"_s, QSettings::IniFormat)
                .setValue(u"server/caFile"_s, server.certificate());
        // Passed to the program as XDG_RUNTIME_DIR; the program's private folder, whose mode and
        // contents are checked below, is created inside it.
        const QString runtime = folder + u"/runtime"_s;
        QVERIFY(QDir().mkdir(runtime));

        int status = -1;
        QString out, err;
        runProgram(binary, folder, password + u'\n', &status, &out, &err, runtime);
        // A failed QVERIFY inside runProgram returns only from runProgram, so the test has to stop
        // here itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(status == exitCode, qPrintable(out + err));
        QVERIFY2(out.contains(Texts::areaPasswordPrompt), qPrintable(out));
        QVERIFY2(out.contains(exitCode == 0 ? Texts::checkAllWorked : Texts::areaLoginRefused), qPrintable(out));
        QVERIFY2(!out.contains(password), qPrintable(out));
        if (caFile)
            QVERIFY2(out.contains(server.certificate()) && server.log().contains(u"TLS TLSv1.2"_s), qPrintable(out));
        // The runtime folder has to be owner-only read, write and search; the User flags are Qt's
        // view for the current user, who owns it.
        QCOMPARE(QFile::permissions(runtime + u"/marvolen"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                   QFileDevice::WriteUser | QFileDevice::ExeUser);
        // After the run the folder is empty, hidden files included, so the generated freetds.conf
        // does not outlive the program.
        QCOMPARE(QDir(runtime + u"/marvolen"_s).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Settings the import would refuse are refused by the check too, with the same message and before anything
    // reaches the server: no password is asked and no connection is made.
    void refusedBeforeConnecting_data() {
        QTest::addColumn<QByteArray>("lines"); // below [server] and the address
        QTest::addColumn<QString>("message");  // %1: the settings file
        // Each message takes "%1" in place of the settings path, which is filled in with the real
        // path when the output is compared.
        QTest::newRow("comma in caFile") << QByteArray("caFile=/etc/ssl/bureau,ca.pem\n")
                                         << Texts::areaSettingsNotPlainText(u"%1"_s, u"caFile"_s, Texts::iniValueList);
        QTest::newRow("misspelt key") << QByteArray("encrpyt=require\n")
                                      << Texts::areaSettingsUnknownKey(u"%1"_s, u"encrpyt"_s,
                                                                       {u"address"_s, u"port"_s, u"database"_s,
                                                                        u"login"_s, u"loginTimeout"_s,
                                                                        u"queryTimeout"_s, u"driver"_s, u"tdsVersion"_s,
                                                                        u"encrypt"_s, u"caFile"_s});
        QTest::newRow("key twice") << QByteArray("encrypt=require\nENCRYPT=off\n")
                                   << Texts::areaSettingsRepeatedKey(u"%1"_s, u"encrypt"_s);
        QTest::newRow("second section") << QByteArray("[server]\nencrypt=off\n")
                                        << Texts::areaSettingsRepeatedSection(u"%1"_s);
        // Keys spelled "Encrypt", "cafile" and "TdsVersion" are still recognised, and the message
        // uses the usual spelling of the setting.
        QTest::newRow("require with TDS 7.0")
            << QByteArray("Encrypt=require\ntdsVersion=7.0\n")
            << Texts::areaSettingsTlsNeedsPrelogin(u"%1"_s, u"encrypt=require"_s, u"7.0"_s);
        QTest::newRow("CA file with TDS 5.0") << QByteArray("cafile=ca.pem\nTdsVersion=5.0\n")
                                              << Texts::areaSettingsTlsNeedsPrelogin(u"%1"_s, u"caFile"_s, u"5.0"_s);
        QTest::newRow("unknown TDS version")
            << QByteArray("tdsVersion=8.0\n")
            << Texts::areaSettingsBadChoice(u"%1"_s, u"tdsVersion"_s, u"8.0"_s,
                                            u"4.2、5.0、7.0、7.1、7.2、7.3、7.4、auto"_s);
    }
    void refusedBeforeConnecting() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, message);
        const QString binary = qEnvironmentVariable("MARVOLEN_BINARY");
        if (binary.isEmpty())
            QSKIP("MARVOLEN_BINARY names the built program (CTest sets it)");
        // Stands in for the server: it only has to notice a connection.
        QTcpServer listener;
        // Listens on a free loopback port, which is written into the settings as the server's
        // port.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // The expected message is built from this folder's path, so it is made absolute to match
        // the full path the program reports.
        const QString folder =
            QDir(m_dir.filePath(u"refused-"_s + QString::fromLatin1(QTest::currentDataTag()))).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // An empty ca.pem is created for the rows whose caFile names it.
        QFile ca(folder + u"/ca.pem"_s);
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.close();
        // Saved on Windows: a byte order mark and CR LF.
        QByteArray text = "[server]\naddress=127.0.0.1\nport=" + QByteArray::number(listener.serverPort()) +
                          "\nloginTimeout=2\n" + lines;
        // Replacing the line ends before the mark is prepended gives, for example,
        // "\xEF\xBB\xBF[server]\r\naddress=…"; the check must read through both.
        text.replace("\n", "\r\n").prepend("\xEF\xBB\xBF");
        const QString ini = folder + u"/areaserver.ini"_s;
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();

        int status = -1;
        QString out, err;
        // A password is still supplied, so a program that did ask would not hang; XDG_RUNTIME_DIR
        // is left as inherited.
        runProgram(binary, folder, u"pw\n"_s, &status, &out, &err);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(status == 1, qPrintable(out + err));
        // The whole output must be the single refusal line; a password prompt would add a line and
        // fail this comparison.
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), QStringList{Texts::checkFailed + message.arg(ini)});
        // Waits 200 ms so that a late connection attempt would still be seen.
        QVERIFY2(!listener.waitForNewConnection(200) && !listener.hasPendingConnections(), "a connection was made");
    }
};

QTEST_GUILESS_MAIN(TestCheckServer)
#include "tst_checkserver.moc"
