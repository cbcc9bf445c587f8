// The owner names imp maps in the DDL of a dump: the owner of the object a
// statement creates, quoted or not and in any case, becomes the user it is
// imported into; every other schema name inside the definition (code, a
// view's query, a synonym's target, a trigger's table, a function-based
// index's expression, a foreign key's parent) stays as written, as do
// literals, comments and other users' names.

#include "common/toolcommon_owners.h"

#include <gtest/gtest.h>

using namespace vnsim::tools;

namespace
{

TEST(ImpOwnerMap, OnlyTheOwnerOfTheCreatedObjectBecomesTheTargetUser)
{
    const std::map<std::string, std::string> owners{{"EXA", "EXB"}, {"EXC", "Ex D"}};
    const struct {
        const char *ddl, *mapped;
    } cases[] = {
        {"CREATE OR REPLACE TRIGGER exa.trg_dis BEFORE UPDATE ON exa.t FOR EACH ROW BEGIN :new.v "
         ":= 'exa.t'; SELECT 1 INTO n FROM exa.u; END;",
         "CREATE OR REPLACE TRIGGER \"EXB\".trg_dis BEFORE UPDATE ON exa.t FOR EACH ROW BEGIN "
         ":new.v := 'exa.t'; SELECT 1 INTO n FROM exa.u; END;"},
        {"CREATE OR REPLACE PROCEDURE Exa.pp AS BEGIN UPDATE \"EXA\".\"T\" SET v = exa . f(1); END;",
         "CREATE OR REPLACE PROCEDURE \"EXB\".pp AS BEGIN UPDATE \"EXA\".\"T\" SET v = exa . f(1); "
         "END;"},
        {"CREATE OR REPLACE PACKAGE BODY exa.pk AS -- exa.t stays in a comment\n"
         "PROCEDURE p IS BEGIN /* exa.t */ x := q'[exa.t]'; y := n'exa.t'; exa.pk.q; END; END;",
         "CREATE OR REPLACE PACKAGE BODY \"EXB\".pk AS -- exa.t stays in a comment\n"
         "PROCEDURE p IS BEGIN /* exa.t */ x := q'[exa.t]'; y := n'exa.t'; exa.pk.q; END; END;"},
        {"CREATE OR REPLACE FUNCTION \"EXA\".\"F\" RETURN NUMBER AS BEGIN RETURN 1; END;",
         "CREATE OR REPLACE FUNCTION \"EXB\".\"F\" RETURN NUMBER AS BEGIN RETURN 1; END;"},
        {"CREATE VIEW exc.v AS SELECT t.exa, exc.x.y FROM \"EXA\".t, \"exa\".u, exc.x",
         "CREATE VIEW \"Ex D\".v AS SELECT t.exa, exc.x.y FROM \"EXA\".t, \"exa\".u, exc.x"},
        {"CREATE VIEW \"V\" AS SELECT n FROM exa.t", "CREATE VIEW \"V\" AS SELECT n FROM exa.t"},
        {"CREATE SYNONYM \"S\" FOR \"EXA\".\"T\"", "CREATE SYNONYM \"S\" FOR \"EXA\".\"T\""},
        {"CREATE SYNONYM exa.s FOR exa.t", "CREATE SYNONYM \"EXB\".s FOR exa.t"},
        {"ALTER TABLE \"T\" ADD FOREIGN KEY (\"A\") REFERENCES \"EXC\".\"P\" (\"ID\")",
         "ALTER TABLE \"T\" ADD FOREIGN KEY (\"A\") REFERENCES \"EXC\".\"P\" (\"ID\")"},
        {"CREATE OR REPLACE TYPE BODY exa.ty AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; "
         "END; END;",
         "CREATE OR REPLACE TYPE BODY \"EXB\".ty AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN "
         "1; END; END;"},
        // an index goes with its table; its expression is its definition
        {"CREATE INDEX \"I\" ON \"T\" (\"EXA\".\"F\"(\"C\"))",
         "CREATE INDEX \"I\" ON \"T\" (\"EXA\".\"F\"(\"C\"))"},
        {"CREATE UNIQUE INDEX exa.i ON exa.t (exa.f(c))",
         "CREATE UNIQUE INDEX \"EXB\".i ON \"EXB\".t (exa.f(c))"},
        // the owner's name used for something of the statement's own
        {"CREATE OR REPLACE PROCEDURE exa.pp (exa NUMBER) AS BEGIN UPDATE exa.t SET v = exa; END;",
         "CREATE OR REPLACE PROCEDURE \"EXB\".pp (exa NUMBER) AS BEGIN UPDATE exa.t SET v = exa; END;"},
        {"CREATE TABLE \"EXA\" (\"EXA\" NUMBER)", "CREATE TABLE \"EXA\" (\"EXA\" NUMBER)"},
        {"CREATE TABLE exa.t (n NUMBER)", "CREATE TABLE \"EXB\".t (n NUMBER)"},
        {"CREATE SEQUENCE \"EXA\".\"SQ\"", "CREATE SEQUENCE \"EXB\".\"SQ\""},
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
