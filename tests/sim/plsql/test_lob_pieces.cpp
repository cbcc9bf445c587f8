// A LOB built and read one piece per call, as clients build one: a block of
// one DBMS_LOB call per piece on a locator the client selected FOR UPDATE,
// or the locator's own write and read calls. The value read back at every
// offset, from the session and from SQL, what another session sees meanwhile,
// and what a rollback, a savepoint or a failing block leaves, with row
// locking on and off.
#include "sim_fixture.h"

#include <functional>

using namespace vnsimtest;

namespace lob_pieces {

// A CLOB's text as a list of characters with their UTF-16 units, so that
// the expected pieces are counted apart from the server's own counting.
struct ClobModel {
    std::vector<std::string> chars;
    std::vector<int> units;

    void add(const std::string &c, int u)
    {
        chars.push_back(c);
        units.push_back(u);
    }
    int64_t length() const
    {
        int64_t n = 0;
        for (int u : units)
            n += u;
        return n;
    }
    // `amount` units from `offset`: an offset inside a character starts
    // before it, and a character the amount would split is left out.
    std::string slice(int64_t offset, int64_t amount) const
    {
        std::string out;
        int64_t at = 1, start = 0;
        for (size_t i = 0; i < chars.size(); at += units[i], ++i) {
            if (at + units[i] <= offset)
                continue;
            if (start == 0)
                start = at;
            if (at + units[i] > start + amount)
                break;
            out += chars[i];
        }
        return out;
    }
    std::string text() const { return slice(1, length()); }
};

// Characters of one to four UTF-8 bytes (the last counting two units),
// cut into pieces of uneven lengths: the pieces cross the server's
// internal steps at every kind of character.
struct PieceSet {
    ClobModel model;
    std::vector<std::string> pieces;
    std::vector<int64_t> pieceUnits;
};

PieceSet mixedPieces()
{
    static const struct {
        const char *text;
        int units;
    } kinds[] = {{"a", 1}, {"\xC3\xA9", 1}, {"\xE3\x81\x82", 1}, {"\xF0\x9F\x98\x80", 2}, {"z", 1}};
    static const int sizes[] = {1, 7000, 3, 4999, 6001, 2, 5500, 7777, 1, 6500};
    PieceSet set;
    int k = 0;
    for (int size : sizes) {
        std::string piece;
        int64_t units = 0;
        for (int i = 0; i < size; ++i, ++k) {
            const auto &c = kinds[(k * 7 + k / 5) % 5];
            piece += c.text;
            units += c.units;
            set.model.add(c.text, c.units);
        }
        set.pieces.push_back(piece);
        set.pieceUnits.push_back(units);
    }
    return set;
}

// How a client writes each piece.
enum class Form { AppendBlock, WriteBlock, LocatorWrite, LockAndAppendBlock, AppendLobBlock };

struct FormCase {
    const char *name;
    Form form;
    bool rowLocking;
};

void PrintTo(const FormCase &c, std::ostream *os)
{
    *os << c.name << (c.rowLocking ? " with row locking" : " with serialised writers");
}

class LobPiecesTest : public SimTest, public ::testing::WithParamInterface<FormCase> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->setRowLocking(GetParam().rowLocking);
        s_ = scott();
        exec(*s_, "CREATE TABLE docs (id NUMBER PRIMARY KEY, c CLOB)");
        exec(*s_, "INSERT INTO docs VALUES (1, 'start')");
        exec(*s_, "INSERT INTO docs VALUES (2, 'other')");
        exec(*s_, "COMMIT");
    }
    // Row id's CLOB located (and locked), as a client selects it.
    vnsim::Value locator(vnsim::Session &s, int id, bool lock = true)
    {
        auto st = s.prepare("SELECT c FROM docs WHERE id = " + std::to_string(id) + (lock ? " FOR UPDATE" : ""));
        st->execute({});
        std::vector<vnsim::Value> row;
        EXPECT_TRUE(st->fetch(row));
        return row.at(0);
    }
    // Writes piece i at `offset` (characters) in the case's form.
    void writePiece(vnsim::Value &loc, const std::string &piece, int64_t units, int64_t offset)
    {
        vnsim::Value amount = num(std::to_string(units)), buffer = txt(piece), at = num(std::to_string(offset));
        switch (GetParam().form) {
        case Form::AppendBlock:
            s_->prepare("BEGIN DBMS_LOB.WRITEAPPEND(:l, :n, :b); END;")->execute({&loc, &amount, &buffer});
            break;
        case Form::WriteBlock:
            s_->prepare("BEGIN DBMS_LOB.WRITE(:l, :n, :o, :b); END;")->execute({&loc, &amount, &at, &buffer});
            break;
        case Form::LocatorWrite:
            s_->lobWrite(loc.lob, uint64_t(offset), piece);
            break;
        case Form::AppendLobBlock: // the piece as a LOB of its own
            s_->prepare("BEGIN DBMS_LOB.APPEND(:l, :b); END;")->execute({&loc, &buffer});
            break;
        case Form::LockAndAppendBlock: // as the result grid writes a LOB in chunks
            s_->prepare("DECLARE l CLOB; BEGIN SELECT c INTO l FROM docs WHERE id = 1 FOR UPDATE NOWAIT; "
                        "DBMS_LOB.WRITEAPPEND(l, :n, :b); END;")
                ->execute({&amount, &buffer});
            break;
        }
    }
    // Writes pieces [from, to) of set after `before` characters.
    void writePieces(vnsim::Value &loc, const PieceSet &set, size_t from, size_t to, int64_t before)
    {
        int64_t offset = before + 1;
        for (size_t i = 0; i < from; ++i)
            offset += set.pieceUnits[i];
        for (size_t i = from; i < to; ++i) {
            writePiece(loc, set.pieces[i], set.pieceUnits[i], offset);
            offset += set.pieceUnits[i];
        }
    }
    std::unique_ptr<vnsim::Session> s_;
};

