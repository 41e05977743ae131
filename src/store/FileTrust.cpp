// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/FileTrust.h"

#include "common/Texts.h"

#include <QDir>
#include <QFileInfo>

// What is the same on every system; how a file is judged is in FileTrustPosix.cpp and win/FileTrustWindows.cpp.
namespace FileTrust {

Finding examineFolder(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty())
        return {};
    if (!QFileInfo(real).isDir())
        return {Verdict::NotAFile, folder};
    return examineRealFolder(real);
}

QString reason(const Finding& finding) {
    const QString where = QDir::toNativeSeparators(finding.where);
    switch (finding.verdict) {
    case Verdict::Missing:
    case Verdict::Trusted:
        return {};
    case Verdict::NotAFile:
        return Texts::untrustedNotAFile(where);
    case Verdict::NotOurs:
        return Texts::untrustedNotOurs(where);
    case Verdict::OpenToOthers:
        return Texts::untrustedOpenToOthers(where);
    case Verdict::FolderOpenToOthers:
        return Texts::untrustedFolderOpenToOthers(where);
    }
    return {};
}

} // namespace FileTrust
