#pragma once
// "<file>.lck" beside a database file: what each process holds there is a
// byte locked by one of its open file descriptions, which the kernel lets go
// when the descriptor closes or the process dies. Three ranges:
// - the process's number (its transactions' high half) while it lives;
// - each SID it has given a session, so that SIDs are unique among the
//   processes of one database as among the sessions of one instance;
// - each job it runs (Oracle's JQ lock), so that no two processes run one
//   job and a job whose process died is known to be free.
// (The file is also flock()ed whole for the recovery at open; flock and
// these byte locks do not meet.)

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>

namespace vnsim::lockfile {

constexpr off_t kProcessFrom = 1, kProcessTo = off_t(1) << 31;
constexpr off_t kSidBase = off_t(1) << 32;
// Job numbers are BINARY_INTEGERs: negative ones stay above the SIDs.
constexpr off_t kJobBase = off_t(1) << 40;

// Opens "<database file>.lck" (made when missing); -1 when it cannot.
int open(const std::string &databaseFile);
// Locks the byte at `at` for the descriptor's open file description; false
// when another one holds it.
bool tryLock(int fd, off_t at);
void unlock(int fd, off_t at);
// Whether some open file description (this process's too) holds `at`;
// false when there is no such file.
bool held(const std::string &databaseFile, off_t at);
// The bytes in [from, to) some open file description holds.
std::set<off_t> heldIn(const std::string &databaseFile, off_t from, off_t to);

} // namespace vnsim::lockfile
