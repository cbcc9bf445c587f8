// Writes of the database the disk refused. SQLite answers SQLITE_FULL when
// the file system has no room (ENOSPC) and an I/O error for the others
// (EFBIG past a file size limit, EDQUOT past a quota, EIO), without the
// system's error number where the failure ends a transaction's commit; the
// files are opened through a VFS of our own over the system's, which notes
// each refused write as it happens. The server's error names the file and
// ends with the system's reason, as its own file I/O errors do.
#include "engine/instance/diskwrites.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace vnsim {

namespace {

thread_local RefusedWrite lastRefused;
std::atomic<bool> growthRefused{false};

// The system's VFS, which does the work.
sqlite3_vfs *systemVfs()
{
    static sqlite3_vfs *const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// A file of ours: the system's file follows it in the same allocation.
struct File {
    sqlite3_file base;
    const char *name; // SQLite keeps it until the file is closed
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *of(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

// Notes a write the disk refused, with the error number the failing call
// left.
int noted(File *f, int rc, int64_t offset)
{
    if (rc == SQLITE_OK)
        return rc;
    const int err = errno;
    if ((rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR)
        lastRefused = RefusedWrite{(rc & 0xff) == SQLITE_FULL && err != EFBIG && err != EDQUOT ? ENOSPC : err,
                                   f->name ? f->name : "", offset};
    return rc;
}

int fileClose(sqlite3_file *f)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int fileRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xRead(r, buf, amount, offset);
}
int fileWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = of(f)->real();
    if (growthRefused.load(std::memory_order_relaxed)) {
        sqlite3_int64 size = 0;
        if (r->pMethods->xFileSize(r, &size) == SQLITE_OK && offset + amount > size) {
            errno = ENOSPC;
            return noted(of(f), SQLITE_FULL, offset);
        }
    }
    return noted(of(f), r->pMethods->xWrite(r, buf, amount, offset), offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    sqlite3_file *r = of(f)->real();
    return noted(of(f), r->pMethods->xTruncate(r, size), size);
}
int fileSync(sqlite3_file *f, int flags)
{
    sqlite3_file *r = of(f)->real();
    return noted(of(f), r->pMethods->xSync(r, flags), -1);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xFileSize(r, size);
}
int fileLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xLock(r, level);
}
int fileUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xUnlock(r, level);
}
int fileCheckReserved(sqlite3_file *f, int *out)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}
int fileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xFileControl(r, op, arg);
}
int fileSectorSize(sqlite3_file *f)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xSectorSize(r);
}
int fileDevice(sqlite3_file *f)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}
int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *r = of(f)->real();
    return noted(of(f), r->pMethods->xShmMap(r, region, size, extend, out), -1);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f)
{
    sqlite3_file *r = of(f)->real();
    r->pMethods->xShmBarrier(r);
}
int fileShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xFetch(r, offset, amount, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    sqlite3_file *r = of(f)->real();
    return r->pMethods->xUnfetch(r, offset, p);
}

const sqlite3_io_methods fileMethods = {3,          fileClose,         fileRead,    fileWrite,      fileTruncate,
                                        fileSync,   fileSize,          fileLock,    fileUnlock,     fileCheckReserved,
                                        fileControl, fileSectorSize,   fileDevice,  fileShmMap,     fileShmLock,
                                        fileShmBarrier, fileShmUnmap,  fileFetch,   fileUnfetch};
