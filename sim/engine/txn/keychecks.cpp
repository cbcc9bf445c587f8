// Keys and foreign keys as other transactions will leave them, at the end of
// the statement, and deferred to the commit.
//
// Every transaction's changes are in the tables, so SQLite's own checks of a
// key or a foreign key see another transaction's uncommitted rows as if they
// were committed, and miss the rows it deleted. A key entry another
// transaction has given (a row it inserted, a key it updated to) or taken
// away (a row it deleted, a key it updated away from) and not committed is
// "held" by it: its records in "vn$undo" tell. A statement that meets a held
// entry waits for the holder, as it would for a held row, and then runs
// again on what the holder left.
//
// Deferrable constraints are the engine's: a deferrable key has an index
// that is not unique (duplicates live until the check), a deferrable foreign
// key or check, and a foreign key to a deferrable key, are not in SQLite's
// table. They are checked over the rows a statement changed when it ends,
// or, while deferred, over the rows the transaction changed at the commit.
#include "engine/catalog/partitions.h"
#include "engine/instance/undo.h"
#include "engine/txn/session.h"

#include <algorithm>
#include <cstring>

namespace vnsim {

// The parts of a key: a column, by name and by position in the row images
// of its table ("vn$rid" is 0), or (an index's) an expression, whose
// columns stand after "\x01." for the rows it is read over.
struct KeyColumns {
    std::vector<std::string> names; // empty for an expression
    std::vector<int> image;         // -1 for an expression
    std::vector<std::string> exprs; // empty for a column
    std::vector<std::string> all;   // the table's columns, for an image read as a row
    size_t size() const { return names.size(); }
};

struct KeyConstraint {
    std::string id; // "OWNER.NAME", as errors name it
    char type = 'P';
    std::string table;  // store name
    KeyColumns cols;    // a key's, or a foreign key's referencing columns
    std::string parent; // a foreign key's parent table and key
    KeyColumns parentCols;
    std::string deleteRule;
    std::string condition; // a check, over the table's columns
    bool deferrable = false, initiallyDeferred = false;
    bool engine = false; // SQLite does not hold it
};

struct TableKeys {
    std::vector<KeyConstraint> keys, checks;
    std::vector<KeyConstraint> asChild;  // foreign keys of the table
    std::vector<KeyConstraint> asParent; // foreign keys to its keys
};

struct KeyChecks {
    // What is known of the constraints holds until DDL: this process's, or
    // another's (SQLite's schema moves with every change of a constraint).
    uint64_t generation = UINT64_MAX;
    int64_t schemaVersion = -1;
    sqlite3_stmt *schemaStmt = nullptr;
    std::map<std::string, TableKeys> tables;
    int engineAny = -1;   // whether any enabled constraint is deferrable
    int foreignKeys = -1; // whether the database has foreign keys at all
    std::map<std::string, sqlite3_stmt *> kept;
    // Modes: 0 as the constraint was made, 1 immediate, 2 deferred.
    int sessionMode = 0, transactionAll = 0;
    std::map<std::string, bool> transactionNamed; // id -> deferred
    // Deferred constraints the transaction changed rows under: id -> its
    // table and, for a foreign key, the parent's.
    std::map<std::string, std::pair<std::string, std::string>> pending;
    std::set<std::string> others;                 // tables other transactions have changed
    std::string swapTable;
    std::vector<std::pair<std::string, std::string>> swap;
    std::map<std::string, std::vector<std::string>> swapColumns; // of each index the swap took away
    ~KeyChecks()
    {
        forget();
        sqlite3_finalize(schemaStmt);
    }
    void forget()
    {
        for (auto &k : kept)
            sqlite3_finalize(k.second);
        kept.clear();
        tables.clear();
        engineAny = foreignKeys = -1;
    }
};

void KeyChecksDelete::operator()(KeyChecks *k) const
{
    delete k;
}

KeyChecks &SessionImpl::keyChecks()
{
    if (!keyChecks_) {
        keyChecks_.reset(new KeyChecks);
        // The checks read row images (vn_img), which row locking's
        // connections have anyway.
        if (!rowMode_)
            registerUndoFunctions(db_);
    }
    KeyChecks &k = *keyChecks_;
    int64_t version = -1;
    if (k.schemaStmt || sqlite3_prepare_v2(db_, "PRAGMA main.schema_version", -1, &k.schemaStmt, nullptr) == SQLITE_OK) {
        if (sqlite3_step(k.schemaStmt) == SQLITE_ROW)
            version = sqlite3_column_int64(k.schemaStmt, 0);
        sqlite3_reset(k.schemaStmt);
    }
    if (k.generation != inst_->ddlGeneration() || k.schemaVersion != version) {
        k.forget();
        k.generation = inst_->ddlGeneration();
        k.schemaVersion = version;
    }
    return k;
}

namespace {

bool keyValueSame(sqlite3_value *a, sqlite3_value *b)
{
    const int type = a ? sqlite3_value_type(a) : SQLITE_NULL;
    if (type != (b ? sqlite3_value_type(b) : SQLITE_NULL))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
        const void *q = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(p, q, size_t(n)) == 0);
    }
    }
}

// Whether the change may have changed the columns (any, with none given).
bool keyColumnsTouched(const KeyChange &c, const KeyColumns *cols)
{
    if (c.kind != 'U')
        return true;
    if (!cols)
        return c.changed != 0;
    for (const int i : cols->image)
        if (i < 0 || (c.changed & (uint64_t(1) << std::min(i, 63))))
            return true;
    return false;
}

bool keyDeferredNow(const KeyChecks &k, const KeyConstraint &c)
{
    if (!c.deferrable)
        return false;
    if (auto it = k.transactionNamed.find(c.id); it != k.transactionNamed.end())
        return it->second;
    if (k.transactionAll)
        return k.transactionAll == 2;
    if (k.sessionMode)
        return k.sessionMode == 2;
    return c.initiallyDeferred;
}

// Part i of a key over the rows `alias` names.
std::string keyPart(const KeyColumns &k, size_t i, const std::string &alias)
{
    if (!k.names[i].empty())
        return alias + "." + quoteIdent(k.names[i]);
    std::string out;
    for (char ch : k.exprs[i])
        if (ch == '\x01')
            out += alias;
        else
            out += ch;
    return out;
}

// Part i of a key of the row image `image` (an SQL blob).
std::string keyImagePart(const KeyColumns &k, size_t i, const std::string &image)
{
    if (!k.names[i].empty())
        return "vn_img(" + image + ", " + std::to_string(k.image[i]) + ")";
    std::string row;
    for (size_t j = 0; j < k.all.size(); ++j)
        row += (j ? ", vn_img(" : "vn_img(") + image + ", " + std::to_string(j) + ") AS " + quoteIdent(k.all[j]);
    return "(SELECT " + keyPart(k, i, "\"vn$img\"") + " FROM (SELECT " + row + ") AS \"vn$img\")";
}

