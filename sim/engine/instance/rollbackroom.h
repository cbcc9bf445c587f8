#pragma once
// Room on the disk for the rollbacks of a process's open transactions.
//
// Oracle's rollback needs no new space: the undo a change needs is taken as
// the change is made, and a statement that cannot get it fails then. Here a
// rollback writes the rows back through SQLite's log ("-wal"), which takes
// its space again only once no reader keeps an older snapshot of it: while
// one does (a query another session or process left open), the log grows by
// every page the rollback writes. So each process keeps a file of its own
// beside the database ("<file>-room.<process number>") at least as large as
// the log pages its open transactions' writes took, which is as many as
// their rollbacks write. A write the disk has no such room for fails before
// it commits, as short of undo space (it needs no room to be undone then);
// a rollback the disk refuses gives the file's room back to the disk and
// writes again (undo.h, undoNewestFirst). The file keeps a step past what
// open transactions need, so that small transactions cost no system call.
#include <cstdint>
#include <mutex>
#include <string>

namespace vnsim {

class RollbackRoom {
public:
    RollbackRoom() = default;
    ~RollbackRoom();
    RollbackRoom(const RollbackRoom &) = delete;
    RollbackRoom &operator=(const RollbackRoom &) = delete;

    // The process's file (made at the first need); empty: a database of
    // the memory VFS, which keeps none.
    void open(const std::string &path, int pageBytes);
    bool keeps() const { return !path_.empty(); }
    // The room `pages` pages written to the log take again when a rollback
    // writes them back (with a margin for the pages the tree splits anew).
    int64_t bytesFor(int64_t pages) const;
    // Keeps `bytes` more for an open transaction; false when the disk
    // refuses them (then nothing more is kept).
    bool take(int64_t bytes);
    // A transaction ended: what it kept is no longer needed.
    void giveBack(int64_t bytes);
    // All the room kept goes back to the disk, for a rollback that found
    // none; false when none was kept.
    bool release();
    // The room the file holds now (for tests).
    int64_t held() const;

private:
    mutable std::mutex mu_;
    std::string path_;
    int frameBytes_ = 4096 + 24;
    int fd_ = -1;
    int64_t wanted_ = 0; // what the open transactions need
    int64_t held_ = 0;   // what the file holds
};

// The room files of processes of the database `file` that are gone:
// removed, their room given back to the disk.
void removeLeftRoom(const std::string &file);

} // namespace vnsim
