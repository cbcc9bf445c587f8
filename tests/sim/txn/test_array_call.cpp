// An array DML call taken whole (Statement::executeArray): the binds as the
// client's buffers hold them, each iteration atomic on its own, the call
// stopping at the first failing one with the rows before it kept.
#include "sim_fixture.h"

#include <tuple>

using namespace vnsimtest;

namespace {

using Kind = vnsim::BindCell::Kind;
// How the fixture reads a NULL.
const char *const N = "<null>";

// One bind of a case: its kind and, for text and Values, its text.
struct Cell {
    Kind kind;
    std::string text;
    int64_t integer = 0;
};
Cell integer(int64_t v) { return {Kind::Integer, {}, v}; }
Cell text(std::string t) { return {Kind::Text, std::move(t)}; }
Cell null() { return {Kind::Null, {}}; }
Cell number(std::string t) { return {Kind::Value, std::move(t)}; }

struct CallCase {
    const char *name, *sql;
    std::vector<std::vector<Cell>> rows;
    uint32_t from;
    int code;       // the failing iteration's error, 0 for none
    uint32_t done;  // iterations completed
    Rows after;     // the table as the session sees it afterwards
};
void PrintTo(const CallCase &c, std::ostream *os) { *os << c.name; }

class ArrayCallTest : public SimTest, public ::testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(5) CHECK (v <> 'bad'), n NUMBER(3), "
                  "m NUMBER(5,2))");
        exec(*s_, "INSERT INTO t (id, v) VALUES (10, 'x')");
        s_->commit();
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_P(ArrayCallTest, RunsTheIterationsUntilOneFails)
{
    const CallCase &c = GetParam();
    const auto before = inst_->journal(0, s_->sid());
    const uint64_t mark = before.empty() ? 0 : before.back().seq;
    auto st = s_->prepare(c.sql);
    vnsim::ArrayProgress progress;
    int code = 0;
    std::vector<uint32_t> asked;
    s_->beginArray();
    try {
        st->executeArray(c.from, uint32_t(c.rows.size()), [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
            asked.push_back(it);
            cells.resize(c.rows[it].size());
            for (size_t k = 0; k < cells.size(); ++k) {
                const Cell &in = c.rows[it][k];
                cells[k].kind = in.kind;
                cells[k].integer = in.integer;
                cells[k].text = in.text.data();
                cells[k].size = in.text.size();
                if (in.kind == Kind::Value)
                    cells[k].value = num(in.text);
            }
        }, progress);
    } catch (const vnsim::OraError &e) {
        code = e.code;
    }
    s_->endArray();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(progress.done, c.done);
    EXPECT_EQ(progress.rows, c.done); // one row an iteration
    // Each iteration's binds are asked for once, in order, none after a failure.
    std::vector<uint32_t> expectAsked;
    for (uint32_t i = c.from; i < c.from + c.done + (c.code ? 1 : 0); ++i)
        expectAsked.push_back(i);
    EXPECT_EQ(asked, expectAsked);
    // The journal has the completed iterations as one execution, then the error.
    std::vector<std::tuple<int, uint64_t>> executions;
    for (const auto &e : inst_->journal(mark, s_->sid()))
        if (e.kind == "execute")
            executions.emplace_back(e.code, e.rows);
    std::vector<std::tuple<int, uint64_t>> expected;
    if (c.done > 0)
        expected.emplace_back(0, c.done);
    if (c.code)
        expected.emplace_back(c.code, 0);
    EXPECT_EQ(executions, expected);
    const std::string select = "SELECT id, v, n, m FROM t ORDER BY id";
    EXPECT_EQ(query(*s_, select), c.after);
    // Another session sees none of it until the commit, then all of it.
    auto other = scott();
    EXPECT_EQ(query(*other, select), (Rows{{"10", "x", N, N}}));
    s_->commit();
    EXPECT_EQ(query(*other, select), c.after);
    // Each key is found by its literal: stored in the form SQL compares.
    for (const auto &row : c.after)
        EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM t WHERE id = " + row[0]), (Rows{{"1"}})) << row[0];
}

