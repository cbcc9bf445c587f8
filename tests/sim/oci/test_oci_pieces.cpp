// Piecewise LONG and LONG RAW transfers, LOB locators, PL/SQL out binds and
// REF CURSORs: the call sequences the access layer makes.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIP");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    void TearDown() override { control("client.set release="); }
    std::string alias_;
    Connection c;
};

// A text of about n bytes with multi-byte characters.
std::string bigText(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += (i % 7 == 0) ? "\xE6\x97\xA5\xE6\x9C\xAC" : std::string(1, char('a' + i % 26));
    return s;
}

std::string bigBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// Inserts (id, value) with the value bound data-at-exec and handed over in
// pieces of pieceSize bytes.
void insertPiecewise(Connection &c, const std::string &table, ub2 dty, const std::string &value,
                     size_t pieceSize)
{
    OCIStmt *st = c.prepare("INSERT INTO " + table + " VALUES (1, :V)");
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":V"), 2, nullptr,
                            2147483647, dty, nullptr, nullptr, nullptr, 0, nullptr,
                            OCI_DATA_AT_EXEC),
              OCI_SUCCESS);
    sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    size_t pos = 0;
    int calls = 0;
    while (rc == OCI_NEED_DATA) {
        PieceInfo pi;
        ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        expectPiece(pi, b, OCI_HTYPE_BIND, OCI_PARAM_IN); // the same pointer as handed out
        EXPECT_EQ(iter, 0u);
        EXPECT_EQ(piece, calls == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
        ub4 n = static_cast<ub4>(std::min(pieceSize, value.size() - pos));
        ub1 give = pos + n >= value.size() ? OCI_LAST_PIECE
                                          : (calls == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
        sb2 ind = 1;
        ASSERT_EQ(OCIStmtSetPieceInfo(h, type, c.err, value.data() + pos, &n, give, &ind,
                                      nullptr),
                  OCI_SUCCESS);
        pos += n;
        ++calls;
        rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(pos, value.size());
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

// Reads every row of `sql` (ID, value) with the value defined dynamically;
// returns the values by row and checks the piece protocol on the way.
std::vector<std::string> selectPiecewise(Connection &c, const std::string &sql, ub2 dty,
                                         ub4 rows, ub4 pieceSize, std::vector<sb2> &inds)
{
    OCIStmt *st = c.prepare(sql);
    std::vector<int> ids(rows);
    OCIDefine *idDef = nullptr, *def = nullptr;
    EXPECT_EQ(OCIDefineByPos(st, &idDef, c.err, 1, ids.data(), 4, SQLT_INT, nullptr, nullptr,
                             nullptr, 0),
              OCI_SUCCESS);
    EXPECT_EQ(OCIDefineByPos(st, &def, c.err, 2, nullptr, 2147483647, dty, nullptr, nullptr,
                             nullptr, OCI_DYNAMIC_FETCH),
              OCI_SUCCESS);
    std::vector<std::string> values(rows);
    inds.assign(rows, 7);
    std::vector<ub2> rcodes(rows, 7);
    std::vector<char> buf(pieceSize);
    sword rc = OCIStmtExecute(c.svc, st, c.err, rows, 0, nullptr, nullptr, OCI_DEFAULT);
    ub4 lastIter = 0;
    ub1 lastPiece = 0;
    while (rc == OCI_NEED_DATA) {
        PieceInfo pi;
        EXPECT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        expectPiece(pi, def, OCI_HTYPE_DEFINE, OCI_PARAM_OUT);
        EXPECT_LT(iter, rows);
        ub4 alen = pieceSize;
        EXPECT_EQ(OCIStmtSetPieceInfo(h, type, c.err, buf.data(), &alen, piece, inds.data(),
                                      rcodes.data()),
                  OCI_SUCCESS);
        rc = OCIStmtExecute(c.svc, st, c.err, rows, 0, nullptr, nullptr, OCI_DEFAULT);
        if (piece == OCI_FIRST_PIECE)
            values[iter].clear();
        else
            EXPECT_TRUE(iter == lastIter && lastPiece != 0);
        values[iter].append(buf.data(), alen);
        lastIter = iter;
        lastPiece = piece;
    }
    EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return values;
}

} // namespace

TEST_F(OciPieces, LongTextOfOneMegabyteGoesBothWaysInPieces)
{
    c.ok("CREATE TABLE L (ID NUMBER, TXT LONG)");
    std::string text = bigText(1 << 20);
    insertPiecewise(c, "L", SQLT_LNG, text, 300000);
    std::vector<sb2> inds;
    auto values = selectPiecewise(c, "SELECT ID, TXT FROM L", SQLT_LNG, 1, 65536, inds);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].size(), text.size());
    EXPECT_TRUE(values[0] == text);
    EXPECT_EQ(inds[0], 0);
}

