// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/FreeTdsConf.h"

#include "store/FileTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

namespace FreeTdsConf {

namespace {
QString& chosenPath() {
    static QString path;
    return path;
}

QString fileName() {
    return QStringLiteral("freetds-%1.conf").arg(QCoreApplication::applicationPid());
}

// $XDG_RUNTIME_DIR/marvolen, when it is (or could be made) the operator's alone; else empty.
QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    const QString folder = QDir(runtime).filePath(QStringLiteral("marvolen"));
    // Only this one level is made: a runtime folder that isn't there is no runtime folder.
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return FileTrust::isPrivateFolder(folder) ? folder : QString();
}
} // namespace

Place::Place() {
    QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("marvolen-XXXXXX")));
        if (!m_temporary->isValid())
            return;
        folder = m_temporary->path();
    }
    m_path = QDir(folder).filePath(fileName());
}

Place::~Place() {
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void use(const QString& path) {
    chosenPath() = path;
}

QString path() {
    return chosenPath();
}

std::mutex& connecting() {
    static std::mutex held;
    return held;
}

bool write(const QString& text) {
    const QString target = path();
    if (target.isEmpty() || qgetenv("FREETDSCONF") != QFile::encodeName(target))
        return false;
    QTemporaryFile temporary(target + QStringLiteral(".XXXXXX")); // made 0600
    if (!temporary.open() || temporary.write(text.toUtf8()) < 0 || !temporary.flush())
        return false;
    // A reader sees the old file or the new one, never half of one.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temporary.setAutoRemove(false); // it has become the file
    return true;
}

} // namespace FreeTdsConf
