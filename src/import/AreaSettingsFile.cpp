// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaSettingsFile.h"

#include "common/Texts.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
// Characters a reader of the file can't see, or that end a line for some readers.
bool invisible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool anyInvisible(QStringView text) {
    // toUcs4 lets a surrogate pair be judged as the one code point it forms, not as two halves.
    for (const char32_t c : text.toUcs4())
        if (invisible(c))
            return true;
    return false;
}

// LF, CR LF and a lone CR each end a line (QSettings reads all three so).
QList<QStringView> splitLines(QStringView text) {
    // A trailing line end leaves a last empty line, which read skips as blank: "a\r\nb\n" gives
    // "a", "b" and "".
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines << text.sliced(start, i - start);
        // CR LF is one line end, so line numbers match an editor's; a lone CR or CR CR ends one
        // line each.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.sliced(start);
    return lines;
}

// The value as written, or nothing with `why` set to what keeps it from being plain text.
std::optional<QString> plainValue(QStringView raw, QString* why) {
    // Refused on the raw text first, so an unquoted value such as @x never gets a more specific
    // reason from the checks below.
    if (raw.startsWith(u'@')) { // before all else: that is what Qt would make of it
        *why = Texts::iniValueTyped;
        return std::nullopt;
    }
    QString value;
    if (raw.startsWith(u'"')) {
        qsizetype i = 1;
        for (; i < raw.size() && raw[i] != u'"'; ++i) {
            if (raw[i] != u'\\') {
                value += raw[i];
                continue;
            }
            // A backslash at the end or before any other character is refused: "C:\certs" fails at
            // \c and must be written "C:\\certs".
            if (i + 1 >= raw.size() || (raw[i + 1] != u'"' && raw[i + 1] != u'\\')) {
                *why = Texts::iniValueBackslash;
                return std::nullopt;
            }
            value += raw[++i];
        }
        if (i >= raw.size()) { // no closing quote
            *why = Texts::iniValueQuotes;
            return std::nullopt;
        }
        // Only blanks may follow the closing quote: "a" x is refused as a quoting fault, "a", "b"
        // as a list.
        const QStringView rest = raw.sliced(i + 1).trimmed();
        if (!rest.isEmpty()) {
            // "a", "b" is a list to Qt.
            *why = rest.startsWith(u',') ? Texts::iniValueList : Texts::iniValueQuotes;
            return std::nullopt;
        }
    } else {
        // The first offending character chooses the message: a;b,c is reported as a comment, not a
        // list.
        for (const QChar c : raw) {
            if (c == u',' || c == u';' || c == u'"' || c == u'\\') {
                *why = c == u','   ? Texts::iniValueList
                       : c == u';' ? Texts::iniValueSemicolon
                       : c == u'"' ? Texts::iniValueQuotes
                                   : Texts::iniValueBackslash;
                return std::nullopt;
            }
        }
        value = raw.toString();
    }
    if (anyInvisible(value)) {
        *why = Texts::iniValueControl;
        return std::nullopt;
    }
    // Checked again after unquoting, so "@x" in quotes is refused as well.
    if (value.startsWith(u'@')) {
        *why = Texts::iniValueTyped;
        return std::nullopt;
    }
    return value;
}
} // namespace

namespace AreaSettingsFile {

std::optional<Values> read(QByteArrayView bytes, const QString& path, const QStringList& keys, QString* error) {
    const auto fail = [error](const QString& message) {
        *error = message;
        return std::nullopt;
    };
    // Notepad puts a byte order mark in front of UTF-8; it is no part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Stateless, so the file is decoded in one call and a sequence cut off at its end is not kept
    // back for a later one; hasError then covers every bad byte.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(Texts::areaSettingsNotUtf8(path));

    Values values;
    bool inServer = false;
    bool sawServer = false;
    const QList<QStringView> lines = splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QStringView line = lines[n].trimmed();
        const int lineNumber = static_cast<int>(n + 1);
        // A ";" or "#" counts only as a line's first non-blank character, never as the start of a
        // comment inside a value.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || anyInvisible(line))
                return fail(Texts::areaSettingsBadLine(path, lineNumber));
            // Blanks inside the brackets are dropped: "[ Server ]" is accepted.
            const QStringView name = line.sliced(1, line.size() - 2).trimmed();
            if (name.compare(u"server", Qt::CaseInsensitive) != 0)
                return fail(Texts::areaSettingsOtherSection(path, name.toString()));
            if (sawServer)
                return fail(Texts::areaSettingsRepeatedSection(path));
            inServer = sawServer = true;
            continue;
        }
        // The first "=" splits the line, so login=a=b gives the value "a=b"; with no "=", written
        // stays empty and the line is refused.
        const qsizetype equals = line.indexOf(u'=');
        const QStringView written = equals < 0 ? QStringView() : line.first(equals).trimmed();
        if (written.isEmpty() || anyInvisible(written))
            return fail(Texts::areaSettingsBadLine(path, lineNumber));
        if (!inServer)
            return fail(Texts::areaSettingsKeyOutsideSection(path, written.toString()));
        // The key is stored under its spelling in keys, so "Address" and "ADDRESS" land on one
        // entry and the second is caught as repeated.
        const auto known = std::find_if(keys.cbegin(), keys.cend(), [written](const QString& key) {
            return written.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (known == keys.cend())
            return fail(Texts::areaSettingsUnknownKey(path, written.toString(), keys));
        if (values.contains(*known))
            return fail(Texts::areaSettingsRepeatedKey(path, *known));
        QString why;
        // An empty value after "=" passes plainValue and is kept as empty text.
        const auto value = plainValue(line.sliced(equals + 1).trimmed(), &why);
        if (!value)
            return fail(Texts::areaSettingsNotPlainText(path, *known, why));
        values.insert(*known, *value);
    }
    // A file of only blanks and comments, without [server], yields an empty map, not an error.
    return values;
}

} // namespace AreaSettingsFile
