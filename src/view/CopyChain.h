// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QTimer>

// The automatic copy chain: after a user number is copied, the longitude of the same slot follows after
// autoCopyAfterUserNumber ms; after any longitude copy, the latitude follows after autoCopyAfterLongitude ms. A
// delay above 0 means on; 0 or below means off, its magnitude being the delay the settings dialog offers when the
// copy is switched on again.
//
// The chain only keeps time. When a copy falls due it says so; the window's tick handler takes the slot (which ends
// that countdown and hides the stopwatch) and runs the same copy a click runs.
class CopyChain final : public QObject {
    Q_OBJECT
public:
    explicit CopyChain(QObject* parent = nullptr);

    // 16-bit, signed, in memory only; chainSlot is the slot whose longitude or latitude the next copy takes.
    qint16 autoCopyAfterUserNumber = -4000;
    qint16 autoCopyAfterLongitude = -2000;
    qint16 chainSlot = 0;

    QTimer& longitudeTimer() { return m_longitudeTimer; } // object name Timer1
    QTimer& latitudeTimer() { return m_latitudeTimer; }   // object name Timer2

    // Called after a copy of the slot's user number / longitude; each arms its timer only when its copy is on.
    void userNumberCopied(int slot);
    void longitudeCopied(int slot);

    // A tick: disables its timer, hides the stopwatch and gives the slot whose longitude / latitude is copied now.
    int takeLongitude() { return take(m_longitudeTimer); }
    int takeLatitude() { return take(m_latitudeTimer); }

Q_SIGNALS:
    // Every arming shows the stopwatch; every tick hides it before its copy runs.
    void stopwatchVisibleChanged(bool visible);
    void longitudeDue();
    void latitudeDue();

private:
    void arm(QTimer& timer, qint16 delay, int slot);
    int take(QTimer& timer);

    QTimer m_longitudeTimer;
    QTimer m_latitudeTimer;
};
