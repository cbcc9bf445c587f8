// Cursors in PL/SQL: declared cursors and cursor variables opened, fetched
// and closed, their attributes and those of the implicit cursor SQL,
// BULK COLLECT (with and without LIMIT) and DML's RETURNING INTO, in
// anonymous blocks and in a stored procedure.
#include "block_binds.h"
#include "code_fixture.h"

using namespace vnsimtest;

namespace
{

struct Case {
    std::string block;
    std::vector<std::string> out;
};

class CursorTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        ASSERT_EQ(run("CREATE TABLE emp_c (id NUMBER, name VARCHAR2(20), sal NUMBER)"), 0);
        ASSERT_EQ(run("INSERT INTO emp_c SELECT 1, 'ann', 10 FROM dual UNION ALL SELECT 2, 'bob', "
                      "20 FROM dual "
                      "UNION ALL SELECT 3, 'cy', 30 FROM dual"),
                  0);
        ASSERT_EQ(run("COMMIT"), 0);
    }
    // Runs a block whose binds are all outputs; their values afterwards.
    std::vector<std::string> block(const std::string &sql, size_t outputs)
    {
        return blockBinds(*s_, sql, std::vector<vnsim::Value>(outputs));
    }
    void runCases(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            try {
                EXPECT_EQ(block(c.block, c.out.size()), c.out) << c.block;
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << c.block << ": " << e.message;
            }
        }
    }
    Rows table() { return query(*s_, "SELECT id, name, sal FROM emp_c ORDER BY id"); }
};

const Rows original{{"1", "ann", "10"}, {"2", "bob", "20"}, {"3", "cy", "30"}};

// A PL/SQL expression telling a BOOLEAN's three values apart.
std::string tri(const std::string &b)
{
    return "CASE WHEN " + b + " THEN 'T' WHEN NOT " + b + " THEN 'F' ELSE 'N' END";
}

// The fetch loop ends at %NOTFOUND; the fetch past the end leaves the
// targets as the last row set them. (Each fetch loop of these tests also
// stops once what it gathers grows too long, so that a %NOTFOUND that never
// turns TRUE fails the test instead of running forever.)
TEST_F(CursorTest, FetchLoopUntilNotFound)
{
    struct Rowset {
        const char *where;
        std::vector<std::string> out; // names, %ROWCOUNT, last name, %NOTFOUND
    };
    const Rowset sets[] = {
        {"sal > 100", {"", "0", "<null>", "T"}},
        {"sal = 20", {"bob,", "1", "bob", "T"}},
        {"sal > 0", {"ann,bob,cy,", "3", "cy", "T"}},
    };
    for (const Rowset &r : sets) {
        const std::string sql = std::string("DECLARE\n"
                                            "  CURSOR c IS SELECT id, name FROM emp_c WHERE ") +
                                r.where +
                                " ORDER BY id;\n"
                                "  v_id NUMBER; v_name VARCHAR2(20); acc VARCHAR2(100);\n"
                                "BEGIN\n"
                                "  OPEN c;\n"
                                "  LOOP\n"
                                "    FETCH c INTO v_id, v_name;\n"
                                "    EXIT WHEN c%NOTFOUND OR LENGTH(acc) > 50;\n"
                                "    acc := acc || v_name || ',';\n"
                                "  END LOOP;\n"
                                "  :acc := acc; :n := c%ROWCOUNT; :last := v_name; :nf := " +
                                tri("c%NOTFOUND") +
                                ";\n"
                                "  CLOSE c;\n"
                                "END;";
        std::vector<std::string> expected = r.out;
        if (expected[0].empty())
            expected[0] = "<null>";
        try {
            EXPECT_EQ(block(sql, 4), expected) << r.where;
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << r.where << ": " << e.message;
        }
    }
}

// %FOUND and %NOTFOUND are NULL between OPEN and the first FETCH; %ISOPEN
// follows OPEN and CLOSE; %ROWCOUNT counts the rows fetched so far.
TEST_F(CursorTest, AttributesThroughACursorsLife)
{
    const std::string show = "s := s || " + tri("c%ISOPEN") + " || '/' || " + tri("c%FOUND") +
                             " || '/' || " + tri("c%NOTFOUND") + " || '/' || c%ROWCOUNT || ' ';\n";
    runCases({
        {("DECLARE CURSOR c IS SELECT name FROM emp_c WHERE id <= 2 ORDER BY id; v VARCHAR2(20); "
          "s VARCHAR2(200); BEGIN\n"
          "  s := " +
          tri("c%ISOPEN") +
          " || ' ';\n"
          "  OPEN c;\n" +
          show + "  FETCH c INTO v;\n" + show + "  FETCH c INTO v;\n" + show +
          "  FETCH c INTO v;\n" + show + "  FETCH c INTO v;\n" + show + "  CLOSE c; s := s || " +
          tri("c%ISOPEN") +
          ";\n"
          "  :s := s; :v := v;\n"
          "END;"),
         {"F T/N/N/0 T/T/F/1 T/T/F/2 T/F/T/2 T/F/T/2 F", "bob"}},
    });
}

// Parameters take the OPEN's arguments, or their defaults.
TEST_F(CursorTest, CursorParameters)
{
    const std::string decl =
        "DECLARE CURSOR c (lo NUMBER, hi NUMBER := 100) IS SELECT name FROM emp_c "
        "WHERE sal BETWEEN lo AND hi ORDER BY id; v VARCHAR2(20); acc VARCHAR2(100); BEGIN ";
    const std::string loop = " LOOP FETCH c INTO v; EXIT WHEN c%NOTFOUND OR LENGTH(acc) > 50; acc "
                             ":= acc || v || ','; END LOOP; "
                             ":acc := acc; :n := c%ROWCOUNT; CLOSE c; END;";
    const std::string a = decl + "OPEN c(15);" + loop;
    const std::string b = decl + "OPEN c(10, 20);" + loop;
    const std::string c = decl + "OPEN c(lo => 25, hi => 25);" + loop;
    // Closed, the cursor opens again with other arguments.
    const std::string d = decl + "OPEN c(30); CLOSE c; OPEN c(0, 10);" + loop;
    runCases({
        {a.c_str(), {"bob,cy,", "2"}},
        {b.c_str(), {"ann,bob,", "2"}},
        {c.c_str(), {"<null>", "0"}},
        {d.c_str(), {"ann,", "1"}},
    });
}

