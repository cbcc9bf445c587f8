// Whatever arrives, the answer is an Oracle error record, never a crash or
// a message of the engine underneath.
#include "sim_fixture.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace vnsimtest;

TEST_F(SimTest, MalformedAndUnsupportedStatementsFailWithOracleErrors)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(10), c DATE)");
    const char *texts[] = {
        "",
        "   ",
        ";",
        "SELECT",
        "SELECT * FROM",
        "SELECT * FROM t WHERE",
        "SELECT a FROM t GROUP BY",
        "SELECT a FROM t ORDER BY",
        "SELECT (a FROM t",
        "SELECT a) FROM t",
        "SELECT a FROM t WHERE a = = 1",
        "SELECT a FROM t WHERE a IN ()",
        "SELECT a FROM t WHERE a BETWEEN 1",
        "SELECT CASE WHEN a THEN 1 END FROM t",
        "SELECT CASE a END FROM t",
        "SELECT a FROM t, ",
        "SELECT a FROM t t1 JOIN t t2",
        "SELECT a FROM t UNION SELECT a, b FROM t",
        "SELECT * FROM t@remote",
        "SELECT a FROM t WHERE a = (SELECT a, b FROM t)",
        "SELECT COUNT(*) + FROM t",
        "SELECT TO_CHAR(c, 'XYZQ') FROM t",
        "SELECT TO_CHAR(SYSDATE, 'XYZQ') FROM dual",
        "SELECT SUBSTR('abc', 'x') FROM dual",
        "SELECT MAX(a, b) FROM t",
        "SELECT a FROM t WHERE ROWNUM <= 'x'",
        "SELECT 1 FROM dual CONNECT BY",
        "SELECT LEVEL FROM t START WITH a = 1",
        "SELECT PRIOR a FROM t",
        "INSERT INTO t",
        "INSERT INTO t VALUES",
        "INSERT INTO t VALUES (1, 'x', SYSDATE, 4)",
        "INSERT INTO t (a, a) VALUES (1, 2)",
        "INSERT ALL INTO t VALUES (1, 'a', NULL) SELECT * FROM dual",
        "UPDATE t SET",
        "UPDATE t SET a = 1 WHERE",
        "UPDATE t SET (a, b) = (SELECT 1, 'x' FROM dual)",
        "DELETE FROM",
        "MERGE INTO t USING dual ON (1 = 1)",
        "CREATE TABLE",
        "CREATE TABLE u (",
        "CREATE TABLE u (a NUMBER(5,",
        "CREATE TABLE u (a NUMBER CONSTRAINT)",
        "CREATE TABLE u (a NUMBER REFERENCES nosuch)",
        "CREATE TABLE u (a NUMBER, FOREIGN KEY (a) REFERENCES t)",
        "CREATE TABLE u AS SELECT * FROM nosuch",
        "CREATE SEQUENCE",
        "CREATE SEQUENCE q INCREMENT BY 0",
        "CREATE SEQUENCE q MINVALUE 10 MAXVALUE 1",
        "CREATE INDEX i ON t (UPPER(b))",
        "CREATE VIEW v AS SELECT nosuch FROM t",
        "CREATE PACKAGE p AS END;",
        "DROP",
        "DROP WIDGET w",
        "ALTER TABLE t ADD (d NUMBER)",
        "ALTER SESSION",
        "ALTER SESSION SET",
        "GRANT TO scott",
        "GRANT FLY TO scott",
        "SAVEPOINT",
        "ROLLBACK TO",
        "SET TRANSACTION",
        "COMMIT WORK NOW",
        "BEGIN",
        "BEGIN END;",
        "BEGIN x := ; END;",
        "BEGIN IF 1 = 1 THEN NULL; END;",
        "DECLARE CURSOR c IS SELECT 1 FROM dual; BEGIN NULL; END;",
        "BEGIN :x := 1; END;",
        "EXPLAIN PLAN FOR SELECT * FROM t",
        "LOCK TABLE t IN EXCLUSIVE MODE",
        "SELECT 'unterminated FROM dual",
        "SELECT \"unterminated FROM dual",
        "SELECT a FROM t WHERE b = 'x' ESCAPE",
        "SELECT # FROM dual",
        "SELECT a FROM t WHERE a = 1e999",
        "SELECT 1e200 * 1e200 FROM dual",
        "SELECT 1 FROM dual WHERE 'a' LIKE 'a' ESCAPE 'xx'",
        "SELECT HEXTORAW('zz') FROM dual",
        "SELECT CHR(-1) FROM dual",
        "SELECT INSTR('a', 'b', 0) FROM dual",
        "SELECT SQRT(-1) FROM dual",
        "SELECT TO_DATE('31-FEB-2020', 'DD-MON-YYYY') FROM dual",
        "SELECT ADD_MONTHS(SYSDATE, 1e12) FROM dual",
        "SELECT c + c FROM t",
        "SELECT TRIM('ab' FROM 'abc') FROM dual",
    };
    for (const char *sql : texts) {
        SCOPED_TRACE(sql);
        std::string msg;
        int code = -1;
        try {
            auto st = s->prepare(sql);
            st->describe();
            std::vector<vnsim::Value> vals(st->placeholders().size());
            std::vector<vnsim::Value *> ptrs;
            for (auto &v : vals)
                ptrs.push_back(&v);
            st->execute(ptrs);
            code = 0;
        } catch (const vnsim::OraError &e) {
            code = e.code;
            msg = e.message;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "non-Oracle exception: " << e.what();
            continue;
        }
        if (code == 0) {
            // Accepted: Oracle accepts these too (binds given, no rows to convert).
            continue;
        }
        EXPECT_EQ(msg.rfind("ORA-", 0), 0u) << msg;
        EXPECT_EQ(msg.find("sqlite"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("SQL logic"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("syntax error"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("Message "), std::string::npos) << msg;
    }
    // The session is still usable afterwards.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
}

// Every prefix of valid statements: an answer, never a crash or a foreign message.
TEST_F(SimTest, TruncatedStatementsNeverCrash)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER PRIMARY KEY, b VARCHAR2(10), c DATE)");
    exec(*s, "INSERT INTO t VALUES (1, 'x', SYSDATE)");
    s->commit();
    const char *texts[] = {
        "SELECT a, b || 'y', DECODE(a, 1, 'one', 'other') d, CASE WHEN a > 0 THEN 1 END FROM t "
        "WHERE b LIKE 'x%' AND a IN (1, 2) AND c > SYSDATE - 1 ORDER BY 1 DESC",
        "SELECT t1.a, COUNT(*) FROM t t1, t t2 WHERE t1.a = t2.a(+) GROUP BY t1.a HAVING COUNT(*) > 0",
        "SELECT LEVEL, SYS_CONNECT_BY_PATH(b, '/') FROM t START WITH a = 1 CONNECT BY PRIOR a = a + 1",
        "WITH q AS (SELECT a FROM t) SELECT * FROM q WHERE a = ANY (SELECT a FROM t) UNION SELECT 2 FROM dual",
        "UPDATE t SET b = 'z', c = TO_DATE('2020-01-01', 'YYYY-MM-DD') WHERE a = 1 RETURNING a INTO :r",
        "MERGE INTO t x USING (SELECT 2 a FROM dual) y ON (x.a = y.a) WHEN MATCHED THEN UPDATE SET b = 'm' "
        "WHEN NOT MATCHED THEN INSERT (a, b) VALUES (y.a, 'n')",
        "DECLARE v NUMBER := 1; BEGIN IF v = 1 THEN SELECT a INTO :o FROM t WHERE a = v; ELSE NULL; END IF; "
        "EXCEPTION WHEN OTHERS THEN :o := -1; END;",
        "CREATE TABLE u (a NUMBER(5,2) DEFAULT 0 NOT NULL, b CHAR(3) CONSTRAINT ck CHECK (b IN ('a', 'b')), "
        "CONSTRAINT pk_u PRIMARY KEY (a))",
    };
    for (const char *full : texts) {
        std::string text = full;
        for (size_t n = 0; n <= text.size(); n += 3) {
            std::string sql = text.substr(0, n);
            SCOPED_TRACE(sql);
            try {
                auto st = s->prepare(sql);
                std::vector<vnsim::Value> vals(st->placeholders().size());
                std::vector<vnsim::Value *> ptrs;
                for (auto &v : vals)
                    ptrs.push_back(&v);
                st->execute(ptrs);
                s->rollback();
                errorOf(*s, "DROP TABLE u");
            } catch (const vnsim::OraError &e) {
                EXPECT_EQ(e.message.rfind("ORA-", 0), 0u) << e.message;
                EXPECT_EQ(e.message.find("Message "), std::string::npos) << e.message;
            }
        }
    }
    s->rollback();
    EXPECT_EQ(query(*s, "SELECT b FROM t"), (Rows{{"x"}}));
}

