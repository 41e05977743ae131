// SPDX-License-Identifier: GPL-3.0-or-later

// The area server's module, loaded on first use: the real module loads once and is kept; a module that is missing,
// no library, or a library without the module's entry (a broken installation) gives the import and the server check
// a clear message before anything is asked, read or changed, and the secret store keeps nothing. Never a crash.
#include "common/ImportWindow.h"
#include "common/Texts.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/AreaServerModule.h"
#include "import/AreaServerSettings.h"
#include "import/ServerCheck.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TdsServer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class RecordingWindow final : public ImportWindow {
public:
    QStringList shown;
    void setTitle(const QString& title) override { shown << title; }
    void showPage(const QString& page) override { shown << page; }
};

QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestAreaServerModule final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_installed; // the module this build loads

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_installed = AreaServerModule::file();
        QVERIFY2(QFileInfo(m_installed).isAbsolute(), qPrintable(m_installed));
    }
    void cleanup() { AreaServerModule::useFile(m_installed); }

    void realModuleLoadsOnceAndIsKept() {
        QString why = u"untouched"_s;
        AreaServerModule* module = AreaServerModule::get(&why);
        QVERIFY2(module, qPrintable(why));
        QVERIFY(why.isEmpty());
        QCOMPARE(AreaServerModule::get(), module);
        // It gives what the import needs: a session, and the desktop's secret store.
        AreaServerSettings settings;
        settings.address = u"127.0.0.1"_s;
        QVERIFY(module->session(settings));
        QVERIFY(module->desktopSecretStore(u"Marvolen工具 test, never written"_s));
        // After a broken one, the real one is found again.
        AreaServerModule::useFile(m_dir.filePath(u"absent.so"_s));
        QVERIFY(!AreaServerModule::get());
        AreaServerModule::useFile(m_installed);
        QVERIFY(AreaServerModule::get());
    }

    void brokenInstallation_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << u"missing/marvolen-areaserver.so"_s;
        QTest::newRow("not a library") << u"text.so"_s;
        QTest::newRow("a library without the entry") << QStringLiteral(A_LIBRARY_WITHOUT_THE_ENTRY);
    }
    void brokenInstallation() {
        QFETCH(QString, file);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        if (QFileInfo(file).isRelative())
            file = QDir(folder).filePath(file);
        QFile text(QDir(folder).filePath(u"text.so"_s));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a module\n") > 0);
        text.close();
        AreaServerModule::useFile(file);

        QString why;
        QVERIFY(!AreaServerModule::get(&why));
        QVERIFY2(!why.isEmpty(), "the administrator is told why");

        // The secret store keeps nothing and finds nothing.
        DesktopSecretStore secrets(u"Marvolen工具 test, never written"_s);
        secrets.write(u"sa@127.0.0.1:1"_s, u"secret"_s);
        QCOMPARE(secrets.read(u"sa@127.0.0.1:1"_s), std::nullopt);

        // A database and a settings file that work: the module alone is what is missing.
        const QString storePath = QDir(folder).filePath(LocalStore::fileName());
        {
            LocalStore store(storePath);
            QVERIFY(store.isOpen());
            QVERIFY(store.savePosition(2, 3));
        }
        QVERIFY(TdsServer::writeSettings(storePath, 1));
        const QByteArray before = fileHash(storePath);
        QVERIFY(!before.isEmpty());

        // The import says so at once: no area, password or question is asked, the list stays as it was.
        ScriptedDialogs dialogs;
        dialogs.inputs = {u"城东1号台区"_s, u"password"_s};
        dialogs.answers = {true};
        RecordingWindow window;
        AreaPassword password(secrets);
        AreaImport(dialogs, window, password, storePath).run();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().kind, ScriptedDialogs::Shown::Tell);
        QCOMPARE(dialogs.shown.first().text, Texts::areaModuleMissing(file));
        QVERIFY(window.shown.isEmpty());
        QCOMPARE(fileHash(storePath), before);

        // The check reads the settings, then says so with the loader's reason, and asks no password.
        int asked = 0;
        QString output;
        QTextStream out(&output);
        const int status = ServerCheck::run(
            storePath, secrets,
            [&asked]() -> std::optional<QString> {
                ++asked;
                return u"password"_s;
            },
            out);
        out.flush();
        QCOMPARE(status, 1);
        QCOMPARE(asked, 0);
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), Texts::checkSettingsFile(AreaServerSettings::pathBeside(storePath)));
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{Texts::checkFailed + Texts::areaModuleMissing(file), Texts::checkDiagnostic + why}));
    }
};

QTEST_GUILESS_MAIN(TestAreaServerModule)
#include "tst_areaservermodule.moc"
