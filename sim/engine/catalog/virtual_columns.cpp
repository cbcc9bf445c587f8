// Virtual columns: `name [type] [GENERATED ALWAYS] AS (expr) [VIRTUAL]`. The
// engine table has no column for them; their expression, translated over the
// stored columns, is computed wherever the column is read.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"

#include <algorithm>

namespace vnsim {

// Handles virtual columns in table DDL: parsing the AS clause, checking and translating its
// expression, and deriving the column's type. Helpers build the engine's column list, record the
// virtual names and guard changes to an expression. virtualColumnClause consumes the clause and
// returns where the expression starts, and completeVirtualColumn then rereads those tokens from
// that index, so it must follow it over the same tokens. The translated expression is kept in the
// column's defaultSql, which storedColumnsSql and virtualColumnReads read back.
std::string storedColumnsSql(const std::vector<ColDef> &cols)
{
    // The engine takes table constraints after the last column only.
    std::string columns, checks;
    // A stored column becomes a comma, its quoted name and NOT NULL when required. A virtual
    // column has no engine column, so a NOT NULL one becomes a CHECK that its translated
    // expression is not null. For example, stored A NOT NULL plus virtual V NOT NULL over A * 2
    // gives the A entry, then one CHECK.
    for (const ColDef &c : cols)
        if (!c.virt)
            columns += ", " + quoteIdent(c.name) + (c.nullable ? "" : " NOT NULL");
        else if (!c.nullable)
            checks += ", CHECK ((" + c.defaultSql + ") IS NOT NULL)";
    return columns + checks;
}

// Collects the columns of def that text names, each once, in order of first appearance;
// requireExpressionFree reads CHECK conditions with it.
std::vector<std::string> columnsNamed(const std::string &text, const TableDef &def)
{
    std::vector<std::string> out;
    const std::vector<Token> toks = lex(text);
    for (size_t k = 0; k < toks.size(); ++k) {
        if (toks[k].kind != Token::Ident && toks[k].kind != Token::QIdent)
            continue;
        if (k + 1 < toks.size() && isOperator(toks[k + 1], "("))
            continue;
        for (const ColDef &c : def.cols)
            if (c.name == toks[k].text && std::find(out.begin(), out.end(), c.name) == out.end())
                out.push_back(c.name);
    }
    return out;
}

// True when some virtual column not listed in leaving has quoteIdent(name) anywhere in its
// translated expression; the match is a text search over that SQL.
bool virtualColumnReads(const TableDef &def, const std::string &name, const std::vector<std::string> &leaving)
{
    return std::any_of(def.cols.begin(), def.cols.end(), [&](const ColDef &d) {
        return d.virt && std::find(leaving.begin(), leaving.end(), d.name) == leaving.end() &&
               d.defaultSql.find(quoteIdent(name)) != std::string::npos;
    });
}

// Keeps the virtual names as a JSON array under $.virtual in the object's attrs, with json(?2)
// storing an array rather than a string. A table with no virtual column has the key removed.
void DdlRunner::recordVirtualColumns(int64_t objectId, const TableDef &def)
{
    std::string names;
    for (const ColDef &c : def.cols)
        if (c.virt)
            names += (names.empty() ? "" : ",") + jsonString(c.name);
    if (names.empty())
        db().rows("UPDATE \"vn$objects\" SET attrs = json_remove(attrs, '$.virtual') WHERE object_id = ?1",
                  {std::to_string(objectId)});
    else
        db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.virtual', json(?2)) WHERE object_id = ?1",
                  {std::to_string(objectId), "[" + names + "]"});
}

bool DdlRunner::atVirtualColumn()
{
    return isKw("GENERATED") || (isKw("AS") && isOp("(", 1));
}

size_t DdlRunner::virtualColumnClause(bool typed)
{
    // Releases before virtual columns read AS where a type or the end of the
    // column belongs.
    if (s_.version() < 110000)
        fail(typed ? 907 : 902);
    if (acceptKw("GENERATED"))
        expectKw("ALWAYS");
    expectKw("AS");
    expectOp("(");
    const size_t from = p_;
    // depth starts at 1 for the ( already read, and ++p_ runs after the closing one too. For AS (a
    // + (b)), depth goes 1, 2, 1, 0 and p_ stops just past the last ).
    for (int depth = 1; depth > 0; ++p_) {
        if (cur().kind == Token::End)
            fail(907);
        if (isOp("("))
            ++depth;
        else if (isOp(")"))
            --depth;
    }
    acceptKw("VIRTUAL");
    return from;
}

