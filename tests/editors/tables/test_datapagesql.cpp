// The data page's statement without a server: the SELECT and its bind values
// for sets of conditions, free conditions and sort cells per editor kind,
// the renumbered sort cells, the condition rows kept across loads with the
// quoting on load, and the small rules around them.
#include "editors/tables/rdatapagesql.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{

// A condition row: column, type, then cells of grid columns 1 to 6.
TConditionRow row(const QString &column, const QString &type, QStringList cells = {})
{
    // Only the first six given cells are copied and any more are ignored. cells.at(i) lands in
    // grid column i+1, so the sort cell ccSort, read as the sixth, comes from cells[5].
    TConditionRow r;
    r.Column = column;
    r.Type = type;
    for (int i = 0; i < cells.size() && i < 6; ++i)
        r.Cells[i] = cells.at(i);
    return r;
}

enum class Kind { Table, View, MView };

TDataPageKind kindOf(Kind k)
{
    switch (k) {
    case Kind::Table:
        return TDataPageKind::Table();
    case Kind::View:
        return TDataPageKind::View();
    case Kind::MView:
        return TDataPageKind::MView();
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// The expected SQL, the binds in order and the sort cells are compared after the build. The sort
// cells are checked because BuildDataQuery rewrites them in the rows it is given.
struct QueryCase {
    const char *name;
    Kind kind;
    QStringList chosen;
    QList<TConditionRow> rows;
    QString free;
    bool clobToChar;
    QString sql;
    QStringList binds; // name=value
    QStringList sortCellsAfter;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const QueryCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString Emp = u"SELECT \"EMPNO\", \"ENAME\""_qs;

// EMPNO, ENAME, SAL, HIREDATE, NOTE with the given cells on EMPNO, ENAME, SAL.
QList<TConditionRow> empRows(QStringList empno, QStringList ename = {}, QStringList sal = {})
{
    // Only EMPNO, ENAME and SAL get cells. HIREDATE, a TIMESTAMP, and NOTE, a CLOB, are there to
    // show which columns get wrapped in TO_CHAR.
    return {row(u"EMPNO"_qs, u"NUMBER"_qs, empno), row(u"ENAME"_qs, u"VARCHAR2"_qs, ename),
            row(u"SAL"_qs, u"NUMBER"_qs, sal), row(u"HIREDATE"_qs, u"TIMESTAMP(6)"_qs),
            row(u"NOTE"_qs, u"CLOB"_qs)};
}

// A table adds ROWID, while a view or materialized view does not. In a table TIMESTAMP is always
// wrapped in TO_CHAR and CLOB only with the setting, and a view wraps neither. Per row, the
// conditions come as =, <>, LIKE, then range: both bounds give BETWEEN, one gives >= or <=. Binds
// are numbered VNW1, VNW2 and so on. The free condition follows two blanks after the last
// condition. ORDER BY comes from the sort cells, which are renumbered from 1 upward, with DESC
// upper-cased and junk cleared.
const QueryCase queryCases[] = {
    {"NothingGivenTable",
     Kind::Table,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}),
     {},
     false,
     Emp + u", ROWID FROM \"SCOTT\".\"EMP\""_qs,
     {},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"NothingGivenView",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\""_qs,
     {},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"TheWholeExample",
     Kind::Table,
     {u"EMPNO"_qs, u"HIREDATE"_qs, u"NOTE"_qs},
     empRows({u"7369"_qs, {}, {}, {}, {}, u"1 desc"_qs}, {{}, {}, {}, {}, {}, u"2"_qs},
             {{}, {}, u"1000"_qs, u"2000"_qs}),
     u"DEPTNO IN (10, 20)"_qs,
     true,
     u"SELECT \"EMPNO\", TO_CHAR(\"HIREDATE\") \"HIREDATE\", TO_CHAR(\"NOTE\") \"NOTE\", ROWID "
     "FROM \"SCOTT\".\"EMP\" WHERE EMPNO = :VNW1 AND SAL BETWEEN :VNW2 AND :VNW3  AND DEPTNO IN "
     "(10, 20) ORDER BY EMPNO DESC,ENAME"_qs,
     {u"VNW1=7369"_qs, u"VNW2=1000"_qs, u"VNW3=2000"_qs},
     {u"1 DESC"_qs, u"2"_qs, u""_qs, u""_qs, u""_qs}},
    {"ClobPlainWithoutTheSetting",
     Kind::Table,
     {u"NOTE"_qs, u"HIREDATE"_qs},
     empRows({}),
     {},
     false,
     u"SELECT \"NOTE\", TO_CHAR(\"HIREDATE\") \"HIREDATE\", ROWID FROM \"SCOTT\".\"EMP\""_qs,
     {},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"NoTextColumnsInAView",
     Kind::View,
     {u"NOTE"_qs, u"HIREDATE"_qs},
     empRows({}),
     {},
     true,
     u"SELECT \"NOTE\", \"HIREDATE\" FROM \"SCOTT\".\"EMP\""_qs,
     {},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"FreeConditionAlone",
     Kind::MView,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}),
     u"SAL > 100"_qs,
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE SAL > 100"_qs,
     {},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"OneBoundGivesOneComparison",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({{}, {}, u"10"_qs}, {{}, {}, {}, u"M"_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE EMPNO >= :VNW1 AND ENAME <= :VNW2 "_qs,
     {u"VNW1=10"_qs, u"VNW2=M"_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"EqualNotEqualLikeInThatOrder",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}, {u"A"_qs, u"B"_qs, u"C"_qs, {}, u"D%"_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE ENAME = :VNW1 AND ENAME <> :VNW2 AND ENAME LIKE :VNW3 "
           "AND ENAME >= :VNW4 "_qs,
     {u"VNW1=A"_qs, u"VNW2=B"_qs, u"VNW3=D%"_qs, u"VNW4=C"_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"HostileValuesAreBoundNotPasted",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({u"1; DROP TABLE EMP"_qs}, {u"x' OR '1'='1"_qs, u"a -- b"_qs, {}, {}, u"山田%"_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE EMPNO = :VNW1 AND ENAME = :VNW2 AND ENAME <> :VNW3 "
           "AND ENAME LIKE :VNW4 "_qs,
     {u"VNW1=1; DROP TABLE EMP"_qs, u"VNW2=x' OR '1'='1"_qs, u"VNW3=a -- b"_qs, u"VNW4=山田%"_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"AWholeLiteralBindsItsContent",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}, {u"'O''Neil'"_qs, u"'a'b'"_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE ENAME = :VNW1 AND ENAME <> :VNW2 "_qs,
     {u"VNW1=O'Neil"_qs, u"VNW2='a'b'"_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"UsersBindVariablesStayAndOwnNamesGiveWay",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({u":X"_qs}, {u"B"_qs}),
     u"SAL = :vnw1"_qs,
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE EMPNO = :X AND ENAME = :VNW_1  AND SAL = :vnw1"_qs,
     {u"VNW_1=B"_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
    {"LowerCaseJapaneseAndQuoteNames",
     Kind::Table,
     {u"name"_qs, u"売上日"_qs},
     {row(u"name"_qs, u"VARCHAR2"_qs, {u"a"_qs, {}, {}, {}, {}, u"1"_qs}),
      row(u"売上日"_qs, u"DATE"_qs, {u"2024/01/01"_qs}),
      row(u"a\"b"_qs, u"NUMBER"_qs, {{}, {}, {}, {}, {}, u"2 desc"_qs})},
     {},
     false,
     u"SELECT \"name\", \"売上日\", ROWID FROM \"scott\".\"a\"\"b\" WHERE \"name\" = :VNW1 AND "
     "\"売上日\" = :VNW2  ORDER BY \"name\",\"a\"\"b\" DESC"_qs,
     {u"VNW1=a"_qs, u"VNW2=2024/01/01"_qs},
     {u"1"_qs, u""_qs, u"2 DESC"_qs}},
    {"SortDigitsDescAndJunk",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({{}, {}, {}, {}, {}, u"3"_qs}, {{}, {}, {}, {}, {}, u"1 desc"_qs},
             {{}, {}, {}, {}, {}, u"x"_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" ORDER BY ENAME DESC,EMPNO"_qs,
     {},
     {u"2"_qs, u"1 DESC"_qs, u""_qs, u""_qs, u""_qs}},
    {"DescAloneSortsFirst",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({{}, {}, {}, {}, {}, u" 1 "_qs}, {{}, {}, {}, {}, {}, u"Desc"_qs},
             {{}, {}, {}, {}, {}, u"   "_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" ORDER BY ENAME DESC,EMPNO"_qs,
     {},
     // A sort cell of blanks counts as empty and is left as it is.
     {u"2"_qs, u"1 DESC"_qs, u"   "_qs, u""_qs, u""_qs}},
    {"BlanksAreAValue",
     Kind::View,
     {u"EMPNO"_qs, u"ENAME"_qs},
     empRows({}, {u" "_qs}),
     {},
     false,
     Emp + u" FROM \"SCOTT\".\"EMP\" WHERE ENAME = :VNW1 "_qs,
     {u"VNW1= "_qs},
     {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
};

class DataQueryTest : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(DataQueryTest, BuildsTheStatementAndItsBinds)
{
    const QueryCase &c = GetParam();
    TDataQueryInput input;
    // QueryCase has no owner or object name, so the one case with a lower-case owner and a name
    // holding a double quote is picked by name. Its expected SQL shows them as "scott"."a""b".
    const bool odd = QString::fromLatin1(c.name) == u"LowerCaseJapaneseAndQuoteNames"_qs;
    input.Owner = odd ? u"scott"_qs : u"SCOTT"_qs;
    input.Name = odd ? u"a\"b"_qs : u"EMP"_qs;
    input.ChosenColumns = c.chosen;
    input.ClobToChar = c.clobToChar;
    input.FreeCondition = c.free;
    // The rows are copied because BuildDataQuery rewrites their sort cells. For example, "1 desc"
    // becomes "1 DESC", and "3", "1 desc", "x" become "2", "1 DESC", "".
    QList<TConditionRow> rows = c.rows;
    // The types are looked up without regard to case.
    for (const TConditionRow &r : rows)
        input.Types.insert(r.Column.toLower(), r.Type);
    // Cells that are a user's bind variable such as ":X" stay in the SQL unbound. When the free
    // condition already uses ":vnw1", ignoring case, the generated names become VNW_1 and so on. A
    // whole literal such as 'O''Neil' binds O'Neil. Text holding quotes, semicolons or "--" is
    // bound unchanged, never pasted into the SQL. A single blank is bound as a value.
    const TDataQuery q = BuildDataQuery(kindOf(c.kind), input, rows);
    EXPECT_EQ(q.SQL.toStdString(), c.sql.toStdString());
    QStringList binds;
    // BindNames and BindValues are parallel lists, paired by index. Joining them with "|" shows
    // the whole list when any pair differs.
    for (int i = 0; i < q.BindNames.size(); ++i)
        binds << q.BindNames.at(i) + u'=' + q.BindValues.at(i);
    EXPECT_EQ(binds.join(u'|').toStdString(), c.binds.join(u'|').toStdString());
    QStringList sorts;
    // One entry per row, including rows whose column is not chosen. The third row of the
    // quote-name case still sorts as "a""b" DESC.
    for (const TConditionRow &r : rows)
        sorts << r.Cell(ccSort);
    EXPECT_EQ(sorts.join(u'|').toStdString(), c.sortCellsAfter.join(u'|').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, DataQueryTest, ::testing::ValuesIn(queryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DataPageConditionRows, KeepTypedValuesOfColumnsThatStillExist)
{
    const QList<TConditionRow> old{row(u"A"_qs, u"NUMBER"_qs, {u"1"_qs, {}, {}, {}, {}, u"2"_qs}),
                                   row(u"GONE"_qs, u"NUMBER"_qs, {u"9"_qs})};
    // Rows follow the new column list: NEW comes first with empty cells, and A keeps its typed
    // cells, matched by name. GONE is dropped with its value.
    const QList<TConditionRow> rows = RebuildConditionRows(
        TDataPageKind::Table(), old, {u"NEW"_qs, u"A"_qs}, {u"NUMBER"_qs, u"NUMBER"_qs}, true);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Column, u"NEW"_qs);
    EXPECT_TRUE(rows[0].Cell(ccEqual).isEmpty());
    EXPECT_EQ(rows[1].Column, u"A"_qs);
    EXPECT_EQ(rows[1].Cell(ccEqual), u"1"_qs);
    EXPECT_EQ(rows[1].Cell(ccSort), u"2"_qs);
}

// column is a grid column number from 1 to 6, such as ccEqual. typed is what was entered, and
// shown is the cell expected after the rebuild with quoting on.
struct QuoteCase {
    const char *name;
    Kind kind;
    const char *type;
    int column;
    const char *typed;
    const char *shown;
};

void PrintTo(const QuoteCase &c, std::ostream *os)
{
    *os << c.name;
}

// In a table, character types, RAW and VIRTUAL get wrapped in quotes with inner quotes doubled,
// unless the value already starts with a quote. A type with a length such as VARCHAR2(10) is not
// matched. DATE values are quoted only in =, lower and upper cells, and not when they already call
// TO_DATE or TO_TIMESTAMP. NUMBER, sort cells and the materialized view are never quoted.
const QuoteCase quoteCases[] = {
    {"CharPlain", Kind::Table, "VARCHAR2", ccEqual, "ABC", "'ABC'"},
    {"CharInnerQuote", Kind::View, "CHAR", ccLike, "O'Neil", "'O''Neil'"},
    {"CharAlreadyQuoted", Kind::Table, "NVARCHAR2", ccNotEqual, "'x", "'x"},
    {"RawUpperBound", Kind::View, "RAW", ccUpper, "FF", "'FF'"},
    {"VirtualInTable", Kind::Table, "VIRTUAL", ccEqual, "v", "'v'"},
    {"VirtualNotInView", Kind::View, "VIRTUAL", ccEqual, "v", "v"},
    {"VarcharWithLengthIsNotExact", Kind::Table, "VARCHAR2(10)", ccEqual, "v", "v"},
    {"DateExpression", Kind::Table, "DATE", ccEqual, "SYSDATE-1", "'SYSDATE-1'"},
    {"DateToDateStays", Kind::Table, "DATE", ccLower, "to_date('2024/01/01','YYYY/MM/DD')",
     "to_date('2024/01/01','YYYY/MM/DD')"},
    {"TimestampToTimestampStays", Kind::View, "TIMESTAMP(6)", ccUpper, "TO_TIMESTAMP('x')",
     "TO_TIMESTAMP('x')"},
    {"DateNotEqualStays", Kind::Table, "DATE", ccNotEqual, "SYSDATE", "SYSDATE"},
    {"DateLikeStays", Kind::Table, "DATE", ccLike, "2024%", "2024%"},
    {"NumberStays", Kind::Table, "NUMBER", ccEqual, "10", "10"},
    {"SortCellStays", Kind::Table, "VARCHAR2", ccSort, "1", "1"},
    {"NeverInTheMView", Kind::MView, "VARCHAR2", ccEqual, "ABC", "ABC"},
};

class AutoQuoteTest : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(AutoQuoteTest, QuotesOnLoadAsTheKindSays)
{
    const QuoteCase &c = GetParam();
    QStringList cells(6);
    // The six cells start empty, and the typed value is placed at index column - 1 to land in grid
    // column column.
    cells[c.column - 1] = QString::fromUtf8(c.typed);
    // Rebuilding with the same single column keeps the row, so only the quoting can change its
    // cell. The last argument is the quoting setting.
    const QList<TConditionRow> rows =
        RebuildConditionRows(kindOf(c.kind), {row(u"C"_qs, QString(), cells)}, {u"C"_qs},
                             {QString::fromLatin1(c.type)}, true);
    EXPECT_EQ(rows[0].Cell(c.column).toStdString(), c.shown);
    // Without the setting nothing is quoted.
    const QList<TConditionRow> plain =
        RebuildConditionRows(kindOf(c.kind), {row(u"C"_qs, QString(), cells)}, {u"C"_qs},
                             {QString::fromLatin1(c.type)}, false);
    EXPECT_EQ(plain[0].Cell(c.column).toStdString(), c.typed);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoQuoteTest, ::testing::ValuesIn(quoteCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DataPageQuoting, AQuotedValueBindsWhatWasTyped)
{
    // The quoting on load and the binding undo each other: the value
    // compared is the one typed.
    for (const QString &typed : {u"ABC"_qs, u"O'Neil"_qs, u"a''b"_qs, u"'"_qs, u"日本"_qs}) {
        // Typed values that start with a quote are skipped: quoting leaves them as typed, so
        // binding need not give the typed text back. For "O'Neil" the cell shows 'O''Neil', which
        // binds to O'Neil again.
        const QString shown =
            AutoQuotedValue(TDataPageKind::Table(), u"VARCHAR2"_qs, ccEqual, typed);
        if (!typed.startsWith(u'\''))
            EXPECT_EQ(BoundConditionValue(shown).toStdString(), typed.toStdString());
    }
    // '' is a whole empty literal and binds as an empty string. A lone quote and a concatenation
    // of two literals are not one literal, so they bind as they stand.
    EXPECT_EQ(BoundConditionValue(u"''"_qs), QString());
    EXPECT_EQ(BoundConditionValue(u"'"_qs), u"'"_qs);
    EXPECT_EQ(BoundConditionValue(u"'a' || 'b'"_qs), u"'a' || 'b'"_qs);
}

TEST(DataPageQuoting, BindVariableCells)
{
    // Only a colon followed directly by name characters counts, digits included. A bare colon, a
    // leading blank, a trailing ";" or extra words make it an ordinary value.
    EXPECT_TRUE(IsBindVariableCell(u":X"_qs));
    EXPECT_TRUE(IsBindVariableCell(u":12"_qs));
    for (const QString &s : {u"X"_qs, u":"_qs, u":X OR 1=1"_qs, u" :X"_qs, u":X;"_qs})
        EXPECT_FALSE(IsBindVariableCell(s)) << s.toStdString();
}

TEST(DataPageChosenColumns, PrunedWithoutRegardToCaseAndRefilledWhenEmpty)
{
    const QStringList columns{u"ID"_qs, u"Name"_qs, u"AMT"_qs};
    // Names are matched ignoring case but kept in their chosen order and spelling. GONE is
    // dropped, and when nothing is left, every column comes back.
    EXPECT_EQ(PrunedChosenColumns({u"amt"_qs, u"GONE"_qs, u"ID"_qs}, columns),
              (QStringList{u"amt"_qs, u"ID"_qs}));
    EXPECT_EQ(PrunedChosenColumns({u"GONE"_qs}, columns), columns);
    EXPECT_EQ(PrunedChosenColumns({}, columns), columns);
}

TEST(DataPageRecordLimit, OnlyAWholeNumberAboveZero)
{
    // Empty text is accepted, and so are leading zeros while the value stays above zero. Zero in
    // any spelling, signs, fractions and letters are refused.
    for (const QString &ok : {u""_qs, u"1"_qs, u"999999999"_qs, u"0010"_qs})
        EXPECT_TRUE(RecordLimitAccepted(ok)) << ok.toStdString();
    for (const QString &bad : {u"0"_qs, u"000"_qs, u"abc"_qs, u"-5"_qs, u"1.5"_qs})
        EXPECT_FALSE(RecordLimitAccepted(bad)) << bad.toStdString();
}

TEST(DataPageFreeConditions, TheLatestFirstAndOnce)
{
    const QStringList items{u"A = 1"_qs, u"b = 2"_qs, u"C = 3"_qs};
    // The new condition goes first, and an item equal to it ignoring case is removed. "b = 2"
    // gives way to "B = 2" as now typed, while the other items keep their order.
    EXPECT_EQ(RememberedConditions(items, u"B = 2"_qs),
              (QStringList{u"B = 2"_qs, u"A = 1"_qs, u"C = 3"_qs}));
    EXPECT_EQ(RememberedConditions(items, u"D"_qs),
              (QStringList{u"D"_qs, u"A = 1"_qs, u"b = 2"_qs, u"C = 3"_qs}));
}

} // namespace