// The parts of "CREATE [UNIQUE] INDEX i ON t (part, ...)" as written, each
// column of the table in them standing after "\x01.".
std::vector<std::string> keyIndexParts(const std::string &sql, const std::vector<std::string> &cols)
{
    std::vector<std::string> out;
    size_t at = sql.find(" ON ");
    at = at == std::string::npos ? at : sql.find('(', at);
    if (at == std::string::npos)
        return out;
    std::string part;
    int depth = 0;
    for (size_t i = at + 1; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            // A literal or a name whole, its doubled quotes in it.
            size_t end = i + 1;
            while (end < sql.size() && !(sql[end] == ch && (end + 1 >= sql.size() || sql[end + 1] != ch)))
                end += sql[end] == ch ? 2 : 1;
            const std::string token = sql.substr(i, end + 1 - i);
            const std::string name = token.size() >= 2 ? token.substr(1, token.size() - 2) : token;
            if (ch == '"' && std::find(cols.begin(), cols.end(), name) != cols.end())
                part += "\x01.";
            part += token;
            i = end;
            continue;
        }
        if (ch == '(')
            ++depth;
        if ((ch == ',' || ch == ')') && depth == 0) {
            out.push_back(part);
            part.clear();
            if (ch == ')')
                break;
            continue;
        }
        if (ch == ')')
            --depth;
        part += ch;
    }
    for (std::string &p : out) {
        while (!p.empty() && p.front() == ' ')
            p.erase(p.begin());
        for (const char *order : {" DESC", " ASC"})
            if (p.size() > std::strlen(order) && p.compare(p.size() - std::strlen(order), std::string::npos, order) == 0)
                p.erase(p.size() - std::strlen(order));
    }
    return out;
}

struct KeyUniqueIndex {
    std::string name, sql;
    std::vector<std::string> cols; // plain columns' names (empty for an expression)
    KeyColumns key;
    bool plain = true; // of columns alone, no expression
};

// A global temporary table's session copy lives in the connection's
// temporary schema, under the table's store name after "vn$gtt.".
bool keyTemporaryCopy(const std::string &store)
{
    return store.rfind("vn$gtt.", 0) == 0;
}

std::string keyTableSchema(const std::string &store)
{
    return keyTemporaryCopy(store) ? "temp" : "main";
}

std::vector<KeyUniqueIndex> keyUniqueIndexes(sqlite3 *db, const std::string &store)
{
    std::vector<KeyUniqueIndex> out;
    Db d(db);
    const std::string schema = keyTableSchema(store);
    const std::vector<std::string> cols = tableColumns(db, schema, store);
    for (auto &ix : d.rows("SELECT l.name, m.sql FROM pragma_index_list(?1) l JOIN " + schema +
                               ".sqlite_master m ON m.name = l.name AND m.type = 'index' WHERE l.\"unique\" = 1 AND "
                               "m.sql IS NOT NULL",
                           {store})) {
        KeyUniqueIndex u;
        u.name = ix[0];
        u.sql = ix[1];
        u.key.all = cols;
        const std::vector<std::string> parts = keyIndexParts(u.sql, cols);
        for (auto &c : d.rows("SELECT cid, coalesce(name, '') FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY "
                              "seqno",
                              {u.name})) {
            const bool expression = std::atoi(c[0].c_str()) < 0;
            const size_t i = u.cols.size();
            if (expression && i >= parts.size())
                break;
            u.plain = u.plain && !expression;
            u.cols.push_back(expression ? std::string() : c[1]);
            auto at = std::find(cols.begin(), cols.end(), c[1]);
            u.key.names.push_back(expression ? std::string() : c[1]);
            u.key.image.push_back(expression || at == cols.end() ? -1 : int(at - cols.begin()));
            u.key.exprs.push_back(expression ? parts[i] : std::string());
        }
        out.push_back(std::move(u));
    }
    return out;
}

// Whether one of the unique indexes is on exactly these columns.
bool uniqueIndexOn(const std::vector<KeyUniqueIndex> &indexes, std::vector<std::string> cols)
{
    std::sort(cols.begin(), cols.end());
    for (const KeyUniqueIndex &u : indexes) {
        std::vector<std::string> have = u.cols;
        std::sort(have.begin(), have.end());
        if (u.plain && have == cols)
            return true;
    }
    return false;
}

KeyColumns keyColumnsOf(const std::vector<std::string> &tableCols, const std::vector<std::string> &names)
{
    KeyColumns k;
    k.names = names;
    k.all = tableCols;
    for (const std::string &n : names) {
        auto at = std::find(tableCols.begin(), tableCols.end(), n);
        k.image.push_back(at == tableCols.end() ? -1 : int(at - tableCols.begin()));
        k.exprs.emplace_back();
    }
    return k;
}

TableKeys loadTableKeys(SessionImpl &s, const std::string &store)
{
    TableKeys out;
    sqlite3 *db = s.db();
    Db d(db);
    const auto [owner, name] = oracleName(store);
    const std::vector<std::string> mine = tableColumns(db, "main", store);
    std::map<std::string, std::vector<std::string>> columnsOf{{store, mine}};
    auto columns = [&](const std::string &table) -> const std::vector<std::string> & {
        auto it = columnsOf.find(table);
        if (it == columnsOf.end())
            it = columnsOf.emplace(table, tableColumns(db, "main", table)).first;
        return it->second;
    };
    const std::string state = "coalesce(k.status, 'ENABLED') = 'ENABLED'";
    const std::vector<KeyUniqueIndex> uniques = keyUniqueIndexes(db, store);
    for (auto &r : d.rows("SELECT c.owner, c.name, c.type, c.columns, coalesce(c.condition, ''), "
                          "coalesce(k.deferrability, 'NOT DEFERRABLE'), coalesce(k.deferment, 'IMMEDIATE') FROM "
                          "\"vn$constraints\" c LEFT JOIN \"vn$consstate\" k ON k.owner = c.owner AND k.name = c.name "
                          "WHERE c.table_owner = ?1 AND c.table_name = ?2 AND c.type IN ('P', 'U', 'C') AND " +
                              state,
                          {owner, name})) {
        KeyConstraint c;
        c.id = r[0] + "." + r[1];
        c.type = r[2][0];
        c.table = store;
        c.deferrable = r[5] == "DEFERRABLE" || r[6] == "DEFERRED";
        c.initiallyDeferred = r[6] == "DEFERRED";
        if (c.type == 'C') {
            // A NOT NULL is the column's own, checked by SQLite.
            if (!c.deferrable || (r[4].size() > 12 && r[4].substr(r[4].size() - 12) == " IS NOT NULL"))
                continue;
            auto def = s.table(owner, name);
            if (!def)
                continue;
            std::vector<Token> toks = lex(r[4]);
            Translator tr(s, toks, r[4]);
            size_t pos = 0;
            c.condition = tr.expression(pos, &*def);
            c.engine = true;
            out.checks.push_back(std::move(c));
            continue;
        }
        c.cols = keyColumnsOf(mine, splitList(r[3]));
        c.engine = c.deferrable && !uniqueIndexOn(uniques, c.cols.names);
        out.keys.push_back(std::move(c));
    }
    // A unique index no key stands behind is a key of its own, SQLite's.
    for (const KeyUniqueIndex &u : uniques) {
        if (u.key.size() == 0 || std::any_of(out.keys.begin(), out.keys.end(), [&](const KeyConstraint &k) {
                return uniqueIndexOn({u}, k.cols.names);
            }))
            continue;
        const auto [indexOwner, indexName] = oracleName(u.name);
        KeyConstraint c;
        c.id = indexOwner + "." + indexName;
        c.type = 'U';
        c.table = store;
        c.cols = u.key;
        out.keys.push_back(std::move(c));
    }
    // Foreign keys of the table (as the child) and to its keys (as the parent).
    const std::string fkSelect =
        "SELECT c.owner, c.name, c.table_owner, c.table_name, c.columns, p.table_owner, p.table_name, p.columns, "
        "c.delete_rule, coalesce(k.deferrability, 'NOT DEFERRABLE'), coalesce(k.deferment, 'IMMEDIATE'), "
        "coalesce(pk.deferrability, 'NOT DEFERRABLE'), coalesce(pk.deferment, 'IMMEDIATE') FROM \"vn$constraints\" c "
        "JOIN \"vn$constraints\" p ON p.owner = c.r_owner AND p.name = c.r_name LEFT JOIN \"vn$consstate\" k ON "
        "k.owner = c.owner AND k.name = c.name LEFT JOIN \"vn$consstate\" pk ON pk.owner = p.owner AND pk.name = "
        "p.name WHERE c.type = 'R' AND " +
        state + " AND ";
    for (const bool child : {true, false})
        for (auto &r : d.rows(fkSelect + (child ? "c.table_owner = ?1 AND c.table_name = ?2"
                                                : "p.table_owner = ?1 AND p.table_name = ?2"),
                              {owner, name})) {
            KeyConstraint c;
            c.id = r[0] + "." + r[1];
            c.type = 'R';
            c.table = storeName(r[2], r[3]);
            c.parent = storeName(r[5], r[6]);
            c.cols = keyColumnsOf(columns(c.table), splitList(r[4]));
            c.parentCols = keyColumnsOf(columns(c.parent), splitList(r[7]));
            c.deleteRule = r[8];
            c.deferrable = r[9] == "DEFERRABLE" || r[10] == "DEFERRED";
            c.initiallyDeferred = r[10] == "DEFERRED";
            // SQLite holds a foreign key only to a key it holds unique.
            c.engine = c.deferrable || r[11] == "DEFERRABLE" || r[12] == "DEFERRED";
            (child ? out.asChild : out.asParent).push_back(std::move(c));
        }
    return out;
}

