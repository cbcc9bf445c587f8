// Tables: CREATE and DROP TABLE, constraints and their states, COMMENT ON,
// and re-creating a table in place (ALTER TABLE: ddl_alter_table.cpp).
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

std::string copiedTypeText(const ColumnInfo &c)
{
    const std::string n = std::to_string(c.size);
    switch (c.type) {
    case type::Varchar2:
        if (c.national)
            return "NVARCHAR2(" + std::to_string(c.charLength) + ")";
        return c.charUsed ? "VARCHAR2(" + std::to_string(c.charLength) + " CHAR)" : "VARCHAR2(" + n + ")";
    case type::Char:
        if (c.national)
            return "NCHAR(" + std::to_string(c.charLength) + ")";
        return c.charUsed ? "CHAR(" + std::to_string(c.charLength) + " CHAR)" : "CHAR(" + n + ")";
    case type::Raw: return "RAW(" + n + ")";
    case type::Date: return "DATE";
    case type::Long: return "LONG";
    case type::LongRaw: return "LONG RAW";
    case type::Clob: return c.charUsed ? "NCLOB" : "CLOB";
    case type::Blob: return "BLOB";
    case type::BFile: return "BFILE";
    case type::BinaryFloat: return "BINARY_FLOAT";
    case type::BinaryDouble: return "BINARY_DOUBLE";
    case type::Timestamp: return "TIMESTAMP(" + std::to_string(c.scale > 0 ? c.scale : 6) + ")";
    case type::TimestampTz:
        return "TIMESTAMP(" + std::to_string(c.scale > 0 ? c.scale : 6) + ") WITH TIME ZONE";
    case type::TimestampLtz:
        return "TIMESTAMP(" + std::to_string(c.scale > 0 ? c.scale : 6) + ") WITH LOCAL TIME ZONE";
    default: return "NUMBER";
    }
}

std::string joinCols(const std::vector<std::string> &cols, bool quote)
{
    std::string s;
    for (const auto &c : cols)
        s += (s.empty() ? "" : quote ? ", " : ",") + (quote ? quoteIdent(c) : c);
    return s;
}

std::vector<ColDef> DdlRunner::objectTypeAttributes(const std::string &owner, const std::string &type, size_t at,
                                                    std::vector<std::string> &shown)
{
    std::string source;
    for (auto &r : db().rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE' "
                             "ORDER BY line",
                             {owner, type}))
        source += r[0] + "\n";
    const std::vector<Token> t = lex(source);
    // TYPE name [FORCE] [AUTHID ...] AS|IS OBJECT ( attribute type, ... [methods] )
    size_t p = 0;
    while (p < t.size() && t[p].kind != Token::End && !isKeyword(t[p], "OBJECT"))
        ++p;
    if (p + 1 >= t.size() || !isKeyword(t[p], "OBJECT") || !isOperator(t[p + 1], "("))
        failAt(at, 902);
    p += 2;
    std::vector<ColDef> cols;
    static const std::set<std::string> methodWords = {"MEMBER", "STATIC", "MAP", "ORDER", "CONSTRUCTOR",
                                                      "FINAL", "NOT", "OVERRIDING", "INSTANTIABLE", "PRAGMA"};
    while (p < t.size() && (t[p].kind == Token::Ident || t[p].kind == Token::QIdent) &&
           !(t[p].kind == Token::Ident && methodWords.count(t[p].text))) {
        ColDef c;
        c.name = t[p++].text;
        try {
            std::string text;
            c.t = parseTypeName(t, p, &text);
            shown.push_back(text);
        } catch (const OraError &) {
            // An attribute of a user-defined type: not a column this
            // catalogue can hold.
            failAt(at, 902);
        }
        cols.push_back(c);
        if (p >= t.size() || !isOperator(t[p], ","))
            break;
        ++p;
    }
    if (cols.empty())
        failAt(at, 902);
    return cols;
}

void DdlRunner::columnAttributes(ColDef &col, std::string &defaultText, TableDef &def,
                                 std::vector<ConstraintDef> &out)
{
    for (;;) {
        if (acceptKw("DEFAULT")) {
            size_t from = p_;
            col.defaultSql = tr_.expression(p_, nullptr);
            defaultText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
            continue;
        }
        if (!parseInlineConstraint(col, def, out))
            break;
    }
}

