// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Puts a database file into trouble the way the world does: replaced by rubbish, cut short, a foreign program's
// file, a folder or file that can't be written, another program holding the lock, a full disk. Each trouble is
// lifted again when the object goes.
//
// The tests run as root in CI, and root writes through any permission bit: the read-only cases therefore run the
// operation as the unprivileged user 65534 (Unprivileged), with the folder and file handed to that user first.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QThread>
#include <algorithm>
#include <grp.h>
#include <optional>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace StoreTrouble {

enum class Kind { RandomBytes, Truncated, AccessFile, ReadOnlyFolder, ReadOnlyFile, Locked, DiskFull };

inline constexpr uid_t nobody = 65534;

// Runs the current scope as user 65534 when the process is root: real and effective ids both (access() looks at
// the real one), without root's supplementary groups (a file of group root would otherwise be judged by its group
// bits), root kept as the saved id so that the scope's end gets it all back. Without root the process is
// unprivileged already.
class Unprivileged {
public:
    Unprivileged()
        : m_root(geteuid() == 0) {
        if (!m_root)
            return;
        m_groups.resize(std::max(0, getgroups(0, nullptr)));
        m_groups.resize(std::max(0, getgroups(int(m_groups.size()), m_groups.data())));
        m_switched =
            setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, 0) == 0 && setresuid(nobody, nobody, 0) == 0;
    }
    ~Unprivileged() {
        if (!m_root)
            return;
        [[maybe_unused]] const int u = setresuid(0, 0, 0);
        [[maybe_unused]] const int g = setresgid(0, 0, 0);
        [[maybe_unused]] const int s = setgroups(m_groups.size(), m_groups.data());
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    // False when the process was root and could not leave it.
    bool switched() const { return !m_root || m_switched; }

private:
    bool m_root = false;
    std::vector<gid_t> m_groups;
    bool m_switched = false;
};

// Hands a folder and the files in it to user 65534 so that the unprivileged scope can use them.
inline void handOver(const QString& folder) {
    if (geteuid() != 0)
        return;
    [[maybe_unused]] int rc = chown(QFile::encodeName(folder).constData(), nobody, nobody);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        rc = chown(QFile::encodeName(dir.filePath(name)).constData(), nobody, nobody);
}

// Another program that holds a write transaction on the file until it is let go.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        m_process.setProgram(QStringLiteral("sqlite3"));
        m_process.setArguments({path});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        // It waits for our own probes below, which hold a read lock for a moment each.
        m_process.write(".timeout 5000\nBEGIN EXCLUSIVE;\nSELECT count(*) FROM sqlite_master;\n");
        m_process.waitForBytesWritten(5000);
        // Held once our own attempt at a write lock is refused.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && !m_held) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                m_held =
                    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_BUSY;
            }
            sqlite3_close(db);
            if (!m_held)
                QThread::msleep(10);
        }
    }
    ~LockHolder() {
        m_process.write("ROLLBACK;\n.quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return m_held; }

private:
    QProcess m_process;
    bool m_held = false;
};

// A small tmpfs over a folder, filled up to the last byte once the database is in it. Needs root (CI has it);
// mounted() tells whether it could be made.
class FullDisk {
public:
    explicit FullDisk(const QString& folder)
        : m_folder(QFile::encodeName(folder)) {
        m_mounted = mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~FullDisk() {
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool mounted() const { return m_mounted; }

    // Takes every free byte with a filler file; true once a write has been refused for want of space.
    bool fill() {
        QFile filler(QDir(QString::fromLocal8Bit(m_folder)).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 4096; ++i) { // 16 MiB at most: far more than the mount holds
            if (filler.write(block) != block.size() || !filler.flush())
                break;
        }
        // Byte by byte for the last partial block.
        const QByteArray one(1, 'x');
        for (int i = 0; i < 4096; ++i)
            if (filler.write(one) != 1 || !filler.flush())
                return true;
        return false;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// What replaces a good file in the damaged cases.
inline QByteArray damagedBytes(Kind kind, const QByteArray& good) {
    switch (kind) {
    case Kind::RandomBytes: {
        QByteArray bytes(8192, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char& c : bytes)
            c = static_cast<char>(random.bounded(256));
        return bytes;
    }
    case Kind::Truncated:
        // The header and the first pages survive; the pages the users live on are gone.
        return good.left(good.size() / 2);
    case Kind::AccessFile: {
        // A Jet 4.0 file starts like this; the rest of a real one is no more use to us than zeroes.
        QByteArray bytes(4096, '\0');
        const QByteArray magic = QByteArrayLiteral("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00");
        bytes.replace(0, magic.size(), magic);
        return bytes;
    }
    default:
        return good;
    }
}

} // namespace StoreTrouble
