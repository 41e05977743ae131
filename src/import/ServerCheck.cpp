// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/ServerCheck.h"

#include "common/Texts.h"
#include "import/AreaImport.h"
#include "import/AreaServerModule.h"
#include "import/AreaServerSettings.h"
#include "import/SecretStore.h"

namespace ServerCheck {

int run(const QString& databasePath, SecretStore& secrets, const AskPassword& askPassword, QTextStream& out) {
    // Every failure goes through this. It prints the step that failed and, when one is given, the
    // diagnostic in the driver's or loader's own words. It flushes so the text is shown before the
    // caller exits, and returns exit status 1.
    const auto failed = [&out](const QString& what, const QString& diagnostic = QString()) {
        out << Texts::checkFailed << what << '\n';
        if (!diagnostic.isEmpty())
            out << Texts::checkDiagnostic << diagnostic << '\n';
        out.flush();
        return 1;
    };

    QString error;
    const auto settings = AreaServerSettings::find(databasePath, &error);
    // When find gives nothing, the error text it filled in is the whole failure message.
    if (!settings)
        return failed(error);
    out << Texts::checkSettingsFile(AreaServerSettings::locate(databasePath)) << '\n'
        << Texts::checkServerLine(settings->address, settings->port, settings->database, settings->login) << '\n'
        << Texts::checkDriverLine(AreaServerSettings::driverName(settings->driver),
                                  AreaServerSettings::encryptionName(settings->encryption), settings->caFile)
        << '\n';
    // Flushed so that each step's lines appear before the next step, which may take a while,
    // begins.
    out.flush();

    // A broken installation is said before a password is asked for in vain.
    QString why;
    AreaServerModule* module = AreaServerModule::get(&why);
    if (!module)
        return failed(Texts::areaModuleMissing(AreaServerModule::file()), why);

    std::optional<QString> password;
    // A stored but empty password counts as none, so the operator is asked instead.
    if (const auto stored = secrets.read(settings->account()); stored && !stored->isEmpty()) {
        password = stored;
        out << Texts::checkPasswordStored << '\n';
    } else {
        out << Texts::areaPasswordPrompt;
        // Flushed so the prompt shows while askPassword waits for input; the newline after the
        // answer ends the prompt's line.
        out.flush();
        password = askPassword();
        out << '\n';
        if (!password || password->isEmpty())
            return failed(Texts::checkNoPassword);
    }

    const std::unique_ptr<AreaServerSession> session = module->session(*settings);
    AreaServerSession& server = *session;
    // Any result other than None is reported with AreaImport's wording for the failure, followed
    // by the driver's own message.
    if (server.open(*password) != AreaServerFailure::None)
        return failed(AreaImport::connectFailureMessage(server, *settings), server.driverMessage());
    out << Texts::checkLoggedIn << '\n';
    out.flush();

    QStringList missing;
    // There are two failures here: false means the query itself failed, and true with names in
    // missing means it ran but those fields are absent.
    if (!server.inspectTable(&missing))
        return failed(Texts::checkQueryFailed, server.driverMessage());
    if (!missing.isEmpty())
        return failed(Texts::checkFieldsMissing(missing));
    out << Texts::checkQueryWorked << '\n' << Texts::checkAllWorked << '\n';
    out.flush();
    // This is reached only when the settings, module, password, login and query have all worked.
    // The secret store is never written, not even with a password typed here.
    return 0;
}

} // namespace ServerCheck
