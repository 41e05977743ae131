// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

// The most users the page box can reach: 32767 pages of ten.
constexpr int benchUsers = 327670;

inline QString benchUserNumber(qint64 i) {
    return QStringLiteral("03%1").arg(i, 8, 10, QLatin1Char('0'));
}

// A configthis.mdb as the program makes it, holding `users` users and a saved position. False on any failure.
inline bool seedBenchStore(const QString& path, int users, int gopage, int goid) {
    {
        LocalStore store(path);
        if (!store.isOpen() || !store.savePosition(gopage, goid))
            return false;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO allusers (userid, username, bnumber, jing, wei, gongb) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < users; ++i) {
        const QByteArray fields[] = {
            benchUserNumber(i).toUtf8(),
            QStringLiteral("用户名称很长的第%1号").arg(i).toUtf8(),
            QStringLiteral("ZC%1").arg(i).toUtf8(),
            QStringLiteral("113.%1").arg(i % 1000000, 6, 10, QLatin1Char('0')).toUtf8(),
            QStringLiteral("23.%1").arg(i % 1000000, 6, 10, QLatin1Char('0')).toUtf8(),
            QStringLiteral("广东省Kestrava市某区某路%1号").arg(i).toUtf8(),
        };
        for (int f = 0; f < 6; ++f)
            sqlite3_bind_text(insert, f + 1, fields[f].constData(), int(fields[f].size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The window tests run without a display unless one is asked for.
inline void offscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The largest list the page box can reach, saved on page 1, slot 0, in a file of the folder; empty (and said so)
// when it could not be made.
inline QString seedLargestStore(const QTemporaryDir& dir) {
    const QString path = dir.filePath(LocalStore::fileName());
    if (!dir.isValid() || !seedBenchStore(path, benchUsers, 1, 0)) {
        std::fprintf(stderr, "could not seed the database\n");
        return {};
    }
    return path;
}
