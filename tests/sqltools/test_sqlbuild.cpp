// The SQL builder's model: the statements a design writes, the reading of a
// statement back into a design, and the refusal of what a design cannot hold.
#include "sqltext/vnsqlparse.h"
#include "sqltools/vnsqlbldmodel.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QString>

using namespace vn;

namespace
{

QString u8Sqlbuild(const char *s)
{
    return QString::fromUtf8(s);
}

// A dictionary of a few tables of SCOTT and one of HR.
class FixedDictionary : public TvnSQLBuildDictionary
{
public:
    FixedDictionary()
    {
        add("SCOTT", "EMP", {"EMPNO", "ENAME", "SAL", "DEPTNO", "MGR"}, {"EMPNO"});
        add("SCOTT", "DEPT", {"DEPTNO", "DNAME", "LOC"}, {"DEPTNO"});
        add("SCOTT", "ORDERS", {"ID", "QTY"}, {"ID"});
        add("SCOTT", "NAME", {"ID", "NAME"}, {});
        add("SCOTT", "emp", {"id", "名前"}, {});
        add("SCOTT", u8Sqlbuild("社員").toStdString().c_str(), {"ID", "GROUP"}, {});
        add("HR", "EMPLOYEES", {"EMPLOYEE_ID", "LAST_NAME"}, {"EMPLOYEE_ID"});
    }
    QString UserName() const override { return u"SCOTT"_qs; }
    QList<TvnSQLBuildColumn> TableColumns(const QString &owner, const QString &name) override
    {
        ++lookups;
        return tables.value(owner + u'.' + name);
    }
    QStringList QueryColumns(const QString &) override { return {u"X"_qs}; }

    QMap<QString, QList<TvnSQLBuildColumn>> tables;
    int lookups = 0;

private:
    void add(const char *owner, const char *name, std::initializer_list<const char *> columns,
             std::initializer_list<const char *> keys)
    {
        QList<TvnSQLBuildColumn> list;
        for (const char *c : columns) {
            bool key = false;
            for (const char *k : keys)
                key = key || QByteArray(k) == c;
            list.append({u8Sqlbuild(c), key});
        }
        tables.insert(u8Sqlbuild(owner) + u'.' + u8Sqlbuild(name), list);
    }
};

struct Fixture
{
    FixedDictionary dictionary;
    TvnSQLBuildModel model;
    Fixture() { model.SetDictionary(&dictionary); }

    QStringList &row(const QString &expr, const QString &alias = {}, bool show = true)
    {
        QStringList &r = model.Rows.last();
        r[gcExpr] = expr;
        r[gcAlias] = alias;
        r[gcShow] = show ? u"1"_qs : QString();
        model.KeepEntryRow();
        return model.Rows[model.Rows.size() - 2];
    }
};

QString oneLine(const QString &text)
{
    static const QRegularExpression blanks(u"\\s+"_qs);
    return QString(text).replace(blanks, u" "_qs).trimmed();
}

} // namespace

// --- Generation ------------------------------------------------------------

struct GenCase
{
    const char *name;
    std::function<void(Fixture &)> design;
    const char *lines; // the lines before formatting, joined by "|"
};

void PrintTo(const GenCase &c, std::ostream *os)
{
    *os << c.name;
}

class Generation : public testing::TestWithParam<GenCase>
{
};

TEST_P(Generation, DesignWritesTheStatement)
{
    Fixture f;
    GetParam().design(f);
    EXPECT_EQ(f.model.GenerateLines().join(u'|'), u8Sqlbuild(GetParam().lines));
}

