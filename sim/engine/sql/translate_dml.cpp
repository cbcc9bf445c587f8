// DML: INSERT, UPDATE, MERGE and DELETE, their targets and RETURNING.
#include "engine/sql/translate_p.h"

namespace vnsim {

namespace {
// Whether every value a column of type `from` holds, as it is stored, is
// what a column of type `to` stores for it (as vn_col would pass it on).
bool fitsAsStored(const ColumnInfo &from, const ColType &to)
{
    if (from.type != to.type)
        return false;
    switch (to.type) {
    case type::Date:
        return true;
    case type::Number:
        if (to.precision == 0 && to.scale == -127)
            return true; // NUMBER without precision takes any number
        return from.scale != -127 && to.scale != -127 && from.scale == to.scale && from.precision > 0 &&
               to.precision >= from.precision;
    case type::Varchar2:
        return from.charUsed == to.charUsed &&
               (to.charUsed ? from.charLength <= to.charLength : from.size <= to.size);
    default:
        return false;
    }
}
} // namespace

std::string Translator::Impl::targetWhere(Scope &sc, const Target &tg)
{
    std::string w = acceptKw("WHERE") ? dmlWhereClause(sc, tg.def.dataSql()) : std::string();
    std::string only = tg.partCond;
    if (const std::string seen = cat.targetRowsFilter(tg.def); !seen.empty())
        only += (only.empty() ? "" : " AND ") + seen;
    if (only.empty())
        return w.empty() ? w : " WHERE " + w;
    return " WHERE " + only + (w.empty() ? "" : " AND (" + w + ")");
}

Translator::Impl::Target Translator::Impl::dmlTarget(Translation &out)
{
    Target tg = dmlTarget(true);
    out.table = tg.def.dataName();
    out.target = tg.def.owner + "." + tg.def.name;
    return tg;
}

STable Translator::Impl::targetRows(const Target &tg)
{
    STable st = tg.st;
    st.sqlAlias = "vn$t";
    return st;
}

Translator::Impl::Target Translator::Impl::dmlTarget(bool allowAlias)
{
    size_t start = p;
    std::string first = name(903), schema, objName = first;
    if (acceptOp(".")) {
        schema = first;
        objName = name(903);
    }
    auto ref = tr.viewOwner_.empty() ? cat.resolve(schema, objName) : cat.resolveAsOwner(tr.viewOwner_, schema, objName);
    if (ref && ref->type == "VIEW") {
        // A read-only view takes no DML; others are not simulated.
        if (cat.readOnlyView(ref->owner, ref->name))
            failAt(start, dmlVerb == "DELETE" ? 1752 : 1733);
        fail(3001);
    }
    if (!ref || ref->type != "TABLE")
        failAt(start, 942);
    auto def = cat.table(ref->owner, ref->name);
    if (!def)
        failAt(start, 942);
    if (def->iotOverflow)
        failAt(start, 25191);
    if (!def->damaged.empty())
        throw OraError(std::atoi(def->damaged.c_str() + 4), def->damaged);
    if (tr.viewOwner_.empty())
        cat.checkDml(*ref, dmlVerb);
    Target tg;
    if ((isKw("PARTITION") || isKw("SUBPARTITION")) && isOp("(", 1)) {
        size_t at = p;
        tg.partCond = partitionExtension(*def, "\"vn$t\".");
        p = at;
        tg.partCheck = partitionExtension(*def);
    }
    tg.def = *def;
    tg.st.alias = objName;
    tg.st.cols = def->cols;
    tg.st.objId = def->objectId;
    tg.st.base = true;
    tg.st.table = def->dataName();
    tg.st.sqlAlias = "";
    if (allowAlias && isName() && !isKw("SET") && !isKw("VALUES") && !isKw("WHERE"))
        tg.st.alias = name();
    return tg;
}

std::shared_ptr<PlanBlock> Translator::Impl::targetBlock(const Target &tg, Scope &sc)
{
    auto blk = std::make_shared<PlanBlock>();
    blk->tokens = tokenCopy();
    sc.plan = blk.get();
    sc.tables.push_back(targetRows(tg));
    addSource(sc, tg.def.owner, tg.def.name, tg.st.alias, false, tg.def.objectId, nullptr);
    return blk;
}

std::string Translator::Impl::dmlWhereClause(Scope &sc, const std::string &table)
{
    size_t at = p;
    std::string sql = dmlWhere(sc, table);
    if (sc.plan) {
        recordConditions(sc, at, p, sc.plan->where, false);
        for (size_t i = at; i < p; ++i)
            sc.plan->stopkey = sc.plan->stopkey || isKeyword(t[i], "ROWNUM");
    }
    return sql;
}

std::string Translator::Impl::colName(const Target &tg, const ColDef &c)
{
    return "\"" + tg.def.owner + "\".\"" + tg.def.name + "\".\"" + c.name + "\"";
}

const ColDef &Translator::Impl::targetColumn(const Target &tg, const std::string &n, size_t at)
{
    for (const ColDef &c : tg.def.cols)
        if (c.name == n)
            return c;
    p = at;
    if (cat.version() < 90000)
        throw OraError(904, "ORA-00904: invalid column name", t[at].pos);
    fail(904, {"\"" + n + "\""});
}

const ColDef &Translator::Impl::targetColumnRef(const Target &tg)
{
    size_t at = p;
    std::string n = name();
    if (acceptOp("."))
        n = name();
    return targetColumn(tg, n, at);
}

void Translator::Impl::returning(Translation &out, Scope &sc)
{
    if (!(acceptKw("RETURNING") || acceptKw("RETURN")))
        return;
    std::vector<std::string> exprs, lobRids;
    do {
        Expr e = parseExpr(sc);
        exprs.push_back(e.isRowid ? "vn_rowid(" + std::to_string(e.rowidObj) + ", \"vn$rid\")" : e.sql);
        ColumnInfo ci;
        ci.name = e.name;
        ci.type = e.t.type;
        ci.size = e.t.size;
        if (!e.lobTable.empty() && dmlVerb != "DELETE") {
            // the row's LOB itself, not a copy: a locator needs the row
            // number (a deleted row's value goes out as it was)
            out.lobs.push_back({out.columns.size(), e.lobTable, e.lobColumn, e.lobKind});
            lobRids.push_back(e.lobRid);
        }
        out.columns.push_back(ci);
    } while (acceptOp(","));
    expectKw("INTO", 925);
    do {
        if (cur().kind != Token::Bind)
            fail(936);
        out.intoBinds.push_back(bindIndex(p));
        ++p;
    } while (acceptOp(","));
    if (out.intoBinds.size() != exprs.size())
        fail(exprs.size() > out.intoBinds.size() ? 947 : 913);
    out.sql += " RETURNING ";
    std::string list;
    for (size_t i = 0; i < exprs.size(); ++i)
        list += (i ? ", " : "") + exprs[i];
    for (const std::string &rid : lobRids)
        list += ", " + rid;
    out.sql += list;
    if (dmlVerb != "DELETE" && !out.table.empty()) {
        out.sql += ", \"vn$rid\"";
        out.returnsRid = true;
        out.returningSelect = "SELECT " + list + " FROM " + quoteIdent(out.table) + " WHERE \"vn$rid\" = ?1";
    }
}

Translation Translator::Impl::insertStmt()
{
    Translation out;
    out.isDml = true;
    expectKw("INSERT", 900);
    if (isKw("ALL") || isKw("FIRST"))
        fail(3001); // multi-table insert
    expectKw("INTO", 925);
    dmlVerb = "INSERT";
    Target tg = dmlTarget(out);
    std::vector<const ColDef *> cols;
    if (isOp("(") && !(isKw("SELECT", 1) || isKw("WITH", 1))) {
        ++p;
        do {
            size_t at = p;
            const ColDef &c = targetColumnRef(tg);
            if (std::find(cols.begin(), cols.end(), &c) != cols.end())
                failAt(at, 957);
            if (c.virt)
                failAt(at, 54013);
            cols.push_back(&c);
        } while (acceptOp(","));
        expectOp(")");
    } else {
        for (const ColDef &c : tg.def.cols)
            cols.push_back(&c);
    }
    std::vector<const ColDef *> defaults;
    for (const ColDef &c : tg.def.cols)
        if (!c.virt && !c.defaultSql.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end())
            defaults.push_back(&c);
    std::string colList;
    for (const ColDef *c : cols)
        if (!c->virt)
            colList += (colList.empty() ? "" : ", ") + quoteIdent(c->name);
    for (const ColDef *c : defaults)
        colList += ", " + quoteIdent(c->name);
    Scope empty;
    std::string body;
    if (acceptKw("VALUES")) {
        out.isInsertValues = true;
        expectOp("(");
        std::vector<Expr> vals;
        do {
            // A virtual column in the implied column list takes DEFAULT only.
            if (vals.size() < cols.size() && cols[vals.size()]->virt) {
                if (!isKw("DEFAULT") || !(isOp(",", 1) || isOp(")", 1)))
                    fail(54013);
                ++p;
                vals.emplace_back();
                continue;
            }
            // DEFAULT stands for the column's default, or NULL.
            if (vals.size() < cols.size() && isKw("DEFAULT") && (isOp(",", 1) || isOp(")", 1))) {
                ++p;
                Expr d;
                d.sql = cols[vals.size()]->defaultSql.empty() ? "NULL" : "(" + cols[vals.size()]->defaultSql + ")";
                vals.push_back(std::move(d));
                continue;
            }
            vals.push_back(parseExpr(empty));
        } while (acceptOp(","));
        expectOp(")");
        if (vals.size() < cols.size())
            fail(947);
        if (vals.size() > cols.size())
            fail(913);
        body = " VALUES (";
        std::string direct = body;
        bool first = true;
        bool allBinds = true;
        for (size_t i = 0; i < vals.size(); ++i) {
            if (cols[i]->virt)
                continue;
            const std::string spec = typeSpec(cols[i]->t, colName(tg, *cols[i]));
            const std::string converted = "vn_col(" + vals[i].sql + ", " + sqlString(spec) + ")";
            body += (first ? "" : ", ") + converted;
            // A bind's value goes in as it is when it fits its column already.
            direct += first ? "" : ", ";
            first = false;
            if (vals[i].origin == Expr::Origin::Bind && vals[i].sql.size() > 1 && vals[i].sql[0] == '?' &&
                vals[i].sql.find_first_not_of("0123456789", 1) == std::string::npos) {
                const size_t k = size_t(std::stoul(vals[i].sql.substr(1)));
                out.directSpecs.resize(std::max(out.directSpecs.size(), k));
                out.directSpecs[k - 1] = spec;
                direct += vals[i].sql;
                out.directBinds.push_back(int(k));
            } else {
                direct += converted;
                allBinds = false;
            }
        }
        std::string defaulted;
        for (const ColDef *c : defaults)
            defaulted += ", vn_col((" + c->defaultSql + "), " + sqlString(typeSpec(c->t, colName(tg, *c))) + ")";
        body += defaulted + ")";
        if (!out.directSpecs.empty())
            out.directSql = direct + defaulted + ")";
        if (allBinds)
            out.directRest = defaulted;
        else
            out.directBinds.clear();
    } else if (isKw("SELECT") || isKw("WITH") || isOp("(")) {
        bool paren = acceptOp("(");
        Translation q = queryExpr(nullptr, false);
        if (paren)
            expectOp(")");
        out.plan = q.plan;
        if (q.columns.size() < cols.size())
            fail(947);
        if (q.columns.size() > cols.size())
            fail(913);
        if (std::any_of(cols.begin(), cols.end(), [](const ColDef *c) { return c->virt; }))
            fail(54013);
        // The query's columns are converted one by one. Its names may repeat
        // (SELECT 1, 1 ...): then they are taken by position instead.
        std::set<std::string> seen;
        bool repeated = false;
        for (const ColumnInfo &c : q.columns)
            repeated = !seen.insert(c.name).second || repeated;
        std::vector<std::string> names;
        for (size_t i = 0; i < q.columns.size(); ++i)
            names.push_back(repeated ? "vn$c" + std::to_string(i + 1) : q.columns[i].name);
        body = " ";
        if (repeated) {
            body += "WITH \"vn$q\"(";
            for (size_t i = 0; i < names.size(); ++i)
                body += (i ? ", " : "") + quoteIdent(names[i]);
            body += ") AS (" + q.sql + ") ";
        }
        body += "SELECT ";
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string value = "\"vn$q\"." + quoteIdent(names[i]);
            // A column copied from a column its values fit as they are
            // stored needs no conversion.
            const bool asStored = i < q.storedColumns.size() && q.storedColumns[i] && fitsAsStored(q.columns[i], cols[i]->t);
            body += (i ? ", " : "") +
                    (asStored ? value : "vn_col(" + value + ", " + sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")");
        }
        for (const ColDef *c : defaults)
            body += ", vn_col((" + c->defaultSql + "), " + sqlString(typeSpec(c->t, colName(tg, *c))) + ")";
        body += repeated ? " FROM \"vn$q\" WHERE 1" : " FROM (" + q.sql + ") AS \"vn$q\" WHERE 1";
    } else {
        fail(926);
    }
    out.sql = "INSERT INTO " + tg.def.dataSql() + " (" + colList + ")";
    const size_t head = out.sql.size();
    out.sql += body;
    const size_t tail = out.sql.size();
    out.partitionCheck = tg.partCheck;
    Scope rs;
    rs.tables.push_back(tg.st);
    returning(out, rs);
    reportChangedRows(out, tg.def);
    if (!out.directSql.empty())
        out.directSql = out.sql.substr(0, head) + out.directSql + out.sql.substr(tail);
    // Rows go in several to a statement only where nothing follows VALUES.
    if (out.directSql.empty() || tail != out.sql.size())
        out.directBinds.clear();
    out.directValues = head;
    return out;
}

