// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaConnection.h"

#include "import/AreaConnectionString.h"
#include "import/FreeTdsConf.h"
#include "import/OdbcText.h"
#include "import/TlsOffer.h"

#include <algorithm>
#include <mutex>
#include <sqlext.h>

namespace {
// Whether the driver manager knows a driver of this name (unixODBC's odbcinst.ini): without it there is nothing
// to connect with, and unixODBC says so only as a warning (01000) with text.
bool driverInstalled(SQLHENV env, const QString& name) {
    SQLWCHAR description[256];
    SQLWCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int i = 0; i < 256; ++i, direction = SQL_FETCH_NEXT) {
        const SQLRETURN r =
            SQLDriversW(env, direction, description, 256, &descriptionLength, attributes, 1024, &attributesLength);
        if (!SQL_SUCCEEDED(r))
            return false;
        const QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(description),
                                                 std::clamp<int>(descriptionLength, 0, 255));
        if (found.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The server's error numbers for a refused login: 18456 login failed; 18486/18487/18488 account locked, password
// expired, must be changed. FreeTDS reports them under 42000, Microsoft's drivers under 28000.
bool isLoginRefusal(int native) {
    return native == 18456 || (native >= 18486 && native <= 18488);
}
// 4060: the database named in the login can't be opened.
constexpr int cannotOpenDatabase = 4060;
} // namespace

// The ODBC environment and connection, freed in reverse order.
struct AreaConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    ~Handles() {
        if (connected)
            SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

AreaConnection::AreaConnection(const AreaServerSettings& settings, AreaServerStatus& status)
    : m_settings(settings)
    , m_status(status) {}

AreaConnection::~AreaConnection() = default;

void* AreaConnection::handle() const {
    return m_handles && m_handles->connected ? m_handles->dbc : SQL_NULL_HDBC;
}

AreaServerFailure AreaConnection::classify(const QList<OdbcDiagnostic>& diagnostics) {
    using Failure = AreaServerFailure;
    // The database is looked for first: the server refuses the login after it (18456), but the password was fine.
    for (const OdbcDiagnostic& d : diagnostics)
        if (d.native == cannotOpenDatabase)
            return Failure::NoDatabase;
    for (const OdbcDiagnostic& d : diagnostics)
        if (d.state == QLatin1String("28000") || isLoginRefusal(d.native))
            return Failure::LoginRefused;
    bool driverSpoke = false;
    for (const OdbcDiagnostic& d : diagnostics) {
        if (d.state == QLatin1String("IM002") || d.state == QLatin1String("IM003"))
            return Failure::NoDriver;
        // A driver that ran reports its failure as an error class; the driver manager alone only warns (01000)
        // when it can't load the library.
        driverSpoke =
            driverSpoke || !(d.state.startsWith(QLatin1String("01")) || d.state.startsWith(QLatin1String("IM")));
    }
    if (!diagnostics.isEmpty() && !driverSpoke)
        return Failure::NoDriver;
    // 08001 (no connection), 08S01 (link failure), HYT00/HYT01 (timed out) and the rest.
    return Failure::Unreachable;
}

bool AreaConnection::connectDriver(const QString& connectionString, QList<OdbcDiagnostic>* diagnostics) {
    auto& h = *m_handles;
    // Without a login timeout FreeTDS waits forever on a server that takes the connection and never answers.
    SQLSetConnectAttrW(h.dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_settings.loginTimeoutSeconds)), 0);
    SQLSetConnectAttrW(h.dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_settings.queryTimeoutSeconds)), 0);
    std::vector<SQLWCHAR> text = OdbcText::wide(connectionString);
    SQLWCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const SQLRETURN r =
        SQLDriverConnectW(h.dbc, nullptr, text.data(), SQL_NTS, completed, 1024, &completedLength, SQL_DRIVER_NOPROMPT);
    // The copies of the string hold the password: cleared before they go.
    std::fill(text.begin(), text.end(), SQLWCHAR(0));
    std::fill(std::begin(completed), std::end(completed), SQLWCHAR(0));
    h.connected = SQL_SUCCEEDED(r);
    if (!h.connected)
        *diagnostics = OdbcText::diagnostics(SQL_HANDLE_DBC, h.dbc);
    return h.connected;
}

