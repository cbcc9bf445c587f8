// A NUMBER fetched as text through every text define type gives Oracle's
// text (the TM9 form TO_CHAR gives without a format), and through the
// binary NUMBER forms Oracle's internal bytes; a buffer too small for the
// text is reported: return code 1406, the indicator holding the full length
// and ORA-24345 with the fetch's OCI_SUCCESS_WITH_INFO.
#include "ocitest.h"

#include <string>

using namespace ocitest;

namespace {

class OciNumberText : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCINUM");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    std::string alias_;
    Connection c;
};

struct Fetched {
    sword status = 0;
    std::string bytes; // as the buffer holds them, up to the length
    std::string buffer; // the whole buffer
    sb2 indicator = 0;
    ub2 length = 0;
    ub2 rcode = 0;
    std::string records;
};

// SELECT expr FROM dual with column 1 defined as `type` over `size` bytes.
Fetched fetchAs(Connection &c, const std::string &expr, ub2 type, sb4 size)
{
    OCIStmt *st = c.prepare("SELECT " + expr + " FROM dual");
    std::string buffer(size_t(size), '\x7f');
    Fetched f;
    OCIDefine *d = nullptr;
    EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, buffer.data(), size, type, &f.indicator, &f.length,
                             &f.rcode, OCI_DEFAULT),
              OCI_SUCCESS);
    f.status = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    f.records = records(c.err);
    f.bytes = buffer.substr(0, f.length);
    f.buffer = buffer;
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return f;
}

struct TextCase {
    const char *expr;
    std::string text;
};

const TextCase kTexts[] = {
    {"1/30", ".0333333333333333333333333333333333333333"},
    {"1/3", ".3333333333333333333333333333333333333333"},
    {"2/3*1000", "666.666666666666666666666666666666666667"},
    {"-1/3*1e-20", "-.000000000000000000003333333333333333333333333333333333333333"},
    {"-1e-62", "-." + std::string(61, '0') + "1"},
    {"1e63", "1" + std::string(63, '0')},
    {"1e-130", "1E-130"},
    {"9.999999999999999999999999999999999999999e125", "9.999999999999999999999999999999999999999E+125"},
    {"-1e63", "-1E+63"},
    {"18446744073709551616", "18446744073709551616"},
    {"-12.25", "-12.25"},
    {"0", "0"},
};

TEST_F(OciNumberText, EveryTextDefineTypeGivesOraclesText)
{
    constexpr sb4 kRoom = 64; // Oracle's longest NUMBER text
    for (const TextCase &t : kTexts) {
        SCOPED_TRACE(t.expr);
        ASSERT_LE(t.text.size(), size_t(kRoom));
        for (ub2 type : {ub2(SQLT_CHR), ub2(SQLT_LNG), ub2(SQLT_STR), ub2(SQLT_AFC)}) {
            SCOPED_TRACE(type);
            const sb4 size = type == SQLT_STR ? kRoom + 1 : kRoom;
            const Fetched f = fetchAs(c, t.expr, type, size);
            ASSERT_EQ(f.status, OCI_SUCCESS) << f.records;
            EXPECT_EQ(f.indicator, 0);
            EXPECT_EQ(f.rcode, 0);
            if (type == SQLT_STR) // the text and its terminator
                EXPECT_EQ(f.buffer.substr(0, t.text.size() + 1), t.text + '\0');
            else if (type == SQLT_AFC) // padded with blanks to the buffer's size
                EXPECT_EQ(f.bytes, t.text + std::string(size_t(kRoom) - t.text.size(), ' '));
            else
                EXPECT_EQ(f.bytes, t.text);
        }
    }
}

