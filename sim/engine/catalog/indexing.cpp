// Function-based and descending index keys: hidden columns and their
// catalogue rows.
#include "engine/catalog/indexing.h"
#include "engine/types/interval.h"

#include "engine/instance/instance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace vnsim
{

// Can run on every open: the tables are created only when missing, and the statistics rows are
// added only while vn$auxstats is empty.
void ensureIndexSchema(sqlite3 *db)
{
    Db(db).exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$idxexprs"(object_id INTEGER, position INTEGER,
            table_owner TEXT, table_name TEXT, column_name TEXT, expr TEXT, type INTEGER,
            size INTEGER, prec INTEGER, scale INTEGER, type_text TEXT, internal_id INTEGER,
            key_sql TEXT, PRIMARY KEY(object_id, position));
        CREATE TABLE IF NOT EXISTS "vn$colstats"(owner TEXT, table_name TEXT, column_name TEXT,
            num_distinct INTEGER, low_value TEXT, high_value TEXT, density TEXT, num_nulls INTEGER,
            num_buckets INTEGER, last_analyzed TEXT, sample_size INTEGER, avg_col_len INTEGER,
            PRIMARY KEY(owner, table_name, column_name));
        CREATE TABLE IF NOT EXISTS "vn$auxstats"(sname TEXT, pname TEXT, pval1 TEXT, pval2 TEXT,
            PRIMARY KEY(sname, pname));
    )");
    // The system statistics a new database has: the no-workload figures.
    Db d(db);
    // Seeding only an empty table means a second call adds no rows that would clash with the
    // (sname, pname) key.
    if (d.rows("SELECT 1 FROM \"vn$auxstats\" LIMIT 1").empty()) {
        // One timestamp, bound as ?1, serves as both DSTART and DSTOP.
        std::string now = formatDate(currentDate(), "MM-DD-YYYY HH24:MI");
        d.rows(
            "INSERT INTO \"vn$auxstats\" VALUES ('SYSSTATS_INFO', 'STATUS', NULL, 'COMPLETED'), "
            "('SYSSTATS_INFO', 'DSTART', NULL, ?1), ('SYSSTATS_INFO', 'DSTOP', NULL, ?1), "
            "('SYSSTATS_INFO', 'FLAGS', '1', NULL), ('SYSSTATS_MAIN', 'CPUSPEEDNW', "
            "'484.974958263773', NULL), "
            "('SYSSTATS_MAIN', 'IOSEEKTIM', '10', NULL), ('SYSSTATS_MAIN', 'IOTFRSPEED', '4096', "
            "NULL), "
            "('SYSSTATS_MAIN', 'SREADTIM', NULL, NULL), ('SYSSTATS_MAIN', 'MREADTIM', NULL, NULL), "
            "('SYSSTATS_MAIN', 'CPUSPEED', NULL, NULL), ('SYSSTATS_MAIN', 'MBRC', NULL, NULL), "
            "('SYSSTATS_MAIN', 'MAXTHR', NULL, NULL), ('SYSSTATS_MAIN', 'SLAVETHR', NULL, NULL)",
            {now});
    }
}

