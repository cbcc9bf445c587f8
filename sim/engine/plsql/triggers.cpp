// DML triggers firing (triggers.h).
#include "engine/plsql/triggers.h"

#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace vnsim
{

namespace
{

const char *const kFiringPrefix = "vn$trg$";

TriggerDef defOf(const std::vector<std::string> &r)
{
    // owner, trigger_name, trigger_type, triggering_event, table_owner, table_name,
    // referencing_names, when_clause, status, action_type, trigger_body, object status
    TriggerDef t;
    t.owner = r[0];
    t.name = r[1];
    const std::string &type = r[2];
    t.timing = type.rfind("INSTEAD OF", 0) == 0 ? "INSTEAD OF" : type.substr(0, type.find(' '));
    t.row = type.find("EACH ROW") != std::string::npos || t.timing == "INSTEAD OF";
    t.events = r[3];
    t.tableOwner = r[4];
    t.table = r[5];
    // "REFERENCING NEW AS n OLD AS o"
    const std::string refs = r[6] + " ";
    auto after = [&](const std::string &key, std::string &out) {
        size_t at = refs.find(key);
        if (at != std::string::npos) {
            at += key.size();
            out = refs.substr(at, refs.find(' ', at) - at);
        }
    };
    after("NEW AS ", t.newName);
    after("OLD AS ", t.oldName);
    t.when = r[7];
    t.enabled = r[8] == "ENABLED";
    t.action = r[9];
    t.body = r[10];
    t.valid = r[11] != "INVALID";
    return t;
}

// Every look-up names the trigger or its table: the triggers' own indexes
// lead (CROSS JOIN keeps SQLite from starting at every TRIGGER object of
// the database, which costs each statement what the database holds).
const std::string kTriggerColumns =
    "SELECT t.owner, t.trigger_name, t.trigger_type, t.triggering_event, t.table_owner, t.table_name, "
    "t.referencing_names, coalesce(t.when_clause, ''), t.status, t.action_type, t.trigger_body, "
    "coalesce(s.status, 'VALID') FROM ";
const std::string kTriggerJoins = " CROSS JOIN \"vn$objects\" o ON o.owner = t.owner AND o.name = t.trigger_name "
                                  "AND o.type = 'TRIGGER' LEFT JOIN \"vn$status\" s ON s.object_id = o.object_id ";
const std::string kTriggerSelect = kTriggerColumns + "\"vn$triggers\" t" + kTriggerJoins;

bool sameValue(const Value &a, const Value &b)
{
    auto date = [](const Date &x) {
        return std::tie(x.year, x.month, x.day, x.hour, x.minute, x.second, x.nanos, x.zoned, x.tzMinutes,
                        x.tzRegion, x.local);
    };
    return a.kind == b.kind && a.text == b.text && date(a.date) == date(b.date) && a.lob.table == b.lob.table &&
           a.lob.column == b.lob.column && a.lob.row == b.lob.row && a.lob.temporary == b.lob.temporary;
}

// The text of tokens [from, to) with :NEW.c / :OLD.c (the body) or NEW.c /
// OLD.c (the WHEN condition) as the binds VNNEWi / VNOLDi, and INSERTING,
// UPDATING and DELETING as the event makes them.
std::string rewrite(const std::string &text, const std::vector<Token> &t, size_t from, size_t to,
                    const TriggerDef &d, const std::map<std::string, size_t> &column, bool bindRows,
                    const std::string &event)
{
    std::string out;
    size_t copied = t[from].pos;
    auto at = [&](size_t i) -> const Token & { return t[std::min(i, t.size() - 1)]; };
    for (size_t i = from; i < to; ++i) {
        const Token &k = t[i];
        std::string with;
        size_t last = i;
        const bool rowRef = bindRows ? k.kind == Token::Bind : k.kind == Token::Ident;
        if (rowRef && (k.text == d.newName || k.text == d.oldName) && at(i + 1).kind == Token::Op &&
            at(i + 1).text == "." && column.count(at(i + 2).text)) {
            with = std::string(":VN") + (k.text == d.newName ? "NEW" : "OLD") +
                   std::to_string(column.at(at(i + 2).text));
            last = i + 2;
        } else if (k.kind == Token::Ident &&
                   (k.text == "INSERTING" || k.text == "UPDATING" || k.text == "DELETING") &&
                   !(i > from && at(i - 1).kind == Token::Op && at(i - 1).text == ".")) {
            bool on = k.text.substr(0, 5) == event.substr(0, 5);
            // UPDATING ('COLUMN'): the column must be one the trigger fires for.
            if (k.text == "UPDATING" && at(i + 1).kind == Token::Op && at(i + 1).text == "(" &&
                at(i + 2).kind == Token::String && at(i + 3).kind == Token::Op &&
                at(i + 3).text == ")") {
                on = on && column.count(upperAscii(at(i + 2).text)) > 0;
                last = i + 3;
            }
            // As comparisons, which every condition the blocks run can hold.
            with = on ? "(1 = 1)" : "(1 = 0)";
        } else {
            continue;
        }
        out += text.substr(copied, k.pos - copied) + with;
        copied = at(last).pos + at(last).len;
        i = last;
    }
    const size_t end = to < t.size() ? t[to].pos : text.size();
    if (end > copied)
        out += text.substr(copied, end - copied);
    return out;
}

} // namespace

std::optional<TriggerDef> loadTrigger(sqlite3 *db, const std::string &owner,
                                      const std::string &name)
{
    auto r = Db(db).rows(kTriggerSelect + "WHERE t.owner = ?1 AND t.trigger_name = ?2",
                         {owner, name});
    if (r.empty())
        return std::nullopt;
    return defOf(r[0]);
}

std::vector<TriggerDef> statementTriggers(sqlite3 *db, const std::string &owner,
                                          const std::string &table, const std::string &event,
                                          const std::string &timing,
                                          const std::set<std::string> &setColumns)
{
    std::vector<TriggerDef> out;
    for (auto &r :
         Db(db).rows(kTriggerSelect +
                         "WHERE t.table_owner = ?1 AND t.table_name = ?2 AND t.status = 'ENABLED' "
                         "AND t.trigger_type = ?3 ORDER BY o.object_id",
                     {owner, table, timing + " STATEMENT"})) {
        TriggerDef d = defOf(r);
        if ((" " + d.events + " ").find(" " + event + " ") == std::string::npos)
            continue;
        if (event == "UPDATE") {
            auto listed = Db(db).rows(
                "SELECT column_name FROM \"vn$trigger_cols\" WHERE trigger_owner = ?1 AND "
                "trigger_name = ?2 AND column_list = 'YES'",
                {d.owner, d.name});
            bool sets = listed.empty();
            for (auto &c : listed)
                sets = sets || setColumns.count(c[0]) > 0;
            if (!sets)
                continue;
        }
        out.push_back(d);
    }
    return out;
}

std::vector<TriggerDef> insteadOfTriggers(sqlite3 *db, const std::string &owner,
                                          const std::string &view, const std::string &event)
{
    std::vector<TriggerDef> out;
    for (auto &r : Db(db).rows(kTriggerSelect +
                                   "WHERE t.table_owner = ?1 AND t.table_name = ?2 AND t.status = "
                                   "'ENABLED' AND t.trigger_type = 'INSTEAD OF' ORDER BY o.object_id",
                               {owner, view})) {
        TriggerDef d = defOf(r);
        if ((" " + d.events + " ").find(" " + event + " ") != std::string::npos)
            out.push_back(d);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>>
invalidTriggers(sqlite3 *db, const std::string &owner, const std::string &table)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto &r :
         Db(db).rows(kTriggerSelect +
                         "WHERE t.table_owner = ?1 AND t.table_name = ?2 AND t.status = 'ENABLED' "
                         "AND s.status = 'INVALID'",
                     {owner, table}))
        out.emplace_back(r[0], r[1]);
    return out;
}

std::vector<std::string> triggerTableColumns(sqlite3 *db, const std::string &owner,
                                             const std::string &table)
{
    std::vector<std::string> out;
    for (auto &r : Db(db).rows(
             "SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 ORDER BY "
             "column_id",
             {owner, table}))
        out.push_back(r[0]);
    return out;
}

std::map<std::string, std::string> triggerVirtualColumns(sqlite3 *db, const std::string &owner,
                                                         const std::string &table)
{
    std::map<std::string, std::string> out;
    for (auto &r : Db(db).rows("SELECT c.name, c.default_sql FROM \"vn$columns\" c JOIN \"vn$objects\" o ON "
                               "o.owner = c.owner AND o.name = c.table_name AND o.type = 'TABLE' WHERE c.owner = ?1 "
                               "AND c.table_name = ?2 AND EXISTS (SELECT 1 FROM json_each(o.attrs, '$.virtual') j "
                               "WHERE j.value = c.name)",
                               {owner, table}))
        out[r[0]] = r[1];
    return out;
}

bool runTrigger(PlsqlHost &host, sqlite3 *db, const TriggerDef &d, const std::string &event,
                std::vector<Value> &oldValues, std::vector<Value> &newValues,
                const std::vector<std::string> *columns)
{
    if (!d.valid)
        throw OraError(4098, "ORA-04098: trigger '" + d.owner + "." + d.name +
                                 "' is invalid and failed re-validation");
    std::map<std::string, size_t> column;
    std::map<std::string, Value *> binds;
    if (d.row) {
        const auto cols = columns ? *columns : triggerTableColumns(db, d.tableOwner, d.table);
        for (size_t i = 0; i < cols.size() && i < newValues.size() && i < oldValues.size(); ++i) {
            column[cols[i]] = i + 1;
            binds["VNNEW" + std::to_string(i + 1)] = &newValues[i];
            binds["VNOLD" + std::to_string(i + 1)] = &oldValues[i];
        }
    }
    if (!d.when.empty()) {
        const std::vector<Token> wt = lex(d.when);
        const std::string cond = rewrite(d.when, wt, 0, wt.size() - 1, d, column, false, event);
        std::vector<std::vector<Value>> rows;
        host.runSql("SELECT 1 FROM DUAL WHERE " + cond, binds, &rows, nullptr);
        if (rows.empty())
            return false;
    }
    const std::vector<Token> bt = lex(d.body);
    std::string block = rewrite(d.body, bt, 0, bt.size() - 1, d, column, true, event);
    if (d.action == "CALL") {
        // CALL routine(args): the call as a block's one statement.
        std::string call = block.substr(block.find_first_not_of(" \t\r\n") + 4);
        while (!call.empty() &&
               (call.back() == ';' || isspace(static_cast<unsigned char>(call.back()))))
            call.pop_back();
        block = "BEGIN " + call + "; END;";
    }
    // :NEW may be written by assignment, SELECT or FETCH INTO, an OUT
    // argument...: what counts is whether the row differs afterwards.
    const std::vector<Value> sent = d.timing == "BEFORE" ? newValues : std::vector<Value>();
    try {
        runBlock(host, block, lex(block), binds, "trigger " + d.owner + "." + d.name);
    } catch (OraError &e) {
        e.message +=
            "\nORA-04088: error during execution of trigger '" + d.owner + "." + d.name + "'";
        throw;
    }
    if (d.timing != "BEFORE")
        return false;
    for (size_t i = 0; i < sent.size() && i < newValues.size(); ++i)
        if (!sameValue(sent[i], newValues[i]))
            return true;
    return false;
}

bool hasEnabledTriggers(sqlite3 *db, const std::string &owner, const std::string &table,
                        const std::string &event)
{
    for (auto &r : Db(db).rows("SELECT triggering_event FROM \"vn$triggers\" WHERE table_owner = ?1 AND "
                               "table_name = ?2 AND status = 'ENABLED'",
                               {owner, table}))
        if ((" " + r[0] + " ").find(" " + event + " ") != std::string::npos)
            return true;
    return false;
}

namespace
{

// Where the parenthesised text opening just before `at` closes: the index
// of its ")", quoted text passed over (npos when it does not close).
size_t closingParen(const std::string &text, size_t at)
{
    int depth = 1;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            for (++i; i < text.size() && !(text[i] == c && (i + 1 >= text.size() || text[i + 1] != c)); ++i)
                if (text[i] == c)
                    ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The named CHECK constraints of a table's SQLite text (", CONSTRAINT "n"
// CHECK (condition)"): name, condition and the span to take out.
struct StoredCheck {
    std::string name, condition;
    size_t from = 0, to = 0;
};

std::vector<StoredCheck> storedChecks(const std::string &text)
{
    std::vector<StoredCheck> out;
    const std::string lead = ", CONSTRAINT \"", check = "\" CHECK (";
    size_t at = text.find(lead);
    while (at != std::string::npos) {
        std::string name;
        size_t i = at + lead.size();
        for (; i < text.size() && !(text[i] == '"' && (i + 1 >= text.size() || text[i + 1] != '"')); ++i) {
            name += text[i];
            if (text[i] == '"')
                ++i;
        }
        size_t next = at + 1;
        if (text.compare(i, check.size(), check) == 0) {
            const size_t open = i + check.size();
            const size_t close = closingParen(text, open);
            if (close != std::string::npos) {
                out.push_back({name, text.substr(open, close - open), at, close + 1});
                next = close + 1;
            }
        }
        at = text.find(lead, next);
    }
    return out;
}

int64_t schemaVersion(Db &d)
{
    return std::atoll(d.rows("PRAGMA main.schema_version")[0][0].c_str());
}

std::atomic<uint64_t> schemaRewrites{0};

} // namespace

std::vector<std::pair<std::string, std::string>> takeOutRowChecks(std::string &text,
                                                                  const std::vector<std::string> &notNull)
{
    for (const std::string &c : notNull) {
        const std::string declared = ", " + quoteIdent(c) + " NOT NULL";
        const size_t at = text.find(declared);
        if (at != std::string::npos)
            text.erase(at + declared.size() - 9, 9);
    }
    std::vector<std::pair<std::string, std::string>> checks;
    const auto inSchema = storedChecks(text);
    for (auto k = inSchema.rbegin(); k != inSchema.rend(); ++k)
        text.erase(k->from, k->to - k->from);
    for (const StoredCheck &k : inSchema)
        checks.emplace_back(k.name, k.condition);
    return checks;
}

uint64_t rowCheckSchemaRewrites()
{
    return schemaRewrites.load();
}

namespace {

// SQLite checks NOT NULL and CHECK constraints before any trigger of ours
// has run, so a BEFORE row trigger could neither fill a mandatory column
// nor mend a value its checks refuse. A table with one keeps those
// constraints out of SQLite's hands (taking them out of the stored schema
// changes nothing on disk) and checked by a trigger of its own that runs
// after every other: "want" gets them first, SQLite runs them last. The
// checks taken out are kept in vn$meta under the table's object id: the
// schema no longer holds them.
// `redoList`: the tables made again as a JSON list of [owner, table], or
// null for every table.
void relaxRowChecks(Db &d, std::map<std::string, std::vector<std::pair<std::string, std::string>>> &want,
                    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> &have,
                    const std::function<bool(const std::string &)> &redone, const std::string *redoList)
{
    std::set<std::pair<std::string, std::string>> tables;
    const std::string before = "t.base_object_type = 'TABLE' AND t.trigger_type = 'BEFORE EACH ROW' AND "
                               "(t.triggering_event LIKE '%INSERT%' OR t.triggering_event LIKE '%UPDATE%')";
    for (auto &r : redoList ? d.rows("SELECT DISTINCT t.table_owner, t.table_name FROM json_each(?1) j CROSS JOIN "
                                     "\"vn$triggers\" t ON t.table_owner = json_extract(j.value, '$[0]') AND "
                                     "t.table_name = json_extract(j.value, '$[1]') WHERE " + before,
                                     {*redoList})
                            : d.rows("SELECT DISTINCT t.table_owner, t.table_name FROM \"vn$triggers\" t WHERE " +
                                     before))
        if (redone(storeName(r[0], r[1])))
            tables.insert({r[0], r[1]});
    // Those relaxed before keep their checks after the trigger has gone.
    // Their check triggers name the table's store name: a look-up per
    // relaxed table, never a pass over every column of the schema.
    for (const auto &[store, triggers] : have) {
        if (!redone(store))
            continue;
        const std::string checkTrigger = std::string(kFiringPrefix) + "nn$" + store + "$INSERT";
        if (std::none_of(triggers.begin(), triggers.end(), [&](const auto &t) { return t.first == checkTrigger; }))
            continue;
        auto [owner, table] = oracleName(store);
        if (!d.rows("SELECT 1 FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 LIMIT 1", {owner, table})
                 .empty())
            tables.insert({owner, table});
    }
    // The tables' definitions in one pass over SQLite's schema table, which
    // has no index: a pass a table would cost what the schema holds each.
    std::map<std::string, std::string> defined;
    if (!tables.empty()) {
        std::vector<std::string> stores;
        std::string marks;
        for (const auto &[owner, table] : tables) {
            stores.push_back(storeName(owner, table));
            marks += (marks.empty() ? "?" : ", ?") + std::to_string(stores.size());
        }
        for (auto &r : d.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name IN (" + marks + ")",
                              stores))
            defined[r[0]] = r[1];
    }
    for (const auto &[owner, table] : tables) {
        const std::string store = storeName(owner, table);
        auto known = defined.find(store);
        auto id = d.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'",
                         {owner, table});
        if (known == defined.end() || id.empty())
            continue;
        std::string text = known->second;
        const std::string metaKey = "relaxed_checks:" + id[0][0];
        std::vector<std::string> checked, notNull;
        for (auto &c : d.rows("SELECT c.name, coalesce(p.\"notnull\", 0) FROM \"vn$columns\" c LEFT JOIN "
                              "pragma_table_info(?3) p ON p.name = c.name WHERE c.owner = ?1 AND c.table_name = ?2 "
                              "AND c.nullable = 0 ORDER BY c.column_id",
                              {owner, table, store})) {
            if (c[1] == "1")
                notNull.push_back(c[0]);
            checked.push_back(c[0]);
        }
        // The checks still in the schema, then those taken out before that
        // the table still has, enabled and checked at once.
        const std::string was = text;
        std::vector<std::pair<std::string, std::string>> checks = takeOutRowChecks(text, notNull);
        const bool changed = text != was;
        for (auto &k : d.rows("SELECT j.key, j.value FROM \"vn$meta\" m, json_each(m.value) j WHERE m.key = ?1 AND "
                              "EXISTS (SELECT 1 FROM \"vn$constraints\" c WHERE c.table_owner = ?2 AND c.table_name = "
                              "?3 AND c.name = j.key AND c.type = 'C' AND NOT EXISTS (SELECT 1 FROM \"vn$consstate\" s "
                              "WHERE s.owner = c.owner AND s.name = c.name AND (s.status = 'DISABLED' OR s.deferment "
                              "= 'DEFERRED')))",
                              {metaKey, owner, table}))
            if (std::none_of(checks.begin(), checks.end(), [&](const auto &c) { return c.first == k[0]; }))
                checks.emplace_back(k[0], k[1]);
        std::string kept = "{}";
        for (const auto &[name, condition] : checks)
            kept = d.rows("SELECT json_patch(?1, json_object(?2, ?3))", {kept, name, condition})[0][0];
        d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES (?1, ?2)", {metaKey, kept});
        if (changed) {
            ++schemaRewrites;
            const int64_t version = schemaVersion(d);
            d.exec("PRAGMA writable_schema = ON");
            d.rows("UPDATE sqlite_master SET sql = ?2 WHERE type = 'table' AND name = ?1", {store, text});
            d.exec("PRAGMA schema_version = " + std::to_string(version + 1));
            d.exec("PRAGMA writable_schema = OFF");
        }
        if (checked.empty() && checks.empty())
            continue;
        const std::string target = quoteIdent(store);
        const std::string row = "FROM " + target + " WHERE \"vn$rid\" = NEW.\"vn$rid\" AND ";
        std::string body, of;
        for (const std::string &c : checked) {
            body += "SELECT RAISE(ABORT, " + sqlString("NOT NULL constraint failed: " + store + "." + c) + ") " + row +
                    quoteIdent(c) + " IS NULL; ";
            of += (of.empty() ? "" : ", ") + quoteIdent(c);
        }
        // A condition that is unknown (NULL) passes, as SQLite's own did.
        for (const auto &[name, condition] : checks)
            body += "SELECT RAISE(ABORT, " + sqlString("CHECK constraint failed: " + name) + ") " + row + "NOT (" +
                    condition + "); ";
        if (!checks.empty())
            of.clear();
        auto &list = want[store];
        for (const std::string e : {"INSERT", "UPDATE"}) {
            const std::string name = kFiringPrefix + std::string("nn$") + store + "$" + e;
            // A BEFORE trigger writing its row back is no UPDATE of the
            // user's: the row is checked once every trigger has had it.
            list.insert(list.begin(), {name, "CREATE TRIGGER " + quoteIdent(name) + " AFTER " + e +
                                                 (e == "UPDATE" && !of.empty() ? " OF " + of : "") + " ON " + target +
                                                 (e == "UPDATE" ? " WHEN vn_fire('fixing') = 'N'" : "") +
                                                 " BEGIN " + body + "END"});
        }
    }
    // Tables gone leave nothing behind: of those noted as changed, by their
    // object ids, unless every table is made again.
    d.exec("DELETE FROM \"vn$meta\" WHERE key LIKE 'relaxed\\_checks:%' ESCAPE '\\' AND " +
           std::string(redoList ? "key IN (SELECT 'relaxed_checks:' || object_id FROM \"vn$touched\" WHERE "
                                  "object_id <> 0) AND "
                                : "") +
           "NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = CAST(substr(\"vn$meta\".key, 16) AS "
           "INTEGER) AND o.type = 'TABLE')");
}

} // namespace

