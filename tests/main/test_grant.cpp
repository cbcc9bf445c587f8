/*
 * Tests the grant helpers. They cover which of the nine privilege rows each object kind uses and
 * each row's keyword. They also cover the GRANT and REVOKE statements built from changed marks,
 * and the restoring of privilege names held as ten characters. The rows helper supplies enabled
 * rows and applies (row, loaded left, loaded right, left, right) tuples, so each case names only
 * the rows it changes.
 */
#include "main/fgrant.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

TEST(GrantRows, ApplyByKind)
{
    // Indices follow the keyword order tested below: kind 45 uses every row but EXECUTE and READ.
    // Kinds 46 and 57 use none.
    const std::map<int, QList<int>> expected{
        {45, {0, 1, 3, 4, 6, 7, 8}}, {47, {1, 4, 7, 8}}, {51, {2}}, {54, {2}},
        {56, {2}}, {65, {2}}, {58, {0, 7}}, {60, {0, 1, 2, 3, 4, 6, 7, 8}}, {61, {7}},
        {72, {5}}, {46, {}}, {57, {}}};
    for (const auto &[kind, rows] : expected)
        EXPECT_EQ(GrantRowsForKind(kind), rows) << kind;
}

TEST(GrantRows, PrivilegeKeywordsInRowOrder)
{
    QStringList words;
    for (int i = 0; i < GrantRowCount; ++i)
        words << GrantPrivilege(i);
    EXPECT_EQ(words, (QStringList{u"ALTER"_qs, u"DELETE"_qs, u"EXECUTE"_qs, u"INDEX"_qs,
                                  u"INSERT"_qs, u"READ"_qs, u"REFERENCES"_qs, u"SELECT"_qs,
                                  u"UPDATE"_qs}));
}

// Rows all enabled and unchanged at the loaded states given, then the
// changes applied.
QList<TvnGrantRowState> rows(std::initializer_list<std::tuple<int, int, int, int, int>> changes)
{
    // Every row starts enabled with default marks before the listed rows are set.
    QList<TvnGrantRowState> out(GrantRowCount);
    for (TvnGrantRowState &s : out)
        s.Enabled = true;
    for (const auto &[row, loadedL, loadedR, left, right] : changes) {
        out[row].LoadedLeft = loadedL;
        out[row].LoadedRight = loadedR;
        out[row].Left = left;
        out[row].Right = right;
    }
    return out;
}

TEST(GrantStatements, FromChangedMarks)
{
    const QString t = u"SCOTT.EMP"_qs;
    // Left is the privilege and right its grant option, with 0 unchecked, 1 checked and 2 grayed.
    // Rows whose marks match the loaded ones send nothing. Adding the option to a held privilege
    // is one GRANT WITH GRANT OPTION. Dropping it needs a REVOKE and then a plain GRANT.
    struct Case
    {
        const char *name;
        int kind;
        QList<TvnGrantRowState> marks;
        QStringList statements;
    } cases[] = {
        {"grant", 45, rows({{7, 0, 0, 1, 0}}), {u"GRANT SELECT ON SCOTT.EMP TO HR"_qs}},
        {"grantWithOption", 45, rows({{8, 0, 0, 1, 1}}),
         {u"GRANT UPDATE ON SCOTT.EMP TO HR WITH GRANT OPTION"_qs}},
        {"addOptionOnly", 45, rows({{7, 1, 0, 1, 1}}),
         {u"GRANT SELECT ON SCOTT.EMP TO HR WITH GRANT OPTION"_qs}},
        {"removeOptionOnly", 45, rows({{7, 1, 1, 1, 0}}),
         {u"REVOKE SELECT ON SCOTT.EMP FROM HR"_qs, u"GRANT SELECT ON SCOTT.EMP TO HR"_qs}},
        {"revoke", 45, rows({{1, 1, 0, 0, 0}}), {u"REVOKE DELETE ON SCOTT.EMP FROM HR"_qs}},
        {"grayedLeftAloneSendsNothing", 45, rows({{7, 2, 0, 2, 0}}), {}},
        // A grayed box that the user made grayed again after a change is a
        // revoke, as any state but checked.
        {"grayedFromCheckedRevokes", 45, rows({{7, 1, 0, 2, 0}}),
         {u"REVOKE SELECT ON SCOTT.EMP FROM HR"_qs}},
        {"rowNotForTheKind", 47, rows({{0, 0, 0, 1, 0}, {7, 0, 0, 1, 0}}),
         {u"GRANT SELECT ON SCOTT.EMP TO HR"_qs}},
        {"kindWithoutPrivileges", 46, rows({{0, 0, 0, 1, 0}}), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GrantStatements(t, c.kind, c.marks, u"HR"_qs), c.statements) << c.name;
}

TEST(GrantStatements, DisabledRowsAndQuotedGrantees)
{
    QList<TvnGrantRowState> marks = rows({{7, 0, 0, 1, 0}});
    // A disabled row sends nothing even though its marks changed.
    marks[7].Enabled = false;
    EXPECT_TRUE(GrantStatements(u"A.B"_qs, 45, marks, u"HR"_qs).isEmpty());
    marks[7].Enabled = true;
    // A grantee with a space is double-quoted, while HR and PUBLIC stay bare. The object text,
    // DIRECTORY prefix included, goes in as given.
    EXPECT_EQ(GrantStatements(u"A.B"_qs, 45, marks, u"my role"_qs),
              QStringList{u"GRANT SELECT ON A.B TO \"my role\""_qs});
    EXPECT_EQ(GrantStatements(u"DIRECTORY D1"_qs, 72, rows({{5, 0, 0, 1, 0}}), u"PUBLIC"_qs),
              QStringList{u"GRANT READ ON DIRECTORY D1 TO PUBLIC"_qs});
}

TEST(RevokePrivilege, RestoresTheCutNames)
{
    // Each input is ten characters: cut names are completed and trailing padding is trimmed.
    EXPECT_EQ(RevokePrivilege(u"ON COMMIT "_qs), u"ON COMMIT REFRESH"_qs);
    EXPECT_EQ(RevokePrivilege(u"QUERY REWR"_qs), u"QUERY REWRITE"_qs);
    EXPECT_EQ(RevokePrivilege(u"SELECT    "_qs), u"SELECT"_qs);
    EXPECT_EQ(RevokePrivilege(u"REFERENCES"_qs), u"REFERENCES"_qs);
}

} // namespace