const TableKeys &tableKeysOf(SessionImpl &s, KeyChecks &k, const std::string &store)
{
    auto it = k.tables.find(store);
    if (it == k.tables.end())
        it = k.tables.emplace(store, loadTableKeys(s, store)).first;
    return it->second;
}

// A statement of the checks, prepared once and kept until DDL.
sqlite3_stmt *keyStatement(KeyChecks &k, sqlite3 *db, const std::string &sql)
{
    auto it = k.kept.find(sql);
    if (it != k.kept.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-keys]");
        e.detail = std::string(sqlite3_errmsg(db)) + ": " + sql;
        sqlite3_finalize(st);
        throw e;
    }
    k.kept.emplace(sql, st);
    return st;
}

// Where the values to look for come from (as "v"(k0, k1 ...)): ?1 is the
// number of a row of `table` (its columns `cols`), or a row image (the
// columns at `cols.image`). For a row, ?4 may hold the row's image before,
// and the values count only when they differ from it.
std::string keyValuesFromRow(const std::string &table, const KeyColumns &cols)
{
    std::string sel, same;
    for (size_t i = 0; i < cols.size(); ++i) {
        sel += (i ? ", " : "") + keyPart(cols, i, "\"vn$r\"") + " AS \"k" + std::to_string(i) + "\"";
        same += (i ? " AND " : "") + keyPart(cols, i, "\"vn$r\"") + " IS " + keyImagePart(cols, i, "?4");
    }
    return "SELECT " + sel + " FROM " + table + " AS \"vn$r\" WHERE \"vn$r\".\"vn$rid\" = ?1 AND (?4 IS NULL OR NOT (" +
           same + "))";
}

// From an image: the key a row of `table` had, when no row of the table
// has it now (the key went away).
std::string keyValuesFromImage(const std::string &table, const KeyColumns &cols)
{
    std::string sel, match;
    for (size_t i = 0; i < cols.size(); ++i) {
        const std::string v = keyImagePart(cols, i, "?1");
        sel += (i ? ", " : "") + v + " AS \"k" + std::to_string(i) + "\"";
        match += (i ? " AND " : "") + keyPart(cols, i, "\"vn$r\"") + " = " + v;
    }
    return "SELECT " + sel + " WHERE NOT EXISTS (SELECT 1 FROM " + table + " AS \"vn$r\" WHERE " + match + ")";
}

std::string keyValuesPresent(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i ? " AND " : "") + std::string("v.\"k") + std::to_string(i) + "\" IS NOT NULL";
    return out;
}

// The other transaction whose pack of table ?2 holds row `row` (an SQL
// expression) with an image for which `changed` holds (a condition on
// the image vn_packimg(p.img, p.rid, row, ?2, p.txn) and the row t as it is), as a
// subquery; NULL for none.
std::string packHolderSql(const std::string &row, const std::string &changed)
{
    return "(SELECT p.txn FROM (" + undoPackAtOrBelow("?2", row) + ") p WHERE vn_packlast(p.img, p.rid) >= " + row +
           " AND p.txn <> vn_txn() AND (" + (changed.empty() ? "0" : changed) + "))";
}

// The rows of `table` (store name ?2) whose columns `cols` hold the values,
// other than row ?3, each with the other transaction that gave the row its
// key (it inserted the row, or its record of the row has another key), or 0;
// one row with no number when there are values and no such row.
std::string keyRowsSql(const std::string &values, const std::string &table, const KeyColumns &cols, bool holders)
{
    std::string match, changed, packChanged;
    const std::string packImage = "vn_packimg(p.img, p.rid, t.\"vn$rid\", ?2, p.txn)";
    for (size_t i = 0; i < cols.size(); ++i) {
        match += " AND " + keyPart(cols, i, "t") + " = v.\"k" + std::to_string(i) + "\"";
        changed += " OR " + keyImagePart(cols, i, "u.img") + " IS NOT " + keyPart(cols, i, "t");
        packChanged += std::string(i ? " OR " : "") + keyImagePart(cols, i, packImage) + " IS NOT " + keyPart(cols, i, "t");
    }
    const std::string holder =
        holders ? "coalesce((SELECT u.txn FROM main.\"vn$undo\" u WHERE u.tab = ?2 AND u.rid = t.\"vn$rid\" AND u.txn "
                  "<> vn_txn() AND u.kind <> 'P' AND (u.kind = 'I'" +
                      changed +
                      ") LIMIT 1), (SELECT i.txn FROM (SELECT txn, img FROM main.\"vn$undo\" WHERE tab = ?2 AND rid < "
                      "t.\"vn$rid\" AND kind = 'I' AND img < '' ORDER BY rid DESC LIMIT 1) i WHERE "
                      "i.img >= t.\"vn$rid\" AND i.txn <> vn_txn()), " +
                      packHolderSql("t.\"vn$rid\"", packChanged) + ", 0)"
                : "0";
    return "WITH v AS (" + values + ") SELECT t.\"vn$rid\", " + holder + " FROM v LEFT JOIN " + table +
           " t ON t.\"vn$rid\" IS NOT ?3" + match + " WHERE " + keyValuesPresent(cols.size());
}

