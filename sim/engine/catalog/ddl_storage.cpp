// Profiles, tablespaces and their files, rollback segments, clusters,
// materialized views and their logs, libraries: parsed, checked as Oracle
// checks them and recorded in the catalogue (see ddl_storage.h).
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/partitions.h"

#include "engine/types/datetime.h"
#include "engine/catalog/ddlparse.h"
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace vnsim
{

namespace
{

const int64_t kHeader = 65536; // a file's header: never free
const int64_t kUnlimitedBlocks = 4194302;

std::string now()
{
    return formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
}

[[noreturn]] void raise(int code, const std::string &text, unsigned pos = 0)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    throw OraError(code, head + text, pos);
}

std::string dq(const std::string &owner, const std::string &name)
{
    return "\"" + owner + "\".\"" + name + "\"";
}

std::string sqliteName(const std::string &owner, const std::string &name)
{
    return quoteIdent(storeName(owner, name));
}

const char *const kKernel[] = {"COMPOSITE_LIMIT",
                               "SESSIONS_PER_USER",
                               "CPU_PER_SESSION",
                               "CPU_PER_CALL",
                               "LOGICAL_READS_PER_SESSION",
                               "LOGICAL_READS_PER_CALL",
                               "IDLE_TIME",
                               "CONNECT_TIME",
                               "PRIVATE_SGA"};
const char *const kPassword[] = {
    "FAILED_LOGIN_ATTEMPTS",    "PASSWORD_LIFE_TIME", "PASSWORD_REUSE_TIME", "PASSWORD_REUSE_MAX",
    "PASSWORD_VERIFY_FUNCTION", "PASSWORD_LOCK_TIME", "PASSWORD_GRACE_TIME"};

std::vector<std::string> resources(int version)
{
    std::vector<std::string> out(std::begin(kKernel), std::end(kKernel));
    if (version >= 80000)
        out.insert(out.end(), std::begin(kPassword), std::end(kPassword));
    return out;
}

int64_t nextPrime(int64_t n)
{
    auto prime = [](int64_t k) {
        if (k < 2)
            return false;
        for (int64_t d = 2; d * d <= k; ++d)
            if (k % d == 0)
                return false;
        return true;
    };
    while (!prime(n))
        ++n;
    return n;
}

// Every change of a master row appends a row to its log, as the log's
// trigger does: engine triggers on the master, made again when missing
// (a rebuilt master table loses them).
void logTriggers(sqlite3 *db, const std::string &owner, const std::string &master)
{
    Db d(db);
    auto log = d.rows(
        "SELECT l.log_table, l.rowids, o.object_id FROM \"vn$mvlogs\" l JOIN \"vn$objects\" o "
        "ON o.owner = l.owner AND o.name = l.master AND o.type = 'TABLE' WHERE l.owner = ?1 "
        "AND l.master = ?2",
        {owner, master});
    if (log.empty())
        return;
    const std::string &logTable = log[0][0], &tableId = log[0][2];
    bool rowid = log[0][1] == "YES";
    auto keys =
        d.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name NOT "
               "LIKE '%$$' ORDER BY column_id",
               {owner, logTable});
    auto logRow = [&](const char *row, const char *dml, const char *oldNew) {
        std::string cols, vals;
        for (const auto &k : keys) {
            cols += quoteIdent(k[0]) + ", ";
            vals += std::string(row) + "." + quoteIdent(k[0]) + ", ";
        }
        if (rowid) {
            cols += "\"M_ROW$$\", ";
            vals += "vn_rowid(" + tableId + ", " + row + ".\"vn$rid\"), ";
        }
        return "INSERT INTO " + sqliteName(owner, logTable) + " (" + cols +
               "\"SNAPTIME$$\", \"DMLTYPE$$\", \"OLD_NEW$$\") VALUES (" + vals +
               "vn_to_date('4000-01-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), '" + dml + "', '" +
               oldNew + "');";
    };
    const std::string trig = "vn$mlog$" + storeName(owner, master);
    const std::vector<std::vector<const char *>> events = {{"$I", "INSERT", "NEW", "I", "N"},
                                                           {"$U", "UPDATE", "OLD", "U", "U"},
                                                           {"$D", "DELETE", "OLD", "D", "O"}};
    for (const auto &e : events)
        d.exec("CREATE TRIGGER IF NOT EXISTS " + quoteIdent(trig + e[0]) + " AFTER " + e[1] +
               " ON " + sqliteName(owner, master) + " BEGIN " + logRow(e[2], e[3], e[4]) + " END");
}

// One data or temp file of a CREATE / ALTER TABLESPACE.
struct FileSpec {
    std::string name;
    int64_t bytes = -1; // -1: no SIZE
    bool reuse = false, autoextend = false;
    int64_t next = 0, maxbytes = 0; // maxbytes -1: UNLIMITED
    unsigned pos = 0;
    // MAXBYTES and INCREMENT_BY (blocks) of a file of `bytes`.
    std::pair<int64_t, int64_t> limits(int64_t bytes, int64_t block) const
    {
        if (!autoextend)
            return {0, 0};
        return {maxbytes < 0 ? kUnlimitedBlocks * block : std::max(maxbytes, bytes),
                std::max<int64_t>(1, (next + block - 1) / block)};
    }
};

class Runner : public DdlParser
{
public:
    Runner(StorageHost &h, const std::vector<Token> &t, const std::string &text)
        : DdlParser(h.storageCatalog(), t, text), h_(h), version_(h.storageCatalog().version())
    {
    }

    bool run();

private:
    OraError errorAt(int code, const std::vector<std::string> &args) override
    {
        return oraError(code, args, cur().pos);
    }
    bool atEnd() const { return cur().kind == Token::End || isOp(";"); }
    std::string fileName()
    {
        if (cur().kind != Token::String)
            fail(cur().kind == Token::End ? 921 : 2236);
        return t_[p_++].text;
    }
    int64_t integer()
    {
        if (cur().kind != Token::Number)
            fail(2017);
        auto d = Decimal::tryParse(cur().text);
        if (!d || !d->isInteger() || d->isNegative())
            fail(2017);
        ++p_;
        return d->toInt64();
    }
    int64_t size() { return parseSize(t_, p_); }
    // The text of tokens [from, p_).
    std::string textFrom(size_t from) const
    {
        if (from >= p_)
            return {};
        const Token &last = t_[p_ - 1];
        return text_.substr(t_[from].pos, last.pos + last.len - t_[from].pos);
    }

    // ---- catalogue
    Db db() { return Db(h_.storageDb()); }
    bool exists(const std::string &sql, const std::vector<std::string> &params)
    {
        return !db().rows(sql, params).empty();
    }
    void require(const std::string &priv)
    {
        if (!h_.storageHasPrivilege(priv))
            throw oraError(1031);
    }
    // Own schema: `own`; another: `any`.
    void requireFor(const std::string &owner, const std::string &own, const std::string &any)
    {
        if (owner == h_.storageUser()) {
            if (!own.empty())
                require(own);
        } else {
            require(any);
        }
    }
    void requireUser(const std::string &owner)
    {
        if (!exists("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {owner}))
            throw oraError(1918, {owner});
    }
    int64_t newObject(const std::string &owner, const std::string &n, const std::string &type,
                      const std::string &tableName, const std::string &attrs)
    {
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        int64_t id = std::atoll(r[0][0].c_str());
        db().rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created, table_name, "
                  "attrs) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  {std::to_string(id), owner, n, type, now(), tableName, attrs});
        return id;
    }
    std::string objectAttrs(const std::string &owner, const std::string &n, const std::string &type)
    {
        auto r = db().rows(
            "SELECT attrs FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
            {owner, n, type});
        return r.empty() ? std::string() : r[0][0].empty() ? "{}" : r[0][0];
    }
    void setAttrs(const std::string &owner, const std::string &n, const std::string &type,
                  const std::string &attrs)
    {
        db().rows(
            "UPDATE \"vn$objects\" SET attrs = ?4 WHERE owner = ?1 AND name = ?2 AND type = ?3",
            {owner, n, type, attrs});
        touchObject(h_.storageDb(), owner, n, type);
    }
    std::string jsonSet(const std::string &attrs, const std::string &key, const std::string &value)
    {
        return db().rows("SELECT json_set(?1, '$." + key + "', ?2)", {attrs, value})[0][0];
    }

    // The kind words `a [b]` of a statement: consumed when present; a
    // release without the kind refuses it with `refused` (ORA-00901 ...).
    bool kindWords(const char *a, const char *b, int since, int refused);

    // ---- kinds
    void profile(bool create);
    void dropProfile();
    void createTablespace(const std::string &kind);
    void alterTablespace();
    void dropTablespace();
    void alterDatabaseFile(bool temp);
    std::vector<FileSpec> fileSpecs();
    void addFiles(const std::string &ts, const std::vector<FileSpec> &files, bool temp,
                  int64_t block);
    void autoextendClause(FileSpec &f);
    void rollbackSegment(bool create, bool pub);
    void dropRollbackSegment();
    void createCluster();
    void alterCluster();
    void dropCluster();
    void clusterIndex(size_t nameAt);
    bool dropClusterIndex();
    void createMview();
    void alterMview();
    void dropMview();
    void refreshClause(std::string &attrs);
    bool mviewOption(std::string &attrs);
    std::string mviewLogTable(const std::string &owner, const std::string &master);
    void createMviewLog();
    void dropMviewLog();
    void alterMviewLog();
    void createLibrary(bool replace);
    void dropLibrary();
    void dropTableNested(const std::string &owner, const std::string &table, bool cascade);
    std::string evalDate(const std::string &expr);

    StorageHost &h_;
    int version_;
};

bool Runner::kindWords(const char *a, const char *b, int since, int refused)
{
    if (!isKw(a) || (b && !isKw(b, 1)))
        return false;
    if (version_ < since)
        fail(refused);
    p_ += b ? 2 : 1;
    return true;
}

bool Runner::run()
{
    // MATERIALIZED VIEW from 8i; its Oracle7 name SNAPSHOT in every release.
    auto mview = [&](int refused) {
        return kindWords("MATERIALIZED", "VIEW", 80100, refused) ||
               kindWords("SNAPSHOT", nullptr, 0, refused);
    };
    if (acceptKw("CREATE")) {
        bool replace = false;
        if (acceptKw("OR")) {
            expectKw("REPLACE");
            replace = true;
        }
        if (acceptKw("PROFILE"))
            profile(true);
        else if (acceptKw("TABLESPACE"))
            createTablespace("PERMANENT");
        else if (kindWords("TEMPORARY", "TABLESPACE", 80100, 901))
            createTablespace("TEMPORARY");
        else if (kindWords("UNDO", "TABLESPACE", 90000, 901))
            createTablespace("UNDO");
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 901))
            rollbackSegment(true, false);
        else if (kindWords("PUBLIC", "ROLLBACK", 0, 901)) {
            expectKw("SEGMENT");
            rollbackSegment(true, true);
        } else if (acceptKw("CLUSTER"))
            createCluster();
        else if (mview(901)) {
            if (acceptKw("LOG"))
                createMviewLog();
            else
                createMview();
        } else if (kindWords("LIBRARY", nullptr, 80000, 901))
            createLibrary(replace);
        else if (isKw("INDEX") || (isKw("UNIQUE") && isKw("INDEX", 1)) ||
                 (isKw("BITMAP") && isKw("INDEX", 1))) {
            // CREATE INDEX i ON CLUSTER c; an index on a table is not ours.
            size_t at = p_;
            if (!acceptKw("UNIQUE"))
                acceptKw("BITMAP");
            ++p_;
            size_t nameAt = p_;
            qname();
            if (!(acceptKw("ON") && acceptKw("CLUSTER"))) {
                p_ = at;
                return false;
            }
            if (t_[at].text != "INDEX")
                failAt(at, 922);
            clusterIndex(nameAt);
        } else
            return false;
        return true;
    }
    if (acceptKw("ALTER")) {
        if (acceptKw("PROFILE"))
            profile(false);
        else if (acceptKw("TABLESPACE"))
            alterTablespace();
        else if (kindWords("DATABASE", "DATAFILE", 0, 940))
            alterDatabaseFile(false);
        else if (kindWords("DATABASE", "TEMPFILE", 80100, 940))
            alterDatabaseFile(true);
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 940))
            rollbackSegment(false, false);
        else if (acceptKw("CLUSTER"))
            alterCluster();
        else if (mview(940)) {
            if (acceptKw("LOG"))
                alterMviewLog();
            else
                alterMview();
        } else
            return false;
        return true;
    }
    if (acceptKw("DROP")) {
        if (acceptKw("PROFILE"))
            dropProfile();
        else if (acceptKw("TABLESPACE"))
            dropTablespace();
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 950))
            dropRollbackSegment();
        else if (acceptKw("CLUSTER"))
            dropCluster();
        else if (mview(950)) {
            if (acceptKw("LOG"))
                dropMviewLog();
            else
                dropMview();
        } else if (kindWords("LIBRARY", nullptr, 80000, 950))
            dropLibrary();
        else if (acceptKw("INDEX"))
            return dropClusterIndex();
        else
            return false;
        return true;
    }
    return false;
}

