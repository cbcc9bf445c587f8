// Temporary LOBs built piece by piece, in a block (WRITEAPPEND, WRITE at
// the next offset, APPEND) or through the locator (OCILobWrite at the next
// offset, OCILobWriteAppend), come back whole, every piece where it was
// written, through the locator and through SQL; a copy of a temporary LOB
// keeps its own value whichever of the two is changed.
#include "ocitest.h"

// Declared with C linkage so that the calls below link to the library function with this exact
// parameter list: locator, amount in and out, buffer and length, piece mode, callback, and
// character set id and form.
extern "C" sword OCILobWriteAppend(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp, void *bufp,
                                   ub4 buflen, ub1 piece, void *ctxp, OCICallbackLobWrite cbfp, ub2 csid,
                                   ub1 csfrm);

using namespace ocitest;

namespace {

using TempLocator = LobLocator;

// Runs a statement with the locators bound by name (SQLT_CLOB or SQLT_BLOB)
// and text or RAW values bound by name after them; answers the status.
struct LobStatement {
    // A locator bound by name. The address of its locator pointer is bound with size sizeof(void
    // *), so a block such as CREATETEMPORARY can hand a new locator back through it.
    struct Locator {
        const char *name;
        TempLocator *lob;
        ub2 type;
    };
    // A value bound by name, SQLT_CHR by default. The RAW piece of the BLOB test passes SQLT_BIN
    // instead.
    struct Text {
        const char *name;
        std::string value;
        ub2 type = SQLT_CHR;
    };
    // texts is taken by value so that each bound buffer lives until the execute. Locators are
    // bound before texts, and one OCIBind pointer is reused for every bind because none is read
    // again.
    static sword run(Connection &c, const std::string &sql, const std::vector<Locator> &locators,
                     std::vector<Text> texts = {})
    {
        OCIStmt *st = c.prepare(sql);
        OCIBind *b = nullptr;
        // Bind failures are only EXPECTed, so the statement still runs and its status is returned
        // to the caller.
        for (const Locator &l : locators)
            EXPECT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(l.name), sb4(std::strlen(l.name)),
                                    &l.lob->loc, sizeof(void *), l.type, nullptr, nullptr, nullptr, 0, nullptr, 0),
                      OCI_SUCCESS);
        // t is not const because the bind needs a writable pointer into the string's buffer.
        for (Text &t : texts)
            EXPECT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(t.name), sb4(std::strlen(t.name)),
                                    t.value.data(), sb4(t.value.size()), t.type, nullptr, nullptr, nullptr, 0,
                                    nullptr, 0),
                      OCI_SUCCESS);
        // One iteration, because these are blocks and DML rather than queries. The statement
        // handle is freed whatever the status, and the status is returned to the caller.
        const sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc;
    }
};

// UTF-16 code units of UTF-8 text, as a CLOB counts its characters.
size_t clobUnits(const std::string &s)
{
    // Each byte that is not a continuation byte (10xxxxxx) starts a character. A four-byte leader
    // (0xF0 and up) counts 2, since it needs a surrogate pair. For example, "é😀" is C3 A9 F0 9F 98
    // 80 and gives 1 + 2 = 3.
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80)
            n += ch >= 0xF0 ? 2 : 1;
    return n;
}