TEST_F(OciPieces, LongRawGoesBothWaysAndNullsComeAsOnePiece)
{
    c.ok("CREATE TABLE LR (ID NUMBER, B LONG RAW)");
    std::string bytes = bigBytes(1 << 20);
    insertPiecewise(c, "LR", SQLT_LBI, bytes, 1 << 20);
    c.ok("INSERT INTO LR VALUES (2, NULL)");
    c.ok("INSERT INTO LR VALUES (3, HEXTORAW('00FF'))");
    std::vector<sb2> inds;
    auto values =
        selectPiecewise(c, "SELECT ID, B FROM LR ORDER BY ID", SQLT_LBI, 3, 100000, inds);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(values[0] == bytes);
    EXPECT_EQ(values[1], "");
    EXPECT_EQ(values[2], std::string("\x00\xFF", 2));
    // a client from 8.1.6 gets the indicator at [iteration]
    EXPECT_EQ(inds[0], 0);
    EXPECT_EQ(inds[1], -1);
    EXPECT_EQ(inds[2], 0);
}

TEST_F(OciPieces, OlderClientsGetPieceIndicatorsAtIndexZero)
{
    c.ok("CREATE TABLE LR (ID NUMBER, B LONG RAW)");
    c.ok("INSERT INTO LR VALUES (1, HEXTORAW('01'))");
    c.ok("INSERT INTO LR VALUES (2, NULL)");
    control("client.set release=8.1.5.0.0");
    std::vector<sb2> inds;
    auto values =
        selectPiecewise(c, "SELECT ID, B FROM LR ORDER BY ID", SQLT_LBI, 2, 16, inds);
    EXPECT_EQ(inds[0], -1); // the last value written (row 2, NULL) lands at [0]
    EXPECT_EQ(inds[1], 7);  // never touched
}

TEST_F(OciPieces, BreakAndResetDiscardAHalfDoneTransfer)
{
    c.ok("CREATE TABLE L (ID NUMBER, TXT LONG)");
    insertPiecewise(c, "L", SQLT_LNG, bigText(200000), 200000);
    OCIStmt *st = c.prepare("SELECT ID, TXT FROM L");
    int id = 0;
    OCIDefine *d1 = nullptr, *d2 = nullptr;
    OCIDefineByPos(st, &d1, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    OCIDefineByPos(st, &d2, c.err, 2, nullptr, 2147483647, SQLT_LNG, nullptr, nullptr, nullptr,
                   OCI_DYNAMIC_FETCH);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_NEED_DATA);
    char buf[1000];
    ub4 alen = sizeof buf;
    sb2 ind = 0;
    PieceInfo pi;
    ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtSetPieceInfo(pi.handle, pi.type, c.err, buf, &alen, pi.piece, &ind, nullptr),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_NEED_DATA);
    EXPECT_NE(control("resources.read").find("pieces=1"), std::string::npos);
    // the layer gives up: break and reset, statuses ignored
    EXPECT_EQ(OCIBreak(c.svc, c.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(c.svc, c.err), OCI_SUCCESS);
    EXPECT_NE(control("resources.read").find("pieces=0"), std::string::npos);
    EXPECT_EQ(getPieceInfo(st, c.err, pi), OCI_ERROR);
    // the connection works normally afterwards
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM L"), 1);
}

