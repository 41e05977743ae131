// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The text of areaserver.ini, read strictly. An administrator writes it by hand, often on Windows, and a setting read
// otherwise than written (a path cut at a comma, a key in another letter case passed over) would switch protection
// off without a word; so anything that is not read exactly as written is refused, with the file and the key named.
//
// What is read:
// - UTF-8 text, with or without a byte order mark; lines end in LF, CR LF or CR.
// - Blank lines; comments: lines whose first non-blank character is ";" or "#" (nowhere else: a ";" inside a
//   value is refused, not cut off).
// - One section, [server] (its name in any letter case); any other section, a second [server] and a key before it
//   are refused, so that no setting lands where it would be ignored.
// - key=value lines, the key matched to `keys` without regard to letter case and given once only. Blanks around the
//   key and the value are dropped.
// - A value is plain text: no control or invisible format characters, and not starting with "@" (Qt reads that
//   as a typed value). Unquoted it may not hold "," (Qt's list), ";" (Qt's comment), "\"" or "\\" (escapes).
//   Within double quotes, around the whole value, it may hold "," and ";"; the only escapes are \" and \\ (what Qt
//   writes for them), any other backslash is refused.
// Files that QSettings writes with text values are read alike.
namespace AreaSettingsFile {

// By the key's spelling in `keys`; the value as it stands, quotes and escapes taken off.
using Values = QMap<QString, QString>;

// The values of [server], or nothing with `error` set to the message (which names `path`).
std::optional<Values> read(QByteArrayView bytes, const QString& path, const QStringList& keys, QString* error);

} // namespace AreaSettingsFile