// The first `units` UTF-16 code units of s.
std::string clobPrefix(const std::string &s, size_t units)
{
    // Advances one whole character at a time, so a multibyte sequence is never cut. If the limit
    // falls inside a surrogate pair, the whole character is kept: clobPrefix("ab😀", 3) returns all
    // six bytes.
    size_t i = 0, n = 0;
    while (i < s.size() && n < units) {
        const auto ch = static_cast<unsigned char>(s[i]);
        n += ch >= 0xF0 ? 2 : 1;
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

class OciTemporaryLobs : public ::testing::Test {
protected:
    // Each test logs on to the alias it gets from freshInstance("OCITEMP"). The assertion stops
    // the test if the logon fails.
    void SetUp() override
    {
        alias_ = freshInstance("OCITEMP");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    // A query's first column as text, the locators bound by name.
    std::string textOf(const std::string &sql, const std::vector<LobStatement::Locator> &locators)
    {
        // The callback binds each locator by name on the statement that c.text hands it, the same
        // way LobStatement::run does.
        return c.text(sql, [&](OCIStmt *st) {
            OCIBind *b = nullptr;
            for (const auto &l : locators)
                EXPECT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(l.name),
                                        sb4(std::strlen(l.name)), &l.lob->loc, sizeof(void *), l.type, nullptr,
                                        nullptr, nullptr, 0, nullptr, 0),
                          OCI_SUCCESS);
        });
    }
    std::string alias_;
    Connection c;
};

// A piece of 1,000 characters in 1,003 bytes (a two-byte and a three-byte
// character), then its number; the locator's pieces add a character beyond
// the Basic Multilingual Plane, which counts two.
const std::string kPiece = std::string(997, 'p') + "\xC3\xA9" + "\xE6\x97\xA5" + "q";
// Each wide piece is 1,002 units in 1,007 bytes before its number, so byte and unit counts differ
// by more than one per piece.
const std::string kWidePiece = kPiece + "\xF0\x9F\x98\x80";
constexpr int kPieces = 300;

// Joins n copies of piece, each followed by "#" and its 1-based number. For example, ("ab", 2)
// gives "ab#1ab#2", and n of 0 gives an empty string.
std::string numberedPieces(const std::string &piece, int n)
{
    std::string all;
    for (int i = 1; i <= n; ++i)
        all += piece + "#" + std::to_string(i);
    return all;
}

TEST_F(OciTemporaryLobs, PiecesBuiltInABlockComeBackWholeThroughTheLocatorAndSql)
{
    // Four PL/SQL forms build the same text. The NCLOB form builds into a local NCLOB and hands it
    // out through :c, which is bound as SQLT_CLOB.
    const struct {
        const char *form;
        const char *block;
    } forms[] = {
        {"WRITEAPPEND", "BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); FOR i IN 1 .. :n LOOP "
                        "DBMS_LOB.WRITEAPPEND(:c, LENGTH(:p || '#' || i), :p || '#' || i); END LOOP; END;"},
        {"WRITE at the next offset",
         "DECLARE pos NUMBER := 1; piece VARCHAR2(2000); BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); "
         "FOR i IN 1 .. :n LOOP piece := :p || '#' || i; DBMS_LOB.WRITE(:c, LENGTH(piece), pos, piece); "
         "pos := pos + LENGTH(piece); END LOOP; END;"},
        {"APPEND", "DECLARE piece CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); FOR i IN 1 .. :n LOOP "
                   "DBMS_LOB.CREATETEMPORARY(piece, TRUE); DBMS_LOB.WRITEAPPEND(piece, LENGTH(:p || '#' || i), "
                   ":p || '#' || i); DBMS_LOB.APPEND(:c, piece); END LOOP; END;"},
        {"NCLOB WRITEAPPEND", "DECLARE n NCLOB; BEGIN DBMS_LOB.CREATETEMPORARY(n, TRUE); FOR i IN 1 .. :n LOOP "
                              "DBMS_LOB.WRITEAPPEND(n, LENGTH(:p || '#' || i), :p || '#' || i); END LOOP; "
                              ":c := n; END;"},
    };
    // Pieces 1 to 9 are 1,002 units long, 10 to 99 are 1,003, and 100 to 300 are 1,004. That makes
    // 9,018 + 90,270 + 201,804 = 301,092 units.
    const std::string expected = numberedPieces(kPiece, kPieces);
    const size_t units = clobUnits(expected);
    // Holds the WRITEAPPEND result after its iteration, so each later form can be compared with
    // it.
    TempLocator first(c);
    for (const auto &f : forms) {
        SCOPED_TRACE(f.form);
        TempLocator built(c);
        ASSERT_EQ(LobStatement::run(c, f.block, {{":c", &built, SQLT_CLOB}},
                                    {{":n", std::to_string(kPieces)}, {":p", kPiece}}),
                  OCI_SUCCESS)
            << records(c.err);
        EXPECT_EQ(built.length(), units);
        const std::string back = built.readAll(7000);
        EXPECT_EQ(back.size(), expected.size());
        EXPECT_TRUE(back == expected) << "the LOB read back is not what was written";
        // Spots: a piece's start, a character beyond the plane, the end.
        const size_t at = clobUnits(numberedPieces(kPiece, 149)) + 1;
        // at is 9,018 + 90,270 + 50,200 + 1 = 149,489, the first character of piece 150. The 'p's
        // run to at + 996, é is at at + 997, 日 at at + 998, q at at + 999 and '#' at at + 1000.
        // Reads count characters, so reading 4 characters from at + 997 returns 9 bytes. units − 3
        // is where "#300" starts.
        EXPECT_EQ(built.read(ub4(at), 3), "ppp");
        EXPECT_EQ(built.read(ub4(at + 997), 4), "\xC3\xA9\xE6\x97\xA5q#");
        EXPECT_EQ(built.read(ub4(units - 3), 4), "#300");
        // SQL reads the same value.
        EXPECT_EQ(textOf("SELECT DBMS_LOB.GETLENGTH(:c) FROM DUAL", {{":c", &built, SQLT_CLOB}}),
                  std::to_string(units));
        // The expected text skips at + 993 units and takes 8 more, giving "ppp", é, 日, "q", "#"
        // and "1" from piece 150.
        EXPECT_EQ(textOf("SELECT DBMS_LOB.SUBSTR(:c, 8, " + std::to_string(at + 994) + ") FROM DUAL",
                         {{":c", &built, SQLT_CLOB}}),
                  clobPrefix(expected.substr(clobPrefix(expected, at + 993).size()), 8));
        // '#150' first occurs right after piece 150's 1,000 characters, at 149,488 + 1,000 + 1 =
        // 150,489.
        EXPECT_EQ(textOf("SELECT DBMS_LOB.INSTR(:c, '#150') FROM DUAL", {{":c", &built, SQLT_CLOB}}),
                  std::to_string(clobUnits(numberedPieces(kPiece, 149) + kPiece) + 1));
        // The first form only stores its value in first. Each later form must compare equal to it,
        // and COMPARE answers 0 for equal values.
        if (&f == &forms[0]) {
            ASSERT_EQ(OCILobAssign(c.env, c.err, built.loc, &first.loc), OCI_SUCCESS);
            continue;
        }
        EXPECT_EQ(textOf("SELECT DBMS_LOB.COMPARE(:a, :b) FROM DUAL",
                         {{":a", &first, SQLT_CLOB}, {":b", &built, SQLT_CLOB}}),
                  "0");
    }
}

TEST_F(OciTemporaryLobs, BlobPiecesComeBackByteForByte)
{
    // 1,500 bytes, each the low byte of i * 7. Two hundred copies make 300,000 bytes.
    std::string piece;
    for (int i = 0; i < 1500; ++i)
        piece += char(i * 7);
    TempLocator built(c);
    // WRITE at offset 150,001 (1-based) overwrites the first two bytes of piece 101, so the block
    // also checks an overwrite in the middle of an appended LOB.
    ASSERT_EQ(LobStatement::run(c,
                                "BEGIN DBMS_LOB.CREATETEMPORARY(:b, TRUE); FOR i IN 1 .. 200 LOOP "
                                "DBMS_LOB.WRITEAPPEND(:b, UTL_RAW.LENGTH(:p), :p); END LOOP; "
                                "DBMS_LOB.WRITE(:b, 2, 150001, HEXTORAW('FFEE')); END;",
                                {{":b", &built, SQLT_BLOB}}, {{":p", piece, SQLT_BIN}}),
              OCI_SUCCESS)
        << records(c.err);
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += piece;
    // replace uses zero-based offsets, so 150,000 here matches offset 150,001 in the block.
    expected.replace(150000, 2, "\xFF\xEE");
    EXPECT_EQ(built.length(), expected.size());
    EXPECT_TRUE(built.readAll(4096) == expected) << "the BLOB read back is not what was written";
    EXPECT_EQ(textOf("SELECT DBMS_LOB.GETLENGTH(:b) FROM DUAL", {{":b", &built, SQLT_BLOB}}), "300000");
    // Bytes 149,999 and 150,000 are piece bytes 1,498 and 1,499: 10,486 and 10,493 mod 256 are F6
    // and FD. They are followed by the two overwritten bytes.
    EXPECT_EQ(textOf("SELECT RAWTOHEX(DBMS_LOB.SUBSTR(:b, 4, 149999)) FROM DUAL", {{":b", &built, SQLT_BLOB}}),
              "F6FDFFEE");
}

TEST_F(OciTemporaryLobs, LocatorWritesAtTheEndBuildTheLob)
{
    const std::string expected = numberedPieces(kWidePiece, 120);
    // One LOB per way of writing its pieces.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "OCILobWrite at the next offset" : way == 1 ? "OCILobWriteAppend" : "in pieces");
        TempLocator built(c);
        ASSERT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); END;", {{":c", &built, SQLT_CLOB}}),
                  OCI_SUCCESS)
            << records(c.err);
        // The 1-based character offset of the next write. Only the first way reads it, but every
        // way advances it the same way.
        ub4 at = 1;
        for (int i = 1; i <= 120; ++i) {
            std::string piece = kWidePiece + "#" + std::to_string(i);
            // The amount goes in as a byte count. After a one-piece write it must come back as the
            // number of UTF-16 units written, 1,004 to 1,006 here, which the check below relies
            // on.
            ub4 amt = ub4(piece.size());
            sword rc = OCI_ERROR;
            if (way == 0) {
                rc = OCILobWrite(c.svc, c.err, built.loc, &amt, at, piece.data(), ub4(piece.size()), OCI_ONE_PIECE,
                                 nullptr, nullptr, 0, SQLCS_IMPLICIT);
            } else if (way == 1) {
                rc = OCILobWriteAppend(c.svc, c.err, built.loc, &amt, piece.data(), ub4(piece.size()),
                                       OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT);
            } else {
                // The piece in three parts, the last completing the write.
                const size_t cut[] = {0, 500, 900, piece.size()};
                // The cuts at 500 and 900 fall inside the run of 'p's, so no multibyte character
                // is split across parts. The first two calls answer OCI_NEED_DATA and only the
                // last finishes the write.
                for (int k = 0; k < 3; ++k) {
                    ub4 part = ub4(cut[k + 1] - cut[k]);
                    rc = OCILobWriteAppend(c.svc, c.err, built.loc, &part, piece.data() + cut[k], part,
                                           k == 0 ? OCI_FIRST_PIECE : k == 1 ? OCI_NEXT_PIECE : OCI_LAST_PIECE,
                                           nullptr, nullptr, 0, SQLCS_IMPLICIT);
                    EXPECT_EQ(rc, k < 2 ? OCI_NEED_DATA : OCI_SUCCESS) << records(c.err);
                }
                // The per-part amounts each describe one part, so the whole piece's unit count is
                // set by hand to let the shared check and offset step work.
                amt = ub4(clobUnits(piece));
            }
            ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
            EXPECT_EQ(amt, clobUnits(piece));
            // With 120 pieces of 1,004 to 1,006 units, the next offset stays exactly at the end of
            // the LOB.
            at += amt;
        }
        EXPECT_EQ(built.length(), clobUnits(expected));
        EXPECT_TRUE(built.readAll(5000) == expected) << "the LOB read back is not what was written";
    }
}

