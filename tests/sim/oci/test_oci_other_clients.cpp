// What one client does, another client in a process of its own reads back
// as the server holds it: numbers made by a hierarchical walk, rows written
// through BEFORE INSERT row triggers.
#include "ocipeer.h"

using namespace ocitest;

namespace {

class OciOtherClients : public TwoClientTest {};

// LEVEL is a number like any other: NOT IN over a walk deletes the rows it
// does not give, a table made from a walk finds its rows by value, and a
// row typed by hand sorts among them.
TEST_F(OciOtherClients, NumbersOfAWalkAreNumbersForEveryClient)
{
    c_.ok("CREATE TABLE nin (x NUMBER)");
    c_.ok("INSERT INTO nin SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 6");
    c_.commit();
    auto other = peer();
    EXPECT_EQ(other->ask("exec DELETE FROM nin WHERE x NOT IN (SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 3)"),
              "ok 3");
    EXPECT_EQ(other->ask("exec UPDATE nin SET x = x + 10 WHERE x IN (SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 2)"),
              "ok 2");
    EXPECT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(peer()->ask("query SELECT x FROM nin ORDER BY x"), "3;11;12");

    EXPECT_EQ(other->ask("exec CREATE TABLE lv5 AS SELECT LEVEL id FROM DUAL CONNECT BY LEVEL <= 5"), "ok 0");
    EXPECT_EQ(c_.scalar("SELECT COUNT(*) FROM lv5 WHERE id = 3"), 1);
    EXPECT_EQ(c_.scalar("SELECT COUNT(*) FROM lv5 WHERE id > 0"), 5);
    c_.ok("INSERT INTO lv5 VALUES (3)");
    c_.commit();
    EXPECT_EQ(other->ask("query SELECT id FROM lv5 ORDER BY id"), "1;2;3;3;4;5");
    EXPECT_EQ(other->ask("exec DELETE FROM lv5 WHERE id = 3"), "ok 2");
    EXPECT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(c_.scalar("SELECT COUNT(*) FROM lv5"), 4);
}

// Values another client stored are the server's answers whole: national
// text to 2000 characters, a power at the bottom of NUMBER's range, the
// sign of a negative value that TO_CHAR rounds to zero.
TEST_F(OciOtherClients, StoredAnswersOfFunctionsAreWhole)
{
    c_.ok("CREATE TABLE answers (n NVARCHAR2(2000), p NUMBER, t VARCHAR2(10))");
    auto other = peer();
    EXPECT_EQ(other->ask("exec INSERT INTO answers VALUES (RPAD(N'漢', 2000, N'字'), POWER(10, -126), "
                         "TO_CHAR(-0.04, '9.9'))"),
              "ok 1");
    EXPECT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(c_.text("SELECT LENGTH(n) || ' ' || SUBSTR(n, 1999) || ' ' || p || ' [' || t || ']' FROM answers"),
              "2000 字字 1E-126 [ -.0]");
}

// A table swapped by another client (dropped, its copy renamed into its
// place, as a table's re-creation ends): a statement the client parsed
// before runs against the table as it now is, or finds it gone (ORA-00942).
TEST_F(OciOtherClients, StatementParsedBeforeAnotherClientsSwapSeesTheSwap)
{
    c_.ok("CREATE TABLE t (id NUMBER, v VARCHAR2(10))");
    auto other = peer();
    EXPECT_EQ(other->ask("keep INSERT INTO t (id) VALUES (1)"), "ok 1");
    EXPECT_EQ(other->ask("commit"), "ok");
    c_.ok("CREATE TABLE t_new (id NUMBER, v VARCHAR2(10) DEFAULT 'new')");
    c_.ok("INSERT INTO t_new SELECT id, 'old' FROM t");
    c_.ok("DROP TABLE t PURGE");
    EXPECT_EQ(other->ask("again"), "ORA-00942");
    c_.ok("ALTER TABLE t_new RENAME TO t");
    EXPECT_EQ(other->ask("again"), "ok 1");
    EXPECT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(peer()->ask("query SELECT id, v FROM t ORDER BY v"), "1,new;1,old");
}

// V$SESS_IO has a row for every session of the instance, whichever process
// it runs in, with that session's own reads.
TEST_F(OciOtherClients, SessionIoListsEverySession)
{
    sys(std::string("GRANT SELECT ANY DICTIONARY TO ") + kUser);
    c_.ok("CREATE TABLE io (x NUMBER)");
    c_.ok("INSERT INTO io SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 50");
    c_.commit();
    auto reader = peer(), watcher = peer();
    EXPECT_EQ(reader->ask("query SELECT COUNT(*) FROM io"), "50");
    const std::string readerSid = reader->ask("query SELECT sid FROM V$MYSTAT WHERE ROWNUM = 1");
    EXPECT_EQ(watcher->ask("query SELECT COUNT(*) FROM V$SESS_IO"), "3");
    EXPECT_EQ(watcher->ask("query SELECT sid FROM V$SESS_IO ORDER BY sid"),
              watcher->ask("query SELECT sid FROM V$SESSION WHERE type = 'USER' ORDER BY sid"));
    EXPECT_EQ(watcher->ask("query SELECT COUNT(*) FROM V$SESS_IO WHERE sid = " + readerSid +
                           " AND consistent_gets > 0"),
              "1");
}

// A BEFORE INSERT row trigger runs before its row is there: its count of the
// table leaves the row out; an AFTER one of an INSERT of one row sees it.
TEST_F(OciOtherClients, BeforeInsertRowTriggerDoesNotSeeItsRow)
{
    c_.ok("CREATE TABLE tc (id NUMBER, n NUMBER, m NUMBER)");
    c_.ok("CREATE TABLE seen (id NUMBER, m NUMBER)");
    c_.ok("CREATE TRIGGER tcb BEFORE INSERT ON tc FOR EACH ROW BEGIN SELECT COUNT(*) INTO :NEW.n FROM tc; END;");
    c_.ok("CREATE TRIGGER tca AFTER INSERT ON tc FOR EACH ROW BEGIN INSERT INTO seen SELECT :NEW.id, COUNT(*) FROM tc; "
          "END;");
    auto other = peer();
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(other->ask("exec INSERT INTO tc (id) VALUES (" + std::to_string(id) + ")"), "ok 1");
    EXPECT_EQ(other->ask("commit"), "ok");
    auto reader = peer();
    EXPECT_EQ(reader->ask("query SELECT id, n FROM tc ORDER BY id"), "1,0;2,1;3,2");
    EXPECT_EQ(reader->ask("query SELECT id, m FROM seen ORDER BY id"), "1,1;2,2;3,3");
    // Rows from a query make the table mutating for both, as before.
    EXPECT_EQ(other->ask("exec INSERT INTO tc (id) SELECT 9 FROM DUAL"), "ORA-04091");
}

} // namespace