const char *const kInsert = "INSERT INTO t (id, v, n, m) VALUES (:1, :2, :3, :4)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayCallTest,
    ::testing::Values(
        // Integers, text, NULL by indicator, '' as NULL, and Values; a
        // NUMBER(5,2) rounds and a NUMBER(3) takes what fits.
        CallCase{"EveryKindOfBind", kInsert,
                 {{integer(1), text("a"), integer(-5), number("1.005")},
                  {integer(2), text(""), null(), integer(7)},
                  {number("3"), null(), number("999"), number("-0.5")}},
                 0, 0, 3,
                 {{"1", "a", "-5", "1.01"}, {"2", N, N, "7"}, {"3", N, "999", "-.5"}, {"10", "x", N, N}}},
        // Integers are stored as any number is: they compare and sort so.
        CallCase{"IntegersOfEveryMagnitude", kInsert,
                 {{integer(0), null(), null(), null()}, {integer(-1000), null(), null(), null()},
                  {integer(100), null(), null(), null()}, {integer(INT64_MAX), null(), null(), null()},
                  {integer(INT64_MIN), null(), null(), null()}, {integer(-7), null(), null(), null()},
                  {integer(11), null(), null(), null()}},
                 0, 0, 7,
                 {{"-9223372036854775808", N, N, N}, {"-1000", N, N, N}, {"-7", N, N, N}, {"0", N, N, N},
                  {"10", "x", N, N}, {"11", N, N, N}, {"100", N, N, N}, {"9223372036854775807", N, N, N}}},
        CallCase{"FromAnOffset", kInsert,
                 {{integer(1), text("a"), null(), null()}, {integer(2), text("b"), null(), null()},
                  {integer(3), text("c"), null(), null()}},
                 1, 0, 2,
                 {{"2", "b", N, N}, {"3", "c", N, N}, {"10", "x", N, N}}},
        CallCase{"DuplicateKey", kInsert,
                 {{integer(1), text("a"), null(), null()}, {integer(10), text("b"), null(), null()},
                  {integer(3), text("c"), null(), null()}},
                 0, 1, 1,
                 {{"1", "a", N, N}, {"10", "x", N, N}}},
        CallCase{"TextTooLong", kInsert,
                 {{integer(1), text("a"), null(), null()}, {integer(2), text("abcde"), null(), null()},
                  {integer(3), text("abcdef"), null(), null()}},
                 0, 12899, 2,
                 {{"1", "a", N, N}, {"2", "abcde", N, N}, {"10", "x", N, N}}},
        // VARCHAR2(5) counts bytes: three two-byte letters do not fit.
        CallCase{"TextTooLongInBytes", kInsert,
                 {{integer(1), text("\xC3\xA4\xC3\xB6"), null(), null()},
                  {integer(2), text("\xC3\xA4\xC3\xB6\xC3\xBC"), null(), null()}},
                 0, 12899, 1,
                 {{"1", "\xC3\xA4\xC3\xB6", N, N}, {"10", "x", N, N}}},
        CallCase{"NumberTooLarge", kInsert,
                 {{integer(1), text("a"), integer(1000), null()}},
                 0, 1438, 0,
                 {{"10", "x", N, N}}},
        CallCase{"CheckConstraint", kInsert,
                 {{integer(1), text("a"), null(), null()}, {integer(2), text("bad"), null(), null()}},
                 0, 2290, 1,
                 {{"1", "a", N, N}, {"10", "x", N, N}}},
        // Not a plain INSERT: the same call row by row through execute.
        CallCase{"UpdateRowByRow", "UPDATE t SET v = :1 WHERE id = :2",
                 {{text("p"), integer(10)}, {text("bad"), integer(10)}},
                 0, 2290, 1,
                 {{"10", "p", N, N}}}),
    [](const ::testing::TestParamInfo<CallCase> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// Row triggers see and change every row of an array call, as they do a
// single INSERT's; AFTER triggers see the row as BEFORE triggers left it.
TEST_F(SimTest, ArrayInsertFiresRowTriggersForEachRow)
{
    auto s = scott();
    exec(*s, "CREATE TABLE tr (id NUMBER PRIMARY KEY, v VARCHAR2(10))");
    exec(*s, "CREATE TABLE tr_log (id NUMBER, v VARCHAR2(10))");
    exec(*s, "CREATE TRIGGER tr_bi BEFORE INSERT ON tr FOR EACH ROW BEGIN :NEW.v := UPPER(:NEW.v); END;");
    exec(*s, "CREATE TRIGGER tr_ai AFTER INSERT ON tr FOR EACH ROW "
             "BEGIN INSERT INTO tr_log VALUES (:NEW.id, :NEW.v); END;");
    const std::vector<std::pair<int64_t, std::string>> rows{{1, "a"}, {2, "bb"}, {3, "ccc"}};
    auto st = s->prepare("INSERT INTO tr (id, v) VALUES (:1, :2)");
    vnsim::ArrayProgress progress;
    s->beginArray();
    st->executeArray(0, uint32_t(rows.size()), [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
        cells.resize(2);
        cells[0].kind = vnsim::BindCell::Kind::Integer;
        cells[0].integer = rows[it].first;
        cells[1].kind = vnsim::BindCell::Kind::Text;
        cells[1].text = rows[it].second.data();
        cells[1].size = rows[it].second.size();
    }, progress);
    s->endArray();
    EXPECT_EQ(progress.done, 3u);
    EXPECT_EQ(query(*s, "SELECT id, v FROM tr ORDER BY id"), (Rows{{"1", "A"}, {"2", "BB"}, {"3", "CCC"}}));
    EXPECT_EQ(query(*s, "SELECT id, v FROM tr_log ORDER BY id"), (Rows{{"1", "A"}, {"2", "BB"}, {"3", "CCC"}}));
    // The AFTER trigger sees what the BEFORE trigger made of the row, for a
    // single row too.
    exec(*s, "INSERT INTO tr VALUES (4, 'd')");
    EXPECT_EQ(query(*s, "SELECT v FROM tr_log WHERE id = 4"), (Rows{{"D"}}));
}

} // namespace

