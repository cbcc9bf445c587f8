// A user's query wrapped to limit its rows, as the result grid does:
// SELECT * FROM (<query>) WHERE ROWNUM <= n keeps the inner query's column
// names and order, ORDER BY by position included; a select list repeating a
// name runs alone and is ambiguous once wrapped, as on the server.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class RownumWrapTest : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (a NUMBER, b VARCHAR2(10), c DATE)");
        for (const char *row : {"(3, 'x', DATE '2024-01-03')", "(1, 'z', DATE '2024-01-01')",
                                "(2, 'y', DATE '2024-01-02')", "(4, NULL, NULL)"})
            exec(*s_, std::string("INSERT INTO t VALUES ") + row);
    }
    std::vector<std::string> names(const std::string &sql)
    {
        auto st = s_->prepare(sql);
        st->execute({});
        std::vector<std::string> out;
        for (const auto &c : st->describe())
            out.push_back(c.name);
        return out;
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_P(RownumWrapTest, TheInnerQuerysNamesAndOrderSurviveTheWrap)
{
    struct Case {
        const char *inner;
        std::vector<std::string> names;
        Rows rows;
    } cases[] = {
        {"SELECT a, b FROM t ORDER BY 2", {"A", "B"}, {{"3", "x"}, {"2", "y"}}},
        {"SELECT b \"Name\", a * 10 FROM t ORDER BY 2 DESC", {"Name", "A*10"}, {{"<null>", "40"}, {"x", "30"}}},
        {"SELECT t.*, ROWID rid FROM t ORDER BY 1", {"A", "B", "C", "RID"}, {}},
        {"SELECT a FROM t WHERE a > 1 ORDER BY a", {"A"}, {{"2"}, {"3"}}},
        {"SELECT COUNT(*), MAX(b) FROM t", {"COUNT(*)", "MAX(B)"}, {{"4", "z"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        const std::string wrapped = std::string("SELECT * FROM (") + c.inner + ") WHERE ROWNUM <= 2";
        EXPECT_EQ(names(wrapped), c.names);
        EXPECT_EQ(names(wrapped), names(c.inner));
        if (!c.rows.empty())
            EXPECT_EQ(query(*s_, wrapped), c.rows);
        else
            EXPECT_EQ(query(*s_, wrapped).size(), 2u);
    }
    // A repeated name: fine alone, ambiguous as a view's column.
    EXPECT_EQ(names("SELECT a, b, a FROM t ORDER BY 1"), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(query(*s_, "SELECT a, a FROM t WHERE a = 1"), (Rows{{"1", "1"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM (SELECT a, b, a FROM t) WHERE ROWNUM <= 2"), 918);
    // ORDER BY a position beyond the select list.
    EXPECT_EQ(errorOf(*s_, "SELECT a FROM t ORDER BY 2"), 1785);
}

INSTANTIATE_TEST_SUITE_P(Releases, RownumWrapTest, ::testing::Values("8.1.7", "10.2.0.4"), releaseTestName);

} // namespace
