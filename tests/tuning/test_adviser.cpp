// The index adviser's analysis without a server: statements through the
// parser to the proposals, the rotation of columns, the names, and the texts
// the window sends.
#include "sqltext/vnsqlparse.h"
#include "tuning/vnadviser.h"

#include <gtest/gtest.h>

#include <QMap>

#include <ostream>

using namespace vn;
using namespace vn::adviser;

namespace
{

// The dictionary of a small schema: SCOTT's EMP and DEPT, a table with a
// lower-case column, and a view.
class FakeDictionary : public TvnAdviserDictionary
{
public:
    // Columns per table, keyed "OWNER.TABLE" just as both lookups below build their key; SCOTT.T
    // holds a lower-case "col", and QStringList::contains compares case-sensitively, so only a
    // name kept in its case finds it.
    QMap<QString, QStringList> columns = {
        {u"SCOTT.EMP"_qs, {u"EMPNO"_qs, u"ENAME"_qs, u"SAL"_qs, u"DEPTNO"_qs, u"MGR"_qs}},
        {u"SCOTT.DEPT"_qs, {u"DEPTNO"_qs, u"DNAME"_qs, u"LOC"_qs}},
        {u"SCOTT.T"_qs, {u"A"_qs, u"B"_qs, u"C"_qs, u"col"_qs}},
        {u"HR.EMP"_qs, {u"EMPNO"_qs, u"ENAME"_qs}},
    };
    // Reports EMP_VIEW as a view under any owner, any key listed in the map as a table, and an
    // empty string for anything else, e.g. ("SCOTT", "NOSUCH").
    QString ObjectType(const QString &owner, const QString &name) override
    {
        if (name == u"EMP_VIEW"_qs)
            return u"VIEW"_qs;
        return columns.contains(owner + u'.' + name) ? u"TABLE"_qs : QString();
    }
    // True only when the exact column name is in the table's list; an unknown table yields an
    // empty list and so false.
    bool HasColumn(const QString &owner, const QString &table, const QString &column) override
    {
        // Counts every call, so a case can tell how often the adviser asked the dictionary.
        ++lookups;
        return columns.value(owner + u'.' + table).contains(column);
    }
    int lookups = 0;
};

// One statement, the most columns a proposal may hold, the indexes the tables already have, and
// the proposals expected.
struct ProposalCase {
    const char *name;
    const char *sql;
    int limit;
    // Existing indexes: "OWNER.TABLE:INDEX:A, B" entries.
    std::vector<const char *> existing;
    // "NODE:NAME:COLUMNS:STATE" per proposal, in order.
    std::vector<const char *> proposals;
};

// Makes googletest print only the case's name when it shows a parameter, instead of the struct's
// raw bytes.
void PrintTo(const ProposalCase &c, std::ostream *os)
{
    *os << c.name;
}

// Gives each FROM table a node with the existing indexes meant for it: an entry is split at ':',
// so "SCOTT.T:T_AB:A, B" gives the key SCOTT.T, index T_AB and column text "A, B". Entries for
// other tables are passed over, and each entry needs all three parts.
QList<TvnTableNode> existingTree(const QList<TvnFromTable> &from,
                                 const std::vector<const char *> &entries)
{
    QList<TvnTableNode> tree;
    for (const TvnFromTable &t : from) {
        TvnTableNode node;
        node.Table = t;
        for (const char *e : entries) {
            const QStringList parts = QString::fromUtf8(e).split(u':');
            if (parts[0] == t.Owner + u'.' + t.Name)
                node.Indexes << TvnIndexNode{t.Owner, parts[1], u"UNIQUE INDEX"_qs, parts[2]};
        }
        tree << node;
    }
    return tree;
}

class Proposals : public ::testing::TestWithParam<ProposalCase>
{
};

// Runs the whole chain in order: parse, resolve the FROM tables, collect the condition columns,
// then propose, and compares each proposal as one line of text.
TEST_P(Proposals, FollowTheConditionsOfTheStatement)
{
    const ProposalCase &c = GetParam();
    TvnParseList select, tables, orderBy;
    QStringList where, groupBy, having;
    QString view;
    ParseSQL(QString::fromUtf8(c.sql), select, tables, orderBy, where, groupBy, having,
             QString::fromUtf16(kParseRefusal), view);
    // Unqualified tables take SCOTT as owner and their node text shows only the name, as "T",
    // while a written owner shows in it, as "HR.EMP".
    const QList<TvnFromTable> from = FromTables(tables, u"SCOTT"_qs);
    int lastGroup = 0;
    // lastGroup is filled here and handed to ProposeIndexes together with the same tokens.
    QList<TvnNewIndexList> tokens = ConditionColumns(where, lastGroup);
    FakeDictionary dictionary;
    const QList<TvnProposal> got = ProposeIndexes(from, tokens, lastGroup, c.limit, dictionary,
                                                  existingTree(from, c.existing));
    QStringList shown;
    // Each proposal becomes "NODE:NAME:COLUMNS:STATE", with the created text for an index that
    // already exists and the not-created text otherwise, the same form as the expected entries.
    for (const TvnProposal &p : got)
        shown << p.Table.NodeText() + u':' + p.Name + u':' + p.ColumnText() + u':' +
                     (p.Created ? u"作成済"_qs : u"未作成"_qs);
    QStringList expected;
    for (const char *e : c.proposals)
        expected << QString::fromUtf8(e);
    // The lists are compared element by element, so the order of the proposals is checked too.
    EXPECT_EQ(shown, expected);
}

// Worked example, ThreeColumnsLimitTwo: each AND column starts one rotation that takes at most two
// columns and wraps, giving A, B then B, C then C, A; with a limit of 5 all three stay. An
// existing index of the same columns in the same order takes a proposal's place marked created, so
// the next new name is still IDX_T. Taken names such as IDX_EMP are skipped by counting on:
// IDX_EMP2, IDX_EMP3, IDX_EMP4.
const ProposalCase kProposals[] = {
    {"OrMakesTwoGroups",
     "SELECT * FROM T WHERE A = 1 OR B = 2",
     2,
     {},
     {"T:IDX_T:A:未作成", "T:IDX_T2:B:未作成"}},
    {"AndRotatesTwoColumns",
     "SELECT * FROM T WHERE A = 1 AND B = 2",
     2,
     {},
     {"T:IDX_T:A, B:未作成", "T:IDX_T2:B, A:未作成"}},
    {"ThreeColumnsLimitTwo",
     "SELECT * FROM T WHERE A = 1 AND B = 2 AND C = 3",
     2,
     {},
     {"T:IDX_T:A, B:未作成", "T:IDX_T2:B, C:未作成", "T:IDX_T3:C, A:未作成"}},
    {"ThreeColumnsLimitFive",
     "SELECT * FROM T WHERE A = 1 AND B = 2 AND C = 3",
     5,
     {},
     {"T:IDX_T:A, B, C:未作成", "T:IDX_T2:B, C, A:未作成", "T:IDX_T3:C, A, B:未作成"}},
    {"LimitOneGivesSingleColumns",
     "SELECT * FROM T WHERE A = 1 AND B = 2",
     1,
     {},
     {"T:IDX_T:A:未作成", "T:IDX_T2:B:未作成"}},
    {"SameColumnOnce", "SELECT * FROM T WHERE A > 1 AND a < 5", 2, {}, {"T:IDX_T:A:未作成"}},
    {"ExistingSameOrderIsCreated",
     "SELECT * FROM T WHERE A = 1 AND B = 2",
     2,
     {"SCOTT.T:T_AB:A, B"},
     {"T:T_AB:A, B:作成済", "T:IDX_T:B, A:未作成"}},
    {"NamesSkipTakenOnes",
     "SELECT * FROM EMP WHERE ENAME = 'X' OR SAL > 1 OR MGR = 2",
     2,
     {"SCOTT.EMP:IDX_EMP:EMPNO"},
     {"EMP:IDX_EMP2:ENAME:未作成", "EMP:IDX_EMP3:SAL:未作成", "EMP:IDX_EMP4:MGR:未作成"}},
    {"AliasClaimsWithoutLookup",
     "SELECT * FROM EMP E, DEPT D WHERE E.NOSUCH = D.DEPTNO AND D.LOC = 'X'",
     2,
     {},
     {"EMP:IDX_EMP:NOSUCH:未作成", "DEPT:IDX_DEPT:DEPTNO, LOC:未作成",
      "DEPT:IDX_DEPT2:LOC, DEPTNO:未作成"}},
    {"TableNameQualifiesWithoutAlias",
     "SELECT * FROM EMP, DEPT WHERE DEPT.LOC = 'X'",
     2,
     {},
     {"DEPT:IDX_DEPT:LOC:未作成"}},
    {"UnqualifiedGoesToTheFirstTableWithTheColumn",
     "SELECT * FROM EMP, DEPT WHERE DEPTNO = 10 AND DNAME = 'A'",
     2,
     {},
     {"EMP:IDX_EMP:DEPTNO:未作成", "DEPT:IDX_DEPT:DNAME:未作成"}},
    {"JoinConditionsOfOn",
     "SELECT * FROM EMP E JOIN DEPT D ON E.DEPTNO = D.DEPTNO WHERE E.SAL > 100",
     1,
     {},
     {"EMP:IDX_EMP:DEPTNO:未作成", "EMP:IDX_EMP2:SAL:未作成", "DEPT:IDX_DEPT:DEPTNO:未作成"}},
    {"OwnerWrittenNamesTheNode",
     "SELECT * FROM hr.emp WHERE ename = 'x'",
     2,
     {},
     {"HR.EMP:IDX_EMP:ENAME:未作成"}},
    {"QuotedColumnKeepsItsCase",
     "SELECT * FROM T WHERE \"col\" = 1",
     2,
     {},
     {"T:IDX_T:col:未作成"}},
    {"ViewsGetNoProposal", "SELECT * FROM EMP_VIEW WHERE ENAME = 'X'", 2, {}, {}},
    {"DeleteAndUpdate", "DELETE FROM EMP WHERE MGR = 7", 2, {}, {"EMP:IDX_EMP:MGR:未作成"}},
    {"NoWhereNoProposal", "SELECT * FROM EMP", 2, {}, {}},
};

// Names each instance after its case, so a failure reads as Statements/Proposals/OrMakesTwoGroups;
// each name must stay a valid googletest name.
INSTANTIATE_TEST_SUITE_P(Statements, Proposals, ::testing::ValuesIn(kProposals),
                         [](const ::testing::TestParamInfo<ProposalCase> &i) {
                             return std::string(i.param.name);
                         });

TEST(ConditionColumns, SplitQualifiersAndCountOrGroups)
{
    int last = -1;
    // Raw tokens go in and one entry per token comes out, so index i below is the i-th token.
    const QList<TvnNewIndexList> r = ConditionColumns(
        {u"e.ename"_qs, u"="_qs, u"'x'"_qs, u"or"_qs, u"\"My Tab\".\"a.b\""_qs, u"="_qs, u"1"_qs},
        last);
    // One OR makes two groups, numbered 0 and 1, and the number of the last is returned.
    EXPECT_EQ(last, 1);
    ASSERT_EQ(r.size(), 7);
    // An unquoted qualifier and column are split at the dot and upper-cased: e.ename gives E and
    // ENAME.
    EXPECT_EQ(r[0].Qualifier, u"E"_qs);
    EXPECT_EQ(r[0].ColumnName, u"ENAME"_qs);
    // The OR token at index 3 already belongs to the new group, while the literal before it stays
    // in group 0.
    EXPECT_EQ(r[2].Group, 0);
    EXPECT_EQ(r[3].Group, 1);
    // A quoted name keeps its case and its dot.
    EXPECT_EQ(r[4].Qualifier, u"My Tab"_qs);
    EXPECT_EQ(r[4].ColumnName, u"a.b"_qs);
    // The literal 1 has no dot and so no qualifier.
    EXPECT_TRUE(r[6].Qualifier.isEmpty());
}

// Given false, the names are joined plainly; given true, each is quoted and hidden columns take
// their expression text. DEPTNO comes out quoted although the function would turn it into "SAL"
// DESC, so the function is not asked for it.
TEST(IndexColumnText, FunctionBasedKeysShowTheirExpressions)
{
    const auto expr = [](const QString &c) {
        return c == u"SYS_NC00005$"_qs ? u"UPPER(\"ENAME\")"_qs : u"\"SAL\" DESC"_qs;
    };
    EXPECT_EQ(IndexColumnText({u"DEPTNO"_qs, u"ENAME"_qs}, false, expr), u"DEPTNO, ENAME"_qs);
    EXPECT_EQ(IndexColumnText({u"DEPTNO"_qs, u"SYS_NC00005$"_qs, u"SYS_NC00006$"_qs}, true, expr),
              u"\"DEPTNO\", UPPER(\"ENAME\"), \"SAL\" DESC"_qs);
}

TEST(Statements, NamesAndColumnsAreQuotedWhereNeeded)
{
    TvnProposal p;
    // The unquoted owner is upper-cased, while the quoted table keeps its case and needs its
    // quotes.
    p.Table = ResolveFromTable(u"scott.\"My Tab\""_qs, QString(), u"X"_qs);
    p.Name = u"IDX_My Tab"_qs;
    p.Columns = {u"A"_qs, u"col"_qs};
    // Quotes appear only where a bare name would change: the space in the index name and the
    // lower-case col, while A stays bare. The list ends with a "/" line of its own.
    EXPECT_EQ(CreateIndexStatements(p),
              (QStringList{u"CREATE INDEX \"IDX_My Tab\""_qs, u"ON SCOTT.\"My Tab\"(A, \"col\")"_qs,
                           u"/"_qs}));
    // The trial form is the same statement on one line, without the "/".
    EXPECT_EQ(TrialCreateSQL(p), u"CREATE INDEX \"IDX_My Tab\" ON SCOTT.\"My Tab\"(A, \"col\")"_qs);
    EXPECT_EQ(TrialDropSQL(u"SCOTT"_qs, p.Name), u"DROP INDEX SCOTT.\"IDX_My Tab\""_qs);
    EXPECT_EQ(VisibilitySQL(u"SCOTT"_qs, u"EMP_IX"_qs, false),
              u"ALTER INDEX SCOTT.EMP_IX INVISIBLE"_qs);
    EXPECT_EQ(VisibilitySQL(u"SCOTT"_qs, u"EMP_IX"_qs, true),
              u"ALTER INDEX SCOTT.EMP_IX VISIBLE"_qs);
    // A plan table setting that is not a plain name cannot change the query.
    EXPECT_EQ(PlanCostSQL(u"x; DROP"_qs, u"V'X"_qs),
              u"SELECT MAX(COST) FROM \"x; DROP\" START WITH ID = 0 AND STATEMENT_ID = 'V''X' "
              u"CONNECT BY PRIOR ID = PARENT_ID AND STATEMENT_ID = 'V''X'"_qs);
}

TEST(CostResultText, ShowsTheDifferenceWithItsSign)
{
    struct Case {
        qint64 before, after;
        const char16_t *result;
    } cases[] = {{7, 3, u"-4"}, {3, 7, u"+4"}, {5, 5, u" ±0"}};
    for (const Case &c : cases) {
        const QString text = CostResultText(c.before, c.after);
        // The whole text is compared, CRLF breaks and full-width spaces included, so any change of
        // layout fails here.
        EXPECT_EQ(text,
                  u"              【テスト結果】              \r\n\r\n[インデックス作成前]　　"_qs +
                      QString::number(c.before) + u"\r\n[インデックス作成後]　　"_qs +
                      QString::number(c.after) +
                      u"\r\n-------------------------\r\n[　 　 　結果      　] 　"_qs +
                      QString::fromUtf16(c.result) +
                      u"\r\n\r\n※単位：コスト　(実行計画より算出します。\r\n"
                      u"コストが少ないほど処理時間は早くなります。)"_qs);
    }
}

} // namespace
