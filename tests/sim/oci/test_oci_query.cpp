// Logon, SELECT with describe, defines and array fetch, external type
// conversions, DML with binds and array DML.
#include "ocitest.h"

#include <cmath>

using namespace ocitest;

namespace {

// Same fixture shape as the PL/SQL table suite: a fresh instance per test under the "OCIQ" prefix
// and a logged-on Connection c that the tests and helpers share.
class OciQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIQ");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    std::string alias_;
    Connection c;
};

// Holds the attributes describe reads for one select-list column; scaleRaw keeps the scale as the
// raw 32-bit value the layer writes, and isNull is the column's nullability flag.
struct Param {
    std::string name;
    ub2 type = 0, size = 0;
    sb2 precision = 0;
    ub4 scaleRaw = 0;
    ub1 isNull = 0;
};

// Reads the column at 1-based position pos after a describe or execute. Only the name read is
// checked; the other attributes go into the defaulted fields unchecked. The name pointer belongs
// to the descriptor, so it is copied with its explicit length before the descriptor is freed.
Param describe(Connection &c, OCIStmt *st, ub4 pos)
{
    Param p;
    void *param = nullptr;
    EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, c.err, &param, pos), OCI_SUCCESS) << records(c.err);
    OraText *name = nullptr;
    ub4 len = 0;
    EXPECT_EQ(OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, c.err), OCI_SUCCESS);
    p.name.assign(reinterpret_cast<char *>(name), len);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &p.type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &p.size, nullptr, OCI_ATTR_DATA_SIZE, c.err);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &p.precision, nullptr, OCI_ATTR_PRECISION, c.err);
    // the layer reads the scale through a zeroed 32-bit variable
    OCIAttrGet(param, OCI_DTYPE_PARAM, &p.scaleRaw, nullptr, OCI_ATTR_SCALE, c.err);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &p.isNull, nullptr, OCI_ATTR_IS_NULL, c.err);
    EXPECT_EQ(OCIDescriptorFree(param, OCI_DTYPE_PARAM), OCI_SUCCESS);
    return p;
}

// Reads OCI_ATTR_ROW_COUNT: the rows touched by the last DML execute, or for a query the rows
// fetched so far, which the fetch test shows to be cumulative.
ub4 rowCount(Connection &c, OCIStmt *st)
{
    ub4 n = 0;
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_SUCCESS);
    return n;
}