TEST_F(CursorTest, CursorErrors)
{
    struct Err {
        const char *block;
        int code;
        const char *message;
    };
    const Err cases[] = {
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; v NUMBER; BEGIN FETCH c INTO v; END;", 1001,
         "ORA-01001: invalid cursor"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN OPEN c; CLOSE c; CLOSE c; END;", 1001,
         "ORA-01001: invalid cursor"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; n NUMBER; BEGIN OPEN c; CLOSE c; n := "
         "c%ROWCOUNT; END;",
         1001, "ORA-01001: invalid cursor"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN IF c%FOUND THEN NULL; END IF; END;", 1001,
         "ORA-01001: invalid cursor"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN OPEN c; OPEN c; END;", 6511,
         "ORA-06511: PL/SQL: cursor already open"},
        {"DECLARE CURSOR c IS SELECT id, name FROM emp_c; a NUMBER; b VARCHAR2(9); x NUMBER; "
         "BEGIN OPEN c; FETCH c INTO a, b, x; END;",
         6550, "PLS-00394: wrong number of values in the INTO list of a FETCH statement"},
        {"DECLARE CURSOR c IS SELECT id, name FROM emp_c; a NUMBER; BEGIN OPEN c; FETCH c INTO a; "
         "END;",
         6550, "PLS-00394: wrong number of values in the INTO list of a FETCH statement"},
        {"DECLARE rc SYS_REFCURSOR; v NUMBER; BEGIN FETCH rc INTO v; END;", 1001,
         "ORA-01001: invalid cursor"},
        {"DECLARE rc SYS_REFCURSOR; v NUMBER; BEGIN OPEN rc FOR SELECT id FROM emp_c; CLOSE rc; "
         "FETCH rc INTO v; "
         "END;",
         1001, "ORA-01001: invalid cursor"},
        // A query's INTO list is counted as its SQL: values too many or too few.
        {"DECLARE TYPE t IS TABLE OF NUMBER; a t; b t; BEGIN SELECT id, name, sal BULK COLLECT "
         "INTO a, b FROM emp_c; "
         "END;",
         6550, "PL/SQL: ORA-00913: too many values"},
        {"DECLARE TYPE t IS TABLE OF NUMBER; a t; BEGIN SELECT id, sal BULK COLLECT INTO a FROM "
         "emp_c; END;",
         6550, "PL/SQL: ORA-00913: too many values"},
        {"DECLARE a NUMBER; b NUMBER; BEGIN SELECT id INTO a, b FROM emp_c WHERE ROWNUM = 1; END;", 6550,
         "PL/SQL: ORA-00947: not enough values"},
        {"DECLARE r emp_c%ROWTYPE; BEGIN SELECT id INTO r FROM emp_c WHERE ROWNUM = 1; END;", 6550,
         "PL/SQL: ORA-00947: not enough values"},
        {"DECLARE v NUMBER; BEGIN SELECT id BULK COLLECT INTO v FROM emp_c; END;", 6550,
         "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"},
    };
    for (const Err &c : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, c.block, &message), c.code) << c.block;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.block << ": " << message;
    }
    // The predefined exceptions catch them by name.
    runCases({
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN OPEN c; OPEN c; "
         "EXCEPTION WHEN CURSOR_ALREADY_OPEN THEN :r := 'open ' || SQLCODE; END;",
         {"open -6511"}},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN CLOSE c; "
         "EXCEPTION WHEN INVALID_CURSOR THEN :r := 'invalid ' || SQLCODE; END;",
         {"invalid -1001"}},
    });
}

// A block's cursor closes when the block ends, however it ends: the next
// run of the block opens it again.
TEST_F(CursorTest, BlockEndClosesItsCursors)
{
    runCases({
        {"DECLARE n NUMBER := 0; BEGIN\n"
         "  FOR i IN 1 .. 3 LOOP\n"
         "    DECLARE CURSOR c IS SELECT id FROM emp_c ORDER BY id; v NUMBER; BEGIN\n"
         "      OPEN c; FETCH c INTO v; n := n + v;\n"
         "      IF i = 2 THEN RAISE NO_DATA_FOUND; END IF;\n"
         "    EXCEPTION WHEN NO_DATA_FOUND THEN n := n + 100;\n"
         "    END;\n"
         "  END LOOP;\n"
         "  :n := n;\n"
         "END;",
         {"103"}},
        // An outer block's variable is its own again in the outer handler,
        // and a loop's index is gone there.
        {"DECLARE x NUMBER := 1; BEGIN\n"
         "  DECLARE x NUMBER := 2; BEGIN RAISE NO_DATA_FOUND; END;\n"
         "EXCEPTION WHEN NO_DATA_FOUND THEN :x := x;\n"
         "END;",
         {"1"}},
        {"DECLARE x NUMBER := 1; BEGIN\n"
         "  FOR x IN 5 .. 6 LOOP RAISE NO_DATA_FOUND; END LOOP;\n"
         "EXCEPTION WHEN NO_DATA_FOUND THEN :x := x;\n"
         "END;",
         {"1"}},
    });
}

// A cursor FOR loop opens its declared cursor for the loop's run: the
// attributes answer inside, an open cursor cannot loop, and the loop's end
// closes it, by EXIT and by an exception too.
TEST_F(CursorTest, CursorForLoopOverADeclaredCursor)
{
    runCases({
        {"DECLARE CURSOR c IS SELECT name FROM emp_c ORDER BY id; s VARCHAR2(200); BEGIN\n"
         "  FOR r IN c LOOP s := s || r.name || c%ROWCOUNT || " +
             tri("c%FOUND") +
             " || ' '; END LOOP;\n"
             "  :s := s; :open := " +
             tri("c%ISOPEN") +
             ";\n"
             "  FOR r IN c LOOP EXIT WHEN c%ROWCOUNT = 2; END LOOP;\n"
             "  BEGIN\n"
             "    FOR r IN c LOOP RAISE NO_DATA_FOUND; END LOOP;\n"
             "  EXCEPTION WHEN NO_DATA_FOUND THEN NULL;\n"
             "  END;\n"
             "  OPEN c; :again := " +
             tri("c%ISOPEN") +
             "; CLOSE c;\n"
             "END;",
         {"ann1T bob2T cy3T ", "F", "T"}},
    });
    std::string message;
    EXPECT_EQ(errorOf(*s_,
                      "DECLARE CURSOR c IS SELECT id FROM emp_c; BEGIN OPEN c; FOR r IN c LOOP "
                      "NULL; END LOOP; END;",
                      &message),
              6511)
        << message;
}

