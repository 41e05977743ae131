// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslation {

QString translationsFolder() {
    // The Windows program carries the file inside itself (app/CMakeLists.txt); elsewhere it is Qt's, installed.
    const QString embedded = QStringLiteral(":/translations");
    if (QFileInfo::exists(embedded + QStringLiteral("/qtbase_zh_CN.qm")))
        return embedded;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool loadQtTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // qtbase's catalogue alone: every widget and box of the program is qtbase's. (qt_zh_CN only names the catalogues
    // of the modules, qtmultimedia's among them, each opened and read at start-up.)
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          translationsFolder())) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return qtSpeaksChinese();
}

bool qtSpeaksChinese() {
    // The context and text Qt's standard OK button is translated under.
    return QCoreApplication::translate("QPlatformTheme", "OK") != QLatin1String("OK");
}

} // namespace QtTranslation
