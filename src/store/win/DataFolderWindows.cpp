// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Texts.h"
#include "store/DataFolder.h"

#include <QDir>
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

// The folders of Windows, asked of the shell by their fixed ids: they move with the language and the system drive.
namespace DataFolder {

namespace {

QString knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

QStringList installFolders() {
    QStringList folders;
    for (const QString& folder : {knownFolder(FOLDERID_ProgramFiles), knownFolder(FOLDERID_ProgramFilesX86)})
        if (!folder.isEmpty() && !folders.contains(folder, Qt::CaseInsensitive))
            folders << folder;
    return folders;
}

bool isInstalled(const QString& canonicalFolder) {
    return isInside(canonicalFolder, installFolders(), Qt::CaseInsensitive);
}

QStringList systemConfigFolders() {
    const QString programData = knownFolder(FOLDERID_ProgramData);
    return programData.isEmpty() ? QStringList() : QStringList{programData};
}

QString ruleForHelp() {
    return Texts::helpDatabaseRuleWindows;
}

} // namespace DataFolder
