// The lock table (locks.h). One mutex guards it; waiters sleep on one
// condition variable and look again whenever a transaction ends or a wait
// changes, and at least every 50 ms for a cancel.
#include "engine/instance/locks.h"
#include "engine/engine.h"
#include "engine/instance/diskwrites.h"
#include "engine/instance/undo.h"
#include "engine/sql/sql.h"
#include "engine/types/datetime.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vnsim {

namespace {
int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool tableModesCompatible(int held, int wanted)
{
    // Rows: held RS, RX, S, SRX, X; columns: wanted RS .. X.
    static const bool ok[5][5] = {
        {true, true, true, true, false},     // RS
        {true, true, false, false, false},   // RX
        {true, false, true, false, false},   // S
        {true, false, false, false, false},  // SRX
        {false, false, false, false, false}, // X
    };
    if (held < LockRowShare || wanted < LockRowShare)
        return true;
    return ok[held - LockRowShare][wanted - LockRowShare];
}

int tableModeWith(int held, int wanted)
{
    if (held >= wanted && !(held == LockShare && wanted == LockRowExclusive))
        return -1;
    if ((held == LockShare && wanted == LockRowExclusive) || (held == LockRowExclusive && wanted == LockShare))
        return LockShareRowExclusive;
    return std::max(held, wanted);
}

uint64_t LockManager::begin(int sid)
{
    std::lock_guard<std::mutex> lk(mu_);
    uint64_t id = ++next_;
    Txn &t = txns_[id];
    t.sid = sid;
    t.started = nowSeconds();
    return id;
}

void LockManager::end(uint64_t txn)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = txns_.find(txn);
        if (it == txns_.end())
            return;
        for (const std::string &table : it->second.rowTables) {
            auto t = held_.find(table);
            if (t == held_.end())
                continue;
            std::erase_if(t->second, [&](const Holding &h) { return h.txn == txn; });
            if (t->second.empty())
                held_.erase(t);
        }
        for (const std::string &table : it->second.spanTables) {
            auto t = spans_.find(table);
            if (t == spans_.end())
                continue;
            std::erase_if(t->second, [&](const auto &e) { return e.second.txn == txn; });
            if (t->second.empty())
                spans_.erase(t);
        }
        if (it->second.orphaned)
            --orphanCount_;
        txns_.erase(it);
    }
    cv_.notify_all();
}

void LockManager::suspend(uint64_t txn, uint64_t autonomous)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (auto it = txns_.find(txn); it != txns_.end())
        it->second.suspendedFor = autonomous;
}

bool LockManager::active(uint64_t txn) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return txns_.count(txn) > 0;
}

uint64_t LockManager::tryRow(uint64_t txn, const std::string &table, int64_t objectId, int64_t row, bool *newly)
{
    (void)objectId;
    std::lock_guard<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end() || self->second.killed) {
        // Killed while its statement ran: the statement stops, and its wait
        // reports the kill.
        if (newly)
            *newly = false;
        return txn;
    }
    Holding *mine = nullptr;
    uint64_t holder = heldBy(txn, table, row, &mine);
    if (!holder)
        holder = spanHolder(table, row);
    if (holder) {
        if (newly)
            *newly = false;
        return holder == txn ? 0 : holder;
    }
    if (!mine) {
        auto &holders = held_[table];
        holders.push_back({txn, {}});
        mine = &holders.back();
        self->second.rowTables.insert(table);
    }
    mine->rows.insert(row);
    if (newly)
        *newly = true;
    return 0;
}

uint64_t LockManager::heldBy(uint64_t txn, const std::string &table, int64_t row, Holding **mine)
{
    auto t = held_.find(table);
    if (t == held_.end())
        return 0;
    uint64_t holder = 0;
    for (Holding &h : t->second) {
        if (h.txn == txn && mine)
            *mine = &h;
        if (!holder && h.rows.contains(row))
            holder = h.txn;
    }
    return holder;
}

uint64_t LockManager::heldBy(const std::string &table, int64_t row) const
{
    auto t = held_.find(table);
    if (t == held_.end())
        return 0;
    for (const Holding &h : t->second)
        if (h.rows.contains(row))
            return h.txn;
    return 0;
}

bool LockManager::releaseHeld(uint64_t txn, const std::string &table, int64_t row)
{
    auto t = held_.find(table);
    if (t == held_.end())
        return false;
    for (Holding &h : t->second)
        if (h.txn == txn)
            return h.rows.erase(row);
    return false;
}

uint64_t LockManager::tryInsertedRow(uint64_t txn, const std::string &table, int64_t row, bool *newly)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end() || self->second.killed) {
        *newly = false;
        return txn;
    }
    // A number another transaction holds (a row it deleted, whose number
    // SQLite hands out again) is waited for as any row.
    if (const uint64_t holder = heldBy(table, row)) {
        *newly = false;
        return holder == txn ? 0 : holder;
    }
    auto &runs = spans_[table];
    auto next = runs.upper_bound(row);
    if (next != runs.begin()) {
        auto prev = std::prev(next);
        if (row <= prev->second.last) {
            *newly = false;
            return prev->second.txn == txn ? 0 : prev->second.txn;
        }
        if (prev->second.txn == txn && prev->second.last == row - 1) {
            prev->second.last = row;
            *newly = true;
            return 0;
        }
    }
    runs.emplace(row, Span{row, txn});
    self->second.spanTables.insert(table);
    ++self->second.spans;
    *newly = true;
    return 0;
}