// Text pasted from a document: a no-break space or a stray byte after a
// statement's first word still gets Oracle's record.
TEST_F(SimTest, PastedBytesAfterTheFirstWordGiveOraclesText)
{
    auto s = scott();
    struct Case {
        const char *sql;
        int code;
    };
    const Case cases[] = {
        {"CREATE \xc2\xa0TABLE t (a NUMBER)", 901},
        {"CREATE \xc2\xa0PROCEDURE p AS BEGIN NULL; END;", 901},
        {"CREATE \xff TABLE t (a NUMBER)", 901},
        // Glued to the verb, the bytes make one unknown word.
        {"CREATE\xc2\xa0TABLE t (a NUMBER)", 900},
        {"CREATE\x01 TABLE t (a NUMBER)", 911},
        // A kind of Oracle's that is not simulated stays unimplemented.
        {"CREATE CONTEXT ctx USING pkg", 3001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        std::string msg;
        EXPECT_EQ(errorOf(*s, c.sql, &msg), c.code);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", c.code);
        EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
        EXPECT_EQ(msg.find("not found"), std::string::npos) << msg;
    }
}

TEST_F(SimTest, StoredCodeForAMissingUserFailsWithUserDoesNotExist)
{
    try {
        inst_->exec("SYS", "CREATE PROCEDURE nosuchuser.p AS BEGIN NULL; END;");
        ADD_FAILURE() << "created";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1435);
        EXPECT_EQ(e.message, "ORA-01435: user does not exist");
    }
}

