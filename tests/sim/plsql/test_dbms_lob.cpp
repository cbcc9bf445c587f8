// DBMS_LOB from PL/SQL and SQL: each subprogram's effect on the stored LOB,
// read back through SQL, and Oracle's errors (ORA-22920 without the row
// lock, ORA-21560 for a bad amount or offset, ORA-06502 for a NULL locator).
#include "block_binds.h"

#include "engine/txn/session.h"

using namespace vnsimtest;

namespace {

// Every test starts from a fresh session for scott with three committed rows. Row 1 has the
// 5-character CLOB 'hello' and the 2-byte BLOB 0102. Row 2 has empty LOBs. Row 3 has a 5-character
// multibyte CLOB and a NULL BLOB. Each case's ROLLBACK goes back to exactly these values.
class DbmsLobTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE docs (id NUMBER PRIMARY KEY, c CLOB, b BLOB)");
        exec(*s_, "INSERT INTO docs VALUES (1, 'hello', HEXTORAW('0102'))");
        exec(*s_, "INSERT INTO docs VALUES (2, EMPTY_CLOB(), EMPTY_BLOB())");
        exec(*s_, "INSERT INTO docs VALUES (3, 'あいうえお', NULL)");
        // The COMMIT makes these rows older than any test's transaction. Without a row lock they
        // then refuse writes with ORA-22920, while rows a test inserts itself stay writable.
        exec(*s_, "COMMIT");
    }
    // Owned by the fixture and used by every test; other sessions (the one in AppendedPieces,
    // plain, dba) are made locally and read or write the same tables.
    std::unique_ptr<vnsim::Session> s_;
};

// A block that locks row 1's CLOB into l, then runs `body`.
std::string onClob(const std::string &body, const std::string &lock = " FOR UPDATE")
{
    // The body is pasted between the SELECT and END, so it must be whole PL/SQL statements each
    // ending in ';'. Passing "" as lock drops FOR UPDATE, which the "no row lock" case uses to get
    // ORA-22920.
    return "DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 1" + lock + "; " + body + " END;";
}

// Same shape as onClob for row 1's BLOB, always with the lock.
std::string onBlob(const std::string &body)
{
    return "DECLARE l BLOB; BEGIN SELECT b INTO l FROM docs WHERE id = 1 FOR UPDATE; " + body + " END;";
}

// A case whose statement is built: StatementCase's text is kept here.
struct LobCase {
    const char *name;
    std::vector<const char *> setup;
    // Owned here because onClob and onBlob build the text at run time, while StatementCase keeps
    // only a const char *.
    std::string statement;
    // 0 when the statement must succeed, otherwise the Oracle error number it must raise.
    int error;
    // nullptr in the cases that check only the error, with expected left empty.
    const char *check;
    Rows expected;
};

void checkLobCase(vnsim::Session &s, const LobCase &c)
{
    // The c_str pointer stays valid because c outlives this synchronous call.
    checkStatementCase(s, StatementCase{c.name, c.setup, c.statement.c_str(), c.error, c.check, c.expected});
}

// Length and text of row 1's CLOB, the value every CLOB case reads back.
const char *kClob = "SELECT DBMS_LOB.GETLENGTH(c), TO_CHAR(c) FROM docs WHERE id = 1";
// DBMS_LOB.SUBSTR with no amount or offset returns the whole BLOB, shown as hex, so 0102 reads as
// "0102".
const char *kBlob = "SELECT DBMS_LOB.GETLENGTH(b), RAWTOHEX(DBMS_LOB.SUBSTR(b)) FROM docs WHERE id = 1";

