// Alternative quoting: from 10g a literal may be written q'<d>...<d>' with a
// delimiter of the writer's choice, so that the quotes inside need no
// doubling; before 10g the q is a name like any other.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

class QuotedLiteralTest : public SimTest
{
};

TEST_F(QuotedLiteralTest, EachDelimiterClosesTheLiteralItOpened)
{
    struct Case {
        const char *literal;
        const char *value;
    } cases[] = {
        {"q'[it's]'", "it's"},
        {"q'{a}b}'", "a}b"},
        {"q'(x(y)z)'", "x(y)z"},
        {"q'<<a>>'", "<a>"},
        {"q'[a]b]'", "a]b"},
        {"q'!don't!'", "don't"},
        {"Q'#''#'", "''"},
        {"q'xAxx'", "Ax"},
        {"q'|two\nlines|'", "two\nlines"},
        {"q'★星の'光★'", "星の'光"},
        {"q'[-- not a comment]'", "-- not a comment"},
        {"q'[/* nor this */]'", "/* nor this */"},
        {"nq'[national]'", "national"},
        {"Nq'{x'y}'", "x'y"},
        {"NQ'<z>'", "z"},
        {"q'[]'", "<null>"},
    };
    auto s = scott();
    for (const auto &c : cases) {
        std::string sql = std::string("SELECT ") + c.literal + " FROM DUAL";
        EXPECT_EQ(query(*s, sql), (Rows{{c.value}})) << sql;
    }
}

TEST_F(QuotedLiteralTest, ALiteralServesWhereverAStringDoes)
{
    auto s = scott();
    exec(*s, "CREATE TABLE NOTES (ID NUMBER, TXT VARCHAR2(40))");
    exec(*s, "INSERT INTO NOTES VALUES (1, q'[O'Neil's]')");
    exec(*s, "BEGIN INSERT INTO NOTES VALUES (2, q'{it's :not_a_bind}'); END;");
    EXPECT_EQ(query(*s, "SELECT ID FROM NOTES WHERE TXT = q'!O'Neil's!'"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s, "SELECT TXT FROM NOTES WHERE ID = 2"), (Rows{{"it's :not_a_bind"}}));
    // A placeholder inside the literal is text: the statement needs no bind.
    EXPECT_EQ(query(*s, "SELECT q'[:x]' || :y FROM DUAL", {txt("!")}), (Rows{{":x!"}}));
    EXPECT_EQ(query(*s, "SELECT q'[a]' || q'[b]' FROM DUAL"), (Rows{{"ab"}}));
}

TEST_F(QuotedLiteralTest, AnUnclosedLiteralOrABlankDelimiterIsRefused)
{
    struct Case {
        const char *sql;
        int error;
    } cases[] = {
        {"SELECT q'[abc' FROM DUAL", 1756},   {"SELECT q'[abc] FROM DUAL", 1756},
        {"SELECT q'[abc]x' FROM DUAL", 1756}, {"SELECT q'", 1756},
        {"SELECT q' abc ' FROM DUAL", 911},
    };
    auto s = scott();
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), c.error) << c.sql;
}

TEST_F(QuotedLiteralTest, BeforeRelease10TheQIsAName)
{
    inst_->setProfile("9.2.0.4");
    auto s = scott();
    exec(*s, "CREATE TABLE QT (Q VARCHAR2(5))");
    exec(*s, "INSERT INTO QT VALUES ('v')");
    // q names the column, and the literal after it stands where no literal may.
    struct Case {
        const char *sql;
        int error;
    } cases[] = {
        {"SELECT q'[a]' FROM QT", 923},
        {"SELECT Q FROM QT WHERE Q = q'[v]'", 933},
        {"SELECT 'it''s' FROM QT", 0},
        {"SELECT q||'w' FROM QT", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), c.error) << c.sql;
    EXPECT_EQ(query(*s, "SELECT q||'w' FROM QT"), (Rows{{"vw"}}));
}

} // namespace