bool DdlRunner::referencedType(const std::string &owner, const std::string &tname, const TableDef &def,
                               const std::vector<std::string> &typeTexts, const std::vector<ConstraintDef> &cons,
                               ColDef &col, std::string &typeText)
{
    for (const ConstraintDef &c : cons) {
        auto at = std::find(c.cols.begin(), c.cols.end(), col.name);
        if (c.type != "R" || at == c.cols.end())
            continue;
        const size_t place = size_t(at - c.cols.begin());
        const bool self = c.rOwner == owner && c.rTable == tname;
        const std::optional<TableDef> parent = self ? std::nullopt : s_.table(c.rOwner, c.rTable);
        if (!self && !parent)
            throw oraError(942);
        // The parent's key: the columns named, else its primary key.
        std::vector<std::string> key = c.rCols;
        if (key.empty() && self) {
            for (const ConstraintDef &k : cons)
                if (k.type == "P")
                    key = k.cols;
        } else if (key.empty()) {
            auto r = db().rows("SELECT columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 "
                               "AND type = 'P'",
                               {c.rOwner, c.rTable});
            if (!r.empty())
                key = splitColumns(r[0][0]);
        }
        if (key.empty())
            throw oraError(2270);
        if (key.size() != c.cols.size())
            throw OraError(2256, "ORA-02256: number of referencing columns must match referenced columns");
        if (self) {
            for (size_t i = 0; i < def.cols.size(); ++i)
                if (def.cols[i].name == key[place]) {
                    col.t = def.cols[i].t;
                    typeText = typeTexts[i];
                    return true;
                }
            throw oraError(904, {key[place]});
        }
        for (const ColDef &p : parent->cols)
            if (p.name == key[place]) {
                col.t = p.t;
                auto r = db().rows("SELECT coalesce(type_text, '') FROM \"vn$columns\" WHERE owner = ?1 AND "
                                   "table_name = ?2 AND name = ?3",
                                   {c.rOwner, c.rTable, p.name});
                typeText = r.empty() ? std::string() : r[0][0];
                return true;
            }
        throw oraError(904, {key[place]});
    }
    return false;
}

