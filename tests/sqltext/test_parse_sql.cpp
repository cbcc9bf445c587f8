#include "common/vnmsg.h"
#include "sqltext/vnsqlparse.h"

#include <gtest/gtest.h>
#include "../access/qtprint.h"

// Readable failure output for texts.
static void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

using namespace vn;

namespace {

QString pairs(const TvnParseList &list)
{
    QStringList out;
    for (const TvnParseItem &item : list.items())
        out.append(item.name + u'=' + item.value);
    return out.join(QStringLiteral(" | "));
}

// --- TvnParseList ------------------------------------------------------------

TEST(ParseList, CapacityGrowsByFourThenSixteenThenAQuarter)
{
    TvnParseList list;
    QList<int> capacities;
    for (int i = 0; i < 120; ++i) {
        list.Add(QString::number(i), QString());
        if (capacities.isEmpty() || capacities.last() != list.Capacity())
            capacities.append(list.Capacity());
    }
    EXPECT_EQ(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(ParseList, InsertMovesLaterItemsUpAndAccessorsCheckTheIndex)
{
    TvnParseList list;
    EXPECT_EQ(list.Add(QStringLiteral("A"), QStringLiteral("1")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("C"), QStringLiteral("3")), 1);
    list.Insert(1, QStringLiteral("B"), QStringLiteral("2"));
    EXPECT_EQ(pairs(list), QStringLiteral("A=1 | B=2 | C=3"));
    list.SetName(2, QStringLiteral("D"));
    list.SetValue(0, QStringLiteral("0"));
    EXPECT_EQ(pairs(list), QStringLiteral("0=0 | B=2 | D=3").replace(0, 1, QStringLiteral("A")));
    EXPECT_EQ(list.GetName(1), QStringLiteral("B"));
    EXPECT_EQ(list.GetValue(2), QStringLiteral("3"));

    for (int bad : {-1, 3}) {
        try {
            list.GetName(bad);
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const EListError &e) {
            EXPECT_EQ(QString::fromStdString(e.what()),
                      QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(bad));
        }
    }
    EXPECT_THROW(list.GetValue(3), EListError);
    EXPECT_THROW(list.SetName(-1, QString()), EListError);
    EXPECT_THROW(list.SetValue(3, QString()), EListError);
    EXPECT_THROW(list.Insert(4, QString(), QString()), EListError);
    list.Insert(3, QStringLiteral("E"), QString()); // at Count: appends
    EXPECT_EQ(list.Count(), 4);
}

// --- ParseSQL clause table -------------------------------------------------

struct ParseCase
{
    const char *sql;
    bool strict;
    int kind;
    const char *select;
    const char *tables;
    const char *where;
    const char *groupBy = "";
    const char *having = "";
    const char *orderBy = "";
    const char *view = "";
};

const ParseCase parseCases[] = {
    {"SELECT A B, C FROM EMP E, DEPT WHERE E.X = 1", true, 1, "A=B | C=", "EMP=E | DEPT=",
     "E.X | = | 1"},
    {"SELECT A + B FROM T", true, 1, "A +=B", "T=", ""},
    {"SELECT * FROM T WHERE X IN (1, 2) AND Y <> 'a b'", true, 1, "*=", "T=",
     "X | IN | (1, 2) | AND | Y | <> | 'a b'"},
    {"UPDATE T SET A = 1, B = 2 WHERE C = 3", true, 3, "A=1 | B=2", "T=", "C | = | 3"},
    {"INSERT INTO T (A, B) VALUES (1, 2)", true, 2, "A=1 | B=2", "T=", ""},
    {"insert into T(A,B) values(1,'x, y')", true, 2, "A=1 | B='x, y'", "T=", ""},
    {"INSERT INTO T VALUES (1, 'a')", true, 2, "=1 | ='a'", "T=", ""},
    {"CREATE VIEW V1 AS SELECT A FROM T", true, 5, "A=", "T=", "", "", "", "", "V1"},
    {"DELETE FROM EMP WHERE EMPNO >= 7369", true, 4, "", "EMP=", "EMPNO | >= | 7369"},
    {"SELECT E.ENAME, D.DNAME FROM EMP E LEFT OUTER JOIN DEPT D ON E.DEPTNO = D.DEPTNO "
     "WHERE E.SAL > 100",
     true, 1, "E.ENAME= | D.DNAME=", "EMP=E | DEPT=D",
     "E.DEPTNO | = | D.DEPTNO | E.SAL | > | 100"},
    {"SELECT A FROM T1 X INNER JOIN T2 Y ON X.K = Y.K JOIN T3 ON 1 = 1", true, 1, "A=",
     "T1=X | T2=Y | T3=", "X.K | = | Y.K | 1 | = | 1"},
    {"SELECT DEPTNO, COUNT(*) FROM EMP GROUP BY DEPTNO HAVING COUNT(*) > 1 "
     "ORDER BY DEPTNO DESC, 2",
     true, 1, "DEPTNO= | COUNT(*)=", "EMP=", "", "DEPTNO", "COUNT | (*) | > | 1",
     "DEPTNO=DESC | 2="},
    {"SELECT \"a b\" C, 'x y' FROM \"My Tab\" T, SCOTT.EMP", true, 1, "\"a b\"=C | 'x y'=",
     "\"My Tab\"=T | SCOTT.EMP=", ""},
    {"SELECT A FROM T WHERE X = 'it''s'", true, 1, "A=", "T=", "X | = | 'it''s'"},
    // A literal's N, Q or NQ prefix stays on it; a q-quote's text holds
    // quotes and keywords.
    {"SELECT A FROM T WHERE V <> q'[it's FROM b WHERE c]' AND W = N'日本'", true, 1, "A=", "T=",
     "V | <> | q'[it's FROM b WHERE c]' | AND | W | = | N'日本'"},
    {"SELECT Q'{a, b}' X, nq'!'!' FROM T WHERE K=NQ'<x>'", true, 1, "Q'{a, b}'=X | nq'!'!'=",
     "T=", "K | = | NQ'<x>'"},
    {"SELECT A FROM T WHERE BQ'x' = 1", false, 1, "A=", "T=", "BQ | 'x' | = | 1"},
    {"SELECT A FROM T WHERE EXISTS (SELECT 1 FROM U)", true, 1, "A=", "T=",
     "EXISTS | (SELECT 1 FROM U)"},
    {"SELECT\tA\r\nFROM\r\n  T\r\nWHERE\r\n  B = 2", true, 1, "A=", "T=", "B | = | 2"},
    {"CREATE VIEW \"V x\" AS SELECT A FROM T", true, 5, "A=", "T=", "", "", "", "",
     "\"V x\""},
    // A "/" line ends a strict parse; a lenient one passes over it.
    {"SELECT A FROM T\n/\nSELECT B FROM U", true, 1, "A=", "T=", ""},
    {"SELECT A FROM T\n/\nSELECT B FROM U", false, 1, "A= | B=", "T= | U=", ""},
    {"SELECT A FROM T\r\n \t/ \r\nSELECT B FROM U", false, 1, "A= | B=", "T= | U=", ""},
    // A division is no statement end, wherever it stands on its line.
    {"SELECT SAL / 12 MONTHLY FROM EMP WHERE X = 1", false, 1, "SAL / 12=MONTHLY", "EMP=",
     "X | = | 1"},
    {"SELECT SAL / 12 MONTHLY FROM EMP WHERE X = 1", true, 1, "SAL / 12=MONTHLY", "EMP=",
     "X | = | 1"},
    {"SELECT A FROM T WHERE B = C / 2", true, 1, "A=", "T=", "B | = | C | / | 2"},
    {"SELECT SAL /\n12 M FROM EMP", true, 1, "SAL /\n12=M", "EMP=", ""},
    {"SELECT SAL\n/ 12 M FROM EMP", false, 1, "SAL\n/ 12=M", "EMP=", ""},
    {"COMMIT", true, 0, "", "", ""},
    {"", false, 0, "", "", ""},
    // Lenient: a following statement is read into the same lists, and
    // commas inside a parenthesised condition stay in their token.
    {"SELECT A FROM T1 X\nSELECT B FROM T2 Y", false, 1, "A= | B=", "T1=X | T2=Y", ""},
    {"SELECT A FROM T WHERE X IN (1, 2)", false, 1, "A=", "T=", "X | IN | (1, 2)"},
    {"SELECT (A FROM T", false, 1, "(A=", "T=", ""},
    {"DELETE FROM T1\nUPDATE T2 SET A = 1", false, 4, "A=1", "T1= | T2=", ""},
    // A subquery read as the next statement keeps its tables.
    {"SELECT * FROM A X WHERE K IN ( SELECT K FROM B Y ) AND 1 = 1", false, 1, "*= | K=",
     "A=X | B=Y", "K | IN"},
};

TEST(ParseSQL, ClauseTable)
{
    for (const ParseCase &c : parseCases) {
        SCOPED_TRACE(c.sql);
        TvnParseList select, tables, orderBy;
        QStringList where, groupBy, having;
        QString view = QStringLiteral("stale");
        const int kind =
            ParseSQL(QString::fromUtf8(c.sql), select, tables, orderBy, where, groupBy, having,
                     c.strict ? QStringLiteral("msg") : QString(), view);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(pairs(select), QString::fromUtf8(c.select));
        EXPECT_EQ(pairs(tables), QString::fromUtf8(c.tables));
        EXPECT_EQ(where.join(QStringLiteral(" | ")), QString::fromUtf8(c.where));
        EXPECT_EQ(groupBy.join(QStringLiteral(" | ")), QString::fromUtf8(c.groupBy));
        EXPECT_EQ(having.join(QStringLiteral(" | ")), QString::fromUtf8(c.having));
        EXPECT_EQ(pairs(orderBy), QString::fromUtf8(c.orderBy));
        EXPECT_EQ(view, QString::fromUtf8(c.view));
    }
}

TEST(ParseSQL, ListsAreAppendedTo)
{
    TvnParseList select, tables, orderBy;
    QStringList where, groupBy, having;
    QString view;
    tables.Add(QStringLiteral("OLD"), QString());
    where.append(QStringLiteral("w"));
    ParseSQL(QStringLiteral("SELECT A FROM T WHERE B = 1"), select, tables, orderBy, where,
             groupBy, having, QString(), view);
    EXPECT_EQ(pairs(tables), QStringLiteral("OLD= | T="));
    EXPECT_EQ(where.join(u' '), QStringLiteral("w B = 1"));
}

struct ErrorCase
{
    const char *sql;
    bool lenientToo; // the lenient parse refuses it as well
};

const ErrorCase errorCases[] = {
    {"SELECT A FROM T UNION SELECT B FROM U", true},
    {"SELECT A FROM T FOR UPDATE", true},
    {"SELECT A FROM T WHERE X = 1, Y = 2", true},
    {"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1, 2", true},
    {"SELECT A WHERE B = 1", true},
    {"SELECT A FROM T ORDER BY A HAVING B", true},
    {"INSERT INTO T (A, B) VALUES (1, 2, 3)", true},
    {"INSERT INTO T (A, B, C) VALUES (1, 2)", true},
    {"SELECT A) FROM T", false},
    {"SELECT 'A FROM T", true},
    {"SELECT \"A FROM T", true},
    {"SELECT (A FROM T", false},
    {"SELECT A FROM T WHERE (B = 1", false},
};

TEST(ParseSQL, RefusedStatementsCarryTheCallersMessage)
{
    for (const ErrorCase &c : errorCases) {
        SCOPED_TRACE(c.sql);
        TvnParseList select, tables, orderBy;
        QStringList where, groupBy, having;
        QString view;
        const QString sql = QString::fromUtf8(c.sql);
        try {
            ParseSQL(sql, select, tables, orderBy, where, groupBy, having,
                     QStringLiteral("SQL を解析できません。"), view);
            ADD_FAILURE() << "strict parse accepted it";
        } catch (const ESQLParseError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("SQL を解析できません。"));
        }
        bool lenientFailed = false;
        try {
            ParseSQL(sql, select, tables, orderBy, where, groupBy, having, QString(), view);
        } catch (const ESQLParseError &e) {
            lenientFailed = true;
            EXPECT_TRUE(e.message().isEmpty());
        }
        EXPECT_EQ(lenientFailed, c.lenientToo);
    }
}

TEST(ParseSQL, ParseErrorShowsAWarningBox)
{
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        shown.push_back(r);
        return MessageBoxAnswer{IDOK, {}};
    });
    TvnParseList select, tables, orderBy;
    QStringList where, groupBy, having;
    QString view;
    try {
        ParseSQL(QStringLiteral("SELECT A FROM T FOR UPDATE"), select, tables, orderBy, where,
                 groupBy, having, QStringLiteral("このSQLは読み込めません。"), view);
        FAIL() << "no parse error";
    } catch (const ESQLParseError &e) {
        ShowSQLParseError(e);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("このSQLは読み込めません。"));
    EXPECT_EQ(shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(shown[0].buttons, std::vector<int>{IDOK});
}

// --- StripSQLComments ----------------------------------------------------------

struct StripCase
{
    QStringList in;
    bool cut;
    QStringList out;
};

TEST(StripSQLComments, Table)
{
    const StripCase cases[] = {
        {{"REM x", "SELECT 1 /* a, b */ FROM DUAL; -- c", "REMARK y"}, true,
         {"SELECT 1  FROM DUAL"}},
        {{"SELECT A /* start", "middle", "end */ FROM T"}, false, {"SELECT A ", "", " FROM T"}},
        {{"SELECT A /* one */ , /* two */ B FROM T"}, false, {"SELECT A  ,  B FROM T"}},
        {{"SELECT ';--' FROM T; x", "y"}, true, {"SELECT ';--' FROM T"}},
        {{"SELECT \"a--b\" FROM T -- c"}, false, {"SELECT \"a--b\" FROM T "}},
        {{"", "  ", "REM", "rem lower x", "\tREMARK\tz", "SELECT 1 FROM DUAL", "REMARKABLE", ""},
         false,
         {"SELECT 1 FROM DUAL", "REMARKABLE"}},
        {{"  SELECT 1 FROM DUAL;  ", "SELECT 2 FROM DUAL"}, false,
         {"SELECT 1 FROM DUAL;", "SELECT 2 FROM DUAL"}},
        {{"SELECT 'a", "/* not */ b' FROM T"}, false, {"SELECT 'a", "/* not */ b' FROM T"}},
        // The quote state survives a comment removed after a quote that
        // closed on this line.
        {{"SELECT 'a", "b' /* x */ || ';' FROM T;", "z"}, true,
         {"SELECT 'a", "b'  || ';' FROM T"}},
        {{"SELECT 1 /* never closed", "FROM T;"}, true, {"SELECT 1 ", ""}},
        {{"REM only"}, true, {}},
        // An apostrophe in a q-quote or a quoted name opens no literal.
        {{"SELECT q'[it's]' FROM T; -- c", "x"}, true, {"SELECT q'[it's]' FROM T"}},
        {{"SELECT 1 \"it's\" FROM T -- c", "WHERE A = 1; x"}, true,
         {"SELECT 1 \"it's\" FROM T ", "WHERE A = 1"}},
    };
    for (const StripCase &c : cases) {
        SCOPED_TRACE(c.in.join(QStringLiteral(" \\n ")).toStdString());
        QStringList lines = c.in;
        StripSQLComments(lines, c.cut);
        EXPECT_EQ(lines, c.out);
    }
}

// --- NormalizeIdentifier -------------------------------------------------------

TEST(NormalizeIdentifier, Table)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"emp", "EMP"},
        {"emp;", "EMP"},
        {"\"Emp\"", "Emp"},
        {"\"Emp\";", "Emp"},
        {"\"a\"\"b\"", "a\"b"},
        {"\"Emp\" x", "Emp"},
        {"ｅｍｐ", "ｅｍｐ"}, // full-width letters keep their form
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeIdentifier(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
