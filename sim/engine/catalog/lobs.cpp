// LOB segments in the catalogue (lobs.h) and the LOB storage clauses of
// CREATE TABLE and ALTER TABLE.
#include "engine/catalog/lobs.h"
#include "engine/catalog/ddlrunner.h"

#include <algorithm>

namespace vnsim {

// The empty-string defaults are what lobRows reads as "use the system name".
void ensureLobSchema(sqlite3 *db)
{
    Db(db).exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$lobs"(object_id INTEGER, column_name TEXT, segment_name TEXT DEFAULT '',
            index_name TEXT DEFAULT '', attrs TEXT DEFAULT '{}', PRIMARY KEY(object_id, column_name));
    )");
}

// The LEFT JOIN keeps every LOB column, even one with no vn$lobs row. An empty or missing name
// becomes the system one with zero padding: table object 73201, column 3 gives
// SYS_LOB0000073201C00003$$ and SYS_IL0000073201C00003$$. Missing attrs read as '{}'.
std::string lobRows()
{
    return "SELECT o.owner, o.name AS table_name, c.name AS column_name, c.column_id, o.object_id, "
           "coalesce(nullif(l.segment_name, ''), printf('SYS_LOB%010dC%05d$$', o.object_id, c.column_id)) AS "
           "segment_name, coalesce(nullif(l.index_name, ''), printf('SYS_IL%010dC%05d$$', o.object_id, "
           "c.column_id)) AS index_name, coalesce(l.attrs, '{}') AS attrs, coalesce(o.attrs, '{}') AS oattrs FROM "
           "\"vn$objects\" o JOIN \"vn$columns\" c ON c.owner = o.owner AND c.table_name = o.name LEFT JOIN "
           "\"vn$lobs\" l ON l.object_id = o.object_id AND l.column_name = c.name WHERE o.type = 'TABLE' AND "
           "c.type IN (112, 113)";
}

