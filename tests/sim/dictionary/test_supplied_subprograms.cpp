// ALL_PROCEDURES and ALL_ARGUMENTS list the supplied packages' subprograms
// the simulator runs, with their parameters, to every user and in the
// releases that have them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct SuppliedArgumentsCase {
    const char *package;
    const char *subprogram;
    Rows expected; // overload, argument, position, sequence, level, data type, in/out, pls type
};

void PrintTo(const SuppliedArgumentsCase &c, std::ostream *os)
{
    *os << c.package << "." << c.subprogram;
}

const SuppliedArgumentsCase kSuppliedArguments[] = {
    {"DBMS_OUTPUT", "PUT_LINE", {{"-", "A", "1", "1", "0", "VARCHAR2", "IN", "VARCHAR2"}}},
    {"DBMS_OUTPUT", "NEW_LINE", {{"-", "-", "1", "0", "0", "-", "IN", "-"}}},
    {"DBMS_OUTPUT",
     "GET_LINES",
     {{"-", "LINES", "1", "1", "0", "PL/SQL TABLE", "OUT", "-"},
      {"-", "-", "1", "2", "1", "VARCHAR2", "OUT", "VARCHAR2"},
      {"-", "NUMLINES", "2", "3", "0", "NUMBER", "IN/OUT", "INTEGER"}}},
    {"DBMS_LOB",
     "GETLENGTH",
     {{"1", "-", "0", "1", "0", "NUMBER", "OUT", "INTEGER"},
      {"1", "LOB_LOC", "1", "2", "0", "BLOB", "IN", "BLOB"},
      {"2", "-", "0", "1", "0", "NUMBER", "OUT", "INTEGER"},
      {"2", "LOB_LOC", "1", "2", "0", "CLOB", "IN", "CLOB"}}},
    {"DBMS_LOB",
     "READ",
     {{"1", "LOB_LOC", "1", "1", "0", "BLOB", "IN", "BLOB"},
      {"1", "AMOUNT", "2", "2", "0", "NUMBER", "IN/OUT", "INTEGER"},
      {"1", "OFFSET", "3", "3", "0", "NUMBER", "IN", "INTEGER"},
      {"1", "BUFFER", "4", "4", "0", "RAW", "OUT", "RAW"},
      {"2", "LOB_LOC", "1", "1", "0", "CLOB", "IN", "CLOB"},
      {"2", "AMOUNT", "2", "2", "0", "NUMBER", "IN/OUT", "INTEGER"},
      {"2", "OFFSET", "3", "3", "0", "NUMBER", "IN", "INTEGER"},
      {"2", "BUFFER", "4", "4", "0", "VARCHAR2", "OUT", "VARCHAR2"}}},
    {"DBMS_RANDOM",
     "VALUE",
     {{"1", "-", "0", "1", "0", "NUMBER", "OUT", "NUMBER"},
      {"2", "-", "0", "1", "0", "NUMBER", "OUT", "NUMBER"},
      {"2", "LOW", "1", "2", "0", "NUMBER", "IN", "NUMBER"},
      {"2", "HIGH", "2", "3", "0", "NUMBER", "IN", "NUMBER"}}},
    {"DBMS_LOB",
     "CREATETEMPORARY",
     {{"1", "LOB_LOC", "1", "1", "0", "BLOB", "IN/OUT", "BLOB"},
      {"1", "CACHE", "2", "2", "0", "PL/SQL BOOLEAN", "IN", "BOOLEAN"},
      {"1", "DUR", "3", "3", "0", "BINARY_INTEGER", "IN", "PLS_INTEGER"},
      {"2", "LOB_LOC", "1", "1", "0", "CLOB", "IN/OUT", "CLOB"},
      {"2", "CACHE", "2", "2", "0", "PL/SQL BOOLEAN", "IN", "BOOLEAN"},
      {"2", "DUR", "3", "3", "0", "BINARY_INTEGER", "IN", "PLS_INTEGER"}}},
};

class SuppliedArgumentsTest : public SimTest, public ::testing::WithParamInterface<SuppliedArgumentsCase> {};

// Read by a user who owns nothing and was granted nothing but to log on.
TEST_P(SuppliedArgumentsTest, ListedToEveryUser)
{
    const SuppliedArgumentsCase &c = GetParam();
    auto s = userWith("nobody");
    EXPECT_EQ(query(*s,
                    "SELECT NVL(overload, '-'), NVL(argument_name, '-'), position, sequence, data_level, "
                    "NVL(data_type, '-'), in_out, NVL(pls_type, '-') FROM all_arguments WHERE owner = 'SYS' AND "
                    "package_name = :p AND object_name = :o ORDER BY overload, sequence",
                    {txt(c.package), txt(c.subprogram)}),
              c.expected);
    // The package's own number, as ALL_OBJECTS has it.
    EXPECT_EQ(query(*s,
                    "SELECT COUNT(*) FROM all_arguments a WHERE package_name = :p AND object_name = :o AND "
                    "object_id = (SELECT object_id FROM all_objects WHERE owner = 'SYS' AND object_name = :p2 AND "
                    "object_type = 'PACKAGE')",
                    {txt(c.package), txt(c.subprogram), txt(c.package)}),
              Rows{{std::to_string(c.expected.size())}});
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_arguments WHERE package_name = :p", {txt(c.package)}),
              Rows{{"0"}});
}

