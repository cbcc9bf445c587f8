#pragma once
// Writes of the database the disk refused, as the server's errors.
#include "engine/engine.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vnsim
{

// The VFS database files are opened through: the system's own, noting on
// the calling thread each write the disk refuses (its file, where, and the
// system's error number), which SQLite's result codes do not carry.
const char *fileVfs();

// For tests of a full file system without one: while on, every write of
// this process past a file's end (through fileVfs) fails as the system's
// does when no space is left (ENOSPC).
void refuseFileGrowth(bool on);
// Whether the database `file` and its log may each grow by `bytes` now: the
// file system has room for both, and neither passes the process's file
// size limit.
bool roomToGrow(const std::string &file, int64_t bytes);

class RollbackRoom;
// While it lives, the commit of a write its thread makes first keeps room
// on the disk for the write's rollback (rollbackroom.h), as many log pages
// as the write wrote; the disk refusing them refuses the commit (SQLITE_FULL,
// refused() then true), which publishes nothing of the write.
class RollbackRoomForCommit {
public:
    explicit RollbackRoomForCommit(RollbackRoom &room);
    ~RollbackRoomForCommit();
    RollbackRoomForCommit(const RollbackRoomForCommit &) = delete;
    RollbackRoomForCommit &operator=(const RollbackRoomForCommit &) = delete;
    int keep(int64_t frames); // the log's own call, at the commit's last frame
    int64_t taken() const { return taken_; }
    bool refused() const { return refused_; }

private:
    RollbackRoom &room_;
    int64_t taken_ = 0;
    bool refused_ = false;
};

// A write SQLite could not make because the disk refused it.
struct RefusedWrite {
    int err = 0;      // the system's error number (ENOSPC: no space left)
    std::string file; // empty: not known
    int64_t offset = -1;
    // A file of the connection's own that goes when it closes (a sort's,
    // a temporary table's, a statement's journal), in the temporary
    // folder rather than beside the database.
    bool temporary = false;
};
// What a failing SQLite call's result rc (extended or primary) says of the
// disk: a refused write (space ran out, or another write error), or nothing
// for any other failure.
std::optional<RefusedWrite> refusedWrite(sqlite3 *db, int rc);
// The server's error for a refused write of the database: ORA-19502 naming
// the file and block, then the file I/O error and the system's reason,
// lines of one message.
constexpr int kDiskWriteError = 19502;
OraError diskWriteError(sqlite3 *db, const RefusedWrite &w);
// The same error led by `first` (an unable-to-extend error) in its place.
OraError diskWriteErrorAs(const OraError &first, const OraError &write);

// The server's error for a failing SQLite call that the files caused, each
// naming its file: a write the disk refused (ORA-19502, or for a temporary
// file ORA-01652 in `tempTablespace`: the temporary folder's disk is the
// one to free), a page that is not one (ORA-01578, from the page last read
// on this thread), a read that failed (ORA-01115), a file that cannot be
// written (ORA-01114) or opened (ORA-01157); nothing for other failures.
std::optional<OraError> fileError(sqlite3 *db, int rc, const std::string &tempTablespace = "TEMP");
// The Oracle error a function of the failing statement raised, SQLite's
// message for it (a check of the file's format, instance/fileformat.h);
// nothing for any other failure.
std::optional<OraError> raisedError(sqlite3 *db);
// The number a file of the database goes by in these errors ("ORA-01110:
// data file 1: ..."): the database 1, its sequences 2.
int dataFileNumber(const std::string &file);
// The system's text for an error number, in the server's words whatever
// the process's locale ("Linux-x86_64 Error: 28: No space left on device").
std::string systemReason(int err);

} // namespace vnsim
