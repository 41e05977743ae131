// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class CustomerFinder;
class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordGrid;
struct OpeningView;
struct PageContent;

// The page box and what hangs on it: whoever sets the box's text (the program, the paging buttons, the operator
// typing) has that page read from the store and shown in the record grid and the counter at once. It also keeps the
// saved slot, the user number clicked last. The window lays the controls out; this gives them their behaviour.
class PageController final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QLineEdit* pageBox = nullptr;
        QPushButton* previous = nullptr;
        QPushButton* next = nullptr;
        RecordGrid* grid = nullptr;
        QLabel* counter = nullptr;
    };
    // dialogs: where a store failure is told; storePath: the database file.
    PageController(const Controls& controls, const QString& storePath, Dialogs& dialogs, QObject* parent = nullptr);

    // Shows what the store held at start-up. False when the store can't be used (the operator has been told).
    bool load(const OpeningView& view);

    // Sets the page box from the program; the page is always shown afresh, even when the text is unchanged.
    void showPage(const QString& pageText);
    void showPageNumber(qint64 page) { showPage(QString::number(page)); }

    void pageTextChanged(); // reads and shows the page the box names
    void showPreviousPage();
    void showNextPage();

    // Remembers the slot whose user number was clicked last; a failure is told, and the copy stands all the same.
    // The finder keeps what it has read through this write, which changes no user.
    void saveSlot(int slot, CustomerFinder& finder);

    // Index of the first user the page box's text shows, and the user count the counter shows.
    qint64 firstIndexShown() const;
    qint64 users() const { return m_users; }
    RecordGrid& grid() const { return *m_controls.grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContent(const PageContent& content); // fills the slots (hidden beforehand) and the counter

    Controls m_controls;
    QString m_storePath;
    Dialogs& m_dialogs;
    qint64 m_users = 0; // as the counter shows them
};
