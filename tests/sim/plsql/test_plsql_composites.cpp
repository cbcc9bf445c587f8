// Records, index-by tables, VARRAYs, nested tables and BOOLEANs in blocks
// and as arguments of stored subprograms: the blocks the stored-program
// window generates, and the errors Oracle gives for misused collections.
#include "block_binds.h"
#include "code_fixture.h"

using namespace vnsimtest;

namespace {

class CompositeTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        ASSERT_EQ(run("CREATE TYPE num_arr AS VARRAY(3) OF NUMBER"), 0);
        ASSERT_EQ(run("CREATE PACKAGE kit AS\n"
                      "  TYPE emp_rec IS RECORD (id NUMBER, name VARCHAR2(20), hired DATE);\n"
                      "  TYPE name_tab IS TABLE OF VARCHAR2(30) INDEX BY BINARY_INTEGER;\n"
                      "  TYPE rec_tab IS TABLE OF emp_rec INDEX BY BINARY_INTEGER;\n"
                      "  PROCEDURE take(r IN OUT emp_rec, a IN num_arr, flag IN BOOLEAN, names IN OUT name_tab,\n"
                      "                 total OUT NUMBER, seen OUT BOOLEAN);\n"
                      "  FUNCTION is_big(n NUMBER) RETURN BOOLEAN;\n"
                      "  FUNCTION make(id NUMBER) RETURN emp_rec;\n"
                      "  FUNCTION first_name(t rec_tab) RETURN VARCHAR2;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE PACKAGE BODY kit AS\n"
                      "  PROCEDURE take(r IN OUT emp_rec, a IN num_arr, flag IN BOOLEAN, names IN OUT name_tab,\n"
                      "                 total OUT NUMBER, seen OUT BOOLEAN) IS\n"
                      "  BEGIN\n"
                      "    total := 0;\n"
                      "    FOR i IN 1 .. a.COUNT LOOP total := total + NVL(a(i), 0); END LOOP;\n"
                      "    IF flag THEN total := -total; END IF;\n"
                      "    r.id := r.id + 1;\n"
                      "    r.name := r.name || '様';\n"
                      "    names(names.COUNT + 1) := r.name;\n"
                      "    seen := flag IS NULL;\n"
                      "  END;\n"
                      "  FUNCTION is_big(n NUMBER) RETURN BOOLEAN IS\n"
                      "  BEGIN\n"
                      "    RETURN n > 100;\n"
                      "  END;\n"
                      "  FUNCTION make(id NUMBER) RETURN emp_rec IS\n"
                      "    r emp_rec;\n"
                      "  BEGIN\n"
                      "    r.id := id;\n"
                      "    r.name := 'No.' || id;\n"
                      "    RETURN r;\n"
                      "  END;\n"
                      "  FUNCTION first_name(t rec_tab) RETURN VARCHAR2 IS\n"
                      "  BEGIN\n"
                      "    RETURN t(t.FIRST).name;\n"
                      "  END;\n"
                      "END;"),
                  0);
        EXPECT_EQ(errors("KIT", "PACKAGE BODY"), std::vector<std::string>{});
    }
    // Runs a block; the binds' values afterwards, or the error.
    std::vector<std::string> block(const std::string &sql, std::vector<vnsim::Value> binds)
    {
        try {
            return blockBinds(*s_, sql, std::move(binds));
        } catch (const vnsim::OraError &e) {
            return {e.message};
        }
    }
};

} // namespace

// The block the stored-program window writes for a procedure with a record,
// a VARRAY, BOOLEANs and a PL/SQL table: declarations, element assignments,
// the call with numbered binds, and the copies back.
TEST_F(CompositeTest, GeneratedBlockWithRecordVarrayBooleanAndTable)
{
    const std::string generated = "DECLARE\n"
                                  "  P0 \"KIT\".\"EMP_REC\";\n"
                                  "  A4 \"NUM_ARR\" := \"NUM_ARR\"(\n"
                                  "    0,\n"
                                  "    0,\n"
                                  "    0\n"
                                  "  );\n"
                                  "  P8 BOOLEAN := TRUE;\n"
                                  "  P9 \"KIT\".\"NAME_TAB\";\n"
                                  "  P12 BOOLEAN;\n"
                                  "BEGIN\n"
                                  "  P0.ID := :1;\n"
                                  "  P0.NAME := :2;\n"
                                  "  P0.HIRED := :3;\n"
                                  "  A4(1) := :5;\n"
                                  "  A4(2) := :6;\n"
                                  "  A4(3) := :7;\n"
                                  "  P9(1) := :10;\n"
                                  "  \"KIT\".\"TAKE\"\n"
                                  "  (\n"
                                  "    P0,\n"
                                  "    A4,\n"
                                  "    P8,\n"
                                  "    P9,\n"
                                  "    :11,\n"
                                  "    P12\n"
                                  "  );\n"
                                  "  :1 := P0.ID;\n"
                                  "  :2 := P0.NAME;\n"
                                  "  :3 := P0.HIRED;\n"
                                  "  IF P8 IS NULL THEN :8 := NULL;\n"
                                  "  ELSIF P8 THEN :8 := 1;\n"
                                  "  ELSIF NOT P8 THEN :8 := 0;\n"
                                  "  END IF;\n"
                                  "  :10 := P9(1);\n"
                                  "  IF P12 IS NULL THEN :12 := NULL;\n"
                                  "  ELSIF P12 THEN :12 := 1;\n"
                                  "  ELSIF NOT P12 THEN :12 := 0;\n"
                                  "  END IF;\n"
                                  "END;";
    auto st = s_->prepare(generated);
    EXPECT_EQ(st->placeholders(),
              (std::vector<std::string>{"1", "2", "3", "5", "6", "7", "10", "11", "8", "12"}));
    const auto hired = query(*s_, "SELECT TO_CHAR(DATE '2024-04-01') FROM dual")[0][0];
    // The text bound into the DATE field comes back a date.
    EXPECT_EQ(block(generated, {num("41"), txt("O'Brien"), txt(hired), num("10"), {}, num("30"), txt("最初"), {}, {}, {}}),
              (std::vector<std::string>{"42", "O'Brien様", "2024-04-01 00:00:00", "10", "<null>", "30", "最初", "-40",
                                        "1", "0"}));
}

