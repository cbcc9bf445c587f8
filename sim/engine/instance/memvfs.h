#pragma once
// A SQLite VFS whose files live in this process's memory: the databases of
// throw-away instances, with their WAL and its index, so that their sessions
// keep the concurrency of a database on disk (readers never wait, queries
// keep their snapshot) without a file being made. Temporary files of the
// connections opened through it stay in memory too.

struct sqlite3_vfs;

namespace vnsim {

// The VFS's name for sqlite3_open_v2, registered on first use.
const char *memoryVfs();

// The parts of a VFS of ours that are the system's (loading libraries,
// randomness, sleeping, the clock): the system's default VFS answers them.
void forwardSystemParts(sqlite3_vfs &v);

} // namespace vnsim
