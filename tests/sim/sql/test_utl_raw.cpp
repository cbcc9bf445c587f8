// UTL_RAW in SQL and in PL/SQL: the bytes each function answers, its
// NULL rules and the VALUE_ERROR of arguments out of range.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class UtlRawTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    // One expression's value as text (RAW as hex).
    std::string value(const std::string &expr)
    {
        Rows r = query(*s_, "SELECT " + expr + " FROM dual");
        return r.empty() ? "?" : r[0][0];
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(UtlRawTest, FunctionsAnswerTheirBytes)
{
    struct Case {
        const char *expr;
        const char *value;
    };
    const Case cases[] = {
        {"RAWTOHEX(UTL_RAW.CAST_TO_RAW('AB'))", "4142"},
        {"UTL_RAW.CAST_TO_VARCHAR2(HEXTORAW('4142'))", "AB"},
        {"UTL_RAW.CAST_TO_VARCHAR2('6869')", "hi"}, // a text is read as hex
        {"UTL_RAW.LENGTH(UTL_RAW.CAST_TO_RAW('日本'))", "6"},
        {"RAWTOHEX(UTL_RAW.SUBSTR(HEXTORAW('0102030405'), 2, 3))", "020304"},
        {"RAWTOHEX(UTL_RAW.SUBSTR(HEXTORAW('0102030405'), -2))", "0405"},
        {"RAWTOHEX(UTL_RAW.SUBSTR(HEXTORAW('0102030405'), 5))", "05"},
        {"RAWTOHEX(UTL_RAW.CONCAT(HEXTORAW('01'), NULL, HEXTORAW('0203')))", "010203"},
        {"RAWTOHEX(UTL_RAW.BIT_AND(HEXTORAW('FF0F'), HEXTORAW('3C')))", "3C0F"},
        {"RAWTOHEX(UTL_RAW.BIT_OR(HEXTORAW('F0'), HEXTORAW('0F11')))", "FF11"},
        {"RAWTOHEX(UTL_RAW.BIT_XOR(HEXTORAW('FFFF'), HEXTORAW('0F0F')))", "F0F0"},
        {"RAWTOHEX(UTL_RAW.BIT_COMPLEMENT(HEXTORAW('0F')))", "F0"},
        {"UTL_RAW.COMPARE(HEXTORAW('010203'), HEXTORAW('010203'))", "0"},
        {"UTL_RAW.COMPARE(HEXTORAW('010203'), HEXTORAW('010903'))", "2"},
        {"UTL_RAW.COMPARE(HEXTORAW('0100'), HEXTORAW('01'))", "0"},        // padded with 00
        {"UTL_RAW.COMPARE(HEXTORAW('01FF'), HEXTORAW('01'), HEXTORAW('FF'))", "0"},
        {"UTL_RAW.COMPARE(HEXTORAW('0102'), HEXTORAW('01'), HEXTORAW('FF'))", "2"},
        {"RAWTOHEX(UTL_RAW.REVERSE(HEXTORAW('010203')))", "030201"},
        {"RAWTOHEX(UTL_RAW.COPIES(HEXTORAW('AB'), 3))", "ABABAB"},
        {"RAWTOHEX(UTL_RAW.CONVERT(UTL_RAW.CAST_TO_RAW('é'), 'WE8ISO8859P1', 'AL32UTF8'))", "E9"},
        {"RAWTOHEX(UTL_RAW.CONVERT(HEXTORAW('E9'), 'AL32UTF8', 'WE8ISO8859P1'))", "C3A9"},
        {"RAWTOHEX(UTL_RAW.CONVERT(UTL_RAW.CAST_TO_RAW('aé'), 'US7ASCII', 'AL32UTF8'))", "613F"},
        {"RAWTOHEX(SYS.UTL_RAW.CAST_TO_RAW('z'))", "7A"},
        // NULL in, NULL out (COMPARE treats NULL as no bytes).
        {"UTL_RAW.CAST_TO_RAW(NULL)", "<null>"},
        {"UTL_RAW.BIT_AND(HEXTORAW('01'), NULL)", "<null>"},
        {"UTL_RAW.SUBSTR(NULL, 1)", "<null>"},
        {"UTL_RAW.COMPARE(NULL, NULL)", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(c.expr), c.value) << c.expr;
    auto st = s_->prepare("SELECT UTL_RAW.CAST_TO_RAW('x'), UTL_RAW.LENGTH(HEXTORAW('01')), "
                          "UTL_RAW.CAST_TO_VARCHAR2(HEXTORAW('41')) FROM dual");
    auto cols = st->describe();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].type, vnsim::type::Raw);
    EXPECT_EQ(cols[1].type, vnsim::type::Number);
    EXPECT_EQ(cols[2].type, vnsim::type::Varchar2);
}

