#pragma once

// The SQL builder's model without a widget: table boxes with their columns,
// joins between columns, the seven-column design grid, the statement it
// writes and the reading of a statement back into it. The designer canvas
// draws this model and edits it; the tests drive it directly.

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vn
{

// Statement kinds of the builder (the numbers are the ones the SQL window's
// type menu uses).
enum TvnSQLBuildType : int {
    sbSelect = 1,
    sbInsert = 2,
    sbUpdate = 3,
    sbDelete = 4,
    sbCreateView = 5,
};

// Whether statements of the type are built as queries (SELECT, CREATE VIEW).
inline bool IsSelectLike(int type)
{
    return type == sbSelect || type == sbCreateView;
}

// Columns of the design grid.
enum TvnSQLBuildGridCol : int {
    gcExpr = 0,    // column or expression
    gcAlias = 1,   // output alias, or the value for INSERT and UPDATE
    gcShow = 2,    // "1" when the row is an item of the select list
    gcSort = 3,    // "", "昇順" or "降順"
    gcOrder = 4,   // sort priority
    gcFunc = 5,    // grouping or aggregate function
    gcCond = 6,    // condition: operator and operand
    gcCount = 7,
};

struct TvnSQLBuildColumn
{
    QString Name;
    bool Key = false; // part of the primary key
};

// What a table box learns from the dictionary.
struct TvnSQLBuildTableInfo
{
    QList<TvnSQLBuildColumn> Columns;
};

// The dictionary the model reads table columns from. The canvas gives it
// the connection's; tests give a fixed one.
class TvnSQLBuildDictionary
{
public:
    virtual ~TvnSQLBuildDictionary() = default;
    // The login user, to which a name without owner belongs.
    virtual QString UserName() const = 0;
    // The columns of owner.name, following synonyms (the owner's, then a
    // public one); empty when there is no such table.
    virtual QList<TvnSQLBuildColumn> TableColumns(const QString &owner,
                                                  const QString &name) = 0;
    // The output column names of a query; throws when it cannot be opened.
    virtual QStringList QueryColumns(const QString &sql) = 0;
};

// A table of the dictionary as AddTable reads it: owner and name each
// through the one quoting helper, so that a name that is not upper case
// keeps its case; the name alone without an owner.
QString QualifiedTableText(const QString &owner, const QString &name);

class TvnSQLBuildModel;

// One table box: a table, view, synonym or subquery with its columns.
class TvnSQLBuildBox
{
public:
    QString TableOwner;
    QString TableName;
    QString Alias; // the alias as typed, empty when none
    // Column items; for SELECT and CREATE VIEW the first one is "*".
    QList<TvnSQLBuildColumn> Columns;
    // Placement on the canvas.
    QRect Bounds;

    // The alias when one was typed, else the table name.
    QString GetAlias() const;
    // The owner and "." when it is not the login user's table.
    QString OwnerPrefix(const QString &userName) const;
    // The qualifier of this box's columns for the statement kind.
    QString ColumnPrefix(int sqlType) const;
    // A column item as the grid and the text write it.
    QString ColumnEntry(int sqlType, const QString &column) const;
    // The box as the FROM list writes it.
    QString FromText(const QString &userName) const;
    bool IsSubquery() const;
    int IndexOfColumn(const QString &column) const; // without regard to case
};

// Operators of a join, by code.
QString ConnectOperatorText(int op);

struct TvnSQLBuildConnect
{
    TvnSQLBuildBox *Table1 = nullptr;
    QString Column1;
    TvnSQLBuildBox *Table2 = nullptr;
    QString Column2;
    int Operator = 0;  // 0 "=", 1 ">", 2 ">=", 3 "<", 4 "<=", 5 "!="
    int OuterSide = 0; // 0 inner, 1 all rows of Table1 kept, 2 all of Table2
};

// The message of a statement the builder cannot show.
QString SQLBuildRefusal();

// Whether a grid column means something for a statement kind (column 0
// always does); the others are shown greyed and not edited.
bool SQLBuildCellApplies(int sqlType, int col);

// The function list of the grid's column 5, its empty first entry included.
const QStringList &SQLBuildFunctions();

class TvnSQLBuildModel
{
public:
    TvnSQLBuildModel();
    ~TvnSQLBuildModel();
    TvnSQLBuildModel(const TvnSQLBuildModel &) = delete;
    TvnSQLBuildModel &operator=(const TvnSQLBuildModel &) = delete;

    // Not owned; null gives boxes without columns.
    void SetDictionary(TvnSQLBuildDictionary *dictionary) { m_dictionary = dictionary; }
    TvnSQLBuildDictionary *Dictionary() const { return m_dictionary; }
    QString UserName() const;

    int SQLType = sbSelect;
    QString ViewName;
    // Canvas width, for placing new boxes.
    int CanvasWidth = 600;

    const std::vector<std::unique_ptr<TvnSQLBuildBox>> &Tables() const { return m_tables; }
    const std::vector<std::unique_ptr<TvnSQLBuildConnect>> &Connects() const
    {
        return m_connects;
    }

    // --- Grid: data rows, each of gcCount cells; the last is always empty.
    QList<QStringList> Rows;
    void ClearGrid();
    // Appends an empty row when the last one is no longer empty.
    void KeepEntryRow();
    static bool RowEmpty(const QStringList &row);
    // Turns columns of a box into rows at the entry row (a double-click on
    // the column list or a drop on the grid).
    void AddColumnRows(const TvnSQLBuildBox *box, const QStringList &columns);

    // --- Tables and joins.
    // Switches the kind; unless keepDesign, the model and the grid are
    // emptied.
    void SetSQLType(int type, bool keepDesign);
    // Frees every join and box; the grid stays.
    void Clear();
    // Adds a box for owner.name (or a subquery in parentheses), with the
    // next free alias for SELECT and CREATE VIEW.
    TvnSQLBuildBox *AddTable(const QString &text);
    TvnSQLBuildBox *CreateTableBox(const QString &text, const QString &alias);
    // Frees a box with its joins and the grid rows that use its alias.
    void DeleteTable(TvnSQLBuildBox *box);
    QString NextAlias() const;
    // Joins a column of one box to a column of another with "="; null when
    // the columns cannot be joined (same box, "*", unknown column).
    TvnSQLBuildConnect *AddConnect(TvnSQLBuildBox *table1, const QString &column1,
                                   TvnSQLBuildBox *table2, const QString &column2,
                                   int op = 0, int outerSide = 0);
    void DeleteConnect(TvnSQLBuildConnect *connect);
    // The alias of a box changed from oldAlias: the grid's expressions and
    // conditions follow.
    void RenameAlias(const QString &oldAlias, const QString &newAlias);
    // Every column entry of every box, for the grid's pick list.
    QStringList ColumnEntries() const;

    // --- Text.
    // The statement as lines, before formatting. Renumbers the sort
    // priorities in the grid.
    QStringList GenerateLines();
    // The formatted statement.
    QString GenerateSQL();
    // Rebuilds the model from a statement. A statement that the design
    // cannot hold as it stands throws ESQLParseError with SQLBuildRefusal();
    // the model is then empty.
    void ParseSQL(const QString &text);

private:
    // Boxes by their upper-cased alias, in Tables order, while a statement
    // is read back.
    using AliasIndex = QHash<QString, QList<TvnSQLBuildBox *>>;
    TvnSQLBuildBox *findBox(const AliasIndex &index, const QString &qualifier,
                            const QString &column) const;
    void readBack(const QString &text);
    // The condition lines of the rows for WHERE (grouped false) or HAVING,
    // after the clause's own line unless started; the last " AND " goes.
    void conditionLines(QStringList &lines, const QString &clause, bool grouped,
                        bool started) const;
    QStringList &entryRow();
    void placeBox(TvnSQLBuildBox *box);
    // While a statement is read back, boxes are only added: the search for
    // a free place goes on from where the last one landed.
    QPoint m_placeFrom{16, 16};
    bool m_placeOn = false;

    TvnSQLBuildDictionary *m_dictionary = nullptr;
    std::vector<std::unique_ptr<TvnSQLBuildBox>> m_tables;
    std::vector<std::unique_ptr<TvnSQLBuildConnect>> m_connects;
};

// Two statements are the same statement up to layout, the case of
// keywords and unquoted names, needless quotes, the order of AND-ed
// conditions, a default ASC, the login user as owner and one pair of
// parentheses around a select item.
bool SameStatement(const QString &a, const QString &b, const QString &userName);

// The dictionary of a connection (by its database name).
std::unique_ptr<TvnSQLBuildDictionary> CreateSQLBuildDictionary(const QString &databaseName,
                                                                const QString &userName);

} // namespace vn
