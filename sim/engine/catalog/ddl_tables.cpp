// Tables: CREATE, ALTER and DROP TABLE, constraints and their states,
// COMMENT ON, and re-creating a table in place.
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