// Fills table T (ID NUMBER(10) primary key, NAME VARCHAR2(30), AMOUNT NUMBER,
// BORN DATE) with n rows by array DML: ID i, NAME "name<i>", AMOUNT i/4.
void fill(Connection &c, int n)
{
    c.ok("CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30), AMOUNT NUMBER, "
         "BORN DATE)");
    // Rows go in blocks of at most 500; the buffers are sized once and refilled in place, so the
    // pointers given to the binds stay valid for every execute. For n = 2345 there are five
    // executes, four of 500 and one of 345; for n = 0 only the table is created and committed.
    const int block = 500;
    std::vector<int> ids(block);
    std::vector<char> names(block * 30);
    std::vector<ub2> nameLens(block);
    std::vector<double> amounts(block);
    std::vector<unsigned char> dates(block * 7);
    OCIStmt *st = c.prepare("INSERT INTO T (ID, NAME, AMOUNT, BORN) VALUES (:ID, :NAME, :AMT, :B)");
    OCIBind *b[4] = {};
    ASSERT_EQ(OCIBindByName(st, &b[0], c.err, reinterpret_cast<const OraText *>(":ID"), 3,
                            ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByName(st, &b[1], c.err, reinterpret_cast<const OraText *>(":NAME"), 5,
                            names.data(), 30, SQLT_CHR, nullptr, nameLens.data(), nullptr, 0,
                            nullptr, 0),
              OCI_SUCCESS);
    // The statement names this placeholder ":AMT"; binding it as ":amt" must succeed, so names are
    // matched without regard to case.
    ASSERT_EQ(OCIBindByName(st, &b[2], c.err, reinterpret_cast<const OraText *>(":amt"), 4,
                            amounts.data(), 8, SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(st, &b[3], c.err, 4, dates.data(), 7, SQLT_DAT, nullptr, nullptr,
                           nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    for (int start = 0; start < n; start += block) {
        int count = std::min(block, n - start);
        for (int i = 0; i < count; ++i) {
            int id = start + i + 1;
            ids[i] = id;
            std::string name = "name" + std::to_string(id);
            // Names are copied without a terminator into 30-byte slots and nameLens gives each
            // length, e.g. id 12 gives "name12" of length 6.
            std::memcpy(&names[i * 30], name.data(), name.size());
            nameLens[i] = static_cast<ub2>(name.size());
            amounts[i] = id / 4.0;
            // Only the fourth byte varies: it is 1 + id % 28, e.g. 3 for id 30, and the fetch test
            // checks exactly that byte.
            unsigned char d[7] = {120, 100, 1, static_cast<unsigned char>(1 + id % 28), 1, 1, 1};
            std::memcpy(&dates[i * 7], d, 7);
        }
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, static_cast<ub4>(count), 0, nullptr, nullptr,
                                 OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(c.err);
        // Each array execute must report exactly its block's row count, so a short last block such
        // as 345 rows is checked too.
        EXPECT_EQ(rowCount(c, st), static_cast<ub4>(count));
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // Committing makes the rows visible to the other sessions some tests open.
    c.commit();
}

} // namespace

TEST_F(OciQuery, LogonAnswersTheBannerAndWrongPasswordsFail)
{
    OraText banner[1024] = {0};
    EXPECT_EQ(OCIServerVersion(c.srv, c.err, banner, sizeof banner, OCI_HTYPE_SERVER),
              OCI_SUCCESS);
    std::string text = reinterpret_cast<char *>(banner);
    // The banner must name the release; the whole text is printed if it does not.
    EXPECT_NE(text.find("Release 10.2.0.4.0"), std::string::npos) << text;

    Connection bad;
    EXPECT_EQ(bad.logon(alias_, kUser, "wrong"), OCI_ERROR);
    EXPECT_EQ(firstCode(bad.err), 1017);
    // The full record text is compared, trailing newline included.
    EXPECT_EQ(records(bad.err), "ORA-01017: invalid username/password; logon denied\n");

    Connection unknown;
    // An alias that does not resolve fails with 12154 instead of the password error.
    EXPECT_EQ(unknown.logon("NO_SUCH_ALIAS", kUser, kPassword), OCI_ERROR);
    EXPECT_EQ(firstCode(unknown.err), 12154);
}

TEST_F(OciQuery, SelectDescribesDefinesAndFetchesInBlocks)
{
    fill(c, 2345);
    // The fifth column, COUNT(*) OVER (), raises the parameter count to 5 but is never defined.
    OCIStmt *st = c.prepare("SELECT ID, NAME, AMOUNT, BORN, COUNT(*) OVER () FROM T ORDER BY ID");
    // describe only: nothing is fetched
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
              OCI_SUCCESS)
        << records(c.err);
    ub4 count = 0;
    ASSERT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err),
              OCI_SUCCESS);
    ASSERT_EQ(count, 5u);
    Param id = describe(c, st, 1), name = describe(c, st, 2), amount = describe(c, st, 3),
          born = describe(c, st, 4);
    EXPECT_EQ(id.name, "ID");
    EXPECT_EQ(id.type, SQLT_NUM);
    EXPECT_EQ(id.precision, 10);
    EXPECT_EQ(id.scaleRaw, 0u);
    EXPECT_EQ(id.isNull, 0);
    EXPECT_EQ(name.type, SQLT_CHR);
    EXPECT_EQ(name.size, 30);
    EXPECT_EQ(name.isNull, 1);
    EXPECT_EQ(amount.type, SQLT_NUM);
    EXPECT_EQ(amount.scaleRaw, 129u); // -127 as a byte
    EXPECT_EQ(born.type, SQLT_DAT);

    // Fetches go 100 rows at a time. ind, len and rc hold one block of 100 entries per defined
    // column, so column k uses the entries from k * 100; IDs come back as text in 40-byte slots.
    const ub4 block = 100;
    std::vector<char> ids(block * 40), names(block * 30);
    std::vector<double> amounts(block);
    std::vector<unsigned char> dates(block * 7);
    std::vector<sb2> ind(block * 4);
    std::vector<ub2> len(block * 4), rc(block * 4);
    OCIDefine *first = nullptr;
    // The four defines are repeated before every fetch; position 4 goes into a fresh local handle
    // each time and must come back as the handle from the first call.
    auto defineAll = [&] {
        OCIDefine *d[4] = {};
        ASSERT_EQ(OCIDefineByPos(st, &d[0], c.err, 1, ids.data(), 40, SQLT_CHR, &ind[0], &len[0],
                                 &rc[0], OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIDefineByPos(st, &d[1], c.err, 2, names.data(), 30, SQLT_CHR, &ind[block],
                                 &len[block], &rc[block], OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIDefineByPos(st, &d[2], c.err, 3, amounts.data(), 8, SQLT_FLT,
                                 &ind[2 * block], &len[2 * block], &rc[2 * block], OCI_DEFAULT),
                  OCI_SUCCESS);
        OCIDefine *again = nullptr;
        ASSERT_EQ(OCIDefineByPos(st, &again, c.err, 4, dates.data(), 7, SQLT_DAT, &ind[3 * block],
                                 &len[3 * block], &rc[3 * block], OCI_DEFAULT),
                  OCI_SUCCESS);
        if (!first)
            first = again;
        EXPECT_EQ(again, first); // re-defining a position answers the same handle
    };
    defineAll();
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, block, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << records(c.err);
    ub4 total = rowCount(c, st);
    EXPECT_EQ(total, block);
    int expectId = 1;
    // expectId carries on across calls, so each block must continue where the last one stopped;
    // amounts follow id / 4.0 and the checked date byte 1 + id % 28, as fill wrote them.
    auto check = [&](ub4 rows) {
        for (ub4 r = 0; r < rows; ++r, ++expectId) {
            EXPECT_EQ(std::string(&ids[r * 40], len[r]), std::to_string(expectId));
            std::string nm = "name" + std::to_string(expectId);
            EXPECT_EQ(std::string(&names[r * 30], len[block + r]), nm);
            EXPECT_DOUBLE_EQ(amounts[r], expectId / 4.0);
            EXPECT_EQ(dates[r * 7 + 3], 1 + expectId % 28);
        }
    };
    check(block);
    sword rc2 = OCI_SUCCESS;
    // The loop runs until a fetch answers OCI_NO_DATA. With 2345 rows the execute brings 100, 22
    // fetches bring 100 each and the last brings the remaining 45 with OCI_NO_DATA, so expectId
    // ends at 2346. The row count before and after each fetch gives that fetch's rows.
    while (rc2 == OCI_SUCCESS) {
        defineAll();
        ub4 before = rowCount(c, st);
        rc2 = OCIStmtFetch(st, c.err, block, OCI_FETCH_NEXT, OCI_DEFAULT);
        ASSERT_TRUE(rc2 == OCI_SUCCESS || rc2 == OCI_NO_DATA) << records(c.err);
        check(rowCount(c, st) - before);
    }
    EXPECT_EQ(rowCount(c, st), 2345u); // cumulative
    EXPECT_EQ(expectId, 2346);
    // after the end the cursor is out of sequence
    EXPECT_EQ(OCIStmtFetch(st, c.err, block, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, FetchWithZeroRowsCancelsAndExactFetchCloses)
{
    fill(c, 10);
    OCIStmt *st = c.prepare("SELECT ID FROM T ORDER BY ID");
    int v[3] = {};
    OCIDefine *d = nullptr;
    ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    // Executing with 3 iterations fetches IDs 1 to 3 straight into v.
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(v[2], 3);
    // A fetch of 0 rows succeeds and cancels the cursor, so the next fetch of 3 is out of sequence
    // (1002) although 7 rows remain.
    EXPECT_EQ(OCIStmtFetch(st, c.err, 0, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCIStmtFetch(st, c.err, 3, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);

    OCIStmt *cnt = c.prepare("select count(*) from (SELECT ID FROM T)");
    int n = 0;
    ASSERT_EQ(OCIDefineByPos(cnt, &d, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    // OCI_EXACT_FETCH fetches the single count row and closes the cursor, so a further fetch also
    // answers 1002.
    ASSERT_EQ(OCIStmtExecute(c.svc, cnt, c.err, 1, 0, nullptr, nullptr, OCI_EXACT_FETCH),
              OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(OCIStmtFetch(cnt, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1002);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // fewer rows than asked: OCI_NO_DATA
    OCIStmt *few = c.prepare("SELECT ID FROM T WHERE ID > 8 ORDER BY ID");
    // Only IDs 9 and 10 match, so an exact fetch of 3 gets 2 rows and answers OCI_NO_DATA, with 10
    // in v[1].
    ASSERT_EQ(OCIDefineByPos(few, &d, c.err, 1, v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtExecute(c.svc, few, c.err, 3, 0, nullptr, nullptr, OCI_EXACT_FETCH),
              OCI_NO_DATA);
    EXPECT_EQ(rowCount(c, few), 2u);
    EXPECT_EQ(v[1], 10);
    OCIHandleFree(few, OCI_HTYPE_STMT);
    OCIHandleFree(cnt, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, ConversionsIntoEveryStaticDefineType)
{
    c.ok("CREATE TABLE V (N NUMBER, C CHAR(6), S VARCHAR2(20), D DATE, R RAW(4), E VARCHAR2(5))");
    c.ok("INSERT INTO V VALUES (0.5, 'ab', 'abcdefgh', TO_DATE('2024-02-29 13:14:15', "
         "'YYYY-MM-DD HH24:MI:SS'), HEXTORAW('0A0B'), NULL)");
    // N is read five ways, S twice and R twice, so each define converts one stored value; E holds
    // NULL.
    OCIStmt *st = c.prepare("SELECT N, N, N, C, S, S, D, R, R, E, N, N FROM V");
    // nul starts as "xxxx" so the test can show that a NULL leaves the buffer unwritten.
    char ntext[40], afc[10], shortText[4], str[10], rawHex[10], nul[5] = "xxxx";
    int ni = 0;
    double nf = 0;
    unsigned char dat[7], raw[4], vnu[22], num[21];
    // Each select position i + 1 gets its own entry in ind, len and rc.
    sb2 ind[12];
    ub2 len[12], rc[12];
    OCIDefine *d = nullptr;
    // Each entry pairs a select position (index + 1) with its buffer, the buffer's size and the
    // external type the value is converted to.
    struct Def {
        void *p;
        sb4 size;
        ub2 type;
    } defs[] = {{ntext, 40, SQLT_CHR},   {&ni, 4, SQLT_INT},         {&nf, 8, SQLT_FLT},
                {afc, 10, SQLT_AFC},     {shortText, 4, SQLT_CHR},   {str, 10, SQLT_STR},
                {dat, 7, SQLT_DAT},      {raw, 4, SQLT_BIN},         {rawHex, 10, SQLT_CHR},
                {nul, 5, SQLT_CHR},      {vnu, 22, SQLT_VNU},        {num, 21, SQLT_NUM}};
    for (ub4 i = 0; i < 12; ++i)
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, i + 1, defs[i].p, defs[i].size, defs[i].type,
                                 &ind[i], &len[i], &rc[i], OCI_DEFAULT),
                  OCI_SUCCESS);
    // truncation of one column: success with info and ORA-24345
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS_WITH_INFO);
    // Only S in the 4-byte text buffer is cut short, and the checks below show every other buffer
    // was still filled.
    EXPECT_EQ(firstCode(c.err), 24345);
    // NUMBER 0.5 as text has no leading zero.
    EXPECT_EQ(std::string(ntext, len[0]), ".5");
    EXPECT_EQ(ni, 1); // rounded
    EXPECT_DOUBLE_EQ(nf, 0.5);
    EXPECT_EQ(std::string(afc, len[3]), "ab        "); // blank-padded to the buffer
    EXPECT_EQ(std::string(shortText, len[4]), "abcd");
    EXPECT_EQ(rc[4], 1406);
    EXPECT_EQ(ind[4], 8); // the untruncated length
    // SQLT_STR writes a terminator, so the 10-byte buffer holds the 8 characters and a NUL and
    // compares as a C string.
    EXPECT_STREQ(str, "abcdefgh");
    const unsigned char wantDat[7] = {120, 124, 2, 29, 14, 15, 16};
    EXPECT_EQ(0, std::memcmp(dat, wantDat, 7));
    // The RAW holds two bytes, so len reports 2 and only raw[0] and raw[1] are checked.
    EXPECT_EQ(len[7], 2);
    EXPECT_EQ(raw[0], 0x0A);
    EXPECT_EQ(raw[1], 0x0B);
    // A RAW defined as text arrives as hexadecimal, two characters per byte.
    EXPECT_EQ(std::string(rawHex, len[8]), "0A0B");
    EXPECT_EQ(ind[9], -1);
    EXPECT_STREQ(nul, "xxxx"); // a NULL leaves the buffer alone
    // 0.5 in Oracle's internal form: exponent byte 0xC0, mantissa 50+1
    EXPECT_EQ(vnu[0], 2);
    EXPECT_EQ(vnu[1], 0xC0);
    EXPECT_EQ(vnu[2], 51);
    // SQLT_NUM has no length prefix, so the internal form starts at num[0] and len gives its 2
    // bytes, while SQLT_VNU puts that length in vnu[0].
    EXPECT_EQ(len[11], 2);
    EXPECT_EQ(num[0], 0xC0);
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // a NULL without an indicator is ORA-01405
    OCIStmt *st2 = c.prepare("SELECT E FROM V");
    // E is defined with no indicator, so its NULL cannot be reported and the execute fails.
    ASSERT_EQ(OCIDefineByPos(st2, &d, c.err, 1, nul, 5, SQLT_CHR, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtExecute(c.svc, st2, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1405);
    OCIHandleFree(st2, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, BindsOfEveryTypeRoundTrip)
{
    c.ok("CREATE TABLE B (N NUMBER, S VARCHAR2(20), C CHAR(5), D DATE, R RAW(8))");
    OCIStmt *ins = c.prepare("INSERT INTO B VALUES (:N, :S, :C, :D, :R)");
    unsigned char num[3] = {0xC2, 2, 0x1A}; // 125 in the internal form
    char s[] = "hello";
    char afc[] = "ab   ";
    unsigned char dat[7] = {119, 199, 12, 31, 24, 60, 60}; // 1999-12-31 23:59:59
    unsigned char raw[3] = {0, 0xFF, 0x10};
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 1, num, 3, SQLT_NUM, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    // SQLT_STR is bound with size 6, so the terminator of "hello" lies inside the element.
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 2, s, 6, SQLT_STR, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    // afc keeps its trailing blanks, 5 characters to match CHAR(5), and the query below finds the
    // row by binding the same value.
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 3, afc, 5, SQLT_AFC, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 4, dat, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 5, raw, 3, SQLT_BIN, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, ins, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(ins, OCI_HTYPE_STMT);

    OCIStmt *st = c.prepare("SELECT TO_CHAR(N), S, C, TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS'), "
                            "RAWTOHEX(R) FROM B WHERE C = :C");
    // Bound as ":c" against the statement's ":C", another match without regard to case.
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":c"), 2, afc, 5,
                            SQLT_AFC, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    char out[5][40];
    ub2 len[5];
    OCIDefine *d = nullptr;
    // Every column is fetched as text into a 40-byte slot with its length, through TO_CHAR or
    // RAWTOHEX where the column is not text.
    for (ub4 i = 0; i < 5; ++i)
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, i + 1, out[i], 40, SQLT_CHR, nullptr, &len[i],
                                 nullptr, 0),
                  OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(std::string(out[0], len[0]), "125");
    EXPECT_EQ(std::string(out[1], len[1]), "hello");
    EXPECT_EQ(std::string(out[2], len[2]), "ab   ");
    EXPECT_EQ(std::string(out[3], len[3]), "1999-12-31 23:59:59");
    // The three raw bytes 0x00, 0xFF and 0x10 come back as six hex digits.
    EXPECT_EQ(std::string(out[4], len[4]), "00FF10");
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // an unknown placeholder name
    OCIStmt *st3 = c.prepare("SELECT 1 FROM DUAL WHERE 1 = :A");
    // The statement has only :A, so binding :B fails with 1036.
    EXPECT_EQ(OCIBindByName(st3, &b, c.err, reinterpret_cast<const OraText *>(":B"), 2, afc, 5,
                            SQLT_AFC, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1036);
    OCIHandleFree(st3, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, ArrayDmlStopsAtTheFailingRowAndResumesFromTheNext)
{
    fill(c, 3);
    OCIStmt *st = c.prepare("INSERT INTO T (ID, NAME) VALUES (:1, 'x')");
    int ids[6] = {10, 11, 12, 2, 13, 14}; // 2 already exists
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByPos(st, &b, c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS);
    // Rows 10, 11 and 12 go in, the fourth (ID 2) breaks the primary key set up by fill, and the
    // execute stops there with error 1 and a row count of 3.
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 6, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1);
    EXPECT_NE(records(c.err).find("ORA-00001: unique constraint ("), std::string::npos)
        << records(c.err);
    EXPECT_EQ(rowCount(c, st), 3u);
    // the layer retries from the row after the failing one
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 6, 4, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    // The row offset of 4 resumes at ids[4], so only 13 and 14 are inserted.
    EXPECT_EQ(rowCount(c, st), 2u);
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // 3 rows from fill, 3 from the first execute and 2 from the second make 8.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T"), 8);
}

// An array insert reads every row's binds from the buffers as they stand:
// an indicator of -1 and an empty text are NULL, a null-terminated string
// ends at its terminator, and values of other types still arrive whole.
TEST_F(OciQuery, ArrayInsertReadsEachRowsBindsFromTheBuffers)
{
    // With 0 rows, fill only creates the empty table.
    fill(c, 0);
    OCIStmt *st = c.prepare("INSERT INTO T (ID, NAME, AMOUNT) VALUES (:1, :2, :3)");
    // The IDs are shorts bound as SQLT_INT with their own size of 2.
    short ids[3] = {1, 2, 3};
    // Row 1 stops at its embedded terminator and stores 'ab', row 2 is empty text and stores NULL,
    // and row 3's indicator of -1 makes it NULL despite its text.
    char names[3][8] = {"ab\0zzzz", "", "cdefgh"};
    sb2 nameInd[3] = {0, 0, -1};
    double amounts[3] = {0.25, -4, 1e10};
    // Only row 1's amount is NULL; -4 and 1e10 arrive whole.
    sb2 amountInd[3] = {-1, 0, 0};
    OCIBind *b[3] = {};
    ASSERT_EQ(OCIBindByPos(st, &b[0], c.err, 1, ids, sizeof ids[0], SQLT_INT, nullptr, nullptr,
                           nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(st, &b[1], c.err, 2, names, sizeof names[0], SQLT_STR, nameInd,
                           nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(st, &b[2], c.err, 3, amounts, sizeof amounts[0], SQLT_FLT, amountInd,
                           nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(rowCount(c, st), 3u);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T WHERE ID = 1 AND NAME = 'ab' AND AMOUNT IS NULL"), 1);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T WHERE ID = 2 AND NAME IS NULL AND AMOUNT = -4"), 1);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T WHERE ID = 3 AND NAME IS NULL AND AMOUNT = 1E10"), 1);
}

TEST_F(OciQuery, SqlEndingInSemicolonIsRefusedButPlsqlKeepsIt)
{
    // The final ";" is refused at parse time with 911 even though only blanks follow it.
    OCIStmt *st = c.prepare("SELECT * FROM DUAL;  ");
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
              OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 911);
    ub2 offset = 0;
    ASSERT_EQ(OCIAttrGet(c.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET,
                         c.err),
              OCI_SUCCESS);
    // 18 is the zero-based position of the ";" right after the 18 characters of "SELECT * FROM
    // DUAL".
    EXPECT_EQ(offset, 18);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // PL/SQL and stored code keep their final ";"; other statements do not
    struct Case {
        const char *sql;
        bool refused;
    } cases[] = {
        {"BEGIN NULL; END;", false},
        {"declare x number; begin x := 1; end;", false},
        {"CREATE OR REPLACE PROCEDURE P AS BEGIN NULL; END;", false},
        {"create or replace package body PK as end;", false},
        {"CREATE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW BEGIN NULL; END;", false},
        {"CREATE OR REPLACE FORCE VIEW V AS SELECT 1 X FROM DUAL;", true},
        {"DELETE FROM T;\n", true},
        {"CREATE TABLE X (A NUMBER);", true},
    };
    for (const auto &k : cases) {
        OCIStmt *s2 = c.prepare(k.sql);
        sword rc = OCIStmtExecute(c.svc, s2, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY);
        if (k.refused) {
            EXPECT_EQ(rc, OCI_ERROR) << k.sql;
            EXPECT_EQ(firstCode(c.err), 911) << k.sql;
        } else {
            // For accepted statements any outcome but 911 passes, since they may fail for other
            // reasons; only the semicolon rule is checked here.
            EXPECT_TRUE(rc == OCI_SUCCESS || firstCode(c.err) != 911) << k.sql;
        }
        OCIHandleFree(s2, OCI_HTYPE_STMT);
    }
}

TEST_F(OciQuery, CommitAndRollbackActOnTheSessionTransaction)
{
    fill(c, 1);
    // Inside the explicitly started transaction the DELETE is rolled back, so T still has its row
    // for the update below.
    ASSERT_EQ(OCITransStart(c.svc, c.err, 0, 0), OCI_SUCCESS) << records(c.err);
    c.ok("DELETE FROM T");
    ASSERT_EQ(OCITransRollback(c.svc, c.err, 0), OCI_SUCCESS) << records(c.err);
    Connection other;
    ASSERT_EQ(other.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    OCIStmt *upd = c.prepare("UPDATE T SET NAME = 'changed'");
    // OCI_COMMIT_ON_SUCCESS commits the update as part of the execute, so the second session reads
    // "changed" with no separate commit call.
    ASSERT_EQ(OCIStmtExecute(c.svc, upd, c.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS),
              OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(upd, OCI_HTYPE_STMT);
    OCIStmt *st = other.prepare("SELECT NAME FROM T");
    char name[30];
    ub2 len = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, other.err, 1, name, 30, SQLT_CHR, nullptr, &len, nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(other.svc, st, other.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << records(other.err);
    EXPECT_EQ(std::string(name, len), "changed");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, ReturningIntoFillsStaticBindsOfTheAffectedRow)
{
    fill(c, 2);
    // The quoted placeholder "NEW_ROWID" is bound by name with its quotes, 12 characters in all.
    OCIStmt *st = c.prepare("UPDATE T SET AMOUNT = AMOUNT + 1 WHERE ID = :ID "
                            "RETURNING ROWID, AMOUNT INTO :\"NEW_ROWID\", :NEW_AMOUNT");
    int id = 2;
    char rowid[19] = {0};
    ub2 rowidLen = 0;
    double amount = 0;
    // Indicators start at -1 so the checks show that the RETURNING values set them to 0.
    sb2 ind[2] = {-1, -1};
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":ID"), 3, &id, 4,
                            SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":\"NEW_ROWID\""),
                            12, rowid, 18, SQLT_CHR, &ind[0], &rowidLen, nullptr, 0, nullptr, 0),
              OCI_SUCCESS)
        << records(c.err);
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":NEW_AMOUNT"), 11,
                            &amount, 8, SQLT_FLT, &ind[1], nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(rowCount(c, st), 1u);
    EXPECT_EQ(ind[0], 0);
    EXPECT_EQ(rowidLen, 18);
    EXPECT_EQ(ind[1], 0);
    // Row 2's amount from fill is 2 / 4.0 = 0.5, plus 1 gives 1.5.
    EXPECT_DOUBLE_EQ(amount, 1.5);
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // the returned ROWID finds the row again
    EXPECT_EQ(c.scalar("SELECT ID FROM T WHERE ROWID = :R",
                       [&](OCIStmt *q) {
                           // The returned ROWID text is bound with the length the RETURNING bind
                           // reported, 18.
                           ASSERT_EQ(OCIBindByName(q, &b, c.err,
                                                   reinterpret_cast<const OraText *>(":R"), 2,
                                                   rowid, rowidLen, SQLT_CHR, nullptr, nullptr,
                                                   nullptr, 0, nullptr, 0),
                                     OCI_SUCCESS);
                       }),
              2);
}

TEST_F(OciQuery, EndedAndDetachedSessionsRefuseFurtherCalls)
{
    Connection other;
    ASSERT_EQ(other.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    // After OCISessionEnd, statements fail with 1012, and ending the same session again is refused
    // too.
    ASSERT_EQ(OCISessionEnd(other.svc, other.err, other.ses, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(other.exec("SELECT * FROM DUAL"), OCI_ERROR);
    EXPECT_EQ(firstCode(other.err), 1012);
    EXPECT_EQ(OCISessionEnd(other.svc, other.err, other.ses, OCI_DEFAULT), OCI_ERROR);
    other.loggedOn = false;

    // detaching under a begun session: the server rolls its work back
    fill(c, 1);
    Connection third;
    ASSERT_EQ(third.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    third.ok("DELETE FROM T");
    // third's delete is still open when the server is detached; the commit then fails with 3114,
    // and c still counts the one row fill inserted.
    ASSERT_EQ(OCIServerDetach(third.srv, third.err, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCITransCommit(third.svc, third.err, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(third.err), 3114);
    third.loggedOn = false;
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T"), 1);
}

TEST_F(OciQuery, ClientsBelow81InitialiseWithOCIInitialize)
{
    OCIEnv *env = nullptr;
    ASSERT_EQ(OCIInitialize(OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr),
              OCI_SUCCESS);
    ASSERT_EQ(OCIEnvInit(&env, OCI_DEFAULT, 0, nullptr), OCI_SUCCESS);
    OCIError *err = nullptr;
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr),
              OCI_SUCCESS);
    // Freeing the environment frees its error handle with it, so the later free of err answers
    // OCI_INVALID_HANDLE.
    EXPECT_EQ(OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
    EXPECT_EQ(OCIHandleFree(err, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
}

TEST_F(OciQuery, ErrorsRaisedInPlsqlComeAsSeveralRecords)
{
    EXPECT_EQ(c.exec("BEGIN RAISE_APPLICATION_ERROR(-20001, 'boom'); END;"), OCI_ERROR);
    sb4 code = 0;
    OraText buf[512];
    // Record 1 carries the application error and record 2 the 6512 location line; asking for
    // record 3 answers OCI_NO_DATA.
    ASSERT_EQ(OCIErrorGet(c.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_SUCCESS);
    EXPECT_EQ(code, 20001);
    EXPECT_STREQ(reinterpret_cast<char *>(buf), "ORA-20001: boom\n");
    ASSERT_EQ(OCIErrorGet(c.err, 2, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_SUCCESS);
    EXPECT_EQ(code, 6512);
    // rfind from position 0 tests that the text starts with "ORA-06512: at ".
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf)).rfind("ORA-06512: at ", 0), 0u) << buf;
    EXPECT_EQ(OCIErrorGet(c.err, 3, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_NO_DATA);
    // the next successful call leaves no stale records behind
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_SUCCESS);
    EXPECT_EQ(OCIErrorGet(c.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_NO_DATA);
}

TEST_F(OciQuery, CallsOutOfSequenceAnswerOracleErrors)
{
    OCIStmt *st = nullptr;
    // st is allocated but never prepared, so both the execute and the bind are refused with 24337.
    ASSERT_EQ(OCIHandleAlloc(c.env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
              OCI_SUCCESS);
    int v = 0;
    OCIBind *b = nullptr;
    OCIDefine *d = nullptr;
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24337); // not prepared
    EXPECT_EQ(OCIBindByPos(st, &b, c.err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24337);
    const char *sql = "SELECT * FROM DUAL";
    // 18 is the length of the statement text.
    ASSERT_EQ(OCIStmtPrepare(st, c.err, reinterpret_cast<const OraText *>(sql), 18, 1, 0),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24338); // not executed
    // Type code 250 is rejected with 3001 when the define is made.
    EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, &v, 4, 250 /* no such type */, nullptr, nullptr,
                             nullptr, 0),
              OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 3001);
    // With 1 iteration a query needs defines and has none, so it fails with 24374, while the
    // execute with 0 iterations below succeeds without fetching.
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24374); // a query executed with rows but no defines
    EXPECT_EQ(OCIStmtGetPieceInfo(st, c.err, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              OCI_ERROR);
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, 0), OCI_SUCCESS);
    void *param = nullptr;
    // The query has one column, so position 2 does not exist and gives 24334.
    EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, c.err, &param, 2), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 24334);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciQuery, SessionEndCommitsOpenWorkUnlessTheInstanceSaysRollBack)
{
    fill(c, 1);
    auto countRows = [&]() { return c.scalar("SELECT COUNT(*) FROM T"); };
    struct Case {
        const char *value;
        int rowsAfter;
    } cases[] = {{"on", 2}, {"off", 2}};
    int id = 10;
    for (const auto &k : cases) {
        control("session.end.commit alias=" + alias_ + " value=" + k.value);
        Connection w;
        ASSERT_EQ(w.logon(alias_, kUser, kPassword), OCI_SUCCESS);
        // id is incremented before each insert, giving 11 and 12, clear of the ID 1 that fill
        // inserted.
        w.ok("INSERT INTO T (ID) VALUES (" + std::to_string(++id) + ")");
        w.logoff(); // OCISessionEnd with the insert open
        EXPECT_EQ(countRows(), k.rowsAfter) << k.value;
    }
    // The loop leaves the setting at "off"; this puts it back to "on".
    control("session.end.commit alias=" + alias_ + " value=on");
}

TEST_F(OciQuery, BindLengthsNeverReadPastTheElement)
{
    c.ok("CREATE TABLE S (A VARCHAR2(20), B VARCHAR2(20))");
    OCIStmt *ins = c.prepare("INSERT INTO S VALUES (:A, :B)");
    char a[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    ub2 alen = 5000; // longer than the element: only the element is read
    OCIBind *b = nullptr;
    // The element size is 4, so even with alen at 5000 only "abcd" is sent.
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 1, a, 4, SQLT_CHR, nullptr, &alen, nullptr, 0, nullptr,
                           0),
              OCI_SUCCESS);
    // A null buffer sends NULL, which the query's NVL turns into 'null'.
    ASSERT_EQ(OCIBindByPos(ins, &b, c.err, 2, nullptr, 10, SQLT_CHR, nullptr, nullptr, nullptr, 0,
                           nullptr, 0),
              OCI_SUCCESS); // no buffer: NULL
    ASSERT_EQ(OCIStmtExecute(c.svc, ins, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(ins, OCI_HTYPE_STMT);
    OCIStmt *st = c.prepare("SELECT A, NVL(B, 'null') FROM S");
    char out[2][20];
    ub2 len[2];
    OCIDefine *d = nullptr;
    for (ub4 i = 0; i < 2; ++i)
        OCIDefineByPos(st, &d, c.err, i + 1, out[i], 20, SQLT_CHR, nullptr, &len[i], nullptr, 0);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(std::string(out[0], len[0]), "abcd");
    EXPECT_EQ(std::string(out[1], len[1]), "null");
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

// BINARY_FLOAT and BINARY_DOUBLE columns describe by their own codes and
// define as native floats and doubles (the external codes and SQLT_FLT),
// the special values included; a native bind stores its value exactly.
TEST_F(OciQuery, BinaryFloatingColumnsDescribeAndTravelNatively)
{
    c.ok("CREATE TABLE BF (ID NUMBER, A BINARY_FLOAT, B BINARY_DOUBLE)");
    c.ok("INSERT INTO BF VALUES (1, 0.1f, 0.1d)");
    c.ok("INSERT INTO BF VALUES (2, BINARY_FLOAT_NAN, -BINARY_DOUBLE_INFINITY)");
    OCIStmt *st = c.prepare("SELECT A, B, A, B FROM BF ORDER BY ID");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
              OCI_SUCCESS)
        << records(c.err);
    const Param a = describe(c, st, 1), b = describe(c, st, 2);
    EXPECT_EQ(a.type, SQLT_IBFLOAT);
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(b.type, SQLT_IBDOUBLE);
    EXPECT_EQ(b.size, 8);
    float f = 0, f2 = 0;
    double d = 0, d2 = 0;
    OCIDefine *def[4] = {};
    // Column 1 goes to f as SQLT_BFLOAT and column 2 to d as SQLT_IBDOUBLE; columns 3 and 4 repeat
    // them through SQLT_FLT, where the buffer size picks the width: the float widened into 8
    // bytes, the double narrowed into 4.
    ASSERT_EQ(OCIDefineByPos(st, &def[0], c.err, 1, &f, 4, SQLT_BFLOAT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &def[1], c.err, 2, &d, 8, SQLT_IBDOUBLE, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &def[2], c.err, 3, &d2, 8, SQLT_FLT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &def[3], c.err, 4, &f2, 4, SQLT_FLT, nullptr, nullptr, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(d2, double(0.1f)); // the float's own value, widened
    EXPECT_EQ(f2, 0.1f);
    // Row 2 holds BINARY_FLOAT_NAN and -BINARY_DOUBLE_INFINITY; f2 is not checked for it.
    ASSERT_EQ(OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << records(c.err);
    EXPECT_TRUE(std::isnan(f));
    EXPECT_EQ(d, -HUGE_VAL);
    EXPECT_TRUE(std::isnan(d2));
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // A native double bound into a float column is rounded to the float.
    const double third = 1.0 / 3;
    OCIStmt *ins = c.prepare("INSERT INTO BF VALUES (3, :A, :B)");
    OCIBind *bind[2] = {};
    // Both placeholders read the same double: SQLT_BDOUBLE into the float column, which rounds it,
    // and SQLT_IBDOUBLE into the double column, which keeps it, as the comparisons with
    // TO_BINARY_FLOAT(1/3) and 1d / 3 show.
    ASSERT_EQ(OCIBindByPos(ins, &bind[0], c.err, 1, const_cast<double *>(&third), 8, SQLT_BDOUBLE,
                           nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(ins, &bind[1], c.err, 2, const_cast<double *>(&third), 8, SQLT_IBDOUBLE,
                           nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, ins, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    OCIHandleFree(ins, OCI_HTYPE_STMT);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM BF WHERE ID = 3 AND A = TO_BINARY_FLOAT(1/3) "
                       "AND B = 1d / 3"),
              1);
}

// Zoned timestamps travel as the other TIMESTAMP types do: as text in the
// session's formats and as 7-byte dates. A WITH LOCAL TIME ZONE value reaches
// the client in the session's time zone, both ways.
TEST_F(OciQuery, ZonedTimestampsTravelAsTextAndAsDates)
{
    // The session zone is +09:00 at insert time and -03:00 when reading, so only the WITH LOCAL
    // TIME ZONE column moves with the session.
    c.ok("ALTER SESSION SET TIME_ZONE = '+09:00'");
    c.ok("CREATE TABLE TZ (ID NUMBER, A TIMESTAMP(6) WITH TIME ZONE, L TIMESTAMP(6) WITH LOCAL TIME ZONE)");
    c.ok("INSERT INTO TZ VALUES (1, TIMESTAMP '2024-05-06 07:08:09.123456 -05:00', "
         "TIMESTAMP '2024-05-06 07:08:09.123456 +00:00')");
    c.ok("ALTER SESSION SET TIME_ZONE = '-03:00'");
    // Columns 3 and 4 read the same two values again as 7-byte dates.
    OCIStmt *st = c.prepare("SELECT A, L, A, L FROM TZ");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(describe(c, st, 1).type, 188);
    EXPECT_EQ(describe(c, st, 1).size, 13);
    EXPECT_EQ(describe(c, st, 2).type, 232);
    EXPECT_EQ(describe(c, st, 2).size, 11);
    char a[64] = {}, l[64] = {};
    unsigned char ad[7], ld[7];
    OCIDefine *d[4] = {};
    // The 64-byte buffers start zeroed and SQLT_STR ends each value with a NUL, so EXPECT_STREQ
    // compares whole strings.
    ASSERT_EQ(OCIDefineByPos(st, &d[0], c.err, 1, a, 64, SQLT_STR, nullptr, nullptr, nullptr, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &d[1], c.err, 2, l, 64, SQLT_STR, nullptr, nullptr, nullptr, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &d[2], c.err, 3, ad, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(st, &d[3], c.err, 4, ld, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << records(c.err);
    // A keeps its own -05:00 offset; L was stored as 07:08:09 +00:00 and is shown in -03:00 as
    // 04:08:09, with no offset.
    EXPECT_STREQ(a, "06-MAY-24 07.08.09.123456 AM -05:00");
    EXPECT_STREQ(l, "06-MAY-24 04.08.09.123456 AM");
    // The two dates differ only in the hour byte, following the 07 and 04 above, and the
    // fractional seconds are dropped.
    const unsigned char wantA[7] = {120, 124, 5, 6, 8, 9, 10}, wantL[7] = {120, 124, 5, 6, 5, 9, 10};
    EXPECT_EQ(0, std::memcmp(ad, wantA, 7));
    EXPECT_EQ(0, std::memcmp(ld, wantL, 7));
    OCIHandleFree(st, OCI_HTYPE_STMT);

    // A date bound back is taken in the session's zone: it finds the row.
    const auto bindDate = [&](const unsigned char *bytes) {
        // Each binder captures the byte pointer and this, so wantA and wantL must stay alive while
        // scalar runs; it binds the 7 bytes as a date at position 1.
        return [bytes, this](OCIStmt *s) {
            OCIBind *b = nullptr;
            ASSERT_EQ(OCIBindByPos(s, &b, c.err, 1, const_cast<unsigned char *>(bytes), 7, SQLT_DAT, nullptr,
                                   nullptr, nullptr, 0, nullptr, 0),
                      OCI_SUCCESS);
        };
    };
    // L is matched through TO_CHAR and again through CAST AS DATE; in both the bound date is taken
    // in the session's -03:00 zone and equals L's local value.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM TZ WHERE TO_CHAR(L, 'YYYY-MM-DD HH24:MI:SS') = "
                       "TO_CHAR(:D, 'YYYY-MM-DD HH24:MI:SS')",
                       bindDate(wantL)),
              1);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM TZ WHERE CAST(L AS DATE) = :D", bindDate(wantL)), 1);
    // For A, the date taken at its own offset, 07:08:09, finds the row.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM TZ WHERE TO_CHAR(A, 'YYYY-MM-DD HH24:MI:SS') = "
                       "TO_CHAR(:D, 'YYYY-MM-DD HH24:MI:SS')",
                       bindDate(wantA)),
              1);
}