// ---- profiles

// CREATE PROFILE p LIMIT r v ... / ALTER PROFILE p LIMIT r v ...
void Runner::profile(bool create)
{
    std::string p = name();
    expectKw("LIMIT");
    std::vector<std::string> known = resources(version_);
    std::map<std::string, std::string> limits;
    while (!atEnd()) {
        if (acceptKw("LIMIT"))
            continue;
        if (cur().kind != Token::Ident)
            fail(2376);
        std::string r = cur().text;
        if (std::find(known.begin(), known.end(), r) == known.end() || limits.count(r))
            raise(2376, "invalid or redundant resource", cur().pos);
        ++p_;
        std::string v;
        bool password =
            std::find(std::begin(kPassword), std::end(kPassword), r) != std::end(kPassword);
        if (acceptKw("UNLIMITED"))
            v = "UNLIMITED";
        else if (acceptKw("DEFAULT"))
            v = "DEFAULT";
        else if (r == "PASSWORD_VERIFY_FUNCTION") {
            v = acceptKw("NULL") ? "NULL" : name();
        } else if (cur().kind == Token::Number) {
            auto d = Decimal::tryParse(cur().text);
            unsigned at = cur().pos;
            ++p_;
            // Times of the password limits may be fractions of days (1/24).
            if (password && acceptOp("/")) {
                auto q = cur().kind == Token::Number ? Decimal::tryParse(cur().text) : std::nullopt;
                if (!q || q->isZero())
                    raise(2377, "invalid resource limit", at);
                ++p_;
                // Kept to four places, as the dictionary shows 1/24 (.0416).
                d = (*d / *q).trunc(4);
            }
            if (!d || d->isNegative() || d->isZero() || (!password && !d->isInteger()))
                raise(2377, "invalid resource limit", at);
            if (r == "PRIVATE_SGA") {
                int64_t n = d->toInt64();
                if (acceptKw("K"))
                    n *= 1024;
                else if (acceptKw("M"))
                    n *= 1024 * 1024;
                v = std::to_string(n);
            } else {
                v = d->toString();
            }
        } else {
            raise(2377, "invalid resource limit", cur().pos);
        }
        if (p == "DEFAULT" && v == "DEFAULT")
            raise(2377, "invalid resource limit", t_[p_ - 1].pos);
        limits[r] = v;
    }
    end();
    if (limits.empty())
        fail(2376);
    h_.storageDdl([&] {
        require(create ? "CREATE PROFILE" : "ALTER PROFILE");
        bool there =
            p == "DEFAULT" || exists("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {p});
        if (create && there)
            raise(2379, "profile " + p + " already exists");
        if (!create && !there)
            raise(2380, "profile " + p + " does not exist");
        if (create)
            for (const std::string &r : known)
                db().rows("INSERT INTO \"vn$profiles\" VALUES (?1, ?2, 'DEFAULT')", {p, r});
        for (const auto &[r, v] : limits)
            db().rows("INSERT OR REPLACE INTO \"vn$profiles\" VALUES (?1, ?2, ?3)", {p, r, v});
    });
}

void Runner::dropProfile()
{
    std::string p = name();
    bool cascade = acceptKw("CASCADE");
    end();
    h_.storageDdl([&] {
        require("DROP PROFILE");
        if (p == "DEFAULT")
            raise(2381, "cannot drop PUBLIC_DEFAULT profile");
        if (!exists("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {p}))
            raise(2380, "profile " + p + " does not exist");
        bool used = exists("SELECT 1 FROM \"vn$users\" WHERE profile = ?1", {p});
        if (used && !cascade)
            raise(2382, "profile " + p + " has users assigned, cannot drop without CASCADE");
        db().rows("UPDATE \"vn$users\" SET profile = NULL WHERE profile = ?1", {p});
        db().rows("DELETE FROM \"vn$profiles\" WHERE profile = ?1", {p});
    });
}

// ---- tablespaces and files

void Runner::autoextendClause(FileSpec &f)
{
    if (acceptKw("OFF")) {
        f.autoextend = false;
        f.next = f.maxbytes = 0;
        return;
    }
    expectKw("ON");
    f.autoextend = true;
    f.maxbytes = -1;
    if (acceptKw("NEXT"))
        f.next = size();
    if (acceptKw("MAXSIZE"))
        f.maxbytes = acceptKw("UNLIMITED") ? -1 : size();
}

std::vector<FileSpec> Runner::fileSpecs()
{
    std::vector<FileSpec> out;
    do {
        FileSpec f;
        f.pos = cur().pos;
        f.name = fileName();
        for (;;) {
            if (acceptKw("SIZE"))
                f.bytes = size();
            else if (acceptKw("REUSE"))
                f.reuse = true;
            else if (version_ >= 70200 && acceptKw("AUTOEXTEND"))
                autoextendClause(f);
            else
                break;
        }
        out.push_back(f);
    } while (acceptOp(","));
    return out;
}

void Runner::addFiles(const std::string &ts, const std::vector<FileSpec> &files, bool temp,
                      int64_t block)
{
    for (const FileSpec &f : files) {
        if (exists("SELECT 1 FROM \"vn$datafiles\" WHERE file_name = ?1", {f.name}))
            raise(1537, "cannot add file '" + f.name + "' - file already part of database", f.pos);
        // Without SIZE the file must already exist, and none named by SQL does.
        if (f.bytes < 0)
            raise(1119, "error in creating database file '" + f.name + "'", f.pos);
        int64_t bytes = (f.bytes + block - 1) / block * block;
        if (bytes < kHeader + block)
            raise(3214, "File Size specified is smaller than minimum required", f.pos);
        int64_t id = std::atoll(db().rows(temp ? "SELECT coalesce(max(file_id), 1000) + 1 FROM "
                                                 "\"vn$datafiles\" WHERE temp = 1"
                                               : "SELECT coalesce(max(file_id), 0) + 1 FROM "
                                                 "\"vn$datafiles\" WHERE temp = 0")[0][0]
                                    .c_str());
        auto [maxb, inc] = f.limits(bytes, block);
        db().rows("INSERT INTO \"vn$datafiles\"(file_id, file_name, tablespace_name, bytes, "
                  "autoextensible, "
                  "maxbytes, increment_by, status, temp, online_status) VALUES (?1, ?2, ?3, ?4, "
                  "?5, ?6, ?7, "
                  "'AVAILABLE', ?8, 'ONLINE')",
                  {std::to_string(id), f.name, ts, std::to_string(bytes),
                   f.autoextend ? "YES" : "NO", std::to_string(maxb), std::to_string(inc),
                   temp ? "1" : "0"});
    }
}

// CREATE [TEMPORARY | UNDO] TABLESPACE
void Runner::createTablespace(const std::string &kind)
{
    std::string ts = name();
    bool temp = kind == "TEMPORARY";
    std::vector<FileSpec> files;
    if (temp ? acceptKw("TEMPFILE") : acceptKw("DATAFILE"))
        files = fileSpecs();
    else if (!temp && isKw("TEMPFILE"))
        fail(922);
    std::string contents = kind, logging = temp ? "NOLOGGING" : "LOGGING";
    std::string extent = temp || kind == "UNDO" || version_ >= 90200 ? "LOCAL" : "DICTIONARY";
    std::string alloc, segment = version_ >= 100200 && kind == "PERMANENT" ? "AUTO" : "MANUAL";
    std::string status = "ONLINE";
    int64_t block = 8192, uniform = 0, minExtlen = 0;
    std::string storage = "{}";
    bool explicitSegment = false;
    while (!atEnd()) {
        if (acceptKw("LOGGING"))
            logging = "LOGGING";
        else if (acceptKw("NOLOGGING"))
            logging = "NOLOGGING";
        else if (!temp && acceptKw("ONLINE"))
            status = "ONLINE";
        else if (!temp && acceptKw("OFFLINE"))
            status = "OFFLINE";
        else if (kind == "PERMANENT" && acceptKw("PERMANENT"))
            contents = "PERMANENT";
        else if (kind == "PERMANENT" && version_ >= 70300 && acceptKw("TEMPORARY"))
            contents = "TEMPORARY";
        else if (acceptKw("MINIMUM")) {
            expectKw("EXTENT");
            minExtlen = size();
        } else if (version_ >= 90000 && acceptKw("BLOCKSIZE")) {
            unsigned at = cur().pos;
            block = size();
            if (block != 2048 && block != 4096 && block != 8192 && block != 16384 && block != 32768)
                raise(29339,
                      "tablespace block size " + std::to_string(block) +
                          " does not match configured block sizes",
                      at);
        } else if (acceptKw("DEFAULT")) {
            if (!acceptKw("COMPRESS"))
                acceptKw("NOCOMPRESS");
            if (!isKw("STORAGE"))
                fail(922);
            parsePhysicalAttributes(t_, p_, storage);
        } else if (version_ >= 80100 && acceptKw("EXTENT")) {
            expectKw("MANAGEMENT");
            if (acceptKw("DICTIONARY")) {
                if (temp || kind == "UNDO")
                    fail(922);
                extent = "DICTIONARY";
            } else {
                expectKw("LOCAL");
                extent = "LOCAL";
                if (acceptKw("AUTOALLOCATE")) {
                    if (temp)
                        fail(922);
                    alloc = "SYSTEM";
                } else if (acceptKw("UNIFORM")) {
                    alloc = "UNIFORM";
                    uniform = acceptKw("SIZE") ? size() : 1048576;
                }
            }
        } else if (version_ >= 90000 && kind == "PERMANENT" && acceptKw("SEGMENT")) {
            expectKw("SPACE");
            expectKw("MANAGEMENT");
            segment = acceptKw("AUTO") ? "AUTO" : (expectKw("MANUAL"), "MANUAL");
            explicitSegment = true;
        } else if (version_ >= 100000 && kind == "UNDO" && acceptKw("RETENTION")) {
            if (!acceptKw("GUARANTEE"))
                expectKw("NOGUARANTEE");
        } else {
            fail(922);
        }
    }
    end();
    if (files.empty())
        raise(2199, "missing DATAFILE/TEMPFILE clause", cur().pos);
    if (extent == "DICTIONARY") {
        if (explicitSegment && segment == "AUTO")
            raise(30572,
                  "AUTO segment space management not valid with DICTIONARY extent management");
        segment = "MANUAL";
        alloc = "USER";
    } else if (alloc.empty()) {
        alloc = temp ? "UNIFORM" : "SYSTEM";
        if (temp)
            uniform = 1048576;
    }
    Db d = db();
    auto num = [&](const char *key) {
        auto r = d.rows("SELECT json_extract(?1, '$." + std::string(key) + "')", {storage});
        return r[0][0];
    };
    std::string initial = num("initial"), next = num("next"), minx = num("minextents"),
                maxx = num("maxextents"), pct = num("pctincrease");
    if (alloc == "UNIFORM")
        initial = next = std::to_string((uniform + block - 1) / block * block), pct = "0";
    else if (alloc == "SYSTEM")
        initial = "65536", next = "", pct = "";
    else {
        if (initial.empty())
            initial = std::to_string(5 * block);
        if (next.empty())
            next = std::to_string(5 * block);
        if (pct.empty())
            pct = "50";
    }
    if (minx.empty())
        minx = "1";
    if (maxx.empty())
        maxx = extent == "DICTIONARY" ? "505" : "2147483645";
    if (contents == "TEMPORARY")
        maxx = "";
    h_.storageDdl([&] {
        require("CREATE TABLESPACE");
        if (exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {ts}))
            raise(1543, "tablespace '" + ts + "' already exists");
        db().rows(
            "INSERT INTO \"vn$tablespaces\"(name, block_size, status, contents, logging, "
            "extent_management, "
            "allocation_type, segment_space, initial_extent, next_extent, since, ts_num, "
            "min_extents, "
            "max_extents, pct_increase, min_extlen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
            "?10, 0, "
            "(SELECT coalesce(max(ts_num), 0) + 1 FROM \"vn$tablespaces\"), ?11, ?12, ?13, ?14)",
            {ts, std::to_string(block), status, contents, logging, extent, alloc, segment, initial,
             next, minx, maxx, pct, minExtlen ? std::to_string(minExtlen) : initial});
        addFiles(ts, files, temp, block);
        if (status == "OFFLINE")
            db().rows(
                "UPDATE \"vn$datafiles\" SET online_status = 'OFFLINE' WHERE tablespace_name = ?1",
                {ts});
    });
}

void Runner::alterTablespace()
{
    std::string ts = name();
    std::vector<FileSpec> files;
    bool addTemp = false;
    std::string status, logging, renameTo, storage;
    int64_t minExtlen = 0;
    bool manageOnly = false;
    if (acceptKw("ADD")) {
        addTemp = version_ >= 80100 && acceptKw("TEMPFILE");
        if (!addTemp)
            expectKw("DATAFILE");
        files = fileSpecs();
    } else if (acceptKw("LOGGING"))
        logging = "LOGGING";
    else if (acceptKw("NOLOGGING"))
        logging = "NOLOGGING";
    else if (acceptKw("ONLINE")) {
        status = "ONLINE";
        manageOnly = true;
    } else if (acceptKw("OFFLINE")) {
        if (!acceptKw("NORMAL") && !acceptKw("TEMPORARY"))
            acceptKw("IMMEDIATE");
        status = "OFFLINE";
        manageOnly = true;
    } else if (acceptKw("READ")) {
        status = acceptKw("ONLY") ? "READ ONLY" : (expectKw("WRITE"), "ONLINE");
        manageOnly = true;
    } else if (acceptKw("DEFAULT")) {
        storage = "{}";
        if (!isKw("STORAGE"))
            fail(922);
        parsePhysicalAttributes(t_, p_, storage);
    } else if (acceptKw("MINIMUM")) {
        expectKw("EXTENT");
        minExtlen = size();
    } else if (version_ >= 100000 && acceptKw("RENAME")) {
        expectKw("TO");
        renameTo = name();
    } else if ((version_ >= 70300 && acceptKw("COALESCE")) || acceptKw("BEGIN") ||
               acceptKw("END")) {
        if (t_[p_ - 1].text != "COALESCE") {
            expectKw("BACKUP");
            manageOnly = true;
        }
    } else {
        fail(cur().kind == Token::End ? 2142 : 922);
    }
    end();
    h_.storageDdl([&] {
        if (!manageOnly || !h_.storageHasPrivilege("MANAGE TABLESPACE"))
            require("ALTER TABLESPACE");
        auto r = db().rows(
            "SELECT contents, block_size, status, extent_management FROM \"vn$tablespaces\" "
            "WHERE name = ?1",
            {ts});
        if (r.empty())
            throw oraError(959, {ts}, 0);
        bool tempfiles =
            exists("SELECT 1 FROM \"vn$datafiles\" WHERE tablespace_name = ?1 AND temp = 1", {ts});
        if (!files.empty()) {
            if (addTemp != tempfiles)
                raise(addTemp ? 3218 : 3217,
                      addTemp ? "invalid option for CREATE/ALTER TABLESPACE"
                              : "invalid option for alter of TEMPORARY TABLESPACE");
            addFiles(ts, files, addTemp, std::atoll(r[0][1].c_str()));
        }
        if (!status.empty()) {
            if (ts == "SYSTEM" && status != "ONLINE")
                raise(status == "OFFLINE" ? 1541 : 1643,
                      status == "OFFLINE"
                          ? "system tablespace cannot be brought offline; shut down if necessary"
                          : "system tablespace can not be made read only");
            if (tempfiles || r[0][0] == "UNDO")
                raise(3217, "invalid option for alter of TEMPORARY TABLESPACE");
            if (status == "OFFLINE" &&
                exists("SELECT 1 FROM \"vn$rollsegs\" WHERE tablespace_name = ?1 AND "
                       "status = 'ONLINE'",
                       {ts}))
                raise(1546, "tablespace contains active rollback segment");
            db().rows("UPDATE \"vn$tablespaces\" SET status = ?2 WHERE name = ?1", {ts, status});
            db().rows("UPDATE \"vn$datafiles\" SET online_status = ?2 WHERE tablespace_name = ?1",
                      {ts, status == "OFFLINE" ? "OFFLINE" : "ONLINE"});
        }
        if (!logging.empty())
            db().rows("UPDATE \"vn$tablespaces\" SET logging = ?2 WHERE name = ?1", {ts, logging});
        if (minExtlen)
            db().rows("UPDATE \"vn$tablespaces\" SET min_extlen = ?2 WHERE name = ?1",
                      {ts, std::to_string(minExtlen)});
        if (!storage.empty()) {
            if (r[0][3] == "LOCAL")
                raise(25143, "default storage clause is not compatible with allocation policy");
            db().rows(
                "UPDATE \"vn$tablespaces\" SET initial_extent = coalesce(json_extract(?2, "
                "'$.initial'), "
                "initial_extent), next_extent = coalesce(json_extract(?2, '$.next'), next_extent), "
                "min_extents = coalesce(json_extract(?2, '$.minextents'), min_extents), "
                "max_extents = "
                "coalesce(json_extract(?2, '$.maxextents'), max_extents), pct_increase = "
                "coalesce(json_extract(?2, '$.pctincrease'), pct_increase) WHERE name = ?1",
                {ts, storage});
        }
        if (!renameTo.empty()) {
            if (ts == "SYSTEM" || ts == "SYSAUX")
                raise(ts == "SYSTEM" ? 712 : 13502, ts == "SYSTEM"
                                                        ? "cannot rename system tablespace"
                                                        : "Cannot rename SYSAUX tablespace");
            if (exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {renameTo}))
                raise(1543, "tablespace '" + renameTo + "' already exists");
            db().rows("UPDATE \"vn$tablespaces\" SET name = ?2 WHERE name = ?1", {ts, renameTo});
            for (const char *table : {"vn$datafiles", "vn$rollsegs", "vn$quotas"})
                db().rows(std::string("UPDATE \"") + table +
                              "\" SET tablespace_name = ?2 WHERE tablespace_name = ?1",
                          {ts, renameTo});
            db().rows("UPDATE \"vn$users\" SET default_ts = ?2 WHERE default_ts = ?1",
                      {ts, renameTo});
            db().rows("UPDATE \"vn$users\" SET temp_ts = ?2 WHERE temp_ts = ?1", {ts, renameTo});
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.tablespace', ?2) WHERE "
                      "json_extract(attrs, '$.tablespace') = ?1",
                      {ts, renameTo});
        }
    });
}