TEST_F(OciTemporaryLobs, ACopyKeepsItsOwnValue)
{
    // In a block: an assigned copy, an argument appended to itself.
    c.ok("CREATE TABLE copies (id NUMBER, c CLOB)");
    // a is "abc". b := a copies it, and b becomes "abcdef". APPEND(a, a) makes a "abcabc". TRIM
    // leaves b as "abcd", and WRITE at offset 2 makes a "aXcabc".
    c.ok("DECLARE a CLOB; b CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(a, TRUE); DBMS_LOB.WRITEAPPEND(a, 3, 'abc'); "
         "b := a; DBMS_LOB.WRITEAPPEND(b, 3, 'def'); DBMS_LOB.APPEND(a, a); DBMS_LOB.TRIM(b, 4); "
         "DBMS_LOB.WRITE(a, 1, 2, 'X'); INSERT INTO copies VALUES (1, a); INSERT INTO copies VALUES (2, b); END;");
    EXPECT_EQ(textOf("SELECT c FROM copies WHERE id = 1", {}), "aXcabc");
    EXPECT_EQ(textOf("SELECT c FROM copies WHERE id = 2", {}), "abcd");
    // Through locators: a copy written, then the original.
    TempLocator original(c), copy(c);
    ASSERT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); DBMS_LOB.WRITEAPPEND(:c, 5, 'hello'); END;",
                                {{":c", &original, SQLT_CLOB}}),
              OCI_SUCCESS)
        << records(c.err);
    // The copy is written and the original is trimmed. Each read must show only its own change:
    // "hello world" and "hell".
    ASSERT_EQ(OCILobAssign(c.env, c.err, original.loc, &copy.loc), OCI_SUCCESS);
    std::string tail = " world";
    ub4 amt = ub4(tail.size());
    ASSERT_EQ(OCILobWriteAppend(c.svc, c.err, copy.loc, &amt, tail.data(), amt, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                SQLCS_IMPLICIT),
              OCI_SUCCESS)
        << records(c.err);
    ASSERT_EQ(OCILobTrim(c.svc, c.err, original.loc, 4), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(copy.readAll(100), "hello world");
    EXPECT_EQ(original.readAll(100), "hell");
    // A block changing the copy leaves the original as it was.
    ASSERT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.WRITEAPPEND(:c, 1, '!'); END;", {{":c", &copy, SQLT_CLOB}}),
              OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(copy.readAll(100), "hello world!");
    EXPECT_EQ(original.readAll(100), "hell");
}

