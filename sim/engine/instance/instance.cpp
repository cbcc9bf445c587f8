#include "engine/instance/instance.h"
#include "engine/instance/fileformat.h"
#include "engine/instance/scn.h"
#include "engine/instance/activity.h"
#include "engine/instance/lockfile.h"
#include "engine/instance/memvfs.h"
#include "engine/instance/sysstate.h"
#include "engine/demo/demo.h"
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/segment_space.h"
#include "engine/plsql/storedcode.h"
#include "engine/types/datetime.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/sha2.h>

namespace vnsim {

namespace fs = std::filesystem;

// ---- Db

void Db::exec(const std::string &sql)
{
    char *err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string m = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (m.rfind("ORA-", 0) == 0)
            throw OraError(std::atoi(m.c_str() + 4), m);
        if (rc == SQLITE_INTERRUPT)
            throw oraError(1013);
        if (auto e = fileError(db_, rc))
            throw *e;
        OraError e = oraError(3001);
        e.detail = m;
        throw e;
    }
}

void Db::query(const std::string &sql, const std::vector<Value> &binds,
               const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        OraError e = oraError(3001);
        e.detail = sqlite3_errmsg(db_);
        throw e;
    }
    for (size_t i = 0; i < binds.size(); ++i)
        bindValue(st, int(i + 1), binds[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    if (rc != SQLITE_DONE)
        if (auto e = raisedError(db_)) {
            sqlite3_finalize(st);
            throw *e;
        }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (auto e = fileError(db_, rc))
            throw *e;
        OraError e = oraError(3001);
        e.detail = sqlite3_errmsg(db_);
        throw e;
    }
}

std::vector<std::vector<std::string>> Db::rows(const std::string &sql,
                                               const std::vector<std::string> &params)
{
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-catalogue]");
        e.detail = sqlite3_errmsg(db_);
        throw e;
    }
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char *v = sqlite3_column_text(st, c);
            r.push_back(v ? reinterpret_cast<const char *>(v) : "");
        }
        out.push_back(std::move(r));
    }
    std::string err = sqlite3_errmsg(db_);
    std::optional<OraError> raised = rc != SQLITE_DONE ? raisedError(db_) : std::nullopt;
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (raised)
            throw *raised;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw oraError(4021, {"catalogue"});
        if (auto e = fileError(db_, rc))
            throw *e;
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-catalogue]");
        e.detail = err;
        throw e;
    }
    return out;
}

namespace {
// SQLite counts every allocation under one lock of the whole process, a
// lock taken twice for each row a write sees; nothing here reads the
// counts. The setting holds only if made before SQLite's first use in the
// process, hence at load rather than when the first instance opens (the
// program may have opened other files by then); later it changes nothing.
const bool kUncountedAllocations = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
} // namespace

// ---- profiles

