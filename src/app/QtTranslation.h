// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's own Simplified-Chinese texts (Debian: qt6-translations-l10n) from Qt's translations folder, or on Windows
// from the program itself, so that dialog buttons and a text box's context menu speak the interface's language. False
// when they are not installed; the program's own boxes then set their captions themselves.
namespace QtTranslation {

// Where qtbase_zh_CN.qm is read from: ":/translations" when the program carries it, else Qt's translations folder.
QString translationsFolder();

bool loadQtTranslation(QCoreApplication& app);

// Whether Qt's standard buttons read Chinese, by the translation or otherwise.
bool qtSpeaksChinese();

} // namespace QtTranslation