uint64_t LockManager::spanHolder(const std::string &table, int64_t row) const
{
    auto t = spans_.find(table);
    if (t == spans_.end())
        return 0;
    auto next = t->second.upper_bound(row);
    if (next == t->second.begin())
        return 0;
    auto prev = std::prev(next);
    return row <= prev->second.last ? prev->second.txn : 0;
}

bool LockManager::releaseSpanRow(uint64_t txn, const std::string &table, int64_t row)
{
    auto t = spans_.find(table);
    if (t == spans_.end())
        return false;
    auto next = t->second.upper_bound(row);
    if (next == t->second.begin())
        return false;
    auto prev = std::prev(next);
    const int64_t first = prev->first, last = prev->second.last;
    if (row > last || prev->second.txn != txn)
        return false;
    // The span loses the row: what stays on either side of it remains.
    t->second.erase(prev);
    auto self = txns_.find(txn);
    size_t delta = 0;
    if (first < row) {
        t->second.emplace(first, Span{row - 1, txn});
        ++delta;
    }
    if (row < last) {
        t->second.emplace(row + 1, Span{last, txn});
        ++delta;
    }
    if (self != txns_.end())
        self->second.spans = self->second.spans + delta - 1;
    return true;
}

void LockManager::releaseRows(uint64_t txn, const std::vector<std::pair<std::string, int64_t>> &rows)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (const auto &r : rows)
            if (!releaseHeld(txn, r.first, r.second))
                releaseSpanRow(txn, r.first, r.second);
    }
    cv_.notify_all();
}

void LockManager::releaseRows(uint64_t txn, const std::vector<RowRun> &runs)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            for (int64_t row = run->last; row >= run->row; --row)
                if (!releaseHeld(txn, run->table, row))
                    releaseSpanRow(txn, run->table, row);
    }
    cv_.notify_all();
}

bool LockManager::holdsRow(uint64_t txn, const std::string &table, int64_t row) const
{
    std::lock_guard<std::mutex> lk(mu_);
    if (const uint64_t holder = heldBy(table, row))
        return holder == txn;
    return spanHolder(table, row) == txn && txn != 0;
}

uint64_t LockManager::rowHolder(const std::string &table, int64_t row) const
{
    std::lock_guard<std::mutex> lk(mu_);
    const uint64_t holder = heldBy(table, row);
    return holder ? holder : spanHolder(table, row);
}

bool LockManager::closesCycle(uint64_t txn, uint64_t holder) const
{
    // Follow who waits for whom from the holder; reaching txn closes a cycle.
    std::set<uint64_t> seen;
    std::vector<uint64_t> todo{holder};
    while (!todo.empty()) {
        uint64_t t = todo.back();
        todo.pop_back();
        if (t == txn)
            return true;
        if (!seen.insert(t).second)
            continue;
        auto it = txns_.find(t);
        if (it == txns_.end())
            continue;
        if (it->second.waitTxn)
            todo.push_back(it->second.waitTxn);
        if (it->second.suspendedFor)
            todo.push_back(it->second.suspendedFor);
        if (!it->second.waitTable.empty())
            for (uint64_t b : tableBlockers(t, it->second.waitTable, it->second.waitMode))
                todo.push_back(b);
    }
    return false;
}

std::vector<uint64_t> LockManager::tableBlockers(uint64_t txn, const std::string &table, int mode) const
{
    std::vector<uint64_t> out;
    for (const auto &[id, t] : txns_) {
        if (id == txn)
            continue;
        auto it = t.tables.find(table);
        if (it != t.tables.end() && !tableModesCompatible(it->second.second, mode))
            out.push_back(id);
    }
    return out;
}

void LockManager::waitLoop(std::unique_lock<std::mutex> &lk, uint64_t txn, const LockWait &w,
                           const std::function<bool()> &free)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(w.waitMs < 0 ? 0 : w.waitMs);
    txns_[txn].waitSince = nowSeconds();
    // The entry is looked up each time: a kill ends the transaction under us.
    auto clear = [&] {
        auto it = txns_.find(txn);
        if (it == txns_.end())
            return;
        it->second.waitTxn = 0;
        it->second.waitTable.clear();
        it->second.waitObject = it->second.waitRow = -1;
        it->second.waitMode = 0;
    };
    for (;;) {
        auto me = txns_.find(txn);
        if (me == txns_.end() || me->second.killed) {
            clear();
            throw oraError(28);
        }
        if (free()) {
            clear();
            return;
        }
        if (w.cancel && w.cancel->load()) {
            clear();
            throw oraError(1013);
        }
        if (w.waitMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            clear();
            throw oraError(w.timeoutCode);
        }
        cv_.wait_for(lk, std::chrono::milliseconds(50));
    }
}

void LockManager::waitFor(uint64_t txn, uint64_t holder, int64_t objectId, int64_t row, const LockWait &w)
{
    std::unique_lock<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end() || self->second.killed)
        throw oraError(28);
    auto endedOrOrphaned = [&] {
        auto h = txns_.find(holder);
        return h == txns_.end() || h->second.orphaned;
    };
    if (endedOrOrphaned())
        return;
    if (w.waitMs == 0)
        throw oraError(w.timeoutCode);
    if (closesCycle(txn, holder))
        throw oraError(60);
    Txn &me = self->second;
    me.waitTxn = holder;
    me.waitObject = objectId;
    me.waitRow = row;
    waitLoop(lk, txn, w, endedOrOrphaned);
}

void LockManager::orphan(uint64_t txn)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = txns_.find(txn);
        if (it == txns_.end() || it->second.orphaned)
            return;
        it->second.orphaned = true;
        ++orphanCount_;
    }
    cv_.notify_all();
}

