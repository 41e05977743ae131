// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows form of the file-trust rule, on access lists laid out as Windows lays them out for C:\, a profile and
// folders made in them; the lists are given to the rule as a Windows PC would read them, so it is checked here on
// any system.
#include "store/AclTrust.h"

#include <QMap>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using AclTrust::Ace;
using AclTrust::Security;
using AclTrust::Who;
using Verdict = FileTrust::Verdict;
namespace Right = AclTrust::Right;

Q_DECLARE_METATYPE(Security)

namespace {

constexpr quint32 fullControl = 0x1f01ff;
constexpr quint32 modify = 0x1301bf;
constexpr quint32 readAndExecute = 0x1200a9;

Ace allow(Who who, quint32 mask) {
    return {who, true, mask, false};
}
Ace deny(Who who, quint32 mask) {
    return {who, false, mask, false};
}
Ace inherited(Who who, quint32 mask) {
    return {who, true, mask, true};
}
Security owned(Who owner, std::vector<Ace> dacl) {
    return {owner, std::move(dacl)};
}

// What a new folder or file under the operator's profile gets: the operator, SYSTEM and Administrators.
Security profileItem() {
    return owned(Who::Operator, {allow(Who::System, fullControl), allow(Who::Administrators, fullControl),
                                 allow(Who::Operator, fullControl)});
}

// C:\ as Windows sets it up: every signed-in account may make folders in it, and may change what it makes there
// (handed down, not on C:\ itself).
Security driveRoot() {
    return owned(Who::TrustedInstaller,
                 {allow(Who::Administrators, fullControl), allow(Who::System, fullControl),
                  allow(Who::Users, readAndExecute), allow(Who::AuthenticatedUsers, Right::AddSubfolder),
                  inherited(Who::AuthenticatedUsers, modify), inherited(Who::Other, Right::GenericAll)});
}

// A folder made in C:\ by an operator: it is handed Authenticated Users' right to change what lies in it.
Security madeInDriveRoot() {
    return owned(Who::Operator, {allow(Who::Administrators, fullControl), allow(Who::System, fullControl),
                                 allow(Who::Users, readAndExecute), allow(Who::AuthenticatedUsers, modify)});
}

// C:\Users and the profile folder as Windows makes them.
Security usersFolder() {
    return owned(Who::System, {allow(Who::System, fullControl), allow(Who::Administrators, fullControl),
                               allow(Who::Users, readAndExecute), allow(Who::Everyone, readAndExecute)});
}

// A file system of given paths; a path not given can't be read. Each path asked is noted.
struct FakeDisk {
    QMap<QString, Security> items;
    QStringList asked;

    AclTrust::Reader reader() {
        return [this](const QString& path) -> std::optional<Security> {
            asked << path;
            const auto found = items.constFind(path);
            if (found == items.cend())
                return std::nullopt;
            return *found;
        };
    }
};

const QString local = u"C:/Users/op/AppData/Local"_s;

FakeDisk profileDisk() {
    FakeDisk disk;
    disk.items.insert(u"C:/"_s, driveRoot());
    disk.items.insert(u"C:/Users"_s, usersFolder());
    disk.items.insert(u"C:/Users/op"_s, profileItem());
    disk.items.insert(u"C:/Users/op/AppData"_s, profileItem());
    disk.items.insert(local, profileItem());
    disk.items.insert(local + u"/marvolen"_s, profileItem());
    return disk;
}

} // namespace