TEST_F(OciTemporaryLobs, BlocksOverTheBoundLocatorChangeItsLob)
{
    TempLocator built(c), copy(c);
    ASSERT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.CREATETEMPORARY(:c, TRUE); DBMS_LOB.WRITEAPPEND(:c, 1, '<'); END;",
                                {{":c", &built, SQLT_CLOB}}),
              OCI_SUCCESS)
        << records(c.err);
    // copy is taken while the LOB holds only "<". The 80 blocks below all write through built and
    // must leave copy untouched.
    ASSERT_EQ(OCILobAssign(c.env, c.err, built.loc, &copy.loc), OCI_SUCCESS);
    // One block per piece, each over the locator.
    for (int i = 1; i <= 80; ++i)
        ASSERT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.WRITEAPPEND(:c, LENGTH(:p), :p); END;",
                                    {{":c", &built, SQLT_CLOB}}, {{":p", kPiece + "#" + std::to_string(i)}}),
                  OCI_SUCCESS)
            << records(c.err);
    const std::string expected = "<" + numberedPieces(kPiece, 80);
    EXPECT_TRUE(built.readAll(5000) == expected) << "the LOB read back is not what was written";
    // The copy taken before is as it was; a copy made in a block too.
    EXPECT_EQ(copy.readAll(100), "<");
    // x := :c makes a copy inside the block. Only the '>' appended through :c reaches built, and
    // the '?' written to x does not.
    ASSERT_EQ(LobStatement::run(c, "DECLARE x CLOB; BEGIN x := :c; DBMS_LOB.WRITEAPPEND(:c, 1, '>'); "
                                   "DBMS_LOB.WRITEAPPEND(x, 1, '?'); END;",
                                {{":c", &built, SQLT_CLOB}}),
              OCI_SUCCESS)
        << records(c.err);
    EXPECT_TRUE(built.readAll(5000) == expected + ">");
    // What a failing block wrote stays: the LOB is no transaction's; a NULL
    // it set before failing is not handed out.
    EXPECT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.WRITEAPPEND(:c, 1, '!'); RAISE NO_DATA_FOUND; END;",
                                {{":c", &built, SQLT_CLOB}}),
              OCI_ERROR);
    // 1403 is NO_DATA_FOUND, which the block raised after its write.
    EXPECT_EQ(firstCode(c.err), 1403);
    // The failing block sets :c to NULL, but the error keeps that from reaching the bound locator,
    // so built still reads the LOB afterwards.
    EXPECT_EQ(LobStatement::run(c, "BEGIN DBMS_LOB.WRITEAPPEND(:c, 1, '.'); :c := NULL; RAISE NO_DATA_FOUND; END;",
                                {{":c", &built, SQLT_CLOB}}),
              OCI_ERROR);
    // The three characters are '>' from the copy block and '!' and '.' from the two failing
    // blocks.
    EXPECT_EQ(built.length(), clobUnits(expected) + 3);
    EXPECT_EQ(built.read(ub4(clobUnits(expected) + 1), 3), ">!.");
    EXPECT_EQ(copy.readAll(100), "<");
}