// Cursor variables: OPEN FOR a query or a text with USING, FETCH, the
// attributes, and OPEN again without CLOSE.
TEST_F(CursorTest, CursorVariables)
{
    runCases({
        {"DECLARE rc SYS_REFCURSOR; v VARCHAR2(20); acc VARCHAR2(100); BEGIN\n"
         "  :before := " +
             std::string(tri("rc%ISOPEN")) +
             ";\n"
             "  OPEN rc FOR SELECT name FROM emp_c WHERE sal > 10 ORDER BY id;\n"
             "  LOOP FETCH rc INTO v; EXIT WHEN rc%NOTFOUND OR LENGTH(acc) > 50; acc := acc || v "
             "|| ','; END LOOP;\n"
             "  :acc := acc; :n := rc%ROWCOUNT;\n"
             "  OPEN rc FOR SELECT name FROM emp_c WHERE id = 1;\n"
             "  FETCH rc INTO v; :v := v; :n2 := rc%ROWCOUNT;\n"
             "  CLOSE rc; :after := " +
             std::string(tri("rc%ISOPEN")) +
             ";\n"
             "END;",
         {"F", "bob,cy,", "2", "ann", "1", "F"}},
        {"DECLARE TYPE cur_t IS REF CURSOR; rc cur_t; a NUMBER; b VARCHAR2(20); BEGIN\n"
         "  OPEN rc FOR 'SELECT id, name FROM emp_c WHERE sal > :lo AND id < :hi ORDER BY id' "
         "USING 15, 3;\n"
         "  FETCH rc INTO a, b; :a := a; :b := b;\n"
         "  FETCH rc INTO a, b; :nf := " +
             std::string(tri("rc%NOTFOUND")) +
             ";\n"
             "  CLOSE rc;\n"
             "END;",
         {"2", "bob", "T"}},
    });
    // A bind opened in one block is fetched in the next.
    vnsim::Value cursor;
    auto open = s_->prepare("BEGIN OPEN :c FOR SELECT name FROM emp_c ORDER BY id; END;");
    open->execute({&cursor});
    vnsim::Value v, n;
    auto fetch =
        s_->prepare("BEGIN FETCH :c INTO :v; FETCH :c INTO :v; :n := :c%ROWCOUNT; CLOSE :c; END;");
    fetch->execute({&cursor, &v, &n});
    EXPECT_EQ(show(v), "bob");
    EXPECT_EQ(show(n), "2");
}

// %ROWTYPE records of a cursor and of a table take whole rows.
TEST_F(CursorTest, RowtypeRecords)
{
    runCases({
        {"DECLARE CURSOR c IS SELECT id, name, sal * 2 AS dbl FROM emp_c ORDER BY id; r c%ROWTYPE; "
         "BEGIN\n"
         "  OPEN c; FETCH c INTO r; FETCH c INTO r; CLOSE c;\n"
         "  :id := r.id; :name := r.name; :dbl := r.dbl;\n"
         "END;",
         {"2", "bob", "40"}},
        {"DECLARE r emp_c%ROWTYPE; BEGIN\n"
         "  SELECT * INTO r FROM emp_c WHERE id = 3;\n"
         "  :name := r.name; :sal := r.sal + 1;\n"
         "END;",
         {"cy", "31"}},
        {"DECLARE TYPE pair IS RECORD (a NUMBER, b VARCHAR2(20)); r pair; BEGIN\n"
         "  SELECT id, name INTO r FROM emp_c WHERE id = 1;\n"
         "  :a := r.a; :b := r.b;\n"
         "END;",
         {"1", "ann"}},
    });
}

// SQL%...: NULL before any statement, then of the last SELECT or DML;
// %ISOPEN is always FALSE.
TEST_F(CursorTest, ImplicitCursorAttributes)
{
    const std::string report = ":n := SQL%ROWCOUNT; :f := " + tri("SQL%FOUND") +
                               "; :nf := " + tri("SQL%NOTFOUND") + "; :o := " + tri("SQL%ISOPEN") +
                               ";";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"NULL;", {"<null>", "N", "N", "F"}},
        {"UPDATE emp_c SET sal = sal WHERE sal >= 20;", {"2", "T", "F", "F"}},
        {"DELETE FROM emp_c WHERE id = 99;", {"0", "F", "T", "F"}},
        {"INSERT INTO emp_c VALUES (4, 'dee', 40);", {"1", "T", "F", "F"}},
        {"SELECT sal INTO v FROM emp_c WHERE id = 1;", {"1", "T", "F", "F"}},
        {"SELECT sal BULK COLLECT INTO l FROM emp_c;", {"3", "T", "F", "F"}},
        {"SELECT sal BULK COLLECT INTO l FROM emp_c WHERE id = 9;", {"0", "F", "T", "F"}},
        {"EXECUTE IMMEDIATE 'UPDATE emp_c SET sal = sal';", {"3", "T", "F", "F"}},
        {"BEGIN SELECT sal INTO v FROM emp_c WHERE id = 9; EXCEPTION WHEN NO_DATA_FOUND THEN NULL; "
         "END;",
         {"0", "F", "T", "F"}},
        {"BEGIN SELECT sal INTO v FROM emp_c; EXCEPTION WHEN TOO_MANY_ROWS THEN NULL; END;",
         {"1", "T", "F", "F"}},
        {"l := t(1, 2, 3, 9); FORALL i IN 1 .. l.COUNT UPDATE emp_c SET sal = sal WHERE id <= "
         "l(i);",
         {"9", "T", "F", "F"}},
    };
    for (const auto &[body, out] : cases) {
        const std::string sql = "DECLARE TYPE t IS TABLE OF NUMBER; l t; v NUMBER; BEGIN " + body +
                                " " + report + " ROLLBACK; END;";
        try {
            EXPECT_EQ(block(sql, 4), out) << body;
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << body << ": " << e.message;
        }
    }
    EXPECT_EQ(table(), original);
    // SQL%BULK_ROWCOUNT(i): the rows of FORALL's iteration i, indexed as FORALL was.
    runCases({{"DECLARE TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; l t; BEGIN\n"
               "  l(5) := 2; l(6) := 99; l(7) := 3;\n"
               "  FORALL i IN 5 .. 7 UPDATE emp_c SET sal = sal WHERE id <= l(i);\n"
               "  :a := SQL%BULK_ROWCOUNT(5); :b := SQL%BULK_ROWCOUNT(6) || ',' || "
               "SQL%BULK_ROWCOUNT(7);\n"
               "  :total := SQL%ROWCOUNT;\n"
               "  BEGIN :none := SQL%BULK_ROWCOUNT(1); EXCEPTION WHEN NO_DATA_FOUND THEN :none := "
               "'none'; END;\n"
               "  ROLLBACK;\n"
               "END;",
               {"2", "3,3", "8", "none"}}});
}

