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
    ReadWriteFailed, // the disk or the system failed a read or a write of the file (it reads as whole after)
    WriteFailed,
};

namespace Store {
// Whether the event that failed had already committed something to the file (the old users deleted, a part of an
// import stored): its message must then not say that the file is as it was.
enum class Changed { No, Yes };
// What the operator is told for a failure.
QString failureMessage(StoreFailure failure, Changed changed = Changed::No);
} // namespace Store
