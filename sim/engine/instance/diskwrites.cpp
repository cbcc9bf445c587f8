// Writes of the database the disk refused. SQLite answers SQLITE_FULL when
// the file system has no room (ENOSPC) and an I/O error for the others
// (EFBIG past a file size limit, EDQUOT past a quota, EIO), without the
// system's error number where the failure ends a transaction's commit; the
// files are opened through a VFS of our own over the system's, which notes
// each refused write as it happens. The server's error names the file and
// ends with the system's reason, as its own file I/O errors do.
#include "engine/instance/diskwrites.h"
#include "engine/instance/memvfs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace vnsim
{

namespace
{

thread_local RefusedWrite lastRefused;
std::atomic<bool> growthRefused{false};

// The system's VFS, which does the work.
sqlite3_vfs *systemVfs()
{
    static sqlite3_vfs *const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// A file of ours: the system's file follows it in the same allocation.
struct WatchedFile {
    sqlite3_file base;
    const char *name; // SQLite keeps it until the file is closed
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

WatchedFile *watched(sqlite3_file *f)
{
    return reinterpret_cast<WatchedFile *>(f);
}

// Notes a write the disk refused, with the error number the failing call
// left.
int noteRefusal(WatchedFile *f, int rc, int64_t offset)
{
    if (rc == SQLITE_OK)
        return rc;
    const int err = errno;
    if ((rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR)
        lastRefused =
            RefusedWrite{(rc & 0xff) == SQLITE_FULL && err != EFBIG && err != EDQUOT ? ENOSPC : err,
                         f->name ? f->name : "", offset};
    return rc;
}

int watchedClose(sqlite3_file *f)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int watchedRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xRead(r, buf, amount, offset);
}
int watchedWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = watched(f)->real();
    if (growthRefused.load(std::memory_order_relaxed)) {
        sqlite3_int64 size = 0;
        if (r->pMethods->xFileSize(r, &size) == SQLITE_OK && offset + amount > size) {
            errno = ENOSPC;
            return noteRefusal(watched(f), SQLITE_FULL, offset);
        }
    }
    return noteRefusal(watched(f), r->pMethods->xWrite(r, buf, amount, offset), offset);
}
int watchedTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    sqlite3_file *r = watched(f)->real();
    return noteRefusal(watched(f), r->pMethods->xTruncate(r, size), size);
}
int watchedSync(sqlite3_file *f, int flags)
{
    sqlite3_file *r = watched(f)->real();
    return noteRefusal(watched(f), r->pMethods->xSync(r, flags), -1);
}
int watchedSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xFileSize(r, size);
}
int watchedLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xLock(r, level);
}
int watchedUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xUnlock(r, level);
}
int watchedCheckReserved(sqlite3_file *f, int *out)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}
int watchedControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xFileControl(r, op, arg);
}
int watchedSectorSize(sqlite3_file *f)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xSectorSize(r);
}
int watchedDevice(sqlite3_file *f)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}
int watchedShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *r = watched(f)->real();
    return noteRefusal(watched(f), r->pMethods->xShmMap(r, region, size, extend, out), -1);
}
int watchedShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void watchedShmBarrier(sqlite3_file *f)
{
    sqlite3_file *r = watched(f)->real();
    r->pMethods->xShmBarrier(r);
}
int watchedShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int watchedFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xFetch(r, offset, amount, out);
}
int watchedUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    sqlite3_file *r = watched(f)->real();
    return r->pMethods->xUnfetch(r, offset, p);
}

const sqlite3_io_methods watchedMethods = {3,
                                           watchedClose,
                                           watchedRead,
                                           watchedWrite,
                                           watchedTruncate,
                                           watchedSync,
                                           watchedSize,
                                           watchedLock,
                                           watchedUnlock,
                                           watchedCheckReserved,
                                           watchedControl,
                                           watchedSectorSize,
                                           watchedDevice,
                                           watchedShmMap,
                                           watchedShmLock,
                                           watchedShmBarrier,
                                           watchedShmUnmap,
                                           watchedFetch,
                                           watchedUnfetch};
// The methods of our file over one of the system's: of the same version,
// so that SQLite asks of ours only what the system's file has.
const sqlite3_io_methods *watchedMethodsOf(int version)
{
    static const std::array<sqlite3_io_methods, 3> byVersion = [] {
        std::array<sqlite3_io_methods, 3> all{};
        for (int i = 0; i < 3; ++i) {
            all[size_t(i)] = watchedMethods;
            all[size_t(i)].iVersion = i + 1;
        }
        return all;
    }();
    return &byVersion[size_t(std::clamp(version, 1, 3) - 1)];
}

int watchedOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    WatchedFile *file = watched(f);
    file->name = name;
    sqlite3_file *r = file->real();
    r->pMethods = nullptr;
    const int rc = systemVfs()->xOpen(systemVfs(), name, r, flags, outFlags);
    file->base.pMethods = r->pMethods ? watchedMethodsOf(r->pMethods->iVersion) : nullptr;
    return rc;
}
int watchedDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return systemVfs()->xDelete(systemVfs(), name, syncDir);
}
int watchedAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return systemVfs()->xAccess(systemVfs(), name, flags, out);
}
int watchedFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return systemVfs()->xFullPathname(systemVfs(), name, n, out);
}
int watchedLastError(sqlite3_vfs *, int n, char *msg)
{
    return systemVfs()->xGetLastError(systemVfs(), n, msg);
}

sqlite3_vfs makeWatchedVfs()
{
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = int(sizeof(WatchedFile)) + systemVfs()->szOsFile;
    v.mxPathname = systemVfs()->mxPathname;
    v.zName = "vnsim-file";
    v.xOpen = watchedOpen;
    v.xDelete = watchedDelete;
    v.xAccess = watchedAccess;
    v.xFullPathname = watchedFullPathname;
    forwardSystemParts(v);
    v.xGetLastError = watchedLastError;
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
    static sqlite3_vfs vfs = makeWatchedVfs();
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
    struct stat info {
    };
    if (at < 0)
        at = !file.empty() && ::stat(file.c_str(), &info) == 0 ? int64_t(info.st_size) : 0;
    OraError e = oraError(kDiskWriteError,
                          {file, std::to_string(at / blockSize + 1), std::to_string(blockSize)});
    e.message += "\n" + oraError(27072).message + "\n" + systemReason(w.err);
    if (db)
        e.detail = sqlite3_errmsg(db);
    return e;
}

OraError diskWriteErrorAs(const OraError &first, const OraError &write)
{
    const size_t tail = write.message.find('\n');
    OraError e(first.code,
               first.message +
                   (tail == std::string::npos ? std::string() : write.message.substr(tail)));
    e.detail = write.detail;
    return e;
}

} // namespace vnsim
