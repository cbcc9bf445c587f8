// The cost-based planner behind EXPLAIN PLAN (see planner.h).
//
// Costs follow Oracle's I/O model: a full scan reads the table's blocks with
// multiblock reads, an index scan descends the tree, reads the leaf blocks
// its selectivity covers and visits the table as often as the clustering
// factor says. Figures come from the statistics ANALYZE and DBMS_STATS
// gathered. A table without them is sampled, as Oracle's dynamic sampling
// does: its rows below the high-water mark, and from its first rows the
// distinct values, lengths and index order of its columns; conditions
// nothing can estimate take Oracle's default selectivities.
#include "engine/plan/planner.h"
#include "engine/catalog/indexing.h"
#include "engine/instance/instance.h"
#include "engine/types/numtext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace vnsim {

namespace {

// db_file_multiblock_read_count 8 as the I/O model weighs it, and the bytes
// of rows an 8 KB block holds with PCTFREE 10.
const double kMultiblock = 6.59;
const double kBlockBytes = 7372;
// A row of 100 bytes where nothing tells; 1 % of the rows for an equality,
// 5 % for a range or any other condition that cannot be estimated.
const double kDefaultRowLen = 100;
const double kEqualitySel = 0.01, kRangeSel = 0.05, kOtherSel = 0.05, kBetweenSel = 0.0025;
// Rows a sample reads, and index entries a branch block points to.
const int kSampleRows = 2000;
const double kFanout = 250;

double number(const std::string &s, double dflt)
{
    return s.empty() ? dflt : parseDouble(s).value_or(0);
}

struct Column {
    uint16_t type = type::Varchar2;
    double size = 0;
    int precision = 0;
    bool nullable = true;
    bool stats = false; // gathered, or sampled
    double ndv = 0, nulls = 0, avgLen = 0;
    double width() const
    {
        if (stats && avgLen > 0)
            return avgLen;
        switch (type) {
        case type::Number:
            return precision > 0 ? std::ceil(precision / 2.0) + 1 : 22;
        case type::Date:
            return 7;
        case type::Timestamp:
        case type::TimestampTz:
        case type::TimestampLtz:
            return 11;
        case type::Clob:
        case type::Blob:
        case type::BFile:
            return 40; // the locator kept in the row
        default:
            return std::max(1.0, size);
        }
    }
};

struct Index {
    std::string owner, name;
    bool unique = false, analyzed = false, notNullKey = false;
    std::vector<std::string> keys;  // column names (the hidden column of an expression key)
    std::vector<std::string> exprs; // Oracle's text of expression keys, "" for columns
    std::vector<std::string> keySql; // the keys as SQLite computes them
    double levels = 0, leaf = 0, distinct = 0, clustering = 0;
};

struct Table {
    bool found = false, analyzed = false;
    std::string owner, name;
    double rows = 0, blocks = 1;
    std::map<std::string, Column> cols;
    std::vector<ColDef> defs;
    std::vector<Index> indexes;

    double width(const std::set<std::string> &read) const
    {
        double w = 0;
        for (const std::string &c : read) {
            auto it = cols.find(c);
            if (it != cols.end())
                w += it->second.width();
        }
        return w;
    }
    double equalitySel(const std::string &col) const
    {
        double one = 1.0 / std::max(1.0, rows);
        for (const Index &ix : indexes)
            if (ix.unique && ix.keys.size() == 1 && ix.keys[0] == col && ix.exprs[0].empty())
                return one;
        auto it = cols.find(col);
        if (it != cols.end() && it->second.stats && it->second.ndv > 0)
            return 1.0 / it->second.ndv;
        return std::max(kEqualitySel, one);
    }
    double distinct(const std::string &col) const { return std::max(1.0, std::round(1.0 / equalitySel(col))); }
};

class Catalogue {
public:
    explicit Catalogue(sqlite3 *db) : db_(db) {}

