// Constraints added and changed after CREATE TABLE, and views with a column
// list and their own constraints: what the catalogue holds afterwards and
// what the rows may then do.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ConstraintDdlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    Rows constraints(const std::string &table)
    {
        return query(*s_, "SELECT constraint_name, constraint_type, status, validated, NVL(index_name, '-'), "
                          "NVL(r_constraint_name, '-') FROM user_constraints WHERE table_name = '" +
                              table + "' AND constraint_type <> 'C' ORDER BY constraint_name");
    }
    Rows indexes(const std::string &table)
    {
        return query(*s_, "SELECT index_name, uniqueness FROM user_indexes WHERE table_name = '" + table +
                              "' ORDER BY index_name");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(ConstraintDdlTest, BracketedAddTakesColumnsAndConstraints)
{
    exec(*s_, "CREATE TABLE regions (region_id NUMBER, region_name VARCHAR2(25))");
    exec(*s_, "INSERT INTO regions VALUES (1, 'Europe')");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE regions ADD ( CONSTRAINT reg_id_pk PRIMARY KEY (region_id) )"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE regions ADD (code CHAR(2), CONSTRAINT reg_name_uk UNIQUE (region_name), "
                           "CHECK (code <> 'XX'))"),
              0);
    EXPECT_EQ(constraints("REGIONS"), (Rows{{"REG_ID_PK", "P", "ENABLED", "VALIDATED", "REG_ID_PK", "-"},
                                            {"REG_NAME_UK", "U", "ENABLED", "VALIDATED", "REG_NAME_UK", "-"}}));
    EXPECT_EQ(indexes("REGIONS"), (Rows{{"REG_ID_PK", "UNIQUE"}, {"REG_NAME_UK", "UNIQUE"}}));
    EXPECT_EQ(query(*s_, "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = 'REGIONS' ORDER "
                         "BY column_id"),
              (Rows{{"REGION_ID", "N"}, {"REGION_NAME", "Y"}, {"CODE", "Y"}}));
    // The keys and the check hold for the rows that follow.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO regions VALUES (1, 'Asia', NULL)"), 1);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO regions VALUES (2, 'Europe', NULL)"), 1);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO regions VALUES (3, 'Asia', 'XX')"), 2290);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO regions VALUES (NULL, 'Africa', NULL)"), 1400);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO regions VALUES (4, 'Asia', 'AS')"), 0);
}

// However the primary key is declared, its columns refuse NULL and the
// dictionary shows them mandatory; a unique key's do not.
TEST_F(ConstraintDdlTest, PrimaryKeyColumnsAreMandatory)
{
    const std::vector<std::pair<const char *, std::vector<const char *>>> tables{
        {"PK_INLINE", {"CREATE TABLE pk_inline (id NUMBER PRIMARY KEY, k NUMBER UNIQUE)"}},
        {"PK_NAMED", {"CREATE TABLE pk_named (id NUMBER CONSTRAINT pk_named_pk PRIMARY KEY, k NUMBER)"}},
        {"PK_OUTOFLINE",
         {"CREATE TABLE pk_outofline (id NUMBER, k NUMBER, CONSTRAINT pk_outofline_pk PRIMARY KEY (id, k))"}},
        {"PK_ADDED", {"CREATE TABLE pk_added (id NUMBER, k NUMBER)", "ALTER TABLE pk_added ADD PRIMARY KEY (id)"}},
        {"PK_COPY", {"CREATE TABLE pk_copy (id, k, CONSTRAINT pk_copy_pk PRIMARY KEY (id)) AS SELECT 1, 2 FROM dual"}},
    };
    for (const auto &[table, ddl] : tables) {
        for (const char *sql : ddl)
            exec(*s_, sql);
        const Rows keyColumns = query(*s_, "SELECT c.column_name FROM user_cons_columns c, user_constraints k "
                                           "WHERE k.constraint_name = c.constraint_name AND k.constraint_type = 'P' "
                                           "AND k.table_name = '" + std::string(table) + "' ORDER BY 1");
        ASSERT_FALSE(keyColumns.empty()) << table;
        for (const auto &col : keyColumns) {
            EXPECT_EQ(query(*s_, "SELECT nullable FROM user_tab_columns WHERE table_name = '" + std::string(table) +
                                     "' AND column_name = '" + col[0] + "'"),
                      (Rows{{"N"}}))
                << table << "." << col[0];
            const std::string values = col[0] == "ID" ? "(NULL, 5)" : "(7, NULL)";
            EXPECT_EQ(errorOf(*s_, "INSERT INTO " + std::string(table) + " (id, k) VALUES " + values), 1400)
                << table << "." << col[0];
        }
    }
    // A column under a unique key alone stays optional.
    EXPECT_EQ(query(*s_, "SELECT nullable FROM user_tab_columns WHERE table_name = 'PK_INLINE' AND column_name = 'K'"),
              (Rows{{"Y"}}));
    exec(*s_, "INSERT INTO pk_inline (id, k) VALUES (1, NULL)");
}

