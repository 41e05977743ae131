// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Texts that break a program which pastes values into SQL or mangles them on the way: one data table for every test
// that sends them through an import and expects them back byte for byte.

#include <QString>
#include <QTest>

namespace HostileValues {

enum class Wildcards { Include, Leave };

// Adds a QString column "value" and one row per text. %, _ and brackets are SQL LIKE's wildcards: where the value is
// also an area name the operator types, they mean what they say there, so such a test leaves them out.
inline void addRows(Wildcards wildcards) {
    using namespace Qt::Literals::StringLiterals;
    QTest::addColumn<QString>("value");
    QTest::newRow("apostrophe") << u"03'1"_s;
    QTest::newRow("statement") << u"';drop table allusers;--"_s;
    if (wildcards == Wildcards::Include) {
        QTest::newRow("percent") << u"%"_s;
        QTest::newRow("underscore") << u"0_1"_s;
        QTest::newRow("bracket") << u"[a-z]"_s;
    }
    QTest::newRow("quote and backslash") << u"\"\\'\\\\"_s;
    QTest::newRow("nul") << QString(u"03\u00001"_s);
    QTest::newRow("four-byte characters") << u"𠀀𝄞😀"_s;
}

} // namespace HostileValues
