// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PasteSender.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

class Clipboard;

// Pastes what the global key has just copied into the window that has the focus, so one chord does the work of two.
// It waits for the operator to let go of Ctrl and Alt (a Ctrl+V sent under a held Alt would arrive as Ctrl+Alt+V),
// asking the keyboard every few milliseconds, for a second at most; a moment after they are up it sends Ctrl+V, unless
// the focus is on one of this program's own windows (where Ctrl+V imports a report) or the clipboard no longer holds
// what was copied.
class PasteAfterCopy final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds askEvery{10};
    static constexpr std::chrono::milliseconds longestWait{1000};
    // How long the keys must have been up before Ctrl+V goes. The window that had the focus before our key's grab
    // gets it back as the key goes up, and a program may take that in its own time (Tk does, when idle): a Ctrl+V
    // arriving at the same moment is then dropped.
    static constexpr std::chrono::milliseconds keysUpFor{50};

    PasteAfterCopy(std::unique_ptr<PasteSender> sender, Clipboard& clipboard, QObject* parent = nullptr);
    ~PasteAfterCopy() override;

    // The desktop's sender in the program, a double in tests. Switched off, as at start.
    void setSender(std::unique_ptr<PasteSender> sender);
    // Empty when pasting is possible here.
    QString whyNotPossible() const { return m_sender->whyNotPossible(); }

    bool isOn() const { return m_on; }
    // Switched off, a paste still waiting for its keys is dropped.
    void setOn(bool on);

    // The global key has just copied this text. A paste still waiting is dropped: its text is no longer the
    // clipboard's.
    void copied(const QString& text);
    bool waiting() const { return m_askKeys.isActive(); }

Q_SIGNALS:
    // The keys were still down after longestWait: nothing was pasted, and the operator should hear so.
    void keysStillHeld();

private:
    void askKeys();
    void pasteNow();

    std::unique_ptr<PasteSender> m_sender;
    Clipboard& m_clipboard;
    bool m_on = false;
    QTimer m_askKeys;
    QDeadlineTimer m_giveUp;
    QDeadlineTimer m_settled; // forever while the keys are down
    QString m_text;
};
