// The trigger editor's rules without a window: the CREATE TRIGGER text, the
// correlation names and body read back, the error list's items and where a
// double-clicked error puts the caret.
#include "editors/objects/vntrigddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

TTrigValues empBiu()
{
    TTrigValues v;
    v.TimingOf = TTrigValues::Before;
    v.Insert = true;
    v.Update = true;
    v.UpdCol = u"SAL,COMM"_qs;
    v.Row = true;
    v.When = u"NEW.SAL > 0"_qs;
    v.Body = u"BEGIN\n  :NEW.COMM := 0;\nEND;"_qs;
    return v;
}

} // namespace

TEST(TrigCreate, RowTriggerWithEveryHeaderPart)
{
    int header = -1;
    EXPECT_EQ(
        TrigCreateLines(u"SCOTT.EMP_BIU"_qs, u"SCOTT.EMP"_qs, empBiu(), true, &header),
        (QStringList{u"CREATE OR REPLACE TRIGGER SCOTT.EMP_BIU"_qs,
                     u"BEFORE INSERT OR UPDATE OF SAL,COMM"_qs, u"ON SCOTT.EMP"_qs,
                     u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW WHEN (NEW.SAL > 0)"_qs,
                     u"BEGIN"_qs, u"  :NEW.COMM := 0;"_qs, u"END;"_qs, u"/"_qs}));
    EXPECT_EQ(header, 5);
}