std::vector<uint64_t> LockManager::orphans() const
{
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<uint64_t> out;
    for (const auto &[id, t] : txns_)
        if (t.orphaned)
            out.push_back(id);
    return out;
}

bool LockManager::orphaned(uint64_t txn) const
{
    std::lock_guard<std::mutex> lk(mu_);
    auto it = txns_.find(txn);
    return it != txns_.end() && it->second.orphaned;
}

bool LockManager::claimOrphan(uint64_t txn)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto it = txns_.find(txn);
    if (it == txns_.end() || !it->second.orphaned)
        return false;
    it->second.orphaned = false;
    --orphanCount_;
    return true;
}

void LockManager::beginForeignWait(uint64_t txn, uint64_t holder, int64_t objectId, int64_t row)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end())
        return;
    Txn &me = self->second;
    me.waitTxn = holder;
    me.waitObject = objectId;
    me.waitRow = row;
    me.waitSince = nowSeconds();
}

void LockManager::endForeignWait(uint64_t txn)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end())
        return;
    self->second.waitTxn = 0;
    self->second.waitObject = self->second.waitRow = -1;
}

int LockManager::lockTable(uint64_t txn, const std::string &table, int64_t objectId, int mode, const LockWait &w)
{
    std::unique_lock<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self == txns_.end() || self->second.killed)
        throw oraError(28);
    Txn &me = self->second;
    auto have = me.tables.find(table);
    int target = mode, before = LockNone;
    if (have != me.tables.end()) {
        before = have->second.second;
        target = tableModeWith(before, mode);
        if (target < 0)
            return -1;
    }
    auto blocked = [&] { return !tableBlockers(txn, table, target).empty(); };
    if (blocked()) {
        if (w.waitMs == 0)
            throw oraError(w.timeoutCode);
        for (uint64_t b : tableBlockers(txn, table, target))
            if (closesCycle(txn, b))
                throw oraError(60);
        me.waitTable = table;
        me.waitMode = target;
        me.waitObject = objectId;
        waitLoop(lk, txn, w, [&] { return !blocked(); });
    }
    auto it = txns_.find(txn);
    if (it != txns_.end())
        it->second.tables[table] = {objectId, target};
    return before;
}

void LockManager::restoreTable(uint64_t txn, const std::string &table, int mode)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = txns_.find(txn);
        if (it == txns_.end())
            return;
        auto t = it->second.tables.find(table);
        if (t == it->second.tables.end())
            return;
        if (mode == LockNone)
            it->second.tables.erase(t);
        else
            t->second.second = mode;
    }
    cv_.notify_all();
}

int LockManager::adoptTable(uint64_t from, uint64_t to, const std::string &table)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto source = txns_.find(from), target = txns_.find(to);
    if (source == txns_.end() || target == txns_.end())
        return LockNone;
    auto held = source->second.tables.find(table);
    if (held == source->second.tables.end())
        return LockNone;
    target->second.tables[table] = held->second;
    return held->second.second;
}

bool LockManager::tableBusy(uint64_t txn, const std::string &table) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return !tableBlockers(txn, table, LockExclusive).empty();
}

void LockManager::markChanged(uint64_t txn, const std::string &table)
{
    std::lock_guard<std::mutex> lk(mu_);
    auto self = txns_.find(txn);
    if (self != txns_.end() && self->second.changed.insert(table).second)
        ++epoch_;
}

std::vector<std::string> LockManager::changedByOthers(uint64_t txn) const
{
    std::lock_guard<std::mutex> lk(mu_);
    std::set<std::string> out;
    for (const auto &[id, t] : txns_)
        if (id != txn)
            out.insert(t.changed.begin(), t.changed.end());
    return {out.begin(), out.end()};
}

uint64_t LockManager::kill(int sid)
{
    uint64_t found = 0;
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (auto &[id, t] : txns_)
            if (t.sid == sid) {
                t.killed = true;
                found = id;
            }
    }
    cv_.notify_all();
    return found;
}

bool LockManager::killed(uint64_t txn) const
{
    std::lock_guard<std::mutex> lk(mu_);
    auto it = txns_.find(txn);
    return it != txns_.end() && it->second.killed;
}

std::vector<LockRow> LockManager::lockRows() const
{
    std::lock_guard<std::mutex> lk(mu_);
    const int64_t now = nowSeconds();
    // Who waits for whom: a TX holder blocks when a transaction waits for it,
    // a TM holder when a table wait is blocked by it.
    std::set<uint64_t> blocking;
    std::set<std::pair<uint64_t, std::string>> tableBlocking;
    for (const auto &[id, t] : txns_) {
        if (t.waitTxn)
            blocking.insert(t.waitTxn);
        if (!t.waitTable.empty())
            for (uint64_t b : tableBlockers(id, t.waitTable, t.waitMode))
                tableBlocking.insert({b, t.waitTable});
    }
    std::vector<LockRow> out;
    for (const auto &[id, t] : txns_) {
        for (const auto &[table, om] : t.tables)
            out.push_back({t.sid, "TM", om.first, 0, om.second, 0, tableBlocking.count({id, table}) > 0,
                           now - t.started, id});
        if (!t.rowTables.empty() || t.spans > 0 || !t.changed.empty())
            out.push_back({t.sid, "TX", (usn(id) << 16) | slot(id), sqn(id), LockExclusive, 0,
                           blocking.count(id) > 0, now - t.started, id});
        if (t.waitTxn)
            out.push_back({t.sid, "TX", (usn(t.waitTxn) << 16) | slot(t.waitTxn), sqn(t.waitTxn), 0,
                           LockExclusive, false, now - t.waitSince, t.waitTxn});
        if (!t.waitTable.empty())
            out.push_back({t.sid, "TM", t.waitObject, 0, 0, t.waitMode, false, now - t.waitSince, id});
    }
    return out;
}

