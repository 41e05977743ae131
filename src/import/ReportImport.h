// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Clipboard.h"
#include "common/Dialogs.h"
#include "common/ImportWindow.h"
#include "import/CoordinateCheck.h"
#include "import/ReportText.h"
#include "store/LocalStore.h"

#include <QString>
#include <functional>

// The command "报表全选复制后导入数据": checks the copied report, offers to delete the stored users, imports the
// report, resets the saved position to page 1, slot 0 and shows page 1.
//
// The clipboard is read once: the text that passed the check is the text imported. While the question is open the
// clipboard can change under it (the copy chain's timers write to it, other programs too, and an owner that dies
// mid-transfer makes a read hang), and a second reading would import whatever it then holds.
class ReportImport final {
public:
    // What storing a report's lines came to.
    struct Result {
        qint64 lines = 0;                          // data lines read, stored or not
        qint64 notStored = 0;                      // of those, the lines that the database refused or lost
        StoreFailure failure = StoreFailure::None; // the last reason a line was not stored
        bool stopped = false;           // a failure ended the storing: the lines stored are the first ones, in order
        qint64 unevenLines = 0;         // data lines whose cell count differs from the header line's
        QList<qint64> firstUnevenLines; // the first few of them, numbered in the text from 1
        CoordinateTally coordinates;    // the stored users whose coordinates can't be right
        bool onDisk = true;             // false: the lines stored are not known to be on the disk
    };

    // Called for every data line once it has been stored or refused: its number from 1, the number of data lines,
    // and its values (views that live only for the call).
    using Progress = std::function<void(qint64 line, qint64 lines, const ReportText::Values& values)>;

    // Stores every data line of a report (the text below its header line; see ReportText::Lines::seekHeader) into
    // the store: a line whose user number is stored overwrites the first such user, any other line adds one. Two
    // lines with one user number leave one user with the later line's values. Only the six report fields are
    // written; id and every other field keep their values. A text without a header line stores nothing.
    // afterLines, when the lines were written, runs once they are committed and before the file's write-ahead log is
    // folded back in: what it writes to the store reaches the disk with them, in the one sync at the end, rather
    // than in a transaction of its own that waits for the disk three more times.
    static Result store(LocalStore& store, QStringView text, const Progress& progress = {},
                        const std::function<void()>& afterLines = {});

    // titleIntervalMs: the title follows the lines at most this often (and always shows the last line), since a
    // large import would otherwise spend its time redrawing the title.
    ReportImport(Dialogs& dialogs, ImportWindow& window, Clipboard& clipboard, QString storePath,
                 int titleIntervalMs = 40);
    void run();

private:
    Dialogs& m_dialogs;
    ImportWindow& m_window;
    Clipboard& m_clipboard;
    QString m_storePath;
    int m_titleIntervalMs;
};