namespace
{

void empOrders(Fixture &f, int outer)
{
    TvnSQLBuildBox *a = f.model.AddTable(u"EMP"_qs);
    TvnSQLBuildBox *b = f.model.AddTable(u"ORDERS"_qs);
    f.model.AddConnect(a, u"EMPNO"_qs, b, u"ID"_qs, 0, outer);
    f.row(u"a.ENAME"_qs);
    QStringList &r = f.row(u"b.QTY"_qs, u"TOTAL"_qs);
    r[gcFunc] = u"SUM"_qs;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Builder, Generation,
    testing::Values(
        GenCase{"JoinAndAggregate", [](Fixture &f) { empOrders(f, 0); },
                "SELECT|  a.ENAME,|  SUM(b.QTY) TOTAL|FROM|  EMP a,|  ORDERS b|WHERE|"
                "  a.EMPNO = b.ID"},
        GenCase{"OuterJoinKeepsFirstTable", [](Fixture &f) { empOrders(f, 1); },
                "SELECT|  a.ENAME,|  SUM(b.QTY) TOTAL|FROM|  EMP a,|  ORDERS b|WHERE|"
                "  a.EMPNO = b.ID(+)"},
        GenCase{"OuterJoinKeepsSecondTable", [](Fixture &f) { empOrders(f, 2); },
                "SELECT|  a.ENAME,|  SUM(b.QTY) TOTAL|FROM|  EMP a,|  ORDERS b|WHERE|"
                "  a.EMPNO(+) = b.ID"},
        GenCase{"OtherOwnerIsWrittenLoginUserIsNot",
                [](Fixture &f) {
                    f.model.AddTable(u"hr.employees"_qs);
                    f.model.AddTable(u"scott.dept"_qs);
                },
                "SELECT|FROM|  HR.EMPLOYEES a,|  DEPT b"},
        GenCase{"LowerCaseJapaneseAndReservedNamesAreQuoted",
                [](Fixture &f) {
                    TvnSQLBuildBox *a = f.model.AddTable(u"\"emp\""_qs);
                    TvnSQLBuildBox *b = f.model.AddTable(u8Sqlbuild("社員"));
                    f.model.AddConnect(a, u"id"_qs, b, u"ID"_qs);
                    f.model.AddColumnRows(a, {u8Sqlbuild("名前")});
                    f.model.AddColumnRows(b, {u"GROUP"_qs});
                },
                "SELECT|  a.\"名前\",|  b.\"GROUP\"|FROM|  \"emp\" a,|  \"社員\" b|WHERE|"
                "  a.\"id\" = b.ID"},
        GenCase{"SortPrioritiesAreRenumbered",
                [](Fixture &f) {
                    f.model.AddTable(u"EMP"_qs);
                    QStringList &x = f.row(u"a.ENAME"_qs);
                    x[gcOrder] = u"3"_qs;
                    QStringList &y = f.row(u"a.SAL"_qs, u"PAY"_qs);
                    y[gcOrder] = u"1"_qs;
                    y[gcSort] = u8Sqlbuild("降順");
                    QStringList &z = f.row(u"a.MGR"_qs, {}, false);
                    z[gcSort] = u8Sqlbuild("昇順");
                },
                "SELECT|  a.ENAME,|  a.SAL PAY|FROM|  EMP a|ORDER BY PAY DESC,a.ENAME,a.MGR"},
        GenCase{"ConditionsGroupingAndHaving",
                [](Fixture &f) {
                    f.model.AddTable(u"EMP"_qs);
                    f.row(u"a.DEPTNO"_qs)[gcFunc] = u"GROUP BY"_qs;
                    QStringList &c = f.row(u"*"_qs, u"N"_qs);
                    c[gcFunc] = u"COUNT"_qs;
                    f.row(u"a.SAL"_qs, {}, false)[gcCond] = u"BETWEEN 1000 AND 3000"_qs;
                    QStringList &h = f.row(u"COUNT(*)"_qs, {}, false);
                    h[gcFunc] = u"HAVING"_qs;
                    h[gcCond] = u"> 2"_qs;
                },
                "SELECT|  a.DEPTNO,|  COUNT(*) N|FROM|  EMP a|WHERE|"
                "  a.SAL BETWEEN 1000 AND 3000|GROUP BY a.DEPTNO|HAVING|  COUNT(*) > 2"},
        GenCase{"CreateView",
                [](Fixture &f) {
                    f.model.SQLType = sbCreateView;
                    f.model.ViewName = u"V_EMP"_qs;
                    f.model.AddTable(u"EMP"_qs);
                    f.row(u"a.ENAME"_qs);
                },
                "CREATE VIEW V_EMP AS |SELECT|  a.ENAME|FROM|  EMP a"},
        GenCase{"InsertWithoutTableWritesOnlyColumnsAndValues",
                [](Fixture &f) {
                    f.model.SQLType = sbInsert;
                    f.row(u"ID"_qs, u"1"_qs, false);
                    f.row(u"NAME"_qs, u"'x'"_qs, false);
                    f.row(u"SAL"_qs, {}, false);
                },
                "  (ID, NAME)|  VALUES(1, 'x')"},
        GenCase{"UpdateWithCondition",
                [](Fixture &f) {
                    f.model.SQLType = sbUpdate;
                    f.model.AddTable(u"EMP"_qs);
                    f.row(u"SAL"_qs, u"SAL * 2"_qs, false);
                    f.row(u"ENAME"_qs, {}, false)[gcCond] = u"= 'KING'"_qs;
                },
                "UPDATE EMP SET|  SAL = SAL * 2|WHERE|  ENAME = 'KING'"},
        GenCase{"DeleteWithAlias",
                [](Fixture &f) {
                    f.model.SQLType = sbDelete;
                    f.model.AddTable(u"EMP"_qs)->Alias = u"e"_qs;
                    f.row(u"e.DEPTNO"_qs, {}, false)[gcCond] = u"= 10"_qs;
                },
                "DELETE FROM EMP e|WHERE|  e.DEPTNO = 10"}),
    [](const testing::TestParamInfo<GenCase> &info) { return std::string(info.param.name); });

TEST(SQLBuildModel, AliasesRunFromAToZThenDoubleLetters)
{
    Fixture f;
    QStringList aliases;
    for (int i = 0; i < 28; ++i)
        aliases << f.model.AddTable(u"DEPT"_qs)->GetAlias();
    EXPECT_EQ(aliases.first(), u"a"_qs);
    EXPECT_EQ(aliases[25], u"z"_qs);
    EXPECT_EQ(aliases[26], u"aa"_qs);
    EXPECT_EQ(aliases[27], u"ab"_qs);
    // A freed alias is taken again first.
    f.model.DeleteTable(f.model.Tables()[1].get());
    EXPECT_EQ(f.model.NextAlias(), u"b"_qs);
}

TEST(SQLBuildModel, BoxesDoNotOverlapAndWrapAtTheCanvasEdge)
{
    Fixture f;
    f.model.CanvasWidth = 400;
    for (int i = 0; i < 5; ++i)
        f.model.AddTable(u"DEPT"_qs);
    const auto &t = f.model.Tables();
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t j = i + 1; j < t.size(); ++j)
            EXPECT_FALSE(t[i]->Bounds.intersects(t[j]->Bounds)) << i << " " << j;
    EXPECT_EQ(t[3]->Bounds.topLeft(), QPoint(16, 16 + 176));
}