// Builds a LobStorage whose attrs is a JSON object merged one clause at a time. For MODIFY LOB
// there is exactly one column and no STORE AS, and the parameter list is required.
DdlRunner::LobStorage DdlRunner::parseLobStorage(const TableDef &def, bool modify)
{
    LobStorage l;
    // A JSON value of the parameters; null removes the key.
    auto set = [&](const std::string &key, const std::string &json) {
        // json_patch merges the single key into the accumulated object, so a later clause
        // overrides an earlier one.
        l.attrs = db().rows("SELECT json_patch(?1, ?2)", {l.attrs, "{\"" + key + "\":" + json + "}"})[0][0];
    };
    expectOp("(");
    do {
        // Saved so that an unknown column's error points at its name rather than at the next
        // token.
        size_t at = p_;
        std::string c = name();
        auto col = std::find_if(def.cols.begin(), def.cols.end(), [&](const ColDef &d) { return d.name == c; });
        if (col == def.cols.end())
            failAt(at, 904, {"\"" + c + "\""});
        // Only LOB columns have LOB storage.
        if (col->t.type != type::Clob && col->t.type != type::Blob)
            failAt(at, 22859);
        l.columns.push_back(c);
    } while (!modify && acceptOp(","));
    expectOp(")");
    if (!modify) {
        expectKw("STORE");
        expectKw("AS");
        // From version 110000 on, one of BASICFILE or SECUREFILE may follow; before that, neither
        // is accepted.
        if (s_.version() >= 110000 && !acceptKw("BASICFILE"))
            acceptKw("SECUREFILE");
        if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isOp("(")) {
            // A segment of its own name holds one column only.
            if (l.columns.size() > 1)
                fail(22855);
            l.segment = name();
        }
        // Without "(" the clause ends after STORE AS [name], and attrs stays {}.
        if (!acceptOp("("))
            return l;
    } else {
        expectOp("(");
    }
    // Parameters; MODIFY LOB cannot change where or how the LOB is stored.
    auto refuse = [&](bool unchangeable) {
        // Under MODIFY, IN ROW, CHUNK, INDEX and TABLESPACE all fail with 22853.
        if (modify && unchangeable)
            fail(22853);
    };
    for (;;) {
        auto number = [&](const char *key) {
            if (cur().kind != Token::Number)
                fail(2143);
            set(key, cur().text);
            ++p_;
        };
        if ((isKw("ENABLE") || isKw("DISABLE")) && isKw("STORAGE", 1)) {
            refuse(true);
            set("in_row", isKw("ENABLE") ? "\"YES\"" : "\"NO\"");
            p_ += 2;
            expectKw("IN");
            expectKw("ROW");
        } else if (acceptKw("CHUNK")) {
            refuse(true);
            if (cur().kind != Token::Number)
                fail(2143);
            // A chunk is a whole number of blocks, at most 32K.
            long long v = std::atoll(cur().text.c_str());
            if (v < 1 || v > 32768)
                fail(22851);
            set("chunk", std::to_string((v + 8191) / 8192 * 8192));
            ++p_;
        } else if (acceptKw("PCTVERSION")) {
            // PCTVERSION and RETENTION exclude each other: setting one removes the other key.
            number("pctversion");
            set("retention", "null");
        } else if (acceptKw("RETENTION")) {
            // Rejected with 2143 when the version is below 90000, as FREEPOOLS is.
            if (s_.version() < 90000)
                fail(2143);
            set("retention", "900");
            set("pctversion", "null");
        } else if (acceptKw("FREEPOOLS")) {
            if (s_.version() < 90000)
                fail(2143);
            number("freepools");
        } else if (isKw("CACHE") && isKw("READS", 1)) {
            set("cache", "\"CACHEREADS\"");
            p_ += 2;
            if (acceptKw("LOGGING"))
                set("logging", "\"YES\"");
            else if (acceptKw("NOLOGGING"))
                set("logging", "\"NO\"");
        } else if (acceptKw("INDEX")) {
            // The LOB index: a name and attributes, kept by name only.
            refuse(true);
            if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isOp("("))
                l.index = name();
            if (acceptOp("(")) {
                std::string ignored = "{}";
                // The attributes are parsed only to consume them; the scratch object is then
                // dropped.
                parsePhysicalAttributes(t_, p_, ignored);
                expectOp(")");
            }
        } else if (isOp(")")) {
            break;
        } else {
            refuse(isKw("TABLESPACE"));
            size_t before = p_;
            std::string attrs = "{}";
            parsePhysicalAttributes(t_, p_, attrs);
            // A token that neither a branch nor parsePhysicalAttributes consumes fails with 2143,
            // so the loop cannot spin forever.
            if (p_ == before)
                fail(2143);
            l.attrs = db().rows("SELECT json_patch(?1, ?2)", {l.attrs, attrs})[0][0];
        }
    }
    expectOp(")");
    return l;
}

// Upserts one vn$lobs row per column, each with the same attrs. The merge keeps earlier keys that
// are not given now, and an empty segment or index name keeps the stored one.
void DdlRunner::recordLobStorage(int64_t tableId, const LobStorage &l)
{
    const std::string &attrs = l.attrs;
    for (const std::string &c : l.columns) {
        const std::string id = std::to_string(tableId);
        db().rows("INSERT OR IGNORE INTO \"vn$lobs\"(object_id, column_name) VALUES (?1, ?2)", {id, c});
        db().rows("UPDATE \"vn$lobs\" SET attrs = json_patch(attrs, ?3), segment_name = CASE WHEN ?4 = '' THEN "
                  "segment_name ELSE ?4 END, index_name = CASE WHEN ?5 = '' THEN index_name ELSE ?5 END WHERE "
                  "object_id = ?1 AND column_name = ?2",
                  {id, c, attrs, l.segment, l.index});
    }
}

} // namespace vnsim
