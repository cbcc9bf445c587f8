// Joins and filters over key and indexed columns of tables of a few thousand
// rows. SQLite answers these with its own comparisons so that it can seek the
// indexes; each query must give the rows Oracle's comparison gives, which the
// same query with the keys turned into expressions (compared by the engine's
// functions, never through an index) shows, and a few counts known from the
// data pin both.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct JoinKeysCase {
    const char *sql;
    Rows rows;
};

// The tables are only read, so every test shares one database.
class JoinKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("VARNOLT_SIM_DIR", (std::string(TEST_BINARY_DIR) + "/simdata").c_str(), 1);
        inst_ = vnsim::Instance::create("joinkeys" + std::to_string(getpid()), "10.2.0.4", ":memory:");
        inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
        s_ = vnsim::Session::logon(inst_, "scott", "tiger");
        for (const char *sql : {
                 "CREATE TABLE digits (n NUMBER(1))",
                 "INSERT INTO digits SELECT LEVEL - 1 FROM dual CONNECT BY LEVEL <= 10",
                 "CREATE TABLE parent (id NUMBER(8) CONSTRAINT parent_pk PRIMARY KEY, "
                 "code CHAR(3) NOT NULL, name VARCHAR2(20), born DATE, weight NUMBER(8,2))",
                 "CREATE INDEX parent_code_ix ON parent (code)",
                 "CREATE INDEX parent_name_ix ON parent (name)",
                 "CREATE INDEX parent_born_ix ON parent (born)",
                 "CREATE TABLE child (id NUMBER(8) CONSTRAINT child_pk PRIMARY KEY, "
                 "parent_id NUMBER(8), code CHAR(3), name VARCHAR2(20), seen DATE, share NUMBER(8,2))",
                 "CREATE INDEX child_parent_ix ON child (parent_id)",
                 "CREATE TABLE wide (code CHAR(5), tag VARCHAR2(8))",
                 "INSERT INTO parent SELECT k, 'P' || TO_CHAR(MOD(k, 100), 'FM00'), "
                 "'N' || k || DECODE(MOD(k, 7), 0, ' ', ''), DATE '2020-01-01' + MOD(k, 500) + MOD(k, 3) / 24, "
                 "k / 4 FROM (SELECT a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 k FROM digits a, digits b, "
                 "digits c, digits d) WHERE k <= 3000",
                 "INSERT INTO child SELECT k, DECODE(MOD(k, 3), 0, DECODE(MOD(k, 2), 0, NULL, 3000 + k), "
                 "MOD(k * 7, 3000) + 1), 'P' || TO_CHAR(MOD(k, 90), 'FM00'), "
                 "'N' || MOD(k, 3500) || DECODE(MOD(k, 7), 0, ' ', ''), "
                 "DATE '2020-01-01' + MOD(k, 500) + MOD(k, 2) / 24, MOD(k, 3001) / 4 "
                 "FROM (SELECT a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 k FROM digits a, digits b, "
                 "digits c, digits d) WHERE k <= 9000",
                 "INSERT INTO wide VALUES ('P01', 'P01')",
                 "INSERT INTO wide VALUES ('P02  ', 'x')",
                 "COMMIT"})
            exec(*s_, sql);
    }
    static void TearDownTestSuite()
    {
        s_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
    }
    static std::shared_ptr<vnsim::Instance> inst_;
    static std::unique_ptr<vnsim::Session> s_;
};

std::shared_ptr<vnsim::Instance> JoinKeysTest::inst_;
std::unique_ptr<vnsim::Session> JoinKeysTest::s_;

struct Pair {
    const char *name;
    const char *keyed;    // compares stored columns and literals as they are
    const char *computed; // the same with every key an expression
};

