#include "support/faultyVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace faultyvfs {

namespace {

std::atomic<bool> s_readOnly{false};
std::atomic<bool> s_fullDisk{false};
sqlite3_vfs *s_real = nullptr;
sqlite3_vfs s_vfs;

// Ours first, the real file right behind it in the same allocation (szOsFile covers both).
struct File
{
    sqlite3_file base;
    sqlite3_file *real;
    bool wal;
};

// lockAfterCommit: the bytes a transaction must write to arm it (0: off), how long the lock is
// held, the data folder database's name, and what the open write transaction wrote so far.
std::atomic<long long> s_lockAfterBytes{0};
int s_lockHoldMs = -1;
bool s_lockAtNextEmpty = false;
// Armed by the commit, waiting for the next write transaction that writes nothing.
std::atomic<bool> s_waitingForEmpty{false};
std::string s_databaseName;
std::atomic<long long> s_walBytes{0};

// The write lock of a write-ahead log, as SQLite numbers its shared-memory locks.
constexpr int kWalWriteLock = 0;

// Another connection takes the write lock; returns once it holds it (or failed to).
void takeWriteLock()
{
    std::promise<void> taken;
    std::future<void> held = taken.get_future();
    std::thread([name = s_databaseName, hold = s_lockHoldMs, &taken] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
        taken.set_value();
        if (hold < 0)
            return; // left open: the lock lasts as long as the process
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }).detach();
    held.wait();
}

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

int xClose(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (s_fullDisk && reinterpret_cast<File *>(f)->wal)
        return SQLITE_FULL;
    if (reinterpret_cast<File *>(f)->wal)
        s_walBytes += amount;
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    const bool writeLock = offset == kWalWriteLock && n == 1 && (flags & SQLITE_SHM_EXCLUSIVE);
    if (writeLock && (flags & SQLITE_SHM_LOCK))
        s_walBytes = 0;
    const int rc = real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    const long long armed = s_lockAfterBytes;
    if (writeLock && (flags & SQLITE_SHM_UNLOCK) && armed > 0 && s_walBytes >= armed) {
        s_lockAfterBytes = 0;
        if (s_lockAtNextEmpty)
            s_waitingForEmpty = true;
        else
            takeWriteLock();
    } else if (writeLock && (flags & SQLITE_SHM_UNLOCK) && s_waitingForEmpty && s_walBytes == 0) {
        s_waitingForEmpty = false;
        takeWriteLock();
    }
    return rc;
}
void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// One table per version of the real file's methods, so that SQLite sees what the real file offers.
sqlite3_io_methods s_methods[3];

const sqlite3_io_methods *methodsFor(int version)
{
    if (version < 1 || version > 3)
        version = 1;
    sqlite3_io_methods &m = s_methods[version - 1];
    m = sqlite3_io_methods{};
    m.iVersion = version;
    m.xClose = xClose;
    m.xRead = xRead;
    m.xWrite = xWrite;
    m.xTruncate = xTruncate;
    m.xSync = xSync;
    m.xFileSize = xFileSize;
    m.xLock = xLock;
    m.xUnlock = xUnlock;
    m.xCheckReservedLock = xCheckReservedLock;
    m.xFileControl = xFileControl;
    m.xSectorSize = xSectorSize;
    m.xDeviceCharacteristics = xDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = xShmMap;
        m.xShmLock = xShmLock;
        m.xShmBarrier = xShmBarrier;
        m.xShmUnmap = xShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = xFetch;
        m.xUnfetch = xUnfetch;
    }
    return &m;
}

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *ours = reinterpret_cast<File *>(file);
    ours->real = reinterpret_cast<sqlite3_file *>(ours + 1);
    ours->wal = (flags & SQLITE_OPEN_WAL) != 0;
    // The lock is taken on a data folder's database.
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && std::string(name).find("quilm.db") != std::string::npos)
        s_databaseName = name;
    if (s_readOnly && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    const int rc = s_real->xOpen(s_real, name, ours->real, flags, outFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    file->pMethods = ours->real->pMethods ? methodsFor(ours->real->pMethods->iVersion) : nullptr;
    return rc;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return s_real->xDelete(s_real, name, syncDir);
}
int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return s_real->xAccess(s_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return s_real->xFullPathname(s_real, name, size, out);
}
void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return s_real->xDlOpen(s_real, name);
}
void xDlError(sqlite3_vfs *, int size, char *out)
{
    s_real->xDlError(s_real, size, out);
}
void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return s_real->xDlSym(s_real, handle, symbol);
}
void xDlClose(sqlite3_vfs *, void *handle)
{
    s_real->xDlClose(s_real, handle);
}
int xRandomness(sqlite3_vfs *, int size, char *out)
{
    return s_real->xRandomness(s_real, size, out);
}
int xSleep(sqlite3_vfs *, int microseconds)
{
    return s_real->xSleep(s_real, microseconds);
}
int xCurrentTime(sqlite3_vfs *, double *out)
{
    return s_real->xCurrentTime(s_real, out);
}
int xGetLastError(sqlite3_vfs *, int size, char *out)
{
    return s_real->xGetLastError ? s_real->xGetLastError(s_real, size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return s_real->xCurrentTimeInt64(s_real, out);
}

} // namespace

bool install()
{
    if (s_real)
        return true;
    s_real = sqlite3_vfs_find(nullptr);
    if (!s_real)
        return false;
    s_vfs = sqlite3_vfs{};
    s_vfs.iVersion = 2;
    s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
    s_vfs.mxPathname = s_real->mxPathname;
    s_vfs.zName = "quilm-test-faults";
    s_vfs.xOpen = xOpen;
    s_vfs.xDelete = xDelete;
    s_vfs.xAccess = xAccess;
    s_vfs.xFullPathname = xFullPathname;
    s_vfs.xDlOpen = xDlOpen;
    s_vfs.xDlError = xDlError;
    s_vfs.xDlSym = xDlSym;
    s_vfs.xDlClose = xDlClose;
    s_vfs.xRandomness = xRandomness;
    s_vfs.xSleep = xSleep;
    s_vfs.xCurrentTime = xCurrentTime;
    s_vfs.xGetLastError = xGetLastError;
    s_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    return sqlite3_vfs_register(&s_vfs, 1) == SQLITE_OK;
}

void setReadOnlyDatabases(bool on)
{
    s_readOnly = on;
}

void setFullDisk(bool on)
{
    s_fullDisk = on;
}

void spillEarly(long long heapBytes)
{
    // Past the limit the page cache gives up its pages, and a changed page is written out first.
    sqlite3_soft_heap_limit64(heapBytes);
}

void lockAfterCommit(int bytes, int holdMs, bool atNextEmpty)
{
    s_lockHoldMs = holdMs;
    s_lockAtNextEmpty = atNextEmpty;
    s_lockAfterBytes = bytes;
}

} // namespace faultyvfs
