// What a statement of many rows keeps in memory, counted by the program's
// own allocations (operator new is replaced here for the whole test
// program: each allocation and release is counted, with the highest sum):
// the rows it locks and records cost a few bytes each, its records wait for
// the file outside memory and a rollback reads them back as it goes, so
// that four times the rows need hardly more. The rows stay right meanwhile: another process reads them as they
// were until the commit, a rollback to a savepoint and a rollback restore
// them, and a third session reads what was committed.
#include "session_peer.h"
#include "sim_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {
std::atomic<int64_t> heapNow{0}, heapPeak{0};

void counted(void *p)
{
    if (!p)
        return;
    const int64_t now = heapNow.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void *operator new(size_t n)
{
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    counted(p);
    return p;
}
void *operator new[](size_t n)
{
    return operator new(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    void *p = std::malloc(n ? n : 1);
    counted(p);
    return p;
}
void *operator new[](size_t n, const std::nothrow_t &t) noexcept
{
    return operator new(n, t);
}
void operator delete(void *p) noexcept
{
    if (p)
        heapNow.fetch_sub(int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    operator delete(p);
}
void operator delete(void *p, size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void *p, size_t) noexcept
{
    operator delete(p);
}

using namespace vnsimtest;

namespace {

// The program's allocations while `work` runs: at their highest, and held
// when it returns, beyond what was held before.
struct HeapUse {
    int64_t peak = 0, held = 0;
};
template <class Work> HeapUse heapUseOf(Work &&work)
{
    const int64_t before = heapNow.load();
    heapPeak.store(before);
    work();
    return {heapPeak.load() - before, heapNow.load() - before};
}

class StatementMemoryTest : public TwoProcessTest {
protected:
    void fill(int rows)
    {
        exec(*a_, "CREATE TABLE many (id NUMBER PRIMARY KEY, n NUMBER, s VARCHAR2(30))");
        exec(*a_, "INSERT INTO many SELECT LEVEL, LEVEL, 'row ' || LEVEL FROM dual CONNECT BY LEVEL <= " +
                      std::to_string(rows));
        a_->commit();
    }
    std::string sumOf(int64_t rows, int64_t plus) { return std::to_string(rows * (rows + 1) / 2 + rows * plus); }
};

TEST_F(StatementMemoryTest, UpdateOfManyRowsKeepsAFewBytesARow)
{
    const int rows = 100000, quarter = rows / 4;
    fill(rows);
    Peer peer(dir_, alias_);
    const HeapUse few = heapUseOf([&] { exec(*a_, "UPDATE many SET n = n + 1 WHERE id <= " + std::to_string(quarter)); });
    // Its rows go back as their records are read, without a list of them.
    const HeapUse back = heapUseOf([&] { a_->rollback(); });
    EXPECT_LT(back.peak, 16 * quarter) << back.peak << " bytes at most for the rollback of " << quarter << " rows";
    const HeapUse all = heapUseOf([&] { EXPECT_EQ(exec(*a_, "UPDATE many SET n = n + 1"), uint64_t(rows)); });
    // Three quarters more rows, a few bytes more each, at the highest and
    // while the transaction holds them.
    const int64_t more = rows - quarter;
    EXPECT_LT(all.peak - few.peak, 16 * more) << few.peak << " bytes at most for " << quarter << " rows, "
                                              << all.peak << " for " << rows;
    EXPECT_LT(all.held - few.held, 16 * more) << few.held << " bytes held for " << quarter << " rows, " << all.held
                                              << " for " << rows;
    // The other process reads the rows as they were, from their records.
    EXPECT_EQ(peer.ask("query SELECT SUM(n), COUNT(*) FROM many"), sumOf(rows, 0) + "," + std::to_string(rows) + ";");
    a_->commit();
    EXPECT_EQ(peer.ask("query SELECT SUM(n) FROM many"), sumOf(rows, 1) + ";");
    auto third = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*third, "SELECT SUM(n), MIN(n), MAX(n) FROM many"),
              (Rows{{sumOf(rows, 1), "2", std::to_string(rows + 1)}}));
    third->end();
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
}

// The records of a statement of many rows are whole: a rollback to a
// savepoint before it and a rollback restore every row, a delete's rows
// come back, and a row the other process waits for is free once they do.
TEST_F(StatementMemoryTest, RollbackRestoresEveryRowOfAStatementOfManyRows)
{
    const int rows = 20000;
    fill(rows);
    Peer peer(dir_, alias_);
    exec(*a_, "UPDATE many SET s = 'first' WHERE id = 1");
    exec(*a_, "SAVEPOINT before_many");
    EXPECT_EQ(exec(*a_, "UPDATE many SET n = -n, s = 'changed'"), uint64_t(rows));
    EXPECT_EQ(exec(*a_, "DELETE FROM many WHERE MOD(id, 3) = 0"), uint64_t(rows / 3));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM many"), (Rows{{std::to_string(rows - rows / 3)}}));
    EXPECT_EQ(peer.ask("query SELECT SUM(n), COUNT(*) FROM many WHERE s LIKE 'row%'"),
              sumOf(rows, 0) + "," + std::to_string(rows) + ";");
    exec(*a_, "ROLLBACK TO SAVEPOINT before_many");
    EXPECT_EQ(query(*a_, "SELECT SUM(n), COUNT(*), COUNT(CASE WHEN s = 'first' THEN 1 END) FROM many"),
              (Rows{{sumOf(rows, 0), std::to_string(rows), "1"}}));
    // The rows the statements locked after the savepoint are free again.
    EXPECT_EQ(peer.ask("exec UPDATE many SET n = n WHERE id = 2"), "ok 1");
    ASSERT_EQ(peer.ask("rollback"), "ok");
    EXPECT_EQ(exec(*a_, "DELETE FROM many WHERE id > 10"), uint64_t(rows - 10));
    a_->rollback();
    auto third = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*third, "SELECT SUM(n), COUNT(*), COUNT(CASE WHEN s LIKE 'row%' THEN 1 END) FROM many"),
              (Rows{{sumOf(rows, 0), std::to_string(rows), std::to_string(rows)}}));
    third->end();
}

// A statement of many rows whose trigger inserts a row and then changes it,
// row after row, past what the statement keeps in memory: its records
// keep their order, so the rollback takes each change back before the
// insert under it, and no row it inserted is left. Another process never
// sees the inserted rows.
TEST_F(StatementMemoryTest, RollbackTakesBackRowsAStatementOfManyRowsInsertedAndChanged)
{
    const int rows = 3000; // three changes a row: past the first thousands
    fill(rows);
    exec(*a_, "CREATE TABLE side (id NUMBER PRIMARY KEY, k NUMBER)");
    exec(*a_, "CREATE TRIGGER many_side AFTER UPDATE ON many FOR EACH ROW BEGIN INSERT INTO side VALUES (:new.id, 0); "
              "UPDATE side SET k = 1 WHERE id = :new.id; END;");
    Peer peer(dir_, alias_);
    EXPECT_EQ(exec(*a_, "UPDATE many SET n = n + 1"), uint64_t(rows));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*), SUM(k) FROM side"), (Rows{{std::to_string(rows), std::to_string(rows)}}));
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM side"), "0;");
    EXPECT_EQ(peer.ask("query SELECT SUM(n) FROM many"), sumOf(rows, 0) + ";");
    a_->rollback();
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM side"), "0;");
    auto third = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*third, "SELECT (SELECT COUNT(*) FROM side), SUM(n) FROM many"),
              (Rows{{"0", sumOf(rows, 0)}}));
    third->end();
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
}

} // namespace
