// Queries: FROM items, views, joins, the select block, set operators,
// ORDER BY, ROWNUM limits and CURSOR expressions.
#include "engine/sql/translate_p.h"
#include "engine/sql/viewowner_catalog.h"

#include <deque>
#include <set>

namespace vnsim {

// Translates a nested query expression in scope sc and hands its plan to the sink that was in
// effect when the subquery began. The nested query's blocks point subSink at their own lists while
// they run, so the sink is read before translation starts.
Translation Translator::Impl::subquery(Scope &sc)
{
    auto *sink = subSink;
    Translation q = queryExpr(&sc, false);
    // Nothing is pushed when there is no sink or the query made no plan. The Translation is
    // returned whether or not its plan was kept.
    if (sink && q.plan)
        sink->push_back(q.plan);
    return q;
}

// Builds the SQL for a query used where one value is expected, taking the column at index
// `column`. The result is either the query in parentheses or a SELECT of that column over the
// query as a derived table named "vn$sr". When the block can make more than one row, the column is
// wrapped in vn_single_row.
std::string Translator::Impl::singleRowSql(const Translation &q, size_t column)
{
    // A block that cannot make a second row runs as it is: an aggregate
    // without GROUP BY, one limited to its first row, or one over DUAL.
    bool oneRow = false;
    // Only a plain select block can be proven to give one row. A compound block, or a missing
    // plan, always takes the vn_single_row path.
    if (const PlanBlock *b = q.plan.get(); b && b->kind == PlanBlock::Select) {
        // DUAL counts only when it is the single source and the block has no CONNECT BY. A
        // hierarchical walk over DUAL can make many rows.
        const bool overDual = !b->hierarchical && b->sources.size() == 1 && b->sources[0].owner == "SYS" &&
                              b->sources[0].name == "DUAL";
        // stopkeyRows is 1 for ROWNUM <= 1, ROWNUM < 2 and ROWNUM = 1 (see rownumLimit). For
        // example, SELECT COUNT(*) FROM t is aggregate, so oneRow is true.
        oneRow = b->aggregate || (b->stopkey && b->stopkeyRows == 1) || overDual;
    }
    // With one column and one row, the query itself is the value. `column` is then ignored, since
    // the only column is index 0.
    if (oneRow && q.columns.size() == 1)
        return "(" + q.sql + ")";
    // The chosen column is named through the derived table's alias. For a block that may repeat
    // rows, the wrapper makes extra rows detectable rather than silently taking the first.
    const std::string value = "\"vn$sr\"." + quoteIdent(q.columns[column].name);
    return "(SELECT " + (oneRow ? value : "vn_single_row(" + value + ")") + " FROM (" + q.sql + ") AS \"vn$sr\")";
}

// Parses a comma-separated ORDER BY list starting at p and returns its SQL. sel is the select
// list, or null for an analytic function's ORDER BY, where positions and aliases are not
// recognised. Each item parsed as an expression is also appended to keys when keys is given. The
// NULL placement is always spelled out in the output.
std::string Translator::Impl::orderItems(Scope &sc, const std::vector<std::pair<std::string, Expr>> *sel,
                                         std::vector<std::pair<Expr, bool>> *keys)
{
    std::string s;
    do {
        if (!s.empty())
            s += ", ";
        std::string item;
        // A number is a position of the select list; where there is none
        // (an analytic function's ORDER BY) it is a constant.
        if (sel && cur().kind == Token::Number &&
            (isOp(",", 1) || isKw("ASC", 1) || isKw("DESC", 1) || peek().kind == Token::End ||
             isOp(")", 1) || isKw("FOR", 1) || isKw("NULLS", 1))) {
            int n = std::stoi(cur().text);
            // A position outside 1..size of the select list fails with 1785. For example, ORDER BY
            // 3 over two items fails.
            if (n < 1 || n > int(sel->size()))
                fail(1785);
            // The position is kept as a bare integer. SQLite also reads a bare integer in ORDER BY
            // as a result column position.
            item = std::to_string(n);
            // A bare name matching a select-list alias is emitted quoted, so it refers to the
            // result column rather than a source column. A name followed by "." or "(" is a
            // qualified column or a call, and takes the expression path.
            ++p;
        } else if (sel && (cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                   !isOp(".", 1) && !isOp("(", 1) &&
                   std::any_of(sel->begin(), sel->end(),
                               [&](const auto &a) { return a.first == cur().text; }) &&
                   // An alias stands alone: what follows it is no operator
                   // of an expression (a word after it ends the statement).
                   (peek().kind != Token::Op || isOp(",", 1) || isOp(")", 1))) {
            item = quoteIdent(t[p++].text);
        } else {
            Expr e = parseExpr(sc);
            item = e.sql;
            if (keys)
                keys->emplace_back(std::move(e), false);
        }
        bool desc = false;
        if (acceptKw("DESC"))
            desc = true;
        else
            acceptKw("ASC");
        if (keys && !keys->empty())
            keys->back().second = desc;
        // The default placement is NULLS LAST ascending and NULLS FIRST descending. An explicit
        // NULLS FIRST or NULLS LAST overrides it, and anything else after NULLS fails with 905.
        std::string nulls = desc ? " NULLS FIRST" : " NULLS LAST";
        if (acceptKw("NULLS")) {
            if (acceptKw("FIRST"))
                nulls = " NULLS FIRST";
            else {
                expectKw("LAST", 905);
                nulls = " NULLS LAST";
            }
        }
        s += item + (desc ? " DESC" : "") + nulls;
    } while (acceptOp(","));
    return s;
}

// Returns the index of the FROM keyword that belongs to the select list starting at `from`, or
// size_t(-1) when there is none. Only FROM at parenthesis depth 0 counts, so "SELECT (SELECT 1
// FROM dual) x FROM t" finds the second FROM. The scan stops at the End token, or at a ")" that
// closes a parenthesis opened before `from`, so a subquery's select list never finds its enclosing
// query's FROM.
size_t Translator::Impl::findFrom(size_t from)
{
    int depth = 0;
    for (size_t i = from; i < t.size(); ++i) {
        const Token &k = t[i];
        if (k.kind == Token::End)
            break;
        if (k.kind == Token::Op && k.text == "(")
            ++depth;
        else if (k.kind == Token::Op && k.text == ")") {
            if (--depth < 0)
                break;
        } else if (depth == 0 && k.kind == Token::Ident && k.text == "FROM")
            return i;
    }
    return size_t(-1);
}

// Parses one FROM item at p: a parenthesised subquery, a common table expression, or a catalog
// table or view, optionally with @link, a partition extension and an alias. It appends the item to
// sc.tables and items, sets sqlOut, and adds a plan source. sc.tables and plan->sources are
// appended together on every path. This keeps their indexes aligned, which logRef and
// recordConditions rely on when they index sources by table position.
void Translator::Impl::addTableToScope(Scope &sc, std::vector<FromItem> &items, std::string &sqlOut)
{
    // The item's first token, where catalog errors (942, 1731, 25191) are reported.
    size_t start = p;
    if (acceptOp("(")) {
        // Only a query may follow the opening parenthesis; anything else fails with 903.
        if (!(isKw("SELECT") || isKw("WITH")))
            fail(903);
        Scope dummy;
        dummy.parent = sc.parent;
        // The inline view is translated in the enclosing scopes (sc.parent), not in sc. Its query
        // therefore cannot see the FROM items beside it.
        Translation q = queryExpr(sc.parent, false);
        expectOp(")");
        STable tb;
        tb.alias = isName() ? name() : "";
        // An inline view with no alias gets a generated one from aliasCounter, which is shared
        // with grouping-set aliases. For example, with the counter at 4, the alias is "vn$v5".
        tb.sqlAlias = tb.alias.empty() ? "vn$v" + std::to_string(++aliasCounter) : tb.alias;
        for (const ColumnInfo &c : q.columns) {
            ColDef d = queryColumn(c);
            d.nullable = c.nullable;
            tb.cols.push_back(d);
        }
        sqlOut = "(" + q.sql + ") AS " + quoteIdent(tb.sqlAlias);
        items.push_back({sqlOut, tb.sqlAlias, {}});
        sc.tables.push_back(tb);
        // An inline view source has no owner or name, is not flagged as a view, and carries the
        // subquery's plan.
        addSource(sc, "", "", tb.alias, false, 0, q.plan);
        return;
    }
    // A first name followed by "." is the schema; otherwise the name is resolved in the current
    // schema.
    std::string first = name(903), schema, objName = first;
    if (acceptOp(".")) {
        schema = first;
        objName = name(903);
    }
    // t@link: a loopback link reads the link user's schema, then the
    // public synonyms there.
    bool remote = false;
    // The link name may be dotted, and each part is a name. An unknown link (empty link schema)
    // fails with 3001.
    if (acceptOp("@")) {
        std::string link = name(903);
        while (acceptOp("."))
            link += "." + name(903);
        std::string linkUser = cat.linkSchema(link);
        if (linkUser.empty())
            fail(3001);
        // An explicit schema is kept as written. Only an unqualified name through a link to
        // another user's schema is marked remote, which enables the PUBLIC fallback below. A link
        // to the current schema resolves as a local name.
        if (schema.empty() && linkUser != cat.currentSchema()) {
            schema = linkUser;
            remote = true;
        }
    }
    STable tb;
    // Common table expressions first.
    if (schema.empty()) {
        // Only unqualified names can reach a CTE. The innermost WITH is searched first, so an
        // inner definition hides an outer one of the same name.
        for (auto it = ctes.rbegin(); it != ctes.rend(); ++it)
            for (const CteDef &c : *it)
                if (c.name == objName) {
                    tb.cols = c.cols;
                    tb.alias = objName;
                    // PARTITION is not taken as an alias, so a CTE reference followed by a
                    // partition extension keeps the CTE's name as its alias.
                    if (isName() && !isKw("PARTITION"))
                        tb.alias = name();
                    tb.sqlAlias = tb.alias;
                    sqlOut = quoteIdent(c.name) + " AS " + quoteIdent(tb.sqlAlias);
                    items.push_back({sqlOut, tb.sqlAlias, {}});
                    sc.tables.push_back(tb);
                    // A CTE source is flagged as a view and carries the CTE query's plan. Its
                    // owner is empty.
                    addSource(sc, "", c.name, tb.alias, true, 0, c.plan);
                    return;
                }
    }
    auto ref = cat.resolve(schema, objName);
    // A remote name not found in the link user's schema is tried once more as a public synonym.
    if (!ref && remote)
        ref = cat.resolve("PUBLIC", objName);
    // A view being defined names itself before it exists.
    if (!ref && ViewInUse::inside(schema.empty() ? cat.currentSchema() : schema, objName))
        failAt(start, 1731);
    // A name that does not resolve, or resolves to anything but a table or view, fails with 942 at
    // the item's first token.
    if (!ref || (ref->type != "TABLE" && ref->type != "VIEW"))
        failAt(start, 942);
    auto def = cat.table(ref->owner, ref->name);
    if (!def)
        failAt(start, 942);
    // A table flagged as an index-organised overflow segment is refused with 25191.
    if (def->iotOverflow)
        failAt(start, 25191);
    // t PARTITION (p) / SUBPARTITION (s): the rows of that partition.
    std::string partCond;
    // PARTITION or SUBPARTITION counts as an extension only when "(" follows it. The condition
    // built here filters the base table's rows below.
    if ((isKw("PARTITION") || isKw("SUBPARTITION")) && isOp("(", 1)) {
        partCond = partitionExtension(*def);
    }
    tb.alias = objName;
    if (isName())
        tb.alias = name();
    tb.sqlAlias = tb.alias;
    tb.cols = def->cols;
    tb.objId = def->objectId;
    std::shared_ptr<PlanBlock> viewPlan;
    // There are three kinds of source. A SYSVIEW is inlined from its stored text and may require
    // live rows. A VIEW is translated through viewQuery, and its columns replace the catalog's.
    // Anything else is a base table.
    if (def->kind == "SYSVIEW") {
        liveRows = liveRows || def->liveRows;
        sqlOut = "(" + def->viewText + ") AS " + quoteIdent(tb.sqlAlias);
    } else if (def->kind == "VIEW") {
        Translation q = viewQuery(*def);
        tb.cols.clear();
        for (const ColumnInfo &c : q.columns)
            tb.cols.push_back(queryColumn(c));
        sqlOut = "(" + q.sql + ") AS " + quoteIdent(tb.sqlAlias);
        viewPlan = q.plan;
    } else {
        tb.base = true;
        tb.table = def->dataName();
        // Rows another transaction changed and has not committed are read
        // as they were before it.
        std::string rows = def->storage.empty() ? cat.rowSource(*def) : std::string();
        if (rows.empty())
            rows = def->dataSql();
        std::string computed;
        // Virtual columns are computed in a wrapping SELECT *, so they read as ordinary columns;
        // virtualsComputed tells later lookups this was done.
        for (const ColDef &c : def->cols)
            if (c.virt)
                computed += ", (" + c.defaultSql + ") AS " + quoteIdent(c.name);
        tb.virtualsComputed = true;
        // Rows of an offline tablespace fail when they are read, not when
        // the statement is parsed or explained.
        std::string where = partCond;
        // The vn_unreadable call is placed ahead of any partition condition. The result looks like
        // "vn_unreadable('ts') AND <partition condition>".
        if (!def->unreadable.empty())
            where = "vn_unreadable(" + sqlString(def->unreadable) + ")" + (where.empty() ? "" : " AND " + where);
        // The wrapping subquery is built only when there is something to compute or filter.
        // Otherwise the plain row source is used.
        if (!computed.empty() || !where.empty())
            tb.sqlTable = "(SELECT *" + computed + " FROM " + rows + (where.empty() ? "" : " WHERE " + where) + ")";
        else
            tb.sqlTable = rows;
        sqlOut = tb.sqlTable + " AS " + quoteIdent(tb.sqlAlias);
    }
    items.push_back({sqlOut, tb.sqlAlias, {}});
    sc.tables.push_back(tb);
    // Every non-base source, including SYSVIEW and VIEW, is flagged as a view. Only a VIEW passes
    // its translated plan.
    addSource(sc, def->owner, def->name, tb.alias, !tb.base, def->objectId, viewPlan);
}

// Records a FROM item as a source of the scope's plan block, and does nothing for a scope without
// a plan. instanceCounter gives each source a distinct instance number, starting at 1, across
// everything this translator records.
void Translator::Impl::addSource(Scope &sc, const std::string &owner, const std::string &name, const std::string &alias,
               bool view, int64_t objectId, std::shared_ptr<PlanBlock> sub)
{
    if (!sc.plan)
        return;
    PlanSource ps;
    ps.owner = owner;
    ps.name = name;
    ps.alias = alias;
    ps.view = view;
    ps.objectId = objectId;
    ps.instance = ++instanceCounter;
    ps.sub = std::move(sub);
    sc.plan->sources.push_back(std::move(ps));
}

// Parses "PARTITION (name)" or "SUBPARTITION (name)" at p and returns the row filter the catalog
// builds for it. Column names in that filter are written through qualifier. The name is parsed
// before the kind check, so a non-table still consumes the whole extension before failing with
// 14501 at the keyword.
std::string Translator::Impl::partitionExtension(const TableDef &def, const std::string &qualifier)
{
    size_t at = p;
    bool sub = t[p++].text == "SUBPARTITION";
    expectOp("(");
    size_t nameAt = p;
    std::string part = name(14006);
    expectOp(")");
    if (def.kind != "TABLE")
        failAt(at, 14501);
    int error = 0;
    std::string cond = cat.partitionFilter(
        def.objectId, part, sub, [&](const std::string &c) { return qualifier + quoteIdent(c); }, error);
    // Error 2149 (unknown partition) is reported at the partition name; any other catalog error is
    // reported at the keyword.
    if (error)
        failAt(error == 2149 ? nameAt : at, error);
    return cond;
}

namespace {

// The datatype group a compound query's column is checked in: values of
// two groups never meet in one column. 0 for a column that meets any:
// NULL, and the types whose mixing the server does not refuse here.
int setOperandGroup(const ColumnInfo &c)
{
    switch (c.type) {
    case type::Number:
    case type::BinaryFloat:
    case type::BinaryDouble:
        return 1;
    case type::Varchar2:
    case type::Char:
        return c.size == 0 ? 0 : 2; // the NULL literal
    case type::Date:
    case type::Timestamp:
    case type::TimestampTz:
    case type::TimestampLtz:
        return 3;
    case type::IntervalYM:
    case type::IntervalDS:
        return 4;
    default:
        return 0;
    }
}

// For example, NUMBER (group 1) against DATE (group 3) gives false, and queryExpr fails with 1790.
// A NULL literal (group 0) matches either side.
bool sameSetGroup(const ColumnInfo &a, const ColumnInfo &b)
{
    const int ga = setOperandGroup(a), gb = setOperandGroup(b);
    return ga == 0 || gb == 0 || ga == gb;
}

// Numeric precedence in a compound query's column: BINARY_DOUBLE over
// BINARY_FLOAT over NUMBER (0: not a number).
int setNumericRank(const ColumnInfo &c)
{
    // For example, NUMBER gives 1 and BINARY_DOUBLE gives 3, so a NUMBER column beside a
    // BINARY_DOUBLE one is raised to rank 3.
    return c.type == type::BinaryDouble ? 3 : c.type == type::BinaryFloat ? 2 : c.type == type::Number ? 1 : 0;
}

// An operand whose numbers are converted to the column types the compound
// query takes, before rows of the two sides are compared or kept.
std::string convertedSetOperand(const std::string &sql, const std::vector<ColumnInfo> &cols,
                                const std::vector<int> &toRank)
{
    // The operand's columns are renamed positionally to "vn$c0", "vn$c1"… by the CTE column list,
    // so they can be addressed whatever their names. Each column is then converted where its rank
    // is below the target, and its original name is restored with AS. For example, a NUMBER column
    // X with toRank 3 becomes vn_to_binary_double("vn$c0") AS "X". A non-numeric column, or one
    // whose target rank is 0, passes unchanged.
    std::string names, items;
    for (size_t i = 0; i < cols.size(); ++i) {
        const std::string c = "\"vn$c" + std::to_string(i) + "\"";
        names += (i ? ", " : "") + c;
        const int from = setNumericRank(cols[i]);
        std::string v = c;
        if (from && toRank[i] > from)
            v = std::string(toRank[i] == 3 ? "vn_to_binary_double(" : "vn_to_binary_float(") + c + ")";
        items += (i ? ", " : "") + v + " AS " + quoteIdent(cols[i].name);
    }
    // The WITH sits inside SELECT * FROM (...) so the whole can stand as one side of a compound
    // operator.
    return "SELECT * FROM (WITH \"vn$set\"(" + names + ") AS (" + sql + ") SELECT " + items +
           " FROM \"vn$set\")";
}

} // namespace

// Translates a stored view's text with a separate Translator over its own tokens. Names resolve as
// the view's owner through ViewOwnerCatalog, unless the owner is empty or is the current schema.
// Errors that mean a referenced object is gone or changed are reported as ORA-04063. When the view
// has a column list, the result's columns are renamed to it.
Translation Translator::Impl::viewQuery(const TableDef &def)
{
    std::vector<Token> vt = lex(def.viewText);
    ViewOwnerCatalog ownerView(cat, def.owner);
    Catalog &viewCat = def.owner.empty() || def.owner == cat.currentSchema() ? cat : ownerView;
    Translator sub(viewCat, vt, def.viewText);
    Translation q;
    try {
        // The view is marked as being expanded only for the duration of its translation. A
        // reference to itself inside its text then fails with 1731 in addTableToScope.
        const ViewInUse expanding(def.owner, def.name);
        q = sub.query(0);
    } catch (const OraError &e) {
        // What the view names is gone or changed: the view does not compile.
        static const std::set<int> compileErrors = {942, 904, 980, 1031, 4063};
        // Errors outside the compile set, such as a runtime check, propagate unchanged.
        if (!compileErrors.count(e.code))
            throw;
        // Oracle compiles the view at this use too: its errors are recorded.
        if (def.invalid)
            cat.compileInvalidView(def.owner, def.name);
        throw OraError(4063, "ORA-04063: view \"" + def.owner + "." + def.name + "\" has errors");
    }
    // Used again, an INVALID view that compiles is VALID (its dependencies
    // recorded anew); a VALID one costs no write.
    if (def.invalid)
        cat.compileInvalidView(def.owner, def.name);
    // Once any expanded view needs live rows, the whole statement does.
    liveRows = liveRows || q.liveRows;
    // A view whose query has CURSOR expressions is refused with 22902.
    if (!q.cursors.empty())
        fail(22902);
    if (def.viewColumns.empty())
        return q;
    // A column list whose length differs from the query's columns fails with 1730.
    if (def.viewColumns.size() != q.columns.size())
        fail(1730);
    std::string names;
    for (size_t i = 0; i < q.columns.size(); ++i) {
        q.columns[i].name = def.viewColumns[i];
        names += (i ? ", " : "") + quoteIdent(def.viewColumns[i]);
    }
    // The names are applied in the SQL as well. For example, a view (A, B) over SELECT x, y
    // becomes WITH "vn$vc"("A", "B") AS (...) SELECT * FROM "vn$vc".
    q.sql = "WITH \"vn$vc\"(" + names + ") AS (" + q.sql + ") SELECT * FROM \"vn$vc\"";
    return q;
}

// Parses the comma-separated FROM list. Each item may be followed by a chain of ANSI joins, and
// each join's text is appended to the SQL of that chain's first FromItem. The right-hand tables
// still go into sc.tables, and the plan through addTableToScope, but their FromItems are dropped.
// The number of FromItems is therefore the number of comma-separated items.
void Translator::Impl::parseFrom(Scope &sc, std::vector<FromItem> &items)
{
    do {
        std::string sql;
        addTableToScope(sc, items, sql);
        // ANSI joins chain onto the last item.
        for (;;) {
            std::string kind;
            // Where NATURAL stood, so that a NATURAL followed by no join keyword reports 905 at
            // the token after it.
            const size_t naturalAt = p;
            const bool natural = acceptKw("NATURAL");
            // "INNER JOIN" consumes both tokens inside the condition: p += 2 is nonzero, so it
            // also counts as true.
            if (acceptKw("JOIN") || (isKw("INNER") && isKw("JOIN", 1) && (p += 2)))
                kind = " JOIN ";
            else if ((isKw("LEFT") || isKw("RIGHT") || isKw("FULL"))) {
                std::string k = t[p++].text;
                acceptKw("OUTER");
                expectKw("JOIN", 905);
                kind = " " + k + " JOIN ";
            } else if (isKw("CROSS") && isKw("JOIN", 1) && !natural) {
                p += 2;
                kind = " CROSS JOIN ";
            } else if (natural) {
                p = naturalAt + 1;
                fail(905);
            } else
                break;
            std::vector<FromItem> tmp;
            std::string right;
            // leftCount counts every table already in the scope, including those of earlier
            // comma-separated items. For a join, "left" therefore means everything added so far.
            size_t leftCount = sc.tables.size();
            addTableToScope(sc, tmp, right);
            // Example: in "a LEFT JOIN b" only b is outer; in "a RIGHT JOIN b" only a is; in "a
            // FULL JOIN b" both are. Inner and cross joins mark nothing.
            if (sc.plan && kind != " JOIN " && kind != " CROSS JOIN ") {
                // LEFT: the new table is optional; RIGHT: those before it; FULL: both.
                auto &src = sc.plan->sources;
                if (kind != " RIGHT JOIN ")
                    src.back().outer = true;
                if (kind != " LEFT JOIN ")
                    for (size_t i = 0; i < leftCount && i < src.size(); ++i)
                        src[i].outer = true;
            }
            std::string on;
            // The common columns are the new table's non-virtual columns that a bare name reaches
            // on the left. When there are none, no ON is written and the join becomes a cross
            // product.
            if (natural) {
                // The columns of the same name on both sides, in the new
                // table's order.
                std::vector<std::string> common;
                for (const ColDef &c : sc.tables.back().cols)
                    if (!c.virt && leftJoinColumn(sc, leftCount, c.name))
                        common.push_back(c.name);
                if (isKw("ON") || isKw("USING"))
                    fail(933);
                on = joinOnColumns(sc, leftCount, kind, common, naturalAt, true);
            } else if (acceptKw("ON")) {
                size_t at = p;
                on = " ON " + parseCondition(sc).sql;
                // The ON condition's terms join the plan's WHERE conditions; the planner does not
                // see them separately.
                if (sc.plan)
                    recordConditions(sc, at, p, sc.plan->where);
            }
            else if (acceptKw("USING")) {
                expectOp("(");
                const size_t at = p;
                std::vector<std::string> cols;
                do
                    cols.push_back(name());
                while (acceptOp(","));
                expectOp(")");
                on = joinOnColumns(sc, leftCount, kind, cols, at, false);
            } else if (kind != " CROSS JOIN ")
                fail(905);
            items.back().sql += kind + right + on;
        }
    } while (acceptOp(","));
}

// Returns the first table among the left ones whose column named col a bare name reaches, or null.
// A table that hid col through an earlier USING or NATURAL join is skipped, so the name goes to
// the table still exposing it.
STable *Translator::Impl::leftJoinColumn(Scope &sc, size_t leftCount, const std::string &col)
{
    // A join's column on the left is the one a name alone reaches there.
    for (size_t i = 0; i < leftCount && i < sc.tables.size(); ++i)
        if (!sc.tables[i].usingHidden.count(col))
            for (const ColDef &c : sc.tables[i].cols)
                if (c.name == col)
                    return &sc.tables[i];
    return nullptr;
}

// Writes the join condition for USING or NATURAL columns as explicit ON equalities. Each column
// must be reachable on the left, exist on the right table and be listed once; otherwise it fails
// with 904 at `at`. It also records which side a bare name then reaches, and the join's columns
// and kind, which expandAll reads to order SELECT *.
std::string Translator::Impl::joinOnColumns(Scope &sc, size_t leftCount, const std::string &kind,
                                            const std::vector<std::string> &cols, size_t at, bool natural)
{
    // The condition is written out rather than left to the engine's USING:
    // which of several left tables holds a column is the name lookup's.
    std::string on;
    STable &right = sc.tables.back();
    for (const std::string &col : cols) {
        STable *left = leftJoinColumn(sc, leftCount, col);
        const bool onRight =
            std::any_of(right.cols.begin(), right.cols.end(), [&](const ColDef &c) { return c.name == col; });
        if (!left || !onRight || std::count(cols.begin(), cols.end(), col) > 1)
            failAt(at, 904, {"\"" + col + "\""});
        // For example, "a JOIN b USING (id, k)" gives " ON a.id = b.id AND a.k = b.k", with each
        // side qualified by its alias.
        on += std::string(on.empty() ? " ON " : " AND ") + qualified(*left, col) + " = " + qualified(right, col);
        // Both sides remember that the column is a join column and whether it came from NATURAL.
        left->joinColumns[col] = right.joinColumns[col] = natural;
        if (sc.plan)
            recordUsing(sc, leftCount, col, at);
        // A name alone stands for the join's column: the left side's, the
        // right's for a RIGHT join, whichever there is for a FULL one.
        if (kind == " RIGHT JOIN ") {
            // After a RIGHT join the bare name reads the right table's column. After any other
            // join it reads the left one's; after a FULL join the left value is coalesced with the
            // right's, so rows missing on the left still show a value.
            left->usingHidden.insert(col);
        } else {
            right.usingHidden.insert(col);
            if (kind == " FULL JOIN ")
                left->usingCoalesce[col] = qualified(right, col);
        }
    }
    // joinedOn keeps the list's order; expandAll puts these columns first in that order.
    right.joinedOn = cols;
    right.joinKind = kind;
    return on;
}

// Adds the plan condition right.col = left.col for a USING or NATURAL column and marks col as read
// on both sources. The left table is the first among the left ones with a column so named;
// usingHidden is not consulted here. from and to are both `at`, an empty token range. The caller
// must ensure sc.plan exists.
void Translator::Impl::recordUsing(Scope &sc, size_t leftCount, const std::string &col, size_t at)
{
    int right = int(sc.tables.size()) - 1;
    for (size_t i = 0; i < leftCount; ++i)
        for (const ColDef &c : sc.tables[i].cols)
            if (c.name == col) {
                PlanCondition pc;
                pc.sources = {int(i), right};
                pc.keySource = right;
                pc.keyColumn = col;
                pc.op = "=";
                pc.otherSource = int(i);
                pc.otherColumn = col;
                pc.from = pc.to = at;
                sc.plan->where.push_back(pc);
                sc.plan->sources[size_t(right)].columns.insert(col);
                sc.plan->sources[i].columns.insert(col);
                return;
            }
}

// Translates one SELECT block at p into SQL and a plan block. FROM is found and parsed first, so
// that the select list, which is parsed afterwards, resolves names against the FROM items.
// Grouping sets are read before the select list for the same reason. The block then parses WHERE,
// START WITH/CONNECT BY, GROUP BY, HAVING and ORDER [SIBLINGS] BY. It checks the grouping rules,
// and assembles outer joins, the hierarchical walk, ROWNUM limits and nested aggregates into the
// final statement. State of the enclosing block is saved at entry and restored before returning.
Translation Translator::Impl::selectCore(Scope *parent)
{
    Translation out;
    auto blk = std::make_shared<PlanBlock>();
    blk->tokens = tokenCopy();
    out.plan = blk;
    // These one-shot requests from queryExpr apply to this block only. Each is taken and cleared
    // so that nested blocks do not inherit them.
    bool collectLobs = wantLobs;
    wantLobs = false;
    bool lockRowsHere = wantLockRows;
    wantLockRows = false;
    // An operand of a compound query leaves ORDER BY to compoundOrder, which orders the whole
    // compound.
    const bool orderedByCompound = setOperand;
    setOperand = false;
    bool cursorsHere = wantCursors;
    wantCursors = false;
    bool savedGrouping = groupingSeen, savedAnalytic = analyticSeen, savedRownum = rownumSeen;
    groupingSeen = analyticSeen = rownumSeen = false;
    // The enclosing query's place for analytic functions is not this one's.
    struct WindowsPlace {
        bool &allowed;
        const bool saved;
        ~WindowsPlace() { allowed = saved; }
    } windowsPlace{windowsAllowed, windowsAllowed};
    windowsAllowed = false;
    RefCollector *savedCollect = collect;
    int savedAggDepth = aggDepth, savedCollectDepth = collectDepth;
    auto *savedNestSink = nestSink;
    const bool savedInnerAggregate = innerAggregateSeen, savedHaving = havingNow;
    collect = nullptr;
    aggDepth = collectDepth = 0;
    nestSink = nullptr;
    innerAggregateSeen = havingNow = false;
    std::vector<NestedArg> nested;
    std::vector<bool> itemNested; // per select item: reads aggregates over the groups
    auto *savedSink = subSink;
    Hier *savedHier = hier;
    hier = nullptr;
    GroupingSets *savedGsets = gsets;
    bool savedGsetsActive = gsetsActive;
    gsets = nullptr;
    gsetsActive = false;
    // One select item (or HAVING) for the grouping check: its SQL, the column references and
    // aggregates seen in it, and its first token for error positions.
    struct ItemRefs {
        std::string sql;
        RefCollector refs;
        size_t at;
    };
    std::vector<ItemRefs> itemRefs;
    std::vector<std::string> lobRids;
    expectKw("SELECT", 928);
    bool distinct = acceptKw("DISTINCT") || acceptKw("UNIQUE");
    acceptKw("ALL");
    size_t itemsStart = p;
    size_t fromAt = findFrom(p);
    // With no FROM, p is moved to the end of the select list, or to the ")" that closes an
    // enclosing parenthesis, so error 923 points there.
    if (fromAt == size_t(-1)) {
        // Point at the end of the select list.
        int depth = 0;
        while (!atEnd()) {
            if (isOp("("))
                ++depth;
            if (isOp(")") && --depth < 0)
                break;
            ++p;
        }
        fail(923);
    }
    Scope sc;
    sc.parent = parent;
    sc.plan = blk.get();
    std::vector<FromItem> from;
    p = fromAt + 1;
    // Subqueries met while parsing FROM (for instance in ON) are recorded as filters; the select
    // list's go to scalars, and WHERE's back to filters.
    subSink = &blk->filters;
    parseFrom(sc, from);
    size_t fromEnd = p;
    static std::atomic<int> hierIds{0};
    Hier h;
    // h lives on this frame; hier and the hiers stack point at it until they are popped near the
    // end. h.single holds only for one base table, the case where every WHERE term filters the
    // walked rows.
    if (hierarchicalAhead(fromEnd)) {
        h.id = ++hierIds;
        for (const STable &tb : sc.tables)
            h.tables.insert(&tb);
        h.single = sc.tables.size() == 1 && sc.tables[0].base;
        h.nocycle = cat.version() >= 100000 && nocycleAhead(fromEnd);
        hier = &h;
        hiers.push_back(&h);
        blk->hierarchical = true;
    }
    // ROLLUP, CUBE and GROUPING SETS are read first: the select list
    // reads the grouping expressions as each set has them.
    GroupingSets gs;
    // Grouping sets are recognised only from catalog version 80100. groupingSetsAhead gives the
    // GROUP BY position, or 0; after parsing, p returns to the select list and groupEnd remembers
    // where GROUP BY ended.
    size_t groupBy = cat.version() >= 80100 ? groupingSetsAhead(itemsStart, fromEnd) : 0, groupEnd = 0;
    std::vector<std::pair<int, std::string>> gsKeys;
    if (groupBy) {
        p = groupBy;
        parseGroupingSets(sc, gs, gsKeys);
        groupEnd = p;
        gs.alias = "vn$gs" + std::to_string(++aliasCounter);
        gsets = &gs;
        gsetsActive = true;
    }
    p = itemsStart;
    subSink = &blk->scalars;
    windowsAllowed = true;
    std::vector<std::pair<std::string, Expr>> sel;
    std::string items;
    // Adds one result column: "sql AS name" in the item list, its type, and whether it is exactly
    // a stored column. An expression of unknown type is described as VARCHAR2(4000). A LOB item
    // records its result column index and queues its row id, which is emitted after all visible
    // columns.
    auto addItem = [&](const std::string &nm, Expr e) {
        if (!items.empty())
            items += ", ";
        items += e.sql + " AS " + quoteIdent(nm);
        ColumnInfo ci;
        ci.name = nm;
        ci.type = e.t.type;
        ci.size = e.t.size;
        ci.precision = e.t.precision;
        ci.scale = e.t.scale;
        ci.nullable = e.nullable;
        ci.charUsed = e.t.charUsed;
        ci.charLength = uint16_t(e.t.charLength);
        ci.national = e.t.national;
        if (!e.known) {
            ci.type = type::Varchar2;
            ci.size = 4000;
        }
        if (collectLobs && !e.lobTable.empty()) {
            Translation::LobSource ls;
            ls.column = out.columns.size();
            ls.table = e.lobTable;
            ls.columnName = e.lobColumn;
            ls.kind = e.lobKind;
            out.lobs.push_back(ls);
            lobRids.push_back(e.lobRid);
        }
        out.columns.push_back(ci);
        // An item counts as stored only when its SQL is exactly the stored column reference, so
        // t.c qualifies but t.c + 0 does not.
        const bool stored =
            e.known && e.origin == Expr::Origin::Stored && !e.storedRef.empty() && e.storedRef == e.sql;
        out.storedColumns.push_back(stored);
        out.typedColumns.push_back(e.known);
        out.storedSources.emplace_back(stored ? e.storedObj : 0, stored ? e.storedColumn : std::string());
        sel.emplace_back(nm, e);
    };
    // Every column of a row source; a view or subquery whose columns
    // repeat a name cannot be expanded (Oracle: ORA-00918).
    auto checkNames = [&](const STable &tb, size_t at) {
        if (!tb.base) {
            std::set<std::string> names;
            for (const ColDef &c : tb.cols)
                if (!names.insert(c.name).second)
                    failAt(at, 918);
        }
    };
    // One column of a * or t.* expansion. It is logged as a reference, coalesced with the right
    // side after a FULL join, and given the grouped value. It enters the grouping check with its
    // own SQL as its only reference, so a * in a grouped query fails unless every column is a
    // GROUP BY expression.
    auto addColumn = [&](const STable &tb, const ColDef &c, size_t at) {
        logRef(sc, &tb, c.name, at);
        Expr col = columnExpr(tb, c);
        if (auto other = tb.usingCoalesce.find(c.name); other != tb.usingCoalesce.end())
            col.sql = "coalesce(" + col.sql + ", " + other->second + ")";
        Expr ce = groupedValue(col, refMark());
        itemRefs.push_back({ce.sql, {{ce.sql}, false}, at});
        addItem(c.name, ce);
    };
    auto expand = [&](const STable &tb, size_t at) {
        checkNames(tb, at);
        for (const ColDef &c : tb.cols)
            addColumn(tb, c, at);
    };
    // Every column of the FROM; a join by USING or NATURAL gives its
    // columns once, first, then the other columns of its left side and of
    // the table it joins.
    auto expandAll = [&](size_t at) {
        struct Column {
            const STable *tb;
            const ColDef *c;
        };
        std::vector<Column> all;
        for (const STable &tb : sc.tables) {
            checkNames(tb, at);
            if (tb.joinedOn.empty()) {
                for (const ColDef &c : tb.cols)
                    all.push_back({&tb, &c});
                continue;
            }
            const auto on = [&](const std::string &n) {
                return std::find(tb.joinedOn.begin(), tb.joinedOn.end(), n) != tb.joinedOn.end();
            };
            const auto own = [&](const std::string &n) -> const ColDef * {
                for (const ColDef &c : tb.cols)
                    if (c.name == n)
                        return &c;
                return nullptr;
            };
            std::vector<Column> next;
            for (const std::string &n : tb.joinedOn) {
                if (tb.joinKind == " RIGHT JOIN ") {
                    next.push_back({&tb, own(n)});
                    continue;
                }
                // The join column comes from the first table already listed that still exposes the
                // name.
                for (const Column &x : all)
                    if (x.c->name == n && !x.tb->usingHidden.count(n)) {
                        next.push_back(x);
                        break;
                    }
            }
            for (const Column &x : all)
                if (!on(x.c->name))
                    next.push_back(x);
            for (const ColDef &c : tb.cols)
                if (!on(c.name))
                    next.push_back({&tb, &c});
            all.swap(next);
        }
        for (const Column &x : all)
            addColumn(*x.tb, *x.c, at);
    };
    do {
        if (isOp("*")) {
            size_t at = p++;
            expandAll(at);
            continue;
        }
        // "name.*" expands one FROM item found by name; an unknown name fails with 904.
        if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && isOp(".", 1) &&
            isOp("*", 2)) {
            const STable *tb = findTable(sc, cur().text);
            if (!tb)
                fail(904, {"\"" + cur().text + "\""});
            size_t at = p;
            p += 3;
            expand(*tb, at);
            continue;
        }
        size_t st = p;
        // CURSOR(...) is an item only where queryExpr allowed cursors, which is the top level or
        // inside another CURSOR expression.
        if (cursorsHere && isKw("CURSOR") && isOp("(", 1)) {
            Expr e = cursorItem(sc, out);
            std::string nm = exprName(st, p);
            if (acceptKw("AS"))
                nm = name();
            else if (isName())
                nm = name();
            addItem(nm, e);
            continue;
        }
        RefCollector rc;
        collect = &rc;
        nestSink = &nested;
        const size_t nestedBefore = nested.size();
        Expr e = parseExpr(sc);
        collect = nullptr;
        nestSink = nullptr;
        // * expansions push itemRefs without itemNested entries. Padding first keeps itemNested[i]
        // describing itemRefs[i].
        itemNested.resize(itemRefs.size());
        itemNested.push_back(nested.size() > nestedBefore);
        itemRefs.push_back({e.sql, rc, st});
        // A condition cannot be a select item. "(a = 1)" as a whole item fails with 907, and any
        // other boolean item with 923.
        if (e.isBool) {
            // A condition in parentheses ends where a value's ")" was due.
            int depth = 0;
            size_t close = st;
            for (; close < p; ++close) {
                depth += isOperator(t[close], "(") ? 1 : isOperator(t[close], ")") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            fail(isOperator(t[st], "(") && close + 1 == p ? 907 : 923);
        }
        // The default name is the expression's own name, or its text. For a name path such as t.c
        // it is the last token, c. Any other multi-token expression that is not a quoted column
        // reference or a ROWID uses its text. An alias, with or without AS, overrides all of
        // these.
        std::string nm = e.name.empty() ? exprName(st, p) : e.name;
        if (namePathOnly(st, p))
            nm = t[p - 1].text;
        else if (p - st > 1 && e.sql.rfind("\"", 0) != 0 && !e.isRowid)
            nm = exprName(st, p);
        if (acceptKw("AS"))
            nm = name();
        else if (isName())
            nm = name();
        addItem(nm, e);
    } while (acceptOp(","));
    windowsAllowed = false;
    // The select list must end exactly at the FROM found earlier; anything left between fails with
    // 923.
    if (p != fromAt)
        fail(923);
    for (size_t i = 0; i < lobRids.size(); ++i)
        items += ", " + lobRids[i] + " AS \"vn$lob" + std::to_string(i) + "\"";
    // For FOR UPDATE, each base table's row id is added as a trailing column "vn$lkN", where N is
    // its index in lockSources.
    if (lockRowsHere)
        for (const STable &tb : sc.tables)
            if (tb.base) {
                items += ", " + qualified(tb, "vn$rid") + " AS \"vn$lk" + std::to_string(out.lockSources.size()) + "\"";
                out.lockSources.push_back({tb.table, tb.objId});
            }
    // Parsing resumes after FROM. The select list, parsed out of order, has already been consumed.
    p = fromEnd;
    subSink = &blk->filters;
    // WHERE reads the raw row values, not those of each grouping set.
    gsetsActive = false;
    // A deque: a WHERE of a million terms grows by blocks instead of being
    // copied at each doubling, and its blocks go back to the heap that
    // SQLite's parse of the statement draws on next.
    std::deque<Conjunct> where;
    std::string limit;
    if (acceptKw("WHERE")) {
        size_t whereAt = p;
        // Parses AND-separated terms into out_. A ROWNUM comparison becomes a row limit instead of
        // a term. Each term records the one alias it marks with (+), and a term marking two
        // aliases fails with 1468.
        auto andChain = [&](std::deque<Conjunct> &out_) {
            do {
                // ROWNUM <= n / < n / = 1 become a row limit.
                if (rownumLimit(limit, &blk->stopkeyRows)) {
                    blk->stopkey = true;
                    continue;
                }
                std::set<std::string> marks;
                plus = &marks;
                size_t cs = p;
                Expr c = needBool(parseNot(sc));
                plus = nullptr;
                if (marks.size() > 1)
                    fail(1468);
                out_.push_back({std::move(c.sql), marks.empty() ? "" : *marks.begin(), cs, p});
            } while (acceptKw("AND"));
        };
        andChain(where);
        // OR binds looser than AND: the whole condition becomes one term.
        if (isKw("OR")) {
            auto joinAll = [](const std::deque<Conjunct> &v) {
                std::vector<std::string> terms;
                for (const Conjunct &c : v)
                    terms.push_back(c.sql);
                return "(" + joinBalanced(terms, "AND") + ")";
            };
            std::vector<std::string> alternatives{joinAll(where)};
            while (acceptKw("OR")) {
                std::deque<Conjunct> more;
                andChain(more);
                alternatives.push_back(joinAll(more));
            }
            where.assign(1, Conjunct{"(" + joinBalanced(alternatives, "OR") + ")", "", whereAt, p});
        }
        // The plan sees the whole WHERE range again, term by term. A hierarchical block records
        // even terms that read no source.
        recordConditions(sc, whereAt, p, blk->where, blk->hierarchical);
        for (const Conjunct &c : where)
            if (!c.outerAlias.empty())
                for (size_t i = 0; i < sc.tables.size() && i < blk->sources.size(); ++i)
                    if (sc.tables[i].sqlAlias == c.outerAlias)
                        blk->sources[i].outer = true;
    }
    std::string startSql, connectSql;
    // START WITH and CONNECT BY may come in either order. h.clause tells expression parsing which
    // clause is being read, and is set to Final after each clause.
    while (hier && (isKw("START") || isKw("CONNECT"))) {
        if (acceptKw("START")) {
            expectKw("WITH", 905);
            h.clause = Hier::Start;
            size_t at = p;
            startSql = parseCondition(sc).sql;
            recordConditions(sc, at, p, blk->startWith);
        } else {
            ++p;
            expectKw("BY", 905);
            if (h.nocycle)
                acceptKw("NOCYCLE");
            h.clause = Hier::Connect;
            size_t at = p;
            connectSql = parseCondition(sc).sql;
            recordConditions(sc, at, p, blk->connectBy);
            // ROWNUM inside a CONNECT BY that also has PRIOR keys fails with 3001, pointing at the
            // start of the condition.
            if (h.rownumInConnect && !h.priorKeys.empty()) {
                p = at;
                fail(3001);
            }
        }
        h.clause = Hier::Final;
    }
    std::string group, having, order;
    std::set<std::string> groupExprs;
    // With grouping sets, GROUP BY is rewritten as the set number followed by each expression's
    // per-set value. The raw expressions and the per-set values both count as grouping
    // expressions. rollup holds when ROLLUP appears and neither CUBE nor SETS does.
    if (groupBy && acceptKw("GROUP")) {
        p = groupEnd;
        group = gs.number();
        for (size_t i = 0; i < gs.exprs.size(); ++i) {
            groupExprs.insert(gs.exprs[i]);
            groupExprs.insert(gs.value(int(i)));
            group += ", " + gs.value(int(i));
        }
        blk->groupKeys = gsKeys;
        blk->groupingSets = true;
        blk->rollup = scanTokens(t, groupBy, groupEnd, [](const Token &k, int) {
                          return isKeyword(k, "CUBE") || isKeyword(k, "SETS");
                      }) == groupEnd &&
                      scanTokens(t, groupBy, groupEnd, [](const Token &k, int) { return isKeyword(k, "ROLLUP"); }) <
                          groupEnd;
    } else if (acceptKw("GROUP")) {
        expectKw("BY", 924);
        do {
            if (!group.empty())
                group += ", ";
            size_t at = p;
            std::string g = parseExpr(sc).sql;
            if (plainColumn(at, p)) {
                std::vector<int> src = sourcesRead(sc, at, p);
                // A plain column key records its source index, or -1; any other expression records
                // -1 and an empty name.
                blk->groupKeys.push_back({src.empty() ? -1 : src[0], t[p - 1].text});
            } else {
                blk->groupKeys.push_back({-1, ""});
            }
            groupExprs.insert(g);
            group += g;
        } while (acceptOp(","));
    }
    // Grouping-set values apply again for HAVING and ORDER BY.
    gsetsActive = groupBy != 0;
    size_t havingAt = p;
    RefCollector havingRefs;
    if (acceptKw("HAVING")) {
        collect = &havingRefs;
        havingNow = true;
        having = parseCondition(sc).sql;
        havingNow = false;
        collect = nullptr;
    }
    bool grouped = false;
    {
        // Oracle's grouping rules: outside aggregates only GROUP BY
        // expressions (or what is built from them) may appear.
        grouped = !group.empty() || !having.empty() || havingRefs.aggregate;
        for (const ItemRefs &it : itemRefs)
            grouped = grouped || it.refs.aggregate;
        // An aggregate of aggregates needs GROUP BY (978), and every other item must be a constant
        // (937). The inner aggregates may read only GROUP BY expressions (979). The items are then
        // cleared, so the general check below covers only HAVING.
        if (!nested.empty()) {
            // Beside aggregates over the groups only constants may stand:
            // the query gives one row, not one per group.
            if (group.empty()) {
                p = nested.front().at;
                fail(978);
            }
            for (size_t i = 0; i < itemNested.size(); ++i)
                if (!itemNested[i] && (itemRefs[i].refs.aggregate || !itemRefs[i].refs.refs.empty())) {
                    p = itemRefs[i].at;
                    fail(937);
                }
            for (const NestedArg &n : nested)
                for (const std::string &r : n.refs.refs)
                    if (!groupExprs.count(r)) {
                        p = n.at;
                        fail(979);
                    }
            itemRefs.clear();
        }
        // Each item must either be a GROUP BY expression or read only GROUP BY expressions. For
        // example, SELECT a, COUNT(*) FROM t fails with 937, and SELECT a, COUNT(*) FROM t GROUP
        // BY b fails with 979.
        if (grouped) {
            itemRefs.push_back({having, havingRefs, havingAt});
            for (const ItemRefs &it : itemRefs) {
                if (groupExprs.count(it.sql))
                    continue;
                for (const std::string &r : it.refs.refs)
                    if (!groupExprs.count(r)) {
                        p = it.at;
                        fail(group.empty() ? 937 : 979);
                    }
            }
        }
    }
    // ORDER SIBLINGS BY needs a hierarchical query and catalog version 90000 or later; otherwise
    // it fails with 924 at SIBLINGS. NULLs go first for DESC by default, as in orderItems.
    if (isKw("ORDER") && isKw("SIBLINGS", 1)) {
        if (!hier || cat.version() < 90000) {
            ++p;
            fail(924);
        }
        p += 2;
        expectKw("BY", 924);
        h.clause = Hier::Walk;
        do {
            Hier::Sibling sib;
            sib.sql = parseExpr(sc).sql;
            if (acceptKw("DESC"))
                sib.desc = true;
            else
                acceptKw("ASC");
            sib.nullsFirst = sib.desc;
            if (acceptKw("NULLS")) {
                if (acceptKw("FIRST"))
                    sib.nullsFirst = true;
                else {
                    expectKw("LAST", 905);
                    sib.nullsFirst = false;
                }
            }
            h.siblings.push_back(sib);
        } while (acceptOp(","));
        h.clause = Hier::Final;
    }
    // The ORDER BY is recorded for the plan from the same token range after its SQL is built.
    if (!orderedByCompound && isKw("ORDER") && isKw("BY", 1)) {
        p += 2;
        size_t orderAt = p;
        RefCollector orderRefs;
        collect = &orderRefs;
        windowsAllowed = true;
        order = orderItems(sc, &sel);
        windowsAllowed = false;
        collect = nullptr;
        recordOrder(sc, orderAt, p, *blk, sel);
        // ORDER BY of a grouped or DISTINCT query sees only what the
        // select list (or the grouping) has.
        std::set<std::string> selected;
        for (const ItemRefs &it : itemRefs)
            selected.insert(it.sql);
        for (const std::string &r : orderRefs.refs) {
            // A reference is allowed when it is a select item. Without DISTINCT or grouping, any
            // reference is allowed; with grouping, a GROUP BY expression is also allowed. For
            // example, SELECT DISTINCT a FROM t ORDER BY b fails with 1791.
            bool ok = selected.count(r) || (grouped && !distinct && groupExprs.count(r)) ||
                      (!grouped && !distinct);
            if (!ok) {
                p = orderAt;
                fail(distinct ? 1791 : 979);
            }
        }
    }
    // The walk reads its source with the joins done: conditions that
    // relate two of the FROM items (or outer-join one) belong to the
    // source, the others filter the walked rows.
    std::vector<bool> joinTerm(where.size(), false);
    // Only a walk over several FROM items splits WHERE into join terms and filters. A term with a
    // (+) mark or reading two or more sources goes to the walk's source.
    if (hier && !h.single)
        for (size_t i = 0; i < where.size(); ++i)
            joinTerm[i] = !where[i].outerAlias.empty() || sourcesRead(sc, where[i].from, where[i].to).size() > 1;
    auto sourceSql = [&](const std::string &sql) { return hier ? sourceNames(sql, h, sc) : sql; };
    // Assemble FROM with Oracle outer joins as LEFT JOINs.
    std::string fromSql, whereSql, joinSql;
    // Items marked with (+) are left out of the comma list and appended as LEFT JOINs, each with
    // its (+) terms as the ON condition. Outer items alone, with nothing to join to, fail with
    // 1417.
    std::set<std::string> outer;
    for (const Conjunct &c : where)
        if (!c.outerAlias.empty())
            outer.insert(c.outerAlias);
    for (const FromItem &f : from)
        if (!outer.count(f.alias))
            fromSql += (fromSql.empty() ? "" : ", ") + f.sql;
    for (const FromItem &f : from)
        if (outer.count(f.alias)) {
            std::vector<std::string> on;
            for (const Conjunct &c : where)
                if (c.outerAlias == f.alias)
                    on.push_back(sourceSql(c.sql));
            if (fromSql.empty())
                fail(1417);
            fromSql += " LEFT JOIN " + f.sql + " ON " + joinBalanced(on, "AND");
        }
    std::vector<std::string> joinTerms;
    std::vector<const std::string *> whereTerms; // named where they stand
    whereTerms.reserve(where.size());
    for (size_t i = 0; i < where.size(); ++i) {
        if (!where[i].outerAlias.empty())
            continue;
        if (joinTerm[i])
            joinTerms.push_back(sourceSql(where[i].sql));
        else
            whereTerms.push_back(&where[i].sql);
    }
    if (!joinTerms.empty())
        joinSql = joinBalanced(joinTerms, "AND");
    if (!whereTerms.empty())
        whereSql = joinBalanced(std::move(whereTerms), "AND");
    std::string with;
    bool walkOrder = false;
    // A hierarchical query needs CONNECT BY (3001). The walk's WITH replaces FROM, and rows
    // flagged by vn$cyc are dropped. With no ORDER BY, grouping or DISTINCT, rows come in walk
    // order (vn$seq).
    if (hier) {
        if (connectSql.empty())
            fail(3001);
        with = walkSql(h, sc, fromSql, joinSql, startSql, connectSql);
        fromSql = quoteIdent(h.walkCte()) + " AS " + quoteIdent(h.cur());
        whereSql = quoteIdent(h.cur()) + ".\"vn$cyc\" = 0" + (whereSql.empty() ? "" : " AND " + whereSql);
        walkOrder = order.empty() && !grouped && !groupingSeen && !distinct;
    }
    blk->distinct = distinct;
    blk->grouped = !group.empty();
    blk->aggregate = grouped && group.empty();
    blk->having = !having.empty();
    blk->analytic = analyticSeen;
    blk->ordered = !order.empty();
    blk->rownum = rownumSeen;
    if (hier) {
        hiers.pop_back();
        hier = savedHier;
    }
    gsets = savedGsets;
    gsetsActive = savedGsetsActive;
    subSink = savedSink;
    // groupingSeen is read before its restore, because the ROWNUM decision below needs this
    // block's value.
    bool grouping = groupingSeen;
    groupingSeen = savedGrouping;
    analyticSeen = savedAnalytic;
    rownumSeen = savedRownum;
    collect = savedCollect;
    aggDepth = savedAggDepth;
    collectDepth = savedCollectDepth;
    nestSink = savedNestSink;
    innerAggregateSeen = savedInnerAggregate;
    havingNow = savedHaving;
    // ROWNUM counts the rows that pass WHERE, before grouping, DISTINCT
    // and ORDER BY: the limit then applies to the source rows (in a
    // hierarchical query, to the walked rows in the walk's order).
    if (!limit.empty() && (grouping || distinct || !group.empty() || !order.empty())) {
        if (blk->hierarchical) {
            const std::string cur = quoteIdent(h.cur());
            fromSql = "(SELECT * FROM " + fromSql + " WHERE " + whereSql + " ORDER BY " + cur +
                      ".\"vn$seq\" LIMIT " + limit + ") AS " + cur;
        } else {
            if (from.size() != 1 || !outer.empty())
                fail(3001);
            const std::string &alias = from[0].alias;
            // OFFSET keeps SQLite from merging the rows' limit into the
            // outer query, where it would follow the outer ORDER BY.
            std::string inner = "SELECT * FROM " + from[0].sql + (whereSql.empty() ? "" : " WHERE " + whereSql) +
                                " LIMIT " + limit + " OFFSET 0";
            fromSql = "(" + inner + ") AS " + quoteIdent(alias);
        }
        whereSql.clear();
        limit.clear();
    }
    if (walkOrder)
        order = quoteIdent(h.cur()) + ".\"vn$seq\"";
    // Each source row is repeated once per grouping set by a cross join with numbered rows. For
    // example, three sets give VALUES (0), (1), (2) under column "g".
    if (groupBy) {
        // Every row once per grouping set.
        std::string numbers;
        for (size_t i = 0; i < gs.sets.size(); ++i)
            numbers += (i ? ", (" : "(") + std::to_string(i) + ")";
        fromSql += ", (SELECT column1 AS \"g\" FROM (VALUES " + numbers + ")) AS " + quoteIdent(gs.alias);
    }
    // For nested aggregates, the grouped query computes the inner aggregates as "vn$nest". The
    // outer query then aggregates over those rows with no WHERE, GROUP BY or HAVING, giving one
    // row.
    if (!nested.empty()) {
        std::string inner;
        for (const NestedArg &n : nested)
            inner += (inner.empty() ? "" : ", ") + n.sql;
        inner = "SELECT " + inner + " FROM " + fromSql;
        if (!whereSql.empty())
            inner += " WHERE " + whereSql;
        inner += " GROUP BY " + group;
        if (!having.empty())
            inner += " HAVING " + having;
        fromSql = "(" + inner + ") AS " + quoteIdent("vn$nest");
        whereSql.clear();
        group.clear();
        having.clear();
    }
    out.sql = with + std::string("SELECT ") + (distinct ? "DISTINCT " : "") + items + " FROM " + fromSql;
    if (!whereSql.empty())
        out.sql += " WHERE " + whereSql;
    if (!group.empty())
        out.sql += " GROUP BY " + group;
    if (!having.empty())
        out.sql += " HAVING " + having;
    if (!order.empty())
        out.sql += " ORDER BY " + order;
    if (!limit.empty())
        out.sql += " LIMIT " + limit;
    return out;
}

bool Translator::Impl::rownumLimit(std::string &limit, int64_t *rows)
{
    if (!(isKw("ROWNUM") && cur().kind == Token::Ident &&
          (isOp("<=", 1) || isOp("<", 1) || isOp("=", 1) || isOp(">", 1) || isOp(">=", 1)) &&
          (peek(2).kind == Token::Number || peek(2).kind == Token::Bind)))
        return false;
    std::string op = peek(1).text;
    const Token &v = peek(2);
    std::string n = v.kind == Token::Number ? std::to_string(Decimal::parse(v.text).ceil().toInt64())
                                            : "vn_int(" + bindSql(p + 2) + ")";
    if (rows && v.kind == Token::Number) {
        int64_t k = Decimal::parse(v.text).ceil().toInt64();
        *rows = op == "<=" ? k : op == "<" ? k - 1 : op == "=" ? (k == 1 ? 1 : 0) : 0;
    }
    p += 3;
    if (op == "<=")
        limit = n;
    else if (op == "<")
        limit = "(" + n + " - 1)";
    else if (op == "=")
        limit = "(CASE WHEN " + n + " = 1 THEN 1 ELSE 0 END)";
    else if (op == ">")
        limit = "(CASE WHEN " + n + " < 1 THEN -1 ELSE 0 END)";
    else
        limit = "(CASE WHEN " + n + " <= 1 THEN -1 ELSE 0 END)";
    return true;
}

// Translates an UPDATE or DELETE WHERE clause. Without ROWNUM at this level it is an ordinary
// condition. With ROWNUM, the terms must be joined by AND only and one of them must be a ROWNUM
// limit, or it fails with 3001. The result restricts vn$rid to the first `limit` rows of table,
// aliased "vn$t", that pass the other terms.
std::string Translator::Impl::dmlWhere(Scope &sc, const std::string &table)
{
    // ROWNUM at this level, before any RETURNING.
    size_t i = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
        return depth == 0 && (isKeyword(k, "ROWNUM") || isKeyword(k, "RETURNING") ||
                              isKeyword(k, "RETURN"));
    });
    bool rownum = isKeyword(tokenAt(t, i), "ROWNUM");
    if (!rownum)
        return parseCondition(sc).sql;
    std::string limit;
    std::vector<std::string> terms;
    do {
        if (rownumLimit(limit))
            continue;
        terms.push_back(needBool(parseNot(sc)).sql);
    } while (acceptKw("AND"));
    if (isKw("OR") || limit.empty())
        fail(3001);
    const std::string conds = terms.empty() ? std::string() : joinBalanced(terms, "AND");
    return "\"vn$t\".\"vn$rid\" IN (SELECT \"vn$t\".\"vn$rid\" FROM " + table + " AS \"vn$t\"" +
           (conds.empty() ? "" : " WHERE " + conds) + " LIMIT " + limit + ")";
}

