// SPDX-License-Identifier: GPL-3.0-or-later

// A database file in trouble, met by every command that touches it: the operator hears why in Chinese, the window
// stays usable, and the file's bytes are exactly what they were.

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreTrouble.h"
#include "support/StoredUsers.h"
#include "support/TdsServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using FileChecks::readFile;
using FileChecks::writeFile;
using StoreTrouble::Kind;

namespace {

// Typed by the operator in the area import and given to both server users, so that import would
// find two users to store.
const QString area = QStringLiteral("城南台区");

// StartUp means load() itself is the command that meets the trouble; the others run after a
// healthy load.
enum class Operation { StartUp, Click, Clearing, ReportImport, AreaImport };

void seed(const QString& path, int users) {
    QVERIFY(StoredUsers::add(path, users, StoredUsers::meter));
}

} // namespace

class TestStoreTrouble : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void troubleIsReportedAndChangesNothing_data();
    void troubleIsReportedAndChangesNothing();
    void missingFileIsCreatedAtStartUp();
};

// Seven troubles times five operations make 35 rows. Only the full disk differs at start-up: its
// empty message means load() succeeds there.
void TestStoreTrouble::troubleIsReportedAndChangesNothing_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message"); // empty: the command works as usual

    const struct {
        const char* name;
        Kind kind;
        QString startUp, write;
    } troubles[] = {
        {"random bytes", Kind::RandomBytes, Texts::storeDamaged, Texts::storeDamaged},
        {"truncated copy", Kind::Truncated, Texts::storeDamaged, Texts::storeDamaged},
        {"access file", Kind::AccessFile, Texts::storeDamaged, Texts::storeDamaged},
        {"read-only folder", Kind::ReadOnlyFolder, Texts::storeReadOnly, Texts::storeReadOnly},
        {"read-only file", Kind::ReadOnlyFile, Texts::storeReadOnly, Texts::storeReadOnly},
        {"locked by another program", Kind::Locked, Texts::storeBusy, Texts::storeBusy},
        // Reading needs no space: the window starts; the first write is refused.
        {"full disk", Kind::DiskFull, QString(), Texts::storeDiskFull},
    };
    for (const auto& t : troubles) {
        QTest::addRow("%s at start-up", t.name) << t.kind << Operation::StartUp << t.startUp;
        QTest::addRow("%s on a click", t.name) << t.kind << Operation::Click << t.write;
        QTest::addRow("%s on clearing", t.name) << t.kind << Operation::Clearing << t.write;
        QTest::addRow("%s in a report import", t.name) << t.kind << Operation::ReportImport << t.write;
        QTest::addRow("%s in an area import", t.name) << t.kind << Operation::AreaImport << t.write;
    }
}