TEST(SQLBuildModel, ColumnsComeFromTheDictionaryWithKeysAndStar)
{
    Fixture f;
    TvnSQLBuildBox *box = f.model.AddTable(u"emp"_qs);
    EXPECT_EQ(box->TableOwner, u"SCOTT"_qs);
    EXPECT_EQ(box->TableName, u"EMP"_qs);
    ASSERT_EQ(box->Columns.size(), 6);
    EXPECT_EQ(box->Columns[0].Name, u"*"_qs);
    EXPECT_TRUE(box->Columns[1].Key);
    EXPECT_FALSE(box->Columns[2].Key);
    f.model.SetSQLType(sbUpdate, false);
    EXPECT_TRUE(f.model.Tables().empty());
    // No "*" for the other kinds.
    EXPECT_EQ(f.model.AddTable(u"EMP"_qs)->Columns.size(), 5);
}

TEST(SQLBuildModel, JoinsNeedTwoBoxesAndRealColumns)
{
    Fixture f;
    TvnSQLBuildBox *a = f.model.AddTable(u"EMP"_qs);
    TvnSQLBuildBox *b = f.model.AddTable(u"DEPT"_qs);
    EXPECT_EQ(f.model.AddConnect(a, u"*"_qs, b, u"DEPTNO"_qs), nullptr);
    EXPECT_EQ(f.model.AddConnect(a, u"DEPTNO"_qs, b, u"*"_qs), nullptr);
    EXPECT_EQ(f.model.AddConnect(a, u"DEPTNO"_qs, a, u"MGR"_qs), nullptr);
    EXPECT_EQ(f.model.AddConnect(a, u"NOPE"_qs, b, u"DEPTNO"_qs), nullptr);
    EXPECT_NE(f.model.AddConnect(a, u"deptno"_qs, b, u"DEPTNO"_qs), nullptr);
    EXPECT_EQ(f.model.Connects().front()->Column1, u"DEPTNO"_qs);
}

