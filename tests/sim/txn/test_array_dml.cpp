// Array DML: the iterations of one call (between beginArray and endArray,
// as OCIStmtExecute with iters > 1 runs them) reach the tables together,
// each one atomic on its own; and a throw-away instance lives in memory.
#include "sim_fixture.h"

#include <filesystem>
#include <tuple>

using namespace vnsimtest;

namespace {

class ArrayDmlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(5) CHECK (v <> 'bad'))");
    }
    // Runs sql once per row of binds inside one array call, as the OCI
    // layer does; the codes each iteration ended with (0 for success), the
    // call stopping at the first error.
    std::vector<int> runArray(vnsim::Session &s, const std::string &sql, std::vector<std::vector<vnsim::Value>> rows)
    {
        std::vector<int> codes;
        auto st = s.prepare(sql);
        s.beginArray();
        for (auto &row : rows) {
            std::vector<vnsim::Value *> ptrs;
            for (auto &v : row)
                ptrs.push_back(&v);
            try {
                st->execute(ptrs);
                codes.push_back(0);
            } catch (const vnsim::OraError &e) {
                codes.push_back(e.code);
                break;
            }
        }
        s.endArray();
        return codes;
    }
    std::unique_ptr<vnsim::Session> s_;
};

// What a failing iteration leaves: the earlier iterations' rows, not its own.
struct FailCase {
    const char *name, *sql;
    std::vector<std::vector<std::string>> rows; // binds, as text
    std::vector<int> codes;
    Rows after;
    uint64_t doneRows; // the rows the iterations before the failing one changed
};
void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class ArrayDmlFailTest : public ArrayDmlTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ArrayDmlFailTest, FailingIterationUndoesItselfAloneAndTheCallStops)
{
    exec(*s_, "INSERT INTO t VALUES (10, 'x')");
    exec(*s_, "INSERT INTO t VALUES (11, 'y')");
    s_->commit();
    const FailCase &c = GetParam();
    std::vector<std::vector<vnsim::Value>> binds;
    for (const auto &r : c.rows) {
        binds.emplace_back();
        for (const auto &v : r)
            binds.back().push_back(v[0] >= '0' && v[0] <= '9' ? num(v) : txt(v));
    }
    const auto before = inst_->journal(0, s_->sid());
    const uint64_t mark = before.empty() ? 0 : before.back().seq;
    EXPECT_EQ(runArray(*s_, c.sql, binds), c.codes);
    // The journal has the call's done rows as one execution, then the error.
    std::vector<std::tuple<int, uint64_t>> executions;
    for (const auto &e : inst_->journal(mark, s_->sid()))
        if (e.kind == "execute")
            executions.emplace_back(e.code, e.rows);
    EXPECT_EQ(executions, (std::vector<std::tuple<int, uint64_t>>{{0, c.doneRows}, {c.codes.back(), 0}}));
    EXPECT_EQ(query(*s_, "SELECT id, v FROM t ORDER BY id"), c.after);
    // Another session sees none of it until the commit, then all of it.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT id, v FROM t ORDER BY id"), (Rows{{"10", "x"}, {"11", "y"}}));
    s_->commit();
    EXPECT_EQ(query(*other, "SELECT id, v FROM t ORDER BY id"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayDmlFailTest,
    ::testing::Values(
        FailCase{"InsertDuplicateKey", "INSERT INTO t VALUES (:1, :2)",
                 {{"1", "a"}, {"2", "b"}, {"10", "c"}, {"3", "d"}},
                 {0, 0, 1},
                 {{"1", "a"}, {"2", "b"}, {"10", "x"}, {"11", "y"}},
                 2},
        FailCase{"InsertCheck", "INSERT INTO t VALUES (:1, :2)",
                 {{"1", "a"}, {"2", "bad"}},
                 {0, 2290},
                 {{"1", "a"}, {"10", "x"}, {"11", "y"}},
                 1},
        FailCase{"InsertSelectHalfway", "INSERT INTO t SELECT id + :1, v FROM t",
                 {{"100"}, {"1"}},
                 {0, 1},
                 {{"10", "x"}, {"11", "y"}, {"110", "x"}, {"111", "y"}},
                 2},
        FailCase{"UpdateCheck", "UPDATE t SET v = :1 WHERE id = :2",
                 {{"p", "10"}, {"bad", "11"}, {"q", "11"}},
                 {0, 2290},
                 {{"10", "p"}, {"11", "y"}},
                 1},
        FailCase{"UpdateOfSeveralRows", "UPDATE t SET v = :1 WHERE id >= :2",
                 {{"z", "11"}, {"bad", "10"}},
                 {0, 2290},
                 {{"10", "x"}, {"11", "z"}},
                 1}),
    [](const ::testing::TestParamInfo<FailCase> &i) { return std::string(i.param.name); });

// The rows of array inserts are the transaction's alone until it ends:
// another session neither reads nor changes any of them (the first, the
// middle or the last of a call), a rollback to a savepoint takes back only
// the later call's rows and lets their locks go, and the rollback removes
// the rest.
TEST_F(ArrayDmlTest, InsertedRowsStayTheTransactionsUntilItEnds)
{
    auto rowsOf = [](int from, int to) {
        std::vector<std::vector<vnsim::Value>> rows;
        for (int i = from; i <= to; ++i)
            rows.push_back({num(std::to_string(i)), txt("r" + std::to_string(i))});
        return rows;
    };
    auto other = scott();
    inst_->setLockWait(100);
    EXPECT_EQ(runArray(*s_, "INSERT INTO t VALUES (:1, :2)", rowsOf(1, 4)), (std::vector<int>{0, 0, 0, 0}));
    exec(*s_, "SAVEPOINT later");
    EXPECT_EQ(runArray(*s_, "INSERT INTO t VALUES (:1, :2)", rowsOf(5, 6)), (std::vector<int>{0, 0}));
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM t"), Rows{{"0"}});
    for (const char *sql : {"UPDATE t SET v = 'o' WHERE id = 1", "UPDATE t SET v = 'o' WHERE id = 3",
                            "DELETE FROM t WHERE id = 4", "DELETE FROM t WHERE id = 6"})
        EXPECT_EQ(errorOf(*other, sql), 4021) << sql;
    exec(*s_, "ROLLBACK TO SAVEPOINT later");
    EXPECT_EQ(query(*s_, "SELECT id FROM t ORDER BY id"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
    // The numbers the rolled-back rows had are free: another session's rows
    // take them without waiting.
    EXPECT_EQ(errorOf(*other, "INSERT INTO t VALUES (5, 'o')"), 0);
    EXPECT_EQ(errorOf(*other, "INSERT INTO t VALUES (6, 'o')"), 0);
    EXPECT_EQ(errorOf(*other, "UPDATE t SET v = 'p' WHERE id = 2"), 4021);
    other->commit();
    s_->rollback();
    EXPECT_EQ(query(*other, "SELECT id, v FROM t ORDER BY id"), (Rows{{"5", "o"}, {"6", "o"}}));
    EXPECT_EQ(errorOf(*other, "INSERT INTO t VALUES (2, 'o')"), 0);
    other->commit();
    EXPECT_EQ(query(*s_, "SELECT id FROM t ORDER BY id"), (Rows{{"2"}, {"5"}, {"6"}}));
}

// Rows an array call inserted and the same transaction then changes (at
// once or after a savepoint): others see none of it, a rollback to a
// savepoint taken after the insert brings back the inserted values, and the
// transaction's end keeps or removes all.
TEST_F(ArrayDmlTest, InsertedRowsChangedLaterInTheTransaction)
{
    // The rows come from one array call or from one INSERT ... SELECT; both
    // record them as a run.
    for (const auto &[savepoint, commit, bySelect] :
         {std::tuple{false, true, false}, std::tuple{false, false, false}, std::tuple{true, true, false},
          std::tuple{true, false, false}, std::tuple{false, true, true}, std::tuple{true, false, true}}) {
        SCOPED_TRACE(std::string(bySelect ? "select, " : "array, ") + (savepoint ? "savepoint, " : "") +
                     (commit ? "commit" : "rollback"));
        exec(*s_, "DELETE FROM t");
        s_->commit();
        auto other = scott();
        inst_->setLockWait(100);
        std::vector<std::vector<vnsim::Value>> rows;
        for (int i = 1; i <= 5; ++i)
            rows.push_back({num(std::to_string(i)), txt("a")});
        if (bySelect) {
            EXPECT_EQ(exec(*s_, "INSERT INTO t SELECT LEVEL, 'a' FROM dual CONNECT BY LEVEL <= 5"), 5u);
            // One that fails on its third row leaves nothing of its own.
            EXPECT_EQ(errorOf(*s_, "INSERT INTO t SELECT LEVEL + 3, 'b' FROM dual CONNECT BY LEVEL <= 4"), 1);
            EXPECT_EQ(errorOf(*s_, "INSERT INTO t SELECT 5 + LEVEL, DECODE(LEVEL, 3, 'bad', 'c') FROM dual "
                                   "CONNECT BY LEVEL <= 4"),
                      2290);
        } else {
            EXPECT_EQ(runArray(*s_, "INSERT INTO t VALUES (:1, :2)", rows), (std::vector<int>{0, 0, 0, 0, 0}));
        }
        if (savepoint)
            exec(*s_, "SAVEPOINT s0");
        exec(*s_, "UPDATE t SET v = 'u' WHERE id = 2");
        exec(*s_, "DELETE FROM t WHERE id = 3");
        exec(*s_, "SAVEPOINT s");
        exec(*s_, "UPDATE t SET v = 'w' WHERE id IN (2, 4)");
        exec(*s_, "DELETE FROM t WHERE id = 5");
        exec(*s_, "ROLLBACK TO SAVEPOINT s");
        EXPECT_EQ(query(*s_, "SELECT id, v FROM t ORDER BY id"),
                  (Rows{{"1", "a"}, {"2", "u"}, {"4", "a"}, {"5", "a"}}));
        EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM t"), Rows{{"0"}});
        EXPECT_EQ(errorOf(*other, "UPDATE t SET v = 'o' WHERE id = 4"), 4021);
        if (commit)
            s_->commit();
        else
            s_->rollback();
        const Rows after = commit ? Rows{{"1", "a"}, {"2", "u"}, {"4", "a"}, {"5", "a"}} : Rows{};
        EXPECT_EQ(query(*other, "SELECT id, v FROM t ORDER BY id"), after);
        EXPECT_EQ(query(*s_, "SELECT id, v FROM t ORDER BY id"), after);
    }
}

// Two sessions inserting by turns get interleaved row numbers: each one's
// rows are its own, read and rolled back apart from the other's.
TEST_F(ArrayDmlTest, InterleavedInsertsOfTwoTransactionsStayApart)
{
    auto other = scott();
    inst_->setLockWait(100);
    for (int i = 1; i <= 6; ++i) {
        vnsim::Session &s = i % 2 ? *s_ : *other;
        std::vector<std::vector<vnsim::Value>> rows{{num(std::to_string(i)), txt("a")},
                                                    {num(std::to_string(10 + i)), txt("b")}};
        EXPECT_EQ(runArray(s, "INSERT INTO t VALUES (:1, :2)", rows), (std::vector<int>{0, 0}));
    }
    EXPECT_EQ(query(*s_, "SELECT COUNT(*), SUM(id) FROM t"), (Rows{{"6", "48"}}));
    EXPECT_EQ(query(*other, "SELECT COUNT(*), SUM(id) FROM t"), (Rows{{"6", "54"}}));
    EXPECT_EQ(errorOf(*other, "DELETE FROM t WHERE id = 11"), 4021);
    EXPECT_EQ(errorOf(*s_, "DELETE FROM t WHERE id = 16"), 4021);
    other->rollback();
    s_->commit();
    EXPECT_EQ(query(*other, "SELECT id FROM t ORDER BY id"),
              (Rows{{"1"}, {"3"}, {"5"}, {"11"}, {"13"}, {"15"}}));
}

// A throw-away instance makes no file, not even in the temporary folder,
// while its sessions write, read and commit.
TEST(MemoryInstance, MakesNoFile)
{
    const std::string tmp = std::string(TEST_BINARY_DIR) + "/memtmp";
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    const char *before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("VARNOLT_SIM_DIR", tmp.c_str(), 1);
    {
        auto inst = vnsim::Instance::create("memonly", "10.2.0.4", ":memory:");
        inst->exec("SYS", "CREATE USER m IDENTIFIED BY m");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO m");
        auto s = vnsim::Session::logon(inst, "m", "m");
        exec(*s, "CREATE TABLE big (id NUMBER, pad VARCHAR2(100))");
        auto ins = s->prepare("INSERT INTO big VALUES (:1, RPAD('x', 100, 'x'))");
        for (int i = 1; i <= 2000; ++i) {
            vnsim::Value id = num(std::to_string(i));
            ins->execute({&id});
        }
        s->commit();
        auto r = vnsim::Session::logon(inst, "m", "m");
        EXPECT_EQ(query(*r, "SELECT COUNT(*) FROM (SELECT pad FROM big ORDER BY pad DESC, id)"), Rows{{"2000"}});
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        s.reset();
        r.reset();
        vnsim::Instance::closeAll();
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