void TestStoreTrouble::troubleIsReportedAndChangesNothing() {
    QFETCH(Kind, kind);
    QFETCH(Operation, operation);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    // Used only for DiskFull: a small filesystem mounted on its own folder, so filling it affects
    // just the database's folder.
    std::unique_ptr<StoreTrouble::FullDisk> disk;
    if (kind == Kind::DiskFull) {
        folder = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        disk = std::make_unique<StoreTrouble::FullDisk>(folder);
        if (!disk->mounted())
            QSKIP("a small tmpfs can't be mounted here (needs root)");
    }
    // The database lives under folder, which for DiskFull is the mounted filesystem.
    const QString path = QDir(folder).filePath(LocalStore::fileName());
    seed(path, 25);
    // The healthy seeded bytes, which the damage kinds are made from.
    const QByteArray good = readFile(path);
    QVERIFY(!good.isEmpty());

    // The area server, with two users of the area the operator will type.
    QTemporaryDir serverDir;
    // Built for every row but started only for the area import; the other rows never contact it.
    TdsServer server(QFINDTESTDATA("tds/tds_server.py"), serverDir.path());
    if (operation == Operation::AreaImport) {
        QVector<ServerUser> users(2);
        for (int i = 0; i < 2; ++i) {
            users[i].userid = QStringLiteral("0388888880") + QString::number(i);
            users[i].gongb = area;
            users[i].wz2 = QStringLiteral("110.4,21.2");
        }
        QVERIFY(server.setUsers(users));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY(server.writeSettingsBeside(path));
    }

    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    window.show();
    // Every command but start-up first loads the healthy file without a message, so the trouble
    // arrives while the window is running.
    if (operation != Operation::StartUp) {
        QVERIFY(window.load());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The trouble arrives: at start-up before the program, otherwise while it runs.
    std::unique_ptr<StoreTrouble::LockHolder> lock;
    switch (kind) {
    case Kind::RandomBytes:
    case Kind::Truncated:
    case Kind::AccessFile:
        writeFile(path, StoreTrouble::damagedBytes(kind, good));
        break;
    // The file keeps owner read and write, while the folder loses write, so only writes needing
    // the folder are refused.
    case Kind::ReadOnlyFolder:
        StoreTrouble::handOver(folder);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case Kind::ReadOnlyFile:
        StoreTrouble::handOver(folder);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        break;
    case Kind::Locked:
        lock = std::make_unique<StoreTrouble::LockHolder>(path);
        QVERIFY2(lock->held(), "the other program never took the lock");
        break;
    case Kind::DiskFull:
        QVERIFY2(disk->fill(), "the disk never filled");
        break;
    }
    // Hashed after the trouble arrives: the baseline includes any damage the test itself wrote,
    // and the command must leave even that unchanged.
    const QByteArray before = FileChecks::hashOf(path);
    // Cleared so the Click row's clipboard check can only see this command's copy.
    QGuiApplication::clipboard()->clear();

    {
        const bool readOnly = kind == Kind::ReadOnlyFolder || kind == Kind::ReadOnlyFile;
        // Held for the inner block only, so the permissions restored below are changed outside the
        // unprivileged scope.
        std::optional<StoreTrouble::Unprivileged> asNobody;
        if (readOnly)
            asNobody.emplace();
        switch (operation) {
        case Operation::StartUp:
            // load() returns true exactly when no message is expected, so only the full disk
            // starts.
            QCOMPARE(window.load(), message.isEmpty());
            break;
        case Operation::Click:
            window.copyUserNumber(3);
            // The copy itself doesn't need the file.
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0300000003"));
            break;
        case Operation::Clearing:
            // Confirms the clearing question so the command goes on to touch the file.
            dialogs.answers = {true};
            window.clearAllCustomers();
            break;
        case Operation::ReportImport:
            // Keep the stored users: only the import itself meets the trouble.
            dialogs.answers = {false};
            QGuiApplication::clipboard()->setText(
                QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n"
                               "0399999991\t新用户一\tZC1\t地址一\t110.100000\t21.100000\r\n"
                               "0399999992\t新用户二\tZC2\t地址二\t110.200000\t21.200000\r\n"));
            window.importCopiedReport();
            break;
        case Operation::AreaImport:
            // Answers the area prompt and then the server password.
            dialogs.inputs = {area, TdsServer::Options().password};
            dialogs.answers = {false};
            window.importFromAreaServer();
            break;
        }
    }

    // Only the reason: an import that could store nothing says so and nothing that reads like a finished import.
    const QStringList expected = message.isEmpty() ? QStringList() : QStringList{message};
    QCOMPARE(dialogs.told(), expected);
    QCOMPARE(FileChecks::hashOf(path), before);
    QVERIFY(window.isVisible());
    if (operation == Operation::Clearing && !message.isEmpty())
        QVERIFY(!dialogs.told().contains(Texts::cleared));

    // Put right again, the same file serves as before: nothing was half-written.
    lock.reset();
    if (kind == Kind::ReadOnlyFolder || kind == Kind::ReadOnlyFile) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Damaged kinds are left out because their bytes no longer form a usable database. The others
    // must open again with all 25 users and the saved slot 0.
    if (kind == Kind::Locked || kind == Kind::ReadOnlyFolder || kind == Kind::ReadOnlyFile || kind == Kind::DiskFull) {
        // Deleting the filler frees the full disk before the store reopens.
        if (disk)
            QFile::remove(QDir(folder).filePath(QStringLiteral("filler")));
        LocalStore store(path);
        QVERIFY(store.isOpen());
        QCOMPARE(store.userCount(), std::optional<qint64>(25));
        const auto position = store.savedPosition();
        QVERIFY(position && *position);
        QCOMPARE((*position)->slot, std::optional<int>(0));
    }
}

void TestStoreTrouble::missingFileIsCreatedAtStartUp() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LocalStore::fileName());
    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(QFileInfo::exists(path));
    // Group and other users may neither read nor write the new file; only the owner bits may be
    // set.
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    LocalStore store(path);
    QVERIFY(store.isOpen());
    QCOMPARE(store.userCount(), std::optional<qint64>(0));
}

QTEST_MAIN(TestStoreTrouble)
#include "tst_storetrouble.moc"
