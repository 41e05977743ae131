// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Clipboard.h"

// The desktop's clipboard through Qt, in its Clipboard mode only: the selection is never read or written.
class DesktopClipboard final : public Clipboard {
public:
    QString text() override;
    void setText(const QString& text) override;
    bool holdsOwn(const QString& text) override;
};
