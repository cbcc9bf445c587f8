// Which columns of tables and views take INSERT, UPDATE and DELETE
// (ALL_UPDATABLE_COLUMNS): every column of a table; a view's as the engine
// would write a statement through it, each one tried as the translation of
// that statement, so that the view and what DML does never disagree.
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"
#include "engine/sql/viewowner_catalog.h"

namespace vnsim {

namespace {

// The session's catalogue for a statement only translated, never run: the
// reader's rights on the view are not in question, and an invalid view is
// not compiled for it.
class TrialCatalog : public ViewOwnerCatalog {
public:
    explicit TrialCatalog(Catalog &in) : ViewOwnerCatalog(in, "") {}
    void checkDml(const ObjectRef &, const std::string &) override {}
    void compileInvalidView(const std::string &, const std::string &) override {}
};

enum class Trial { Insert, Update, Delete };

// Whether the statement through the view translates.
bool translates(Catalog &catalog, Trial kind, const std::string &view, const std::string &column)
{
    std::string sql;
    switch (kind) {
    case Trial::Insert:
        sql = "INSERT INTO " + view + " (" + quoteIdent(column) + ") VALUES (NULL)";
        break;
    case Trial::Update:
        sql = "UPDATE " + view + " SET " + quoteIdent(column) + " = NULL";
        break;
    case Trial::Delete:
        sql = "DELETE FROM " + view;
        break;
    }
    const std::vector<Token> tokens = lex(sql);
    TrialCatalog trial(catalog);
    Translator t(trial, tokens, sql);
    try {
        if (kind == Trial::Insert)
            t.insert(0);
        else if (kind == Trial::Update)
            t.update(0);
        else
            t.del(0);
        return true;
    } catch (const OraError &) {
        return false;
    }
}

std::string yesNo(bool b)
{
    return b ? "YES" : "NO";
}

std::string updatableSource(const DictSession &s)
{
    std::vector<std::vector<std::string>> rows;
    if (s.catalog) {
        for (const auto &vw : Db(s.db).rows("SELECT owner, name FROM \"vn$objects\" WHERE type = 'VIEW'")) {
            std::vector<ColumnInfo> cols;
            try {
                cols = describeViewColumns(*s.catalog, vw[0], vw[1]);
            } catch (const OraError &) {
                continue; // an invalid view has no columns until it compiles again
            }
            const std::string view = quoteIdent(vw[0]) + "." + quoteIdent(vw[1]);
            const bool deletable = translates(*s.catalog, Trial::Delete, view, "");
            for (const ColumnInfo &c : cols)
                rows.push_back({vw[0], vw[1], c.name, yesNo(translates(*s.catalog, Trial::Update, view, c.name)),
                                yesNo(translates(*s.catalog, Trial::Insert, view, c.name)), yesNo(deletable),
                                "VIEW"});
        }
    }
    return "SELECT owner, table_name AS name, name AS column_name, 'YES' AS upd, 'YES' AS ins, 'YES' AS del, "
           "'TABLE' AS kind FROM \"vn$columns\" c WHERE EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "c.owner AND o.name = c.table_name AND o.type = 'TABLE') UNION ALL SELECT * FROM (" +
           rowsUnion(rows, {"owner", "name", "column_name", "upd", "ins", "del", "kind"}) + ")";
}

} // namespace

void addUpdatableColumnViews(std::vector<DictView> &out)
{
    DictView v = declareView("UPDATABLE_COLUMNS", "AUD");
    v.since = 70300;
    v.sourceFn = updatableSource;
    v.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"UPDATABLE", dictVarchar(3), "upd"},
              {"INSERTABLE", dictVarchar(3), "ins"},
              {"DELETABLE", dictVarchar(3), "del"}};
    out.push_back(v);
}

} // namespace vnsim
