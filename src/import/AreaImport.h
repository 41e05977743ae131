// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Dialogs.h"
#include "common/ImportWindow.h"

#include <QString>

class AreaPassword;
class AreaServerSession;
struct AreaServerSettings;

// The import of one transformer area from the area server into the local list, without a widget: the questions
// go through the Dialogs seam, progress to the window's title.
//
// The server is reached (and the login accepted) before the operator is asked anything that changes data, so a
// server outside reach leaves the local list as it was. A connection that breaks or times out while the rows come
// ends the import: the rows stored so far stay, and the operator hears that it stopped early.
class AreaImport final {
public:
    AreaImport(Dialogs& dialogs, ImportWindow& window, AreaPassword& password, QString storePath);
    void run();

    // The operator's message for a connection that failed to open (AreaServerSession::open()).
    static QString connectFailureMessage(const AreaServerSession& server, const AreaServerSettings& settings);

private:
    Dialogs& m_dialogs;
    ImportWindow& m_window;
    AreaPassword& m_password;
    QString m_storePath;
};
