// Integer binds of every width keep their sign, in and out.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciIntBind : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCII");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    std::string alias_;
    Connection c;
};

} // namespace

TEST_F(OciIntBind, SignedAndUnsignedWidthsKeepTheirValues)
{
    struct Case {
        ub2 dty;
        sb4 size;
        int64_t value;
        const char *text;
    };
    const Case cases[] = {
        {SQLT_INT, 1, -7, "-7"},           {SQLT_INT, 2, -300, "-300"},
        {SQLT_INT, 4, -10, "-10"},         {SQLT_INT, 4, INT32_MIN, "-2147483648"},
        {SQLT_INT, 8, -5000000000LL, "-5000000000"},
        {SQLT_UIN, 1, 250, "250"},         {SQLT_UIN, 2, 65000, "65000"},
        {SQLT_UIN, 4, 4000000000LL, "4000000000"},
    };
    for (const Case &k : cases) {
        unsigned char in[8] = {};
        switch (k.size) {
        case 1: { const auto v = static_cast<int8_t>(k.value); std::memcpy(in, &v, 1); break; }
        case 2: { const auto v = static_cast<int16_t>(k.value); std::memcpy(in, &v, 2); break; }
        case 4: { const auto v = static_cast<int32_t>(k.value); std::memcpy(in, &v, 4); break; }
        default: std::memcpy(in, &k.value, 8); break;
        }
        if (k.dty == SQLT_UIN && k.size == 4) {
            const auto v = static_cast<uint32_t>(k.value);
            std::memcpy(in, &v, 4);
        }
        OCIStmt *st = c.prepare("SELECT TO_CHAR(:V) FROM DUAL");
        OCIBind *b = nullptr;
        ASSERT_EQ(OCIBindByPos(st, &b, c.err, 1, in, k.size, k.dty, nullptr, nullptr, nullptr, 0,
                               nullptr, 0),
                  OCI_SUCCESS);
        char out[40];
        ub2 len = 0;
        OCIDefine *d = nullptr;
        ASSERT_EQ(OCIDefineByPos(st, &d, c.err, 1, out, 40, SQLT_CHR, nullptr, &len, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(c.err);
        EXPECT_EQ(std::string(out, len), k.text) << k.dty << "/" << k.size;
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
}

TEST_F(OciIntBind, NegativeIntegerOutBindOfABlock)
{
    OCIStmt *st = c.prepare("BEGIN :N := :N - 20; END;");
    int32_t n = 5;
    OCIBind *b = nullptr;
    ASSERT_EQ(OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText *>(":N"), 2, &n, 4,
                            SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(n, -15);
    ASSERT_EQ(OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << records(c.err);
    EXPECT_EQ(n, -35);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}
