// CREATE TABLE ... AS SELECT with a list of column names before AS: the
// names rename the selected columns, each may carry a default and its own
// constraints but no datatype, and the list holds as many names as the query
// has columns.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class CtasColumnListTest : public SimTest, public ::testing::WithParamInterface<StatementCase> {
};

TEST_P(CtasColumnListTest, NamesDefaultsAndConstraints)
{
    auto s = scott();
    exec(*s, "CREATE TABLE src (id NUMBER NOT NULL, name VARCHAR2(10), qty NUMBER)");
    exec(*s, "INSERT INTO src VALUES (1, 'a', 5)");
    exec(*s, "INSERT INTO src VALUES (2, 'b', NULL)");
    exec(*s, "INSERT INTO src VALUES (3, NULL, 7)");
    exec(*s, "COMMIT");
    checkStatementCase(*s, GetParam());
}

const char *const ctasColumnsOfT = "SELECT column_name, data_type, nullable FROM user_tab_columns WHERE table_name = 'T' "
                               "ORDER BY column_id";
const char *const ctasTableT = "SELECT COUNT(*) FROM user_tables WHERE table_name = 'T'";

const StatementCase ctasColumnListCases[] = {
    {"NamesRenameTheSelectedColumns",
     {},
     "CREATE TABLE t (k NOT NULL, label DEFAULT 'x', CONSTRAINT t_pk PRIMARY KEY (k)) AS SELECT id, name FROM src",
     0,
     ctasColumnsOfT,
     {{"K", "NUMBER", "N"}, {"LABEL", "VARCHAR2", "Y"}}},
    {"RowsAreCopiedUnderTheNewNames",
     {"CREATE TABLE t (k NOT NULL, label DEFAULT 'x') AS SELECT id, name FROM src"},
     "SELECT 1 FROM dual",
     0,
     "SELECT k, NVL(label, '-') FROM t ORDER BY k",
     {{"1", "a"}, {"2", "b"}, {"3", "-"}}},
    // The default serves later inserts; a NULL selected stays NULL. A NOT
    // NULL column of the source stays NOT NULL under its new name.
    {"DefaultServesLaterInserts",
     {"CREATE TABLE t (k NOT NULL, label DEFAULT 'x') AS SELECT id, name FROM src"},
     "INSERT INTO t (k) VALUES (9)",
     0,
     "SELECT k, NVL(label, '-') FROM t WHERE k IN (3, 9) ORDER BY k",
     {{"3", "-"}, {"9", "x"}}},
    {"DefaultShownInTheDictionary",
     {"CREATE TABLE t (k, label DEFAULT 'x') AS SELECT id, name FROM src"},
     "SELECT 1 FROM dual",
     0,
     "SELECT column_name, data_default FROM user_tab_columns WHERE table_name = 'T' AND data_default IS NOT NULL",
     {{"LABEL", "'x'"}}},
    {"NotNullRefusesALaterNull",
     {"CREATE TABLE t (k, q NOT NULL) AS SELECT id, qty FROM src WHERE qty IS NOT NULL"},
     "INSERT INTO t (k) VALUES (4)",
     1400,
     "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = 'T' ORDER BY column_id",
     {{"K", "N"}, {"Q", "N"}}},
    // A selected NULL in a NOT NULL column: no table is made.
    {"NotNullRefusesACopiedNull", {}, "CREATE TABLE t (k, q NOT NULL) AS SELECT id, qty FROM src", 1400, ctasTableT,
     {{"0"}}},
    // Named on the list, a NOT NULL the source had stands once, by its name.
    {"NotNullNamedOnceOverANotNullSource",
     {"CREATE TABLE t (k CONSTRAINT t_k_nn NOT NULL, n) AS SELECT id, name FROM src"},
     "SELECT 1 FROM dual",
     0,
     "SELECT constraint_name, search_condition FROM user_constraints WHERE table_name = 'T'",
     {{"T_K_NN", "\"K\" IS NOT NULL"}}},
    {"PrimaryKeyOutOfLine",
     {"CREATE TABLE t (k, n, CONSTRAINT t_pk PRIMARY KEY (k)) AS SELECT id, name FROM src"},
     "INSERT INTO t VALUES (1, 'again')",
     1,
     "SELECT constraint_name, constraint_type FROM user_constraints WHERE table_name = 'T' AND constraint_type = 'P'",
     {{"T_PK", "P"}}},
    {"PrimaryKeyInline",
     {"CREATE TABLE t (k PRIMARY KEY, n) AS SELECT id, name FROM src"},
     "INSERT INTO t VALUES (2, 'again')",
     1,
     "SELECT COUNT(*) FROM t",
     {{"3"}}},
    {"CheckAndUniqueInline",
     {"CREATE TABLE t (k CONSTRAINT t_ck CHECK (k > 0), n UNIQUE) AS SELECT id, name FROM src"},
     "INSERT INTO t VALUES (0, 'z')",
     2290,
     "SELECT constraint_type, NVL(search_condition, '-') FROM user_constraints WHERE table_name = 'T' ORDER BY 2",
     {{"C", "\"K\" IS NOT NULL"}, {"U", "-"}, {"C", "k > 0"}}},
    {"UniqueInlineRefusesACopy",
     {"CREATE TABLE t (k CONSTRAINT t_ck CHECK (k > 0), n UNIQUE) AS SELECT id, name FROM src"},
     "INSERT INTO t VALUES (8, 'a')",
     1,
     nullptr,
     {}},
    {"FewerNamesThanColumns", {}, "CREATE TABLE t (k NOT NULL) AS SELECT id, name FROM src", 1730, ctasTableT, {{"0"}}},
    {"MoreNamesThanColumns", {}, "CREATE TABLE t (k, n, extra) AS SELECT id, name FROM src", 1730, ctasTableT, {{"0"}}},
    {"DatatypeBeforeConstraintRefused", {}, "CREATE TABLE t (k NUMBER NOT NULL, n) AS SELECT id, name FROM src",
     1773, ctasTableT, {{"0"}}},
    {"DatatypeAfterUntypedNamesRefused", {}, "CREATE TABLE t (k NOT NULL, n VARCHAR2(10)) AS SELECT id, name FROM src",
     1773, ctasTableT, {{"0"}}},
    {"NameTwiceRefused", {}, "CREATE TABLE t (k, k NOT NULL) AS SELECT id, name FROM src", 957, ctasTableT, {{"0"}}},
    // Without a query the datatype cannot come from anywhere.
    {"NoDatatypeWithoutAQuery", {}, "CREATE TABLE t (k NOT NULL, n)", 2263, ctasTableT, {{"0"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CtasColumnListTest, ::testing::ValuesIn(ctasColumnListCases),
                         [](const ::testing::TestParamInfo<StatementCase> &info) { return info.param.name; });

} // namespace