    Table &table(const std::string &owner, const std::string &name)
    {
        std::string key = owner + "." + name;
        auto it = cache_.find(key);
        if (it != cache_.end())
            return it->second;
        Table &t = cache_[key];
        t.owner = owner;
        t.name = name;
        Db d(db_);
        auto o = d.rows("SELECT json_extract(attrs, '$.num_rows'), json_extract(attrs, '$.blocks') FROM "
                        "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'",
                        {owner, name});
        if (o.empty())
            return t;
        t.found = true;
        if (!o[0][0].empty()) {
            t.analyzed = true;
            t.rows = number(o[0][0], 0);
            t.blocks = std::max(1.0, number(o[0][1], 1));
        } else {
            // What lies below the high-water mark: the rows ever stored.
            std::vector<std::vector<std::string>> r;
            try {
                r = d.rows("SELECT max(\"vn$rid\") FROM " + quoteIdent(storeName(owner, name)));
            } catch (const OraError &) {
            }
            t.rows = r.empty() ? 0 : number(r[0][0], 0);
            t.blocks = std::max(1.0, std::ceil(t.rows * kDefaultRowLen / kBlockBytes));
        }
        for (auto &c : d.rows("SELECT name, type, size, prec, nullable FROM \"vn$columns\" WHERE owner = ?1 AND "
                              "table_name = ?2 ORDER BY column_id",
                              {owner, name})) {
            Column col;
            col.type = uint16_t(std::atoi(c[1].c_str()));
            col.size = number(c[2], 0);
            col.precision = std::atoi(c[3].c_str());
            col.nullable = c[4] != "0";
            t.cols[c[0]] = col;
            ColDef def;
            def.name = c[0];
            t.defs.push_back(def);
        }
        for (auto &c : d.rows("SELECT column_name, num_distinct, num_nulls, avg_col_len FROM \"vn$colstats\" "
                              "WHERE owner = ?1 AND table_name = ?2",
                              {owner, name})) {
            Column &col = t.cols[c[0]];
            col.stats = true;
            col.ndv = number(c[1], 0);
            col.nulls = number(c[2], 0);
            col.avgLen = number(c[3], 0);
        }
        for (auto &r : d.rows("SELECT o.object_id, o.owner, o.name, json_extract(o.attrs, '$.blevel'), "
                              "json_extract(o.attrs, '$.leaf_blocks'), json_extract(o.attrs, '$.distinct_keys'), "
                              "json_extract(o.attrs, '$.clustering_factor'), coalesce(json_extract(o.attrs, "
                              "'$.visibility'), 'VISIBLE'), EXISTS (SELECT 1 FROM sqlite_master m WHERE m.type = "
                              "'index' AND m.name = vn_store_name(o.owner, o.name) AND m.sql LIKE 'CREATE UNIQUE%') "
                              "FROM \"vn$objects\" o WHERE o.type = 'INDEX' AND " + indexTableOwnerSql("o") + " = ?1 AND o.table_name = ?2 "
                              "ORDER BY o.name",
                              {owner, name})) {
            // Invisible indexes exist for DML only.
            if (r[7] != "VISIBLE")
                continue;
            Index ix;
            ix.owner = r[1];
            ix.name = r[2];
            ix.unique = r[8] == "1";
            for (auto &k : d.rows("SELECT x.name, e.column_name, e.expr, e.key_sql FROM pragma_index_xinfo(?1) x "
                                  "LEFT JOIN \"vn$idxexprs\" e ON e.object_id = ?2 AND e.position = x.seqno + 1 "
                                  "WHERE x.key = 1 ORDER BY x.seqno",
                                  {storeName(ix.owner, ix.name), r[0]})) {
                ix.keys.push_back(k[1].empty() ? k[0] : k[1]);
                ix.exprs.push_back(k[2]);
                ix.keySql.push_back(k[3].empty() ? quoteIdent(k[0]) : k[3]);
                auto col = t.cols.find(k[0]);
                ix.notNullKey = ix.notNullKey || (k[2].empty() && col != t.cols.end() && !col->second.nullable);
            }
            if (ix.keys.empty())
                continue;
            if (!r[3].empty()) {
                ix.analyzed = true;
                ix.levels = number(r[3], 0);
                ix.leaf = std::max(1.0, number(r[4], 1));
                ix.distinct = std::max(1.0, number(r[5], 1));
                ix.clustering = std::max(1.0, number(r[6], 1));
            }
            t.indexes.push_back(ix);
        }
        if (!t.analyzed)
            sample(t);
        return t;
    }

private:
    // The figures of a table without statistics, from its first rows.
    void sample(Table &t)
    {
        Db d(db_);
        const std::string from = "(SELECT * FROM " + quoteIdent(storeName(t.owner, t.name)) + " LIMIT " +
                                 std::to_string(kSampleRows) + ")";
        std::vector<std::string> names;
        std::string list = "count(*)";
        for (const auto &[name, col] : t.cols) {
            (void)col;
            names.push_back(name);
            list += ", count(DISTINCT " + quoteIdent(name) + "), count(" + quoteIdent(name) + "), avg(length(" +
                    quoteIdent(name) + "))";
        }
        std::vector<std::vector<std::string>> r;
        try {
            r = d.rows("SELECT " + list + " FROM " + from);
        } catch (const OraError &) {
            return;
        }
        if (r.empty())
            return;
        const double n = number(r[0][0], 0);
        const bool whole = n >= t.rows;
        if (whole)
            t.rows = n;
        double rowLen = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            Column &c = t.cols[names[i]];
            double distinct = number(r[0][1 + 3 * i], 0), nonNull = number(r[0][2 + 3 * i], 0);
            c.avgLen = nonNull > 0 ? number(r[0][3 + 3 * i], 0) + 1 : 1;
            rowLen += c.avgLen;
            if (n <= 0)
                continue;
            c.stats = true;
            c.nulls = (n - nonNull) / n * t.rows;
            // Nearly all distinct in the sample: a key-like column that grows
            // with the table; otherwise the sample has seen the values.
            c.ndv = whole || distinct < 0.9 * nonNull ? distinct : distinct / n * t.rows;
            c.ndv = std::max(1.0, c.ndv);
        }
        if (rowLen > 0)
            t.blocks = std::max(1.0, std::ceil(t.rows * (rowLen + 3) / kBlockBytes));
        const double perBlock = std::max(1.0, std::floor(t.rows / t.blocks));
        for (Index &ix : t.indexes) {
            if (ix.analyzed)
                continue;
            double keyLen = 10, distinct = 1;
            for (const std::string &k : ix.keys) {
                auto it = t.cols.find(k);
                keyLen += it != t.cols.end() ? it->second.avgLen : 10;
                distinct *= it != t.cols.end() && it->second.stats ? it->second.ndv : 100;
            }
            ix.leaf = std::max(1.0, std::ceil(t.rows * keyLen / kBlockBytes));
            ix.levels = ix.leaf <= 1 ? 0 : std::ceil(std::log(ix.leaf) / std::log(kFanout));
            // An expression's values are not a column's: count them.
            if (std::any_of(ix.exprs.begin(), ix.exprs.end(), [](const std::string &e) { return !e.empty(); })) {
                std::string keys;
                for (const std::string &k : ix.keySql)
                    keys += (keys.empty() ? "" : ", ") + k;
                try {
                    auto r = d.rows("SELECT count(*) FROM (SELECT DISTINCT " + keys + " FROM " + from + ")");
                    const double seen = r.empty() ? 0 : number(r[0][0], 0);
                    distinct = whole || seen < 0.9 * n ? seen : seen / std::max(1.0, n) * t.rows;
                } catch (const OraError &) {
                }
            }
            ix.distinct = std::max(1.0, std::min(ix.unique ? t.rows : distinct, t.rows));
            // The clustering factor: how often the table block changes while
            // the sample is read in key order.
            std::string order;
            for (size_t k = 0; k < ix.keySql.size(); ++k)
                order += ix.keySql[k] + ", ";
            std::vector<std::vector<std::string>> cf;
            try {
                cf = d.rows("SELECT count(*) FROM (SELECT b, lag(b) OVER (ORDER BY " + order +
                            "\"vn$rid\") AS pb FROM (SELECT *, (\"vn$rid\" - 1) / " +
                            std::to_string(int64_t(perBlock)) + " AS b FROM " + quoteIdent(storeName(t.owner, t.name)) +
                            " LIMIT " + std::to_string(kSampleRows) + ")) WHERE pb IS NULL OR pb <> b");
            } catch (const OraError &) {
            }
            double changes = cf.empty() ? n : number(cf[0][0], n);
            ix.clustering = std::max(1.0, n > 0 ? std::round(changes / n * t.rows) : 1);
        }
    }

public:

private:
    sqlite3 *db_;
    std::map<std::string, Table> cache_;
};

struct Node {
    std::string op, options, owner, object, objType, alias, qblock;
    int instance = 0, search = 0;
    bool analyzed = false, costed = true;
    double cost = 0, card = 1, bytes = 0;
    std::string access, filter;
    std::vector<Node> kids;
};

