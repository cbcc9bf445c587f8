// FORALL: SAVE EXCEPTIONS and SQL%BULK_EXCEPTIONS, a failing iteration
// without it, INDICES OF (with BETWEEN) and VALUES OF over sparse
// collections, and a missing element of a bound collection; each case also
// checks what the table holds afterwards.
#include "block_binds.h"
#include "code_fixture.h"

using namespace vnsimtest;

namespace
{

struct PlsqlForallCase {
    std::string what;
    std::string body; // statements using ids and names, then the FORALL
    std::vector<std::string> out;
    Rows rows;
};

// The block around a case: collections ids and names, and a handler that
// reports SQLCODE and every saved error as "iteration:code". A case may
// leave a value of its own in errs.
std::string wrapped(const std::string &body)
{
    return "DECLARE\n"
           "  TYPE nums IS TABLE OF NUMBER INDEX BY PLS_INTEGER;\n"
           "  TYPE strs IS TABLE OF VARCHAR2(20) INDEX BY PLS_INTEGER;\n"
           "  ids nums; names strs; errs VARCHAR2(200);\n"
           "BEGIN\n" +
           body +
           "\n  :code := 0; :n := SQL%BULK_EXCEPTIONS.COUNT; :rc := SQL%ROWCOUNT; :errs := errs;\n"
           "EXCEPTION WHEN OTHERS THEN\n"
           "  :code := SQLCODE; :n := SQL%BULK_EXCEPTIONS.COUNT; :rc := SQL%ROWCOUNT;\n"
           "  FOR k IN 1 .. SQL%BULK_EXCEPTIONS.COUNT LOOP\n"
           "    errs := errs || SQL%BULK_EXCEPTIONS(k).ERROR_INDEX || ':' ||\n"
           "            SQL%BULK_EXCEPTIONS(k).ERROR_CODE || ' ';\n"
           "  END LOOP;\n"
           "  :errs := errs;\n"
           "END;";
}

class ForallTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        ASSERT_EQ(run("CREATE TABLE fa_t (id NUMBER NOT NULL PRIMARY KEY, name VARCHAR2(3))"), 0);
    }
    // Runs a block whose binds are all outputs; their values afterwards.
    std::vector<std::string> block(const std::string &sql, size_t outputs)
    {
        return blockBinds(*s_, sql, std::vector<vnsim::Value>(outputs));
    }
    Rows table() { return query(*s_, "SELECT id, name FROM fa_t ORDER BY id"); }
    // Each case on an empty table: the block's outputs, then the rows left.
    template <size_t N> void runCases(const PlsqlForallCase (&cases)[N])
    {
        for (const PlsqlForallCase &c : cases) {
            ASSERT_EQ(run("DELETE FROM fa_t"), 0);
            try {
                EXPECT_EQ(block(wrapped(c.body), 4), c.out) << c.what;
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << c.what << ": " << e.message;
            }
            EXPECT_EQ(table(), c.rows) << c.what;
        }
    }
};


// SAVE EXCEPTIONS runs every iteration, keeps the rows of those that
// succeeded, and then raises ORA-24381 with the failures numbered by
// iteration and their codes positive. Without it the first failure ends the
// statement and what came before stays for the handler to keep.
TEST_F(ForallTest, SaveExceptionsAndFirstFailure)
{
    const std::string fill = "ids(1) := 1; ids(2) := 2; ids(3) := 2; ids(4) := 3;\n"
                             "names(1) := 'a'; names(2) := 'b'; names(3) := 'c'; names(4) := 'd';\n";
    const PlsqlForallCase cases[] = {
        {"one duplicate saved",
         fill + "FORALL i IN 1 .. 4 SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"-24381", "1", "3", "3:1 "},
         {{"1", "a"}, {"2", "b"}, {"3", "d"}}},
        {"two failures of two kinds",
         fill + "names(2) := 'long'; ids(1) := NULL;\n"
                "FORALL i IN 1 .. 4 SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"-24381", "2", "2", "1:1400 2:12899 "},
         {{"2", "c"}, {"3", "d"}}},
        {"none fails: no error",
         fill + "ids(3) := 7;\n"
                "FORALL i IN 1 .. 4 SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"0", "0", "4", "<null>"},
         {{"1", "a"}, {"2", "b"}, {"3", "d"}, {"7", "c"}}},
        {"iterations are numbered from 1 whatever the bounds",
         "ids(5) := 1; ids(6) := 1; ids(7) := 2; names(5) := 'x'; names(6) := 'y'; names(7) := "
         "'z';\n"
         "FORALL i IN 5 .. 7 SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"-24381", "1", "2", "2:1 "},
         {{"1", "x"}, {"2", "z"}}},
        {"updates: the failing row keeps its value",
         "INSERT INTO fa_t VALUES (1, 'a'); INSERT INTO fa_t VALUES (2, 'b');\n"
         "names(1) := 'aa'; names(2) := 'long';\n"
         "FORALL i IN 1 .. 2 SAVE EXCEPTIONS UPDATE fa_t SET name = names(i) WHERE id = i;",
         {"-24381", "1", "1", "2:12899 "},
         {{"1", "aa"}, {"2", "b"}}},
        {"without SAVE EXCEPTIONS the first failure ends it",
         fill + "FORALL i IN 1 .. 4 INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"-1", "0", "2", "<null>"},
         {{"1", "a"}, {"2", "b"}}},
    };
    runCases(cases);
}

