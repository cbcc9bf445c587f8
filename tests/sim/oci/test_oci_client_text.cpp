// Texts as the client receives them: in the character set of its
// environment (the ids OCIEnvNlsCreate was given, else NLS_LANG's, US7ASCII
// without one), timestamps in the session's formats to their column's
// fractional precision, and a number's text longer than its described size.
#include "ocitest.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace ocitest;

namespace {

class OciClientText : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCITEXT");
        Connection c;
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
        c.ok("CREATE TABLE names (id NUMBER, name VARCHAR2(20))");
        c.ok("INSERT INTO names VALUES (1, '山田 Ü')");
        c.commit();
    }
    std::string alias_;
};

ub2 envCharset(Connection &c)
{
    ub2 id = 0;
    EXPECT_EQ(OCIAttrGet(c.env, OCI_HTYPE_ENV, &id, nullptr, OCI_ATTR_ENV_CHARSET_ID, c.err),
              OCI_SUCCESS);
    return id;
}

// The first column of a one-row query as text bytes.
std::string text(Connection &c, const std::string &sql, ub4 bind = 0, const std::string &value = {})
{
    OCIStmt *st = c.prepare(sql);
    if (bind) {
        OCIBind *b = nullptr;
        EXPECT_EQ(OCIBindByPos(st, &b, c.err, bind, const_cast<char *>(value.data()),
                               sb4(value.size()), SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr,
                               OCI_DEFAULT),
                  OCI_SUCCESS);
    }
    char buf[200] = {};
    ub2 len = 0;
    sb2 ind = 0;
    OCIDefine *d = nullptr;
    EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_CHR, &ind, &len, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << sql << ": " << records(c.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return std::string(buf, len);
}

TEST_F(OciClientText, TheEnvironmentsCharacterSetShapesEveryText)
{
    const std::string sjis = "\x8e\x52\x93\x63"; // 山田 in Shift_JIS
    const struct {
        const char *nlsLang; // null: unset
        int ids;             // OCIEnvNlsCreate's, -1 for OCIEnvCreate
        ub2 charset;
        std::string name; // the stored name as the client reads it
    } cases[] = {
        {nullptr, -1, OCI_US7ASCII_ID, "?? ?"},
        {"AMERICAN_AMERICA", -1, OCI_US7ASCII_ID, "?? ?"},
        {"JAPANESE_JAPAN.JA16SJIS", -1, OCI_JA16SJIS_ID, sjis + " ?"},
        {"AMERICAN_AMERICA.WE8ISO8859P1", -1, OCI_WE8ISO8859P1_ID, "?? \xdc"},
        {"AMERICAN_AMERICA.AL32UTF8", -1, OCI_AL32UTF8_ID, "山田 Ü"},
        // the ids win over NLS_LANG; 0 leaves it to NLS_LANG
        {nullptr, OCI_AL32UTF8_ID, OCI_AL32UTF8_ID, "山田 Ü"},
        {"AMERICAN_AMERICA.US7ASCII", OCI_AL32UTF8_ID, OCI_AL32UTF8_ID, "山田 Ü"},
        {"JAPANESE_JAPAN.JA16SJIS", 0, OCI_JA16SJIS_ID, sjis + " ?"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.nlsLang ? k.nlsLang : "(unset)") + " " + std::to_string(k.ids));
        ScopedNlsLang lang(k.nlsLang);
        Connection c;
        c.charset = k.ids;
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
        EXPECT_EQ(envCharset(c), k.charset);
        EXPECT_EQ(text(c, "SELECT name FROM names WHERE id = 1"), k.name);
        // what the client sends is read in its set too: its own bytes of the
        // stored name find the row (where the set holds the name)
        if (k.name.find('?') == std::string::npos)
            EXPECT_EQ(text(c, "SELECT TO_CHAR(COUNT(*)) FROM names WHERE name = :1", 1, k.name),
                      "1");
    }
    // A name sent in Shift_JIS is stored as the database's text.
    {
        ScopedNlsLang lang("JAPANESE_JAPAN.JA16SJIS");
        Connection c;
        c.charset = -1;
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS);
        c.ok("INSERT INTO names VALUES (2, '" + sjis + "')");
        c.commit();
    }
    Connection utf8;
    ASSERT_EQ(utf8.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    EXPECT_EQ(text(utf8, "SELECT name FROM names WHERE id = 2"), "山田");
}

TEST_F(OciClientText, AnUnknownCharacterSetMakesNoEnvironment)
{
    ScopedNlsLang lang("AMERICAN_AMERICA.NOSUCHSET");
    OCIEnv *env = reinterpret_cast<OCIEnv *>(1);
    EXPECT_EQ(OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              OCI_ERROR);
    EXPECT_EQ(env, nullptr);
    EXPECT_EQ(OCIEnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              4242, 4242),
              OCI_ERROR);
    // with ids of its own the environment does not need NLS_LANG
    ASSERT_EQ(OCIEnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_AL32UTF8_ID, OCI_AL32UTF8_ID),
              OCI_SUCCESS);
    OCIHandleFree(env, OCI_HTYPE_ENV);
}

