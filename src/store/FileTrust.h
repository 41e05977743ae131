// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Whether a file could only have been put where it is by the operator or the system's administrator. The program
// takes its database and the server's settings from files that nobody asked for on the command line: one planted in
// a shared folder could send the server password to any host, or feed the program a database someone else prepared.
// A file passes when it and every folder above it belong to the operator or root and no other account can write
// them (group or others). A sticky folder (/tmp) may be writable by others when what lies in it belongs to the
// operator or root: nobody else can rename or remove that. For a database the sticky exception does not hold for its
// own folder: SQLite makes its journal and log files beside it, and in a shared folder another account could make
// them first. On POSIX systems access control lists are not read; Windows has a rule of its own, on its lists (see
// AclTrust).
namespace FileTrust {

enum class Verdict {
    Missing,            // nothing there (or nothing this account can look at)
    Trusted,            // use it
    NotAFile,           // a folder, a device, a pipe
    NotOurs,            // it belongs to another account
    OpenToOthers,       // another account can change it
    FolderOpenToOthers, // another account can write a folder that holds it: `where` names that folder
};

struct Finding {
    Verdict verdict = Verdict::Missing;
    QString where; // the file or the folder the verdict is about
};

enum class Kind { Settings, Database };

Finding examine(const QString& path, Kind kind);

// Whether a new file made in this folder would be safe from other accounts: the folder and those above it are
// the operator's or root's and only theirs to write. A trusted finding, or why not.
Finding examineFolder(const QString& folder);
// The same for a folder that is there, given absolute with links resolved: the part each system does its own way.
Finding examineRealFolder(const QString& real);

// Why a file was passed over, for the operator ("other accounts can write the folder …"); empty for Missing and
// Trusted.
QString reason(const Finding& finding);

// Whether a folder is the operator's own and theirs alone: no link, owned by this account, no access for group or
// others (a mode wider than that is narrowed), and no other account able to swap it (examineFolder). On Windows:
// a folder that examineFolder trusts.
bool isPrivateFolder(const QString& folder);

// Makes the folder and any missing folder above it readable and writable by the operator alone (0700), whatever the
// umask; on Windows with what the folder above hands down (under %LOCALAPPDATA%: the operator, SYSTEM and
// Administrators). True when the folder is there afterwards; a folder that was already there keeps its mode.
bool makePrivateFolder(const QString& folder);

} // namespace FileTrust
