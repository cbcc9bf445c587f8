#pragma once

// The object comparison without its window: the kinds offered, the object
// list of one side, the keys that pair objects of the two sides, the pairing
// with the comparison of each pair's DDL, and the texts of the outputs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vn
{

// A kind button of the window: object name, hint and kind code.
struct TCompareKind
{
    const char *Button;
    const char *Hint;
    int Kind;
};
// The 21 kinds in button order (table 45 ... library 65).
const std::vector<TCompareKind> &CompareKinds();

// The schema text that stands for every schema of a connection.
QString AllSchemasText();
// Two named schemas that differ: the owner is then left out of keys and DDL.
bool SchemasApart(const QString &schema1, const QString &schema2);

// The object list of one side over the chosen kinds (every kind when none),
// of one schema or of all ("(全て)"): rows of type, name and owner. The DBA
// role reads the DBA_ views of materialized view logs and database links.
QString CompareObjectQuery(const QList<int> &kinds, const QString &schema, bool isDBA);

// The 90-character key: owner, name and type, each right-aligned in 30
// characters; the owner blank when `withOwner` is false.
QString CompareKey(const QString &owner, const QString &name, const QString &type, bool withOwner);
QString CompareKeyOwner(const QString &key);
QString CompareKeyName(const QString &key);
QString CompareKeyType(const QString &key);

enum class TCompareResult { Equal, Different, Only1, Only2, Failed };
// The result column's text.
QString CompareResultText(TCompareResult result);
// The result of a result text; nullopt for another text.
std::optional<TCompareResult> CompareResultOf(const QString &text);

// Which results are listed. A pair whose DDL could not be written on either
// side is always listed: it was not compared.
struct TCompareFilter
{
    bool Equal = true;
    bool Different = true;
    bool Only1 = true;
    bool Only2 = true;
};

// One row of the result list.
struct TCompareItem
{
    QString Name;
    QString Schema;
    QString Type;
    TCompareResult Result = TCompareResult::Equal;
    int Kind = 0;
};

// What a comparison needs from its surroundings.
struct TCompareHost
{
    // The DDL of one object on side 1 or 2; nullopt when it could not be
    // written (a kind without a script writes nothing and succeeds).
    std::function<std::optional<QByteArray>(int side, int kind, const QString &owner, const QString &name)>
        Script;
    // Polled between objects: true stops the run.
    std::function<bool()> Cancelled;
    // Before each object of side 1 is paired: how many went before, of how
    // many. May be empty.
    std::function<void(qsizetype done, qsizetype total)> Progress;
    // A row for the result list, as soon as it is known.
    std::function<void(const TCompareItem &item)> Add;
};

// Pairs the keys of the two sides (their list order kept) and compares the
// DDL of every pair: side 1's keys from the last to the first, then what is
// left of side 1 and of side 2, each from the last to the first. With the
// schemas apart the objects are written for the chosen schemas, else for
// the keys' owners. False when the run was cancelled.
bool RunCompare(const QStringList &keys1, const QStringList &keys2, const QString &schema1,
                const QString &schema2, const TCompareFilter &filter, const TCompareHost &host);

// What of an object's DDL is compared: all of it, but a sequence's current
// value (its START WITH line).
QByteArray CompareDefinition(int kind, const QByteArray &ddl);

// The clipboard text of result rows (name, schema, type, result): fields
// separated by `separator`, rows ended by CR LF, CR LF inside a value made a
// blank, and a value holding the separator, a line break or a double quote
// quoted as the tabular clipboard text is.
QString CompareCopyText(const QList<QStringList> &rows, QChar separator);
// A cell of the workbook output: CR LF made a blank.
QString CompareCellText(QString value);

} // namespace vn