// True when a set operator, DISTINCT, UNIQUE or GROUP appears at depth 0 from p. queryExpr then
// asks for neither LOB sources nor lock row ids.
bool Translator::Impl::distinctOrSetAhead() const
{
    size_t i = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
        return depth == 0 && k.kind == Token::Ident &&
               (k.text == "UNION" || k.text == "MINUS" || k.text == "INTERSECT" ||
                k.text == "DISTINCT" || k.text == "UNIQUE" || k.text == "GROUP");
    });
    return tokenAt(t, i).kind != Token::End;
}

// True only when FOR is followed directly by UPDATE at depth 0 from p.
bool Translator::Impl::forUpdateAhead() const
{
    size_t i = scanTokens(t, p, t.size(), [&](const Token &k, int depth) {
        return depth == 0 && k.kind == Token::Ident && k.text == "FOR";
    });
    return tokenAt(t, i).kind != Token::End && tokenAt(t, i + 1).kind == Token::Ident &&
           tokenAt(t, i + 1).text == "UPDATE";
}

// A parenthesised query is wrapped as SELECT * FROM (...) so it can stand as an operand; it is
// translated in the same parent scope.
Translation Translator::Impl::queryTerm(Scope *parent)
{
    if (isOp("(")) {
        ++p;
        Translation q = queryExpr(parent, false);
        expectOp(")");
        q.sql = "SELECT * FROM (" + q.sql + ")";
        return q;
    }
    return selectCore(parent);
}

