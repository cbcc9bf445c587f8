/*
 * Holds the design behind a visual SQL builder: table boxes with their columns, join connections
 * between boxes, and a grid of rows whose cells are indexed by the gc constants. GenerateLines
 * turns boxes, connections and grid into statement lines. readBack goes the other way: it parses a
 * statement, creates boxes, fills rows, and turns column-to-column WHERE comparisons into
 * connections. ParseSQL then regenerates the design and accepts it only when SameStatement finds
 * the same token-level canonical form as the input. The grid keeps an empty entry row last, and
 * boxes get their owner and columns from a TvnSQLBuildDictionary such as ConnectionDictionary,
 * which reads the database catalog views.
 */
#include "sqltools/vnsqlbldmodel.h"

#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "sqltext/vnformat.h"
#include "sqltext/vnsqlparse.h"
#include "sqlscan/vnsqlscan.h"

#include <algorithm>

namespace vn
{

using namespace Qt::StringLiterals;

namespace
{

// kAsc and kDesc are the texts held in the sort column. GenerateLines writes DESC only for kDesc,
// and it fills a blank sort cell with kAsc.
const QString kAsc = u"昇順"_s;
const QString kDesc = u"降順"_s;
// kGroupBy and kHaving are function-column entries that are not aggregates. They send a row to
// GROUP BY or HAVING instead of wrapping its expression in a call.
const QString kGroupBy = u"GROUP BY"_s;
const QString kHaving = u"HAVING"_s;

// Compares without case for ASCII letters only, since both sides go through AsciiUpper.
bool sameText(const QString &a, const QString &b)
{
    return AsciiUpper(a) == AsciiUpper(b);
}

// QStringList::value gives an empty string for a column past the row's end, so a short row reads
// as blank there.
QString cell(const QStringList &row, int col)
{
    return row.value(col);
}

// A cell counts as filled only when something other than blanks is left after trimming.
bool filled(const QStringList &row, int col)
{
    return !TrimBlanks(row.value(col)).isEmpty();
}

// Line breaks become spaces so a condition fits one grid cell. For example, "= 1\r\n OR b = 2"
// becomes "= 1  OR b = 2" before trimming.
QString flat(QString text)
{
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    return TrimBlanks(text);
}

// Every writer indexes cells by the gc constants, so a row must have gcCount cells.
QStringList emptyRow()
{
    return QStringList(gcCount, QString());
}

// The part of an operand before its first "." and the part after it, both
// unquoted.
void splitOperand(const QString &operand, QString &qualifier, QString &column)
{
    // Only the first dot splits, so "s.t.c" gives qualifier "s" and column "t.c". Without a dot
    // the qualifier is empty.
    const qsizetype dot = operand.indexOf(u'.');
    if (dot < 0) {
        qualifier.clear();
        column = UnquoteIdentifier(TrimBlanks(operand));
        return;
    }
    qualifier = UnquoteIdentifier(TrimBlanks(operand.left(dot)));
    column = UnquoteIdentifier(TrimBlanks(operand.mid(dot + 1)));
}

// Index of the ")" that closes the "(" at open, or -1; quotes respected.
qsizetype closingParen(const QString &s, qsizetype open)
{
    // The depth count starts at zero and counts the character at open, so open must point at "(".
    // A quote character starts a run that the same character ends, and parentheses inside it are
    // ignored. For example, in "f(')')" with open 1 the result is 5.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// Walks the tokens of WHERE or HAVING: an AND ends a condition, except the
// one that closes a BETWEEN range, which is collected like the others.
void walkConditions(const QStringList &tokens, const std::function<void(const QString &)> &collect,
                    const std::function<void()> &complete)
{
    // BETWEEN sets range so that its own AND is collected rather than ending the condition. The
    // AND appended to the tokens flushes the last condition through complete. For "a BETWEEN 1 AND
    // 2 AND b = 3", complete runs after "2" and after "3". An empty token list still calls
    // complete once, so callers check for an empty condition.
    bool range = false;
    for (const QString &tok : tokens + QStringList{u"AND"_s}) {
        const QString up = AsciiUpper(tok);
        if (up == u"AND" && !range) {
            complete();
            continue;
        }
        if (up == u"BETWEEN")
            range = true;
        else if (up == u"AND")
            range = false;
        collect(tok);
    }
}

// These are the operators a grid condition cell may begin with. completeFilter folds any other
// middle token back into the left expression.
const QStringList &filterOperators()
{
    static const QStringList ops{u"="_s,  u">"_s,  u">="_s, u"<"_s,    u"<="_s,     u"!="_s,
                                 u"<>"_s, u"IS"_s, u"IN"_s, u"LIKE"_s, u"BETWEEN"_s};
    return ops;
}

// Returns the index into ConnectOperatorText's list, or -1 for any other text. "<>" at index 6
// maps to 5, the "!=" slot, because that list has six entries, so "<>" is written back as "!=".
int joinOperator(const QString &op)
{
    static const QStringList ops{u"="_s, u">"_s, u">="_s, u"<"_s, u"<="_s, u"!="_s, u"<>"_s};
    const int i = int(ops.indexOf(op));
    return i == 6 ? 5 : i;
}

} // namespace

// Every refusal to show a statement uses this message, including the one ParseSQL throws after
// catching a parse error.
QString SQLBuildRefusal()
{
    return u"この SQL は、SQLビルダ上に表示する事は出来ません。"_s;
}

// The expression cell takes input for every type, the alias cell for all but DELETE, and the
// condition cell for all but INSERT. The show, function, sort and order cells take input only for
// select-like types. For INSERT and UPDATE the alias cell holds the value to write.
bool SQLBuildCellApplies(int sqlType, int col)
{
    switch (col) {
    case gcExpr:
        return true;
    case gcAlias:
        return sqlType != sbDelete;
    case gcCond:
        return sqlType != sbInsert;
    default:
        return IsSelectLike(sqlType);
    }
}

// The empty first entry means no function. readBack tries each entry as a "NAME(" head, so the
// empty entry, whose head is "(", takes the enclosing parentheses off an item like "(x)" and
// leaves the function blank.
const QStringList &SQLBuildFunctions()
{
    static const QStringList list{
        QString(),     u"GROUP BY"_s,    u"HAVING"_s,      u"AVG"_s,   u"COUNT"_s,
        u"MAX"_s,      u"MEDIAN"_s,      u"MIN"_s,         u"STDDEV"_s, u"STDDEV_POP"_s,
        u"STDDEV_SAMP"_s, u"SUM"_s,      u"VAR_POP"_s,     u"VAR_SAMP"_s, u"VARIANCE"_s};
    return list;
}

// Codes 0 to 5 select an operator, and any other code writes "=".
QString ConnectOperatorText(int op)
{
    static const QStringList ops{u"="_s, u">"_s, u">="_s, u"<"_s, u"<="_s, u"!="_s};
    return ops.value(op, ops[0]);
}

// --- TvnSQLBuildBox ----------------------------------------------------------

QString TvnSQLBuildBox::GetAlias() const
{
    // A box without an alias is referred to by its table name.
    return Alias.isEmpty() ? TableName : Alias;
}

// The prefix is empty when the owner is blank or matches the connected user without case.
// Otherwise it is the quoted owner and a dot.
QString TvnSQLBuildBox::OwnerPrefix(const QString &userName) const
{
    const QString owner = TrimBlanks(TableOwner);
    if (owner.isEmpty() || sameText(owner, userName))
        return QString();
    return QuoteIdentifier(TableOwner) + u'.';
}

// An alias always wins. Without one, INSERT, UPDATE and DELETE write bare column names.
QString TvnSQLBuildBox::ColumnPrefix(int sqlType) const
{
    if (!Alias.isEmpty())
        return Alias + u'.';
    if (!IsSelectLike(sqlType))
        return QString();
    // Without an alias the table's own name qualifies, quoted like the name
    // in the FROM list, so that a lower-case table is not read as upper.
    return (IsSubquery() ? TableName : QuoteIdentifier(TableName)) + u'.';
}

// "*" stays unquoted, and every other column goes through QuoteIdentifier.
QString TvnSQLBuildBox::ColumnEntry(int sqlType, const QString &column) const
{
    return ColumnPrefix(sqlType) + (column == u"*" ? column : QuoteIdentifier(column));
}

// Subquery text is written as it stands. An alias is appended only when it differs from the table
// name.
QString TvnSQLBuildBox::FromText(const QString &userName) const
{
    QString text = IsSubquery() ? TableName : OwnerPrefix(userName) + QuoteIdentifier(TableName);
    if (GetAlias() != TableName)
        text += u' ' + GetAlias();
    return text;
}

// CreateTableBox stores a parenthesised text whole as TableName, which is what marks a subquery
// box.
bool TvnSQLBuildBox::IsSubquery() const
{
    return TableName.startsWith(u'(') && TableName.endsWith(u')');
}

// Returns the first column whose name matches without case, or -1 when none does.
int TvnSQLBuildBox::IndexOfColumn(const QString &column) const
{
    for (int i = 0; i < Columns.size(); ++i)
        if (sameText(Columns[i].Name, column))
            return i;
    return -1;
}

// --- TvnSQLBuildModel --------------------------------------------------------

TvnSQLBuildModel::TvnSQLBuildModel()
{
    // A new model starts with one row, the entry row.
    ClearGrid();
}

TvnSQLBuildModel::~TvnSQLBuildModel() = default;

QString TvnSQLBuildModel::UserName() const
{
    // Without a dictionary the user name is empty, so OwnerPrefix writes every non-blank owner.
    return m_dictionary ? m_dictionary->UserName() : QString();
}

void TvnSQLBuildModel::ClearGrid()
{
    Rows = {emptyRow()};
}

bool TvnSQLBuildModel::RowEmpty(const QStringList &row)
{
    return std::all_of(row.begin(), row.end(),
                       [](const QString &c) { return TrimBlanks(c).isEmpty(); });
}

// Pads every row to gcCount cells and appends an empty row unless the last one is already empty.
// GenerateLines and DeleteTable call this so that cell indexing stays in range and the entry row
// stays last.
void TvnSQLBuildModel::KeepEntryRow()
{
    for (QStringList &row : Rows)
        while (row.size() < gcCount)
            row.append(QString());
    if (Rows.isEmpty() || !RowEmpty(Rows.last()))
        Rows.append(emptyRow());
}

// The reference points at the trailing empty row and is valid only until Rows changes.
QStringList &TvnSQLBuildModel::entryRow()
{
    KeepEntryRow();
    return Rows.last();
}

// Each column overwrites the current entry row and then appends a new one, so rows follow the
// column order and the grid still ends empty. Show is ticked with "1" only for select-like types.
void TvnSQLBuildModel::AddColumnRows(const TvnSQLBuildBox *box, const QStringList &columns)
{
    for (const QString &column : columns) {
        QStringList &row = entryRow();
        row = emptyRow();
        row[gcExpr] = box->ColumnEntry(SQLType, column);
        row[gcShow] = IsSelectLike(SQLType) ? u"1"_s : QString();
        Rows.append(emptyRow());
    }
}

// Setting the same type does nothing. A new type without keepDesign drops boxes, connections and
// grid; readBack passes true because it has already cleared them.
void TvnSQLBuildModel::SetSQLType(int type, bool keepDesign)
{
    if (type == SQLType)
        return;
    SQLType = type;
    if (!keepDesign) {
        Clear();
        ClearGrid();
    }
}

void TvnSQLBuildModel::Clear()
{
    m_connects.clear();
    m_tables.clear();
}

// Tries "a", "b" and so on. When the candidate ends in "z", that letter becomes "a" and another
// "a" is appended, so "z" is followed by "aa" and "az" by "aaa". Aliases are compared with case.
QString TvnSQLBuildModel::NextAlias() const
{
    QString candidate = u"a"_s;
    auto taken = [&] {
        return std::any_of(m_tables.begin(), m_tables.end(),
                           [&](const auto &t) { return t->GetAlias() == candidate; });
    };
    while (taken()) {
        if (candidate.endsWith(u'z')) {
            candidate.back() = u'a';
            candidate += u'a';
        } else {
            candidate.back() = QChar(candidate.back().unicode() + 1);
        }
    }
    return candidate;
}

// An empty owner gives just the quoted name.
QString QualifiedTableText(const QString &owner, const QString &name)
{
    // PUBLIC stands for the public synonyms, not for a schema to quote.
    const QString prefix = owner.isEmpty() ? QString()
        : owner == u"PUBLIC"               ? owner + u'.'
                                           : QuoteIdentifier(owner) + u'.';
    return prefix + QuoteIdentifier(name);
}

TvnSQLBuildBox *TvnSQLBuildModel::AddTable(const QString &text)
{
    // Select-like statements give each new box a fresh alias. Other types give none, so their
    // columns are written bare.
    return CreateTableBox(text, IsSelectLike(SQLType) ? NextAlias() : QString());
}

// With m_placeOn the box starts at m_placeFrom. It then moves 150 to the right while it overlaps
// another box, and once past CanvasWidth it wraps to x 16, 176 lower. The 120 by 130 box thus
// steps through a grid of 150 by 176 cells.
void TvnSQLBuildModel::placeBox(TvnSQLBuildBox *box)
{
    auto overlaps = [&] {
        return std::any_of(m_tables.begin(), m_tables.end(), [&](const auto &t) {
            return t.get() != box && t->Bounds.intersects(box->Bounds);
        });
    };
    if (m_placeOn)
        box->Bounds.moveTo(m_placeFrom);
    while (overlaps()) {
        box->Bounds.translate(150, 0);
        if (box->Bounds.left() > CanvasWidth)
            box->Bounds.moveTo(16, box->Bounds.top() + 176);
    }
}

TvnSQLBuildBox *TvnSQLBuildModel::CreateTableBox(const QString &text, const QString &alias)
{
    // The box is placed before it joins m_tables. With m_placeOn the next box starts where this
    // one landed, which is how readBack lays boxes out in reading order.
    auto owned = std::make_unique<TvnSQLBuildBox>();
    TvnSQLBuildBox *box = owned.get();
    box->Alias = alias;
    box->Bounds = QRect(16, 16, 120, 130);
    placeBox(box);
    if (m_placeOn)
        m_placeFrom = box->Bounds.topLeft();
    m_tables.push_back(std::move(owned));

    // Strips characters at or below space from both ends.
    QString name = text;
    while (!name.isEmpty() && name.front().unicode() <= u' ')
        name.remove(0, 1);
    while (!name.isEmpty() && name.back().unicode() <= u' ')
        name.chop(1);
    // A select-like box gets "*" as its first column, ahead of any dictionary columns.
    if (IsSelectLike(SQLType))
        box->Columns.append({u"*"_s, false});
    if (name.startsWith(u'(') && name.endsWith(u')')) {
        box->TableName = name;
        // Only the text inside the outer parentheses is opened to read the result's column names.
        if (m_dictionary) {
            try {
                for (const QString &c : m_dictionary->QueryColumns(name.mid(1, name.size() - 2)))
                    box->Columns.append({c, false});
            } catch (const std::exception &) {
                // A subquery that does not open gives a box without columns.
            }
        }
        return box;
    }
    // Each part of owner.name keeps its case when quoted, so a lower-case
    // or Japanese table is looked up as it is named.
    qsizetype dot = -1;
    bool quoted = false;
    // The first dot outside double quotes splits owner from name, so "Sales"."x.y" gives owner
    // Sales and name x.y. Unquoted parts are upper-cased: scott.emp gives SCOTT and EMP.
    for (qsizetype i = 0; i < name.size() && dot < 0; ++i) {
        if (name[i] == u'"')
            quoted = !quoted;
        else if (name[i] == u'.' && !quoted)
            dot = i;
    }
    auto part = [](const QString &p) {
        const QString t = TrimBlanks(p);
        return t.startsWith(u'"') ? UnquoteIdentifier(t) : AsciiUpper(t);
    };
    // Without an owner the connected user's name is used.
    box->TableOwner = dot < 0 ? UserName() : part(name.left(dot));
    box->TableName = part(dot < 0 ? name : name.mid(dot + 1));
    if (m_dictionary)
        box->Columns += m_dictionary->TableColumns(box->TableOwner, box->TableName);
    return box;
}

void TvnSQLBuildModel::DeleteTable(TvnSQLBuildBox *box)
{
    // Removes the connections to the box first, then every row whose expression starts with the
    // box's select-style prefix without case, and the box itself last. Keeping the box until then
    // keeps the pointer valid while rows are matched.
    std::erase_if(m_connects,
                  [&](const auto &c) { return c->Table1 == box || c->Table2 == box; });
    const QString prefix = AsciiUpper(box->ColumnPrefix(sbSelect));
    for (qsizetype r = Rows.size() - 1; r >= 0; --r)
        if (AsciiUpper(TrimBlanks(Rows[r].value(gcExpr))).startsWith(prefix))
            Rows.removeAt(r);
    KeepEntryRow();
    std::erase_if(m_tables, [&](const auto &t) { return t.get() == box; });
}

TvnSQLBuildConnect *TvnSQLBuildModel::AddConnect(TvnSQLBuildBox *table1, const QString &column1,
                                                 TvnSQLBuildBox *table2, const QString &column2,
                                                 int op, int outerSide)
{
    // Refuses missing boxes, self-joins, "*" and columns the box lacks. The stored names take the
    // box's own spelling of the column.
    if (!table1 || !table2 || table1 == table2 || column1 == u"*" || column2 == u"*"
        || table1->IndexOfColumn(column1) < 0 || table2->IndexOfColumn(column2) < 0)
        return nullptr;
    auto c = std::make_unique<TvnSQLBuildConnect>();
    c->Table1 = table1;
    c->Column1 = table1->Columns[table1->IndexOfColumn(column1)].Name;
    c->Table2 = table2;
    c->Column2 = table2->Columns[table2->IndexOfColumn(column2)].Name;
    c->Operator = op;
    // OuterSide 2 makes GenerateLines write "(+)" after the first column, 1 after the second, and
    // 0 writes none.
    c->OuterSide = outerSide;
    m_connects.push_back(std::move(c));
    return m_connects.back().get();
}

void TvnSQLBuildModel::DeleteConnect(TvnSQLBuildConnect *connect)
{
    std::erase_if(m_connects, [&](const auto &c) { return c.get() == connect; });
}

// Replaces "old." with "new." without case in the expression and condition cells only. Boxes and
// connections keep their names.
void TvnSQLBuildModel::RenameAlias(const QString &oldAlias, const QString &newAlias)
{
    if (oldAlias.isEmpty() || oldAlias == newAlias)
        return;
    for (QStringList &row : Rows)
        for (int col : {int(gcExpr), int(gcCond)})
            row[col].replace(oldAlias + u'.', newAlias + u'.', Qt::CaseInsensitive);
}

// Lists every box's columns with their prefixes in box order, "*" included.
QStringList TvnSQLBuildModel::ColumnEntries() const
{
    QStringList out;
    for (const auto &t : m_tables)
        for (const TvnSQLBuildColumn &c : t->Columns)
            out << t->ColumnEntry(SQLType, c.Name);
    return out;
}

// --- Generation --------------------------------------------------------------

void TvnSQLBuildModel::conditionLines(QStringList &lines, const QString &clause, bool grouped,
                                      bool started) const
{
    // started means a WHERE line from the joins is already present, so the clause word is not
    // repeated and the rows continue the AND chain. grouped picks the rows whose function is GROUP
    // BY or HAVING, and every other row goes to WHERE. Each line ends in " AND " and the last 5
    // characters are chopped, so with started and no rows the chop removes the last join's AND.
    bool any = started;
    for (const QStringList &row : std::as_const(Rows)) {
        const QString func = cell(row, gcFunc);
        if (!filled(row, gcCond) || (func == kGroupBy || func == kHaving) != grouped)
            continue;
        if (!any)
            lines << clause;
        any = true;
        lines << u"  "_s + cell(row, gcExpr) + u' ' + cell(row, gcCond) + u" AND "_s;
    }
    if (any)
        lines.last().chop(5);
}

QStringList TvnSQLBuildModel::GenerateLines()
{
    // Pads the rows so every cell index below is in range.
    KeepEntryRow();
    QStringList lines;
    const QString user = UserName();
    auto chopLast = [&](int n) { lines.last().chop(n); };
    const bool hasTable = !m_tables.empty();
    const bool select = IsSelectLike(SQLType);

    // The view header comes before the SELECT lines.
    if (SQLType == sbCreateView)
        lines << u"CREATE VIEW "_s + ViewName + u" AS "_s;
    // With tables, SELECT is written at once. Without them, the first shown item writes it. An
    // item is shown only when it has an expression or alias and its show cell is exactly "1".
    // Functions other than GROUP BY and HAVING wrap the expression, so function SUM, expression
    // a.x and alias t give "SUM(a.x) t".
    if (select) {
        if (hasTable)
            lines << u"SELECT"_s;
        bool any = false;
        for (const QStringList &row : std::as_const(Rows)) {
            if (!(filled(row, gcExpr) || filled(row, gcAlias)) || cell(row, gcShow) != u"1")
                continue;
            if (lines.isEmpty())
                lines << u"SELECT"_s;
            const QString func = cell(row, gcFunc);
            QString item = TrimBlanks(func).isEmpty() || func == kGroupBy || func == kHaving
                ? cell(row, gcExpr)
                : func + u'(' + cell(row, gcExpr) + u')';
            if (filled(row, gcAlias))
                item += u' ' + cell(row, gcAlias);
            lines << u"  "_s + item + u',';
            any = true;
        }
        // Drops the comma after the last item.
        if (any)
            chopLast(1);
        if (hasTable) {
            lines << u"FROM"_s;
            for (const auto &t : m_tables)
                lines << u"  "_s + t->FromText(user) + u',';
            chopLast(1);
        }
    } else if (SQLType == sbInsert) {
        // INSERT uses only the first box. Each row with an alias cell adds its expression as a
        // column and its alias cell as the value.
        if (hasTable)
            lines << u"INSERT INTO "_s + m_tables.front()->FromText(user);
        QStringList columns, values;
        for (const QStringList &row : std::as_const(Rows))
            if (filled(row, gcAlias)) {
                columns << cell(row, gcExpr);
                values << cell(row, gcAlias);
            }
        if (!columns.join(u", "_s).isEmpty())
            lines << u"  ("_s + columns.join(u", "_s) + u')';
        if (!values.join(u", "_s).isEmpty())
            lines << u"  VALUES("_s + values.join(u", "_s) + u')';
    } else if (SQLType == sbUpdate) {
        // UPDATE writes "expression = value" for each row that has both cells.
        if (hasTable)
            lines << u"UPDATE "_s + m_tables.front()->FromText(user) + u" SET"_s;
        bool any = false;
        for (const QStringList &row : std::as_const(Rows))
            if (filled(row, gcAlias) && filled(row, gcExpr)) {
                lines << u"  "_s + cell(row, gcExpr) + u" = "_s + cell(row, gcAlias) + u',';
                any = true;
            }
        if (any)
            chopLast(1);
    } else if (SQLType == sbDelete && hasTable) {
        lines << u"DELETE FROM "_s + m_tables.front()->FromText(user);
    }

    if (SQLType != sbInsert) {
        bool where = false;
        // Each join is written like "a.col1(+) = b.col2 AND", and conditionLines then continues or
        // closes that chain.
        if (!m_connects.empty()) {
            lines << u"WHERE"_s;
            where = true;
            for (const auto &c : m_connects)
                lines << u"  "_s + c->Table1->ColumnPrefix(SQLType) + QuoteIdentifier(c->Column1)
                        + (c->OuterSide == 2 ? u"(+)"_s : QString()) + u' '
                        + ConnectOperatorText(c->Operator) + u' '
                        + c->Table2->ColumnPrefix(SQLType) + QuoteIdentifier(c->Column2)
                        + (c->OuterSide == 1 ? u"(+)"_s : QString()) + u" AND "_s;
        }
        conditionLines(lines, u"WHERE"_s, false, where);
    }
    if (select) {
        // GROUP BY collects the expressions of GROUP BY rows, joined by commas without spaces.
        QStringList group;
        for (const QStringList &row : std::as_const(Rows))
            if (filled(row, gcExpr) && cell(row, gcFunc) == kGroupBy)
                group << cell(row, gcExpr);
        if (!group.isEmpty())
            lines << u"GROUP BY "_s + group.join(u',');
    }
    // HAVING never continues the WHERE chain.
    if (SQLType != sbInsert)
        conditionLines(lines, u"HAVING"_s, true, false);
    // Renumbers order cells as a side effect, which is why this method is not const.
    if (select) {
        struct Sorted
        {
            QString key;
            int row;
        };
        std::vector<Sorted> sorted;
        for (int r = 0; r < Rows.size(); ++r) {
            QStringList &row = Rows[r];
            if (!(filled(row, gcExpr) || filled(row, gcAlias))
                || !(filled(row, gcOrder) || filled(row, gcSort)))
                continue;
            // Only the digits of the order cell count, so "2a" gives 2. A row with a sort but no
            // digits gets 99999 and sorts last.
            QString digits;
            for (QChar ch : TrimBlanks(row[gcOrder]))
                if (ch >= u'0' && ch <= u'9')
                    digits += ch;
            if (digits.isEmpty() && !filled(row, gcSort))
                continue;
            const qlonglong number = digits.isEmpty() ? 99999 : digits.toLongLong();
            // Keys are zero-padded to five digits so that string order is numeric order: 2 gives
            // "00002", which sorts before "00010". The stable sort keeps grid order for equal
            // keys.
            sorted.push_back({QString::asprintf("%.5lld", number), r});
            row[gcOrder].clear();
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Sorted &a, const Sorted &b) { return a.key < b.key; });
        QStringList items;
        for (size_t i = 0; i < sorted.size(); ++i) {
            QStringList &row = Rows[sorted[i].row];
            // The item is the alias when there is one, otherwise the expression.
            QString item = filled(row, gcAlias) ? row[gcAlias] : row[gcExpr];
            if (row[gcSort] == kDesc)
                item += u" DESC"_s;
            if (!filled(row, gcSort))
                row[gcSort] = kAsc;
            // Order cells become 1 to n in sorted order, and blank sort cells have just become
            // kAsc.
            row[gcOrder] = QString::number(i + 1);
            items << item;
        }
        if (!items.isEmpty())
            lines << u"ORDER BY "_s + items.join(u',');
    }
    return lines;
}

QString TvnSQLBuildModel::GenerateSQL()
{
    const QStringList lines = GenerateLines();
    // Lines are joined with CRLF before formatting. An empty design gives an empty string.
    return lines.isEmpty() ? QString() : FormatSQL(lines.join(u"\r\n"_s));
}

// --- Reading back ------------------------------------------------------------

TvnSQLBuildBox *TvnSQLBuildModel::findBox(const AliasIndex &index, const QString &qualifier,
                                          const QString &column) const
{
    // "*" never picks a box. Without a qualifier the last box holding the column wins; with one,
    // only boxes under that upper-cased alias are searched.
    if (column == u"*")
        return nullptr;
    TvnSQLBuildBox *found = nullptr;
    auto look = [&](TvnSQLBuildBox *t) {
        if (t->IndexOfColumn(column) >= 0)
            found = t;
    };
    if (qualifier.isEmpty())
        for (const auto &t : m_tables)
            look(t.get());
    else
        for (TvnSQLBuildBox *t : index.value(AsciiUpper(qualifier)))
            look(t);
    return found;
}

void TvnSQLBuildModel::readBack(const QString &text)
{
    // Everything is cleared first, so a throw midway leaves a partly built design; ParseSQL clears
    // it again.
    Clear();
    ClearGrid();
    // Line ends are normalised to CRLF after the comments are stripped.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    StripSQLComments(lines, true);
    const QString sql = lines.join(u"\r\n"_s);
    if (TrimBlanks(sql).isEmpty())
        return;

    TvnParseList items, tables, orderBy;
    QStringList where, groupBy, having;
    ViewName.clear();
    // kind is the statement type; sqlNone means the parser could not read the statement.
    const int kind = vn::ParseSQL(sql, items, tables, orderBy, where, groupBy, having,
                                  SQLBuildRefusal(), ViewName);
    if (kind == sqlNone)
        throw ESQLParseError(SQLBuildRefusal());
    SetSQLType(kind, true);
    const bool select = IsSelectLike(SQLType);
    // The grid has no place for a duplicate filter; read as an item it
    // would be an expression named by the first column.
    if (select && items.Count() > 0) {
        const QString first = AsciiUpper(items.GetName(0));
        for (const char16_t *word : {u"DISTINCT", u"UNIQUE", u"ALL"})
            if (first == QStringView(word) || first.startsWith(QString::fromUtf16(word) + u' '))
                throw ESQLParseError(SQLBuildRefusal());
    }

    // Boxes flow from (16,16) in table order. The flag is reset even on a throw, so later AddTable
    // calls place boxes from their default bounds.
    m_placeOn = true;
    m_placeFrom = QPoint(16, 16);
    try {
        for (const TvnParseItem &t : tables.items())
            CreateTableBox(t.name, t.value);
    } catch (...) {
        m_placeOn = false;
        throw;
    }
    m_placeOn = false;
    // Boxes are indexed by their upper-cased alias, and several boxes may share one key.
    AliasIndex aliases;
    for (const auto &t : m_tables)
        aliases[AsciiUpper(t->GetAlias())].append(t.get());

    // Each select item becomes one row, with the expression taken from the item's name and the
    // alias from its value.
    Rows.clear();
    for (const TvnParseItem &item : items.items()) {
        QStringList row = emptyRow();
        row[gcExpr] = item.name;
        row[gcAlias] = item.value;
        row[gcShow] = select ? u"1"_s : QString();
        const QString upper = AsciiUpper(item.name);
        // For example, "SUM(a.x)" gives expression a.x and function SUM. head.size() - 1 is the
        // position of the "(", and the first matching entry wins.
        for (const QString &func : SQLBuildFunctions()) {
            const QString head = func + u'(';
            // Only a pair that encloses the rest: "(a)+(b)" stays whole.
            if (upper.startsWith(head) && upper.endsWith(u')')
                && closingParen(item.name, head.size() - 1) == item.name.size() - 1) {
                row[gcExpr] = TrimBlanks(item.name.mid(head.size(),
                                                       item.name.size() - head.size() - 1));
                row[gcFunc] = func;
                break;
            }
        }
        Rows << row;
    }
    // fillEntry writes into this last row and appends a new one, so the entry row stays last.
    Rows << emptyRow();

    // Searches the alias column of every row before the expression column, without case, skipping
    // the entry row.
    auto findRow = [&](const QString &text) -> int {
        for (int col : {int(gcAlias), int(gcExpr)})
            for (int r = 0; r < Rows.size() - 1; ++r)
                if (sameText(Rows[r][col], text))
                    return r;
        return -1;
    };
    auto fillEntry = [&](const QStringList &cells) {
        Rows.last() = cells;
        Rows << emptyRow();
    };

    // For example, with items "deptno, SUM(sal)" and GROUP BY deptno, row 0 gets the GROUP BY
    // function.
    for (const QString &g : std::as_const(groupBy)) {
        int r = 0;
        // An aggregate of the same expression is another row.
        while (r < Rows.size() - 1
               && !(sameText(Rows[r][gcExpr], g)
                    && (Rows[r][gcFunc].isEmpty() || Rows[r][gcFunc] == kGroupBy)))
            ++r;
        if (r < Rows.size() - 1) {
            Rows[r][gcFunc] = kGroupBy;
        } else {
            QStringList row = emptyRow();
            row[gcExpr] = g;
            row[gcFunc] = kGroupBy;
            fillEntry(row);
        }
    }

    // When the middle token is not a filter operator, the whole condition becomes the left part:
    // "a + 1 = 2" comes in as left "a", op "+", right "1 = 2" and ends up whole in a new row's
    // condition cell. A found row is reused only when its condition is empty and, for HAVING, its
    // function is blank or GROUP BY. A GROUP BY function is kept.
    auto completeFilter = [&](QString left, QString op, QString right, const QString &func) {
        if (!filterOperators().contains(AsciiUpper(op))) {
            left = left + u' ' + op + u' ' + right;
            op.clear();
            right.clear();
        }
        const int r = findRow(left);
        const bool usable = r >= 0 && TrimBlanks(Rows[r][gcCond]).isEmpty()
            && (func.isEmpty() || Rows[r][gcFunc].isEmpty() || Rows[r][gcFunc] == kGroupBy);
        if (usable && !op.isEmpty()) {
            if (!func.isEmpty() && Rows[r][gcFunc].isEmpty())
                Rows[r][gcFunc] = func;
            Rows[r][gcCond] = flat(op + u' ' + right);
            return;
        }
        QStringList row = emptyRow();
        if (!left.isEmpty() && !op.isEmpty() && !right.isEmpty()) {
            row[gcExpr] = flat(left);
            row[gcCond] = flat(op + u' ' + right);
        } else {
            row[gcCond] = flat(left + u' ' + op + u' ' + right);
        }
        row[gcFunc] = func;
        fillEntry(row);
    };

    // WHERE: joins between known columns, the rest conditions of rows.
    {
        QString left, op, right;
        bool leftOuter = false, rightOuter = false;
        walkConditions(
            where,
            [&](const QString &tok) {
                // A token following a left part that ends in "." continues that part. "(+)" before
                // the operator marks the left side, after the right side, and later tokens extend
                // the right part with spaces.
                if (left.isEmpty() || left.endsWith(u'.'))
                    left += tok;
                else if (op.isEmpty() && tok == u"(+)")
                    leftOuter = true;
                else if (op.isEmpty())
                    op = tok;
                else if (right.isEmpty())
                    right = tok;
                else if (tok == u"(+)")
                    rightOuter = true;
                else
                    right += u' ' + tok;
            },
            [&] {
                if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty()) {
                    QString q1, c1, q2, c2;
                    splitOperand(left, q1, c1);
                    splitOperand(right, q2, c2);
                    TvnSQLBuildBox *b1 = findBox(aliases, q1, c1);
                    TvnSQLBuildBox *b2 = findBox(aliases, q2, c2);
                    // A join is made only when both sides resolve to boxes and the operator is a
                    // comparison. Otherwise the condition becomes a grid filter. A left "(+)" maps
                    // to OuterSide 2 to match GenerateLines.
                    const int jop = joinOperator(op);
                    if (b1 && b2 && jop >= 0)
                        AddConnect(b1, c1, b2, c2, jop, leftOuter ? 2 : rightOuter ? 1 : 0);
                    else
                        completeFilter(left, op, right, QString());
                }
                left.clear();
                op.clear();
                right.clear();
                leftOuter = rightOuter = false;
            });
    }
    // HAVING: the first token is the left part, the second the operator.
    {
        // Tokens are split by position: the first is the left part, the second the operator, and
        // the rest form the right part.
        QString left, op, right;
        int n = 0;
        walkConditions(
            having,
            [&](const QString &tok) {
                if (n == 0)
                    left = tok;
                else if (n == 1)
                    op = tok;
                else
                    right = right.isEmpty() ? tok : right + u' ' + tok;
                ++n;
            },
            [&] {
                if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty())
                    completeFilter(left, op, right, kHaving);
                left.clear();
                op.clear();
                right.clear();
                n = 0;
            });
    }
    // DESC without case gives kDesc and anything else kAsc. The order number is the item's
    // position, and unmatched expressions get new rows.
    for (int i = 0; i < orderBy.Count(); ++i) {
        const QString expr = orderBy.GetName(i);
        const QString dir = sameText(orderBy.GetValue(i), u"DESC"_s) ? kDesc : kAsc;
        const int r = findRow(expr);
        if (r >= 0) {
            Rows[r][gcSort] = dir;
            Rows[r][gcOrder] = QString::number(i + 1);
        } else {
            QStringList row = emptyRow();
            row[gcExpr] = expr;
            row[gcSort] = dir;
            row[gcOrder] = QString::number(i + 1);
            fillEntry(row);
        }
    }
    // Leaves the trailing entry row empty.
    Rows.last() = emptyRow();
}

