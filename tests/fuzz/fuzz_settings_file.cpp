// SPDX-License-Identifier: GPL-3.0-or-later

// areaserver.ini is written by hand by an administrator, on any system, with any editor: any bytes can arrive.
#include "import/AreaServerSettings.h"
#include "import/AreaSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {
using Settings = AreaServerSettings;

// A folder with a ca.pem, so that files naming it get past the certificate's existence.
const QString& iniPath() {
    static QTemporaryDir folder;
    static const QString path = [] {
        QFile ca(folder.filePath(QStringLiteral("ca.pem")));
        if (!ca.open(QIODevice::WriteOnly))
            __builtin_trap();
        return folder.filePath(QStringLiteral("areaserver.ini"));
    }();
    return path;
}

const QStringList keys{QStringLiteral("address"), QStringLiteral("port"),         QStringLiteral("database"),
                       QStringLiteral("login"),   QStringLiteral("loginTimeout"), QStringLiteral("queryTimeout"),
                       QStringLiteral("driver"),  QStringLiteral("tdsVersion"),   QStringLiteral("encrypt"),
                       QStringLiteral("caFile")};

bool plain(const QString& value) {
    for (const char32_t c : value.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
    }
    return !value.startsWith(QLatin1Char('@'));
}

// The values written back the one way that needs no judgement: every value quoted, keys in upper case.
QByteArray written(const AreaSettingsFile::Values& values) {
    QByteArray text = "[SERVER]\r\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value = it.value();
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        text += it.key().toUpper().toUtf8() + " = \"" + value.toUtf8() + "\"\r\n";
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QString& path = iniPath();

    QString error;
    const auto values = AreaSettingsFile::read(bytes, path, keys, &error);
    if (values.has_value() == !error.isEmpty())
        __builtin_trap();
    // Every refusal names the file.
    if (!values && !error.contains(path))
        __builtin_trap();
    if (values) {
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            if (!keys.contains(it.key()) || !plain(it.value()))
                __builtin_trap();
        // What was read is what is meant: written back quoted, it reads the same.
        QString again;
        if (AreaSettingsFile::read(written(*values), path, keys, &again) != values)
            __builtin_trap();
    }

    error.clear();
    const auto settings = Settings::parse(bytes, path, &error);
    if (settings.has_value() == !error.isEmpty() || (!settings && !error.contains(path)))
        __builtin_trap();
    if (!settings)
        return 0;
    if (!values || settings->address.isEmpty() || settings->port < 1 || settings->port > 65535 ||
        settings->loginTimeoutSeconds < 1 || settings->loginTimeoutSeconds > 600 || settings->queryTimeoutSeconds < 1 ||
        settings->queryTimeoutSeconds > 3600)
        __builtin_trap();
    static const QStringList versions{QStringLiteral("4.2"), QStringLiteral("5.0"), QStringLiteral("7.0"),
                                      QStringLiteral("7.1"), QStringLiteral("7.2"), QStringLiteral("7.3"),
                                      QStringLiteral("7.4"), QStringLiteral("auto")};
    if (!versions.contains(settings->tdsVersion))
        __builtin_trap();
    // Encryption asked for never goes with a TDS version that logs in before any TLS.
    const bool tlsWanted = settings->encryption == Settings::Encryption::Require || !settings->caFile.isEmpty();
    const bool clearLogin = settings->tdsVersion == QLatin1String("4.2") ||
                            settings->tdsVersion == QLatin1String("5.0") ||
                            settings->tdsVersion == QLatin1String("7.0");
    if (tlsWanted && clearLogin && settings->driver == Settings::Driver::FreeTds)
        __builtin_trap();
    // A certificate file is one that exists, and it is never set where nothing would check it.
    if (!settings->caFile.isEmpty() &&
        (!QFile::exists(settings->caFile) || settings->encryption == Settings::Encryption::Off ||
         settings->driver == Settings::Driver::Microsoft17))
        __builtin_trap();
    // A key the file gave in any letter case is the value used.
    if (values->contains(QStringLiteral("encrypt")) &&
        values->value(QStringLiteral("encrypt"))
                .trimmed()
                .compare(Settings::encryptionName(settings->encryption), Qt::CaseInsensitive) != 0)
        __builtin_trap();
    return 0;
}