TEST_F(OciNumberText, ATextBufferTooSmallIsReportedNotPassedOffAsWhole)
{
    for (const TextCase &t : kTexts) {
        if (t.text.size() <= 40)
            continue;
        SCOPED_TRACE(t.expr);
        const Fetched f = fetchAs(c, t.expr, SQLT_CHR, 40);
        EXPECT_EQ(f.status, OCI_SUCCESS_WITH_INFO);
        EXPECT_NE(f.records.find("ORA-24345"), std::string::npos) << f.records;
        EXPECT_EQ(f.rcode, 1406);
        EXPECT_EQ(f.indicator, sb2(t.text.size()));
        EXPECT_EQ(f.bytes, t.text.substr(0, 40));
    }
}

// The internal form: an exponent byte (193 + the base-100 exponent for a
// positive value), then one byte per base-100 digit plus one; 20 digits at
// most, which is why 1/30 keeps 39 decimal digits and 1/3 40.
TEST_F(OciNumberText, BinaryNumberFormHoldsTwentyBase100Digits)
{
    const struct {
        const char *expr;
        std::string bytes;
    } cases[] = {
        {"1/30", std::string(1, char(192)) + char(4) + std::string(19, char(34))},
        {"1/3", std::string(1, char(192)) + std::string(20, char(34))},
        {"1e-130", std::string(1, char(128)) + char(2)},
        {"100", std::string(1, char(194)) + char(2)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.expr);
        const Fetched f = fetchAs(c, k.expr, SQLT_NUM, 22);
        ASSERT_EQ(f.status, OCI_SUCCESS) << f.records;
        EXPECT_EQ(f.bytes, k.bytes);
        const Fetched v = fetchAs(c, k.expr, SQLT_VNU, 22);
        ASSERT_EQ(v.status, OCI_SUCCESS) << v.records;
        EXPECT_EQ(v.bytes, char(k.bytes.size()) + k.bytes);
    }
}

// NLS_NUMERIC_CHARACTERS' decimal character is the one a number's text
// reaches the client with, in a define and an OUT bind alike, binary floats
// too; the internal form does not change with it.
TEST_F(OciNumberText, TextsCarryTheSessionsDecimalCharacter)
{
    const auto withDecimal = [](std::string text, char decimal) {
        for (char &ch : text)
            if (ch == '.')
                ch = decimal;
        return text;
    };
    const std::pair<const char *, std::string> binaries[] = {
        {"1.5d", "1.5E+000"}, {"TO_BINARY_FLOAT(0.25)", "2.5E-001"}, {"-1e-3d", "-1.0E-003"}};
    for (const char *chars : {",.", "._", ",.", "|:", ".,"}) {
        const char decimal = chars[0];
        SCOPED_TRACE(chars);
        c.ok(std::string("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '") + chars + "'");
        for (const TextCase &t : kTexts) {
            SCOPED_TRACE(t.expr);
            for (ub2 type : {ub2(SQLT_CHR), ub2(SQLT_STR)}) {
                const Fetched f = fetchAs(c, t.expr, type, 65);
                ASSERT_EQ(f.status, OCI_SUCCESS) << f.records;
                EXPECT_EQ(f.bytes.substr(0, t.text.size()), withDecimal(t.text, decimal));
            }
        }
        for (const auto &[expr, text] : binaries) {
            const Fetched f = fetchAs(c, expr, SQLT_CHR, 65);
            ASSERT_EQ(f.status, OCI_SUCCESS) << f.records;
            EXPECT_EQ(f.bytes, withDecimal(text, decimal)) << expr;
        }
        const Fetched raw = fetchAs(c, "1/3", SQLT_NUM, 22);
        EXPECT_EQ(raw.bytes, std::string(1, char(192)) + std::string(20, char(34)));

        OCIStmt *st = c.prepare("BEGIN :r := -2.25; END;");
        char out[40] = {};
        sb2 ind = 0;
        OCIBind *b = nullptr;
        ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":r"), 2, out,
                                sizeof out, SQLT_STR, &ind, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << records(c.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        EXPECT_EQ(std::string(out), withDecimal("-2.25", decimal));
    }
}

} // namespace
