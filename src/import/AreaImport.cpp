// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaImport.h"

#include "common/Paging.h"
#include "common/Texts.h"
#include "import/AreaPassword.h"
#include "import/AreaServerModule.h"
#include "import/AreaServerSettings.h"
#include "import/CoordinateCheck.h"
#include "import/Coordinates.h"
#include "import/FreeTdsConf.h"
#include "store/LocalStore.h"
#include "store/QueuedUserWriter.h"
#include "store/WriteAheadLog.h"

#include <memory>
#include <optional>

namespace {
QString progressTitle(qint64 count, const AreaRow& row) {
    return QString::number(count) + QLatin1Char(')') + row.name + QLatin1Char(' ') + row.box + QLatin1Char(' ') +
           row.area + QLatin1Char(' ') + row.assetNumber;
}

// The server's row as a stored user: its name, user number and asset number as they are, its wz2 as the raw
// position, its adress as the address (its gongb is the area), and the coordinates when the position text qualifies;
// otherwise a found record keeps its coordinates. The line views the row and the coordinates.
UserWriteView userFrom(const AreaRow& row, const Coordinates& c) {
    return UserWriteView{row.userNumber,
                         {row.name, row.assetNumber, c.longitude, c.latitude, row.address, row.position}};
}

} // namespace

QString AreaImport::connectFailureMessage(const AreaServerSession& server, const AreaServerSettings& settings) {
    switch (server.failure()) {
    case AreaServerFailure::LoginRefused:
        return Texts::areaLoginRefused;
    case AreaServerFailure::NoDatabase:
        return Texts::areaNoDatabase(settings.database, AreaServerSettings::fileName());
    case AreaServerFailure::PasswordUnusable:
        // "};" is what FreeTDS can't carry; Microsoft's drivers refuse only a NUL.
        return settings.driver == AreaServerSettings::Driver::FreeTds ? Texts::areaPasswordUnusable
                                                                      : Texts::areaPasswordUnusableHere;
    case AreaServerFailure::SettingUnusable:
        return Texts::areaSettingUnusable(server.refusedSetting());
    case AreaServerFailure::NoEncryption:
        return Texts::areaNoEncryption(settings.address, settings.port);
    case AreaServerFailure::CertificateRefused:
        return Texts::areaCertificateRefused(settings.address, settings.port);
    case AreaServerFailure::TlsFailed:
        return Texts::areaTlsFailed(settings.address, settings.port);
    case AreaServerFailure::NoQueryTimeout:
        return Texts::areaNoQueryTimeout;
    case AreaServerFailure::NoDriver:
        return Texts::areaNoDriver(AreaServerSettings::driverName(settings.driver));
    case AreaServerFailure::NoPrivateConf:
        return Texts::areaNoPrivateConf(FreeTdsConf::path());
    default:
        return Texts::areaUnreachable(settings.address, settings.port);
    }
}

namespace {

// The row's coordinates, into those of the row before.
void coordinatesOf(const AreaRow& row, Coordinates* into) {
    if (!row.position.isEmpty() && Position::positionQualifies(row.position)) {
        Position::coordinatesFromPosition(row.position, into);
    } else {
        into->longitude.reset();
        into->latitude.reset();
    }
}
} // namespace

AreaImport::AreaImport(Dialogs& dialogs, ImportWindow& window, AreaPassword& password, QString storePath)
    : m_dialogs(dialogs)
    , m_window(window)
    , m_password(password)
    , m_storePath(std::move(storePath)) {}