TEST_F(JoinKeysTest, KeyedComparisonsAnswerAsComputedOnes)
{
    // The computed forms compare every row with every other, so they read
    // slices: the first 45 children (by their key, alike in both forms).
    const std::vector<Pair> pairs = {
        {"number key join",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.parent_id = p.id AND c.id <= 45 ORDER BY 1",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.parent_id + 0 = p.id + 0 AND c.id <= 45 ORDER BY 1"},
        {"ANSI outer join on the key",
         "SELECT c.id, p.id FROM child c LEFT JOIN parent p ON p.id = c.parent_id WHERE c.id <= 45 ORDER BY 1",
         "SELECT c.id, p.id FROM child c LEFT JOIN parent p ON p.id + 0 = c.parent_id + 0 WHERE c.id <= 45 "
         "ORDER BY 1"},
        {"(+) outer join",
         "SELECT c.id, p.id FROM child c, parent p WHERE p.id(+) = c.parent_id AND c.id <= 45 ORDER BY 1",
         "SELECT c.id, p.id FROM child c, parent p WHERE p.id(+) = c.parent_id + 0 AND c.id <= 45 ORDER BY 1"},
        {"CHAR key join",
         "SELECT c.id, COUNT(*) FROM child c, parent p WHERE c.code = p.code AND c.id <= 45 GROUP BY c.id "
         "ORDER BY 1",
         "SELECT c.id, COUNT(*) FROM child c, parent p WHERE RTRIM(c.code) = RTRIM(p.code) AND c.id <= 45 "
         "GROUP BY c.id ORDER BY 1"},
        {"VARCHAR2 join keeps trailing blanks apart",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.name = p.name AND c.id <= 45 ORDER BY 1",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.name || '' = p.name || '' AND c.id <= 45 ORDER BY 1"},
        {"DATE join and range",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.seen = p.born AND p.born >= DATE '2020-01-20' "
         "AND c.id <= 45 ORDER BY 1, 2",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.seen + 0 = p.born + 0 "
         "AND p.born + 0 >= DATE '2020-01-20' AND c.id <= 45 ORDER BY 1, 2"},
        {"fraction key against literals",
         "SELECT id FROM parent WHERE weight BETWEEN 10.5 AND 12 OR weight = 700.25 ORDER BY 1",
         "SELECT id FROM parent WHERE weight + 0 BETWEEN 10.5 AND 12 OR weight + 0 = 700.25 ORDER BY 1"},
        {"inequalities and a negative bound",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.parent_id = p.id AND c.share < p.weight "
         "AND p.id > -5 AND p.id <> 50 AND c.id <= 45 ORDER BY 1",
         "SELECT c.id, p.id FROM child c, parent p WHERE c.parent_id + 0 = p.id + 0 "
         "AND c.share + 0 < p.weight + 0 AND p.id + 0 > -5 AND p.id + 0 <> 50 AND c.id <= 45 ORDER BY 1"},
        {"correlated subquery on the key",
         "SELECT p.id FROM parent p WHERE p.id <= 30 AND NOT EXISTS (SELECT 1 FROM child c "
         "WHERE c.parent_id = p.id) ORDER BY 1",
         "SELECT p.id FROM parent p WHERE p.id <= 30 AND NOT EXISTS (SELECT 1 FROM child c "
         "WHERE c.parent_id + 0 = p.id + 0) ORDER BY 1"},
        {"five tables grouped",
         "SELECT p.code, COUNT(*), SUM(c.share) FROM child c, parent p, parent q, child d, digits g "
         "WHERE c.parent_id = p.id AND q.id = p.id AND d.id = c.id AND g.n = MOD(p.id, 10) AND c.id <= 45 "
         "GROUP BY p.code ORDER BY 1",
         "SELECT p.code, COUNT(*), SUM(c.share) FROM child c, parent p, parent q, child d, digits g "
         "WHERE c.parent_id + 0 = p.id + 0 AND q.id + 0 = p.id + 0 AND d.id + 0 = c.id + 0 "
         "AND g.n + 0 = MOD(p.id, 10) AND c.id <= 45 GROUP BY p.code ORDER BY 1"},
    };
    for (const Pair &c : pairs) {
        SCOPED_TRACE(c.name);
        const Rows keyed = query(*s_, c.keyed);
        EXPECT_FALSE(keyed.empty());
        EXPECT_EQ(keyed, query(*s_, c.computed));
    }
}

// Counts that follow from how the rows were made, so that both forms above
// cannot be wrong alike.
TEST_F(JoinKeysTest, KeyedJoinsGiveTheRowsTheDataHolds)
{
    const std::vector<JoinKeysCase> cases = {
        // Two thirds of the children point at a parent.
        {"SELECT COUNT(*) FROM child c, parent p WHERE c.parent_id = p.id", {{"6000"}}},
        // k * 7 mod 3000 keeps k's remainder by 3, so the parents hit are
        // the 2,000 whose id less one is no multiple of 3, three times each.
        {"SELECT COUNT(DISTINCT p.id) FROM child c, parent p WHERE c.parent_id = p.id", {{"2000"}}},
        {"SELECT p.name FROM parent p, child c WHERE c.id = 7 AND p.id = c.parent_id", {{"N50"}}},
        // A name with a trailing blank is not the name without it.
        {"SELECT COUNT(*) FROM parent WHERE name = 'N49'", {{"0"}}},
        {"SELECT COUNT(*) FROM parent WHERE name = 'N49 '", {{"1"}}},
        {"SELECT COUNT(*) FROM parent WHERE name = 'N50'", {{"1"}}},
        // CHAR compares blank-padded, also against a shorter CHAR column.
        {"SELECT COUNT(*) FROM parent WHERE code = 'P01'", {{"30"}}},
        {"SELECT COUNT(*) FROM parent WHERE code = 'P01  '", {{"30"}}},
        {"SELECT COUNT(*) FROM parent p, wide w WHERE p.code = w.code", {{"60"}}},
        // Oracle's conversions stay: a number column against text, a text
        // column against a number.
        {"SELECT COUNT(*) FROM parent WHERE id = '42'", {{"1"}}},
        {"SELECT COUNT(*) FROM parent WHERE id = 42.0", {{"1"}}},
        {"SELECT COUNT(*) FROM parent p, wide w WHERE p.code = w.tag", {{"30"}}},
        {"SELECT COUNT(*) FROM parent WHERE born = TIMESTAMP '2020-01-02 01:00:00'", {{"2"}}},
        {"SELECT COUNT(*) FROM parent WHERE born < DATE '2020-01-02'", {{"6"}}},
    };
    for (const JoinKeysCase &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query(*s_, c.sql), c.rows);
    }
}

