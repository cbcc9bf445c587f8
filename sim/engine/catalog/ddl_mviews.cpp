// Materialized views (snapshots) and their logs: CREATE, ALTER and DROP.
#include "engine/catalog/ddl_storage_p.h"

#include <random>

namespace vnsim
{

namespace
{

// What tells a log from an earlier one on the same master: a view that
// last refreshed before this log came cannot take its changes fast.
std::string newMviewLogMark()
{
    // Two 32-bit draws printed as 16 hex digits; the 24-byte buffer holds them and the terminator.
    // The mark goes into the log table's attrs as mvlog_made.
    std::random_device random;
    char text[24];
    std::snprintf(text, sizeof text, "%08x%08x", unsigned(random()), unsigned(random()));
    return text;
}

} // namespace

// The value of a date expression (START WITH, NEXT) now, as
// 'YYYY-MM-DD HH24:MI:SS'.
std::string Runner::evalDate(const std::string &expr)
{
    // The expression is wrapped in a query and translated like any other, so it is evaluated at
    // this moment: START WITH SYSDATE + 1 gives this time tomorrow. No row gives an empty string.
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
    // put sets or overwrites one key of the attrs JSON, so a later sub-clause replaces an earlier
    // value.
    auto put = [&](const char *k, const std::string &v) { attrs = jsonSet(attrs, k, v); };
    // NEVER REFRESH sets both method and mode to NEVER and ends the clause; mviewOption comes here
    // on NEVER without taking it.
    if (acceptKw("NEVER")) {
        expectKw("REFRESH");
        put("refresh_method", "NEVER");
        put("refresh_mode", "NEVER");
        return;
    }
    // Takes tokens up to a clause keyword at parenthesis depth zero, so NEXT SYSDATE + (1/24) WITH
    // ROWID stops at WITH and keeps the parenthesised part; an empty expression is error 936.
    auto exprUntil = [&]() {
        size_t from = p_;
        int depth = 0;
        while (!atEnd() &&
               !(depth == 0 &&
                 (isKw("NEXT") || isKw("AS") || isKw("WITH") || isKw("FOR") || isKw("USING") ||
                  isKw("ENABLE") || isKw("DISABLE") || (isKw("START") && isKw("WITH", 1))))) {
            // isOp gives 1 or 0, so "(" adds one and ")" takes one away.
            depth += isOp("(") - isOp(")");
            ++p_;
        }
        if (p_ == from)
            fail(936);
        return textFrom(from);
    };
    // Sub-clauses come in any order and may repeat; the loop returns at the first token that
    // starts none of them.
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
            // Steps over both START and WITH.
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

namespace
{

// Tables named after FROM at the query's top level (the masters a fast
// refresh reads through their logs).
std::vector<std::pair<std::string, std::string>>
masterTables(const std::vector<Token> &t, size_t from, const std::string &schema)
{
    // Only a FROM at depth zero relative to the query's first token counts, so tables named inside
    // subqueries are not masters.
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
        // Reads a comma list of names after FROM: FROM s.emp e, dept gives (S, EMP) and (schema,
        // DEPT), with the bare name taken in the given schema.
        while (k < t.size() && (t[k].kind == Token::Ident || t[k].kind == Token::QIdent)) {
            std::pair<std::string, std::string> n{schema, t[k].text};
            if (k + 2 < t.size() && t[k + 1].kind == Token::Op && t[k + 1].text == ".") {
                n = {t[k].text, t[k + 2].text};
                k += 2;
            }
            out.push_back(n);
            ++k;
            // An identifier after the name that is not one of these clause words is taken as an
            // alias and skipped.
            if (k < t.size() && t[k].kind == Token::Ident && t[k].text != "WHERE" &&
                t[k].text != "GROUP" && t[k].text != "ORDER" && t[k].text != "CONNECT" &&
                t[k].text != "START")
                ++k; // alias
            // Anything but a comma ends the list for this FROM; the outer scan then looks for
            // further FROMs at depth zero.
            if (k < t.size() && t[k].kind == Token::Op && t[k].text == ",")
                ++k;
            else
                break;
        }
    }
    return out;
}

} // namespace

// The clauses CREATE and ALTER MATERIALIZED VIEW share: REFRESH, FOR
// UPDATE, ENABLE | DISABLE QUERY REWRITE, into attrs. False when none starts here.
bool Runner::mviewOption(std::string &attrs)
{
    // NEVER is only looked at, not taken, so refreshClause can read NEVER REFRESH itself.
    if (acceptKw("REFRESH") || isKw("NEVER")) {
        refreshClause(attrs);
    } else if (acceptKw("FOR")) {
        expectKw("UPDATE");
        attrs = jsonSet(attrs, "updatable", "Y");
    } else if (acceptKw("ENABLE") || acceptKw("DISABLE")) {
        // The keyword just taken tells ENABLE from DISABLE.
        bool on = t_[p_ - 1].text == "ENABLE";
        expectKw("QUERY");
        expectKw("REWRITE");
        attrs = jsonSet(attrs, "rewrite_enabled", on ? "Y" : "N");
    } else {
        // False lets the caller's loop try its own clauses or stop.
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
    // Defaults a view gets when its clauses do not say otherwise: FORCE, ON DEMAND, BUILD
    // IMMEDIATE, not updatable.
    attrs =
        db().rows("SELECT json_set('{}', '$.refresh_method', 'FORCE', '$.refresh_mode', 'DEMAND', "
                  "'$.build_mode', 'IMMEDIATE', '$.updatable', 'N')")[0][0];
    // Each pass takes any physical attributes and at most one clause; a pass that takes nothing
    // ends the loop, so clauses come in any order.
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
            // USING INDEX attributes are parsed for syntax and thrown away.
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
    // The query must start with SELECT, WITH or "(", else error 928.
    if (!isKw("SELECT") && !isKw("WITH") && !isOp("("))
        fail(928);
    // The query is kept as typed from its first token to the end, trailing semicolons and
    // whitespace cut: "SELECT * FROM t ;\n" becomes "SELECT * FROM t".
    std::string query = text_.substr(t_[queryAt].pos);
    while (!query.empty() &&
           (query.back() == ';' || isspace(static_cast<unsigned char>(query.back()))))
        query.pop_back();
    // Checked here so that errors point into the statement as typed.
    Translator tr(h_.storageCatalog(), t_, text_);
    // The translated SQL is kept as refresh_sql for later refreshes.
    Translation q = tr.query(queryAt);
    // Unqualified masters are taken in the catalogue's current schema, not in the view's owner.
    auto masters = masterTables(t_, queryAt, h_.storageCatalog().currentSchema());
    Db d = db();
    // Reads one key of the parsed clauses through SQLite's json_extract, as text.
    auto attr = [&](const char *k) {
        return d.rows("SELECT json_extract(?1, '$." + std::string(k) + "')", {attrs})[0][0];
    };
    h_.storageDdl([&] {
        // From version 8.1 the MATERIALIZED VIEW privilege names apply, before it the SNAPSHOT
        // ones.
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
        // A FAST view needs a log on each master found in the query; a missing one is error 23413
        // now rather than at the first refresh.
        if (attr("refresh_method") == "FAST")
            for (const auto &[mo, mt] : masters)
                if (!exists("SELECT 1 FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2",
                            {mo, mt}))
                    raise(23413, "table " + dq(mo, mt) + " does not have a materialized view log");
        // The container is made by a nested CREATE TABLE AS over the query, so its columns and
        // first rows come the way any such table's do.
        h_.storageNestedDdl("CREATE TABLE " + dq(owner, m) + " AS " + query);
        bool deferred = attr("build_mode") == "DEFERRED";
        // BUILD DEFERRED keeps the container's shape but empties it.
        if (deferred)
            d.exec("DELETE FROM " + sqliteName(owner, m));
        // Physical attributes are merged onto the container table's catalogue entry, not the
        // view's.
        d.rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
               "owner = ?1 AND "
               "name = ?2 AND type = 'TABLE'",
               {owner, m, phys});
        std::string a = attrs;
        a = jsonSet(a, "refresh_sql", q.sql);
        int position = 0;
        // Masters are recorded in query order with positions from 1.
        for (const auto &[mo, mt] : masters)
            d.rows("INSERT INTO \"vn$mvmasters\" VALUES (?1, ?2, ?3, ?4, ?5)",
                   {owner, m, mo, mt, std::to_string(++position)});
        // Built now, the view is complete as of this moment; deferred, it has no refresh yet and
        // stays UNUSABLE until one.
        if (!deferred)
            a = jsonSet(jsonSet(a, "last_refresh_date", catalogNow()), "last_refresh_type", "COMPLETE");
        else
            a = jsonSet(jsonSet(a, "last_refresh_type", "NA"), "staleness", "UNUSABLE");
        int64_t id = newObject(owner, m, "MATERIALIZED VIEW", m, a);
        // Built now, the view holds what its masters' logs have recorded so far.
        if (!deferred)
            for (const auto &l : d.rows(mviewMasterLogs(), {owner, m}))
                if (!l[3].empty())
                    d.rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, ?2, ?3) WHERE object_id = ?1",
                           {std::to_string(id), mviewLogPath("log_made", l), l[4]});
        // view_text keeps the query as typed, trimmed.
        d.rows("UPDATE \"vn$objects\" SET view_text = ?2 WHERE object_id = ?1",
               {std::to_string(id), query});
        // A schedule makes the view's own refresh group.
        std::string start = attr("start_with"), next = attr("next");
        if (!start.empty() || !next.empty()) {
            // The first run is START WITH if given, else NEXT evaluated now: with only NEXT
            // SYSDATE + 1 the view first refreshes this time tomorrow.
            std::string nextDate = evalDate(start.empty() ? next : start);
            // The new group number is one above the highest used, 1 on an empty table; without
            // NEXT the interval is the text "null".
            d.rows("INSERT INTO \"vn$refresh\" VALUES (?1, ?2, (SELECT coalesce(max(refgroup), 0) "
                   "+ 1 FROM "
                   "\"vn$refresh\"), 'Y', 'N', 'N', NULL, 0, ?3, ?4, 'N')",
                   {owner, m, nextDate, next.empty() ? "null" : next});
            // The group's one child is the view itself.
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
            // A missing view reports error 12003 before partition maintenance is refused.
            if (objectAttrs(owner, m, "MATERIALIZED VIEW").empty())
                raise(12003, "materialized view " + dq(owner, m) + " does not exist");
            fail(14501);
        }
    // Same pass structure as CREATE: attributes and one clause per pass, COMPILE taken and
    // ignored, ending when a pass takes nothing.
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
        // json_patch lays the new clauses over the stored ones: old {refresh_method: FORCE,
        // refresh_mode: DEMAND} patched with {refresh_mode: COMMIT} keeps FORCE and becomes ON
        // COMMIT.
        std::string merged = d.rows("SELECT json_patch(?1, ?2)", {old, attrs})[0][0];
        setAttrs(owner, m, "MATERIALIZED VIEW", merged);
        d.rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
               "owner = ?1 AND "
               "name = ?2 AND type = 'TABLE'",
               {owner, m, phys});
        // Reads START WITH and NEXT from this statement's clauses only; json_type is non-empty
        // whenever next was given, which tells a given NEXT from none.
        auto start = d.rows("SELECT json_extract(?1, '$.start_with'), json_extract(?1, '$.next'), "
                            "json_type(?1, '$.next')",
                            {attrs})[0];
        // No START WITH and no NEXT in this statement leaves the schedule as it is.
        if (start[0].empty() && start[2].empty())
            return;
        // NEXT NULL ends the schedule but keeps the group.
        std::string next = start[1] == "NULL" ? "" : start[1];
        // Next date: START WITH if given, else NEXT evaluated now, else empty when only NEXT NULL
        // was given.
        std::string nextDate = !start[0].empty() ? evalDate(start[0])
                               : next.empty()    ? ""
                                                 : evalDate(next);
        // A view with no group yet gets one as at creation, with empty dates that the update below
        // fills.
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
    // PRESERVE TABLE (from 9.0) drops the view but keeps its container as a table.
    if (version_ >= 90000 && acceptKw("PRESERVE")) {
        expectKw("TABLE");
        preserve = true;
    }
    end();
    h_.storageDdl([&] {
        // Existence is checked before the privilege, so a missing view reports error 12003 first.
        if (!exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                    "'MATERIALIZED VIEW'",
                    {owner, m}))
            raise(12003, "materialized view " + dq(owner, m) + " does not exist");
        requireFor(owner, "",
                   version_ >= 80100 ? "DROP ANY MATERIALIZED VIEW" : "DROP ANY SNAPSHOT");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                  "'MATERIALIZED VIEW'",
                  {owner, m});
        // Without PRESERVE TABLE the container goes too.
        if (!preserve)
            purgeTable(h_.storageDb(), owner, m);
    });
}

