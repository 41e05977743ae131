// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/PageQuery.h"

namespace PageQuery {

std::optional<PageContent> loadPage(LocalStore& store, const QString& pageText, std::optional<qint64> knownUsers) {
    if (!store.isOpen())
        return std::nullopt;
    // The count and the rows from one state of the file: an import committing between them would show a page that
    // doesn't match its counter (or a page read by ids that have moved).
    const Sqlite::ReadTransaction snapshot(store.connection());
    if (!snapshot.isActive()) {
        store.noteFailure();
        return std::nullopt;
    }
    const auto users = knownUsers ? knownUsers : store.userCount();
    if (!users)
        return std::nullopt;
    PageContent content;
    content.users = *users;
    if (content.users == 0)
        return content;
    const auto records = store.page(PageRules::firstIndexOfPage(pageText), content.users);
    if (!records)
        return std::nullopt;
    content.slots.reserve(records->size());
    for (const Customer& user : *records)
        content.slots.append(PageRules::slotTexts(user));
    return content;
}

OpeningView readOpeningView(const QString& storePath) {
    OpeningView view;
    LocalStore store(storePath);
    // A file that can't be written would fail only at the first click or import: refuse it now.
    if (!store.isOpen() || !store.checkWritable()) {
        view.storeFailure = store.errorMessage();
        return view;
    }
    // The count reads each page of the user number index once and the page a few more: SQLite's cache of 2 MB would
    // bring this thread nothing but a heap grown one page (and one system call) at a time while the window is built.
    // Without it the connection keeps its default: nothing is read differently.
    store.connection().exec("PRAGMA cache_size = 16");
    // The count, the saved position and the page from one state of the file.
    const Sqlite::ReadTransaction snapshot(store.connection());
    if (!snapshot.isActive()) {
        store.noteFailure();
        view.storeFailure = store.errorMessage();
        return view;
    }
    const auto users = store.userCount();
    if (!users) {
        view.storeFailure = store.errorMessage();
        return view;
    }
    if (*users == 0)
        return view;
    const auto position = store.savedPosition();
    if (!position) {
        view.storeFailure = store.errorMessage();
        return view;
    }
    if (!*position)
        return view;
    view.pageText = QString::number((*position)->page);
    view.slot = (*position)->slot;
    // The count just read serves the page too: counting a large table twice would double the start-up's reading.
    view.page = loadPage(store, *view.pageText, *users);
    if (!view.page)
        view.pageFailure = store.errorMessage();
    return view;
}

} // namespace PageQuery