void DdlRunner::createTable(bool temporary)
{
    size_t nameAt = p_;
    std::string owner, tname;
    std::tie(owner, tname) = qname();
    TableDef def;
    def.owner = owner;
    def.name = tname;
    def.kind = "TABLE";
    std::vector<ConstraintDef> cons;
    std::vector<std::string> typeTexts, defaultTexts;
    // A column list before AS SELECT names the columns without datatypes,
    // each with its default and its own constraints.
    std::vector<ColDef> ctasCols;
    std::vector<std::string> ctasDefaults;
    // where each stands among all the columns
    std::vector<size_t> ctasAt;
    struct VirtualAt {
        size_t column, from;
        bool typed;
    };
    std::vector<VirtualAt> virtualAt;
    // An object table takes its columns from the type's attributes; its own
    // list holds constraints, defaults and NOT NULL for those columns.
    std::pair<std::string, std::string> ofType;
    if (acceptKw("OF")) {
        size_t typeAt = p_;
        ofType = qname();
        for (ColDef &c : objectTypeAttributes(ofType.first, ofType.second, typeAt, typeTexts)) {
            def.cols.push_back(c);
            defaultTexts.push_back("");
        }
    }
    bool hasList = false;
    if (acceptOp("(")) {
        hasList = true;
        do {
            if (atConstraint()) {
                cons.push_back(parseConstraint(def));
                continue;
            }
            if (!ofType.second.empty()) {
                size_t at = p_;
                std::string n = name();
                auto it = std::find_if(def.cols.begin(), def.cols.end(),
                                       [&](const ColDef &c) { return c.name == n; });
                if (it == def.cols.end())
                    failAt(at, 904, {n});
                const size_t i = size_t(it - def.cols.begin());
                columnAttributes(def.cols[i], defaultTexts[i], def, cons);
                continue;
            }
            ColDef col;
            size_t at = p_;
            col.name = columnName();
            for (const std::vector<ColDef> *named : {&def.cols, &ctasCols})
                for (const ColDef &c : *named)
                    if (c.name == col.name)
                        failAt(at, 957);
            std::string shown;
            if (isOp(",") || isOp(")") || isKw("DEFAULT") || isKw("NOT") || isKw("NULL") || isKw("CONSTRAINT") ||
                isKw("PRIMARY") || isKw("UNIQUE") || isKw("CHECK") || isKw("REFERENCES")) {
                // No datatype: CREATE TABLE t (a NOT NULL, b) AS SELECT ...
                std::string defaultText;
                columnAttributes(col, defaultText, def, cons);
                ctasAt.push_back(def.cols.size() + ctasCols.size());
                ctasCols.push_back(col);
                ctasDefaults.push_back(defaultText);
                continue;
            }
            size_t typeAt = p_;
            const bool typed = !atVirtualColumn();
            if (typed)
                col.t = parseTypeName(t_, p_, &shown);
            // Types newer than the emulated release do not exist there.
            bool newer = (s_.version() < 100000 && (col.t.type == type::BinaryFloat ||
                                                    col.t.type == type::BinaryDouble)) ||
                         (s_.version() < 90000 && (col.t.type == type::Timestamp || col.t.type == type::TimestampTz ||
                                                   col.t.type == type::TimestampLtz || isIntervalType(col.t.type))) ||
                         (s_.version() < 80000 && (col.t.type == type::Clob || col.t.type == type::Blob ||
                                                   col.t.type == type::BFile || t_[typeAt].text == "NVARCHAR2" ||
                                                   t_[typeAt].text == "NCHAR"));
            if (newer)
                failAt(typeAt, 902);
            std::string defaultText;
            if (!typed || atVirtualColumn()) {
                col.virt = true;
                virtualAt.push_back({def.cols.size(), virtualColumnClause(typed), typed});
            }
            columnAttributes(col, defaultText, def, cons);
            typeTexts.push_back(shown);
            defaultTexts.push_back(defaultText);
            def.cols.push_back(col);
        } while (acceptOp(","));
        expectOp(")");
        for (const VirtualAt &v : virtualAt)
            completeVirtualColumn(def, v.column, v.from, v.typed, typeTexts[v.column], defaultTexts[v.column]);
    }
    std::string attrs = "{}";
    std::string duration = "SYS$TRANSACTION";
    if (acceptKw("ON")) {
        expectKw("COMMIT");
        if (!acceptKw("DELETE")) {
            expectKw("PRESERVE");
            duration = "SYS$SESSION";
        }
        expectKw("ROWS");
    }
    TableOrganization org;
    tableClauses(def, attrs, org);
    std::pair<std::string, std::string> cluster;
    std::vector<std::string> clusterCols;
    if (acceptKw("CLUSTER")) {
        cluster = qname();
        expectOp("(");
        do
            clusterCols.push_back(name());
        while (acceptOp(","));
        expectOp(")");
    }
    tableClauses(def, attrs, org);
    std::string ctasSql;
    size_t ctasColumns = 0, ctasExtra = 0;
    if (acceptKw("AS")) {
        if (!def.cols.empty())
            fail(1773);
        Translation q = tr_.query(p_);
        if (!q.cursors.empty())
            throw oraError(22902);
        p_ = t_.size() - 1;
        if (!ctasCols.empty() && ctasCols.size() != q.columns.size())
            fail(1730);
        for (size_t i = 0; i < q.columns.size(); ++i) {
            const ColumnInfo &ci = q.columns[i];
            ColDef c;
            if (ctasCols.empty())
                c.name = ci.name;
            else
                c = ctasCols[i];
            c.t.type = ci.type == type::Char ? type::Char : ci.type;
            c.t.size = ci.size ? ci.size : 1;
            c.t.precision = ci.precision;
            c.t.scale = ci.scale;
            c.t.charUsed = ci.charUsed;
            c.t.charLength = ci.charLength;
            c.t.national = ci.national;
            if (c.t.type == type::Rowid) {
                c.t.type = type::Varchar2;
                c.t.size = 18;
            }
            def.cols.push_back(c);
            typeTexts.push_back(c.t.type == type::Number || isIntervalType(c.t.type) ? "" : copiedTypeText(ci));
            defaultTexts.push_back(ctasCols.empty() ? std::string() : ctasDefaults[i]);
        }
        // A column selected as it stands keeps a NOT NULL constraint made on
        // it, as a constraint of its own; a key's columns are mandatory by
        // their key alone, and expressions over a column keep nothing.
        for (size_t i = 0; i < q.storedSources.size() && i < def.cols.size(); ++i) {
            const auto &[obj, column] = q.storedSources[i];
            if (!obj)
                continue;
            const bool notNull =
                !db().rows("SELECT 1 FROM \"vn$objects\" o JOIN \"vn$constraints\" c ON c.table_owner = o.owner AND "
                           "c.table_name = o.name LEFT JOIN \"vn$consstate\" s ON s.owner = c.owner AND "
                           "s.name = c.name WHERE o.object_id = ?1 AND c.type = 'C' AND c.condition = ?2 AND "
                           "coalesce(s.status, 'ENABLED') = 'ENABLED' LIMIT 1",
                           {std::to_string(obj), "\"" + column + "\" IS NOT NULL"})
                     .empty();
            ColDef &col = def.cols[i];
            // One NOT NULL constraint, the list's own where it names one.
            if (!notNull || !col.nullable)
                continue;
            col.nullable = false;
            ConstraintDef c;
            c.type = "C";
            c.checkText = "\"" + col.name + "\" IS NOT NULL";
            c.cols = {col.name};
            cons.push_back(c);
        }
        ctasSql = q.sql;
        ctasColumns = q.columns.size();
        ctasExtra = q.lobs.size() + (q.forUpdate ? q.lockSources.size() : 0);
    } else if (!ctasCols.empty()) {
        // Without AS SELECT a column may go without a data type only as part
        // of a foreign key: it takes the type of the parent's key column.
        for (size_t i = 0; i < ctasCols.size(); ++i) {
            ColDef &col = ctasCols[i];
            std::string typeText;
            if (!referencedType(owner, tname, def, typeTexts, cons, col, typeText))
                throw oraError(2263);
            def.cols.insert(def.cols.begin() + std::ptrdiff_t(ctasAt[i]), col);
            typeTexts.insert(typeTexts.begin() + std::ptrdiff_t(ctasAt[i]), typeText);
            defaultTexts.insert(defaultTexts.begin() + std::ptrdiff_t(ctasAt[i]), ctasDefaults[i]);
        }
    } else if (!hasList && ofType.second.empty()) {
        fail(906);
    }
    end();
    if (def.cols.empty())
        fail(904);
    // A primary key's columns are mandatory, as when the key is added later.
    for (const ConstraintDef &c : cons)
        if (c.type == "P")
            for (ColDef &col : def.cols)
                if (std::find(c.cols.begin(), c.cols.end(), col.name) != c.cols.end())
                    col.nullable = false;
    if (org.indexOrganized &&
        std::none_of(cons.begin(), cons.end(), [](const ConstraintDef &c) { return c.type == "P"; }))
        throw OraError(25175, "ORA-25175: no PRIMARY KEY constraint found");
    s_.ddl([&] {
        requireCreate(owner, "TABLE");
        if (!userExists(owner))
            fail(1918, {owner});
        if (nameUsed(owner, tname))
            failAt(nameAt, 955);
        int64_t id = newObject(owner, tname, "TABLE");
        if (!ctasSql.empty() && !temporary)
            s_.buildsSegmentIn(db().rows("SELECT coalesce(CASE WHEN json_valid(?1) THEN json_extract(?1, '$.tablespace') END, (SELECT default_ts FROM "
                                         "\"vn$users\" WHERE name = ?2), 'USERS')",
                                         {attrs, owner})[0][0]);
        db().rows(temporary ? "UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.temporary', 'Y', '$.duration', ?3) "
                              "WHERE object_id = ?1"
                            : "UPDATE \"vn$objects\" SET attrs = ?2 WHERE object_id = ?1",
                  {std::to_string(id), attrs, duration});
        if (!ofType.second.empty())
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.table_type_owner', ?2, "
                      "'$.table_type', ?3) WHERE object_id = ?1",
                      {std::to_string(id), ofType.first, ofType.second});
        std::string sql = "CREATE TABLE " + def.sqlName() + " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
        sql += storedColumnsSql(def.cols);
        for (size_t i = 0; i < def.cols.size(); ++i) {
            const ColDef &c = def.cols[i];
            db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                      {owner, tname, std::to_string(i + 1), c.name, std::to_string(c.t.type),
                       std::to_string(c.t.size), std::to_string(c.t.precision),
                       std::to_string(c.t.scale), c.t.charUsed ? "1" : "0",
                       std::to_string(c.t.charLength), c.nullable ? "1" : "0", c.defaultSql,
                       defaultTexts[i], typeTexts[i]});
        }
        // A new table without copied rows, cluster, partitions, index
        // organization or virtual columns is made once, with its foreign keys
        // and checks, when they have their names, rather than made and then
        // re-created: each CREATE or DROP in SQLite costs what its whole
        // schema holds.
        const bool plain = ctasSql.empty() && clusterCols.empty() && !org.partitioned() && !org.indexOrganized &&
                           std::none_of(def.cols.begin(), def.cols.end(), [](const ColDef &c) { return c.virt; });
        if (!plain)
            db().exec(sql + ")");
        recordVirtualColumns(id, def);
        if (!clusterCols.empty())
            joinCluster(s_.db(), owner, tname, cluster.first, cluster.second, clusterCols);
        if (org.partitioned())
            createTablePartitions(owner, tname, id, def, org);
        for (const LobStorage &l : org.lobs)
            recordLobStorage(id, l);
        // A temporary table's rows are the session's; those of ON COMMIT
        // DELETE ROWS would go with the commit that ends this DDL.
        if (!ctasSql.empty() && !(temporary && duration != "SYS$SESSION")) {
            std::string cols;
            for (const ColDef &c : def.cols)
                cols += (cols.empty() ? "" : ", ") + quoteIdent(c.name);
            // A query of LOB columns ends its rows in the LOB sources' row
            // numbers (for locators): the copy takes the values only.
            std::string all, values;
            const size_t width = ctasColumns + ctasExtra;
            for (size_t i = 1; i <= width; ++i) {
                all += (i > 1 ? ", c" : "c") + std::to_string(i);
                if (i <= ctasColumns)
                    values = all;
            }
            const std::string into = temporary ? "temp." + quoteIdent(s_.temporaryRows(owner, tname, false))
                                               : def.sqlName();
            std::string ins = "INSERT INTO " + into + " (" + cols + ") WITH \"vn$ctas\"(" + all +
                              ") AS (" + ctasSql + ") SELECT " + values + " FROM \"vn$ctas\"";
            if (std::string msg = copyRows(ins); !msg.empty()) {
                // A NULL selected into a column the list made NOT NULL.
                for (const ColDef &c : def.cols)
                    if (!c.nullable && msg.rfind("NOT NULL constraint failed: ", 0) == 0 &&
                        msg.size() > c.name.size() && msg.compare(msg.size() - c.name.size() - 1, std::string::npos,
                                                                  "." + c.name) == 0)
                        throw oraError(1400, {"\"" + owner + "\".\"" + tname + "\".\"" + c.name + "\""});
                throw unimplemented(msg);
            }
        }
        // Generated names in the order written; keys before the foreign keys
        // that may reference them (a table referencing itself).
        for (ConstraintDef &c : cons)
            if (c.name.empty()) {
                c.name = sysName();
                c.sysNamed = true;
            }
        std::string clauses;
        const bool enforced = plain && newTableClauses(owner, tname, cons, clauses);
        if (plain)
            db().exec(sql + (enforced ? clauses : std::string()) + ")");
        bool rebuild = false;
        for (int pass = 0; pass < 2; ++pass)
            for (ConstraintDef &c : cons) {
                bool key = c.type == "P" || c.type == "U";
                if (key != (pass == 0))
                    continue;
                if (key && org.indexOrganized && c.type == "P")
                    c.indexName = c.sysNamed ? "SYS_IOT_TOP_" + std::to_string(id) : c.name;
                addConstraint(owner, tname, c);
                rebuild = rebuild || !key;
            }
        if (rebuild && !enforced)
            rebuildTable(owner, tname, {});
        if (org.indexOrganized)
            createIndexOrganization(owner, tname, id, org);
        // The copied rows, and the keys' entries, take their extents as
        // the same rows inserted would; without room there is no table.
        if (!ctasSql.empty() && !temporary) {
            placeNewSegments(s_.db());
            chargeNewSegments(s_.db());
            s_.inst()->segments().fill(s_.db(), s_.inst()->ddlGeneration(), owner + "." + tname);
        }
    });
}