void TvnSQLBuildModel::ParseSQL(const QString &text)
{
    // Only ESQLParseError is caught: a parse error or a regenerated statement that differs clears
    // the design and throws the refusal. Other exceptions pass out without clearing.
    try {
        readBack(text);
        QStringList lines = text.split(u'\n');
        StripSQLComments(lines, true);
        // Line ends do not matter here, since tokenize skips every character at or below space.
        const QString stripped = lines.join(u'\n');
        // The design must write the statement it was read from; what it
        // would change is refused rather than rewritten.
        if (!TrimBlanks(stripped).isEmpty()
            && !SameStatement(stripped, GenerateLines().join(u'\n'), UserName()))
            throw ESQLParseError(SQLBuildRefusal());
    } catch (const ESQLParseError &) {
        Clear();
        ClearGrid();
        throw ESQLParseError(SQLBuildRefusal());
    }
}

// --- Comparing statements ----------------------------------------------------

namespace
{

using Tokens = QStringList;

bool wordChar(QChar c)
{
    // Word characters are ASCII letters, digits, "_", "#", "$" and any character beyond ASCII.
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'#' || u == u'$' || u >= 0x80;
}

// Whether the name, written without quotes, still names itself. The
// quoting helper quotes every name with a character beyond ASCII, which the
// server reads bare all the same (SELECT 氏名 FROM 社員): those characters
// count as letters here.
bool writableBare(const QString &name)
{
    QString probe = name;
    for (QChar &c : probe)
        if (c.unicode() >= 0x80)
            c = u'A';
    // An empty name is never written bare.
    return !name.isEmpty() && !QuoteIdentifier(probe).startsWith(u'"');
}

Tokens tokenize(const QString &s)
{
    // Blanks are skipped. Quoted runs, with doubled quotes as escapes, become one token, and an
    // unclosed quote runs to the end. Words are upper-cased. "<>" and "^=" become "!=", so all
    // three spellings compare equal.
    Tokens out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.unicode() <= u' ') {
            ++i;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            QString tok = s.mid(i, j + 1 - i);
            // A name quoted without need reads as the bare name.
            if (c == u'"' && writableBare(UnquoteIdentifier(tok)))
                tok = UnquoteIdentifier(tok);
            out << tok;
            i = j + 1;
            continue;
        }
        if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(s[j]))
                ++j;
            const QString word = AsciiUpper(s.mid(i, j - i));
            // N'..', Q'[..]', NQ'{..}': one literal, quotes inside a q-quote
            // included.
            if (j < n && s[j] == u'\'' && (word == u"N" || word == u"Q" || word == u"NQ")) {
                // The token is the upper-cased prefix followed by the literal as written, ending
                // where sqlscan::quotedEnd says; the q-quote form applies only to Q and NQ.
                const qsizetype e = sqlscan::quotedEnd(s, j, word != u"N");
                out << word + s.mid(j, e - j);
                i = e;
                continue;
            }
            out << word;
            i = j;
            continue;
        }
        static const QStringList two{u"<="_s, u">="_s, u"<>"_s, u"!="_s, u"^="_s, u"||"_s};
        const QString pair = s.mid(i, 2);
        if (two.contains(pair)) {
            out << (pair == u"<>" || pair == u"^=" ? u"!="_s : pair);
            i += 2;
            continue;
        }
        out << QString(c);
        ++i;
    }
    return out;
}

