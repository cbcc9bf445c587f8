// Java sources and the JAVA CLASS objects they define: ALL_OBJECTS rows,
// ALL_JAVA_CLASSES attributes, compile state, and what goes with the source.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const char *kSource = "CREATE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS\n"
                      "package com.acme;\n"
                      "/* class Fake is only a comment */\n"
                      "public class Hello {\n"
                      "    public static String hi() { return \"class Quoted { }\"; }\n"
                      "    private static final class Inner { char c = '{'; }\n"
                      "}\n"
                      "abstract class Base extends java.util.AbstractList { }\n"
                      "interface Shape { }\n";

const char *kObjects = "SELECT object_name, status FROM user_objects WHERE object_type = 'JAVA CLASS' ORDER BY 1";

class JavaClassTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(JavaClassTest, CompiledSourceMakesItsClasses)
{
    exec(*s_, kSource);
    EXPECT_EQ(query(*s_, kObjects), (Rows{{"com/acme/Base", "VALID"},
                                          {"com/acme/Hello", "VALID"},
                                          {"com/acme/Hello$Inner", "VALID"},
                                          {"com/acme/Shape", "VALID"}}));
    EXPECT_EQ(query(*s_, "SELECT name, kind, NVL(accessibility, '-'), is_inner, is_abstract, is_final, super, "
                         "NVL(\"OUTER\", '-'), source FROM all_java_classes WHERE owner = 'SCOTT' ORDER BY name"),
              (Rows{{"com/acme/Base", "CLASS", "-", "NO", "YES", "NO", "java/util/AbstractList", "-", "Hello"},
                    {"com/acme/Hello", "CLASS", "PUBLIC", "NO", "NO", "NO", "java/lang/Object", "-", "Hello"},
                    {"com/acme/Hello$Inner", "CLASS", "PRIVATE", "YES", "NO", "YES", "java/lang/Object",
                     "com/acme/Hello", "Hello"},
                    {"com/acme/Shape", "INTERFACE", "-", "NO", "YES", "NO", "java/lang/Object", "-", "Hello"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_objects WHERE owner = 'SCOTT' AND object_type = 'JAVA CLASS'"),
              (Rows{{"4"}}));
    EXPECT_EQ(query(*s_, "SELECT DISTINCT major, minor FROM user_java_classes"), (Rows{{"48", "0"}}));
    // A class from a source is not dropped on its own; the source takes them.
    std::string message;
    EXPECT_EQ(errorOf(*s_, "DROP JAVA CLASS \"com/acme/Shape\"", &message), 29537) << message;
    exec(*s_, "DROP JAVA SOURCE \"Hello\"");
    EXPECT_EQ(query(*s_, kObjects), Rows{});
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_java_classes"), (Rows{{"0"}}));
}

TEST_F(JavaClassTest, LoadedSourceIsCompiledLater)
{
    exec(*s_, "CREATE JAVA SOURCE NAMED \"Calc\" AS public class Calc { static int one() { return 1; } }");
    EXPECT_EQ(query(*s_, kObjects), (Rows{{"Calc", "INVALID"}}));
    exec(*s_, "ALTER JAVA SOURCE \"Calc\" COMPILE");
    EXPECT_EQ(query(*s_, kObjects), (Rows{{"Calc", "VALID"}}));
    // Replacing the source replaces its classes, keeping those that remain.
    const char *classId = "SELECT object_id FROM user_objects WHERE object_name = 'Calc' AND object_type = 'JAVA CLASS'";
    auto id = query(*s_, classId);
    exec(*s_, "CREATE OR REPLACE JAVA SOURCE NAMED \"Calc\" AS public class Calc { } class Helper { }");
    EXPECT_EQ(query(*s_, kObjects), (Rows{{"Calc", "INVALID"}, {"Helper", "INVALID"}}));
    EXPECT_EQ(query(*s_, classId), id);
    exec(*s_, "ALTER JAVA CLASS \"Helper\" RESOLVE");
    exec(*s_, "ALTER JAVA CLASS  \"SCOTT\".\"Calc\" COMPILE");
    EXPECT_EQ(query(*s_, kObjects), (Rows{{"Calc", "VALID"}, {"Helper", "VALID"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER JAVA CLASS \"Nothing\" COMPILE"), 4043);
}

TEST_F(JavaClassTest, PrivilegesAndReleases)
{
    auto plain = userWith("plain");
    EXPECT_EQ(errorOf(*plain, "CREATE AND COMPILE JAVA SOURCE NAMED \"X\" AS class X { }"), 1031);
    exec(*s_, "CREATE AND COMPILE JAVA SOURCE NAMED \"X\" AS public class X { }");
    EXPECT_EQ(errorOf(*plain, "ALTER JAVA CLASS scott.\"X\" COMPILE"), 1031);
    // Another user sees the class in ALL_JAVA_CLASSES once he may execute it.
    EXPECT_EQ(query(*plain, "SELECT COUNT(*) FROM all_java_classes WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    auto dba = this->dba();
    EXPECT_EQ(query(*dba, "SELECT name, kind FROM dba_java_classes WHERE owner = 'SCOTT'"), (Rows{{"X", "CLASS"}}));
    EXPECT_EQ(errorOf(*dba, "ALTER JAVA CLASS scott.\"X\" COMPILE"), 0);
}

class JavaViewReleaseTest : public ReleaseTest {};

TEST_P(JavaViewReleaseTest, ClassFileVersionFollowsTheRelease)
{
    auto s = scott();
    exec(*s, "CREATE AND COMPILE JAVA SOURCE NAMED \"X\" AS public class X { }");
    const std::string r = GetParam();
    const int expected = r.rfind("9.0", 0) == 0 ? 942 : 0;
    EXPECT_EQ(errorOf(*s, "SELECT * FROM user_java_classes"), expected);
    if (expected == 0)
        EXPECT_EQ(query(*s, "SELECT major FROM user_java_classes"),
                  (Rows{{r.rfind("9.", 0) == 0 ? "46" : r.rfind("10.", 0) == 0 ? "48" : "49"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, JavaViewReleaseTest, ::testing::Values("9.0.1", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
