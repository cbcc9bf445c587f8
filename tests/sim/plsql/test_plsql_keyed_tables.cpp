// Index-by tables keyed by text: elements by key, the keys in their binary
// order, the methods and DELETE, and the errors of keys and missing
// elements.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class KeyedTableTest : public BlockRunTest {
};

// A table of five keys, written out of order, one of them a number.
constexpr const char *kFilled = "DECLARE TYPE t IS TABLE OF NUMBER INDEX BY VARCHAR2(5); a t; b t; k VARCHAR2(10);\n"
                                "BEGIN a('b') := 2; a('a') := 1; a('B') := 3; a('ab') := 4; a(10) := 5;\n";

std::string filled(const std::string &body)
{
    return kFilled + body + "\nEND;";
}

} // namespace

TEST_F(KeyedTableTest, KeysInBinaryOrder)
{
    const std::string cases[][2] = {
        {"DBMS_OUTPUT.PUT_LINE(a.COUNT || ' ' || a.FIRST || ' ' || a.LAST || ' ' || (a('ab') + 1));", "5 10 b 5"},
        {"k := a.FIRST; WHILE k IS NOT NULL LOOP DBMS_OUTPUT.PUT(k || '=' || a(k) || ' '); k := a.NEXT(k); END LOOP; "
         "DBMS_OUTPUT.NEW_LINE;",
         "10=5 B=3 a=1 ab=4 b=2 "},
        {"k := a.LAST; WHILE k IS NOT NULL LOOP DBMS_OUTPUT.PUT(k || ' '); k := a.PRIOR(k); END LOOP; "
         "DBMS_OUTPUT.NEW_LINE;",
         "b ab a B 10 "},
        {"DBMS_OUTPUT.PUT_LINE(a.PRIOR('a') || '|' || a.NEXT('zz') || '|' || a.PRIOR('b') || '|' || a.NEXT('A'));",
         "B||ab|B"},
        {"IF a.EXISTS('ab') AND NOT a.EXISTS('AB') AND NOT a.EXISTS('zz') THEN DBMS_OUTPUT.PUT_LINE('ok'); END IF;",
         "ok"},
        {"a.DELETE('ab'); DBMS_OUTPUT.PUT_LINE(a.COUNT || ' ' || a.NEXT('a'));", "4 b"},
        {"a.DELETE('B', 'a'); DBMS_OUTPUT.PUT_LINE(a.COUNT || ' ' || a.FIRST || ' ' || a.NEXT(a.FIRST));", "3 10 ab"},
        {"a.DELETE('b', 'a'); DBMS_OUTPUT.PUT_LINE(a.COUNT);", "5"},
        {"a.DELETE; DBMS_OUTPUT.PUT_LINE(a.COUNT || ' ' || NVL(a.FIRST, 'none'));", "0 none"},
        {"b := a; a.DELETE('a'); b('new') := 0; DBMS_OUTPUT.PUT_LINE(a.COUNT || ' ' || b.COUNT);", "4 6"},
        {"a('a') := a('a') + 10; DBMS_OUTPUT.PUT_LINE(a('a') || ' ' || a.COUNT);", "11 5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(filled(c[0])), (std::vector<std::string>{c[1]})) << c[0];
}

TEST_F(KeyedTableTest, ElementsOfRecordsAndParameters)
{
    EXPECT_EQ(run("DECLARE TYPE r IS RECORD (n NUMBER, s VARCHAR2(10)); TYPE t IS TABLE OF r INDEX BY VARCHAR2(30);\n"
                  "  a t;\n"
                  "BEGIN a('k').n := 1; a('k').s := 'x';\n"
                  "  FOR e IN (SELECT 'Zed' nm FROM dual UNION ALL SELECT 'Al' FROM dual) LOOP\n"
                  "    a(e.nm).n := LENGTH(e.nm); END LOOP;\n"
                  "  DBMS_OUTPUT.PUT_LINE(a('k').n || a('k').s || ' ' || a.FIRST || a('Al').n || ' ' || a.LAST);\n"
                  "END;"),
              (std::vector<std::string>{"1x Al2 k"}));
    // An OUT parameter starts empty; the callee's elements come back.
    EXPECT_EQ(run("DECLARE TYPE t IS TABLE OF VARCHAR2(10) INDEX BY VARCHAR2(10); a t;\n"
                  "  PROCEDURE fill(x OUT t) IS BEGIN DBMS_OUTPUT.PUT_LINE(x.COUNT); x('q') := 'w'; END;\n"
                  "BEGIN a('old') := 'o'; fill(a); DBMS_OUTPUT.PUT_LINE(a.COUNT || a.FIRST || a('q')); END;"),
              (std::vector<std::string>{"0", "1qw"}));
}

TEST_F(KeyedTableTest, Errors)
{
    const std::string cases[][2] = {
        {"DBMS_OUTPUT.PUT_LINE(a('zz'));", "error ORA-01403: no data found"},
        {"a('zz') := a('zz') + 1;", "error ORA-01403: no data found"},
        {"a('abcdef') := 1;", "error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"},
        {"k := NULL; a(k) := 1;", "error ORA-06502: PL/SQL: numeric or value error: NULL index table key value"},
        {"DBMS_OUTPUT.PUT_LINE(a(NULL));", "error ORA-06502: PL/SQL: numeric or value error: NULL index table key value"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(filled(c[0])), (std::vector<std::string>{c[1]})) << c[0];
}
