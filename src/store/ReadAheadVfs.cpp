// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/ReadAheadVfs.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {

// A piece is a quarter megabyte, and only reads of up to a quarter of that (64 KB) are served from
// one. For example, a 4096-byte page read at offset 8192 of a 1 MB file loads bytes 8192 to
// 270336, and the next 63 page reads cost no call into the default VFS.
constexpr int pieceBytes = 256 * 1024;

// Our file, with the default VFS's own file right behind it in the space SQLite gives us.
struct File {
    // Must stay first, so that the sqlite3_file pointer SQLite passes in can be cast to File. The
    // default VFS's own file sits just past this struct, at &f + 1.
    sqlite3_file base;
    sqlite3_file* real;
    char* piece;
    sqlite3_int64 pieceStart;
    int pieceLength; // 0: no piece held
    // The level this wrapper last recorded. A piece is filled or used only at SHARED or above.
    int lock;
};

// One per process, held in a function static. The registered vfs and the methods table must
// outlive every connection that uses them.
struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
};

State& state() {
    static State s;
    return s;
}

File* self(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

const sqlite3_io_methods& realMethods(sqlite3_file* file) {
    return *self(file)->real->pMethods;
}

void dropPiece(sqlite3_file* file) {
    self(file)->pieceLength = 0;
}

bool inPiece(const File& f, sqlite3_int64 offset, int amount) {
    return f.pieceLength > 0 && offset >= f.pieceStart && offset + amount <= f.pieceStart + f.pieceLength;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    File& f = *self(file);
    // Without a lock, for an empty read, or for a large read, the piece is not used at all and the
    // read goes straight through.
    if (f.lock >= SQLITE_LOCK_SHARED && amount > 0 && amount <= pieceBytes / 4) {
        if (!inPiece(f, offset, amount)) {
            // Dropped before refilling, so a size query or read that fails leaves no piece behind
            // whose start no longer matches.
            f.pieceLength = 0;
            sqlite3_int64 size = 0;
            if (!f.piece)
                f.piece = static_cast<char*>(sqlite3_malloc(pieceBytes));
            // Only a piece that lies wholly inside the file: a read past its end is the default VFS's to answer.
            if (f.piece && realMethods(file).xFileSize(f.real, &size) == SQLITE_OK && offset + amount <= size) {
                // The piece is clipped at the end of the file. In a 102400-byte file, a 4096-byte
                // read at 98304 gives a piece of 4096 bytes, just that page.
                const int length = static_cast<int>(std::min<sqlite3_int64>(pieceBytes, size - offset));
                if (realMethods(file).xRead(f.real, f.piece, length, offset) == SQLITE_OK) {
                    f.pieceStart = offset;
                    f.pieceLength = length;
                }
            }
        }
        if (inPiece(f, offset, amount)) {
            std::memcpy(out, f.piece + (offset - f.pieceStart), static_cast<size_t>(amount));
            return SQLITE_OK;
        }
    }
    // Also taken when the allocation, the size query or the piece read failed. The default VFS
    // then answers exactly as it would without the wrapper.
    return realMethods(file).xRead(f.real, out, amount, offset);
}

int xClose(sqlite3_file* file) {
    File& f = *self(file);
    // The piece is freed whatever the default VFS's close returned.
    const int rc = realMethods(file).xClose(f.real);
    sqlite3_free(f.piece);
    f.piece = nullptr;
    return rc;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    // A write or truncation may change bytes the piece holds, so the piece goes before the default
    // VFS sees the change.
    dropPiece(file);
    return realMethods(file).xWrite(self(file)->real, data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    dropPiece(file);
    return realMethods(file).xTruncate(self(file)->real, size);
}

int xLock(sqlite3_file* file, int level) {
    const int rc = realMethods(file).xLock(self(file)->real, level);
    // Recorded only when the default VFS granted the lock, so a refused upgrade leaves the old
    // level in place.
    if (rc == SQLITE_OK)
        self(file)->lock = level;
    return rc;
}

int xUnlock(sqlite3_file* file, int level) {
    // The piece goes with the lock, whether or not the default VFS manages to let go.
    if (level < SQLITE_LOCK_SHARED)
        dropPiece(file);
    const int rc = realMethods(file).xUnlock(self(file)->real, level);
    self(file)->lock = level;
    return rc;
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    dropPiece(file); // a read transaction on a file with a log begins or ends
    return realMethods(file).xShmLock(self(file)->real, offset, n, flags);
}

int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return realMethods(file).xShmMap(self(file)->real, region, size, extend, out);
}

void xShmBarrier(sqlite3_file* file) {
    realMethods(file).xShmBarrier(self(file)->real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    // Unmapping the log's index ends any read mark, and with it the piece.
    dropPiece(file);
    return realMethods(file).xShmUnmap(self(file)->real, deleteFlag);
}

int xSync(sqlite3_file* file, int flags) {
    return realMethods(file).xSync(self(file)->real, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realMethods(file).xFileSize(self(file)->real, size);
}

int xCheckReservedLock(sqlite3_file* file, int* out) {
    return realMethods(file).xCheckReservedLock(self(file)->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg) {
    return realMethods(file).xFileControl(self(file)->real, op, arg);
}

int xSectorSize(sqlite3_file* file) {
    return realMethods(file).xSectorSize(self(file)->real);
}

int xDeviceCharacteristics(sqlite3_file* file) {
    return realMethods(file).xDeviceCharacteristics(self(file)->real);
}

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    *out = nullptr; // no memory-mapped pages: they would bypass the piece, and a failing disk would crash us
    (void)file;
    (void)offset;
    (void)amount;
    // Answering OK with a null pointer makes SQLite read the page through xRead instead.
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    State& s = state();
    // Journals, logs and temporary files are the default VFS's own.
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return s.real->xOpen(s.real, name, file, flags, outFlags);
    // Only the main database file is wrapped. Its fields are set before the default VFS opens the
    // file in the space behind them.
    File& f = *self(file);
    // Left null unless the default VFS's open set its own methods, so SQLite never calls this
    // wrapper's xClose on a file that was never opened.
    f.base.pMethods = nullptr;
    f.real = reinterpret_cast<sqlite3_file*>(&f + 1);
    f.real->pMethods = nullptr;
    f.piece = nullptr;
    f.pieceStart = 0;
    f.pieceLength = 0;
    f.lock = SQLITE_LOCK_NONE;
    const int rc = s.real->xOpen(s.real, name, f.real, flags, outFlags);
    // SQLite closes a file whose methods are set, even when opening it failed.
    if (f.real->pMethods)
        f.base.pMethods = &s.methods;
    return rc;
}

} // namespace

const char* ReadAheadVfs::name() {
    // Registration runs once, on the first call. Every later call returns the same name, or null.
    static const char* const registered = []() -> const char* {
        State& s = state();
        s.real = sqlite3_vfs_find(nullptr);
        if (!s.real || s.real->iVersion < 1)
            return nullptr;
        // A copy of the default VFS, so every entry but xOpen is the default's own. szOsFile grows
        // to hold File plus the default's file.
        s.vfs = *s.real;
        s.vfs.zName = "marvolen-read-ahead";
        s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
        s.vfs.xOpen = xOpen;
        s.vfs.pNext = nullptr;
        // Version 3 includes the shared-memory and fetch entries. Each one is answered by this
        // wrapper.
        s.methods = sqlite3_io_methods{3,
                                       xClose,
                                       xRead,
                                       xWrite,
                                       xTruncate,
                                       xSync,
                                       xFileSize,
                                       xLock,
                                       xUnlock,
                                       xCheckReservedLock,
                                       xFileControl,
                                       xSectorSize,
                                       xDeviceCharacteristics,
                                       xShmMap,
                                       xShmLock,
                                       xShmBarrier,
                                       xShmUnmap,
                                       xFetch,
                                       xUnfetch};
        // Registered without making it the default, so only a connection that names it reads
        // through it.
        return sqlite3_vfs_register(&s.vfs, 0) == SQLITE_OK ? s.vfs.zName : nullptr;
    }();
    return registered;
}