AreaServerFailure AreaConnection::explainConnectFailure(const QList<OdbcDiagnostic>& diagnostics) const {
    using Failure = AreaServerFailure;
    const Failure failure = classify(diagnostics);
    if (failure != Failure::Unreachable || m_settings.encryption == AreaServerSettings::Encryption::Off)
        return failure;
    // A link that failed or timed out is no question of TLS, and asking again would only wait as long once more.
    if (OdbcText::linkLost(diagnostics))
        return failure;
    const bool mustEncrypt =
        m_settings.encryption == AreaServerSettings::Encryption::Require || !m_settings.caFile.isEmpty();
    // The drivers say "no connection" alike for a server without TLS, a certificate refused and no server at all.
    // The server's own PRELOGIN answer tells them apart, without a login.
    switch (TlsOffer::ask(m_settings.address, m_settings.port, m_settings.loginTimeoutSeconds * 1000)) {
    case TlsOffer::Answer::NoTls:
        return mustEncrypt ? Failure::NoEncryption : Failure::Unreachable;
    case TlsOffer::Answer::Tls:
        return m_settings.caFile.isEmpty() ? Failure::TlsFailed : Failure::CertificateRefused;
    case TlsOffer::Answer::NoAnswer:
        break;
    }
    return Failure::Unreachable;
}

AreaServerFailure AreaConnection::open(const QString& password) {
    using Failure = AreaServerFailure;
    const AreaConnectionString connection = AreaConnectionString::build(m_settings, password);
    if (connection.refused == QLatin1String("password")) // it could never reach the server intact
        return m_status.fail(Failure::PasswordUnusable);
    if (!connection.refused.isEmpty()) {
        m_status.refusedSetting = connection.refused;
        return m_status.fail(Failure::SettingUnusable);
    }
    m_status.maskInMessages(password);

    m_handles = std::make_unique<Handles>();
    auto& h = *m_handles;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc))) {
        m_status.noteDriverMessage(OdbcText::describeDiagnostics(SQL_HANDLE_ENV, h.env));
        return m_status.fail(Failure::NoDriver);
    }
    const QString driver = AreaServerSettings::driverName(m_settings.driver);
    if (!driverInstalled(h.env, driver)) {
        m_status.noteDriverMessage(QStringLiteral("no ODBC driver named \"%1\" is registered").arg(driver));
        return m_status.fail(Failure::NoDriver);
    }

    QList<OdbcDiagnostic> diagnostics;
    bool connected = false;
    if (connection.freetdsConf.isEmpty()) {
        connected = connectDriver(connection.text, &diagnostics);
    } else {
        // FreeTDS reads the file that FREETDSCONF names (set once by main()) while it connects: it is written for
        // this connection and no other connection of ours rewrites it before this one has read it. No password.
        const std::lock_guard held(FreeTdsConf::connecting());
        if (!FreeTdsConf::write(connection.freetdsConf)) {
            m_status.noteDriverMessage(
                FreeTdsConf::path().isEmpty()
                    ? QStringLiteral("no private freetds.conf was set up for the CA file")
                    : QStringLiteral("could not write the private freetds.conf \"%1\" named by FREETDSCONF")
                          .arg(FreeTdsConf::path()));
            return m_status.fail(Failure::NoPrivateConf);
        }
        connected = connectDriver(connection.text, &diagnostics);
    }
    if (connected)
        return Failure::None;
    m_status.noteDriverMessage(OdbcText::describe(diagnostics));
    return m_status.fail(explainConnectFailure(diagnostics));
}
