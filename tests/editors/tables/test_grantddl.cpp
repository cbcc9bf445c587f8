// The privilege frame's rules without a window: the privilege columns of a
// kind, the object text, the statements of changed marks, and how the check
// list's boxes turn into marks and back.
#include "common/vnreg.h"
#include "controls/vnchklst.h"
#include "editors/tables/rgrant.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QStringList privilegesOf(int kind)
{
    QStringList out;
    // Collects the Privilege names in the order the kind's columns come.
    for (const TvnPrivilegeColumn &c : PrivilegeColumnsForKind(kind))
        out << c.Privilege;
    return out;
}

} // namespace

TEST(PrivilegeColumns, EachKindHasItsOwn)
{
    const struct
    {
        int kind;
        QStringList privileges;
    } cases[] = {
        {45, {"ALTER", "DELETE", "INDEX", "INSERT", "REFERENCES", "SELECT", "UPDATE"}},
        {47, {"DELETE", "INSERT", "SELECT", "UPDATE"}},
        {61, {"DELETE", "INSERT", "SELECT", "UPDATE"}},
        {48, {"EXECUTE"}},
        {53, {"EXECUTE"}},
        {56, {"EXECUTE"}},
        {65, {"EXECUTE"}},
        {58, {"ALTER", "SELECT"}},
        {72, {"READ"}},
        {46, {}},
        {57, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(privilegesOf(c.kind), c.privileges) << "kind " << c.kind;
    // Each Item is the privilege followed by its label in parentheses.
    const QList<TvnPrivilegeColumn> seq = PrivilegeColumnsForKind(58);
    EXPECT_EQ(seq[0].Item, u"ALTER(定義変更権)"_qs);
    EXPECT_EQ(seq[1].Item, u"SELECT(データ問合せ権)"_qs);
}

TEST(GrantObjectText, QuotesWhatNeedsIt)
{
    // The option lives in the shared settings, so each test sets it first. With it off, a plain
    // upper-case name stays unquoted, while a lower-case or Japanese name is quoted.
    Settings().Option.UserLowerName = false;
    EXPECT_EQ(GrantObjectText(58, u"SCOTT"_qs, u"EMP_SEQ"_qs), u"SCOTT.EMP_SEQ"_qs);
    EXPECT_EQ(GrantObjectText(58, u"SCOTT"_qs, u"emp_seq"_qs), u"SCOTT.\"emp_seq\""_qs);
    EXPECT_EQ(GrantObjectText(58, u"SCOTT"_qs, u"連番"_qs), u"SCOTT.\"連番\""_qs);
    // A directory has no owner in the statement.
    EXPECT_EQ(GrantObjectText(72, u"SYS"_qs, u"data dir"_qs), u"DIRECTORY \"data dir\""_qs);
}

TEST(GrantStatements, ChangedMarksOnly)
{
    Settings().Option.UserLowerName = false;
    const QString obj = u"SCOTT.S1"_qs;
    // Marks: empty means not granted, "*" granted, "G" granted with grant option. Only SELECT, the
    // second column, gets marks in these cases, so ALTER never gives a statement.
    const QStringList privileges{u"ALTER"_qs, u"SELECT"_qs};
    const struct
    {
        const char *what;
        QString loaded, shown;
        QStringList lines;
    } cases[] = {
        {"granted", "", "*", {"GRANT SELECT ON SCOTT.S1 TO HR", "/"}},
        {"granted with option", "", "G", {"GRANT SELECT ON SCOTT.S1 TO HR WITH GRANT OPTION", "/"}},
        {"option added", "*", "G", {"GRANT SELECT ON SCOTT.S1 TO HR WITH GRANT OPTION", "/"}},
        {"revoked", "*", "", {"REVOKE SELECT ON SCOTT.S1 FROM HR", "/"}},
        {"revoked with option", "G", "", {"REVOKE SELECT ON SCOTT.S1 FROM HR", "/"}},
        // A plain GRANT would leave the option in place.
        {"option dropped",
         "G",
         "*",
         {"REVOKE SELECT ON SCOTT.S1 FROM HR", "/", "GRANT SELECT ON SCOTT.S1 TO HR", "/"}},
        {"unchanged", "G", "G", {}},
        {"unchanged empty", "", "", {}},
    };
    for (const auto &c : cases) {
        // The grantee's name comes first, then the marks as shown, then the marks as loaded. A
        // statement is made only where the two differ.
        const TvnGrantee g{u"HR"_qs, {QString(), c.shown}, {QString(), c.loaded}};
        EXPECT_EQ(GrantStatements(obj, privileges, {g}), c.lines) << c.what;
    }
}

TEST(GrantStatements, GranteeOrderThenColumnOrderAndNames)
{
    Settings().Option.UserLowerName = false;
    const QStringList privileges{u"ALTER"_qs, u"SELECT"_qs};
    // Statements go grantee by grantee, and within one grantee by column. Lower-case and Japanese
    // names are quoted, while PUBLIC stays bare.
    const QList<TvnGrantee> grantees{
        {u"scott2"_qs, {u"*"_qs, u"*"_qs}, {QString(), QString()}},
        {u"PUBLIC"_qs, {QString(), u"*"_qs}, {QString(), QString()}},
        {u"利用者"_qs, {u"G"_qs, QString()}, {QString(), QString()}},
    };
    EXPECT_EQ(GrantStatements(u"A.B"_qs, privileges, grantees),
              (QStringList{u"GRANT ALTER ON A.B TO \"scott2\""_qs, u"/"_qs,
                           u"GRANT SELECT ON A.B TO \"scott2\""_qs, u"/"_qs,
                           u"GRANT SELECT ON A.B TO PUBLIC"_qs, u"/"_qs,
                           u"GRANT ALTER ON A.B TO \"利用者\" WITH GRANT OPTION"_qs, u"/"_qs}));
    // With names kept as typed every name is quoted, but PUBLIC stays the
    // keyword.
    Settings().Option.UserLowerName = true;
    EXPECT_EQ(GrantStatements(u"A.B"_qs, privileges, {grantees[1]}),
              (QStringList{u"GRANT SELECT ON A.B TO PUBLIC"_qs, u"/"_qs}));
    // Puts the shared option back so later tests start from the same setting.
    Settings().Option.UserLowerName = false;
}

TEST(GrantMarks, ClickTurnsBoxesIntoMarks)
{
    // left and right are the two box states of a cell. Checking left alone gives "*", while
    // checking right gives "G". Both unchecked clear the mark. A grayed box keeps that part of the
    // mark: "*" with left grayed stays, but "" does not become "*".
    const int U = TvnCheckListBox::cbUnchecked, C = TvnCheckListBox::cbChecked,
              G = TvnCheckListBox::cbGrayed;
    const struct
    {
        QString mark;
        int left, right;
        QString after;
    } cases[] = {
        {"", C, U, "*"},  {"G", C, U, "*"}, {"*", U, U, ""}, {"G", U, U, ""},
        {"*", G, U, "*"}, {"", G, U, ""},   {"G", G, G, "G"}, {"*", C, C, "G"},
        {"", G, C, "G"},  {"G", C, G, "*"}, {"*", G, G, "*"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkAfterClick(c.mark, c.left, c.right), c.after)
            << qPrintable(c.mark) << " " << c.left << " " << c.right;
}

TEST(GrantMarks, SelectionStates)
{
    // None of the items selected gives unchecked, some gives grayed, and all gives checked, so 1
    // of 1 is checked.
    EXPECT_EQ(SelectionState(0, 3), TvnCheckListBox::cbUnchecked);
    EXPECT_EQ(SelectionState(1, 3), TvnCheckListBox::cbGrayed);
    EXPECT_EQ(SelectionState(2, 3), TvnCheckListBox::cbGrayed);
    EXPECT_EQ(SelectionState(3, 3), TvnCheckListBox::cbChecked);
    EXPECT_EQ(SelectionState(1, 1), TvnCheckListBox::cbChecked);
}
