#include "engine/instance/memvfs.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vnsim
{

namespace
{

constexpr int kShmSlots = SQLITE_SHM_NLOCK;

// A file's bytes in chunks of a fixed size, so that a growing file never
// copies what it holds: a database filled by one large transaction grows
// by hundreds of megabytes at its checkpoint. Memory is touched only where
// the file is written; a write past the end zeroes the gap.
class Bytes
{
public:
    static constexpr size_t kChunk = size_t(2) << 20; // a huge page

    size_t size() const { return size_; }

    void read(unsigned char *to, size_t at, size_t n) const
    {
        for (size_t done = 0; done < n;) {
            const size_t pos = at + done, in = pos % kChunk, k = std::min(n - done, kChunk - in);
            std::memcpy(to + done, chunks_[pos / kChunk].get() + in, k);
            done += k;
        }
    }
    bool write(const unsigned char *from, size_t at, size_t n)
    {
        const size_t end = at + n;
        if (!reserve(end))
            return false;
        if (at > size_)
            copy(nullptr, size_, at - size_);
        copy(from, at, n);
        size_ = std::max(size_, end);
        return true;
    }
    void truncate(size_t size)
    {
        if (size >= size_)
            return;
        chunks_.resize((size + kChunk - 1) / kChunk);
        size_ = size;
    }

private:
    bool reserve(size_t end)
    {
        while (chunks_.size() * kChunk < end) {
            Chunk c(static_cast<unsigned char *>(std::aligned_alloc(kChunk, kChunk)));
            if (!c)
                return false;
#ifdef MADV_HUGEPAGE
            // A large file faults in a chunk at a time, not a 4K page; a
            // small one takes only the pages it writes.
            if (!chunks_.empty())
                madvise(c.get(), kChunk, MADV_HUGEPAGE);
#endif
            chunks_.push_back(std::move(c));
        }
        return true;
    }
    // `n` bytes from `from` (null: zeroes) to `at`.
    void copy(const unsigned char *from, size_t at, size_t n)
    {
        for (size_t done = 0; done < n;) {
            const size_t pos = at + done, in = pos % kChunk, k = std::min(n - done, kChunk - in);
            if (from)
                std::memcpy(chunks_[pos / kChunk].get() + in, from + done, k);
            else
                std::memset(chunks_[pos / kChunk].get() + in, 0, k);
            done += k;
        }
    }

    struct Free {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    using Chunk = std::unique_ptr<unsigned char, Free>;
    std::vector<Chunk> chunks_;
    size_t size_ = 0;
};

// One file's bytes and the locks of the connections that have it open.
struct Data {
    std::mutex mu;
    Bytes bytes;
    // Database locks: how many hold SHARED, and who holds the others.
    int shared = 0;
    const void *reserved = nullptr, *pending = nullptr, *exclusive = nullptr;
    // The WAL index: its regions and its lock slots.
    std::vector<std::unique_ptr<unsigned char[]>> regions;
    int shmShared[kShmSlots] = {};
    const void *shmExclusive[kShmSlots] = {};
};

std::mutex registryMu;
// Never destroyed: an instance held by a static of the host closes its
// database after this unit's statics are gone, and deletes its files then.
std::map<std::string, std::shared_ptr<Data>> &memoryFiles()
{
    static auto *files = new std::map<std::string, std::shared_ptr<Data>>;
    return *files;
}

struct File {
    sqlite3_file base;
    std::shared_ptr<Data> *data;
    std::string *name; // empty: a temporary file
    bool deleteOnClose;
    int level;                   // SQLITE_LOCK_*
    unsigned shmShared, shmExcl; // slots held, one bit each
};

Data &dataOf(sqlite3_file *f)
{
    return **reinterpret_cast<File *>(f)->data;
}

int memClose(sqlite3_file *f)
{
    File *m = reinterpret_cast<File *>(f);
    if (m->deleteOnClose && !m->name->empty()) {
        std::lock_guard<std::mutex> lk(registryMu);
        auto it = memoryFiles().find(*m->name);
        if (it != memoryFiles().end() && it->second == *m->data)
            memoryFiles().erase(it);
    }
    delete m->data;
    delete m->name;
    return SQLITE_OK;
}

int memRead(sqlite3_file *f, void *buf, int amt, sqlite3_int64 off)
{
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    const size_t size = d.bytes.size(), at = size_t(off);
    const size_t n = at >= size ? 0 : std::min(size - at, size_t(amt));
    if (n)
        d.bytes.read(static_cast<unsigned char *>(buf), at, n);
    if (n < size_t(amt)) {
        std::memset(static_cast<char *>(buf) + n, 0, size_t(amt) - n);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int memWrite(sqlite3_file *f, const void *buf, int amt, sqlite3_int64 off)
{
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    if (!d.bytes.write(static_cast<const unsigned char *>(buf), size_t(off), size_t(amt)))
        return SQLITE_IOERR_NOMEM;
    return SQLITE_OK;
}

int memTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    d.bytes.truncate(size_t(size));
    return SQLITE_OK;
}

int memSync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int memFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    *size = sqlite3_int64(d.bytes.size());
    return SQLITE_OK;
}

// SQLite's lock levels between the connections of the process.
int memLock(sqlite3_file *f, int level)
{
    File *m = reinterpret_cast<File *>(f);
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    if (m->level >= level)
        return SQLITE_OK;
    if (level == SQLITE_LOCK_SHARED) {
        if ((d.pending && d.pending != m) || (d.exclusive && d.exclusive != m))
            return SQLITE_BUSY;
        ++d.shared;
        m->level = SQLITE_LOCK_SHARED;
        return SQLITE_OK;
    }
    if (level == SQLITE_LOCK_RESERVED) {
        if (d.reserved && d.reserved != m)
            return SQLITE_BUSY;
        d.reserved = m;
        m->level = SQLITE_LOCK_RESERVED;
        return SQLITE_OK;
    }
    // PENDING on the way to EXCLUSIVE: no new readers; the others must go.
    if ((d.pending && d.pending != m) || (d.exclusive && d.exclusive != m))
        return SQLITE_BUSY;
    if (m->level < SQLITE_LOCK_RESERVED && d.reserved && d.reserved != m)
        return SQLITE_BUSY;
    d.pending = m;
    m->level = SQLITE_LOCK_PENDING;
    if (level == SQLITE_LOCK_EXCLUSIVE) {
        if (d.shared > 1)
            return SQLITE_BUSY;
        d.exclusive = m;
        m->level = SQLITE_LOCK_EXCLUSIVE;
    }
    return SQLITE_OK;
}

int memUnlock(sqlite3_file *f, int level)
{
    File *m = reinterpret_cast<File *>(f);
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    if (m->level <= level)
        return SQLITE_OK;
    if (d.exclusive == m)
        d.exclusive = nullptr;
    if (d.pending == m)
        d.pending = nullptr;
    if (level < SQLITE_LOCK_RESERVED && d.reserved == m)
        d.reserved = nullptr;
    if (level == SQLITE_LOCK_NONE && m->level >= SQLITE_LOCK_SHARED)
        --d.shared;
    m->level = level;
    return SQLITE_OK;
}

int memCheckReserved(sqlite3_file *f, int *out)
{
    File *m = reinterpret_cast<File *>(f);
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    *out = (d.reserved && d.reserved != m) || (d.exclusive && d.exclusive != m);
    return SQLITE_OK;
}

int memFileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}
int memSectorSize(sqlite3_file *)
{
    return 512;
}
int memDevice(sqlite3_file *)
{
    return SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL |
           SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

int memShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    if (size_t(region) >= d.regions.size()) {
        if (!extend) {
            *out = nullptr;
            return SQLITE_OK;
        }
        while (d.regions.size() <= size_t(region)) {
            d.regions.emplace_back(new unsigned char[size_t(size)]);
            std::memset(d.regions.back().get(), 0, size_t(size));
        }
    }
    *out = d.regions[size_t(region)].get();
    return SQLITE_OK;
}

int memShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    File *m = reinterpret_cast<File *>(f);
    Data &d = dataOf(f);
    std::lock_guard<std::mutex> lk(d.mu);
    const unsigned mask = ((1u << n) - 1) << offset;
    if (flags & SQLITE_SHM_UNLOCK) {
        for (int i = offset; i < offset + n; ++i) {
            if (m->shmShared & (1u << i))
                --d.shmShared[i];
            if (d.shmExclusive[i] == m)
                d.shmExclusive[i] = nullptr;
        }
        m->shmShared &= ~mask;
        m->shmExcl &= ~mask;
        return SQLITE_OK;
    }
    if (flags & SQLITE_SHM_SHARED) {
        for (int i = offset; i < offset + n; ++i)
            if (d.shmExclusive[i] && d.shmExclusive[i] != m)
                return SQLITE_BUSY;
        for (int i = offset; i < offset + n; ++i)
            if (!(m->shmShared & (1u << i)))
                ++d.shmShared[i];
        m->shmShared |= mask;
        return SQLITE_OK;
    }
    for (int i = offset; i < offset + n; ++i) {
        const int mine = (m->shmShared & (1u << i)) ? 1 : 0;
        if ((d.shmExclusive[i] && d.shmExclusive[i] != m) || d.shmShared[i] > mine)
            return SQLITE_BUSY;
    }
    for (int i = offset; i < offset + n; ++i)
        d.shmExclusive[i] = m;
    m->shmExcl |= mask;
    return SQLITE_OK;
}

void memShmBarrier(sqlite3_file *)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int memShmUnmap(sqlite3_file *f, int deleteFlag)
{
    File *m = reinterpret_cast<File *>(f);
    memShmLock(f, 0, kShmSlots, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
    m->shmShared = m->shmExcl = 0;
    if (deleteFlag) {
        Data &d = dataOf(f);
        std::lock_guard<std::mutex> lk(d.mu);
        d.regions.clear();
    }
    return SQLITE_OK;
}

const sqlite3_io_methods ioMethods = {2,           memClose,         memRead,        memWrite,
                                      memTruncate, memSync,          memFileSize,    memLock,
                                      memUnlock,   memCheckReserved, memFileControl, memSectorSize,
                                      memDevice,   memShmMap,        memShmLock,     memShmBarrier,
                                      memShmUnmap, nullptr,          nullptr};

sqlite3_vfs *defaultVfs()
{
    return sqlite3_vfs_find(nullptr);
}

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *m = reinterpret_cast<File *>(f);
    std::shared_ptr<Data> data;
    if (name) {
        std::lock_guard<std::mutex> lk(registryMu);
        auto &slot = memoryFiles()[name];
        if (!slot) {
            if (!(flags & SQLITE_OPEN_CREATE)) {
                memoryFiles().erase(name);
                return SQLITE_CANTOPEN;
            }
            slot = std::make_shared<Data>();
        }
        data = slot;
    } else {
        data = std::make_shared<Data>();
    }
    m->data = new std::shared_ptr<Data>(std::move(data));
    m->name = new std::string(name ? name : "");
    m->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    m->level = SQLITE_LOCK_NONE;
    m->shmShared = m->shmExcl = 0;
    m->base.pMethods = &ioMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int)
{
    std::lock_guard<std::mutex> lk(registryMu);
    memoryFiles().erase(name);
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs *, const char *name, int, int *out)
{
    std::lock_guard<std::mutex> lk(registryMu);
    *out = memoryFiles().count(name) ? 1 : 0;
    return SQLITE_OK;
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    sqlite3_snprintf(n, out, "%s", name);
    return SQLITE_OK;
}

void *vfsDlOpen(sqlite3_vfs *, const char *path)
{
    return defaultVfs()->xDlOpen(defaultVfs(), path);
}
void vfsDlError(sqlite3_vfs *, int n, char *msg)
{
    defaultVfs()->xDlError(defaultVfs(), n, msg);
}
void (*vfsDlSym(sqlite3_vfs *, void *h, const char *sym))(void)
{
    return defaultVfs()->xDlSym(defaultVfs(), h, sym);
}
void vfsDlClose(sqlite3_vfs *, void *h)
{
    defaultVfs()->xDlClose(defaultVfs(), h);
}
int vfsRandomness(sqlite3_vfs *, int n, char *out)
{
    return defaultVfs()->xRandomness(defaultVfs(), n, out);
}
int vfsSleep(sqlite3_vfs *, int us)
{
    return defaultVfs()->xSleep(defaultVfs(), us);
}
int vfsCurrentTime(sqlite3_vfs *, double *t)
{
    return defaultVfs()->xCurrentTime(defaultVfs(), t);
}
int vfsLastError(sqlite3_vfs *, int, char *)
{
    return 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t)
{
    return defaultVfs()->xCurrentTimeInt64(defaultVfs(), t);
}

sqlite3_vfs makeVfs()
{
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = int(sizeof(File));
    v.mxPathname = 512;
    v.zName = "vnsim-memory";
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    forwardSystemParts(v);
    v.xGetLastError = vfsLastError;
    return v;
}

} // namespace

void forwardSystemParts(sqlite3_vfs &v)
{
    v.xDlOpen = vfsDlOpen;
    v.xDlError = vfsDlError;
    v.xDlSym = vfsDlSym;
    v.xDlClose = vfsDlClose;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
}

const char *memoryVfs()
{
    static sqlite3_vfs vfs = makeVfs();
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    (void)registered;
    return vfs.zName;
}

} // namespace vnsim