double ceilCost(double c)
{
    return std::ceil(c - 1e-9);
}

double fullScanCost(double blocks)
{
    return ceilCost(blocks / kMultiblock) + 1;
}

// A sort of that many bytes: in memory for a small one, passes over the
// disk for a large one.
double sortCost(double bytes)
{
    return 1 + std::floor(bytes / (2 * 1048576.0));
}

std::string joinText(const std::string &a, const std::string &b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + " AND " + b;
}

Node unary(const std::string &op, const std::string &options, Node child)
{
    Node n;
    n.op = op;
    n.options = options;
    n.cost = child.cost;
    n.card = child.card;
    n.bytes = child.bytes;
    n.qblock = child.qblock;
    n.kids.push_back(std::move(child));
    return n;
}

class Planner {
public:
    Planner(sqlite3 *db, int version) : cat_(db), v_(version) {}

    // A query block: its node and the plans of its select list's subqueries,
    // which Oracle shows before the block's own steps.
    struct Planned {
        Node node;
        std::vector<Node> scalars;
    };

    Planned block(const PlanBlock &b, bool parentStopkey)
    {
        if (b.kind != PlanBlock::Select)
            return setOperation(b);
        Planned out;
        const std::string qb = "SEL$" + std::to_string(++selects_);
        for (const auto &s : b.scalars)
            if (s)
                appendTop(*s, false, out.scalars);
        bool sortedRows = false;
        Node n;
        if (const auto *order = servableOrder(b)) {
            Access a = accessPath(b, 0, {}, qb, order);
            n = std::move(a.node);
            sortedRows = a.ordered;
        } else {
            n = b.hierarchical ? walk(b, qb) : joins(b, qb, -1);
        }
        n = withFilters(b, std::move(n), qb);
        if (b.stopkey) {
            n = unary("COUNT", "STOPKEY", std::move(n));
            if (b.stopkeyRows >= 0)
                n.card = std::min(n.card, std::max(1.0, double(b.stopkeyRows)));
        } else if (b.rownum) {
            n = unary("COUNT", "", std::move(n));
        }
        if (b.analytic) {
            n = unary("WINDOW", "SORT", std::move(n));
            n.cost += sortCost(n.bytes);
        }
        // From 10.2 grouping and DISTINCT hash unless the rows must come sorted.
        const bool hashing = v_ >= 100200 && !b.ordered && !b.groupingSets;
        if (b.grouped) {
            double groups = 1;
            for (const auto &[src, col] : b.groupKeys)
                groups *= src >= 0 && size_t(src) < b.sources.size() && !b.sources[size_t(src)].view
                              ? cat_.table(b.sources[size_t(src)].owner, b.sources[size_t(src)].name).distinct(col)
                              : std::max(1.0, n.card / 10);
            double in = n.bytes;
            n = unary(hashing ? "HASH" : "SORT", b.rollup ? "GROUP BY ROLLUP" : "GROUP BY", std::move(n));
            n.card = std::max(1.0, std::min(n.card, groups));
            n.bytes = in / std::max(1.0, n.kids[0].card) * n.card;
            n.cost += sortCost(in);
            if (b.having) {
                n = unary("FILTER", "", std::move(n));
                n.card = std::max(1.0, std::round(n.card * kOtherSel));
            }
        } else if (b.aggregate) {
            double width = n.card > 0 ? n.bytes / n.card : 0;
            n = unary("SORT", "AGGREGATE", std::move(n));
            n.card = 1;
            n.bytes = width;
        }
        if (b.distinct) {
            n = unary(hashing ? "HASH" : "SORT", "UNIQUE", std::move(n));
            n.cost += sortCost(n.bytes);
        } else if (b.ordered && !b.grouped && !sortedRows) {
            n = unary("SORT", parentStopkey ? "ORDER BY STOPKEY" : "ORDER BY", std::move(n));
            n.cost += sortCost(n.bytes);
        }
        if (b.forUpdate)
            n = unary("FOR UPDATE", "", std::move(n));
        n.qblock = qb;
        out.node = std::move(n);
        return out;
    }

    // A block as the children of a step above it (a view, a filter, the
    // statement): its select-list subqueries first, then its own steps.
    // Returns the block's own node's cost.
    double appendTop(const PlanBlock &b, bool parentStopkey, std::vector<Node> &kids)
    {
        Planned p = block(b, parentStopkey);
        kids.insert(kids.end(), p.scalars.begin(), p.scalars.end());
        double cost = p.node.cost;
        kids.push_back(std::move(p.node));
        return cost;
    }

    // UPDATE and DELETE: the rows to change, found as a one-table query.
    Node changedRows(const PlanBlock &b, const std::string &qb)
    {
        Node n = joins(b, qb, -1);
        return withFilters(b, std::move(n), qb);
    }

    // MERGE: the source joined to the target, which is optional.
    Node mergeJoin(const PlanBlock &b, const std::string &qb) { return joins(b, qb, 0); }

    int selects() const { return selects_; }

private:
    Planned setOperation(const PlanBlock &b)
    {
        Planned out;
        std::vector<Node> kids;
        for (const auto &br : b.branches)
            if (br)
                appendTop(*br, false, kids);
        Node n;
        double cost = 0, card = 0, bytes = 0;
        for (const Node &k : kids) {
            cost += k.cost;
            card += k.card;
            bytes += k.bytes;
        }
        auto sorted = [&](Node k) {
            Node s = unary("SORT", "UNIQUE", std::move(k));
            s.cost += sortCost(s.bytes);
            return s;
        };
        switch (b.kind) {
        case PlanBlock::UnionAll:
        case PlanBlock::Union:
            n.op = "UNION-ALL";
            n.kids = std::move(kids);
            n.cost = cost;
            n.card = card;
            n.bytes = bytes;
            if (b.kind == PlanBlock::Union) {
                n = sorted(std::move(n));
            }
            break;
        case PlanBlock::Minus:
        case PlanBlock::Intersect:
            n.op = b.kind == PlanBlock::Minus ? "MINUS" : "INTERSECTION";
            for (Node &k : kids)
                n.kids.push_back(sorted(std::move(k)));
            n.cost = 0;
            for (const Node &k : n.kids)
                n.cost += k.cost;
            n.card = n.kids.empty() ? 1 : n.kids[0].card;
            n.bytes = n.kids.empty() ? 0 : n.kids[0].bytes;
            if (b.kind == PlanBlock::Intersect)
                for (const Node &k : n.kids)
                    n.card = std::min(n.card, k.card);
            break;
        case PlanBlock::Select:
            break;
        }
        if (b.forUpdate)
            n = unary("FOR UPDATE", "", std::move(n));
        n.qblock = "SET$" + std::to_string(++sets_);
        out.node = std::move(n);
        return out;
    }

