// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The dialog seam for tests: records every box that would have been shown and gives scripted answers.
// An unscripted question answers No and an unscripted input box is cancelled, so a test that forgets to script an
// answer changes nothing rather than hanging on a modal box.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        enum Kind { Ask, Tell, Input } kind;
        QString text;
        QString title;
        bool masked = false;
    };

    QList<bool> answers;                      // for ask(), in order
    QStringList inputs;                       // for input(), in order
    QList<Shown> shown;                       // everything shown, in order
    std::function<void(const Shown&)> onShow; // runs while the "box" is open (e.g. to fire a timer)

    bool ask(const QString& text, const QString& title) override {
        record({Shown::Ask, text, title});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void tell(const QString& text) override { record({Shown::Tell, text, QString()}); }
    QString input(const QString& prompt, const QString& title, bool masked) override {
        record({Shown::Input, prompt, title, masked});
        return inputs.isEmpty() ? QString() : inputs.takeFirst();
    }

    QStringList told() const {
        QStringList texts;
        for (const Shown& s : shown)
            if (s.kind == Shown::Tell)
                texts << s.text;
        return texts;
    }
    QStringList asked() const {
        QStringList texts;
        for (const Shown& s : shown)
            if (s.kind == Shown::Ask)
                texts << s.text;
        return texts;
    }

private:
    void record(const Shown& s) {
        shown.append(s);
        if (onShow)
            onShow(s);
    }
};