TEST_F(DbmsLobTest, ProceduresChangeTheStoredValue)
{
    // Worked cases follow. WRITE(l, 1, 8, '!') on 'hello' fills positions 6 and 7 with blanks, so
    // the length is 8. ERASE with amount 10 from offset 2 blanks only positions 2 to 5 and keeps
    // the length at 5. COPY(d, s, 2, 3, 2) takes 2 characters from offset 2 of row 3 and writes
    // them at offset 3, giving 'heいうo'. BLOB WRITE at offset 4 of 0102 leaves byte 3 as zero.
    const LobCase cases[] = {
        {"writeappend", {}, onClob("DBMS_LOB.WRITEAPPEND(l, 6, ' world');"), 0, kClob,
         {{"11", "hello world"}}},
        {"writeappend part of the buffer", {}, onClob("DBMS_LOB.WRITEAPPEND(l, 2, 'XYZ');"), 0, kClob,
         {{"7", "helloXY"}}},
        {"write over", {}, onClob("DBMS_LOB.WRITE(l, 2, 2, 'EL');"), 0, kClob, {{"5", "hELlo"}}},
        {"write past the end pads with blanks", {}, onClob("DBMS_LOB.WRITE(l, 1, 8, '!');"), 0, kClob,
         {{"8", "hello  !"}}},
        {"erase blanks a range", {}, onClob("DECLARE n NUMBER := 10; BEGIN DBMS_LOB.ERASE(l, n, 2); END;"), 0,
         kClob, {{"5", "h    "}}},
        {"trim", {}, onClob("DBMS_LOB.TRIM(l, 2);"), 0, kClob, {{"2", "he"}}},
        {"trim to nothing leaves an empty LOB", {}, onClob("DBMS_LOB.TRIM(l, 0);"), 0,
         "SELECT DBMS_LOB.GETLENGTH(c), NVL2(c, 'not null', 'null') FROM docs WHERE id = 1", {{"0", "not null"}}},
        {"append another row's LOB", {},
         "DECLARE d CLOB; s CLOB; BEGIN SELECT c INTO d FROM docs WHERE id = 1 FOR UPDATE; "
         "SELECT c INTO s FROM docs WHERE id = 3; DBMS_LOB.APPEND(d, s); END;",
         0, kClob, {{"10", "helloあいうえお"}}},
        {"copy characters at offsets", {},
         "DECLARE d CLOB; s CLOB; BEGIN SELECT c INTO d FROM docs WHERE id = 1 FOR UPDATE; "
         "SELECT c INTO s FROM docs WHERE id = 3; DBMS_LOB.COPY(d, s, 2, 3, 2); END;",
         0, kClob, {{"5", "heいうo"}}},
        {"blob writeappend", {}, onBlob("DBMS_LOB.WRITEAPPEND(l, 2, HEXTORAW('AABB'));"), 0, kBlob,
         {{"4", "0102AABB"}}},
        {"blob write past the end pads with zero bytes", {}, onBlob("DBMS_LOB.WRITE(l, 1, 4, HEXTORAW('FF'));"),
         0, kBlob, {{"4", "010200FF"}}},
        {"blob erase", {}, onBlob("DECLARE n NUMBER := 1; BEGIN DBMS_LOB.ERASE(l, n, 1); END;"), 0, kBlob,
         {{"2", "0002"}}},
        {"owner-qualified package", {}, onClob("SYS.DBMS_LOB.WRITEAPPEND(l, 1, '!');"), 0, kClob,
         {{"6", "hello!"}}},
        {"named notation", {},
         onClob("DBMS_LOB.WRITEAPPEND(buffer => '?', amount => 1, lob_loc => l);"), 0, kClob,
         {{"6", "hello?"}}},
    };
    // Each case runs against the committed 'hello' because the ROLLBACK below undoes the previous
    // case.
    for (const LobCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkLobCase(*s_, c);
        exec(*s_, "ROLLBACK");
    }
}

TEST_F(DbmsLobTest, ErrorsLeaveTheValueAlone)
{
    // Where a check is given it must still read 'hello', so a failing call leaves nothing behind.
    // PL/SQL READ rejects an amount over 32767 with 21560. Reading at offset 6 of a 5-character
    // LOB raises 1403, and TRIM to 6 raises 22926.
    const LobCase cases[] = {
        {"no row lock", {}, onClob("DBMS_LOB.WRITEAPPEND(l, 1, 'x');", ""), 22920, kClob, {{"5", "hello"}}},
        {"amount above the buffer", {}, onClob("DBMS_LOB.WRITEAPPEND(l, 4, 'abc');"), 21560, kClob,
         {{"5", "hello"}}},
        {"amount zero", {}, onClob("DBMS_LOB.WRITE(l, 0, 1, 'abc');"), 21560, kClob, {{"5", "hello"}}},
        {"amount NULL", {}, onClob("DBMS_LOB.WRITE(l, NULL, 1, 'abc');"), 21560, kClob, {{"5", "hello"}}},
        {"offset zero", {}, onClob("DBMS_LOB.WRITE(l, 1, 0, 'a');"), 21560, kClob, {{"5", "hello"}}},
        {"read amount above 32767", {},
         onClob("DECLARE n NUMBER := 32768; v VARCHAR2(10); BEGIN DBMS_LOB.READ(l, n, 1, v); END;"), 21560,
         nullptr, {}},
        {"read past the end", {},
         onClob("DECLARE n NUMBER := 2; v VARCHAR2(10); BEGIN DBMS_LOB.READ(l, n, 6, v); END;"), 1403,
         nullptr, {}},
        {"trim beyond the length", {}, onClob("DBMS_LOB.TRIM(l, 6);"), 22926, kClob, {{"5", "hello"}}},
        {"NULL locator", {}, "DECLARE l CLOB; BEGIN DBMS_LOB.WRITEAPPEND(l, 1, 'x'); END;", 6502, nullptr, {}},
        {"wrong number of arguments", {}, onClob("DBMS_LOB.WRITEAPPEND(l, 1);"), 6550, nullptr, {}},
        {"a number is no LOB", {}, "BEGIN DBMS_LOB.TRIM(42, 1); END;", 6550, nullptr, {}},
        {"append a BLOB to a CLOB", {},
         "DECLARE d CLOB; s BLOB; BEGIN SELECT c, b INTO d, s FROM docs WHERE id = 1 FOR UPDATE; "
         "DBMS_LOB.APPEND(d, s); END;",
         6550, kClob, {{"5", "hello"}}},
        {"unknown subprogram", {}, onClob("DBMS_LOB.NO_SUCH(l);"), 6550, nullptr, {}},
        {"free a stored LOB", {}, onClob("DBMS_LOB.FREETEMPORARY(l);"), 6502, nullptr, {}},
    };
    for (const LobCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkLobCase(*s_, c);
        exec(*s_, "ROLLBACK");
    }
    // The text is checked as well as the code. In WRITE(lob_loc, amount, offset, buffer) the
    // offset of 0 is argument 3, and only the first line of the message is compared.
    std::string message;
    errorOf(*s_, onClob("DBMS_LOB.WRITE(l, 1, 0, 'a');"), &message);
    EXPECT_EQ(message.substr(0, message.find('\n')), "ORA-21560: argument 3 is null, invalid, or out of range");
}