std::vector<SessionWait> LockManager::waits() const
{
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<SessionWait> out;
    for (const auto &[id, t] : txns_) {
        if (t.waitTxn) {
            auto h = txns_.find(t.waitTxn);
            out.push_back({t.sid, t.waitObject, t.waitRow, h == txns_.end() ? 0 : h->second.sid, id, t.waitTxn});
        } else if (!t.waitTable.empty()) {
            auto b = tableBlockers(id, t.waitTable, t.waitMode);
            int bs = b.empty() ? 0 : txns_.at(b.front()).sid;
            out.push_back({t.sid, t.waitObject, -1, bs, id, 0});
        }
    }
    return out;
}

std::vector<LockedObject> LockManager::lockedObjects() const
{
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<LockedObject> out;
    for (const auto &[id, t] : txns_)
        for (const auto &[table, om] : t.tables)
            out.push_back({t.sid, om.first, om.second, usn(id), slot(id), sqn(id)});
    return out;
}

} // namespace vnsim

namespace vnsim {

void ensureUndoTable(sqlite3 *db)
{
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS \"vn$undo\"(id INTEGER PRIMARY KEY, txn INTEGER, seq INTEGER, "
                 "tab TEXT, rid INTEGER, kind TEXT, img BLOB); "
                 "CREATE INDEX IF NOT EXISTS \"vn$undo_row\" ON \"vn$undo\"(tab, rid); "
                 // A transaction's records are found by the range of ids its
                 // slot gives them (undo.h); files made before had an index
                 // by transaction instead.
                 "DROP INDEX IF EXISTS \"vn$undo_txn\"; "
                 "CREATE TABLE IF NOT EXISTS \"vn$txnslot\"(slot INTEGER PRIMARY KEY, txn INTEGER NOT NULL UNIQUE); "
                 // The runs of inserted rows apart, so that the run a row may
                 // stand in is one step away however many other records
                 // there are. A run's image is its last row, an integer, the
                 // only image less than any text. Its condition calls no
                 // function: one that does makes every INSERT of several
                 // records keep a journal of its own of the pages it
                 // changes, in a file once a statement of the write has
                 // changed many. Files made before keep an index of the
                 // same rows under the former condition: it goes.
                 "DROP INDEX IF EXISTS \"vn$undo_runs\"; "
                 "CREATE INDEX IF NOT EXISTS \"vn$undo_inserts\" ON \"vn$undo\"(tab, rid) WHERE kind = 'I' AND "
                 "img < ''; "
                 // Packs of updated rows apart likewise: the pack a row may
                 // be in is the nearest at or below it.
                 "CREATE INDEX IF NOT EXISTS \"vn$undo_packs\" ON \"vn$undo\"(tab, rid) WHERE kind = 'P'; "
                 "CREATE TABLE IF NOT EXISTS \"vn$txntab\"(txn INTEGER, tab TEXT, PRIMARY KEY(txn, tab)) "
                 "WITHOUT ROWID; "
                 "CREATE TABLE IF NOT EXISTS \"vn$txnwait\"(txn INTEGER PRIMARY KEY, holder INTEGER); "
                 "CREATE TABLE IF NOT EXISTS \"vn$txnlock\"(txn INTEGER, tab TEXT, mode INTEGER, PRIMARY KEY(txn, tab)) "
                 "WITHOUT ROWID; "
                 "CREATE TABLE IF NOT EXISTS \"vn$snapshots\"(txn INTEGER PRIMARY KEY, scn INTEGER); "
                 "CREATE TABLE IF NOT EXISTS \"vn$held_undo\"(id INTEGER PRIMARY KEY, txn INTEGER, seq INTEGER, "
                 "tab TEXT, rid INTEGER, kind TEXT, img BLOB); "
                 "CREATE TABLE IF NOT EXISTS \"vn$held\"(tab TEXT PRIMARY KEY, error TEXT, since TEXT) WITHOUT ROWID; "
                 "CREATE TABLE IF NOT EXISTS \"vn$history\"(scn INTEGER, tab TEXT, rid INTEGER, kind TEXT, img BLOB); "
                 "CREATE INDEX IF NOT EXISTS \"vn$history_row\" ON \"vn$history\"(tab, rid, scn); "
                 "CREATE INDEX IF NOT EXISTS \"vn$history_scn\" ON \"vn$history\"(scn)",
                 nullptr, nullptr, nullptr);
}

// An image is each column in turn: a type byte, then the value. Integers
// and the lengths of texts and blobs are written in as few bytes as they
// need (codes kImageInteger, kImageText, kImageBlob); images kept by files
// of before have SQLite's type codes, with 8 bytes for integers and a
// 4-byte length, and read as well. Reals are 8 bytes; NULL is its code.
namespace {
constexpr unsigned char kImageInteger = 6, kImageText = 7, kImageBlob = 8;
} // namespace

