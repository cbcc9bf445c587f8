#include "engine/instance/instance.h"
#include "engine/demo/demo.h"
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/plsql/storedcode.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

#include <nettle/sha2.h>

namespace vnsim {

namespace fs = std::filesystem;

std::string upperAscii(std::string s)
{
    for (auto &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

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
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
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
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw oraError(4021, {"catalogue"});
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-catalogue]");
        e.detail = err;
        throw e;
    }
    return out;
}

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

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<InstanceImpl>> &registry()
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

} // namespace

int Profile::version() const
{
    int a = 0, b = 0, c = 0;
    std::sscanf(release.c_str(), "%d.%d.%d", &a, &b, &c);
    return a * 10000 + b * 100 + c;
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
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::shared_ptr<Instance> Instance::open(const std::string &alias)
{
    std::string key = aliasKey(alias);
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry().find(key);
    if (it != registry().end())
        return it->second;
    if (!validAlias(key))
        throw unknownAlias();
    std::string file = folder() + "/" + key + ".db";
    bool fresh = !fs::exists(file);
    if (fresh && key != "default" && key != demoAlias())
        throw unknownAlias();
    // An existing file keeps the profile stored in it; the demo database is
    // created on first use.
    auto inst = std::make_shared<InstanceImpl>(key, file, "", fresh && key == demoAlias() ? "demo" : "standard");
    inst->initialise();
    registry()[key] = inst;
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
        static std::atomic<int> counter{0};
        path = (fs::temp_directory_path() / ("vnsim-" + std::to_string(getpid()) + "-" +
                                             std::to_string(++counter) + ".db"))
                   .string();
        fs::remove(path);
        fs::remove(path + ".seq");
    }
    profileFor(profile);
    auto inst = std::make_shared<InstanceImpl>(key, path, profile, seed);
    inst->initialise();
    if (file == ":memory:")
        inst->setTemporary();
    std::lock_guard<std::mutex> lock(registryMutex);
    registry()[key] = inst;
    return inst;
}

void Instance::closeAll()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().clear();
}

// ---- instance

InstanceImpl::InstanceImpl(std::string alias, std::string file, const std::string &profile,
                           const std::string &seedKind)
    : alias_(std::move(alias)), file_(std::move(file))
{
    bool fresh = !fs::exists(file_);
    sqlite3 *db = openConnection();
    Db d(db);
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
    ensureStorageSchema(db);
    sqlite3_close(db);
    if (sqlite3_open_v2((file_ + ".seq").c_str(), &seqDb_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        throw OraError(1034, "ORA-01034: ORACLE not available");
    sqlite3_busy_timeout(seqDb_, 10000);
    Db(seqDb_).exec("CREATE TABLE IF NOT EXISTS seqs(owner TEXT, name TEXT, value TEXT, start TEXT,"
                    " incr TEXT, minv TEXT, maxv TEXT, cycle INTEGER, PRIMARY KEY(owner, name))");
    // Files made before CACHE and ORDER were kept get the defaults.
    for (const char *col : {"cache INTEGER DEFAULT 20", "ord INTEGER DEFAULT 0"}) {
        std::string name(col, std::strchr(col, ' '));
        if (Db(seqDb_)
                .rows("SELECT 1 FROM pragma_table_info('seqs') WHERE name = ?1", {name})
                .empty())
            Db(seqDb_).exec(std::string("ALTER TABLE seqs ADD COLUMN ") + col);
    }
    fresh_ = fresh;
    seedKind_ = seedKind;
}

void InstanceImpl::initialise()
{
    if (fresh_) {
        fresh_ = false;
        seed(seedKind_);
        // The catalogue roles need the seeded DBA role.
        sqlite3 *db = openConnection();
        try {
            ensureDictionarySchema(db);
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    } else if (alias_ == demoAlias()) {
        ensureDemoOsAccount(*this);
    }
}

InstanceImpl::~InstanceImpl()
{
    if (seqDb_)
        sqlite3_close(seqDb_);
    if (temporary_) {
        std::error_code ec;
        for (const char *suffix : {"", "-wal", "-shm", ".seq"})
            fs::remove(file_ + suffix, ec);
    }
}

sqlite3 *InstanceImpl::openConnection()
{
    sqlite3 *db = nullptr;
    // A connection serves one session, whose calls come one at a time (a
    // cancel from another thread only sets a flag), so it needs no mutex of
    // its own; the fetch path calls into it for every column.
    if (sqlite3_open_v2(file_.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw OraError(1034, "ORA-01034: ORACLE not available");
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    return db;
}

void InstanceImpl::setProfile(const std::string &name)
{
    Profile p = profileFor(name);
    std::lock_guard<std::mutex> lock(mu_);
    profile_ = p;
    banner_.clear();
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
    std::lock_guard<std::mutex> lock(mu_);
    JournalEntry e;
    e.seq = ++journalSeq_;
    e.sid = sid;
    e.kind = kind;
    e.text = maskPasswords(text);
    e.code = code;
    e.rows = rows;
    journal_.push_back(std::move(e));
    while (journal_.size() > 20000)
        journal_.pop_front();
}

std::string maskPasswords(const std::string &sql)
{
    std::string up = upperAscii(sql), out = sql;
    size_t at = 0;
    while ((at = upperAscii(out).find("IDENTIFIED", at)) != std::string::npos) {
        size_t by = upperAscii(out).find("BY", at + 10);
        if (by == std::string::npos)
            break;
        size_t s = by + 2;
        while (s < out.size() && (out[s] == ' ' || out[s] == '\t' || out[s] == '\n'))
            ++s;
        size_t e = s;
        while (e < out.size() && out[e] != ' ' && out[e] != '\t' && out[e] != '\n' && out[e] != '\r')
            ++e;
        if (e > s)
            out.replace(s, e - s, "****");
        at = s;
    }
    return out;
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
    Db(seqDb_).rows(
        "UPDATE seqs SET incr = ?3, minv = ?4, maxv = ?5, cycle = ?6, cache = ?7, ord = ?8 "
        "WHERE owner = ?1 AND name = ?2",
        {owner, name, incr.toString(), minv.toString(), maxv.toString(), cycle ? "1" : "0",
         std::to_string(cache), order ? "1" : "0"});
}

Decimal InstanceImpl::nextval(const std::string &owner, const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    Db d(seqDb_);
    // Other processes may share the file: read and advance in one transaction.
    d.exec("BEGIN IMMEDIATE");
    struct Guard {
        sqlite3 *db;
        bool done = false;
        ~Guard()
        {
            if (!done)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } guard{seqDb_};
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
    d.exec("COMMIT");
    guard.done = true;
    return next;
}

} // namespace vnsim