// A row this transaction inserted may be written through its locator without FOR UPDATE; a
// committed row needs the lock.
TEST_F(DbmsLobTest, RowsAnInsertAddedHaveWritableLobsUntilTheTransactionEnds)
{
    // Rows added by one INSERT ... SELECT, and one by a single INSERT of
    // its own between them in number.
    exec(*s_, "INSERT INTO docs (id, c) SELECT 100 + LEVEL, 'row' FROM DUAL CONNECT BY LEVEL <= 50");
    exec(*s_, "INSERT INTO docs (id, c) VALUES (99, 'one')");
    // No FOR UPDATE here, so the result depends only on whether the row is one this transaction
    // inserted.
    auto append = [&](int id) {
        return errorOf(*s_, "DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = " + std::to_string(id) +
                                "; DBMS_LOB.WRITEAPPEND(l, 1, '+'); END;");
    };
    const struct {
        int id;
        int error;
    } cases[] = {{101, 0}, {125, 0}, {150, 0}, {99, 0}, {1, 22920}, {3, 22920}};
    for (const auto &c : cases)
        EXPECT_EQ(append(c.id), c.error) << c.id;
    // Row 126 was never appended to, so it shows that only the rows written to changed.
    EXPECT_EQ(query(*s_, "SELECT id, TO_CHAR(c) FROM docs WHERE id IN (1, 99, 101, 125, 126, 150) ORDER BY id"),
              (Rows{{"1", "hello"}, {"99", "one+"}, {"101", "row+"}, {"125", "row+"}, {"126", "row"},
                    {"150", "row+"}}));
    // After the commit the same rows behave like rows 1 and 3 and need the row lock.
    exec(*s_, "COMMIT");
    // Committed, the rows are no longer this transaction's.
    EXPECT_EQ(append(125), 22920);
    EXPECT_EQ(append(99), 22920);
}

// READ's amount is IN OUT. From offset 2 of the 5-character row 3, an amount of 10 can read only 4
// characters, and 4 comes back in :amt.
TEST_F(DbmsLobTest, ReadReturnsTheAmountReadAndTheBuffer)
{
    vnsim::Value amount = num("10"), buffer;
    auto st = s_->prepare("DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 3; "
                          "DBMS_LOB.READ(l, :amt, 2, :buf); END;");
    st->execute({&amount, &buffer});
    EXPECT_EQ(show(amount), "4");
    EXPECT_EQ(show(buffer), "いうえお");
    // One byte from offset 2 of the BLOB 0102 comes back as a Raw value holding the single byte
    // 0x02. The string's length is given explicitly.
    vnsim::Value bytes = num("1"), raw;
    auto b = s_->prepare("DECLARE l BLOB; BEGIN SELECT b INTO l FROM docs WHERE id = 1; "
                         "DBMS_LOB.READ(l, :amt, 2, :buf); END;");
    b->execute({&bytes, &raw});
    EXPECT_EQ(raw.kind, vnsim::ValueKind::Raw);
    EXPECT_EQ(raw.text, std::string("\x02", 1));
}

