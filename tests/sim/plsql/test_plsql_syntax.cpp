// The grammar of expressions in stored code and blocks: a malformed one is a
// compile error at the token that breaks it, and the forms developers write
// every day compile clean.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class PlsqlSyntaxTest : public BlockRunTest {
protected:
    // The first error of the unit: "line/position text" up to the list of
    // symbols expected.
    std::string firstError(const std::string &name)
    {
        const Rows r = query(*s_, "SELECT line, position, text FROM user_errors WHERE name = '" + name +
                                      "' ORDER BY sequence");
        if (r.empty())
            return "<none>";
        const std::string &text = r[0][2];
        return r[0][0] + "/" + r[0][1] + " " + text.substr(0, text.find(" when expecting"));
    }
    std::string status(const std::string &name)
    {
        const Rows r = query(*s_, "SELECT status FROM user_objects WHERE object_name = '" + name + "'");
        return r.empty() ? "<none>" : r[0][0];
    }
};

struct SyntaxCase {
    const char *what;
    const char *statement; // the body's line 4, after "BEGIN" on line 3
    const char *error;     // "line/position PLS-00103: Encountered the symbol ..."
};

} // namespace

// Each malformed expression leaves the unit INVALID with PLS-00103 at the
// token where the grammar breaks, however the statement holds it.
TEST_F(PlsqlSyntaxTest, MalformedExpressionsInStoredCodeAreCompileErrors)
{
    const SyntaxCase cases[] = {
        {"operand missing after an operator", "RETURN 1 + ;", "4/14 PLS-00103: Encountered the symbol \";\""},
        {"parenthesis left open", "x := (1 + 2;", "4/14 PLS-00103: Encountered the symbol \";\""},
        {"parenthesis closed twice", "x := (1 + 2));", "4/15 PLS-00103: Encountered the symbol \")\""},
        {"two operands without an operator", "x := 3 4;", "4/10 PLS-00103: Encountered the symbol \"4\""},
        {"argument missing after a comma", "x := GREATEST(1, );", "4/20 PLS-00103: Encountered the symbol \")\""},
        {"operator doubled", "x := 1 * * 2;", "4/12 PLS-00103: Encountered the symbol \"*\""},
        {"condition without its right side", "IF x > THEN NULL; END IF;",
         "4/10 PLS-00103: Encountered the symbol \"THEN\""},
        {"loop condition without its right side", "WHILE x < LOOP x := 1; END LOOP;",
         "4/13 PLS-00103: Encountered the symbol \"LOOP\""},
        {"CASE expression without END", "x := CASE WHEN x > 1 THEN 2;",
         "4/30 PLS-00103: Encountered the symbol \";\""},
        {"call argument cut short", "DBMS_OUTPUT.PUT_LINE('a' || );",
         "4/31 PLS-00103: Encountered the symbol \")\""},
        {"EXIT WHEN without its condition", "LOOP EXIT WHEN; END LOOP;",
         "4/17 PLS-00103: Encountered the symbol \";\""},
        {"FOR bound missing", "FOR i IN 1 .. LOOP NULL; END LOOP;",
         "4/17 PLS-00103: Encountered the symbol \"LOOP\""},
        {"IF without END IF", "IF x > 1 THEN x := 2; END;", "4/28 PLS-00103: Encountered the symbol \";\""},
    };
    for (const SyntaxCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = std::string("CREATE OR REPLACE FUNCTION bad_f RETURN NUMBER IS\n  x NUMBER;\n"
                                               "BEGIN\n  ") +
                                   c.statement + "\n  RETURN x;\nEND;";
        EXPECT_EQ(errorOf(*s_, source), 24344);
        EXPECT_EQ(status("BAD_F"), "INVALID");
        EXPECT_EQ(firstError("BAD_F"), c.error);
    }
    // A declaration's initial value and a parameter's default are expressions too.
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE bad_p(a NUMBER := 2 *) IS\n  y NUMBER := 1 + ;\nBEGIN\n"
                           "  NULL;\nEND;"),
              24344);
    EXPECT_EQ(firstError("BAD_P"), "1/32 PLS-00103: Encountered the symbol \")\"");
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE bad_p IS\n  y NUMBER := 1 + ;\nBEGIN\n  NULL;\nEND;"), 24344);
    EXPECT_EQ(firstError("BAD_P"), "2/19 PLS-00103: Encountered the symbol \";\"");
    // The message lists what could stand there: an operand after an operator.
    const Rows text = query(*s_, "SELECT text FROM user_errors WHERE name = 'BAD_P'");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_NE(text[0][0].find("when expecting one of the following:\n\n   ( - + case mod new not null <an identifier>"),
              std::string::npos)
        << text[0][0];
}

