// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

class SecretStore;

// The administrator's check of the area server (marvolen --check-server): reads the settings the import would
// use, connects and logs in, runs a harmless query, and prints each step in Chinese with the driver's own words
// where something failed. Nothing is stored, not even a password that worked.
namespace ServerCheck {

// The password typed on the terminal; nothing when none was given.
using AskPassword = std::function<std::optional<QString>()>;

// databasePath: where this run keeps configthis.mdb (areaserver.ini is looked for from there). The password is the
// secret store's when it holds one for the server, else asked. Returns the exit status: 0 when every step worked.
int run(const QString& databasePath, SecretStore& secrets, const AskPassword& askPassword, QTextStream& out);

} // namespace ServerCheck