// p is at CURSOR: p += 2 skips CURSOR and "(". cursorQuery lets the nested query accept CURSOR
// items of its own. Repeated column names fail with 3001 at the query's start. The cursor is
// recorded at the result column index that addItem gives this item next.
Expr Translator::Impl::cursorItem(Scope &sc, Translation &out)
{
    p += 2;
    if (!(isKw("SELECT") || isKw("WITH")))
        fail(928);
    size_t at = p;
    cursorQuery = true;
    Translation q = queryExpr(&sc, false);
    expectOp(")");
    std::set<std::string> seen;
    std::string args;
    for (const ColumnInfo &c : q.columns) {
        if (!seen.insert(c.name).second) {
            p = at;
            fail(3001); // rows are gathered by column name
        }
        args += (args.empty() ? "" : ", ") + std::string("\"vn$n\".") + quoteIdent(c.name);
    }
    out.cursors.push_back({out.columns.size(), q.columns, q.cursors});
    Expr e;
    e.sql = "(SELECT vn_cursor_rows(" + args + ") FROM (" + q.sql + ") AS \"vn$n\")";
    e.t.type = type::NestedCursor;
    e.t.size = 0;
    e.known = true;
    return e;
}

// The ORDER BY of a compound query, where each item must be a position or one of the first query's
// column names. Reserved words, qualified names, calls and non-integer or out-of-range positions
// fail with 1785; an unknown name fails with 904. Items are written as positions. For example,
// ORDER BY 2 DESC gives "2 DESC NULLS FIRST".
std::string Translator::Impl::compoundOrder(const Translation &q)
{
    std::string order;
    do {
        size_t position = 0;
        if (cur().kind == Token::Number) {
            const Decimal n = Decimal::parse(cur().text);
            if (!n.isInteger() || n.compare(Decimal::fromInt(1)) < 0 ||
                n.compare(Decimal::fromInt(int64_t(q.columns.size()))) > 0)
                fail(1785);
            position = size_t(n.toInt64());
            ++p;
        } else if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isOp(".", 1) && !isOp("(", 1) &&
                   !reserved().count(cur().text)) {
            // The names the first query gives its columns.
            for (size_t i = 0; i < q.columns.size() && !position; ++i)
                if (q.columns[i].name == cur().text)
                    position = i + 1;
            if (!position)
                fail(904, {"\"" + cur().text + "\""});
            ++p;
        } else {
            fail(1785);
        }
        const bool desc = acceptKw("DESC");
        if (!desc)
            acceptKw("ASC");
        bool nullsFirst = desc;
        if (acceptKw("NULLS")) {
            if (acceptKw("FIRST"))
                nullsFirst = true;
            else {
                expectKw("LAST", 905);
                nullsFirst = false;
            }
        }
        order += (order.empty() ? "" : ", ") + std::to_string(position) + (desc ? " DESC" : "") +
                 (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
    } while (acceptOp(","));
    return order;
}

