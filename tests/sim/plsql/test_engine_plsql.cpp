// Anonymous PL/SQL blocks with binds.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class PlsqlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (id NUMBER PRIMARY KEY, name VARCHAR2(10))");
        exec(*s_, "INSERT INTO t VALUES (1, 'one')");
        exec(*s_, "INSERT INTO t VALUES (2, 'two')");
        s_->commit();
    }
    // DBMS_OUTPUT's lines, read with GET_LINE until its status says no more.
    std::vector<std::string> outputLines()
    {
        return dbmsOutputLines(*s_);
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace

TEST_F(PlsqlTest, BindsAssignmentsAndSelectInto)
{
    auto st = s_->prepare("BEGIN SELECT name INTO :n FROM t WHERE id = :id; :len := LENGTH(:n) * 2; END;");
    EXPECT_EQ(st->type(), vnsim::StmtBegin);
    EXPECT_EQ(st->placeholders(), (std::vector<std::string>{"N", "ID", "LEN"}));
    vnsim::Value n, id = num("2"), len;
    st->execute({&n, &id, &len});
    EXPECT_EQ(n.text, "two");
    EXPECT_EQ(len.text, "6");
}

TEST_F(PlsqlTest, DeclarationsIfLoopsAndDml)
{
    vnsim::Value out;
    auto st = s_->prepare(
        "DECLARE\n"
        "  total NUMBER := 0;\n"
        "  i NUMBER;\n"
        "BEGIN\n"
        "  FOR i IN 1 .. 4 LOOP\n"
        "    IF MOD(i, 2) = 0 THEN total := total + i;\n"
        "    ELSIF i = 3 THEN total := total + 100;\n"
        "    ELSE NULL;\n"
        "    END IF;\n"
        "  END LOOP;\n"
        "  WHILE total < 200 LOOP total := total * 2; END LOOP;\n"
        "  INSERT INTO t VALUES (3, 'x' || total);\n"
        "  :out := total;\n"
        "END;");
    st->execute({&out});
    EXPECT_EQ(out.text, "212");
    EXPECT_EQ(query(*s_, "SELECT name FROM t WHERE id = 3"), (Rows{{"x212"}}));
}

TEST_F(PlsqlTest, ExceptionsAndRaiseApplicationError)
{
    vnsim::Value r;
    s_->prepare("BEGIN SELECT name INTO :r FROM t WHERE id = 99; "
                "EXCEPTION WHEN NO_DATA_FOUND THEN :r := 'none'; END;")
        ->execute({&r});
    EXPECT_EQ(r.text, "none");
    s_->prepare("BEGIN SELECT name INTO :r FROM t; "
                "EXCEPTION WHEN TOO_MANY_ROWS THEN :r := 'many'; WHEN OTHERS THEN :r := 'other'; END;")
        ->execute({&r});
    EXPECT_EQ(r.text, "many");
    vnsim::Value code;
    s_->prepare("BEGIN INSERT INTO t VALUES (1, 'dup'); "
                "EXCEPTION WHEN DUP_VAL_ON_INDEX THEN :c := SQLCODE; :r := SQLERRM; END;")
        ->execute({&code, &r});
    EXPECT_EQ(code.text, "-1");
    EXPECT_EQ(r.text.rfind("ORA-00001: unique constraint (SCOTT.", 0), 0u);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE x NUMBER; BEGIN SELECT id INTO x FROM t WHERE id = 42; END;", &msg), 1403);
    EXPECT_EQ(msg, "ORA-01403: no data found");
    try {
        s_->prepare("BEGIN\n  IF 1 = 1 THEN\n    RAISE_APPLICATION_ERROR(-20001, 'Bad ' || 'thing');\n  END IF;\nEND;")
            ->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 20001);
        EXPECT_EQ(e.message, "ORA-20001: Bad thing");
        ASSERT_EQ(e.extraRecords.size(), 1u);
        EXPECT_EQ(e.extraRecords[0], "ORA-06512: at line 3");
    }
    EXPECT_EQ(errorOf(*s_, "BEGIN no_such_proc(1); END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00201"), std::string::npos);
    EXPECT_EQ(errorOf(*s_, "BEGIN NULL END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00103"), std::string::npos);
}