// BULK COLLECT replaces the collections' contents with the rows, indexed
// from 1; no row is an empty collection, not NO_DATA_FOUND.
TEST_F(CursorTest, BulkCollect)
{
    runCases({
        {"DECLARE TYPE t IS TABLE OF VARCHAR2(20); l t := t('x', 'y', 'z', 'w', 'v'); BEGIN\n"
         "  SELECT name BULK COLLECT INTO l FROM emp_c ORDER BY id;\n"
         "  :n := l.COUNT; :first := l(l.FIRST); :last := l(l.LAST);\n"
         "END;",
         {"3", "ann", "cy"}},
        {"DECLARE TYPE t IS TABLE OF NUMBER; l t; BEGIN\n"
         "  SELECT sal BULK COLLECT INTO l FROM emp_c WHERE id > 10;\n"
         "  :n := l.COUNT;\n"
         "END;",
         {"0"}},
        {"DECLARE TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; ids t; TYPE s IS TABLE OF "
         "VARCHAR2(20) "
         "INDEX BY BINARY_INTEGER; names s; BEGIN\n"
         "  ids(7) := 70;\n"
         "  SELECT id, name BULK COLLECT INTO ids, names FROM emp_c WHERE sal > 10 ORDER BY id "
         "DESC;\n"
         "  :first := ids.FIRST; :last := ids.LAST; :a := ids(1) || names(1); :b := ids(2) || "
         "names(2);\n"
         "END;",
         {"1", "2", "3cy", "2bob"}},
        {"DECLARE TYPE t IS TABLE OF emp_c%ROWTYPE; l t; BEGIN\n"
         "  SELECT * BULK COLLECT INTO l FROM emp_c ORDER BY id;\n"
         "  :n := l.COUNT; :r := l(2).id || l(2).name || l(2).sal;\n"
         "  l.EXTEND; l(l.LAST).name := 'new'; :added := l(4).name || l.COUNT;\n"
         "END;",
         {"3", "2bob20", "new4"}},
        {"DECLARE TYPE pair IS RECORD (a NUMBER, b VARCHAR2(20)); TYPE t IS TABLE OF pair INDEX BY "
         "PLS_INTEGER; "
         "l t; BEGIN\n"
         "  SELECT sal, name BULK COLLECT INTO l FROM emp_c ORDER BY id DESC;\n"
         "  :r := l(1).a || l(1).b || l(3).a || l(3).b;\n"
         "END;",
         {"30cy10ann"}},
        {"DECLARE TYPE t IS TABLE OF NUMBER; l t; BEGIN\n"
         "  EXECUTE IMMEDIATE 'SELECT sal FROM emp_c WHERE sal > :1 ORDER BY sal' BULK COLLECT "
         "INTO l USING 15;\n"
         "  :n := l.COUNT; :r := l(1) + l(2);\n"
         "END;",
         {"2", "50"}},
    });
}

// FETCH ... BULK COLLECT ... LIMIT n: at most n rows a fetch, each batch
// replacing the last; %NOTFOUND turns TRUE with the batch that ran short.
TEST_F(CursorTest, BulkFetchWithLimit)
{
    const std::string loop =
        "DECLARE CURSOR c IS SELECT id FROM emp_c ORDER BY id; TYPE t IS TABLE OF NUMBER; "
        "l t; s VARCHAR2(200); BEGIN OPEN c; LOOP FETCH c BULK COLLECT INTO l LIMIT %d; "
        "s := s || l.COUNT || ':'; IF l.COUNT > 0 THEN s := s || l(1); END IF; "
        "s := s || ':' || " +
        tri("c%NOTFOUND") +
        " || ':' || c%ROWCOUNT || ' '; EXIT WHEN c%NOTFOUND OR LENGTH(s) > 100; END LOOP; "
        ":s := s; CLOSE c; END;";
    struct Limit {
        int limit;
        const char *trace;
    };
    const Limit limits[] = {
        {2, "2:1:F:2 1:3:T:3 "},
        {3, "3:1:F:3 0::T:3 "},
        {5, "3:1:T:3 "},
        {1, "1:1:F:1 1:2:F:2 1:3:F:3 0::T:3 "},
    };
    for (const Limit &l : limits) {
        char sql[1024];
        std::snprintf(sql, sizeof sql, loop.c_str(), l.limit);
        try {
            EXPECT_EQ(block(sql, 1), (std::vector<std::string>{l.trace})) << "LIMIT " << l.limit;
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << "LIMIT " << l.limit << ": " << e.message;
        }
    }
    runCases({
        // Without LIMIT one fetch takes every row and finds the end.
        {"DECLARE CURSOR c IS SELECT name FROM emp_c ORDER BY id; TYPE t IS TABLE OF VARCHAR2(20); "
         "l t; BEGIN\n"
         "  OPEN c; FETCH c BULK COLLECT INTO l;\n"
         "  :n := l.COUNT; :nf := " +
             std::string(tri("c%NOTFOUND")) +
             "; :rc := c%ROWCOUNT; :last := l(3);\n"
             "  FETCH c BULK COLLECT INTO l; :again := l.COUNT; CLOSE c;\n"
             "END;",
         {"3", "T", "3", "cy", "0"}},
        // From a cursor variable too.
        {"DECLARE rc SYS_REFCURSOR; TYPE t IS TABLE OF NUMBER; a t; b t; BEGIN\n"
         "  OPEN rc FOR SELECT id, sal FROM emp_c ORDER BY id;\n"
         "  FETCH rc BULK COLLECT INTO a, b LIMIT 2; :s := a(2) + b(2); CLOSE rc;\n"
         "END;",
         {"22"}},
    });
}

