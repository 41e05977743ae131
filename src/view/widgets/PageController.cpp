// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/widgets/PageController.h"

#include "common/Dialogs.h"
#include "store/LocalStore.h"
#include "view/CustomerFinder.h"
#include "view/PageQuery.h"
#include "view/PageRules.h"
#include "view/widgets/RecordGrid.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

// The paging buttons and the program change the page only by setting the box's text. The
// textChanged connection then does the reading, so every way of changing the page goes through
// pageTextChanged.
PageController::PageController(const Controls& controls, const QString& storePath, Dialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_storePath(storePath)
    , m_dialogs(dialogs) {
    // The filter is what lets eventFilter refuse the box's claim on Ctrl+V.
    m_controls.pageBox->installEventFilter(this);
    connect(m_controls.pageBox, &QLineEdit::textChanged, this, &PageController::pageTextChanged);
    connect(m_controls.previous, &QPushButton::clicked, this, &PageController::showPreviousPage);
    connect(m_controls.next, &QPushButton::clicked, this, &PageController::showNextPage);
}

// The grid is emptied first, so a store failure leaves no slot of an earlier page showing. False
// only for a store failure. A page that can't be read is told, yet load still returns true.
bool PageController::load(const OpeningView& view) {
    m_controls.grid->clear();
    if (!view.storeFailure.isEmpty()) {
        m_dialogs.tell(view.storeFailure);
        return false;
    }
    // Without page text the box is left untouched and the grid stays empty.
    if (view.pageText) {
        {
            // The page has been read already: the box's change must not read it again.
            const QSignalBlocker quiet(m_controls.pageBox);
            m_controls.pageBox->setText(*view.pageText);
        }
        if (view.page)
            showContent(*view.page);
        else
            m_dialogs.tell(view.pageFailure);
        // After the page, whose run resets every colour.
        if (const auto slot = view.slot)
            m_controls.grid->highlight(Field::UserNumber, *slot);
    }
    return true;
}

// setText with the text the box already holds emits no textChanged. For example, the box holds "3"
// and showPage("3") is called: the page is read by the direct call instead.
void PageController::showPage(const QString& pageText) {
    if (m_controls.pageBox->text() == pageText)
        pageTextChanged();
    else
        m_controls.pageBox->setText(pageText);
}

// Each read opens its own LocalStore on the path. On failure the grid stays cleared, while m_users
// and the counter keep the previous page's values.
void PageController::pageTextChanged() {
    m_controls.grid->clear();
    LocalStore store(m_storePath);
    const auto content = PageQuery::loadPage(store, m_controls.pageBox->text());
    if (!content) {
        m_dialogs.tell(store.errorMessage());
        return;
    }
    showContent(*content);
}

// grid->show only shows the first slots and hides nothing. Callers clear the grid before this, so
// slots left over from a longer page stay hidden.
void PageController::showContent(const PageContent& content) {
    m_controls.grid->show(content.slots);
    m_users = content.users;
    m_controls.counter->setText(PageRules::counterText(content.users));
}

// When PageRules gives no page for the box's text, nothing changes.
void PageController::showPreviousPage() {
    if (const auto page = PageRules::previousPage(m_controls.pageBox->text()))
        showPageNumber(*page);
}

void PageController::showNextPage() {
    if (const auto page = PageRules::nextPage(m_controls.pageBox->text()))
        showPageNumber(*page);
}

// The user count is kept through this commit only when the write succeeded.
void PageController::saveSlot(int slot, CustomerFinder& finder) {
    LocalStore store(m_storePath);
    // Only the saved position changes: what the finder has read of the users stays good, unless somebody else
    // changed the file too.
    if (!finder.keepThrough(store, [&] { return store.saveSlot(slot); }))
        m_dialogs.tell(store.errorMessage());
    else
        store.keepUserCountThroughOwnCommit();
}

// Worked out from the box's text, not from the page last shown, so after a failed read it names a
// page the grid doesn't show.
qint64 PageController::firstIndexShown() const {
    return PageRules::firstIndexOfPage(m_controls.pageBox->text());
}

bool PageController::eventFilter(QObject* watched, QEvent* event) {
    // The page box claims Ctrl+V for pasting; refusing its claim lets the report import's accelerator win.
    if (watched == m_controls.pageBox && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // Ignoring the override and returning true keeps the box from accepting the event itself.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