void Runner::dropTableNested(const std::string &owner, const std::string &table, bool cascade)
{
    h_.storageNestedDdl("DROP TABLE " + dq(owner, table) + (cascade ? " CASCADE CONSTRAINTS" : "") +
                        (version_ >= 100000 ? " PURGE" : ""));
}

void Runner::dropTablespace()
{
    std::string ts = name();
    bool contents = false, cascade = false;
    if (acceptKw("INCLUDING")) {
        expectKw("CONTENTS");
        contents = true;
        if (version_ >= 90000 && (acceptKw("AND") || acceptKw("KEEP")))
            expectKw("DATAFILES");
        if (acceptKw("CASCADE")) {
            expectKw("CONSTRAINTS");
            cascade = true;
        }
    }
    end();
    h_.storageDdl([&] {
        require("DROP TABLESPACE");
        if (!exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {ts}))
            throw oraError(959, {ts}, 0);
        if (ts == "SYSTEM")
            raise(1550, "cannot drop system tablespace");
        // The database's defaults the instance was created with.
        if (ts == "TEMP" && version_ >= 90000)
            raise(12906, "cannot drop default temporary tablespace");
        if (ts == "USERS" && version_ >= 100000)
            raise(12919, "Can not drop the default permanent tablespace");
        const std::string inTs = "coalesce(json_extract(attrs, '$.tablespace'), 'USERS') = ?1 AND "
                                 "coalesce(json_extract(attrs, '$.temporary'), 'N') <> 'Y'";
        auto segs = db().rows(
            "SELECT owner, name, type, table_name FROM \"vn$objects\" WHERE type IN ('TABLE', "
            "'INDEX', 'CLUSTER') AND " +
                inTs +
                " ORDER BY CASE type WHEN 'INDEX' THEN 0 WHEN "
                "'TABLE' THEN 1 ELSE 2 END",
            {ts});
        auto rbs = db().rows(
            "SELECT segment_name, status FROM \"vn$rollsegs\" WHERE tablespace_name = ?1", {ts});
        if ((!segs.empty() || !rbs.empty()) && !contents)
            raise(1549, "tablespace not empty, use INCLUDING CONTENTS option");
        for (const auto &r : rbs)
            if (r[1] == "ONLINE")
                raise(1546, "tablespace contains active rollback segment '" + r[0] + "'");
        for (const auto &s : segs) {
            if (s[2] == "TABLE") {
                if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                           "'TABLE'",
                           {s[0], s[1]}))
                    dropTableNested(s[0], s[1], cascade);
            } else if (s[2] == "CLUSTER") {
                h_.storageNestedDdl("DROP CLUSTER " + dq(s[0], s[1]) + " INCLUDING TABLES" +
                                    (cascade ? " CASCADE CONSTRAINTS" : ""));
            } else if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND "
                              "type = 'INDEX'",
                              {s[0], s[1]})) {
                // An index of a table elsewhere goes alone (unless it enforces a key).
                if (exists("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND "
                           "type IN ('P', "
                           "'U')",
                           {s[0], s[1]}))
                    raise(2429, "cannot drop index used for enforcement of unique/primary key");
                db().exec("DROP INDEX IF EXISTS " + sqliteName(s[0], s[1]));
                db().rows(
                    "DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                    {s[0], s[1]});
            }
        }
        db().rows("DELETE FROM \"vn$rollsegs\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$datafiles\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$quotas\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$tablespaces\" WHERE name = ?1", {ts});
    });
}