// Another transaction's record of a row of `table` (store name ?2) that had
// the values in `cols` and has them no longer: the key it took away.
std::string keyTakenSql(const std::string &values, const std::string &table, const KeyColumns &cols)
{
    std::string match, packMatch, still;
    for (size_t i = 0; i < cols.size(); ++i) {
        match += " AND " + keyImagePart(cols, i, "u.img") + " = v.\"k" + std::to_string(i) + "\"";
        packMatch += " AND " + keyImagePart(cols, i, "k.img") + " = v.\"k" + std::to_string(i) + "\"";
        still += " AND " + keyPart(cols, i, "t") + " = v.\"k" + std::to_string(i) + "\"";
    }
    // The rows of packs of the table too: each is its row's first record.
    return "WITH v AS (" + values + ") SELECT * FROM (SELECT u.txn, u.rid FROM v, main.\"vn$undo\" u WHERE " +
           keyValuesPresent(cols.size()) + " AND u.tab = ?2 AND u.txn <> vn_txn() AND u.kind NOT IN ('I', 'P')" + match +
           " AND NOT EXISTS (SELECT 1 FROM " + table + " t WHERE t.\"vn$rid\" = u.rid" + still +
           ") UNION ALL SELECT u.txn, k.rid FROM v, main.\"vn$undo\" u, vn_pack(u.img, u.rid, u.tab, u.txn) k WHERE " +
           keyValuesPresent(cols.size()) + " AND u.tab = ?2 AND u.txn <> vn_txn() AND u.kind = 'P'" + packMatch +
           " AND NOT EXISTS (SELECT 1 FROM " + table + " t WHERE t.\"vn$rid\" = k.rid" + still + ")) LIMIT 1";
}

void bindKeySource(sqlite3_stmt *st, const KeyChange &c, bool fromImage, const std::string &store, bool onlyChanged)
{
    if (fromImage)
        sqlite3_bind_blob(st, 1, c.image.data(), int(c.image.size()), SQLITE_STATIC);
    else
        sqlite3_bind_int64(st, 1, c.newRow);
    sqlite3_bind_text(st, 2, store.c_str(), -1, SQLITE_TRANSIENT);
    if (!fromImage && onlyChanged && c.kind == 'U')
        sqlite3_bind_blob(st, 4, c.image.data(), int(c.image.size()), SQLITE_STATIC);
}

// What the judgement found: the first transaction to wait for, else the
// first constraint broken.
struct KeyVerdict {
    uint64_t holder = 0;
    std::string table;
    int64_t row = -1;
    std::optional<OraError> broken;
};

enum class KeyJudging {
    Statement, // as a statement ends: deferred constraints are noted, not checked
    Pending,   // deferred ones going immediate, or the commit
};

class KeyJudge {
public:
    KeyJudge(SessionImpl &s, KeyChecks &k, bool holders) : s_(s), k_(k), holders_(holders) {}

    // foreignKeysBroken: SQLite counted foreign keys broken (it was told to
    // leave them to the statement's end), which are then looked for too.
    KeyVerdict judge(const std::vector<KeyChange> &changes, KeyJudging how, const std::set<std::string> *only,
                     bool foreignKeysBroken)
    {
        how_ = how;
        // The changes by table, in the order the statement made them.
        std::vector<std::pair<std::string, std::vector<const KeyChange *>>> byTable;
        for (const KeyChange &c : changes) {
            const std::string where = c.schema + "." + c.table;
            auto it = std::find_if(byTable.begin(), byTable.end(), [&](const auto &e) { return e.first == where; });
            if (it == byTable.end())
                it = byTable.insert(byTable.end(), {where, {}});
            it->second.push_back(&c);
        }
        for (const auto &[where, rows] : byTable) {
            const KeyChange &first = *rows.front();
            const bool temp = first.schema == "temp";
            const std::string store = temp ? first.table.substr(7) : first.table;
            const std::string physical = quoteIdent(first.schema) + "." + quoteIdent(first.table);
            const TableKeys &tk = tableKeysOf(s_, k_, store);
            for (const KeyConstraint &c : tk.keys)
                if (wanted(c, only))
                    judgeKey(c, rows, physical, temp);
            for (const KeyConstraint &c : tk.checks)
                if (wanted(c, only))
                    judgeCheck(c, rows, physical);
            if (temp)
                continue;
            for (const KeyConstraint &c : tk.asChild)
                if (wanted(c, only))
                    judgeChild(c, rows, foreignKeysBroken);
            for (const KeyConstraint &c : tk.asParent)
                if (wanted(c, only))
                    judgeParent(c, rows, physical, foreignKeysBroken);
            if (verdict_.holder)
                break;
        }
        if (foreignKeysBroken && !verdict_.holder && !verdict_.broken)
            verdict_.broken = oraError(2291, {""});
        return verdict_;
    }

private:
    // Whether the constraint is to be judged now; a deferred one only notes
    // that the transaction changed rows under it.
    bool wanted(const KeyConstraint &c, const std::set<std::string> *only)
    {
        if (verdict_.holder)
            return false;
        if (how_ == KeyJudging::Pending)
            return !only || only->count(c.id);
        if (keyDeferredNow(k_, c)) {
            k_.pending.emplace(c.id, std::make_pair(c.table, c.parent));
            return false;
        }
        return true;
    }
    bool othersChanged(const std::string &store) const { return holders_ && k_.others.count(store); }
    void conflict(uint64_t holder, const std::string &table, int64_t row)
    {
        if (!verdict_.holder) {
            verdict_.holder = holder;
            verdict_.table = table;
            verdict_.row = row;
        }
    }
    void broken(OraError e)
    {
        if (!verdict_.broken)
            verdict_.broken = std::move(e);
    }
    // The rows with the values: whether one is held by another transaction
    // (the first such), whether one is not.
    struct Found {
        bool values = false; // the values were there to look for
        uint64_t holder = 0;
        int64_t heldRow = -1;
        bool free = false;
    };
    Found keyRows(const std::string &values, const std::string &table, const std::string &store,
                  const KeyColumns &cols, const KeyChange &c, bool fromImage, bool onlyChanged, int64_t except,
                  bool holders)
    {
        Found f;
        sqlite3_stmt *st = keyStatement(k_, s_.db(), keyRowsSql(values, table, cols, holders));
        bindKeySource(st, c, fromImage, store, onlyChanged);
        if (except)
            sqlite3_bind_int64(st, 3, except);
        while (sqlite3_step(st) == SQLITE_ROW && !(f.free && f.holder)) {
            f.values = true;
            if (sqlite3_column_type(st, 0) == SQLITE_NULL)
                break;
            if (const uint64_t h = uint64_t(sqlite3_column_int64(st, 1)); h && !f.holder) {
                f.holder = h;
                f.heldRow = sqlite3_column_int64(st, 0);
            } else if (!h) {
                f.free = true;
            }
        }
        sqlite3_reset(st);
        return f;
    }
    uint64_t keyTaken(const std::string &values, const std::string &table, const std::string &store,
                      const KeyColumns &cols, const KeyChange &c, bool fromImage, bool onlyChanged, int64_t &row)
    {
        sqlite3_stmt *st = keyStatement(k_, s_.db(), keyTakenSql(values, table, cols));
        bindKeySource(st, c, fromImage, store, onlyChanged);
        uint64_t holder = 0;
        if (sqlite3_step(st) == SQLITE_ROW) {
            holder = uint64_t(sqlite3_column_int64(st, 0));
            row = sqlite3_column_int64(st, 1);
        }
        sqlite3_reset(st);
        return holder;
    }