TEST_F(UtlRawTest, ValueErrorsAndUnknownMembers)
{
    struct Case {
        const char *expr;
        int error;
    };
    const Case cases[] = {
        {"UTL_RAW.SUBSTR(HEXTORAW('0102'), 0)", 6502},
        {"UTL_RAW.SUBSTR(HEXTORAW('0102'), 3)", 6502},
        {"UTL_RAW.SUBSTR(HEXTORAW('0102'), 1, 3)", 6502},
        {"UTL_RAW.SUBSTR(HEXTORAW('0102'), 1, 0)", 6502},
        {"UTL_RAW.REVERSE(NULL)", 6502},
        {"UTL_RAW.COPIES(HEXTORAW('01'), 0)", 6502},
        {"UTL_RAW.CONVERT(HEXTORAW('41'), 'NO_SUCH_SET', 'AL32UTF8')", 6502},
        {"UTL_RAW.CAST_TO_VARCHAR2('XY')", 1465},
        {"UTL_RAW.CAST_TO_RAW('a', 'b')", 909},
        {"UTL_RAW.NO_SUCH_MEMBER(HEXTORAW('01'))", 904},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s_, std::string("SELECT ") + c.expr + " FROM dual"), c.error) << c.expr;
}

TEST_F(UtlRawTest, PlsqlBlocksAndStoredCode)
{
    auto st = s_->prepare("BEGIN :r := UTL_RAW.CAST_TO_VARCHAR2(UTL_RAW.BIT_XOR(UTL_RAW.CAST_TO_RAW(:s), "
                          "HEXTORAW('2020'))); :n := UTL_RAW.LENGTH(UTL_RAW.CAST_TO_RAW(:s)); END;");
    vnsim::Value r, n, in = txt("AB");
    st->execute({&r, &in, &n}); // positions in order of first appearance
    EXPECT_EQ(r.text, "ab");
    EXPECT_EQ(n.text, "2");
    exec(*s_, "CREATE OR REPLACE FUNCTION flip (s VARCHAR2) RETURN VARCHAR2 IS\n"
              "BEGIN\n"
              "  RETURN UTL_RAW.CAST_TO_VARCHAR2(UTL_RAW.REVERSE(UTL_RAW.CAST_TO_RAW(s)));\n"
              "END;");
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'FLIP'"), (Rows{{"VALID"}}));
    EXPECT_EQ(query(*s_, "SELECT flip('abc') FROM dual"), (Rows{{"cba"}}));
    // A schema object of the package's name stands in its place.
    exec(*s_, "CREATE TABLE utl_raw (x NUMBER)");
    EXPECT_NE(errorOf(*s_, "SELECT UTL_RAW.LENGTH(HEXTORAW('01')) FROM dual"), 0);
    EXPECT_EQ(query(*s_, "SELECT RAWTOHEX(SYS.UTL_RAW.CAST_TO_RAW('z')) FROM dual"), (Rows{{"7A"}}));
}

} // namespace
