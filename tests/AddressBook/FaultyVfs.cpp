/*
 * Puts a thin layer over SQLite's default VFS: each callback swaps the wrapper for the real object
 * and passes the call on, and only xWrite may answer by itself. SQLite enters through xOpen, which
 * hooks kMethods onto the file, and later file calls reach the real one through real(). name() has
 * to run before a database is opened this way, since it fills gReal and registers gVfs. The write
 * counter and the failure threshold are global, so the database and its journal or WAL files share
 * one count.
 */
#include "FaultyVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Atomic, because connections on different threads may write at the same time.
std::atomic<int> gWrites{0};
// The number of the first write that fails; xWrite takes zero or less as failing switched off.
std::atomic<int> gFailFrom{0};

sqlite3_vfs* gReal = nullptr;
// SQLite keeps the pointer it is given at registration, so this needs static storage.
sqlite3_vfs gVfs;

// Our file object, followed in the same allocation by the real VFS's file object.
struct File {
    // Must stay the first member: SQLite only knows the sqlite3_file pointer, and real() casts it
    // back to File.
    sqlite3_file base;
    sqlite3_file* real;
};
sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return real(f)->pMethods->xRead(real(f), b, n, o);
}
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    // Counted before the check, so failed writes count too. After failFromWrite(3), writes 1 and 2
    // pass and write 3 returns the error without reaching the real file. Keeping the result of the
    // increment gives each thread its own number.
    const int seen = ++gWrites;
    const int from = gFailFrom.load();
    if (from > 0 && seen >= from)
        return SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xLock(real(f), l);
}
int xUnlock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xUnlock(real(f), l);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
// WAL index changes go through the memory mapped here and not through xWrite, so they are neither
// counted nor made to fail.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return real(f)->pMethods->xFetch(real(f), o, n, p);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

// Filled by position, so the order must match sqlite3_io_methods. The leading 3 is the interface
// version: SQLite uses the xShm calls from version 2 and xFetch and xUnfetch from version 3, so
// the real file's table has to offer them as well.
const sqlite3_io_methods kMethods = {
    3,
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
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // The real file object starts right behind ours, in the extra bytes that szOsFile asks for.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // The name pointer is passed on untouched, because SQLite stores URI parameters behind the
    // text and a copy would lose them.
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    // SQLite calls xClose only on files whose methods are set.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return gReal->xDelete(gReal, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gReal->xAccess(gReal, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gReal->xFullPathname(gReal, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return gReal->xDlOpen(gReal, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
    gReal->xDlError(gReal, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return gReal->xDlSym(gReal, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) {
    gReal->xDlClose(gReal, handle);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return gReal->xRandomness(gReal, n, out);
}
int xSleep(sqlite3_vfs*, int microseconds) {
    return gReal->xSleep(gReal, microseconds);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return gReal->xCurrentTime(gReal, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return gReal->xGetLastError(gReal, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return gReal->xCurrentTimeInt64(gReal, out);
}

}  // namespace

namespace FaultyVfs {

// Concurrent first callers wait in call_once until the registration is done; later calls only
// return the name.
const char* name() {
    static std::once_flag once;
    std::call_once(once, [] {
        gReal = sqlite3_vfs_find(nullptr);
        // Fields not set below stay null. Version 2 ends with xCurrentTimeInt64, so SQLite doesn't
        // look for the system call hooks of version 3.
        std::memset(&gVfs, 0, sizeof gVfs);
        gVfs.iVersion = 2;
        // SQLite allocates this many bytes for each file. On a 64-bit build File takes 16, so a
        // real size of 120 would give 136.
        gVfs.szOsFile = static_cast<int>(sizeof(File)) + gReal->szOsFile;
        gVfs.mxPathname = gReal->mxPathname;
        gVfs.zName = "cardlet-faulty";
        gVfs.xOpen = xOpen;
        gVfs.xDelete = xDelete;
        gVfs.xAccess = xAccess;
        gVfs.xFullPathname = xFullPathname;
        gVfs.xDlOpen = xDlOpen;
        gVfs.xDlError = xDlError;
        gVfs.xDlSym = xDlSym;
        gVfs.xDlClose = xDlClose;
        gVfs.xRandomness = xRandomness;
        gVfs.xSleep = xSleep;
        gVfs.xCurrentTime = xCurrentTime;
        gVfs.xGetLastError = xGetLastError;
        gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // Comes last, since the VFS can be found and used by others from here on.
        sqlite3_vfs_register(&gVfs, 0);
    });
    return gVfs.zName;
}

void failFromWrite(int n) {
    // The count is cleared before the threshold changes. With an old count of 10, setting a
    // threshold of 3 first would fail a write arriving in between.
    gWrites = 0;
    gFailFrom = n;
}

// Counting goes on while failing is off, so a run without failures tells how many writes an
// operation makes.
int writesSeen() {
    return gWrites.load();
}

}  // namespace FaultyVfs
