// What the recycle bin keeps of a dropped table beyond its rows and
// indexes: its triggers, under BIN$ names, back with it when it is restored
// under another name; and a session that turns the bin off.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

TEST_F(SimTest, TriggersGoIntoTheBinWithTheirTableAndComeBackWithIt)
{
    auto s = scott();
    exec(*s, "CREATE TABLE acct (id NUMBER PRIMARY KEY, n NUMBER)");
    exec(*s, "CREATE INDEX acct_n ON acct (n)");
    exec(*s, "CREATE TABLE audit_log (what VARCHAR2(10))");
    exec(*s, "CREATE TRIGGER acct_ins AFTER INSERT ON acct FOR EACH ROW BEGIN INSERT INTO audit_log VALUES ('ins'); "
             "END;");
    exec(*s, "INSERT INTO acct VALUES (1, 10)");
    exec(*s, "INSERT INTO acct VALUES (2, 20)");
    exec(*s, "COMMIT");
    exec(*s, "DROP TABLE acct");
    EXPECT_EQ(query(*s, "SELECT SUBSTR(original_name, 1, 6), type, can_undrop FROM user_recyclebin ORDER BY type, "
                        "original_name"),
              (Rows{{"ACCT_N", "INDEX", "NO"}, {"SYS_C0", "INDEX", "NO"}, {"ACCT", "TABLE", "YES"},
                    {"ACCT_I", "TRIGGER", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_triggers WHERE trigger_name = 'ACCT_INS'"), (Rows{{"0"}}));

    // A new table of the name has nothing of the dropped one's trigger.
    exec(*s, "CREATE TABLE acct (id NUMBER)");
    exec(*s, "INSERT INTO acct VALUES (3)");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"2"}}));

    // Restored under another name: rows, index and trigger (BIN$-named) with it.
    exec(*s, "FLASHBACK TABLE acct TO BEFORE DROP RENAME TO acct_old");
    EXPECT_EQ(query(*s, "SELECT id, n FROM acct_old ORDER BY id"), (Rows{{"1", "10"}, {"2", "20"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_indexes WHERE table_name = 'ACCT_OLD'"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s, "SELECT SUBSTR(trigger_name, 1, 4), table_name FROM user_triggers"),
              (Rows{{"BIN$", "ACCT_OLD"}}));
    exec(*s, "INSERT INTO acct_old VALUES (4, 40)");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"3"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));

    // Purged, the trigger goes with the table.
    exec(*s, "DROP TABLE acct_old");
    exec(*s, "PURGE RECYCLEBIN");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_triggers"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_objects WHERE object_type = 'TRIGGER'"), (Rows{{"0"}}));
}

// A trigger back from the bin keeps its text and what it was compiled
// against: it shows in USER_SOURCE under its BIN$ name, compiles again on
// demand, and after a change to its table compiles again and fires.
TEST_F(SimTest, ATriggerBackFromTheBinKeepsItsTextAndCompiles)
{
    auto s = scott();
    exec(*s, "CREATE TABLE acct (id NUMBER, note VARCHAR2(10))");
    exec(*s, "CREATE TRIGGER acct_bi BEFORE INSERT ON acct FOR EACH ROW\nBEGIN\n  :new.note := 'set';\nEND;");
    const Rows text = query(*s, "SELECT line, text FROM user_source WHERE name = 'ACCT_BI' ORDER BY line");
    ASSERT_FALSE(text.empty());
    exec(*s, "DROP TABLE acct");
    exec(*s, "FLASHBACK TABLE acct TO BEFORE DROP");
    const std::string bin = query(*s, "SELECT trigger_name FROM user_triggers WHERE table_name = 'ACCT'")[0][0];
    ASSERT_EQ(bin.substr(0, 4), "BIN$");
    Rows back = query(*s, "SELECT line, text FROM user_source WHERE name = '" + bin + "' ORDER BY line");
    EXPECT_EQ(back, text);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_dependencies WHERE name = '" + bin +
                            "' AND referenced_name = 'ACCT'"),
              (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s, "ALTER TRIGGER \"" + bin + "\" COMPILE"), 0);
    exec(*s, "ALTER TABLE acct ADD (extra NUMBER)");
    exec(*s, "INSERT INTO acct (id) VALUES (1)");
    EXPECT_EQ(query(*s, "SELECT note FROM acct"), (Rows{{"set"}}));
    EXPECT_EQ(query(*s, "SELECT status FROM user_objects WHERE object_name = '" + bin + "'"), (Rows{{"VALID"}}));
    EXPECT_EQ(query(*s, "SELECT trigger_name FROM user_triggers"), (Rows{{bin}}));
}

TEST_F(SimTest, RecycleBinOffDropsForGood)
{
    auto s = scott();
    exec(*s, "CREATE TABLE gone (a NUMBER)");
    exec(*s, "ALTER SESSION SET recyclebin = OFF");
    exec(*s, "DROP TABLE gone");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));
    exec(*s, "ALTER SESSION SET recyclebin = ON");
    exec(*s, "CREATE TABLE kept (a NUMBER)");
    exec(*s, "DROP TABLE kept");
    EXPECT_EQ(query(*s, "SELECT original_name FROM user_recyclebin"), (Rows{{"KEPT"}}));
    EXPECT_EQ(errorOf(*s, "ALTER SESSION SET recyclebin = maybe"), 2248);
}

} // namespace