// Pieces appended one after another are the LOB wherever it is read: by
// the locator in the block, by SQL from the table, after other writes, and
// back to a savepoint or a rollback they are gone as any change is.
TEST_F(DbmsLobTest, AppendedPiecesAreTheLobWhereverItIsRead)
{
    // The block writes what it observed into seen, because those in-block values are otherwise
    // invisible to the test.
    exec(*s_, "CREATE TABLE seen (k VARCHAR2(10), v VARCHAR2(40))");
    // In the first case, after 'abc' the locator has length 8 and SUBSTR(l, 4, 5) is 'oabc', so
    // 'locator' holds "8oabc". In the second case 'helloab' becomes 'HElloab!', is trimmed back to
    // 7, then gains '?'. The inner handler swallows only the failing 4-for-'xyz' call, so 'def'
    // stays. An unhandled error undoes the whole block, 'abc' included.
    const LobCase cases[] = {
        {"read by the locator and from the table", {},
         onClob("DECLARE n NUMBER; t VARCHAR2(40); BEGIN DBMS_LOB.WRITEAPPEND(l, 3, 'abc'); "
                "n := DBMS_LOB.GETLENGTH(l); t := DBMS_LOB.SUBSTR(l, 4, 5); INSERT INTO seen VALUES ('locator', n || t); "
                "DBMS_LOB.WRITEAPPEND(l, 3, 'def'); "
                "SELECT DBMS_LOB.GETLENGTH(c) || TO_CHAR(c) INTO t FROM docs WHERE id = 1; "
                "INSERT INTO seen VALUES ('table', t); END;"),
         0, "SELECT k, v FROM seen ORDER BY k", {{"locator", "8oabc"}, {"table", "11helloabcdef"}}},
        {"then written over and appended to", {},
         onClob("DBMS_LOB.WRITEAPPEND(l, 2, 'ab'); DBMS_LOB.WRITE(l, 2, 1, 'HE'); DBMS_LOB.WRITEAPPEND(l, 1, '!'); "
                "DBMS_LOB.TRIM(l, 7); DBMS_LOB.WRITEAPPEND(l, 1, '?');"),
         0, kClob, {{"8", "HElloab?"}}},
        {"back to a savepoint between pieces", {},
         onClob("DBMS_LOB.WRITEAPPEND(l, 3, 'abc'); SAVEPOINT sp; DBMS_LOB.WRITEAPPEND(l, 3, 'def'); "
                "ROLLBACK TO sp; DBMS_LOB.WRITEAPPEND(l, 1, 'X');"),
         0, kClob, {{"9", "helloabcX"}}},
        {"a block that fails keeps the pieces of the blocks before", {"BEGIN NULL; END;"},
         onClob("DBMS_LOB.WRITEAPPEND(l, 3, 'abc'); "
                "BEGIN DBMS_LOB.WRITEAPPEND(l, 3, 'def'); DBMS_LOB.WRITEAPPEND(l, 4, 'xyz'); "
                "EXCEPTION WHEN OTHERS THEN NULL; END; DBMS_LOB.WRITEAPPEND(l, 1, '.');"),
         0, kClob, {{"12", "helloabcdef."}}},
        {"a failing block leaves none of its pieces", {},
         onClob("DBMS_LOB.WRITEAPPEND(l, 3, 'abc'); DBMS_LOB.WRITEAPPEND(l, 4, 'xyz');"), 21560, kClob,
         {{"5", "hello"}}},
        {"blob pieces", {},
         onBlob("DBMS_LOB.WRITEAPPEND(l, 1, HEXTORAW('AA')); DBMS_LOB.WRITEAPPEND(l, 2, HEXTORAW('BBCC'));"), 0,
         kBlob, {{"5", "0102AABBCC"}}},
    };
    // ROLLBACK after each case also empties seen, so the next case's check starts clean.
    for (const LobCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkLobCase(*s_, c);
        exec(*s_, "ROLLBACK");
    }
    // Another session reads the committed value until the commit.
    auto other = scott();
    // The two appends are uncommitted in s_, so the other session must still see the committed
    // 'hello'.
    exec(*s_, onClob("DBMS_LOB.WRITEAPPEND(l, 3, 'abc'); DBMS_LOB.WRITEAPPEND(l, 3, 'def');"));
    EXPECT_EQ(query(*other, kClob), (Rows{{"5", "hello"}}));
    s_->commit();
    EXPECT_EQ(query(*other, kClob), (Rows{{"11", "helloabcdef"}}));
    // A rollback takes the pieces with it.
    exec(*s_, onClob("DBMS_LOB.WRITEAPPEND(l, 3, 'xyz');"));
    // Only the uncommitted 'xyz' goes; the committed 'helloabcdef' remains.
    s_->rollback();
    EXPECT_EQ(query(*s_, kClob), (Rows{{"11", "helloabcdef"}}));
}

// The result frame's chunked write: the locator selected FOR UPDATE NOWAIT by
// ROWID, each chunk appended, BUFFER a BLOB bound as LONG RAW.
TEST_F(DbmsLobTest, ChunkedWritesOfTheResultFrame)
{
    // The ROWID text of row 2, bound as :c so the block locks the row by ROWID.
    auto rid = query(*s_, "SELECT ROWID FROM docs WHERE id = 2");
    const std::string block = "DECLARE  LEN INTEGER := :a;  BUFFER BLOB := :b;  BLOB_COL BLOB;BEGIN  SELECT B INTO "
                              "BLOB_COL FROM DOCS WHERE ROWID = :c FOR UPDATE NOWAIT;  "
                              "DBMS_LOB.WRITEAPPEND(BLOB_COL, LEN, BUFFER);END;";
    std::string expected;
    // Three separate executions append 30720, 30720 and 9 bytes of 'a', 'b' and 'c'. Each BUFFER
    // is bound from a raw value, and expected grows to 61449 bytes.
    for (int chunk = 0; chunk < 3; ++chunk) {
        std::string data(chunk == 2 ? 9 : 30720, char('a' + chunk));
        expected += data;
        exec(*s_, block, {num(std::to_string(data.size())), vnsim::Value::raw(data), txt(rid[0][0])});
    }
    exec(*s_, "COMMIT");
    // Bytes 30720 to 30722 straddle the first chunk boundary: the last 'a' (61) then two 'b's
    // (62). This shows the chunks were appended in order with nothing lost or added.
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(b), RAWTOHEX(DBMS_LOB.SUBSTR(b, 3, 30720)) FROM docs WHERE id = 2"),
              (Rows{{std::to_string(expected.size()), "616262"}}));
    const std::string clob = "DECLARE  LEN INTEGER := :a;  BUFFER CLOB := :b;  CLOB_COL CLOB;BEGIN  SELECT C INTO "
                             "CLOB_COL FROM DOCS WHERE ROWID = :c FOR UPDATE NOWAIT;  "
                             "DBMS_LOB.WRITEAPPEND(CLOB_COL, LEN, BUFFER);END;";
    // The CLOB amount counts characters, so 3 covers all of 'かきく' whatever its byte length.
    exec(*s_, clob, {num("3"), txt("かきく"), txt(rid[0][0])});
    exec(*s_, clob, {num("1"), txt("x"), txt(rid[0][0])});
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 2"), (Rows{{"かきくx"}}));
}