class TestAclTrust final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The file's own owner and list, in a folder that is the operator's: who may write it, read in order.
    void file_data() {
        QTest::addColumn<Security>("security");
        QTest::addColumn<Verdict>("expected");
        const auto T = Verdict::Trusted;
        const auto open = Verdict::OpenToOthers;
        QTest::newRow("the operator's, as made in the profile") << profileItem() << T;
        QTest::newRow("Administrators' (an elevated run made it)") << owned(Who::Administrators, {}) << T;
        QTest::newRow("SYSTEM's") << owned(Who::System, {}) << T;
        QTest::newRow("TrustedInstaller's") << owned(Who::TrustedInstaller, {}) << T;
        QTest::newRow("another account's")
            << owned(Who::Other, {allow(Who::Operator, fullControl)}) << Verdict::NotOurs;
        QTest::newRow("everyone may read") << owned(Who::Operator, {allow(Who::Everyone, readAndExecute)}) << T;
        QTest::newRow("everyone may write (generic)")
            << owned(Who::Operator, {allow(Who::Everyone, Right::GenericWrite)}) << open;
        QTest::newRow("everyone has everything (generic)")
            << owned(Who::Operator, {allow(Who::Everyone, Right::GenericAll)}) << open;
        QTest::newRow("Users may append") << owned(Who::Operator, {allow(Who::Users, Right::AppendData)}) << open;
        QTest::newRow("Authenticated Users may modify")
            << owned(Who::Operator, {allow(Who::AuthenticatedUsers, modify)}) << open;
        QTest::newRow("another account may delete it")
            << owned(Who::Operator, {allow(Who::Other, Right::Delete)}) << open;
        QTest::newRow("Users may change its list")
            << owned(Who::Operator, {allow(Who::Users, Right::WriteDac)}) << open;
        QTest::newRow("Users may take it over") << owned(Who::Operator, {allow(Who::Users, Right::WriteOwner)}) << open;
        QTest::newRow("handed down only, not its own")
            << owned(Who::Operator, {inherited(Who::Everyone, Right::GenericAll)}) << T;
        QTest::newRow("denied to everyone, then allowed to Users")
            << owned(Who::Operator, {deny(Who::Everyone, modify), allow(Who::Users, modify)}) << T;
        QTest::newRow("allowed to Users, then denied to everyone")
            << owned(Who::Operator, {allow(Who::Users, modify), deny(Who::Everyone, modify)}) << open;
        QTest::newRow("denied in part: what is left still counts")
            << owned(Who::Operator, {deny(Who::Everyone, Right::WriteData), allow(Who::Users, modify)}) << open;
        // Some accounts are outside a group; a right denied to it alone is not counted on.
        QTest::newRow("denied to Users only")
            << owned(Who::Operator, {deny(Who::Users, modify), allow(Who::AuthenticatedUsers, modify)}) << open;
        QTest::newRow("the operator's own rights don't count")
            << owned(Who::Operator, {allow(Who::Operator, fullControl), allow(Who::Administrators, fullControl)}) << T;
        QTest::newRow("no list at all: everyone may do everything") << Security{Who::Operator, std::nullopt} << open;
        QTest::newRow("an empty list: nobody may") << owned(Who::Operator, {}) << T;
    }
    void file() {
        QFETCH(Security, security);
        QFETCH(Verdict, expected);
        for (const auto kind : {FileTrust::Kind::Settings, FileTrust::Kind::Database}) {
            FakeDisk disk = profileDisk();
            const QString path = local + u"/marvolen/configthis.mdb"_s;
            disk.items.insert(path, security);
            const FileTrust::Finding finding = AclTrust::examineFile(path, kind, disk.reader());
            QCOMPARE(finding.verdict, expected);
            QCOMPARE(finding.where, expected == Verdict::Trusted ? QString() : path);
        }
    }

    // The folders above: only what lets another account take away, replace or rename what lies in them counts, and
    // for a database's own folder making files in it too (SQLite makes its journal there).
    void folders_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder"); // the folder whose list is changed; empty: none
        QTest::addColumn<Security>("security");
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("expected"); // the folder named by the verdict; empty: trusted
        const QString inProfile = local + u"/marvolen/areaserver.ini"_s;
        const QString mine = local + u"/marvolen"_s;
        const Security addFile =
            owned(Who::Operator, {allow(Who::Operator, fullControl), allow(Who::AuthenticatedUsers, Right::AddFile)});
        QTest::newRow("in the profile") << inProfile << QString() << Security{} << false << QString();
        QTest::newRow("a database in the profile") << inProfile << QString() << Security{} << true << QString();
        // C:\ lets Authenticated Users make folders: that makes no file below it untrusted ...
        QTest::newRow("settings in C:\\") << u"C:/areaserver.ini"_s << QString() << Security{} << false << QString();
        // ... but a database there could find its journal's name taken.
        QTest::newRow("a database in C:\\") << u"C:/configthis.mdb"_s << QString() << Security{} << true << u"C:/"_s;
        QTest::newRow("a folder made in C:\\")
            << u"C:/Tools/areaserver.ini"_s << u"C:/Tools"_s << madeInDriveRoot() << false << u"C:/Tools"_s;
        QTest::newRow("others may add files, settings") << inProfile << mine << addFile << false << QString();
        QTest::newRow("others may add files, database") << inProfile << mine << addFile << true << mine;
        QTest::newRow("others may add files higher up") << inProfile << local << addFile << true << QString();
        QTest::newRow("Users may remove what is in it")
            << inProfile << local << owned(Who::Operator, {allow(Who::Users, Right::DeleteChild)}) << false << local;
        QTest::newRow("Users may rename it")
            << inProfile << local << owned(Who::Operator, {allow(Who::Users, Right::Delete)}) << false << local;
        QTest::newRow("everyone may change its list")
            << inProfile << u"C:/Users"_s << owned(Who::System, {allow(Who::Everyone, Right::WriteDac)}) << false
            << u"C:/Users"_s;
        QTest::newRow("another account owns a folder above")
            << inProfile << u"C:/Users/op"_s << owned(Who::Other, {allow(Who::Operator, fullControl)}) << false
            << u"C:/Users/op"_s;
    }
    void folders() {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(Security, security);
        QFETCH(bool, database);
        QFETCH(QString, expected);
        FakeDisk disk = profileDisk();
        disk.items.insert(file, profileItem());
        if (!folder.isEmpty())
            disk.items.insert(folder, security);
        const auto kind = database ? FileTrust::Kind::Database : FileTrust::Kind::Settings;
        const FileTrust::Finding finding = AclTrust::examineFile(file, kind, disk.reader());
        QCOMPARE(finding.verdict, expected.isEmpty() ? Verdict::Trusted : Verdict::FolderOpenToOthers);
        QCOMPARE(finding.where, expected);
    }

    // Every folder up to the drive's root is read, once, and the walk ends there.
    void walksUpToTheRoot() {
        FakeDisk disk = profileDisk();
        const QString file = local + u"/marvolen/configthis.mdb"_s;
        disk.items.insert(file, profileItem());
        QCOMPARE(AclTrust::examineFile(file, FileTrust::Kind::Database, disk.reader()).verdict, Verdict::Trusted);
        QCOMPARE(disk.asked, (QStringList{file, local + u"/marvolen"_s, local, u"C:/Users/op/AppData"_s,
                                          u"C:/Users/op"_s, u"C:/Users"_s, u"C:/"_s}));

        // A folder to be used for a new database is judged as the database's own folder.
        disk.asked.clear();
        QCOMPARE(AclTrust::examineFolder(local + u"/marvolen"_s, disk.reader()).verdict, Verdict::Trusted);
        QCOMPARE(disk.asked.size(), 6);
        disk.items.insert(u"C:/Tools"_s, madeInDriveRoot());
        QCOMPARE(AclTrust::examineFolder(u"C:/Tools"_s, disk.reader()).where, u"C:/Tools"_s);
    }

    // What can't be read can't be vouched for.
    void unreadable() {
        FakeDisk disk = profileDisk();
        const QString file = local + u"/marvolen/areaserver.ini"_s;
        FileTrust::Finding finding = AclTrust::examineFile(file, FileTrust::Kind::Settings, disk.reader());
        QCOMPARE(finding.verdict, Verdict::OpenToOthers);
        QCOMPARE(finding.where, file);
        disk.items.insert(file, profileItem());
        disk.items.remove(u"C:/Users"_s);
        finding = AclTrust::examineFile(file, FileTrust::Kind::Settings, disk.reader());
        QCOMPARE(finding.verdict, Verdict::FolderOpenToOthers);
        QCOMPARE(finding.where, u"C:/Users"_s);
    }

    void parentFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("drive folder") << u"C:/a/b"_s << u"C:/a"_s;
        QTest::newRow("below the drive") << u"C:/a"_s << u"C:/"_s;
        QTest::newRow("the drive") << u"C:/"_s << u"C:/"_s;
        QTest::newRow("in a share") << u"//srv/share/a"_s << u"//srv/share"_s;
        QTest::newRow("the share") << u"//srv/share"_s << u"//srv/share"_s;
        QTest::newRow("posix") << u"/home/op"_s << u"/home"_s;
        QTest::newRow("below /") << u"/home"_s << u"/"_s;
        QTest::newRow("/") << u"/"_s << u"/"_s;
    }
    void parentFolder() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(AclTrust::parentFolder(path), parent);
    }
};

QTEST_GUILESS_MAIN(TestAclTrust)
#include "tst_acltrust.moc"
