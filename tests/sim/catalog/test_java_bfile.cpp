// Java classes and resources loaded from server files through a directory
// object: what the class file names, the refusals of a missing directory,
// privilege or file, replacing and dropping.
#include "sim_fixture.h"

#include <filesystem>
#include <fstream>

using namespace vnsimtest;

namespace {

// A class file with just what names the class: the constant pool (with a
// long constant, which takes two entries), flags, this and super class.
std::string classFile(const std::string &name, const std::string &super, unsigned flags)
{
    // These are the four magic bytes that open every class file. All multi-byte values after them
    // are big-endian, because u2 writes the high byte first.
    std::string b = "\xCA\xFE\xBA\xBE";
    auto u1 = [&](unsigned v) { b += char(v & 0xFF); };
    auto u2 = [&](unsigned v) { u1(v >> 8); u1(v); };
    auto utf8 = [&](const std::string &s) { u1(1); u2(unsigned(s.size())); b += s; };
    u2(0);
    u2(49);
    // The count is one more than the highest index: 7 covers entries 1..6. The long fills both
    // slot 1 and slot 2, so the next entry is 3.
    u2(7); // entries 1..6
    u1(5); // 1-2: a long
    // These are the eight value bytes of the long; only their number matters, because nothing in
    // the tests reads the value.
    for (int i = 0; i < 8; ++i)
        u1(i);
    utf8(name);  // 3
    u1(7);       // 4: this class
    u2(3);
    utf8(super); // 5
    u1(7);       // 6: super class
    u2(5);
    // The access flags come as given, then this_class = 4 and super_class = 6, the two class
    // entries that point at the names stored in entries 3 and 5.
    u2(flags);
    u2(4);
    u2(6);
    u2(0); // no interfaces, fields, methods, attributes
    u2(0);
    u2(0);
    u2(0);
    return b;
}

// An SQL statement paired with the server error number that errorOf is expected to return for it.
struct ErrorCase {
    const char *sql;
    int error;
};

class JavaBfileTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        // Each test gets its own directory under the build tree, named with alias_ and removed
        // again in TearDown.
        dir_ = std::filesystem::path(TEST_BINARY_DIR) / ("javafiles_" + alias_);
        std::filesystem::create_directories(dir_);
        // 0x0001 | 0x0010 are the public and final flags, which appear as PUBLIC and is_final YES.
        // Shape's 0x0001 | 0x0200 | 0x0400 make it a public abstract interface.
        write("Hello.class", classFile("com/acme/Hello", "java/lang/Object", 0x0001 | 0x0010));
        write("Shape.class", classFile("com/acme/Shape", "java/lang/Object", 0x0001 | 0x0200 | 0x0400));
        // This class has no flags and a super class that is never loaded. The file carries no
        // attributes, so the expected is_inner YES and outer class com/acme/Hello can only come
        // from the $ in its name.
        write("Hello$Inner.class", classFile("com/acme/Hello$Inner", "com/acme/Base", 0));
        write("app.properties", "greeting=hello\n");
        write("broken.class", "not a class file");
        inst_->exec("SYS", "CREATE DIRECTORY java_dir AS '" + dir_.string() + "'");
        inst_->exec("SYS", "GRANT READ ON DIRECTORY java_dir TO scott");
        // This is the same path as java_dir but with no grant to scott, so reading through it
        // fails with 22286 rather than being reported as a missing directory.
        inst_->exec("SYS", "CREATE DIRECTORY hidden_dir AS '" + dir_.string() + "'");
        s_ = scott();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir_);
        SimTest::TearDown();
    }
    void write(const std::string &file, const std::string &bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement, before SetUp
        // goes on to create the directory objects.
        std::ofstream(dir_ / file, std::ios::binary) << bytes;
    }
    std::filesystem::path dir_;
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(JavaBfileTest, ClassFilesNameTheClassesTheyDefine)
{
    // The directory can be named unquoted or as the quoted upper-case "JAVA_DIR"; both forms
    // resolve to the same directory object.
    exec(*s_, "CREATE AND COMPILE JAVA CLASS USING BFILE (java_dir, 'Hello.class')");
    exec(*s_, "CREATE JAVA CLASS SCHEMA scott USING BFILE (java_dir, 'Shape.class')");
    exec(*s_, "CREATE AND RESOLVE JAVA CLASS USING BFILE (\"JAVA_DIR\", 'Hello$Inner.class')");
    // Hello and Hello$Inner were created with COMPILE or RESOLVE and are VALID, while Shape was
    // created plainly and is INVALID.
    EXPECT_EQ(query(*s_, "SELECT object_name, status FROM user_objects WHERE object_type = 'JAVA CLASS' "
                         "ORDER BY 1"),
              (Rows{{"com/acme/Hello", "VALID"}, {"com/acme/Hello$Inner", "VALID"}, {"com/acme/Shape", "INVALID"}}));
    EXPECT_EQ(query(*s_, "SELECT name, kind, NVL(accessibility, '-'), is_inner, is_abstract, is_final, super, "
                         "NVL(\"OUTER\", '-'), NVL(source, '-') FROM all_java_classes WHERE owner = 'SCOTT' "
                         "ORDER BY name"),
              (Rows{{"com/acme/Hello", "CLASS", "PUBLIC", "NO", "NO", "YES", "java/lang/Object", "-", "-"},
                    {"com/acme/Hello$Inner", "CLASS", "-", "YES", "NO", "NO", "com/acme/Base", "com/acme/Hello",
                     "-"},
                    {"com/acme/Shape", "INTERFACE", "PUBLIC", "NO", "YES", "NO", "java/lang/Object", "-", "-"}}));
}