const char *kRow1 = "SELECT DBMS_LOB.GETLENGTH(c), TO_CHAR(c) FROM docs WHERE id = 1";

// Offsets and amounts to read back: the edges, inside and across pieces,
// past the end.
std::vector<std::pair<int64_t, int64_t>> readsOf(int64_t length)
{
    std::vector<std::pair<int64_t, int64_t>> reads = {{1, 1}, {1, 32767}, {6, 5}, {length, 1}, {length - 3, 10}};
    for (int64_t at = 2; at < length; at += 9973)
        reads.push_back({at, at % 3 == 0 ? 1 : 16383});
    return reads;
}

TEST_P(LobPiecesTest, PiecesReadBackAtEveryOffsetAndOnlyTheCommitShowsThem)
{
    const PieceSet set = mixedPieces();
    ClobModel whole;
    for (char c : std::string("start"))
        whole.add(std::string(1, c), 1);
    for (size_t i = 0; i < set.model.chars.size(); ++i)
        whole.add(set.model.chars[i], set.model.units[i]);
    auto other = scott();
    // The other session holds a locator of its own and has read through it.
    const vnsim::LobRef otherLoc = locator(*other, 1, false).lob;
    EXPECT_EQ(other->lobRead(otherLoc, 2, 3), "tar");

    vnsim::Value loc = locator(*s_, 1);
    writePieces(loc, set, 0, set.pieces.size() / 2, 5);
    // Meanwhile the other session reads the committed value.
    EXPECT_EQ(query(*other, kRow1), (Rows{{"5", "start"}}));
    EXPECT_EQ(other->lobLength(otherLoc), 5u);
    writePieces(loc, set, set.pieces.size() / 2, set.pieces.size(), 5);

    // The writer reads back what it wrote, at every offset.
    const int64_t length = whole.length();
    ASSERT_EQ(s_->lobLength(loc.lob), uint64_t(length));
    for (auto [offset, amount] : readsOf(length)) {
        SCOPED_TRACE("offset " + std::to_string(offset) + " amount " + std::to_string(amount));
        EXPECT_EQ(s_->lobRead(loc.lob, uint64_t(offset), uint64_t(amount)), whole.slice(offset, amount));
        vnsim::Value n = num(std::to_string(amount)), at = num(std::to_string(offset)), buf;
        s_->prepare("BEGIN DBMS_LOB.READ(:l, :n, :o, :b); END;")->execute({&loc, &n, &at, &buf});
        const std::string piece = whole.slice(offset, amount);
        EXPECT_EQ(show(buf), piece.empty() ? "<null>" : piece);
    }
    EXPECT_EQ(query(*other, kRow1), (Rows{{"5", "start"}}));
    // SQL of the writer's own sees every piece.
    EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(c), DBMS_LOB.SUBSTR(c, 9, " + std::to_string(length - 8) +
                             ") FROM docs WHERE id = 1"),
              (Rows{{std::to_string(length), whole.slice(length - 8, 9)}}));

    // A rollback leaves the value as it was; built again and committed, the
    // other session reads it whole, through its own locator too.
    s_->rollback();
    EXPECT_EQ(query(*s_, kRow1), (Rows{{"5", "start"}}));
    EXPECT_EQ(s_->lobRead(loc.lob, 1, 100), "start");
    loc = locator(*s_, 1);
    writePieces(loc, set, 0, set.pieces.size(), 5);
    s_->commit();
    EXPECT_EQ(query(*other, kRow1), (Rows{{std::to_string(length), whole.text()}}));
    EXPECT_EQ(other->lobLength(otherLoc), uint64_t(length));
    for (auto [offset, amount] : readsOf(length))
        EXPECT_EQ(other->lobRead(otherLoc, uint64_t(offset), uint64_t(amount)), whole.slice(offset, amount))
            << "offset " << offset << " amount " << amount;
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(c) FROM docs WHERE id = 2"), (Rows{{"other"}}));
}