namespace {

// The integer literals of one argument of each call of `name` in `text`:
// the error codes it raises. Arguments with arithmetic are offsets, not codes.
void codesOfCalls(const std::string &text, const std::string &name, size_t argument,
                  std::map<int, std::string> &codes, const std::string &where)
{
    for (size_t at = text.find(name + "("); at != std::string::npos;
         at = text.find(name + "(", at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;
        std::vector<std::string> args(1);
        int depth = 0;
        for (size_t i = at + name.size() + 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                size_t e = i + 1;
                while (e < text.size() && text[e] != '"')
                    e += text[e] == '\\' ? 2 : 1;
                args.back() += text.substr(i, e - i + 1);
                i = e;
                continue;
            }
            if (c == '(' || c == '{' || c == '[')
                ++depth;
            if (c == ')' || c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            }
            if (c == ',' && depth == 0) {
                args.emplace_back();
                continue;
            }
            args.back() += c;
        }
        if (argument >= args.size())
            continue;
        const std::string &a = args[argument];
        if (a.find_first_of("+-*/\"") != std::string::npos)
            continue;
        for (size_t i = 0; i < a.size();) {
            if (!std::isdigit(static_cast<unsigned char>(a[i])) ||
                (i > 0 && (std::isalnum(static_cast<unsigned char>(a[i - 1])) || a[i - 1] == '_' ||
                           a[i - 1] == '.'))) {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < a.size() && std::isdigit(static_cast<unsigned char>(a[e])))
                ++e;
            int code = std::atoi(a.substr(i, e - i).c_str());
            // Releases (90000, 110000) sit beside codes in conditions.
            if (code > 0 && code < 70000)
                codes.emplace(code, where);
            i = e;
        }
    }
}

} // namespace

// Every code the simulator raises through its table of texts has Oracle's
// text there: the helpers that take a code, with the argument it is in.
TEST(SimErrors, EveryRaisedCodeHasOraclesText)
{
    const std::pair<const char *, size_t> raisers[] = {
        {"oraError", 0},  {"fail", 0},         {"errorAt", 0}, {"deny", 0},
        {"name", 0},      {"qualified", 0},    {"mview", 0},   {"failAt", 1},
        {"expectKw", 1},  {"acquireWrite", 1}, {"number", 1},  {"setErrorCode", 1},
        {"kindWords", 3},
    };
    std::map<int, std::string> codes;
    const std::filesystem::path root = std::filesystem::path(TEST_DATA_DIR) / ".." / ".." / "sim";
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        ++files;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto &[name, argument] : raisers)
            codesOfCalls(text, name, argument, codes, entry.path().filename().string());
        // Records built in place carry their own text: its number is the code.
        for (size_t at = text.find("OraError("); at != std::string::npos; at = text.find("OraError(", at + 1)) {
            size_t comma = text.find(',', at), quote = text.find("\"ORA-", at);
            if (comma == std::string::npos || quote == std::string::npos || quote > comma + 3)
                continue;
            int code = std::atoi(text.c_str() + at + 9);
            if (code > 0) {
                EXPECT_EQ(std::atoi(text.c_str() + quote + 5), code)
                    << entry.path().filename() << ": " << text.substr(at, 60);
            }
        }
    }
    ASSERT_GT(files, 50u);
    // The walk found the codes raised all over the engine, not a handful.
    ASSERT_GT(codes.size(), 120u);
    for (const auto &[code, where] : codes) {
        if (code >= 20000 && code <= 20999)
            continue; // application errors bring their text
        const std::string placeholder = "Message " + std::to_string(code) + " not found";
        vnsim::OraError e = vnsim::oraError(code);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
        EXPECT_EQ(e.message.rfind(prefix, 0), 0u) << where << ": " << e.message;
        EXPECT_GT(e.message.size(), std::strlen(prefix)) << where;
        EXPECT_EQ(e.message.find(placeholder), std::string::npos) << "raised in " << where;
    }
}
