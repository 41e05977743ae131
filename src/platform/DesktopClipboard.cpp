// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DesktopClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QString DesktopClipboard::text() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void DesktopClipboard::setText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}
