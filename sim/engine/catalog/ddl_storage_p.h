/*
 * Holds what the storage DDL statements share: a Runner that parses one statement from the token
 * vector (as a DdlParser) and reaches the session's database, catalogue, user and privileges
 * through the StorageHost, plus free helpers for errors, quoting and profile resource names. The
 * kind methods declared on Runner do the parsing and catalogue changes. FileSpec carries one
 * parsed file clause and turns its autoextend settings into the MAXBYTES and INCREMENT_BY values
 * that vn$datafiles holds. logTriggers keeps a materialized view log filled by putting engine
 * triggers on the log's master table.
 */
#pragma once
// What the files of the storage DDL share: the statement runner, whose
// kinds live one file each (ddl_profiles.cpp, ddl_tablespaces.cpp,
// ddl_rollback_segments.cpp, ddl_clusters.cpp, ddl_mviews.cpp,
// ddl_libraries.cpp; the dispatch in ddl_storage.cpp), and its helpers.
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

inline namespace storage_ddl
{


const int64_t kHeader = 65536; // a file's header: never free
// Used by FileSpec::limits: an UNLIMITED MAXBYTES is stored as this many blocks times the block
// size.
const int64_t kUnlimitedBlocks = 4194302;

// The code is zero-padded to five digits ahead of the text, so 959 gives "ORA-00959: " followed by
// the message; pos is carried into the OraError.
[[noreturn]] inline void raise(int code, const std::string &text, unsigned pos = 0)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    throw OraError(code, head + text, pos);
}

// Quotes owner and name separately, so ("SCOTT", "EMP") gives "SCOTT"."EMP"; quote marks inside
// the names are not doubled.
inline std::string dq(const std::string &owner, const std::string &name)
{
    return "\"" + owner + "\".\"" + name + "\"";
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

// The kernel limits come first; releases from 80000 on add the password limits, so the list grows
// from 9 names to 16.
inline std::vector<std::string> resources(int version)
{
    std::vector<std::string> out(std::begin(kKernel), std::end(kKernel));
    if (version >= 80000)
        out.insert(out.end(), std::begin(kPassword), std::end(kPassword));
    return out;
}

// Trial division up to the square root, moving upwards until a prime is found: 100 gives 101, 7
// gives 7, and anything below 2 gives 2.
inline int64_t nextPrime(int64_t n)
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
inline void logTriggers(sqlite3 *db, const std::string &owner, const std::string &master)
{
    Db d(db);
    // Joins the log to its master's TABLE row for the object id that vn_rowid needs; a master
    // without a log gets no triggers.
    auto log = d.rows(
        "SELECT l.log_table, l.rowids, o.object_id FROM \"vn$mvlogs\" l JOIN \"vn$objects\" o "
        "ON o.owner = l.owner AND o.name = l.master AND o.type = 'TABLE' WHERE l.owner = ?1 "
        "AND l.master = ?2",
        {owner, master});
    if (log.empty())
        return;
    const std::string &logTable = log[0][0], &tableId = log[0][2];
    bool rowid = log[0][1] == "YES";
    // Takes the log table's columns in column order, except those ending in $$, so only the copied
    // key and filter columns are read from the master row.
    auto keys =
        d.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name NOT "
               "LIKE '%$$' ORDER BY column_id",
               {owner, logTable});
    // Builds one INSERT into the log: each copied column from the NEW or OLD row, M_ROW$$ when the
    // log keeps rowids, SNAPTIME$$ at the fixed date 4000-01-01, and the DML type and old/new
    // letters.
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
    // Per event: trigger-name suffix, DML, row read, DMLTYPE$$ and OLD_NEW$$; inserts log the new
    // row (I, N), updates and deletes the old row (U, U and D, O).
    const std::vector<std::vector<const char *>> events = {{"$I", "INSERT", "NEW", "I", "N"},
                                                           {"$U", "UPDATE", "OLD", "U", "U"},
                                                           {"$D", "DELETE", "OLD", "D", "O"}};
    // IF NOT EXISTS lets this run after every change and add back only triggers a rebuilt master
    // lost.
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
        // A file without AUTOEXTEND has both limits 0. Otherwise MAXBYTES is never below the file
        // size and NEXT rounds up to whole blocks, at least 1: with 8192-byte blocks, NEXT 1M
        // gives 128, NEXT 0 gives 1, and MAXBYTES 5M on a 10M file gives 10M.
        if (!autoextend)
            return {0, 0};
        return {maxbytes < 0 ? kUnlimitedBlocks * block : std::max(maxbytes, bytes),
                std::max<int64_t>(1, (next + block - 1) / block)};
    }
};