// CREATE TABLE ... AS SELECT keeps the NOT NULL constraints made on the
// columns it selects as they stand, each as a constraint of the new table;
// a key's implied NOT NULL, a disabled one and an expression keep nothing.
TEST_F(ConstraintDdlTest, CopiedTableKeepsTheNotNullMadeOnItsColumns)
{
    exec(*s_, "CREATE TABLE nn_src (a NUMBER NOT NULL, b NUMBER PRIMARY KEY, c NUMBER CONSTRAINT nn_c NOT NULL, "
              "d NUMBER, \"Mixed\" VARCHAR2(5) NOT NULL)");
    exec(*s_, "INSERT INTO nn_src VALUES (1, 2, 3, NULL, 'x')");
    exec(*s_, "ALTER TABLE nn_src DISABLE CONSTRAINT nn_c");
    struct Case {
        std::string select;
        Rows nullable; // column, NULLABLE of the copy
    };
    const Case cases[] = {
        {"SELECT a, b, c, d, \"Mixed\" FROM nn_src",
         {{"A", "N"}, {"B", "Y"}, {"C", "Y"}, {"D", "Y"}, {"Mixed", "N"}}},
        // Named anew, still the column; an expression over it is not.
        {"SELECT a AS x, a + 0 AS y, NVL(d, 0) AS z FROM nn_src", {{"X", "N"}, {"Y", "Y"}, {"Z", "Y"}}},
        {"SELECT t.a FROM nn_src t, dual", {{"A", "N"}}},
        // Either side of a compound query may bring NULLs.
        {"SELECT a FROM nn_src UNION ALL SELECT d FROM nn_src", {{"A", "Y"}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.select);
        const std::string copy = "NN_COPY" + std::to_string(++n);
        exec(*s_, "CREATE TABLE " + copy + " AS " + c.select);
        EXPECT_EQ(query(*s_, "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = '" + copy +
                                 "' ORDER BY column_id"),
                  c.nullable);
        // Each kept NOT NULL is a check of the copy's own, named by the server.
        Rows checks;
        for (const auto &row : c.nullable)
            if (row[1] == "N")
                checks.push_back({"\"" + row[0] + "\" IS NOT NULL", "GENERATED NAME"});
        EXPECT_EQ(query(*s_, "SELECT search_condition, generated FROM user_constraints WHERE table_name = '" + copy +
                                 "' AND constraint_type = 'C' ORDER BY constraint_name"),
                  checks);
    }
    EXPECT_EQ(errorOf(*s_, "INSERT INTO nn_copy1 (a, b, c, \"Mixed\") VALUES (NULL, 1, 1, 'y')"), 1400);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO nn_copy1 (a, b, c, \"Mixed\") VALUES (1, NULL, NULL, 'y')"), 0);
}