// ALTER DATABASE DATAFILE | TEMPFILE 'f' [, 'g'] RESIZE n | AUTOEXTEND ... |
// ONLINE | OFFLINE [DROP]
void Runner::alterDatabaseFile(bool temp)
{
    std::vector<std::pair<std::string, unsigned>> names;
    do {
        unsigned at = cur().pos;
        if (cur().kind == Token::Number)
            names.push_back({"#" + t_[p_++].text, at});
        else
            names.push_back({fileName(), at});
    } while (acceptOp(","));
    int64_t resize = -1;
    FileSpec ext;
    bool extSet = false;
    std::string online;
    if (acceptKw("RESIZE"))
        resize = size();
    else if (version_ >= 70200 && acceptKw("AUTOEXTEND")) {
        autoextendClause(ext);
        extSet = true;
    } else if (acceptKw("ONLINE"))
        online = "ONLINE";
    else if (acceptKw("OFFLINE"))
        online = acceptKw("DROP") ? "RECOVER" : "OFFLINE";
    else
        fail(cur().kind == Token::End ? 905 : 922);
    end();
    h_.storageDdl([&] {
        require("ALTER DATABASE");
        for (const auto &[n, at] : names) {
            auto r = db().rows(
                n[0] == '#' ? "SELECT f.file_id, f.bytes, t.block_size, f.tablespace_name FROM "
                              "\"vn$datafiles\" f JOIN \"vn$tablespaces\" t ON t.name = "
                              "f.tablespace_name WHERE f.file_id = ?1 + ?2"
                            : "SELECT f.file_id, f.bytes, t.block_size, f.tablespace_name FROM "
                              "\"vn$datafiles\" f JOIN \"vn$tablespaces\" t ON t.name = "
                              "f.tablespace_name WHERE f.file_name = ?1 AND f.temp = ?2",
                {n[0] == '#' ? n.substr(1) : n, temp ? (n[0] == '#' ? "1000" : "1") : "0"});
            if (r.empty())
                raise(1516,
                      "nonexistent log file, data file, or temporary file \"" +
                          (n[0] == '#' ? n.substr(1) : n) + "\"",
                      at);
            const std::string &id = r[0][0];
            int64_t block = std::atoll(r[0][2].c_str());
            if (resize >= 0) {
                int64_t bytes = (resize + block - 1) / block * block;
                // Segments live in the first file of their tablespace.
                auto used = db().rows("SELECT coalesce(sum(bytes), 0) FROM (" + segmentRows() +
                                          ") s WHERE s.header_file = CAST(?1 AS INTEGER)",
                                      {id});
                if (bytes < std::atoll(used[0][0].c_str()) + kHeader)
                    raise(3297, "file contains used data beyond requested RESIZE value", at);
                db().rows("UPDATE \"vn$datafiles\" SET bytes = ?2, maxbytes = CASE WHEN "
                          "autoextensible = 'YES' "
                          "AND maxbytes < ?2 THEN ?2 ELSE maxbytes END WHERE file_id = ?1",
                          {id, std::to_string(bytes)});
            }
            if (extSet) {
                auto [maxb, inc] = ext.limits(std::atoll(r[0][1].c_str()), block);
                db().rows(
                    "UPDATE \"vn$datafiles\" SET autoextensible = ?2, maxbytes = ?3, increment_by "
                    "= ?4 "
                    "WHERE file_id = ?1",
                    {id, ext.autoextend ? "YES" : "NO", std::to_string(maxb), std::to_string(inc)});
            }
            if (!online.empty()) {
                if (r[0][3] == "SYSTEM" && online != "ONLINE")
                    raise(1541,
                          "system tablespace cannot be brought offline; shut down if necessary",
                          at);
                db().rows("UPDATE \"vn$datafiles\" SET online_status = ?2 WHERE file_id = ?1",
                          {id, online});
            }
        }
    });
}

// ---- rollback segments

void Runner::rollbackSegment(bool create, bool pub)
{
    std::string rs = name();
    std::string ts, status, storage = "{}";
    bool any = false, shrink = false;
    while (!atEnd()) {
        any = true;
        if (create && acceptKw("TABLESPACE"))
            ts = name();
        else if (isKw("STORAGE"))
            parsePhysicalAttributes(t_, p_, storage);
        else if (!create && acceptKw("ONLINE"))
            status = "ONLINE";
        else if (!create && acceptKw("OFFLINE"))
            status = "OFFLINE";
        else if (!create && version_ >= 70200 && acceptKw("SHRINK")) {
            shrink = true;
            if (acceptKw("TO"))
                size();
        } else
            fail(922);
    }
    end();
    if (!create && !any)
        fail(2242);
    // OPTIMAL is checked by the attribute parser, not recorded.
    h_.storageDdl([&] {
        require(create ? "CREATE ROLLBACK SEGMENT" : "ALTER ROLLBACK SEGMENT");
        Db d = db();
        auto attr = [&](const char *k) {
            return d.rows("SELECT json_extract(?1, '$." + std::string(k) + "')", {storage})[0][0];
        };
        if (create) {
            if (exists("SELECT 1 FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs}))
                raise(1535, "rollback segment '" + rs + "' already exists");
            if (ts.empty())
                ts = "SYSTEM";
            auto t = d.rows(
                "SELECT initial_extent, next_extent, contents, block_size FROM \"vn$tablespaces\" "
                "WHERE name = ?1",
                {ts});
            if (t.empty())
                throw oraError(959, {ts}, 0);
            if (t[0][2] != "PERMANENT")
                raise(t[0][2] == "UNDO" ? 30022 : 2195,
                      t[0][2] == "UNDO"
                          ? "Cannot create segments in undo tablespace"
                          : "Attempt to create PERMANENT object in a TEMPORARY tablespace");
            int64_t block = std::atoll(t[0][3].c_str());
            std::string initial = attr("initial"), next = attr("next"), minx = attr("minextents"),
                        maxx = attr("maxextents");
            if (initial.empty())
                initial = std::to_string(std::max<int64_t>(std::atoll(t[0][0].c_str()), 2 * block));
            if (next.empty())
                next = t[0][1].empty() ? initial : t[0][1];
            if (minx.empty())
                minx = "2";
            if (std::atoll(minx.c_str()) < 2)
                raise(2220, "invalid MINEXTENTS storage option value");
            if (maxx.empty())
                maxx = "32765";
            d.rows("INSERT INTO \"vn$rollsegs\"(segment_id, segment_name, owner, tablespace_name, "
                   "initial_extent, "
                   "next_extent, min_extents, max_extents, pct_increase, status) VALUES ((SELECT "
                   "coalesce(max("
                   "segment_id), 0) + 1 FROM \"vn$rollsegs\"), ?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, "
                   "'OFFLINE')",
                   {rs, pub ? "PUBLIC" : "SYS", ts, initial, next, minx, maxx});
            return;
        }
        auto r = d.rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
        if (r.empty())
            raise(1534, "rollback segment '" + rs + "' doesn't exist");
        if (rs == "SYSTEM" && status == "OFFLINE")
            raise(1541, "system tablespace cannot be brought offline; shut down if necessary");
        if (shrink && r[0][0] != "ONLINE")
            raise(1598, "rollback segment '" + rs + "' is not online");
        if (!status.empty())
            d.rows("UPDATE \"vn$rollsegs\" SET status = ?2 WHERE segment_name = ?1", {rs, status});
        d.rows("UPDATE \"vn$rollsegs\" SET next_extent = coalesce(json_extract(?2, '$.next'), "
               "next_extent), "
               "max_extents = coalesce(json_extract(?2, '$.maxextents'), max_extents) WHERE "
               "segment_name = ?1",
               {rs, storage});
    });
}

void Runner::dropRollbackSegment()
{
    std::string rs = name();
    end();
    h_.storageDdl([&] {
        require("DROP ROLLBACK SEGMENT");
        auto r = db().rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
        if (r.empty())
            raise(1534, "rollback segment '" + rs + "' doesn't exist");
        if (r[0][0] == "ONLINE")
            raise(1545, "rollback segment '" + rs + "' specified not available");
        db().rows("DELETE FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
    });
}

// ---- clusters

// CREATE CLUSTER [o.]c (col type, ...) [attrs] [SIZE n] [INDEX | [SINGLE
// TABLE] HASHKEYS n [HASH IS expr]] [CACHE | NOCACHE]
void Runner::createCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    expectOp("(");
    struct Key {
        std::string name, shown;
        ColType t;
    };
    std::vector<Key> keys;
    do {
        Key k;
        k.name = name();
        k.t = parseTypeName(t_, p_, &k.shown);
        acceptKw("SORT");
        for (const Key &o : keys)
            if (o.name == k.name)
                fail(957);
        keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
    if (keys.size() > 32)
        raise(1794, "maximum number of cluster columns is 32");
    std::string attrs = "{}";
    int64_t keySize = 0, hashkeys = 0;
    std::string hashExpr;
    bool hashed = false, sawIndex = false;
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("SIZE"))
            keySize = size();
        else if (acceptKw("INDEX"))
            sawIndex = true;
        else if (acceptKw("SINGLE")) {
            expectKw("TABLE");
            attrs = jsonSet(attrs, "single_table", "Y");
        } else if (acceptKw("HASHKEYS")) {
            unsigned at = cur().pos;
            hashkeys = integer();
            if (hashkeys < 1)
                raise(1772, "Must specify a value for HASHKEYS", at);
            hashed = true;
        } else if (acceptKw("HASH")) {
            expectKw("IS");
            size_t from = p_;
            int depth = 0;
            while (!atEnd() &&
                   !(depth == 0 && (isKw("SIZE") || isKw("TABLESPACE") || isKw("STORAGE") ||
                                    isKw("PCTFREE") || isKw("CACHE") || isKw("NOCACHE")))) {
                depth += isOp("(") - isOp(")");
                ++p_;
            }
            if (p_ == from)
                fail(936);
            // Names in the expression other than functions are key columns.
            for (size_t k = from; k < p_; ++k) {
                bool call = k + 1 < p_ && t_[k + 1].kind == Token::Op && t_[k + 1].text == "(";
                if ((t_[k].kind == Token::Ident || t_[k].kind == Token::QIdent) && !call &&
                    std::none_of(keys.begin(), keys.end(),
                                 [&](const Key &key) { return key.name == t_[k].text; }))
                    raise(2467, "Column referenced in expression not found in cluster definition",
                          t_[k].pos);
            }
            hashExpr = textFrom(from);
        } else if (p_ == before)
            break;
    }
    end();
    if (sawIndex && hashed)
        raise(2464, "Cluster definition can not be both HASH and INDEX");
    if (!hashExpr.empty() && !hashed)
        raise(1772, "Must specify a value for HASHKEYS");
    if (!hashExpr.empty() && keys.size() != 1)
        raise(2455, "The number of cluster key column must be 1");
    hashkeys = hashed ? nextPrime(hashkeys) : 0;
    attrs = jsonSet(attrs, "cluster_type", hashed ? "HASH" : "INDEX");
    if (hashed) {
        attrs = db().rows("SELECT json_set(?1, '$.hashkeys', ?2, '$.function', ?3)",
                          {attrs, std::to_string(hashkeys),
                           hashExpr.empty() ? "DEFAULT2" : "HASH EXPRESSION"})[0][0];
        if (!hashExpr.empty())
            attrs = jsonSet(attrs, "hash_expression", hashExpr);
    }
    if (keySize)
        attrs = db().rows("SELECT json_set(?1, '$.key_size', ?2)",
                          {attrs, std::to_string(keySize)})[0][0];
    h_.storageDdl([&] {
        requireFor(owner, "CREATE CLUSTER", "CREATE ANY CLUSTER");
        requireUser(owner);
        if (exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                {owner, c}))
            throw oraError(955);
        newObject(owner, c, "CLUSTER", "", attrs);
        for (size_t i = 0; i < keys.size(); ++i) {
            const ColType &t = keys[i].t;
            db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                      "1, '', '', ?11)",
                      {owner, c, std::to_string(i + 1), keys[i].name, std::to_string(t.type),
                       std::to_string(t.size), std::to_string(t.precision), std::to_string(t.scale),
                       t.charUsed ? "1" : "0", std::to_string(t.charLength), keys[i].shown});
        }
    });
}