// COMMENT ON TABLE [o.]t | COLUMN [o.]t.c IS '...': one comment per table,
// view or column; IS '' removes it.
void DdlRunner::commentOn()
{
    expectKw("ON");
    bool column = false;
    if (acceptKw("COLUMN"))
        column = true;
    else if (!acceptKw("TABLE"))
        throw unimplemented("COMMENT ON " + cur().text);
    size_t at = p_;
    std::vector<std::string> parts = {name()};
    while (acceptOp("."))
        parts.push_back(name());
    if (parts.size() > (column ? 3u : 2u) || (column && parts.size() < 2))
        failAt(at, column ? 904 : 933);
    std::string colName = column ? parts.back() : std::string();
    if (column)
        parts.pop_back();
    std::string owner = parts.size() == 2 ? parts[0] : s_.currentSchema();
    std::string tname = parts.back();
    expectKw("IS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string text = t_[p_++].text;
    end();
    s_.ddl([&] {
        auto def = s_.table(owner, tname);
        if (!def || (def->kind != "TABLE" && def->kind != "VIEW"))
            failAt(at, 942);
        if (owner != s_.user())
            s_.requirePrivilege("COMMENT ANY TABLE");
        if (column) {
            bool found = false;
            if (def->kind == "VIEW") {
                std::string q = "SELECT * FROM " + quoteIdent(owner) + "." + quoteIdent(tname);
                auto toks = lex(q);
                Translator tr(s_, toks, q);
                for (const ColumnInfo &c : tr.query(0).columns)
                    found = found || c.name == colName;
            }
            for (const ColDef &c : def->cols)
                found = found || c.name == colName;
            if (!found)
                throw oraError(904, {"\"" + colName + "\""});
        }
        if (text.empty())
            db().rows("DELETE FROM \"vn$comments\" WHERE owner = ?1 AND table_name = ?2 AND column_name = ?3",
                      {owner, tname, colName});
        else
            db().rows("INSERT OR REPLACE INTO \"vn$comments\" VALUES (?1, ?2, ?3, ?4)", {owner, tname, colName, text});
    });
}

// ENABLE / DISABLE CONSTRAINT: a disabled key loses the index it made (or
// keeps it with KEEP INDEX); a disabled check or foreign key leaves the
// engine table (rebuilt without it); enabling with VALIDATE checks the rows.
void DdlRunner::setConstraintState(const std::string &owner, const std::string &tname, const std::string &cname,
                                   bool enable, bool validate, bool cascade, int keepIndex,
                                   const ConstraintDef *spec)
{
    auto r = db().rows("SELECT type, columns FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND "
                       "table_owner = ?1 AND table_name = ?3 AND type <> 'X'",
                       {owner, cname, tname});
    if (r.empty()) {
        if (enable)
            throw OraError(2430, "ORA-02430: cannot enable constraint (" + cname + ") - no such constraint");
        throw OraError(2431, "ORA-02431: cannot disable constraint (" + cname + ") - no such constraint");
    }
    const std::string type = r[0][0];
    auto setState = [&](const std::string &o, const std::string &n, bool on, bool valid) {
        db().rows("INSERT OR IGNORE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, deferment, "
                  "generated) VALUES (?1, ?2, 'ENABLED', 'VALIDATED', 'NOT DEFERRABLE', 'IMMEDIATE', CASE WHEN ?2 "
                  "GLOB 'SYS_C[0-9]*' THEN 'GENERATED NAME' ELSE 'USER NAME' END)",
                  {o, n});
        db().rows("UPDATE \"vn$consstate\" SET status = ?3, validated = ?4, last_change = ?5 WHERE owner = ?1 AND "
                  "name = ?2",
                  {o, n, on ? "ENABLED" : "DISABLED", valid ? "VALIDATED" : "NOT VALIDATED",
                   formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
    };
    if (!enable) {
        if (type == "P" || type == "U") {
            auto deps = db().rows("SELECT c.owner, c.name, c.table_owner, c.table_name FROM \"vn$constraints\" c "
                                  "WHERE c.type = 'R' AND c.r_owner = ?1 AND c.r_name = ?2 AND NOT EXISTS (SELECT 1 "
                                  "FROM \"vn$consstate\" k WHERE k.owner = c.owner AND k.name = c.name AND "
                                  "k.status = 'DISABLED')",
                                  {owner, cname});
            if (!deps.empty() && !cascade)
                throw OraError(2297, "ORA-02297: cannot disable constraint (" + owner + "." + cname +
                                         ") - dependencies exist");
            for (auto &d : deps) {
                setState(d[0], d[1], false, false);
                if (!(d[2] == owner && d[3] == tname))
                    rebuildTable(d[2], d[3], {});
            }
            detachKeyIndex(owner, cname, keepIndex == 1);
        }
        setState(owner, cname, false, validate);
        rebuildTable(owner, tname, {});
        return;
    }
    if ((type == "P" || type == "U") &&
        db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND index_name IS NOT NULL",
                  {owner, cname})
            .empty()) {
        std::vector<std::string> cols;
        size_t a = 0, k;
        const std::string &all = r[0][1];
        while ((k = all.find(',', a)) != std::string::npos) {
            cols.push_back(all.substr(a, k - a));
            a = k + 1;
        }
        cols.push_back(all.substr(a));
        // A key enabled again before recording its index: its old index by name.
        if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, cname})
                .empty() ||
            spec)
            attachKeyIndex(owner, tname, cname, type, cols, validate, spec);
        else
            db().rows("UPDATE \"vn$constraints\" SET index_name = ?2, own_index = 1 WHERE owner = ?1 AND name = ?2",
                      {owner, cname});
    }
    setState(owner, cname, true, validate);
    if (validate)
        validateRows(owner, tname, cname);
    rebuildTable(owner, tname, {});
}

