// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/PasteAfterCopy.h"

#include "common/Clipboard.h"

#include <utility>

PasteAfterCopy::PasteAfterCopy(std::unique_ptr<PasteSender> sender, Clipboard& clipboard, QObject* parent)
    : QObject(parent)
    , m_sender(std::move(sender))
    , m_clipboard(clipboard) {
    m_askKeys.setInterval(askEvery);
    connect(&m_askKeys, &QTimer::timeout, this, &PasteAfterCopy::askKeys);
}

PasteAfterCopy::~PasteAfterCopy() = default;

void PasteAfterCopy::setSender(std::unique_ptr<PasteSender> sender) {
    setOn(false);
    m_sender = std::move(sender);
}

void PasteAfterCopy::setOn(bool on) {
    m_on = on && whyNotPossible().isEmpty();
    if (!m_on) {
        m_askKeys.stop();
        m_text.clear();
    }
}

void PasteAfterCopy::copied(const QString& text) {
    if (!m_on)
        return;
    m_text = text;
    m_giveUp.setRemainingTime(longestWait);
    m_settled = QDeadlineTimer(QDeadlineTimer::Forever);
    // The first look comes from the event loop too: the press that copied is still being handled, its keys down.
    m_askKeys.start();
}

void PasteAfterCopy::askKeys() {
    if (!m_sender->ctrlOrAltHeld()) {
        if (m_settled.isForever())
            m_settled.setRemainingTime(keysUpFor);
        if (m_settled.hasExpired()) {
            m_askKeys.stop();
            pasteNow();
        }
        return;
    }
    m_settled = QDeadlineTimer(QDeadlineTimer::Forever); // down again: the moment starts afresh
    if (m_giveUp.hasExpired()) {
        m_askKeys.stop();
        m_text.clear();
        Q_EMIT keysStillHeld();
    }
}

void PasteAfterCopy::pasteNow() {
    const QString text = std::exchange(m_text, QString());
    // Ctrl+V in our own window would import the clipboard as a report; and a clipboard another program has taken
    // meanwhile holds something the operator did not ask for.
    if (m_sender->focusIsOurs() || !m_clipboard.holdsOwn(text))
        return;
    m_sender->sendPaste();
}