// Walks the tokens once and appends each piece, with a blank only between two adjacent
// non-operator tokens: UPPER ( ENAME ) || 'X' over a table with column ENAME gives
// UPPER("ENAME")||'X'. Impure names raise 1743 wherever they appear, called or not; aggregate
// names raise 934 only when followed by "(".
std::string normaliseIndexExpression(const std::vector<Token> &t, size_t from, size_t to,
                                     const TableDef &table,
                                     const std::function<std::string(const std::vector<std::string> &)> &qualify)
{
    static const std::set<std::string> impure = {
        "SYSDATE",        "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP",
        "LOCALTIMESTAMP", "USER",         "UID",          "ROWNUM",
        "LEVEL",          "NEXTVAL",      "CURRVAL",      "USERENV",
        "SYS_CONTEXT",    "DBMS_RANDOM"};
    static const std::set<std::string> aggregates = {"COUNT", "SUM",    "AVG",     "MIN",
                                                     "MAX",   "STDDEV", "VARIANCE"};
    // Linear search of the table's columns by exact, case-sensitive name.
    auto isColumn = [&](const std::string &n) {
        for (const ColDef &c : table.cols)
            if (c.name == n)
                return true;
        return false;
    };
    auto wordLike = [](const Token &k) { return k.kind != Token::Op; };
    std::string out;
    const Token *prev = nullptr;
    for (size_t i = from; i < to; ++i) {
        const Token &k = t[i];
        // Whether the next token opens a parenthesis; this decides whether an identifier is
        // treated as a function name or as a column.
        bool call = i + 1 < to && t[i + 1].kind == Token::Op && t[i + 1].text == "(";
        if (k.kind == Token::Ident) {
            if (impure.count(k.text))
                throw oraError(1743, {}, k.pos);
            if (call && aggregates.count(k.text))
                throw oraError(934, {}, k.pos);
            // A column qualified by its table is stored without the qualifier.
            if ((k.text == table.name) && i + 2 < to && t[i + 1].kind == Token::Op &&
                t[i + 1].text == ".")
                if (isColumn(t[i + 2].text)) {
                    // The loop's own ++i then skips the dot, leaving i on the column, so EMP.ENAME
                    // is stored as "ENAME".
                    ++i;
                    continue;
                }
        }
        std::string piece;
        // A function called with its owner (or package) named: the stored
        // form names both once.
        const bool named = k.kind == Token::Ident || k.kind == Token::QIdent;
        // Two-part call OWNER.F( when qualify knows it: the three tokens become its single stored
        // text and i moves to F, so the "(" comes next. An empty answer falls through and the
        // tokens are written one by one.
        if (named && qualify && i + 3 < to && isOperator(t[i + 1], ".") &&
            (t[i + 2].kind == Token::Ident || t[i + 2].kind == Token::QIdent) &&
            isOperator(t[i + 3], "(")) {
            const std::string stored = qualify({k.text, t[i + 2].text});
            if (!stored.empty()) {
                if (prev && wordLike(*prev))
                    out += ' ';
                out += stored;
                // prev becomes the function-name token, which is word-like, so the following "("
                // gets no blank.
                prev = &t[i + 2];
                i += 2;
                continue;
            }
        }
        switch (k.kind) {
        case Token::Ident:
            // A bare identifier is quoted only when it names a column and is not called; keywords
            // and other words pass unchanged.
            piece = !call && isColumn(k.text) ? "\"" + k.text + "\"" : k.text;
            // One-part call: replaced by qualify's stored form when qualify returns one.
            if (call && qualify) {
                std::string stored = qualify({k.text});
                if (!stored.empty())
                    piece = stored;
            }
            break;
        case Token::QIdent:
            piece = "\"" + k.text + "\"";
            break;
        case Token::String: {
            // Quotes restored around the literal and each embedded apostrophe doubled: O'BRIEN
            // becomes 'O''BRIEN'.
            piece = "'";
            for (char c : k.text)
                piece += c == '\'' ? std::string("''") : std::string(1, c);
            piece += "'";
            break;
        }
        default:
            piece = k.text;
        }
        // NVL ( A , 0 ) becomes NVL(A,0), because "(", "," and ")" are operators.
        if (prev && wordLike(*prev) && wordLike(k))
            out += ' ';
        out += piece;
        prev = &k;
    }
    return out;
}

