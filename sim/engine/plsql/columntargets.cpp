// Where embedded SQL names a column by its place alone: the column list of
// an INSERT (also of each INTO of a multi-table insert and of MERGE's
// INSERT) and the targets of a SET clause. A PL/SQL variable of the same
// name must not replace those names: "INSERT INTO t (n) VALUES (n)" in a
// procedure with a parameter n inserts the parameter into column n.
// Where it names a table, view or synonym (FROM, JOIN, the target of an
// INSERT, UPDATE, DELETE, MERGE or LOCK TABLE, MERGE's USING) the name is a
// schema object's whatever the block declares: "SELECT c INTO l FROM l"
// with a variable l reads the table l.

#include "engine/plsql/plsql.h"

#include <set>

namespace vnsim {

namespace {

bool isName(const Token &k)
{
    return k.kind == Token::Ident || k.kind == Token::QIdent;
}

// Marks the names of the parenthesised list opening at `open` (a column
// list); returns the index after its closing parenthesis.
size_t markList(const std::vector<Token> &t, size_t open, size_t to, std::vector<bool> &marks, size_t from)
{
    int depth = 0;
    size_t i = open;
    for (; i < to && t[i].kind != Token::End; ++i) {
        if (isOperator(t[i], "("))
            ++depth;
        else if (isOperator(t[i], ")") && --depth == 0)
            return i + 1;
        else if (depth == 1 && isName(t[i]))
            marks[i - from] = true;
    }
    return i;
}

// After INTO of an INSERT: the table (a name, owner.name, name@link, or a
// subquery in parentheses), an optional alias, then the column list if any.
void markInsertTarget(const std::vector<Token> &t, size_t i, size_t to, std::vector<bool> &marks, size_t from)
{
    if (i < to && isOperator(t[i], "(")) {
        i = scanTokens(t, i, to, [](const Token &k, int depth) { return depth == 1 && isOperator(k, ")"); }) + 1;
    } else {
        if (i < to && isName(t[i]))
            ++i;
        while (i + 1 < to && (isOperator(t[i], ".") || isOperator(t[i], "@")) && isName(t[i + 1]))
            i += 2;
    }
    // A name right after the table is its alias, unless it starts the rows.
    if (i < to && isName(t[i]) && !isKeyword(t[i], "VALUES") && !isKeyword(t[i], "SELECT") &&
        !isKeyword(t[i], "WITH"))
        ++i;
    if (i < to && isOperator(t[i], "("))
        markList(t, i, to, marks, from);
}

// Words that end a FROM list at its own depth.
bool endsFromList(const Token &k)
{
    static const std::set<std::string> words{"WHERE",   "GROUP", "ORDER",  "CONNECT", "START", "HAVING", "UNION",
                                             "INTERSECT", "MINUS", "FOR",  "SET",     "USING", "ON",     "VALUES",
                                             "RETURNING", "RETURN", "LOOP", "WHEN",   "MODEL", "INTO"};
    return k.kind == Token::Ident && words.count(k.text);
}

// Marks the table named at i ([schema.]name[@link]). Where a query reads
// rows a name followed by '(' is a function (TABLE(...) and its kind), whose
// arguments are values; after an INSERT's INTO it is the table, its column
// list following.
void markTable(const std::vector<Token> &t, size_t i, size_t to, std::vector<bool> &marks, size_t from,
               bool rowSource = true)
{
    if (i >= to || !isName(t[i]) || (rowSource && i + 1 < to && isOperator(t[i + 1], "(")))
        return;
    marks[i - from] = true;
    if (i + 2 < to && isOperator(t[i + 1], ".") && isName(t[i + 2]))
        marks[i + 2 - from] = true;
}

// The tables a statement names, at every depth (subqueries included).
void markTables(const std::vector<Token> &t, size_t from, size_t to, std::vector<bool> &marks)
{
    const bool insert = isKeyword(t[from], "INSERT");
    // Per depth: whether a FROM list is being read there, and whether the
    // parenthesis opening it belongs to EXTRACT or TRIM, whose FROM takes a value.
    std::vector<bool> fromList{false}, valueFrom{false};
    // DELETE's FROM is read as any FROM.
    if (isKeyword(t[from], "UPDATE") || (isKeyword(t[from], "DELETE") && !isKeyword(tokenAt(t, from + 1), "FROM")))
        markTable(t, from + 1, to, marks, from);
    if (isKeyword(t[from], "LOCK") && from + 1 < to && isKeyword(t[from + 1], "TABLE"))
        markTable(t, from + 2, to, marks, from);
    for (size_t i = from; i < to && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (isOperator(k, "(")) {
            fromList.push_back(false);
            valueFrom.push_back(i > from && (isKeyword(t[i - 1], "EXTRACT") || isKeyword(t[i - 1], "TRIM")));
            continue;
        }
        if (isOperator(k, ")")) {
            if (fromList.size() == 1)
                break;
            fromList.pop_back();
            valueFrom.pop_back();
            continue;
        }
        // What follows RETURNING ... INTO is PL/SQL's.
        if (fromList.size() == 1 && (isKeyword(k, "RETURNING") || isKeyword(k, "RETURN")))
            break;
        if (fromList.back() && endsFromList(k))
            fromList.back() = false;
        if (isKeyword(k, "FROM") && !valueFrom.back()) {
            fromList.back() = true;
            markTable(t, i + 1, to, marks, from);
        } else if ((fromList.back() && isOperator(k, ",")) || isKeyword(k, "JOIN") ||
                   (isKeyword(k, "USING") && isKeyword(t[from], "MERGE"))) {
            markTable(t, i + 1, to, marks, from);
        } else if (isKeyword(k, "INTO") && (insert || (i == from + 1 && isKeyword(t[from], "MERGE")))) {
            markTable(t, i + 1, to, marks, from, false);
        }
    }
}

} // namespace

std::vector<bool> sqlOwnNames(const std::vector<Token> &t, size_t from, size_t to)
{
    to = std::min(to, t.size());
    std::vector<bool> marks(to > from ? to - from : 0, false);
    if (from >= to)
        return marks;
    markTables(t, from, to, marks);
    const bool insert = isKeyword(t[from], "INSERT");
    const bool merge = isKeyword(t[from], "MERGE");
    if (!insert && !merge && !isKeyword(t[from], "UPDATE"))
        return marks;
    int depth = 0;
    int setDepth = -1; // depth of the SET clause being read, -1 outside one
    for (size_t i = from; i < to && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (isOperator(k, "(")) {
            ++depth;
            continue;
        }
        if (isOperator(k, ")")) {
            if (--depth < setDepth)
                setDepth = -1;
            continue;
        }
        if (insert && isKeyword(k, "INTO")) {
            markInsertTarget(t, i + 1, to, marks, from);
            continue;
        }
        if (merge && i > from && isKeyword(k, "INSERT") && i + 1 < to && isOperator(t[i + 1], "(")) {
            i = markList(t, i + 1, to, marks, from) - 1;
            continue;
        }
        if (isKeyword(k, "SET")) {
            setDepth = depth;
        } else if (depth == setDepth &&
                   (isKeyword(k, "WHERE") || isKeyword(k, "RETURNING") || isKeyword(k, "RETURN") ||
                    isKeyword(k, "WHEN") || isKeyword(k, "DELETE") || isKeyword(k, "LOG"))) {
            setDepth = -1;
            continue;
        }
        if (setDepth < 0 || depth != setDepth || !(isKeyword(k, "SET") || isOperator(k, ",")))
            continue;
        // A target follows SET or a comma of the clause: col, alias.col or
        // a list (c1, c2) set from a subquery.
        size_t j = i + 1;
        if (j < to && isOperator(t[j], "(")) {
            i = markList(t, j, to, marks, from) - 1;
            continue;
        }
        while (j + 2 < to && isName(t[j]) && isOperator(t[j + 1], "."))
            j += 2;
        if (j < to && isName(t[j]) && j + 1 < to && isOperator(t[j + 1], "="))
            marks[j - from] = true;
    }
    return marks;
}

} // namespace vnsim
