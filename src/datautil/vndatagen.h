#pragma once

// The test-data generator without its window: the rule of every column, the
// column facts and default rules read from the dictionary, the INSERT text,
// the drawing of values that fit their columns, and the runs that send the
// rows to the server many at a time, committing at the interval the user set.
// The random source is seeded, so the same seed draws the same rows.

#include "common/vndbcharset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vn::access
{
class TvnOraDatabase;
class TvnOraQuery;
} // namespace vn::access

namespace vn
{

// The kinds of value; the window shows `DataGenSetTypeNames()` and the rule
// keeps the index.
enum TDataGenSetType : quint8 {
    stNone = 0,
    stSerial = 1,
    stSerialDate = 2,
    stRandomNumber = 3,
    stRandomString = 4,
    stRandomDate = 5,
    stChoice = 6,
    stFixed = 7,
    stTemplate = 8,
    stLinkTable = 9,
    stParentValue = 10,
};
inline constexpr int DataGenSetTypeCount = 11;

// "未指定" ... "親テーブル値", indexed by set type.
const QStringList &DataGenSetTypeNames();
// "英字のみ" ... "郵便番号", indexed by string kind.
const QStringList &DataGenStrTypeNames();
// "日時 ( 時刻はランダムにセット )", "日付のみ ( 時刻は 0 時固定 )".
const QStringList &DataGenDateTypeNames();

// One column's rule.
struct TColParams {
    QString Name;
    QString DataType; // "VIRTUAL" for a virtual column
    qint32 Length = 0;
    bool CharSemantics = false;
    qint32 Scale = 0;
    bool Mandatory = false;
    QString DefaultText;
    quint8 SetType = stNone;
    qint32 NullRatio = 0;
    long double NumFrom = 0;
    long double NumTo = 0;
    long double Marume = 0; // rounding unit; the increment of serial numbers
    qint32 StrType = 0;
    bool Fill = false;
    QString MaxLength;
    QString Prefix;
    bool PrefixOn = false;
    qint32 DateType = 0;
    QDateTime DateFrom;
    QDateTime DateTo;
    QStringList Values;
    QString Template1Name;
    QStringList Template1;
    QString Template2Name;
    QStringList Template2;
    QString TemplateSep;
    QString LinkOwner;
    QString LinkTable;
    QString LinkColumn;
    int LinkQueryIndex = -1;
    int LinkFieldIndex = -1;