TEST_F(ConstraintDdlTest, AddedKeysCheckTheRowsAlreadyThere)
{
    struct Case {
        const char *rows, *add;
        int error;
    } cases[] = {
        {"(1, 1), (1, 2)", "CONSTRAINT k PRIMARY KEY (a)", 2437},
        {"(1, 1), (NULL, 2)", "CONSTRAINT k PRIMARY KEY (a)", 1449},
        {"(1, 1), (1, 2)", "CONSTRAINT k UNIQUE (a)", 2299},
        {"(NULL, 1), (NULL, 2)", "CONSTRAINT k UNIQUE (a)", 0},
        {"(1, 5), (2, 1)", "CONSTRAINT k CHECK (b < a)", 2293},
        {"(1, 5), (2, 1)", "CONSTRAINT k CHECK (b < a) ENABLE NOVALIDATE", 0},
        {"(1, 1), (1, 2)", "CONSTRAINT k PRIMARY KEY (a) DISABLE", 0},
        {"(1, 1)", "CONSTRAINT k PRIMARY KEY (c)", 904},
        {"(1, 1)", "PRIMARY KEY (a) PRIMARY KEY (b)", 933},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.add) + " over " + c.rows);
        exec(*s_, "CREATE TABLE t (a NUMBER, b NUMBER)");
        std::string values = c.rows;
        for (size_t at = 0; (at = values.find("(", at)) != std::string::npos;) {
            size_t close = values.find(")", at);
            exec(*s_, "INSERT INTO t VALUES " + values.substr(at, close - at + 1));
            at = close;
        }
        EXPECT_EQ(errorOf(*s_, std::string("ALTER TABLE t ADD ") + c.add), c.error);
        // A refused constraint leaves nothing behind.
        if (c.error) {
            EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'T'"), (Rows{{"0"}}));
        }
        exec(*s_, "DROP TABLE t");
    }
}

TEST_F(ConstraintDdlTest, ForeignKeyAddedLaterRefusesOrphans)
{
    exec(*s_, "CREATE TABLE u1 (a NUMBER)");
    exec(*s_, "CREATE TABLE u2 (b NUMBER, c NUMBER)");
    exec(*s_, "INSERT INTO u1 VALUES (1)");
    exec(*s_, "INSERT INTO u2 VALUES (1, NULL)");
    // No key to reference yet.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 ADD CONSTRAINT u2_fk FOREIGN KEY (b) REFERENCES u1 (a)"), 2270);
    exec(*s_, "ALTER TABLE u1 ADD CONSTRAINT u1_pk PRIMARY KEY (a)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 ADD CONSTRAINT u2_fk FOREIGN KEY (b) REFERENCES u1 (a)"), 0);
    // Without a column list the reference is the primary key.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 ADD (FOREIGN KEY (c) REFERENCES u1 ON DELETE CASCADE)"), 0);
    auto rows = query(*s_, "SELECT constraint_name, r_constraint_name, delete_rule FROM user_constraints WHERE "
                           "table_name = 'U2' AND constraint_type = 'R' ORDER BY constraint_name");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"U2_FK", "U1_PK", "NO ACTION"}));
    EXPECT_EQ(rows[0][0].rfind("SYS_C", 0), 0u);
    EXPECT_EQ(rows[0][2], "CASCADE");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u2 VALUES (9, NULL)"), 2291);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u2 VALUES (NULL, 9)"), 2291);
    EXPECT_EQ(errorOf(*s_, "UPDATE u1 SET a = 2"), 2292);
    EXPECT_EQ(errorOf(*s_, "DELETE FROM u1"), 2292);
    // The key cannot go while a foreign key needs it, unless CASCADE takes those too.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u1 DROP PRIMARY KEY"), 2273);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u1 DROP PRIMARY KEY CASCADE"), 0);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_constraints WHERE table_name IN ('U1', 'U2')"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u2 VALUES (9, 9)"), 0);
}

