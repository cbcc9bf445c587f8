// Packs of undo records (undo.h): the rows a transaction changed one after
// another, in one record, and the SQL functions that read them.
// A pack is a count, then each row with its length in front. Packs written
// now hold each row's part (the columns its update changed), marked by the
// count's top bit, with lengths as varints; packs of files from before hold
// whole images with 4-byte lengths, and read as well.
#include "engine/instance/undo.h"
#include "engine/instance/locks.h"
#include "engine/sql/sql.h"

#include <cstring>
#include <memory>

namespace vnsim {

namespace {
constexpr uint32_t kPackOfParts = 0x80000000u;

void putLength(std::string &out, size_t size)
{
    auto v = uint64_t(size);
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

bool getLength(const unsigned char *p, size_t size, size_t &at, uint64_t &v)
{
    v = 0;
    for (int shift = 0; at < size && shift < 64; shift += 7) {
        const unsigned char b = p[at++];
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

uint32_t packHead(const unsigned char *p, size_t size)
{
    uint32_t n = 0;
    if (size >= sizeof n)
        std::memcpy(&n, p, sizeof n);
    return n;
}

uint32_t packCount(const unsigned char *p, size_t size)
{
    return packHead(p, size) & ~kPackOfParts;
}

bool packOfParts(const unsigned char *p, size_t size)
{
    return (packHead(p, size) & kPackOfParts) != 0;
}

// The row at `at`: its bytes and where the next begins; false when the pack
// is cut short.
bool packRowAt(const unsigned char *p, size_t size, bool parts, size_t &at, const char *&row, size_t &rowSize)
{
    uint64_t length = 0;
    if (parts) {
        if (!getLength(p, size, at, length))
            return false;
    } else {
        uint32_t fixed = 0;
        if (at + sizeof fixed > size)
            return false;
        std::memcpy(&fixed, p + at, sizeof fixed);
        at += sizeof fixed;
        length = fixed;
    }
    if (length > size - at)
        return false;
    row = reinterpret_cast<const char *>(p + at);
    rowSize = size_t(length);
    at += rowSize;
    return true;
}

// Each row of a pack's bytes, as it is kept, until f answers false; a pack
// cut short ends where it is cut.
template <class F> void walkPack(const unsigned char *p, size_t size, int64_t first, F &&f)
{
    const uint32_t n = packCount(p, size);
    const bool parts = packOfParts(p, size);
    size_t at = sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) {
        const char *row = nullptr;
        size_t rowSize = 0;
        if (!packRowAt(p, size, parts, at, row, rowSize) || !f(first + i, row, rowSize))
            return;
    }
}

// What the parts of a pack's rows go over: each row as the transaction
// left it after the change the pack holds. That is its next record of the
// row when it changed the row again (taken whole: a row's change after its
// packed one always takes a record of its own), else the row as it stands.
// With no transaction, the row as it stands: undo puts a transaction's later
// records back before its packs.
class PackBases {
public:
    explicit PackBases(sqlite3 *db) : db_(db) {}
    ~PackBases()
    {
        sqlite3_finalize(later_);
        sqlite3_finalize(rows_);
    }
    PackBases(const PackBases &) = delete;
    PackBases &operator=(const PackBases &) = delete;

    void load(const std::string &table, int64_t txn, int64_t from, int64_t to)
    {
        from_ = from;
        bases_.assign(size_t(std::max<int64_t>(to - from + 1, 0)), std::string());
        has_.assign(bases_.size(), 0);
        if (bases_.empty() || !prepare(table))
            return;
        if (txn) {
            sqlite3_bind_text(later_, 1, table.c_str(), int(table.size()), SQLITE_STATIC);
            sqlite3_bind_int64(later_, 2, from);
            sqlite3_bind_int64(later_, 3, to);
            sqlite3_bind_int64(later_, 4, txn);
            while (sqlite3_step(later_) == SQLITE_ROW) {
                const size_t i = size_t(sqlite3_column_int64(later_, 0) - from);
                if (i >= has_.size() || has_[i])
                    continue;
                const void *img = sqlite3_column_blob(later_, 1);
                bases_[i].assign(img ? static_cast<const char *>(img) : "", size_t(sqlite3_column_bytes(later_, 1)));
                has_[i] = 1;
            }
            sqlite3_reset(later_);
        }
        sqlite3_bind_int64(rows_, 1, from);
        sqlite3_bind_int64(rows_, 2, to);
        while (sqlite3_step(rows_) == SQLITE_ROW) {
            const size_t i = size_t(sqlite3_column_int64(rows_, 0) - from);
            if (i >= has_.size() || has_[i])
                continue;
            for (int c = 0, n = sqlite3_column_count(rows_); c < n; ++c)
                appendImageValue(bases_[i], sqlite3_column_value(rows_, c));
            has_[i] = 1;
        }
        sqlite3_reset(rows_);
    }

    const std::string *of(int64_t row) const
    {
        const auto i = size_t(row - from_);
        return i < has_.size() && has_[i] ? &bases_[i] : nullptr;
    }

private:
    bool prepare(const std::string &table)
    {
        if (rows_ && table == table_)
            return true;
        sqlite3_finalize(later_);
        sqlite3_finalize(rows_);
        later_ = rows_ = nullptr;
        table_ = table;
        // The table's columns in their order, "vn$rid" first, as images hold them.
        const std::string rows = "SELECT * FROM main." + quoteIdent(table) + " WHERE \"vn$rid\" BETWEEN ?1 AND ?2";
        if (sqlite3_prepare_v2(db_,
                               "SELECT rid, img FROM main.\"vn$undo\" WHERE tab = ?1 AND rid BETWEEN ?2 AND ?3 AND "
                               "txn = ?4 AND kind IN ('U', 'D') ORDER BY rid, seq",
                               -1, &later_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, rows.c_str(), -1, &rows_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(later_);
            sqlite3_finalize(rows_);
            later_ = rows_ = nullptr;
            return false;
        }
        return true;
    }

    sqlite3 *db_;
    sqlite3_stmt *later_ = nullptr, *rows_ = nullptr;
    std::string table_;
    int64_t from_ = 0;
    std::vector<std::string> bases_;
    std::vector<char> has_;
};

// A row of a pack whole in `out`: its part over its base; false without one.
bool wholePackRow(std::string &out, const PackBases &bases, int64_t row, const char *part, size_t size)
{
    const std::string *base = bases.of(row);
    out.clear();
    return base && overlayImagePart(out, base->data(), base->size(), part, size);
}
} // namespace

void startUndoPack(std::string &pack)
{
    const uint32_t head = kPackOfParts;
    pack.assign(reinterpret_cast<const char *>(&head), sizeof head);
}

void appendUndoPackRow(std::string &out, const char *part, size_t size)
{
    putLength(out, size);
    out.append(part, size);
}

void addToUndoPack(std::string &pack, const char *part, size_t size)
{
    uint32_t head = 0;
    std::memcpy(&head, pack.data(), sizeof head);
    ++head;
    std::memcpy(pack.data(), &head, sizeof head);
    appendUndoPackRow(pack, part, size);
}

uint32_t undoPackHead(uint32_t rows)
{
    return rows | kPackOfParts;
}

int64_t undoPackRows(const std::string &pack)
{
    return packCount(reinterpret_cast<const unsigned char *>(pack.data()), pack.size());
}

void eachInUndoPack(sqlite3 *db, const std::string &table, int64_t txn, const std::string &pack, int64_t first,
                    const std::function<void(int64_t, const char *, size_t)> &f)
{
    const auto *p = reinterpret_cast<const unsigned char *>(pack.data());
    if (!packOfParts(p, pack.size())) {
        walkPack(p, pack.size(), first, [&](int64_t row, const char *image, size_t size) {
            f(row, image, size);
            return true;
        });
        return;
    }
    const uint32_t n = packCount(p, pack.size());
    if (!n)
        return;
    PackBases bases(db);
    bases.load(table, txn, first, first + n - 1);
    std::string whole;
    walkPack(p, pack.size(), first, [&](int64_t row, const char *part, size_t size) {
        if (wholePackRow(whole, bases, row, part, size))
            f(row, whole.data(), whole.size());
        return true;
    });
}

std::string undoPackAtOrBelow(const std::string &tab, const std::string &row)
{
    return "SELECT txn, img, rid FROM main.\"vn$undo\" WHERE tab = " + tab + " AND rid <= " + row +
           " AND kind = 'P' ORDER BY rid DESC LIMIT 1";
}

namespace {
// vn_pack(img, rid[, tab, txn]): the rows of a pack as a table. A constraint
// on its rid reads that row alone. The rows of a pack of parts are given
// whole only with the pack's table and transaction, read from the database
// when the first image is asked for.
struct PackTable {
    sqlite3_vtab base{};
    sqlite3 *db = nullptr;
};

struct PackCursor {
    sqlite3_vtab_cursor base{};
    sqlite3 *db = nullptr;
    std::string pack;
    int64_t first = 0, want = 0;
    bool one = false, parts = false;
    std::string table;
    int64_t txn = 0;
    bool named = false; // table and transaction given
    std::unique_ptr<PackBases> bases;
    bool loaded = false;
    std::string whole;
    int64_t wholeRow = -1;
    // The row the cursor stands on.
    uint32_t index = 0, count = 0;
    size_t at = 0, next = 0;
    const char *image = nullptr;
    size_t imageSize = 0;
    bool eof = true;

    void settle()
    {
        // From `at`, the row `index`: its bytes, or the end.
        eof = true;
        const auto *p = reinterpret_cast<const unsigned char *>(pack.data());
        while (index < count) {
            next = at;
            if (!packRowAt(p, pack.size(), parts, next, image, imageSize))
                return;
            if (!one || first + index == want) {
                eof = false;
                return;
            }
            at = next;
            ++index;
        }
    }

    // The row's image whole; false when it has none.
    bool wholeImage()
    {
        const int64_t row = first + index;
        if (wholeRow == row)
            return true;
        if (!named)
            return false;
        if (!loaded) {
            if (!bases)
                bases = std::make_unique<PackBases>(db);
            bases->load(table, txn, one ? want : first, one ? want : first + int64_t(count) - 1);
            loaded = true;
        }
        if (!wholePackRow(whole, *bases, row, image, imageSize))
            return false;
        wholeRow = row;
        return true;
    }
};

enum PackColumn { kPackRid, kPackImg, kPackBlob, kPackFirst, kPackTab, kPackTxn };
enum PackPlan { kPackOneRow = 1, kPackNamed = 2 };

int packConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **vtab, char **)
{
    const int rc = sqlite3_declare_vtab(
        db, "CREATE TABLE x(rid INTEGER, img BLOB, pack HIDDEN, first HIDDEN, tab HIDDEN, txn HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto *table = new PackTable;
    table->db = db;
    *vtab = &table->base;
    return SQLITE_OK;
}

int packBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    int blob = -1, first = -1, rid = -1, tab = -1, txn = -1;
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
        } else if ((c.iColumn == kPackTab || c.iColumn == kPackTxn) && !c.usable) {
            return SQLITE_CONSTRAINT;
        } else if (c.iColumn == kPackTab) {
            tab = i;
        } else if (c.iColumn == kPackTxn) {
            txn = i;
        } else if (c.iColumn == kPackRid && c.usable) {
            rid = i;
        }
    }
    if (blob < 0 || first < 0)
        return SQLITE_CONSTRAINT;
    int arg = 0;
    auto use = [&](int constraint) {
        info->aConstraintUsage[constraint].argvIndex = ++arg;
        info->aConstraintUsage[constraint].omit = 1;
    };
    use(blob);
    use(first);
    info->idxNum = 0;
    if (tab >= 0 && txn >= 0) {
        use(tab);
        use(txn);
        info->idxNum |= kPackNamed;
    }
    if (rid >= 0) {
        info->aConstraintUsage[rid].argvIndex = ++arg;
        info->idxNum |= kPackOneRow;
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
    delete reinterpret_cast<PackTable *>(vtab);
    return SQLITE_OK;
}

int packOpen(sqlite3_vtab *vtab, sqlite3_vtab_cursor **cursor)
{
    auto *k = new PackCursor;
    k->db = reinterpret_cast<PackTable *>(vtab)->db;
    *cursor = &k->base;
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
    k.loaded = false;
    k.wholeRow = -1;
    if (argc < 2 || sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return SQLITE_OK;
    const auto *p = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    k.pack.assign(p, size_t(sqlite3_value_bytes(argv[0])));
    k.first = sqlite3_value_int64(argv[1]);
    int arg = 2;
    k.named = (idxNum & kPackNamed) && argc >= arg + 2 && sqlite3_value_type(argv[arg]) == SQLITE_TEXT;
    if (k.named) {
        k.table.assign(reinterpret_cast<const char *>(sqlite3_value_text(argv[arg])),
                       size_t(sqlite3_value_bytes(argv[arg])));
        k.txn = sqlite3_value_int64(argv[arg + 1]);
    }
    if (idxNum & kPackNamed)
        arg += 2;
    k.one = (idxNum & kPackOneRow) && argc > arg;
    k.want = k.one ? sqlite3_value_int64(argv[arg]) : 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(k.pack.data());
    k.count = packCount(bytes, k.pack.size());
    k.parts = packOfParts(bytes, k.pack.size());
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
    k.at = k.next;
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
    PackCursor &k = cursorOf(c);
    switch (column) {
    case kPackRid:
        sqlite3_result_int64(ctx, k.first + k.index);
        break;
    case kPackImg:
        if (!k.parts)
            sqlite3_result_blob(ctx, k.image, int(k.imageSize), SQLITE_TRANSIENT);
        else if (k.wholeImage())
            sqlite3_result_blob(ctx, k.whole.data(), int(k.whole.size()), SQLITE_TRANSIENT);
        else
            sqlite3_result_null(ctx);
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

// vn_packimg(img, rid, row, tab, txn): the row's image whole.
void packImage(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_type(argv[3]) != SQLITE_TEXT)
        return;
    const auto *p = static_cast<const unsigned char *>(sqlite3_value_blob(argv[0]));
    const auto size = size_t(sqlite3_value_bytes(argv[0]));
    const bool parts = packOfParts(p, size);
    const int64_t want = sqlite3_value_int64(argv[2]);
    walkPack(p, size, sqlite3_value_int64(argv[1]), [&](int64_t row, const char *image, size_t imageSize) {
        if (row != want)
            return true;
        if (!parts) {
            sqlite3_result_blob(ctx, image, int(imageSize), SQLITE_TRANSIENT);
            return false;
        }
        PackBases bases(sqlite3_context_db_handle(ctx));
        bases.load(reinterpret_cast<const char *>(sqlite3_value_text(argv[3])), sqlite3_value_int64(argv[4]), row,
                   row);
        std::string whole;
        if (wholePackRow(whole, bases, row, image, imageSize))
            sqlite3_result_blob(ctx, whole.data(), int(whole.size()), SQLITE_TRANSIENT);
        return false;
    });
}
} // namespace

void registerUndoPackFunctions(sqlite3 *db)
{
    sqlite3_create_module(db, "vn_pack", &kPackModule, nullptr);
    sqlite3_create_function_v2(db, "vn_packlast", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, packLast, nullptr,
                               nullptr, nullptr);
    // Not deterministic: it reads the row the pack's part goes over.
    sqlite3_create_function_v2(db, "vn_packimg", 5, SQLITE_UTF8, nullptr, packImage, nullptr, nullptr, nullptr);
}

} // namespace vnsim
