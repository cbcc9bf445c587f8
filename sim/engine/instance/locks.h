#pragma once
// The database's lock table: transactions, the rows and tables they hold,
// and the sessions waiting for them. It lives in memory, beside the undo
// records the transactions keep in the database file: a lock only matters
// while its process runs, an undo record must survive the process.

#include "engine/engine.h"
#include "engine/instance/rowset.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vnsim {

// Table lock modes as V$LOCK numbers them.
enum LockMode { LockNone = 0, LockRowShare = 2, LockRowExclusive = 3, LockShare = 4,
                LockShareRowExclusive = 5, LockExclusive = 6 };

// Whether a table lock in mode `held` lets another transaction take `wanted`.
bool tableModesCompatible(int held, int wanted);
// The mode a transaction holding `held` has after asking for `wanted`: a
// stronger mode covers a weaker one, S and RX together make SRX; -1 when
// `held` already covers `wanted`.
int tableModeWith(int held, int wanted);

struct LockWait {
    int waitMs = -1;       // -1 waits until the holder ends
    int timeoutCode = 54;  // 54 (NOWAIT) or 30006 (WAIT n)
    const std::atomic<bool> *cancel = nullptr;
};

// What V$LOCK, V$SESSION and the blocker views show.
struct LockRow {
    int sid = 0;
    std::string type;    // "TX" or "TM"
    int64_t id1 = 0, id2 = 0;
    int lmode = 0, request = 0;
    bool block = false;  // another session waits for it
    int64_t ctime = 0;   // seconds held or waited
    // TX: the transaction whose lock it is (held or waited for); TM: the
    // holding or waiting transaction (its high half names the process,
    // whose table locks are its own).
    uint64_t txn = 0;
};
struct SessionWait {
    int sid = 0;
    int64_t objectId = -1, row = -1; // the row waited for
    int blockingSid = 0; // 0 when the holder is another process's
    uint64_t txn = 0;    // the waiting transaction
    uint64_t holder = 0; // the transaction waited for (0 for a table)
};
struct LockedObject {
    int sid = 0;
    int64_t objectId = 0;
    int mode = 0;
    int64_t usn = 0, slot = 0, sqn = 0;
};

// Rows of one table numbered row to last, taken one after another.
struct RowRun {
    std::string table;
    int64_t row = 0, last = 0;
};

class LockManager {
public:
    // Transaction numbers start above base (unique among processes).
    void setBase(uint64_t base) { next_ = base; }
    // A transaction starts with its first change or lock.
    uint64_t begin(int sid);
    // Commit, rollback or kill: every lock goes and the waiters wake.
    void end(uint64_t txn);
    bool active(uint64_t txn) const;

    // The row for txn: 0 when it holds it now (newly is set when it did not
    // before), else the transaction holding it.
    uint64_t tryRow(uint64_t txn, const std::string &table, int64_t objectId, int64_t row, bool *newly);
    // tryRow for a row txn has just inserted: rows numbered in a run are
    // held as one span, not one entry each.
    uint64_t tryInsertedRow(uint64_t txn, const std::string &table, int64_t row, bool *newly);
    void releaseRows(uint64_t txn, const std::vector<std::pair<std::string, int64_t>> &rows);
    // Rows row..last of each run, newest first.
    void releaseRows(uint64_t txn, const std::vector<RowRun> &runs);
    bool holdsRow(uint64_t txn, const std::string &table, int64_t row) const;
    // The transaction holding the row, 0 for none.
    uint64_t rowHolder(const std::string &table, int64_t row) const;

    // Waits until `holder` ends or is orphaned. ORA-00060 when the wait
    // would close a cycle of waiters, ORA-01013 on cancel, ORA-00028 when
    // txn was killed, the timeout code when the wait runs out.
    void waitFor(uint64_t txn, uint64_t holder, int64_t objectId, int64_t row, const LockWait &w);

    // A transaction whose session ended without taking its work back (the
    // disk refused the rollback's writes): it keeps its locks, and a waiter
    // takes it back from its records. claimOrphan gives it to one waiter
    // at a time; orphan again when that waiter could not.
    void orphan(uint64_t txn);
    bool orphaned(uint64_t txn) const;
    bool claimOrphan(uint64_t txn);
    // Those not yet taken back: any session of the process takes them back
    // between its calls, so that waiters of other processes and DDL need
    // not wait for a waiter of this one. anyOrphans costs one read.
    std::vector<uint64_t> orphans() const;
    bool anyOrphans() const { return orphanCount_.load(std::memory_order_relaxed) > 0; }
    // A wait for another process's transaction, which the waiter watches in
    // the file: shown in the views as a wait of this table's until it ends.
    void beginForeignWait(uint64_t txn, uint64_t holder, int64_t objectId, int64_t row);
    void endForeignWait(uint64_t txn);