bool isWord(const QString &tok, const char16_t *word)
{
    return tok == QStringView(word);
}

// Splits at top-level tokens for which at returns true and drops the separator. Because at runs
// only at depth zero, a predicate that keeps state sees top-level tokens only. There is always at
// least one part, so an empty list gives one empty part.
QList<Tokens> splitTop(const Tokens &tokens, const std::function<bool(const Tokens &, int)> &at)
{
    QList<Tokens> parts{{}};
    int depth = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens[i];
        if (t == u"(")
            ++depth;
        else if (t == u")")
            --depth;
        if (depth == 0 && at(tokens, i)) {
            parts.append(Tokens());
            continue;
        }
        parts.last() << t;
    }
    return parts;
}

Tokens stripItemParens(Tokens item)
{
    if (item.size() < 2 || item.first() != u"(")
        return item;
    int depth = 0;
    int close = -1;
    for (int i = 0; i < item.size() && close < 0; ++i) {
        if (item[i] == u"(")
            ++depth;
        else if (item[i] == u")" && --depth == 0)
            close = i;
    }
    // The pair encloses the expression, an alias may follow.
    if (close == item.size() - 1 || close == item.size() - 2) {
        item.removeAt(close);
        item.removeFirst();
    }
    return item;
}

// Splits the tokens at top-level clause words, so anything before SELECT, such as a view header,
// is its own clause. WHERE and HAVING conditions split at top-level AND but not at BETWEEN's, and
// are sorted unless an OR appears. SELECT, FROM and ORDER BY items split at commas: SELECT items
// lose enclosing parentheses, ORDER items lose ASC, and FROM items lose a "USER ." prefix. GROUP
// BY is kept whole.
QString canonical(const QString &text, const QString &userName)
{
    const Tokens tokens = tokenize(text);
    static const QStringList clauseWords{u"SELECT"_s, u"FROM"_s,  u"WHERE"_s,
                                         u"GROUP"_s,  u"HAVING"_s, u"ORDER"_s};
    QList<Tokens> clauses{{}};
    int depth = 0;
    for (const QString &t : tokens) {
        if (t == u"(")
            ++depth;
        else if (t == u")")
            --depth;
        if (depth == 0 && clauseWords.contains(t))
            clauses.append(Tokens());
        clauses.last() << t;
    }
    const QString user = AsciiUpper(userName);
    QStringList out;
    for (Tokens clause : clauses) {
        if (clause.isEmpty()) {
            continue;
        }
        const QString head = clause.first();
        QStringList parts;
        if (head == u"WHERE" || head == u"HAVING") {
            clause.removeFirst();
            bool range = false;
            bool anyOr = false;
            const QList<Tokens> conds = splitTop(clause, [&](const Tokens &ts, int i) {
                if (isWord(ts[i], u"OR"))
                    anyOr = true;
                if (isWord(ts[i], u"BETWEEN"))
                    range = true;
                if (!isWord(ts[i], u"AND"))
                    return false;
                if (range) {
                    range = false;
                    return false;
                }
                return true;
            });
            for (const Tokens &c : conds)
                parts << c.join(u' ');
            // Without OR the AND-ed conditions may come in any order.
            if (!anyOr)
                parts.sort();
            out << head + u' ' + parts.join(u" AND "_s);
        } else if (head == u"SELECT" || head == u"ORDER" || head == u"FROM") {
            // skip 2 keeps "ORDER BY" as the clause head.
            const int skip = head == u"ORDER" ? 2 : 1;
            const Tokens rest = clause.mid(skip);
            for (Tokens item : splitTop(rest, [](const Tokens &ts, int i) { return ts[i] == u","; })) {
                if (head == u"SELECT")
                    item = stripItemParens(item);
                if (head == u"ORDER" && !item.isEmpty() && item.last() == u"ASC")
                    item.removeLast();
                if (head == u"FROM" && item.size() > 2 && item[0] == user && item[1] == u".")
                    item = item.mid(2);
                parts << item.join(u' ');
            }
            out << clause.mid(0, skip).join(u' ') + u' ' + parts.join(u" , "_s);
        } else {
            out << clause.join(u' ');
        }
    }
    return out.join(u'\n');
}

} // namespace

