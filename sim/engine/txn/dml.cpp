// DML: INSERT, UPDATE, DELETE and MERGE with statement-level atomicity,
// and SQLite's failures as Oracle's errors.
#include "engine/txn/session.h"
#include "engine/catalog/indexing.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace vnsim {

OraError StatementImpl::mapError(const std::string &msg, int rc, bool update, bool del)
{
    if (auto e = s_.takeFunctionError(msg))
        return *e;
    if (msg.rfind("ORA-", 0) == 0)
        return OraError(std::atoi(msg.c_str() + 4), msg);
    if (rc == SQLITE_INTERRUPT || s_.cancelled())
        return oraError(1013);
    Db d(s_.db());
    // A global temporary table's copy answers for the table.
    auto ofTable = [](const std::string &name) { return name.rfind("vn$gtt.", 0) == 0 ? name.substr(7) : name; };
    auto splitName = [&](const std::string &named, std::string &owner, std::string &table, std::string &col) {
        // "OWNER.TABLE.COLUMN", the table by its store name
        const std::string q = ofTable(named);
        size_t a = q.find('.'), b = q.rfind('.');
        std::tie(owner, table) = oracleName(q.substr(0, b));
        if (a == b)
            table.clear();
        col = q.substr(b + 1);
    };
    if (msg.rfind("NOT NULL constraint failed: ", 0) == 0) {
        std::string o, tb, c;
        splitName(msg.substr(28), o, tb, c);
        return oraError(update ? 1407 : 1400, {"\"" + o + "\".\"" + tb + "\".\"" + c + "\""});
    }
    if (msg.rfind("UNIQUE constraint failed: index '", 0) == 0) // an expression index
        return oraError(1, {ofTable(msg.substr(33, msg.find('\'', 33) - 33))});
    if (msg.rfind("UNIQUE constraint failed: ", 0) == 0) {
        std::string list = msg.substr(26), owner, table, cols;
        // "O.T.C1, O.T.C2"
        size_t at = 0;
        while (at < list.size()) {
            size_t comma = list.find(", ", at);
            std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            std::string o, tb, c;
            splitName(item, o, tb, c);
            owner = o;
            table = tb;
            cols += (cols.empty() ? "" : ",") + c;
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
        auto r = d.rows("SELECT owner, name FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                        "table_name = ?2 AND type IN ('P','U','X') AND columns = ?3",
                        {owner, table, cols});
        std::string name = r.empty() ? owner + ".SYS_UNKNOWN" : r[0][0] + "." + r[0][1];
        return oraError(1, {name});
    }
    if (msg.rfind("CHECK constraint failed: ", 0) == 0) {
        std::string n = msg.substr(25);
        auto r = d.rows("SELECT owner FROM \"vn$constraints\" WHERE name = ?1", {n});
        return oraError(2290, {(r.empty() ? std::string() : r[0][0] + ".") + n});
    }
    if (msg.find("FOREIGN KEY constraint failed") != std::string::npos) {
        std::string table = translation().target;
        size_t dot = table.find('.');
        std::string o = table.substr(0, dot), t = table.substr(dot + 1);
        if (del) {
            auto r = d.rows("SELECT c.owner, c.name FROM \"vn$constraints\" c JOIN \"vn$constraints\" p "
                            "ON p.owner = c.r_owner AND p.name = c.r_name WHERE c.type = 'R' AND "
                            "p.table_owner = ?1 AND p.table_name = ?2",
                            {o, t});
            return oraError(2292, {r.empty() ? "" : r[0][0] + "." + r[0][1]});
        }
        auto r = d.rows("SELECT owner, name FROM \"vn$constraints\" WHERE type = 'R' AND "
                        "table_owner = ?1 AND table_name = ?2",
                        {o, t});
        if (update && r.empty()) {
            auto r2 = d.rows("SELECT c.owner, c.name FROM \"vn$constraints\" c JOIN \"vn$constraints\" p "
                             "ON p.owner = c.r_owner AND p.name = c.r_name WHERE c.type = 'R' AND "
                             "p.table_owner = ?1 AND p.table_name = ?2",
                             {o, t});
            return oraError(2292, {r2.empty() ? "" : r2[0][0] + "." + r2[0][1]});
        }
        return oraError(2291, {r.empty() ? "" : r[0][0] + "." + r[0][1]});
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return oraError(4021, {"(busy)"});
    if (auto e = fileError(s_.db(), rc, s_.temporaryTablespace()))
        return translated_ && !translation().table.empty() ? s_.noRoomFor(translation().table, *e) : *e;
    // A value beyond the largest SQLite holds: only a LOB grows so far.
    if (rc == SQLITE_TOOBIG)
        return oraError(22925);
    return unimplemented(msg);
}

std::vector<KeyChange> SessionImpl::beginProbe()
{
    std::vector<KeyChange> outer = std::move(watched_);
    watched_.clear();
    probing_ = true;
    // The serialised model keeps no hook while nothing is watched.
    if (!rowMode_ && !watching_)
        sqlite3_preupdate_hook(db_, &SessionImpl::preupdate, this);
    return outer;
}

std::vector<KeyChange> SessionImpl::endProbe(std::vector<KeyChange> outer)
{
    if (!rowMode_ && !watching_)
        sqlite3_preupdate_hook(db_, nullptr, nullptr);
    probing_ = false;
    std::vector<KeyChange> seen = std::move(watched_);
    watched_ = std::move(outer);
    return seen;
}

namespace {

// A foreign key as SQLite holds it: the child's and the parent's tables (by
// their store names) and their columns.
struct StoredForeignKey {
    std::string owner, name, child, parent;
    std::vector<std::string> columns, key;
};

std::vector<std::string> columnList(const std::string &list)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        out.push_back(list.substr(at, comma - at));
    out.push_back(list.substr(at));
    return out;
}

std::string storeSchema(const std::string &store)
{
    return store.rfind("vn$gtt.", 0) == 0 ? "temp." : "main.";
}

// Whether the key finds a child without its parent: `which` (over the
// child as "c") picks the children looked at, binding what `bind` binds.
bool orphanFound(sqlite3 *db, const StoredForeignKey &k, const std::string &which,
                 const std::function<void(sqlite3_stmt *)> &bind)
{
    std::string sql = "SELECT 1 FROM " + storeSchema(k.child) + quoteIdent(k.child) + " AS c WHERE " + which,
                parent;
    for (size_t i = 0; i < k.columns.size(); ++i) {
        sql += " AND c." + quoteIdent(k.columns[i]) + " IS NOT NULL";
        parent += (i ? " AND p." : "p.") + quoteIdent(k.key[i]) + " = c." + quoteIdent(k.columns[i]);
    }
    sql += " AND NOT EXISTS (SELECT 1 FROM " + storeSchema(k.parent) + quoteIdent(k.parent) + " AS p WHERE " + parent +
           ") LIMIT 1";
    sqlite3_stmt *st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        bind(st);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// The first of the rows a statement changed, in its order, that broke one of
// the keys: a row it wrote left without a parent (ORA-02291), or a parent
// it took away that a child still names (ORA-02292).
std::optional<OraError> firstBrokenKey(sqlite3 *db, const std::vector<StoredForeignKey> &keys,
                                       const std::vector<KeyChange> &changes)
{
    std::map<std::string, std::vector<std::string>> columnsOf;
    for (const KeyChange &c : changes)
        for (const StoredForeignKey &k : keys) {
            if (c.newRow && c.table == k.child &&
                orphanFound(db, k, "c.\"vn$rid\" = ?1", [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, c.newRow); }))
                return oraError(2291, {k.owner + "." + k.name});
            if (c.kind == 'I' || c.table != k.parent || c.image.empty())
                continue;
            // The children of the key the row had.
            auto known = columnsOf.find(c.table);
            if (known == columnsOf.end())
                known = columnsOf.emplace(c.table, tableColumns(db, c.schema, c.table)).first;
            std::string which;
            for (size_t i = 0; i < k.key.size(); ++i) {
                const auto at = std::find(known->second.begin(), known->second.end(), k.key[i]);
                if (at == known->second.end())
                    return std::nullopt;
                which += (i ? " AND c." : "c.") + quoteIdent(k.columns[i]) + " = vn_img(?1, " +
                         std::to_string(at - known->second.begin()) + ")";
            }
            if (orphanFound(db, k, which, [&](sqlite3_stmt *st) {
                    sqlite3_bind_blob(st, 1, c.image.data(), int(c.image.size()), SQLITE_STATIC);
                }))
                return oraError(2292, {k.owner + "." + k.name});
        }
    return std::nullopt;
}

} // namespace

std::optional<OraError> StatementImpl::brokenForeignKey(std::vector<Value> &vals, const std::string *failedSql,
                                                        bool rerun)
{
    const Translation &t = translation();
    const size_t dot = t.target.find('.');
    if (t.target.empty() || t.table.empty() || dot == std::string::npos || !failedSql)
        return std::nullopt;
    const std::string owner = t.target.substr(0, dot), table = t.target.substr(dot + 1);
    Db d(s_.db());
    std::vector<StoredForeignKey> keys;
    for (auto &r : d.rows("SELECT c.owner, c.name, c.table_owner, c.table_name, c.columns, p.table_owner, "
                          "p.table_name, p.columns FROM \"vn$constraints\" c JOIN \"vn$constraints\" p ON p.owner = "
                          "c.r_owner AND p.name = c.r_name LEFT JOIN \"vn$consstate\" k ON k.owner = c.owner AND "
                          "k.name = c.name LEFT JOIN \"vn$consstate\" pk ON pk.owner = p.owner AND pk.name = p.name "
                          "WHERE c.type = 'R' AND coalesce(k.status, 'ENABLED') = 'ENABLED' AND "
                          "coalesce(k.deferrability, '') <> 'DEFERRABLE' AND coalesce(k.deferment, '') <> 'DEFERRED' "
                          "AND coalesce(pk.deferrability, '') <> 'DEFERRABLE' AND "
                          "((c.table_owner = ?1 AND c.table_name = ?2) OR (p.table_owner = ?1 AND p.table_name = ?2))",
                          {owner, table})) {
        const bool childHere = r[2] == owner && r[3] == table, parentHere = r[5] == owner && r[6] == table;
        StoredForeignKey k{r[0], r[1], childHere ? t.table : storeName(r[2], r[3]),
                           parentHere ? t.table : storeName(r[5], r[6]), columnList(r[4]), columnList(r[7])};
        if (k.columns.size() == k.key.size())
            keys.push_back(std::move(k));
    }
    // Only the keys SQLite holds (not those the engine checks, deferrable
    // or to a deferrable key) fail so; one of them the error names without
    // a look, as a child's or a parent's when it is not the table's own.
    if (keys.size() == 1 && (keys[0].child == t.table) != (keys[0].parent == t.table))
        return oraError(keys[0].child == t.table ? 2291 : 2292, {keys[0].owner + "." + keys[0].name});
    if (keys.size() < 2)
        return std::nullopt;
    if (!rerun) {
        // Checked when the statement ended, its rows still there: a row of
        // the table without its parent, else a child without its own.
        for (const bool own : {true, false})
            for (const StoredForeignKey &k : keys)
                if ((k.child == t.table) == own && orphanFound(s_.db(), k, "1", [](sqlite3_stmt *) {}))
                    return oraError(own ? 2291 : 2292, {k.owner + "." + k.name});
        return std::nullopt;
    }
    // Deferring the keys expires every statement of the connection, which
    // would stop the one this runs in.
    const bool nested = s_.functionDepth() > 0 || s_.plainIteration();
    const bool deferredAlready = d.rows("PRAGMA defer_foreign_keys")[0][0] != "0";
    if (nested && !deferredAlready)
        return std::nullopt;
    // The statement runs once more, its keys checked only when the
    // transaction ends, and its rows are looked at before they go again.
    if (sqlite3_exec(s_.db(), "SAVEPOINT \"vn$probe\"", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    if (!deferredAlready)
        sqlite3_exec(s_.db(), "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    struct Probe {
        SessionImpl &s;
        bool deferredAlready;
        std::vector<KeyChange> outer;
        bool running = true;
        std::vector<KeyChange> end()
        {
            running = false;
            return s.endProbe(std::move(outer));
        }
        ~Probe()
        {
            if (running)
                s.endProbe(std::move(outer));
            sqlite3_exec(s.db(), "ROLLBACK TO \"vn$probe\"; RELEASE \"vn$probe\"", nullptr, nullptr, nullptr);
            if (!deferredAlready)
                sqlite3_exec(s.db(), "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
        }
    } probe{s_, deferredAlready, s_.beginProbe()};
    bool ran = true;
    {
        // The row triggers ran with the statement; only a BEFORE one can
        // change the keys of its rows, so only then do they run again.
        std::optional<QuietTriggers> quiet;
        if (!beforeRowTriggers(owner, table, toks_[0].text))
            quiet.emplace(s_.db());
        for (const std::string *sql : {&t.sql, &t.sql2}) {
            if (sql->empty() || !ran)
                continue;
            sqlite3_stmt *st = nullptr;
            ran = sqlite3_prepare_v2(s_.db(), sql->c_str(), -1, &st, nullptr) == SQLITE_OK;
            for (size_t i = 0; ran && i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
                bindValue(st, int(i + 1), vals[i]);
            int rc = SQLITE_ROW;
            while (ran && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            ran = ran && rc == SQLITE_DONE;
            sqlite3_finalize(st);
            if (sql == failedSql)
                break;
        }
    }
    const std::vector<KeyChange> seen = probe.end();
    return ran ? firstBrokenKey(s_.db(), keys, seen) : std::nullopt;
}

std::string SessionImpl::temporaryTablespace()
{
    try {
        auto r = Db(db_).rows("SELECT coalesce(temp_ts, 'TEMP') FROM \"vn$users\" WHERE name = ?1", {user_});
        if (!r.empty())
            return r[0][0];
    } catch (const OraError &) {
        // the catalogue unreadable: the default's name
    }
    return "TEMP";
}

OraError SessionImpl::noRoomFor(const std::string &table, const OraError &write)
{
    if (write.code != kDiskWriteError || table.rfind("vn$", 0) == 0)
        return write;
    try {
        const auto [owner, name] = oracleName(table);
        if (auto first = inst_->segments().unableToExtend(db_, inst_->ddlGeneration(), owner + "." + name))
            return diskWriteErrorAs(*first, write);
    } catch (const OraError &) {
        // what the catalogue could not tell, the write error says
    }
    return write;
}

// Whether the table has enabled BEFORE row triggers for the verb (MERGE:
// for INSERT or UPDATE).
bool StatementImpl::beforeRowTriggers(const std::string &owner, const std::string &table, const std::string &verb)
{
    for (auto &r : Db(s_.db()).rows("SELECT triggering_event FROM \"vn$triggers\" WHERE table_owner = ?1 AND "
                                    "table_name = ?2 AND status = 'ENABLED' AND trigger_type = 'BEFORE EACH ROW'",
                                    {owner, table}))
        for (const char *e : {"INSERT", "UPDATE"})
            if ((verb == e || verb == "MERGE") && (" " + r[0] + " ").find(std::string(" ") + e + " ") != std::string::npos)
                return true;
    return false;
}

// The columns an UPDATE's SET clause names: "c = ...", "t.c = ..." and
// "(c1, c2) = (SELECT ...)".
static std::set<std::string> updatedColumns(const std::vector<Token> &t)
{
    std::set<std::string> out;
    size_t i = 0;
    while (i < t.size() && !isKeyword(t[i], "SET"))
        ++i;
    int depth = 0;
    bool itemStart = true;
    for (++i; i < t.size() && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (depth == 0 && (isKeyword(k, "WHERE") || isKeyword(k, "RETURNING") || isKeyword(k, "RETURN")))
            break;
        const bool name = k.kind == Token::Ident || k.kind == Token::QIdent;
        if (itemStart && k.kind == Token::Op && k.text == "(") {
            for (++i; i < t.size() && !(t[i].kind == Token::Op && t[i].text == ")"); ++i)
                if (t[i].kind == Token::Ident || t[i].kind == Token::QIdent)
                    out.insert(t[i].text);
            itemStart = false;
            continue;
        }
        if (itemStart && name) {
            // The last name before "=" (after an alias and a dot).
            size_t j = i;
            while (j + 2 < t.size() && t[j + 1].kind == Token::Op && t[j + 1].text == ".")
                j += 2;
            out.insert(t[j].text);
            i = j;
            itemStart = false;
            continue;
        }
        if (k.kind == Token::Op && (k.text == "(" || k.text == ")"))
            depth += k.text == "(" ? 1 : -1;
        else if (depth == 0 && k.kind == Token::Op && k.text == ",")
            itemStart = true;
    }
    return out;
}

namespace {
// The columns the SQL of an UPDATE of `table` sets, as its translation
// writes it: UPDATE "table" AS "vn$t" SET "C" = ..., "D" = ... [FROM ...]
// [WHERE ...]; false for SQL of any other shape.
bool setColumnsOfSql(const std::string &sql, const std::string &table, std::vector<std::string> &out)
{
    const std::string head = "UPDATE " + quoteIdent(table) + " AS \"vn$t\" SET ";
    if (sql.compare(0, head.size(), head) != 0)
        return false;
    size_t at = head.size();
    int depth = 0;
    bool item = true; // at the start of an assignment
    while (at < sql.size()) {
        const char ch = sql[at];
        if (item) {
            // "NAME" = : the name's quotes doubled inside it.
            if (ch != '"')
                return false;
            std::string name;
            for (++at; at < sql.size(); ++at) {
                if (sql[at] == '"') {
                    if (at + 1 < sql.size() && sql[at + 1] == '"') {
                        name += '"';
                        ++at;
                        continue;
                    }
                    break;
                }
                name += sql[at];
            }
            if (sql.compare(at, 4, "\" = ") != 0)
                return false;
            out.push_back(name);
            at += 4;
            item = false;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            // A literal or a name, its quote doubled inside it.
            for (++at; at < sql.size(); ++at)
                if (sql[at] == ch) {
                    if (at + 1 < sql.size() && sql[at + 1] == ch) {
                        ++at;
                        continue;
                    }
                    break;
                }
            ++at;
            continue;
        }
        if (ch == '(' || ch == ')') {
            depth += ch == '(' ? 1 : -1;
        } else if (depth == 0 && ch == ',') {
            item = true;
            ++at;
            while (at < sql.size() && sql[at] == ' ')
                ++at;
            continue;
        } else if (depth == 0 && ch == ' ') {
            for (const char *end : {" FROM ", " WHERE ", " RETURNING "})
                if (sql.compare(at, std::strlen(end), end) == 0)
                    return !out.empty();
        }
        ++at;
    }
    return !out.empty() && depth == 0;
}
} // namespace

SessionImpl::SetColumns StatementImpl::updateSetColumns(sqlite3_stmt *st, const Translation &t)
{
    const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (dmlSet_.statement == st && dmlSet_.prepared == prepared)
        return dmlSet_;
    dmlSet_ = {};
    // What the SQL sets, not what the statement names: through a view the
    // names are the view's.
    std::vector<std::string> set;
    if (t.table.empty() || !setColumnsOfSql(t.sql, t.table, set))
        return dmlSet_;
    const std::vector<std::string> columns = tableColumns(s_.db(), "main", t.table);
    uint64_t mask = 0;
    for (const std::string &name : set) {
        const auto at = std::find(columns.begin(), columns.end(), name);
        if (at == columns.end() || name == "vn$rid")
            return dmlSet_;
        mask |= uint64_t(1) << std::min<ptrdiff_t>(at - columns.begin(), 63);
    }
    dmlSet_ = {st, prepared, t.table, mask};
    return dmlSet_;
}

uint64_t StatementImpl::runDml(std::vector<Value> &vals, const std::vector<Value *> &binds)
{
    if (!s_.rowLocking()) {
        s_.forgetRestart();
        for (;;) {
            try {
                return runDmlBody(vals, binds);
            } catch (...) {
                // Asked to run again at once (its keys checked as it ends).
                if (!s_.takeRestart())
                    throw;
            }
        }
    }
    s_.acquireWrite(0, 4021);
    const LockWait wait = s_.lockWait(-1, 54);
    // The table in row-exclusive mode, taken before the rows (and never
    // while another statement's write is open around this one).
    const std::string target = translation().target;
    const std::string table = translation().table;
    if (!target.empty() && table.rfind("vn$gtt.", 0) != 0)
        s_.lockTable(table, LockRowExclusive, wait);
    // One SQLite INSERT is atomic by itself: an array of them needs no
    // savepoint per row.
    const bool plainInsert =
        toks_[0].text == "INSERT" && translation().sql2.empty() && translation().partitionCheck.empty();
    uint64_t n = 0;
    s_.rowWrite(
        [&] {
            const bool alone = s_.takeStatementAlone();
            // Other transactions may have changed tables since the statement
            // was parsed; no one can while this write holds the database.
            checkFresh();
            const Translation &t = translation();
            s_.checkSnapshotReadable(snapshotTables_);
            const std::string &w = toks_[0].text;
            if (s_.copyOutOfStep(t.table))
                return;
            if ((w == "UPDATE" || w == "DELETE") && !t.table.empty() &&
                s_.committedMatches(t.table, t.targetWhere, vals))
                return;
            // Rows the snapshot has meeting the WHERE but changed since by
            // a committed transaction would be changed on Oracle, and fail.
            if ((w == "UPDATE" || w == "DELETE") && !t.table.empty() &&
                s_.changedSinceSnapshotMatches(t.table, t.targetWhere, vals))
                throw oraError(8177);
            if (!t.mergeChangedProbe.empty() && s_.firstRowOverImages(t.mergeChangedProbe, vals))
                throw oraError(8177);
            n = runDmlBody(vals, binds, alone);
        },
        wait, plainInsert, true);
    return n;
}

// SQLite finds a table's high-water row in sqlite_sequence by reading that
// list from its start at every run of an INSERT, a row of an array call
// each: in a database of thousands of tables with rows, a table written
// late is found last, and every row it takes costs what the whole list
// does. Before rows go in, the table's row is moved to the front: the
// reads its rows make then stop at once. Only its place in the list
// changes, never its name or number, so numbers are never given twice.
bool SessionImpl::bringSequenceForward(const std::string &store)
{
    // Near enough the front that reading up to it costs nothing worth a move.
    constexpr int kNear = 8;
    // A database without a table numbered so far has no list at all.
    if (!sequenceStmt_ && sqlite3_prepare_v2(db_, "SELECT rowid, name = ?1 FROM main.sqlite_sequence ORDER BY rowid",
                                             -1, &sequenceStmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(sequenceStmt_);
        sequenceStmt_ = nullptr;
        return false;
    }
    sqlite3_stmt *st = sequenceStmt_;
    sqlite3_bind_text(st, 1, store.c_str(), int(store.size()), SQLITE_TRANSIENT);
    int64_t found = 0;
    int at = 0;
    bool there = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (sqlite3_column_int(st, 1)) {
            found = sqlite3_column_int64(st, 0);
            there = true;
            break;
        }
        ++at;
    }
    sqlite3_reset(st);
    if (!there)
        return false;
    if (at >= kNear)
        Db(db_).rows("UPDATE main.sqlite_sequence SET rowid = (SELECT min(rowid) FROM main.sqlite_sequence) - 1 "
                     "WHERE rowid = ?1",
                     {std::to_string(found)});
    return true;
}

sqlite3_stmt *StatementImpl::keptDml(const std::string &sql, int &rc)
{
    // The statement's SQL is prepared once for its executions (an array call
    // runs it for every row).
    rc = SQLITE_OK;
    if (dmlStmt_ && dmlSql_ == sql && sqlite3_db_handle(dmlStmt_) == s_.db()) {
        sqlite3_reset(dmlStmt_);
        sqlite3_stmt_status(dmlStmt_, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        sqlite3_stmt_status(dmlStmt_, SQLITE_STMTSTATUS_SORT, 1);
        return dmlStmt_;
    }
    sqlite3_finalize(dmlStmt_);
    dmlStmt_ = nullptr;
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(s_.db(), sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    dmlStmt_ = st;
    dmlSql_ = sql;
    return st;
}

namespace
{

// A foreign key the engine checks (deferrable, or to a deferrable key) whose
// delete rule acts (CASCADE or SET NULL): SQLite holds no such key, so its
// rule is carried out here, at the DELETE, as Oracle does; only the check
// may wait for the commit.
struct DeferredDeleteRule {
    std::string childOwner, childTable, childColumns, parentColumns;
    bool setNull = false;
};

std::string quotedColumnList(const std::string &list)
{
    std::string out, item;
    for (char ch : list + ",") {
        if (ch == ',') {
            out += (out.empty() ? "" : ", ") + quoteIdent(item);
            item.clear();
        } else {
            item += ch;
        }
    }
    return out;
}

std::vector<DeferredDeleteRule> deferredDeleteRules(Db &d, const std::string &owner, const std::string &table)
{
    std::vector<DeferredDeleteRule> out;
    // Most databases have no deferrable key: one look, not a join, per DELETE.
    if (d.rows("SELECT 1 FROM \"vn$consstate\" WHERE deferrability = 'DEFERRABLE' OR deferment = 'DEFERRED' LIMIT 1")
            .empty())
        return out;
    for (auto &r : d.rows("SELECT c.table_owner, c.table_name, c.columns, p.columns, c.delete_rule FROM "
                          "\"vn$constraints\" c LEFT JOIN \"vn$consstate\" k ON k.owner = c.owner AND k.name = c.name "
                          "JOIN \"vn$constraints\" p ON p.owner = c.r_owner AND p.name = c.r_name LEFT JOIN "
                          "\"vn$consstate\" pk ON pk.owner = p.owner AND pk.name = p.name WHERE c.type = 'R' AND "
                          "(k.deferrability = 'DEFERRABLE' OR k.deferment = 'DEFERRED' OR pk.deferrability = "
                          "'DEFERRABLE' OR pk.deferment = 'DEFERRED') AND coalesce(k.status, 'ENABLED') = 'ENABLED' "
                          "AND c.delete_rule IN ('CASCADE', 'SET NULL') AND p.table_owner = ?1 AND p.table_name = ?2",
                          {owner, table}))
        out.push_back({r[0], r[1], quotedColumnList(r[2]), quotedColumnList(r[3]), r[4] == "SET NULL"});
    return out;
}

// The parent keys a delete takes away, for each rule, in temporary tables
// of their own.
class DeferredDeletes
{
public:
    explicit DeferredDeletes(Db &d) : d_(d) {}
    ~DeferredDeletes()
    {
        for (const std::string &t : temps_)
            sqlite3_exec(d_.handle(), ("DROP TABLE IF EXISTS temp." + t).c_str(), nullptr, nullptr, nullptr);
    }
    // Before the delete: the keys of the rows `select` (" FROM ... WHERE
    // ...", the rows as "vn$t") names.
    void capture(const std::string &owner, const std::string &table, const std::string &from,
                 const std::function<void(sqlite3_stmt *)> &bind)
    {
        for (DeferredDeleteRule &r : deferredDeleteRules(d_, owner, table)) {
            const std::string temp = newTemp();
            sqlite3_stmt *st = nullptr;
            const std::string sql = "CREATE TEMP TABLE " + temp + " AS SELECT " + r.parentColumns + from;
            if (sqlite3_prepare_v2(d_.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-cascade]");
            }
            bind(st);
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-cascade]");
            // No key taken away: nothing to carry out.
            if (d_.rows("SELECT 1 FROM temp." + temp + " LIMIT 1").empty()) {
                d_.exec("DROP TABLE temp." + temp);
                temps_.pop_back();
                continue;
            }
            pending_.push_back({std::move(r), temp});
        }
    }
    // After it: each rule carried out, a cascade's deletes in turn taking
    // their own children's keys away.
    void apply()
    {
        while (!pending_.empty()) {
            auto [r, keys] = std::move(pending_.front());
            pending_.erase(pending_.begin());
            const std::string child = quoteIdent(storeName(r.childOwner, r.childTable));
            const std::string match = " WHERE (" + r.childColumns + ") IN (SELECT * FROM temp." + keys + ")";
            if (r.setNull) {
                std::string set;
                std::string item;
                for (char ch : r.childColumns + ",") {
                    if (ch == ',') {
                        set += (set.empty() ? "" : ", ") + item + " = NULL";
                        item.clear();
                    } else if (ch != ' ' || !item.empty()) {
                        item += ch;
                    }
                }
                d_.exec("UPDATE " + child + " SET " + set + match);
                continue;
            }
            if (++steps_ > 100000)
                throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-cascade]");
            capture(r.childOwner, r.childTable, " FROM " + child + " AS \"vn$t\"" + match, [](sqlite3_stmt *) {});
            d_.exec("DELETE FROM " + child + match);
        }
    }
    bool empty() const { return pending_.empty(); }

private:
    std::string newTemp() { return temps_.emplace_back("\"vn$gone" + std::to_string(temps_.size()) + "\""); }
    Db &d_;
    std::vector<std::string> temps_;
    std::vector<std::pair<DeferredDeleteRule, std::string>> pending_;
    int steps_ = 0;
};

} // namespace

uint64_t StatementImpl::runDmlBody(std::vector<Value> &vals, const std::vector<Value *> &binds, bool alone)
{
    Translation &t = translation();
    s_.acquireWrite(s_.inst()->lockWaitMs(), 4021);
    Db d(s_.db());
    SessionImpl::DmlRunning running(s_, t.isInsertValues);
    // DML inside a stored function called from DML runs within the calling
    // statement, whose savepoint covers it (the engine opens none while a
    // write is in progress).
    const bool nested = s_.functionDepth() > 0 || s_.plainIteration();
    // A statement alone in its write needs no savepoint of its own: its
    // failure takes the whole write back. One inside a running statement,
    // a trigger or a block, or an iteration of an array call, keeps one,
    // which costs a copy of every page it changes.
    const bool ownSavepoint = !nested && !alone;
    const std::string &verb = toks_[0].text;
    // The target's segments are read before its new rows are there to count.
    const bool grows = verb == "INSERT" && !t.target.empty() && t.table.rfind("vn$gtt.", 0) != 0;
    if (grows) {
        s_.inst()->segments().know(s_.db(), s_.inst()->ddlGeneration(), t.target);
        s_.bringSequenceForward(t.table);
    }
    if (ownSavepoint)
        d.exec("SAVEPOINT \"vn$stmt\"");
    // A statement run again because its rows met each other on their way to
    // new keys runs without those keys' unique indexes, made again (and so
    // checked) when it ends.
    std::vector<std::pair<std::string, std::string>> swapped;
    const bool swappedRun = !nested && !t.table.empty() && !(swapped = s_.takeKeySwap(t.table)).empty();
    for (auto it = swapped.begin(); it != swapped.end();)
        it = sqlite3_exec(s_.db(),
                          ("DROP INDEX " + std::string(t.table.rfind("vn$gtt.", 0) == 0 ? "temp." : "main.") +
                           quoteIdent(it->first))
                              .c_str(),
                          nullptr, nullptr, nullptr) == SQLITE_OK
                 ? it + 1
                 : swapped.erase(it);
    // The serialised model sees the rows a statement changes only for the
    // constraints the engine checks, while the database has any.
    const bool watchHere = !nested && !s_.rowLocking() && !t.target.empty() && s_.engineChecksKeys();
    if (watchHere)
        s_.watchStatementKeys(true);
    struct Unwatch {
        SessionImpl &s;
        bool on;
        ~Unwatch()
        {
            if (on)
                s.watchStatementKeys(false);
        }
    } unwatch{s_, watchHere};
    // Statement triggers run inside the statement: its failure undoes them.
    std::set<std::string> setColumns;
    if (verb == "UPDATE")
        setColumns = updatedColumns(toks_);
    auto statementTriggers = [&](bool before) {
        try {
            s_.fireStatementTriggers(t.target, verb, before, setColumns);
        } catch (...) {
            if (ownSavepoint)
                sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$stmt\"; RELEASE \"vn$stmt\"", nullptr, nullptr, nullptr);
            throw;
        }
    };
    if (!t.target.empty())
        statementTriggers(true);
    // A BEFORE row trigger may mend a foreign key the statement's row
    // breaks, but SQLite checks a single-row write's keys at once: the keys
    // of such a statement are checked when it ends (by the outermost
    // statement, when DML nests in a trigger).
    // A statement nested in a running one cannot defer them itself: the
    // pragma expires every statement of the connection, which stops the
    // running one.
    bool deferredKeys = false;
    if (!t.target.empty() && verb != "DELETE" && !nested) {
        const size_t dot = t.target.find('.');
        deferredKeys = beforeRowTriggers(t.target.substr(0, dot), t.target.substr(dot + 1), verb) &&
                       d.rows("PRAGMA defer_foreign_keys")[0][0] == "0";
        if (deferredKeys)
            d.exec("PRAGMA defer_foreign_keys = ON");
    }
    struct KeysAtOnce {
        Db &d;
        bool on;
        ~KeysAtOnce()
        {
            if (on)
                sqlite3_exec(d.handle(), "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
        }
    } keysAtOnce{d, deferredKeys};
    std::vector<std::vector<Value>> returned;
    // A statement that returns nothing but the numbers of the rows whose
    // LOBs it may write keeps them as numbers, not as a row of values each:
    // an INSERT ... SELECT of many rows into a table with a LOB column.
    const bool rowNumbersOnly = t.lockedRowLast && !t.returnsRid && t.intoBinds.empty();
    std::vector<int64_t> lobRows;
    const uint64_t rewritesBefore = s_.triggerRewrites();
    uint64_t changes = 0;
    int rc = SQLITE_OK;
    std::string msg;
    // INSERT INTO t PARTITION (p): the new rows (numbered after the last one)
    // must belong to p.
    std::string lastRow;
    if (!t.partitionCheck.empty())
        lastRow = d.rows("SELECT coalesce(max(\"vn$rid\"), 0) FROM " + quoteIdent(t.table))[0][0];
    // A partitioned index's entries are counted where they were: the rows
    // the statement changes are classified while they still hold their keys.
    std::vector<PartitionEntries> partitionEntries;
    if ((verb == "DELETE" || verb == "UPDATE") && !t.target.empty() && t.sql2.empty())
        partitionEntries = partitionEntriesToDelete(
            s_.db(), t.target, toks_, [&](const std::vector<std::string> &conditions) {
                std::string sql = "SELECT ";
                for (size_t i = 0; i < conditions.size(); ++i)
                    sql += (i ? ", " : "") + std::string("coalesce(sum(CASE WHEN ") + conditions[i] +
                           " THEN 1 ELSE 0 END), 0)";
                sql += " FROM " + quoteIdent(t.table) + " AS \"vn$t\"";
                if (!t.targetWhere.empty())
                    sql += " WHERE (" + t.targetWhere.substr(std::string(" WHERE ").size()) + ")";
                std::vector<int64_t> counts(conditions.size(), 0);
                sqlite3_stmt *st = nullptr;
                if (sqlite3_prepare_v2(s_.db(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                    for (size_t i = 0; i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
                        bindValue(st, int(i + 1), vals[i]);
                    if (sqlite3_step(st) == SQLITE_ROW)
                        for (size_t i = 0; i < counts.size(); ++i)
                            counts[i] = sqlite3_column_int64(st, int(i));
                }
                sqlite3_finalize(st);
                return counts;
            });
    DeferredDeletes deferredDeletes(d);
    if (verb == "DELETE" && !t.target.empty() && t.sql2.empty()) {
        const size_t dot = t.target.find('.');
        deferredDeletes.capture(t.target.substr(0, dot), t.target.substr(dot + 1),
                                " FROM " + quoteIdent(t.table) + " AS \"vn$t\"" + t.targetWhere,
                                [&](sqlite3_stmt *st) {
                                    for (size_t i = 0; i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st));
                                         ++i)
                                        bindValue(st, int(i + 1), vals[i]);
                                });
    }
    if (!t.stableCheck.empty()) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(s_.db(), t.stableCheck.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            for (size_t i = 0; i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
                bindValue(st, int(i + 1), vals[i]);
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                rc = SQLITE_CONSTRAINT;
                msg = oraError(30926).message;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            } else {
                msg = sqlite3_errmsg(s_.db());
            }
        } else {
            msg = sqlite3_errmsg(s_.db());
        }
        sqlite3_finalize(st);
    }
    const std::string *failedSql = nullptr;
    // A foreign key found broken when the statement ended: its rows stand.
    bool keysAtEnd = false;
    for (const std::string *sql : {&t.sql, &t.sql2}) {
        if (sql->empty() || rc != SQLITE_OK)
            continue;
        failedSql = sql;
        // The second SQL is rare: prepared for its run alone.
        sqlite3_stmt *st = nullptr;
        if (sql == &t.sql) {
            st = keptDml(*sql, rc);
            // Every parameter is bound again below; only those past the
            // values need clearing.
            if (st && vals.size() < size_t(sqlite3_bind_parameter_count(st)))
                sqlite3_clear_bindings(st);
        } else {
            rc = sqlite3_prepare_v2(s_.db(), sql->c_str(), -1, &st, nullptr);
        }
        if (rc != SQLITE_OK) {
            msg = sqlite3_errmsg(s_.db());
            sqlite3_finalize(st);
            break;
        }
        for (size_t i = 0; i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
            bindValue(st, int(i + 1), vals[i]);
        // While it runs, the session's hook knows what the UPDATE sets; a
        // statement nested in it has its own, then the UPDATE's again.
        struct SetWhileRunning {
            SessionImpl &s;
            SessionImpl::SetColumns was;
            ~SetWhileRunning() { s.swapSetColumns(std::move(was)); }
        } setWhileRunning{s_, s_.swapSetColumns(st == dmlStmt_ ? updateSetColumns(st, t) : SessionImpl::SetColumns{})};
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (rowNumbersOnly) {
                lobRows.push_back(sqlite3_column_int64(st, sqlite3_column_count(st) - 1));
                continue;
            }
            std::vector<Value> r;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                r.push_back(toValue(columnV(st, c)));
            returned.push_back(std::move(r));
        }
        msg = sqlite3_errmsg(s_.db());
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
            const uint64_t n = uint64_t(sqlite3_changes64(s_.db()));
            changes += n;
            // The values written: what the binds carried, for each row.
            uint64_t bytes = 0;
            for (const Value &v : vals)
                bytes += v.text.size();
            s_.countWork(st, 0, n, bytes * n);
        }
        if (st == dmlStmt_)
            sqlite3_reset(st);
        else
            sqlite3_finalize(st);
    }
    if (rc == SQLITE_OK && !deferredDeletes.empty()) {
        try {
            deferredDeletes.apply();
        } catch (const OraError &e) {
            rc = SQLITE_CONSTRAINT;
            msg = e.message;
        }
    }
    if (rc == SQLITE_OK && deferredKeys) {
        int outstanding = 0, highest = 0;
        sqlite3_db_status(s_.db(), SQLITE_DBSTATUS_DEFERRED_FKS, &outstanding, &highest, 0);
        if (outstanding) {
            rc = SQLITE_CONSTRAINT;
            msg = "FOREIGN KEY constraint failed";
            keysAtEnd = true;
        }
    }
    if (rc == SQLITE_OK && !lastRow.empty() &&
        !d.rows("SELECT 1 FROM " + quoteIdent(t.table) + " WHERE \"vn$rid\" > " + lastRow + " AND NOT " +
                t.partitionCheck + " LIMIT 1")
             .empty()) {
        rc = SQLITE_CONSTRAINT;
        msg = oraError(t.partitionCheckError).message;
    }
    if (rc == SQLITE_OK && watchHere) {
        try {
            s_.finishStatementKeys();
        } catch (const OraError &e) {
            rc = SQLITE_CONSTRAINT;
            msg = e.message;
        }
    }
    if (rc == SQLITE_OK && !swapped.empty()) {
        if (auto broken = s_.restoreKeySwap(t.table, swapped)) {
            rc = SQLITE_CONSTRAINT;
            msg = broken->message;
        } else if (s_.conflictNoted()) {
            rc = SQLITE_INTERRUPT;
        }
    }
    // A key SQLite holds unique refused a row: perhaps another transaction's
    // key, or the statement's own rows in each other's way.
    bool again = false;
    if (rc == SQLITE_CONSTRAINT && !swappedRun && s_.functionDepth() == 0 && failedSql &&
        msg.rfind("UNIQUE constraint failed: ", 0) == 0 && (verb == "INSERT" || verb == "UPDATE" || verb == "MERGE") &&
        !t.table.empty()) {
        switch (s_.keyRefusal({t.table, verb, *failedSql, t.targetWhere, setColumns, &vals})) {
        case SessionImpl::KeyRefusalOutcome::Wait:
            rc = SQLITE_INTERRUPT;
            break;
        case SessionImpl::KeyRefusalOutcome::Again:
            again = true;
            break;
        case SessionImpl::KeyRefusalOutcome::Stands:
            break;
        }
    }
    if (rc != SQLITE_OK) {
        // Which foreign key broke is looked for in the state the statement
        // ran in: before its savepoint takes back what ran before it.
        std::optional<OraError> broken;
        if (msg.find("FOREIGN KEY constraint failed") != std::string::npos) {
            try {
                broken = brokenForeignKey(vals, failedSql, !keysAtEnd);
            } catch (const OraError &) {
                // what the catalogue could not tell, the first key says
            }
        }
        if (ownSavepoint)
            sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$stmt\"; RELEASE \"vn$stmt\"", nullptr, nullptr, nullptr);
        if (again)
            s_.restartStatement();
        const std::string &w = toks_[0].text;
        OraError e = mapError(msg, rc, w == "UPDATE", w == "DELETE");
        if (broken && (e.code == 2291 || e.code == 2292))
            e = *broken;
        throw e;
    }
    // New rows may need more extents; when there is no room they go again.
    if (changes > 0 && grows) {
        try {
            s_.inst()->segments().grow(s_.db(), s_.inst()->ddlGeneration(), t.target, changes, 0, true);
        } catch (const OraError &) {
            if (ownSavepoint)
                sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$stmt\"; RELEASE \"vn$stmt\"", nullptr, nullptr, nullptr);
            throw;
        }
    }
    if (!t.target.empty())
        statementTriggers(false);
    if (changes > 0 && verb == "DELETE")
        s_.inst()->segments().remove(t.target, s_.inst()->ddlGeneration(), changes);
    // Only a DELETE or UPDATE leaves index entries behind.
    if (changes > 0 && (verb == "DELETE" || verb == "UPDATE")) {
        sqlite3 *db = s_.db();
        s_.atCommit([db, target = t.target, toks = toks_, changes, parts = std::move(partitionEntries)] {
            countDeletedEntries(db, target, toks, changes);
            countDeletedPartitionEntries(db, parts);
        });
    }
    if (ownSavepoint)
        d.exec("RELEASE \"vn$stmt\"");
    if (t.lockedRowLast) {
        for (const int64_t row : lobRows)
            s_.lockLobRow(t.table, row);
        for (auto &r : returned) {
            s_.lockLobRow(t.table, std::stoll(r.back().text));
            r.pop_back();
        }
    }
    if (t.returnsRid) {
        // SQLite returned the rows as the statement wrote them; BEFORE row
        // triggers that changed them after that are read back.
        const bool rewritten = s_.triggerRewrites() != rewritesBefore;
        for (auto &r : returned) {
            const std::string rid = r.back().text;
            r.pop_back();
            if (!rewritten)
                continue;
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(s_.db(), t.returningSelect.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(st, 1, std::atoll(rid.c_str()));
                if (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < sqlite3_column_count(st) && size_t(c) < r.size(); ++c)
                        r[size_t(c)] = toValue(columnV(st, c));
            }
            sqlite3_finalize(st);
        }
    }
    returned_.clear();
    if (!t.intoBinds.empty()) {
        for (auto &r : returned)
            lobLocators(r, t.columns.size(), t.lobs);
        for (size_t i = 0; i < t.intoBinds.size(); ++i) {
            Value *target = binds[size_t(t.intoBinds[i])];
            *target = returned.empty() ? Value() : returned[0][i];
        }
        returned_ = std::move(returned);
    }
    affected_ = changes;
    return changes;
}

} // namespace vnsim
