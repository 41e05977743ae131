// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What an import shows in the main window, so that the imports run without one in tests: its title for progress
// and results, and the page box.
class ImportWindow {
public:
    virtual ~ImportWindow() = default;
    virtual void setTitle(const QString& title) = 0;
    // Sets the page box; the view shows that page afresh.
    virtual void showPage(const QString& pageText) = 0;
    // After an import: the box goes through "0" to "1", so the first page is a change of its text even where the
    // box held "1" already and the view reads it afresh.
    void showFirstPage() {
        showPage(QStringLiteral("0"));
        showPage(QStringLiteral("1"));
    }
};
