// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Why the store could not do what was asked; each kind has its own message for the operator.
enum class StoreFailure {
    None,
    Damaged,      // not a database, or not ours
    CannotCreate, // no file yet and the folder won't take one
    CannotOpen,   // the file exists but can't be read
    Busy,         // another program holds a lock for longer than we wait
    ReadOnly,     // file or folder can't be written
    DiskFull,
    WriteFailed,
};

namespace Store {
// What the operator is told for a failure.
QString failureMessage(StoreFailure failure);
} // namespace Store
