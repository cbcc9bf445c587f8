// Blocks sent by a client in a process of its own, through the home's
// libclntsh: one that does not compile runs none of its statements, and one
// whose variable is named like a table reaches the table. Another client
// reads what the server holds after.
#include "ocipeer.h"

using namespace ocitest;

namespace {

class OciBlockCompile : public TwoClientTest {};

TEST_F(OciBlockCompile, ABlockThatDoesNotCompileChangesNothingAnotherClientSees)
{
    c_.ok("CREATE TABLE keepme (n NUMBER)");
    c_.ok("INSERT INTO keepme VALUES (42)");
    c_.ok("CREATE TABLE pair (a NUMBER, b NUMBER)");
    c_.ok("CREATE OR REPLACE FUNCTION f3(a NUMBER, b NUMBER) RETURN NUMBER IS BEGIN RETURN a + b; END;");
    c_.commit();
    const char *blocks[] = {
        "BEGIN EXECUTE IMMEDIATE 'DROP TABLE keepme'; IF 1 = 1 THEN END;",
        "BEGIN INSERT INTO keepme VALUES (7); COMMIT; x y z END;",
        "BEGIN INSERT INTO keepme VALUES (7); COMMIT; END",
        "DECLARE v NUMBER; BEGIN INSERT INTO keepme VALUES (7); COMMIT; v := f3(a => 1, 2); END;",
        "BEGIN INSERT INTO keepme VALUES (7); COMMIT; GOTO e; NULL; <<e>> END;",
        "DECLARE r keepme%ROWTYPE; BEGIN INSERT INTO keepme VALUES (7); COMMIT; UPDATE pair SET ROW = r; END;",
        "DECLARE r pair%ROWTYPE; BEGIN INSERT INTO keepme VALUES (7); COMMIT; INSERT INTO keepme VALUES r; END;",
        "BEGIN INSERT INTO keepme VALUES (7); COMMIT; IF 1 = 0 THEN nosuch; END IF; END;",
    };
    auto other = peer();
    for (const char *block : blocks)
        EXPECT_EQ(other->ask(std::string("exec ") + block), "ORA-06550") << block;
    EXPECT_EQ(peer()->ask("query SELECT n FROM keepme"), "42");
    // The same call in stored code is created, INVALID.
    EXPECT_EQ(other->ask("exec CREATE OR REPLACE PROCEDURE callf3 IS v NUMBER; BEGIN v := f3(a => 1, 2); END;"),
              "ok 0");
    EXPECT_EQ(peer()->ask("query SELECT status FROM user_objects WHERE object_name = 'CALLF3'"), "INVALID");
}

TEST_F(OciBlockCompile, AVariableNamedLikeATableReachesTheTable)
{
    c_.ok("CREATE TABLE l (id NUMBER, c CLOB)");
    c_.ok("INSERT INTO l VALUES (1, 'first')");
    c_.commit();
    auto other = peer();
    EXPECT_EQ(other->ask("exec DECLARE l CLOB; BEGIN SELECT c INTO l FROM l WHERE id = 1 FOR UPDATE; "
                         "UPDATE l SET c = l || '!' WHERE id = 1; COMMIT; END;"),
              "ok 1");
    EXPECT_EQ(peer()->ask("query SELECT id, TO_CHAR(c) FROM l ORDER BY id"), "1,first!");
}

} // namespace
