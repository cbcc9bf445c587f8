// The session's NLS settings: NLS_NUMERIC_CHARACTERS acts on D and G, on a
// number's text and on text read as a number, for the session that set it
// only; TO_CHAR's and TO_NUMBER's third argument overrides it for one call;
// languages, territories and sorts whose rules are not modelled are refused
// rather than taken and ignored.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class SessionNlsTest : public SimTest {};

TEST_F(SessionNlsTest, NumericCharactersActOnModelsAndConversions)
{
    auto s = scott();
    auto other = scott();
    exec(*s, "CREATE TABLE n (x NUMBER, t VARCHAR2(20))");
    exec(*s, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
    const struct {
        const char *expr;
        const char *text; // nullptr: fails with error
        int error;
    } cases[] = {
        {"TO_CHAR(1234.5, '9G999D99')", " 1.234,50", 0},
        // '.' and ',' in a model stand for themselves.
        {"TO_CHAR(1234.5, '9,999.99')", " 1,234.50", 0},
        {"TO_CHAR(-0.5, 'FMD99')", "-,5", 0},
        {"TO_CHAR(1.5)", "1,5", 0},
        {"TO_CHAR(1.5, 'TM9')", "1,5", 0},
        {"1.5 || '%'", "1,5%", 0},
        {"TO_CHAR(TO_NUMBER('1.234,5', '9G999D9'))", "1234,5", 0},
        {"TO_CHAR('2,5' * 2)", "5", 0},
        // A sum or product of three terms or more reads each text alike.
        {"TO_CHAR('2,5' + 1 + '0,25')", "3,75", 0},
        {"TO_CHAR('2,5' * 2 * 2)", "10", 0},
        {"TO_CHAR(1.5d)", "1,5E+000", 0},
        {"TO_CHAR(TO_BINARY_DOUBLE('2,5') * 2)", "5,0E+000", 0},
        {"TO_CHAR(TO_BINARY_FLOAT('2.5'))", nullptr, 1722},
        {"TO_CHAR(TO_NUMBER('1.5'))", nullptr, 1722},
        {"TO_CHAR(1234.5, '9G999D99', 'NLS_NUMERIC_CHARACTERS = ''.,''')", " 1,234.50", 0},
        {"TO_CHAR(TO_NUMBER('1 234.5', '9G999D9', 'nls_numeric_characters=''. '''))", "1234,5", 0},
        {"TO_CHAR(1, '9', 'NLS_NUMERIC_CHARACTERS = ''xx''')", nullptr, 12702},
        {"TO_CHAR(1, '9', 'NLS_FOO = 1')", nullptr, 12702},
    };
    for (const auto &c : cases) {
        const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
        if (c.text)
            EXPECT_EQ(query(*s, sql), (Rows{{c.text}})) << sql;
        else
            EXPECT_EQ(errorOf(*s, sql), c.error) << sql;
    }
    // A value typed the session's way goes into a NUMBER column whole, and
    // a number into a text column as the session writes it.
    exec(*s, "INSERT INTO n VALUES ('3,25', 3.25)");
    exec(*s, "COMMIT");
    EXPECT_EQ(query(*other, "SELECT TO_CHAR(x, '0D00'), t FROM n"), (Rows{{" 3.25", "3,25"}}));
    // The other session keeps its own characters.
    EXPECT_EQ(query(*other, "SELECT TO_CHAR(1.5), TO_CHAR(1234.5, '9G999D99') FROM dual"),
              (Rows{{"1.5", " 1,234.50"}}));
    EXPECT_EQ(errorOf(*other, "SELECT TO_NUMBER('1,5') FROM dual"), 1722);
    // The territory brings its own characters back.
    exec(*s, "ALTER SESSION SET NLS_TERRITORY = AMERICA");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(1.5) FROM dual"), (Rows{{"1.5"}}));
}

// The session's settings show in NLS_SESSION_PARAMETERS, each session its
// own.
TEST_F(SessionNlsTest, SessionParametersShowTheSessionsSettings)
{
    auto s = scott();
    auto other = scott();
    const std::string shown = "SELECT value FROM nls_session_parameters WHERE parameter IN ('NLS_NUMERIC_CHARACTERS', "
                              "'NLS_DATE_LANGUAGE', 'NLS_COMP') ORDER BY parameter";
    exec(*s, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
    exec(*s, "ALTER SESSION SET NLS_DATE_LANGUAGE = ENGLISH");
    exec(*s, "ALTER SESSION SET NLS_COMP = ANSI");
    EXPECT_EQ(query(*s, shown), (Rows{{"ANSI"}, {"ENGLISH"}, {",."}}));
    EXPECT_EQ(query(*other, shown), (Rows{{"BINARY"}, {"AMERICAN"}, {".,"}}));
}

TEST_F(SessionNlsTest, UnmodelledOrUnknownSettingsAreRefused)
{
    auto s = scott();
    const struct {
        const char *sql;
        int error;
    } cases[] = {
        {"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '..'", 12705},
        {"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '1,'", 12705},
        {"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.'", 12705},
        {"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'", 0},
        {"ALTER SESSION SET NLS_DATE_LANGUAGE = AMERICAN", 0},
        {"ALTER SESSION SET NLS_DATE_LANGUAGE = 'english'", 0},
        {"ALTER SESSION SET NLS_DATE_LANGUAGE = JAPANESE", 3001},
        {"ALTER SESSION SET NLS_DATE_LANGUAGE = KLINGON", 12705},
        {"ALTER SESSION SET NLS_LANGUAGE = AMERICAN", 0},
        {"ALTER SESSION SET NLS_LANGUAGE = GERMAN", 3001},
        {"ALTER SESSION SET NLS_TERRITORY = JAPAN", 3001},
        {"ALTER SESSION SET NLS_TERRITORY = ATLANTIS", 12705},
        {"ALTER SESSION SET NLS_SORT = BINARY", 0},
        {"ALTER SESSION SET NLS_SORT = GERMAN", 3001},
        {"ALTER SESSION SET NLS_SORT = BINARY_CI", 3001},
        {"ALTER SESSION SET NLS_SORT = NOSUCHSORT", 12705},
        // With a BINARY sort every comparison is a binary one.
        {"ALTER SESSION SET NLS_COMP = LINGUISTIC", 0},
        {"ALTER SESSION SET NLS_COMP = SOMETIMES", 12705},
        {"SELECT TO_CHAR(DATE '2024-03-05', 'DD MON', 'NLS_DATE_LANGUAGE = AMERICAN') FROM dual", 0},
        {"SELECT TO_CHAR(DATE '2024-03-05', 'DD MON', 'NLS_DATE_LANGUAGE = FRENCH') FROM dual", 3001},
        {"SELECT TO_CHAR(DATE '2024-03-05', 'DD MON', 'NLS_DATE_LANGUAGE = KLINGON') FROM dual", 12702},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), c.error) << c.sql;
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(DATE '2024-03-05', 'DD MON Day', 'NLS_DATE_LANGUAGE = ENGLISH') FROM dual"),
              (Rows{{"05 MAR Tuesday  "}}));
}

} // namespace
