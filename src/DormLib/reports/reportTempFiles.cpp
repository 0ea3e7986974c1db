#include "DormLib/reports/reportTempFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

struct ReportTempFiles::Budget
{
    sqlite3_vfs vfs{};
    sqlite3_vfs *real = nullptr;
    QByteArray name;
    qint64 maxBytes = 0;
    std::atomic<qint64> used{0};
    std::atomic<bool> *exceeded = nullptr;
    std::function<bool()> stopped;
    bool registered = false;
};

namespace {

using Budget = ReportTempFiles::Budget;

// A temporary file of the run: the default VFS's file after this header, in the same allocation.
struct TempFile
{
    sqlite3_file base;
    Budget *budget;
    // The bytes the file holds as far as its writes reach.
    sqlite3_int64 extent;
    sqlite3_file *real;
};

constexpr int kHeaderBytes = int((sizeof(TempFile) + 7) / 8 * 8);

TempFile *temp(sqlite3_file *file)
{
    return reinterpret_cast<TempFile *>(file);
}

sqlite3_file *real(sqlite3_file *file)
{
    return temp(file)->real;
}

Budget *budgetOf(sqlite3_vfs *vfs)
{
    return static_cast<Budget *>(vfs->pAppData);
}

int tempClose(sqlite3_file *file)
{
    TempFile *t = temp(file);
    t->budget->used -= t->extent;
    t->extent = 0;
    return t->real->pMethods->xClose(t->real);
}

int tempRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    if (temp(file)->budget->stopped())
        return SQLITE_INTERRUPT;
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int tempWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    TempFile *t = temp(file);
    Budget *budget = t->budget;
    if (budget->stopped())
        return SQLITE_INTERRUPT;
    const sqlite3_int64 end = offset + amount;
    const sqlite3_int64 growth = end > t->extent ? end - t->extent : 0;
    if (growth > 0 && budget->used.load() + growth > budget->maxBytes) {
        budget->exceeded->store(true);
        return SQLITE_FULL;
    }
    const int rc = t->real->pMethods->xWrite(t->real, buffer, amount, offset);
    if (rc == SQLITE_OK && growth > 0) {
        t->extent = end;
        budget->used += growth;
    }
    return rc;
}

int tempTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    TempFile *t = temp(file);
    const int rc = t->real->pMethods->xTruncate(t->real, size);
    if (rc == SQLITE_OK && size < t->extent) {
        t->budget->used -= t->extent - size;
        t->extent = size;
    }
    return rc;
}

int tempSync(sqlite3_file *file, int flags)
{
    return real(file)->pMethods->xSync(real(file), flags);
}

int tempFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int tempLock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int tempUnlock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int tempCheckReservedLock(sqlite3_file *file, int *out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int tempFileControl(sqlite3_file *file, int op, void *arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int tempSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int tempDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Version 1: no shared memory and no memory mapping for temporary files.
const sqlite3_io_methods kTempMethods = {1,
                                         tempClose,
                                         tempRead,
                                         tempWrite,
                                         tempTruncate,
                                         tempSync,
                                         tempFileSize,
                                         tempLock,
                                         tempUnlock,
                                         tempCheckReservedLock,
                                         tempFileControl,
                                         tempSectorSize,
                                         tempDeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

const int kTempFlags =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    Budget *budget = budgetOf(vfs);
    if (name && !(flags & kTempFlags))
        return budget->real->xOpen(budget->real, name, file, flags, outFlags);
    TempFile *t = temp(file);
    t->budget = budget;
    t->extent = 0;
    t->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kHeaderBytes);
    t->real->pMethods = nullptr;
    const int rc = budget->real->xOpen(budget->real, name, t->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (t->real->pMethods)
            t->real->pMethods->xClose(t->real);
        t->base.pMethods = nullptr;
        return rc;
    }
    t->base.pMethods = &kTempMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    return budgetOf(vfs)->real->xDelete(budgetOf(vfs)->real, name, syncDir);
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return budgetOf(vfs)->real->xAccess(budgetOf(vfs)->real, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return budgetOf(vfs)->real->xFullPathname(budgetOf(vfs)->real, name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return budgetOf(vfs)->real->xDlOpen(budgetOf(vfs)->real, name);
}

void vfsDlError(sqlite3_vfs *vfs, int size, char *out)
{
    budgetOf(vfs)->real->xDlError(budgetOf(vfs)->real, size, out);
}

void (*vfsDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void)
{
    return budgetOf(vfs)->real->xDlSym(budgetOf(vfs)->real, handle, symbol);
}

void vfsDlClose(sqlite3_vfs *vfs, void *handle)
{
    budgetOf(vfs)->real->xDlClose(budgetOf(vfs)->real, handle);
}

int vfsRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return budgetOf(vfs)->real->xRandomness(budgetOf(vfs)->real, size, out);
}

int vfsSleep(sqlite3_vfs *vfs, int microseconds)
{
    return budgetOf(vfs)->real->xSleep(budgetOf(vfs)->real, microseconds);
}

int vfsCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return budgetOf(vfs)->real->xCurrentTime(budgetOf(vfs)->real, out);
}

int vfsGetLastError(sqlite3_vfs *vfs, int size, char *out)
{
    sqlite3_vfs *r = budgetOf(vfs)->real;
    return r->xGetLastError ? r->xGetLastError(r, size, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    sqlite3_vfs *r = budgetOf(vfs)->real;
    if (r->iVersion >= 2 && r->xCurrentTimeInt64)
        return r->xCurrentTimeInt64(r, out);
    double days = 0;
    const int rc = r->xCurrentTime(r, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

std::atomic<quint64> s_runs{0};

} // namespace

ReportTempFiles::ReportTempFiles(qint64 maxBytes, std::function<bool()> stopped)
    : m_maxBytes(maxBytes), m_budget(std::make_unique<Budget>())
{
    Budget &b = *m_budget;
    b.real = sqlite3_vfs_find(nullptr);
    if (!b.real)
        return;
    b.name = QByteArrayLiteral("quilm-report-") + QByteArray::number(s_runs.fetch_add(1));
    b.maxBytes = maxBytes;
    b.exceeded = &m_exceeded;
    b.stopped = std::move(stopped);
    sqlite3_vfs &v = b.vfs;
    v.iVersion = 2;
    v.szOsFile = kHeaderBytes + b.real->szOsFile;
    v.mxPathname = b.real->mxPathname;
    v.zName = b.name.constData();
    v.pAppData = &b;
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    v.xDlOpen = vfsDlOpen;
    v.xDlError = vfsDlError;
    v.xDlSym = vfsDlSym;
    v.xDlClose = vfsDlClose;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xGetLastError = vfsGetLastError;
    v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    b.registered = sqlite3_vfs_register(&v, 0) == SQLITE_OK;
}

ReportTempFiles::~ReportTempFiles()
{
    if (m_budget->registered)
        sqlite3_vfs_unregister(&m_budget->vfs);
}

bool ReportTempFiles::isValid() const
{
    return m_budget->registered;
}

QString ReportTempFiles::uri(const QString &path) const
{
    // "file:///C:/..." on Windows, "file:///home/..." elsewhere.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file://") + (absolute.startsWith(u'/') ? QString() : QStringLiteral("/"))
        + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/:")) + QStringLiteral("?vfs=")
        + QString::fromLatin1(m_budget->name);
}