// Translates a query expression at p: an optional WITH list, a first term, and any set operators
// with their column type rules. It then takes a compound ORDER BY and, at the top level only, FOR
// UPDATE. The WITH list is pushed on ctes for the duration, so FROM items can reach the CTEs, and
// popped before returning. topLevel also asks the first block for LOB sources and lock row ids.
Translation Translator::Impl::queryExpr(Scope *parent, bool topLevel)
{
    NestingLevel level;
    nest(level);
    const bool cursorList = topLevel || cursorQuery;
    cursorQuery = false;
    std::string with;
    bool pushed = false;
    if (acceptKw("WITH")) {
        ctes.emplace_back();
        pushed = true;
        do {
            CteDef d;
            d.name = name();
            std::vector<std::string> colNames;
            if (acceptOp("(")) {
                do {
                    colNames.push_back(name());
                } while (acceptOp(","));
                expectOp(")");
            }
            expectKw("AS", 905);
            expectOp("(");
            Translation q = queryExpr(parent, false);
            expectOp(")");
            // A CTE column takes its listed name when there is one, otherwise the query's name.
            // Only type, size, precision and scale are carried over.
            for (size_t i = 0; i < q.columns.size(); ++i) {
                ColDef c;
                c.name = i < colNames.size() ? colNames[i] : q.columns[i].name;
                c.t.type = q.columns[i].type;
                c.t.size = q.columns[i].size;
                c.t.precision = q.columns[i].precision;
                c.t.scale = q.columns[i].scale;
                d.cols.push_back(c);
            }
            std::string cols;
            for (const ColDef &c : d.cols)
                cols += (cols.empty() ? "" : ", ") + quoteIdent(c.name);
            with += (with.empty() ? "WITH " : ", ") + quoteIdent(d.name) + "(" + cols + ") AS (" + q.sql + ")";
            d.plan = q.plan;
            ctes.back().push_back(d);
        } while (acceptOp(","));
        with += " ";
    }
    // LOB and lock requests go to the first block only, and only when no DISTINCT, set operator or
    // GROUP lies ahead.
    if (topLevel && !distinctOrSetAhead())
        wantLobs = true;
    if (topLevel && !distinctOrSetAhead())
        wantLockRows = forUpdateAhead();
    wantCursors = cursorList;
    Translation out = queryTerm(parent);
    wantLobs = false;
    wantCursors = false;
    // A hierarchical query brings its own WITH clause, which a compound
    // SELECT takes only inside a subquery.
    auto operand = [](const std::string &sql) {
        return sql.rfind("WITH", 0) == 0 ? "SELECT * FROM (" + sql + ")" : sql;
    };
    // Set operators are applied left to right: out holds everything so far, and r is the next
    // term. MINUS is written as EXCEPT. EXCEPT is accepted as written.
    while (isKw("UNION") || isKw("MINUS") || isKw("INTERSECT") || isKw("EXCEPT")) {
        std::string op = t[p++].text;
        if (op == "UNION" && acceptKw("ALL"))
            op = "UNION ALL";
        if (op == "MINUS")
            op = "EXCEPT";
        setOperand = true;
        Translation r = queryTerm(parent);
        setOperand = false;
        if (r.columns.size() != out.columns.size())
            fail(1789);
        // Example: NUMBER on the left and BINARY_DOUBLE on the right gives toRank 3 and convertOut
        // true. Only the left side is converted.
        std::vector<int> toRank(r.columns.size(), 0);
        bool convertOut = false, convertR = false;
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const int a = setNumericRank(out.columns[i]), b = setNumericRank(r.columns[i]);
            if (!a || !b || a == b)
                continue;
            toRank[i] = std::max(a, b);
            convertOut = convertOut || a < b;
            convertR = convertR || b < a;
        }
        // Group and NULL rules apply only where both sides' types are known. A NULL text column on
        // the left takes the right side's number, date or interval type, keeping its own name and
        // nullability.
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const bool typed = i < out.typedColumns.size() && out.typedColumns[i] && i < r.typedColumns.size() &&
                               r.typedColumns[i];
            if (typed && !sameSetGroup(out.columns[i], r.columns[i]))
                fail(1790);
            // NULL is text only beside text: a number, date or interval on
            // the other side gives the column its type.
            if (typed && setOperandGroup(out.columns[i]) == 0 && isCharacter(out.columns[i].type) &&
                setOperandGroup(r.columns[i]) != 0 && !isCharacter(r.columns[i].type)) {
                const bool nullable = out.columns[i].nullable;
                const std::string name = out.columns[i].name;
                out.columns[i] = r.columns[i];
                out.columns[i].name = name;
                out.columns[i].nullable = nullable;
            }
            widenCharacter(out.columns[i], r.columns[i]);
            out.columns[i].nullable = out.columns[i].nullable || r.columns[i].nullable;
        }
        // outCols keeps the left side's ranks from before the loop below raises them.
        // convertedSetOperand needs those ranks to see which columns to convert.
        const std::vector<ColumnInfo> outCols = out.columns;
        for (size_t i = 0; i < r.columns.size(); ++i)
            if (toRank[i] && setNumericRank(r.columns[i]) == toRank[i]) {
                const std::string name = out.columns[i].name;
                const bool nullable = out.columns[i].nullable;
                out.columns[i] = r.columns[i];
                out.columns[i].name = name;
                out.columns[i].nullable = nullable;
            }
        out.sql = (convertOut ? convertedSetOperand(out.sql, outCols, toRank) : operand(out.sql)) + " " + op + " " +
                  (convertR ? convertedSetOperand(r.sql, r.columns, toRank) : operand(r.sql));
        // A row of either side is typed by the first side's columns.
        out.storedColumns.clear();
        out.storedSources.clear();
        for (size_t i = 0; i < out.typedColumns.size(); ++i)
            out.typedColumns[i] = out.typedColumns[i] && i < r.typedColumns.size() && r.typedColumns[i];
        // Chains nest to the left. For example, a UNION b MINUS c gives Minus(Union(a, b), c).
        auto node = std::make_shared<PlanBlock>();
        node->kind = op == "UNION ALL" ? PlanBlock::UnionAll
                     : op == "UNION"   ? PlanBlock::Union
                     : op == "EXCEPT"  ? PlanBlock::Minus
                                       : PlanBlock::Intersect;
        node->branches = {out.plan, r.plan};
        node->tokens = tokenCopy();
        out.plan = node;
    }
    // ORDER BY after a compound belongs to the whole compound, since selectCore left it unparsed
    // for its operands.
    if (out.plan && out.plan->kind != PlanBlock::Select && isKw("ORDER") && isKw("BY", 1)) {
        p += 2;
        out.sql += " ORDER BY " + compoundOrder(out);
        out.plan->ordered = true;
    }
    if (topLevel && acceptKw("FOR")) {
        expectKw("UPDATE", 905);
        out.forUpdate = true;
        if (out.plan)
            out.plan->forUpdate = true;
        if (acceptKw("OF")) {
            do {
                name();
                if (acceptOp("."))
                    name();
            } while (acceptOp(","));
        }
        if (acceptKw("NOWAIT"))
            out.nowait = true;
        else if (acceptKw("WAIT")) {
            if (cur().kind != Token::Number)
                fail(936);
            // WAIT takes a number of seconds; anything else fails with 936.
            out.waitSeconds = int(Decimal::parse(t[p++].text).toInt64());
        } else if (acceptKw("SKIP")) {
            expectKw("LOCKED", 905);
            out.skipLocked = true;
        }
    }
    // SQLite takes one WITH clause. When the query starts with a walk's "WITH RECURSIVE ", the CTE
    // list is merged into it: "WITH " and the trailing space are cut from `with`, and "WITH
    // RECURSIVE " from the query. For example, "WITH a AS (...) " and "WITH RECURSIVE w AS (...)
    // SELECT" give "WITH RECURSIVE a AS (...), w AS (...) SELECT".
    if (!with.empty() && out.sql.rfind("WITH RECURSIVE ", 0) == 0)
        out.sql = "WITH RECURSIVE " + with.substr(5, with.size() - 6) + ", " + out.sql.substr(15);
    else
        out.sql = with + out.sql;
    if (pushed)
        ctes.pop_back();
    return out;
}

} // namespace vnsim