// What is left of a piece-wise write after going back, and after other SQL
// of the writer between its pieces.
TEST_P(LobPiecesTest, GoingBackAndOtherStatementsBetweenPieces)
{
    exec(*s_, "CREATE TABLE notes (n NUMBER)");
    vnsim::Value loc;
    int64_t length = 5;
    auto piece = [&](const std::string &p) {
        writePiece(loc, p, int64_t(p.size()), length + 1);
        length += int64_t(p.size());
    };
    // A block that appends twice (with an insert between) and then fails.
    auto failingBlock = [&](bool withInsert) {
        vnsim::Value amount = num("2"), buffer = txt("zz");
        try {
            s_->prepare(std::string("BEGIN DBMS_LOB.WRITEAPPEND(:l, :n, :b); ") +
                        (withInsert ? "INSERT INTO notes VALUES (1); " : "") +
                        "DBMS_LOB.WRITEAPPEND(:l, :n, :b); RAISE_APPLICATION_ERROR(-20001, 'stop'); END;")
                ->execute({&loc, &amount, &buffer});
            ADD_FAILURE() << "the block did not fail";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 20001);
        }
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM notes"), (Rows{{"0"}}));
    };
    const struct {
        const char *name;
        std::function<void()> between; // after "start" + "ab" + "cd", before "gh"
        const char *expected;
    } cases[] = {
        {"back to a savepoint taken between pieces",
         [&] {
             exec(*s_, "SAVEPOINT sp");
             piece("ef");
             exec(*s_, "ROLLBACK TO sp");
             length -= 2;
         },
         "startabcdgh"},
        {"a block that fails after its own pieces", [&] { failingBlock(false); }, "startabcdgh"},
        {"a block that fails after its pieces and an insert", [&] { failingBlock(true); }, "startabcdgh"},
        {"a query of the LOB between pieces",
         [&] {
             EXPECT_EQ(query(*s_, "SELECT DBMS_LOB.GETLENGTH(c), TO_CHAR(c) FROM docs WHERE id = 1"),
                       (Rows{{"9", "startabcd"}}));
         },
         "startabcdgh"},
        {"the LOB's locator selected again between pieces",
         [&] {
             auto again = s_->prepare("SELECT id, c FROM docs WHERE id = 1 FOR UPDATE");
             again->execute({});
             std::vector<vnsim::Value> row;
             ASSERT_TRUE(again->fetch(row));
             EXPECT_EQ(s_->lobRead(row.at(1).lob, 1, 100), "startabcd");
         },
         "startabcdgh"},
        {"a query of the locator that tests the LOB between pieces",
         [&] {
             EXPECT_EQ(query(*s_, "SELECT id FROM docs WHERE DBMS_LOB.GETLENGTH(c) = 9"), (Rows{{"1"}}));
             EXPECT_EQ(query(*s_, "SELECT c, id FROM docs WHERE INSTR(c, 'abcd') > 0").size(), 1u);
         },
         "startabcdgh"},
        {"an update of the LOB's row between pieces",
         [&] {
             exec(*s_, "UPDATE docs SET c = 'startabcdXY' WHERE id = 1");
             length += 2;
         },
         "startabcdXYgh"},
        {"an update of another row between pieces", [&] { exec(*s_, "UPDATE docs SET c = 'changed' WHERE id = 2"); },
         "startabcdgh"},
        {"a trim between pieces",
         [&] {
             s_->lobTrim(loc.lob, 7);
             length = 7;
         },
         "startabgh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loc = locator(*s_, 1);
        length = 5;
        piece("ab");
        piece("cd");
        c.between();
        piece("gh");
        EXPECT_EQ(s_->lobRead(loc.lob, 1, 100), c.expected);
        s_->commit();
        EXPECT_EQ(query(*s_, kRow1), (Rows{{std::to_string(std::string(c.expected).size()), c.expected}}));
        exec(*s_, "UPDATE docs SET c = 'start' WHERE id = 1");
        exec(*s_, "UPDATE docs SET c = 'other' WHERE id = 2");
        s_->commit();
    }
}