void Runner::alterCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    std::string attrs = "{}";
    int64_t keySize = 0;
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("SIZE"))
            keySize = size();
        else if (p_ == before)
            break;
    }
    end();
    h_.storageDdl([&] {
        std::string old = objectAttrs(owner, c, "CLUSTER");
        if (old.empty())
            raise(943, "cluster does not exist");
        requireFor(owner, "", "ALTER ANY CLUSTER");
        if (keySize &&
            db().rows("SELECT json_extract(?1, '$.cluster_type')", {old})[0][0] == "HASH")
            raise(2466, "The SIZE and INITRANS options cannot be altered for HASH CLUSTERS.");
        std::string merged = db().rows("SELECT json_patch(?1, ?2)", {old, attrs})[0][0];
        if (keySize)
            merged = db().rows("SELECT json_set(?1, '$.key_size', ?2)",
                               {merged, std::to_string(keySize)})[0][0];
        setAttrs(owner, c, "CLUSTER", merged);
    });
}

void Runner::dropCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    bool tables = false, cascade = false;
    if (acceptKw("INCLUDING")) {
        expectKw("TABLES");
        tables = true;
        if (acceptKw("CASCADE")) {
            expectKw("CONSTRAINTS");
            cascade = true;
        }
    }
    end();
    h_.storageDdl([&] {
        if (!exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                {owner, c}))
            raise(943, "cluster does not exist");
        requireFor(owner, "", "DROP ANY CLUSTER");
        auto members = db().rows(
            "SELECT owner, name FROM \"vn$objects\" WHERE type = 'TABLE' AND "
            "json_extract(attrs, '$.cluster') = ?2 AND json_extract(attrs, '$.cluster_owner') "
            "= ?1",
            {owner, c});
        if (!members.empty() && !tables)
            raise(951, "cluster not empty");
        for (const auto &m : members)
            dropTableNested(m[0], m[1], cascade);
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND table_name = ?2 AND type = "
                  "'INDEX' AND "
                  "json_extract(attrs, '$.index_type') = 'CLUSTER'",
                  {owner, c});
        db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2", {owner, c});
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                  {owner, c});
    });
}

// CREATE INDEX [o.]i ON CLUSTER [o.]c [attrs]: the cluster's key index. The
// member tables' rows stay in their own engine tables, so it has no engine
// index of its own.
void Runner::clusterIndex(size_t nameAt)
{
    size_t save = p_;
    p_ = nameAt;
    std::string owner, i;
    std::tie(owner, i) = qname();
    p_ = save;
    std::string cowner, c;
    std::tie(cowner, c) = qname();
    std::string attrs = "{}";
    parsePhysicalAttributes(t_, p_, attrs);
    end();
    attrs = jsonSet(attrs, "index_type", "CLUSTER");
    h_.storageDdl([&] {
        requireFor(owner, "", "CREATE ANY INDEX");
        std::string cattrs = objectAttrs(cowner, c, "CLUSTER");
        if (cattrs.empty())
            raise(943, "cluster does not exist");
        if (db().rows("SELECT json_extract(?1, '$.cluster_type')", {cattrs})[0][0] == "HASH")
            raise(2464, "Cluster definition can not be both HASH and INDEX");
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                   {owner, i}))
            throw oraError(955);
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND table_name = ?2 AND type = "
                   "'INDEX' AND "
                   "json_extract(attrs, '$.index_type') = 'CLUSTER'",
                   {cowner, c}))
            raise(2033, "a cluster index for this cluster already exists");
        newObject(owner, i, "INDEX", c, jsonSet(attrs, "table_owner", cowner));
    });
}

bool Runner::dropClusterIndex()
{
    size_t at = p_;
    std::string owner, i;
    std::tie(owner, i) = qname();
    if (!exists(
            "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX' AND "
            "json_extract(attrs, '$.index_type') = 'CLUSTER'",
            {owner, i})) {
        p_ = at;
        return false;
    }
    end();
    h_.storageDdl([&] {
        requireFor(owner, "", "DROP ANY INDEX");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                  {owner, i});
    });
    return true;
}

// ---- materialized views

// The value of a date expression (START WITH, NEXT) now, as
// 'YYYY-MM-DD HH24:MI:SS'.
std::string Runner::evalDate(const std::string &expr)
{
    std::string sql = "SELECT TO_CHAR(" + expr + ", 'YYYY-MM-DD HH24:MI:SS') FROM DUAL";
    std::vector<Token> toks = lex(sql);
    Translator tr(h_.storageCatalog(), toks, sql);
    Translation q = tr.query(0);
    auto r = db().rows(q.sql);
    return r.empty() ? std::string() : r[0][0];
}

// REFRESH [FAST | COMPLETE | FORCE] [ON DEMAND | ON COMMIT] [START WITH d]
// [NEXT e] [WITH PRIMARY KEY | ROWID] | NEVER REFRESH, into attrs.
void Runner::refreshClause(std::string &attrs)
{
    auto put = [&](const char *k, const std::string &v) { attrs = jsonSet(attrs, k, v); };
    if (acceptKw("NEVER")) {
        expectKw("REFRESH");
        put("refresh_method", "NEVER");
        put("refresh_mode", "NEVER");
        return;
    }
    auto exprUntil = [&]() {
        size_t from = p_;
        int depth = 0;
        while (!atEnd() &&
               !(depth == 0 &&
                 (isKw("NEXT") || isKw("AS") || isKw("WITH") || isKw("FOR") || isKw("USING") ||
                  isKw("ENABLE") || isKw("DISABLE") || (isKw("START") && isKw("WITH", 1))))) {
            depth += isOp("(") - isOp(")");
            ++p_;
        }
        if (p_ == from)
            fail(936);
        return textFrom(from);
    };
    for (;;) {
        if (acceptKw("FAST"))
            put("refresh_method", "FAST");
        else if (acceptKw("COMPLETE"))
            put("refresh_method", "COMPLETE");
        else if (acceptKw("FORCE"))
            put("refresh_method", "FORCE");
        else if (acceptKw("ON")) {
            if (acceptKw("COMMIT"))
                put("refresh_mode", "COMMIT");
            else {
                expectKw("DEMAND");
                put("refresh_mode", "DEMAND");
            }
        } else if (isKw("START") && isKw("WITH", 1)) {
            p_ += 2;
            put("start_with", exprUntil());
        } else if (acceptKw("NEXT")) {
            put("next", exprUntil());
        } else if (isKw("WITH") && (isKw("PRIMARY", 1) || isKw("ROWID", 1))) {
            ++p_;
            if (acceptKw("ROWID"))
                put("refresh_by", "ROWID");
            else {
                expectKw("PRIMARY");
                expectKw("KEY");
                put("refresh_by", "PRIMARY KEY");
            }
        } else
            return;
    }
}

// Tables named after FROM at the query's top level (the masters a fast
// refresh reads through their logs).
std::vector<std::pair<std::string, std::string>>
masterTables(const std::vector<Token> &t, size_t from, const std::string &schema)
{
    std::vector<std::pair<std::string, std::string>> out;
    int depth = 0;
    for (size_t i = from; i < t.size(); ++i) {
        if (t[i].kind == Token::Op && t[i].text == "(")
            ++depth;
        if (t[i].kind == Token::Op && t[i].text == ")")
            --depth;
        if (depth != 0 || t[i].kind != Token::Ident || t[i].text != "FROM")
            continue;
        size_t k = i + 1;
        while (k < t.size() && (t[k].kind == Token::Ident || t[k].kind == Token::QIdent)) {
            std::pair<std::string, std::string> n{schema, t[k].text};
            if (k + 2 < t.size() && t[k + 1].kind == Token::Op && t[k + 1].text == ".") {
                n = {t[k].text, t[k + 2].text};
                k += 2;
            }
            out.push_back(n);
            ++k;
            if (k < t.size() && t[k].kind == Token::Ident && t[k].text != "WHERE" &&
                t[k].text != "GROUP" && t[k].text != "ORDER" && t[k].text != "CONNECT" &&
                t[k].text != "START")
                ++k; // alias
            if (k < t.size() && t[k].kind == Token::Op && t[k].text == ",")
                ++k;
            else
                break;
        }
    }
    return out;
}

// The clauses CREATE and ALTER MATERIALIZED VIEW share: REFRESH, FOR
// UPDATE, ENABLE | DISABLE QUERY REWRITE, into attrs. False when none starts here.
bool Runner::mviewOption(std::string &attrs)
{
    if (acceptKw("REFRESH") || isKw("NEVER")) {
        refreshClause(attrs);
    } else if (acceptKw("FOR")) {
        expectKw("UPDATE");
        attrs = jsonSet(attrs, "updatable", "Y");
    } else if (acceptKw("ENABLE") || acceptKw("DISABLE")) {
        bool on = t_[p_ - 1].text == "ENABLE";
        expectKw("QUERY");
        expectKw("REWRITE");
        attrs = jsonSet(attrs, "rewrite_enabled", on ? "Y" : "N");
    } else {
        return false;
    }
    return true;
}

void Runner::createMview()
{
    std::string owner, m;
    std::tie(owner, m) = qname();
    std::string phys = "{}";
    std::string attrs = "{}";
    attrs =
        db().rows("SELECT json_set('{}', '$.refresh_method', 'FORCE', '$.refresh_mode', 'DEMAND', "
                  "'$.build_mode', 'IMMEDIATE', '$.updatable', 'N')")[0][0];
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, phys);
        if (acceptKw("BUILD")) {
            if (acceptKw("DEFERRED"))
                attrs = jsonSet(attrs, "build_mode", "DEFERRED");
            else
                expectKw("IMMEDIATE");
        } else if (mviewOption(attrs)) {
        } else if (acceptKw("USING")) {
            if (acceptKw("NO"))
                expectKw("INDEX");
            else {
                expectKw("INDEX");
                std::string ignored = "{}";
                parsePhysicalAttributes(t_, p_, ignored);
            }
        } else if (p_ == before)
            break;
    }
    expectKw("AS");
    size_t queryAt = p_;
    if (!isKw("SELECT") && !isKw("WITH") && !isOp("("))
        fail(928);
    std::string query = text_.substr(t_[queryAt].pos);
    while (!query.empty() &&
           (query.back() == ';' || isspace(static_cast<unsigned char>(query.back()))))
        query.pop_back();
    // Checked here so that errors point into the statement as typed.
    Translator tr(h_.storageCatalog(), t_, text_);
    Translation q = tr.query(queryAt);
    auto masters = masterTables(t_, queryAt, h_.storageCatalog().currentSchema());
    Db d = db();
    auto attr = [&](const char *k) {
        return d.rows("SELECT json_extract(?1, '$." + std::string(k) + "')", {attrs})[0][0];
    };
    h_.storageDdl([&] {
        if (version_ >= 80100)
            requireFor(owner, "CREATE MATERIALIZED VIEW", "CREATE ANY MATERIALIZED VIEW");
        else
            requireFor(owner, "CREATE SNAPSHOT", "CREATE ANY SNAPSHOT");
        requireUser(owner);
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                   "('TABLE', 'VIEW', "
                   "'SEQUENCE', 'SYNONYM', 'MATERIALIZED VIEW', 'PROCEDURE', 'FUNCTION', "
                   "'PACKAGE', 'TYPE', "
                   "'LIBRARY')",
                   {owner, m}))
            throw oraError(955);
        if (attr("refresh_method") == "FAST")
            for (const auto &[mo, mt] : masters)
                if (!exists("SELECT 1 FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2",
                            {mo, mt}))
                    raise(23413, "table " + dq(mo, mt) + " does not have a materialized view log");
        h_.storageNestedDdl("CREATE TABLE " + dq(owner, m) + " AS " + query);
        bool deferred = attr("build_mode") == "DEFERRED";
        if (deferred)
            d.exec("DELETE FROM " + sqliteName(owner, m));
        d.rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
               "owner = ?1 AND "
               "name = ?2 AND type = 'TABLE'",
               {owner, m, phys});
        std::string a = attrs;
        a = jsonSet(a, "refresh_sql", q.sql);
        int position = 0;
        for (const auto &[mo, mt] : masters)
            d.rows("INSERT INTO \"vn$mvmasters\" VALUES (?1, ?2, ?3, ?4, ?5)",
                   {owner, m, mo, mt, std::to_string(++position)});
        if (!deferred)
            a = jsonSet(jsonSet(a, "last_refresh_date", now()), "last_refresh_type", "COMPLETE");
        else
            a = jsonSet(jsonSet(a, "last_refresh_type", "NA"), "staleness", "UNUSABLE");
        int64_t id = newObject(owner, m, "MATERIALIZED VIEW", m, a);
        d.rows("UPDATE \"vn$objects\" SET view_text = ?2 WHERE object_id = ?1",
               {std::to_string(id), query});
        // A schedule makes the view's own refresh group.
        std::string start = attr("start_with"), next = attr("next");
        if (!start.empty() || !next.empty()) {
            std::string nextDate = evalDate(start.empty() ? next : start);
            d.rows("INSERT INTO \"vn$refresh\" VALUES (?1, ?2, (SELECT coalesce(max(refgroup), 0) "
                   "+ 1 FROM "
                   "\"vn$refresh\"), 'Y', 'N', 'N', NULL, 0, ?3, ?4, 'N')",
                   {owner, m, nextDate, next.empty() ? "null" : next});
            d.rows("INSERT INTO \"vn$refresh_children\" VALUES (?1, ?2, 'SNAPSHOT', ?1, ?2)",
                   {owner, m});
        }
    });
}

