// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "view/CustomerFinder.h"

#include <QString>
#include <functional>

class Dialogs;
class PageController;

// 查找用户 (Ctrl+F) and 查找下一个 (F3): ask for a text and go to the next customer holding it, as the operator would
// have reached it: its page in the box, then a click on its user number.
class FindCommands final {
public:
    // clickUserNumber: what a click on a slot's user number does in the window.
    FindCommands(const QString& storePath, Dialogs& dialogs, PageController& pages,
                 std::function<void(int slot)> clickUserNumber);

    void findCustomer();     // asks for a text and finds the next customer holding it
    void findNextCustomer(); // the same text again; without one, asks first

    // What the finder has read of the users, kept while the file is unchanged.
    CustomerFinder& finder() { return m_finder; }

private:
    Dialogs& m_dialogs;
    PageController& m_pages;
    std::function<void(int)> m_clickUserNumber;
    CustomerFinder m_finder;
    QString m_findText;
};