    // ---- conditions

    struct Pred {
        const PlanCondition *cond = nullptr; // nullptr: a join key of a nested loop
        std::string column, expr, op, text;
        int inCount = 0;
        bool prefix = false;
        double sel = 1;
    };

    std::string text(const PlanBlock &b, const PlanCondition &c) const
    {
        return b.tokens && c.to > c.from ? predicateText(*b.tokens, c.from, c.to) : std::string();
    }

    double selectivity(const Table *t, const PlanCondition &c) const
    {
        if (c.subquery || c.keySource < 0)
            return kOtherSel;
        const bool col = t && !c.keyColumn.empty() && c.keyColumn != "ROWID";
        double eq = col ? t->equalitySel(c.keyColumn) : kEqualitySel;
        if (c.op == "=")
            return c.keyColumn == "ROWID" && t ? 1.0 / std::max(1.0, t->rows) : eq;
        if (c.op == "<>")
            return 1 - eq;
        if (c.op == "IN")
            return std::min(1.0, std::max(1, c.inCount) * eq);
        if (c.op == "BETWEEN")
            return kBetweenSel;
        if (c.op == "IS NULL") {
            if (col) {
                auto it = t->cols.find(c.keyColumn);
                if (it != t->cols.end() && it->second.stats)
                    return it->second.nulls / std::max(1.0, t->rows);
                if (it != t->cols.end() && !it->second.nullable)
                    return 0;
            }
            return kEqualitySel;
        }
        return kRangeSel;
    }

    // The conditions on source i alone.
    std::vector<Pred> predicates(const PlanBlock &b, size_t i, const Table *t)
    {
        std::vector<Pred> out;
        for (const PlanCondition &c : b.where) {
            if (c.sources.size() != 1 || size_t(c.sources[0]) != i || c.otherSource >= 0)
                continue;
            Pred p;
            p.cond = &c;
            p.text = text(b, c);
            p.sel = selectivity(t, c);
            if (!c.subquery && c.keySource == int(i)) {
                p.op = c.op;
                p.column = c.keyColumn;
                p.inCount = c.inCount;
                p.prefix = c.prefixLike;
                if (c.keyColumn.empty() && t && b.tokens) {
                    TableDef def;
                    def.name = b.sources[i].alias;
                    def.cols = t->defs;
                    try {
                        p.expr = normaliseIndexExpression(*b.tokens, c.keyFrom, c.keyTo, def, {});
                    } catch (const OraError &) {
                    }
                    // An index on the expression knows how many values it takes.
                    for (const Index &ix : t->indexes)
                        if (!p.expr.empty() && ix.exprs.size() == 1 && ix.exprs[0] == p.expr &&
                            (c.op == "=" || c.op == "IN"))
                            p.sel = std::min(1.0, std::max(1, c.inCount) / ix.distinct);
                }
            }
            out.push_back(p);
        }
        return out;
    }

    static bool usableKey(const Pred &p)
    {
        return p.op == "=" || p.op == "<" || p.op == "<=" || p.op == ">" || p.op == ">=" || p.op == "BETWEEN" ||
               (p.op == "IN" && p.inCount > 0) || (p.op == "LIKE" && p.prefix);
    }

    static bool matchesKey(const Index &ix, size_t k, const Pred &p)
    {
        if (ix.exprs[k].empty())
            return !p.column.empty() && p.column == ix.keys[k];
        // An expression key, or a descending column stored as one.
        return (!p.expr.empty() && p.expr == ix.exprs[k]) ||
               (!p.column.empty() && ix.exprs[k] == "\"" + p.column + "\"");
    }

    // ---- access paths

    struct Access {
        Node node;
        double cost = 0, card = 1;
        bool ordered = false; // the rows come in the ORDER BY's order
    };

    // The ORDER BY of a one-table block when every item is a column of that
    // table: what an index read in key order can give without a sort.
    static const std::vector<PlanBlock::OrderKey> *servableOrder(const PlanBlock &b)
    {
        if (!b.ordered || b.grouped || b.aggregate || b.distinct || b.analytic || b.hierarchical ||
            b.sources.size() != 1 || b.orderKeys.empty())
            return nullptr;
        for (const PlanBlock::OrderKey &k : b.orderKeys)
            if (k.source != 0 || k.desc != b.orderKeys[0].desc)
                return nullptr;
        return &b.orderKeys;
    }

    // Whether reading the index in key order returns the rows in `order`:
    // past the keys an equality fixes, its next keys are the ORDER BY's
    // columns. Descending items read the index backwards.
    static bool givesOrder(const Index &ix, const std::set<const Pred *> &used,
                           const std::vector<PlanBlock::OrderKey> &order)
    {
        std::set<std::string> fixed;
        for (const Pred *p : used)
            if (p->op == "=" && !p->column.empty())
                fixed.insert(p->column);
        size_t k = 0;
        for (const PlanBlock::OrderKey &o : order) {
            if (fixed.count(o.column))
                continue;
            while (k < ix.keys.size() && ix.exprs[k].empty() && fixed.count(ix.keys[k]))
                ++k;
            if (k >= ix.keys.size() || !ix.exprs[k].empty() || ix.keys[k] != o.column)
                return false;
            ++k;
        }
        return true;
    }

    Node sourceNode(const PlanSource &s, const Table &t, const std::string &qb)
    {
        Node n;
        n.owner = s.owner;
        n.object = s.name;
        n.objType = "TABLE";
        n.instance = s.instance;
        n.analyzed = t.analyzed;
        n.alias = s.alias + "@" + qb;
        n.qblock = qb;
        return n;
    }