TEST_F(CompositeTest, FunctionsReturningBooleansAndRecords)
{
    struct Case {
        const char *name;
        const char *block;
        std::vector<vnsim::Value> binds;
        std::vector<std::string> expected;
    } cases[] = {
        {"boolean result copied back",
         "DECLARE P0 BOOLEAN; BEGIN P0 := KIT.IS_BIG(:1); IF P0 IS NULL THEN :0 := NULL; ELSIF P0 THEN :0 := 1; "
         "ELSIF NOT P0 THEN :0 := 0; END IF; END;",
         {num("500"), {}},
         {"500", "1"}},
        {"false", "DECLARE b BOOLEAN := KIT.IS_BIG(:1); BEGIN IF NOT b THEN :0 := 'small'; END IF; END;",
         {num("5"), {}},
         {"5", "small"}},
        {"null argument gives a null boolean",
         "DECLARE b BOOLEAN := KIT.IS_BIG(:1); BEGIN IF b IS NULL THEN :0 := 'unknown'; END IF; END;",
         {{}, {}},
         {"<null>", "unknown"}},
        {"record result", "DECLARE P0 KIT.EMP_REC; BEGIN P0 := KIT.MAKE(:1); :2 := P0.ID; :3 := P0.NAME; END;",
         {num("7"), {}, {}},
         {"7", "7", "No.7"}},
        {"table of records as an argument",
         "DECLARE t KIT.REC_TAB; BEGIN t(5).name := :1; t(9).name := 'later'; :2 := KIT.FIRST_NAME(t); "
         ":3 := t.COUNT; END;",
         {txt("先頭"), {}, {}},
         {"先頭", "先頭", "2"}},
        {"records copied whole keep their own fields",
         "DECLARE a KIT.EMP_REC; b KIT.EMP_REC; BEGIN a.id := 1; b := a; b.id := 2; :1 := a.id || '/' || b.id; "
         "END;",
         {{}},
         {"1/2"}},
        {"local record, nested table of records and EXTEND",
         "DECLARE TYPE pt IS RECORD (x NUMBER, y NUMBER); TYPE pts IS TABLE OF pt; v pts := pts();\n"
         "BEGIN v.EXTEND(2); v(1).x := 3; v(2).y := 4; :1 := v.COUNT || ':' || v(1).x || ',' || NVL(v(1).y, 0) "
         "|| ',' || v(2).y; END;",
         {{}},
         {"2:3,0,4"}},
        {"boolean expressions and literals",
         "DECLARE a BOOLEAN := 1 < 2; b BOOLEAN := FALSE; BEGIN IF a AND NOT b THEN :1 := 'yes'; END IF; "
         "b := a OR b; IF b = TRUE THEN :2 := 'still'; END IF; END;",
         {{}, {}},
         {"yes", "still"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block(c.block, c.binds), c.expected);
    }
}

TEST_F(CompositeTest, CollectionErrorsAsOracleRaisesThem)
{
    struct Case {
        const char *block;
        std::string message;
    } cases[] = {
        {"DECLARE a num_arr := num_arr(1, 2, 3, 4); BEGIN NULL; END;", "ORA-06532: Subscript outside of limit"},
        {"DECLARE a num_arr := num_arr(1, 2); BEGIN a(3) := 1; END;", "ORA-06533: Subscript beyond count"},
        {"DECLARE a num_arr := num_arr(1, 2); n NUMBER; BEGIN n := a(3); END;", "ORA-06533: Subscript beyond count"},
        {"DECLARE a num_arr; BEGIN a(1) := 1; END;", "ORA-06531: Reference to uninitialized collection"},
        {"DECLARE a num_arr := num_arr(1); BEGIN a.EXTEND(3); END;", "ORA-06532: Subscript outside of limit"},
        {"DECLARE t KIT.NAME_TAB; s VARCHAR2(9); BEGIN s := t(1); END;", "ORA-01403: no data found"},
        {"DECLARE r KIT.EMP_REC; BEGIN r.salary := 1; END;",
         "ORA-06550: line 1, column 32:\nPLS-00302: component 'SALARY' must be declared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(block(c.block, {}), std::vector<std::string>{c.message});
    }
    // Within its limit a VARRAY grows and shrinks.
    EXPECT_EQ(block("DECLARE a num_arr := num_arr(1); BEGIN a.EXTEND(2); a(3) := 9; a.TRIM; :1 := a.COUNT || '/' || "
                    "a(1); END;",
                    {{}}),
              (std::vector<std::string>{"2/1"}));
}

// ALL_ARGUMENTS lists a record's fields and a collection's element below
// their argument, one DATA_LEVEL deeper, in one SEQUENCE.
TEST_F(CompositeTest, ArgumentRowsOfRecordsAndCollections)
{
    const std::string cols = "SELECT position, sequence, NVL(argument_name, '-'), data_level, data_type, in_out, "
                             "NVL(type_owner, '-'), NVL(type_name, '-'), NVL(type_subname, '-'), "
                             "NVL(TO_CHAR(data_length), '-') FROM all_arguments WHERE owner = 'SCOTT' AND "
                             "package_name = 'KIT' AND object_name = ";
    EXPECT_EQ(query(*s_, cols + "'TAKE' ORDER BY sequence"),
              (Rows{{"1", "1", "R", "0", "PL/SQL RECORD", "IN/OUT", "SCOTT", "KIT", "EMP_REC", "-"},
                    {"1", "2", "ID", "1", "NUMBER", "IN/OUT", "-", "-", "-", "-"},
                    {"2", "3", "NAME", "1", "VARCHAR2", "IN/OUT", "-", "-", "-", "20"},
                    {"3", "4", "HIRED", "1", "DATE", "IN/OUT", "-", "-", "-", "-"},
                    {"2", "5", "A", "0", "VARRAY", "IN", "SCOTT", "NUM_ARR", "-", "-"},
                    {"1", "6", "-", "1", "NUMBER", "IN", "-", "-", "-", "-"},
                    {"3", "7", "FLAG", "0", "PL/SQL BOOLEAN", "IN", "-", "-", "-", "-"},
                    {"4", "8", "NAMES", "0", "PL/SQL TABLE", "IN/OUT", "SCOTT", "KIT", "NAME_TAB", "-"},
                    {"1", "9", "-", "1", "VARCHAR2", "IN/OUT", "-", "-", "-", "30"},
                    {"5", "10", "TOTAL", "0", "NUMBER", "OUT", "-", "-", "-", "-"},
                    {"6", "11", "SEEN", "0", "PL/SQL BOOLEAN", "OUT", "-", "-", "-", "-"}}));
    // A table of records: the element is a record, its fields one deeper;
    // a function's result comes first, at position 0.
    EXPECT_EQ(query(*s_, cols + "'FIRST_NAME' ORDER BY sequence"),
              (Rows{{"0", "1", "-", "0", "VARCHAR2", "OUT", "-", "-", "-", "-"},
                    {"1", "2", "T", "0", "PL/SQL TABLE", "IN", "SCOTT", "KIT", "REC_TAB", "-"},
                    {"1", "3", "-", "1", "PL/SQL RECORD", "IN", "SCOTT", "KIT", "EMP_REC", "-"},
                    {"1", "4", "ID", "2", "NUMBER", "IN", "-", "-", "-", "-"},
                    {"2", "5", "NAME", "2", "VARCHAR2", "IN", "-", "-", "-", "20"},
                    {"3", "6", "HIRED", "2", "DATE", "IN", "-", "-", "-", "-"}}));
    EXPECT_EQ(query(*s_, cols + "'MAKE' AND data_level = 0 ORDER BY sequence"),
              (Rows{{"0", "1", "-", "0", "PL/SQL RECORD", "OUT", "SCOTT", "KIT", "EMP_REC", "-"},
                    {"1", "5", "ID", "0", "NUMBER", "IN", "-", "-", "-", "-"}}));
    // A standalone procedure naming the package's type.
    ASSERT_EQ(run("CREATE PROCEDURE show_rec(p IN kit.emp_rec) IS BEGIN NULL; END;"), 0);
    EXPECT_EQ(query(*s_, "SELECT data_level, data_type, NVL(argument_name, '-') FROM user_arguments WHERE "
                         "object_name = 'SHOW_REC' ORDER BY sequence"),
              (Rows{{"0", "PL/SQL RECORD", "P"}, {"1", "NUMBER", "ID"}, {"1", "VARCHAR2", "NAME"}, {"1", "DATE", "HIRED"}}));
}