// A CLOB counts UTF-16 code units, as Oracle counts a CLOB held in UCS-2:
// an emoji is two characters in every amount, offset and length.
TEST_F(DbmsLobTest, ClobCharactersBeyondTheBasicPlaneCountTwo)
{
    // 'a😀b' is 1 + 2 + 1 = 4 UTF-16 units, so 'b' sits at offset 4.
    exec(*s_, "UPDATE docs SET c = 'a😀b' WHERE id = 2");
    exec(*s_, "COMMIT");
    const char *kRow2 = "SELECT DBMS_LOB.GETLENGTH(c), TO_CHAR(c) FROM docs WHERE id = 2";
    EXPECT_EQ(query(*s_, kRow2), (Rows{{"4", "a😀b"}}));
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.SUBSTR(c, 2, 2), DBMS_LOB.SUBSTR(c, 1, 4), DBMS_LOB.INSTR(c, 'b') "
                         "FROM docs WHERE id = 2"),
              (Rows{{"😀", "b", "4"}}));
    const std::string onRow2 = "DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 2 FOR UPDATE; ";
    // The amount and offsets below are in units. '👍' needs amount 2, and 3 exceeds the buffer's 2
    // units. With 'x👍' and amount 2 the unit after 'x' is half a pair, so only 'x' is appended and
    // the length is 5. WRITE of 2 units at offset 2 replaces both halves of the emoji.
    const LobCase cases[] = {
        {"append an emoji: amount 2", {}, onRow2 + "DBMS_LOB.WRITEAPPEND(l, 2, '👍'); END;", 0,
         kRow2, {{"6", "a😀b👍"}}},
        {"an amount of 3 for one emoji is more than the buffer", {},
         onRow2 + "DBMS_LOB.WRITEAPPEND(l, 3, '👍'); END;", 21560, kRow2,
         {{"4", "a😀b"}}},
        {"mixed text: 2 + 1 + 1 units", {}, onRow2 + "DBMS_LOB.WRITEAPPEND(l, 4, '🍣寿x'); END;",
         0, kRow2, {{"8", "a😀b🍣寿x"}}},
        {"an amount ending inside a pair leaves the character out", {},
         onRow2 + "DBMS_LOB.WRITEAPPEND(l, 2, 'x👍'); END;", 0, kRow2,
         {{"5", "a😀bx"}}},
        {"write over the emoji by its offset", {}, onRow2 + "DBMS_LOB.WRITE(l, 2, 2, 'XY'); END;", 0, kRow2,
         {{"4", "aXYb"}}},
        {"trim before the emoji", {}, onRow2 + "DBMS_LOB.TRIM(l, 1); END;", 0, kRow2, {{"1", "a"}}},
    };
    for (const LobCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkLobCase(*s_, c);
        exec(*s_, "ROLLBACK");
    }
    // The result frame's chunks: each amount counts the chunk's UTF-16 units.
    auto rid = query(*s_, "SELECT ROWID FROM docs WHERE id = 1");
    const std::string clob = "DECLARE  LEN INTEGER := :a;  BUFFER CLOB := :b;  CLOB_COL CLOB;BEGIN  SELECT C INTO "
                             "CLOB_COL FROM DOCS WHERE ROWID = :c FOR UPDATE NOWAIT;  "
                             "DBMS_LOB.WRITEAPPEND(CLOB_COL, LEN, BUFFER);END;";
    // '😀!' is 3 units, so 'hello' grows from 5 to 8.
    exec(*s_, clob, {num("3"), txt("😀!"), txt(rid[0][0])});
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(c), TO_CHAR(c) FROM docs WHERE id = 1"),
              (Rows{{"8", "hello😀!"}}));
}