    // The cheapest way to read source i of a block, with `probe` the
    // columns a nested loop looks up by the outer rows' values.
    // `order`: the ORDER BY the rows are wanted in, when an index could
    // give it; a path that does not give it pays for the sort.
    Access accessPath(const PlanBlock &b, size_t i, const std::vector<std::string> &probe, const std::string &qb,
                      const std::vector<PlanBlock::OrderKey> *order = nullptr)
    {
        const PlanSource &s = b.sources[i];
        if (s.view || s.owner.empty())
            return viewAccess(b, i, qb);
        Table &t = cat_.table(s.owner, s.name);
        if (s.owner == "SYS" && s.name == "DUAL") {
            Access a;
            if (v_ >= 100000 && s.columns.empty()) {
                a.node.op = "FAST DUAL";
            } else {
                a.node = sourceNode(s, t, qb);
                a.node.op = "TABLE ACCESS";
                a.node.options = "FULL";
                a.node.bytes = 2;
            }
            a.node.qblock = qb;
            a.cost = a.node.cost = 2;
            a.card = a.node.card = 1;
            return a;
        }
        std::vector<Pred> preds = predicates(b, i, &t);
        for (const std::string &col : probe) {
            Pred p;
            p.column = col;
            p.op = "=";
            p.sel = t.equalitySel(col);
            preds.push_back(p);
        }
        double allSel = 1;
        for (const Pred &p : preds)
            allSel *= p.sel;
        const double rows = std::max(0.0, t.rows);
        const double card = std::max(1.0, std::round(rows * allSel));
        const double width = t.width(s.columns);
        auto filterText = [&](const std::set<const Pred *> &used) {
            std::string f;
            for (const Pred &p : preds)
                if (!used.count(&p))
                    f = joinText(f, p.text);
            return f;
        };

        Access best;
        best.node = sourceNode(s, t, qb);
        best.node.op = "TABLE ACCESS";
        best.node.options = "FULL";
        best.cost = best.node.cost = fullScanCost(t.blocks);
        best.card = best.node.card = card;
        best.node.bytes = card * width;
        best.node.filter = filterText({});
        auto withSort = [&](const Access &a) {
            return a.cost + (order && !a.ordered ? sortCost(a.node.bytes) : 0);
        };
        for (const Pred &p : preds)
            if (p.column == "ROWID" && p.op == "=" && p.cond) {
                Access a;
                a.node = sourceNode(s, t, qb);
                a.node.op = "TABLE ACCESS";
                a.node.options = "BY USER ROWID";
                a.cost = a.node.cost = 1;
                a.card = a.node.card = 1;
                a.node.bytes = width;
                a.node.filter = filterText({&p});
                return a;
            }

        // Whether the index holds every column the statement reads.
        auto covers = [&](const Index &ix) {
            for (const std::string &c : s.columns) {
                if (std::find(ix.keys.begin(), ix.keys.end(), c) == ix.keys.end())
                    return false;
            }
            return true;
        };
        for (const Index &ix : t.indexes) {
            double ixSel = 1;
            size_t matched = 0;
            bool allEqual = true;
            int inList = 0;
            std::set<const Pred *> used;
            for (size_t k = 0; k < ix.keys.size(); ++k) {
                const Pred *hit = nullptr;
                // An equality serves best, then an IN list, then a range.
                for (const char *want : {"=", "IN", "range"})
                    for (const Pred &p : preds) {
                        if (hit || used.count(&p) || !usableKey(p) || !matchesKey(ix, k, p))
                            continue;
                        bool eq = p.op == "=", in = p.op == "IN";
                        if ((std::string(want) == "=" && eq) || (std::string(want) == "IN" && in) ||
                            (std::string(want) == "range" && !eq && !in))
                            hit = &p;
                    }
                if (!hit)
                    break;
                used.insert(hit);
                ixSel *= hit->sel;
                ++matched;
                if (hit->op == "IN")
                    inList = std::max(inList, hit->inCount);
                if (hit->op != "=" && hit->op != "IN") {
                    allEqual = false;
                    break;
                }
                if (hit->op == "IN")
                    allEqual = false;
            }
            const bool covering = covers(ix);
            const bool descending = order && order->front().desc;
            const bool inOrder = order && inList == 0 && givesOrder(ix, used, *order);
            Access a;
            a.ordered = inOrder;
            Node scan;
            scan.op = "INDEX";
            scan.owner = ix.owner;
            scan.object = ix.name;
            scan.objType = ix.unique ? "INDEX (UNIQUE)" : "INDEX";
            scan.analyzed = ix.analyzed;
            scan.qblock = qb;
            scan.alias = s.alias + "@" + qb;
            if (matched == 0 && inOrder && ix.notNullKey) {
                // Every row in key order: the whole index read leaf by leaf.
                Access f;
                f.ordered = true;
                Node full = scan;
                full.options = descending ? "FULL SCAN DESCENDING" : "FULL SCAN";
                full.cost = ix.levels + ix.leaf;
                full.card = std::max(1.0, rows);
                if (covering) {
                    full.filter = filterText({});
                    full.card = card;
                    full.bytes = card * width;
                    f.node = full;
                } else {
                    Node tab = sourceNode(s, t, qb);
                    tab.op = "TABLE ACCESS";
                    tab.options = "BY INDEX ROWID";
                    tab.cost = full.cost + ix.clustering;
                    tab.card = card;
                    tab.bytes = card * width;
                    tab.filter = filterText({});
                    tab.kids.push_back(full);
                    f.node = tab;
                }
                f.cost = f.node.cost;
                f.card = card;
                if (withSort(f) <= withSort(best))
                    best = f;
            }
            if (matched == 0) {
                // Every row from the index alone: a fast full scan of a key
                // that is never all NULL.
                if (!covering || !ix.notNullKey || !preds.empty())
                    continue;
                a.ordered = false;
                scan.options = "FAST FULL SCAN";
                scan.cost = fullScanCost(ix.leaf);
                scan.card = card;
                scan.bytes = card * width;
                a.node = scan;
                a.cost = scan.cost;
                a.card = card;
            } else {
                const bool uniqueScan = ix.unique && allEqual && matched == ix.keys.size();
                const double probes = std::max(1, inList);
                for (const Pred *p : used)
                    scan.access = joinText(scan.access, p->text);
                scan.search = int(matched);
                if (uniqueScan) {
                    scan.options = "UNIQUE SCAN";
                    scan.cost = ix.levels;
                    scan.card = 1;
                } else {
                    scan.options = inOrder && descending ? "RANGE SCAN DESCENDING" : "RANGE SCAN";
                    scan.cost = probes * ix.levels + ceilCost(ix.leaf * ixSel);
                    scan.card = std::max(1.0, std::round(rows * ixSel));
                }
                if (covering) {
                    scan.filter = filterText(used);
                    scan.bytes = card * width;
                    scan.card = uniqueScan ? 1 : card;
                    a.node = scan;
                    a.cost = scan.cost;
                } else {
                    Node tab = sourceNode(s, t, qb);
                    tab.op = "TABLE ACCESS";
                    tab.options = "BY INDEX ROWID";
                    tab.cost = scan.cost + (uniqueScan ? 1 : ceilCost(ix.clustering * ixSel));
                    tab.card = uniqueScan ? std::min(card, 1.0) : card;
                    tab.bytes = tab.card * width;
                    tab.filter = filterText(used);
                    tab.kids.push_back(scan);
                    a.node = tab;
                    a.cost = tab.cost;
                }
                a.card = a.node.card;
                if (inList > 0) {
                    a.node = unary("INLIST ITERATOR", "", a.node);
                    a.node.qblock = qb;
                }
            }
            if (withSort(a) <= withSort(best))
                best = a;
        }
        return best;
    }