void DdlRunner::completeVirtualColumn(TableDef &def, size_t i, size_t from, bool typed, std::string &typeText,
                                      std::string &defaultText)
{
    TableDef stored = def;
    stored.cols.clear();
    for (const ColDef &c : def.cols)
        if (!c.virt)
            stored.cols.push_back(c);
    size_t end = from;
    for (int depth = 1;; ++end) {
        if (isOperator(t_[end], "("))
            ++depth;
        else if (isOperator(t_[end], ")") && --depth == 0)
            break;
    }
    // The expression names stored columns only (ORA-54012 for a virtual one,
    // the column itself included).
    for (size_t k = from; k < end; ++k) {
        if (t_[k].kind != Token::Ident && t_[k].kind != Token::QIdent)
            continue;
        if (k + 1 < end && isOperator(t_[k + 1], "("))
            continue;
        for (const ColDef &c : def.cols)
            if (c.virt && c.name == t_[k].text)
                throw oraError(54012, {}, t_[k].pos);
    }
    Translator tr(s_, t_, text_);
    size_t pos = from;
    ColType derived;
    std::string sql = tr.expression(pos, &stored, &derived);
    if (pos != end)
        throw oraError(907, {}, t_[pos].pos);
    // Only what gives the same value for the same row: no SYSDATE, USER,
    // sequences or functions not declared DETERMINISTIC.
    if (sql.find("vn_call(") != std::string::npos)
        throw oraError(54002, {}, t_[from].pos);
    std::string normalised;
    try {
        normalised = normaliseIndexExpression(t_, from, end, stored, [&](const std::vector<std::string> &fn) {
            auto f = s_.sqlFunction(s_.currentSchema(), fn);
            return f ? quoteIdent(f->owner) + "." + quoteIdent(f->unit) : std::string();
        });
    } catch (const OraError &e) {
        // Only 1743 from normalisation becomes 54002 at the expression's start; any other error
        // passes through.
        if (e.code != 1743)
            throw;
        throw oraError(54002, {}, t_[from].pos);
    }
    ColDef &col = def.cols[i];
    // With no written type the derived one is used, and a CHAR longer than 1 becomes VARCHAR2. A
    // derived CHAR of size 5 turns into VARCHAR2 of size 5, while CHAR of size 1 stays.
    if (!typed) {
        col.t = derived;
        if (col.t.type == type::Char && derived.size > 1)
            col.t.type = type::Varchar2;
        ColumnInfo ci;
        ci.type = col.t.type;
        ci.size = col.t.size;
        ci.precision = col.t.precision;
        ci.scale = col.t.scale;
        ci.charUsed = col.t.charUsed;
        ci.charLength = col.t.charLength;
        typeText = col.t.type == type::Number ? "" : copiedTypeText(ci);
    }
    const uint16_t ty = col.t.type;
    // Runs after a written type as well, so a LOB, BFILE or LONG virtual column is refused (54003)
    // either way.
    if (ty == type::Clob || ty == type::Blob || ty == type::BFile || ty == type::Long || ty == type::LongRaw)
        throw oraError(54003, {}, t_[from].pos);
    col.defaultSql = sql;
    defaultText = normalised;
}

// Parses the new clause first, so a syntax error comes before any lookup. The column is then
// completed inside a copy of the table definition, and its type and expression are copied back
// into col. A type of 0 in col means none was written.
void DdlRunner::modifyVirtualColumn(ColDef &col, const std::string &owner, const std::string &tname, size_t at,
                                    std::string &typeText, std::string &defaultText)
{
    const bool typed = col.t.type != 0;
    const size_t from = virtualColumnClause(typed);
    auto existing = s_.table(owner, tname);
    if (!existing || existing->kind != "TABLE")
        failAt(at, 942);
    TableDef def = *existing;
    auto it = std::find_if(def.cols.begin(), def.cols.end(), [&](const ColDef &c) { return c.name == col.name; });
    if (it == def.cols.end())
        throw oraError(904, {"\"" + col.name + "\""});
    if (!it->virt)
        throw oraError(54026, {}, t_[from].pos);
    if (typed)
        it->t = col.t;
    const size_t i = size_t(it - def.cols.begin());
    completeVirtualColumn(def, i, from, typed, typeText, defaultText);
    col.t = def.cols[i].t;
    col.virt = true;
    col.defaultSql = def.cols[i].defaultSql;
}

// Gives 54022 for an index key or a primary or unique key on the column, and 54023 when it is NOT
// NULL or in a foreign key or CHECK. P or U throws inside the loop, so a NOT NULL primary key
// column gets 54022.
void DdlRunner::requireExpressionFree(const std::string &owner, const std::string &tname, const ColDef &col)
{
    // An index keeps values computed by the old expression: plain and
    // function-based keys over the column, and the index of a key on it.
    const std::string quoted = "\"" + col.name + "\"";
    if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE " + indexTableOwnerSql() +
                       " = ?1 AND table_name = ?2 AND type = 'INDEX' AND "
                   "instr(coalesce(json_extract(attrs, '$.keys'), ''), ?3) > 0",
                   {owner, tname, quoted})
             .empty())
        throw oraError(54022);
    auto def = s_.table(owner, tname);
    bool constrained = !col.nullable;
    for (auto &k : db().rows("SELECT type, columns, condition FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                             "table_name = ?2 AND type IN ('P', 'U', 'R', 'C')",
                             {owner, tname})) {
        auto cols = k[0] == "C" ? columnsNamed(k[2], *def) : splitList(k[1]);
        if (std::find(cols.begin(), cols.end(), col.name) == cols.end())
            continue;
        if (k[0] == "P" || k[0] == "U")
            throw oraError(54022);
        constrained = true;
    }
    if (constrained)
        throw oraError(54023);
}

} // namespace vnsim