// A second key over the same columns is refused, whatever its name or its
// rule; a foreign key to another key of the parent, or a second identical
// check, is not. A CREATE TABLE refused so leaves no table.
TEST_F(ConstraintDdlTest, SecondKeyOverTheSameColumnsIsRefused)
{
    exec(*s_, "CREATE TABLE kp (id NUMBER PRIMARY KEY, u NUMBER, CONSTRAINT kp_u UNIQUE (u))");
    exec(*s_, "CREATE TABLE kc (id NUMBER, pid NUMBER, CONSTRAINT kc_fk FOREIGN KEY (pid) REFERENCES kp (id))");
    const StatementCase cases[] = {
        {"SameReferenceNamed", {}, "ALTER TABLE kc ADD CONSTRAINT kc_fk2 FOREIGN KEY (pid) REFERENCES kp (id)", 2275,
         nullptr, {}},
        {"SameReferenceToThePrimaryKey", {}, "ALTER TABLE kc ADD FOREIGN KEY (pid) REFERENCES kp", 2275, nullptr, {}},
        {"SameReferenceOtherRule", {},
         "ALTER TABLE kc ADD FOREIGN KEY (pid) REFERENCES kp (id) ON DELETE CASCADE", 2275, nullptr, {}},
        {"InOneCreateTable", {},
         "CREATE TABLE kd (a NUMBER, CONSTRAINT kd1 FOREIGN KEY (a) REFERENCES kp, CONSTRAINT kd2 FOREIGN KEY (a) "
         "REFERENCES kp)",
         2275, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'KD'", {{"0"}}},
        {"SecondPrimaryKey", {}, "ALTER TABLE kp ADD CONSTRAINT kp_pk2 PRIMARY KEY (u)", 2260, nullptr, {}},
        {"UniqueOverThePrimaryKey", {}, "ALTER TABLE kp ADD UNIQUE (id)", 2261, nullptr, {}},
        {"SecondUnique", {}, "ALTER TABLE kp ADD CONSTRAINT kp_u2 UNIQUE (u)", 2261, nullptr, {}},
        {"ReferenceToAnotherKey", {}, "ALTER TABLE kc ADD CONSTRAINT kc_fku FOREIGN KEY (pid) REFERENCES kp (u)", 0,
         nullptr, {}},
        {"SecondIdenticalCheck", {"ALTER TABLE kc ADD CONSTRAINT kc_c1 CHECK (id > 0)"},
         "ALTER TABLE kc ADD CONSTRAINT kc_c2 CHECK (id > 0)", 0, nullptr, {}},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkStatementCase(*s_, c);
    }
    EXPECT_EQ(query(*s_, "SELECT constraint_name, constraint_type FROM user_constraints WHERE table_name = 'KC' "
                         "ORDER BY constraint_name"),
              (Rows{{"KC_C1", "C"}, {"KC_C2", "C"}, {"KC_FK", "R"}, {"KC_FKU", "R"}}));
}

TEST_F(ConstraintDdlTest, ForeignKeyOverOrphansNeedsNovalidate)
{
    exec(*s_, "CREATE TABLE u1 (a NUMBER CONSTRAINT u1_pk PRIMARY KEY)");
    exec(*s_, "CREATE TABLE u2 (b NUMBER)");
    exec(*s_, "INSERT INTO u1 VALUES (1)");
    exec(*s_, "INSERT INTO u2 VALUES (7)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 ADD CONSTRAINT u2_fk FOREIGN KEY (b) REFERENCES u1"), 2298);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 ADD CONSTRAINT u2_fk FOREIGN KEY (b) REFERENCES u1 ENABLE NOVALIDATE"), 0);
    EXPECT_EQ(constraints("U2"), (Rows{{"U2_FK", "R", "ENABLED", "NOT VALIDATED", "-", "U1_PK"}}));
    // The old orphan stays, new ones are refused.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u2 VALUES (8)"), 2291);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 MODIFY CONSTRAINT u2_fk VALIDATE"), 2298);
    exec(*s_, "DELETE FROM u2");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u2 MODIFY CONSTRAINT u2_fk VALIDATE"), 0);
    EXPECT_EQ(constraints("U2"), (Rows{{"U2_FK", "R", "ENABLED", "VALIDATED", "-", "U1_PK"}}));
}

