// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>
#include <functional>
#include <optional>

// What the program does from a terminal: each option prints, or does its work, and ends before any window exists
// (no display is needed). Arguments that are not ours are left to Qt (-platform, -style and the like).
namespace CommandLine {

struct Option {
    QStringList names;                        // as typed, long name first: "--help", "-h"
    QString description;                      // one line in the help
    std::function<int(QTextStream& out)> run; // the exit status
};

// Every option, in the order the help lists them: a new option is one more entry here.
const QVector<Option>& options();

// Where the files of this run are looked for, as the help shows them.
struct Places {
    QString databasePath;
    // A database or a folder beside the executable that was not taken although it was there, and why.
    QString databasePassedOver;
    QString databasePassedOverReason;
    QStringList settingsPaths;      // in the order they are tried
    QStringList settingsPassedOver; // for each of them: why it is not used although it is there, or empty
    QString settingsInUse;          // the first of them that is used, or empty
};
Places placesOfThisRun();

QString helpText(const Places& places);

// Runs the first option of ours among the arguments and gives its exit status; nothing when the window is to
// start.
std::optional<int> run(int argc, char* argv[]);

} // namespace CommandLine