TEST_F(DbmsLobTest, OpenCloseAndIsOpen)
{
    const std::string state = "DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 1 FOR UPDATE; ";
    // A write between OPEN in LOB_READWRITE mode and CLOSE is stored; the COMMIT keeps 'hello.'
    // for the rest of the test.
    exec(*s_, state + "DBMS_LOB.OPEN(l, DBMS_LOB.LOB_READWRITE); DBMS_LOB.WRITEAPPEND(l, 1, '.'); "
                      "DBMS_LOB.CLOSE(l); END;");
    exec(*s_, "COMMIT");
    vnsim::Value before, after;
    // ISOPEN is 1 between OPEN and CLOSE and 0 after, returned through the two binds.
    auto st = s_->prepare(state + "DBMS_LOB.OPEN(l, DBMS_LOB.LOB_READONLY); :a := DBMS_LOB.ISOPEN(l); "
                                  "DBMS_LOB.CLOSE(l); :b := DBMS_LOB.ISOPEN(l); END;");
    st->execute({&before, &after});
    EXPECT_EQ(show(before), "1");
    EXPECT_EQ(show(after), "0");
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 1"), (Rows{{"hello."}}));
    // OPEN on a LOB already open raises 22293.
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.OPEN(l, 1); DBMS_LOB.OPEN(l, 1); END;"), 22293);
    // The failed block undid its changes, not the first OPEN: the LOB stays
    // open until closed or until the transaction ends.
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.CLOSE(l); END;"), 0);
    // The first CLOSE closed the LOB left open by the failed block, so a second CLOSE finds none
    // open and raises 22289.
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.CLOSE(l); END;"), 22289);
    // Mode 0 opens the LOB read-only, so the write in the same block raises 22294.
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.OPEN(l, 0); DBMS_LOB.WRITEAPPEND(l, 1, 'x'); END;"), 22294);
    // Ending the transaction closes any LOB still open, so the next CLOSE again raises 22289.
    exec(*s_, "ROLLBACK");
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.CLOSE(l); END;"), 22289);
    // Only modes 0 and 1 are accepted here, so mode 2 raises 21560. LOB_READWRITE is 1, as
    // FunctionsInSql shows.
    EXPECT_EQ(errorOf(*s_, state + "DBMS_LOB.OPEN(l, 2); END;"), 21560);
    // The read-only write and the rollback left the committed 'hello.' untouched.
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 1"), (Rows{{"hello."}}));
}

TEST_F(DbmsLobTest, TemporaryLobsLiveInTheVariable)
{
    vnsim::Value temp, length;
    // APPEND(t, t) doubles the 2 bytes to CAFECAFE. The row keeps that value after FREETEMPORARY,
    // so the INSERT stored the content and not the temporary.
    exec(*s_, "DECLARE t BLOB; BEGIN DBMS_LOB.CREATETEMPORARY(t, TRUE); DBMS_LOB.WRITEAPPEND(t, 2, HEXTORAW('CAFE')); "
              "DBMS_LOB.APPEND(t, t); INSERT INTO docs (id, b) VALUES (4, t); DBMS_LOB.FREETEMPORARY(t); END;");
    EXPECT_EQ(query(*s_, "SELECT RAWTOHEX(DBMS_LOB.SUBSTR(b)) FROM docs WHERE id = 4"), (Rows{{"CAFECAFE"}}));
    // The third argument, DBMS_LOB.SESSION, is accepted as the duration; ISTEMPORARY reports 1 and
    // the length counts the 3 characters written.
    auto st = s_->prepare("DECLARE t CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(t, FALSE, DBMS_LOB.SESSION); "
                          ":a := DBMS_LOB.ISTEMPORARY(t); DBMS_LOB.WRITEAPPEND(t, 3, 'abc'); "
                          ":b := DBMS_LOB.GETLENGTH(t); END;");
    st->execute({&temp, &length});
    EXPECT_EQ(show(temp), "1");
    EXPECT_EQ(show(length), "3");
    // A freed temporary LOB is no locator any more.
    EXPECT_EQ(errorOf(*s_, "DECLARE t CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(t, TRUE); DBMS_LOB.FREETEMPORARY(t); "
                           "DBMS_LOB.WRITEAPPEND(t, 1, 'x'); END;"),
              6502);
    // CREATETEMPORARY needs at least the cache argument, so the call with the locator alone fails
    // to compile with 6550.
    EXPECT_EQ(errorOf(*s_, "DECLARE t CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(t); END;"), 6550);
}

