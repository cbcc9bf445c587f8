#pragma once
// Implementation classes shared by the engine's source files.

#include "engine/engine.h"
#include "engine/instance/diskwrites.h"
#include "engine/instance/jobqueue.h"
#include "engine/instance/peers.h"
#include "engine/instance/rollbackroom.h"
#include "engine/catalog/segment_space.h"
#include "engine/instance/locks.h"
#include "engine/sql/sql.h"
#include "engine/types/values.h"

#include <sqlite3.h>

#include <atomic>
#include <deque>
#include "engine/types/text.h"

#include <functional>
#include <map>
#include <mutex>

namespace vnsim {

class SystemState;
class InstanceImpl;

// Every SQL function a statement of the connection may reach, those the
// schema's indexes, checks and virtual columns call among them, answering
// as `host`: any connection that may write a table has them all (a
// session's, the recovery's, a tool's).
void registerConnectionFunctions(sqlite3 *db, FnHost *host);
// The instance as those functions see it on a connection of no session.
std::unique_ptr<FnHost> instanceFunctionHost(InstanceImpl &inst);
// While it lives, stored functions the instance's connections call run in
// one session of SYS rather than one each.
class StoredCallerKept {
public:
    explicit StoredCallerKept(InstanceImpl &inst);
    ~StoredCallerKept();
    StoredCallerKept(const StoredCallerKept &) = delete;
    StoredCallerKept &operator=(const StoredCallerKept &) = delete;

private:
    InstanceImpl &inst_;
};

// Runs SQLite statements and turns failures into Oracle errors.
class Db {
public:
    explicit Db(sqlite3 *db) : db_(db) {}
    sqlite3 *handle() const { return db_; }
    void exec(const std::string &sql);
    // One callback per row; binds are Values (?1 .. ?n).
    void query(const std::string &sql, const std::vector<Value> &binds,
               const std::function<void(sqlite3_stmt *)> &row);
    std::vector<std::vector<std::string>> rows(const std::string &sql,
                                               const std::vector<std::string> &params = {});

private:
    sqlite3 *db_;
};

class InstanceImpl : public Instance, public std::enable_shared_from_this<InstanceImpl> {
public:
    InstanceImpl(std::string alias, std::string file, const std::string &profile,
                 const std::string &seed);
    ~InstanceImpl() override;

    std::string alias() const override { return alias_; }
    const Profile &profile() const override { return profile_; }
    void setProfile(const std::string &name) override;
    std::string banner() const override;
    void setBanner(const std::string &banner) override;
    void exec(const std::string &user, const std::string &sql) override;
    void setAccountState(const std::string &user, const std::string &state, int days) override;
    void mapExternalUser(const std::string &osUser, const std::string &user) override;
    void setLockWait(int ms) override
    {
        lockWaitMs_ = ms;
        rowWaitLimited_ = true;
    }
    void setCommitOnSessionEnd(bool commit) override { commitOnEnd_ = commit; }
    void setRowLocking(bool on) override { rowLocking_ = on; }
    bool rowLocking() const { return rowLocking_; }
    LockManager &locks() { return locks_; }
    void addFault(const std::string &kind, const std::string &match, int code, int count,
                  int delayMs) override;
    void clearFaults() override;
    std::vector<JournalEntry> journal(uint64_t since, int sid) const override;
    void clearJournal() override;
    void record(int sid, const std::string &kind, const std::string &text, int code,
                uint64_t rows = 0) override;
    // record for a text whose passwords are masked already.
    void recordMasked(int sid, const std::string &kind, std::string text, int code, uint64_t rows);

