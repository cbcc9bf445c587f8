// Writes of the database the disk refused. SQLite answers SQLITE_FULL when
// the file system has no room (ENOSPC) and an I/O error for the others
// (EFBIG past a file size limit, EDQUOT past a quota, EIO), without the
// system's error number where the failure ends a transaction's commit; the
// files are opened through a VFS of our own over the system's, which notes
// each refused write as it happens. The server's error names the file and
// ends with the system's reason, as its own file I/O errors do.
#include "engine/instance/diskwrites.h"
#include "engine/instance/memvfs.h"
#include "engine/instance/rollbackroom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vnsim
{

namespace
{

thread_local RefusedWrite lastRefused;
// The page last read on this thread: a page SQLite finds damaged is the
// one it has just read.
struct LastRead {
    enum { None, Database, Log } file = None;
    sqlite3_int64 offset = 0;
};
thread_local LastRead lastRead;
std::atomic<bool> growthRefused{false};
// The commit written on this thread keeps room for its rollback first.
thread_local RollbackRoomForCommit *roomForCommit = nullptr;

// The system's VFS, which does the work.
sqlite3_vfs *systemVfs()
{
    static sqlite3_vfs *const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// A write-ahead log's frames are gathered before they go to the system:
// a call of the system for each frame's header and page cost more than
// copying them. A run takes no new frame past kLogRunBytes; a frame's
// header and page (at most 64 KB) then still fit under the system file's
// limit of 128 KB a call.
constexpr int kLogRunBytes = 48 * 1024;
constexpr int kLogGatherBytes = 120 * 1024;
// A frame's header: 24 bytes, the database's size after the commit in
// bytes 4 to 7 of a commit's last frame, zero in the others. The log's own
// header is 32 bytes at its start.
constexpr int kFrameHeaderBytes = 24;
constexpr int kLogHeaderBytes = 32;

// The database files this process has open, by name: a descriptor of its
// own for each, opened with the first and closed with the last (a file's
// locks go with any descriptor of it closed, so not one closed earlier).
struct OpenDatabase {
    int users = 0;
    int fd = -1;
};
std::mutex databasesMu;
std::map<std::string, OpenDatabase> &openDatabases()
{
    static auto *const all = new std::map<std::string, OpenDatabase>;
    return *all;
}
// A database file grows in steps of this many bytes, and keeps a step
// beyond its pages: room a rollback may need on a full disk for rows it puts
// back where the pages they left went to their records.
constexpr sqlite3_int64 kDatabaseStep = 1 << 20;
sqlite3_int64 databaseSizeFor(sqlite3_int64 bytes)
{
    return (bytes + 2 * kDatabaseStep - 1) / kDatabaseStep * kDatabaseStep;
}

// A file of ours: the system's file follows it in the same allocation.
// SQLite gives the memory unmade: every field is set at open.
struct WatchedFile {
    sqlite3_file base;
    const char *name; // SQLite keeps it until the file is closed
    bool log;         // a write-ahead log
    // A statement's journal of the pages it changes: each page's number,
    // then the page, appended; read back only when the statement fails.
    bool appended;
    bool temporary; // goes when closed: a sort's, a temporary table's, a statement's journal
    bool database;  // a database file (openDatabases has it)
    int pageBytes;  // a log's pages, as its header says (0: not seen yet)
    char *gathered;   // kLogGatherBytes, made at the first frame
    sqlite3_int64 gatheredAt;
    int gatheredBytes;
    sqlite3_int64 headerAt; // the last frame header gathered, whose page comes next; -1: none
    // A log's first frame written since its last commit: the frames of the
    // transaction being written start there.
    sqlite3_int64 firstUncommitted;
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
                         f->name ? f->name : "", offset, f->temporary};
    return rc;
}

// The write as the system's file does it, unless the disk is being made
// to refuse growth.
int writeThrough(WatchedFile *f, const void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = f->real();
    if (growthRefused.load(std::memory_order_relaxed)) {
        sqlite3_int64 size = 0;
        if (r->pMethods->xFileSize(r, &size) == SQLITE_OK && offset + amount > size) {
            errno = ENOSPC;
            return noteRefusal(f, SQLITE_FULL, offset);
        }
    }
    return noteRefusal(f, r->pMethods->xWrite(r, buf, amount, offset), offset);
}

// The log's gathered frames to the system, before anything that reads the
// file, asks its size, cuts, syncs or closes it. A failure is the calling
// method's: SQLite then takes back the transaction whose frames they were,
// none of which it has published.
int handOver(WatchedFile *f)
{
    if (f->gatheredBytes == 0)
        return SQLITE_OK;
    const int bytes = f->gatheredBytes;
    f->gatheredBytes = 0;
    const int rc = writeThrough(f, f->gathered, bytes, f->gatheredAt);
    // A statement's journal refused stays whole in memory: a failure to
    // read it back then fails the statement's rollback, which SQLite takes
    // as the whole transaction's, rather than put back part of its pages.
    if (rc != SQLITE_OK && f->appended)
        f->gatheredBytes = bytes;
    return rc;
}

// Before a commit is published, its database file holds every page the
// commit leaves it with (its frame's header says how many), so that copying
// the log into the file never needs room the disk may no longer have: a
// rollback on a full disk copies the log back and writes over the log's own
// space (locks.h, undoNewestFirst). The file grows a step at a time; a disk
// without room for it refuses the commit, as it would the commit's pages.
int makeRoomInDatabase(WatchedFile *log, const unsigned char *header)
{
    if (log->pageBytes == 0) {
        unsigned char b[4] = {};
        sqlite3_file *r = log->real();
        if (r->pMethods->xRead(r, b, 4, 8) == SQLITE_OK)
            log->pageBytes = int(b[0]) << 24 | int(b[1]) << 16 | int(b[2]) << 8 | b[3];
    }
    const sqlite3_int64 pages = sqlite3_int64(header[4]) << 24 | sqlite3_int64(header[5]) << 16 |
                                sqlite3_int64(header[6]) << 8 | header[7];
    const std::string name(log->name, std::strlen(log->name) - 4); // without "-wal"
    std::lock_guard<std::mutex> lock(databasesMu);
    auto it = openDatabases().find(name);
    struct stat info {
    };
    if (log->pageBytes <= 0 || it == openDatabases().end() || it->second.fd < 0 || ::fstat(it->second.fd, &info) != 0)
        return SQLITE_OK; // no telling: the commit goes as it would
    const sqlite3_int64 needed = pages * log->pageBytes;
    if (info.st_size >= needed)
        return SQLITE_OK;
    int err = 0;
    if (growthRefused.load(std::memory_order_relaxed))
        err = ENOSPC;
    else
        err = ::posix_fallocate(it->second.fd, info.st_size, databaseSizeFor(needed) - info.st_size);
    if (err == 0)
        return SQLITE_OK;
    errno = err;
    lastRefused = RefusedWrite{err == EFBIG || err == EDQUOT ? err : ENOSPC, name, info.st_size, false};
    return err == EFBIG || err == EDQUOT ? SQLITE_IOERR_WRITE : SQLITE_FULL;
}

// A write to the log. Frames are appended one after another, each its
// header and then its page. A commit's last frame goes at once, with all
// gathered before it: SQLite publishes the commit to every connection as
// soon as that frame's page is written, or its header alone when it
// rewrites the headers of frames written twice. What fits no pattern (a
// page written again in place, a write of an unknown size) goes at once
// too, after what was gathered.
int logWrite(WatchedFile *f, const void *buf, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 end = f->gatheredAt + f->gatheredBytes;
    const bool pageOfHeader = f->headerAt >= 0 && offset == f->headerAt + kFrameHeaderBytes && offset == end &&
                              f->gatheredBytes + amount <= kLogGatherBytes;
    f->headerAt = -1;
    if (pageOfHeader) {
        std::memcpy(f->gathered + f->gatheredBytes, buf, size_t(amount));
        f->gatheredBytes += amount;
        return SQLITE_OK;
    }
    const auto *bytes = static_cast<const unsigned char *>(buf);
    const bool frameHeader = amount == kFrameHeaderBytes && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) == 0;
    if (offset == 0 && amount == kLogHeaderBytes)
        f->pageBytes = int(bytes[8]) << 24 | int(bytes[9]) << 16 | int(bytes[10]) << 8 | bytes[11];
    if (amount == kFrameHeaderBytes && offset >= kLogHeaderBytes &&
        (f->firstUncommitted < 0 || offset < f->firstUncommitted))
        f->firstUncommitted = offset;
    if (amount == kFrameHeaderBytes && !frameHeader && offset >= kLogHeaderBytes) {
        int rc = makeRoomInDatabase(f, bytes);
        if (rc == SQLITE_OK && roomForCommit && f->pageBytes > 0)
            rc = roomForCommit->keep((offset - f->firstUncommitted) / (f->pageBytes + kFrameHeaderBytes) + 1);
        if (rc != SQLITE_OK) {
            // The commit's frames gathered so far go with it.
            f->gatheredBytes = 0;
            return rc;
        }
        f->firstUncommitted = -1;
    }
    if (!frameHeader && !(offset == 0 && amount == kLogHeaderBytes)) {
        if (const int rc = handOver(f); rc != SQLITE_OK)
            return rc;
        return writeThrough(f, buf, amount, offset);
    }
    if (f->gatheredBytes > 0 && offset == end && f->gatheredBytes < kLogRunBytes) {
        std::memcpy(f->gathered + f->gatheredBytes, buf, size_t(amount));
        f->gatheredBytes += amount;
    } else {
        if (const int rc = handOver(f); rc != SQLITE_OK)
            return rc;
        if (!f->gathered && !(f->gathered = static_cast<char *>(sqlite3_malloc(kLogGatherBytes))))
            return writeThrough(f, buf, amount, offset);
        std::memcpy(f->gathered, buf, size_t(amount));
        f->gatheredAt = offset;
        f->gatheredBytes = amount;
    }
    if (frameHeader)
        f->headerAt = offset;
    return SQLITE_OK;
}

int watchedClose(sqlite3_file *f)
{
    WatchedFile *w = watched(f);
    if (w->database) {
        std::lock_guard<std::mutex> lock(databasesMu);
        auto it = openDatabases().find(w->name);
        if (it != openDatabases().end() && --it->second.users == 0) {
            if (it->second.fd >= 0)
                ::close(it->second.fd);
            openDatabases().erase(it);
        }
    }
    const int handed = handOver(w);
    sqlite3_free(w->gathered);
    w->gathered = nullptr;
    sqlite3_file *r = w->real();
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return handed != SQLITE_OK ? handed : rc;
}
int watchedRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    if (const int rc = handOver(watched(f)); rc != SQLITE_OK)
        return rc;
    WatchedFile *w = watched(f);
    if (!w->temporary)
        lastRead = LastRead{w->log ? LastRead::Log : LastRead::Database, offset};
    sqlite3_file *r = w->real();
    return r->pMethods->xRead(r, buf, amount, offset);
}
// A write to a file written from its start to its end: gathered as the
// log's frames are, a run at a time.
int appendedWrite(WatchedFile *f, const void *buf, int amount, sqlite3_int64 offset)
{
    if (f->gatheredBytes > 0 && offset == f->gatheredAt + f->gatheredBytes &&
        f->gatheredBytes + amount <= kLogGatherBytes) {
        std::memcpy(f->gathered + f->gatheredBytes, buf, size_t(amount));
        f->gatheredBytes += amount;
        return SQLITE_OK;
    }
    if (const int rc = handOver(f); rc != SQLITE_OK)
        return rc;
    if (amount >= kLogRunBytes ||
        (!f->gathered && !(f->gathered = static_cast<char *>(sqlite3_malloc(kLogGatherBytes)))))
        return writeThrough(f, buf, amount, offset);
    std::memcpy(f->gathered, buf, size_t(amount));
    f->gatheredAt = offset;
    f->gatheredBytes = amount;
    return SQLITE_OK;
}

int watchedWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    WatchedFile *w = watched(f);
    if (w->log)
        return logWrite(w, buf, amount, offset);
    return w->appended ? appendedWrite(w, buf, amount, offset) : writeThrough(w, buf, amount, offset);
}
int watchedTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (const int rc = handOver(watched(f)); rc != SQLITE_OK)
        return rc;
    sqlite3_file *r = watched(f)->real();
    // A database file cut back after its log was copied in keeps its step
    // beyond the pages.
    sqlite3_int64 now = 0;
    if (watched(f)->database && r->pMethods->xFileSize(r, &now) == SQLITE_OK && now > size) {
        size = std::min(now, databaseSizeFor(size));
        if (size == now)
            return SQLITE_OK;
    }
    return noteRefusal(watched(f), r->pMethods->xTruncate(r, size), size);
}
int watchedSync(sqlite3_file *f, int flags)
{
    if (const int rc = handOver(watched(f)); rc != SQLITE_OK)
        return rc;
    sqlite3_file *r = watched(f)->real();
    return noteRefusal(watched(f), r->pMethods->xSync(r, flags), -1);
}
int watchedSize(sqlite3_file *f, sqlite3_int64 *size)
{
    if (const int rc = handOver(watched(f)); rc != SQLITE_OK)
        return rc;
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
    if (const int rc = handOver(watched(f)); rc != SQLITE_OK)
        return rc;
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
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->appended = (flags & SQLITE_OPEN_SUBJOURNAL) != 0;
    file->temporary = !name || (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                                         SQLITE_OPEN_SUBJOURNAL)) != 0;
    file->gathered = nullptr;
    file->gatheredAt = 0;
    file->gatheredBytes = 0;
    file->headerAt = -1;
    file->firstUncommitted = -1;
    file->pageBytes = 0;
    file->database = false;
    sqlite3_file *r = file->real();
    r->pMethods = nullptr;
    const int rc = systemVfs()->xOpen(systemVfs(), name, r, flags, outFlags);
    file->base.pMethods = r->pMethods ? watchedMethodsOf(r->pMethods->iVersion) : nullptr;
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        file->database = true;
        std::lock_guard<std::mutex> lock(databasesMu);
        OpenDatabase &d = openDatabases()[name];
        if (d.users++ == 0)
            d.fd = ::open(name, O_RDWR | O_CLOEXEC);
    }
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

