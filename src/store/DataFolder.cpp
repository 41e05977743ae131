// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/DataFolder.h"

#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolder {

// Decides which folder holds the database file. examine gathers the facts about the executable's
// folder, and choose applies a fixed rule to them without touching the file system. passedOver
// explains, for help text, why the executable's folder was skipped. prepare creates the operator's
// data folder, privately, only when that folder is the one chosen. databaseFolder runs
// examineThisRun and then prepare for the running program.
QString choose(const Facts& facts) {
    if (facts.installed)
        return facts.userFolder;
    if (facts.database.verdict == FileTrust::Verdict::Trusted)
        return facts.executableFolder;
    // With no database yet, the executable's folder is used only when it takes new files and
    // examineFolder trusts it; a writable folder that other accounts can also write falls through
    // to userFolder.
    if (facts.database.verdict == FileTrust::Verdict::Missing && facts.writable &&
        facts.folder.verdict == FileTrust::Verdict::Trusted)
        return facts.executableFolder;
    return facts.userFolder;
}

PassedOver passedOver(const Facts& facts) {
    // For an installed program the rule alone says why; a folder that takes no file needs no word either.
    if (facts.installed || choose(facts) == facts.executableFolder)
        return {};
    // Here the user folder won over a non-installed program, so a database beside the executable
    // that exists but isn't Trusted is named with its reason.
    if (facts.database.verdict != FileTrust::Verdict::Missing)
        return {QDir(facts.executableFolder).filePath(LocalStore::fileName()), FileTrust::reason(facts.database)};
    if (facts.writable)
        return {facts.executableFolder, FileTrust::reason(facts.folder)};
    return {};
}

bool isInside(const QString& canonicalFolder, const QStringList& folders, Qt::CaseSensitivity cs) {
    for (QString folder : folders) {
        // Trailing slashes are trimmed but a lone "/" stays, and it matches anything through the
        // endsWith branch; "/usr/" becomes "/usr", which matches "/usr/bin" but not "/usrx".
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        if (folder.isEmpty())
            continue;
        if (canonicalFolder.compare(folder, cs) == 0 ||
            (canonicalFolder.startsWith(folder, cs) &&
             (folder.endsWith(QLatin1Char('/')) || canonicalFolder.at(folder.size()) == QLatin1Char('/'))))
            return true;
    }
    return false;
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
    // canonicalFilePath is empty when the folder doesn't exist, so the absolute path is judged
    // instead.
    facts.installed = isInstalled(canonical.isEmpty() ? folder.absoluteFilePath() : canonical);
    facts.database =
        FileTrust::examine(QDir(executableFolder).filePath(LocalStore::fileName()), FileTrust::Kind::Database);
    facts.writable = folder.isDir() && folder.isWritable();
    facts.folder = FileTrust::examineFolder(executableFolder);
    facts.userFolder = userFolder;
    return facts;
}

Facts examineThisRun() {
    return examine(QCoreApplication::applicationDirPath(), userFolder());
}

QString prepare(const Facts& facts) {
    const QString chosen = choose(facts);
    // A failure shows as the store's own message when it can't create the file.
    if (chosen == facts.userFolder)
        FileTrust::makePrivateFolder(chosen);
    return chosen;
}

QString databaseFolder() {
    return prepare(examineThisRun());
}

} // namespace DataFolder