namespace {

struct KnownProfile {
    const char *release;
    const char *banner;
};

const KnownProfile kProfiles[] = {
    {"7.1.6.0.0", "Oracle7 Server Release 7.1.6.0.0 - Production Release"},
    {"7.2.3.0.0", "Oracle7 Server Release 7.2.3.0.0 - Production Release"},
    {"7.3.4.0.0", "Oracle7 Server Release 7.3.4.0.0 - Production"},
    {"8.0.6.0.0", "Oracle8 Enterprise Edition Release 8.0.6.0.0 - Production"},
    {"8.1.6.0.0", "Oracle8i Enterprise Edition Release 8.1.6.0.0 - Production"},
    {"8.1.7.4.0", "Oracle8i Enterprise Edition Release 8.1.7.4.0 - Production"},
    {"9.0.1.0.0", "Oracle9i Enterprise Edition Release 9.0.1.0.0 - Production"},
    {"9.2.0.1.0", "Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production"},
    {"9.2.0.4.0", "Oracle9i Enterprise Edition Release 9.2.0.4.0 - Production"},
    {"10.2.0.4.0", "Oracle Database 10g Enterprise Edition Release 10.2.0.4.0 - Production"},
    {"11.1.0.6.0", "Oracle Database 11g Enterprise Edition Release 11.1.0.6.0 - Production"},
    {"11.1.0.7.0", "Oracle Database 11g Enterprise Edition Release 11.1.0.7.0 - Production"},
};

std::mutex openInstancesMutex;
std::map<std::string, std::shared_ptr<InstanceImpl>> &openInstances()
{
    static std::map<std::string, std::shared_ptr<InstanceImpl>> r;
    return r;
}

std::string aliasKey(const std::string &alias)
{
    std::string a;
    for (char c : alias)
        if (c != ' ')
            a += char(tolower(static_cast<unsigned char>(c)));
    return a.empty() ? "default" : a;
}

bool validAlias(const std::string &key)
{
    if (key.empty() || key.size() > 64 || key[0] == '.')
        return false;
    for (char c : key)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

OraError unknownAlias()
{
    return oraError(12154);
}

// The error of a database that is not whole: its creation was cut short,
// or the file is not one of ours. Removing it lets the next start build it.
OraError incompleteDatabase(const std::string &file)
{
    OraError e = oraError(1122, {"1"});
    e.extraRecords.push_back(oraError(1110, {"1", file}).message);
    e.detail = "the database was not completely created";
    return e;
}

// Folders made for databases are the owner's alone, whatever the umask:
// the databases hold saved work and password hashes. Folders that exist
// are left as they are.
void makePrivateFolders(const std::string &dir)
{
    fs::path sofar;
    for (const fs::path &part : fs::path(dir)) {
        sofar /= part;
        if (::mkdir(sofar.c_str(), 0700) == 0)
            ::chmod(sofar.c_str(), 0700);
    }
}

// A new file readable and writable by its owner only. SQLite gives the
// -wal and -shm files the mode of their database.
void createPrivateFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw OraError(1034, "ORA-01034: ORACLE not available");
    ::fchmod(fd, 0600);
    ::close(fd);
}

// A database file that is missing or empty is still to be created.
bool notCreated(const std::string &file)
{
    std::error_code ec;
    return !fs::exists(file, ec) || fs::file_size(file, ec) == 0;
}

// What a database keeps beside its file: the log and the log's index, a
// rollback journal, its sequences' file and theirs.
const char *const kCompanions[] = {"-wal", "-shm", "-journal", ".seq", ".seq-journal", ".seq-wal", ".seq-shm"};

void removeDatabaseFiles(const std::string &file)
{
    std::error_code ec;
    for (const char *suffix : kCompanions)
        fs::remove(file + suffix, ec);
    fs::remove(file, ec);
    fs::remove(file + ".lck", ec);
}

// Whether some process still has the database `file` open, though its name
// may no longer lead there: SQLite holds a read lock on byte 128 of the
// log's index for as long as a connection of the process uses the log, and
// a process of ours holds its byte of "<file>.lck" from its first session.
bool openElsewhere(const std::string &file)
{
    if (!lockfile::heldIn(file, lockfile::kProcessFrom, lockfile::kProcessTo).empty())
        return true;
    const int fd = ::open((file + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 128;
    fl.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// The database file was removed or emptied while processes still work on
// it: a new database there would share their log.
OraError fileGoneUnderOthers(const std::string &file)
{
    std::error_code ec;
    const bool missing = !fs::exists(file, ec);
    OraError e = oraError(1157, {"1"});
    e.message += "\n" + oraError(1110, {"1", file}).message + "\n" +
                 (missing ? oraError(27037).message + "\nLinux-x86_64 Error: 2: No such file or directory"
                          : oraError(27047).message);
    e.detail = "the database file was removed or emptied while another process still has it open";
    return e;
}

// Moves what an earlier database of the name left beside its file (a log
// whose frames SQLite would lay over the new file, the log's index, its
// sequences) out of the way, each under "<name>.<time>.old"; what was moved,
// as lines for the alert log.
std::string setAsideLeftovers(const std::string &file)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string moved;
    std::error_code ec;
    for (const char *suffix : kCompanions) {
        const std::string from = file + suffix;
        if (!fs::exists(from, ec))
            continue;
        std::string to = from + "." + stamp + ".old";
        for (int n = 2; fs::exists(to, ec); ++n)
            to = from + "." + stamp + "-" + std::to_string(n) + ".old";
        fs::rename(from, to); // a failure ends the creation: nothing is laid over it
        moved += "  " + from + " -> " + to + "\n";
    }
    if (moved.empty())
        return moved;
    return "Database file " + file + " was missing or empty; the files an earlier database left beside "
           "it were set aside before a new one was created:\n" + moved;
}

// A file of the database the process cannot open as it must: the start
// names it, with the system's reason.
OraError cannotOpen(const std::string &file, const std::string &path, int err)
{
    const std::string number = std::to_string(dataFileNumber(file));
    OraError e = oraError(1157, {number});
    e.message += "\n" + oraError(1110, {number, path}).message + "\n" + oraError(27041).message + "\n" +
                 systemReason(err);
    return e;
}

// A database whose files this process cannot write (read-only files, a
// read-only mount) is not opened, as Oracle's start refuses one: every
// change would fail on them, and its log could not even be made.
void refuseUnwritable(const std::string &file)
{
    for (const char *suffix : {"", "-wal", "-shm", ".seq"}) {
        const std::string path = file + suffix;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        else if (errno != ENOENT)
            throw cannotOpen(suffix == std::string(".seq") ? path : file, path, errno);
    }
    const fs::path dir = fs::path(file).parent_path();
    if (::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
        throw cannotOpen(file, file + "-wal", errno);
}

// Holds the folder while one process creates a database in it, so that two
// first starts at once build it once. The lock goes with the process.
class FolderLock {
public:
    explicit FolderLock(const std::string &dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
};

// Creates the database `file` where a crash leaves nothing: it is built
// beside its place and moves there only when complete. A process killed
// on the way leaves no database, and the next start builds it again. What
// an earlier database left beside the file is set aside first, or, while a
// process still works on that database, nothing is made. Returns the alert
// log's note of what was set aside (empty: nothing).
std::string createAside(const std::string &key, const std::string &file, const std::string &profile,
                        const std::string &seed)
{
    const std::string dir = fs::path(file).parent_path().string();
    FolderLock lock(dir.empty() ? std::string(".") : dir);
    if (!notCreated(file))
        return {}; // another process made it while this one waited
    if (openElsewhere(file))
        throw fileGoneUnderOthers(file);
    std::string setAside;
    try {
        setAside = setAsideLeftovers(file);
    } catch (const fs::filesystem_error &e) {
        OraError err(1034, "ORA-01034: ORACLE not available");
        err.detail = e.what();
        throw err;
    }
    const std::string aside = file + ".new";
    removeDatabaseFiles(aside); // what a killed creation left
    try {
        auto inst = std::make_shared<InstanceImpl>(key, aside, profile, seed);
        inst->initialise();
        inst.reset();
        // The seeding's transactions marked the file as in use; it ends
        // here with no transaction open, and the mark stays behind.
        std::error_code gone;
        fs::remove(aside + ".lck", gone);
        // Everything into the file itself, so that it moves alone.
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(aside.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            throw OraError(1034, "ORA-01034: ORACLE not available");
        // The database's move is what completes the creation: its sequences
        // are in place first.
        fs::rename(aside + ".seq", file + ".seq");
        fs::rename(aside, file);
    } catch (const fs::filesystem_error &e) {
        removeDatabaseFiles(aside);
        OraError err(1034, "ORA-01034: ORACLE not available");
        err.detail = e.what();
        throw err;
    } catch (...) {
        removeDatabaseFiles(aside);
        throw;
    }
    int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return setAside;
}

// Where `legacy` stands in the name of an index or trigger made for it
// ("vn$mlog$SCOTT.emp$I"): whole, or between a prefix's ':' or '$' and the
// end or a '$'; npos when it does not.
size_t namedAfter(const std::string &name, const std::string &legacy)
{
    for (size_t at = name.find(legacy); at != std::string::npos; at = name.find(legacy, at + 1)) {
        const size_t end = at + legacy.size();
        if ((at == 0 || name[at - 1] == ':' || name[at - 1] == '$') &&
            (end == name.size() || name[end] == '$'))
            return at;
    }
    return std::string::npos;
}

// Databases written before the store kept names apart by case named the
// table "emp" of SCOTT "SCOTT.emp", as Oracle writes it. Such tables, the
// indexes and triggers named after them and their undo records take their
// store names once, when the file is opened.
void migrateStoreNames(sqlite3 *db)
{
    Db d(db);
    std::vector<std::pair<std::string, std::string>> renamed; // legacy name, store name
    auto add = [&](const std::vector<std::string> &r) {
        if (needsStoreEncoding(r[0]) || needsStoreEncoding(r[1]))
            renamed.emplace_back(r[0] + "." + r[1], storeName(r[0], r[1]));
    };
    for (const auto &r : d.rows("SELECT owner, name FROM \"vn$objects\" WHERE type IN ('TABLE', 'INDEX')"))
        add(r);
    for (const auto &r : d.rows("SELECT owner, name FROM \"vn$constraints\""))
        add(r);
    if (renamed.empty())
        return;
    auto named = [&](const char *type, const std::string &name) {
        return !d.rows("SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2", {type, name}).empty();
    };
    d.exec("BEGIN IMMEDIATE");
    try {
        for (const auto &[legacy, fresh] : renamed)
            if (named("table", legacy)) {
                d.exec("ALTER TABLE " + quoteIdent(legacy) + " RENAME TO " + quoteIdent(fresh));
                d.rows("UPDATE \"vn$undo\" SET tab = ?2 WHERE tab = ?1", {legacy, fresh});
            }
        for (const auto &r : d.rows("SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', "
                                    "'trigger') AND sql IS NOT NULL")) {
            std::string name = r[1];
            for (const auto &[legacy, fresh] : renamed)
                if (size_t at = namedAfter(name, legacy); at != std::string::npos)
                    name.replace(at, legacy.size(), fresh);
            const size_t at = r[2].find(quoteIdent(r[1]));
            if (name == r[1] || at == std::string::npos)
                continue;
            std::string sql = r[2];
            sql.replace(at, quoteIdent(r[1]).size(), quoteIdent(name));
            d.exec("DROP " + std::string(r[0] == "index" ? "INDEX " : "TRIGGER ") + quoteIdent(r[1]));
            d.exec(sql);
            d.rows("UPDATE \"vn$constraints\" SET key_index = ?2 WHERE key_index = ?1", {r[1], name});
        }
        d.exec("COMMIT");
    } catch (...) {
        d.exec("ROLLBACK");
        throw;
    }
}

} // namespace

Profile::Profile(std::string releaseText, std::string bannerLine)
    : release(std::move(releaseText)), banner(std::move(bannerLine))
{
    int a = 0, b = 0, c = 0;
    std::sscanf(release.c_str(), "%d.%d.%d", &a, &b, &c);
    version_ = a * 10000 + b * 100 + c;
}

Profile profileFor(const std::string &name)
{
    for (const KnownProfile &k : kProfiles) {
        std::string r = k.release;
        if (r == name || r.rfind(name + ".", 0) == 0)
            return {k.release, k.banner};
    }
    throw OraError(3001, "ORA-03001: unimplemented feature (profile " + name + ")");
}

std::string Instance::folder()
{
    std::string dir;
    if (const char *d = std::getenv("VARNOLT_SIM_DIR"); d && *d)
        dir = d;
    else if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = std::string(x) + "/varnolt/sim";
    else if (const char *h = std::getenv("HOME"); h && *h)
        dir = std::string(h) + "/.local/share/varnolt/sim";
    else
        dir = "/tmp/varnolt-sim";
    makePrivateFolders(dir);
    return dir;
}

std::shared_ptr<Instance> Instance::open(const std::string &alias)
{
    std::string key = aliasKey(alias);
    std::lock_guard<std::mutex> lock(openInstancesMutex);
    auto it = openInstances().find(key);
    if (it != openInstances().end())
        return it->second;
    if (!validAlias(key))
        throw unknownAlias();
    std::string file = folder() + "/" + key + ".db";
    std::string setAside;
    if (notCreated(file)) {
        if (key != "default" && key != demoAlias())
            throw unknownAlias();
        // The default and the demo database are created on first use.
        setAside = createAside(key, file, "", key == demoAlias() ? "demo" : "standard");
    }
    // An existing file keeps the profile stored in it.
    auto inst = std::make_shared<InstanceImpl>(key, file, "", "standard");
    inst->initialise();
    if (!setAside.empty())
        appendAlert(*inst, setAside);
    openInstances()[key] = inst;
    return inst;
}

std::shared_ptr<Instance> Instance::create(const std::string &alias, const std::string &profile,
                                           const std::string &file, const std::string &seed)
{
    std::string key = aliasKey(alias);
    if (!validAlias(key))
        throw unknownAlias();
    std::string path = file;
    if (path.empty())
        path = folder() + "/" + key + ".db";
    else if (path == ":memory:") {
        // A name in the memory VFS, never a file.
        static std::atomic<int> counter{0};
        path = ":memory:" + std::to_string(++counter) + ".db";
    }
    profileFor(profile);
    // A throw-away database is made in place: nothing opens it again.
    std::string setAside;
    if (file != ":memory:" && notCreated(path))
        setAside = createAside(key, path, profile, seed);
    auto inst = std::make_shared<InstanceImpl>(key, path, profile, seed);
    inst->initialise();
    if (!setAside.empty())
        appendAlert(*inst, setAside);
    if (file == ":memory:")
        inst->setTemporary();
    std::lock_guard<std::mutex> lock(openInstancesMutex);
    openInstances()[key] = inst;
    return inst;
}

void Instance::closeAll()
{
    std::lock_guard<std::mutex> lock(openInstancesMutex);
    openInstances().clear();
}

// ---- instance

InstanceImpl::InstanceImpl(std::string alias, std::string file, const std::string &profile,
                           const std::string &seedKind)
    : alias_(std::move(alias)), file_(std::move(file)), memory_(file_.rfind(":memory:", 0) == 0)
{
    // Objects the recycle bin gave up for space are gone: statements parse again.
    segments_.onPurge([this] { bumpDdlGeneration(); });
    bool fresh = memory_ || notCreated(file_);
    if (!memory_ && !fresh)
        refuseUnwritable(file_);
    if (fresh && !memory_)
        createPrivateFile(file_);
    if (!memory_ && !fs::exists(file_ + ".seq"))
        createPrivateFile(file_ + ".seq");
    openSequences();
    functionHost_ = instanceFunctionHost(*this);
    sqlite3 *db = openConnection();
    Db d(db);
    if (!fresh) {
        // A database whose creation did not finish is refused, never used
        // as if it were whole.
        std::vector<std::vector<std::string>> state;
        try {
            state = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'state'");
        } catch (const OraError &) {
            sqlite3_close(db);
            throw incompleteDatabase(file_);
        }
        if (!state.empty() && state[0][0] != "complete") {
            sqlite3_close(db);
            throw incompleteDatabase(file_);
        }
        // Before anything is written: a file this build cannot keep.
        try {
            refuseFileOfNewerFormat(db, file_);
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    d.exec("PRAGMA journal_mode=WAL");
    if (fresh) {
        d.exec("BEGIN IMMEDIATE");
        d.exec(R"(
            CREATE TABLE "vn$meta"(key TEXT PRIMARY KEY, value TEXT);
            CREATE TABLE "vn$objects"(object_id INTEGER PRIMARY KEY, owner TEXT, name TEXT,
                type TEXT, created TEXT, target_owner TEXT, target_name TEXT, view_text TEXT,
                table_name TEXT);
            CREATE TABLE "vn$columns"(owner TEXT, table_name TEXT, column_id INTEGER, name TEXT,
                type INTEGER, size INTEGER, prec INTEGER, scale INTEGER, char_used INTEGER,
                char_length INTEGER, nullable INTEGER, default_sql TEXT, default_text TEXT,
                type_text TEXT);
            CREATE TABLE "vn$constraints"(owner TEXT, name TEXT, table_owner TEXT,
                table_name TEXT, type TEXT, columns TEXT, r_owner TEXT, r_name TEXT,
                condition TEXT, delete_rule TEXT);
            CREATE TABLE "vn$users"(user_id INTEGER PRIMARY KEY, name TEXT UNIQUE, salt TEXT,
                hash TEXT, hash_upper TEXT, status TEXT, grace_days INTEGER, sysdba INTEGER,
                sysoper INTEGER, external INTEGER, created TEXT, is_role INTEGER);
            CREATE TABLE "vn$grants"(grantee TEXT, privilege TEXT, admin INTEGER,
                PRIMARY KEY(grantee, privilege));
            CREATE TABLE "vn$objgrants"(owner TEXT, name TEXT, grantee TEXT, privilege TEXT,
                grantor TEXT);
            INSERT INTO "vn$objects"(object_id, owner, name, type) VALUES (51000, 'SYS', '_', 'NONE');
            INSERT INTO "vn$meta" VALUES ('state', 'creating');
        )");
        sqlite3_stmt *st;
        sqlite3_prepare_v2(db, "INSERT INTO \"vn$meta\" VALUES ('profile', ?1)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, profileFor(profile.empty() ? "10.2.0.4.0" : profile).release.c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        d.exec("COMMIT");
    }
    auto meta = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'profile'");
    profile_ = profileFor(meta.empty() ? (profile.empty() ? "10.2.0.4.0" : profile) : meta[0][0]);
    if (!fresh && profile != profile_.release && !profile.empty()) {
        // Re-opening under another profile is allowed: gating happens at parse.
        profile_ = profileFor(profile);
    }
    ensureDictionarySchema(db);
    ensureCodeCatalogue(db);
    watchCodeSignatures(db);
    ensureStorageSchema(db);
    watchDroppedSegments(db);
    catalogueWatched_ = true;
    ensureUndoTable(db);
    ensureScnTable(db, fresh);
    // The store names are looked for once per file, not at every opening:
    // that reads every table's record.
    const bool storeNamesKept = !d.rows("SELECT 1 FROM \"vn$meta\" WHERE key = 'store_names'").empty();
    if (!fresh && !storeNamesKept)
        migrateStoreNames(db);
    try {
        if (!storeNamesKept)
            d.exec("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('store_names', 'kept')");
        // Once the catalogue stands as this build keeps it: its steps may
        // fill what it added.
        const std::string upgraded = upgradeFileFormat(db);
        if (!fresh)
            upgradeNote_ = upgraded;
        txnBase_ = takeProcessNumber(db);
        if (!memory_) {
            removeLeftRoom(file_);
            const auto page = d.rows("PRAGMA main.page_size");
            rollbackRoom_.open(file_ + "-room." + std::to_string(txnBase_),
                               page.empty() ? 0 : std::atoi(page[0][0].c_str()));
        }
        // The database's zone is kept with it. A file made before that takes
        // the process's, written once: the one write an opening may make,
        // and one that may fail (a full disk) to be made by the next.
        auto zone = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'time_zone'");
        if (zone.empty()) {
            const std::string own = timeZoneText(processTimeZone());
            try {
                d.rows("INSERT OR IGNORE INTO \"vn$meta\" VALUES ('time_zone', ?1)", {own});
                zone = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'time_zone'");
            } catch (const OraError &) {
                // no room to keep it: the next opening does
            }
            if (zone.empty())
                zone = {{own}};
        }
        try {
            timeZone_ = parseTimeZone(zone[0][0]);
        } catch (const OraError &) {
            // A region this machine's zone database lacks.
            timeZone_ = processTimeZone();
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    locks_.setBase(uint64_t(txnBase_) << 32);
    setProcessDatabaseZone(timeZone_);
    const DatabaseZoneScope clock(&timeZone_);
    startupTime_ = catalogNow();
    // Kept for the next use: a new connection reads the whole schema again.
    closeConnection(db);
    if (const char *rows = std::getenv("VARNOLT_SIM_ROW_LOCKS"))
        rowLocking_ = std::string(rows) != "0";
    fresh_ = fresh;
    seedKind_ = seedKind;
}

void InstanceImpl::recoverAtOpen()
{
    // Uncommitted changes of row-level locking are in the file with their
    // undo records: the first process to open it after a crash restores
    // them. A process whose sessions lock rows holds "<file>.lck" shared
    // (txn/rowlocks.cpp), so its transactions are never taken for a crash's.
    // It runs once the instance stands: an index may call a stored
    // function, which runs in a session.
    sqlite3 *db = openConnection();
    try {
        if (Db(db).rows("SELECT 1 FROM \"vn$undo\" UNION ALL SELECT 1 FROM \"vn$txnlock\" UNION ALL SELECT 1 FROM "
                        "\"vn$snapshots\" UNION ALL SELECT 1 FROM \"vn$held_undo\" LIMIT 1")
                .empty()) {
            closeConnection(db);
            return;
        }
    } catch (...) {
        closeConnection(db);
        throw;
    }
    lockFile_ = ::open((file_ + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile_ >= 0 && ::flock(lockFile_, LOCK_EX | LOCK_NB) == 0) {
        try {
            const StoredCallerKept caller(*this);
            std::vector<HeldUndo> held;
            recoverUndo(db, &held);
            for (const HeldUndo &h : held)
                appendAlert(*this, "Transaction recovery could not write back the changes of table " + h.object +
                                       "; the table is out of use until it is dropped:\n" + h.error.message +
                                       (h.error.detail.empty() ? std::string() : "\n" + h.error.detail) + "\n");
        } catch (...) {
            ::close(lockFile_);
            lockFile_ = -1;
            sqlite3_close(db);
            throw;
        }
    }
    if (lockFile_ >= 0)
        ::close(lockFile_);
    lockFile_ = -1;
    closeConnection(db);
}

void InstanceImpl::openSequences()
{
    const std::string file = file_ + ".seq";
    const int rc = sqlite3_open_v2(file.c_str(), &seqDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                   SQLITE_OPEN_FULLMUTEX, memory_ ? memoryVfs() : fileVfs());
    try {
        if (rc != SQLITE_OK)
            throw fileError(seqDb_, rc).value_or(OraError(1034, "ORA-01034: ORACLE not available"));
        sqlite3_busy_timeout(seqDb_, 10000);
        Db(seqDb_).exec("CREATE TABLE IF NOT EXISTS seqs(owner TEXT, name TEXT, value TEXT, start TEXT,"
                        " incr TEXT, minv TEXT, maxv TEXT, cycle INTEGER, PRIMARY KEY(owner, name))");
        // Files made before CACHE and ORDER were kept get the defaults.
        for (const char *col : {"cache INTEGER DEFAULT 20", "ord INTEGER DEFAULT 0"}) {
            std::string name(col, std::strchr(col, ' '));
            if (Db(seqDb_).rows("SELECT 1 FROM pragma_table_info('seqs') WHERE name = ?1", {name}).empty())
                Db(seqDb_).exec(std::string("ALTER TABLE seqs ADD COLUMN ") + col);
        }
    } catch (OraError &e) {
        sqlite3_close(seqDb_);
        seqDb_ = nullptr;
        // A file that is not one of sequences is told as a damaged header,
        // as the database file's own is; it is left as it is.
        if (e.code == 1578) {
            const std::string detail = e.detail;
            e = oraError(1122, {"2"});
            e.message += "\n" + oraError(1110, {"2", file}).message + "\n" + oraError(1210).message;
            e.detail = detail;
        }
        throw;
    }
}

void InstanceImpl::initialise()
{
    const DatabaseZoneScope clock(&timeZone_);
    if (!upgradeNote_.empty())
        appendAlert(*this, std::exchange(upgradeNote_, {}));
    if (!fresh_)
        recoverAtOpen();
    if (fresh_) {
        fresh_ = false;
        seed(seedKind_);
        // The catalogue roles need the seeded DBA role.
        sqlite3 *db = openConnection();
        try {
            ensureDictionarySchema(db);
            Db(db).exec("UPDATE \"vn$meta\" SET value = 'complete' WHERE key = 'state'");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    } else if (alias_ == demoAlias()) {
        ensureDemoOsAccount(*this);
    }
    ensureReleaseObjects();
}

InstanceImpl::~InstanceImpl()
{
    // No other process asks this one anything from here on.
    peers_.stop();
    for (sqlite3 *db : plainPool_)
        sqlite3_close_v2(db);
    for (sqlite3 *db : sessionPool_)
        sqlite3_close_v2(db);
    dictInstanceClosed(this);
    if (seqDb_)
        sqlite3_close(seqDb_);
    if (lockFile_ >= 0)
        ::close(lockFile_);
    if (aliveFile_ >= 0)
        ::close(aliveFile_);
    if (memory_) {
        // The last connection is gone: what the memory VFS keeps goes too.
        sqlite3_vfs *vfs = sqlite3_vfs_find(memoryVfs());
        for (const char *suffix : {"", "-wal", ".seq", ".seq-journal", ".seq-wal"})
            vfs->xDelete(vfs, (file_ + suffix).c_str(), 0);
    }
}

int64_t InstanceImpl::takeProcessNumber(sqlite3 *db)
{
    // Transaction numbers of processes sharing the file never meet: their
    // high half is a number of the process's own, whose byte of
    // "<file>.lck" it holds while it lives. It takes the lowest that no
    // living process holds and that no transaction left in the file (of a
    // process that died) carries; taking it writes nothing, so that a
    // process opens a database on a full disk as Oracle's logon needs no
    // room.
    if (memory_)
        return 1;
    std::set<int64_t> left;
    Db(db).query("SELECT txn >> 32 FROM \"vn$txnslot\" UNION SELECT txn >> 32 FROM \"vn$txntab\" UNION SELECT "
                 "txn >> 32 FROM \"vn$txnlock\" UNION SELECT txn >> 32 FROM \"vn$txnwait\" UNION SELECT holder >> 32 "
                 "FROM \"vn$txnwait\" UNION SELECT txn >> 32 FROM \"vn$snapshots\"",
                 {}, [&](sqlite3_stmt *st) { left.insert(sqlite3_column_int64(st, 0)); });
    const int fd = lockFd();
    if (fd < 0)
        throw cannotOpen(file_, file_ + ".lck", errno);
    std::lock_guard<std::mutex> lock(mu_);
    for (int64_t n = lockfile::kProcessFrom; n < lockfile::kProcessTo; ++n)
        if (!left.count(n) && lockfile::tryLock(fd, off_t(n))) {
            aliveMarked_ = true;
            return n;
        }
    throw OraError(1034, "ORA-01034: ORACLE not available");
}

int InstanceImpl::lockFd()
{
    std::lock_guard<std::mutex> lock(mu_);
    if (aliveFile_ < 0 && !memory_)
        aliveFile_ = lockfile::open(file_);
    return aliveFile_;
}

void InstanceImpl::markAlive()
{
    if (memory_)
        return;
    const int fd = lockFd();
    std::lock_guard<std::mutex> lock(mu_);
    if (aliveMarked_ || fd < 0)
        return;
    // A lock of the open file description: it goes when the process ends,
    // and closing another descriptor of the file does not take it.
    aliveMarked_ = lockfile::tryLock(fd, off_t(txnBase_));
}

bool InstanceImpl::processAlive(int64_t base) const
{
    if (::access((file_ + ".lck").c_str(), F_OK) != 0)
        return true; // no telling: wait on
    return lockfile::held(file_, off_t(base));
}

std::vector<int64_t> InstanceImpl::otherProcesses() const
{
    std::vector<int64_t> out;
    if (memory_)
        return out;
    for (off_t at : lockfile::heldIn(file_, lockfile::kProcessFrom, lockfile::kProcessTo))
        if (int64_t(at) != txnBase_)
            out.push_back(int64_t(at));
    return out;
}

int InstanceImpl::allocateSid()
{
    const int fd = memory_ ? -1 : lockFd();
    for (;;) {
        const int sid = ++nextSid_;
        // A SID another process of the database gave is passed over.
        if (fd < 0 || lockfile::tryLock(fd, lockfile::kSidBase + sid))
            return sid;
    }
}

void InstanceImpl::releaseSid(int sid)
{
    if (memory_)
        return;
    int fd;
    {
        std::lock_guard<std::mutex> lock(mu_);
        fd = aliveFile_;
    }
    if (fd >= 0)
        lockfile::unlock(fd, lockfile::kSidBase + sid);
}

sqlite3 *InstanceImpl::openConnection()
{
    if (sqlite3 *kept = takePooled(plainPool_))
        return kept;
    sqlite3 *db = nullptr;
    // A connection serves one session, whose calls come one at a time (a
    // cancel from another thread only sets a flag), so it needs no mutex of
    // its own; the fetch path calls into it for every column.
    // The file is there before the first connection: one that finds it gone
    // (removed under a running process) must not make an empty one there.
    const int rc = sqlite3_open_v2(file_.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (memory_ ? SQLITE_OPEN_CREATE : 0),
                                   memory_ ? memoryVfs() : fileVfs());
    if (rc != SQLITE_OK) {
        OraError e = fileError(db, rc).value_or(OraError(1034, "ORA-01034: ORACLE not available"));
        sqlite3_close(db);
        throw e;
    }
    sqlite3_busy_timeout(db, 5000);
    // Room for the schema table of some ten thousand tables: each CREATE or
    // DROP reads it through, which with SQLite's 2 MB default comes from
    // the file again each time once a schema outgrows that.
    // A log that grew while a reader kept an old snapshot is cut back to
    // what one checkpoint's worth of writes needs when it starts again,
    // rather than keep its largest size for good.
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA cache_size=-8192; PRAGMA journal_size_limit=4194304", nullptr,
                 nullptr, nullptr);
    registerStoreName(db);
    registerConnectionFunctions(db, functionHost_.get());
    try {
        if (catalogueWatched_) {
            watchCodeSignatures(db);
            watchDroppedSegments(db);
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

sqlite3 *InstanceImpl::takePooled(std::vector<sqlite3 *> &pool)
{
    std::lock_guard<std::mutex> lock(poolMu_);
    if (pool.empty())
        return nullptr;
    sqlite3 *db = pool.back();
    pool.pop_back();
    return db;
}

void InstanceImpl::keepOrClose(std::vector<sqlite3 *> &pool, sqlite3 *db)
{
    // Kept only with nothing of its last user left: no statement (one still
    // open closes the connection when it is finalized), no transaction.
    if (sqlite3_get_autocommit(db) && !sqlite3_next_stmt(db, nullptr)) {
        std::lock_guard<std::mutex> lock(poolMu_);
        // Enough for the sessions one client opens at a time.
        if (pool.size() < 8) {
            pool.push_back(db);
            return;
        }
    }
    sqlite3_close_v2(db);
}

void InstanceImpl::closeConnection(sqlite3 *db)
{
    if (db)
        keepOrClose(plainPool_, db);
}

sqlite3 *InstanceImpl::openSessionConnection()
{
    sqlite3 *db = takePooled(sessionPool_);
    return db ? db : openConnection();
}

void InstanceImpl::closeSessionConnection(sqlite3 *db)
{
    if (!db)
        return;
    // Nothing of the ended session may act: its hooks go, the settings a
    // DDL changes for its span are as a new connection has them, and a
    // connection holding temporary tables (a session's own rows) is closed
    // with them.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_preupdate_hook(db, nullptr, nullptr);
    sqlite3_update_hook(db, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db, 1000); // SQLite's own hook again, not the session's
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA ignore_check_constraints=OFF; PRAGMA writable_schema=OFF",
                 nullptr, nullptr, nullptr);
    bool temporaries = true;
    sqlite3_stmt *st = nullptr;
    // The connection's own watch of the catalogue (watchCodeSignatures)
    // is no session's.
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM temp.sqlite_master WHERE substr(name, 1, 9) <> 'vn$watch:' LIMIT 1", -1,
                           &st, nullptr) == SQLITE_OK)
        temporaries = sqlite3_step(st) != SQLITE_DONE;
    sqlite3_finalize(st);
    if (temporaries) {
        sqlite3_close_v2(db);
        return;
    }
    keepOrClose(sessionPool_, db);
}

void InstanceImpl::setProfile(const std::string &name)
{
    Profile p = profileFor(name);
    {
        std::lock_guard<std::mutex> lock(mu_);
        profile_ = p;
        banner_.clear();
    }
    ensureReleaseObjects();
}

std::string InstanceImpl::banner() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return banner_.empty() ? profile_.banner : banner_;
}

void InstanceImpl::setBanner(const std::string &b)
{
    std::lock_guard<std::mutex> lock(mu_);
    banner_ = b;
}

void InstanceImpl::mapExternalUser(const std::string &osUser, const std::string &user)
{
    std::lock_guard<std::mutex> lock(mu_);
    extUsers_[osUser] = upperAscii(user);
}

std::string InstanceImpl::externalUser(const std::string &osUser)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = extUsers_.find(osUser);
    if (it != extUsers_.end())
        return it->second;
    return "OPS$" + upperAscii(osUser);
}

void InstanceImpl::addFault(const std::string &kind, const std::string &match, int code, int count,
                            int delayMs)
{
    std::lock_guard<std::mutex> lock(mu_);
    faults_.push_back({kind, upperAscii(match), code, count, delayMs});
}

void InstanceImpl::clearFaults()
{
    std::lock_guard<std::mutex> lock(mu_);
    faults_.clear();
}

void InstanceImpl::checkFault(const std::string &kind, const std::string &text)
{
    int delay = 0, code = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (faults_.empty())
            return;
        std::string up = upperAscii(text);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->kind != "any" && it->kind != kind)
                continue;
            if (!it->match.empty() && up.find(it->match) == std::string::npos)
                continue;
            delay = it->delayMs;
            code = it->code;
            if (--it->count <= 0)
                faults_.erase(it);
            break;
        }
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (code == 28002)
        return;
    if (code)
        throw oraError(code, {"7"});
}

std::vector<Instance::JournalEntry> InstanceImpl::journal(uint64_t since, int sid) const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<JournalEntry> out;
    for (const JournalEntry &e : journal_)
        if (e.seq > since && (sid <= 0 || e.sid == sid))
            out.push_back(e);
    return out;
}

void InstanceImpl::clearJournal()
{
    std::lock_guard<std::mutex> lock(mu_);
    journal_.clear();
}

void InstanceImpl::record(int sid, const std::string &kind, const std::string &text, int code,
                          uint64_t rows)
{
    recordMasked(sid, kind, maskPasswords(text), code, rows);
}

void InstanceImpl::recordMasked(int sid, const std::string &kind, std::string text, int code, uint64_t rows)
{
    std::lock_guard<std::mutex> lock(mu_);
    JournalEntry e;
    e.seq = ++journalSeq_;
    e.sid = sid;
    e.kind = kind;
    e.text = std::move(text);
    e.code = code;
    e.rows = rows;
    journal_.push_back(std::move(e));
    while (journal_.size() > 20000)
        journal_.pop_front();
}

namespace {

// The statement as the journal's masking sees it: blanks, comments, words,
// "quoted" names, 'literals' and single other characters. Unterminated
// quotes and comments run to the end of the text.
struct Piece {
    enum Kind { Blank, Comment, Word, Quoted, Literal, Other } kind;
    size_t at, len;
};

bool wordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// The end of the literal whose opening quote is at `q`: '' is a quote
// inside; q'[...]' (and q'x...x') ends at the closing delimiter.
size_t literalEnd(const std::string &s, size_t q, bool qQuote)
{
    if (qQuote && q + 1 < s.size()) {
        char open = s[q + 1];
        char close = open == '[' ? ']' : open == '{' ? '}' : open == '(' ? ')' : open == '<' ? '>' : open;
        for (size_t i = q + 2; i + 1 < s.size(); ++i)
            if (s[i] == close && s[i + 1] == '\'')
                return i + 2;
        return s.size();
    }
    for (size_t i = q + 1; i < s.size(); ++i)
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'')
                ++i;
            else
                return i + 1;
        }
    return s.size();
}

std::vector<Piece> statementPieces(const std::string &s)
{
    std::vector<Piece> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t e = i + 1;
        Piece::Kind kind = Piece::Other;
        if (c <= ' ') {
            while (e < s.size() && static_cast<unsigned char>(s[e]) <= ' ')
                ++e;
            kind = Piece::Blank;
        } else if (s.compare(i, 2, "--") == 0) {
            e = s.find('\n', i);
            e = e == std::string::npos ? s.size() : e;
            kind = Piece::Comment;
        } else if (s.compare(i, 2, "/*") == 0) {
            e = s.find("*/", i + 2);
            e = e == std::string::npos ? s.size() : e + 2;
            kind = Piece::Comment;
        } else if (c == '"') {
            e = s.find('"', i + 1);
            e = e == std::string::npos ? s.size() : e + 1;
            kind = Piece::Quoted;
        } else if (c == '\'') {
            e = literalEnd(s, i, false);
            kind = Piece::Literal;
        } else if (wordByte(c)) {
            while (e < s.size() && wordByte(static_cast<unsigned char>(s[e])))
                ++e;
            kind = Piece::Word;
            // N'...', Q'...' and NQ'...' are literals with a prefix.
            std::string w = upperAscii(s.substr(i, e - i));
            if (e < s.size() && s[e] == '\'' && (w == "N" || w == "Q" || w == "NQ")) {
                e = literalEnd(s, e, w.back() == 'Q');
                kind = Piece::Literal;
            }
        }
        out.push_back({kind, i, e - i});
        i = e;
    }
    return out;
}

// A literal piece split into what surrounds its text (prefix and quotes, or
// a q-quote's delimiters) and the text itself ('' undone in plain literals).
struct LiteralParts {
    std::string head, body, tail;
    bool doubled = true;
};

LiteralParts literalParts(const std::string &lit)
{
    LiteralParts p;
    size_t q = lit.find('\'');
    bool qQuote = q > 0 && (lit[q - 1] == 'q' || lit[q - 1] == 'Q');
    size_t open = q + (qQuote ? 2 : 1);
    size_t close = lit.size();
    if (close > open && lit.back() == '\'')
        close -= qQuote && close - 1 > open ? 2 : 1;
    p.head = lit.substr(0, std::min(open, lit.size()));
    p.tail = lit.substr(close);
    p.doubled = !qQuote;
    std::string body = open < close ? lit.substr(open, close - open) : std::string();
    for (size_t i = 0; i < body.size(); ++i) {
        p.body += body[i];
        if (p.doubled && body[i] == '\'' && i + 1 < body.size() && body[i + 1] == '\'')
            ++i;
    }
    return p;
}

std::string maskIn(const std::string &sql, int depth)
{
    const std::vector<Piece> ps = statementPieces(sql);
    std::vector<size_t> sig; // the pieces that are neither blanks nor comments
    for (size_t i = 0; i < ps.size(); ++i)
        if (ps[i].kind != Piece::Blank && ps[i].kind != Piece::Comment)
            sig.push_back(i);
    auto word = [&](size_t k, const char *w) {
        return k < sig.size() && ps[sig[k]].kind == Piece::Word &&
               upperAscii(sql.substr(ps[sig[k]].at, ps[sig[k]].len)) == w;
    };
    auto other = [&](size_t k, char c) {
        return k < sig.size() && ps[sig[k]].kind == Piece::Other && sql[ps[sig[k]].at] == c;
    };
    // Piece index → the end of the span it starts that becomes "****".
    std::map<size_t, size_t> masked;
    // A password is a quoted piece, or the piece at sig[k] and whatever is
    // glued to it up to a blank, a comment, ',' or ';'.
    auto mask = [&](size_t k) {
        if (k >= sig.size() || other(k, ';') || other(k, ','))
            return k;
        size_t first = sig[k], last = first;
        const bool quoted = ps[first].kind == Piece::Quoted || ps[first].kind == Piece::Literal;
        while (!quoted && last + 1 < ps.size() && ps[last + 1].kind != Piece::Blank &&
               ps[last + 1].kind != Piece::Comment &&
               !(ps[last + 1].kind == Piece::Other &&
                 (sql[ps[last + 1].at] == ',' || sql[ps[last + 1].at] == ';')))
            ++last;
        masked[first] = last;
        while (k + 1 < sig.size() && sig[k + 1] <= last)
            ++k;
        return k;
    };
    for (size_t k = 0; k + 1 < sig.size(); ++k) {
        if (!word(k, "IDENTIFIED") || !word(k + 1, "BY"))
            continue;
        k += 2;
        if (word(k, "VALUES"))
            ++k;
        k = mask(k);
        // GRANT ... TO a, b IDENTIFIED BY pa, pb
        while (other(k + 1, ',') && k + 2 < sig.size() && ps[sig[k + 2]].kind != Piece::Other)
            k = mask(k + 2);
        if (word(k + 1, "REPLACE"))
            k = mask(k + 2);
    }
    std::string out;
    for (size_t i = 0; i < ps.size(); ++i) {
        if (auto m = masked.find(i); m != masked.end()) {
            out += "****";
            i = m->second;
            continue;
        }
        std::string text = sql.substr(ps[i].at, ps[i].len);
        // Dynamic SQL carries its statement in a literal.
        if (ps[i].kind == Piece::Literal && depth < 4) {
            LiteralParts lit = literalParts(text);
            std::string m = maskIn(lit.body, depth + 1);
            if (m != lit.body) {
                text = lit.head;
                for (char c : m)
                    text += c == '\'' && lit.doubled ? std::string("''") : std::string(1, c);
                text += lit.tail;
            }
        }
        out += text;
    }
    return out;
}

} // namespace

// Passwords leave the journal as "****": the password of every IDENTIFIED BY
// (quoted or not, with comments before it), the old one after REPLACE, the
// hash after VALUES, and those inside the literals of dynamic SQL.
std::string maskPasswords(const std::string &sql)
{
    // Every form it masks follows IDENTIFIED: a text without the word (the
    // rows of an array call, every query) is as it stands.
    static const std::string word = "IDENTIFIED";
    auto hit = std::search(sql.begin(), sql.end(), word.begin(), word.end(),
                           [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    if (hit == sql.end())
        return sql;
    return maskIn(sql, 0);
}

// Stored databases hold these hashes: the form (SHA-256 of "salt:password",
// 64 lower-case hex digits) must not change.
std::string passwordHash(const std::string &salt, const std::string &password)
{
    const std::string data = salt + ":" + password;
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, data.size(), reinterpret_cast<const uint8_t *>(data.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::string out = hexOf(std::string(reinterpret_cast<const char *>(digest), sizeof digest));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

namespace
{

// A read and write of the sequences file that no other process's comes
// between; rolled back unless committed.
class SeqFileTransaction
{
public:
    explicit SeqFileTransaction(sqlite3 *db) : db_(db) { Db(db_).exec("BEGIN IMMEDIATE"); }
    ~SeqFileTransaction()
    {
        if (!done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SeqFileTransaction(const SeqFileTransaction &) = delete;
    SeqFileTransaction &operator=(const SeqFileTransaction &) = delete;
    void commit()
    {
        Db(db_).exec("COMMIT");
        done_ = true;
    }

private:
    sqlite3 *db_;
    bool done_ = false;
};

} // namespace

void InstanceImpl::createSequence(const std::string &owner, const std::string &name,
                                  const Decimal &start, const Decimal &incr, const Decimal &minv,
                                  const Decimal &maxv, bool cycle, int cache, bool order)
{
    std::lock_guard<std::mutex> lock(mu_);
    sqlite3_stmt *st;
    sqlite3_prepare_v2(seqDb_,
                       "INSERT OR REPLACE INTO seqs(owner, name, value, start, incr, minv, maxv, "
                       "cycle, cache, ord) "
                       "VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                       -1, &st, nullptr);
    std::string v[] = {owner, name, start.toString(), incr.toString(), minv.toString(), maxv.toString()};
    for (int i = 0; i < 6; ++i)
        sqlite3_bind_text(st, i + 1, v[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 7, cycle ? 1 : 0);
    sqlite3_bind_int(st, 8, cache);
    sqlite3_bind_int(st, 9, order ? 1 : 0);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

void InstanceImpl::dropSequence(const std::string &owner, const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    Db(seqDb_).rows("DELETE FROM seqs WHERE owner = ?1 AND name = ?2", {owner, name});
}

void InstanceImpl::renameSequence(const std::string &owner, const std::string &from, const std::string &to)
{
    std::lock_guard<std::mutex> lock(mu_);
    Db(seqDb_).rows("UPDATE seqs SET name = ?3 WHERE owner = ?1 AND name = ?2", {owner, from, to});
}

std::vector<std::vector<std::string>> InstanceImpl::sequenceRows()
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::vector<std::string>> out;
    for (auto &r :
         Db(seqDb_).rows("SELECT owner, name, value, start, incr, minv, maxv, cycle, "
                         "COALESCE(cache, 20), COALESCE(ord, 0) FROM seqs ORDER BY owner, name")) {
        // NOCACHE hands out numbers one at a time.
        const int cache = std::max(1, std::atoi(r[8].c_str()));
        Decimal start = Decimal::parse(r[3]), incr = Decimal::parse(r[4]);
        Decimal last = start;
        if (!r[2].empty()) {
            // Values are handed out from a cache of `cache` numbers at a time.
            Decimal used = (Decimal::parse(r[2]) - start) / incr + Decimal::fromInt(1);
            Decimal blocks = (used / Decimal::fromInt(cache)).ceil();
            last = start + incr * Decimal::fromInt(cache) * blocks;
        }
        out.push_back({r[0], r[1], r[5], r[6], r[4], r[7] == "1" ? "1" : "0",
                       std::to_string(std::atoi(r[8].c_str())), last.toString(),
                       r[9] == "1" ? "1" : "0"});
    }
    return out;
}

std::vector<std::string> InstanceImpl::sequenceSettings(const std::string &owner,
                                                        const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto r = Db(seqDb_).rows(
        "SELECT value, start, incr, minv, maxv, cycle, COALESCE(cache, 20), COALESCE(ord, 0) "
        "FROM seqs WHERE owner = ?1 AND name = ?2",
        {owner, name});
    return r.empty() ? std::vector<std::string>{} : r[0];
}

void InstanceImpl::alterSequence(const std::string &owner, const std::string &name,
                                 const Decimal &incr, const Decimal &minv, const Decimal &maxv,
                                 bool cycle, int cache, bool order)
{
    std::lock_guard<std::mutex> lock(mu_);
    // An ALTER discards the numbers cached and not handed out: the next one
    // follows the last handed out by the new increment, and LAST_NUMBER
    // shows it until the next NEXTVAL fills a cache again.
    Db d(seqDb_);
    // Another process's NEXTVAL must not come between the read and the write.
    SeqFileTransaction guard(seqDb_);
    auto r = d.rows("SELECT value, start FROM seqs WHERE owner = ?1 AND name = ?2", {owner, name});
    std::string start = r.empty() ? std::string() : r[0][1];
    std::string value = r.empty() ? std::string() : r[0][0];
    if (!value.empty()) {
        Decimal next = Decimal::parse(value) + incr;
        // A cycling sequence past its end starts again at the other one,
        // as one never drawn from starts.
        const bool up = !incr.isNegative();
        if (cycle && (up ? maxv < next : next < minv)) {
            next = up ? minv : maxv;
            value.clear();
        }
        start = next.toString();
    }
    d.rows("UPDATE seqs SET incr = ?3, minv = ?4, maxv = ?5, cycle = ?6, cache = ?7, ord = ?8, start = ?9, "
           "value = NULLIF(?10, '') WHERE owner = ?1 AND name = ?2",
           {owner, name, incr.toString(), minv.toString(), maxv.toString(), cycle ? "1" : "0",
            std::to_string(cache), order ? "1" : "0", start, value});
    guard.commit();
}

Decimal InstanceImpl::nextval(const std::string &owner, const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    Db d(seqDb_);
    // Other processes may share the file: read and advance in one transaction.
    SeqFileTransaction guard(seqDb_);
    auto r = d.rows("SELECT value, start, incr, minv, maxv, cycle FROM seqs WHERE owner = ?1 AND name = ?2",
                    {owner, name});
    if (r.empty())
        throw oraError(2289);
    Decimal incr = Decimal::parse(r[0][2]), minv = Decimal::parse(r[0][3]),
            maxv = Decimal::parse(r[0][4]);
    Decimal next = r[0][0].empty() ? Decimal::parse(r[0][1]) : Decimal::parse(r[0][0]) + incr;
    bool up = !incr.isNegative();
    if ((up && maxv < next) || (!up && next < minv)) {
        if (r[0][5] != "1")
            throw oraError(8004, {owner == "" ? name : name,
                                  up ? "exceeds MAXVALUE and cannot be instantiated"
                                     : "goes below MINVALUE and cannot be instantiated"});
        next = up ? minv : maxv;
    }
    d.rows("UPDATE seqs SET value = ?3 WHERE owner = ?1 AND name = ?2", {owner, name, next.toString()});
    guard.commit();
    return next;
}

} // namespace vnsim
