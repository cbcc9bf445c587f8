// A view's columns as ALL_TAB_COLUMNS describes them: a column selecting a
// NOT NULL column directly, from a table or through other views, is NOT
// NULL unless it comes from the optional side of an outer join.
#include "engine/dictionary/dictionary.h"
#include "engine/sql/viewowner_catalog.h"

#include <map>
#include <set>

namespace vnsim {

namespace {

// What a query's text tells of its select list and inline views: for each
// item the qualifier and column it names when it is a bare column
// (column empty for anything else), and each inline view's query by its
// alias. `known` is false where the items cannot be matched to the
// described columns (a star, a WITH clause, a text not read here).
struct SelectShape {
    bool known = false;
    std::vector<std::pair<std::string, std::string>> items;
    std::map<std::string, std::string> inlineViews;
};

bool shapeName(const Token &k)
{
    return k.kind == Token::Ident || k.kind == Token::QIdent;
}

// One select item, tokens [from, to): a column, maybe qualified, maybe aliased.
std::pair<std::string, std::string> shapeItem(const std::vector<Token> &t, size_t from, size_t to)
{
    size_t n = to - from;
    if (n >= 2 && shapeName(t[to - 1]) && (shapeName(t[to - 2]) || isKeyword(t[to - 2], "AS"))) {
        // A trailing alias: a name after a name, or after AS.
        to -= isKeyword(t[to - 2], "AS") ? 2 : 1;
        n = to - from;
    }
    if (n == 1 && shapeName(t[from]))
        return {"", t[from].text};
    if (n == 3 && shapeName(t[from]) && isOperator(t[from + 1], ".") && shapeName(t[from + 2]))
        return {t[from].text, t[from + 2].text};
    return {"", ""};
}

SelectShape selectShape(const std::string &text)
{
    SelectShape sh;
    const std::vector<Token> t = lex(text);
    size_t p = 0;
    if (!isKeyword(tokenAt(t, p), "SELECT"))
        return sh;
    ++p;
    if (isKeyword(tokenAt(t, p), "DISTINCT") || isKeyword(tokenAt(t, p), "UNIQUE") || isKeyword(tokenAt(t, p), "ALL"))
        ++p;
    int depth = 0;
    size_t start = p;
    for (;; ++p) {
        const Token &k = tokenAt(t, p);
        if (k.kind == Token::End)
            return sh;
        if (isOperator(k, "*") && depth == 0 && (p == start || isOperator(t[p - 1], ".")))
            return sh;
        if (isOperator(k, "("))
            ++depth;
        else if (isOperator(k, ")"))
            --depth;
        else if (depth == 0 && (isOperator(k, ",") || isKeyword(k, "FROM"))) {
            sh.items.push_back(shapeItem(t, start, p));
            start = p + 1;
            if (isKeyword(k, "FROM"))
                break;
        }
    }
    static const std::set<std::string> endsFrom = {"WHERE", "GROUP", "ORDER", "CONNECT", "START", "HAVING",
                                                   "UNION", "MINUS", "INTERSECT", "MODEL"};
    static const std::set<std::string> noAlias = {"LEFT",    "RIGHT", "FULL",  "INNER", "JOIN",
                                                  "CROSS",   "NATURAL", "ON",  "USING", "PARTITION"};
    depth = 0;
    for (++p; tokenAt(t, p).kind != Token::End; ++p) {
        const Token &k = t[p];
        if (depth == 0 && k.kind == Token::Ident && endsFrom.count(k.text))
            break;
        if (isOperator(k, ")")) {
            --depth;
            continue;
        }
        if (!isOperator(k, "("))
            continue;
        if (depth++ != 0 || !(isKeyword(tokenAt(t, p + 1), "SELECT") || isKeyword(tokenAt(t, p + 1), "WITH")))
            continue;
        size_t close = p + 1;
        for (int d = 1; tokenAt(t, close).kind != Token::End; ++close)
            if (isOperator(t[close], "(")) {
                ++d;
            } else if (isOperator(t[close], ")") && --d == 0) {
                break;
            }
        const Token &alias = tokenAt(t, close + 1);
        if (isOperator(tokenAt(t, close), ")") && shapeName(alias) &&
            !(alias.kind == Token::Ident && (noAlias.count(alias.text) || endsFrom.count(alias.text))))
            sh.inlineViews[alias.text] = text.substr(t[p + 1].pos, t[close].pos - t[p + 1].pos);
        p = close;
        depth = 0;
    }
    sh.known = true;
    return sh;
}

// The catalogue as a view's columns are described through. A view is read
// as a table of the columns its query derives, so that a column selecting a
// NOT NULL column directly stays NOT NULL through any depth of views; each
// table read is given an id of its own (negative), so that a column of the
// select list is traced to the very FROM item it reads and is nullable when
// that item is the optional side of an outer join. Unqualified names of a
// view's text are its owner's. Nothing it translates is run.
class ViewDescribingCatalog : public ViewOwnerCatalog {
public:
    ViewDescribingCatalog(Catalog &in, std::string owner, std::set<std::string> &describing)
        : ViewOwnerCatalog(in, std::move(owner)), describing_(describing)
    {
    }
    std::optional<TableDef> table(const std::string &owner, const std::string &name) override
    {
        std::optional<TableDef> def = in_.table(owner, name);
        if (!def || (def->kind != "TABLE" && def->kind != "VIEW"))
            return def;
        if (def->kind == "VIEW") {
            // A view that reads itself, through others, is left to the
            // engine's own expansion, which refuses it at once.
            const std::string key = def->owner + "." + def->name;
            if (!describing_.insert(key).second)
                return def;
            struct Leave {
                std::set<std::string> &set;
                std::string key;
                ~Leave() { set.erase(key); }
            } leave{describing_, key};
            def->cols = describe(*def);
            def->kind = "TABLE";
            def->viewText.clear();
            def->viewColumns.clear();
        }
        realIds_.push_back(def->objectId);
        def->objectId = -int64_t(realIds_.size());
        return def;
    }
    // The columns of a view's query, NOT NULL where Oracle describes them so.
    std::vector<ColDef> describe(const TableDef &view)
    {
        ViewDescribingCatalog inner(in_, view.owner, describing_);
        Translation q;
        try {
            auto toks = lex(view.viewText);
            Translator tr(inner, toks, view.viewText);
            q = tr.query(0);
        } catch (const OraError &e) {
            static const std::set<int> compileErrors = {942, 904, 980, 1031, 4063};
            if (!compileErrors.count(e.code))
                throw;
            if (view.invalid)
                in_.compileInvalidView(view.owner, view.name);
            throw OraError(4063, "ORA-04063: view \"" + view.owner + "." + view.name + "\" has errors");
        }
        if (view.invalid)
            in_.compileInvalidView(view.owner, view.name);
        if (!view.viewColumns.empty() && view.viewColumns.size() != q.columns.size())
            throw oraError(1730);
        std::vector<ColDef> cols;
        for (size_t i = 0; i < q.columns.size(); ++i) {
            const ColumnInfo &c = q.columns[i];
            ColDef d;
            d.name = view.viewColumns.empty() ? c.name : view.viewColumns[i];
            d.t.type = c.type;
            d.t.size = c.size;
            d.t.precision = c.precision;
            d.t.scale = c.scale;
            d.t.charUsed = c.charUsed;
            d.t.charLength = c.charLength;
            cols.push_back(d);
        }
        const SelectShape shape = selectShape(view.viewText);
        for (size_t i = 0; i < cols.size(); ++i)
            cols[i].nullable = q.columns[i].nullable || inner.outerJoined(q, i, shape);
        return cols;
    }
    std::string partitionFilter(int64_t objectId, const std::string &name, bool sub,
                                const std::function<std::string(const std::string &)> &colRef, int &error) override
    {
        return in_.partitionFilter(realId(objectId), name, sub, colRef, error);
    }
    std::string linkSchema(const std::string &link) override { return in_.linkSchema(link); }

private:
    int64_t realId(int64_t id) const
    {
        return id < 0 && size_t(-id) <= realIds_.size() ? realIds_[size_t(-id) - 1] : id;
    }
    static bool anyOuter(const PlanBlock &b)
    {
        for (const PlanSource &s : b.sources)
            if (s.outer || (s.sub && anyOuter(*s.sub)))
                return true;
        for (const auto &br : b.branches)
            if (br && anyOuter(*br))
                return true;
        return false;
    }
    // Whether column i of a query this catalogue translated may be NULL
    // through an outer join though what it selects is NOT NULL: the item it
    // reads directly is the optional side, or, for a column of an inline
    // view, the column is so within it; a column not traced to one item (an
    // expression, a compound query) when any join of the query is outer.
    bool outerJoined(const Translation &q, size_t i, const SelectShape &shape)
    {
        if (!q.plan)
            return true;
        const int64_t id = i < q.storedSources.size() ? q.storedSources[i].first : 0;
        if (id < 0) {
            for (const PlanSource &s : q.plan->sources)
                if (s.objectId == id)
                    return s.outer;
        }
        if (q.plan->kind == PlanBlock::Select && shape.known && i < shape.items.size() &&
            !shape.items[i].second.empty()) {
            const auto &[qualifier, column] = shape.items[i];
            const PlanSource *from = nullptr;
            int candidates = 0;
            for (const PlanSource &s : q.plan->sources)
                if (qualifier.empty() ? s.columns.count(column) > 0
                                      : s.alias == qualifier || (s.alias.empty() && s.name == qualifier)) {
                    from = &s;
                    ++candidates;
                }
            if (candidates == 1) {
                if (from->outer)
                    return true;
                auto inline_ = shape.inlineViews.find(from->alias);
                if (from->owner.empty() && from->name.empty() && inline_ != shape.inlineViews.end())
                    return inlineColumnNullable(inline_->second, column);
                if (from->owner.empty() && from->name.empty())
                    return true;
                return false;
            }
        }
        return anyOuter(*q.plan);
    }
    // Whether the column of an inline view's query may be NULL.
    bool inlineColumnNullable(const std::string &text, const std::string &column)
    {
        ViewDescribingCatalog inner(in_, owner_, describing_);
        Translation q;
        try {
            auto toks = lex(text);
            Translator tr(inner, toks, text);
            q = tr.query(0);
        } catch (const OraError &) {
            return true;
        }
        size_t found = q.columns.size();
        for (size_t j = 0; j < q.columns.size(); ++j)
            if (q.columns[j].name == column) {
                if (found != q.columns.size())
                    return true;
                found = j;
            }
        if (found == q.columns.size())
            return true;
        return q.columns[found].nullable || inner.outerJoined(q, found, selectShape(text));
    }

    std::set<std::string> &describing_; // the views being described, outermost first
    std::vector<int64_t> realIds_;
};

} // namespace

std::vector<ColumnInfo> describeViewColumns(Catalog &catalog, const std::string &owner, const std::string &name)
{
    std::string text = "SELECT * FROM " + quoteIdent(owner) + "." + quoteIdent(name);
    auto toks = lex(text);
    std::set<std::string> open;
    ViewDescribingCatalog describing(catalog, "", open);
    Translator tr(describing, toks, text);
    return tr.query(0).columns;
}

} // namespace vnsim
