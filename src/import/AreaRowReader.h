// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerStatus.h"

#include <QList>
#include <QStringView>
#include <array>
#include <memory>

// The rows of the area statement, in box, getid order: fetched in blocks into bound buffers, many rows per driver
// call, when every column read has a declared length; otherwise one row per call, each value read whole piece by
// piece. The columns come back as UTF-16. A row the driver could not give whole as text is counted and named, never
// handed out; a connection that breaks or times out ends the rows (the status then says Broken).
class AreaRowReader final {
public:
    // The server's fields the import reads, in the order of AreaRow.
    static constexpr std::array<const char*, 7> fields = {"userid", "username", "bnumber", "adress",
                                                          "gongb",  "wz2",      "box"};

    explicit AreaRowReader(AreaServerStatus& status);
    ~AreaRowReader();
    AreaRowReader(const AreaRowReader&) = delete;
    AreaRowReader& operator=(const AreaRowReader&) = delete;

    // Forgets the rows and counts of an earlier statement.
    void restart();
    // Finds the fields among the columns of the statement (SQLHSTMT) just run, wherever the server's table has them,
    // and readies the buffers. False when the driver would not bind them: the status then says QueryFailed.
    bool bind(void* statement);
    // The next row, replacing the one before. False at the end, or when the rows broke off.
    bool next(AreaRow* row);
    // Whether next() can give a row without asking the server (and perhaps waiting on it).
    bool rowsInHand() const;
    // The rows the area statement has returned so far, those not handed out included.
    qint64 rowsRead() const { return m_rowsRead; }
    // Rows the driver could not give whole as text (a value it could not convert): never handed out. The first
    // few of them by their number among the rows read, from 1.
    qint64 rowsRefused() const { return m_rowsRefused; }
    QList<qint64> refusedRows() const { return m_refusedRows; }

private:
    bool fetchRows();
    bool readWholeValues();
    bool takeRow(std::size_t row, AreaRow* out) const;

    AreaServerStatus& m_status;
    struct Block;
    std::unique_ptr<Block> m_block;
    std::array<int, fields.size()> m_columns{}; // the column number of each field, from 1; -1 where the table lacks it
    qint64 m_rowsRead = 0;
    qint64 m_rowsRefused = 0;
    QList<qint64> m_refusedRows;
};