TEST(SQLBuildModel, DeletingABoxTakesItsJoinsAndRows)
{
    Fixture f;
    TvnSQLBuildBox *a = f.model.AddTable(u"EMP"_qs);
    TvnSQLBuildBox *b = f.model.AddTable(u"DEPT"_qs);
    f.model.AddConnect(a, u"DEPTNO"_qs, b, u"DEPTNO"_qs);
    f.model.AddColumnRows(a, {u"ENAME"_qs});
    f.model.AddColumnRows(b, {u"DNAME"_qs, u"LOC"_qs});
    f.model.DeleteTable(b);
    EXPECT_TRUE(f.model.Connects().empty());
    ASSERT_EQ(f.model.Rows.size(), 2);
    EXPECT_EQ(f.model.Rows[0][gcExpr], u"a.ENAME"_qs);
    EXPECT_TRUE(TvnSQLBuildModel::RowEmpty(f.model.Rows[1]));
}

TEST(SQLBuildModel, RenamingAnAliasRewritesExpressionsAndConditions)
{
    Fixture f;
    f.model.AddTable(u"EMP"_qs);
    f.row(u"A.SAL + a.MGR"_qs)[gcCond] = u"> a.EMPNO"_qs;
    f.row(u"ba.X"_qs, u"a.KEEP"_qs);
    f.model.RenameAlias(u"a"_qs, u"emp"_qs);
    EXPECT_EQ(f.model.Rows[0][gcExpr], u"emp.SAL + emp.MGR"_qs);
    EXPECT_EQ(f.model.Rows[0][gcCond], u"> emp.EMPNO"_qs);
    // Column 1 is an alias of its own and stays.
    EXPECT_EQ(f.model.Rows[1][gcAlias], u"a.KEEP"_qs);
}

// --- Reading back ----------------------------------------------------------

struct RoundCase
{
    const char *name;
    const char *sql;
    const char *again; // the text written again, blanks collapsed; null: sql
};

void PrintTo(const RoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoundTrip : public testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundTrip, TextGivesADesignThatWritesItAgain)
{
    Fixture f;
    ASSERT_NO_THROW(f.model.ParseSQL(u8Sqlbuild(GetParam().sql)));
    const char *again = GetParam().again ? GetParam().again : GetParam().sql;
    EXPECT_EQ(oneLine(f.model.GenerateLines().join(u'\n')).toStdString(),
              oneLine(u8Sqlbuild(again)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Builder, RoundTrip,
    testing::Values(
        RoundCase{"Star", "SELECT * FROM EMP", nullptr},
        RoundCase{"JoinAndFilter",
                  "SELECT e.ENAME, d.DNAME FROM EMP e, DEPT d WHERE e.SAL > 1000 AND "
                  "e.DEPTNO = d.DEPTNO",
                  "SELECT e.ENAME, d.DNAME FROM EMP e, DEPT d WHERE e.DEPTNO = d.DEPTNO AND "
                  "e.SAL > 1000"},
        RoundCase{"OuterJoin",
                  "SELECT e.ENAME FROM EMP e, DEPT d WHERE e.DEPTNO = d.DEPTNO(+)", nullptr},
        RoundCase{"LeftOuterMark",
                  "SELECT e.ENAME FROM EMP e, DEPT d WHERE e.DEPTNO(+) = d.DEPTNO", nullptr},
        RoundCase{"Range", "SELECT e.ENAME FROM EMP e WHERE e.SAL BETWEEN 1000 AND 2000",
                  nullptr},
        RoundCase{"GroupHavingOrder",
                  "SELECT d.DNAME, COUNT(*) N FROM EMP e, DEPT d WHERE e.DEPTNO = d.DEPTNO "
                  "GROUP BY d.DNAME HAVING COUNT(*) > 2 ORDER BY d.DNAME DESC",
                  // The call is taken apart into tokens and joined by blanks.
                  "SELECT d.DNAME, COUNT(*) N FROM EMP e, DEPT d WHERE e.DEPTNO = d.DEPTNO "
                  "GROUP BY d.DNAME HAVING COUNT (*) > 2 ORDER BY d.DNAME DESC"},
        RoundCase{"OrderByNumberAndDefaultAscending",
                  "SELECT ENAME, SAL FROM EMP ORDER BY 2 ASC, ENAME",
                  "SELECT ENAME, SAL FROM EMP ORDER BY 2,ENAME"},
        RoundCase{"OuterParenthesesOfAnItemGo", "SELECT (SAL * 12) YEARLY FROM EMP",
                  "SELECT SAL * 12 YEARLY FROM EMP"},
        RoundCase{"ParenthesesThatDoNotEncloseStay", "SELECT (SAL) + (MGR) FROM EMP",
                  nullptr},
        RoundCase{"CommentsAndSemicolonGo", "-- list\nSELECT ENAME /* who */ FROM EMP;\n",
                  "SELECT ENAME FROM EMP"},
        RoundCase{"QuotedLowerCaseAndJapanese",
                  "SELECT x.\"名前\" FROM \"emp\" x WHERE x.\"id\" = 1", nullptr},
        RoundCase{"Insert", "INSERT INTO DEPT (DEPTNO, DNAME) VALUES (50, 'X')",
                  "INSERT INTO DEPT (DEPTNO, DNAME) VALUES(50, 'X')"},
        RoundCase{"Update", "UPDATE EMP SET SAL = SAL + 1, MGR = NULL WHERE EMPNO = 7369",
                  nullptr},
        RoundCase{"Delete", "DELETE FROM EMP WHERE DEPTNO = 10 AND SAL < 1000", nullptr},
        RoundCase{"CreateView",
                  "CREATE VIEW V_DEPT AS SELECT DNAME FROM DEPT WHERE LOC LIKE 'N%'",
                  nullptr},
        RoundCase{"OrJoinsNothing",
                  "SELECT ENAME FROM EMP WHERE SAL > 1000 OR MGR IS NULL", nullptr}),
    [](const testing::TestParamInfo<RoundCase> &info) { return std::string(info.param.name); });

TEST(SQLBuildParse, OuterJoinRangeAndAggregatesLandInTheDesign)
{
    Fixture f;
    f.model.ParseSQL(u"SELECT COUNT(*), (e.ENAME), SUM(e.SAL) FROM EMP e, DEPT d "
                     "WHERE e.DEPTNO = d.DEPTNO(+) AND e.SAL BETWEEN 1 AND 2"_qs);
    ASSERT_EQ(f.model.Tables().size(), 2u);
    EXPECT_EQ(f.model.Tables()[0]->GetAlias(), u"e"_qs);
    ASSERT_EQ(f.model.Connects().size(), 1u);
    const TvnSQLBuildConnect &c = *f.model.Connects().front();
    EXPECT_EQ(c.Table1, f.model.Tables()[0].get());
    EXPECT_EQ(c.Column1, u"DEPTNO"_qs);
    EXPECT_EQ(c.OuterSide, 1);
    const QList<QStringList> &rows = f.model.Rows;
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][gcExpr], u"*"_qs);
    EXPECT_EQ(rows[0][gcFunc], u"COUNT"_qs);
    EXPECT_EQ(rows[1][gcExpr], u"e.ENAME"_qs);
    EXPECT_EQ(rows[1][gcFunc], QString());
    // The range joins the row of the same expression, under its aggregate.
    EXPECT_EQ(rows[2][gcFunc], u"SUM"_qs);
    EXPECT_EQ(rows[2][gcExpr], u"e.SAL"_qs);
    EXPECT_EQ(rows[2][gcCond], u"BETWEEN 1 AND 2"_qs);
    EXPECT_TRUE(TvnSQLBuildModel::RowEmpty(rows[3]));
}