    Access viewAccess(const PlanBlock &b, size_t i, const std::string &qb)
    {
        const PlanSource &s = b.sources[i];
        Access a;
        Node n;
        n.op = "VIEW";
        if (s.view && !s.owner.empty()) {
            n.owner = s.owner;
            n.object = s.name;
            n.objType = "VIEW";
        }
        n.instance = s.instance;
        n.alias = s.alias.empty() ? "" : s.alias + "@" + qb;
        n.qblock = qb;
        if (s.sub) {
            appendTop(*s.sub, b.stopkey && b.sources.size() == 1, n.kids);
            for (const Node &k : n.kids)
                n.cost += k.cost;
            n.card = n.kids.back().card;
            n.bytes = n.kids.back().bytes;
        } else {
            // A dictionary view: rows computed from the catalogue.
            n.cost = 2;
            n.card = 100;
            n.bytes = 100 * kDefaultRowLen;
        }
        double sel = 1;
        for (const Pred &p : predicates(b, i, nullptr)) {
            sel *= p.sel;
            n.filter = joinText(n.filter, p.text);
        }
        n.card = std::max(1.0, std::round(n.card * sel));
        n.bytes *= sel;
        a.cost = n.cost;
        a.card = n.card;
        a.node = std::move(n);
        return a;
    }

    // ---- joins

    struct JoinKey {
        size_t other;
        std::string column, otherColumn;
        const PlanCondition *cond;
    };

    std::vector<JoinKey> joinKeys(const PlanBlock &b, size_t r, const std::set<size_t> &joined) const
    {
        std::vector<JoinKey> out;
        for (const PlanCondition &c : b.where) {
            if (c.otherSource < 0 || c.op != "=")
                continue;
            size_t a = size_t(c.keySource), o = size_t(c.otherSource);
            if (a == r && joined.count(o))
                out.push_back({o, c.keyColumn, c.otherColumn, &c});
            else if (o == r && joined.count(a))
                out.push_back({a, c.otherColumn, c.keyColumn, &c});
        }
        return out;
    }

    double columnDistinct(const PlanBlock &b, size_t i, const std::string &col)
    {
        const PlanSource &s = b.sources[i];
        if (s.view || s.owner.empty())
            return 100;
        return cat_.table(s.owner, s.name).distinct(col);
    }

    // The sources joined left-deep: the smallest first, then each time the
    // source that joins at the lowest cost (nested loops probing an index,
    // a hash join, or a cartesian product where nothing relates them).
    // `first`: a source that must lead (MERGE's source), or -1.
    Node joins(const PlanBlock &b, const std::string &qb, int first)
    {
        const size_t n = b.sources.size();
        if (n == 0) {
            Node none;
            none.op = "FAST DUAL";
            none.cost = 2;
            return none;
        }
        std::vector<Access> alone(n);
        for (size_t i = 0; i < n; ++i)
            alone[i] = accessPath(b, i, {}, qb);
        std::set<size_t> joined;
        size_t start = first >= 0 ? size_t(first) : n;
        if (start == n)
            for (size_t i = 0; i < n; ++i)
                if (!b.sources[i].outer && (start == n || alone[i].card < alone[start].card))
                    start = i;
        if (start == n)
            start = 0;
        Node cur = alone[start].node;
        joined.insert(start);
        std::set<const PlanCondition *> applied;
        while (joined.size() < n) {
            // An outer-joined source follows the sources it depends on.
            bool innerDone = true;
            for (size_t i = 0; i < n; ++i)
                innerDone = innerDone && (joined.count(i) || b.sources[i].outer);
            struct Option {
                Node node;
                bool connected = false;
                size_t source = 0;
            };
            std::optional<Option> best;
            for (size_t r = 0; r < n; ++r) {
                if (joined.count(r) || (b.sources[r].outer && !innerDone))
                    continue;
                Option o;
                std::vector<JoinKey> keys = joinKeys(b, r, joined);
                o.connected = !keys.empty();
                o.node = join(b, cur, r, keys, alone[r], qb);
                o.source = r;
                if (!best || (o.connected && !best->connected) ||
                    (o.connected == best->connected && o.node.cost < best->node.cost))
                    best = std::move(o);
            }
            if (!best)
                break;
            joined.insert(best->source);
            cur = std::move(best->node);
            // Conditions over several sources once all of them are joined.
            for (const PlanCondition &c : b.where) {
                if (c.sources.size() < 2 || c.otherSource >= 0 || applied.count(&c))
                    continue;
                if (std::all_of(c.sources.begin(), c.sources.end(), [&](int s) { return joined.count(size_t(s)); })) {
                    applied.insert(&c);
                    cur.card = std::max(1.0, std::round(cur.card * kOtherSel));
                    cur.bytes *= kOtherSel;
                    cur.filter = joinText(cur.filter, text(b, c));
                }
            }
        }
        return cur;
    }