// RETURNING INTO: one row gives its values, no row leaves the targets
// NULL, more than one row is TOO_MANY_ROWS with the statement undone.
TEST_F(CursorTest, ReturningInto)
{
    runCases({
        {"DECLARE v NUMBER; n VARCHAR2(20); BEGIN UPDATE emp_c SET sal = sal + 1 WHERE id = 2 "
         "RETURNING sal, name INTO v, n; :v := v; :n := n; ROLLBACK; END;",
         {"21", "bob"}},
        {"DECLARE v NUMBER := 99; BEGIN UPDATE emp_c SET sal = 0 WHERE id = 42 RETURNING sal INTO "
         "v; "
         ":v := NVL(TO_CHAR(v), 'null'); :rc := SQL%ROWCOUNT; END;",
         {"null", "0"}},
        {"DECLARE TYPE pair IS RECORD (a NUMBER, b VARCHAR2(20)); r pair; BEGIN "
         "INSERT INTO emp_c VALUES (5, 'eve', 50) RETURNING id * 10, UPPER(name) INTO r; :a := "
         "r.a; :b := r.b; "
         "ROLLBACK; END;",
         {"50", "EVE"}},
        {"DECLARE TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; l t; BEGIN "
         "DELETE FROM emp_c WHERE id = 3 RETURNING sal INTO l(4); :v := l(4); :c := l.COUNT; "
         "ROLLBACK; END;",
         {"30", "1"}},
    });
    std::string message;
    EXPECT_EQ(errorOf(*s_,
                      "DECLARE v NUMBER; BEGIN UPDATE emp_c SET sal = sal * 10 WHERE id >= 2 "
                      "RETURNING sal INTO v; END;",
                      &message),
              1422);
    EXPECT_NE(message.find("ORA-01422: exact fetch returns more than requested number of rows"),
              std::string::npos)
        << message;
    EXPECT_EQ(table(), original);
    // Caught inside the block, the failed statement is still undone.
    runCases({{"DECLARE v NUMBER; BEGIN DELETE FROM emp_c RETURNING id INTO v; "
               "EXCEPTION WHEN TOO_MANY_ROWS THEN :r := 'too many'; END;",
               {"too many"}}});
    EXPECT_EQ(table(), original);
}

// RETURNING BULK COLLECT INTO takes every row, statically, through
// EXECUTE IMMEDIATE and in FORALL, whose iterations add to the collections.
TEST_F(CursorTest, ReturningBulkCollect)
{
    runCases({
        {"DECLARE TYPE t IS TABLE OF NUMBER; ids t; sals t; BEGIN\n"
         "  UPDATE emp_c SET sal = sal + 1 WHERE sal > 10 RETURNING id, sal BULK COLLECT INTO ids, "
         "sals;\n"
         "  :n := ids.COUNT; :s := ids(1) + ids(2); :t := sals(1) + sals(2); ROLLBACK;\n"
         "END;",
         {"2", "5", "52"}},
        {"DECLARE TYPE t IS TABLE OF VARCHAR2(20); l t := t('old'); BEGIN\n"
         "  DELETE FROM emp_c WHERE id = 42 RETURNING name BULK COLLECT INTO l;\n"
         "  :n := l.COUNT; ROLLBACK;\n"
         "END;",
         {"0"}},
        {"DECLARE TYPE t IS TABLE OF VARCHAR2(20) INDEX BY PLS_INTEGER; l t; BEGIN\n"
         "  EXECUTE IMMEDIATE 'DELETE FROM emp_c WHERE sal < :1 RETURNING name INTO :2' USING 25 "
         "RETURNING BULK COLLECT INTO l;\n"
         "  :n := l.COUNT; :names := l(1) || ',' || l(2); ROLLBACK;\n"
         "END;",
         {"2", "ann,bob"}},
        {"DECLARE TYPE t IS TABLE OF NUMBER; ids t := t(3, 1, 42); sals t; BEGIN\n"
         "  FORALL i IN 1 .. ids.COUNT\n"
         "    UPDATE emp_c SET sal = sal * 2 WHERE id = ids(i) RETURNING sal BULK COLLECT INTO "
         "sals;\n"
         "  :n := sals.COUNT; :s := sals(1) || ',' || sals(2); :rc := SQL%ROWCOUNT; ROLLBACK;\n"
         "END;",
         {"2", "60,20", "2"}},
    });
    EXPECT_EQ(table(), original);
}

// The same code as a stored procedure compiles VALID and runs.
TEST_F(CursorTest, StoredProcedureWithCursors)
{
    EXPECT_EQ(
        run("CREATE OR REPLACE PROCEDURE cursor_work(p_min IN NUMBER, p_out OUT VARCHAR2) IS\n"
            "  CURSOR c (lo NUMBER) IS SELECT id, name, sal FROM emp_c WHERE sal >= lo ORDER BY "
            "id;\n"
            "  r c%ROWTYPE;\n"
            "  TYPE num_t IS TABLE OF NUMBER;\n"
            "  ids num_t;\n"
            "  rc SYS_REFCURSOR;\n"
            "  total NUMBER := 0;\n"
            "  v NUMBER;\n"
            "BEGIN\n"
            "  OPEN c(p_min);\n"
            "  LOOP\n"
            "    FETCH c INTO r;\n"
            "    EXIT WHEN c%NOTFOUND OR total > 1000;\n"
            "    total := total + r.sal;\n"
            "  END LOOP;\n"
            "  p_out := c%ROWCOUNT || ':' || total;\n"
            "  CLOSE c;\n"
            "  OPEN rc FOR SELECT id FROM emp_c ORDER BY id;\n"
            "  FETCH rc BULK COLLECT INTO ids LIMIT 2;\n"
            "  CLOSE rc;\n"
            "  p_out := p_out || ':' || ids.COUNT;\n"
            "  UPDATE emp_c SET sal = sal + 1 WHERE id = ids(1) RETURNING sal INTO v;\n"
            "  p_out := p_out || ':' || v || ':' || SQL%ROWCOUNT;\n"
            "  SELECT id BULK COLLECT INTO ids FROM emp_c WHERE sal > 1000;\n"
            "  p_out := p_out || ':' || ids.COUNT;\n"
            "END;"),
        0);
    EXPECT_EQ(errors("CURSOR_WORK", "PROCEDURE"), std::vector<std::string>{});
    EXPECT_EQ(status("CURSOR_WORK", "PROCEDURE"), "VALID");
    runCases({{"BEGIN cursor_work(20, :o); ROLLBACK; END;", {"2:50:2:11:1:0"}}});
    EXPECT_EQ(table(), original);
}