// Another session's locator reads the committed value while the writer's
// pieces, written to the row by its own SQL or not, and its update of the
// row are not committed; the commit shows them.
TEST_P(LobPiecesTest, AnotherSessionsLocatorReadsTheCommittedValue)
{
    auto other = scott();
    const vnsim::LobRef otherLoc = locator(*other, 1, false).lob;
    auto seen = [&] { return std::to_string(other->lobLength(otherLoc)) + ":" + other->lobRead(otherLoc, 1, 100); };
    EXPECT_EQ(seen(), "5:start");
    vnsim::Value loc = locator(*s_, 1);
    writePiece(loc, "ab", 2, 6);
    EXPECT_EQ(seen(), "5:start");
    // The writer's own query takes its pieces to the row.
    EXPECT_EQ(query(*s_, kRow1), (Rows{{"7", "startab"}}));
    writePiece(loc, "cd", 2, 8);
    EXPECT_EQ(seen(), "5:start");
    EXPECT_EQ(query(*other, kRow1), (Rows{{"5", "start"}}));
    s_->commit();
    EXPECT_EQ(seen(), "9:startabcd");
    exec(*s_, "UPDATE docs SET c = 'changed' WHERE id = 1");
    EXPECT_EQ(seen(), "9:startabcd");
    s_->rollback();
    EXPECT_EQ(seen(), "9:startabcd");
    exec(*s_, "UPDATE docs SET c = 'changed' WHERE id = 1");
    s_->commit();
    EXPECT_EQ(seen(), "7:changed");
}

