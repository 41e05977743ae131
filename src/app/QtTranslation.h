// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;

// Loads Qt's own Simplified-Chinese texts (Debian: qt6-translations-l10n) from Qt's translations folder, so that
// dialog buttons and a text box's context menu speak the interface's language. False when they are not installed;
// the program's own boxes then set their captions themselves.
namespace QtTranslation {

bool loadQtTranslation(QCoreApplication& app);

// Whether Qt's standard buttons read Chinese, by the translation or otherwise.
bool qtSpeaksChinese();

} // namespace QtTranslation