bool SameStatement(const QString &a, const QString &b, const QString &userName)
{
    // Two statements match when their canonical forms are equal for the same user.
    return canonical(a, userName) == canonical(b, userName);
}

// --- The connection's dictionary ---------------------------------------------

namespace
{

// Reads columns and primary keys from the catalog views through TvnOraQuery on the named database.
class ConnectionDictionary : public TvnSQLBuildDictionary
{
public:
    ConnectionDictionary(QString databaseName, QString userName)
        : m_databaseName(std::move(databaseName)), m_userName(std::move(userName))
    {
    }
    QString UserName() const override { return m_userName; }

    QList<TvnSQLBuildColumn> TableColumns(const QString &owner, const QString &name) override
    {
        QString o = owner, n = name;
        // Columns come in COLUMN_ID order. When there are none, a synonym owned by the owner is
        // tried, then one owned by PUBLIC, and a two-cell result replaces owner and name.
        QStringList columns = column(
            u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = "
            ":NAME ORDER BY COLUMN_ID"_s,
            o, n);
        if (columns.isEmpty()) {
            static const QString synonym =
                u"SELECT TABLE_OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE OWNER = :OWNER AND "
                "SYNONYM_NAME = :NAME"_s;
            QStringList target = row(synonym, o, n);
            if (target.isEmpty())
                target = row(synonym, u"PUBLIC"_s, n);
            if (target.size() == 2) {
                o = target[0];
                n = target[1];
            }
        }
        // Keys are the index columns of the table's constraint of type 'P'. A column is flagged as
        // a key by exact name.
        const QStringList keys = column(
            u"SELECT B.COLUMN_NAME FROM ALL_CONSTRAINTS A, ALL_IND_COLUMNS B WHERE A.OWNER = "
            ":OWNER AND A.TABLE_NAME = :NAME AND A.CONSTRAINT_TYPE = 'P' AND A.OWNER = "
            "B.INDEX_OWNER AND A.CONSTRAINT_NAME = B.INDEX_NAME"_s,
            o, n);
        // After a synonym resolves, the columns are read again for its target.
        if (o != owner || n != name)
            columns = column(u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER "
                             "AND TABLE_NAME = :NAME ORDER BY COLUMN_ID"_s,
                             o, n);
        QList<TvnSQLBuildColumn> out;
        for (const QString &c : std::as_const(columns))
            out.append({c, keys.contains(c)});
        return out;
    }