// The checker takes every form of the cursor statements without a false
// error.
TEST_F(CursorTest, CursorSyntaxCompiles)
{
    const std::pair<const char *, const char *> units[] = {
        {"SYNTAX_A",
         "CREATE OR REPLACE PROCEDURE syntax_a(p_lim IN NUMBER, p_out OUT VARCHAR2) IS\n"
         "  CURSOR c (lo NUMBER, hi NUMBER := 99) IS SELECT id, name, sal FROM emp_c WHERE sal "
         "BETWEEN lo AND hi;\n"
         "  TYPE row_t IS TABLE OF c%ROWTYPE INDEX BY PLS_INTEGER;\n"
         "  TYPE num_t IS TABLE OF NUMBER;\n"
         "  TYPE pair IS RECORD (a NUMBER, b VARCHAR2(20));\n"
         "  rows_ row_t;\n"
         "  ids num_t := num_t(1, 2);\n"
         "  sals num_t;\n"
         "  pr pair;\n"
         "  rc SYS_REFCURSOR;\n"
         "  n NUMBER;\n"
         "BEGIN\n"
         "  IF NOT c%ISOPEN THEN\n"
         "    OPEN c(hi => 50, lo => 0);\n"
         "  END IF;\n"
         "  FETCH c BULK COLLECT INTO rows_ LIMIT p_lim;\n"
         "  CLOSE c;\n"
         "  OPEN rc FOR 'SELECT id, name FROM emp_c WHERE sal > :1' USING p_lim;\n"
         "  FETCH rc INTO pr.a, pr.b;\n"
         "  p_out := pr.a || pr.b;\n"
         "  IF rc%FOUND AND rc%ROWCOUNT = 1 THEN\n"
         "    CLOSE rc;\n"
         "  END IF;\n"
         "  EXECUTE IMMEDIATE 'SELECT sal FROM emp_c WHERE id > :1' BULK COLLECT INTO sals USING "
         "p_lim;\n"
         "  EXECUTE IMMEDIATE 'UPDATE emp_c SET sal = sal WHERE id > :1 RETURNING sal INTO :2' "
         "USING p_lim\n"
         "    RETURNING BULK COLLECT INTO sals;\n"
         "  FORALL i IN 1 .. ids.COUNT\n"
         "    DELETE FROM emp_c WHERE id = ids(i) RETURNING sal BULK COLLECT INTO sals;\n"
         "  n := SQL%ROWCOUNT;\n"
         "  IF SQL%FOUND OR SQL%NOTFOUND OR SQL%ISOPEN THEN\n"
         "    n := rows_(1).sal;\n"
         "  END IF;\n"
         "  SELECT id, name INTO pr FROM emp_c WHERE id = ids(1) + 2;\n"
         "  p_out := p_out || ':' || rows_.COUNT || ':' || sals(1) || ',' || sals(2) || ':' || n "
         "|| ':' || pr.a "
         "|| pr.b;\n"
         "END;"},
        {"SYNTAX_B", "CREATE OR REPLACE FUNCTION syntax_b(p_id NUMBER) RETURN SYS_REFCURSOR IS\n"
                     "  rc SYS_REFCURSOR;\n"
                     "BEGIN\n"
                     "  OPEN rc FOR SELECT name FROM emp_c WHERE id = p_id;\n"
                     "  RETURN rc;\n"
                     "END;"},
    };
    for (const auto &[name, ddl] : units) {
        EXPECT_EQ(run(ddl), 0) << name;
        const std::string kind =
            std::string(ddl).find("FUNCTION") != std::string::npos ? "FUNCTION" : "PROCEDURE";
        EXPECT_EQ(errors(name, kind), std::vector<std::string>{}) << name;
        EXPECT_EQ(status(name, kind), "VALID") << name;
    }
    // The procedure runs; the function's cursor is the caller's to fetch.
    runCases({{"BEGIN syntax_a(1, :o); ROLLBACK; END;", {"1ann:1:10,20:10:3cy"}},
              {"DECLARE rc SYS_REFCURSOR; v VARCHAR2(20); BEGIN rc := syntax_b(3); FETCH rc INTO "
               "v; :v := v; "
               ":n := rc%ROWCOUNT; CLOSE rc; END;",
               {"cy", "1"}}});
}