TEST_F(DbmsLobTest, FunctionsInSql)
{
    // Each expression runs against row 1, 'hello' and 0102, and a NULL result is expected as the
    // text <null>. In SQL an amount of 0 or 32768, or an offset past the end, gives NULL rather
    // than an error. COMPARE(c, 'help', 4) is -1 because 'l' sorts before 'p'. COMPARE(c, 'xllo',
    // 3, 3, 2) compares 'llo' from offset 3 with 'llo' from offset 2.
    const struct {
        const char *expr;
        const char *value;
    } cases[] = {
        {"DBMS_LOB.GETLENGTH(c)", "5"},
        {"DBMS_LOB.GETLENGTH(NULL)", "<null>"},
        {"DBMS_LOB.SUBSTR(c, 2, 4)", "lo"},
        {"DBMS_LOB.SUBSTR(c, 10, 4)", "lo"},
        {"DBMS_LOB.SUBSTR(c)", "hello"},
        {"DBMS_LOB.SUBSTR(c, 0, 1)", "<null>"},
        {"DBMS_LOB.SUBSTR(c, 32768, 1)", "<null>"},
        {"DBMS_LOB.SUBSTR(c, 1, 6)", "<null>"},
        {"DBMS_LOB.INSTR(c, 'l')", "3"},
        {"DBMS_LOB.INSTR(c, 'l', 1, 2)", "4"},
        {"DBMS_LOB.INSTR(c, 'l', 5)", "0"},
        {"DBMS_LOB.INSTR(c, 'l', 0)", "<null>"},
        {"DBMS_LOB.COMPARE(c, c)", "0"},
        {"DBMS_LOB.COMPARE(c, (SELECT c FROM docs WHERE id = 3))", "-1"},
        {"DBMS_LOB.COMPARE(c, 'help', 3)", "0"},
        {"DBMS_LOB.COMPARE(c, 'help', 4)", "-1"},
        {"DBMS_LOB.COMPARE(c, 'hela', 4)", "1"},
        {"DBMS_LOB.COMPARE(c, 'xllo', 3, 3, 2)", "0"},
        {"RAWTOHEX(DBMS_LOB.SUBSTR(b, 1, 2))", "02"},
        {"DBMS_LOB.INSTR(b, HEXTORAW('02'))", "2"},
        {"SYS.DBMS_LOB.GETLENGTH(b)", "2"},
        {"DBMS_LOB.LOB_READWRITE", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        // Each expression is wrapped in its own SELECT over row 1, and the trace names the
        // expression that failed.
        EXPECT_EQ(query(*s_, std::string("SELECT ") + c.expr + " FROM docs WHERE id = 1"), (Rows{{c.value}}));
    }
    // Characters, not bytes, in a CLOB.
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(c), DBMS_LOB.SUBSTR(c, 2, 2), DBMS_LOB.INSTR(c, 'え') FROM docs "
                         "WHERE id = 3"),
              (Rows{{"5", "いう", "4"}}));
    // An empty argument list is a parse error (909); an unknown package member is an invalid
    // identifier (904).
    EXPECT_EQ(errorOf(*s_, "SELECT DBMS_LOB.GETLENGTH() FROM dual"), 909);
    EXPECT_EQ(errorOf(*s_, "SELECT DBMS_LOB.NO_SUCH(c) FROM docs"), 904);
    // The functions in PL/SQL conditions see what a locator points to.
    vnsim::Value out;
    // The IF holds only if GETLENGTH and INSTR read the locator's content (5 characters, 'll' at
    // 3), so :r gets 'hel'.
    auto st = s_->prepare("DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 1; "
                          "IF DBMS_LOB.GETLENGTH(l) = 5 AND DBMS_LOB.INSTR(l, 'll') = 3 THEN :r := "
                          "DBMS_LOB.SUBSTR(l, 3, 1); END IF; END;");
    st->execute({&out});
    EXPECT_EQ(show(out), "hel");
}

// A temporary LOB larger than the largest value SQLite holds (a mebibyte
// here, its limit on the session's connection lowered to keep the test
// small; a thousand million bytes by default). Its length is the LOB's own;
// what must go through SQL whole fails ORA-22925 rather than arrive NULL.
TEST_F(DbmsLobTest, TemporaryLobBeyondTheLargestSqlValue)
{
    const int limit = 1 << 20;
    // The limit is set on the session's own SQLite connection, which needs s_ to be a SessionImpl.
    // It applies only for this test's session.
    sqlite3_limit(static_cast<vnsim::SessionImpl &>(*s_).db(), SQLITE_LIMIT_LENGTH, limit);
    // 40 pieces of 32767 give 1,310,680, above the 1,048,576 limit, while each piece stays within
    // PL/SQL's 32767 amount.
    const int pieces = 40, piece = 32767; // 1,310,680 characters, past the limit
    const std::string length = std::to_string(pieces * piece);
    // Builds a block that fills a temporary LOB with the pieces and then runs use. A CLOB is
    // filled from a VARCHAR2 buffer and a BLOB from a RAW buffer of the same size.
    auto built = [&](const char *type, const char *buffer, const std::string &use) {
        return std::string("DECLARE t ") + type + "; buf " + (std::string(type) == "CLOB" ? "VARCHAR2" : "RAW") +
               "(32767) := " + buffer + "; BEGIN DBMS_LOB.CREATETEMPORARY(t, TRUE); FOR i IN 1 .. " +
               std::to_string(pieces) + " LOOP DBMS_LOB.WRITEAPPEND(t, " + std::to_string(piece) +
               ", buf); END LOOP; " + use + " END;";
    };
    const char *text = "RPAD('x', 32767, 'x')", *bytes = "UTL_RAW.COPIES(HEXTORAW('AB'), 32767)";
    const struct {
        const char *name;
        std::string block;
        const char *value; // of :r
        int error;
    } cases[] = {
        {"length", built("CLOB", text, ":r := DBMS_LOB.GETLENGTH(t);"), length.c_str(), 0},
        {"length in an expression", built("CLOB", text, ":r := 'len ' || DBMS_LOB.GETLENGTH(t);"),
         nullptr, 0},
        {"length by SYS's name", built("CLOB", text, ":r := SYS.DBMS_LOB.GETLENGTH(t);"), length.c_str(), 0},
        {"length of a BLOB", built("BLOB", bytes, ":r := DBMS_LOB.GETLENGTH(t);"), length.c_str(), 0},
        {"a piece through SQL", built("CLOB", text, ":r := DBMS_LOB.SUBSTR(t, 5, 1);"), nullptr, 22925},
        {"stored in a row", built("CLOB", text, "INSERT INTO docs (id, c) VALUES (9, t);"), nullptr, 22925},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vnsim::Value r;
        int error = 0;
        // Failures surface as vnsim::OraError, and its code is compared with the case's expected
        // error.
        try {
            s_->prepare(c.block)->execute({&r});
        } catch (const vnsim::OraError &e) {
            error = e.code;
        }
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(show(r), c.value ? std::string(c.value) : "len " + length);
        }
    }
    // The refused row is not there, not even as a NULL.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM docs WHERE id = 9"), (Rows{{"0"}}));
    // A row's LOB grown past it piece by piece: refused when it reaches the
    // row, which keeps its value.
    int error = 0;
    // The refusal may come from the block or from the commit, and either counts as 22925.
    try {
        exec(*s_, "DECLARE l CLOB; buf VARCHAR2(32767) := RPAD('x', 32767, 'x'); BEGIN SELECT c INTO l FROM docs "
                  "WHERE id = 1 FOR UPDATE; FOR i IN 1 .. " + std::to_string(pieces) +
                  " LOOP DBMS_LOB.WRITEAPPEND(l, 32767, buf); END LOOP; END;");
        s_->commit();
    } catch (const vnsim::OraError &e) {
        error = e.code;
    }
    EXPECT_EQ(error, 22925);
    // Rolling back after the refusal must leave row 1 at its committed 'hello'.
    s_->rollback();
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 1"), (Rows{{"hello"}}));
}

