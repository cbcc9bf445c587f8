// A view's columns as ALL_TAB_COLUMNS describes them: a column selecting a
// NOT NULL column directly, from a table or through other views, is NOT
// NULL unless it comes from the optional side of an outer join.
#include "engine/dictionary/dictionary.h"
#include "engine/sql/viewowner_catalog.h"

#include <set>

namespace vnsim {

namespace {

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
            d.nullable = c.nullable || inner.outerJoined(q, i);
            cols.push_back(d);
        }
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
    // reads directly is the optional side; a column not traced to one item
    // (of an inline view, a compound query) when any join of the query is
    // outer.
    bool outerJoined(const Translation &q, size_t i) const
    {
        if (!q.plan)
            return true;
        const int64_t id = i < q.storedSources.size() ? q.storedSources[i].first : 0;
        if (id < 0) {
            for (const PlanSource &s : q.plan->sources)
                if (s.objectId == id)
                    return s.outer;
        }
        return anyOuter(*q.plan);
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