    void judgeKey(const KeyConstraint &k, const std::vector<const KeyChange *> &rows, const std::string &physical,
                  bool temp)
    {
        const bool others = !temp && othersChanged(k.table);
        // A key SQLite holds unique has no duplicate: only what others hold
        // is left to see.
        if (!k.engine && !others)
            return;
        const std::string values = keyValuesFromRow(physical, k.cols);
        for (const KeyChange *c : rows) {
            if (!c->newRow || !keyColumnsTouched(*c, &k.cols))
                continue;
            if (others) {
                int64_t row = -1;
                if (const uint64_t h = keyTaken(values, physical, k.table, k.cols, *c, false, true, row))
                    return conflict(h, k.table, row);
            }
            const Found f = keyRows(values, physical, k.table, k.cols, *c, false, true, c->newRow, others);
            if (f.free && k.engine)
                broken(oraError(1, {k.id}));
            else if (f.holder)
                return conflict(f.holder, k.table, f.heldRow);
        }
    }

    void judgeCheck(const KeyConstraint &k, const std::vector<const KeyChange *> &rows, const std::string &physical)
    {
        sqlite3_stmt *st = keyStatement(k_, s_.db(),
                                        "SELECT 1 FROM " + physical + " WHERE \"vn$rid\" = ?1 AND NOT (" +
                                            k.condition + ")");
        for (const KeyChange *c : rows) {
            if (!c->newRow || !keyColumnsTouched(*c, nullptr))
                continue;
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, c->newRow);
            if (sqlite3_step(st) == SQLITE_ROW) {
                sqlite3_reset(st);
                return broken(oraError(2290, {k.id}));
            }
        }
        sqlite3_reset(st);
    }

    // The table is the child: each new or changed reference has its parent.
    void judgeChild(const KeyConstraint &f, const std::vector<const KeyChange *> &rows, bool counted)
    {
        const bool others = othersChanged(f.parent);
        const bool judging = f.engine || counted;
        if (!judging && !others)
            return;
        const std::string child = "main." + quoteIdent(f.table), parent = "main." + quoteIdent(f.parent);
        const std::string values = keyValuesFromRow(child, f.cols);
        for (const KeyChange *c : rows) {
            if (!c->newRow || !keyColumnsTouched(*c, &f.cols))
                continue;
            const Found p = keyRows(values, parent, f.parent, f.parentCols, *c, false, true, 0, others);
            if (!p.values || p.free)
                continue;
            if (p.holder)
                return conflict(p.holder, f.parent, p.heldRow);
            if (others) {
                int64_t row = -1;
                if (const uint64_t h = keyTaken(values, parent, f.parent, f.parentCols, *c, false, true, row))
                    return conflict(h, f.parent, row);
            }
            if (judging)
                broken(oraError(2291, {f.id}));
        }
    }
    // The table is the parent: a key that went away has no children left
    // (the delete rules of the engine's keys have acted already).
    void judgeParent(const KeyConstraint &f, const std::vector<const KeyChange *> &rows, const std::string &physical,
                     bool counted)
    {
        const bool others = othersChanged(f.table);
        const bool judging = (f.engine && f.deleteRule == "NO ACTION") || counted;
        if (!judging && !others)
            return;
        const std::string child = "main." + quoteIdent(f.table);
        const std::string values = keyValuesFromImage(physical, f.parentCols);
        for (const KeyChange *c : rows) {
            if (c->image.empty() || c->kind == 'I' || !keyColumnsTouched(*c, &f.parentCols))
                continue;
            const Found ch = keyRows(values, child, f.table, f.cols, *c, true, false, 0, others);
            if (ch.holder)
                return conflict(ch.holder, f.table, ch.heldRow);
            if (others) {
                int64_t row = -1;
                if (const uint64_t h = keyTaken(values, child, f.table, f.cols, *c, true, false, row))
                    return conflict(h, f.table, row);
            }
            if (ch.free && judging)
                broken(oraError(2292, {f.id}));
        }
    }

    SessionImpl &s_;
    KeyChecks &k_;
    bool holders_;
    KeyJudging how_ = KeyJudging::Statement;
    KeyVerdict verdict_;
};

bool keyAnyEngine(KeyChecks &k, sqlite3 *db)
{
    if (k.engineAny < 0)
        k.engineAny = Db(db).rows("SELECT 1 FROM \"vn$consstate\" WHERE (deferrability = 'DEFERRABLE' OR deferment = "
                                  "'DEFERRED') AND coalesce(status, 'ENABLED') = 'ENABLED' LIMIT 1")
                              .empty()
                          ? 0
                          : 1;
    return k.engineAny == 1;
}

bool keyAnyForeign(KeyChecks &k, sqlite3 *db)
{
    if (k.foreignKeys < 0)
        k.foreignKeys = Db(db).rows("SELECT 1 FROM \"vn$constraints\" WHERE type = 'R' LIMIT 1").empty() ? 0 : 1;
    return k.foreignKeys == 1;
}

} // namespace

bool SessionImpl::changedByOthers(const std::string &table)
{
    const std::vector<std::string> others = changedByOthers();
    return std::find(others.begin(), others.end(), table) != others.end();
}

bool SessionImpl::engineChecksKeys()
{
    return keyAnyEngine(keyChecks(), db_);
}

void SessionImpl::watchStatementKeys(bool on)
{
    // The serialised model keeps no hook of its own: the statement's rows
    // are seen through one for as long as it runs.
    if (!rowMode_) {
        sqlite3_preupdate_hook(db_, on ? &SessionImpl::preupdate : nullptr, on ? this : nullptr);
    }
    watched_.clear();
    watching_ = on;
    if (on)
        keyChecks().others.clear();
}