// Parses one storage DDL statement; the position p_ moves through t_ as tokens are consumed.
class Runner : public DdlParser
{
public:
    Runner(StorageHost &h, const std::vector<Token> &t, const std::string &text)
        : DdlParser(h.storageCatalog(), t, text), h_(h), version_(h.storageCatalog().version())
    {
    }

    bool run();

private:
    // Errors raised through the parser point at the current token.
    OraError errorAt(int code, const std::vector<std::string> &args) override
    {
        return oraError(code, args, cur().pos);
    }
    // A semicolon ends the statement as well as the end of the tokens.
    bool atEnd() const { return cur().kind == Token::End || isOp(";"); }
    std::string fileName()
    {
        // A missing name at the end of the statement fails ORA-00921; any other token that is not
        // a string literal fails ORA-02236.
        if (cur().kind != Token::String)
            fail(cur().kind == Token::End ? 921 : 2236);
        return t_[p_++].text;
    }
    int64_t integer()
    {
        if (cur().kind != Token::Number)
            fail(2017);
        auto d = Decimal::tryParse(cur().text);
        // Only non-negative whole numbers pass; 1.5 fails ORA-02017.
        if (!d || !d->isInteger() || d->isNegative())
            fail(2017);
        ++p_;
        return d->toInt64();
    }
    int64_t size() { return parseSize(t_, p_); }
    // The text of tokens [from, p_).
    std::string textFrom(size_t from) const
    {
        // Cuts the original text from the first token's start to the end of the last consumed one,
        // so spacing and case are kept; nothing consumed gives an empty string.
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
        // Roles share vn$users with users, so is_role = 0 keeps a role from passing as an owner
        // (ORA-01918).
        if (!exists("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {owner}))
            throw oraError(1918, {owner});
    }
    int64_t newObject(const std::string &owner, const std::string &n, const std::string &type,
                      const std::string &tableName, const std::string &attrs)
    {
        // The new object_id is one above the highest in vn$objects.
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        int64_t id = std::atoll(r[0][0].c_str());
        db().rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created, table_name, "
                  "attrs) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  {std::to_string(id), owner, n, type, catalogNow(), tableName, attrs});
        return id;
    }
    std::string objectAttrs(const std::string &owner, const std::string &n, const std::string &type)
    {
        auto r = db().rows(
            "SELECT attrs FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
            {owner, n, type});
        // No row gives an empty string; a row with empty attrs gives "{}", so json_set gets valid
        // JSON.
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
        // The key is spliced into the JSON path text while the value is bound, so the value is
        // stored as a JSON string.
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
    // The items after WITH (CREATE) or ADD (ALTER) of a log: PRIMARY KEY,
    // ROWID, SEQUENCE and filter columns.
    void mviewLogItems(bool &rowid, bool &pk, bool &seq, std::vector<std::string> &filter);
    void createLibrary(bool replace);
    void dropLibrary();
    void dimensionClauses(const std::string &owner, std::string &levels,
                          std::string &hierarchies, std::string &attributes, bool alter);
    void createDimension();
    void alterDimension();
    void dropDimension();
    void dropTableNested(const std::string &owner, const std::string &table, bool cascade);
    std::string evalDate(const std::string &expr);

    StorageHost &h_;
    // The catalogue's release number, read once at construction and used to tell which forms a
    // statement may take.
    int version_;
};

} // namespace storage_ddl

} // namespace vnsim
