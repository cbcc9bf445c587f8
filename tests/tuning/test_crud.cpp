// The table access matrix without its window: the literal normaliser, the
// statement reader's gate and distinct texts, the table an INSERT or CREATE
// TABLE writes, and the marks that plan rows give per table.
#include "tuning/vncrud.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace vn;
using explantext::TPlanRow;

namespace
{

// A label for the test's name, the statement given, and the text NormalizeLiterals must return for
// it.
struct NormalizeCase {
    const char *name;
    const char *text;
    const char *expected;
};

// Shows only the label when googletest prints a parameter.
void PrintTo(const NormalizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Normalize : public testing::TestWithParam<NormalizeCase>
{
};

TEST_P(Normalize, ReplacesLiteralsOutsideCommentsAndNames)
{
    const NormalizeCase &c = GetParam();
    EXPECT_EQ(NormalizeLiterals(QString::fromUtf8(c.text)).toStdString(), std::string(c.expected));
}

// Worked examples: a digit right after a letter belongs to a name and stays (COL1, :B1), but after
// an underscore or a colon it is a number (COL_1 gives COL_0, :2 gives :0). In "1E5" only the 1 is
// a number, giving "0E5". "123.45" is two numbers split by the dot, giving "0.0". 'it''s' is read
// as two strings, each emptied, giving ''''. Comments, quoted names, unclosed strings and
// full-width digits are left as written.
const NormalizeCase normalizeCases[] = {
    {"number", "SELECT * FROM EMP WHERE EMPNO = 10", "SELECT * FROM EMP WHERE EMPNO = 0"},
    {"numberAtEnd", "WHERE A=12345", "WHERE A=0"},
    {"string", "WHERE NAME = 'ABC'", "WHERE NAME = ''"},
    {"emptyString", "WHERE NAME = ''", "WHERE NAME = ''"},
    {"doubledQuoteSplitsTheString", "X = 'it''s'", "X = ''''"},
    {"digitAfterLetterKept", "SELECT COL1, T2.A FROM T2", "SELECT COL1, T2.A FROM T2"},
    {"digitAfterUnderscoreReplaced", "SELECT COL_1 FROM T", "SELECT COL_0 FROM T"},
    {"decimalBothSides", "X = 123.45", "X = 0.0"},
    {"exponentKeptAfterLetter", "X = 1E5", "X = 0E5"},
    {"signLeftAlone", "X = -7 AND Y=A-12", "X = -0 AND Y=A-0"},
    {"numberEndsAtQuote", "X = 12'ab'", "X = 0''"},
    {"blockComment", "SELECT 5 /* 42 'x' */ FROM DUAL", "SELECT 0 /* 42 'x' */ FROM DUAL"},
    {"lineCommentEndsAtLineBreak", "SELECT 5 -- 7 'y'\r\nFROM T WHERE A = 9",
     "SELECT 0 -- 7 'y'\r\nFROM T WHERE A = 0"},
    {"unclosedBlockComment", "SELECT 1 /* 2", "SELECT 0 /* 2"},
    {"quotedNameUntouched", "SELECT \"COL 1\", \"a'b\" FROM T WHERE X = 9",
     "SELECT \"COL 1\", \"a'b\" FROM T WHERE X = 0"},
    {"japaneseText", "WHERE DNAME = '総務301' AND 名前1 = 5 AND 部門 = 3",
     "WHERE DNAME = '' AND 名前0 = 0 AND 部門 = 0"},
    {"characterOutsideTheBasicPlane", "SELECT 𠀋1, '𠀋' FROM T", "SELECT 𠀋0, '' FROM T"},
    {"fullWidthDigitsAreNotNumbers", "WHERE A = １２", "WHERE A = １２"},
    {"unclosedStringLeftAlone", "WHERE A = 1 AND B = 'abc 12", "WHERE A = 0 AND B = 'abc 12"},
    {"bindNameKept", "WHERE A = :B1 AND C = :2", "WHERE A = :B1 AND C = :0"},
};

// Names each instance after its label so a failing case can be told at once.
INSTANTIATE_TEST_SUITE_P(Cases, Normalize, testing::ValuesIn(normalizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A statement of many literals is normalised in one pass; replacing in
// place moved the rest of the text at each. Quadratic work on this text
// takes minutes, linear a fraction of a second.
TEST(NormalizeScale, ManyLiteralsInOnePass)
{
    // A number and a string repeated 400000 times make a text of nearly seven million characters,
    // large enough that work growing with its square would stand out.
    QString text = u"INSERT INTO T VALUES ("_qs;
    for (int i = 0; i < 400000; ++i)
        text += u"12345, 'abcdef', "_qs;
    text += u"1)"_qs;
    QElapsedTimer timer;
    timer.start();
    const QString normalized = NormalizeLiterals(text);
    const qint64 ms = timer.elapsed();
    // Each repetition normalises to "0, '', " and the closing 1 to 0, so the count equals the
    // repetitions.
    EXPECT_EQ(normalized.count(u"0, '', "_qs), 400000);
    EXPECT_TRUE(normalized.endsWith(u"0, '', 0)"_qs));
    // Twenty seconds leaves wide room for a slow machine while quadratic work still fails.
    EXPECT_LT(ms, 20000);
}

// Add reports whether the text was new; a text equal but for case is refused and the first
// spelling stays in the list.
TEST(StatementList, DistinctTextsIgnoreCaseAndKeepTheFirst)
{
    TStatementList list;
    EXPECT_TRUE(list.Add(u"SELECT * FROM EMP"_qs));
    EXPECT_FALSE(list.Add(u"select * from emp"_qs));
    EXPECT_TRUE(list.Add(u"SELECT * FROM DEPT"_qs));
    EXPECT_EQ(list.Texts(), (QStringList{u"SELECT * FROM EMP"_qs, u"SELECT * FROM DEPT"_qs}));
}

// Stamps before, at and after 10:00:00, a stamp straight after a block's
// END OF STMT, statements equal but for literals and case, and a block
// whose text runs over two lines.
const char traceText[] = "/u01/app/oracle/udump/ora_1.trc\n"
                         "*** 2024-05-01 09:00:00.100\n"
                         "=====================\n"
                         "PARSING IN CURSOR #1 len=17 dep=0 uid=5 oct=3 lid=5\n"
                         "SELECT OLD FROM T\n"
                         "END OF STMT\n"
                         "*** 2024-05-01 10:30:00.000\n"
                         "=====================\n"
                         "PARSING IN CURSOR #2 len=34 dep=0 uid=5 oct=3 lid=5\n"
                         "SELECT * FROM EMP WHERE EMPNO = 10\n"
                         "END OF STMT\n"
                         "EXEC #2:c=0,e=1,p=0,cr=0,cu=0,mis=0,r=0,dep=0,og=1\n"
                         "=====================\n"
                         "PARSING IN CURSOR #3 len=34 dep=0 uid=5 oct=3 lid=5\n"
                         "select * from emp where empno = 20\n"
                         "END OF STMT\n"
                         "*** 2024-05-01 09:59:59.000\n"
                         "=====================\n"
                         "PARSING IN CURSOR #4 len=20 dep=0 uid=5 oct=3 lid=5\n"
                         "SELECT CLOSED FROM T\n"
                         "END OF STMT\n"
                         "*** 2024-05-01 10:00:00.000\n"
                         "=====================\n"
                         "PARSING IN CURSOR #5 len=18 dep=0 uid=5 oct=3 lid=5\r\n"
                         "SELECT A,\r\n"
                         "  B FROM '東京'\r\n"
                         "END OF STMT\r\n"
                         "=====================\n"
                         "PARSING IN CURSOR #6 len=9 dep=0 uid=5 oct=3 lid=5\n"
                         "SELECT 'X' FROM DUAL";

// The gate's time, ten o'clock on the trace's day: statements under a stamp at or after it are
// taken.
const QDateTime from(QDate(2024, 5, 1), QTime(10, 0));

TEST(ReadTraceStatements, OnlyTimeStampsMoveTheGate)
{
    TStatementList list;
    // With normalising on, cursor 1 under the 09:00 stamp is left out, cursor 3 equals cursor 2
    // once its literal and case are set aside and is dropped, the 09:59:59 stamp closes the gate
    // for cursor 4, and the 10:00:00.000 stamp, equal to the gate's time, opens it for cursors 5
    // and 6. The last block has no END OF STMT and runs to the end of the text.
    ReadTraceStatementsText(traceText, list, true, from);
    EXPECT_EQ(list.Texts(),
              (QStringList{u"SELECT * FROM EMP WHERE EMPNO = 0"_qs, u"SELECT A,\r\n  B FROM ''"_qs,
                           u"SELECT '' FROM DUAL"_qs}));

    TStatementList raw;
    // Without normalising, cursor 3 differs from cursor 2 by its literal and is kept, and the
    // Japanese literal stays as written.
    ReadTraceStatementsText(traceText, raw, false, from);
    EXPECT_EQ(raw.Texts(),
              (QStringList{u"SELECT * FROM EMP WHERE EMPNO = 10"_qs,
                           u"select * from emp where empno = 20"_qs,
                           u"SELECT A,\r\n  B FROM '東京'"_qs, u"SELECT 'X' FROM DUAL"_qs}));
}

TEST(ReadTraceStatements, FromTimeWithAFractionClosesTheGateAtThatSecond)
{
    TStatementList list;
    // Half a second past ten, the 10:00:00.000 stamp falls before the gate's time, so cursors 5
    // and 6 stay out and only the two statements under the 10:30 stamp remain.
    ReadTraceStatementsText(traceText, list, false, from.addMSecs(500));
    EXPECT_EQ(list.Texts(), (QStringList{u"SELECT * FROM EMP WHERE EMPNO = 10"_qs,
                                         u"select * from emp where empno = 20"_qs}));
}

TEST(ReadTraceStatements, NoTimeStampNoStatements)
{
    TStatementList list;
    // With no stamp the gate never opens, whatever the time given, a null one included.
    ReadTraceStatementsText("/u01/app/oracle/udump/ora_1.trc\n"
                            "=====================\n"
                            "PARSING IN CURSOR #1 len=8 dep=0 uid=5 oct=3 lid=5\n"
                            "SELECT 1\n"
                            "END OF STMT\n",
                            list, false, QDateTime());
    EXPECT_EQ(list.Count(), 0);
}

TEST(ReadTraceStatements, FileAsItsTextAndUnreadableFilesAddNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.trc"_qs);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(traceText);
    f.close();
    TStatementList fromFile, fromText;
    // Reading the file must give the same texts as reading its contents directly.
    ReadTraceStatements(path, fromFile, true, from);
    ReadTraceStatementsText(traceText, fromText, true, from);
    EXPECT_EQ(fromFile.Texts(), fromText.Texts());

    // A missing file adds nothing to the list and raises no error.
    ReadTraceStatements(dir.filePath(u"missing.trc"_qs), fromFile, true, from);
    EXPECT_EQ(fromFile.Texts(), fromText.Texts());

    // The poll comes before the file is read and its throw ends the read.
    TStatementList stopped;
    // The poll's exception passes out of ReadTraceStatements, and since the poll comes before the
    // read, nothing is added.
    EXPECT_THROW(
        ReadTraceStatements(path, stopped, true, from, [] { throw std::runtime_error("stop"); }),
        std::runtime_error);
    EXPECT_EQ(stopped.Count(), 0);
}

// A label, the statement, the keyword after which the table's name is looked for, and the name
// expected.
struct TargetCase {
    const char *name;
    const char *text;
    const char *keyword;
    const char *expected;
};

void PrintTo(const TargetCase &c, std::ostream *os)
{
    *os << c.name;
}

class Target : public testing::TestWithParam<TargetCase>
{
};

TEST_P(Target, WordAfterTheKeyword)
{
    const TargetCase &c = GetParam();
    EXPECT_EQ(
        StatementTargetTable(QString::fromUtf8(c.text), QString::fromUtf8(c.keyword)).toStdString(),
        std::string(c.expected));
}

// The owner before the dot is dropped, the name is upper-cased and ends at a parenthesis, line
// breaks and tabs before it are skipped, a quoted name loses its quotes and is upper-cased as well
// ("Emp2" gives EMP2), and a statement without the keyword gives an empty name.
const TargetCase targetCases[] = {
    {"ownerDropped", "INSERT INTO SCOTT.EMP (A, B) SELECT A, B FROM DEPT", "INTO", "EMP"},
    {"lowerCaseUpper", "insert into emp values (1)", "INTO", "EMP"},
    {"parenthesisCuts", "INSERT INTO DEPT(DEPTNO) VALUES (1)", "INTO", "DEPT"},
    {"lineBreakAndTab", "INSERT INTO\r\n\tBONUS\r\nVALUES (1)", "INTO", "BONUS"},
    {"quotedName", "INSERT INTO SCOTT.\"Emp2\" VALUES (1)", "INTO", "EMP2"},
    {"createTable", "CREATE TABLE SCOTT.T2 AS SELECT * FROM EMP", "TABLE", "T2"},
    {"noKeyword", "SELECT 1 FROM DUAL", "INTO", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Target, testing::ValuesIn(targetCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A plan row with only the fields the marks read; options, owner and object name default to empty.
TPlanRow planRow(int depth, const char *operation, const char *options = "", const char *owner = "",
                 const char *name = "")
{
    TPlanRow r;
    r.Depth = depth;
    r.Operation = QString::fromUtf8(operation);
    r.Options = QString::fromUtf8(options);
    r.ObjectOwner = QString::fromUtf8(owner);
    r.ObjectName = QString::fromUtf8(name);
    return r;
}

// Builds an expected row: the value goes into the one column picked by the first letter of column.
TCrudRow mark(const char *table, const char *column, const char *value, const QString &sql)
{
    TCrudRow r;
    r.Table = QString::fromUtf8(table);
    r.SQL = sql;
    const QString v = QString::fromUtf8(value);
    // Only the first letter counts, and anything but C, R or U lands in D.
    switch (column[0]) {
    case 'C':
        r.C = v;
        break;
    case 'R':
        r.R = v;
        break;
    case 'U':
        r.U = v;
        break;
    default:
        r.D = v;
        break;
    }
    return r;
}

TEST(PlanMarks, ChangedTableIsNotAlsoRead)
{
    const QString update = u"UPDATE EMP SET SAL = 0"_qs;
    const QString del = u"DELETE FROM EMP WHERE DEPTNO IN (SELECT DEPTNO FROM DEPT)"_qs;
    QList<TCrudRow> rows;
    // The UPDATE marks EMP with U and the full scan of its own target under it adds no read.
    AppendPlanMarks(update,
                    {planRow(0, "UPDATE STATEMENT"), planRow(1, "UPDATE", "", "SCOTT", "EMP"),
                     planRow(2, "TABLE ACCESS", "FULL", "SCOTT", "EMP")},
                    u"SCOTT"_qs, {}, rows);
    // The target is forgotten at the next statement's root.
    AppendPlanMarks(del,
                    {planRow(0, "DELETE STATEMENT"), planRow(1, "DELETE", "", "SCOTT", "EMP"),
                     planRow(2, "HASH JOIN"), planRow(3, "TABLE ACCESS", "FULL", "SCOTT", "EMP"),
                     planRow(3, "TABLE ACCESS", "BY INDEX ROWID", "SCOTT", "DEPT"),
                     planRow(4, "INDEX", "UNIQUE SCAN", "SCOTT", "PK_DEPT")},
                    u"SCOTT"_qs, {}, rows);
    // No target is carried over from the DELETE, so this full scan of EMP is a read marked F.
    AppendPlanMarks(
        u"SELECT * FROM EMP"_qs,
        {planRow(0, "SELECT STATEMENT"), planRow(1, "TABLE ACCESS", "FULL", "SCOTT", "EMP")},
        u"SCOTT"_qs, {}, rows);
    EXPECT_EQ(rows, (QList<TCrudRow>{mark("EMP", "U", "*", update), mark("EMP", "D", "*", del),
                                     mark("DEPT", "R", "*", del),
                                     mark("EMP", "R", "F", u"SELECT * FROM EMP"_qs)}));
}

TEST(PlanMarks, InsertWritesItsTargetAndReadsItsSources)
{
    // The INSERT's target comes from its text, since no plan row names EMP.
    const QString insert = u"INSERT INTO SCOTT.EMP (A, B) SELECT DEPTNO, DNAME FROM DEPT"_qs;
    const QList<TPlanRow> plan = {planRow(0, "INSERT STATEMENT"),
                                  planRow(1, "TABLE ACCESS", "FULL", "SCOTT", "DEPT")};
    QList<TCrudRow> rows;
    AppendPlanMarks(insert, plan, u"SCOTT"_qs, {}, rows);
    EXPECT_EQ(rows,
              (QList<TCrudRow>{mark("EMP", "C", "*", insert), mark("DEPT", "R", "F", insert)}));

    // Another owner chosen: the create still counts, the read does not.
    rows.clear();
    // With HR chosen, the create of EMP is still listed but the read of SCOTT's DEPT is not.
    AppendPlanMarks(insert, plan, u"HR"_qs, {}, rows);
    EXPECT_EQ(rows, (QList<TCrudRow>{mark("EMP", "C", "*", insert)}));

    // The filter holds only DEPT (in another case).
    rows.clear();
    // The filter matches DEPT regardless of case and leaves out the create of EMP, which it does
    // not name.
    AppendPlanMarks(insert, plan, u"SCOTT"_qs, {u"dept"_qs}, rows);
    EXPECT_EQ(rows, (QList<TCrudRow>{mark("DEPT", "R", "F", insert)}));
}

// Two full scans of EMP give two rows, the view gets R with "*", SYS's DUAL is left out as another
// owner's table, and the CREATE TABLE's new table T9 gets C with "*".
TEST(PlanMarks, EveryReadIsARowAndViewsCount)
{
    const QString sql = u"SELECT * FROM EMP A, EMP B, EMPV"_qs;
    QList<TCrudRow> rows;
    AppendPlanMarks(u"CREATE TABLE T9 AS "_qs + sql,
                    {planRow(0, "CREATE TABLE STATEMENT"), planRow(1, "NESTED LOOPS"),
                     planRow(2, "TABLE ACCESS", "FULL", "SCOTT", "EMP"),
                     planRow(2, "TABLE ACCESS", "FULL", "SCOTT", "EMP"),
                     planRow(2, "VIEW", "", "SCOTT", "EMPV"),
                     planRow(2, "TABLE ACCESS", "FULL", "SYS", "DUAL")},
                    u"SCOTT"_qs, {}, rows);
    const QString full = u"CREATE TABLE T9 AS "_qs + sql;
    EXPECT_EQ(rows, (QList<TCrudRow>{mark("T9", "C", "*", full), mark("EMP", "R", "F", full),
                                     mark("EMP", "R", "F", full), mark("EMPV", "R", "*", full)}));
}

} // namespace
