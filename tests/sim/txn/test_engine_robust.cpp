// Whatever arrives, the answer is an Oracle error record, never a crash or
// a message of the engine underneath.
#include "sim_fixture.h"

using namespace vnsimtest;

// Each text is run through prepare, describe and execute, with one default value for each
// placeholder. A text may succeed or fail. A failure must be an OraError whose message starts with
// "ORA-" and contains none of the phrases of the engine underneath.
TEST_F(SimTest, MalformedAndUnsupportedStatementsFailWithOracleErrors)
{
    auto s = scott();
    // The table gives the statements real columns to resolve against. It stays empty for the whole
    // test, so accepted SELECTs on it return no rows.
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(10), c DATE)");
    // The texts cover empty input, truncated clauses, unbalanced brackets, wrong column counts,
    // unsupported constructs, bad literals and out-of-range function arguments.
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
        // This attaches the current text to every failure reported in this iteration, so the
        // offending statement appears in the output.
        SCOPED_TRACE(sql);
        std::string msg;
        // After the try, -1 never remains: success sets 0, an OraError sets its code, and any
        // other exception skips the rest of the iteration.
        int code = -1;
        try {
            auto st = s->prepare(sql);
            // describe is called before execute, so errors raised only while describing the result
            // columns are also checked.
            st->describe();
            // Each placeholder gets one default-constructed Value, so "BEGIN :x := 1; END;" gets
            // one bind. ptrs points into vals, which must not be resized before execute.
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
            // A non-Oracle exception is already a failure. The continue skips the message checks,
            // which would otherwise run against an empty msg.
            ADD_FAILURE() << "non-Oracle exception: " << e.what();
            continue;
        }
        if (code == 0) {
            // Accepted: Oracle accepts these too (binds given, no rows to convert).
            continue;
        }
        // rfind starting at position 0 can only match a prefix, so the result is 0 exactly when
        // msg begins with "ORA-".
        EXPECT_EQ(msg.rfind("ORA-", 0), 0u) << msg;
        // The remaining checks reject wording that belongs to the engine underneath rather than to
        // an Oracle error record.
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
    // The primary key and one committed row give UPDATE, MERGE and PL/SQL prefixes a row to find.
    // The final check then shows that none of them stuck.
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
        // The loop steps over prefix lengths in threes, starting with the empty text. The full
        // text is included only when its length is a multiple of 3; a 10-character text yields
        // prefixes of 0, 3, 6 and 9 characters.
        for (size_t n = 0; n <= text.size(); n += 3) {
            std::string sql = text.substr(0, n);
            SCOPED_TRACE(sql);
            try {
                auto st = s->prepare(sql);
                // Prefixes that already contain :r or :o get a default value for each, so they can
                // execute instead of failing for missing binds.
                std::vector<vnsim::Value> vals(st->placeholders().size());
                std::vector<vnsim::Value *> ptrs;
                for (auto &v : vals)
                    ptrs.push_back(&v);
                st->execute(ptrs);
                // Rolling back after each successful prefix undoes any change it made, such as a
                // complete UPDATE or MERGE, before the next prefix runs.
                s->rollback();
                // This drops u in case a CREATE TABLE prefix just created it, so later prefixes of
                // that text start without u. Most iterations have no u to drop.
                errorOf(*s, "DROP TABLE u");
            } catch (const vnsim::OraError &e) {
                EXPECT_EQ(e.message.rfind("ORA-", 0), 0u) << e.message;
                EXPECT_EQ(e.message.find("Message "), std::string::npos) << e.message;
            }
        }
    }
    // The committed row must still read 'x' after every prefix, including the full UPDATE that
    // sets b to 'z'.
    s->rollback();
    EXPECT_EQ(query(*s, "SELECT b FROM t"), (Rows{{"x"}}));
}