TEST(TrigCreate, HeaderLines)
{
    struct Case {
        const char *what;
        TTrigValues v;
        QStringList header; // the lines after the CREATE and ON lines
        QString events;
    };
    auto with = [](auto change) {
        TTrigValues v = empBiu();
        change(v);
        return v;
    };
    const Case cases[] = {
        {"UPDATE OF alone has no OR",
         with([](TTrigValues &v) {
             v.Insert = false;
             v.UpdCol = u"A,B"_qs;
         }),
         {u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW WHEN (NEW.SAL > 0)"_qs},
         u"BEFORE UPDATE OF A,B"_qs},
        {"INSERT OR DELETE keeps its trailing blank",
         with([](TTrigValues &v) {
             v.Update = false;
             v.Delete = true;
         }),
         {u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW WHEN (NEW.SAL > 0)"_qs},
         u"BEFORE INSERT OR DELETE "_qs},
        {"all three events, no columns",
         with([](TTrigValues &v) {
             v.Delete = true;
             v.UpdCol.clear();
             v.TimingOf = TTrigValues::After;
         }),
         {u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW WHEN (NEW.SAL > 0)"_qs},
         u"AFTER INSERT OR DELETE OR UPDATE "_qs},
        {"statement trigger without names has no REFERENCING",
         with([](TTrigValues &v) { v.Row = false; }),
         {},
         u"BEFORE INSERT OR UPDATE OF SAL,COMM"_qs},
        {"statement trigger with a name has REFERENCING only",
         with([](TTrigValues &v) {
             v.Row = false;
             v.New = u"N"_qs;
         }),
         {u"REFERENCING OLD AS OLD NEW AS N"_qs},
         u"BEFORE INSERT OR UPDATE OF SAL,COMM"_qs},
        {"row trigger without condition ends its line with a blank",
         with([](TTrigValues &v) {
             v.When.clear();
             v.Old = u"O"_qs;
         }),
         {u"REFERENCING OLD AS O NEW AS NEW"_qs, u"FOR EACH ROW "_qs},
         u"BEFORE INSERT OR UPDATE OF SAL,COMM"_qs},
        {"instead of, no timing word otherwise",
         with([](TTrigValues &v) {
             v.TimingOf = TTrigValues::Instead;
             v.Update = false;
             v.When.clear();
         }),
         {u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW "_qs},
         u"INSTEAD OF INSERT "_qs},
        {"no timing checked",
         with([](TTrigValues &v) {
             v.TimingOf = TTrigValues::None;
             v.Row = false;
         }),
         {},
         u"INSERT OR UPDATE OF SAL,COMM"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int header = 0;
        const QStringList lines = TrigCreateLines(u"T"_qs, u"TB"_qs, c.v, false, &header);
        EXPECT_EQ(lines[0], u"CREATE TRIGGER T"_qs);
        EXPECT_EQ(lines[1], c.events);
        EXPECT_EQ(lines[2], u"ON TB"_qs);
        EXPECT_EQ(lines.mid(3, header - 3), c.header);
        EXPECT_EQ(header, 3 + c.header.size());
        EXPECT_EQ(lines.mid(header),
                  (QStringList{u"BEGIN"_qs, u"  :NEW.COMM := 0;"_qs, u"END;"_qs, u"/"_qs}));
    }
}

TEST(TrigCreate, BodyEndAndDisabledState)
{
    TTrigValues v = empBiu();
    v.Row = false;
    v.Body = u"BEGIN\r\n  NULL;\r\nEND;\r\n/\r\n"_qs;
    // A body ending with "/" gets no second one; CR LF lines come out plain.
    EXPECT_EQ(TrigCreateLines(u"T"_qs, u"TB"_qs, v, true).mid(3),
              (QStringList{u"BEGIN"_qs, u"  NULL;"_qs, u"END;"_qs, u"/"_qs}));
    v.Body.clear();
    EXPECT_EQ(TrigCreateLines(u"T"_qs, u"TB"_qs, v, true).mid(3), QStringList{u"/"_qs});
    // A disabled trigger is disabled again after its CREATE OR REPLACE.
    v.Body = u"BEGIN\n  NULL;\nEND;"_qs;
    EXPECT_EQ(
        TrigCreateLines(u"\"s\".\"t\""_qs, u"TB"_qs, v, true, nullptr, u"\"s\".\"t\""_qs).mid(3),
        (QStringList{u"BEGIN"_qs, u"  NULL;"_qs, u"END;"_qs, u"/"_qs,
                     u"ALTER TRIGGER \"s\".\"t\" DISABLE"_qs, u"/"_qs}));
}

TEST(TrigLoad, CorrelationNamesInEitherOrder)
{
    const struct {
        const char *referencing, *oldName, *newName;
    } cases[] = {
        {"REFERENCING NEW AS NEW OLD AS OLD", "OLD", "NEW"},
        {"REFERENCING NEW AS N OLD AS O", "O", "N"},
        {"REFERENCING OLD AS PREV NEW AS NEXT", "PREV", "NEXT"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.referencing);
        QString o = u"x"_qs, n = u"x"_qs;
        TrigCorrelationNames(QString::fromLatin1(c.referencing), o, n);
        EXPECT_EQ(o, QString::fromLatin1(c.oldName));
        EXPECT_EQ(n, QString::fromLatin1(c.newName));
    }
}

TEST(TrigLoad, BodyOfEachActionType)
{
    const QString keep = u"kept"_qs;
    EXPECT_EQ(TrigBodyText(u"PL/SQL"_qs, u"BEGIN\n  NULL;\nEND;"_qs, keep),
              u"BEGIN\n  NULL;\nEND;"_qs);
    EXPECT_EQ(TrigBodyText(u"CALL"_qs, u"log_it(:new.id)\n;"_qs, keep), u"CALL log_it(:new.id)"_qs);
    EXPECT_EQ(TrigBodyText(u"CALL"_qs, u"log_it(:new.id)\r\n;"_qs, keep), keep);
    EXPECT_EQ(TrigBodyText(u"CALL"_qs, u"log_it(:new.id);"_qs, keep), keep);
}

TEST(TrigErrors, ItemsLeaveOutTheCompanionRow)
{
    EXPECT_EQ(TrigErrorItem(u"4"_qs, u"19"_qs, u"PLS-00201: identifier 'Y' must be declared"_qs),
              u"4,19:PLS-00201: identifier 'Y' must be declared"_qs);
    EXPECT_EQ(TrigErrorItem(u"4"_qs, u"3"_qs, u"PL/SQL: Statement ignored"_qs), QString());
}

TEST(TrigErrors, CaretOfAnItem)
{
    const struct {
        const char *item;
        int header, row, column;
    } cases[] = {
        {"2,5:PLS-00201: x", 0, 1, 4}, // the body's second line
        {"2,5:PLS-00201: x", 5, 6, 4}, // the source text after a five-line header
        {"1,1:PLS-00103: x", 0, 0, 0},
        {"0,0:x", 0, 0, 0}, // never before the text
        {"a,b:x", 3, 2, 0}, // no numbers: 0
        {"12, 7 :x", 0, 11, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const TTrigCaret caret = TrigErrorCaret(QString::fromLatin1(c.item), c.header);
        EXPECT_EQ(caret.Row, c.row);
        EXPECT_EQ(caret.Column, c.column);
    }
}

TEST(TrigErrors, HeaderOfATypedSource)
{
    EXPECT_EQ(
        TrigHeaderLineCount(
            u"CREATE TRIGGER t\nBEFORE INSERT\nON emp\nFOR EACH ROW\nDECLARE\n  n NUMBER;\nBEGIN\nEND;"_qs),
        4);
    EXPECT_EQ(
        TrigHeaderLineCount(u"CREATE TRIGGER t BEFORE INSERT ON emp\n  begin\n NULL; END;"_qs), 1);
    EXPECT_EQ(TrigHeaderLineCount(u"CREATE TRIGGER t BEFORE INSERT ON emp\nCALL p"_qs), 1);
    EXPECT_EQ(TrigHeaderLineCount(u"CREATE TRIGGER t BEFORE INSERT ON emp BEGIN NULL; END;"_qs),
              -1);
}
