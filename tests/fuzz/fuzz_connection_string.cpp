// SPDX-License-Identifier: GPL-3.0-or-later

// The connection string is built from the settings file and the typed password: any of those values can hold the
// characters that structure the string (";", "{", "}", "="). Read back the way each driver reads it, the string must
// hold exactly the keys the program meant, each with the value it was given.
#include "import/AreaConnectionString.h"

#include <QList>
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <utility>

namespace {
using Settings = AreaServerSettings;
using Pairs = QList<std::pair<QString, QString>>;

// FreeTDS's reader: the name up to "=" (blanks before it skipped); a value in braces runs to the first "}" that a
// ";" follows, with no escape; any other value to the next ";". A NUL ends the string.
Pairs readFreetds(QString text) {
    text.truncate(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    Pairs pairs;
    qsizetype p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == u';')
            ++p;
        const qsizetype equals = text.indexOf(u'=', p);
        if (equals < 0)
            break;
        while (p < equals && text[p] == u' ')
            ++p;
        const QString name = text.sliced(p, equals - p);
        p = equals + 1;
        qsizetype end;
        if (p < text.size() && text[p] == u'{') {
            ++p;
            end = p;
            while ((end = text.indexOf(u'}', end)) >= 0 && !(end + 1 < text.size() && text[end + 1] == u';'))
                ++end;
        } else {
            end = text.indexOf(u';', p);
        }
        if (end < 0)
            end = text.size();
        pairs.append({name, text.sliced(p, end - p)});
        p = end;
        if (p >= text.size())
            break;
        if (text[p] == u'}')
            ++p;
        ++p;
    }
    return pairs;
}

// The ODBC rule Microsoft's drivers follow: a value in braces ends at a "}" that is not doubled ("}}" is one "}").
// Nothing, when the string can't be read at all.
std::optional<Pairs> readOdbc(const QString& text) {
    Pairs pairs;
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype equals = text.indexOf(u'=', p);
        if (equals < 0)
            return std::nullopt;
        const QString name = text.sliced(p, equals - p);
        p = equals + 1;
        QString value;
        if (p < text.size() && text[p] == u'{') {
            for (++p;; ++p) {
                if (p >= text.size())
                    return std::nullopt;
                if (text[p] == u'}') {
                    if (p + 1 < text.size() && text[p + 1] == u'}') {
                        value += u'}';
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += text[p];
            }
            if (p < text.size() && text[p] != u';')
                return std::nullopt;
        } else {
            const qsizetype end = text.indexOf(u';', p);
            value = text.sliced(p, (end < 0 ? text.size() : end) - p);
            p = end < 0 ? text.size() : end;
        }
        pairs.append({name, value});
        ++p;
    }
    return pairs;
}

// freetds.conf: "name = value" a line, ";" and "#" start a comment, blanks around both are dropped.
Pairs readConf(const QString& text) {
    Pairs pairs;
    for (QString line : text.split(u'\n')) {
        for (const QChar mark : {u';', u'#'})
            if (line.contains(mark))
                line.truncate(line.indexOf(mark));
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'['))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            __builtin_trap();
        pairs.append({line.first(equals).trimmed(), line.sliced(equals + 1).trimmed()});
    }
    return pairs;
}

// The pairs hold these names once each (in any letter case) and no others; `values` must be among them as given.
void expect(const Pairs& pairs, const QStringList& names, const Pairs& values) {
    QSet<QString> seen;
    for (const auto& [name, value] : pairs) {
        const QString key = name.toLower();
        if (seen.contains(key))
            __builtin_trap();
        seen.insert(key);
    }
    QSet<QString> wanted;
    for (const QString& name : names)
        wanted.insert(name.toLower());
    if (seen != wanted)
        __builtin_trap();
    for (const auto& [name, value] : values) {
        bool found = false;
        for (const auto& pair : pairs)
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                found = pair.second == value;
        if (!found)
            __builtin_trap();
    }
}