TEST(SQLBuildParse, ConditionOnASelectedColumnGoesIntoItsRow)
{
    Fixture f;
    f.model.ParseSQL(u"SELECT ENAME, SAL FROM EMP WHERE SAL >= 100 ORDER BY SAL DESC"_qs);
    ASSERT_EQ(f.model.Rows.size(), 3);
    EXPECT_EQ(f.model.Rows[1][gcCond], u">= 100"_qs);
    EXPECT_EQ(f.model.Rows[1][gcSort], u8Sqlbuild("降順"));
    EXPECT_EQ(f.model.Rows[1][gcOrder], u"1"_qs);
}

TEST(SQLBuildParse, WhatTheDesignCannotHoldIsRefusedAndLeavesNoDesign)
{
    const char *refused[] = {
        "SELECT ENAME FROM EMP UNION SELECT DNAME FROM DEPT",
        "SELECT e.ENAME FROM EMP e LEFT JOIN DEPT d ON e.DEPTNO = d.DEPTNO",
        "SELECT ENAME FROM EMP WHERE ENAME = 'x",
        "INSERT INTO DEPT VALUES (50, 'X', 'Y')",
        "INSERT INTO DEPT (DEPTNO) VALUES (50, 'X')",
        // The join comes first when written again, changing what OR binds.
        "SELECT e.ENAME FROM EMP e, DEPT d WHERE e.SAL > 1 OR e.MGR = 2 AND e.DEPTNO = "
        "d.DEPTNO",
        "SELECT ENAME FROM EMP FOR UPDATE",
        "SELECT DISTINCT DEPTNO FROM EMP",
        "SELECT DISTINCT DEPTNO, MGR FROM EMP",
        // ORDER BY would name the alias instead of the column.
        "SELECT SAL PAY FROM EMP ORDER BY SAL",
        "COMMIT",
    };
    for (const char *sql : refused) {
        Fixture f;
        f.model.AddTable(u"EMP"_qs);
        try {
            f.model.ParseSQL(u8Sqlbuild(sql));
            ADD_FAILURE() << "read back: " << sql;
        } catch (const ESQLParseError &e) {
            EXPECT_EQ(e.message(), SQLBuildRefusal()) << sql;
        }
        EXPECT_TRUE(f.model.Tables().empty()) << sql;
        EXPECT_EQ(f.model.Rows.size(), 1) << sql;
    }
}