void DdlRunner::dropTable()
{
    size_t at = p_;
    std::string owner, tname;
    std::tie(owner, tname) = qname();
    bool cascade = false;
    if (acceptKw("CASCADE")) {
        expectKw("CONSTRAINTS");
        cascade = true;
    }
    // PURGE exists from 10g (the recycle bin); before it the word ends nothing.
    bool purge = s_.version() < 100000 || acceptKw("PURGE") || !s_.recycleBin();
    end();
    s_.ddl([&] {
        auto def = s_.table(owner, tname);
        if (!def || def->kind != "TABLE")
            failAt(at, 942);
        if (owner != s_.user())
            s_.requirePrivilege("DROP ANY TABLE");
        auto refs = db().rows("SELECT c.owner, c.name, c.table_owner, c.table_name FROM \"vn$constraints\" c "
                              "JOIN \"vn$constraints\" p ON p.owner = c.r_owner AND p.name = c.r_name "
                              "WHERE c.type = 'R' AND p.table_owner = ?1 AND p.table_name = ?2 AND "
                              "NOT (c.table_owner = ?1 AND c.table_name = ?2)",
                              {owner, tname});
        if (!refs.empty()) {
            if (!cascade)
                throw OraError(2449, "ORA-02449: unique/primary keys in table referenced by foreign keys");
            // The referencing foreign keys go; their tables are rebuilt without them.
            std::set<std::pair<std::string, std::string>> children;
            for (auto &r : refs) {
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {r[0], r[1]});
                db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {r[0], r[1]});
                children.insert({r[2], r[3]});
            }
            for (const auto &[co, ct] : children)
                rebuildTable(co, ct, {});
        }
        // The overflow and mapping segments of an index-organized table
        // belong to it and go with it (looked for only then: the look reads
        // every table of the owner).
        const std::string id = std::to_string(def->objectId);
        const bool indexOrganized =
            !db().rows("SELECT 1 FROM \"vn$objects\" WHERE object_id = ?1 AND json_extract(attrs, '$.iot_type') = "
                       "'IOT'",
                       {id})
                 .empty() ||
            !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name IN (?2, ?3) AND type = 'TABLE'",
                       {owner, "SYS_IOT_OVER_" + id, "SYS_IOT_MAP_" + id})
                 .empty();
        for (auto &c : indexOrganized ? db().rows("SELECT name FROM \"vn$objects\" WHERE owner = ?1 AND type = 'TABLE' "
                                                  "AND json_extract(attrs, '$.iot_name') = ?2 AND json_extract(attrs, "
                                                  "'$.iot_type') IN ('IOT_OVERFLOW', 'IOT_MAPPING')",
                                                  {owner, tname})
                                      : std::vector<std::vector<std::string>>())
            purgeTable(s_.db(), owner, c[0]);
        // A table its recovery could not write back goes for good, and with
        // it what the recovery kept of it: the bin would give back rows of
        // a transaction that never committed.
        if (!def->damaged.empty()) {
            const std::string table = storeName(owner, tname);
            db().rows("DELETE FROM \"vn$held_undo\" WHERE tab = ?1", {table});
            db().rows("DELETE FROM \"vn$held\" WHERE tab = ?1", {table});
            purge = true;
        }
        if (purge) {
            purgeTable(s_.db(), owner, tname);
        } else {
            // The recycle bin keeps no foreign keys (a flashback does not
            // bring them back): the parents are free to go after the table.
            auto fks = db().rows("SELECT owner, name FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                 "table_name = ?2 AND type = 'R'",
                                 {owner, tname});
            for (auto &fk : fks) {
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {fk[0], fk[1]});
                db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {fk[0], fk[1]});
            }
            if (!fks.empty())
                rebuildTable(owner, tname, {});
            moveTableToBin(s_.db(), owner, tname);
        }
    }, cascade);
}