void AreaImport::run() {
    // A broken installation is said at once, before the operator is asked anything.
    AreaServerModule* module = AreaServerModule::get();
    if (!module) {
        m_dialogs.tell(Texts::areaModuleMissing(AreaServerModule::file()));
        return;
    }
    const QString area = m_dialogs.input(Texts::areaPrompt, Texts::areaPromptTitle);
    if (area.isEmpty())
        return;

    QString settingsError;
    const auto settings = AreaServerSettings::find(m_storePath, &settingsError);
    if (!settings) {
        m_dialogs.tell(settingsError);
        return;
    }

    // Connect and log in first: nothing is asked or changed until the server has taken us.
    const QString key = settings->account();
    auto password = m_password.current(m_dialogs, key);
    std::unique_ptr<AreaServerSession> server;
    for (int attempt = 0; password; ++attempt) {
        server = module->session(*settings);
        const AreaServerFailure failure = server->open(*password);
        if (failure == AreaServerFailure::None)
            break;
        if (failure == AreaServerFailure::LoginRefused && !m_password.cameFromOperator() && attempt == 0) {
            // The kept or stored password no longer works: ask the operator once.
            password = m_password.askAgain(m_dialogs, key);
            continue;
        }
        m_dialogs.tell(connectFailureMessage(*server, *settings));
        return;
    }
    if (!password)
        return; // the operator cancelled the password box
    m_password.accepted(key, *password);

    LocalStore store(m_storePath);
    if (!store.isOpen()) {
        m_dialogs.tell(store.errorMessage());
        return;
    }

    const bool deleted = m_dialogs.ask(Texts::areaDeleteQuestion, Texts::areaDeleteTitle);
    // The statement goes first: the server takes its time to find the rows, and the file is readied meanwhile.
    const bool selected = server->selectArea(area);
    if (deleted && !store.deleteAllUsers()) {
        // All or nothing: the list is as it was, and importing on top of it is not what the operator chose.
        m_dialogs.tell(store.errorMessage());
        return;
    }
    // The file is written on a thread of its own, through a connection of its own, while the next rows arrive; the
    // store isn't touched here until finish() has returned. Both are set up before the first rows come, and go
    // again unused when none do.
    std::optional<WriteAheadLog> log;
    std::optional<QueuedUserWriter> writer;
    if (selected) {
        log.emplace(store);
        writer.emplace(store);
    }

    AreaRow row;
    bool rowInHand = selected && server->next(&row);
    if (!rowInHand && server->rowsRead() == 0) {
        // The view follows the file: a view of deleted users would copy them into the other program.
        if (deleted)
            m_window.showFirstPage();
        if (server->failure() == AreaServerFailure::Broken)
            m_dialogs.tell(Texts::areaStoppedEarly(area, 0));
        else
            m_dialogs.tell(Texts::areaNotFound(area));
        return;
    }
    if (!writer->isReady()) {
        if (deleted)
            m_window.showFirstPage();
        m_dialogs.tell(
            Store::failureMessage(writer->lastFailure(), deleted ? Store::Changed::Yes : Store::Changed::No));
        return;
    }
    // The count is of the rows the server returned, those it sent unreadable included: they are counted, not
    // stored, and named at the end.
    CoordinateTally tally;
    Coordinates coordinates;
    for (; rowInHand; rowInHand = server->next(&row)) {
        const qint64 count = server->rowsRead();
        if (count % 10 == 0)
            m_window.setTitle(progressTitle(count, row));
        coordinatesOf(row, &coordinates);
        writer->write(userFrom(row, coordinates));
        tally.add(row.userNumber, coordinates.longitude, coordinates.latitude);
        // The next rows come from the server, which may keep us waiting: what arrived so far is stored meanwhile.
        if (!server->rowsInHand())
            writer->flush();
    }
    writer->finish();
    // The groups went in without waiting for the disk: the log that holds them is folded into the file, which syncs
    // both, before anything says they are stored.
    const bool onDisk = log->end();
    tally.settle(store, writer->notStored(), writer->stopped() ? std::optional(writer->written()) : std::nullopt);
    const qint64 count = server->rowsRead();
    const bool stoppedEarly = server->failure() == AreaServerFailure::Broken;
    const qint64 unreadable = server->rowsRefused();
    const QString unreadableRows = Texts::areaRowsUnreadable(unreadable, server->refusedRows());
    server.reset();

    m_window.showFirstPage();
    m_window.setTitle(Texts::areaDoneTitle(count));
    QString done;
    if (writer->written() == 0) {
        // Not one row reached the file: that is no finished import, only the reasons why.
        QStringList why;
        if (writer->notStored() > 0 || writer->stopped() || unreadable == 0)
            why << Store::failureMessage(writer->lastFailure(), deleted ? Store::Changed::Yes : Store::Changed::No);
        if (unreadable > 0)
            why << unreadableRows;
        if (stoppedEarly)
            why.prepend(Texts::areaStoppedEarly(area, 0));
        done = why.join(Texts::crlf);
    } else {
        if (writer->stopped())
            done = Texts::areaStoppedByStore(area, writer->written());
        else
            done = stoppedEarly ? Texts::areaStoppedEarly(area, writer->written()) : Texts::areaDone(area, count);
        if (writer->notStored() > 0)
            done += Texts::areaNotStored(writer->notStored(),
                                         Store::failureMessage(writer->lastFailure(), Store::Changed::Yes));
        if (unreadable > 0)
            done += Texts::crlf + unreadableRows;
        if (const QStringList coordinates = tally.lines(); !coordinates.isEmpty())
            done += Texts::crlf + coordinates.join(Texts::crlf);
    }
    if (const auto users = store.userCount(); users && *users > maxReachableUsers)
        done += Texts::crlf + Texts::usersBeyondLastPage(*users, maxReachableUsers);
    if (!onDisk && writer->written() > 0)
        done += Texts::crlf + Texts::storeNotSynced;
    m_dialogs.tell(done);
}
