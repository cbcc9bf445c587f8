// The engine's own schema behind the tables: a table made again by ALTER
// has the same engine indexes as before, and a key added later takes an
// index by what the engine holds of it.
#include "sim_fixture.h"

#include "engine/instance/instance.h"

using namespace vnsimtest;

namespace
{

class StoreSchemaTest : public SimTest
{
protected:
    std::string file() const
    {
        return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file();
    }
    // Each engine index of the table as SQLite holds it: name, uniqueness,
    // WHERE, and its keys (column or expression, order, collation).
    Rows storeIndexes(const std::string &storeTable)
    {
        return rawRows(
            file(), "SELECT l.name, l.\"unique\", l.partial, (SELECT group_concat(coalesce(x.name, "
                    "'<expr>') || ' ' || x.\"desc\" || ' ' || x.coll, ', ') FROM "
                    "pragma_index_xinfo(l.name) "
                    "x WHERE x.key = 1), coalesce(m.sql, '<none>') FROM pragma_index_list('" +
                        storeTable +
                        "') l LEFT JOIN sqlite_master m ON m.type = 'index' AND m.name = l.name "
                        "ORDER BY l.name");
    }
};

struct RebuildCase {
    const char *name;
    std::vector<std::string> indexes; // made before the ALTER
    int rows;
};

class RebuiltStoreTest : public StoreSchemaTest, public ::testing::WithParamInterface<RebuildCase>
{
};

TEST_P(RebuiltStoreTest, AlterThatRecreatesTheTableKeepsItsEngineIndexes)
{
    const RebuildCase &c = GetParam();
    auto s = scott();
    exec(*s,
         "CREATE TABLE t (id NUMBER CONSTRAINT t_pk PRIMARY KEY, name VARCHAR2(20), code CHAR(3), "
         "CONSTRAINT t_code UNIQUE (code))");
    for (const std::string &ix : c.indexes)
        exec(*s, ix);
    for (int r = 1; r <= c.rows; ++r)
        exec(*s, "INSERT INTO t VALUES (" + std::to_string(r) + ", 'n" + std::to_string(r) +
                     "', 'c" + std::to_string(r) + "')");
    s->commit();
    const Rows before = storeIndexes("SCOTT.T");
    ASSERT_EQ(before.size(), c.indexes.size() + 2);
    exec(*s, "ALTER TABLE t ADD (extra NUMBER DEFAULT 3)");
    EXPECT_EQ(storeIndexes("SCOTT.T"), before);
    EXPECT_EQ(query(*s, "SELECT COUNT(*), NVL(SUM(extra), 0) FROM t"),
              (Rows{{std::to_string(c.rows), std::to_string(3 * c.rows)}}));
    // The keys still hold through the indexes made again.
    exec(*s, "INSERT INTO t VALUES (100, 'Dup', 'c99', 1)");
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (100, 'other', 'c98', 1)"), 1);
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (101, 'other', 'c99', 1)"), 1);
}

const RebuildCase rebuildCases[] = {
    {"KeysOnly", {}, 3},
    {"PlainIndexOfAnEmptyTable", {"CREATE INDEX t_name ON t (name)"}, 0},
    {"PlainIndex", {"CREATE INDEX t_name ON t (name)"}, 3},
    {"UniqueIndexOfTwoColumns", {"CREATE UNIQUE INDEX t_nc ON t (name, code)"}, 3},
    {"DescendingKeyAndQuotedName", {"CREATE INDEX \"t by Name\" ON t (code, name DESC)"}, 2},
    {"ExpressionKey", {"CREATE INDEX t_upper ON t (UPPER(name))"}, 2},
    {"ExpressionKeyBesidePlainOnes",
     {"CREATE INDEX t_name ON t (name)", "CREATE INDEX t_upper ON t (UPPER(name))",
      "CREATE UNIQUE INDEX t_nc ON t (name, code)"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Indexes, RebuiltStoreTest, ::testing::ValuesIn(rebuildCases),
                         [](const ::testing::TestParamInfo<RebuildCase> &i) {
                             return std::string(i.param.name);
                         });

// A re-creation refused halfway (a NULL where the column is to be NOT
// NULL) leaves the table as it was, and the same and another ALTER can run
// on the same session after it.
TEST_F(StoreSchemaTest, RefusedRecreationLeavesTheTableWhole)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (id NUMBER CONSTRAINT t_pk PRIMARY KEY, name VARCHAR2(20))");
    exec(*s, "CREATE INDEX t_name ON t (name)");
    exec(*s, "INSERT INTO t VALUES (1, 'one')");
    exec(*s, "INSERT INTO t VALUES (2, NULL)");
    s->commit();
    const Rows rows = query(*s, "SELECT ROWID, id, NVL(name, '-') FROM t ORDER BY id");
    const Rows indexes = storeIndexes("SCOTT.T");
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorOf(*s, "ALTER TABLE t MODIFY (name NOT NULL)"), 2296);
    EXPECT_EQ(query(*s, "SELECT ROWID, id, NVL(name, '-') FROM t ORDER BY id"), rows);
    EXPECT_EQ(storeIndexes("SCOTT.T"), indexes);
    exec(*s, "ALTER TABLE t ADD (extra NUMBER DEFAULT 3)");
    EXPECT_EQ(query(*s, "SELECT ROWID, id, NVL(name, '-') FROM t ORDER BY id"), rows);
    EXPECT_EQ(query(*s, "SELECT SUM(extra) FROM t"), (Rows{{"6"}}));
    EXPECT_EQ(storeIndexes("SCOTT.T"), indexes);
    EXPECT_EQ(errorOf(*s, "INSERT INTO t (id, name) VALUES (1, 'again')"), 1);
}

// A key added to a table takes an index of it by the index's uniqueness as
// the engine holds it: a unique index of more columns than the key cannot
// enforce it; a plain one of more columns, or a unique one of exactly them,
// can.
struct KeyIndexCase {
    const char *name;
    const char *index;
    const char *key;
    int error;
};

class KeyIndexTest : public SimTest, public ::testing::WithParamInterface<KeyIndexCase> {};

TEST_P(KeyIndexTest, KeyTakesAnIndexByItsUniqueness)
{
    const KeyIndexCase &c = GetParam();
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b NUMBER)");
    exec(*s, "INSERT INTO t VALUES (1, 1)");
    exec(*s, c.index);
    EXPECT_EQ(errorOf(*s, std::string("ALTER TABLE t ADD CONSTRAINT t_pk PRIMARY KEY (a) ") + c.key), c.error);
    if (c.error == 0) {
        EXPECT_EQ(query(*s, "SELECT index_name FROM user_constraints WHERE constraint_name = 'T_PK'"),
                  (Rows{{"T_IX"}}));
        EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (1, 2)"), 1);
    }
}

const KeyIndexCase keyIndexCases[] = {
    {"UniqueOfMoreColumnsRefused", "CREATE UNIQUE INDEX t_ix ON t (a, b)", "USING INDEX t_ix", 14196},
    {"PlainOfMoreColumnsTaken", "CREATE INDEX t_ix ON t (a, b)", "USING INDEX t_ix", 0},
    {"UniqueOfTheKeyTaken", "CREATE UNIQUE INDEX t_ix ON t (a)", "USING INDEX t_ix", 0},
    {"UniqueOfTheKeyFoundWithoutNaming", "CREATE UNIQUE INDEX t_ix ON t (a)", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Indexes, KeyIndexTest, ::testing::ValuesIn(keyIndexCases),
                         [](const ::testing::TestParamInfo<KeyIndexCase> &i) { return std::string(i.param.name); });

} // namespace
