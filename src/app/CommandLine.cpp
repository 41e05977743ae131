// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"

#include "common/Texts.h"
#include "import/AreaPassword.h"
#include "import/AreaServerSettings.h"
#include "import/SecretStore.h"
#include "import/ServerCheck.h"
#include "platform/TerminalPassword.h"
#include "store/DataFolder.h"
#include "store/FileTrust.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace CommandLine {

// Built once on first use. Each entry pairs its accepted spellings with a help description and a
// handler whose return value is the exit code. Both helpText and run walk this same table, so an
// entry added here is listed in the help and dispatched by run without further changes.
const QVector<Option>& options() {
    static const QVector<Option> all{
        {{QStringLiteral("--help"), QStringLiteral("-h")},
         Texts::optionHelp,
         [](QTextStream& out) {
             out << helpText(placesOfThisRun());
             return 0;
         }},
        {{QStringLiteral("--version"), QStringLiteral("-v")},
         Texts::optionVersion,
         [](QTextStream& out) {
             out << Texts::versionLine(QStringLiteral(MARVOLEN_VERSION)) << '\n';
             return 0;
         }},
        {{QStringLiteral("--check-server")},
         Texts::optionCheckServer,
         [](QTextStream& out) {
             // The secret store is made for the keychain service, and the server check is run
             // against the database path this run would use. Whatever ServerCheck::run returns
             // becomes the process's exit code.
             const std::unique_ptr<SecretStore> secrets = desktopSecretStore(AreaPassword::keychainService());
             return ServerCheck::run(placesOfThisRun().databasePath, *secrets,
                                     TerminalPassword::readPasswordFromTerminal, out);
         }},
    };
    return all;
}

Places placesOfThisRun() {
    Places places;
    // The folder as this run would choose it, without creating the user's data folder just to name it.
    const DataFolder::Facts facts = DataFolder::examineThisRun();
    places.databasePath = QDir(DataFolder::choose(facts)).filePath(LocalStore::fileName());
    // Names a database folder that was skipped and why; helpText prints this only when the path is
    // non-empty.
    const DataFolder::PassedOver passed = DataFolder::passedOver(facts);
    places.databasePassedOver = passed.path;
    places.databasePassedOverReason = passed.reason;
    places.settingsPaths = AreaServerSettings::searchPaths(places.databasePath);
    // The reasons are appended in the same order as settingsPaths, so index i in both lists refers
    // to the same file. helpText pairs them by that index.
    for (const QString& path : std::as_const(places.settingsPaths))
        places.settingsPassedOver << FileTrust::reason(FileTrust::examine(path, FileTrust::Kind::Settings));
    places.settingsInUse = AreaServerSettings::locate(places.databasePath);
    return places;
}

QString helpText(const Places& places) {
    // The column width is the longest joined name list. With "--help, -h" (10 characters),
    // "--version, -v" (13) and "--check-server" (14), the width is 14, and each name is padded to
    // 16 so the descriptions line up.
    qsizetype width = 0;
    QStringList names;
    for (const Option& option : options()) {
        names << option.names.join(QStringLiteral(", "));
        width = std::max(width, names.last().size());
    }
    QStringList lines{Texts::helpUsage, Texts::helpSummary, QString(), Texts::helpOptions};
    for (qsizetype i = 0; i < options().size(); ++i)
        lines << QStringLiteral("  ") + names[i].leftJustified(width + 2) + options()[i].description;
    // Paths as the system writes them (C:\…), as FileTrust's reasons name them.
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    lines << QString() << Texts::helpFiles << Texts::helpDatabase(native(places.databasePath))
          << DataFolder::ruleForHelp();
    if (!places.databasePassedOver.isEmpty())
        lines << Texts::helpPassedOver(native(places.databasePassedOver), places.databasePassedOverReason);
    lines << Texts::helpSettings;
    for (qsizetype i = 0; i < places.settingsPaths.size(); ++i) {
        const QString& path = places.settingsPaths[i];
        // QList::value returns an empty string for an index past the end, which counts as not
        // passed over.
        const QString passedOver = places.settingsPassedOver.value(i);
        // The checks are made in this order: the file in use first, then a passed-over reason,
        // then a file that exists but is unused, and otherwise absent. So the file in use is never
        // reported as passed over.
        const QString state = path == places.settingsInUse ? Texts::settingsInUse
                              : !passedOver.isEmpty()      ? Texts::settingsPassedOver(passedOver)
                              : QFileInfo(path).isFile()   ? Texts::settingsPresentUnused
                                                           : Texts::settingsAbsent;
        lines << QStringLiteral("    %1. ").arg(i + 1) + native(path) + state;
    }
    // A default-constructed settings object supplies the values shown as the server defaults.
    const AreaServerSettings defaults;
    lines << QString()
          << Texts::helpServerSettings(QString::number(defaults.port), defaults.database, defaults.login,
                                       defaults.tdsVersion, QString::number(defaults.loginTimeoutSeconds),
                                       QString::number(defaults.queryTimeoutSeconds),
                                       AreaServerSettings::driverName(defaults.driver),
                                       AreaServerSettings::encryptionName(defaults.encryption));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Every argument is compared, in argv order, with every option name using an exact byte
// comparison. The first argument that matches runs its handler and ends the scan; arguments after
// it are ignored. The result is nullopt when no argument names an option.
std::optional<int> run(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const Option& option : options()) {
            for (const QString& name : option.names) {
                if (std::strcmp(argv[i], name.toLatin1().constData()) != 0)
                    continue;
                // Qt's own classes (the executable's folder, the standard paths) need an application object; a
                // QCoreApplication needs no display.
                const QCoreApplication app(argc, argv);
                QTextStream out(stdout);
                return option.run(out);
            }
        }
    }
    return std::nullopt;
}

} // namespace CommandLine