// A LOB built of pieces larger together than what the session holds in
// one stretch reaches its row whole at the commit, whatever the table: one
// whose check or trigger reads the row, an index on a piece of the LOB, a
// temporary table. A change after it that reached the row is rolled back.
class LobWriteBackTest : public SimTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LobWriteBackTest, ALongLobReachesItsRowWholeInEveryKindOfTable)
{
    inst_->setRowLocking(GetParam());
    const PieceSet set = mixedPieces();
    const std::string text = "x" + set.model.text();
    const int64_t length = 1 + set.model.length();
    const struct {
        const char *name;
        std::vector<std::string> ddl;
        bool otherSees;
    } cases[] = {
        {"a table of its own", {"CREATE TABLE wb (id NUMBER, c CLOB)"}, true},
        {"a check that reads the LOB",
         {"CREATE TABLE wb (id NUMBER, c CLOB CONSTRAINT wb_x CHECK (c IS NULL OR LENGTH(c) = 0 OR "
          "INSTR(c, 'x') = 1))"},
         true},
        {"a trigger on updates of the row",
         {"CREATE TABLE wb (id NUMBER, c CLOB)", "CREATE TABLE wb_log (n NUMBER)",
          "CREATE TRIGGER wb_t AFTER UPDATE ON wb FOR EACH ROW BEGIN INSERT INTO wb_log VALUES (1); END;"},
         true},
        {"an index on a piece of the LOB",
         {"CREATE TABLE wb (id NUMBER, c CLOB)", "CREATE INDEX wb_i ON wb (DBMS_LOB.SUBSTR(c, 10, 1))"},
         true},
        {"a temporary table",
         {"CREATE GLOBAL TEMPORARY TABLE wb (id NUMBER, c CLOB) ON COMMIT PRESERVE ROWS"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scott(), other = scott();
        for (const std::string &ddl : c.ddl)
            exec(*s, ddl);
        exec(*s, "INSERT INTO wb VALUES (1, EMPTY_CLOB())");
        s->commit();
        auto located = [&](vnsim::Session &by, bool lock) {
            auto st = by.prepare(std::string("SELECT c FROM wb WHERE id = 1") + (lock ? " FOR UPDATE" : ""));
            st->execute({});
            std::vector<vnsim::Value> row;
            EXPECT_TRUE(st->fetch(row));
            return row.empty() ? vnsim::Value() : row[0];
        };
        vnsim::Value loc = located(*s, true);
        s->lobWrite(loc.lob, 1, "x");
        for (size_t i = 0; i < set.pieces.size(); ++i) {
            vnsim::Value amount = num(std::to_string(set.pieceUnits[i])), buffer = txt(set.pieces[i]);
            s->prepare("BEGIN DBMS_LOB.WRITEAPPEND(:l, :n, :b); END;")->execute({&loc, &amount, &buffer});
        }
        s->commit();
        // Read whole from the row by the writer and by another session.
        auto whole = [&](vnsim::Session &by) {
            const vnsim::Value l = located(by, false);
            return std::to_string(by.lobLength(l.lob)) + ":" + by.lobRead(l.lob, 1, UINT64_MAX);
        };
        const std::string expected = std::to_string(length) + ":" + text;
        EXPECT_EQ(whole(*s), expected);
        if (c.otherSees)
            EXPECT_EQ(whole(*other), expected);
        EXPECT_EQ(query(*s, "SELECT DBMS_LOB.GETLENGTH(c), DBMS_LOB.SUBSTR(c, 5, 1) FROM wb"),
                  (Rows{{std::to_string(length), "x" + set.model.slice(1, 4)}}));
        // A piece more, taken to the row by a query, then rolled back.
        loc = located(*s, true);
        s->lobWrite(loc.lob, uint64_t(length + 1), "tail");
        EXPECT_EQ(query(*s, "SELECT DBMS_LOB.GETLENGTH(c) FROM wb"), (Rows{{std::to_string(length + 4)}}));
        s->rollback();
        EXPECT_EQ(whole(*s), expected);
        if (std::string(c.name) == "a trigger on updates of the row")
            EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM wb_log"), (Rows{{"0"}}));
        for (const char *drop : {"DROP TABLE wb_log", "DROP TABLE wb"})
            errorOf(*s, drop);
    }
}

INSTANTIATE_TEST_SUITE_P(RowLocking, LobWriteBackTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "On" : "Off"; });

INSTANTIATE_TEST_SUITE_P(Forms, LobPiecesTest,
                         ::testing::Values(FormCase{"a block of one WRITEAPPEND per piece", Form::AppendBlock, true},
                                           FormCase{"a block of one WRITEAPPEND per piece", Form::AppendBlock, false},
                                           FormCase{"a block of one WRITE per piece", Form::WriteBlock, true},
                                           FormCase{"a block of one WRITE per piece", Form::WriteBlock, false},
                                           FormCase{"the locator's write per piece", Form::LocatorWrite, true},
                                           FormCase{"the locator's write per piece", Form::LocatorWrite, false},
                                           FormCase{"a block that locks the row and appends a piece",
                                                    Form::LockAndAppendBlock, true},
                                           FormCase{"a block that locks the row and appends a piece",
                                                    Form::LockAndAppendBlock, false},
                                           FormCase{"a block of one DBMS_LOB.APPEND per piece", Form::AppendLobBlock,
                                                    true},
                                           FormCase{"a block of one DBMS_LOB.APPEND per piece", Form::AppendLobBlock,
                                                    false}));

} // namespace lob_pieces