TEST_F(JoinKeysTest, NumberKeyAgainstBindsOfEitherKind)
{
    const char *sql = "SELECT p.id, COUNT(c.id) FROM parent p, child c WHERE p.id = :k AND c.parent_id = p.id "
                      "GROUP BY p.id";
    EXPECT_EQ(query(*s_, sql, {num("2")}), (Rows{{"2", "3"}}));
    EXPECT_EQ(query(*s_, sql, {txt("2")}), (Rows{{"2", "3"}}));
    EXPECT_EQ(query(*s_, sql, {txt("2.0")}), (Rows{{"2", "3"}}));
    EXPECT_EQ(query(*s_, sql, {num("1")}), (Rows{}));
    EXPECT_EQ(query(*s_, sql, {num("3001")}), (Rows{}));
    vnsim::Value null;
    EXPECT_EQ(query(*s_, sql, {null}), (Rows{}));
    // A text that is no number fails as Oracle's conversion does.
    try {
        query(*s_, sql, {txt("x")});
        ADD_FAILURE() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1722);
    }
}

// Two number or two date literals: equal values written apart are equal,
// order follows the values (sign, magnitude, exponent, digits past the
// point), in WHERE, under NOT and in CASE, BETWEEN too.
TEST_F(JoinKeysTest, TwoLiteralsCompareAsTheirValues)
{
    struct Case {
        const char *condition;
        bool holds;
    };
    const Case cases[] = {
        {"1 = 1", true},
        {"1 = 1.0", true},
        {"2.50 = 2.5", true},
        {"007 = 7", true},
        {"100 = 1E2", true},
        {"0 = 0.0", true},
        {"0 = 1E-130", false},
        {"1 = 2", false},
        {"1 <> 2", true},
        {"1 != 1", false},
        {"1 ^= 1.00", false},
        {"0.1 < 0.10", false},
        {"0.1 <= 0.10", true},
        {"2 > 10", false},
        {"10 > 2", true},
        {"9 < 10", true},
        {"0.000001 < 0.00001", true},
        {"1.5 >= 1.49999", true},
        {"3 < 3", false},
        {"0 < 1E-130", true},
        {"1E125 < 9.99E125", true},
        {"123456789012345678901234567890 > 123456789012345678901234567889", true},
        {"-1 < 1", true},
        {"-2 < -1", true},
        {"DATE '2020-01-01' < DATE '2020-01-02'", true},
        {"DATE '2020-01-01' = DATE '2020-01-01'", true},
        {"DATE '1999-12-31' > DATE '2000-01-01'", false},
        {"DATE '2020-03-01' >= DATE '2020-02-29'", true},
        {"5 BETWEEN 1 AND 10", true},
        {"5 BETWEEN 5.0 AND 5", true},
        {"11 BETWEEN 1 AND 10", false},
        {"5 NOT BETWEEN 1 AND 10", false},
        {"DATE '2020-01-05' BETWEEN DATE '2020-01-01' AND DATE '2020-01-31'", true},
        {"1 = 1 AND 2 = 3", false},
        {"1 = 2 OR 2 = 2", true},
        {"NOT 1 = 2 AND (3 > 2 OR 1 = 0)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string cond = c.condition;
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dual WHERE " + cond), (Rows{{c.holds ? "1" : "0"}}));
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dual WHERE NOT (" + cond + ")"), (Rows{{c.holds ? "0" : "1"}}));
        EXPECT_EQ(query(*s_, "SELECT CASE WHEN " + cond + " THEN 'y' ELSE 'n' END FROM dual"),
                  (Rows{{c.holds ? "y" : "n"}}));
    }
}

} // namespace
