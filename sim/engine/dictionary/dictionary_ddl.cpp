// Physical attribute clauses of DDL, recorded for the dictionary views.
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/indexing.h"

#include "engine/instance/instance.h"

#include <sqlite3.h>

#include "engine/types/datetime.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

namespace vnsim {

namespace {

struct TokenCursor {
    const std::vector<Token> &t;
    size_t &p;
    bool kw(const char *w, size_t ahead = 0) const
    {
        return p + ahead < t.size() && t[p + ahead].kind == Token::Ident && t[p + ahead].text == w;
    }
    bool accept(const char *w)
    {
        if (!kw(w))
            return false;
        ++p;
        return true;
    }
    bool op(const char *o) const { return p < t.size() && t[p].kind == Token::Op && t[p].text == o; }
    [[noreturn]] void fail(int code) const { throw oraError(code, {}, p < t.size() ? t[p].pos : 0); }
    // An integer with an optional K/M/G unit (sizes) or none (counts).
    int64_t number(bool size, int code)
    {
        if (p >= t.size() || t[p].kind != Token::Number)
            fail(code);
        auto d = Decimal::tryParse(t[p].text);
        if (!d || !d->isInteger() || d->isNegative())
            fail(code);
        int64_t v = d->toInt64();
        ++p;
        if (size) {
            if (accept("K"))
                v *= 1024;
            else if (accept("M"))
                v *= 1024 * 1024;
            else if (accept("G"))
                v *= int64_t(1024) * 1024 * 1024;
        }
        return v;
    }
    std::string name()
    {
        if (p >= t.size() || (t[p].kind != Token::Ident && t[p].kind != Token::QIdent))
            fail(2216);
        return t[p++].text;
    }
};

void set(sqlite3 *db, std::string &attrs, const std::string &key, const std::string &jsonValue)
{
    Db d(db);
    attrs = d.rows("SELECT json_set(?1, '$." + key + "', json(?2))", {attrs, jsonValue})[0][0];
}

std::string q(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

void parsePhysicalAttributes(const std::vector<Token> &t, size_t &p, std::string &attrs)
{
    if (attrs.empty())
        attrs = "{}";
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    struct Closer {
        sqlite3 *db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    TokenCursor c{t, p};
    auto put = [&](const std::string &key, const std::string &json) { set(db, attrs, key, json); };
    const int64_t blockSize = 8192;
    for (;;) {
        if (c.accept("TABLESPACE")) {
            put("tablespace", q(c.name()));
        } else if (c.accept("PCTFREE")) {
            int64_t v = c.number(false, 2211);
            if (v > 99)
                c.fail(2211);
            put("pct_free", std::to_string(v));
        } else if (c.accept("PCTUSED")) {
            int64_t v = c.number(false, 2211);
            if (v < 1 || v > 99)
                c.fail(2211);
            put("pct_used", std::to_string(v));
        } else if (c.accept("INITRANS")) {
            int64_t v = c.number(false, 2207);
            if (v < 1 || v > 255)
                c.fail(2207);
            put("ini_trans", std::to_string(v));
        } else if (c.accept("MAXTRANS")) {
            int64_t v = c.number(false, 2209);
            if (v < 1 || v > 255)
                c.fail(2209);
            put("max_trans", std::to_string(v));
        } else if (c.accept("STORAGE")) {
            if (!c.op("("))
                c.fail(906);
            ++p;
            bool any = false;
            while (!c.op(")")) {
                any = true;
                if (c.accept("INITIAL")) {
                    int64_t v = c.number(true, 2226);
                    put("initial", std::to_string((v + blockSize - 1) / blockSize * blockSize));
                } else if (c.accept("NEXT")) {
                    int64_t v = c.number(true, 2226);
                    put("next", std::to_string((v + blockSize - 1) / blockSize * blockSize));
                } else if (c.accept("MINEXTENTS")) {
                    int64_t v = c.number(false, 2226);
                    if (v < 1)
                        c.fail(2226);
                    put("minextents", std::to_string(v));
                } else if (c.accept("MAXEXTENTS")) {
                    put("maxextents", c.accept("UNLIMITED") ? "2147483645" : std::to_string(c.number(false, 2226)));
                } else if (c.accept("PCTINCREASE")) {
                    put("pctincrease", std::to_string(c.number(false, 2226)));
                } else if (c.accept("FREELISTS")) {
                    put("freelists", std::to_string(c.number(false, 2226)));
                } else if (c.accept("FREELIST")) {
                    if (!c.accept("GROUPS"))
                        c.fail(2143);
                    put("freelist_groups", std::to_string(c.number(false, 2226)));
                } else if (c.accept("BUFFER_POOL")) {
                    std::string pool = c.name();
                    if (pool != "KEEP" && pool != "RECYCLE" && pool != "DEFAULT")
                        c.fail(2143);
                    put("buffer_pool", q(pool));
                } else if (c.accept("OPTIMAL")) {
                    // A rollback segment's size to shrink back to; NULL
                    // (recorded as 0) sets none.
                    int64_t v = c.accept("NULL") ? 0 : c.number(true, 2226);
                    put("optimal", std::to_string((v + blockSize - 1) / blockSize * blockSize));
                } else {
                    c.fail(2143); // invalid STORAGE option
                }
            }
            if (!any)
                c.fail(2143);
            ++p;
        } else if (c.accept("LOGGING")) {
            put("logging", "\"YES\"");
        } else if (c.accept("NOLOGGING")) {
            put("logging", "\"NO\"");
        } else if (c.accept("CACHE")) {
            put("cache", "\"Y\"");
        } else if (c.accept("NOCACHE")) {
            put("cache", "\"N\"");
        } else if (c.accept("COMPRESS")) {
            // An index's key compression: the prefix's number of columns.
            if (p < t.size() && t[p].kind == Token::Number)
                put("prefix_length", t[p++].text);
            put("compression", "\"ENABLED\"");
        } else if (c.accept("NOCOMPRESS")) {
            put("compression", "\"DISABLED\"");
        } else if ((c.kw("ENABLE") || c.kw("DISABLE")) && c.kw("ROW", 1) && c.kw("MOVEMENT", 2)) {
            put("row_movement", c.kw("ENABLE") ? "\"ENABLED\"" : "\"DISABLED\"");
            p += 3;
        } else if (c.accept("PARALLEL")) {
            // A degree of its own, else the instance's default.
            std::string degree = "DEFAULT";
            if (p < t.size() && t[p].kind == Token::Number)
                degree = t[p++].text;
            put("degree", "\"" + degree + "\"");
        } else if (c.accept("NOPARALLEL")) {
            put("degree", "\"1\"");
        } else if (c.accept("MONITORING")) {
            put("monitoring", "\"YES\"");
        } else if (c.accept("NOMONITORING")) {
            put("monitoring", "\"NO\"");
        } else {
            return;
        }
    }
}

} // namespace vnsim

namespace vnsim {

namespace {

// 'BIN$' + 24 characters of base 64 (16 bytes and padding) + '$0'.
std::string binName(Db &d)
{
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static std::atomic<uint64_t> counter{0};
    uint64_t a = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    for (;;) {
        uint64_t b = ++counter * 0x9E3779B97F4A7C15ull ^ a;
        unsigned char bytes[18] = {};
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<unsigned char>(a >> (8 * i));
            bytes[8 + i] = static_cast<unsigned char>(b >> (8 * i));
        }
        std::string s;
        for (int i = 0; i < 18; i += 3) {
            uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
            for (int k = 3; k >= 0; --k)
                s += digits[(v >> (6 * k)) & 63];
        }
        std::string name = "BIN$" + s.substr(0, 22) + "==$0";
        if (d.rows("SELECT 1 FROM \"vn$objects\" WHERE name = ?1", {name}).empty())
            return name;
    }
}

// SQLite has no ALTER INDEX ... RENAME. As in Oracle, a rename is a change
// of the dictionary alone, whatever the size of the table: the schema's
// entry takes the new name over the same b-tree (SQLite's documented way to
// change a definition without touching what is stored), and the schema's
// version moves so that every session reads it again.
void renameSqliteIndex(Db &d, const std::string &owner, const std::string &from, const std::string &to)
{
    const std::string oldStore = storeName(owner, from);
    auto r = d.rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", {oldStore});
    if (r.empty() || r[0][0].empty())
        return;
    std::string sql = r[0][0];
    std::string oldQ = sqliteName(owner, from), newQ = sqliteName(owner, to);
    size_t at = sql.find(oldQ);
    if (at == std::string::npos)
        return;
    sql.replace(at, oldQ.size(), newQ);
    const int64_t version = std::atoll(d.rows("PRAGMA schema_version")[0][0].c_str());
    d.exec("PRAGMA writable_schema = ON");
    try {
        d.rows("UPDATE sqlite_master SET name = ?2, sql = ?3 WHERE type = 'index' AND name = ?1",
               {oldStore, storeName(owner, to), sql});
        d.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    } catch (...) {
        d.exec("PRAGMA writable_schema = OFF");
        throw;
    }
    d.exec("PRAGMA writable_schema = OFF");
}

} // namespace

void renameTable(sqlite3 *db, const std::string &owner, const std::string &from, const std::string &to)
{
    Db d(db);
    d.exec("ALTER TABLE " + sqliteName(owner, from) + " RENAME TO " + sqliteName(owner, to));
    d.rows("UPDATE \"vn$objects\" SET name = ?3 WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'", {owner, from, to});
    d.rows("UPDATE \"vn$objects\" SET table_name = ?3 WHERE " + indexTableOwnerSql() +
               " = ?1 AND table_name = ?2 AND type = 'INDEX'",
           {owner, from, to});
    d.rows("UPDATE \"vn$columns\" SET table_name = ?3 WHERE owner = ?1 AND table_name = ?2", {owner, from, to});
    d.rows("UPDATE \"vn$constraints\" SET table_name = ?3 WHERE table_owner = ?1 AND table_name = ?2",
           {owner, from, to});
    d.rows("UPDATE \"vn$comments\" SET table_name = ?3 WHERE owner = ?1 AND table_name = ?2", {owner, from, to});
    d.rows("UPDATE \"vn$objgrants\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {owner, from, to});
    d.rows("UPDATE \"vn$colgrants\" SET name = ?3 WHERE owner = ?1 AND name = ?2",
           {owner, from, to});
    // Triggers follow their table.
    d.rows("UPDATE \"vn$triggers\" SET table_name = ?3 WHERE table_owner = ?1 AND table_name = ?2", {owner, from, to});
    d.rows("UPDATE \"vn$trigger_cols\" SET table_name = ?3 WHERE table_owner = ?1 AND table_name = ?2",
           {owner, from, to});
    d.rows("UPDATE \"vn$objects\" SET table_name = ?3 WHERE type = 'TRIGGER' AND target_owner = ?1 AND table_name = ?2",
           {owner, from, to});
}

void renameIndex(sqlite3 *db, const std::string &owner, const std::string &from, const std::string &to)
{
    Db d(db);
    // A key that found its index by sharing its name names it from now on.
    d.rows("UPDATE \"vn$constraints\" SET index_name = ?2, own_index = 1 WHERE owner = ?1 AND name = ?2 AND "
           "type IN ('P', 'U') AND index_name IS NULL AND own_index IS NULL",
           {owner, from});
    renameSqliteIndex(d, owner, from, to);
    d.rows("UPDATE \"vn$objects\" SET name = ?3 WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, from, to});
    d.rows("UPDATE \"vn$constraints\" SET index_name = ?3 WHERE owner = ?1 AND index_name = ?2", {owner, from, to});
}

void purgeTable(sqlite3 *db, const std::string &owner, const std::string &table)
{
    Db d(db);
    d.exec("DROP TABLE IF EXISTS " + sqliteName(owner, table));
    d.rows("DELETE FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2", {owner, table});
    // By the table's constraints' keys: a look-up each, not a pass over the
    // state of every constraint of the database.
    d.rows("DELETE FROM \"vn$consstate\" WHERE (owner, name) IN (SELECT c.owner, c.name FROM \"vn$constraints\" c "
           "WHERE c.table_owner = ?1 AND c.table_name = ?2)",
           {owner, table});
    d.rows("DELETE FROM \"vn$comments\" WHERE owner = ?1 AND table_name = ?2", {owner, table});
    d.rows("DELETE FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2", {owner, table});
    d.rows("DELETE FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2", {owner, table});
    d.rows("DELETE FROM \"vn$colgrants\" WHERE owner = ?1 AND name = ?2", {owner, table});
    d.rows("DELETE FROM \"vn$recyclebin\" WHERE owner = ?1 AND (object_name = ?2 OR base_object = (SELECT "
           "object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'))",
           {owner, table});
    d.rows("DELETE FROM \"vn$objects\" WHERE type = 'TRIGGER' AND (owner, name) IN (SELECT t.owner, t.trigger_name "
           "FROM \"vn$triggers\" t WHERE t.table_owner = ?1 AND t.table_name = ?2)",
           {owner, table});
    d.rows("DELETE FROM \"vn$triggers\" WHERE table_owner = ?1 AND table_name = ?2", {owner, table});
    d.rows("DELETE FROM \"vn$objects\" WHERE type = 'INDEX' AND table_name = ?2 AND " + indexTableOwnerSql() + " = ?1",
           {owner, table});
    d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'", {owner, table});
}

void moveTableToBin(sqlite3 *db, const std::string &owner, const std::string &table)
{
    Db d(db);
    auto obj = d.rows("SELECT object_id, created, " + std::string("coalesce(json_extract(attrs, '$.tablespace'), "
                      "'USERS') FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'"),
                      {owner, table});
    if (obj.empty())
        return;
    const std::string tableId = obj[0][0];
    const std::string dropped = catalogNow();
    auto stamp = [](std::string t) {
        if (t.size() > 10)
            t[10] = ':';
        return t;
    };
    auto list = [&](const std::string &binObj, const std::string &original, const std::string &type,
                    const std::string &id, const std::string &created, bool undrop) {
        d.rows("INSERT INTO \"vn$recyclebin\" VALUES (?1, ?2, ?3, 'DROP', ?4, ?5, ?6, ?7, NULL, ?8, 'YES', "
               "?9, ?9, ?10, 8)",
               {owner, binObj, original, type, obj[0][2], stamp(created), stamp(dropped), undrop ? "YES" : "NO",
                tableId, id});
    };
    // Another schema's index on the table has no place in the owner's
    // recycle bin: it goes.
    for (auto &ix : d.rows("SELECT owner, name FROM \"vn$objects\" WHERE type = 'INDEX' AND table_name = ?2 AND "
                           "owner <> ?1 AND json_extract(attrs, '$.table_owner') = ?1",
                           {owner, table})) {
        d.exec("DROP INDEX IF EXISTS " + quoteIdent(storeName(ix[0], ix[1])));
        dropIndexKeys(db, ix[0], ix[1]);
        d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {ix[0], ix[1]});
    }
    // Indexes first: they move with the table but are not restorable alone.
    d.rows("UPDATE \"vn$constraints\" SET index_name = name, own_index = 1 WHERE table_owner = ?1 AND table_name = ?2 "
           "AND type IN ('P', 'U') AND index_name IS NULL AND own_index IS NULL AND EXISTS (SELECT 1 FROM "
           "\"vn$objects\" i WHERE i.owner = ?1 AND i.name = \"vn$constraints\".name AND i.type = 'INDEX')",
           {owner, table});
    for (auto &ix : d.rows("SELECT object_id, name, created FROM \"vn$objects\" WHERE owner = ?1 AND "
                           "table_name = ?2 AND type = 'INDEX'",
                           {owner, table})) {
        std::string bin = binName(d);
        renameSqliteIndex(d, owner, ix[1], bin);
        d.rows("UPDATE \"vn$objects\" SET name = ?2 WHERE object_id = ?1", {ix[0], bin});
        d.rows("UPDATE \"vn$constraints\" SET index_name = ?4 WHERE table_owner = ?1 AND table_name = ?2 AND "
               "index_name = ?3",
               {owner, table, ix[1], bin});
        list(bin, ix[1], "INDEX", ix[0], ix[2], false);
    }
    for (auto &c : d.rows("SELECT owner, name FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2",
                          {owner, table})) {
        std::string bin = binName(d);
        d.rows("UPDATE \"vn$constraints\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {c[0], c[1], bin});
        d.rows("UPDATE \"vn$consstate\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {c[0], c[1], bin});
    }
    // Triggers take BIN$ names too, and keep them when the table comes back.
    for (auto &t : d.rows("SELECT o.object_id, t.owner, t.trigger_name, o.created FROM \"vn$triggers\" t CROSS JOIN "
                          "\"vn$objects\" o ON o.owner = t.owner AND o.name = t.trigger_name AND o.type = 'TRIGGER' "
                          "WHERE t.table_owner = ?1 AND t.table_name = ?2",
                          {owner, table})) {
        std::string bin = binName(d);
        d.rows("UPDATE \"vn$triggers\" SET trigger_name = ?3 WHERE owner = ?1 AND trigger_name = ?2", {t[1], t[2], bin});
        d.rows("UPDATE \"vn$trigger_cols\" SET trigger_name = ?3 WHERE trigger_owner = ?1 AND trigger_name = ?2",
               {t[1], t[2], bin});
        d.rows("UPDATE \"vn$objects\" SET name = ?2 WHERE object_id = ?1", {t[0], bin});
        // Its text and what it was compiled against go with it: without
        // them it could not compile again once back.
        for (const char *kept : {"vn$source", "vn$errors", "vn$dependencies"})
            d.rows(std::string("UPDATE \"") + kept + "\" SET name = ?3 WHERE owner = ?1 AND name = ?2 AND type = "
                   "'TRIGGER'",
                   {t[1], t[2], bin});
        list(bin, t[2], "TRIGGER", t[0], t[3], false);
    }
    std::string bin = binName(d);
    renameTable(db, owner, table, bin);
    list(bin, table, "TABLE", tableId, obj[0][1], true);
}

std::string binTable(sqlite3 *db, const std::string &owner, const std::string &name)
{
    Db d(db);
    auto r = d.rows("SELECT object_name FROM \"vn$recyclebin\" WHERE owner = ?1 AND type = 'TABLE' AND "
                    "(object_name = ?2 OR original_name = ?2) ORDER BY object_name = ?2 DESC, droptime DESC, "
                    "rowid DESC LIMIT 1",
                    {owner, name});
    return r.empty() ? std::string() : r[0][0];
}

void restoreFromBin(sqlite3 *db, const std::string &owner, const std::string &binName,
                    const std::string &newName)
{
    Db d(db);
    if (!d.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', 'VIEW', "
                "'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE')",
                {owner, newName})
             .empty())
        throw OraError(38312, "ORA-38312: original name is used by an existing object");
    auto id = d.rows("SELECT purge_object FROM \"vn$recyclebin\" WHERE owner = ?1 AND object_name = ?2",
                     {owner, binName});
    renameTable(db, owner, binName, newName);
    d.rows("DELETE FROM \"vn$recyclebin\" WHERE owner = ?1 AND base_object = ?2", {owner, id[0][0]});
}

void purgeBinObject(sqlite3 *db, const std::string &owner, const std::string &binName)
{
    Db d(db);
    auto r = d.rows("SELECT type, base_object FROM \"vn$recyclebin\" WHERE owner = ?1 AND object_name = ?2",
                    {owner, binName});
    if (r.empty())
        throw OraError(38305, "ORA-38305: object not in RECYCLE BIN");
    if (r[0][0] == "TABLE") {
        purgeTable(db, owner, binName);
        return;
    }
    // An index alone: its table stays in the bin.
    d.exec("DROP INDEX IF EXISTS " + sqliteName(owner, binName));
    d.rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, binName});
    d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, binName});
    d.rows("DELETE FROM \"vn$recyclebin\" WHERE owner = ?1 AND object_name = ?2", {owner, binName});
}

void touchObject(sqlite3 *db, const std::string &owner, const std::string &name, const std::string &type)
{
    Db d(db);
    auto r = d.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                    {owner, name, type});
    if (r.empty())
        return;
    std::string t = catalogNow();
    d.rows("INSERT OR IGNORE INTO \"vn$status\"(object_id, status) VALUES (?1, 'VALID')", {r[0][0]});
    d.rows("UPDATE \"vn$status\" SET last_ddl = ?2, spec_time = ?2 WHERE object_id = ?1", {r[0][0], t});
}

void purgeBin(sqlite3 *db, const std::string &owner)
{
    Db d(db);
    auto tables = d.rows("SELECT owner, object_name FROM \"vn$recyclebin\" WHERE type = 'TABLE' AND (?1 = '' OR "
                         "owner = ?1)",
                         {owner});
    for (auto &t : tables)
        purgeTable(db, t[0], t[1]);
}

} // namespace vnsim