size_t putImageVarint(unsigned char *p, uint64_t v)
{
    size_t n = 0;
    while (v >= 0x80) {
        p[n++] = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    p[n++] = static_cast<unsigned char>(v);
    return n;
}

bool getImageVarint(const unsigned char *p, size_t size, size_t &at, uint64_t &v)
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

void appendPreupdateImage(std::string &image, sqlite3 *db)
{
    const int n = sqlite3_preupdate_count(db);
    // A number or a short text a column: grown once, not column by column.
    image.reserve(image.size() + size_t(n) * 16);
    for (int i = 0; i < n; ++i) {
        sqlite3_value *v = nullptr;
        sqlite3_preupdate_old(db, i, &v);
        appendImageValue(image, v);
    }
}

void appendImageValue(std::string &image, sqlite3_value *v)
{
    const int type = v ? sqlite3_value_type(v) : SQLITE_NULL;
    unsigned char head[1 + 10];
    size_t n = 0;
    switch (type) {
    case SQLITE_INTEGER: {
        const auto i = uint64_t(sqlite3_value_int64(v));
        head[n++] = kImageInteger;
        n += putImageVarint(head + n, (i << 1) ^ (0 - (i >> 63))); // small of either sign: few bytes
        image.append(reinterpret_cast<const char *>(head), n);
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        head[n++] = SQLITE_FLOAT;
        std::memcpy(head + n, &d, 8);
        image.append(reinterpret_cast<const char *>(head), n + 8);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // A text's bytes as a blob: asked as text, SQLite would first copy a
        // value read from a record to end it with a NUL.
        const void *p = sqlite3_value_blob(v);
        const auto length = uint64_t(sqlite3_value_bytes(v));
        head[n++] = type == SQLITE_TEXT ? kImageText : kImageBlob;
        n += putImageVarint(head + n, length);
        image.append(reinterpret_cast<const char *>(head), n);
        image.append(static_cast<const char *>(p), size_t(length));
        break;
    }
    default:
        image.push_back(char(SQLITE_NULL));
        break;
    }
}

namespace {
// Where the value of an image at `at` ends; 0 when the image ends first.
size_t imageValueEnd(const unsigned char *p, size_t size, size_t at)
{
    if (at >= size)
        return 0;
    const int type = p[at++];
    uint64_t n = 0;
    switch (type) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        uint32_t length = 0;
        if (at + 4 > size)
            return 0;
        std::memcpy(&length, p + at, 4);
        at += 4;
        n = length;
        break;
    }
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        n = 8;
        break;
    case kImageInteger:
        if (!getImageVarint(p, size, at, n))
            return 0;
        n = 0;
        break;
    case kImageText:
    case kImageBlob:
        if (!getImageVarint(p, size, at, n))
            return 0;
        break;
    default:
        break;
    }
    return n > size - at ? 0 : at + size_t(n);
}

// Whether an update leaves a column's value as it was, to the byte and the
// type: a value the same only after conversion is a change.
bool sameValue(sqlite3_value *was, sqlite3_value *now)
{
    const int type = was ? sqlite3_value_type(was) : SQLITE_NULL;
    if (type != (now ? sqlite3_value_type(now) : SQLITE_NULL))
        return false;
    switch (type) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(was) == sqlite3_value_int64(now);
    case SQLITE_FLOAT: {
        const double a = sqlite3_value_double(was), b = sqlite3_value_double(now);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *a = sqlite3_value_blob(was);
        const void *b = sqlite3_value_blob(now);
        const int n = sqlite3_value_bytes(was);
        return n == sqlite3_value_bytes(now) && (n == 0 || std::memcmp(a, b, size_t(n)) == 0);
    }
    default:
        return true;
    }
}

void imageColumn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *p = static_cast<const unsigned char *>(sqlite3_value_blob(argv[0]));
    const size_t size = size_t(sqlite3_value_bytes(argv[0]));
    int want = sqlite3_value_int(argv[1]);
    size_t at = 0;
    for (int col = 0; at < size; ++col) {
        int type = p[at++];
        uint64_t n = 0;
        int64_t integer = 0;
        switch (type) {
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            uint32_t length = 0;
            if (at + 4 > size) {
                sqlite3_result_null(ctx);
                return;
            }
            std::memcpy(&length, p + at, 4);
            at += 4;
            n = length;
            break;
        }
        case SQLITE_INTEGER:
            if (at + 8 <= size)
                std::memcpy(&integer, p + at, 8);
            n = 8;
            break;
        case SQLITE_FLOAT:
            n = 8;
            break;
        case kImageInteger: {
            uint64_t z = 0;
            if (!getImageVarint(p, size, at, z)) {
                sqlite3_result_null(ctx);
                return;
            }
            integer = int64_t((z >> 1) ^ (0 - (z & 1)));
            type = SQLITE_INTEGER;
            break;
        }
        case kImageText:
        case kImageBlob:
            if (!getImageVarint(p, size, at, n)) {
                sqlite3_result_null(ctx);
                return;
            }
            type = type == kImageText ? SQLITE_TEXT : SQLITE_BLOB;
            break;
        default:
            break;
        }
        if (n > size - at)
            break;
        if (col == want) {
            switch (type) {
            case SQLITE_INTEGER:
                sqlite3_result_int64(ctx, integer);
                return;
            case SQLITE_FLOAT: {
                double d;
                std::memcpy(&d, p + at, 8);
                sqlite3_result_double(ctx, d);
                return;
            }
            case SQLITE_TEXT:
                sqlite3_result_text(ctx, reinterpret_cast<const char *>(p + at), int(n), SQLITE_TRANSIENT);
                return;
            case SQLITE_BLOB:
                sqlite3_result_blob(ctx, p + at, int(n), SQLITE_TRANSIENT);
                return;
            default:
                sqlite3_result_null(ctx);
                return;
            }
        }
        at += size_t(n);
    }
    sqlite3_result_null(ctx);
}

} // namespace