void Runner::alterMview()
{
    std::string owner, m;
    std::tie(owner, m) = qname();
    std::string attrs = "{}", phys = "{}";
    // Its container is never partitioned here.
    for (const char *verb : {"ADD", "DROP", "TRUNCATE", "SPLIT", "MERGE", "MOVE", "EXCHANGE", "RENAME", "MODIFY",
                             "COALESCE"})
        if (isKw(verb) && (isKw("PARTITION", 1) || isKw("PARTITIONS", 1) || isKw("SUBPARTITION", 1))) {
            if (objectAttrs(owner, m, "MATERIALIZED VIEW").empty())
                raise(12003, "materialized view " + dq(owner, m) + " does not exist");
            fail(14501);
        }
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, phys);
        if (acceptKw("COMPILE")) {
            // Nothing to compile: the view is always VALID.
        } else if (!mviewOption(attrs) && p_ == before)
            break;
    }
    end();
    h_.storageDdl([&] {
        std::string old = objectAttrs(owner, m, "MATERIALIZED VIEW");
        if (old.empty())
            raise(12003, "materialized view " + dq(owner, m) + " does not exist");
        requireFor(owner, "",
                   version_ >= 80100 ? "ALTER ANY MATERIALIZED VIEW" : "ALTER ANY SNAPSHOT");
        Db d = db();
        std::string merged = d.rows("SELECT json_patch(?1, ?2)", {old, attrs})[0][0];
        setAttrs(owner, m, "MATERIALIZED VIEW", merged);
        d.rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
               "owner = ?1 AND "
               "name = ?2 AND type = 'TABLE'",
               {owner, m, phys});
        auto start = d.rows("SELECT json_extract(?1, '$.start_with'), json_extract(?1, '$.next'), "
                            "json_type(?1, '$.next')",
                            {attrs})[0];
        if (start[0].empty() && start[2].empty())
            return;
        // NEXT NULL ends the schedule but keeps the group.
        std::string next = start[1] == "NULL" ? "" : start[1];
        std::string nextDate = !start[0].empty() ? evalDate(start[0])
                               : next.empty()    ? ""
                                                 : evalDate(next);
        if (!exists("SELECT 1 FROM \"vn$refresh\" WHERE owner = ?1 AND name = ?2", {owner, m})) {
            d.rows("INSERT INTO \"vn$refresh\" VALUES (?1, ?2, (SELECT coalesce(max(refgroup), 0) "
                   "+ 1 FROM "
                   "\"vn$refresh\"), 'Y', 'N', 'N', NULL, 0, NULL, NULL, 'N')",
                   {owner, m});
            d.rows("INSERT INTO \"vn$refresh_children\" VALUES (?1, ?2, 'SNAPSHOT', ?1, ?2)",
                   {owner, m});
        }
        d.rows("UPDATE \"vn$refresh\" SET next_date = ?3, interval = ?4 WHERE owner = ?1 AND name "
               "= ?2",
               {owner, m, nextDate, next.empty() ? "null" : next});
    });
}

void Runner::dropMview()
{
    std::string owner, m;
    std::tie(owner, m) = qname();
    bool preserve = false;
    if (version_ >= 90000 && acceptKw("PRESERVE")) {
        expectKw("TABLE");
        preserve = true;
    }
    end();
    h_.storageDdl([&] {
        if (!exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                    "'MATERIALIZED VIEW'",
                    {owner, m}))
            raise(12003, "materialized view " + dq(owner, m) + " does not exist");
        requireFor(owner, "",
                   version_ >= 80100 ? "DROP ANY MATERIALIZED VIEW" : "DROP ANY SNAPSHOT");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                  "'MATERIALIZED VIEW'",
                  {owner, m});
        if (!preserve)
            purgeTable(h_.storageDb(), owner, m);
    });
}

// CREATE MATERIALIZED VIEW LOG ON [o.]t [attrs] [WITH PRIMARY KEY | ROWID |
// SEQUENCE | (cols), ...] [INCLUDING | EXCLUDING NEW VALUES]
void Runner::createMviewLog()
{
    expectKw("ON");
    size_t at = p_;
    std::string owner, t;
    std::tie(owner, t) = qname();
    std::string phys = "{}";
    parsePhysicalAttributes(t_, p_, phys);
    bool rowid = false, pk = false, seq = false, withClause = false, newValues = false;
    std::vector<std::string> filter;
    if (acceptKw("WITH")) {
        if (version_ < 80000)
            fail(922);
        withClause = true;
        do {
            if (acceptKw("ROWID"))
                rowid = true;
            else if (acceptKw("PRIMARY")) {
                expectKw("KEY");
                pk = true;
            } else if (version_ >= 90000 && acceptKw("SEQUENCE"))
                seq = true;
            else if (acceptOp("(")) {
                do
                    filter.push_back(name());
                while (acceptOp(","));
                expectOp(")");
            } else
                fail(922);
        } while (acceptOp(","));
    }
    if (version_ >= 90000 && (acceptKw("INCLUDING") || acceptKw("EXCLUDING"))) {
        newValues = t_[p_ - 1].text == "INCLUDING";
        expectKw("NEW");
        expectKw("VALUES");
    }
    end();
    // Before 8.1 a log records ROWIDs; from 8.1 the primary key by default.
    if (!withClause || (!rowid && !pk && !seq && !filter.empty())) {
        if (version_ >= 80100)
            pk = true;
        else
            rowid = true;
    }
    std::string logTable = "MLOG$_" + t.substr(0, 20);
    h_.storageDdl([&] {
        Catalog &cat = h_.storageCatalog();
        auto def = cat.table(owner, t);
        if (!def || def->kind != "TABLE") {
            p_ = at;
            throw oraError(942, {}, t_[at].pos);
        }
        requireFor(owner, "CREATE TABLE", "CREATE ANY TABLE");
        if (exists("SELECT 1 FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {owner, t}))
            raise(12000, "a materialized view log already exists on table '" + t + "'");
        std::vector<std::string> keyCols;
        if (pk) {
            auto k = db().rows(
                "SELECT columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 "
                "AND type = 'P'",
                {owner, t});
            if (k.empty())
                raise(12014, "table '" + t + "' does not contain a primary key constraint");
            std::string all = k[0][0];
            size_t a = 0, c;
            while ((c = all.find(',', a)) != std::string::npos) {
                keyCols.push_back(all.substr(a, c - a));
                a = c + 1;
            }
            keyCols.push_back(all.substr(a));
        }
        for (const std::string &f : filter) {
            bool found = false;
            for (const ColDef &c : def->cols)
                found = found || c.name == f;
            if (!found)
                throw oraError(904, {"\"" + f + "\""});
            if (std::find(keyCols.begin(), keyCols.end(), f) == keyCols.end())
                keyCols.push_back(f);
        }
        if (cat.table(owner, logTable))
            throw oraError(955);
        // The log table: the key and filter columns as the master has them,
        // then Oracle's bookkeeping columns.
        Db d = db();
        newObject(owner, logTable, "TABLE", "", phys);
        std::string create = "CREATE TABLE " + sqliteName(owner, logTable) +
                             " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
        int pos = 0;
        for (const std::string &kc : keyCols) {
            d.rows("INSERT INTO \"vn$columns\" SELECT owner, ?3, ?4, name, type, size, prec, "
                   "scale, char_used, "
                   "char_length, 1, '', '', type_text FROM \"vn$columns\" WHERE owner = ?1 AND "
                   "table_name = ?2 "
                   "AND name = ?5",
                   {owner, t, logTable, std::to_string(++pos), kc});
            create += ", " + quoteIdent(kc);
        }
        struct Extra {
            const char *name;
            uint16_t type;
            int size;
            const char *shown;
        };
        std::vector<Extra> extras;
        if (rowid)
            extras.push_back({"M_ROW$$", type::Varchar2, 255, "VARCHAR2(255)"});
        if (seq)
            extras.push_back({"SEQUENCE$$", type::Number, 22, "NUMBER"});
        extras.push_back({"SNAPTIME$$", type::Date, 7, "DATE"});
        extras.push_back({"DMLTYPE$$", type::Varchar2, 1, "VARCHAR2(1)"});
        extras.push_back({"OLD_NEW$$", type::Varchar2, 1, "VARCHAR2(1)"});
        extras.push_back({"CHANGE_VECTOR$$", type::Raw, 255, "RAW(255)"});
        if (version_ >= 100000)
            extras.push_back({"XID$$", type::Number, 22, "NUMBER"});
        for (const Extra &e : extras) {
            d.rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, 0, 0, 1, '', "
                   "'', ?7)",
                   {owner, logTable, std::to_string(++pos), e.name, std::to_string(e.type),
                    std::to_string(e.size), e.shown});
            create += ", " + quoteIdent(e.name);
        }
        d.exec(create + ")");
        d.rows("INSERT INTO \"vn$mvlogs\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               {owner, t, logTable, rowid ? "YES" : "NO", pk ? "YES" : "NO",
                filter.empty() ? "NO" : "YES", seq ? "YES" : "NO", newValues ? "YES" : "NO"});
        logTriggers(h_.storageDb(), owner, t);
    });
}

// The table holding the log on master; ORA-12002 when there is none.
std::string Runner::mviewLogTable(const std::string &owner, const std::string &master)
{
    auto r = db().rows("SELECT log_table FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2",
                       {owner, master});
    if (r.empty())
        raise(12002, "there is no materialized view log on table " + dq(owner, master));
    return r[0][0];
}

void Runner::dropMviewLog()
{
    expectKw("ON");
    std::string owner, t;
    std::tie(owner, t) = qname();
    end();
    h_.storageDdl([&] {
        const std::string logTable = mviewLogTable(owner, t);
        requireFor(owner, "", "DROP ANY TABLE");
        const std::string trig = "vn$mlog$" + storeName(owner, t);
        for (const char *k : {"$I", "$U", "$D"})
            db().exec("DROP TRIGGER IF EXISTS " + quoteIdent(trig + k));
        purgeTable(h_.storageDb(), owner, logTable);
        db().rows("DELETE FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {owner, t});
    });
}

// ALTER MATERIALIZED VIEW LOG ON [o.]t attributes: they go to the log table.
void Runner::alterMviewLog()
{
    expectKw("ON");
    std::string owner, t;
    std::tie(owner, t) = qname();
    std::string phys = "{}";
    parsePhysicalAttributes(t_, p_, phys);
    end();
    h_.storageDdl([&] {
        const std::string logTable = mviewLogTable(owner, t);
        requireFor(owner, "", "ALTER ANY TABLE");
        db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
                  "owner = ?1 AND "
                  "name = ?2 AND type = 'TABLE'",
                  {owner, logTable, phys});
    });
}