// Unhandled, ORA-24381 reaches the caller with its text, and the rows of
// the iterations that succeeded are there to commit.
TEST_F(ForallTest, UnhandledSavedErrors)
{
    try {
        block("DECLARE TYPE nums IS TABLE OF NUMBER; ids nums := nums(4, 4, 5);\n"
              "BEGIN FORALL i IN 1 .. 3 SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), 'q'); "
              "END;",
              0);
        ADD_FAILURE() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 24381);
        EXPECT_EQ(e.message.rfind("ORA-24381: error(s) in array DML", 0), 0u) << e.message;
    }
}

// INDICES OF passes a sparse collection's gaps, BETWEEN narrows it to
// subscripts in a range; VALUES OF takes the subscripts from another
// collection's values, in its order. SQL%BULK_ROWCOUNT is indexed by the
// subscripts used. A missing element of a bound collection is ORA-22160.
TEST_F(ForallTest, SparseCollections)
{
    const std::string fill =
        "ids(1) := 10; ids(4) := 40; ids(9) := 90; names(1) := 'a'; names(4) := 'd'; "
        "names(9) := 'i';\n";
    const PlsqlForallCase cases[] = {
        {"INDICES OF",
         fill + "FORALL i IN INDICES OF ids INSERT INTO fa_t VALUES (ids(i), names(i));\n"
                "errs := SQL%BULK_ROWCOUNT(4);",
         {"0", "0", "3", "1"},
         {{"10", "a"}, {"40", "d"}, {"90", "i"}}},
        {"INDICES OF BETWEEN",
         fill + "FORALL i IN INDICES OF ids BETWEEN 2 AND 9 INSERT INTO fa_t VALUES (ids(i), "
                "names(i));\n"
                "errs := SQL%BULK_ROWCOUNT(9);",
         {"0", "0", "2", "1"},
         {{"40", "d"}, {"90", "i"}}},
        {"INDICES OF BETWEEN a range with no element",
         fill + "FORALL i IN INDICES OF ids BETWEEN 5 AND 8 INSERT INTO fa_t VALUES (ids(i), "
                "names(i));",
         {"0", "0", "0", "<null>"},
         {}},
        {"VALUES OF",
         fill + "DECLARE ix nums; BEGIN ix(1) := 9; ix(2) := 1;\n"
                "FORALL i IN VALUES OF ix INSERT INTO fa_t VALUES (ids(i), names(i)); END;",
         {"0", "0", "2", "<null>"},
         {{"10", "a"}, {"90", "i"}}},
        {"INDICES OF with SAVE EXCEPTIONS numbers iterations, not subscripts",
         fill + "ids(9) := 10;\n"
                "FORALL i IN INDICES OF ids SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), "
                "names(i));",
         {"-24381", "1", "2", "3:1 "},
         {{"10", "a"}, {"40", "d"}}},
        {"lo .. hi over a gap",
         fill + "FORALL i IN 1 .. 4 INSERT INTO fa_t VALUES (ids(i), names(i));",
         {"-22160", "0", "1", "<null>"},
         {{"10", "a"}}},
        {"VALUES OF naming a missing element",
         fill + "DECLARE ix nums; BEGIN ix(1) := 4; ix(2) := 5;\n"
                "FORALL i IN VALUES OF ix SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), "
                "names(i)); END;",
         {"-22160", "0", "1", "<null>"},
         {{"40", "d"}}},
        {"not run: only parsed",
         fill + "IF 1 = 0 THEN FORALL i IN INDICES OF ids BETWEEN 1 AND 2 SAVE EXCEPTIONS\n"
                "  DELETE FROM fa_t WHERE id = ids(i); END IF;\n"
                "FORALL i IN VALUES OF ids INSERT INTO fa_t VALUES (ids(1), names(i));",
         {"-22160", "0", "0", "<null>"},
         {}},
    };
    runCases(cases);
}