// SQL%ROWCOUNT and %FOUND tell of the most recent SELECT or DML statement
// of the call, whichever unit ran it: after a procedure that ran DML the
// caller sees that statement's count, after one that ran none its own
// statement's still; a procedure reading SQL% first sees its caller's. A new
// call starts with none.
TEST_F(CursorTest, ImplicitCursorAcrossCalls)
{
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE bump_from(p_id NUMBER) IS BEGIN UPDATE emp_c SET "
                  "sal = sal + 1 WHERE id >= p_id; END;"),
              0);
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE no_sql IS x NUMBER; BEGIN x := 1; END;"), 0);
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE seen(p OUT NUMBER) IS BEGIN p := SQL%ROWCOUNT; "
                  "END;"),
              0);
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE own_then_none(p OUT NUMBER) IS n NUMBER; BEGIN "
                  "SELECT COUNT(*) INTO n FROM emp_c; bump_from(9); p := SQL%ROWCOUNT; END;"),
              0);
    runCases({
        {"BEGIN UPDATE emp_c SET sal = sal WHERE id = 1; bump_from(2); :a := SQL%ROWCOUNT; "
         ":f := " +
             tri("SQL%FOUND") + "; ROLLBACK; END;",
         {"2", "T"}},
        {"BEGIN UPDATE emp_c SET sal = sal WHERE id = 1; bump_from(5); :a := SQL%ROWCOUNT; "
         ":f := " +
             tri("SQL%FOUND") + "; ROLLBACK; END;",
         {"0", "F"}},
        {"BEGIN UPDATE emp_c SET sal = sal WHERE id <= 2; no_sql; :a := SQL%ROWCOUNT; END;",
         {"2"}},
        {"BEGIN DELETE FROM emp_c; seen(:a); ROLLBACK; END;", {"3"}},
        {"BEGIN own_then_none(:a); :b := SQL%ROWCOUNT; END;", {"0", "0"}},
        {"BEGIN :a := SQL%ROWCOUNT; END;", {"<null>"}},
    });
    EXPECT_EQ(table(), original);
}

// WHERE CURRENT OF c in UPDATE and DELETE changes the row c fetched last,
// through OPEN / FETCH or a cursor FOR loop (a "*" list and an alias too); a
// fetch past the end leaves the last row current.
TEST_F(CursorTest, WhereCurrentOf)
{
    struct Current {
        std::string block;
        std::vector<std::string> out;
        Rows rows;
    };
    const Current cases[] = {
        {"DECLARE CURSOR c IS SELECT id, sal FROM emp_c WHERE id >= 2 ORDER BY id FOR UPDATE;\n"
         "  v_id NUMBER; v_sal NUMBER; n NUMBER := 0;\n"
         "BEGIN OPEN c; LOOP FETCH c INTO v_id, v_sal; EXIT WHEN c%NOTFOUND OR n > 5;\n"
         "  UPDATE emp_c SET sal = v_sal * 10 WHERE CURRENT OF c; n := n + SQL%ROWCOUNT;\n"
         "END LOOP; CLOSE c; :n := n; END;",
         {"2"},
         {{"1", "ann", "10"}, {"2", "bob", "200"}, {"3", "cy", "300"}}},
        {"DECLARE CURSOR c IS SELECT * FROM emp_c e WHERE sal < 25 FOR UPDATE OF e.sal;\n"
         "BEGIN FOR r IN c LOOP IF r.name = 'bob' THEN DELETE FROM emp_c WHERE CURRENT OF c;\n"
         "  :n := SQL%ROWCOUNT; END IF; END LOOP; END;",
         {"1"},
         {{"1", "ann", "10"}, {"3", "cy", "30"}}},
        {"DECLARE CURSOR c IS SELECT name FROM emp_c WHERE id = 3 FOR UPDATE; v VARCHAR2(20);\n"
         "BEGIN OPEN c; FETCH c INTO v; FETCH c INTO v;\n"
         "  UPDATE emp_c SET name = 'zz' WHERE CURRENT OF c; :n := SQL%ROWCOUNT; CLOSE c; END;",
         {"1"},
         {{"1", "ann", "10"}, {"2", "bob", "20"}, {"3", "zz", "30"}}},
    };
    for (const Current &c : cases) {
        try {
            EXPECT_EQ(block(c.block, c.out.size()), c.out) << c.block;
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << c.block << ": " << e.message;
        }
        EXPECT_EQ(table(), c.rows) << c.block;
        ASSERT_EQ(run("ROLLBACK"), 0);
    }
}

// CURRENT OF needs a cursor declared FOR UPDATE (PLS-00404), open
// (ORA-01001) and past its first fetch (ORA-01410); nothing changes.
TEST_F(CursorTest, WhereCurrentOfErrors)
{
    struct Refused {
        std::string block;
        int code;
        std::string text;
    };
    const Refused cases[] = {
        {"DECLARE CURSOR c IS SELECT id FROM emp_c FOR UPDATE;\n"
         "BEGIN OPEN c; UPDATE emp_c SET sal = 0 WHERE CURRENT OF c; END;",
         1410, "ORA-01410: invalid ROWID"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c; v NUMBER;\n"
         "BEGIN OPEN c; FETCH c INTO v; DELETE FROM emp_c WHERE CURRENT OF c; END;",
         6550, "PLS-00404: cursor 'C' must be declared with FOR UPDATE to use with CURRENT OF"},
        {"DECLARE CURSOR c IS SELECT id FROM emp_c FOR UPDATE; v NUMBER;\n"
         "BEGIN OPEN c; FETCH c INTO v; CLOSE c; DELETE FROM emp_c WHERE CURRENT OF c; END;",
         1001, "ORA-01001: invalid cursor"},
    };
    for (const Refused &c : cases) {
        try {
            block(c.block, 0);
            ADD_FAILURE() << "no error: " << c.block;
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, c.code) << c.block;
            EXPECT_NE(e.message.find(c.text), std::string::npos) << e.message;
        }
        EXPECT_EQ(table(), original) << c.block;
    }
}