// Another user's LOB: a plain user's block does not compile (the table is
// none it may see), a DBA's runs.
TEST_F(DbmsLobTest, AnotherUsersRowAsPlainUserAndAsDba)
{
    // plain has no access to scott.docs, so the block's SELECT fails at compile time and the
    // failure is reported as 6550 with ORA-00942 inside the message.
    auto plain = userWith("plain");
    auto dba = this->dba();
    const std::string block = "DECLARE l CLOB; BEGIN SELECT c INTO l FROM scott.docs WHERE id = 1 FOR UPDATE; "
                              "DBMS_LOB.WRITEAPPEND(l, 1, '!'); END;";
    std::string message;
    EXPECT_EQ(errorOf(*plain, block, &message), 6550);
    EXPECT_NE(message.find("PL/SQL: ORA-00942: table or view does not exist"), std::string::npos) << message;
    // The DBA may reach scott's table, and after its commit scott reads the appended '!'.
    EXPECT_EQ(errorOf(*dba, block), 0);
    exec(*dba, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 1"), (Rows{{"hello!"}}));
}

} // namespace

// TO_CLOB and TO_NCLOB give character data as LOBs, in PL/SQL and SQL.
TEST_F(DbmsLobTest, ToClobInPlsqlAndSql)
{
    exec(*s_, "CREATE TABLE lt (c CLOB, n NCLOB)");
    exec(*s_, "INSERT INTO lt VALUES (TO_CLOB('hello'), TO_NCLOB('wide'))");
    // Two 5000-character CLOBs concatenate to 10000 characters. GETLENGTH of that becomes the
    // NCLOB's text '10000'.
    exec(*s_, "DECLARE c CLOB; BEGIN c := TO_CLOB(RPAD('x', 5000, 'x')) || TO_CLOB(RPAD('y', 5000, 'y')); "
              "INSERT INTO lt VALUES (c, TO_NCLOB(DBMS_LOB.GETLENGTH(c))); END;");
    // ORDER BY 1 sorts by length, so the 'hello' row comes first. Its SUBSTR at offset 4999 is
    // past the end and NULL. In the 10000 row, positions 4999 and 5000 are 'x' and 5001 is 'y'.
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(c), DBMS_LOB.SUBSTR(c, 3, 4999), TO_CHAR(n) FROM lt ORDER BY 1"),
              (Rows{{"5", "<null>", "wide"}, {"10000", "xxy", "10000"}}));
    // A CLOB value, not text: read through TO_CHAR and DBMS_LOB.
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(TO_CLOB(5)), DBMS_LOB.GETLENGTH(TO_CLOB(12345)), NVL(TO_CHAR(TO_CLOB(NULL)), "
                         "'null') FROM dual"),
              (Rows{{"5", "5", "null"}}));
}

// PUT_LINE prints a CLOB's content, temporary or stored.
TEST_F(DbmsLobTest, PutLinePrintsAClobsText)
{
    // ENABLE(NULL) sets no buffer limit, so every line below is kept for dbmsOutputLines.
    exec(*s_, "BEGIN DBMS_OUTPUT.ENABLE(NULL); END;");
    // PUT(w) leaves the line open, so the PUT_LINE of '!' ends the same line and gives 'piece!'.
    exec(*s_, "DECLARE t CLOB := 'initial'; s CLOB; w CLOB; BEGIN DBMS_OUTPUT.PUT_LINE(t); "
              "SELECT c INTO s FROM docs WHERE id = 3; DBMS_OUTPUT.PUT_LINE(s); "
              "DBMS_LOB.CREATETEMPORARY(w, TRUE); DBMS_LOB.WRITEAPPEND(w, 5, 'piece'); DBMS_OUTPUT.PUT(w); "
              "DBMS_OUTPUT.PUT_LINE(TO_CLOB('!')); END;");
    EXPECT_EQ(dbmsOutputLines(*s_), (std::vector<std::string>{"initial", "あいうえお", "piece!"}));
}