std::vector<std::string> storeIndexDefinitions(sqlite3 *db, const std::string &storeTable)
{
    Db d(db);
    std::vector<std::string> out;
    // Newest first, as the engine lists them.
    for (auto &ix : d.rows("SELECT name, \"unique\", partial FROM pragma_index_list(?1, 'main') "
                           "WHERE origin = 'c'",
                           {storeTable})) {
        std::string keys;
        // ix[2] is the partial flag; "0" means the index has no WHERE clause.
        bool plain = ix[2] == "0";
        // key = 1 drops the auxiliary rowid entries, leaving only the key columns in key order.
        for (auto &k : d.rows("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1, "
                              "'main') WHERE key = 1 "
                              "ORDER BY seqno",
                              {ix[0]})) {
            // An expression key has no column (cid -2); the store names no
            // collation, so another one is not of a plain key either.
            if (k[0].empty() || k[0][0] == '-' || k[3] != "BINARY") {
                plain = false;
                break;
            }
            keys += (keys.empty() ? "" : ", ") + quoteIdent(k[1]) + (k[2] == "1" ? " DESC" : "");
        }
        if (!plain || keys.empty()) {
            // Discards what was built so far. sqlite_master rows ordered by rowid come oldest
            // first, and automatic indexes have NULL sql, so they are left out.
            out.clear();
            for (auto &r : d.rows("SELECT sql FROM main.sqlite_master WHERE type = 'index' AND "
                                  "tbl_name = ?1 AND sql "
                                  "IS NOT NULL ORDER BY rowid",
                                  {storeTable}))
                out.push_back(r[0]);
            return out;
        }
        out.push_back(std::string("CREATE ") + (ix[1] == "1" ? "UNIQUE " : "") + "INDEX " +
                      quoteIdent(ix[0]) + " ON " + quoteIdent(storeTable) + " (" + keys + ")");
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Renames calls of the three functions to their _i twins only where the name starts a word:
// vn_col(a) becomes vn_col_i(a), but x_vn_col( is left alone because '_' precedes it. The search
// resumes past the replacement's length, so a rewritten name is not matched again.
std::string indexableSql(const std::string &sql)
{
    std::string out = sql;
    for (const char *fn : {"vn_to_char(", "vn_to_date(", "vn_col("}) {
        std::string f = fn, twin = f.substr(0, f.size() - 1) + "_i(";
        for (size_t at = out.find(f); at != std::string::npos; at = out.find(f, at + twin.size()))
            if (at == 0 ||
                !(std::isalnum(static_cast<unsigned char>(out[at - 1])) || out[at - 1] == '_'))
                out.replace(at, f.size(), twin);
    }
    return out;
}

namespace
{

// Text for the type_text column. CHAR and the other plain names carry no length, and any kind not
// listed reads as VARCHAR2.
std::string typeText(const ColType &t)
{
    switch (t.type) {
    case type::Number:
        return "NUMBER";
    case type::Date:
        return "DATE";
    case type::Char:
        return "CHAR";
    case type::Raw:
        return "RAW";
    case type::Timestamp:
        return "TIMESTAMP(" + std::to_string(t.scale) + ")";
    case type::IntervalYM:
    case type::IntervalDS:
        return intervalTypeText(t.type == type::IntervalYM, t.precision, t.scale);
    default:
        return "VARCHAR2";
    }
}

} // namespace

// Clears the rows under this id, sweeps the rows of vanished indexes, then writes one row per
// expression or descending key. Plain ascending keys add only to the returned signature.
std::string recordIndexKeys(sqlite3 *db, int64_t indexId, const TableDef &table,
                            const std::vector<IndexKey> &keys)
{
    Db d(db);
    // An object id is given again once its object is gone for good: what a
    // purged index left under it is no key of this one.
    d.rows("DELETE FROM \"vn$idxexprs\" WHERE object_id = ?1", {std::to_string(indexId)});
    // With an empty owner this only sweeps the rows whose index no longer exists in vn$objects.
    dropIndexKeys(db, "", "");
    // Hidden columns are numbered after the table's columns and the hidden
    // columns its other indexes already added.
    auto r = d.rows(
        "SELECT coalesce(max(internal_id), 0) FROM \"vn$idxexprs\" WHERE table_owner = ?1 AND table_name = ?2",
        {table.owner, table.name});
    // A five-column table with no hidden columns gives next = 6, so its first key becomes
    // SYS_NC00006$; if another index already reached internal id 7, next is 8.
    int64_t next = std::max<int64_t>(std::atoll(r[0][0].c_str()), int64_t(table.cols.size())) + 1;
    std::string signature;
    for (size_t i = 0; i < keys.size(); ++i) {
        const IndexKey &k = keys[i];
        // Keys ENAME DESC and UPPER("JOB") give "ENAME" DESC,UPPER("JOB"), with the comma and no
        // blank.
        signature += (i ? "," : "") + (k.expression() ? k.oracle : "\"" + k.column + "\"") +
                     (k.desc ? " DESC" : "");
        if (!k.expression() && !k.desc)
            continue;
        ColType t = k.t;
        std::string expr = k.oracle;
        if (!k.expression()) {
            // A descending column is kept as its inverted bytes: RAW, one
            // byte longer than the column.
            expr = "\"" + k.column + "\"";
            // A plain key takes its column's declared type; a name that is not found leaves k.t.
            for (const ColDef &c : table.cols)
                if (c.name == k.column)
                    t = c.t;
            // NUMBER counts as 22 bytes, DATE as 7, and any other type as its declared size.
            // VARCHAR2(10) DESC thus becomes RAW(11), and a NUMBER column RAW(23).
            uint32_t len = t.type == type::Number ? 22 : t.type == type::Date ? 7 : t.size;
            t = ColType{};
            t.type = type::Raw;
            t.size = len + 1;
        }
        char name[32];
        // %05lld zero-pads to five digits, so internal id 6 gives SYS_NC00006$.
        std::snprintf(name, sizeof name, "SYS_NC%05lld$", static_cast<long long>(next++));
        d.rows("INSERT INTO \"vn$idxexprs\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
               "?12, ?13)",
               {std::to_string(indexId), std::to_string(i + 1), table.owner, table.name, name, expr,
                std::to_string(t.type), std::to_string(t.type == type::Number ? 22 : t.size),
                std::to_string(t.precision), std::to_string(t.scale), typeText(t),
                std::to_string(next - 1), k.sql});
    }
    // The signature is only returned; nothing here compares it with other indexes.
    return signature;
}

// With an owner, first drops the rows of that named index, found through vn$objects. In every case
// it then drops the rows of any object id that is no longer an INDEX there.
void dropIndexKeys(sqlite3 *db, const std::string &owner, const std::string &index)
{
    Db d(db);
    if (!owner.empty())
        d.rows("DELETE FROM \"vn$idxexprs\" WHERE object_id IN (SELECT object_id FROM "
               "\"vn$objects\" WHERE "
               "owner = ?1 AND name = ?2 AND type = 'INDEX')",
               {owner, index});
    d.exec("DELETE FROM \"vn$idxexprs\" WHERE object_id NOT IN (SELECT object_id FROM "
           "\"vn$objects\" WHERE "
           "type = 'INDEX')");
}

} // namespace vnsim