// The catalogue keeps a constraint's columns as a list joined by commas.
std::vector<std::string> DdlRunner::splitColumns(const std::string &list)
{
    std::vector<std::string> out;
    std::string item;
    for (char ch : list + ",") {
        if (ch == ',') {
            out.push_back(item);
            item.clear();
        } else {
            item += ch;
        }
    }
    return out;
}

std::string DdlRunner::enforcedConstraintSql(const TableDef &def, const std::string &name, const std::string &type,
                                             const std::vector<std::string> &cols, const std::string &parentOwner,
                                             const std::string &parentTable,
                                             const std::vector<std::string> &parentCols,
                                             const std::string &condition, const std::string &deleteRule)
{
    if (type == "R")
        return ", CONSTRAINT " + quoteIdent(name) + " FOREIGN KEY (" + joinCols(cols, true) + ") REFERENCES " +
               quoteIdent(storeName(parentOwner, parentTable)) + " (" + joinCols(parentCols, true) + ")" +
               (deleteRule == "CASCADE" || deleteRule == "SET NULL" ? " ON DELETE " + deleteRule : "");
    // A NOT NULL constraint is the column's own.
    if (condition.size() > 12 && condition.substr(condition.size() - 12) == " IS NOT NULL")
        return {};
    std::vector<Token> ct = lex(condition);
    Translator tr(s_, ct, condition);
    size_t pos = 0;
    return ", CONSTRAINT " + quoteIdent(name) + " CHECK (" + tr.expression(pos, &def) + ")";
}