    Node join(const PlanBlock &b, const Node &left, size_t r, const std::vector<JoinKey> &keys, const Access &alone,
              const std::string &qb)
    {
        const bool outer = b.sources[r].outer;
        double sel = 1;
        std::string joinPred;
        for (const JoinKey &k : keys) {
            sel *= 1.0 / std::max(columnDistinct(b, r, k.column), columnDistinct(b, k.other, k.otherColumn));
            joinPred = joinText(joinPred, text(b, *k.cond));
        }
        double card = std::max(1.0, std::round(left.card * alone.card * sel));
        if (outer)
            card = std::max(card, left.card);
        const double rightWidth = alone.card > 0 ? alone.node.bytes / alone.card : 0;
        const double leftWidth = left.card > 0 ? left.bytes / left.card : 0;
        const double bytes = card * (leftWidth + rightWidth);
        Node best;
        if (keys.empty()) {
            // Nothing relates them: every row with every row.
            Node buffer = unary("BUFFER", "SORT", alone.node);
            buffer.cost = alone.cost;
            best.op = "MERGE JOIN";
            best.options = outer ? "OUTER" : "CARTESIAN";
            best.kids = {left, buffer};
            best.cost = left.cost + std::max(1.0, left.card) * alone.cost;
        } else {
            // Nested loops probing the inner source by the join columns.
            std::vector<std::string> probe;
            for (const JoinKey &k : keys)
                probe.push_back(k.column);
            Access inner = accessPath(b, r, probe, qb);
            Node nl;
            nl.op = "NESTED LOOPS";
            nl.options = outer ? "OUTER" : "";
            nl.cost = left.cost + std::max(1.0, left.card) * inner.cost;
            nl.kids = {left, inner.node};
            // A hash join reads each side once.
            Node hj;
            hj.op = "HASH JOIN";
            hj.options = outer ? "OUTER" : "";
            hj.cost = left.cost + alone.cost + 1 + std::floor((left.bytes + alone.node.bytes) / 1048576.0);
            hj.access = joinPred;
            if (!outer && alone.node.bytes < left.bytes)
                hj.kids = {alone.node, left};
            else
                hj.kids = {left, alone.node};
            best = inner.node.op != "TABLE ACCESS" || inner.node.options != "FULL" ? (nl.cost <= hj.cost ? nl : hj)
                                                                                     : hj;
        }
        best.card = card;
        best.bytes = bytes;
        best.qblock = qb;
        return best;
    }

    // Subqueries of the conditions filter the rows found.
    Node withFilters(const PlanBlock &b, Node n, const std::string &qb)
    {
        bool any = false;
        std::string f;
        for (const PlanCondition &c : b.where)
            if (c.subquery) {
                any = true;
                f = joinText(f, text(b, c));
            }
        if (!any || b.filters.empty())
            return n;
        Node filter = unary("FILTER", "", std::move(n));
        filter.filter = f;
        filter.qblock = qb;
        for (const auto &sub : b.filters)
            if (sub)
                filter.cost += appendTop(*sub, false, filter.kids);
        filter.card = std::max(1.0, std::round(filter.card * kOtherSel));
        filter.bytes *= kOtherSel;
        return filter;
    }

    // CONNECT BY: the roots found by START WITH, then the children of each
    // row found by the CONNECT BY condition (9i pumps the rows of the level
    // into a nested loop; without PRIOR the rows are generated unfiltered).
    Node walk(const PlanBlock &b, const std::string &qb)
    {
        PlanBlock roots = b, children = b;
        roots.where.insert(roots.where.end(), b.startWith.begin(), b.startWith.end());
        children.where.insert(children.where.end(), b.connectBy.begin(), b.connectBy.end());
        // The conditions on the walked rows apply after the walk.
        std::vector<PlanCondition> after;
        for (const PlanCondition &c : b.where)
            if (c.otherSource < 0 && c.sources.size() <= 1)
                after.push_back(c);
        auto keepJoins = [](PlanBlock &x, size_t base) {
            std::vector<PlanCondition> kept;
            for (size_t i = 0; i < x.where.size(); ++i)
                if (i >= base || x.where[i].otherSource >= 0 || x.where[i].sources.size() > 1)
                    kept.push_back(x.where[i]);
            x.where = kept;
        };
        keepJoins(roots, b.where.size());
        keepJoins(children, b.where.size());
        Node start = joins(roots, qb, -1);
        Node walkNode;
        walkNode.op = "CONNECT BY";
        walkNode.qblock = qb;
        bool prior = false;
        for (const PlanCondition &c : b.connectBy)
            prior = prior || (b.tokens && std::any_of(b.tokens->begin() + long(c.from), b.tokens->begin() + long(c.to),
                                                      [](const Token &k) { return isKeyword(k, "PRIOR"); }));
        double rows = 1;
        for (const PlanSource &s : b.sources)
            rows *= s.view || s.owner.empty() ? 100 : std::max(1.0, cat_.table(s.owner, s.name).rows);
        if (!prior) {
            walkNode.options = v_ >= 100000 ? "WITHOUT FILTERING" : "";
            walkNode.kids.push_back(start);
            walkNode.cost = start.cost;
            walkNode.card = start.card;
        } else {
            Node next = joins(children, qb, -1);
            walkNode.cost = start.cost + 3 * next.cost;
            walkNode.card = std::max(start.card, std::min(rows, start.card * 10));
            if (v_ >= 90000) {
                walkNode.options = "WITH FILTERING";
                Node pump;
                pump.op = "CONNECT BY PUMP";
                pump.costed = false;
                Node loop;
                loop.op = "NESTED LOOPS";
                loop.cost = next.cost;
                loop.card = next.card;
                loop.bytes = next.bytes;
                loop.kids = {pump, next};
                walkNode.kids = {start, loop};
            } else {
                Node byRowid;
                byRowid.op = "TABLE ACCESS";
                byRowid.options = "BY USER ROWID";
                if (!b.sources.empty() && !b.sources[0].view) {
                    byRowid.owner = b.sources[0].owner;
                    byRowid.object = b.sources[0].name;
                    byRowid.objType = "TABLE";
                    byRowid.instance = b.sources[0].instance;
                }
                byRowid.cost = 1;
                walkNode.kids = {start, byRowid, next};
            }
        }
        walkNode.bytes = start.card > 0 ? start.bytes / start.card * walkNode.card : 0;
        if (!after.empty()) {
            Node filter = unary("FILTER", "", std::move(walkNode));
            for (const PlanCondition &c : after) {
                filter.filter = joinText(filter.filter, text(b, c));
                filter.card = std::max(1.0, std::round(filter.card * kOtherSel));
            }
            filter.qblock = qb;
            return filter;
        }
        return walkNode;
    }

    Catalogue cat_;
    int v_;
    int selects_ = 0, sets_ = 0;
};

