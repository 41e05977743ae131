#pragma once

#include <QString>

// Where configthis.mdb lives. A copy of the program in a folder of its own keeps its database beside it, as it
// always has (portable use); a program installed under /usr, or one started from a folder that can't take a file
// and holds no database yet, keeps it in the operator's own data folder instead. Nothing is ever written under
// /usr, whoever starts the program: root can write there, but a package's files are the package manager's.
namespace DataFolder {

// What the choice depends on, gathered from the file system by examine().
struct Facts {
    QString executableFolder;
    bool underUsr = false;      // the executable's folder, links resolved, is /usr or below it
    bool holdsDatabase = false; // configthis.mdb is already there
    bool writable = false;      // the folder takes new files
    QString userFolder;         // the operator's data folder for this program
};

// The folder for configthis.mdb; no file system access.
QString choose(const Facts& facts);

// Whether a folder (absolute, links resolved) is /usr or inside it.
bool isUnderUsr(const QString& canonicalFolder);

// ~/.local/share/marvolen (XDG_DATA_HOME respected): QStandardPaths' application data folder for a program
// named marvolen. The application's name is its Chinese title, which message boxes show, so the folder is not
// taken from it.
QString userFolder();

Facts examine(const QString& executableFolder, const QString& userFolder);

// The folder chosen for the running executable, as it stands; nothing is created.
QString chosenFolder();
// chosenFolder(), with the user's data folder created when it is the one chosen and missing.
QString databaseFolder();

} // namespace DataFolder
