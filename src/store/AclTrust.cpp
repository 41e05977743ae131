// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/AclTrust.h"

namespace AclTrust {

namespace {

// An entry's generic rights as the file rights they stand for.
quint32 fileRights(quint32 mask) {
    if (mask & Right::GenericAll)
        mask |= Right::AllFile;
    if (mask & Right::GenericWrite)
        mask |= Right::GenericWriteFile;
    return mask;
}

bool everyOtherAccountIn(Who who) {
    return who == Who::Everyone;
}

bool someOtherAccountIn(Who who) {
    return who == Who::Everyone || who == Who::Users || who == Who::AuthenticatedUsers || who == Who::Other;
}

// From `folder` up to its root: the first folder that another account could change in a way that counts for
// `firstRole` there and for a folder above it further up.
FileTrust::Finding walkUp(QString folder, Role firstRole, const Reader& read) {
    Role role = firstRole;
    // Each step is one level shorter, so the walk ends at the root; the count only guards against a reader that
    // would make a path longer.
    for (int level = 0; level < 4096; ++level) {
        const std::optional<Security> security = read(folder);
        if (!security || !trustedOwner(security->owner) || othersMay(*security, rightsThatCount(role)) != 0)
            return {FileTrust::Verdict::FolderOpenToOthers, folder};
        const QString parent = parentFolder(folder);
        if (parent == folder)
            return {FileTrust::Verdict::Trusted, QString()};
        folder = parent;
        role = Role::Folder;
    }
    return {FileTrust::Verdict::FolderOpenToOthers, folder};
}

} // namespace

quint32 rightsThatCount(Role role) {
    const quint32 takeAway = Right::Delete | Right::WriteDac | Right::WriteOwner;
    switch (role) {
    case Role::File:
        return takeAway | Right::WriteData | Right::AppendData;
    case Role::Folder:
        return takeAway | Right::DeleteChild;
    case Role::DatabaseFolder:
        return takeAway | Right::DeleteChild | Right::AddFile | Right::AddSubfolder;
    }
    return takeAway;
}

bool trustedOwner(Who owner) {
    return owner == Who::Operator || owner == Who::Administrators || owner == Who::System ||
           owner == Who::TrustedInstaller;
}

quint32 othersMay(const Security& security, quint32 rights) {
    if (!security.dacl)
        return rights;
    quint32 denied = 0;
    quint32 allowed = 0;
    for (const Ace& ace : *security.dacl) {
        if (ace.inheritOnly)
            continue;
        const quint32 mask = fileRights(ace.mask) & rights;
        if (ace.allow && someOtherAccountIn(ace.who))
            allowed |= mask & ~denied;
        else if (!ace.allow && everyOtherAccountIn(ace.who))
            denied |= mask & ~allowed;
    }
    return allowed;
}

FileTrust::Finding examineFile(const QString& file, FileTrust::Kind kind, const Reader& read) {
    const std::optional<Security> security = read(file);
    if (!security)
        return {FileTrust::Verdict::OpenToOthers, file};
    if (!trustedOwner(security->owner))
        return {FileTrust::Verdict::NotOurs, file};
    if (othersMay(*security, rightsThatCount(Role::File)) != 0)
        return {FileTrust::Verdict::OpenToOthers, file};
    return walkUp(parentFolder(file), kind == FileTrust::Kind::Database ? Role::DatabaseFolder : Role::Folder, read);
}

FileTrust::Finding examineFolder(const QString& folder, const Reader& read) {
    return walkUp(folder, Role::DatabaseFolder, read);
}

QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    QString parent = path.left(slash);
    // "C:/x" and "/x" have their root, with its slash, as parent.
    if (parent.isEmpty() || (parent.size() == 2 && parent.at(1) == QLatin1Char(':')))
        parent += QLatin1Char('/');
    // A share ("//server/share") is the root of a network path: "//server" is no folder.
    if (parent.startsWith(QLatin1String("//")) && parent.count(QLatin1Char('/')) < 3)
        return path;
    return parent;
}

} // namespace AclTrust