// A package's cursors, declared in its header or its body, are the
// session's: opened by one call, fetched by the next, closed by a third;
// OPEN of an open one is ORA-06511; another session has its own; compiling
// the package again discards them with the rest of its state (ORA-04068).
// A header's cursor is also reached from outside.
TEST_F(CursorTest, PackageCursorsLiveAcrossCalls)
{
    ASSERT_EQ(run("CREATE OR REPLACE PACKAGE pc IS\n"
                  "  CURSOR c_head IS SELECT name FROM emp_c ORDER BY id;\n"
                  "  CURSOR c_from (p_min NUMBER) IS SELECT name FROM emp_c WHERE id >= p_min "
                  "ORDER BY id;\n"
                  "  PROCEDURE open_it; PROCEDURE close_it;\n"
                  "  FUNCTION next_name RETURN VARCHAR2; FUNCTION state RETURN VARCHAR2;\n"
                  "  PROCEDURE open_body(p_min NUMBER); FUNCTION next_id RETURN NUMBER;\n"
                  "END;"),
              0);
    const std::string body =
        "CREATE OR REPLACE PACKAGE BODY pc IS\n"
        "  CURSOR c_body (p_min NUMBER) IS SELECT id FROM emp_c WHERE id >= p_min ORDER BY id;\n"
        "  PROCEDURE open_it IS BEGIN OPEN c_head; END;\n"
        "  PROCEDURE close_it IS BEGIN CLOSE c_head; END;\n"
        "  FUNCTION next_name RETURN VARCHAR2 IS v VARCHAR2(20); BEGIN FETCH c_head INTO v;\n"
        "    IF c_head%NOTFOUND THEN RETURN 'end'; END IF; RETURN v || c_head%ROWCOUNT; END;\n"
        "  FUNCTION state RETURN VARCHAR2 IS BEGIN\n"
        "    RETURN CASE WHEN c_head%ISOPEN THEN 'open' ELSE 'closed' END; END;\n"
        "  PROCEDURE open_body(p_min NUMBER) IS BEGIN OPEN c_body(p_min); END;\n"
        "  FUNCTION next_id RETURN NUMBER IS v NUMBER; BEGIN FETCH c_body INTO v; RETURN v; END;\n"
        "END;";
    ASSERT_EQ(run(body), 0);
    struct Step {
        std::string block;
        std::string out; // the bind's value, or the error's code
    };
    auto steps = [&](vnsim::Session &s, const std::vector<Step> &list) {
        for (const Step &st : list) {
            const bool bind = st.block.find(":v") != std::string::npos;
            try {
                const auto out = blockBinds(s, st.block, std::vector<vnsim::Value>(bind ? 1 : 0));
                EXPECT_EQ(bind ? out[0] : "", st.out) << st.block;
            } catch (const vnsim::OraError &e) {
                EXPECT_EQ("ORA-" + std::to_string(e.code), st.out) << st.block << ": " << e.message;
            }
        }
    };
    steps(*s_, {
                   {"BEGIN :v := pc.state; END;", "closed"},
                   {"BEGIN :v := pc.next_name; END;", "ORA-1001"},
                   {"BEGIN pc.open_it; END;", ""},
                   {"BEGIN :v := pc.state; END;", "open"},
                   {"BEGIN :v := pc.next_name; END;", "ann1"},
                   {"BEGIN :v := pc.next_name; END;", "bob2"},
                   {"BEGIN pc.open_it; END;", "ORA-6511"},
                   {"BEGIN :v := pc.next_name; END;", "cy3"},
                   {"BEGIN :v := pc.next_name; END;", "end"},
                   {"BEGIN pc.open_body(2); END;", ""},
                   {"BEGIN :v := pc.next_id; END;", "2"},
                   {"BEGIN :v := pc.next_id; END;", "3"},
               });
    // Another session's cursor is its own.
    auto other = scott();
    steps(*other, {{"BEGIN :v := pc.state; END;", "closed"},
                   {"BEGIN pc.open_it; END;", ""},
                   {"BEGIN :v := pc.next_name; END;", "ann1"}});
    steps(*s_, {
                   {"BEGIN pc.close_it; END;", ""},
                   {"BEGIN :v := pc.state; END;", "closed"},
                   {"BEGIN pc.open_it; END;", ""},
                   {"BEGIN :v := pc.next_name; END;", "ann1"},
               });
    // The body compiled again: the state, open cursors too, is gone.
    ASSERT_EQ(run(body), 0);
    steps(*s_, {
                   {"BEGIN :v := pc.state; END;", "ORA-4068"},
                   {"BEGIN :v := pc.state; END;", "closed"},
                   {"BEGIN :v := pc.next_id; END;", "ORA-1001"},
               });
    // From outside, the header's cursor is package.cursor: its attributes,
    // FETCH and CLOSE; a closed one may be opened again.
    const std::string isOpen =
        "BEGIN :v := CASE WHEN pc.c_head%ISOPEN THEN 'open' ELSE 'closed' END; END;";
    steps(*s_, {
                   {isOpen, "closed"},
                   {"BEGIN :v := pc.c_head%ROWCOUNT; END;", "ORA-1001"},
                   {"BEGIN pc.open_it; END;", ""},
                   {isOpen, "open"},
                   {"BEGIN :v := " + tri("pc.c_head%FOUND") + "; END;", "N"},
                   {"DECLARE v VARCHAR2(20); BEGIN FETCH pc.c_head INTO v; :v := v || "
                    "pc.c_head%ROWCOUNT; END;",
                    "ann1"},
                   {"BEGIN :v := pc.next_name; END;", "bob2"},
                   {"BEGIN :v := " + tri("pc.c_head%FOUND") + "; END;", "T"},
                   {"BEGIN CLOSE pc.c_head; END;", ""},
                   {isOpen, "closed"},
                   {"BEGIN CLOSE pc.c_head; END;", "ORA-1001"},
                   {"BEGIN pc.open_it; END;", ""},
                   {"BEGIN :v := pc.next_name; END;", "ann1"},
                   {"BEGIN CLOSE pc.c_head; END;", ""},
                   {"BEGIN OPEN pc.c_head; END;", ""},
                   {"BEGIN OPEN pc.c_head; END;", "ORA-6511"},
                   {"BEGIN :v := pc.next_name; END;", "ann1"},
                   {"DECLARE n NUMBER := 1; BEGIN OPEN pc.c_from(n + 1); END;", ""},
                   {"DECLARE v VARCHAR2(20); BEGIN FETCH pc.c_from INTO v; :v := v; END;", "bob"},
                   {"BEGIN OPEN pc.no_such; END;", "ORA-6550"},
               });
    // So from another stored unit, which compiles.
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE pc_peek(p OUT VARCHAR2) IS v VARCHAR2(20); BEGIN\n"
                  "  IF pc.c_head%ISOPEN THEN CLOSE pc.c_head; END IF;\n"
                  "  OPEN pc.c_head; FETCH pc.c_head INTO v; p := v || pc.c_head%ROWCOUNT;\n"
                  "END;"),
              0)
        << ::testing::PrintToString(errors("PC_PEEK", "PROCEDURE"));
    steps(*s_, {{"BEGIN pc_peek(:v); END;", "ann1"}, {"BEGIN :v := pc.next_name; END;", "bob2"}});
}

} // namespace