TEST_F(OciTemporaryLobs, AppendingToARowsLobThroughTheLocator)
{
    c.ok("CREATE TABLE docs (id NUMBER, c CLOB)");
    c.ok("INSERT INTO docs VALUES (1, 'start')");
    c.commit();
    TempLocator row(c);
    {
        // FOR UPDATE locks the row, so its CLOB's locator can be written before the commit.
        OCIStmt *st = c.prepare("SELECT c FROM docs WHERE id = 1 FOR UPDATE");
        OCIDefine *d = nullptr;
        // Defines the row's locator into row.loc, so the appends below change the stored CLOB
        // rather than a temporary one.
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, &row.loc, sizeof(void *), SQLT_CLOB, nullptr, nullptr, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // Each appended piece is "|", kPiece and its number. The amount is given in bytes, as in the
    // other locator writes.
    for (int i = 1; i <= 50; ++i) {
        std::string piece = "|" + kPiece + std::to_string(i);
        ub4 amt = ub4(piece.size());
        ASSERT_EQ(OCILobWriteAppend(c.svc, c.err, row.loc, &amt, piece.data(), amt, OCI_ONE_PIECE, nullptr, nullptr,
                                    0, SQLCS_IMPLICIT),
                  OCI_SUCCESS)
            << records(c.err);
    }
    c.commit();
    std::string expected = "start";
    for (int i = 1; i <= 50; ++i)
        expected += "|" + kPiece + std::to_string(i);
    EXPECT_EQ(textOf("SELECT DBMS_LOB.GETLENGTH(c) FROM docs", {}), std::to_string(clobUnits(expected)));
    // The last four characters are 日, "q", "5" and "0" from piece 50, which is 6 bytes.
    EXPECT_EQ(textOf("SELECT DBMS_LOB.SUBSTR(c, 4, " + std::to_string(clobUnits(expected) - 3) + ") FROM docs", {}),
              "\xE6\x97\xA5q50");
}

} // namespace
