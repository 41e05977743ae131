// SPDX-License-Identifier: GPL-3.0-or-later

// The report reader takes whatever text the clipboard holds.
#include "import/ReportText.h"

#include <QString>
#include <cstddef>
#include <cstdint>

using namespace ReportText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool accepted = headerAccepted(text);
    if (accepted && !text.contains(u'\t'))
        __builtin_trap();

    const QList<QStringView> lines = splitLines(text);
    if (lines.isEmpty())
        __builtin_trap();
    // The lines put back together with their breaks give the text again, less the empty remainder behind the last:
    // the break behind the first line is the text's break, whatever quoted cells hold.
    const qsizetype firstEnd = lines.front().size();
    const QString separator =
        firstEnd < text.size() && text[firstEnd] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString joined;
    for (QStringView line : lines)
        joined += line + separator;
    if (joined != text + separator && joined != text)
        __builtin_trap();

    const Columns columns = locateColumns(lines.front());
    const qsizetype cells = cellCount(lines.front());
    int widest = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        const int at = columns.position[c];
        if (at < -1 || at >= cells || (c != UserNumber && at == 0))
            __builtin_trap();
        widest = std::max(widest, at + 1);
    }
    if (columns.width != widest)
        __builtin_trap();

    for (QStringView line : lines) {
        // Cells are split at TABs, except those inside a quoted cell.
        if (cellCount(line) > line.count(u'\t') + 1 || (line.isEmpty() != (cellCount(line) == 0)))
            __builtin_trap();
        const Values values = lineValues(line, columns);
        for (QStringView value : values) {
            // A value is one cell of its own line, never more; only a quoted cell holds a TAB.
            if ((value.contains(u'\t') && !value.startsWith(u'"')) ||
                (!value.isEmpty() &&
                 (value.data() < line.data() || value.data() + value.size() > line.data() + line.size())))
                __builtin_trap();
        }
    }
    return 0;
}