// ---- libraries

void Runner::createLibrary(bool replace)
{
    std::string owner, lib;
    std::tie(owner, lib) = qname();
    if (!acceptKw("AS"))
        expectKw("IS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string file = t_[p_++].text;
    if (acceptKw("AGENT")) {
        if (cur().kind != Token::String)
            fail(1780);
        ++p_;
    }
    end();
    h_.storageDdl([&] {
        requireFor(owner, "CREATE LIBRARY", "CREATE ANY LIBRARY");
        requireUser(owner);
        auto r = db().rows(
            "SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', "
            "'VIEW', 'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE', 'LIBRARY', "
            "'MATERIALIZED VIEW', 'JAVA SOURCE', 'JAVA CLASS', 'JAVA RESOURCE')",
            {owner, lib});
        if (!r.empty() && !(replace && r[0][0] == "LIBRARY"))
            throw oraError(955);
        std::string attrs = jsonSet("{}", "file_spec", file);
        if (r.empty())
            newObject(owner, lib, "LIBRARY", "", attrs);
        else
            setAttrs(owner, lib, "LIBRARY", attrs); // OR REPLACE keeps the id and the grants
    });
}

void Runner::dropLibrary()
{
    std::string owner, lib;
    std::tie(owner, lib) = qname();
    end();
    h_.storageDdl([&] {
        if (!exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'LIBRARY'",
                {owner, lib}))
            throw OraError(4043, "ORA-04043: object " + lib + " does not exist");
        requireFor(owner, "", "DROP ANY LIBRARY");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'LIBRARY'",
                  {owner, lib});
        db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2", {owner, lib});
    });
}

} // namespace

int64_t parseSize(const std::vector<Token> &t, size_t &p)
{
    if (p >= t.size() || t[p].kind != Token::Number)
        throw oraError(2017, {}, p < t.size() ? t[p].pos : 0);
    auto d = Decimal::tryParse(t[p].text);
    if (!d || !d->isInteger() || d->isNegative())
        throw oraError(2017, {}, t[p].pos);
    int64_t v = d->toInt64();
    ++p;
    if (p < t.size() && t[p].kind == Token::Ident) {
        const std::string &u = t[p].text;
        int64_t k = u == "K"   ? 1024
                    : u == "M" ? 1024 * 1024
                    : u == "G" ? int64_t(1024) * 1024 * 1024
                    : u == "T" ? int64_t(1024) * 1024 * 1024 * 1024
                               : 0;
        if (k) {
            v *= k;
            ++p;
        }
    }
    return v;
}

bool runStorageDdl(StorageHost &host, const std::vector<Token> &t, const std::string &text)
{
    Runner r(host, t, text);
    return r.run();
}

void ensureStorageSchema(sqlite3 *db)
{
    ensurePartitionSchema(db);
    Db d(db);
    auto addColumn = [&](const std::string &table, const std::string &col,
                         const std::string &decl) {
        if (d.rows("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, col}).empty())
            d.exec("ALTER TABLE \"" + table + "\" ADD COLUMN " + col + " " + decl);
    };
    for (const char *c : {"ts_num", "min_extents", "max_extents", "pct_increase", "min_extlen"})
        addColumn("vn$tablespaces", c, "INTEGER");
    d.exec("UPDATE \"vn$tablespaces\" SET ts_num = (SELECT count(*) FROM \"vn$tablespaces\" o "
           "WHERE o.rowid < "
           "\"vn$tablespaces\".rowid) WHERE ts_num IS NULL");
    addColumn("vn$datafiles", "online_status", "TEXT");
    for (const char *c : {"default_ts", "temp_ts", "profile"})
        addColumn("vn$users", c, "TEXT");
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$profiles"(profile TEXT, resource_name TEXT, lim TEXT,
            PRIMARY KEY(profile, resource_name));
        CREATE TABLE IF NOT EXISTS "vn$quotas"(username TEXT, tablespace_name TEXT,
            max_bytes INTEGER, PRIMARY KEY(username, tablespace_name));
        CREATE TABLE IF NOT EXISTS "vn$clucols"(owner TEXT, cluster_name TEXT, table_name TEXT,
            tab_column_name TEXT, clu_column_name TEXT, position INTEGER);
        CREATE TABLE IF NOT EXISTS "vn$mvlogs"(owner TEXT, master TEXT, log_table TEXT, rowids TEXT,
            primary_key TEXT, filter_columns TEXT, sequence TEXT, include_new_values TEXT,
            PRIMARY KEY(owner, master));
        CREATE TABLE IF NOT EXISTS "vn$refresh"(owner TEXT, name TEXT, refgroup INTEGER,
            implicit_destroy TEXT, push_deferred_rpc TEXT, refresh_after_errors TEXT,
            rollback_seg TEXT, job INTEGER, next_date TEXT, interval TEXT, broken TEXT,
            PRIMARY KEY(owner, name));
        CREATE TABLE IF NOT EXISTS "vn$refresh_children"(owner TEXT, name TEXT, type TEXT,
            rowner TEXT, rname TEXT);
        CREATE TABLE IF NOT EXISTS "vn$mvmasters"(owner TEXT, name TEXT, master_owner TEXT,
            master TEXT, position INTEGER);
    )");
}

std::string segmentRows()
{
    // Every table, index and cluster outside a cluster or a temporary table
    // has one segment of its initial extent (a hash cluster: its hash keys
    // times the key size, as Oracle allocates it at once), and every
    // rollback segment its minimum extents; the header lies in the first
    // file of the tablespace.
    const std::string ts = "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS')";
    return "SELECT x.*, (SELECT min(f.file_id) FROM \"vn$datafiles\" f WHERE f.tablespace_name = "
           "x.tablespace_name) AS header_file FROM (SELECT o.owner, o.name, o.object_id, CASE "
           "o.type WHEN "
           "'INDEX' THEN 'INDEX' ELSE o.type END AS segment_type, " +
           ts +
           " AS tablespace_name, CASE WHEN "
           "o.type = 'CLUSTER' AND json_extract(o.attrs, '$.cluster_type') = 'HASH' THEN "
           "max(coalesce("
           "json_extract(o.attrs, '$.initial'), 65536), (json_extract(o.attrs, '$.hashkeys') * "
           "coalesce("
           "json_extract(o.attrs, '$.key_size'), 8192) + 8191) / 8192 * 8192) ELSE "
           "coalesce(json_extract("
           "o.attrs, '$.initial'), 65536) END AS bytes, o.attrs, NULL AS partition_name FROM \"vn$objects\" o "
           "WHERE o.type IN ('TABLE', "
           "'INDEX', 'CLUSTER') AND coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y' AND "
           "json_extract(o.attrs, '$.cluster') IS NULL AND coalesce(json_extract(o.attrs, "
           "'$.index_type'), '') "
           "<> 'CLUSTER' AND coalesce(json_extract(o.attrs, '$.iot_type'), '') <> 'IOT' AND "
           "coalesce(json_extract(o.attrs, '$.index_kind'), '') <> 'DOMAIN' AND o.object_id NOT IN "
           "(SELECT object_id FROM \"vn$partobjs\") UNION ALL " + partitionSegmentRows() +
           " UNION ALL SELECT CASE r.owner WHEN 'PUBLIC' THEN 'SYS' ELSE r.owner END, "
           "r.segment_name, r.segment_id, 'ROLLBACK', r.tablespace_name, r.initial_extent * "
           "r.min_extents, "
           "json_object('initial', r.initial_extent, 'next', r.next_extent, 'minextents', "
           "r.min_extents, "
           "'maxextents', r.max_extents, 'pctincrease', r.pct_increase), NULL FROM \"vn$rollsegs\" r) x";
}

std::string mviewDependencyRows()
{
    return "SELECT m.owner, m.name, 'MATERIALIZED VIEW', m.master_owner, m.master, (SELECT t.type "
           "FROM "
           "\"vn$objects\" t WHERE t.owner = m.master_owner AND t.name = m.master AND t.type IN "
           "('TABLE', 'VIEW', 'SYNONYM') LIMIT 1) FROM \"vn$mvmasters\" m WHERE EXISTS (SELECT 1 "
           "FROM "
           "\"vn$objects\" t WHERE t.owner = m.master_owner AND t.name = m.master AND t.type IN "
           "('TABLE', 'VIEW', 'SYNONYM'))";
}