// ORA-22160 names the missing subscript, and a nested table's deleted
// element is passed by INDICES OF.
TEST_F(ForallTest, MissingElementMessageAndNestedTable)
{
    const auto out =
        block("DECLARE TYPE nt IS TABLE OF NUMBER; l nt := nt(1, 2, 3);\n"
              "BEGIN l.DELETE(2);\n"
              "  FORALL i IN INDICES OF l INSERT INTO fa_t VALUES (l(i), 'n');\n"
              "  :a := SQL%ROWCOUNT;\n"
              "  BEGIN FORALL i IN l.FIRST .. l.LAST DELETE FROM fa_t WHERE id = l(i);\n"
              "  EXCEPTION WHEN OTHERS THEN :b := SQLERRM; END;\n"
              "END;",
              2);
    EXPECT_EQ(out, (std::vector<std::string>{"2", "ORA-22160: element at index [2] does not exist"}));
    // The first iteration's delete stays: only the failing one is undone.
    EXPECT_EQ(table(), (Rows{{"3", "n"}}));
}

// The same statements compile in a stored procedure and run there: FORALL
// over INDICES OF with SAVE EXCEPTIONS, the handler reading
// SQL%BULK_EXCEPTIONS, and a FOR UPDATE cursor's CURRENT OF.
TEST_F(ForallTest, InAStoredProcedure)
{
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE fa_load(p_out OUT VARCHAR2) IS\n"
                  "  TYPE nums IS TABLE OF NUMBER INDEX BY PLS_INTEGER; ids nums;\n"
                  "  CURSOR c IS SELECT id FROM fa_t WHERE id > 1 FOR UPDATE; v NUMBER;\n"
                  "BEGIN\n"
                  "  ids(2) := 1; ids(5) := 1; ids(7) := 3;\n"
                  "  BEGIN\n"
                  "    FORALL i IN INDICES OF ids SAVE EXCEPTIONS INSERT INTO fa_t VALUES (ids(i), 's');\n"
                  "  EXCEPTION WHEN OTHERS THEN\n"
                  "    p_out := SQLCODE || '/' || SQL%BULK_EXCEPTIONS.COUNT || '/' ||\n"
                  "             SQL%BULK_EXCEPTIONS(1).ERROR_INDEX || '/' || SQL%BULK_EXCEPTIONS(1).ERROR_CODE;\n"
                  "  END;\n"
                  "  OPEN c; FETCH c INTO v; UPDATE fa_t SET name = 'u' WHERE CURRENT OF c; CLOSE c;\n"
                  "END;"),
              0)
        << ::testing::PrintToString(errors("FA_LOAD", "PROCEDURE"));
    EXPECT_EQ(errors("FA_LOAD", "PROCEDURE"), std::vector<std::string>{});
    EXPECT_EQ(status("FA_LOAD", "PROCEDURE"), "VALID");
    EXPECT_EQ(block("BEGIN fa_load(:o); END;", 1), (std::vector<std::string>{"-24381/1/2/1"}));
    EXPECT_EQ(table(), (Rows{{"1", "s"}, {"3", "u"}}));
}

// A handler logs each saved failure by SQLERRM of its code, as Oracle's own
// examples do: the message as the code alone gives it.
TEST_F(ForallTest, SavedFailuresMessagesBySqlerrm)
{
    const auto out = block("DECLARE TYPE nt IS TABLE OF NUMBER; l nt := nt(1, 1, NULL); msgs VARCHAR2(400);\n"
                           "BEGIN\n  FORALL i IN 1 .. l.COUNT SAVE EXCEPTIONS INSERT INTO fa_t VALUES (l(i), 'x');\n"
                           "EXCEPTION WHEN OTHERS THEN\n  FOR k IN 1 .. SQL%BULK_EXCEPTIONS.COUNT LOOP\n"
                           "    msgs := msgs || SQL%BULK_EXCEPTIONS(k).ERROR_INDEX || ' ' ||\n"
                           "            SQLERRM(-SQL%BULK_EXCEPTIONS(k).ERROR_CODE) || ';';\n  END LOOP;\n"
                           "  :m := msgs;\nEND;",
                           1);
    EXPECT_EQ(out, (std::vector<std::string>{"2 ORA-00001: unique constraint (.) violated;"
                                             "3 ORA-01400: cannot insert NULL into ()"
                                             ";"}));
}

} // namespace