// A block is compiled before it runs: the same faults are ORA-06550 with
// PLS-00103 at their line and column, never an error of the SQL the
// expression would have run as.
TEST_F(PlsqlSyntaxTest, MalformedExpressionsInBlocksAreCompileErrors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"DECLARE x NUMBER; BEGIN\n  x := 1 + ;\nEND;",
         "ORA-06550: line 2, column 12:\nPLS-00103: Encountered the symbol \";\""},
        {"DECLARE x NUMBER; BEGIN\n  x := 3 4;\nEND;",
         "ORA-06550: line 2, column 10:\nPLS-00103: Encountered the symbol \"4\""},
        {"DECLARE x NUMBER; BEGIN\n  x := (1 + 2;\nEND;",
         "ORA-06550: line 2, column 14:\nPLS-00103: Encountered the symbol \";\""},
        {"DECLARE x NUMBER := 1; BEGIN\n  IF x > THEN NULL; END IF;\nEND;",
         "ORA-06550: line 2, column 10:\nPLS-00103: Encountered the symbol \"THEN\""},
        {"BEGIN\n  DBMS_OUTPUT.PUT_LINE(1 +);\nEND;",
         "ORA-06550: line 2, column 27:\nPLS-00103: Encountered the symbol \")\""},
    };
    for (const auto &[block, expected] : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, block, &message), 6550) << block;
        EXPECT_EQ(message.substr(0, message.find(" when expecting")), expected) << block;
    }
}

// The forms of everyday package code keep compiling clean: literals of every
// kind, CASE, IN lists, BETWEEN, LIKE ... ESCAPE, collection operators,
// TRIM/EXTRACT/CAST with their own words, AT TIME ZONE, named arguments,
// cursor attributes, triggers' :NEW and :OLD.
TEST_F(PlsqlSyntaxTest, EverydayFormsCompileClean)
{
    exec(*s_, "CREATE TABLE syn_t (id NUMBER, name VARCHAR2(20), d DATE)");
    exec(*s_, "CREATE OR REPLACE TYPE syn_nums AS TABLE OF NUMBER");
    const char *units[] = {
        "CREATE OR REPLACE PACKAGE syn_pk AS\n  g NUMBER := 0;\n"
        "  FUNCTION f(a NUMBER DEFAULT 1, b VARCHAR2 := 'x') RETURN NUMBER;\nEND syn_pk;",
        "CREATE OR REPLACE PACKAGE BODY syn_pk AS\n"
        "  TYPE tt IS TABLE OF syn_t%ROWTYPE INDEX BY PLS_INTEGER;\n"
        "  FUNCTION f(a NUMBER DEFAULT 1, b VARCHAR2 := 'x') RETURN NUMBER IS\n"
        "    l tt; n NUMBER := -a ** 2; s VARCHAR2(100) := q'[it's]' || N'x';\n"
        "    d DATE := DATE '2001-01-01'; ts TIMESTAMP := TIMESTAMP '2001-01-01 10:00:00';\n"
        "    iv INTERVAL DAY TO SECOND := INTERVAL '1 02:03:04' DAY TO SECOND;\n"
        "    nt syn_nums := syn_nums(1, 2, 3);\n"
        "    ok BOOLEAN := a IS NOT NULL AND NOT (b LIKE 'x%' ESCAPE '\\') OR a NOT BETWEEN 1 AND 2;\n"
        "  BEGIN\n"
        "    n := CASE WHEN a > 1 THEN 1 WHEN a NOT IN (1, 2) THEN 2 ELSE 3 END + CASE a WHEN 1 THEN 5 END;\n"
        "    IF CASE WHEN a > 1 THEN 1 ELSE 0 END = 1 THEN n := n + 1; END IF;\n"
        "    n := MOD(a, 3) + a MOD 2 + TRUNC(SYSDATE - d) + EXTRACT(YEAR FROM d) + LENGTH(TRIM(LEADING 'x' FROM s));\n"
        "    n := CAST(a AS NUMBER(10)) + TO_NUMBER(TO_CHAR(SYSDATE, 'YYYY'));\n"
        "    s := SUBSTR(s, 1, 2) || USER || NVL(s, 'y') || TO_CHAR(ts AT TIME ZONE 'UTC', 'HH24');\n"
        "    l(1).id := 1; n := l(1).id + l.COUNT + NVL(l.NEXT(1), 0);\n"
        "    IF l.EXISTS(1) AND nt IS NOT EMPTY AND 1 MEMBER OF nt AND nt IS A SET THEN NULL; END IF;\n"
        "    nt := nt MULTISET UNION DISTINCT syn_nums(4);\n"
        "    FOR i IN REVERSE 1 .. l.COUNT LOOP EXIT WHEN i > 3; END LOOP;\n"
        "    WHILE n < 100 AND (n > -5 OR n IS NULL) LOOP n := n * 2; END LOOP;\n"
        "    UPDATE syn_t SET name = b WHERE id = a;\n"
        "    IF SQL%ROWCOUNT = 0 OR SQL%NOTFOUND THEN g := g + 1; END IF;\n"
        "    syn_pk.g := syn_pk.g + 1;\n"
        "    n := f(b => 'y', a => 2) + f() + f;\n"
        "    RETURN n;\n"
        "  END f;\n"
        "END syn_pk;",
        "CREATE OR REPLACE TRIGGER syn_trg BEFORE INSERT OR UPDATE ON syn_t FOR EACH ROW\nBEGIN\n"
        "  IF INSERTING OR UPDATING('NAME') THEN :NEW.name := UPPER(:NEW.name) || :OLD.name; END IF;\n"
        "  :NEW.d := NVL(:NEW.d, SYSDATE);\nEND;",
    };
    for (const char *unit : units)
        EXPECT_EQ(errorOf(*s_, unit), 0) << unit;
    EXPECT_EQ(query(*s_, "SELECT name, line, position, text FROM user_errors"), Rows{});
    EXPECT_EQ(query(*s_, "SELECT object_name, object_type FROM user_objects WHERE status <> 'VALID'"), Rows{});
}