void SessionImpl::watchChange(sqlite3 *db, int op, const char *schema, const char *table, int64_t oldKey,
                              int64_t newKey)
{
    KeyChange c;
    c.schema = schema;
    c.table = table;
    c.kind = op == SQLITE_INSERT ? 'I' : op == SQLITE_DELETE ? 'D' : 'U';
    c.oldRow = op == SQLITE_INSERT ? 0 : oldKey;
    c.newRow = op == SQLITE_DELETE ? 0 : newKey;
    if (op != SQLITE_INSERT)
        appendPreupdateImage(c.image, db);
    // Most updates leave the keys alone: what they changed spares the
    // checks of the keys they did not touch.
    if (op == SQLITE_UPDATE && oldKey == newKey) {
        c.changed = 0;
        for (int i = 0, n = sqlite3_preupdate_count(db); i < n; ++i) {
            sqlite3_value *was = nullptr, *now = nullptr;
            sqlite3_preupdate_old(db, i, &was);
            sqlite3_preupdate_new(db, i, &now);
            if (!keyValueSame(was, now))
                c.changed |= uint64_t(1) << std::min(i, 63);
        }
    }
    watched_.push_back(std::move(c));
}

void SessionImpl::startStatementKeys()
{
    watched_.clear();
    KeyChecks &k = keyChecks();
    const std::vector<std::string> others = changedByOthers();
    k.others = std::set<std::string>(others.begin(), others.end());
    watching_ = !others.empty() || keyAnyEngine(k, db_);
    // What another transaction holds is looked at when the statement ends:
    // SQLite's own checks of foreign keys wait for it too, so that a parent
    // another transaction deleted is waited for, not reported missing.
    if (!others.empty() && keyAnyForeign(k, db_))
        sqlite3_exec(db_, "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
}

void SessionImpl::finishStatementKeys()
{
    if (!watching_)
        return;
    watching_ = false;
    int broken = 0, highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_DEFERRED_FKS, &broken, &highest, 0);
    if (watched_.empty() && !broken)
        return;
    KeyChecks &k = keyChecks();
    KeyJudge judge(*this, k, rowMode_);
    KeyVerdict v = judge.judge(watched_, KeyJudging::Statement, nullptr, broken > 0);
    watched_.clear();
    if (v.holder) {
        conflictHolder_ = v.holder;
        conflictTable_ = v.table;
        conflictRow_ = v.row;
        conflictMode_ = 0;
        conflicted_ = true;
        return;
    }
    if (v.broken)
        throw *v.broken;
}

namespace {

// The rows the transaction changed in the tables, from its records (the
// first of each row: the row as committed), and its temporary tables'.
std::vector<KeyChange> keyChangesOfTransaction(sqlite3 *db, uint64_t txn, const std::set<std::string> &tables,
                                               const std::vector<KeyChange> &temporary)
{
    std::vector<KeyChange> out;
    for (const std::string &table : tables) {
        std::set<int64_t> seen;
        runUndoSql(
            db,
            "SELECT kind, rid, img FROM main.\"vn$undo\" WHERE txn = ?1 AND tab = ?2 AND " + undoRange("id", "?1") +
                " ORDER BY id",
            [&](sqlite3_stmt *st) {
                sqlite3_bind_int64(st, 1, int64_t(txn));
                sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
            },
            [&](sqlite3_stmt *st) {
                const char kind = *reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                const int64_t row = sqlite3_column_int64(st, 1);
                if (kind == 'I') {
                    // A run of inserted rows names its last row.
                    const int64_t last =
                        sqlite3_column_type(st, 2) == SQLITE_INTEGER ? sqlite3_column_int64(st, 2) : row;
                    for (int64_t r = row; r <= std::max(row, last); ++r)
                        if (seen.insert(r).second)
                            out.push_back({"main", table, 0, r, 'I', {}});
                    return;
                }
                const void *img = sqlite3_column_blob(st, 2);
                std::string image(img ? static_cast<const char *>(img) : "", size_t(sqlite3_column_bytes(st, 2)));
                if (kind == 'P') {
                    eachInUndoPack(db, table, int64_t(txn), image, row, [&](int64_t r, const char *rowImage, size_t size) {
                        if (seen.insert(r).second)
                            out.push_back({"main", table, r, r, 'U', std::string(rowImage, size)});
                    });
                    return;
                }
                if (!seen.insert(row).second)
                    return;
                out.push_back({"main", table, row, kind == 'D' ? 0 : row, kind, std::move(image)});
            });
    }
    for (const KeyChange &c : temporary)
        if (tables.count(c.table.substr(7)))
            out.push_back(c);
    return out;
}

// Every row of the tables (and of the session's copy of a temporary one),
// as if each were new: the serialised model keeps no record of what a
// transaction changed.
std::vector<KeyChange> keyChangesOfTables(sqlite3 *db, const std::set<std::string> &tables)
{
    std::vector<KeyChange> out;
    for (const std::string &table : tables) {
        const std::string shadow = "vn$gtt." + table;
        const bool temporary =
            !Db(db).rows("SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1", {shadow}).empty();
        const std::string schema = temporary ? "temp" : "main", name = temporary ? shadow : table;
        runUndoSql(
            db, "SELECT \"vn$rid\" FROM " + schema + "." + quoteIdent(name), [](sqlite3_stmt *) {},
            [&](sqlite3_stmt *st) { out.push_back({schema, name, 0, sqlite3_column_int64(st, 0), 'I', {}}); });
    }
    return out;
}

} // namespace

void SessionImpl::checkPendingConstraints(bool commit, const std::set<std::string> *only)
{
    if (!keyChecks_)
        return;
    KeyChecks &k = keyChecks();
    std::set<std::string> ids, tables;
    for (const auto &[id, where] : k.pending)
        if (!only || only->count(id)) {
            ids.insert(id);
            tables.insert(where.first);
            if (!where.second.empty())
                tables.insert(where.second);
        }
    if (ids.empty())
        return;
    flushArray();
    for (;;) {
        std::vector<KeyChange> temporary;
        for (const Change &c : tempUndo_)
            temporary.push_back({c.schema, c.table, c.kind == 'I' ? 0 : c.row, c.kind == 'D' ? 0 : c.row, c.kind,
                                 c.kind == 'I' ? std::string() : c.image});
        const std::vector<KeyChange> changes = rowMode_ ? keyChangesOfTransaction(db_, txn_, tables, temporary)
                                                        : keyChangesOfTables(db_, tables);
        if (rowMode_) {
            const std::vector<std::string> others = changedByOthers();
            k.others = std::set<std::string>(others.begin(), others.end());
        }
        KeyJudge judge(*this, k, rowMode_);
        KeyVerdict v = judge.judge(changes, KeyJudging::Pending, &ids, false);
        if (v.holder) {
            // What another transaction gave or took of the key is waited for.
            waitForTransaction(v.holder, objectIdOf(v.table), v.row, lockWait(-1, 54));
            continue;
        }
        if (v.broken) {
            if (!commit)
                throw *v.broken;
            doRollback();
            throw OraError(2091, "ORA-02091: transaction rolled back\n" + v.broken->message);
        }
        break;
    }
    for (const std::string &id : ids)
        k.pending.erase(id);
}

void SessionImpl::endTransactionConstraints()
{
    if (!keyChecks_)
        return;
    keyChecks_->transactionAll = 0;
    keyChecks_->transactionNamed.clear();
    keyChecks_->pending.clear();
}

void SessionImpl::swapConstraintTransaction(ConstraintTransaction &t)
{
    if (!keyChecks_ && !t.all && t.named.empty() && t.pending.empty())
        return;
    KeyChecks &k = keyChecks();
    std::swap(k.transactionAll, t.all);
    std::swap(k.transactionNamed, t.named);
    std::swap(k.pending, t.pending);
}