namespace {

// Calls long enough for the rows to go in several to a statement: a row
// that fails inside such a statement must still end the call exactly
// there, with every row before it kept and none after it.
struct RunCase {
    const char *name;
    int rows;
    int bad;          // the row that differs, -1 for none
    Cell badCell;     // its V value (or N, for the NUMBER(5,2) case)
    int code;         // the call's error, 0 for none
    const char *badM; // the bad row's M as stored, when the call succeeds
};
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class ArrayRunTest : public SimTest, public ::testing::WithParamInterface<RunCase> {
protected:
    std::string profile() const override { return "11.1.0.7"; } // virtual columns
};

TEST_P(ArrayRunTest, EndsAtTheFailingRowWithTheRowsBeforeItKept)
{
    const RunCase &c = GetParam();
    auto s = scott();
    exec(*s, "CREATE TABLE r (id NUMBER PRIMARY KEY, v VARCHAR2(5) CHECK (v <> 'bad'), m NUMBER(5,2), "
             "d VARCHAR2(8) DEFAULT 'dflt', twice AS (id * 2))");
    exec(*s, "INSERT INTO r (id, v) VALUES (5, 'old')");
    s->commit();
    std::vector<std::string> texts;
    for (int i = 0; i < c.rows; ++i)
        texts.push_back("v" + std::to_string(i));
    auto st = s->prepare("INSERT INTO r (id, v, m) VALUES (:1, :2, :3)");
    vnsim::ArrayProgress progress;
    std::vector<int> asked(size_t(c.rows), 0);
    int code = 0;
    // Each iteration tried is an execution, the failing one included, and
    // none of those read ahead but never tried.
    auto watcher = dba();
    const std::string sid = std::to_string(s->sid());
    const std::string executions = "SELECT s.value FROM v$sesstat s, v$statname n WHERE s.statistic# = "
                                   "n.statistic# AND n.name = 'execute count' AND s.sid = " + sid;
    const int64_t executedBefore = std::stoll(query(*watcher, executions)[0][0]);
    s->beginArray();
    try {
        st->executeArray(0, uint32_t(c.rows), [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
            ++asked[it];
            cells.resize(3);
            const bool bad = int(it) == c.bad;
            // The bad row's key is the committed row's when its V is fine.
            cells[0].kind = Kind::Integer;
            cells[0].integer = bad && c.badCell.kind == Kind::Null ? 5 : 100 + int64_t(it);
            cells[1].kind = Kind::Text;
            const std::string &v = bad && c.badCell.kind == Kind::Text ? c.badCell.text : texts[it];
            cells[1].text = v.data();
            cells[1].size = v.size();
            cells[2].kind = bad && c.badCell.kind == Kind::Value ? Kind::Value : Kind::Integer;
            cells[2].integer = int64_t(it % 100);
            if (cells[2].kind == Kind::Value)
                cells[2].value = num(c.badCell.text);
        }, progress);
    } catch (const vnsim::OraError &e) {
        code = e.code;
    }
    s->endArray();
    const int done = c.code ? c.bad : c.rows;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(std::stoll(query(*watcher, executions)[0][0]) - executedBefore, done + (c.code ? 1 : 0));
    EXPECT_EQ(progress.done, uint32_t(done));
    EXPECT_EQ(progress.rows, uint64_t(done));
    for (int i = 0; i < c.rows; ++i)
        EXPECT_LE(asked[size_t(i)], 1) << "row " << i << " read twice";
    for (int i = 0; i <= std::min(done, c.rows - 1); ++i)
        EXPECT_EQ(asked[size_t(i)], 1) << "row " << i << " never read";
    // Every kept row holds its own values, the default and the virtual
    // column's; nothing past the failing row is there.
    int64_t ids = 0;
    for (int i = 0; i < done; ++i)
        ids += 100 + i;
    EXPECT_EQ(query(*s, "SELECT sum(id) FROM r WHERE id >= 100"), (Rows{{done ? std::to_string(ids) : N}}));
    EXPECT_EQ(query(*s, "SELECT count(*) FROM r WHERE id >= 100"), (Rows{{std::to_string(done)}}));
    EXPECT_EQ(query(*s, "SELECT count(*) FROM r WHERE id >= 100 AND twice = id * 2 AND d = 'dflt' AND "
                        "v = 'v' || (id - 100)"),
              (Rows{{std::to_string(done)}}));
    EXPECT_EQ(query(*s, "SELECT max(id) FROM r"), (Rows{{done ? std::to_string(99 + done) : "5"}}));
    if (c.badM)
        EXPECT_EQ(query(*s, "SELECT m FROM r WHERE id = " + std::to_string(100 + c.bad)), (Rows{{c.badM}}));
    // Another session sees the rows once they are committed, all of them.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT count(*) FROM r"), (Rows{{"1"}}));
    s->commit();
    EXPECT_EQ(query(*other, "SELECT count(*) FROM r"), (Rows{{std::to_string(done + 1)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ArrayRunTest,
    ::testing::Values(
        RunCase{"AllRowsGoIn", 237, -1, null(), 0, nullptr},
        // Failures SQLite meets inside a statement of several rows.
        RunCase{"DuplicateKeyMidRun", 160, 73, null(), 1, nullptr},
        // The first row goes alone and prepares the statements; runs of 50
        // follow (1-50, 51-100, 101-150), then single rows again.
        RunCase{"CheckFailsOnARunsFirstRow", 160, 101, text("bad"), 2290, nullptr},
        RunCase{"CheckFailsOnARunsLastRow", 160, 100, text("bad"), 2290, nullptr},
        RunCase{"CheckFailsInTheRowsAfterTheLastRun", 160, 155, text("bad"), 2290, nullptr},
        // A value that needs converting makes its run go row by row.
        RunCase{"TextTooLongMidRun", 160, 61, text("toolong"), 12899, nullptr},
        RunCase{"NumberRoundedMidRun", 160, 80, number("1.005"), 0, "1.01"}),
    [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.name); });

} // namespace
