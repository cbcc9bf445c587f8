// Packs of undo records (undo.h): the images of rows a transaction changed
// one after another, in one record, and the SQL functions that read them.
// A pack is a count, then each row's image with its length in front.
#include "engine/instance/undo.h"

#include <cstring>

namespace vnsim {

void startUndoPack(std::string &pack)
{
    pack.assign(sizeof(uint32_t), '\0');
}

void addToUndoPack(std::string &pack, const char *image, size_t size)
{
    uint32_t n = 0;
    std::memcpy(&n, pack.data(), sizeof n);
    ++n;
    std::memcpy(pack.data(), &n, sizeof n);
    const auto length = uint32_t(size);
    pack.append(reinterpret_cast<const char *>(&length), sizeof length);
    pack.append(image, size);
}

namespace {
uint32_t packCount(const unsigned char *p, size_t size)
{
    uint32_t n = 0;
    if (size >= sizeof n)
        std::memcpy(&n, p, sizeof n);
    return n;
}

// Each row's image from a pack's bytes, until f answers false; a pack cut
// short ends where it is cut.
template <class F> void walkPack(const unsigned char *p, size_t size, int64_t first, F &&f)
{
    const uint32_t n = packCount(p, size);
    size_t at = sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = 0;
        if (at + sizeof length > size)
            return;
        std::memcpy(&length, p + at, sizeof length);
        at += sizeof length;
        if (at + length > size)
            return;
        if (!f(first + i, reinterpret_cast<const char *>(p + at), size_t(length)))
            return;
        at += length;
    }
}
} // namespace

int64_t undoPackRows(const std::string &pack)
{
    return packCount(reinterpret_cast<const unsigned char *>(pack.data()), pack.size());
}

void eachInUndoPack(const std::string &pack, int64_t first,
                    const std::function<void(int64_t, const char *, size_t)> &f)
{
    walkPack(reinterpret_cast<const unsigned char *>(pack.data()), pack.size(), first,
             [&](int64_t row, const char *image, size_t size) {
                 f(row, image, size);
                 return true;
             });
}

std::string undoPackAtOrBelow(const std::string &tab, const std::string &row)
{
    return "SELECT txn, img, rid FROM main.\"vn$undo\" WHERE tab = " + tab + " AND rid <= " + row +
           " AND kind = 'P' ORDER BY rid DESC LIMIT 1";
}

namespace {
// vn_pack(img, rid): the rows of a pack as a table. A constraint on its rid
// reads that row alone.
struct PackCursor {
    sqlite3_vtab_cursor base{};
    std::string pack;
    int64_t first = 0, want = 0;
    bool one = false;
    // The row the cursor stands on.
    uint32_t index = 0, count = 0;
    size_t at = 0;
    const char *image = nullptr;
    uint32_t imageSize = 0;
    bool eof = true;

    void settle()
    {
        // From `at`, the row `index`: its image, or the end.
        eof = true;
        while (index < count) {
            uint32_t length = 0;
            if (at + sizeof length > pack.size())
                return;
            std::memcpy(&length, pack.data() + at, sizeof length);
            if (at + sizeof length + length > pack.size())
                return;
            if (!one || first + index == want) {
                image = pack.data() + at + sizeof length;
                imageSize = length;
                eof = false;
                return;
            }
            at += sizeof length + length;
            ++index;
        }
    }
};

enum PackColumn { kPackRid, kPackImg, kPackBlob, kPackFirst };

int packConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **vtab, char **)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(rid INTEGER, img BLOB, pack HIDDEN, first HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    *vtab = static_cast<sqlite3_vtab *>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*vtab)
        return SQLITE_NOMEM;
    std::memset(*vtab, 0, sizeof(sqlite3_vtab));
    return SQLITE_OK;
}

int packBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    int blob = -1, first = -1, rid = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn == kPackBlob || c.iColumn == kPackFirst) {
            // The pack and its first row are the function's arguments: a
            // plan without them has no rows to give.
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            (c.iColumn == kPackBlob ? blob : first) = i;
        } else if (c.iColumn == kPackRid && c.usable) {
            rid = i;
        }
    }
    if (blob < 0 || first < 0)
        return SQLITE_CONSTRAINT;
    info->aConstraintUsage[blob].argvIndex = 1;
    info->aConstraintUsage[blob].omit = 1;
    info->aConstraintUsage[first].argvIndex = 2;
    info->aConstraintUsage[first].omit = 1;
    if (rid >= 0) {
        info->aConstraintUsage[rid].argvIndex = 3;
        info->idxNum = 1;
        info->estimatedCost = 5;
        info->estimatedRows = 1;
    } else {
        info->estimatedCost = 50;
        info->estimatedRows = 50;
    }
    return SQLITE_OK;
}