bool DdlRunner::newTableClauses(const std::string &owner, const std::string &tname,
                                const std::vector<ConstraintDef> &cons, std::string &clauses)
{
    auto def = s_.table(owner, tname);
    if (!def)
        return false;
    for (const ConstraintDef &c : cons) {
        if (c.type != "R" && c.type != "C")
            continue;
        if (c.name.empty())
            return false;
        // A disabled one is not checked; a deferrable one is the engine's to
        // check, not the table's.
        if (c.state[0] == "DISABLED" || c.state[2] == "DEFERRABLE" || c.state[3] == "DEFERRED")
            continue;
        if (c.type == "C") {
            clauses += enforcedConstraintSql(*def, c.name, "C", {}, {}, {}, {}, c.checkText, {});
            continue;
        }
        // The parent's key as adding the key will find it; anything else
        // (no key, a key of other columns) is for that step to refuse.
        // A key to a deferrable key, whose index is not unique, is the
        // engine's too.
        std::vector<std::string> key = c.rCols;
        bool deferrableKey = false;
        if (c.rOwner == owner && c.rTable == tname) {
            for (const ConstraintDef &k : cons)
                if ((c.rCols.empty() && k.type == "P") ||
                    (!c.rCols.empty() && (k.type == "P" || k.type == "U") && k.cols == c.rCols)) {
                    key = k.cols;
                    deferrableKey = k.state[2] == "DEFERRABLE";
                }
        } else {
            auto keys = db().rows("SELECT c.columns, c.type, coalesce(k.deferrability, '') FROM \"vn$constraints\" c "
                                  "LEFT JOIN \"vn$consstate\" k ON k.owner = c.owner AND k.name = c.name WHERE "
                                  "c.table_owner = ?1 AND c.table_name = ?2 AND c.type IN ('P', 'U') ORDER BY c.type",
                                  {c.rOwner, c.rTable});
            bool found = false;
            for (auto &k : keys)
                if ((c.rCols.empty() && k[1] == "P") || (!c.rCols.empty() && splitColumns(k[0]) == c.rCols)) {
                    key = splitColumns(k[0]);
                    deferrableKey = k[2] == "DEFERRABLE";
                    found = true;
                    break;
                }
            if (!found)
                return false;
        }
        if (deferrableKey)
            continue;
        if (key.empty() || key.size() != c.cols.size())
            return false;
        clauses += enforcedConstraintSql(*def, c.name, "R", c.cols, c.rOwner, c.rTable, key, {}, c.deleteRule);
    }
    return true;
}

// Re-creates a table from its catalogue rows: columns, NOT NULL, foreign
// keys and check constraints; rows keep their internal numbers, so ROWIDs
// survive. sourceOf maps a new column to the SQL of its old value (absent:
// the column of the same name; empty: its default or NULL).
// Up to this many rows a rebuilt table's rows are copied back rather than
// its copy renamed (see the end of rebuildTable).
constexpr long long kRebuildCopyBackRows = 20000;