INSTANTIATE_TEST_SUITE_P(Subprograms, SuppliedArgumentsTest, ::testing::ValuesIn(kSuppliedArguments));

TEST_F(SimTest, SuppliedProceduresListTheirSubprogramsAndOverloads)
{
    auto s = userWith("nobody");
    EXPECT_EQ(query(*s, "SELECT NVL(procedure_name, '-'), subprogram_id, NVL(overload, '-'), object_type FROM "
                        "all_procedures WHERE owner = 'SYS' AND object_name = 'DBMS_OUTPUT' ORDER BY subprogram_id"),
              (Rows{{"-", "0", "-", "PACKAGE"},
                    {"ENABLE", "1", "-", "PACKAGE"},
                    {"DISABLE", "2", "-", "PACKAGE"},
                    {"PUT", "3", "-", "PACKAGE"},
                    {"PUT_LINE", "4", "-", "PACKAGE"},
                    {"NEW_LINE", "5", "-", "PACKAGE"},
                    {"GET_LINE", "6", "-", "PACKAGE"},
                    {"GET_LINES", "7", "-", "PACKAGE"}}));
    EXPECT_EQ(query(*s, "SELECT overload FROM all_procedures WHERE object_name = 'DBMS_LOB' AND procedure_name = "
                        "'GETLENGTH' ORDER BY 1"),
              (Rows{{"1"}, {"2"}}));
    // Each subprogram listed has its arguments listed under the same id.
    EXPECT_EQ(query(*s, "SELECT object_name, procedure_name FROM all_procedures p WHERE owner = 'SYS' AND "
                        "procedure_name IS NOT NULL AND NOT EXISTS (SELECT 1 FROM all_arguments a WHERE a.owner = "
                        "'SYS' AND a.package_name = p.object_name AND a.object_name = p.procedure_name AND "
                        "a.subprogram_id = p.subprogram_id)"),
              Rows{});
    // Parameters with a default say so, as those of stored code do.
    EXPECT_EQ(query(*s, "SELECT object_name, argument_name, NVL(TO_CHAR(default_length), '-') FROM all_arguments "
                        "WHERE package_name = 'DBMS_OUTPUT' AND object_name IN ('ENABLE', 'PUT_LINE') ORDER BY 1"),
              (Rows{{"ENABLE", "BUFFER_SIZE", "5"}, {"PUT_LINE", "A", "-"}}));
    EXPECT_EQ(query(*s, "SELECT argument_name FROM all_arguments WHERE package_name = 'DBMS_LOB' AND object_name = "
                        "'SUBSTR' AND overload = '2' AND default_length > 0 ORDER BY position"),
              (Rows{{"AMOUNT"}, {"OFFSET"}}));
    // A user's own code is listed beside them, alone in USER_PROCEDURES.
    exec(*scott(), "CREATE PROCEDURE p (n NUMBER) IS BEGIN NULL; END;");
    auto owner = scott();
    EXPECT_EQ(query(*owner, "SELECT object_name FROM user_procedures"), (Rows{{"P"}}));
    EXPECT_EQ(query(*owner, "SELECT argument_name FROM user_arguments"), (Rows{{"N"}}));
}

class SuppliedReleaseTest : public ReleaseTest {};

// A package or subprogram shows from the release that has it; the
// package's own row only from 10.2, and ALL_PROCEDURES only from 9.0.
TEST_P(SuppliedReleaseTest, ListedFromTheReleaseThatHasThem)
{
    const int v = releaseVersion(GetParam());
    auto s = scott();
    const Rows monitor =
        query(*s, "SELECT COUNT(*) FROM all_arguments WHERE package_name = 'DBMS_MONITOR' AND object_name = "
                  "'SESSION_TRACE_ENABLE'");
    EXPECT_EQ(monitor, Rows{{v >= 100000 ? "4" : "0"}});
    const Rows random = query(*s, "SELECT COUNT(*) FROM all_arguments WHERE package_name = 'DBMS_RANDOM'");
    EXPECT_EQ(random[0][0] != "0", v >= 80000);
    const Rows writeAppend =
        query(*s, "SELECT COUNT(*) FROM all_arguments WHERE package_name = 'DBMS_LOB' AND object_name = 'WRITEAPPEND'");
    EXPECT_EQ(writeAppend, Rows{{v >= 80100 ? "6" : "0"}});
    if (v < 90000) {
        EXPECT_EQ(errorOf(*s, "SELECT * FROM all_procedures"), 942);
        return;
    }
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_procedures WHERE object_name = 'DBMS_OUTPUT' AND procedure_name "
                        "IS NULL"),
              Rows{{v >= 100200 ? "1" : "0"}});
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_procedures WHERE object_name = 'DBMS_OUTPUT' AND procedure_name "
                        "= 'PUT_LINE'"),
              Rows{{"1"}});
}

INSTANTIATE_TEST_SUITE_P(Releases, SuppliedReleaseTest,
                         ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
