// The stored code editor's text rules: the owner put into a stored header
// by name, the CREATE text around the stored lines, templates, renaming
// inside a text and the DROP of each kind.
#include "editors/objects/vnsourceddl.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

struct HeaderCase
{
    const char *label;
    int kind;
    const char *name;
    const char *stored;
    const char *expected; // the stored line when nothing may change
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.label;
}

class HeaderOwner : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderOwner, IsPutBeforeTheNameAsAWord)
{
    const HeaderCase &c = GetParam();
    QStringList lines{u8(c.stored), u8("IS"), u8("BEGIN NULL; END;")};
    const bool changed = RewriteHeaderOwner(lines, c.kind, u8(c.name), u8("\"SCOTT\"."));
    EXPECT_EQ(lines[0], u8(c.expected));
    EXPECT_EQ(changed, QString::fromUtf8(c.stored) != QString::fromUtf8(c.expected));
    EXPECT_EQ(lines[1], u8("IS"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderOwner,
    testing::Values(
        HeaderCase{"body in lower case", 54, "PK", "package body pk is", "package BODY \"SCOTT\".pk is"},
        HeaderCase{"stored owner replaced", 51, "P1", "PROCEDURE hr.p1 IS", "PROCEDURE \"SCOTT\".p1 IS"},
        HeaderCase{"arguments follow", 51, "GET_X", "PROCEDURE get_x(a NUMBER) IS",
                   "PROCEDURE \"SCOTT\".get_x(a NUMBER) IS"},
        HeaderCase{"quoted name kept", 52, "F1", "FUNCTION \"F1\" RETURN NUMBER", "FUNCTION \"SCOTT\".\"F1\" RETURN NUMBER"},
        HeaderCase{"lower-case quoted name", 52, "fn", "FUNCTION \"fn\" RETURN NUMBER",
                   "FUNCTION \"SCOTT\".\"fn\" RETURN NUMBER"},
        HeaderCase{"japanese name unquoted", 54, "給与", "package body 給与 is", "package BODY \"SCOTT\".給与 is"},
        HeaderCase{"owner containing the name", 51, "COT", "PROCEDURE scott.cot IS", "PROCEDURE \"SCOTT\".cot IS"},
        HeaderCase{"body named B", 54, "B", "PACKAGE BODY b AS", "PACKAGE BODY \"SCOTT\".b AS"},
        HeaderCase{"body named ODY", 56, "ODY", "TYPE BODY ody AS", "TYPE BODY \"SCOTT\".ody AS"},
        HeaderCase{"type spec", 55, "T_ADDR", "TYPE t_addr AS OBJECT (x NUMBER)",
                   "TYPE \"SCOTT\".t_addr AS OBJECT (x NUMBER)"},
        HeaderCase{"name only inside a word", 51, "P", "PROCEDURE proc IS", "PROCEDURE proc IS"},
        HeaderCase{"quoted owner", 53, "PKG", "PACKAGE \"hr\".pkg IS", "PACKAGE \"SCOTT\".pkg IS"},
        HeaderCase{"no blank after the word", 51, "P1", "PROCEDURE", "PROCEDURE"},
        HeaderCase{"java untouched", 48, "HELLO", "public class HELLO {", "public class HELLO {"}));

TEST(SourceText, HeaderFoundOnALaterLine)
{
    QStringList lines{u8("-- made by hand"), u8("PACKAGE BODY"), u8("package body kit is")};
    EXPECT_TRUE(RewriteHeaderOwner(lines, 54, u8("KIT"), u8("HR.")));
    EXPECT_EQ(lines, (QStringList{u8("-- made by hand"), u8("PACKAGE BODY"), u8("package BODY HR.kit is")}));
}

TEST(SourceText, CreateLinesAroundTheStoredRows)
{
    const QStringList rows{u8("package body pk is\n"), u8("  x number;\n"), u8("end;")};
    EXPECT_EQ(SourceCreateLines(54, u8("SCOTT"), u8("PK"), rows, true, u8("SCOTT.")),
              (QStringList{u8("CREATE OR REPLACE package BODY SCOTT.pk is"), u8("  x number;"), u8("end;"), u8("/")}));
    // Kept as stored when the script options say so.
    EXPECT_EQ(SourceCreateLines(54, u8("SCOTT"), u8("PK"), rows, false, u8("SCOTT."))[0],
              u8("CREATE OR REPLACE package body pk is"));
    // A Java source gets a header of its own, its names quoted; its text
    // stays as stored even where the name stands after a first word.
    EXPECT_EQ(SourceCreateLines(48, u8("SCOTT"), u8("com/acme/Hello"), {u8("public class HELLO {}\n")}, true,
                                u8("SCOTT.")),
              (QStringList{u8("CREATE OR REPLACE JAVA SOURCE NAMED SCOTT.\"com/acme/Hello\" AS"),
                           u8("public class HELLO {}"), u8("/")}));
    EXPECT_TRUE(SourceCreateLines(51, u8("SCOTT"), u8("P"), {}, true, u8("SCOTT.")).isEmpty());
}

TEST(SourceText, TemplatesNameOwnerAndName)
{
    EXPECT_EQ(SourceTemplate(51, u8("HR"), u8("P1")),
              (QStringList{u8("CREATE PROCEDURE HR.P1 /* (引数, 引数...) */"), u8("IS"), u8("BEGIN"), u8("  NULL;"),
                           u8("END P1;")}));
    EXPECT_EQ(SourceTemplate(56, u8("HR"), u8("t")), (QStringList{u8("CREATE TYPE BODY HR.\"t\" AS"), u8("END;")}));
    // Without a name yet, as when the owner box is left first.
    EXPECT_EQ(SourceTemplate(54, u8("HR"), QString()).last(), u8("END ;"));
    for (int kind : {48, 51, 52, 53, 54, 55, 56})
        EXPECT_TRUE(SourceTemplate(kind, u8("HR"), u8("X"))[0].startsWith(u8("CREATE ") + SourceKindWord(kind)))
            << kind;
}

TEST(SourceText, RenameTouchesTheFirstLineThatHoldsTheOldText)
{
    QStringList lines = SourceTemplate(51, u8("HR"), u8("P1"));
    EXPECT_TRUE(RenameInSource(lines, u8(".P1"), u8(".P2")));
    EXPECT_EQ(lines[0], u8("CREATE PROCEDURE HR.P2 /* (引数, 引数...) */"));
    EXPECT_EQ(lines.last(), u8("END P1;"));
    // The search is exact in case; the replacement finds it in any case.
    QStringList mixed{u8("create procedure hr.p1 -- HR."), u8("end;")};
    EXPECT_TRUE(RenameInSource(mixed, u8("HR."), u8("SCOTT.")));
    EXPECT_EQ(mixed[0], u8("create procedure SCOTT.p1 -- HR."));
    EXPECT_FALSE(RenameInSource(mixed, u8("OE."), u8("SCOTT.")));
    EXPECT_FALSE(RenameInSource(mixed, QString(), u8("SCOTT.")));
}

TEST(SourceText, TheObjectAStatementMakes)
{
    struct
    {
        const char *statement;
        std::optional<TSourceObject> made;
    } cases[] = {
        {"CREATE OR REPLACE PACKAGE BODY \"Pkg 名\" IS\nEND;", TSourceObject{54, u8("HR"), u8("Pkg 名")}},
        {"create package pk as end;", TSourceObject{53, u8("HR"), u8("PK")}},
        {"-- a note\n/* and another */\nCREATE OR REPLACE\nPROCEDURE scott.\"p x\" IS BEGIN NULL; END;",
         TSourceObject{51, u8("SCOTT"), u8("p x")}},
        {"CREATE OR REPLACE EDITIONABLE FUNCTION \"S\".F RETURN NUMBER IS BEGIN RETURN 1; END;",
         TSourceObject{52, u8("S"), u8("F")}},
        {"CREATE TYPE BODY T AS END;", TSourceObject{56, u8("HR"), u8("T")}},
        {"CREATE OR REPLACE TYPE \"Typ x\" AS OBJECT (A NUMBER)", TSourceObject{55, u8("HR"), u8("Typ x")}},
        {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"a/B\" AS class B {}", std::nullopt},
        {"CREATE OR REPLACE JAVA AND COMPILE SOURCE NAMED \"a/B\" AS class B {}",
         TSourceObject{48, u8("HR"), u8("a/B")}},
        // What makes no stored code.
        {"CREATE OR REPLACE VIEW V AS SELECT 1 X FROM DUAL", std::nullopt},
        {"GRANT EXECUTE ON PK TO SCOTT", std::nullopt},
        {"CREATE PACKAGE", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SourceCreatedObject(QString::fromUtf8(c.statement), u8("HR")), c.made) << c.statement;
    EXPECT_EQ(SourcePartnerKind(53), 54);
    EXPECT_EQ(SourcePartnerKind(54), 53);
    EXPECT_EQ(SourcePartnerKind(55), 56);
    EXPECT_EQ(SourcePartnerKind(56), 55);
    EXPECT_EQ(SourcePartnerKind(51), 0);
    EXPECT_EQ(SourcePartnerKind(48), 0);
}

TEST(SourceText, DropOfEachKind)
{
    EXPECT_EQ(SourceDropStatement(55, u8("SCOTT"), u8("T"), true), u8("DROP TYPE SCOTT.T FORCE"));
    EXPECT_EQ(SourceDropStatement(55, u8("SCOTT"), u8("T"), false), u8("DROP TYPE SCOTT.T"));
    EXPECT_EQ(SourceDropStatement(56, u8("SCOTT"), u8("T"), true), u8("DROP TYPE BODY SCOTT.T"));
    EXPECT_EQ(SourceDropStatement(54, u8("SCOTT"), u8("pk"), false), u8("DROP PACKAGE BODY SCOTT.\"pk\""));
    EXPECT_EQ(SourceDropStatement(48, u8("SCOTT"), u8("a/B"), false), u8("DROP JAVA SOURCE SCOTT.\"a/B\""));
    EXPECT_TRUE(SourceKindRuns(54));
    EXPECT_FALSE(SourceKindRuns(55));
    EXPECT_FALSE(SourceKindRuns(48));
}

} // namespace