void DdlRunner::rebuildTable(const std::string &owner, const std::string &tname,
                             const std::map<std::string, std::string> &sourceOf)
{
    auto def = s_.table(owner, tname);
    if (!def)
        throw oraError(942);
    tableMadeAgain(db().handle(), owner, tname);
    std::string name = def->sqlName();
    std::string tmp = quoteIdent(storeName(owner, tname + "$vnnew"));
    std::string sql = "CREATE TABLE " + tmp + " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string cols = "\"vn$rid\"", vals = "\"vn$rid\"";
    sql += storedColumnsSql(def->cols);
    for (const ColDef &c : def->cols) {
        if (c.virt)
            continue;
        cols += ", " + quoteIdent(c.name);
        auto it = sourceOf.find(c.name);
        std::string v = it == sourceOf.end() ? quoteIdent(c.name) : it->second;
        if (v.empty())
            v = c.defaultSql.empty() ? "NULL" : "(" + c.defaultSql + ")";
        vals += ", vn_col(" + v + ", " +
                sqlString(typeSpec(c.t, "\"" + owner + "\".\"" + tname + "\".\"" + c.name + "\"")) + ")";
    }
    for (auto &c : db().rows("SELECT name, type, columns, r_owner, r_name, condition, delete_rule FROM "
                             "\"vn$constraints\" c WHERE table_owner = ?1 AND table_name = ?2 AND type IN ('R', 'C') AND NOT "
                             "EXISTS (SELECT 1 FROM \"vn$consstate\" k WHERE k.owner = c.owner AND k.name = c.name "
                             "AND (k.status = 'DISABLED' OR k.deferrability = 'DEFERRABLE' OR k.deferment = "
                             "'DEFERRED'))",
                             {owner, tname})) {
        if (c[1] == "R") {
            // Not to a deferrable key, whose index is not unique.
            auto p = db().rows("SELECT p.table_owner, p.table_name, p.columns FROM \"vn$constraints\" p WHERE "
                               "p.owner = ?1 AND p.name = ?2 AND NOT EXISTS (SELECT 1 FROM \"vn$consstate\" k WHERE "
                               "k.owner = p.owner AND k.name = p.name AND (k.deferrability = 'DEFERRABLE' OR "
                               "k.deferment = 'DEFERRED'))",
                               {c[3], c[4]});
            if (p.empty())
                continue;
            sql += enforcedConstraintSql(*def, c[0], "R", splitColumns(c[2]), p[0][0], p[0][1], splitColumns(p[0][2]), {},
                                         c[6]);
        } else {
            sql += enforcedConstraintSql(*def, c[0], "C", {}, {}, {}, {}, c[5], {});
        }
    }
    sql += ")";
    const std::vector<std::string> indexes = storeIndexDefinitions(db().handle(), storeName(owner, tname));
    const std::string head = "CREATE TABLE " + tmp;
    // The table made again in its place. One whose checks are kept out of
    // SQLite's hands for its BEFORE row triggers is made so again, the
    // checks taken out joining those kept in the catalogue: made with them,
    // it would be rewritten in SQLite's schema afterwards, which makes
    // every connection read the whole schema again.
    std::string again = sql.substr(head.size());
    auto relaxed = db().rows("SELECT key, value FROM \"vn$meta\" WHERE key = 'relaxed_checks:' || (SELECT object_id "
                             "FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE')",
                             {owner, tname});
    if (!relaxed.empty()) {
        std::vector<std::string> notNull;
        for (const ColDef &c : def->cols)
            if (!c.virt && !c.nullable)
                notNull.push_back(c.name);
        std::string kept = relaxed[0][1];
        for (const auto &[check, condition] : takeOutRowChecks(again, notNull))
            kept = db().rows("SELECT json_patch(?1, json_object(?2, ?3))", {kept, check, condition})[0][0];
        db().rows("UPDATE \"vn$meta\" SET value = ?2 WHERE key = ?1", {relaxed[0][0], kept});
    }
    if (db().rows("SELECT 1 FROM " + name + " LIMIT 1").empty()) {
        // Without rows there is nothing to carry: the table is made again
        // as it is to be.
        db().exec("DROP TABLE " + name);
        db().exec("CREATE TABLE " + name + again);
        for (const std::string &ix : indexes)
            db().exec(ix);
        return;
    }
    // Every table made or dropped in the database's own schema costs what
    // that schema holds: a copy of up to kRebuildCopyBackRows rows waits in
    // the connection's temporary schema instead (the transaction still
    // covers it), and only the table itself is dropped and made again. A
    // table of more rows is copied beside it and the copy renamed. The
    // copy checks the columns' NOT NULL and types; checks and foreign keys
    // hold as they did, through the table they go back into.
    const std::string lastRow = db().rows("SELECT coalesce(max(\"vn$rid\"), 0) FROM " + name)[0][0];
    const bool copyBack = std::atoll(lastRow.c_str()) <= kRebuildCopyBackRows;
    if (copyBack) {
        tmp = "temp." + tmp;
        db().exec("CREATE TEMP TABLE " + tmp + " (\"vn$rid\" INTEGER PRIMARY KEY" + storedColumnsSql(def->cols) + ")");
    } else {
        db().exec(sql);
    }
    std::string copy = "INSERT INTO " + tmp + " (" + cols + ") SELECT " + vals + " FROM " + name;
    // Rows kept by a constraint enabled without validation pass; the
    // constraints that are validated were checked by whoever enabled them.
    db().exec("PRAGMA ignore_check_constraints = ON");
    std::string msg;
    try {
        msg = copyRows(copy);
    } catch (...) {
        db().exec("PRAGMA ignore_check_constraints = OFF");
        throw;
    }
    db().exec("PRAGMA ignore_check_constraints = OFF");
    if (!msg.empty()) {
        if (msg.rfind("NOT NULL constraint failed", 0) == 0)
            throw OraError(2296, "ORA-02296: cannot enable (" + owner + ".) - null values found");
        if (msg.rfind("CHECK constraint failed: ", 0) == 0)
            throw OraError(2293, "ORA-02293: cannot validate (" + owner + "." + msg.substr(25) +
                                     ") - check constraint violated");
        throw unimplemented(msg);
    }
    // Renaming the copy makes SQLite read and rewrite every definition in
    // the schema, a cost that grows with the schema; copying the rows once
    // more costs only the table's own. A table of many rows is renamed.
    db().exec("DROP TABLE " + name);
    if (copyBack) {
        db().exec("CREATE TABLE " + name + again);
        db().exec("PRAGMA ignore_check_constraints = ON");
        try {
            msg = copyRows("INSERT INTO " + name + " SELECT * FROM " + tmp);
        } catch (...) {
            db().exec("PRAGMA ignore_check_constraints = OFF");
            throw;
        }
        db().exec("PRAGMA ignore_check_constraints = OFF");
        if (!msg.empty())
            throw unimplemented(msg);
        db().exec("DROP TABLE " + tmp);
    } else {
        db().exec("ALTER TABLE " + tmp + " RENAME TO " + name);
    }
    for (const std::string &ix : indexes)
        db().exec(ix);
}

} // namespace vnsim
