// The owner names imp maps in the DDL of a dump: a user of the dump that
// qualifies an object's name, quoted or not and in any case, becomes the
// user it is imported into; literals, comments, members and other users'
// names stay as they are.

#include "common/toolcommon_owners.h"

#include <gtest/gtest.h>

using namespace vnsim::tools;

namespace
{

TEST(ImpOwnerMap, TheSchemaOfEachNamedObjectBecomesTheTargetUser)
{
    const std::map<std::string, std::string> owners{{"EXA", "EXB"}, {"EXC", "Ex D"}};
    const struct {
        const char *ddl, *mapped;
    } cases[] = {
        {"CREATE OR REPLACE TRIGGER exa.trg_dis BEFORE UPDATE ON exa.t FOR EACH ROW BEGIN :new.v "
         ":= 'exa.t'; END;",
         "CREATE OR REPLACE TRIGGER \"EXB\".trg_dis BEFORE UPDATE ON \"EXB\".t FOR EACH ROW BEGIN "
         ":new.v := 'exa.t'; END;"},
        {"CREATE OR REPLACE PROCEDURE Exa.pp AS BEGIN UPDATE \"EXA\".\"T\" SET v = exa . f(1); END;",
         "CREATE OR REPLACE PROCEDURE \"EXB\".pp AS BEGIN UPDATE \"EXB\".\"T\" SET v = \"EXB\" . "
         "f(1); END;"},
        {"CREATE OR REPLACE PACKAGE BODY exa.pk AS -- exa.t stays in a comment\n"
         "PROCEDURE p IS BEGIN /* exa.t */ x := q'[exa.t]'; y := n'exa.t'; exa.pk.q; END; END;",
         "CREATE OR REPLACE PACKAGE BODY \"EXB\".pk AS -- exa.t stays in a comment\n"
         "PROCEDURE p IS BEGIN /* exa.t */ x := q'[exa.t]'; y := n'exa.t'; \"EXB\".pk.q; END; END;"},
        {"CREATE VIEW \"V\" AS SELECT t.exa, exc.x.y FROM \"EXA\".t, \"exa\".u, exc.x",
         "CREATE VIEW \"V\" AS SELECT t.exa, \"Ex D\".x.y FROM \"EXB\".t, \"exa\".u, \"Ex D\".x"},
        {"CREATE SYNONYM \"S\" FOR \"EXA\".\"T\"", "CREATE SYNONYM \"S\" FOR \"EXB\".\"T\""},
        {"ALTER TABLE \"T\" ADD FOREIGN KEY (\"A\") REFERENCES \"EXC\".\"P\" (\"ID\")",
         "ALTER TABLE \"T\" ADD FOREIGN KEY (\"A\") REFERENCES \"Ex D\".\"P\" (\"ID\")"},
        {"CREATE OR REPLACE TYPE BODY exa.ty AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; "
         "END; END;",
         "CREATE OR REPLACE TYPE BODY \"EXB\".ty AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN "
         "1; END; END;"},
        // A statement that also uses the name for something of its own (an
        // alias, a parameter): only the names the statement creates and
        // acts on are the owner's.
        {"CREATE VIEW \"W\" AS SELECT exa.id FROM exa.t exa",
         "CREATE VIEW \"W\" AS SELECT exa.id FROM exa.t exa"},
        {"CREATE OR REPLACE PROCEDURE exa.pp (exa NUMBER) AS BEGIN UPDATE exa.t SET v = exa; END;",
         "CREATE OR REPLACE PROCEDURE \"EXB\".pp (exa NUMBER) AS BEGIN UPDATE exa.t SET v = exa; END;"},
        {"CREATE OR REPLACE TRIGGER exa.trg BEFORE INSERT ON exa.t REFERENCING NEW AS exa FOR EACH "
         "ROW BEGIN exa.v := 1; END;",
         "CREATE OR REPLACE TRIGGER \"EXB\".trg BEFORE INSERT ON \"EXB\".t REFERENCING NEW AS exa "
         "FOR EACH ROW BEGIN exa.v := 1; END;"},
        {"CREATE INDEX \"I\" ON \"T\" (\"EXA\".\"F\"(\"C\"))", "CREATE INDEX \"I\" ON \"T\" (\"EXB\".\"F\"(\"C\"))"},
        {"CREATE TABLE \"EXA\" (\"EXA\" NUMBER)", "CREATE TABLE \"EXA\" (\"EXA\" NUMBER)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapOwners(c.ddl, owners), c.mapped) << c.ddl;
}

TEST(ImpOwnerMap, NoOwnersLeaveTheTextAsItIs)
{
    const std::string ddl = "CREATE OR REPLACE TRIGGER exa.t BEFORE INSERT ON exa.t BEGIN NULL; END;";
    EXPECT_EQ(mapOwners(ddl, {}), ddl);
    EXPECT_EQ(mapOwners(ddl, {{"EXA", "EXA"}}), ddl);
    // a text cut inside a literal or a quoted name is passed through
    EXPECT_EQ(mapOwners("SELECT 'exa.t FROM exa.t", {{"EXA", "EXB"}}), "SELECT 'exa.t FROM exa.t");
    EXPECT_EQ(mapOwners("SELECT \"EXA", {{"EXA", "EXB"}}), "SELECT \"EXA");
}

} // namespace