TEST_F(JavaBfileTest, ReplacingKeepsTheObjectAndDroppingRemovesIt)
{
    exec(*s_, "CREATE JAVA CLASS USING BFILE (java_dir, 'Hello.class')");
    // The id is kept so the test can show below that CREATE OR REPLACE reuses the same object
    // rather than dropping and recreating it.
    const Rows id = query(*s_, "SELECT object_id FROM user_objects WHERE object_name = 'com/acme/Hello'");
    EXPECT_EQ(errorOf(*s_, "CREATE JAVA CLASS USING BFILE (java_dir, 'Hello.class')"), 955);
    exec(*s_, "CREATE OR REPLACE AND COMPILE JAVA CLASS USING BFILE (java_dir, 'Hello.class')");
    EXPECT_EQ(query(*s_, "SELECT object_id FROM user_objects WHERE object_name = 'com/acme/Hello'"), id);
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'com/acme/Hello'"), (Rows{{"VALID"}}));
    exec(*s_, "DROP JAVA CLASS \"SCOTT\".\"com/acme/Hello\"");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_objects WHERE object_type LIKE 'JAVA%'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_java_classes WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
}

TEST_F(JavaBfileTest, ResourcesAreNamedByTheStatement)
{
    // A resource takes its name from NAMED, not from the file, so one file can be loaded twice
    // under two names.
    exec(*s_, "CREATE JAVA RESOURCE NAMED \"com/acme/app.properties\" USING BFILE (java_dir, 'app.properties')");
    exec(*s_, "CREATE OR REPLACE JAVA RESOURCE NAMED scott.\"Greeting\" USING BFILE (java_dir, 'app.properties')");
    EXPECT_EQ(query(*s_, "SELECT object_name, object_type FROM user_objects WHERE object_type LIKE 'JAVA%' "
                         "ORDER BY 1"),
              (Rows{{"Greeting", "JAVA RESOURCE"}, {"com/acme/app.properties", "JAVA RESOURCE"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE JAVA RESOURCE NAMED \"Greeting\" USING BFILE (java_dir, 'app.properties')"), 955);
    exec(*s_, "CREATE OR REPLACE JAVA RESOURCE NAMED \"Greeting\" USING BFILE (java_dir, 'app.properties')");
    exec(*s_, "DROP JAVA RESOURCE \"SCOTT\".\"com/acme/app.properties\"");
    EXPECT_EQ(query(*s_, "SELECT object_name FROM user_objects WHERE object_type LIKE 'JAVA%'"),
              (Rows{{"Greeting"}}));
}

TEST_F(JavaBfileTest, FilesThatCannotBeReadFailAsTheServerDoes)
{
    inst_->exec("SYS", "CREATE USER nobody IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CREATE SESSION TO nobody");
    auto nobody = vnsim::Session::logon(inst_, "nobody", "p");
    // Paths that leave the directory, whether through '..' or as an absolute path, fail the same
    // way as a directory that does not exist (22285). File names are matched with their case, so
    // 'hello.CLASS' counts as missing (22288).
    const ErrorCase cases[] = {
        {"CREATE JAVA CLASS USING BFILE (no_dir, 'Hello.class')", 22285},
        {"CREATE JAVA CLASS USING BFILE (hidden_dir, 'Hello.class')", 22286},
        {"CREATE JAVA CLASS USING BFILE (java_dir, 'Missing.class')", 22288},
        {"CREATE JAVA CLASS USING BFILE (java_dir, 'hello.CLASS')", 22288},
        {"CREATE JAVA CLASS USING BFILE (java_dir, '../Hello.class')", 22285},
        {"CREATE JAVA CLASS USING BFILE (java_dir, '/etc/hostname')", 22285},
        {"CREATE JAVA CLASS USING BFILE (java_dir, 'broken.class')", 29545},
        {"CREATE JAVA RESOURCE NAMED r USING BFILE (java_dir, 'nothing.txt')", 22288},
        {"CREATE JAVA CLASS USING BFILE (java_dir)", 936},
        {"CREATE AND FORCE JAVA CLASS USING BFILE (java_dir, 'Hello.class')", 901},
        {"CREATE JAVA CLASS SCHEMA ghost USING BFILE (java_dir, 'Hello.class')", 1031},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf(*s_, c.sql), c.error);
    }
    // nobody holds only CREATE SESSION and no READ on java_dir.
    EXPECT_EQ(errorOf(*nobody, "CREATE JAVA CLASS USING BFILE (java_dir, 'Hello.class')"), 1031);
    // None of the refused statements left a Java object behind.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_objects WHERE object_type LIKE 'JAVA%'"), (Rows{{"0"}}));
}

TEST_F(JavaBfileTest, AClassOfASourceIsNotOverwrittenByAClassFile)
{
    exec(*s_, "CREATE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS\npackage com.acme;\npublic class Hello { }\n");
    // A class that came from a Java source cannot be replaced from a class file, even with OR
    // REPLACE, and its source column still names the source Hello.
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE JAVA CLASS USING BFILE (java_dir, 'Hello.class')"), 29533);
    EXPECT_EQ(query(*s_, "SELECT source FROM all_java_classes WHERE name = 'com/acme/Hello'"), (Rows{{"Hello"}}));
}

} // namespace
