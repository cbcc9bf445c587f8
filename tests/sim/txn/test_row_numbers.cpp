// The numbers of a table's rows among many tables: a table written late is
// brought to the front of SQLite's list of high-water marks as its rows go
// in, by single INSERTs and by an array call alike, and no number is ever
// given twice, the highest one deleted neither.
#include "sim_fixture.h"

#include "engine/instance/instance.h"

#include <functional>

using namespace vnsimtest;

namespace {

class RowNumbersTest : public SimTest {
protected:
    std::string file() const { return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file(); }
};

void arrayInsert(vnsim::Session &s, const std::string &table, const std::vector<int64_t> &values)
{
    auto st = s.prepare("INSERT INTO " + table + " (n) VALUES (:1)");
    vnsim::ArrayProgress progress;
    s.beginArray();
    st->executeArray(0, uint32_t(values.size()),
                     [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
                         cells.resize(1);
                         cells[0].kind = vnsim::BindCell::Kind::Integer;
                         cells[0].integer = values[it];
                     },
                     progress);
    s.endArray();
    EXPECT_EQ(progress.done, values.size());
}

TEST_F(RowNumbersTest, ATableWrittenLateComesFirstAndNumbersAreNeverGivenTwice)
{
    auto s = scott();
    // Tables written before: each has its mark in the list ahead of the new ones.
    for (int i = 1; i <= 20; ++i) {
        exec(*s, "CREATE TABLE t" + std::to_string(i) + " (n NUMBER)");
        exec(*s, "INSERT INTO t" + std::to_string(i) + " VALUES (1)");
    }
    s->commit();
    struct Case {
        const char *what, *table;
        std::function<void(const std::vector<int64_t> &)> insert;
    };
    const Case cases[] = {
        {"single inserts", "LATE_ONE",
         [&](const std::vector<int64_t> &values) {
             for (int64_t v : values)
                 exec(*s, "INSERT INTO late_one (n) VALUES (" + std::to_string(v) + ")");
         }},
        {"an array call", "LATE_ARRAY", [&](const std::vector<int64_t> &values) { arrayInsert(*s, "late_array", values); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string store = std::string("SCOTT.") + c.table;
        exec(*s, std::string("CREATE TABLE ") + c.table + " (n NUMBER)");
        c.insert({1, 2, 3});
        s->commit();
        EXPECT_EQ(rawRows(file(), "SELECT name FROM sqlite_sequence ORDER BY rowid LIMIT 1"), (Rows{{store}}));
        // The highest number deleted is not given again.
        exec(*s, std::string("DELETE FROM ") + c.table + " WHERE n = 3");
        s->commit();
        c.insert({4});
        s->commit();
        EXPECT_EQ(rawRows(file(), "SELECT \"vn$rid\" FROM \"" + store + "\" ORDER BY 1"), (Rows{{"1"}, {"2"}, {"4"}}));
        EXPECT_EQ(query(*s, std::string("SELECT n FROM ") + c.table + " ORDER BY ROWID"), (Rows{{"1"}, {"2"}, {"4"}}));
        EXPECT_EQ(rawRows(file(), "SELECT seq FROM sqlite_sequence WHERE name = '" + store + "'"), (Rows{{"4"}}));
    }
    // The tables brought forward before keep their marks.
    EXPECT_EQ(rawRows(file(), "SELECT count(*) FROM sqlite_sequence WHERE name LIKE 'SCOTT.T%' AND seq = 1"),
              (Rows{{"20"}}));
}

} // namespace
