// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

// Owners and modes, as POSIX systems keep them.
namespace FileTrust {

namespace {

bool ownerTrusted(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

bool openToOthers(const struct stat& st) {
    return !ownerTrusted(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// From `folder` (absolute, links resolved) up to the root: the first folder that another account could write in a
// way that replaces what leads to the file. `childOwner` owns the entry in `folder` on that way. A sticky folder
// protects what others own from each other, so it passes when that entry is the operator's or root's; for the first
// folder only when `stickyHere`.
Finding walkUp(QString folder, uid_t childOwner, bool stickyHere) {
    for (bool first = true;; first = false) {
        struct stat st {};
        // A folder on the way that can't be looked at can't be vouched for either.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {Verdict::FolderOpenToOthers, folder};
        if (openToOthers(st)) {
            const bool sticky = (st.st_mode & S_ISVTX) != 0;
            if (!(ownerTrusted(st.st_uid) && sticky && (stickyHere || !first) && ownerTrusted(childOwner)))
                return {Verdict::FolderOpenToOthers, folder};
        }
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {Verdict::Trusted, QString()};
        childOwner = st.st_uid;
        folder = parent;
    }
}

} // namespace

Finding examine(const QString& path, Kind kind) {
    struct stat link {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0)
        return {};
    const QString real = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &st) != 0)
        return {}; // a link to nothing
    if (!S_ISREG(st.st_mode))
        return {Verdict::NotAFile, path};
    if (!ownerTrusted(st.st_uid))
        return {Verdict::NotOurs, real};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {Verdict::OpenToOthers, real};
    const bool stickyHere = kind == Kind::Settings;
    if (S_ISLNK(link.st_mode)) {
        // The link can be swapped wherever its own folder can be written, whatever it points to.
        if (!ownerTrusted(link.st_uid))
            return {Verdict::NotOurs, path};
        const QString linkFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        const Finding way = walkUp(linkFolder, link.st_uid, stickyHere);
        if (way.verdict != Verdict::Trusted)
            return way;
    }
    return walkUp(QFileInfo(real).absolutePath(), st.st_uid, stickyHere);
}

Finding examineRealFolder(const QString& real) {
    // The file to be made there would be ours, but the name, and SQLite's files beside it, could be taken first.
    return walkUp(real, geteuid(), false);
}

bool isPrivateFolder(const QString& folder) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(folder);
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(name.constData(), S_IRWXU) != 0)
        return false;
    return examineFolder(folder).verdict == Verdict::Trusted;
}

bool makePrivateFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // QDir::mkpath would make every level 0777 less the umask; each missing level is made the operator's alone.
    const QString parent = QFileInfo(absolute).path();
    if (parent == absolute || !makePrivateFolder(parent))
        return false;
    const QDir dir;
    return dir.mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(absolute).isDir();
}

} // namespace FileTrust