    // For sessions.
    const std::string &file() const { return file_; }
    // A database of the memory VFS: no other process can open it.
    bool inMemory() const { return memory_; }
    // This process's number among those that opened the file: the high half
    // of its transaction numbers.
    int64_t txnBase() const { return txnBase_; }
    // Holds this process's byte of "<file>.lck" from its first transaction
    // or session on; whether another process's is held (it lives).
    void markAlive();
    bool processAlive(int64_t base) const;
    // The numbers of the other processes that have the database open now.
    std::vector<int64_t> otherProcesses() const;
    // A connection to the database. Its first statement reads the whole
    // schema (SQLite parses every table's definition), so connections whose
    // user is done are kept and handed out again: closeConnection takes
    // back one of openConnection, closeSessionConnection a session's.
    sqlite3 *openConnection();
    void closeConnection(sqlite3 *db);
    sqlite3 *openSessionConnection();
    void closeSessionConnection(sqlite3 *db);
    int lockWaitMs() const { return lockWaitMs_; }
    // Row locking waits without limit unless a limit was set.
    bool rowWaitLimited() const { return rowWaitLimited_; }
    bool commitOnEnd() const { return commitOnEnd_; }
    void checkFault(const std::string &kind, const std::string &text);
    // A SID no session of this or another process of the database has
    // (each held as a byte of "<file>.lck" until releaseSid).
    int allocateSid();
    void releaseSid(int sid);
    // Bumped by every DDL: prepared statements parse again when it moved.
    uint64_t ddlGeneration() const { return ddlGeneration_; }
    void bumpDdlGeneration() { ++ddlGeneration_; }
    // Bumped by every commit that changed data: an open query whose snapshot
    // is older must not lend it to the session's next statement.
    uint64_t commitGeneration() const { return commitGeneration_; }
    // What the growth of the tables' segments is known to need.
    SegmentBook &segments() { return segments_; }
    void bumpCommitGeneration() { ++commitGeneration_; }
    std::string externalUser(const std::string &osUser);
    Decimal nextval(const std::string &owner, const std::string &name);
    void createSequence(const std::string &owner, const std::string &name, const Decimal &start,
                        const Decimal &incr, const Decimal &minv, const Decimal &maxv, bool cycle,
                        int cache = 20, bool order = false);
    void dropSequence(const std::string &owner, const std::string &name);
    // Every sequence for the dictionary: owner, name, min, max, increment,
    // cycle (0/1), cache size, last number (the first value not yet cached).
    std::vector<std::vector<std::string>> sequenceRows();
    // value, start, incr, minv, maxv, cycle, cache, ord of one sequence; empty when it is missing.
    std::vector<std::string> sequenceSettings(const std::string &owner, const std::string &name);
    void alterSequence(const std::string &owner, const std::string &name, const Decimal &incr,
                       const Decimal &minv, const Decimal &maxv, bool cycle, int cache, bool order);
    void renameSequence(const std::string &owner, const std::string &from, const std::string &to);
    void setTemporary() { temporary_ = true; }
    void initialise(); // seeds a new database
    // DBMS_JOB's queue runner and its settings.
    JobQueue &jobs() { return jobs_; }
    // The other processes of the database (peers.h).
    PeerLink &peers() { return peers_; }
    // The SYS objects of the profile's release that come and go with it
    // (the 10g plan table); txn/logon.cpp.
    void ensureReleaseObjects();
    // Parameters, redo logs and memory structures (sysstate.h).
    SystemState &system();
    // The database's change number now, read apart from any session's
    // snapshot (scn.cpp).
    int64_t currentScn();
    // When this process started the instance: 'YYYY-MM-DD HH24:MI:SS'.
    const std::string &startupTime() const { return startupTime_; }
    // The database's time zone, its clock's (types/datetime.h), kept in
    // the file: the zone of the process that created it, or for a file
    // made before the zone was kept, of the first process to open it since.
    const TimeZone &timeZone() const { return timeZone_; }
    // The instance as SQL functions see it on openConnection's connections.
    FnHost &functionHost() { return *functionHost_; }
    // The room this process keeps on the disk for its rollbacks.
    RollbackRoom &rollbackRoom() { return rollbackRoom_; }

private:
    void seed(const std::string &kind);
    // Writes back what a crash left uncommitted, when no other process
    // has a transaction open in the file.
    void recoverAtOpen();
    // The sequences' file beside the database, opened and checked.
    void openSequences();
    int64_t takeProcessNumber(sqlite3 *db);

    std::string alias_, file_;
    std::string startupTime_;
    TimeZone timeZone_;
    bool memory_ = false;
    Profile profile_;
    std::string banner_;
    std::atomic<int> lockWaitMs_{10000};
    std::atomic<bool> commitOnEnd_{true};
    std::atomic<bool> rowLocking_{true};
    std::atomic<bool> rowWaitLimited_{false};
    LockManager locks_;
    SegmentBook segments_;
    std::unique_ptr<FnHost> functionHost_;
    RollbackRoom rollbackRoom_;
    int lockFile_ = -1; // shared while the database is open; exclusive to recover
    int64_t txnBase_ = 0;
    int aliveFile_ = -1; // "<file>.lck" with this process's byte and its SIDs locked
    bool aliveMarked_ = false;
    int lockFd(); // aliveFile_, opened on first use
    // SIDs 1-8 belong to the background processes V$SESSION lists.
    std::atomic<int> nextSid_{8};
    std::atomic<uint64_t> ddlGeneration_{0};
    std::atomic<uint64_t> commitGeneration_{0};
    mutable std::mutex mu_;
    std::deque<JournalEntry> journal_;
    uint64_t journalSeq_ = 0;
    struct Fault {
        std::string kind, match;
        int code, count, delayMs;
    };
    std::vector<Fault> faults_;
    std::map<std::string, std::string> extUsers_;
    sqlite3 *seqDb_ = nullptr;
    bool temporary_ = false;
    bool fresh_ = false;
    std::string upgradeNote_; // for the alert log, once the instance stands
    // Set once the catalogue stands: connections opened from then on watch it.
    std::atomic<bool> catalogueWatched_{false};
    std::string seedKind_;
    std::once_flag systemOnce_;
    // Connections kept for reuse: plain ones, and sessions' (which carry
    // a session's functions until the next session registers its own).
    std::mutex poolMu_;
    std::vector<sqlite3 *> plainPool_, sessionPool_;
    sqlite3 *takePooled(std::vector<sqlite3 *> &pool);
    void keepOrClose(std::vector<sqlite3 *> &pool, sqlite3 *db);
    std::unique_ptr<SystemState> system_;
    // Last, so that their threads stop before anything they use goes.
    JobQueue jobs_{*this};
    PeerLink peers_{*this};
};

// A session of `user` without logon (fixtures, seeding).
std::unique_ptr<Session> internalSession(std::shared_ptr<InstanceImpl> instance,
                                         const std::string &user);

std::string maskPasswords(const std::string &sql);
std::string passwordHash(const std::string &salt, const std::string &password);

} // namespace vnsim
