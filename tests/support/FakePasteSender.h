// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PasteSender.h"

#include <QElapsedTimer>
#include <functional>
#include <limits>

// The paste sender's double: the keys stay down for as many questions as told, the focus is ours or not, and each
// paste is counted (and handed to whenSent, to see what the clipboard held at that moment).
class FakePasteSender final : public PasteSender {
public:
    static constexpr int forever = std::numeric_limits<int>::max();

    explicit FakePasteSender(QString why = {})
        : m_why(std::move(why)) {}
    QString whyNotPossible() const override { return m_why; }
    bool ctrlOrAltHeld() override {
        ++keyQuestions;
        const bool held = heldFor == forever || heldFor-- > 0;
        if (held)
            upSince.invalidate();
        else if (!upSince.isValid())
            upSince.start();
        return held;
    }
    bool focusIsOurs() override { return ours; }
    bool sendPaste() override {
        ++pastes;
        if (whenSent)
            whenSent();
        return true;
    }

    int heldFor = 0; // questions answered "held" before the keys are up
    bool ours = false;
    int keyQuestions = 0;
    int pastes = 0;
    QElapsedTimer upSince; // since the first answer "up" after the last "held"
    std::function<void()> whenSent;

private:
    QString m_why;
};