int packDisconnect(sqlite3_vtab *vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int packOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor)
{
    *cursor = &(new PackCursor)->base;
    return SQLITE_OK;
}

PackCursor &cursorOf(sqlite3_vtab_cursor *c)
{
    return *reinterpret_cast<PackCursor *>(c);
}

int packClose(sqlite3_vtab_cursor *c)
{
    delete &cursorOf(c);
    return SQLITE_OK;
}

int packFilter(sqlite3_vtab_cursor *c, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    PackCursor &k = cursorOf(c);
    k.pack.clear();
    k.eof = true;
    if (argc < 2 || sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return SQLITE_OK;
    const auto *p = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    k.pack.assign(p, size_t(sqlite3_value_bytes(argv[0])));
    k.first = sqlite3_value_int64(argv[1]);
    k.one = idxNum == 1 && argc >= 3;
    k.want = k.one ? sqlite3_value_int64(argv[2]) : 0;
    k.count = packCount(reinterpret_cast<const unsigned char *>(k.pack.data()), k.pack.size());
    k.index = 0;
    k.at = sizeof(uint32_t);
    if (k.one && (k.want < k.first || k.want >= k.first + k.count))
        return SQLITE_OK;
    k.settle();
    return SQLITE_OK;
}

int packNext(sqlite3_vtab_cursor *c)
{
    PackCursor &k = cursorOf(c);
    if (k.one) {
        k.eof = true;
        return SQLITE_OK;
    }
    k.at += sizeof(uint32_t) + k.imageSize;
    ++k.index;
    k.settle();
    return SQLITE_OK;
}

int packEof(sqlite3_vtab_cursor *c)
{
    return cursorOf(c).eof ? 1 : 0;
}

int packColumn(sqlite3_vtab_cursor *c, sqlite3_context *ctx, int column)
{
    const PackCursor &k = cursorOf(c);
    switch (column) {
    case kPackRid:
        sqlite3_result_int64(ctx, k.first + k.index);
        break;
    case kPackImg:
        sqlite3_result_blob(ctx, k.image, int(k.imageSize), SQLITE_TRANSIENT);
        break;
    case kPackFirst:
        sqlite3_result_int64(ctx, k.first);
        break;
    default:
        sqlite3_result_null(ctx);
        break;
    }
    return SQLITE_OK;
}

int packRowid(sqlite3_vtab_cursor *c, sqlite3_int64 *rowid)
{
    const PackCursor &k = cursorOf(c);
    *rowid = k.first + k.index;
    return SQLITE_OK;
}

sqlite3_module packModule()
{
    sqlite3_module m{};
    m.xConnect = packConnect; // no xCreate: the table is the function's alone
    m.xBestIndex = packBestIndex;
    m.xDisconnect = packDisconnect;
    m.xOpen = packOpen;
    m.xClose = packClose;
    m.xFilter = packFilter;
    m.xNext = packNext;
    m.xEof = packEof;
    m.xColumn = packColumn;
    m.xRowid = packRowid;
    return m;
}

const sqlite3_module kPackModule = packModule();

void packLast(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_null(ctx);
        return;
    }
    const uint32_t n =
        packCount(static_cast<const unsigned char *>(sqlite3_value_blob(argv[0])), size_t(sqlite3_value_bytes(argv[0])));
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[1]) + int64_t(n) - 1);
}

void packImage(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return;
    const int64_t want = sqlite3_value_int64(argv[2]);
    walkPack(static_cast<const unsigned char *>(sqlite3_value_blob(argv[0])), size_t(sqlite3_value_bytes(argv[0])),
             sqlite3_value_int64(argv[1]), [&](int64_t row, const char *image, size_t size) {
                 if (row != want)
                     return true;
                 sqlite3_result_blob(ctx, image, int(size), SQLITE_TRANSIENT);
                 return false;
             });
}
} // namespace

void registerUndoPackFunctions(sqlite3 *db)
{
    sqlite3_create_module(db, "vn_pack", &kPackModule, nullptr);
    sqlite3_create_function_v2(db, "vn_packlast", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, packLast, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "vn_packimg", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, packImage, nullptr,
                               nullptr, nullptr);
}

} // namespace vnsim
