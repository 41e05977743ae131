#include "store/DataFolder.h"

#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolder {

QString choose(const Facts& facts) {
    if (facts.underUsr)
        return facts.userFolder;
    if (facts.holdsDatabase || facts.writable)
        return facts.executableFolder;
    return facts.userFolder;
}

bool isUnderUsr(const QString& canonicalFolder) {
    const QString usr = QStringLiteral("/usr");
    return canonicalFolder == usr || canonicalFolder.startsWith(usr + QLatin1Char('/'));
}

QString userFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("marvolen"));
}

Facts examine(const QString& executableFolder, const QString& userFolder) {
    const QFileInfo folder(executableFolder);
    // A link into /usr (Debian's /bin is one) is still /usr.
    const QString canonical = folder.canonicalFilePath();
    Facts facts;
    facts.executableFolder = executableFolder;
    facts.underUsr = isUnderUsr(canonical.isEmpty() ? folder.absoluteFilePath() : canonical);
    facts.holdsDatabase = QFileInfo::exists(QDir(executableFolder).filePath(LocalStore::fileName()));
    facts.writable = folder.isDir() && folder.isWritable();
    facts.userFolder = userFolder;
    return facts;
}

QString chosenFolder() {
    return choose(examine(QCoreApplication::applicationDirPath(), userFolder()));
}

QString databaseFolder() {
    const QString chosen = chosenFolder();
    if (chosen == userFolder())
        QDir().mkpath(chosen); // a failure shows as the store's own message when it can't create the file
    return chosen;
}

} // namespace DataFolder
