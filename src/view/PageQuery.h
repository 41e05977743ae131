// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "view/PageRules.h"

#include <QString>
#include <QVector>
#include <optional>

// What one run of the view shows: the filled slots (at most ten, from slot 0) and the user count for the counter.
struct PageContent {
    QVector<SlotTexts> slots;
    qint64 users = 0;
};

namespace PageQuery {

// Reads the page that the page box's text names, the count and the rows from one state of the file. On failure the
// store says why. knownUsers: the user count that this same event has just read inside a read transaction that is
// still open on the store (Sqlite::ReadTransaction), so a table of many users is not counted a second time.
std::optional<PageContent> loadPage(LocalStore& store, const QString& pageText,
                                    std::optional<qint64> knownUsers = std::nullopt);

} // namespace PageQuery

// What the window shows when it opens, read in one visit to the store. It touches no widget, so it can be read on a
// thread of its own while the window is being built.
struct OpeningView {
    QString storeFailure;            // the store can't be used: the operator is told this and the program ends
    std::optional<QString> pageText; // the saved page, when there are users and a saved position
    std::optional<PageContent> page; // that page; nothing when it could not be read
    QString pageFailure;             // why it could not be read; the window opens all the same
    std::optional<int> slot;         // the user-number slot clicked last
};

namespace PageQuery {
OpeningView readOpeningView(const QString& storePath);
} // namespace PageQuery
