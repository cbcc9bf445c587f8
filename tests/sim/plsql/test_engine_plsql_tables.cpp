// Index-by tables in PL/SQL blocks: bound tables read and written by index,
// COUNT/FIRST/LAST/EXISTS/NEXT/PRIOR, DELETE, loops, FORALL, local tables.
#include "sim_fixture.h"

using namespace vnsimtest;
using vnsim::OraError;
using vnsim::Value;

namespace {

class TableBindTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (id NUMBER PRIMARY KEY, name VARCHAR2(10))");
        s_->commit();
    }
    static Value table(const std::vector<std::pair<int64_t, std::string>> &els)
    {
        std::map<int64_t, Value> m;
        for (const auto &[k, v] : els)
            m[k] = v == "<null>" ? Value() : txt(v);
        return Value::table(std::move(m));
    }
    static std::string dump(const Value &v)
    {
        if (v.kind != vnsim::ValueKind::Table)
            return "not a table: " + show(v);
        std::string s;
        for (const auto &[k, e] : v.tableElements())
            s += (s.empty() ? "" : " ") + std::to_string(k) + "=" + show(e);
        return s;
    }
    // Runs a block whose binds are given by name.
    void run(const std::string &block, std::map<std::string, Value *> binds)
    {
        auto st = s_->prepare(block);
        std::vector<Value *> ptrs;
        for (const std::string &n : st->placeholders()) {
            ASSERT_TRUE(binds.count(n)) << n;
            ptrs.push_back(binds[n]);
        }
        st->execute(ptrs);
    }
    int errorOfBlock(const std::string &block, std::map<std::string, Value *> binds)
    {
        try {
            run(block, std::move(binds));
        } catch (const OraError &e) {
            return e.code;
        }
        return 0;
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace

TEST_F(TableBindTest, BoundTableIsReadByIndexCountFirstLastAndLoops)
{
    Value tab = table({{1, "10"}, {2, "20"}, {3, "<null>"}, {4, "40"}});
    Value total, cnt, first, last, nulls;
    run("DECLARE s NUMBER := 0; n NUMBER := 0; BEGIN "
        "FOR i IN :tab.FIRST .. :tab.LAST LOOP "
        "  IF :tab(i) IS NULL THEN n := n + 1; ELSE s := s + :tab(i); END IF; "
        "END LOOP; "
        ":total := s; :cnt := :tab.COUNT; :first := :tab.FIRST; :last := :tab.LAST; :nulls := n; END;",
        {{"TAB", &tab}, {"TOTAL", &total}, {"CNT", &cnt}, {"FIRST", &first}, {"LAST", &last}, {"NULLS", &nulls}});
    EXPECT_EQ(total.text, "70");
    EXPECT_EQ(cnt.text, "4");
    EXPECT_EQ(first.text, "1");
    EXPECT_EQ(last.text, "4");
    EXPECT_EQ(nulls.text, "1");
}

TEST_F(TableBindTest, ElementsAreWrittenBackAndTheTableGrows)
{
    Value tab = table({{1, "a"}, {2, "b"}});
    run("BEGIN :tab(2) := UPPER(:tab(2)) || '!'; :tab(:tab.COUNT + 1) := 'c'; :tab(1) := NULL; END;",
        {{"TAB", &tab}});
    EXPECT_EQ(dump(tab), "1=<null> 2=B! 3=c");
    // An empty table comes in with nothing and goes out with what was set.
    Value empty = Value::table();
    Value cnt, first;
    run("BEGIN :cnt := :e.COUNT; :first := :e.FIRST; FOR i IN 1 .. 3 LOOP :e(i) := i * i; END LOOP; END;",
        {{"E", &empty}, {"CNT", &cnt}, {"FIRST", &first}});
    EXPECT_EQ(cnt.text, "0");
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(dump(empty), "1=1 2=4 3=9");
}

TEST_F(TableBindTest, SparseTablesExistsNextPriorAndDelete)
{
    Value tab = table({{2, "b"}, {5, "e"}, {9, "i"}});
    Value walk, back, has5, has6, after;
    run("DECLARE k NUMBER; w VARCHAR2(100); BEGIN "
        "k := :tab.FIRST; WHILE k IS NOT NULL LOOP w := w || k || :tab(k) || ' '; k := :tab.NEXT(k); END LOOP; "
        ":walk := w; w := NULL; "
        "k := :tab.LAST; WHILE k IS NOT NULL LOOP w := w || k; k := :tab.PRIOR(k); END LOOP; :back := w; "
        "IF :tab.EXISTS(5) THEN :has5 := 'Y'; ELSE :has5 := 'N'; END IF; "
        "IF :tab.EXISTS(6) THEN :has6 := 'Y'; ELSE :has6 := 'N'; END IF; "
        ":tab.DELETE(5); :after := :tab.COUNT; END;",
        {{"TAB", &tab}, {"WALK", &walk}, {"BACK", &back}, {"HAS5", &has5}, {"HAS6", &has6}, {"AFTER", &after}});
    EXPECT_EQ(walk.text, "2b 5e 9i ");
    EXPECT_EQ(back.text, "952");
    EXPECT_EQ(has5.text, "Y");
    EXPECT_EQ(has6.text, "N");
    EXPECT_EQ(after.text, "2");
    EXPECT_EQ(dump(tab), "2=b 9=i");
    run("BEGIN :tab.DELETE(1, 3); END;", {{"TAB", &tab}});
    EXPECT_EQ(dump(tab), "9=i");
    run("BEGIN :tab.DELETE; END;", {{"TAB", &tab}});
    EXPECT_EQ(dump(tab), "");
}

TEST_F(TableBindTest, MissingElementRaisesNoDataFoundAndNullKeyValueError)
{
    Value tab = table({{1, "a"}});
    Value caught;
    EXPECT_EQ(errorOfBlock("BEGIN :tab(1) := :tab(2); END;", {{"TAB", &tab}}), 1403);
    run("BEGIN :tab(1) := :tab(7); EXCEPTION WHEN NO_DATA_FOUND THEN :caught := 'ndf'; END;",
        {{"TAB", &tab}, {"CAUGHT", &caught}});
    EXPECT_EQ(caught.text, "ndf");
    EXPECT_EQ(dump(tab), "1=a");
    EXPECT_EQ(errorOfBlock("DECLARE k NUMBER; BEGIN :tab(k) := 'x'; END;", {{"TAB", &tab}}), 6502);
}

TEST_F(TableBindTest, ForallAndLoopsMoveTablesIntoAndOutOfSql)
{
    Value ids = Value::table({{1, num("1")}, {2, num("2")}, {3, num("3")}});
    Value names = table({{1, "one"}, {2, "two"}, {3, "three"}});
    run("BEGIN FORALL i IN 1 .. :ids.COUNT INSERT INTO t VALUES (:ids(i), :names(i)); END;",
        {{"IDS", &ids}, {"NAMES", &names}});
    EXPECT_EQ(query(*s_, "SELECT id, name FROM t ORDER BY id"),
              (Rows{{"1", "one"}, {"2", "two"}, {"3", "three"}}));
    Value out = Value::table();
    run("DECLARE n NUMBER := 0; BEGIN FOR r IN (SELECT name FROM t ORDER BY id DESC) LOOP "
        "n := n + 1; :out(n) := r.name; END LOOP; END;",
        {{"OUT", &out}});
    EXPECT_EQ(dump(out), "1=three 2=two 3=one");
}

TEST_F(TableBindTest, LocalIndexByTablesAndWholeTableAssignment)
{
    Value in = table({{1, "x"}, {2, "y"}});
    Value out = Value::table(), cnt;
    run("DECLARE TYPE names_t IS TABLE OF VARCHAR2(20) INDEX BY BINARY_INTEGER; a names_t; b names_t; "
        "BEGIN a := :in; a(3) := 'z'; b := a; b(1) := 'changed'; :cnt := a.COUNT; :out := b; "
        ":in(2) := a(1); END;",
        {{"IN", &in}, {"OUT", &out}, {"CNT", &cnt}});
    // Copies are values: changing b left a alone, and a left the bind alone.
    EXPECT_EQ(cnt.text, "3");
    EXPECT_EQ(dump(out), "1=changed 2=y 3=z");
    EXPECT_EQ(dump(in), "1=x 2=x");
    // A nested table (no INDEX BY) is NULL until constructed.
    EXPECT_EQ(errorOfBlock("DECLARE TYPE n_t IS TABLE OF NUMBER; a n_t; BEGIN a(1) := 1; END;", {}), 6531);
    EXPECT_EQ(errorOfBlock("DECLARE TYPE n_t IS TABLE OF NUMBER; a n_t := n_t(); BEGIN a.EXTEND; a(1) := 1; END;", {}),
              0);
}