Translation Translator::Impl::updateStmt()
{
    Translation out;
    out.isDml = true;
    expectKw("UPDATE", 900);
    dmlVerb = "UPDATE";
    Target tg = dmlTarget(out);
    Scope sc;
    out.plan = targetBlock(tg, sc);
    subSink = &out.plan->scalars;
    expectKw("SET", 927);
    std::string sets;
    // A column is set once (ORA-00957).
    std::set<const ColDef *> setOnce;
    do {
        if (acceptOp("(")) {
            // (a, b) = (SELECT x, y ...): each column takes its value of the row.
            std::vector<const ColDef *> cols;
            do {
                size_t at = p;
                cols.push_back(&targetColumnRef(tg));
                if (cols.back()->virt)
                    failAt(at, 54017);
                if (!setOnce.insert(cols.back()).second)
                    failAt(at, 957);
            } while (acceptOp(","));
            expectOp(")");
            if (!acceptOp("="))
                fail(927);
            expectOp("(");
            if (!(isKw("SELECT") || isKw("WITH")))
                fail(928);
            Translation q = subquery(sc);
            expectOp(")");
            if (q.columns.size() < cols.size())
                fail(947);
            if (q.columns.size() > cols.size())
                fail(913);
            for (size_t i = 0; i < cols.size(); ++i)
                sets += (sets.empty() ? "" : ", ") + quoteIdent(cols[i]->name) + " = vn_col(" +
                        singleRowSql(q, i) + ", " + sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
            continue;
        }
        size_t at = p;
        const ColDef &c = targetColumnRef(tg);
        if (c.virt)
            failAt(at, 54017);
        if (!setOnce.insert(&c).second)
            failAt(at, 957);
        if (!acceptOp("="))
            fail(927);
        std::string v;
        if (acceptKw("DEFAULT"))
            v = c.defaultSql.empty() ? "NULL" : "(" + c.defaultSql + ")";
        else
            v = parseExpr(sc).sql;
        sets += (sets.empty() ? "" : ", ") + quoteIdent(c.name) + " = vn_col(" + v + ", " +
                sqlString(typeSpec(c.t, colName(tg, c))) + ")";
    } while (acceptOp(","));
    out.sql = "UPDATE " + tg.def.dataSql() + " AS \"vn$t\" SET " + sets;
    subSink = &out.plan->filters;
    out.targetWhere = targetWhere(sc, tg);
    // A subquery reads the table as the statement found it, not as its
    // earlier rows left it: SQLite computes the new values of an UPDATE with
    // a FROM clause, and chooses its rows, before it changes any.
    if (!out.plan->scalars.empty() || !out.plan->filters.empty())
        out.sql += " FROM (SELECT 1) AS \"vn$once\"";
    out.sql += out.targetWhere;
    subSink = nullptr;
    Scope rs;
    rs.tables.push_back(tg.st);
    returning(out, rs);
    reportChangedRows(out, tg.def);
    return out;
}