    // Table locks: waits as waitFor does while another transaction holds an
    // incompatible mode. Returns the mode held before (LockNone for none), or
    // -1 without change when txn holds mode or more.
    int lockTable(uint64_t txn, const std::string &table, int64_t objectId, int mode, const LockWait &w);
    // Back to a mode held before (LockNone lets the table go), waking waiters.
    void restoreTable(uint64_t txn, const std::string &table, int mode);
    // The transactions other than txn holding any lock on the table.
    bool tableBusy(uint64_t txn, const std::string &table) const;
    // `to` holds the table in the mode `from` holds it (both until one
    // ends): the mode, or LockNone when `from` holds none.
    int adoptTable(uint64_t from, uint64_t to, const std::string &table);

    // Tables whose rows a transaction changed and has not committed: other
    // sessions read those rows from the undo records. The epoch moves
    // whenever a transaction first changes a table.
    void markChanged(uint64_t txn, const std::string &table);
    std::vector<std::string> changedByOthers(uint64_t txn) const;
    uint64_t changeEpoch() const { return epoch_.load(); }

    // A transaction its session suspended for an autonomous one (0: none
    // any more): it waits for that one to end, which a wait of the
    // autonomous transaction for it could never see (ORA-00060).
    void suspend(uint64_t txn, uint64_t autonomous);

    // ALTER SYSTEM KILL SESSION: the session's transaction, 0 if none; its
    // waits end with ORA-00028.
    uint64_t kill(int sid);
    bool killed(uint64_t txn) const;

    std::vector<LockRow> lockRows() const;
    std::vector<SessionWait> waits() const;
    std::vector<LockedObject> lockedObjects() const;
    // Undo segment, slot and sequence of a transaction as V$LOCK's ID1/ID2 show them.
    static int64_t usn(uint64_t txn) { return int64_t(1 + txn % 10); }
    static int64_t slot(uint64_t txn) { return int64_t((txn / 10) % 48); }
    static int64_t sqn(uint64_t txn) { return int64_t(1000 + (txn & 0xffffffff)); }

private:
    struct Txn {
        int sid = 0;
        int64_t started = 0;
        bool killed = false;
        bool orphaned = false;
        std::set<std::string> rowTables;  // tables where it holds rows in held_
        std::set<std::string> spanTables; // tables where it holds spans
        size_t spans = 0;
        std::map<std::string, std::pair<int64_t, int>> tables; // table -> object id, mode
        std::set<std::string> changed;
        // What it waits for: a transaction (row) or a table.
        uint64_t waitTxn = 0;
        uint64_t suspendedFor = 0; // the autonomous transaction its session runs
        std::string waitTable;
        int waitMode = 0;
        int64_t waitObject = -1, waitRow = -1;
        int64_t waitSince = 0;
    };
    bool closesCycle(uint64_t txn, uint64_t holder) const;
    std::vector<uint64_t> tableBlockers(uint64_t txn, const std::string &table, int mode) const;
    void waitLoop(std::unique_lock<std::mutex> &lk, uint64_t txn, const LockWait &w,
                  const std::function<bool()> &free);

    mutable std::mutex mu_;
    std::condition_variable cv_;
    uint64_t next_ = 0;
    std::map<uint64_t, Txn> txns_;
    // The rows each transaction holds, by table: a set of row numbers each,
    // a few bytes a row however many rows a statement locks.
    struct Holding {
        uint64_t txn = 0;
        RowSet rows;
    };
    std::map<std::string, std::vector<Holding>, std::less<>> held_;
    // The holder of a row in held_ (0 for none); mine: txn's holding of the
    // table, if it has one.
    uint64_t heldBy(uint64_t txn, const std::string &table, int64_t row, Holding **mine = nullptr);
    uint64_t heldBy(const std::string &table, int64_t row) const;
    // txn's row taken out of held_; false when it did not hold it there.
    bool releaseHeld(uint64_t txn, const std::string &table, int64_t row);
    // Runs of inserted rows, by table and first row: last row, holder.
    struct Span {
        int64_t last = 0;
        uint64_t txn = 0;
    };
    std::map<std::string, std::map<int64_t, Span>, std::less<>> spans_;
    // The holder of a row inside a span (0 for none), with the span.
    uint64_t spanHolder(const std::string &table, int64_t row) const;
    // Takes row out of txn's span holding it; false when none does.
    bool releaseSpanRow(uint64_t txn, const std::string &table, int64_t row);
    std::atomic<uint64_t> epoch_{0};
    std::atomic<int> orphanCount_{0};
};

