// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/CopyChain.h"

CopyChain::CopyChain(QObject* parent)
    : QObject(parent) {
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer1.setInterval(4000);
    m_timer2.setInterval(2000);
    for (QTimer* timer : {&m_timer1, &m_timer2}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_timer1, &QTimer::timeout, this, &CopyChain::longitudeDue);
    connect(&m_timer2, &QTimer::timeout, this, &CopyChain::latitudeDue);
}

void CopyChain::userNumberCopied(int slot) {
    if (autocopy1 > 0)
        arm(m_timer1, autocopy1, slot);
}

void CopyChain::longitudeCopied(int slot) {
    if (autocopy2 > 0)
        arm(m_timer2, autocopy2, slot);
}

void CopyChain::arm(QTimer& timer, qint16 delay, int slot) {
    timer.setInterval(delay);
    autoid = static_cast<qint16>(slot);
    Q_EMIT stopwatchVisibleChanged(true);
    // Starting a running timer restarts its countdown from this arming.
    timer.start();
}

int CopyChain::take(QTimer& timer) {
    timer.stop();
    Q_EMIT stopwatchVisibleChanged(false);
    return autoid;
}
