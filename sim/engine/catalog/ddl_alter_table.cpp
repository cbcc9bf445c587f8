// ALTER TABLE: columns added, changed, renamed and dropped, constraints,
// storage, partitions and the table's other clauses, one after another.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"
#include "engine/catalog/segment_space.h"
#include "engine/instance/instance.h"
#include "engine/plsql/triggers.h"

#include <algorithm>
#include <array>
#include <set>

namespace vnsim {

namespace
{
// Whether ALTER TABLE MODIFY may change a column of type `from` to `to`
// with values in it: the same type, CHAR and VARCHAR2 either way, LONG to
// CLOB, LONG RAW to BLOB, DATE to TIMESTAMP.
bool convertibleType(const ColType &from, const ColType &to)
{
    auto is = [&](uint16_t a, uint16_t b) { return from.type == a && to.type == b; };
    return from.type == to.type || is(type::Char, type::Varchar2) || is(type::Varchar2, type::Char) ||
           is(type::Long, type::Clob) || is(type::LongRaw, type::Blob) || is(type::Date, type::Timestamp) ||
           is(type::Date, type::TimestampLtz);
}

// Whether a NUMBER column's new precision or scale is smaller than its old
// one (no precision or no scale is the largest of all).
bool numberNarrows(const ColType &from, const ColType &to)
{
    if (from.type != type::Number || to.type != type::Number)
        return false;
    const int all = 1000;
    const int fromPrecision = from.precision ? from.precision : all, toPrecision = to.precision ? to.precision : all;
    const int fromScale = from.scale == -127 ? all : from.scale, toScale = to.scale == -127 ? all : to.scale;
    return toPrecision < fromPrecision || toScale < fromScale;
}
} // namespace

void DdlRunner::alterTable()
{
    size_t at = p_;
    std::string owner, tname;
    std::tie(owner, tname) = qname();
    int nullSpec = 0; // MODIFY: 0 unchanged, 1 NULL, 2 NOT NULL
    // MODIFY's column: [type] [[GENERATED ALWAYS] AS (expr) [VIRTUAL]] [DEFAULT ...] [[NOT] NULL].
    auto parseColumn = [&](ColDef &col, std::string &typeText, std::string &defaultText) {
        nullSpec = 0;
        col.name = columnName();
        if (cur().kind == Token::Ident && !isKw("DEFAULT") && !isKw("NOT") && !isKw("NULL") && !atVirtualColumn())
            col.t = parseTypeName(t_, p_, &typeText);
        if (atVirtualColumn())
            modifyVirtualColumn(col, owner, tname, at, typeText, defaultText);
        for (;;) {
            if (acceptKw("DEFAULT")) {
                if (col.virt)
                    throw oraError(54025, {}, t_[p_ - 1].pos);
                size_t from = p_;
                col.defaultSql = tr_.expression(p_, nullptr);
                defaultText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
            } else if (acceptKw("NOT")) {
                expectKw("NULL", 908);
                col.nullable = false;
                nullSpec = 2;
            } else if (acceptKw("NULL")) {
                col.nullable = true;
                nullSpec = 1;
            } else if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("REFERENCES") ||
                       isKw("CHECK")) {
                throw unimplemented("inline constraint in ALTER TABLE");
            } else {
                break;
            }
        }
    };
    std::function<void()> action;
    bool rebuild = true;
    // Where a further ADD or MODIFY clause of the same statement begins.
    size_t next = 0;
    // Partition maintenance: ADD / DROP / ... PARTITION, SUBPARTITION.
    static const char *partitionVerbs[] = {"ADD", "DROP", "TRUNCATE", "SPLIT", "MERGE", "MOVE", "EXCHANGE",
                                           "RENAME", "MODIFY", "COALESCE"};
    bool partitionClause = false;
    for (const char *v : partitionVerbs)
        partitionClause = partitionClause ||
                          (isKw(v) && (isKw("PARTITION", 1) || isKw("PARTITIONS", 1) || isKw("SUBPARTITION", 1) ||
                                        isKw("SUBPARTITIONS", 1)));
    if (partitionClause) {
        alterTablePartition(owner, tname, action);
    } else if (acceptKw("ADD")) {
        // ADD column, ADD constraint, or a parenthesised list of both.
        auto existing = s_.table(owner, tname);
        if (!existing || existing->kind != "TABLE")
            failAt(at, 942);
        TableDef def = *existing;
        bool paren = acceptOp("(");
        std::vector<ConstraintDef> cons;
        std::vector<ColDef> cols;
        std::vector<std::string> types, defaults;
        do {
            if (atConstraint()) {
                cons.push_back(parseConstraint(def));
                continue;
            }
            ColDef c;
            std::string tt, dt;
            c.name = columnName();
            const bool typed = !atVirtualColumn();
            if (typed)
                c.t = parseTypeName(t_, p_, &tt);
            size_t virtualFrom = 0;
            if (!typed || atVirtualColumn()) {
                c.virt = true;
                virtualFrom = virtualColumnClause(typed);
            }
            columnAttributes(c, dt, def, cons);
            def.cols.push_back(c);
            if (c.virt)
                completeVirtualColumn(def, def.cols.size() - 1, virtualFrom, typed, tt, dt);
            cols.push_back(def.cols.back());
            types.push_back(tt);
            defaults.push_back(dt);
        } while (paren && acceptOp(","));
        if (paren)
            expectOp(")");
        endOrNextColumnClause(next);
        action = [&, cols, types, defaults, cons]() mutable {
            auto def = s_.table(owner, tname);
            std::map<std::string, std::string> src;
            int next = int(def->cols.size());
            for (size_t i = 0; i < cols.size(); ++i) {
                for (const ColDef &d : def->cols)
                    if (d.name == cols[i].name)
                        throw OraError(1430, "ORA-01430: column being added already exists in table");
                db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                          {owner, tname, std::to_string(++next), cols[i].name, std::to_string(cols[i].t.type),
                           std::to_string(cols[i].t.size), std::to_string(cols[i].t.precision),
                           std::to_string(cols[i].t.scale), cols[i].t.charUsed ? "1" : "0",
                           std::to_string(cols[i].t.charLength), cols[i].nullable ? "1" : "0",
                           cols[i].defaultSql, defaults[i], types[i]});
                src[cols[i].name] = "";
            }
            if (std::any_of(cols.begin(), cols.end(), [](const ColDef &c) { return c.virt; })) {
                TableDef now = *def;
                now.cols.insert(now.cols.end(), cols.begin(), cols.end());
                recordVirtualColumns(def->objectId, now);
            }
            if (!cols.empty()) {
                try {
                    rebuildTable(owner, tname, src);
                } catch (const OraError &e) {
                    if (e.code == 2296)
                        throw OraError(1758, "ORA-01758: table must be empty to add mandatory (NOT NULL) column");
                    throw;
                }
            }
            // Generated names in the order written; keys before the foreign
            // keys that may reference them.
            for (ConstraintDef &c : cons)
                if (c.name.empty()) {
                    c.name = sysName();
                    c.sysNamed = true;
                }
            for (int pass = 0; pass < 2; ++pass)
                for (ConstraintDef &c : cons)
                    if ((c.type == "P" || c.type == "U") == (pass == 0))
                        addConstraint(owner, tname, c);
            if (!cons.empty())
                rebuildTable(owner, tname, {});
        };
    } else if (isKw("MODIFY") && (isKw("CONSTRAINT", 1) || isKw("PRIMARY", 1) || (isKw("UNIQUE", 1) && isOp("(", 2)))) {
        // MODIFY CONSTRAINT c | PRIMARY KEY | UNIQUE (cols) followed by its new state.
        ++p_;
        auto which = constraintRef(owner, tname);
        ConstraintDef st;
        parseConstraintState(st);
        int keep = keepIndexClause();
        bool cascade = acceptKw("CASCADE");
        if (keep == 0)
            keep = keepIndexClause();
        end();
        if (st.state[2] == "DEFERRABLE" || st.state[2] == "NOT DEFERRABLE")
            fail(933);
        action = [&, which, st, keep, cascade] {
            std::string cname = which();
            auto cur = db().rows("SELECT coalesce(status, 'ENABLED'), coalesce(validated, 'VALIDATED') FROM "
                                 "\"vn$constraints\" c LEFT JOIN \"vn$consstate\" k USING (owner, name) WHERE "
                                 "c.owner = ?1 AND c.name = ?2",
                                 {owner, cname});
            bool enable = st.state[0].empty() ? (cur.empty() || cur[0][0] == "ENABLED") : st.state[0] == "ENABLED";
            bool validate = st.state[1].empty() ? (st.state[0].empty() ? cur.empty() || cur[0][1] == "VALIDATED"
                                                                       : enable)
                                                : st.state[1] == "VALIDATED";
            bool deferment = false;
            if (!st.state[3].empty()) {
                deferment = db().rows("SELECT 1 FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2 AND "
                                      "coalesce(deferment, 'IMMEDIATE') = ?3",
                                      {owner, cname, st.state[3]})
                                .empty();
                if (deferment && db().rows("SELECT 1 FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2 AND "
                                           "deferrability = 'DEFERRABLE'",
                                           {owner, cname})
                                     .empty())
                    throw OraError(2447, "ORA-02447: cannot defer a constraint that is not deferrable");
                db().rows("UPDATE \"vn$consstate\" SET deferment = ?3 WHERE owner = ?1 AND name = ?2",
                          {owner, cname, st.state[3]});
            }
            setConstraintState(owner, tname, cname, enable, validate, cascade, keep);
            if (!st.rely.empty())
                setConstraintRely(owner, cname, st.rely);
            // A check that moved to or from COMMIT leaves or joins the table.
            if (deferment)
                rebuildTable(owner, tname, {});
        };
    } else if (isKw("MODIFY") && isKw("DEFAULT", 1) && isKw("ATTRIBUTES", 2)) {
        alterDefaultAttributes(owner, tname, action);
    } else if (isKw("MODIFY") && isKw("LOB", 1)) {
        // MODIFY LOB (c) (parameters): what can change in place.
        p_ += 2;
        auto existing = s_.table(owner, tname);
        if (!existing || existing->kind != "TABLE")
            failAt(at, 942);
        const LobStorage l = parseLobStorage(*existing, true);
        end();
        rebuild = false;
        const int64_t id = existing->objectId;
        action = [=, this] { recordLobStorage(id, l); };
    } else if (isKw("SET") && isKw("SUBPARTITION", 1) && isKw("TEMPLATE", 2)) {
        // What later partitions are subpartitioned into; () clears it.
        if (s_.version() < 90200)
            fail(922);
        p_ += 3;
        auto existing = s_.table(owner, tname);
        if (!existing || existing->kind != "TABLE")
            failAt(at, 942);
        PartitionScheme scheme = loadScheme(existing->objectId);
        if (scheme.method.empty())
            fail(14501);
        if (scheme.subMethod.empty())
            fail(14253);
        scheme.subTemplate.clear();
        scheme.subCount = 0;
        if (cur().kind == Token::Number) {
            scheme.subCount = std::atoi(t_[p_++].text.c_str());
        } else {
            expectOp("(");
            if (!isOp(")"))
                do
                    scheme.subTemplate.push_back(parsePartitionSpec(scheme, true));
                while (acceptOp(","));
            expectOp(")");
        }
        end();
        rebuild = false;
        const int64_t id = existing->objectId;
        action = [=, this] { recordSubpartitionTemplate(id, scheme); };
    } else if (acceptKw("MOVE")) {
        // MOVE [attributes] [LOB (c) STORE AS ...]: the segments go elsewhere,
        // the rows stay as they are.
        auto existing = s_.table(owner, tname);
        if (!existing || existing->kind != "TABLE")
            failAt(at, 942);
        std::string attrs = "{}";
        std::vector<LobStorage> lobs;
        // Online, or with UPDATE INDEXES, the indexes follow the rows.
        bool keepIndexes = false;
        for (;;) {
            const size_t before = p_;
            parsePhysicalAttributes(t_, p_, attrs);
            if (acceptKw("LOB")) {
                lobs.push_back(parseLobStorage(*existing));
            } else if (acceptKw("ONLINE")) {
                keepIndexes = true;
            } else if (acceptKw("UPDATE")) {
                expectKw("INDEXES");
                keepIndexes = true;
            }
            if (p_ == before)
                break;
        }
        end();
        rebuild = false;
        const int64_t id = existing->objectId;
        const std::string tableOwner = existing->owner, tableName = existing->name;
        action = [=, this] {
            // A partitioned table moves partition by partition.
            if (!loadScheme(id).method.empty())
                throw oraError(14511);
            db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?2) WHERE object_id = ?1",
                      {std::to_string(id), attrs});
            for (const LobStorage &l : lobs)
                recordLobStorage(id, l);
            // The rows get new addresses the indexes do not know.
            if (!keepIndexes)
                markIndexesUnusable(db(), tableOwner, tableName, false);
            // The rows go to a new segment, sized for them where it now
            // lies; the old one's extents are freed.
            db().rows("DELETE FROM \"vn$extents\" WHERE object_id = ?1", {std::to_string(id)});
            chargeRebuiltSegment(s_.db(), id);
            s_.inst()->segments().fill(s_.db(), s_.inst()->ddlGeneration(), owner + "." + tname);
        };
    } else if (acceptKw("MODIFY")) {
        bool paren = acceptOp("(");
        std::vector<std::pair<ColDef, std::array<std::string, 3>>> mods;
        do {
            ColDef c;
            c.t.type = 0;
            std::string tt, dt;
            parseColumn(c, tt, dt);
            mods.push_back({c, {tt, dt, std::to_string(nullSpec)}});
        } while (paren && acceptOp(","));
        if (paren)
            expectOp(")");
        endOrNextColumnClause(next);
        action = [&, mods] {
            auto def = s_.table(owner, tname);
            for (const auto &[c, texts] : mods) {
                const ColDef *old = nullptr;
                for (const ColDef &d : def->cols)
                    if (d.name == c.name)
                        old = &d;
                if (!old)
                    throw oraError(904, {"\"" + c.name + "\""});
                if (c.virt) {
                    if (!old->virt)
                        throw oraError(54026);
                    requireExpressionFree(owner, tname, *old);
                } else if (old->virt) {
                    // A virtual column's value and type are its expression's.
                    if (!c.defaultSql.empty())
                        throw oraError(54025);
                    if (c.t.type)
                        throw oraError(54027);
                } else if (c.t.type && virtualColumnReads(*def, c.name)) {
                    throw oraError(54031);
                }
                ColType nt = c.t.type ? c.t : old->t;
                // Another type takes a column whose rows are all NULL, but
                // for the changes Oracle converts the values of.
                if (c.t.type && !old->virt && !convertibleType(old->t, c.t) &&
                    !db().rows("SELECT 1 FROM " + def->dataSql() + " WHERE " + quoteIdent(c.name) +
                               " IS NOT NULL LIMIT 1")
                         .empty())
                    throw oraError(1439);
                // A number column keeps its precision and scale while it
                // holds a value: Oracle rounds no stored value to fit.
                if (c.t.type && !old->virt && numberNarrows(old->t, c.t) &&
                    !db().rows("SELECT 1 FROM " + def->dataSql() + " WHERE " + quoteIdent(c.name) +
                               " IS NOT NULL LIMIT 1")
                         .empty())
                    throw OraError(1440,
                                   "ORA-01440: column to be modified must be empty to decrease precision or scale");
                bool nullable = texts[2] == "0" ? old->nullable : texts[2] == "1";
                if (texts[2] == "2" && !old->nullable)
                    throw OraError(1442, "ORA-01442: column to be modified to NOT NULL is already NOT NULL");
                if (texts[2] == "1" && old->nullable)
                    throw OraError(1451, "ORA-01451: column to be modified to NULL cannot be modified to NULL");
                // The copy below takes the rows unchecked: a virtual column's
                // NOT NULL is a check over its expression.
                if (texts[2] == "2" && old->virt &&
                    !db().rows("SELECT 1 FROM " + def->sqlName() + " WHERE (" +
                               (c.virt ? c.defaultSql : old->defaultSql) + ") IS NULL LIMIT 1")
                         .empty())
                    throw OraError(2296, "ORA-02296: cannot enable (" + owner + ".) - null values found");
                db().rows("UPDATE \"vn$columns\" SET type = ?4, size = ?5, prec = ?6, scale = ?7, char_used = ?8, "
                          "char_length = ?9, nullable = ?10 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                          {owner, tname, c.name, std::to_string(nt.type), std::to_string(nt.size),
                           std::to_string(nt.precision), std::to_string(nt.scale), nt.charUsed ? "1" : "0",
                           std::to_string(nt.charLength), nullable ? "1" : "0"});
                if (!c.defaultSql.empty())
                    db().rows("UPDATE \"vn$columns\" SET default_sql = ?4, default_text = ?5 WHERE owner = ?1 AND "
                              "table_name = ?2 AND name = ?3",
                              {owner, tname, c.name, c.defaultSql, texts[1]});
                if (!texts[0].empty() || c.virt)
                    db().rows("UPDATE \"vn$columns\" SET type_text = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                              {owner, tname, c.name, texts[0]});
            }
            try {
                rebuildTable(owner, tname, {});
            } catch (const OraError &e) {
                if (e.code == 12899 || e.code == 1401)
                    throw OraError(1441, "ORA-01441: cannot decrease column length because some value is too big");
                if (e.code == 1438)
                    throw OraError(1440, "ORA-01440: column to be modified must be empty to decrease precision or scale");
                throw;
            }
        };
    } else if (acceptKw("DROP")) {
        if (isKw("CONSTRAINT") || isKw("PRIMARY") || (isKw("UNIQUE") && isOp("(", 1))) {
            auto which = constraintRef(owner, tname);
            bool cascade = acceptKw("CASCADE");
            int keep = keepIndexClause();
            if (!cascade)
                cascade = acceptKw("CASCADE");
            end();
            action = [&, which, cascade, keep] {
                dropConstraint(owner, tname, which(), cascade, keep);
                rebuildTable(owner, tname, {});
            };
        } else {
            std::vector<std::string> cols;
            if (acceptKw("COLUMN")) {
                cols.push_back(name());
            } else {
                expectOp("(");
                do
                    cols.push_back(name());
                while (acceptOp(","));
                expectOp(")");
            }
            bool cascadeConstraints = false;
            if (acceptKw("CASCADE")) {
                expectKw("CONSTRAINTS");
                cascadeConstraints = true;
            }
            end();
            action = [&, cols, cascadeConstraints] {
                auto def = s_.table(owner, tname);
                for (const std::string &c : cols) {
                    bool found = false;
                    for (const ColDef &d : def->cols)
                        found = found || d.name == c;
                    if (!found)
                        throw oraError(904, {"\"" + c + "\""});
                    if (cols.size() >= def->cols.size())
                        throw OraError(12983, "ORA-12983: cannot drop all columns in a table");
                    // A virtual column that stays computes from it.
                    if (virtualColumnReads(*def, c, cols))
                        throw oraError(54031);
                    // Constraints and indexes on the column go with it; a
                    // check that reads columns that stay only by CASCADE
                    // CONSTRAINTS.
                    for (auto &k : db().rows("SELECT name, type, columns, condition FROM \"vn$constraints\" WHERE "
                                             "table_owner = ?1 AND table_name = ?2",
                                             {owner, tname})) {
                        std::string list = "," + k[2] + ",";
                        if (k[1] == "C" && list.find("," + c + ",") == std::string::npos) {
                            auto named = columnsNamed(k[3], *def);
                            if (std::find(named.begin(), named.end(), c) == named.end())
                                continue;
                            if (!cascadeConstraints && std::any_of(named.begin(), named.end(), [&](const auto &n) {
                                    return std::find(cols.begin(), cols.end(), n) == cols.end();
                                }))
                                throw oraError(12991);
                        } else if (list.find("," + c + ",") == std::string::npos) {
                            continue;
                        }
                        if (k[1] == "P" || k[1] == "U")
                            detachKeyIndex(owner, k[0], false);
                        // Its state goes with it: a namesake starts afresh.
                        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, k[0]});
                        db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {owner, k[0]});
                        if (k[1] == "X") {
                            db().exec("DROP INDEX IF EXISTS " + quoteIdent(storeName(owner, k[0])));
                            db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, k[0]});
                        }
                    }
                    // An index on a virtual column is over its expression:
                    // its recorded keys name the column.
                    for (auto &ix : db().rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                                              "sql LIKE ?2 UNION SELECT vn_store_name(owner, name) FROM "
                                              "\"vn$objects\" WHERE owner = ?3 AND table_name = ?4 AND type = "
                                              "'INDEX' AND instr(coalesce(json_extract(attrs, '$.keys'), ''), ?5) > 0",
                                              {storeName(owner, tname), "%\"" + c + "\"%", owner, tname,
                                               "\"" + c + "\""})) {
                        db().exec("DROP INDEX IF EXISTS " + quoteIdent(ix[0]));
                        // The index object goes too, with its hidden columns.
                        const auto [iowner, iname] = oracleName(ix[0]);
                        dropIndexKeys(s_.db(), iowner, iname);
                        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                                  {iowner, iname});
                        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type = 'X'",
                                  {iowner, iname});
                    }
                    db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3", {owner, tname, c});
                }
                TableDef left = *def;
                left.cols.clear();
                for (const ColDef &d : def->cols)
                    if (std::find(cols.begin(), cols.end(), d.name) == cols.end())
                        left.cols.push_back(d);
                recordVirtualColumns(def->objectId, left);
                // Renumber the remaining columns.
                int n = 0;
                for (const ColDef &d : def->cols)
                    if (std::find(cols.begin(), cols.end(), d.name) == cols.end())
                        db().rows("UPDATE \"vn$columns\" SET column_id = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                                  {owner, tname, d.name, std::to_string(++n)});
                rebuildTable(owner, tname, {});
            };
        }
    } else if (isKw("RENAME") && isKw("CONSTRAINT", 1)) {
        if (s_.version() < 90200)
            fail(14155);
        p_ += 2;
        std::string from = name();
        expectKw("TO");
        std::string to = name();
        end();
        rebuild = false;
        action = [&, from, to] {
            if (db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND table_name = ?3 AND "
                          "type <> 'X'",
                          {owner, from, tname})
                    .empty())
                throw OraError(2250, "ORA-02250: missing or invalid constraint name");
            if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type <> 'X'",
                           {owner, to})
                     .empty())
                throw oraError(2264);
            // A key's index keeps its name and stays the key's, as the key
            // found it by sharing its name before.
            db().rows("UPDATE \"vn$constraints\" SET index_name = name, own_index = 1 WHERE owner = ?1 AND name = ?2 "
                      "AND type IN ('P', 'U') AND index_name IS NULL AND own_index IS NULL AND EXISTS (SELECT 1 FROM "
                      "\"vn$objects\" i WHERE i.owner = ?1 AND i.name = ?2 AND i.type = 'INDEX')",
                      {owner, from});
            db().rows("UPDATE \"vn$constraints\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {owner, from, to});
            db().rows("UPDATE \"vn$constraints\" SET r_name = ?3 WHERE r_owner = ?1 AND r_name = ?2", {owner, from, to});
            db().rows("UPDATE \"vn$consstate\" SET name = ?3, generated = 'USER NAME' WHERE owner = ?1 AND name = ?2",
                      {owner, from, to});
            // SQLite names a failed check by the name it was made with: it
            // takes the new one.
            const std::string store = storeName(owner, tname);
            auto stored = db().rows("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", {store});
            const std::string was = ", CONSTRAINT " + quoteIdent(from) + " CHECK (";
            if (!stored.empty() && stored[0][0].find(was) != std::string::npos) {
                std::string text = stored[0][0];
                text.replace(text.find(was), was.size(), ", CONSTRAINT " + quoteIdent(to) + " CHECK (");
                const int64_t version = std::atoll(db().rows("PRAGMA schema_version")[0][0].c_str());
                db().exec("PRAGMA writable_schema = ON");
                db().rows("UPDATE sqlite_master SET sql = ?2 WHERE type = 'table' AND name = ?1", {store, text});
                db().exec("PRAGMA schema_version = " + std::to_string(version + 1));
                db().exec("PRAGMA writable_schema = OFF");
            }
            // A check a BEFORE row trigger's table keeps out of SQLite's
            // schema is kept by its name: it goes on under the new one.
            db().rows("UPDATE \"vn$meta\" SET value = json_remove(json_set(value, '$.\"' || ?3 || '\"', "
                      "json_extract(value, '$.\"' || ?2 || '\"')), '$.\"' || ?2 || '\"') WHERE key = "
                      "'relaxed_checks:' || (SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?4 AND "
                      "type = 'TABLE') AND json_type(value, '$.\"' || ?2 || '\"') IS NOT NULL",
                      {owner, from, to, tname});
        };
    } else if (acceptKw("RENAME")) {
        if (acceptKw("COLUMN")) {
            if (s_.version() < 90200)
                fail(905);
            std::string from = name();
            expectKw("TO");
            std::string to = columnName();
            end();
            action = [&, from, to] {
                auto def = s_.table(owner, tname);
                bool found = false;
                for (const ColDef &d : def->cols) {
                    found = found || d.name == from;
                    if (d.name == to)
                        throw oraError(957);
                }
                if (!found)
                    throw oraError(904, {"\"" + from + "\""});
                db().exec("ALTER TABLE " + def->sqlName() + " RENAME COLUMN " + quoteIdent(from) + " TO " + quoteIdent(to));
                db().rows("UPDATE \"vn$columns\" SET name = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                          {owner, tname, from, to});
            };
            rebuild = false;
        } else {
            expectKw("TO");
            std::string to = name();
            end();
            rebuild = false;
            action = [&, to] {
                if (nameUsed(owner, to))
                    fail(955);
                // Comments and grants go with the table.
                renameTable(s_.db(), owner, tname, to);
            };
        }
    } else if (isKw("PCTFREE") || isKw("PCTUSED") || isKw("INITRANS") || isKw("MAXTRANS") || isKw("STORAGE") ||
               isKw("LOGGING") || isKw("NOLOGGING") || isKw("CACHE") || isKw("NOCACHE") || isKw("PARALLEL") ||
               isKw("NOPARALLEL") || isKw("MONITORING") || isKw("NOMONITORING") ||
               ((isKw("ENABLE") || isKw("DISABLE")) && isKw("ROW", 1))) {
        // Physical attributes: recorded, no other effect.
        std::string attrs = "{}";
        parsePhysicalAttributes(t_, p_, attrs);
        end();
        rebuild = false;
        action = [&, attrs] {
            db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE owner = ?1 AND "
                      "name = ?2 AND type = 'TABLE'",
                      {owner, tname, attrs});
        };
    } else if ((isKw("ENABLE") || isKw("DISABLE")) && isKw("ALL", 1) && isKw("TRIGGERS", 2)) {
        const std::string status = t_[p_].text == "ENABLE" ? "ENABLED" : "DISABLED";
        p_ += 3;
        end();
        rebuild = false;
        action = [&, status] {
            db().rows("UPDATE \"vn$triggers\" SET status = ?3 WHERE table_owner = ?1 AND table_name = ?2",
                      {owner, tname, status});
        };
    } else if (isKw("ENABLE") || isKw("DISABLE")) {
        // ENABLE | DISABLE [VALIDATE | NOVALIDATE] CONSTRAINT c | PRIMARY KEY |
        // UNIQUE (cols) [USING INDEX ...] [CASCADE] [KEEP | DROP INDEX]
        bool enable = t_[p_++].text == "ENABLE";
        bool validate = enable;
        if (acceptKw("VALIDATE"))
            validate = true;
        else if (acceptKw("NOVALIDATE"))
            validate = false;
        if (!isKw("CONSTRAINT") && !isKw("PRIMARY") && !isKw("UNIQUE"))
            throw unimplemented(std::string(enable ? "ENABLE " : "DISABLE ") + cur().text);
        auto which = constraintRef(owner, tname);
        ConstraintDef using_;
        parseConstraintState(using_);
        bool cascade = acceptKw("CASCADE");
        int keep = keepIndexClause();
        end();
        bool usingIndex = !using_.usingIndex.empty() || !using_.usingCreate.empty() || using_.indexAttrs != "{}";
        action = [&, enable, validate, which, cascade, keep, using_, usingIndex] {
            setConstraintState(owner, tname, which(), enable, validate, cascade, keep, usingIndex ? &using_ : nullptr);
        };
    } else {
        throw unimplemented("ALTER TABLE " + cur().text);
    }
    s_.ddl(
        [&] {
            auto def = s_.table(owner, tname);
            if (!def || def->kind != "TABLE")
                failAt(at, 942);
            // Another user's table: the ALTER privilege on it, or ALTER ANY TABLE.
            if (owner != s_.user() && !s_.objectGranted(ObjectRef{owner, tname, "TABLE"}, "ALTER"))
                s_.requirePrivilege("ALTER ANY TABLE");
            action();
            touchObject(s_.db(), owner, tname, "TABLE");
        },
        rebuild);
    if (next) {
        // The next clause runs as the table stands after this one.
        const std::string rest = "ALTER TABLE " + quoteIdent(owner) + "." + quoteIdent(tname) + " " +
                                 text_.substr(t_[next].pos);
        const std::vector<Token> tokens = lex(rest);
        DdlRunner(s_, tokens, rest).run();
    }
}

void DdlRunner::endOrNextColumnClause(size_t &next)
{
    if ((isKw("ADD") || isKw("MODIFY")) && !isKw("PARTITION", 1) && !isKw("SUBPARTITION", 1)) {
        next = p_;
        return;
    }
    end();
}

} // namespace vnsim
