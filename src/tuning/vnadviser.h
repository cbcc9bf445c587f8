#pragma once

// The index adviser's analysis apart from its window: the tables a
// statement reads, the columns its WHERE and join conditions compare, the
// indexes proposed from them, and the statements the window sends. The
// dictionary is asked through a small interface so that the rules run
// without a server.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn
{

class TvnParseList;

namespace adviser
{

// The messages of the analysis.
inline constexpr char16_t kNotAnalysable[] = u"この SQL を解析することが出来ません。";
inline constexpr char16_t kParseRefusal[] = u"この SQL を解析することは出来ません。";
inline constexpr char16_t kNoTable[] = u"対象のテーブルが見つかりません。";
inline constexpr char16_t kDualNote[] = u"(DUALテーブルは対象となりません。)";
inline constexpr char16_t kUsed[] = u"使用";
inline constexpr char16_t kUnused[] = u"未使用";
inline constexpr char16_t kCreated[] = u"作成済";
inline constexpr char16_t kNotCreated[] = u"未作成";
inline constexpr char16_t kNoIndex[] = u"(インデックスがありません)";

// One token of the WHERE clause as the proposals read it.
struct TvnNewIndexList {
    QString Qualifier;  // the normalised text before the first ".", or empty
    int Group = 0;      // the OR group
    QString ColumnName; // the normalised text after the first ".", or the token
    bool Claimed = false;
};

// A table of the FROM list: the name as written, resolved.
struct TvnFromTable {
    QString Written; // "emp", "scott.emp"
    QString Alias;   // normalised, empty when none
    QString Owner;   // normalised; the connection's user when none was written
    QString Name;    // normalised
    bool OwnerWritten = false;
    // The node text of both trees: the table, or owner "." table when the
    // statement named the owner.
    QString NodeText() const;
};

// An index of a table as the existing-index tree shows it.
struct TvnIndexNode {
    QString Owner, Name;
    QString Type;    // UNIQUENESS + " INDEX"
    QString Columns; // the column list text
    bool Used = false;
    bool Invisible = false;
};

struct TvnTableNode {
    TvnFromTable Table;
    QList<TvnIndexNode> Indexes; // empty: the placeholder node
};

// An index proposed for a table.
struct TvnProposal {
    TvnFromTable Table;
    QString Name;
    QString Type = QStringLiteral("NONUNIQUE INDEX");
    QStringList Columns;  // normalised column names
    bool Created = false; // an existing index has exactly these columns
    QString ColumnText() const;
};

// What the analysis asks of the dictionary.
class TvnAdviserDictionary
{
public:
    virtual ~TvnAdviserDictionary() = default;
    // OBJECT_TYPE of the object's first ALL_OBJECTS row; empty when none.
    virtual QString ObjectType(const QString &owner, const QString &name) = 0;
    // Whether the table has that column (ALL_TAB_COLUMNS).
    virtual bool HasColumn(const QString &owner, const QString &table, const QString &column) = 0;
};

// A FROM list entry (name as written, alias) resolved against the
// connection's user.
TvnFromTable ResolveFromTable(const QString &written, const QString &alias,
                              const QString &userName);
QList<TvnFromTable> FromTables(const TvnParseList &tables, const QString &userName);

// The WHERE tokens as records; an "OR" opens the next group. lastGroup
// receives the number of the last group.
QList<TvnNewIndexList> ConditionColumns(const QStringList &whereTokens, int &lastGroup);

// The column lists proposed from c claimed columns with the limit: c lists,
// the k-th starting at column k and going on round the list, at most limit
// and at most c columns long.
QList<QStringList> RotatedColumnLists(const QStringList &columns, int limit);

// The existing index's column list text: names joined by ", "; for a
// function-based index, names in double quotes and each hidden expression
// column ("SYS_NC...") replaced by its expression (with " DESC" for a
// descending key), looked up by column name.
QString IndexColumnText(const QStringList &columns, bool functionBased,
                        const std::function<QString(const QString &column)> &expressionOf);

// The proposals for the tables, in order: per table (only TABLE objects),
// per OR group, the columns the group's tokens claim for it, rotated with the
// limit; named "IDX_" + table with the lowest free suffix over every index
// of the existing tree and every earlier proposal; marked created under the
// existing index's name and type when an index of that table has the same
// column list. Claims stay on the tokens for the following tables.
QList<TvnProposal> ProposeIndexes(const QList<TvnFromTable> &from, QList<TvnNewIndexList> &tokens,
                                  int lastGroup, int limit, TvnAdviserDictionary &dictionary,
                                  const QList<TvnTableNode> &existing);

// --- The statements the window sends.

// The owner "." table of a proposal for DDL, each part quoted when needed.
QString QualifiedTable(const TvnFromTable &table);
// The proposal's column list for DDL, each column quoted when needed.
QString DDLColumnList(const QStringList &columns);
// The CREATE INDEX statement list the preview shows (ending with "/").
QStringList CreateIndexStatements(const TvnProposal &proposal);
// The trial index of the cost test: created on the table, in the user's
// schema, and dropped there.
QString TrialCreateSQL(const TvnProposal &proposal);
QString TrialDropSQL(const QString &userName, const QString &indexName);
// The drop and visibility statements of an existing index.
QString DropIndexSQL(const QString &owner, const QString &name);
QString VisibilitySQL(const QString &owner, const QString &name, bool visible);
// The indexes a plan uses, and its total cost.
QString UsedIndexesSQL(const QString &planTable, const QString &statementId);
QString PlanCostSQL(const QString &planTable, const QString &statementId);
// The existing indexes of a table; INDEX_TYPE from 8.0, VISIBILITY from 11.0.
QString TableIndexesSQL(bool hasIndexType, bool hasVisibility);

// The cost test's result box: before and after as the plan gave them.
QString CostResultText(qint64 before, qint64 after);

} // namespace adviser
} // namespace vn