void SessionImpl::carryConstraintMode(KeyChecks *from)
{
    const int mode = from ? from->sessionMode : 0;
    if (mode || keyChecks_)
        keyChecks().sessionMode = mode;
}

void SessionImpl::setConstraints(const std::vector<std::pair<std::string, std::string>> &names, bool deferred)
{
    std::set<std::string> ids;
    for (const auto &[owner, name] : names) {
        auto r = Db(db_).rows("SELECT coalesce(k.deferrability, 'NOT DEFERRABLE'), coalesce(k.deferment, "
                              "'IMMEDIATE') FROM \"vn$constraints\" c LEFT JOIN \"vn$consstate\" k ON k.owner = "
                              "c.owner AND k.name = c.name WHERE c.owner = ?1 AND c.name = ?2 AND c.type <> 'X'",
                              {owner, name});
        if (r.empty())
            throw OraError(2448, "ORA-02448: constraint does not exist");
        if (deferred && r[0][0] != "DEFERRABLE" && r[0][1] != "DEFERRED")
            throw OraError(2447, "ORA-02447: cannot defer a constraint that is not deferrable");
        ids.insert(owner + "." + name);
    }
    // Going immediate checks first: a broken constraint stays deferred.
    if (!deferred)
        checkPendingConstraints(false, names.empty() ? nullptr : &ids);
    KeyChecks &k = keyChecks();
    if (names.empty()) {
        k.transactionAll = deferred ? 2 : 1;
        k.transactionNamed.clear();
    }
    for (const std::string &id : ids)
        k.transactionNamed[id] = deferred;
}

void SessionImpl::setSessionConstraints(const std::string &mode)
{
    const int m = mode == "IMMEDIATE" ? 1 : mode == "DEFERRED" ? 2 : mode == "DEFAULT" ? 0 : -1;
    if (m < 0)
        throw oraError(922);
    keyChecks().sessionMode = m;
}

namespace {

// The other transaction that gave row `row` of the table a key of one of
// the indexes (inserted it, or its record of it has another key); 0 for none.
uint64_t keyRowHolder(KeyChecks &k, sqlite3 *db, const std::string &store, const std::vector<KeyUniqueIndex> &indexes,
                      int64_t row)
{
    std::string changed, packChanged;
    for (const KeyUniqueIndex &u : indexes)
        for (size_t i = 0; i < u.key.size(); ++i) {
            changed += " OR " + keyImagePart(u.key, i, "u.img") + " IS NOT " + keyPart(u.key, i, "t");
            packChanged += std::string(packChanged.empty() ? "" : " OR ") +
                           keyImagePart(u.key, i, "vn_packimg(p.img, p.rid, ?1, ?2, p.txn)") + " IS NOT " + keyPart(u.key, i, "t");
        }
    sqlite3_stmt *st = keyStatement(
        k, db,
        "SELECT coalesce((SELECT u.txn FROM main.\"vn$undo\" u WHERE u.tab = ?2 AND u.rid = t.\"vn$rid\" AND u.txn <> "
        "vn_txn() AND u.kind <> 'P' AND (u.kind = 'I'" +
            changed +
            ") LIMIT 1), (SELECT i.txn FROM (SELECT txn, img FROM main.\"vn$undo\" WHERE tab = ?2 AND rid < ?1 AND "
            "kind = 'I' AND img < '' ORDER BY rid DESC LIMIT 1) i WHERE i.img >= ?1 AND i.txn <> "
            "vn_txn()), " +
            packHolderSql("?1", packChanged.empty() ? "0" : packChanged) + ", 0) FROM main." + quoteIdent(store) +
            " t WHERE t.\"vn$rid\" = ?1");
    sqlite3_bind_int64(st, 1, row);
    sqlite3_bind_text(st, 2, store.c_str(), -1, SQLITE_TRANSIENT);
    const uint64_t holder = sqlite3_step(st) == SQLITE_ROW ? uint64_t(sqlite3_column_int64(st, 0)) : 0;
    sqlite3_reset(st);
    return holder;
}

} // namespace