void appendPreupdatePart(std::string &part, sqlite3 *db, uint64_t changed)
{
    unsigned char column[10];
    for (int i = 0, n = sqlite3_preupdate_count(db); i < n; ++i) {
        if (!(changed & (uint64_t(1) << std::min(i, 63))))
            continue;
        sqlite3_value *was = nullptr;
        sqlite3_preupdate_old(db, i, &was);
        part.append(reinterpret_cast<const char *>(column), putImageVarint(column, uint64_t(i)));
        appendImageValue(part, was);
    }
}

uint64_t preupdateChangedColumns(sqlite3 *db)
{
    uint64_t changed = 0;
    for (int i = 0, n = sqlite3_preupdate_count(db); i < n; ++i) {
        sqlite3_value *was = nullptr, *now = nullptr;
        sqlite3_preupdate_old(db, i, &was);
        sqlite3_preupdate_new(db, i, &now);
        if (!sameValue(was, now))
            changed |= uint64_t(1) << std::min(i, 63);
    }
    return changed;
}

void appendImagePart(std::string &part, const char *image, size_t size, uint64_t changed)
{
    const auto *p = reinterpret_cast<const unsigned char *>(image);
    unsigned char column[10];
    size_t at = 0;
    for (int i = 0; at < size; ++i) {
        const size_t end = imageValueEnd(p, size, at);
        if (!end)
            return;
        if (changed & (uint64_t(1) << std::min(i, 63))) {
            part.append(reinterpret_cast<const char *>(column), putImageVarint(column, uint64_t(i)));
            part.append(image + at, end - at);
        }
        at = end;
    }
}

bool overlayImagePart(std::string &out, const char *base, size_t baseSize, const char *part, size_t partSize)
{
    const auto *b = reinterpret_cast<const unsigned char *>(base);
    const auto *q = reinterpret_cast<const unsigned char *>(part);
    size_t at = 0, partAt = 0;
    uint64_t next = 0;
    bool more = partAt < partSize && getImageVarint(q, partSize, partAt, next);
    for (uint64_t i = 0; at < baseSize; ++i) {
        const size_t end = imageValueEnd(b, baseSize, at);
        if (!end)
            return false;
        if (more && next == i) {
            const size_t partEnd = imageValueEnd(q, partSize, partAt);
            if (!partEnd)
                return false;
            out.append(part + partAt, partEnd - partAt);
            partAt = partEnd;
            more = partAt < partSize && getImageVarint(q, partSize, partAt, next);
        } else {
            out.append(base + at, end - at);
        }
        at = end;
    }
    return !more;
}

void runUndoSql(sqlite3 *db, const std::string &sql, const std::function<void(sqlite3_stmt *)> &bind,
                const std::function<void(sqlite3_stmt *)> &row)
{
    auto failed = [&] {
        if (auto raised = raisedError(db))
            return *raised;
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-undo]");
        e.detail = sqlite3_errmsg(db);
        return e;
    };
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        OraError e = failed();
        sqlite3_finalize(st);
        throw e;
    }
    bind(st);
    int rc;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (row)
                row(st);
    } catch (...) {
        // A row's work failed: the statement goes, so that the
        // connection's write can be taken back whole.
        sqlite3_finalize(st);
        throw;
    }
    if (rc != SQLITE_DONE) {
        OraError e = fileError(db, rc).value_or(failed());
        sqlite3_finalize(st);
        throw e;
    }
    sqlite3_finalize(st);
}

void eachUndo(sqlite3 *db, const std::string &sql, const std::vector<int64_t> &ints,
              const std::function<void(const UndoRecord &)> &f)
{
    UndoRecord r;
    runUndoSql(
        db, sql,
        [&](sqlite3_stmt *st) {
            int i = 0;
            for (int64_t v : ints)
                sqlite3_bind_int64(st, ++i, v);
        },
        [&](sqlite3_stmt *st) {
            r.seq = sqlite3_column_int64(st, 0);
            r.table = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            r.row = sqlite3_column_int64(st, 2);
            r.kind = *reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
            const void *b = sqlite3_column_blob(st, 4);
            r.image.assign(b ? static_cast<const char *>(b) : "", size_t(sqlite3_column_bytes(st, 4)));
            r.id = sqlite3_column_count(st) > 5 ? sqlite3_column_int64(st, 5) : 0;
            f(r);
        });
}

void registerUndoFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vn_img", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, imageColumn, nullptr,
                               nullptr, nullptr);    registerUndoPackFunctions(db);
}

std::vector<std::string> tableColumns(sqlite3 *db, const std::string &schema, const std::string &table)
{
    std::vector<std::string> out;
    sqlite3_stmt *st = nullptr;
    std::string sql = "PRAGMA " + quoteIdent(schema) + ".table_info(" + quoteIdent(table) + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return out;
}

