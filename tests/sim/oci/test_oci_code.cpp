// Stored code through the OCI entry points: a CREATE that compiles with
// errors is done with a warning (OCI_SUCCESS_WITH_INFO, ORA-24344) and the
// errors are read back from USER_ERRORS; a clean one is plain success.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIC");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    std::string alias_;
    Connection c;
};

TEST_F(OciCode, CompileErrorsAreSuccessWithInfo)
{
    EXPECT_EQ(c.exec("CREATE OR REPLACE PROCEDURE p IS\nBEGIN\n  undeclared := 1;\nEND;"), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(firstCode(c.err), 24344);
    EXPECT_NE(records(c.err).find("ORA-24344: success with compilation error"), std::string::npos);
    EXPECT_EQ(c.exec("ALTER PROCEDURE p COMPILE"), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(c.exec("CREATE OR REPLACE PROCEDURE p IS\nBEGIN\n  NULL;\nEND;"), OCI_SUCCESS);
    // The statement type of stored-code DDL is CREATE, whatever the body holds.
    OCIStmt *st = c.prepare("CREATE OR REPLACE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN :new.a := 1; END;");
    ub2 type = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, c.err);
    EXPECT_EQ(type, OCI_STMT_CREATE);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(c.exec("DROP PROCEDURE p"), OCI_SUCCESS);
    EXPECT_EQ(c.exec("DROP PROCEDURE p"), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 4043);
}

} // namespace