SessionImpl::KeyRefusalOutcome SessionImpl::keyRefusal(const KeyRefusal &r)
{
    KeyChecks &k = keyChecks();
    const std::vector<KeyUniqueIndex> indexes = keyUniqueIndexes(db_, r.table);
    if (indexes.empty())
        return KeyRefusalOutcome::Stands;
    // Which rows the keys refused: the statement runs once more, a refused
    // row's key pushing the row that had it out of the table, and every
    // row pushed out is one it met, on the keys it shares with a row the
    // statement wrote. Only worth its run when another transaction has
    // given keys in the table.
    std::vector<int64_t> met;
    std::vector<std::pair<int64_t, std::vector<KeyUniqueIndex>>> metOn;
    bool looked = false;
    std::string sql;
    if (r.sql.rfind("INSERT INTO ", 0) == 0)
        sql = "INSERT OR REPLACE INTO " + r.sql.substr(12);
    else if (r.sql.rfind("UPDATE ", 0) == 0)
        sql = "UPDATE OR REPLACE " + r.sql.substr(7);
    sqlite3_stmt *probe = nullptr;
    if (rowMode_ && !sql.empty() &&
        !Db(db_).rows("SELECT 1 FROM main.\"vn$undo\" WHERE tab = ?1 AND txn <> " + std::to_string(txn_) +
                          " AND kind <> 'D' LIMIT 1",
                      {r.table})
             .empty() &&
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK) {
        for (size_t i = 0; r.vals && i < r.vals->size() && i < size_t(sqlite3_bind_parameter_count(probe)); ++i)
            bindValue(probe, int(i + 1), (*r.vals)[i]);
        std::vector<KeyChange> outer = std::move(watched_);
        watched_.clear();
        sqlite3_exec(db_, "SAVEPOINT \"vn$probe\"", nullptr, nullptr, nullptr);
        probing_ = true;
        {
            QuietTriggers quiet(db_);
            while (sqlite3_step(probe) == SQLITE_ROW) {
            }
        }
        probing_ = false;
        sqlite3_finalize(probe);
        std::vector<KeyChange> seen = std::move(watched_);
        watched_ = std::move(outer);
        std::string written;
        for (const KeyChange &c : seen)
            if (c.table == r.table && c.newRow)
                written += (written.empty() ? "" : ", ") + std::to_string(c.newRow);
        for (const KeyChange &c : seen) {
            if (c.table != r.table || c.kind != 'D')
                continue;
            // The unique keys on which a written row has the pushed-out row's key.
            std::vector<KeyUniqueIndex> on;
            for (const KeyUniqueIndex &u : indexes) {
                if (written.empty())
                    continue;
                std::string match;
                for (size_t i = 0; i < u.key.size(); ++i)
                    match += " AND " + keyPart(u.key, i, "t") + " = " + keyImagePart(u.key, i, "?1");
                sqlite3_stmt *st = nullptr;
                const std::string find = "SELECT 1 FROM main." + quoteIdent(r.table) + " t WHERE t.\"vn$rid\" IN (" +
                                         written + ")" + match + " LIMIT 1";
                if (sqlite3_prepare_v2(db_, find.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                    sqlite3_bind_blob(st, 1, c.image.data(), int(c.image.size()), SQLITE_STATIC);
                    if (sqlite3_step(st) == SQLITE_ROW)
                        on.push_back(u);
                }
                sqlite3_finalize(st);
            }
            met.push_back(c.oldRow);
            metOn.push_back({c.oldRow, on.empty() ? indexes : on});
        }
        sqlite3_exec(db_, "ROLLBACK TO \"vn$probe\"; RELEASE \"vn$probe\"", nullptr, nullptr, nullptr);
        looked = true;
    } else {
        sqlite3_finalize(probe);
    }
    for (const auto &[row, on] : metOn)
        if (const uint64_t holder = keyRowHolder(k, db_, r.table, on, row)) {
            conflictHolder_ = holder;
            conflictTable_ = r.table;
            conflictRow_ = row;
            conflictMode_ = 0;
            conflicted_ = true;
            return KeyRefusalOutcome::Wait;
        }
    if (r.verb != "UPDATE" && r.verb != "MERGE")
        return KeyRefusalOutcome::Stands;
    // An UPDATE may only have met its own rows on their way to new keys
    // (SQLite checks row by row): whether more than one row is to change
    // (or, looked at, a refused row is one of them).
    auto targets = [&](const std::string &rows, int limit) {
        const std::string sql = "SELECT count(*) FROM (SELECT 1 FROM " + keyTableSchema(r.table) + "." +
                                quoteIdent(r.table) + " AS \"vn$t\"" +
                                r.targetWhere + (rows.empty() ? "" : (r.targetWhere.empty() ? " WHERE " : " AND ") +
                                                                         ("\"vn$t\".\"vn$rid\" IN (" + rows + ")")) +
                                " LIMIT " + std::to_string(limit) + ")";
        sqlite3_stmt *st = nullptr;
        int64_t n = 0;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            for (size_t i = 0; r.vals && i < r.vals->size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
                bindValue(st, int(i + 1), (*r.vals)[i]);
            if (sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        return n;
    };
    bool own = r.verb == "MERGE";
    if (!own && looked) {
        std::string list;
        for (const int64_t row : met)
            list += (list.empty() ? "" : ", ") + std::to_string(row);
        own = !list.empty() && targets(list, 1) > 0;
    } else if (!own) {
        own = targets({}, 2) > 1;
    }
    if (!own)
        return KeyRefusalOutcome::Stands;
    // Runs again without the unique indexes its columns touch, unless one
    // is a foreign key's parent key (SQLite cannot hold such a key without
    // its index), is on an expression, or an open read of the session's
    // stands in the way of changing the schema.
    // The copy's keys are the table's.
    const TableKeys &tk = tableKeysOf(*this, k, keyTemporaryCopy(r.table) ? r.table.substr(7) : r.table);
    std::vector<std::pair<std::string, std::string>> swap;
    for (const KeyUniqueIndex &u : indexes) {
        if (!r.setColumns.empty() &&
            std::none_of(u.cols.begin(), u.cols.end(), [&](const std::string &c) { return r.setColumns.count(c); }))
            continue;
        std::vector<std::string> mine = u.cols;
        std::sort(mine.begin(), mine.end());
        for (const KeyConstraint &f : tk.asParent) {
            std::vector<std::string> theirs = f.parentCols.names;
            std::sort(theirs.begin(), theirs.end());
            if (!f.engine && theirs == mine)
                return KeyRefusalOutcome::Stands;
        }
        if (!u.plain)
            return KeyRefusalOutcome::Stands;
        swap.push_back({u.name, u.sql});
        k.swapColumns[u.name] = u.cols;
    }
    for (sqlite3_stmt *st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
        if (sqlite3_stmt_busy(st))
            return KeyRefusalOutcome::Stands;
    if (swap.empty())
        return KeyRefusalOutcome::Stands;
    k.swapTable = r.table;
    k.swap = std::move(swap);
    return KeyRefusalOutcome::Again;
}

void SessionImpl::forgetRestart()
{
    keyRestart_ = false;
    if (keyChecks_) {
        keyChecks_->swapTable.clear();
        keyChecks_->swap.clear();
    }
}

std::vector<std::pair<std::string, std::string>> SessionImpl::takeKeySwap(const std::string &table)
{
    if (!keyChecks_ || keyChecks_->swapTable != table)
        return {};
    keyChecks_->swapTable.clear();
    return std::move(keyChecks_->swap);
}

std::optional<OraError> SessionImpl::restoreKeySwap(const std::string &table,
                                                    const std::vector<std::pair<std::string, std::string>> &indexes)
{
    KeyChecks &k = keyChecks();
    for (const auto &[name, sql] : indexes) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            continue;
        // A key the statement left twice: waited for when another
        // transaction gave one of its rows the key, else the key's error.
        KeyUniqueIndex u;
        u.name = name;
        u.cols = k.swapColumns[name];
        const std::string schema = keyTableSchema(table);
        u.key = keyColumnsOf(tableColumns(db_, schema, table), u.cols);
        std::string list, notNull, match;
        for (size_t i = 0; i < u.cols.size(); ++i) {
            list += (i ? ", " : "") + quoteIdent(u.cols[i]);
            notNull += (i ? " AND " : "") + quoteIdent(u.cols[i]) + " IS NOT NULL";
            match += (i ? " AND " : "") + std::string("t.") + quoteIdent(u.cols[i]) + " = d." + quoteIdent(u.cols[i]);
        }
        const std::string physical = schema + "." + quoteIdent(table);
        std::vector<int64_t> rows;
        runUndoSql(
            db_,
            "SELECT t.\"vn$rid\" FROM " + physical + " t JOIN (SELECT " + list + " FROM " + physical + " WHERE " +
                notNull + " GROUP BY " + list + " HAVING count(*) > 1 LIMIT 100) d ON " + match,
            [](sqlite3_stmt *) {}, [&](sqlite3_stmt *st) { rows.push_back(sqlite3_column_int64(st, 0)); });
        // No other transaction gives keys in the session's copy.
        if (rowMode_ && !keyTemporaryCopy(table))
            for (const int64_t row : rows)
                if (const uint64_t holder = keyRowHolder(k, db_, table, {u}, row)) {
                    conflictHolder_ = holder;
                    conflictTable_ = table;
                    conflictRow_ = row;
                    conflictMode_ = 0;
                    conflicted_ = true;
                    return std::nullopt;
                }
        std::vector<std::string> mine = u.cols;
        std::sort(mine.begin(), mine.end());
        for (const KeyConstraint &c : tableKeysOf(*this, k, keyTemporaryCopy(table) ? table.substr(7) : table).keys) {
            std::vector<std::string> theirs = c.cols.names;
            std::sort(theirs.begin(), theirs.end());
            if (theirs == mine)
                return oraError(1, {c.id});
        }
        const auto [owner, index] = oracleName(name);
        return oraError(1, {owner + "." + index});
    }
    return std::nullopt;
}

} // namespace vnsim
