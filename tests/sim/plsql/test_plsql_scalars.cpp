// What scalar variables hold: CHAR blank-padded to its length, NOT NULL
// refusing NULL, PLS_INTEGER arithmetic within its range, and OUT values
// that must fit the variable they come back to.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class ScalarTest : public BlockRunTest {
};

} // namespace

TEST_F(ScalarTest, CharIsBlankPadded)
{
    exec(*s_, "CREATE TABLE ct (c CHAR(6), v VARCHAR2(6))");
    exec(*s_, "INSERT INTO ct VALUES ('ab', 'ab')");
    const BlockCase cases[] = {
        {"initial value", "DECLARE c CHAR(5) := 'ab'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']' || LENGTH(c)); END;",
         {"[ab   ]5"}},
        {"assigned, a number too",
         "DECLARE c CHAR(4); BEGIN c := 'x'; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); c := 12; "
         "DBMS_OUTPUT.PUT_LINE('[' || c || ']'); c := NULL; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[x   ]", "[12  ]", "[]"}},
        {"CHAR without a length is one", "DECLARE c CHAR := 'y'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[y]"}},
        {"in characters", "DECLARE c CHAR(3 CHAR) := 'é'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[é  ]"}},
        {"selected into", "DECLARE c CHAR(4); BEGIN SELECT 'z' INTO c FROM dual; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); "
                          "END;",
         {"[z   ]"}},
        {"too long", "DECLARE c CHAR(2); BEGIN c := 'abc'; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"compared with CHAR and VARCHAR2 columns",
         "DECLARE c CHAR(5) := 'ab'; n NUMBER; m NUMBER; BEGIN SELECT COUNT(*) INTO n FROM ct WHERE ct.c = c; "
         "SELECT COUNT(*) INTO m FROM ct WHERE ct.v = c; DBMS_OUTPUT.PUT_LINE(n || m); END;",
         {"10"}},
        {"compared with a VARCHAR2",
         "DECLARE c CHAR(5) := 'ab'; v VARCHAR2(5) := 'ab'; BEGIN IF c = v THEN DBMS_OUTPUT.PUT_LINE('equal'); "
         "ELSE DBMS_OUTPUT.PUT_LINE('different'); END IF; END;",
         {"different"}},
    };
    expectPrinted(cases);
}

TEST_F(ScalarTest, NotNull)
{
    const BlockCase cases[] = {
        {"without a value", "DECLARE n NUMBER NOT NULL; BEGIN NULL; END;", {"error ORA-06550: line 1, column 9:"}},
        {"a NOT NULL subtype without a value", "DECLARE n NATURALN; BEGIN NULL; END;",
         {"error ORA-06550: line 1, column 9:"}},
        {"assigned NULL", "DECLARE n NUMBER NOT NULL := 1; BEGIN n := 2; DBMS_OUTPUT.PUT_LINE(n); n := NULL; END;",
         {"2", "error ORA-06502: PL/SQL: numeric or value error"}},
        {"assigned a NULL variable", "DECLARE n VARCHAR2(3) NOT NULL DEFAULT 'x'; m VARCHAR2(3); BEGIN n := m; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"selected NULL", "DECLARE n NUMBER NOT NULL := 1; BEGIN SELECT NULL INTO n FROM dual; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"a value is taken", "DECLARE n NATURALN := 0; BEGIN n := n + 1; DBMS_OUTPUT.PUT_LINE(n); END;", {"1"}},
    };
    expectPrinted(cases);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER NOT NULL; BEGIN NULL; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00218: a variable declared NOT NULL must have an initialization assignment"),
              std::string::npos)
        << msg;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE nn IS\n  n NUMBER NOT NULL;\nBEGIN\n  NULL;\nEND;"), 24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'NN'"),
              (Rows{{"2", "3", "PLS-00218: a variable declared NOT NULL must have an initialization assignment"}}));
}