namespace
{

// The primary key's columns of a log's master; ORA-12014 without one.
std::vector<std::string> mviewLogKeyColumns(Db &d, const std::string &owner, const std::string &t)
{
    // The key's columns are stored as one comma-separated text.
    auto k = d.rows("SELECT columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 "
                    "AND type = 'P'",
                    {owner, t});
    if (k.empty())
        raise(12014, "table '" + t + "' does not contain a primary key constraint");
    std::vector<std::string> cols;
    const std::string &all = k[0][0];
    size_t a = 0, c;
    // Splits on commas without trimming: "ID,CODE" gives ID and CODE.
    while ((c = all.find(',', a)) != std::string::npos) {
        cols.push_back(all.substr(a, c - a));
        a = c + 1;
    }
    cols.push_back(all.substr(a));
    return cols;
}

} // namespace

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
        // WITH before version 8.0 is error 922.
        if (version_ < 80000)
            fail(922);
        withClause = true;
        mviewLogItems(rowid, pk, seq, filter);
    }
    // EXCLUDING leaves newValues false; the clause is only read from version 9.0.
    if (version_ >= 90000 && (acceptKw("INCLUDING") || acceptKw("EXCLUDING"))) {
        newValues = t_[p_ - 1].text == "INCLUDING";
        expectKw("NEW");
        expectKw("VALUES");
    }
    end();
    // Before 8.1 a log records ROWIDs; from 8.1 the primary key by default.
    if (!withClause || (!rowid && !pk && !seq && !filter.empty())) {
        // A WITH naming only filter columns also gets the default, so WITH (a) on 8.1 logs the
        // primary key and a.
        if (version_ >= 80100)
            pk = true;
        else
            rowid = true;
    }
    // The log table is MLOG$_ plus the master's first 20 characters, so two masters sharing those
    // characters meet error 955 further down.
    std::string logTable = "MLOG$_" + t.substr(0, 20);
    h_.storageDdl([&] {
        Catalog &cat = h_.storageCatalog();
        auto def = cat.table(owner, t);
        if (!def || def->kind != "TABLE") {
            // Moves back to the table name so error 942 points at it.
            p_ = at;
            throw oraError(942, {}, t_[at].pos);
        }
        requireFor(owner, "CREATE TABLE", "CREATE ANY TABLE");
        // One log per master: a second is error 12000.
        if (exists("SELECT 1 FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {owner, t}))
            raise(12000, "a materialized view log already exists on table '" + t + "'");
        std::vector<std::string> keyCols;
        if (pk) {
            Db d = db();
            keyCols = mviewLogKeyColumns(d, owner, t);
        }
        // Each filter column must exist in the master (error 904) and is added after the key
        // columns unless it is one of them.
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
        // The fresh mark is stored on the log table's entry along with its physical attributes.
        newObject(owner, logTable, "TABLE", "", jsonSet(phys, "mvlog_made", newMviewLogMark()));
        // vn$rid numbers the log's rows in the order changes are written.
        std::string create = "CREATE TABLE " + sqliteName(owner, logTable) +
                             " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
        int pos = 0;
        for (const std::string &kc : keyCols) {
            // Copies each key and filter column's type, size, precision, scale and character
            // settings from the master, numbered from 1 in the log.
            d.rows("INSERT INTO \"vn$columns\" SELECT owner, ?3, ?4, name, type, size, prec, "
                   "scale, char_used, "
                   "char_length, 1, '', '', type_text FROM \"vn$columns\" WHERE owner = ?1 AND "
                   "table_name = ?2 "
                   "AND name = ?5",
                   {owner, t, logTable, std::to_string(++pos), kc});
            // The SQLite table declares these columns without types; the catalogue rows carry
            // them.
            create += ", " + quoteIdent(kc);
        }
        struct Extra {
            const char *name;
            uint16_t type;
            int size;
            const char *shown;
        };
        // Bookkeeping columns follow the key columns: M_ROW$$ with ROWID, SEQUENCE$$ with
        // SEQUENCE, then the four always present, and XID$$ from version 10.0. A key ID with ROWID
        // puts ID at 1, M_ROW$$ at 2, SNAPTIME$$ at 3.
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
        // The log's options are recorded as YES or NO per item.
        d.rows("INSERT INTO \"vn$mvlogs\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               {owner, t, logTable, rowid ? "YES" : "NO", pk ? "YES" : "NO",
                filter.empty() ? "NO" : "YES", seq ? "YES" : "NO", newValues ? "YES" : "NO"});
        // The triggers are made last, once the log table exists for them to write into.
        logTriggers(h_.storageDb(), owner, t);
    });
}

