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

bool DesktopClipboard::holdsOwn(const QString& text) {
    // Qt learns that another program took the clipboard from the server's SelectionClear, handled in the event
    // loop like the rest.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->ownsClipboard() && clipboard->text(QClipboard::Clipboard) == text;
}