// Undo records: the row as it was before a transaction's change, kept in
// "vn$undo" (tables of the database file) until the transaction ends, so
// that other sessions read the committed row, a rollback restores it, and a
// process that dies leaves no uncommitted change behind (the next process
// to open the database alone restores them). kind: 'I' the row was
// inserted (no image), 'U' updated, 'D' deleted, 'P' a pack of updated
// rows (undo.h).
// With them "vn$txntab" (the tables each open transaction changed),
// "vn$txnwait" (which transaction waits for which) and "vn$txnlock" (the
// table locks a transaction took by LOCK TABLE or SELECT FOR UPDATE, in
// the mode it holds), shared by the processes.
void ensureUndoTable(sqlite3 *db);
void registerUndoFunctions(sqlite3 *db); // vn_img(image, column)
void appendImageValue(std::string &image, sqlite3_value *v);
// A varint of images (7 bits a byte, low first): written at p, the bytes
// it took; read from p[at], at moved past it, false when the bytes end first.
size_t putImageVarint(unsigned char *p, uint64_t v);
bool getImageVarint(const unsigned char *p, size_t size, size_t &at, uint64_t &v);
// Inside a pre-update hook: the row about to change or go, as an image.
void appendPreupdateImage(std::string &image, sqlite3 *db);
// A part of an image: the columns an update changed, each its number (a
// varint) and its value before, in column order. Put over the row as the
// update left it, it gives the row whole as it was.
// Inside a pre-update hook of an update: the columns of `changed` (bit
// min(i, 63) for column i, as preupdateChangedColumns gives them), as a part.
void appendPreupdatePart(std::string &part, sqlite3 *db, uint64_t changed);
// Inside a pre-update hook of an update: the columns it changes, column i
// as bit min(i, 63).
uint64_t preupdateChangedColumns(sqlite3 *db);
// The part of a whole image that holds the columns of `changed` (as
// preupdateChangedColumns gives them).
void appendImagePart(std::string &part, const char *image, size_t size, uint64_t changed);
// The whole image `base` with the part's columns put over it; false when
// either is cut short.
bool overlayImagePart(std::string &out, const char *base, size_t baseSize, const char *part, size_t partSize);
// The SQLite columns of a table in their order ("vn$rid" first).
std::vector<std::string> tableColumns(sqlite3 *db, const std::string &schema, const std::string &table);
void applyUndo(sqlite3 *db, const std::string &schema, const std::string &table, int64_t row, char kind,
               const std::string &image);
// Held while undo puts rows back: no trigger of the database's schema acts.
// The rows were checked and fired for when they were first written, and an
// image on the way back may be one no statement left (a row before its
// BEFORE trigger filled it); a dead session's recovery has no session to
// fire for at all. The connection's temporary triggers still note.
class QuietTriggers {
public:
    explicit QuietTriggers(sqlite3 *db);
    ~QuietTriggers();
    QuietTriggers(const QuietTriggers &) = delete;
    QuietTriggers &operator=(const QuietTriggers &) = delete;

private:
    sqlite3 *db_;
    int was_ = 1;
};
// Records leave their pages as they are while they go, rather than zeroed:
// the build of SQLite we use zeroes whatever is deleted, which writes every
// page of a large transaction's records once more to empty them. The old
// images they held are no secret from the file: the server keeps its undo
// past the commit too. Other deletes of the connection zero as before.
class UndoPagesKept {
public:
    explicit UndoPagesKept(sqlite3 *db);
    ~UndoPagesKept();
    UndoPagesKept(const UndoPagesKept &) = delete;
    UndoPagesKept &operator=(const UndoPagesKept &) = delete;

private:
    sqlite3 *db_;
    int was_ = -1;
};
// Restores every change left by transactions of ended processes; the count.
// A table whose changes cannot be written back (the write fails on it) is
// held, as Oracle marks the one segment its recovery cannot finish rather
// than the database: its records move to "vn$held_undo", the table to
// "vn$held" with the error, the rest recovers. Each recovery first tries
// the held tables again; DROP TABLE ends a hold. `held` hears of the
// tables held by this recovery.
struct HeldUndo {
    std::string object; // OWNER.NAME
    OraError error;
};
int recoverUndo(sqlite3 *db, std::vector<HeldUndo> *held = nullptr);
// What every statement on a held table fails with; nothing for a table not
// held.
std::optional<OraError> heldTableError(sqlite3 *db, const std::string &owner, const std::string &name);

} // namespace vnsim