void Runner::mviewLogItems(bool &rowid, bool &pk, bool &seq, std::vector<std::string> &filter)
{
    do {
        // Items come in any order; a repeated item just sets its flag again.
        if (acceptKw("ROWID"))
            rowid = true;
        else if (acceptKw("PRIMARY")) {
            expectKw("KEY");
            pk = true;
        } else if (version_ >= 90000 && acceptKw("SEQUENCE"))
            seq = true;
        else if (acceptOp("(")) {
            // A parenthesised list adds filter columns by name.
            do
                filter.push_back(name());
            while (acceptOp(","));
            expectOp(")");
        } else
            fail(922);
        // The column list may follow an item without a comma:
        // WITH ROWID, SEQUENCE (a, b).
    } while (acceptOp(",") || isOp("("));
}

// The table holding the log on master; ORA-12002 when there is none.
std::string Runner::mviewLogTable(const std::string &owner, const std::string &master)
{
    // Each master has at most one log, created by createMviewLog.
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
        // A missing log is error 12002 before the privilege is checked.
        const std::string logTable = mviewLogTable(owner, t);
        requireFor(owner, "", "DROP ANY TABLE");
        // Dropping the master's three log triggers first keeps none writing into the purged log
        // table.
        const std::string trig = "vn$mlog$" + storeName(owner, t);
        for (const char *k : {"$I", "$U", "$D"})
            db().exec("DROP TRIGGER IF EXISTS " + quoteIdent(trig + k));
        purgeTable(h_.storageDb(), owner, logTable);
        // The master loses its log entry, so a new log can be created on it.
        db().rows("DELETE FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {owner, t});
    });
}