TEST_F(ConstraintDdlTest, KeyUsesAnIndexOfTheSameNameOrColumns)
{
    // Index and constraint names are separate namespaces.
    exec(*s_, "CREATE TABLE u1 (a NUMBER, b NUMBER)");
    exec(*s_, "CREATE UNIQUE INDEX u1_pk ON u1 (a)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u1 ADD CONSTRAINT u1_pk PRIMARY KEY (a)"), 0);
    EXPECT_EQ(constraints("U1"), (Rows{{"U1_PK", "P", "ENABLED", "VALIDATED", "U1_PK", "-"}}));
    EXPECT_EQ(indexes("U1"), (Rows{{"U1_PK", "UNIQUE"}}));
    EXPECT_EQ(errorOf(*s_, "DROP INDEX u1_pk"), 2429);
    // A non-unique index on the key's columns serves too, on an empty table.
    exec(*s_, "CREATE TABLE u3 (a NUMBER, b NUMBER)");
    exec(*s_, "CREATE INDEX u3_ab ON u3 (a, b)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u3 ADD CONSTRAINT u3_pk PRIMARY KEY (a)"), 0);
    EXPECT_EQ(constraints("U3"), (Rows{{"U3_PK", "P", "ENABLED", "VALIDATED", "U3_AB", "-"}}));
    EXPECT_EQ(indexes("U3"), (Rows{{"U3_AB", "NONUNIQUE"}}));
    exec(*s_, "INSERT INTO u3 VALUES (1, 1)");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u3 VALUES (1, 2)"), 1);
    // Dropping the key keeps the index it found.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u3 DROP CONSTRAINT u3_pk"), 0);
    EXPECT_EQ(indexes("U3"), (Rows{{"U3_AB", "NONUNIQUE"}}));
    EXPECT_EQ(errorOf(*s_, "INSERT INTO u3 VALUES (1, 2)"), 0);
    // USING INDEX names the index; one on other columns cannot serve.
    exec(*s_, "CREATE INDEX u3_b ON u3 (b)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u3 ADD CONSTRAINT u3_uk UNIQUE (a) USING INDEX u3_b"), 14196);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u3 ADD CONSTRAINT u3_uk UNIQUE (a) USING INDEX no_such"), 1418);
    // A key of its own still cannot take a name another object has.
    exec(*s_, "CREATE TABLE u4 (a NUMBER)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u4 ADD CONSTRAINT u3_b PRIMARY KEY (a)"), 955);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE u4 ADD CONSTRAINT u1_pk UNIQUE (a)"), 2264);
}