// A RAISE without a name in a handler raises the error it handles again,
// also after a block of its own handled another one; outside a handler it
// is refused, as the compiler refuses it.
TEST_F(PlsqlTest, RaiseInAHandlerRaisesItsErrorAgain)
{
    std::string msg;
    EXPECT_EQ(errorOf(*s_,
                      "DECLARE x NUMBER; BEGIN INSERT INTO t VALUES (1, 'dup'); EXCEPTION WHEN OTHERS THEN "
                      "BEGIN SELECT id INTO x FROM t WHERE id = 42; EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END; "
                      "RAISE; END;",
                      &msg),
              1);
    EXPECT_EQ(msg.rfind("ORA-00001: unique constraint (SCOTT.", 0), 0u) << msg;
    EXPECT_EQ(errorOf(*s_,
                      "DECLARE x NUMBER; BEGIN SELECT id INTO x FROM t WHERE id = 42; EXCEPTION WHEN NO_DATA_FOUND "
                      "THEN BEGIN RAISE; EXCEPTION WHEN OTHERS THEN RAISE_APPLICATION_ERROR(-20002, SQLERRM); END; END;",
                      &msg),
              20002);
    EXPECT_EQ(msg, "ORA-20002: ORA-01403: no data found");
    EXPECT_EQ(errorOf(*s_, "BEGIN RAISE; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00367: a RAISE statement with no exception name must be inside an exception handler"),
              std::string::npos)
        << msg;
}

TEST_F(PlsqlTest, OpenRefCursorForQuery)
{
    vnsim::Value c, id = num("1");
    s_->prepare("BEGIN OPEN :c FOR SELECT id, name FROM t WHERE id >= :id ORDER BY id; END;")
        ->execute({&c, &id});
    ASSERT_EQ(c.kind, vnsim::ValueKind::Cursor);
    ASSERT_TRUE(c.cursor);
    auto cols = c.cursor->describe();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[1].name, "NAME");
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(c.cursor->fetch(row));
    EXPECT_EQ(row[1].text, "one");
    ASSERT_TRUE(c.cursor->fetch(row));
    EXPECT_EQ(row[0].text, "2");
    EXPECT_FALSE(c.cursor->fetch(row));
    EXPECT_THROW(c.cursor->fetch(row), vnsim::OraError);
}

TEST_F(PlsqlTest, CommitInsideABlock)
{
    s_->prepare("BEGIN UPDATE t SET name = 'uno' WHERE id = 1; COMMIT; END;")->execute({});
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT name FROM t WHERE id = 1"), (Rows{{"uno"}}));
}

TEST_F(PlsqlTest, AFailingBlockUndoesItsOwnChangesOnly)
{
    exec(*s_, "UPDATE t SET name = 'before' WHERE id = 1");
    try {
        s_->prepare("BEGIN\n  UPDATE t SET name = 'inside' WHERE id = 2;\n  INSERT INTO t VALUES (1, 'dup');\nEND;")
            ->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1);
        ASSERT_FALSE(e.extraRecords.empty());
        EXPECT_EQ(e.extraRecords.back(), "ORA-06512: at line 3");
    }
    EXPECT_EQ(query(*s_, "SELECT name FROM t ORDER BY id"), (Rows{{"before"}, {"two"}}));
    s_->rollback();
    // Without an open transaction the whole block's work is undone.
    EXPECT_EQ(errorOf(*s_, "BEGIN UPDATE t SET name = 'x'; RAISE_APPLICATION_ERROR(-20005, 'no'); END;"), 20005);
    EXPECT_FALSE(s_->inTransaction());
    EXPECT_EQ(query(*s_, "SELECT name FROM t ORDER BY id"), (Rows{{"one"}, {"two"}}));
}

TEST_F(PlsqlTest, CursorForLoopReadsRecordFields)
{
    vnsim::Value out;
    s_->prepare("DECLARE\n  s VARCHAR2(100);\nBEGIN\n"
                "  FOR r IN (SELECT id, name FROM t ORDER BY id DESC) LOOP\n"
                "    s := s || r.id || '=' || r.name || ';';\n"
                "    EXIT WHEN r.id = 1;\n"
                "  END LOOP;\n"
                "  :out := s;\nEND;")
        ->execute({&out});
    EXPECT_EQ(out.text, "2=two;1=one;");
}

TEST_F(PlsqlTest, DbmsOutputBuffersLinesForGetLine)
{
    // Lines put before ENABLE are dropped.
    exec(*s_, "BEGIN DBMS_OUTPUT.PUT_LINE('lost'); END;");
    exec(*s_, "BEGIN DBMS_OUTPUT.ENABLE(20000); END;");
    exec(*s_, "BEGIN DBMS_OUTPUT.PUT('a'); DBMS_OUTPUT.PUT('b'); DBMS_OUTPUT.NEW_LINE; "
              "FOR r IN (SELECT name FROM t ORDER BY id) LOOP DBMS_OUTPUT.PUT_LINE('n=' || r.name); END LOOP; END;");
    EXPECT_EQ(outputLines(), (std::vector<std::string>{"ab", "n=one", "n=two"}));
    EXPECT_EQ(errorOf(*s_, "BEGIN DBMS_OUTPUT.NO_SUCH('x'); END;"), 6550);
}

