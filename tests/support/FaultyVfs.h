// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A SQLite VFS for tests that passes every call to the default VFS and fails the Nth call of one kind, the way a
// disk that fills, a cable that drops or a sector that can't be read fails a real one: once (the next call works
// again), or from then on (a disk that stays full). Registered under its own name, or as the default so that the
// program's own connections go through it; calls are counted only while a count or a fault is armed, so that the
// test's own checks don't move the numbers.

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace FaultyVfs {

inline constexpr const char* name = "faulty";

enum class Call { Read, Write, Sync, Truncate, FileSize, Lock, OpenJournal, Kinds };
inline constexpr int kinds = int(Call::Kinds);

inline const char* callName(Call call) {
    static const char* const names[] = {"xRead",     "xWrite", "xSync",         "xTruncate",
                                        "xFileSize", "xLock",  "xOpen(journal)"};
    return names[int(call)];
}

// Which call fails, with which result code; a short read hands back zeros, as at the end of the file.
struct Fault {
    Call call = Call::Write;
    long long nth = 0; // 1-based; 0: none
    int error = SQLITE_IOERR_WRITE;
    bool lasting = false; // every later call of the kind fails too
};

namespace Detail {

struct File {
    sqlite3_file base;
    const char* name; // as SQLite opened it; valid until the file is closed
    bool unsynced;    // written (or cut) since its last sync: the disk may not hold it yet
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

struct State {
    const sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    std::atomic<bool> counting{false};
    std::array<std::atomic<long long>, kinds> calls{};
    std::atomic<long long> failed{0};
    Fault fault;
    std::mutex openMutex;
    std::set<File*> open; // the files open now, whatever the VFS's counting
};

inline State& state() {
    static State s;
    return s;
}

inline sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real();
}

// Counts the call; true when it is the one to fail.
inline bool fails(Call call) {
    State& s = state();
    if (!s.counting.load())
        return false;
    const long long n = ++s.calls[int(call)];
    const Fault& f = s.fault;
    if (f.nth <= 0 || f.call != call || n < f.nth || (n > f.nth && !f.lasting))
        return false;
    ++s.failed;
    return true;
}

inline File* file(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}

inline int xClose(sqlite3_file* f) {
    {
        const std::lock_guard lock(state().openMutex);
        state().open.erase(file(f));
    }
    return real(f)->pMethods->xClose(real(f));
}
inline int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    if (fails(Call::Read)) {
        const int error = state().fault.error;
        if (error != SQLITE_IOERR_SHORT_READ)
            return error;
        // What a read that meets the end of the file returns: nothing read, the buffer zeroed, as the VFS
        // contract asks.
        std::memset(buffer, 0, size_t(amount));
        return SQLITE_IOERR_SHORT_READ;
    }
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
inline int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    file(f)->unsynced = true;
    return fails(Call::Write) ? state().fault.error : real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    file(f)->unsynced = true;
    return fails(Call::Truncate) ? state().fault.error : real(f)->pMethods->xTruncate(real(f), size);
}
inline int xSync(sqlite3_file* f, int flags) {
    const int rc = fails(Call::Sync) ? state().fault.error : real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK)
        file(f)->unsynced = false;
    return rc;
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return fails(Call::FileSize) ? state().fault.error : real(f)->pMethods->xFileSize(real(f), size);
}
inline int xLock(sqlite3_file* f, int level) {
    return fails(Call::Lock) ? state().fault.error : real(f)->pMethods->xLock(real(f), level);
}
inline int xUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
inline int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
inline int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
inline int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
inline int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
inline int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    // No memory-mapped reads: every page comes through xRead, where the faults are.
    (void)f, (void)offset, (void)amount;
    *out = nullptr;
    return SQLITE_OK;
}
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return page ? real(f)->pMethods->xUnfetch(real(f), offset, page) : SQLITE_OK;
}

inline int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    State& s = state();
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->name = name;
    file->unsynced = false;
    if ((flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) && fails(Call::OpenJournal))
        return s.fault.error;
    auto* realVfs = const_cast<sqlite3_vfs*>(s.real);
    const int rc = realVfs->xOpen(realVfs, name, file->real(), flags, outFlags);
    // SQLite closes a file whose methods are set, even when opening it failed.
    if (file->real()->pMethods) {
        file->base.pMethods = &s.methods;
        const std::lock_guard lock(s.openMutex);
        s.open.insert(file);
    }
    return rc;
}

} // namespace Detail

// Registers the VFS once (as SQLite's default when asked: the program's connections then use it). False when
// SQLite has no default VFS to pass the calls to.
inline bool install(bool asDefault) {
    Detail::State& s = Detail::state();
    if (!s.real) {
        s.real = sqlite3_vfs_find(nullptr);
        if (!s.real)
            return false;
        s.vfs = *s.real;
        s.vfs.zName = name;
        s.vfs.szOsFile = int(sizeof(Detail::File)) + s.real->szOsFile;
        s.vfs.xOpen = Detail::xOpen;
        s.vfs.pNext = nullptr;
        s.methods = sqlite3_io_methods{3,
                                       Detail::xClose,
                                       Detail::xRead,
                                       Detail::xWrite,
                                       Detail::xTruncate,
                                       Detail::xSync,
                                       Detail::xFileSize,
                                       Detail::xLock,
                                       Detail::xUnlock,
                                       Detail::xCheckReservedLock,
                                       Detail::xFileControl,
                                       Detail::xSectorSize,
                                       Detail::xDeviceCharacteristics,
                                       Detail::xShmMap,
                                       Detail::xShmLock,
                                       Detail::xShmBarrier,
                                       Detail::xShmUnmap,
                                       Detail::xFetch,
                                       Detail::xUnfetch};
    }
    return sqlite3_vfs_register(&s.vfs, asDefault ? 1 : 0) == SQLITE_OK;
}

// The default VFS before this one, for checks that must not go through it.
inline const char* realName() {
    return Detail::state().real ? Detail::state().real->zName : nullptr;
}

// Counts the calls from now on, with this fault armed (none by default); the counts start at zero.
inline void arm(const Fault& fault = {}) {
    Detail::State& s = Detail::state();
    s.counting = false;
    for (auto& c : s.calls)
        c = 0;
    s.failed = 0;
    s.fault = fault;
    s.counting = true;
}
// Stops counting and failing; the counts stay to be read.
inline void disarm() {
    Detail::state().counting = false;
}
inline long long calls(Call call) {
    return Detail::state().calls[int(call)].load();
}
// The files open now that were written since their last sync, by name: what a power cut could still take.
inline std::vector<std::string> unsyncedFiles() {
    Detail::State& s = Detail::state();
    const std::lock_guard lock(s.openMutex);
    std::vector<std::string> names;
    for (const Detail::File* file : s.open)
        if (file->unsynced)
            names.emplace_back(file->name ? file->name : "(temporary)");
    return names;
}
// How many calls were failed since arm().
inline long long failed() {
    return Detail::state().failed.load();
}

} // namespace FaultyVfs