// RAISE names a predefined exception, one declared around it or a
// package's: each compiles clean and raises what it names; a name nothing
// declares is PLS-00201, a package's missing one PLS-00302.
TEST_F(PlsqlSyntaxTest, RaiseNamesAnExceptionInScope)
{
    const char *clean[] = {
        "CREATE OR REPLACE PACKAGE raise_pk AS e_bad EXCEPTION; END;",
        "CREATE OR REPLACE PROCEDURE raise_ndf IS BEGIN RAISE NO_DATA_FOUND; END;",
        "CREATE OR REPLACE PROCEDURE raise_own IS e EXCEPTION; BEGIN RAISE e; EXCEPTION WHEN e THEN RAISE; END;",
        "CREATE OR REPLACE PROCEDURE raise_pkg IS BEGIN RAISE raise_pk.e_bad; END;",
    };
    for (const char *unit : clean)
        EXPECT_EQ(errorOf(*s_, unit), 0) << unit;
    EXPECT_EQ(errorOf(*s_, "BEGIN raise_ndf; END;"), 1403);
    EXPECT_EQ(errorOf(*s_, "BEGIN raise_own; END;"), 6510);
    EXPECT_EQ(errorOf(*s_, "BEGIN raise_pkg; EXCEPTION WHEN raise_pk.e_bad THEN NULL; END;"), 0);
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE raise_none IS\nBEGIN\n  RAISE nope;\nEND;"), 24344);
    EXPECT_EQ(firstError("RAISE_NONE"), "3/3 PL/SQL: Statement ignored");
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'RAISE_NONE' AND text LIKE 'PLS%'"),
              (Rows{{"3", "9", "PLS-00201: identifier 'NOPE' must be declared"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE raise_missing IS\nBEGIN\n  RAISE raise_pk.nope;\nEND;"), 24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'RAISE_MISSING' AND text LIKE 'PLS%'"),
              (Rows{{"3", "18", "PLS-00302: component 'NOPE' must be declared"}}));
}

// A sequence of statements holds one at least: an IF, ELSE, loop, CASE
// branch or handler with none is PLS-00103 at the word that ends it, run or
// compiled.
TEST_F(PlsqlSyntaxTest, EmptyStatementSequencesAreSyntaxErrors)
{
    const std::pair<const char *, const char *> bodies[] = {
        {"IF x > 1 THEN\n  END IF;", "5/3"},
        {"IF x > 1 THEN NULL;\n  ELSE\n  END IF;", "6/3"},
        {"LOOP\n  END LOOP;", "5/3"},
        {"FOR i IN 1 .. 2 LOOP\n  END LOOP;", "5/3"},
        {"CASE x WHEN 1 THEN\n  END CASE;", "5/3"},
        {"NULL;\nEXCEPTION WHEN OTHERS THEN\nEND;\nEND;", "6/1"},
    };
    for (const auto &[body, at] : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(errorOf(*s_, std::string("CREATE OR REPLACE PROCEDURE empty_seq IS\n  x NUMBER;\nBEGIN\n  ") + body +
                                   (std::string(body).find("EXCEPTION") == std::string::npos ? "\nEND;" : "")),
                  24344);
        EXPECT_EQ(status("EMPTY_SEQ"), "INVALID");
        EXPECT_EQ(firstError("EMPTY_SEQ"), std::string(at) + " PLS-00103: Encountered the symbol \"END\"");
    }
    std::string message;
    EXPECT_EQ(errorOf(*s_, "BEGIN\n  IF 1 > 0 THEN\n  END IF;\nEND;", &message), 6550);
    EXPECT_EQ(message.substr(0, message.find('\n', message.find('\n') + 1)),
              "ORA-06550: line 3, column 3:\nPLS-00103: Encountered the symbol \"END\" when expecting one of the "
              "following:");
}