void applyUndo(sqlite3 *db, const std::string &schema, const std::string &table, int64_t row, char kind,
               const std::string &image)
{
    const std::string target = quoteIdent(schema) + "." + quoteIdent(table);
    auto bindImage = [&](sqlite3_stmt *st) {
        sqlite3_bind_blob(st, 1, image.data(), int(image.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, row);
    };
    if (kind == 'P') {
        eachInUndoPack(db, table, 0, image, row, [&](int64_t r, const char *rowImage, size_t size) {
            applyUndo(db, schema, table, r, 'U', std::string(rowImage, size));
        });
        return;
    }
    if (kind == 'I') {
        // A run of inserted rows carries its last row as the image.
        const int64_t last = image.empty() ? row : std::atoll(image.c_str());
        runUndoSql(db, "DELETE FROM " + target + " WHERE \"vn$rid\" BETWEEN ?1 AND ?2", [&](sqlite3_stmt *st) {
            sqlite3_bind_int64(st, 1, row);
            sqlite3_bind_int64(st, 2, std::max(row, last));
        });
        return;
    }
    std::vector<std::string> cols = tableColumns(db, schema, table);
    std::string list, values, sets;
    for (size_t i = 0; i < cols.size(); ++i) {
        const std::string v = "vn_img(?1, " + std::to_string(i) + ")";
        list += (i ? ", " : "") + quoteIdent(cols[i]);
        values += (i ? ", " : "") + v;
        if (cols[i] != "vn$rid")
            sets += (sets.empty() ? "" : ", ") + quoteIdent(cols[i]) + " = " + v;
    }
    // A row the transaction updated and then deleted kept only its update's
    // record (the delete was not its first change): it comes back whole.
    if (kind == 'U') {
        runUndoSql(db, "UPDATE " + target + " SET " + sets + " WHERE \"vn$rid\" = ?2", bindImage);
        if (sqlite3_changes(db) > 0)
            return;
    }
    runUndoSql(db, "INSERT INTO " + target + " (" + list + ") VALUES (" + values + ")", bindImage);
}

QuietTriggers::QuietTriggers(sqlite3 *db) : db_(db)
{
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &was_);
    if (was_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

QuietTriggers::~QuietTriggers()
{
    if (was_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
}

UndoPagesKept::UndoPagesKept(sqlite3 *db) : db_(db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA main.secure_delete", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        was_ = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // FAST still zeroes what is deleted within pages written anyway.
    if (was_ == 1)
        sqlite3_exec(db_, "PRAGMA main.secure_delete = FAST", nullptr, nullptr, nullptr);
}

UndoPagesKept::~UndoPagesKept()
{
    if (was_ == 1)
        sqlite3_exec(db_, "PRAGMA main.secure_delete = 1", nullptr, nullptr, nullptr);
}

namespace {
// A write the disk refused for want of room: its error ends with the file
// I/O error and the system's reason.
bool spaceRanOut(const OraError &e)
{
    return e.message.find("\n" + oraError(27072).message + "\n") != std::string::npos;
}
// The records a write takes once one for them all found no room: few
// enough that their pages fit the log as it stands.
constexpr int64_t kUndoPieceRecords = 256;
} // namespace

void undoNewestFirst(sqlite3 *db, const std::string &where, const std::vector<int64_t> &ints, const UndoPass &pass)
{
    // One write of the newest `most` records left (0: all of them); true
    // when none is left after it.
    auto write = [&](int64_t most) {
        pass.begin();
        try {
            QuietTriggers quiet(db);
            int64_t taken = 0, lowest = 0;
            bool more = false;
            eachUndo(db,
                     "SELECT seq, tab, rid, kind, img, id FROM main.\"vn$undo\" WHERE " + where + " ORDER BY id DESC" +
                         (most > 0 ? " LIMIT " + std::to_string(most + 1) : std::string()),
                     ints, [&](const UndoRecord &r) {
                         if (most > 0 && taken == most) {
                             more = true;
                             return;
                         }
                         ++taken;
                         lowest = r.id;
                         pass.apply(r);
                     });
            if (more) {
                UndoPagesKept kept(db);
                runUndoSql(db, "DELETE FROM main.\"vn$undo\" WHERE (" + where + ") AND id >= " + std::to_string(lowest),
                           [&](sqlite3_stmt *st) {
                               int i = 0;
                               for (int64_t v : ints)
                                   sqlite3_bind_int64(st, ++i, v);
                           });
            } else if (pass.last) {
                pass.last();
            }
            Db(db).exec("COMMIT");
            return !more;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (pass.undone)
                pass.undone();
            throw;
        }
    };
    // Whether all of them went back in one write; false when the disk had
    // no room for it.
    auto whole = [&] {
        try {
            write(0);
            return true;
        } catch (const OraError &e) {
            if (!spaceRanOut(e))
                throw;
            return false;
        }
    };
    if (whole() || (pass.makeRoom && pass.makeRoom() && whole()))
        return;
    for (int64_t most = kUndoPieceRecords;;) {
        int log = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        try {
            if (write(most))
                return;
        } catch (const OraError &e) {
            if (!spaceRanOut(e) || most == 1)
                throw;
            most = std::max<int64_t>(1, most / 8);
        }
    }
}

std::string undoRange(const std::string &id, const std::string &txn)
{
    const std::string slot = "FROM main.\"vn$txnslot\" WHERE txn = " + txn + ")";
    return id + " BETWEEN coalesce((SELECT slot << " + std::to_string(kUndoSlotShift) + " " + slot +
           ", -9223372036854775808) AND coalesce((SELECT (slot << " + std::to_string(kUndoSlotShift) + ") + " +
           std::to_string((int64_t(1) << kUndoSlotShift) - 1) + " " + slot + ", 9223372036854775807)";
}

namespace {

const char *const kHeldRecordColumns = "seq, tab, rid, kind, img, id";

// The tables of `tables` as a list of SQL literals.
std::string heldTableList(const std::map<std::string, OraError> &tables)
{
    std::string list;
    for (const auto &[table, error] : tables)
        list += (list.empty() ? "" : ", ") + sqlString(table);
    return list;
}

// Tables an earlier recovery held, tried again one by one (a build that
// knows what the write lacked writes them back); the rows written back.
int retryHeldTables(sqlite3 *db)
{
    std::vector<std::string> tables;
    runUndoSql(
        db, "SELECT tab FROM main.\"vn$held\"", [](sqlite3_stmt *) {},
        [&](sqlite3_stmt *st) { tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))); });
    int restored = 0;
    for (const std::string &table : tables) {
        int rows = 0;
        try {
            Db(db).exec("BEGIN IMMEDIATE");
            {
                QuietTriggers quiet(db);
                eachUndo(db,
                         std::string("SELECT ") + kHeldRecordColumns + " FROM main.\"vn$held_undo\" WHERE tab = " +
                             sqlString(table) + " ORDER BY id DESC",
                         {}, [&](const UndoRecord &r) {
                             applyUndo(db, "main", r.table, r.row, r.kind, r.image);
                             ++rows;
                         });
            }
            runUndoSql(db, "DELETE FROM main.\"vn$held_undo\" WHERE tab = ?1",
                       [&](sqlite3_stmt *st) { sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT); });
            runUndoSql(db, "DELETE FROM main.\"vn$held\" WHERE tab = ?1",
                       [&](sqlite3_stmt *st) { sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT); });
            Db(db).exec("COMMIT");
            restored += rows;
        } catch (const OraError &) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    return restored;
}

