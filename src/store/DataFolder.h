// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/FileTrust.h"

#include <QString>

// Where configthis.mdb lives. A copy of the program in a folder of its own keeps its database beside it, as it
// always has (portable use); a program installed for the whole machine (under /usr; on Windows under Program Files),
// or one started from a folder that can't take a file and holds no database yet, keeps it in the operator's own data
// folder instead. Nothing is ever written there, whoever starts the program: root or an administrator can write
// there, but an installed program's files are the installer's. A copy installed for one operator (on Windows in
// %LOCALAPPDATA%\Programs) is in a folder of the operator's own, and keeps its database beside it. A
// database beside the executable that another account could have put there or changed, or a folder that another
// account can write, counts as no database and no folder at all (see FileTrust).
namespace DataFolder {

// What the choice depends on, gathered from the file system by examine().
struct Facts {
    QString executableFolder;
    bool installed = false; // the executable's folder, links resolved, is in one of installFolders()
    // configthis.mdb beside the executable: missing, trusted, or why it is passed over.
    FileTrust::Finding database;
    bool writable = false; // the folder takes new files
    // Whether a file made in the folder would be safe from other accounts, or why not.
    FileTrust::Finding folder;
    QString userFolder; // the operator's data folder for this program
};

// The folder for configthis.mdb; no file system access.
QString choose(const Facts& facts);

// Why the executable's folder was not chosen although it holds a database, or although it takes new files: the
// path passed over and the reason, for --help. Empty when there is nothing to explain.
struct PassedOver {
    QString path;
    QString reason;
};
PassedOver passedOver(const Facts& facts);

// Where programs installed for the whole machine live: /usr; on Windows the Program Files folders (64 and 32 bits).
// Absolute, '/' separators.
QStringList installFolders();
// Whether a folder (absolute, links resolved) is one of these folders or inside one; Windows' names are compared
// without regard to case.
bool isInside(const QString& canonicalFolder, const QStringList& folders, Qt::CaseSensitivity cs);
bool isInstalled(const QString& canonicalFolder);

// ~/.local/share/marvolen (XDG_DATA_HOME respected), on Windows %LOCALAPPDATA%\marvolen: QStandardPaths'
// application data folder for a program named marvolen. The application's name is its Chinese title, which message
// boxes show, so the folder is not taken from it.
QString userFolder();

// The folders the administrator keeps settings for every operator in: those of XDG_CONFIG_DIRS (/etc/xdg when
// unset), on Windows %PROGRAMDATA%. Never one the operator's own account writes.
QStringList systemConfigFolders();

// The rule above in the operator's words, for --help: this system's owners and folders.
QString ruleForHelp();

Facts examine(const QString& executableFolder, const QString& userFolder);

// The facts about the running executable's folder, as it stands; nothing is created.
Facts examineThisRun();
// The folder chosen by these facts, with the user's data folder created (each missing level the operator's alone)
// when it is the one chosen and missing.
QString prepare(const Facts& facts);
// prepare() for the running executable.
QString databaseFolder();

} // namespace DataFolder
