// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PasteSender.h"

// Where no program may send a key: the item is disabled and its tooltip gives the reason.
class NoPasteSender final : public PasteSender {
public:
    explicit NoPasteSender(QString why)
        : m_why(std::move(why)) {}
    QString whyNotPossible() const override { return m_why; }
    bool ctrlOrAltHeld() override { return false; }
    bool focusIsOurs() override { return false; }
    bool sendPaste() override { return false; }

private:
    QString m_why;
};