void setUserStorage(sqlite3 *db, int version, const std::string &user, const std::string &defaultTs,
                    const std::string &tempTs, const std::string &profile,
                    const std::vector<std::pair<int64_t, std::string>> &quotas)
{
    Db d(db);
    auto tablespace = [&](const std::string &ts) {
        auto r = d.rows("SELECT contents FROM \"vn$tablespaces\" WHERE name = ?1", {ts});
        if (r.empty())
            throw oraError(959, {ts}, 0);
        return r[0][0];
    };
    if (!defaultTs.empty()) {
        if (tablespace(defaultTs) == "TEMPORARY")
            raise(12910, "cannot specify temporary tablespace as default tablespace");
        d.rows("UPDATE \"vn$users\" SET default_ts = ?2 WHERE name = ?1", {user, defaultTs});
    }
    if (!tempTs.empty()) {
        // From 9i a user's temporary tablespace must be a temporary one.
        if (tablespace(tempTs) != "TEMPORARY" && version >= 90000)
            raise(12911, "permanent tablespace cannot be temporary tablespace");
        d.rows("UPDATE \"vn$users\" SET temp_ts = ?2 WHERE name = ?1", {user, tempTs});
    }
    if (!profile.empty()) {
        if (profile != "DEFAULT" &&
            d.rows("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {profile}).empty())
            raise(2380, "profile " + profile + " does not exist");
        d.rows("UPDATE \"vn$users\" SET profile = ?2 WHERE name = ?1",
               {user, profile == "DEFAULT" ? std::string() : profile});
    }
    for (const auto &[bytes, ts] : quotas) {
        if (tablespace(ts) != "PERMANENT")
            raise(30041, "Cannot grant quota on the tablespace");
        if (bytes == 0)
            d.rows("DELETE FROM \"vn$quotas\" WHERE username = ?1 AND tablespace_name = ?2",
                   {user, ts});
        else
            d.rows("INSERT OR REPLACE INTO \"vn$quotas\" VALUES (?1, ?2, ?3)",
                   {user, ts, std::to_string(bytes)});
    }
}

void joinCluster(sqlite3 *db, const std::string &owner, const std::string &table,
                 const std::string &clusterOwner, const std::string &cluster,
                 const std::vector<std::string> &cols)
{
    Db d(db);
    auto c = d.rows(
        "SELECT json_extract(attrs, '$.cluster_type'), json_extract(attrs, '$.tablespace') FROM "
        "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
        {clusterOwner, cluster});
    if (c.empty())
        raise(943, "cluster does not exist");
    auto keys =
        d.rows("SELECT name, type, size, prec, scale FROM \"vn$columns\" WHERE owner = ?1 AND "
               "table_name = ?2 ORDER BY column_id",
               {clusterOwner, cluster});
    if (cols.size() < keys.size())
        raise(944, "insufficient number of clustered columns");
    if (cols.size() > keys.size())
        raise(1753, "column definition incompatible with clustered column definition");
    for (size_t i = 0; i < cols.size(); ++i) {
        auto col = d.rows("SELECT type, size, prec, scale FROM \"vn$columns\" WHERE owner = ?1 AND "
                          "table_name = ?2 "
                          "AND name = ?3",
                          {owner, table, cols[i]});
        if (col.empty())
            raise(945, "specified clustered column does not exist");
        // The same type to the letter: NUMBER and NUMBER(38) differ.
        if (col[0] != std::vector<std::string>(keys[i].begin() + 1, keys[i].end()))
            raise(1753, "column definition incompatible with clustered column definition");
        d.rows("INSERT INTO \"vn$clucols\" VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               {clusterOwner, cluster, table, cols[i], keys[i][0], std::to_string(i + 1)});
    }
    // The table's rows live in the cluster's segment and tablespace.
    d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.cluster', ?3, "
           "'$.cluster_owner', ?4, '$.tablespace', coalesce(NULLIF(?5, ''), 'USERS')) WHERE owner "
           "= ?1 AND name = ?2 AND "
           "type = 'TABLE'",
           {owner, table, cluster, clusterOwner, c[0][1]});
    if (c[0][0] != "INDEX")
        return;
    // An index cluster takes rows only once its cluster index exists.
    d.exec("CREATE TRIGGER " + quoteIdent("vn$clu$" + storeName(owner, table)) + " BEFORE INSERT ON " +
           sqliteName(owner, table) +
           " WHEN NOT EXISTS (SELECT 1 FROM \"vn$objects\" WHERE type = 'INDEX' AND "
           "table_name = " +
           sqlString(cluster) +
           " AND json_extract(attrs, '$.index_type') = 'CLUSTER' AND "
           "json_extract(attrs, '$.table_owner') = " +
           sqlString(clusterOwner) +
           ") BEGIN SELECT RAISE(ABORT, "
           "'ORA-02032: clustered tables cannot be used before the cluster index is built'); END");
}

namespace
{

// DML on a table whose tablespace is read only or offline fails as Oracle
// fails it (ORA-00372 / ORA-00376 naming the file): a guard trigger per
// such table, kept in step with the tablespaces after every DDL.
void guardTablespaceAccess(sqlite3 *db)
{
    Db d(db);
    // With every tablespace online and no guard left from before, there is
    // nothing to do: the objects and the schema's triggers, which both grow
    // with every table, are read only while guards are wanted or remain.
    const bool closed =
        !d.rows("SELECT 1 FROM \"vn$tablespaces\" WHERE status <> 'ONLINE' LIMIT 1").empty();
    const auto guards = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'tablespace_guards'");
    if (!closed && !guards.empty() && guards[0][0] == "0")
        return;
    const std::string prefix = "vn$ts$";
    std::set<std::string> want;
    std::vector<std::vector<std::string>> tables;
    if (closed)
        tables = d.rows(
            "SELECT o.owner, o.name, t.status, (SELECT min(f.file_id) FROM \"vn$datafiles\" f WHERE "
            "f.tablespace_name = t.name) FROM \"vn$objects\" o JOIN \"vn$tablespaces\" t ON t.name = "
            "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') WHERE o.type = 'TABLE' AND "
            "t.status <> 'ONLINE' AND coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y'");
    std::set<std::string> have;
    for (auto &r :
         d.rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND substr(name, 1, 6) = ?1",
                {prefix}))
        have.insert(r[0]);
    for (const auto &t : tables) {
        bool offline = t[2] == "OFFLINE";
        std::string error = offline
                                ? "ORA-00376: file " + t[3] + " cannot be read at this time"
                                : "ORA-00372: file " + t[3] + " cannot be modified at this time";
        for (const char *verb : {"INSERT", "UPDATE", "DELETE"}) {
            std::string name = prefix + t[2] + "$" + verb + "$" + storeName(t[0], t[1]);
            want.insert(name);
            if (have.count(name))
                continue;
            d.exec("CREATE TRIGGER " + quoteIdent(name) + " BEFORE " + verb + " ON " +
                   sqliteName(t[0], t[1]) + " BEGIN SELECT RAISE(ABORT, " + sqlString(error) +
                   "); END");
        }
    }
    for (const std::string &name : have)
        if (!want.count(name))
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent(name));
    d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('tablespace_guards', ?1)", {std::to_string(want.size())});
}

} // namespace

void afterStorageChange(sqlite3 *db)
{
    refreshPartitions(db);
    Db d(db);
    // Segments created without a TABLESPACE clause: the owner's default.
    // Found through the index of segments without one, owner by owner, so
    // that the segments of owners without a default are never read.
    const std::string segment = "(type = 'TABLE' OR type = 'INDEX' OR type = 'CLUSTER')";
    for (auto &r : d.rows("SELECT o.object_id, u.default_ts FROM \"vn$users\" u CROSS JOIN \"vn$objects\" o "
                          "INDEXED BY \"vn$objects_segment_nots\" WHERE u.default_ts IS NOT NULL AND o.owner = u.name "
                          "AND " + segment + " AND json_extract(o.attrs, '$.tablespace') IS NULL"))
        d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.tablespace', ?2) WHERE "
               "object_id = ?1",
               r);
    // Each tablespace the segments name, from the index on it: a step per
    // tablespace instead of a read of every object.
    for (std::string after;;) {
        auto next = d.rows("SELECT json_extract(attrs, '$.tablespace') FROM \"vn$objects\" INDEXED BY "
                           "\"vn$objects_segment_ts\" WHERE " + segment + " AND json_extract(attrs, '$.tablespace') > "
                           "?1 ORDER BY json_extract(attrs, '$.tablespace') LIMIT 1",
                           {after});
        if (next.empty() || next[0][0].empty())
            break;
        after = next[0][0];
        if (d.rows("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {after}).empty())
            throw oraError(959, {after}, 0);
    }
    // Segments made by this DDL (objects above the mark the last one left)
    // need a tablespace that takes them.
    auto mark = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'segment_mark'");
    if (!mark.empty()) {
        auto fresh =
            d.rows("SELECT t.name, t.status, t.contents FROM \"vn$objects\" o JOIN "
                   "\"vn$tablespaces\" t ON "
                   "t.name = coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') WHERE "
                   "o.object_id > ?1 "
                   "AND (o.type = 'TABLE' OR o.type = 'INDEX' OR o.type = 'CLUSTER') AND coalesce(json_extract(o.attrs, "
                   "'$.temporary'), 'N') <> 'Y' AND json_extract(o.attrs, '$.cluster') IS NULL AND "
                   "(t.status <> 'ONLINE' OR t.contents <> 'PERMANENT')",
                   {mark[0][0]});
        if (!fresh.empty()) {
            const auto &t = fresh[0];
            if (t[2] == "TEMPORARY")
                raise(2195, "Attempt to create PERMANENT object in a TEMPORARY tablespace");
            if (t[2] == "UNDO")
                raise(30022, "Cannot create segments in undo tablespace");
            if (t[1] == "OFFLINE")
                raise(1542, "tablespace '" + t[0] + "' is offline, cannot allocate space in it");
            raise(1647, "tablespace '" + t[0] + "' is read-only, cannot allocate space in it");
        }
    }
    d.exec("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('segment_mark', (SELECT max(object_id) FROM "
           "\"vn$objects\"))");
    // What hangs on a table that went away goes with it: cluster membership,
    // a materialized view log and its table.
    d.exec("DELETE FROM \"vn$clucols\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
           "o.owner = "
           "\"vn$clucols\".owner AND o.name = \"vn$clucols\".table_name AND o.type = 'TABLE')");
    for (auto &r : d.rows(
             "SELECT owner, master, log_table FROM \"vn$mvlogs\" l WHERE NOT EXISTS (SELECT 1 FROM "
             "\"vn$objects\" o WHERE o.owner = l.owner AND o.name = l.master AND o.type = "
             "'TABLE')")) {
        purgeTable(db, r[0], r[2]);
        for (const char *k : {"$I", "$U", "$D"})
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent("vn$mlog$" + storeName(r[0], r[1]) + k));
        d.rows("DELETE FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {r[0], r[1]});
    }
    for (auto &r : d.rows("SELECT owner, master FROM \"vn$mvlogs\""))
        logTriggers(db, r[0], r[1]);
    d.exec("DELETE FROM \"vn$mvmasters\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
           "o.owner = \"vn$mvmasters\".owner AND o.name = \"vn$mvmasters\".name AND o.type = "
           "'MATERIALIZED VIEW')");
    d.exec("DELETE FROM \"vn$refresh_children\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o "
           "WHERE o.owner = "
           "\"vn$refresh_children\".owner AND o.name = \"vn$refresh_children\".name AND o.type = "
           "'MATERIALIZED "
           "VIEW')");
    d.exec("DELETE FROM \"vn$refresh\" WHERE implicit_destroy = 'Y' AND NOT EXISTS (SELECT 1 FROM "
           "\"vn$refresh_children\" c WHERE c.rowner = \"vn$refresh\".owner AND c.rname = "
           "\"vn$refresh\".name)");
    d.exec("DELETE FROM \"vn$quotas\" WHERE username NOT IN (SELECT name FROM \"vn$users\")");
    // A container goes only with its materialized view.
    auto orphan = d.rows(
        "SELECT owner, name FROM \"vn$objects\" m WHERE type = 'MATERIALIZED VIEW' AND NOT "
        "EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = m.owner AND o.name = m.name AND "
        "o.type = 'TABLE')");
    if (!orphan.empty())
        raise(12083, "must use DROP MATERIALIZED VIEW to drop " + dq(orphan[0][0], orphan[0][1]));
    guardTablespaceAccess(db);
}

void checkRollbackSegmentUsable(sqlite3 *db, const std::string &name)
{
    auto r = Db(db).rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {name});
    if (r.empty())
        raise(1534, "rollback segment '" + name + "' doesn't exist");
    if (r[0][0] != "ONLINE")
        raise(1598, "rollback segment '" + name + "' is not online");
}

bool isMviewRefresh(const std::vector<std::string> &name)
{
    size_t n = name.size();
    return n >= 2 && name[n - 2] == "DBMS_MVIEW" && name[n - 1] == "REFRESH" &&
           (n == 2 || (n == 3 && name[0] == "SYS"));
}

void refreshMaterializedViews(sqlite3 *db, const std::string &schema, const std::string &list)
{
    Db d(db);
    size_t a = 0;
    while (a <= list.size()) {
        size_t c = list.find(',', a);
        std::string item = list.substr(a, c == std::string::npos ? std::string::npos : c - a);
        a = c == std::string::npos ? list.size() + 1 : c + 1;
        std::vector<Token> t = lex(item);
        std::string owner = schema, name;
        if (t.size() >= 4 && t[1].kind == Token::Op && t[1].text == ".") {
            owner = t[0].text;
            name = t[2].text;
        } else if (!t.empty() && t[0].kind != Token::End) {
            name = t[0].text;
        }
        if (name.empty())
            continue;
        auto r = d.rows(
            "SELECT json_extract(attrs, '$.refresh_sql') FROM \"vn$objects\" WHERE owner = ?1 AND "
            "name = ?2 AND type = 'MATERIALIZED VIEW'",
            {owner, name});
        if (r.empty())
            raise(23401, "materialized view " + dq(owner, name) + " does not exist");
        std::string cols;
        for (auto &col :
             d.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 ORDER BY "
                    "column_id",
                    {owner, name}))
            cols += (cols.empty() ? "" : ", ") + quoteIdent(col[0]);
        d.exec("DELETE FROM " + sqliteName(owner, name));
        d.exec("INSERT INTO " + sqliteName(owner, name) + " (" + cols + ") SELECT * FROM (" +
               r[0][0] + ")");
        d.rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.last_refresh_date', ?3, "
               "'$.last_refresh_type', 'COMPLETE', '$.staleness', 'FRESH') WHERE owner = ?1 AND "
               "name = ?2 AND "
               "type = 'MATERIALIZED VIEW'",
               {owner, name, now()});
        // The log rows the refresh used are purged.
        for (auto &log :
             d.rows("SELECT l.owner, l.log_table FROM \"vn$mvmasters\" m JOIN "
                    "\"vn$mvlogs\" l ON l.owner = m.master_owner AND l.master = m.master "
                    "WHERE m.owner = ?1 AND m.name = ?2",
                    {owner, name}))
            d.exec("DELETE FROM " + sqliteName(log[0], log[1]));
    }
}

} // namespace vnsim