bool spaceErrno(int err)
{
    return err == ENOSPC || err == EFBIG || err == EDQUOT;
}

} // namespace

std::string systemReason(int err)
{
    const char *text = strerrordesc_np(err);
    return "Linux-x86_64 Error: " + std::to_string(err) + ": " + (text ? text : "Unknown error");
}

void refuseFileGrowth(bool on)
{
    growthRefused = on;
}

bool roomToGrow(const std::string &file, int64_t bytes)
{
    if (growthRefused.load(std::memory_order_relaxed))
        return false;
    struct statvfs fs {
    };
    if (::statvfs(file.c_str(), &fs) == 0 && int64_t(fs.f_bavail) * int64_t(fs.f_frsize) / 2 < bytes)
        return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    for (const char *suffix : {"", "-wal"}) {
        struct stat info {
        };
        if (::stat((file + suffix).c_str(), &info) == 0 && uint64_t(info.st_size) + uint64_t(bytes) > limit.rlim_cur)
            return false;
    }
    return true;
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

namespace
{

std::string mainFile(sqlite3 *db)
{
    const char *name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? name : "";
}

int64_t pageSize(sqlite3 *db)
{
    int64_t size = 0;
    sqlite3_stmt *st = nullptr;
    if (db && sqlite3_prepare_v2(db, "PRAGMA main.page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        size = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return size > 0 ? size : 4096;
}

// The block of the page last read on this thread: a page of the database
// by where it lies, one of the log by its frame's header.
int64_t lastReadBlock(const std::string &file, int64_t page)
{
    if (lastRead.file == LastRead::Database)
        return lastRead.offset / page + 1;
    if (lastRead.file != LastRead::Log || lastRead.offset < kLogHeaderBytes)
        return 1;
    const int64_t frame = page + kFrameHeaderBytes;
    const int64_t header = kLogHeaderBytes + (lastRead.offset - kLogHeaderBytes) / frame * frame;
    unsigned char b[4] = {};
    const int fd = ::open((file + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, b, sizeof b, header) == ssize_t(sizeof b);
    if (fd >= 0)
        ::close(fd);
    return read ? (int64_t(b[0]) << 24 | int64_t(b[1]) << 16 | int64_t(b[2]) << 8 | b[3]) : 1;
}

// Why a file cannot be written: its file system is mounted read-only, or
// the file is not writable.
int notWritableReason(const std::string &file)
{
    struct statvfs fs {
    };
    return ::statvfs(file.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) ? EROFS : EACCES;
}

} // namespace

RollbackRoomForCommit::RollbackRoomForCommit(RollbackRoom &room) : room_(room)
{
    if (room_.keeps())
        roomForCommit = this;
}

RollbackRoomForCommit::~RollbackRoomForCommit()
{
    if (roomForCommit == this)
        roomForCommit = nullptr;
}

int RollbackRoomForCommit::keep(int64_t frames)
{
    const int64_t bytes = room_.bytesFor(frames);
    if (room_.take(bytes)) {
        taken_ += bytes;
        return SQLITE_OK;
    }
    refused_ = true;
    lastRefused = RefusedWrite{ENOSPC, {}, -1, false};
    return SQLITE_FULL;
}

int dataFileNumber(const std::string &file)
{
    const std::string seq = ".seq";
    return file.size() > seq.size() && file.compare(file.size() - seq.size(), seq.size(), seq) == 0 ? 2 : 1;
}

std::optional<OraError> fileError(sqlite3 *db, int rc, const std::string &tempTablespace)
{
    if (const auto refused = refusedWrite(db, rc)) {
        if (!refused->temporary)
            return diskWriteError(db, *refused);
        // Oracle's temporary segments take 1 MB extents: 128 blocks.
        OraError e = oraError(1652, {"128", tempTablespace});
        e.detail = std::string(sqlite3_errmsg(db)) + " (" + systemReason(refused->err) + ")";
        return e;
    }
    const std::string file = mainFile(db);
    const std::string number = std::to_string(dataFileNumber(file));
    std::string tail;
    OraError e;
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        e = oraError(1578, {number, std::to_string(lastReadBlock(file, pageSize(db)))});
        break;
    case SQLITE_IOERR: {
        const int err = sqlite3_system_errno(db);
        e = oraError(1115, {number, std::to_string(lastReadBlock(file, pageSize(db)))});
        tail = "\n" + oraError(27072).message + "\n" + systemReason(err ? err : EIO);
        break;
    }
    case SQLITE_READONLY:
        e = oraError(1114, {number, "1"});
        tail = "\n" + oraError(27041).message + "\n" + systemReason(notWritableReason(file));
        break;
    case SQLITE_CANTOPEN: {
        const int err = sqlite3_system_errno(db);
        e = oraError(1157, {number});
        tail = "\n" + oraError(27041).message + "\n" + systemReason(err ? err : ENOENT);
        break;
    }
    default:
        return std::nullopt;
    }
    e.message += "\n" + oraError(1110, {number, file}).message + tail;
    e.detail = db ? sqlite3_errmsg(db) : "";
    return e;
}

std::optional<OraError> raisedError(sqlite3 *db)
{
    const char *m = db ? sqlite3_errmsg(db) : nullptr;
    if (!m || std::strncmp(m, "ORA-", 4) != 0)
        return std::nullopt;
    return OraError(std::atoi(m + 4), m);
}

OraError diskWriteError(sqlite3 *db, const RefusedWrite &w)
{
    std::string file = w.file;
    if (file.empty())
        file = mainFile(db);
    const int64_t blockSize = pageSize(db);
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