namespace {
// Store names as a JSON list.
std::string storesJson(const std::set<std::string> &stores)
{
    std::string out = "[";
    for (const std::string &s : stores)
        out += (out.size() > 1 ? "," : "") + jsonString(s);
    return out + "]";
}

// What a table's firing triggers were made as: their names and texts in
// creation order.
std::string firingDigest(const std::vector<std::pair<std::string, std::string>> &triggers)
{
    uint64_t h = 14695981039346656037ull;
    for (const auto &trigger : triggers)
        for (const std::string *part : {&trigger.first, &trigger.second}) {
            for (unsigned char c : *part)
                h = (h ^ c) * 1099511628211ull;
            h = (h ^ 0x100u) * 1099511628211ull;
        }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The triggers' names as a JSON list: what a later sync drops without
// reading SQLite's schema.
std::string namesJson(const std::vector<std::pair<std::string, std::string>> &triggers)
{
    std::string out = "[";
    for (const auto &trigger : triggers)
        out += (out.size() > 1 ? "," : "") + jsonString(trigger.first);
    return out + "]";
}

// The schema version of each connection's DDL in progress (FiringScope):
// where it began, then where its last sync left it.
std::mutex scopesMutex;
std::unordered_map<sqlite3 *, int64_t> scopes;
std::atomic<uint64_t> wholeReads{0};
} // namespace

FiringScope::FiringScope(sqlite3 *db) : db_(db)
{
    Db d(db);
    const int64_t version = schemaVersion(d);
    std::lock_guard<std::mutex> lock(scopesMutex);
    outer_ = scopes.emplace(db, version).second;
}

FiringScope::~FiringScope()
{
    if (!outer_)
        return;
    std::lock_guard<std::mutex> lock(scopesMutex);
    scopes.erase(db_);
}

void tableMadeAgain(sqlite3 *db, const std::string &owner, const std::string &table)
{
    Db d(db);
    d.rows("DELETE FROM \"vn$firing\" WHERE store = ?1", {storeName(owner, table)});
    d.rows("INSERT INTO \"vn$touched\" SELECT ?1, ?2, 0 WHERE NOT EXISTS (SELECT 1 FROM \"vn$touched\" WHERE owner "
           "= ?1 AND name = ?2 AND object_id = 0)",
           {owner, table});
}

uint64_t firingWholeReads()
{
    return wholeReads.load();
}

void syncTriggerFiring(sqlite3 *db, bool everything)
{
    Db d(db);
    // In step: this connection's DDL began at (or its last sync left) the
    // schema version the last sync recorded, so SQLite's triggers are what
    // vn$firing says but for the tables this DDL noted (a table it made
    // again is noted with its record gone). Otherwise every table is read
    // against SQLite's schema.
    std::optional<int64_t> began;
    {
        std::lock_guard<std::mutex> lock(scopesMutex);
        if (auto s = scopes.find(db); s != scopes.end())
            began = s->second;
    }
    auto recorded = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'firing_version'");
    const bool all = everything || !began || recorded.empty() || recorded[0][0] != std::to_string(*began);
    // Whether any table has firing triggers, kept in the catalogue: finding
    // them takes a pass over the whole schema, which a database without
    // row triggers never needs. Unknown (a database of before) is "may".
    auto noted = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'firing_triggers'");
    const bool mayExist = noted.empty() || noted[0][0] != "0";
    // The tables made again; as a JSON list of [owner, table] for the
    // look-ups below.
    std::set<std::string> redo;
    std::string redoList = "[";
    if (!all) {
        for (auto &r : d.rows("SELECT owner, name FROM \"vn$touched\" WHERE name <> ''")) {
            if (!redo.insert(storeName(r[0], r[1])).second)
                continue;
            redoList += (redoList.size() > 1 ? "," : "") + std::string("[") + jsonString(r[0]) + "," +
                        jsonString(r[1]) + "]";
        }
    }
    redoList += "]";
    auto redone = [&](const std::string &store) { return all || redo.count(store) > 0; };
    // What SQLite has: read from its schema when every table is made again,
    // else the names last made for the tables made again (their texts are
    // in the digest).
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> have;
    std::map<std::string, std::string> made;
    if (all) {
        ++wholeReads;
        if (mayExist)
            for (auto &r : d.rows("SELECT tbl_name, name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                  "substr(name, 1, 7) = ?1 ORDER BY rowid",
                                  {kFiringPrefix}))
                have[r[0]].push_back({r[1], r[2]});
        for (auto &r : d.rows("SELECT store, digest FROM \"vn$firing\""))
            made[r[0]] = r[1];
    } else if (!redo.empty()) {
        for (auto &r : d.rows("SELECT f.store, f.digest, j.value FROM json_each(?1) s CROSS JOIN \"vn$firing\" f ON "
                              "f.store = s.value LEFT JOIN json_each(f.names) j ORDER BY f.store, j.key",
                              {storesJson(redo)})) {
            made[r[0]] = r[1];
            if (!r[2].empty())
                have[r[0]].push_back({r[2], std::string()});
        }
    }
    // Per table: the SQLite triggers it should have, in creation order
    // (SQLite runs the last created first, so BEFORE ones come last).
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> want;
    std::map<std::pair<std::string, std::string>,
             std::pair<std::vector<std::string>, std::map<std::string, std::string>>>
        shapes;
    // The row triggers of the tables made again, led by the list of them:
    // a pass over every trigger only when every table is made again.
    const std::string rowTriggers = "t.status = 'ENABLED' AND t.base_object_type = 'TABLE' AND (t.trigger_type "
                                    "LIKE '% EACH ROW') ORDER BY CASE WHEN t.trigger_type LIKE 'AFTER%' THEN 0 "
                                    "ELSE 1 END, o.object_id DESC";
    for (auto &r : all ? d.rows(kTriggerSelect + "WHERE " + rowTriggers)
                       : d.rows(kTriggerColumns +
                                    "json_each(?1) j CROSS JOIN \"vn$triggers\" t ON t.table_owner = "
                                    "json_extract(j.value, '$[0]') AND t.table_name = json_extract(j.value, '$[1]')" +
                                    kTriggerJoins + "WHERE " + rowTriggers,
                                {redoList})) {
        TriggerDef t = defOf(r);
        if (!redone(storeName(t.tableOwner, t.table)))
            continue;
        // A table's columns read once for all of its triggers.
        auto known = shapes.find({t.tableOwner, t.table});
        if (known == shapes.end())
            known = shapes
                        .emplace(std::make_pair(t.tableOwner, t.table),
                                 std::make_pair(triggerTableColumns(db, t.tableOwner, t.table),
                                                triggerVirtualColumns(db, t.tableOwner, t.table)))
                        .first;
        const auto &cols = known->second.first;
        if (cols.empty())
            continue;
        const std::string table = quoteIdent(storeName(t.tableOwner, t.table));
        const auto &virtuals = known->second.second;
        std::string listed;
        for (auto &c :
             d.rows("SELECT column_name FROM \"vn$trigger_cols\" WHERE trigger_owner = ?1 AND "
                    "trigger_name = ?2 AND column_list = 'YES'",
                    {t.owner, t.name}))
            listed += (listed.empty() ? "" : ", ") + quoteIdent(c[0]);
        for (const char *ev : {"INSERT", "UPDATE", "DELETE"}) {
            if ((" " + t.events + " ").find(std::string(" ") + ev + " ") == std::string::npos)
                continue;
            const std::string e = ev;
            std::string args = sqlString(t.owner) + ", " + sqlString(t.name) + ", '" + e + "', " +
                               (e == "DELETE" ? "OLD" : "NEW") + ".\"vn$rid\"";
            for (const std::string row : {"OLD", "NEW"})
                for (auto &c : cols) {
                    std::string value = row + "." + quoteIdent(c);
                    if ((row == "OLD" && e == "INSERT") || (row == "NEW" && e == "DELETE")) {
                        value = "NULL";
                    } else if (auto v = virtuals.find(c); v != virtuals.end()) {
                        // The expression over the row image's stored columns.
                        std::string image;
                        for (auto &s : cols)
                            if (!virtuals.count(s))
                                image += (image.empty() ? "" : ", ") + row + "." + quoteIdent(s) + " AS " +
                                         quoteIdent(s);
                        value = "(SELECT " + v->second + " FROM (SELECT " + image + "))";
                    }
                    args += ", " + value;
                }
            const std::string name = kFiringPrefix + storeName(t.owner, t.name) + "$" + e;
            const std::string of = e == "UPDATE" && !listed.empty() ? " OF " + listed : "";
            want[storeName(t.tableOwner, t.table)].push_back(
                {name, "CREATE TRIGGER " + quoteIdent(name) + " AFTER " + e + of + " ON " + table +
                           " BEGIN SELECT vn_fire(" + args + "); END"});
        }
    }
    relaxRowChecks(d, want, have, redone, all ? nullptr : &redoList);
    bool wanted = false;
    for (const auto &w : want)
        wanted = wanted || !w.second.empty();
    if (all ? noted.empty() || mayExist != wanted : wanted && !mayExist)
        d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('firing_triggers', ?1)", {wanted ? "1" : "0"});
    std::set<std::string> tables = redo;
    for (auto &w : want)
        tables.insert(w.first);
    for (auto &h : have)
        tables.insert(h.first);
    for (const auto &m : made)
        tables.insert(m.first);
    // Every table compares its triggers' texts; a table in step, what they
    // were made as, which is kept with the changes.
    std::set<std::string> changed;
    for (const std::string &table : tables) {
        if (!redone(table))
            continue;
        const auto &w = want[table];
        const std::string digest = w.empty() ? std::string() : firingDigest(w);
        auto m = made.find(table);
        if (all ? w != have[table] : (m == made.end() ? !w.empty() : m->second != digest))
            changed.insert(table);
        if (w.empty()) {
            if (m != made.end())
                d.rows("DELETE FROM \"vn$firing\" WHERE store = ?1", {table});
        } else if (m == made.end() || m->second != digest) {
            d.rows("INSERT OR REPLACE INTO \"vn$firing\" VALUES (?1, ?2, ?3)", {table, digest, namesJson(w)});
        }
    }
    // All that goes before anything is made: a trigger's name stays when
    // its table is renamed, and SQLite took it along to the new name.
    for (const std::string &table : changed)
        for (auto &t : have[table])
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent(t.first));
    // Cheap where there is none (SQLite looks the name up): a trigger of the
    // name left by anyone is replaced, not an error.
    for (const std::string &table : changed)
        for (auto &t : want[table])
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent(t.first) + "; " + t.second);
    // The version this sync leaves, for the next DDL to find itself in step.
    const int64_t left = schemaVersion(d);
    if (recorded.empty() || recorded[0][0] != std::to_string(left))
        d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('firing_version', ?1)", {std::to_string(left)});
    std::lock_guard<std::mutex> lock(scopesMutex);
    if (auto s = scopes.find(db); s != scopes.end())
        s->second = left;
}

} // namespace vnsim