TEST_F(PlsqlTest, DeclaredCursorsInForLoops)
{
    exec(*s_, "INSERT INTO t VALUES (3, 'three')");
    struct Case {
        const char *name;
        const char *block;
        const char *expected;
    } cases[] = {
        {"plain", "DECLARE CURSOR c IS SELECT id, name FROM t ORDER BY id; s VARCHAR2(100);\n"
                  "BEGIN FOR r IN c LOOP s := s || r.id || r.name; END LOOP; :out := s; END;",
         "1one2two3three"},
        {"parameters and a default",
         "DECLARE CURSOR c(lo NUMBER, hi NUMBER DEFAULT 2) IS SELECT name FROM t WHERE id BETWEEN lo AND hi "
         "ORDER BY id DESC; s VARCHAR2(100);\n"
         "BEGIN FOR r IN c(1) LOOP s := s || r.name || ','; END LOOP; FOR r IN c(3, 9) LOOP s := s || r.name; "
         "END LOOP; :out := s; END;",
         "two,one,three"},
        // A variable of the block, read when the loop opens the cursor.
        {"block variable", "DECLARE k NUMBER := 1; CURSOR c IS SELECT name FROM t WHERE id > k; n NUMBER := 0;\n"
                           "BEGIN k := 2; FOR r IN c LOOP n := n + 1; END LOOP; :out := n; END;",
         "1"},
        {"exit", "DECLARE CURSOR c IS SELECT id FROM t ORDER BY id; n NUMBER := 0;\n"
                 "BEGIN FOR r IN c LOOP EXIT WHEN r.id > 1; n := n + r.id; END LOOP; :out := n; END;",
         "1"},
        {"no rows", "DECLARE CURSOR c IS SELECT id FROM t WHERE 1 = 0; n NUMBER := 7;\n"
                    "BEGIN FOR r IN c LOOP n := 0; END LOOP; :out := n; END;",
         "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vnsim::Value out;
        try {
            s_->prepare(c.block)->execute({&out});
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << e.message;
        }
        EXPECT_EQ(show(out), c.expected);
    }
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE CURSOR c(a NUMBER) IS SELECT id FROM t WHERE id = a;\n"
                           "BEGIN FOR r IN c LOOP NULL; END LOOP; END;",
                      &msg),
              6550);
    EXPECT_NE(msg.find("PLS-00306"), std::string::npos) << msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN FOR r IN nothing LOOP NULL; END LOOP; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00201: identifier 'NOTHING' must be declared"), std::string::npos) << msg;
}

TEST_F(PlsqlTest, DbmsOutputBufferLimits)
{
    auto readAll = [&] { return outputLines(); };
    const std::string thousand = "BEGIN FOR i IN 1 .. 1000 LOOP DBMS_OUTPUT.PUT_LINE('行 ' || LPAD(i, 4, '0')); "
                                 "END LOOP; END;";
    // 1,000 lines of 8 bytes fit the default 20,000 bytes, in order.
    exec(*s_, "BEGIN DBMS_OUTPUT.ENABLE; END;");
    exec(*s_, thousand);
    auto lines = readAll();
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "行 0001");
    EXPECT_EQ(lines.back(), "行 1000");
    struct Case {
        const char *enable;
        const char *error; // empty: fits
    } cases[] = {
        {"DBMS_OUTPUT.ENABLE(100)", "ORA-20000: ORU-10027: buffer overflow, limit of 2000 bytes"},
        {"DBMS_OUTPUT.ENABLE(5000)", "ORA-20000: ORU-10027: buffer overflow, limit of 5000 bytes"},
        {"DBMS_OUTPUT.ENABLE(8000)", ""},
        {"DBMS_OUTPUT.ENABLE(NULL)", ""},
        {"DBMS_OUTPUT.ENABLE(99999999)", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.enable);
        exec(*s_, std::string("BEGIN DBMS_OUTPUT.DISABLE; ") + c.enable + "; END;");
        std::string msg;
        int code = errorOf(*s_, thousand, &msg);
        EXPECT_EQ(code, *c.error ? 20000 : 0);
        EXPECT_EQ(msg, c.error);
        // What fitted before the overflow is still there to read.
        size_t read = readAll().size();
        if (*c.error)
            EXPECT_EQ(read, std::atoi(c.enable + 19) < 2000 ? 250u : 625u);
        else
            EXPECT_EQ(read, 1000u);
    }
    // Reading frees the buffer: the same lines fit again.
    exec(*s_, "BEGIN DBMS_OUTPUT.ENABLE(8000); END;");
    exec(*s_, thousand);
    EXPECT_EQ(readAll().size(), 1000u);
    exec(*s_, thousand);
    EXPECT_EQ(readAll().size(), 1000u);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN DBMS_OUTPUT.ENABLE(NULL); DBMS_OUTPUT.PUT_LINE(RPAD('x', 32767, 'x')); "
                           "DBMS_OUTPUT.PUT_LINE(RPAD('x', 32767, 'x') || 'y'); END;",
                      &msg),
              20000);
    EXPECT_EQ(msg, "ORA-20000: ORU-10028: line length overflow, limit of 32767 bytes per line");
}
