// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/widgets/ClickableLabel.h"

#include <QMouseEvent>

void ClickableLabel::setBackground(const QColor& colour) {
    // Every page change puts all forty labels back to their colours, most of which they have already: a palette
    // set again is resolved against the window's and sent to the label's children all the same.
    if (autoFillBackground() && background() == colour)
        return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    setAutoFillBackground(true);
}

QColor ClickableLabel::background() const {
    return palette().color(QPalette::Window);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A click is a press and a release on the label, as a button counts it.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}