TEST_F(ConstraintDdlTest, ModifyConstraintStates)
{
    exec(*s_, "CREATE TABLE p (a NUMBER CONSTRAINT p_pk PRIMARY KEY)");
    exec(*s_, "CREATE TABLE c (a NUMBER CONSTRAINT c_pk PRIMARY KEY, pa NUMBER CONSTRAINT c_fk REFERENCES p)");
    exec(*s_, "INSERT INTO p VALUES (1)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY CONSTRAINT c_fk DISABLE NOVALIDATE"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (1, 5)"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY CONSTRAINT c_fk ENABLE"), 2298);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY CONSTRAINT c_fk ENABLE NOVALIDATE"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (2, 6)"), 2291);
    // A disabled primary key drops the index it made and lets duplicates in.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY PRIMARY KEY DISABLE"), 0);
    EXPECT_EQ(constraints("C"), (Rows{{"C_FK", "R", "ENABLED", "NOT VALIDATED", "-", "P_PK"},
                                      {"C_PK", "P", "DISABLED", "NOT VALIDATED", "-", "-"}}));
    EXPECT_EQ(indexes("C"), Rows{});
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (1, NULL)"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY PRIMARY KEY ENABLE"), 2437);
    exec(*s_, "DELETE FROM c WHERE pa IS NULL");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c ENABLE PRIMARY KEY"), 0);
    EXPECT_EQ(indexes("C"), (Rows{{"C_PK", "UNIQUE"}}));
    // A referenced key cannot be disabled without its foreign keys.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE p MODIFY CONSTRAINT p_pk DISABLE"), 2297);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE p DISABLE PRIMARY KEY CASCADE"), 0);
    EXPECT_EQ(query(*s_, "SELECT status FROM user_constraints WHERE constraint_name = 'C_FK'"), (Rows{{"DISABLED"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY CONSTRAINT no_such DISABLE"), 2431);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c ENABLE CONSTRAINT no_such"), 2430);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY UNIQUE (pa) DISABLE"), 2442);
}

TEST_F(ConstraintDdlTest, InitiallyDeferredIsCheckedAtCommit)
{
    exec(*s_, "CREATE TABLE p (a NUMBER CONSTRAINT p_pk PRIMARY KEY)");
    exec(*s_, "CREATE TABLE c (a NUMBER CONSTRAINT c_fk REFERENCES p DEFERRABLE INITIALLY DEFERRED, b NUMBER "
              "CONSTRAINT c_ck CHECK (b > 0) DEFERRABLE INITIALLY DEFERRED)");
    EXPECT_EQ(query(*s_, "SELECT constraint_name, deferrable, deferred FROM user_constraints WHERE table_name = "
                         "'C' ORDER BY 1"),
              (Rows{{"C_CK", "DEFERRABLE", "DEFERRED"}, {"C_FK", "DEFERRABLE", "DEFERRED"}}));
    // The child before its parent is fine by the commit.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (1, 1)"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO p VALUES (1)"), 0);
    EXPECT_EQ(errorOf(*s_, "COMMIT"), 0);
    // A broken one at the commit takes the whole transaction back.
    const struct {
        const char *insert, *error;
    } cases[] = {
        {"INSERT INTO c VALUES (9, 1)", "ORA-02291: integrity constraint (SCOTT.C_FK) violated - parent key not found"},
        {"INSERT INTO c VALUES (1, -5)", "ORA-02290: check constraint (SCOTT.C_CK) violated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.insert);
        EXPECT_EQ(errorOf(*s_, "INSERT INTO p VALUES (2)"), 0);
        EXPECT_EQ(errorOf(*s_, c.insert), 0);
        std::string message;
        EXPECT_EQ(errorOf(*s_, "COMMIT", &message), 2091);
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        EXPECT_EQ(query(*s_, "SELECT (SELECT COUNT(*) FROM p), (SELECT COUNT(*) FROM c) FROM dual"),
                  (Rows{{"1", "1"}}));
    }
    // Made immediate, the check refuses at once; a key not deferrable
    // cannot be deferred.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE c MODIFY CONSTRAINT c_ck INITIALLY IMMEDIATE"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (1, -5)"), 2290);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE p MODIFY CONSTRAINT p_pk INITIALLY DEFERRED"), 2447);
}

// A deferred key's delete rule acts at the DELETE, as an immediate one's
// does: only the check waits for the commit. A broken deferred key rolls
// back its own transaction and no other.
TEST_F(ConstraintDdlTest, DeferredCascadeActsAtTheDelete)
{
    exec(*s_, "CREATE TABLE p (a NUMBER CONSTRAINT p_pk PRIMARY KEY, up NUMBER CONSTRAINT p_up REFERENCES p "
              "ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED)");
    exec(*s_, "CREATE TABLE c1 (a NUMBER CONSTRAINT c1_fk REFERENCES p ON DELETE CASCADE DEFERRABLE INITIALLY "
              "DEFERRED)");
    exec(*s_, "CREATE TABLE c2 (a NUMBER CONSTRAINT c2_fk REFERENCES p ON DELETE SET NULL DEFERRABLE INITIALLY "
              "DEFERRED, n NUMBER)");
    for (const char *sql : {"INSERT INTO p VALUES (1, NULL)", "INSERT INTO p VALUES (2, 1)", "INSERT INTO p VALUES (3, 2)",
                            "INSERT INTO p VALUES (4, NULL)", "INSERT INTO c1 VALUES (1)", "INSERT INTO c1 VALUES (3)",
                            "INSERT INTO c1 VALUES (4)", "INSERT INTO c2 VALUES (2, 1)", "INSERT INTO c2 VALUES (4, 2)",
                            "COMMIT"})
        exec(*s_, sql);
    // 1 takes 2 and 3 along (its own key), their rows in C1 go, C2's row of
    // 2 loses its parent.
    EXPECT_EQ(errorOf(*s_, "DELETE FROM p WHERE a = 1"), 0);
    EXPECT_EQ(query(*s_, "SELECT a FROM p ORDER BY 1"), (Rows{{"4"}}));
    EXPECT_EQ(query(*s_, "SELECT a FROM c1 ORDER BY 1"), (Rows{{"4"}}));
    EXPECT_EQ(query(*s_, "SELECT a, n FROM c2 ORDER BY 2"), (Rows{{"<null>", "1"}, {"4", "2"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s_, "COMMIT", &message), 0) << message;
    EXPECT_EQ(query(*s_, "SELECT (SELECT COUNT(*) FROM p), (SELECT COUNT(*) FROM c1), (SELECT COUNT(*) FROM c2) "
                         "FROM dual"),
              (Rows{{"1", "1", "2"}}));
    // A broken key goes back with its transaction; the next one commits.
    auto other = scott();
    exec(*s_, "INSERT INTO c1 VALUES (99)");
    EXPECT_EQ(errorOf(*s_, "COMMIT"), 2091);
    exec(*other, "INSERT INTO p VALUES (5, NULL)");
    EXPECT_EQ(errorOf(*other, "COMMIT", &message), 0) << message;
    exec(*s_, "INSERT INTO c1 VALUES (5)");
    EXPECT_EQ(errorOf(*s_, "COMMIT", &message), 0) << message;
    EXPECT_EQ(query(*s_, "SELECT a FROM c1 ORDER BY 1"), (Rows{{"4"}, {"5"}}));
    // A key enabled without validation over an orphan: transactions that do
    // not touch its tables do not answer for the orphan.
    exec(*s_, "CREATE TABLE c3 (a NUMBER)");
    exec(*s_, "INSERT INTO c3 VALUES (77)");
    exec(*s_, "COMMIT");
    exec(*s_, "ALTER TABLE c3 ADD CONSTRAINT c3_fk FOREIGN KEY (a) REFERENCES p DEFERRABLE INITIALLY DEFERRED "
              "ENABLE NOVALIDATE");
    exec(*s_, "CREATE TABLE other_t (x NUMBER)");
    exec(*other, "INSERT INTO other_t VALUES (1)");
    EXPECT_EQ(errorOf(*other, "COMMIT", &message), 0) << message;
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM other_t"), (Rows{{"1"}}));
}

TEST_F(ConstraintDdlTest, ViewColumnListNamesTheColumns)
{
    exec(*s_, "CREATE TABLE t1 (a NUMBER, b VARCHAR2(5))");
    exec(*s_, "INSERT INTO t1 VALUES (1, 'one')");
    EXPECT_EQ(errorOf(*s_, "CREATE VIEW v2 (x, y) AS SELECT a, b FROM t1"), 0);
    EXPECT_EQ(query(*s_, "SELECT x, y FROM v2"), (Rows{{"1", "one"}}));
    EXPECT_EQ(query(*s_, "SELECT v.x FROM v2 v WHERE v.y = 'one'"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT a FROM v2"), 904);
    EXPECT_EQ(query(*s_, "SELECT column_name, data_type FROM user_tab_columns WHERE table_name = 'V2' ORDER BY "
                         "column_id"),
              (Rows{{"X", "NUMBER"}, {"Y", "VARCHAR2"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE VIEW v3 (x) AS SELECT a, b FROM t1"), 1730);
    EXPECT_EQ(errorOf(*s_, "CREATE VIEW v3 (x, x) AS SELECT a, b FROM t1"), 957);
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE VIEW v2 (z) AS SELECT a FROM t1"), 0);
    EXPECT_EQ(query(*s_, "SELECT z FROM v2"), (Rows{{"1"}}));
}

TEST_F(ConstraintDdlTest, ViewReadOnlyAndCheckOptionAreConstraints)
{
    exec(*s_, "CREATE TABLE t1 (a NUMBER)");
    exec(*s_, "CREATE VIEW vr AS SELECT a FROM t1 WITH READ ONLY");
    exec(*s_, "CREATE VIEW vc AS SELECT a FROM t1 WHERE a > 0 WITH CHECK OPTION CONSTRAINT vc_chk");
    auto rows = query(*s_, "SELECT table_name, constraint_type, constraint_name, generated FROM user_constraints "
                           "WHERE table_name IN ('VR', 'VC') ORDER BY table_name");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"VC", "V", "VC_CHK", "USER NAME"}));
    EXPECT_EQ(rows[1][1], "O");
    EXPECT_EQ(rows[1][2].rfind("SYS_C", 0), 0u);
    EXPECT_EQ(rows[1][3], "GENERATED NAME");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO vr VALUES (1)"), 1733);
    EXPECT_EQ(errorOf(*s_, "DELETE FROM vr"), 1752);
    // Replacing or dropping the view takes its constraint along.
    exec(*s_, "CREATE OR REPLACE VIEW vr AS SELECT a FROM t1");
    exec(*s_, "DROP VIEW vc");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_constraints WHERE table_name IN ('VR', 'VC')"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE VIEW vc AS SELECT a FROM t1 WITH CHECK OPTION CONSTRAINT vc_chk"), 0);
}

// A constraint that goes, however it goes, takes its state along: one made
// again under its name starts ENABLED VALIDATED, as a new constraint does.
TEST_F(ConstraintDdlTest, NamesakeMadeAgainStartsEnabled)
{
    // How a disabled key goes: with its parent by CASCADE CONSTRAINTS, with
    // its column, with its table.
    const std::vector<std::vector<const char *>> drops{
        {"DROP TABLE \"Dept x\" CASCADE CONSTRAINTS", "DROP TABLE \"Emp x\""},
        {"ALTER TABLE \"Emp x\" DROP COLUMN dept_id", "DROP TABLE \"Emp x\"", "DROP TABLE \"Dept x\""},
        {"DROP TABLE \"Emp x\"", "DROP TABLE \"Dept x\""},
    };
    for (const auto &drop : drops) {
        exec(*s_, "CREATE TABLE \"Dept x\" (id NUMBER CONSTRAINT \"Dept_Pk\" PRIMARY KEY)");
        exec(*s_, "CREATE TABLE \"Emp x\" (id NUMBER, dept_id NUMBER CONSTRAINT \"Emp_Fk\" REFERENCES \"Dept x\")");
        exec(*s_, "ALTER TABLE \"Emp x\" DISABLE CONSTRAINT \"Emp_Fk\"");
        exec(*s_, "ALTER TABLE \"Dept x\" DISABLE CONSTRAINT \"Dept_Pk\"");
        for (const char *sql : drop)
            exec(*s_, sql);
        exec(*s_, "CREATE TABLE \"Dept x\" (id NUMBER CONSTRAINT \"Dept_Pk\" PRIMARY KEY)");
        exec(*s_, "CREATE TABLE \"Emp x\" (id NUMBER, dept_id NUMBER CONSTRAINT \"Emp_Fk\" REFERENCES \"Dept x\")");
        EXPECT_EQ(query(*s_, "SELECT constraint_name, status, validated FROM user_constraints WHERE table_name IN "
                             "('Emp x', 'Dept x') ORDER BY 1"),
                  (Rows{{"Dept_Pk", "ENABLED", "VALIDATED"}, {"Emp_Fk", "ENABLED", "VALIDATED"}}))
            << drop[0];
        // And it acts so.
        EXPECT_EQ(errorOf(*s_, "INSERT INTO \"Emp x\" VALUES (1, 9)"), 2291) << drop[0];
        exec(*s_, "DROP TABLE \"Emp x\" PURGE");
        exec(*s_, "DROP TABLE \"Dept x\" PURGE");
    }
}

} // namespace
