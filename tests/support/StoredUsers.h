// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Fills a database file with users through the program's own writer, the way an import stores them.

#include "store/LocalStore.h"
#include "store/UserWriter.h"

#include <QString>
#include <functional>

namespace StoredUsers {

// User i: number "U" + i, name "name" + i, asset number "B" + i, position 113.i / 23.i, address "addr" + i.
inline UserWrite numbered(int i) {
    return UserWrite{QStringLiteral("U%1").arg(i),
                     QStringLiteral("name%1").arg(i),
                     QStringLiteral("B%1").arg(i),
                     QStringLiteral("113.%1").arg(i),
                     QStringLiteral("23.%1").arg(i),
                     QStringLiteral("addr%1").arg(i),
                     std::nullopt};
}

// User i as a meter reading would have it: number "03" + i in 8 digits, name "用户" + i, asset number "ZC" + i,
// position 110.i / 21.i with i in 6 digits, address "地址" + i.
inline UserWrite meter(int i) {
    return UserWrite{QStringLiteral("03%1").arg(i, 8, 10, QLatin1Char('0')),
                     QStringLiteral("用户%1").arg(i),
                     QStringLiteral("ZC%1").arg(i),
                     QStringLiteral("110.%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("21.%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("地址%1").arg(i),
                     std::nullopt};
}

// Adds users 0..count-1 (opening or creating the file); false when any of them was not stored.
inline bool add(const QString& path, int count, const std::function<UserWrite(int)>& user = numbered) {
    LocalStore store(path);
    UserWriter writer(store);
    if (!writer.isReady())
        return false;
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = writer.write(user(i)) && ok;
    return writer.finish() && ok;
}

} // namespace StoredUsers