std::string heldObject(const std::string &table)
{
    const auto [owner, name] = oracleName(table);
    return owner + "." + name;
}

} // namespace

int recoverUndo(sqlite3 *db, std::vector<HeldUndo> *heldOut)
{
    bool any = false;
    try {
        runUndoSql(
            db, "SELECT 1 FROM \"vn$undo\" LIMIT 1", [](sqlite3_stmt *) {}, [&](sqlite3_stmt *) { any = true; });
    } catch (const OraError &) {
        return 0; // a database made before undo records
    }
    // No snapshot outlives the processes: what they kept goes with them.
    sqlite3_exec(db, "DELETE FROM \"vn$snapshots\"; DELETE FROM \"vn$history\"", nullptr, nullptr, nullptr);
    registerUndoFunctions(db);
    int restored = 0;
    try {
        restored = retryHeldTables(db);
    } catch (const OraError &) {
        // a file without the held tables: nothing was held
    }
    if (!any) {
        // Table locks alone leave no records, only their entries.
        sqlite3_exec(db, "DELETE FROM \"vn$txnlock\"; DELETE FROM \"vn$txnslot\"", nullptr, nullptr, nullptr);
        return restored;
    }
    // Newest first, read as they are written back: a transaction of a
    // million rows needs no list of them. A record's id orders each
    // transaction's records. A table whose write fails is left out of the
    // next try, until one goes through.
    std::map<std::string, OraError> held;
    for (;;) {
        const int before = restored;
        std::string failing; // the table of the record being written back
        UndoPass pass;
        pass.begin = [&] { Db(db).exec("BEGIN IMMEDIATE"); };
        pass.apply = [&](const UndoRecord &r) {
            failing = r.table;
            applyUndo(db, "main", r.table, r.row, r.kind, r.image);
            failing.clear();
            ++restored;
        };
        pass.last = [&] {
            if (!held.empty()) {
                const std::string list = heldTableList(held);
                runUndoSql(db,
                           "INSERT OR REPLACE INTO \"vn$held_undo\"(id, txn, seq, tab, rid, kind, img) SELECT id, txn, "
                           "seq, tab, rid, kind, img FROM \"vn$undo\" WHERE tab IN (" + list + ")",
                           [](sqlite3_stmt *) {});
                const std::string since = formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
                for (const auto &[table, error] : held)
                    runUndoSql(db, "INSERT OR REPLACE INTO \"vn$held\"(tab, error, since) VALUES (?1, ?2, ?3)",
                               [&](sqlite3_stmt *st) {
                                   const std::string text =
                                       error.message + (error.detail.empty() ? "" : "\n" + error.detail);
                                   sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, since.c_str(), -1, SQLITE_TRANSIENT);
                               });
            }
            {
                UndoPagesKept kept(db);
                runUndoSql(db, "DELETE FROM \"vn$undo\"", [](sqlite3_stmt *) {});
            }
            runUndoSql(db, "DELETE FROM \"vn$txntab\"", [](sqlite3_stmt *) {});
            runUndoSql(db, "DELETE FROM \"vn$txnslot\"", [](sqlite3_stmt *) {});
            runUndoSql(db, "DELETE FROM \"vn$txnwait\"", [](sqlite3_stmt *) {});
            runUndoSql(db, "DELETE FROM \"vn$txnlock\"", [](sqlite3_stmt *) {});
        };
        try {
            undoNewestFirst(db, held.empty() ? "1" : "tab NOT IN (" + heldTableList(held) + ")", {}, pass);
            break;
        } catch (const OraError &e) {
            if (failing.empty() || spaceRanOut(e))
                throw;
            held.emplace(failing, e);
            restored = before;
        }
    }
    if (heldOut)
        for (const auto &[table, error] : held)
            heldOut->push_back({heldObject(table), error});
    return restored;
}

std::optional<OraError> heldTableError(sqlite3 *db, const std::string &owner, const std::string &name)
{
    bool held = false;
    try {
        runUndoSql(
            db, "SELECT 1 FROM main.\"vn$held\" WHERE tab = ?1",
            [&](sqlite3_stmt *st) {
                const std::string table = storeName(owner, name);
                sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            },
            [&](sqlite3_stmt *) { held = true; });
    } catch (const OraError &) {
        return std::nullopt; // a file without the table holds nothing
    }
    if (!held)
        return std::nullopt;
    return OraError(600, "ORA-00600: internal error code, arguments: [vnsim-undo], [" + owner + "." + name + "]");
}

} // namespace vnsim
