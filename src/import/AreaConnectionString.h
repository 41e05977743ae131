// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSettings.h"

#include <QString>

// The one place where the connection string to the area server is made, for each driver family. Every value is
// quoted the way its driver reads quotes; a value that can't be quoted safely for that driver is refused, so it is
// never sent in a form the driver would read differently.
struct AreaConnectionString {
    // What the driver is given. For FreeTDS with a CA file, the certificate settings can only reach it through a
    // freetds.conf section: `freetdsConf` is that file's text (no password in it), to be written to a private file
    // and named in FREETDSCONF while connecting; `text` then names the section with Servername.
    QString text;
    QString freetdsConf;
    // The setting whose value can't be carried ("password", "address", "caFile", …); empty when all went in.
    QString refused;

    static AreaConnectionString build(const AreaServerSettings& settings, const QString& password);
    // The freetds.conf section the connection string names.
    static QString freetdsSection();
};
