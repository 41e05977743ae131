#pragma once

#include "view/PageRules.h"

#include <QVector>

// What one run of the view shows: the filled slots (at most ten, from slot 0) and the user count for the counter.
struct PageContent {
    QVector<SlotTexts> slots;
    qint64 users = 0;
};

// Reads the page that the page box's text names. On failure the store says why. knownUsers: the user count that
// this same event has just read, so a table of many users is not counted a second time.
std::optional<PageContent> loadPage(LocalStore& store, const QString& pageText,
                                    std::optional<qint64> knownUsers = std::nullopt);