    bool IsNumberType() const { return DataType == u"NUMBER" || DataType == u"FLOAT"; }
    bool IsDateType() const { return DataType == u"DATE" || DataType.startsWith(u"TIMESTAMP"); }
    bool IsCharType() const;  // CHAR, VARCHAR2, NCHAR, NVARCHAR2
    bool IsNCharType() const; // NCHAR, NVARCHAR2
    bool IsVirtual() const { return DataType == u"VIRTUAL"; }
    // Back to a fresh rule of set type 0, keeping the column facts.
    void ClearRule();
};
using TColRules = std::vector<TColParams>;

// The columns of a target with their key lists.
struct TDataGenColumns {
    TColRules Rules;
    QStringList KeyColumns;
    QStringList UniqueColumns;
    // The first one-column foreign key in constraint-name order presets the
    // parent-table mode: its column and the parent's column.
    QStringList ForeignColumns;
    QStringList ReferencedColumns;
    QString ParentOwner;
    QString ParentTable;
    bool ParentMode() const { return !ForeignColumns.isEmpty(); }
};

// --- Dictionary ---------------------------------------------------------------

// The column query for a server version (owner bound first, then table).
QString DataGenColumnSQL(qint32 serverVersion);
// The rule of one row of the column query, whose fields are given as texts
// (empty for NULL): name, type, data length, precision, scale, the mandatory
// mark ("1"), default, character length, character use, virtual flag.
TColParams DataGenColumnFromRow(const QStringList &fields);
// The type text of the column list: "VARCHAR2(20)", "NUMBER(8,2)", "DATE",
// "VIRTUAL".
QString DataGenTypeText(const QStringList &fields);
// Reads the columns and the key lists of a table. parentMode off leaves the
// foreign keys unread.
TDataGenColumns LoadDataGenColumns(access::TvnOraDatabase &db, qint32 serverVersion,
                                   const QString &owner, const QString &table, bool parentMode);
// The column names of a table in column order.
QStringList LoadDataGenColumnNames(access::TvnOraDatabase &db, qint32 serverVersion,
                                   const QString &owner, const QString &table);

// Gives every rule its default. parentColumns are the parent table's column
// names (parent-table mode); now is the start of serial dates.
void SetDefaultRules(TDataGenColumns &columns, bool parentMode, const QStringList &parentColumns,
                     const QDateTime &now);

// --- Texts --------------------------------------------------------------------

// A fixed value as the statement carries it: the lines joined by blanks,
// trimmed, one trailing "," removed.
QString FixedValueText(const QStringList &lines);
// The INSERT statement: into target when given (already quoted), else into
// schema.table quoted.
QString BuildInsertSQL(const TColRules &rules, const QString &target, const QString &schema,
                       const QString &table);
// Numbers as the generator writes them: integers whole, others with 15
// significant digits.
QString FormatGeneral(long double value);
// The test run's table: the first 19 characters of the table, shortened to
// what leaves room for the time in a name of 30 bytes of the database
// character set, and the time as "mmddhhnnss", quoted.
QString DataGenTestTableName(const QString &table, const QDateTime &now, const TDbCharset &charset);
// The word-list file of a name in the folder.
QString DataGenWordListFile(const QString &folder, const QString &name);
// The names of the word lists in a folder, sorted, without extension.
QStringList DataGenWordListNames(const QString &folder);
// Loads the word lists of the template rules from the folder; an unreadable
// file ends that rule's loading and leaves its lists as they were.
void LoadWordLists(TColRules &rules, const QString &folder);

// --- Values -------------------------------------------------------------------

// The seeded uniform source: Random(n) gives 0 to n-1 (0 when n < 1) over the
// whole 64-bit range; Fraction() gives [0, 1).
class TDataGenRandom
{
public:
    explicit TDataGenRandom(quint64 seed = 0);
    quint64 Next();
    qint64 Random(qint64 n);
    double Fraction();

private:
    quint64 m_s[4];
};

// One drawn value: NULL, a text or a date.
struct TGenValue {
    bool Null = true;
    bool IsDate = false;
    QString Text;
    QDateTime Date;
    static TGenValue OfText(const QString &text);
    static TGenValue OfDate(const QDateTime &date);
};

// Whether this row's value is NULL by the rule's NULL share (one draw).
bool DrawNull(const TColParams &rule, TDataGenRandom &random);
// The value of a rule of set types 1 to 8 for a row (row index from 0); the
// NULL share is drawn by the caller. Texts fit the column: byte length in the
// database character set, character length where the column counts characters.
TGenValue DrawValue(const TColParams &rule, qint64 rowIndex, TDataGenRandom &random,
                    const TDbCharset &charset);
// The text cut to what the column holds.
QString FitToColumn(const TColParams &rule, const QString &text, const TDbCharset &charset);

// --- Runs ---------------------------------------------------------------------

// What a run tells and asks its window.
struct TDataGenHost {
    std::function<void(const QString &)> Log;
    // Polled between groups of rows (once per parent row in parent-table mode).
    std::function<bool()> Escape;
    std::function<void(qint64 done, qint64 total)> Progress;
    // The test run's table is filled: show it (before it is dropped).
    std::function<void(const QString &testTable)> ShowTest;
};

struct TDataGenResult {
    qint64 Inserted = 0;
    qint64 Failed = 0;
    qint64 Commits = 0;
    bool Cancelled = false; // Escape
    bool Stopped = false;   // "No" after an error
    // The session was killed or cut off: the run stopped at the first row
    // that said so, and what was not committed is gone with the session.
    bool SessionGone = false;
};

// The runs of one window on its connection.
class TDataGenRunner
{
public:
    TDataGenRunner(access::TvnOraDatabase &db, qint32 serverVersion, TColRules &rules,
                   TDataGenHost host, quint64 seed);
    ~TDataGenRunner();
    TDataGenRunner(const TDataGenRunner &) = delete;
    TDataGenRunner &operator=(const TDataGenRunner &) = delete;

    // The target; the folder of the word lists.
    QString Schema, Table, WordListFolder;
    // COMMIT after every so many rows (0: once at the end).
    qint32 CommitInterval = 50;
    // Rows sent in one round trip at most.
    int BatchRows = 500;
    TDbCharset Charset;

    // The INSERT for the target (empty: the window's table); loads the word
    // lists of the template rules.
    QString PrepareInsert(const QString &target = {});
    TDataGenResult RunNormal(qint64 count);
    TDataGenResult RunMaster(const QString &parentSchema, const QString &parentTable,
                             qint64 countFrom, qint64 countTo);
    // Fills a temporary copy of the target with at most 100 rows, hands it to
    // ShowTest and drops it. count is the normal mode's row count; with a
    // parent table the parent-table mode's counts are used.
    void RunTest(qint64 count, const QString &parentSchema, const QString &parentTable,
                 qint64 countFrom, qint64 countTo, const QDateTime &now);

    // Parameter values of one row as they would be bound (tests).
    std::vector<TGenValue> GenerateRow(qint64 rowIndex);
    void OpenLinkQueries();
    void CloseLinkQueries();

private:
    struct Batch;
    struct LinkQuery;
    void advanceLinkQueries();
    TGenValue linkValue(const TColParams &rule);
    TGenValue parentValue(const TColParams &rule);
    void checkParentColumns();
    void openParent(const QString &schema, const QString &table);
    void flush(Batch &batch, TDataGenResult &result, bool test);
    void commitCheck(TDataGenResult &result);
    void finalCommit(TDataGenResult &result);
    void log(const QString &line);
    void exec(const QString &sql);
    qint64 childCount(qint64 countFrom, qint64 countTo, bool test);

    access::TvnOraDatabase &m_db;
    qint32 m_version;
    TColRules &m_rules;
    TDataGenHost m_host;
    TDataGenRandom m_random;
    std::unique_ptr<access::TvnOraQuery> m_insert;
    std::vector<std::unique_ptr<LinkQuery>> m_links;
    std::unique_ptr<access::TvnOraQuery> m_parent;
    QStringList m_parentColumns;
    bool m_ignoreErrors = false;
    qint64 m_lastCommitted = -1;
};

} // namespace vn