// ALTER MATERIALIZED VIEW LOG ON [o.]t attributes [ADD items] [INCLUDING |
// EXCLUDING NEW VALUES]: attributes go to the log table; ADD makes the log
// record more from now on (what it records already stays as it is), its
// rows and its readers' places kept.
void Runner::alterMviewLog()
{
    expectKw("ON");
    std::string owner, t;
    std::tie(owner, t) = qname();
    std::string phys = "{}";
    parsePhysicalAttributes(t_, p_, phys);
    bool rowid = false, pk = false, seq = false;
    std::vector<std::string> filter;
    // ADD is read only from version 8.0.
    if (version_ >= 80000 && acceptKw("ADD"))
        mviewLogItems(rowid, pk, seq, filter);
    std::string newValues;
    if (version_ >= 90000 && (acceptKw("INCLUDING") || acceptKw("EXCLUDING"))) {
        // Left empty when the clause is absent, so the stored setting stays.
        newValues = t_[p_ - 1].text == "INCLUDING" ? "YES" : "NO";
        expectKw("NEW");
        expectKw("VALUES");
    }
    end();
    h_.storageDdl([&] {
        const std::string logTable = mviewLogTable(owner, t);
        requireFor(owner, "", "ALTER ANY TABLE");
        Db d = db();
        d.rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE "
               "owner = ?1 AND "
               "name = ?2 AND type = 'TABLE'",
               {owner, logTable, phys});
        if (!newValues.empty())
            d.rows("UPDATE \"vn$mvlogs\" SET include_new_values = ?3 WHERE owner = ?1 AND master = ?2",
                   {owner, t, newValues});
        // With nothing added, the log's columns and triggers stay as they are.
        if (!rowid && !pk && !seq && filter.empty())
            return;
        std::vector<std::string> masterCols;
        if (pk) {
            masterCols = mviewLogKeyColumns(d, owner, t);
        }
        // Filter columns are checked against the master's catalogue columns, error 904 when
        // absent.
        for (const std::string &f : filter) {
            if (!exists("SELECT 1 FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                        {owner, t, f}))
                throw oraError(904, {"\"" + f + "\""});
            masterCols.push_back(f);
        }
        const std::string column = "SELECT 1 FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3";
        const std::string next =
            "(SELECT coalesce(max(column_id), 0) + 1 FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2)";
        // Columns the log already has are skipped; each new one is copied from the master at the
        // next column number, and SQLite's ADD COLUMN leaves NULL in rows already logged.
        for (const std::string &c : masterCols) {
            if (exists(column, {owner, logTable, c}))
                continue;
            d.rows("INSERT INTO \"vn$columns\" SELECT owner, ?2, " + next +
                       ", name, type, size, prec, scale, char_used, char_length, 1, '', '', type_text FROM "
                       "\"vn$columns\" WHERE owner = ?1 AND table_name = ?3 AND name = ?4",
                   {owner, logTable, t, c});
            d.exec("ALTER TABLE " + sqliteName(owner, logTable) + " ADD COLUMN " + quoteIdent(c));
        }
        const struct {
            bool wanted;
            const char *name;
            uint16_t type;
            int size;
            const char *shown;
        } extras[] = {{rowid, "M_ROW$$", type::Varchar2, 255, "VARCHAR2(255)"},
                      {seq, "SEQUENCE$$", type::Number, 22, "NUMBER"}};
        // ROWID and SEQUENCE add their bookkeeping column only when asked and not yet there,
        // numbered after the log's last column.
        for (const auto &e : extras) {
            if (!e.wanted || exists(column, {owner, logTable, e.name}))
                continue;
            d.rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, " + next +
                       ", ?3, ?4, ?5, 0, 0, 0, 0, 1, '', '', ?6)",
                   {owner, logTable, e.name, std::to_string(e.type), std::to_string(e.size), e.shown});
            d.exec("ALTER TABLE " + sqliteName(owner, logTable) + " ADD COLUMN " + quoteIdent(e.name));
        }
        // Each flag can only turn to YES: items not named here keep their stored value, and ADD
        // never sets one back to NO.
        d.rows("UPDATE \"vn$mvlogs\" SET rowids = CASE WHEN ?3 THEN 'YES' ELSE rowids END, primary_key = CASE "
               "WHEN ?4 THEN 'YES' ELSE primary_key END, sequence = CASE WHEN ?5 THEN 'YES' ELSE sequence END, "
               "filter_columns = CASE WHEN ?6 THEN 'YES' ELSE filter_columns END WHERE owner = ?1 AND master = ?2",
               {owner, t, rowid ? "1" : "0", pk ? "1" : "0", seq ? "1" : "0", filter.empty() ? "0" : "1"});
        // The log's triggers write the columns it has now.
        const std::string trig = "vn$mlog$" + storeName(owner, t);
        // The triggers are rebuilt so they write the added columns too.
        for (const char *k : {"$I", "$U", "$D"})
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent(trig + k));
        logTriggers(h_.storageDb(), owner, t);
    });
}

} // namespace vnsim
