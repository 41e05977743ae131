// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Texts.h"
#include "store/DataFolder.h"

#include <QStandardPaths>

// The folders of a POSIX system, as Debian lays them out.
namespace DataFolder {

QStringList installFolders() {
    return {QStringLiteral("/usr")};
}

bool isInstalled(const QString& canonicalFolder) {
    return isInside(canonicalFolder, installFolders(), Qt::CaseSensitive);
}

QStringList systemConfigFolders() {
    // The operator's own configuration folder comes first in Qt's list; only the system-wide ones are the
    // administrator's.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return folders;
}

QString ruleForHelp() {
    return Texts::helpDatabaseRule;
}

} // namespace DataFolder