    QStringList QueryColumns(const QString &sql) override
    {
        // Opens the statement only to read its field display names; no rows are fetched.
        access::TvnOraQuery q;
        q.SetDatabaseName(m_databaseName);
        q.SetSQLText(sql);
        q.Open();
        QStringList out;
        for (int i = 0; i < q.Fields().Count(); ++i)
            out << q.Fields()[i]->DisplayName();
        q.Close();
        return out;
    }

private:
    QList<QStringList> rows(const QString &sql, const QString &owner, const QString &name)
    {
        // Binds :OWNER and :NAME and reads every row, field by field, as strings.
        access::TvnOraQuery q;
        q.SetDatabaseName(m_databaseName);
        q.SetSQLText(sql);
        q.ParamByName(u"OWNER"_s)->SetAsString(owner);
        q.ParamByName(u"NAME"_s)->SetAsString(name);
        q.Open();
        QList<QStringList> out;
        for (; !q.Eof(); q.Next()) {
            QStringList r;
            for (int i = 0; i < q.Fields().Count(); ++i)
                r << q.Fields()[i]->AsString();
            out << r;
        }
        q.Close();
        return out;
    }
    QStringList column(const QString &sql, const QString &owner, const QString &name)
    {
        QStringList out;
        for (const QStringList &r : rows(sql, owner, name))
            out << r.value(0);
        return out;
    }
    QStringList row(const QString &sql, const QString &owner, const QString &name)
    {
        // Returns the first row, or an empty list when there are no rows.
        const QList<QStringList> all = rows(sql, owner, name);
        return all.isEmpty() ? QStringList() : all.first();
    }

    QString m_databaseName;
    QString m_userName;
};

} // namespace

std::unique_ptr<TvnSQLBuildDictionary> CreateSQLBuildDictionary(const QString &databaseName,
                                                                const QString &userName)
{
    // Builds the dictionary for one database name and user.
    return std::make_unique<ConnectionDictionary>(databaseName, userName);
}

} // namespace vn
