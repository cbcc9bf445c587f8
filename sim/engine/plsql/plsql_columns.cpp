// In a SQL statement of a block a name that is both a column of the
// statement's tables and a PL/SQL variable is the column: "WHERE sal > 0"
// reads the column sal whatever variable the block calls sal. Only the
// VALUES of an INSERT, where no column is in scope, take the variable; the
// table an INSERT fills puts none of its columns in scope.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

namespace
{

// Words that end a FROM list at its own depth.
bool endsFromList(const Token &k)
{
    static const std::set<std::string> words{"WHERE",   "GROUP", "ORDER",  "CONNECT", "START", "HAVING", "UNION",
                                             "INTERSECT", "MINUS", "FOR",  "SET",     "USING", "ON",     "VALUES",
                                             "RETURNING", "RETURN", "LOOP", "WHEN",   "MODEL"};
    return k.kind == Token::Ident && words.count(k.text);
}

} // namespace

const Interp::StatementNames &Interp::statementColumns(size_t from)
{
    auto known = statementColumnCache.find(from);
    if (known != statementColumnCache.end())
        return known->second;
    StatementNames &out = statementColumnCache[from];
    // The statement runs from `from` to its ';', the ')' that closes the
    // parentheses it stands in, or the LOOP of a cursor FOR loop.
    int depth = 0;
    struct TableName {
        std::string schema, name, written;
    };
    std::vector<TableName> tables;
    bool fromList = false;
    int fromDepth = 0;
    for (size_t i = from; i < t.size() && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (isOperator(k, "(")) {
            ++depth;
            continue;
        }
        if (isOperator(k, ")")) {
            if (--depth < 0)
                break;
            continue;
        }
        if (depth == 0 && (isOperator(k, ";") || isKeyword(k, "LOOP")))
            break;
        if (fromList && depth == fromDepth && endsFromList(k))
            fromList = false;
        if (isKeyword(k, "VALUES") && isOperator(tokenAt(t, i + 1), "(") && !out.valuesTo) {
            out.valuesFrom = i + 1;
            out.valuesTo = closing(i + 1);
        }
        const bool table = isKeyword(k, "FROM") || isKeyword(k, "JOIN") || isKeyword(k, "UPDATE") ||
                           (isKeyword(k, "INTO") && i > 0 && isKeyword(t[i - 1], "MERGE")) ||
                           (fromList && depth == fromDepth && isOperator(k, ","));
        if (isKeyword(k, "FROM")) {
            fromList = true;
            fromDepth = depth;
        }
        if (!table)
            continue;
        // [schema.]name, not a subquery or a database link's.
        size_t n = i + 1;
        auto nameAt = [&](size_t k) { return tokenAt(t, k).kind == Token::Ident || tokenAt(t, k).kind == Token::QIdent; };
        if (!nameAt(n))
            continue;
        TableName name{"", t[n].text, text.substr(t[n].pos, t[n].len)};
        if (isOperator(tokenAt(t, n + 1), ".") && nameAt(n + 2)) {
            name = {t[n].text, t[n + 2].text, name.written + "." + text.substr(t[n + 2].pos, t[n + 2].len)};
            n += 2;
        }
        if (isOperator(tokenAt(t, n + 1), "@") || isOperator(tokenAt(t, n + 1), "("))
            continue;
        tables.push_back(name);
    }
    for (const TableName &table : tables) {
        const std::string &name = table.written;
        auto cached = tableColumnCache.find(name);
        if (cached == tableColumnCache.end()) {
            std::set<std::string> columns;
            // A table's columns from the session's catalogue; a view's or a
            // synonym's of one through a query that reads none of its rows.
            if (auto known = host.tableColumns(table.schema, table.name)) {
                columns.insert(known->begin(), known->end());
            } else {
                try {
                    std::map<std::string, Value *> none;
                    std::vector<std::vector<Value>> rows;
                    std::vector<ColumnInfo> cols;
                    host.runSql("SELECT * FROM " + name + " WHERE 1 = 0", none, &rows, &cols);
                    for (const ColumnInfo &c : cols)
                        columns.insert(c.name);
                } catch (const OraError &) {
                    // Not a table the block can read: the statement says so itself.
                }
            }
            cached = tableColumnCache.emplace(name, std::move(columns)).first;
        }
        out.columns.insert(cached->second.begin(), cached->second.end());
    }
    return out;
}

bool Interp::columnHidesVariable(size_t i, size_t from)
{
    if (expression || isOperator(tokenAt(t, i + 1), "("))
        return false;
    const StatementNames &names = statementColumns(from);
    if (i > names.valuesFrom && i < names.valuesTo)
        return false;
    return !names.columns.empty() && names.columns.count(t[i].text) > 0;
}

} // namespace vnsim::plsqlrun