// Files of a system VFS without shared memory or mapping (not the unix one).
const sqlite3_io_methods plainFileMethods = {1,           fileClose,      fileRead,  fileWrite,  fileTruncate,
                                             fileSync,    fileSize,       fileLock,  fileUnlock, fileCheckReserved,
                                             fileControl, fileSectorSize, fileDevice};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = of(f);
    file->name = name;
    sqlite3_file *r = file->real();
    r->pMethods = nullptr;
    const int rc = systemVfs()->xOpen(systemVfs(), name, r, flags, outFlags);
    file->base.pMethods = !r->pMethods ? nullptr : r->pMethods->iVersion >= 3 ? &fileMethods : &plainFileMethods;
    return rc;
}
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return systemVfs()->xDelete(systemVfs(), name, syncDir);
}
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return systemVfs()->xAccess(systemVfs(), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return systemVfs()->xFullPathname(systemVfs(), name, n, out);
}
void *vfsDlOpen(sqlite3_vfs *, const char *path)
{
    return systemVfs()->xDlOpen(systemVfs(), path);
}
void vfsDlError(sqlite3_vfs *, int n, char *msg)
{
    systemVfs()->xDlError(systemVfs(), n, msg);
}
void (*vfsDlSym(sqlite3_vfs *, void *h, const char *sym))(void)
{
    return systemVfs()->xDlSym(systemVfs(), h, sym);
}
void vfsDlClose(sqlite3_vfs *, void *h)
{
    systemVfs()->xDlClose(systemVfs(), h);
}
int vfsRandomness(sqlite3_vfs *, int n, char *out)
{
    return systemVfs()->xRandomness(systemVfs(), n, out);
}
int vfsSleep(sqlite3_vfs *, int us)
{
    return systemVfs()->xSleep(systemVfs(), us);
}
int vfsCurrentTime(sqlite3_vfs *, double *t)
{
    return systemVfs()->xCurrentTime(systemVfs(), t);
}
int vfsLastError(sqlite3_vfs *, int n, char *msg)
{
    return systemVfs()->xGetLastError(systemVfs(), n, msg);
}
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t)
{
    return systemVfs()->xCurrentTimeInt64(systemVfs(), t);
}

sqlite3_vfs makeVfs()
{
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = int(sizeof(File)) + systemVfs()->szOsFile;
    v.mxPathname = systemVfs()->mxPathname;
    v.zName = "vnsim-file";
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
    v.xGetLastError = vfsLastError;
    v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return v;
}

// The system's text for an error number, in the server's words whatever
// the process's locale.
std::string systemReason(int err)
{
    const char *text = strerrordesc_np(err);
    return "Linux-x86_64 Error: " + std::to_string(err) + ": " + (text ? text : "Unknown error");
}

bool spaceErrno(int err)
{
    return err == ENOSPC || err == EFBIG || err == EDQUOT;
}

} // namespace

void refuseFileGrowth(bool on)
{
    growthRefused = on;
}

const char *fileVfs()
{
    static sqlite3_vfs vfs = makeVfs();
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    (void)registered;
    return vfs.zName;
}

std::optional<RefusedWrite> refusedWrite(sqlite3 *db, int rc)
{
    const int primary = rc & 0xff;
    if (primary != SQLITE_FULL && primary != SQLITE_IOERR)
        return std::nullopt;
    // A step answers the primary code; the connection keeps the extended one.
    if (rc == SQLITE_IOERR && db && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_IOERR)
        rc = sqlite3_extended_errcode(db);
    RefusedWrite w = std::exchange(lastRefused, RefusedWrite{});
    if (!w.err && db)
        w.err = sqlite3_system_errno(db);
    if (primary == SQLITE_FULL) {
        if (!spaceErrno(w.err))
            w.err = ENOSPC;
        return w;
    }
    switch (rc) {
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE:
        if (!w.err)
            w.err = EIO;
        return w;
    default:
        // A read or a lock, not the disk refusing a write, unless the
        // system said that space ran out.
        if (spaceErrno(w.err))
            return w;
        return std::nullopt;
    }
}

OraError diskWriteError(sqlite3 *db, const RefusedWrite &w)
{
    std::string file = w.file;
    if (file.empty() && db) {
        const char *name = sqlite3_db_filename(db, "main");
        file = name ? name : "";
    }
    int64_t blockSize = 0;
    sqlite3_stmt *st = nullptr;
    if (db && sqlite3_prepare_v2(db, "PRAGMA main.page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        blockSize = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (blockSize <= 0)
        blockSize = 4096;
    // The block the write began in; for a sync, the block past the end.
    int64_t at = w.offset;
    struct stat info {};
    if (at < 0)
        at = !file.empty() && ::stat(file.c_str(), &info) == 0 ? int64_t(info.st_size) : 0;
    OraError e = oraError(kDiskWriteError, {file, std::to_string(at / blockSize + 1), std::to_string(blockSize)});
    e.message += "\n" + oraError(27072).message + "\n" + systemReason(w.err);
    if (db)
        e.detail = sqlite3_errmsg(db);
    return e;
}

OraError diskWriteErrorAs(const OraError &first, const OraError &write)
{
    const size_t tail = write.message.find('\n');
    OraError e(first.code, first.message + (tail == std::string::npos ? std::string() : write.message.substr(tail)));
    e.detail = write.detail;
    return e;
}

} // namespace vnsim