QString text(FuzzedDataProvider& input) {
    return QString::fromStdString(input.ConsumeRandomLengthString(64));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Settings s;
    s.driver = static_cast<Settings::Driver>(input.ConsumeIntegralInRange(0, 2));
    s.encryption = static_cast<Settings::Encryption>(input.ConsumeIntegralInRange(0, 2));
    s.port = input.ConsumeIntegralInRange(1, 65535);
    s.address = text(input);
    s.database = text(input);
    s.login = text(input);
    s.tdsVersion = text(input);
    if (input.ConsumeBool())
        s.caFile = text(input);
    const QString password = text(input);

    const AreaConnectionString built = AreaConnectionString::build(s, password);
    if (!built.refused.isEmpty()) {
        // Nothing half-built is handed on.
        if (!built.text.isEmpty() || !built.freetdsConf.isEmpty())
            __builtin_trap();
        return 0;
    }
    const QString port = QString::number(s.port);
    if (s.driver == Settings::Driver::FreeTds) {
        const Pairs common{{QStringLiteral("DATABASE"), s.database},
                           {QStringLiteral("UID"), s.login},
                           {QStringLiteral("PWD"), password}};
        const QStringList names{QStringLiteral("DRIVER"),   QStringLiteral("Encryption"),
                                QStringLiteral("DATABASE"), QStringLiteral("UID"),
                                QStringLiteral("PWD"),      QStringLiteral("ClientCharset")};
        if (s.caFile.isEmpty()) {
            if (!built.freetdsConf.isEmpty())
                __builtin_trap();
            expect(readFreetds(built.text),
                   names + QStringList{QStringLiteral("SERVER"), QStringLiteral("PORT"), QStringLiteral("TDS_Version")},
                   common + Pairs{{QStringLiteral("SERVER"), s.address},
                                  {QStringLiteral("PORT"), port},
                                  {QStringLiteral("TDS_Version"), s.tdsVersion}});
        } else {
            // A certificate to check: TLS or nothing, the server named only through the file.
            expect(readFreetds(built.text), names + QStringList{QStringLiteral("Servername")},
                   common + Pairs{{QStringLiteral("Encryption"), QStringLiteral("require")},
                                  {QStringLiteral("Servername"), AreaConnectionString::freetdsSection()}});
            expect(readConf(built.freetdsConf),
                   {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("tds version"),
                    QStringLiteral("encryption"), QStringLiteral("ca file"),
                    QStringLiteral("check certificate hostname")},
                   {{QStringLiteral("host"), s.address},
                    {QStringLiteral("port"), port},
                    {QStringLiteral("tds version"), s.tdsVersion},
                    {QStringLiteral("encryption"), QStringLiteral("require")},
                    {QStringLiteral("ca file"), s.caFile},
                    {QStringLiteral("check certificate hostname"), QStringLiteral("yes")}});
        }
        return 0;
    }
    if (!built.freetdsConf.isEmpty())
        __builtin_trap();
    const auto pairs = readOdbc(built.text);
    if (!pairs)
        __builtin_trap();
    const Pairs common{{QStringLiteral("Server"), QStringLiteral("tcp:") + s.address + QLatin1Char(',') + port},
                       {QStringLiteral("Database"), s.database},
                       {QStringLiteral("UID"), s.login},
                       {QStringLiteral("PWD"), password}};
    const QStringList names{QStringLiteral("Driver"), QStringLiteral("Server"), QStringLiteral("Database"),
                            QStringLiteral("UID"),    QStringLiteral("PWD"),    QStringLiteral("Encrypt")};
    if (!s.caFile.isEmpty()) {
        // Only driver 18 can check a certificate file; driver 17 is refused one.
        if (s.driver != Settings::Driver::Microsoft18)
            __builtin_trap();
        expect(*pairs,
               names + QStringList{QStringLiteral("ServerCertificate"), QStringLiteral("HostNameInCertificate")},
               common + Pairs{{QStringLiteral("Encrypt"), QStringLiteral("strict")},
                              {QStringLiteral("ServerCertificate"), s.caFile},
                              {QStringLiteral("HostNameInCertificate"), s.address}});
    } else {
        expect(*pairs, names + QStringList{QStringLiteral("TrustServerCertificate")},
               common + Pairs{{QStringLiteral("Encrypt"), s.encryption == Settings::Encryption::Require
                                                              ? QStringLiteral("yes")
                                                              : QStringLiteral("no")}});
    }
    return 0;
}
