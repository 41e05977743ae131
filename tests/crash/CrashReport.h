// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The report that the crash tests import and kill: deterministic, so the test knows every line the killed import
// was given and can hold the file against it.

#include <QString>
#include <QStringList>

namespace CrashReport {

inline QString header() {
    return QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度");
}

inline QStringList fields(int i) {
    return {QStringLiteral("05%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("测试用户%1").arg(i),
            QStringLiteral("ZC%1").arg(i * 7, 10, 10, QLatin1Char('0')),
            QStringLiteral("湛江市霞山区人民大道%1号").arg(i % 997),
            QStringLiteral("110.%1").arg(100000 + i % 899999, 6, 10, QLatin1Char('0')),
            QStringLiteral("21.%1").arg(200000 + i % 799999, 6, 10, QLatin1Char('0'))};
}

inline QString text(int lines) {
    QString text = header() + QStringLiteral("\r\n");
    text.reserve(lines * 64);
    for (int i = 0; i < lines; ++i)
        text += fields(i).join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    return text;
}

} // namespace CrashReport