TEST_F(OciClientText, TimestampsAsTextFollowTheSessionAndTheirPrecision)
{
    Connection c;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    c.ok("CREATE TABLE ev (id NUMBER, t6 TIMESTAMP(6), t1 TIMESTAMP(1) WITH TIME ZONE, "
         "t0 TIMESTAMP(0))");
    c.ok("INSERT INTO ev VALUES (1, TIMESTAMP '2024-02-29 13:14:15.123456', "
         "TIMESTAMP '2024-02-29 13:14:15.5 +09:30', TIMESTAMP '2024-02-29 13:14:15')");
    c.commit();
    EXPECT_EQ(text(c, "SELECT t6 FROM ev"), "29-FEB-24 01.14.15.123456 PM");
    EXPECT_EQ(text(c, "SELECT t1 FROM ev"), "29-FEB-24 01.14.15.5 PM +09:30");
    c.ok("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF'");
    c.ok("ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF TZR'");
    EXPECT_EQ(text(c, "SELECT t6 FROM ev"), "2024/02/29 13:14:15.123456");
    EXPECT_EQ(text(c, "SELECT t1 FROM ev"), "2024/02/29 13:14:15.5 +09:30");
    EXPECT_EQ(text(c, "SELECT t0 FROM ev"), "2024/02/29 13:14:15");
}

// TO_CHAR of a number describes as 40 bytes and may hand out more: a define
// of the described size is cut (return code 1406), one of the described
// size times the client's widest character holds the text whole.
TEST_F(OciClientText, ANumbersTextNeedsMoreThanItsDescribedSize)
{
    Connection c;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS);
    OCIStmt *st = c.prepare("SELECT TO_CHAR(1/30) FROM dual");
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
              OCI_SUCCESS);
    OCIParam *p = nullptr;
    ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, c.err, reinterpret_cast<void **>(&p), 1),
              OCI_SUCCESS);
    ub2 size = 0;
    ASSERT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, c.err),
              OCI_SUCCESS);
    OCIDescriptorFree(p, OCI_DTYPE_PARAM);
    EXPECT_EQ(size, 40);
    const std::string whole = ".0333333333333333333333333333333333333333";
    for (const sb4 room : {sb4(size), sb4(size) * 4}) {
        SCOPED_TRACE(room);
        std::string buf(size_t(room), '\0');
        ub2 len = 0, rcode = 0;
        sb2 ind = 0;
        OCIDefine *d = nullptr;
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, buf.data(), room, SQLT_CHR, &ind, &len, &rcode,
                                 OCI_DEFAULT),
                  OCI_SUCCESS);
        const sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        if (room == sb4(size)) {
            EXPECT_EQ(rc, OCI_SUCCESS_WITH_INFO);
            EXPECT_EQ(rcode, 1406);
            EXPECT_EQ(ind, sb2(whole.size()));
        } else {
            EXPECT_EQ(rc, OCI_SUCCESS) << records(c.err);
            EXPECT_EQ(buf.substr(0, len), whole);
        }
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

} // namespace

// Each value of an array fetch is converted on its own: ASCII text passes as
// it stands beside text the set holds in bytes of its own, in every text
// type of define.
TEST_F(OciClientText, AFetchConvertsEachValueOnItsOwn)
{
    {
        Connection c;
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS);
        c.ok("INSERT INTO names VALUES (2, 'Ü')");
        c.ok("INSERT INTO names VALUES (3, 'abc')");
        c.commit();
    }
    ScopedNlsLang lang("AMERICAN_AMERICA.WE8ISO8859P1");
    Connection c;
    c.charset = -1;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    constexpr sb4 kRoom = 8;
    const struct {
        ub2 dty;
        const char *shown[3]; // the bytes of rows 1..3 as the client reads them
    } cases[] = {
        {SQLT_CHR, {"?? \xdc", "\xdc", "abc"}},
        {SQLT_STR, {"?? \xdc", "\xdc", "abc"}},
        {SQLT_AFC, {"?? \xdc    ", "\xdc       ", "abc     "}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.dty);
        OCIStmt *st = c.prepare("SELECT name FROM names ORDER BY id");
        char buf[3][kRoom] = {};
        ub2 len[3] = {};
        sb2 ind[3] = {};
        OCIDefine *d = nullptr;
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, buf, kRoom, k.dty, ind, len, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << records(c.err);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(ind[r], 0) << r;
            const std::string got =
                k.dty == SQLT_STR ? std::string(buf[r]) : std::string(buf[r], std::min<size_t>(len[r], kRoom));
            EXPECT_EQ(got, k.shown[r]) << r;
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
}