void flatten(const Node &n, int parent, int position, int depth, const std::string &optimizerMode,
             std::vector<PlanRow> &out)
{
    PlanRow r;
    r.id = int(out.size());
    r.parentId = parent;
    r.position = position;
    r.depth = depth;
    r.operation = n.op;
    r.options = n.options;
    r.objectOwner = n.owner;
    r.objectName = n.object;
    r.objectType = n.objType;
    r.objectAlias = n.alias;
    r.objectInstance = n.instance;
    r.optimizer = parent < 0 ? optimizerMode : n.analyzed ? "ANALYZED" : "";
    r.searchColumns = n.search;
    r.costed = n.costed;
    r.cost = int64_t(std::max(0.0, std::round(n.cost)));
    r.cardinality = int64_t(std::max(1.0, std::round(n.card)));
    r.bytes = int64_t(std::round(n.bytes));
    r.hasBytes = r.bytes > 0;
    r.ioCost = r.cost;
    r.cpuCost = int64_t(std::round(7150 * n.card + 30000 * n.cost));
    r.time = std::max<int64_t>(1, (r.cost + 99) / 100);
    r.accessPredicates = n.access;
    r.filterPredicates = n.filter;
    r.qblockName = n.qblock;
    out.push_back(r);
    int child = 0;
    for (const Node &k : n.kids)
        flatten(k, r.id, ++child, depth + 1, optimizerMode, out);
}

} // namespace

std::string predicateText(const std::vector<Token> &t, size_t from, size_t to)
{
    static const std::set<std::string> words = {
        "AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN", "BETWEEN", "ESCAPE", "PRIOR", "EXISTS", "SELECT",
        "FROM", "WHERE", "ANY", "ALL", "SOME", "CASE", "WHEN", "THEN", "ELSE", "END", "LEVEL", "ROWNUM",
        "SYSDATE", "USER", "DISTINCT", "GROUP", "BY", "ORDER", "HAVING", "ASC", "DESC", "AS"};
    std::string out;
    const Token *prev = nullptr;
    for (size_t i = from; i < to && i < t.size(); ++i) {
        const Token &k = t[i];
        std::string piece;
        bool word = k.kind != Token::Op;
        switch (k.kind) {
        case Token::Ident: {
            bool call = i + 1 < to && isOperator(t[i + 1], "(");
            piece = call || words.count(k.text) ? k.text : "\"" + k.text + "\"";
            break;
        }
        case Token::QIdent:
            piece = "\"" + k.text + "\"";
            break;
        case Token::String:
            piece = "'" + k.text + "'";
            break;
        case Token::Bind:
            piece = ":" + k.text;
            break;
        default:
            piece = k.text;
        }
        if (prev && word && prev->kind != Token::Op)
            out += ' ';
        else if (prev && k.kind == Token::Ident && words.count(k.text))
            out += ' ';
        else if (prev && prev->kind == Token::Ident && words.count(prev->text))
            out += ' ';
        out += piece;
        prev = &k;
    }
    return out;
}

std::vector<PlanRow> explainPlan(sqlite3 *db, const PlanRequest &req)
{
    Planner p(db, req.version);
    const std::string mode = req.version >= 100000 ? "ALL_ROWS" : "CHOOSE";
    Node root;
    Node body;
    bool haveBody = false;
    auto target = [&](const std::string &op, const std::string &options) {
        Node n;
        n.op = op;
        n.options = options;
        n.owner = req.targetOwner;
        n.object = req.targetName;
        n.objType = "TABLE";
        n.costed = false;
        return n;
    };
    switch (req.kind) {
    case PlanStatement::Select: {
        root.op = "SELECT STATEMENT";
        if (req.plan) {
            Planner::Planned pl = p.block(*req.plan, false);
            root.kids = pl.scalars;
            body = pl.node;
            haveBody = true;
        }
        break;
    }
    case PlanStatement::Update:
    case PlanStatement::Delete: {
        const bool upd = req.kind == PlanStatement::Update;
        root.op = upd ? "UPDATE STATEMENT" : "DELETE STATEMENT";
        if (req.plan) {
            const std::string qb = upd ? "UPD$1" : "DEL$1";
            Node rows = p.changedRows(*req.plan, qb);
            Node dml = target(upd ? "UPDATE" : "DELETE", "");
            dml.qblock = qb;
            dml.cost = rows.cost;
            dml.card = rows.card;
            dml.bytes = rows.bytes;
            dml.kids.push_back(rows);
            for (const auto &s : req.plan->scalars)
                if (s)
                    p.appendTop(*s, false, dml.kids);
            body = dml;
            haveBody = true;
        }
        break;
    }
    case PlanStatement::Insert:
    case PlanStatement::CreateTable: {
        const bool ctas = req.kind == PlanStatement::CreateTable;
        root.op = ctas ? "CREATE TABLE STATEMENT" : "INSERT STATEMENT";
        if (req.plan) {
            Planner::Planned pl = p.block(*req.plan, false);
            Node load = target(ctas ? "LOAD AS SELECT" : "LOAD TABLE", ctas ? "" : "CONVENTIONAL");
            load.cost = pl.node.cost;
            load.card = pl.node.card;
            load.bytes = pl.node.bytes;
            load.kids = pl.scalars;
            load.kids.push_back(pl.node);
            // Below 11g a conventional insert shows its query alone.
            body = ctas || req.version >= 110000 ? load : pl.node;
            if (!ctas && req.version < 110000)
                root.kids = pl.scalars;
        } else {
            body = target("LOAD TABLE", "CONVENTIONAL");
            body.cost = 1;
            if (req.version < 110000) {
                root.cost = 1;
                root.card = 1;
                break;
            }
        }
        haveBody = true;
        break;
    }
    case PlanStatement::Merge: {
        root.op = "MERGE STATEMENT";
        if (req.plan) {
            Node joined = p.mergeJoin(*req.plan, "SEL$1");
            Node view = unary("VIEW", "", joined);
            Node merge = target("MERGE", "");
            merge.qblock = "MRG$1";
            merge.cost = view.cost;
            merge.card = view.card;
            merge.bytes = view.bytes;
            merge.kids.push_back(view);
            body = merge;
            haveBody = true;
        }
        break;
    }
    }
    if (haveBody) {
        root.cost = body.cost;
        root.card = body.card;
        root.bytes = body.bytes;
        for (const Node &k : root.kids)
            root.cost += k.cost;
        root.kids.push_back(body);
    }
    std::vector<PlanRow> rows;
    flatten(root, -1, 0, 0, mode, rows);
    // The statement's row carries the total cost in POSITION.
    rows[0].position = int(rows[0].cost);
    return rows;
}

} // namespace vnsim