void Translator::Impl::reportChangedRows(Translation &out, const TableDef &def)
{
    if (std::none_of(def.cols.begin(), def.cols.end(), [](const ColDef &c) {
            return c.t.type == type::Clob || c.t.type == type::Blob;
        }))
        return;
    out.sql += out.intoBinds.empty() ? " RETURNING \"vn$rid\"" : ", \"vn$rid\"";
    out.lockedRowLast = true;
}

Translation Translator::Impl::mergeStmt()
{
    Translation out;
    out.isDml = true;
    expectKw("MERGE", 900);
    expectKw("INTO", 925);
    dmlVerb = "UPDATE";
    Target tg = dmlTarget(out);
    STable target = targetRows(tg);
    expectKw("USING", 905);
    Scope sc;
    out.plan = std::make_shared<PlanBlock>();
    out.plan->tokens = tokenCopy();
    sc.plan = out.plan.get();
    std::vector<FromItem> src;
    std::string srcSql;
    addTableToScope(sc, src, srcSql);
    sc.tables.push_back(target);
    addSource(sc, tg.def.owner, tg.def.name, tg.st.alias, false, tg.def.objectId, nullptr);
    out.plan->sources.back().outer = true;
    expectKw("ON", 905);
    expectOp("(");
    size_t onAt = p;
    std::string on = parseCondition(sc).sql;
    recordConditions(sc, onAt, p, out.plan->where, false);
    expectOp(")");
    std::string sets, updWhere, insCols, insVals, insWhere;
    bool matched = false, notMatched = false;
    while (acceptKw("WHEN")) {
        if (acceptKw("MATCHED")) {
            expectKw("THEN", 905);
            expectKw("UPDATE", 905);
            expectKw("SET", 927);
            matched = true;
            do {
                size_t at = p;
                const ColDef &c = targetColumnRef(tg);
                if (c.virt)
                    failAt(at, 54017);
                if (!acceptOp("="))
                    fail(927);
                sets += (sets.empty() ? "" : ", ") + quoteIdent(c.name) + " = vn_col(" + parseExpr(sc).sql +
                        ", " + sqlString(typeSpec(c.t, colName(tg, c))) + ")";
            } while (acceptOp(","));
            if (acceptKw("WHERE"))
                updWhere = " AND " + parseCondition(sc).sql;
            if (isKw("DELETE"))
                fail(3001);
        } else {
            expectKw("NOT", 905);
            expectKw("MATCHED", 905);
            expectKw("THEN", 905);
            expectKw("INSERT", 905);
            notMatched = true;
            std::vector<const ColDef *> cols;
            if (acceptOp("(")) {
                do {
                    size_t at = p;
                    cols.push_back(&targetColumnRef(tg));
                    if (cols.back()->virt)
                        failAt(at, 54013);
                } while (acceptOp(","));
                expectOp(")");
            } else {
                for (const ColDef &c : tg.def.cols)
                    if (!c.virt)
                        cols.push_back(&c);
            }
            expectKw("VALUES", 926);
            expectOp("(");
            // The inserted values see the source row only.
            Scope srcOnly;
            srcOnly.tables.push_back(sc.tables[0]);
            std::vector<std::string> vals;
            do
                vals.push_back(parseExpr(srcOnly).sql);
            while (acceptOp(","));
            expectOp(")");
            if (vals.size() < cols.size())
                fail(947);
            if (vals.size() > cols.size())
                fail(913);
            for (size_t i = 0; i < cols.size(); ++i) {
                insCols += (i ? ", " : "") + quoteIdent(cols[i]->name);
                insVals += (i ? ", " : "") + std::string("vn_col(") + vals[i] + ", " +
                           sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
            }
            for (const ColDef &c : tg.def.cols)
                if (!c.virt && !c.defaultSql.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end()) {
                    insCols += ", " + quoteIdent(c.name);
                    insVals += ", vn_col((" + c.defaultSql + "), " + sqlString(typeSpec(c.t, colName(tg, c))) + ")";
                }
            if (acceptKw("WHERE"))
                insWhere = " AND " + parseCondition(srcOnly).sql;
        }
    }
    if (!matched && !notMatched)
        fail(905);
    // A serializable MERGE matches against its snapshot: a row inserted
    // since is neither updated nor a reason to skip the insert (whose key
    // then meets it), and a row the snapshot has is matched even when
    // changed or deleted since, which fails the statement as an UPDATE of it
    // would.
    const std::string seen = cat.targetRowsFilter(tg.def);
    const std::string changed = cat.snapshotChangedRows(tg.def);
    if (matched) {
        const std::string where = " WHERE " + on + updWhere + (seen.empty() ? "" : " AND " + seen);
        out.sql = "UPDATE " + tg.def.dataSql() + " AS \"vn$t\" SET " + sets + " FROM " + srcSql + where;
        // SQLite would update such a row once from any one of its source
        // rows; the server refuses the statement instead.
        out.stableCheck = "SELECT 1 FROM " + tg.def.dataSql() + " AS \"vn$t\", " + srcSql + where +
                          " GROUP BY \"vn$t\".\"vn$rid\" HAVING count(*) > 1 LIMIT 1";
        if (!changed.empty())
            out.mergeChangedProbe =
                "SELECT 1 FROM (" + changed + ") AS \"vn$t\", " + srcSql + " WHERE " + on + updWhere + " LIMIT 1";
    }
    if (notMatched) {
        std::string ins = "INSERT INTO " + tg.def.dataSql() + " (" + insCols + ") SELECT " + insVals +
                          " FROM " + srcSql + " WHERE NOT EXISTS (SELECT 1 FROM " + tg.def.dataSql() +
                          " AS \"vn$t\" WHERE " + on + (seen.empty() ? "" : " AND " + seen) + ")" +
                          (changed.empty() ? ""
                                           : " AND NOT EXISTS (SELECT 1 FROM (" + changed + ") AS \"vn$t\" WHERE " +
                                                 on + ")") +
                          insWhere;
        if (out.sql.empty())
            out.sql = ins;
        else
            out.sql2 = ins;
    }
    return out;
}

Translation Translator::Impl::deleteStmt()
{
    Translation out;
    out.isDml = true;
    expectKw("DELETE", 900);
    acceptKw("FROM");
    dmlVerb = "DELETE";
    Target tg = dmlTarget(out);
    Scope sc;
    out.plan = targetBlock(tg, sc);
    out.sql = "DELETE FROM " + tg.def.dataSql() + " AS \"vn$t\"";
    subSink = &out.plan->filters;
    out.targetWhere = targetWhere(sc, tg);
    out.sql += out.targetWhere;
    subSink = nullptr;
    Scope rs;
    rs.tables.push_back(tg.st);
    returning(out, rs);
    return out;
}

void Translator::Impl::expectEnd()
{
    if (!atEnd()) {
        if (isOp(";"))
            fail(911);
        fail(933);
    }
}

} // namespace vnsim