TEST(SQLBuildParse, EmptyTextGivesAnEmptyDesign)
{
    Fixture f;
    f.model.AddTable(u"EMP"_qs);
    f.model.ParseSQL(u"  -- nothing\n"_qs);
    EXPECT_TRUE(f.model.Tables().empty());
    EXPECT_TRUE(f.model.GenerateLines().isEmpty());
}

TEST(SQLBuildCompare, LayoutCaseOrderAndNeedlessQuotesDoNotCount)
{
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"select a from t", "SELECT\n  A\nFROM\n  T", true},
        {"SELECT \"A\" FROM T", "SELECT A FROM T", true},
        {"SELECT \"a\" FROM T", "SELECT A FROM T", false},
        {"SELECT A FROM T WHERE X = 1 AND Y = 2", "SELECT A FROM T WHERE Y = 2 AND X = 1", true},
        {"SELECT A FROM T WHERE X = 1 OR Y = 2 AND Z = 3",
         "SELECT A FROM T WHERE Z = 3 AND X = 1 OR Y = 2", false},
        {"SELECT A FROM T WHERE X BETWEEN 1 AND 2 AND Y = 1",
         "SELECT A FROM T WHERE Y = 1 AND X BETWEEN 1 AND 2", true},
        {"SELECT A FROM T WHERE X <> 1", "SELECT A FROM T WHERE X != 1", true},
        {"SELECT A FROM T ORDER BY A ASC", "SELECT A FROM T ORDER BY A", true},
        {"SELECT A FROM SCOTT.T", "SELECT A FROM T", true},
        {"SELECT A FROM HR.T", "SELECT A FROM T", false},
        {"SELECT (A) B FROM T", "SELECT A B FROM T", true},
        {"SELECT (A) + (B) FROM T", "SELECT A) + (B FROM T", false},
        {"SELECT A, B FROM T", "SELECT B, A FROM T", false},
        {"SELECT A FROM T WHERE S = 'x'", "SELECT A FROM T WHERE S = 'X'", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SameStatement(u8Sqlbuild(c.a), u8Sqlbuild(c.b), u"scott"_qs), c.same) << c.a << " / " << c.b;
}

TEST(SQLBuildParse, ReadBackBoxesArePlacedAsAddedOnesAre)
{
    Fixture read, added;
    read.model.CanvasWidth = added.model.CanvasWidth = 400;
    read.model.ParseSQL(u"SELECT * FROM EMP, DEPT, ORDERS, EMP e2, DEPT d2"_qs);
    for (const char *t : {"EMP", "DEPT", "ORDERS", "EMP", "DEPT"})
        added.model.CreateTableBox(u8Sqlbuild(t), QString());
    ASSERT_EQ(read.model.Tables().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(read.model.Tables()[i]->Bounds, added.model.Tables()[i]->Bounds) << i;
    // A box moved away frees its place for the next one added.
    read.model.Tables()[0]->Bounds.moveTo(500, 500);
    EXPECT_EQ(read.model.AddTable(u"DEPT"_qs)->Bounds.topLeft(), QPoint(16, 16));
}

TEST(SQLBuildModel, GridColumnsApplyByKind)
{
    // Columns 0 to 6, "x" where the column means something for the kind.
    const struct {
        int type;
        const char *applies;
    } kinds[] = {{sbSelect, "xxxxxxx"},  {sbInsert, "xx....."}, {sbUpdate, "xx....x"},
                 {sbDelete, "x.....x"},  {sbCreateView, "xxxxxxx"}};
    for (const auto &k : kinds)
        for (int col = 0; col < gcCount; ++col)
            EXPECT_EQ(SQLBuildCellApplies(k.type, col), k.applies[col] == 'x')
                << "kind " << k.type << " column " << col;
}
