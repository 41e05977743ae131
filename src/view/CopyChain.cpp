// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/CopyChain.h"

CopyChain::CopyChain(QObject* parent)
    : QObject(parent) {
    m_longitudeTimer.setObjectName(QStringLiteral("Timer1"));
    m_latitudeTimer.setObjectName(QStringLiteral("Timer2"));
    // These starting intervals are overwritten by each arming, which sets the interval to the
    // delay in force when the copy is made.
    m_longitudeTimer.setInterval(4000);
    m_latitudeTimer.setInterval(2000);
    for (QTimer* timer : {&m_longitudeTimer, &m_latitudeTimer}) {
        // Single shot: each arming gives one timeout, and that timeout emits longitudeDue or
        // latitudeDue.
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_longitudeTimer, &QTimer::timeout, this, &CopyChain::longitudeDue);
    connect(&m_latitudeTimer, &QTimer::timeout, this, &CopyChain::latitudeDue);
}

void CopyChain::userNumberCopied(int slot) {
    // Only a positive delay arms; the default -4000 means the copy is off, and nothing is started.
    if (autoCopyAfterUserNumber > 0)
        arm(m_longitudeTimer, autoCopyAfterUserNumber, slot);
}

void CopyChain::longitudeCopied(int slot) {
    if (autoCopyAfterLongitude > 0)
        arm(m_latitudeTimer, autoCopyAfterLongitude, slot);
}

void CopyChain::arm(QTimer& timer, qint16 delay, int slot) {
    timer.setInterval(delay);
    // Both timers share this one slot, so the latest arming of either sets the slot that the next
    // take returns.
    chainSlot = static_cast<qint16>(slot);
    Q_EMIT stopwatchVisibleChanged(true);
    // Starting a running timer restarts its countdown from this arming.
    timer.start();
}

int CopyChain::take(QTimer& timer) {
    // Stopping first means a take ends any countdown still running on this timer.
    timer.stop();
    Q_EMIT stopwatchVisibleChanged(false);
    return chainSlot;
}
