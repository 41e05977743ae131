// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/FindCommands.h"

#include "common/Dialogs.h"
#include "common/Paging.h"
#include "common/Texts.h"
#include "view/widgets/PageController.h"
#include "view/widgets/RecordGrid.h"

FindCommands::FindCommands(const QString& storePath, Dialogs& dialogs, PageController& pages,
                           std::function<void(int slot)> clickUserNumber)
    : m_dialogs(dialogs)
    , m_pages(pages)
    , m_clickUserNumber(std::move(clickUserNumber))
    , m_finder(storePath) {}

void FindCommands::findCustomer() {
    const QString text = m_dialogs.input(Texts::findPrompt, Texts::findTitle);
    // Cancel and an empty answer both come back empty, so either one keeps the text searched for
    // before and starts no search.
    if (text.isEmpty())
        return;
    m_findText = text;
    findNextCustomer();
}

void FindCommands::findNextCustomer() {
    if (m_findText.isEmpty()) {
        // This covers F3 pressed before any Ctrl+F. findCustomer calls back here only with a
        // non-empty text, so the two never loop.
        findCustomer();
        return;
    }
    // From the customer marked last on this page; with none marked, from the page's first.
    const qint64 first = m_pages.firstIndexShown();
    const auto highlighted = m_pages.grid().highlighted();
    const CustomerFinder::Result found =
        m_finder.findNext(m_findText, highlighted ? first + highlighted->slot : first - 1);
    if (!found.storeFailure.isEmpty()) {
        m_dialogs.tell(found.storeFailure);
        return;
    }
    if (!found.position) {
        m_dialogs.tell(Texts::findNothing(m_findText));
        return;
    }
    // Pages count from 1. With n slots per page, position 2n+3 gives page 3 and slot 3.
    m_pages.showPageNumber(*found.position / slotsPerPage + 1);
    // This comes after the page is shown, so the slot means a slot on the page just shown.
    m_clickUserNumber(static_cast<int>(*found.position % slotsPerPage));
}