namespace {

using Lob = LobLocator;

void selectLocators(Connection &c, const std::string &sql, Lob &clob, Lob &blob)
{
    OCIStmt *st = c.prepare(sql);
    OCIDefine *d = nullptr;
    sb2 ind[2];
    ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, &clob.loc, sizeof(void *), SQLT_CLOB, &ind[0],
                             nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 2, &blob.loc, sizeof(void *), SQLT_BLOB, &ind[1],
                             nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

boolean isInit(Connection &c, Lob &l)
{
    boolean b = 7;
    EXPECT_EQ(OCILobLocatorIsInit(c.env, c.err, l.loc, &b), OCI_SUCCESS);
    return b;
}

} // namespace

TEST_F(OciPieces, LobLocatorsReadWriteAndTrimInCharactersAndBytes)
{
    c.ok("CREATE TABLE LB (ID NUMBER, C CLOB, B BLOB)");
    c.ok("INSERT INTO LB VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    c.ok("INSERT INTO LB VALUES (2, NULL, NULL)");
    {
        Lob cl(c), bl(c);
        selectLocators(c, "SELECT C, B FROM LB WHERE ID = 2", cl, bl);
        EXPECT_EQ(isInit(c, cl), 0);
        EXPECT_EQ(isInit(c, bl), 0);
    }
    Lob cl(c), bl(c);
    selectLocators(c, "SELECT C, B FROM LB WHERE ID = 1 FOR UPDATE", cl, bl);
    ASSERT_TRUE(isInit(c, cl)) << "EMPTY_CLOB() is an initialised, empty LOB";
    EXPECT_EQ(cl.length(), 0u);

    ASSERT_EQ(OCILobOpen(c.svc, c.err, cl.loc, OCI_LOB_READWRITE), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(OCILobOpen(c.svc, c.err, cl.loc, OCI_LOB_READWRITE), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22293);
    boolean open = 0;
    EXPECT_EQ(OCILobIsOpen(c.svc, c.err, cl.loc, &open), OCI_SUCCESS);
    EXPECT_EQ(open, 1);
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-" + std::to_string(i % 10); // 日本語-n
    const ub4 chars = 500 * 5;
    ub4 amt = 0;
    ASSERT_EQ(cl.write(text, 1, &amt), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(amt, chars);
    EXPECT_EQ(cl.length(), chars);
    EXPECT_EQ(cl.readAll(100), text); // polling through a buffer smaller than the value
    ASSERT_EQ(OCILobTrim(c.svc, c.err, cl.loc, 4), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(cl.readAll(1000), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-");
    // a write beyond the end fills the gap with blanks
    ASSERT_EQ(cl.write("x", 7), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(cl.readAll(1000), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-  x");
    ASSERT_EQ(OCILobClose(c.svc, c.err, cl.loc), OCI_SUCCESS);
    EXPECT_EQ(OCILobClose(c.svc, c.err, cl.loc), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 22289);

    ASSERT_EQ(bl.write(std::string("\x01\x02", 2), 1), OCI_SUCCESS) << records(c.err);
    ASSERT_EQ(bl.write("\x03", 5), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(bl.readAll(2), std::string("\x01\x02\x00\x00\x03", 5)); // zero-filled gap
    c.commit();

    // another session sees the committed contents through its own locators
    Connection other;
    ASSERT_EQ(other.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    Lob oc(other), ob(other);
    selectLocators(other, "SELECT C, B FROM LB WHERE ID = 1", oc, ob);
    EXPECT_EQ(oc.readAll(7), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-  x");
    EXPECT_EQ(ob.length(), 5u);
    // an assigned locator names the same LOB
    OCILobLocator *copy = nullptr;
    ASSERT_EQ(OCILobAssign(other.env, other.err, oc.loc, &copy), OCI_SUCCESS);
    ub4 n = 0;
    EXPECT_EQ(OCILobGetLength(other.svc, other.err, copy, &n), OCI_SUCCESS);
    EXPECT_EQ(n, 7u);
    OCIDescriptorFree(copy, OCI_DTYPE_LOB);
}

TEST_F(OciPieces, PlsqlOutBindsAreFilled)
{
    OCIStmt *st = c.prepare("BEGIN :R := :A * 2; :S := 'x' || :T; END;");
    int a = 21, r = 0;
    char t[] = "yz", s[10];
    ub2 slen = 0;
    sb2 sind = -1;
    OCIBind *b = nullptr;
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":R"), 2, &r, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":A"), 2, &a, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":S"), 2, s, 10, SQLT_CHR,
                  &sind, &slen, nullptr, 0, nullptr, 0);
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":T"), 2, t, 2, SQLT_CHR,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(sind, 0);
    EXPECT_EQ(std::string(s, slen), "xyz");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciPieces, RefCursorOpensIntoTheLayersStatementHandle)
{
    c.ok("CREATE TABLE R (ID NUMBER)");
    for (int i = 1; i <= 25; ++i)
        c.ok("INSERT INTO R VALUES (" + std::to_string(i) + ")");
    OCIStmt *block = c.prepare("BEGIN OPEN :C FOR SELECT ID FROM R WHERE ID > :M ORDER BY ID; END;");
    int minId = 0;
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(block, &b, c.err, reinterpret_cast<const OraText *>(":M"), 2, &minId, 4,
                            SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    for (int round = 0; round < 2; ++round) {
        OCIStmt *cur = nullptr;
        ASSERT_EQ(OCIHandleAlloc(c.env, reinterpret_cast<void **>(&cur), OCI_HTYPE_STMT, 0,
                                 nullptr),
                  OCI_SUCCESS);
        sb2 ind = 0;
        ASSERT_EQ(OCIBindByName(block, &b, c.err, reinterpret_cast<const OraText *>(":C"), 2, &cur,
                                sizeof(void *), SQLT_RSET, &ind, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
        minId = round == 0 ? 0 : 20;
        sword rc = OCIStmtExecute(c.svc, block, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
        ub4 count = 0;
        ASSERT_EQ(OCIAttrGet(cur, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err),
                  OCI_SUCCESS);
        EXPECT_EQ(count, 1u);
        ub2 type = 0;
        OCIAttrGet(cur, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, c.err);
        EXPECT_EQ(type, OCI_STMT_SELECT);
        int ids[10];
        OCIDefine *d = nullptr;
        ASSERT_EQ(OCIDefineByPos(cur, &d, c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr,
                                 0),
                  OCI_SUCCESS);
        std::vector<int> got;
        rc = OCI_SUCCESS;
        ub4 before = 0;
        while (rc == OCI_SUCCESS) {
            rc = OCIStmtFetch(cur, c.err, 10, OCI_FETCH_NEXT, OCI_DEFAULT);
            ASSERT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << records(c.err);
            ub4 now = 0;
            OCIAttrGet(cur, OCI_HTYPE_STMT, &now, nullptr, OCI_ATTR_ROW_COUNT, c.err);
            got.insert(got.end(), ids, ids + (now - before));
            before = now;
        }
        ASSERT_EQ(got.size(), round == 0 ? 25u : 5u);
        EXPECT_EQ(got.front(), round == 0 ? 1 : 21);
        EXPECT_EQ(got.back(), 25);
        EXPECT_EQ(OCIHandleFree(cur, OCI_HTYPE_STMT), OCI_SUCCESS); // closes the server cursor
    }
    OCIHandleFree(block, OCI_HTYPE_STMT);
}

TEST_F(OciPieces, DataAtExecInputIsAskedPerIterationOfAnArrayExecute)
{
    c.ok("CREATE TABLE L (ID NUMBER, TXT LONG)");
    OCIStmt *st = c.prepare("INSERT INTO L VALUES (:ID, :TXT)");
    int ids[3] = {1, 2, 3};
    OCIBind *idBind = nullptr, *txt = nullptr;
    ASSERT_EQ(OCIBindByPos(st, &idBind, c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(st, &txt, c.err, 2, nullptr, 2147483647, SQLT_CHR, nullptr, nullptr,
                           nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
              OCI_SUCCESS);
    const std::string values[3] = {bigText(70000), "", "short"};
    std::vector<ub4> asked;
    sword rc = OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT);
    while (rc == OCI_NEED_DATA) {
        PieceInfo pi;
        ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        ASSERT_EQ(h, txt);
        ASSERT_LT(iter, 3u);
        asked.push_back(iter);
        ub4 n = static_cast<ub4>(values[iter].size());
        sb2 ind = values[iter].empty() ? -1 : 1;
        ASSERT_EQ(OCIStmtSetPieceInfo(h, type, c.err, values[iter].data(), &n, OCI_LAST_PIECE,
                                      &ind, nullptr),
                  OCI_SUCCESS);
        rc = OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(asked, (std::vector<ub4>{0, 1, 2}));
    ub4 rows = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    EXPECT_EQ(rows, 3u);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    std::vector<sb2> inds;
    auto got = selectPiecewise(c, "SELECT ID, TXT FROM L ORDER BY ID", SQLT_CHR, 3, 4096, inds);
    EXPECT_TRUE(got[0] == values[0]);
    EXPECT_EQ(inds[1], -1);
    EXPECT_EQ(got[2], "short");
}

TEST_F(OciPieces, PlsqlOutValuesComeBackInPieces)
{
    OCIStmt *st = c.prepare("BEGIN :L := RPAD('x', 30000, 'yz'); END;");
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":L"), 2, nullptr,
                            2147483647, SQLT_LNG, nullptr, nullptr, nullptr, 0, nullptr,
                            OCI_DATA_AT_EXEC),
              OCI_SUCCESS);
    std::string out;
    char buf[8000];
    sb2 ind = 5;
    sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    int inPieces = 0, outPieces = 0;
    while (rc == OCI_NEED_DATA) {
        PieceInfo pi;
        ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        ASSERT_EQ(h, b);
        if (inout == OCI_PARAM_IN) {
            ++inPieces;
            ub4 n = 0;
            sb2 nullInd = -1;
            ASSERT_EQ(OCIStmtSetPieceInfo(h, type, c.err, nullptr, &n, OCI_LAST_PIECE, &nullInd,
                                          nullptr),
                      OCI_SUCCESS);
            rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
            continue;
        }
        ++outPieces;
        EXPECT_EQ(piece, outPieces == 1 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
        ub4 alen = sizeof buf;
        ASSERT_EQ(OCIStmtSetPieceInfo(h, type, c.err, buf, &alen, piece, &ind, nullptr),
                  OCI_SUCCESS);
        rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        out.append(buf, alen);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(inPieces, 1);
    EXPECT_EQ(outPieces, 4); // 30000 bytes through an 8000-byte buffer
    EXPECT_EQ(ind, 0);
    ASSERT_EQ(out.size(), 30000u);
    EXPECT_EQ(out.substr(0, 5), "xyzyz");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciPieces, LobWritesInPiecesAndResetAbandonsAPollingRead)
{
    c.ok("CREATE TABLE LB (ID NUMBER, C CLOB, B BLOB)");
    c.ok("INSERT INTO LB VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    Lob cl(c), bl(c);
    selectLocators(c, "SELECT C, B FROM LB WHERE ID = 1 FOR UPDATE", cl, bl);
    const char *parts[] = {"abc", "\xE3\x81\x82\xE3\x81\x84", "xyz"}; // abc, あい, xyz
    const ub1 codes[] = {OCI_FIRST_PIECE, OCI_NEXT_PIECE, OCI_LAST_PIECE};
    for (int i = 0; i < 3; ++i) {
        ub4 amt = 0;
        sword rc = OCILobWrite(c.svc, c.err, cl.loc, &amt, 1, const_cast<char *>(parts[i]),
                               static_cast<ub4>(strlen(parts[i])), codes[i], nullptr, nullptr, 0,
                               SQLCS_IMPLICIT);
        EXPECT_EQ(rc, i < 2 ? OCI_NEED_DATA : OCI_SUCCESS) << records(c.err);
        if (i == 2) {
            EXPECT_EQ(amt, 8u); // characters written in all
        }
    }
    EXPECT_EQ(cl.length(), 8u);

    // a read abandoned half-way starts afresh after break and reset
    char buf[4];
    ub4 amt = 8;
    ASSERT_EQ(OCILobRead(c.svc, c.err, cl.loc, &amt, 1, buf, 4, nullptr, nullptr, 0,
                         SQLCS_IMPLICIT),
              OCI_NEED_DATA);
    EXPECT_EQ(std::string(buf, amt), "abc"); // never splits あ
    OCIBreak(c.svc, c.err);
    OCIReset(c.svc, c.err);
    amt = 2;
    ASSERT_EQ(OCILobRead(c.svc, c.err, cl.loc, &amt, 4, buf, 4, nullptr, nullptr, 0,
                         SQLCS_IMPLICIT),
              OCI_NEED_DATA)
        << records(c.err);
    EXPECT_EQ(std::string(buf, amt), "\xE3\x81\x82");
    amt = 2;
    ASSERT_EQ(OCILobRead(c.svc, c.err, cl.loc, &amt, 4, buf, 4, nullptr, nullptr, 0,
                         SQLCS_IMPLICIT),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(buf, amt), "\xE3\x81\x84");
    // reading past the end
    amt = 1;
    EXPECT_EQ(OCILobRead(c.svc, c.err, cl.loc, &amt, 9, buf, 4, nullptr, nullptr, 0,
                         SQLCS_IMPLICIT),
              OCI_NO_DATA);
    EXPECT_EQ(amt, 0u);
}

TEST_F(OciPieces, PlsqlTableBindIsATableNotAScalar)
{
    // A table bind where the block wants one value is a type error, as on
    // the server; it is neither cut to its first element nor refused as
    // unimplemented.
    OCIStmt *st = c.prepare("BEGIN :X := :Y; END;");
    int x = 0, y[3] = {7, 8, 9};
    ub4 cur = 3;
    OCIBind *b = nullptr;
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":X"), 2, &x, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":Y"), 2, y, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 3, &cur, 0);
    for (ub4 n : {3u, 1u}) {
        cur = n;
        EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_ERROR);
        EXPECT_EQ(firstCode(c.err), 6550) << records(c.err);
        EXPECT_NE(records(c.err).find("PLS-00382"), std::string::npos) << records(c.err);
        EXPECT_EQ(x, 0);
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // Element by element it works.
    st = c.prepare("BEGIN :X := :Y(1) + :Y(3); END;");
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":X"), 2, &x, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":Y"), 2, y, 4, SQLT_INT,
                  nullptr, nullptr, nullptr, 3, &cur, 0);
    cur = 3;
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(cur, 3u);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciPieces, SeveralDynamicColumnsOverSeveralRowsComeRowByRow)
{
    c.ok("CREATE TABLE L2 (ID NUMBER, TXT LONG, NAME VARCHAR2(100))");
    for (int i = 1; i <= 3; ++i)
        c.ok("INSERT INTO L2 VALUES (" + std::to_string(i) + ", RPAD('t', " +
             std::to_string(i * 50) + ", 'x'), 'name" + std::to_string(i) + "')");
    OCIStmt *st = c.prepare("SELECT ID, TXT, NAME FROM L2 ORDER BY ID");
    int ids[3] = {};
    OCIDefine *d1 = nullptr, *d2 = nullptr, *d3 = nullptr;
    OCIDefineByPos(st, &d1, c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
    OCIDefineByPos(st, &d2, c.err, 2, nullptr, 2147483647, SQLT_LNG, nullptr, nullptr, nullptr,
                   OCI_DYNAMIC_FETCH);
    OCIDefineByPos(st, &d3, c.err, 3, nullptr, 100, SQLT_CHR, nullptr, nullptr, nullptr,
                   OCI_DYNAMIC_FETCH);
    std::vector<std::string> order;
    std::string values[3][2];
    char buf[32];
    sb2 ind[3];
    sword rc = OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT);
    while (rc == OCI_NEED_DATA) {
        PieceInfo pi;
        ASSERT_EQ(getPieceInfo(st, c.err, pi), OCI_SUCCESS);
        auto [h, type, iter, idx, inout, piece] = pi;
        int col = h == d2 ? 0 : h == d3 ? 1 : -1;
        ASSERT_NE(col, -1);
        if (piece == OCI_FIRST_PIECE)
            order.push_back(std::to_string(iter) + (col == 0 ? "T" : "N"));
        ub4 alen = sizeof buf;
        OCIStmtSetPieceInfo(h, type, c.err, buf, &alen, piece, ind, nullptr);
        rc = OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT);
        values[iter][col].append(buf, alen);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(order, (std::vector<std::string>{"0T", "0N", "1T", "1N", "2T", "2N"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i], i + 1);
        EXPECT_EQ(values[i][0].size(), static_cast<size_t>((i + 1) * 50));
        EXPECT_EQ(values[i][1], "name" + std::to_string(i + 1));
    }
    ub4 rows = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    EXPECT_EQ(rows, 3u);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}
