// The SQL statements of PL/SQL (SELECT INTO, DML, cursors) are translated
// once and run again: round a loop, from run to run of a block, from call
// to call of a unit; translated again once DDL changed what they name; and
// kept apart for each owner whose names and rights they resolve by.
#include "block_binds.h"
#include "code_fixture.h"

#include "engine/txn/session.h"

using namespace vnsimtest;

namespace {

class StatementReuseTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE one_row (id NUMBER PRIMARY KEY, val NUMBER)");
        exec(*s_, "INSERT INTO one_row VALUES (1, 7)");
        s_->commit();
    }
    // The statements translated while `work` ran.
    template <class Work> uint64_t translations(Work &&work)
    {
        const uint64_t before = vnsim::statementTranslations.load();
        work();
        return vnsim::statementTranslations.load() - before;
    }
};

TEST_F(StatementReuseTest, ALoopsStatementsAreTranslatedOnceAndAgainAfterDdl)
{
    const char *block = "DECLARE v NUMBER; s NUMBER := 0; BEGIN FOR i IN 1..50 LOOP "
                        "SELECT val INTO v FROM one_row WHERE id = 1; UPDATE one_row SET val = val + 0 WHERE id = 1; "
                        "s := s + v; END LOOP; FOR r IN (SELECT val FROM one_row) LOOP s := s + r.val; END LOOP; "
                        ":r := s; END;";
    std::vector<std::string> answer;
    // The query, the update and the cursor's query: once each.
    EXPECT_EQ(translations([&] { answer = blockBinds(*s_, block, {vnsim::Value()}); }), 3u);
    EXPECT_EQ(answer, std::vector<std::string>{"357"});
    // The block run again, prepared anew: its statements are still good.
    EXPECT_EQ(translations([&] { answer = blockBinds(*s_, block, {vnsim::Value()}); }), 0u);
    EXPECT_EQ(answer, std::vector<std::string>{"357"});
    // DDL on the table they name: each is translated again, once, and
    // reads the table as it is now.
    exec(*s_, "ALTER TABLE one_row ADD (note VARCHAR2(10))");
    exec(*s_, "UPDATE one_row SET val = 3");
    s_->commit();
    EXPECT_EQ(translations([&] { answer = blockBinds(*s_, block, {vnsim::Value()}); }), 3u);
    EXPECT_EQ(answer, std::vector<std::string>{"153"});
}

// A statement that binds a collection's elements or a record's fields has
// the same text at every iteration: FORALL and a loop's DML over them are
// translated once.
TEST_F(StatementReuseTest, StatementsOverElementsAreTranslatedOnce)
{
    exec(*s_, "CREATE TABLE many (id NUMBER, val NUMBER)");
    const char *block = "DECLARE TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; a t; r one_row%ROWTYPE; BEGIN "
                        "FOR i IN 1..40 LOOP a(i) := i * 10; END LOOP; "
                        "FORALL i IN 1..40 INSERT INTO many VALUES (i, a(i)); "
                        "FOR i IN 1..40 LOOP r.id := i; r.val := a(i); UPDATE many SET val = r.val + 1 WHERE id = r.id; "
                        "END LOOP; SELECT SUM(val) INTO :r FROM many; END;";
    std::vector<std::string> answer;
    // The %ROWTYPE's table described, the INSERT, the UPDATE and the
    // query: once each, however many elements they bind.
    EXPECT_EQ(translations([&] { answer = blockBinds(*s_, block, {vnsim::Value()}); }), 4u);
    EXPECT_EQ(answer, std::vector<std::string>{"8240"});
    exec(*s_, "DELETE FROM many");
    EXPECT_EQ(translations([&] { answer = blockBinds(*s_, block, {vnsim::Value()}); }), 0u);
    EXPECT_EQ(answer, std::vector<std::string>{"8240"});
}

// Units of two owners run the same text, each over its owner's table: the
// statement kept for one is never the other's.
TEST_F(StatementReuseTest, TheSameTextOfTwoOwnersReadsEachOwnersTable)
{
    auto blake = userWith("blake", "CREATE SESSION, CREATE TABLE, CREATE PROCEDURE, UNLIMITED TABLESPACE");
    exec(*blake, "CREATE TABLE one_row (id NUMBER PRIMARY KEY, val NUMBER)");
    exec(*blake, "INSERT INTO one_row VALUES (1, 42)");
    blake->commit();
    const std::string body = " RETURN NUMBER IS v NUMBER; BEGIN SELECT val INTO v FROM one_row WHERE id = 1; "
                             "RETURN v; END;";
    exec(*s_, "CREATE FUNCTION own_val" + body);
    exec(*blake, "CREATE FUNCTION own_val" + body);
    exec(*blake, "GRANT EXECUTE ON own_val TO scott");
    for (int turn = 0; turn < 2; ++turn)
        EXPECT_EQ(blockBinds(*s_, "BEGIN :a := own_val; :b := blake.own_val; :c := own_val; END;",
                             {vnsim::Value(), vnsim::Value(), vnsim::Value()}),
                  (std::vector<std::string>{"7", "42", "7"}));
}

} // namespace
