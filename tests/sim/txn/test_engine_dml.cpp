// DML, DDL, constraints, sequences, ROWID and RETURNING.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DmlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14))");
        exec(*s_, "CREATE TABLE t (id NUMBER(5) CONSTRAINT pk_t PRIMARY KEY, name VARCHAR2(5) NOT NULL, "
                  "amount NUMBER(5,2), code CHAR(3), created DATE DEFAULT SYSDATE, "
                  "deptno NUMBER(2) CONSTRAINT fk_t_dept REFERENCES dept, "
                  "qty NUMBER CONSTRAINT ck_qty CHECK (qty >= 0), uname VARCHAR2(3 CHAR), "
                  "CONSTRAINT uq_t_name UNIQUE (name))");
        exec(*s_, "INSERT INTO dept VALUES (10, 'A')");
        exec(*s_, "COMMIT");
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace

TEST_F(DmlTest, InsertConvertsAndChecksValues)
{
    EXPECT_EQ(exec(*s_, "INSERT INTO t (id, name, amount, code) VALUES (1, 'a', 1.234, 'x')"), 1u);
    EXPECT_EQ(exec(*s_, "INSERT INTO t (id, name, amount) VALUES ('2', 'b', '3.456')"), 1u);
    EXPECT_EQ(query(*s_, "SELECT id, amount, code, LENGTH(code) FROM t ORDER BY id"),
              (Rows{{"1", "1.23", "x  ", "3"}, {"2", "3.46", "<null>", "<null>"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t WHERE created IS NOT NULL"), (Rows{{"2"}}));
    // CHAR compares blank-padded with a literal, VARCHAR2 does not.
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE code = 'x'"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE name = 'a  '"), (Rows{}));
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE code = :c", {txt("x  ")}), (Rows{{"1"}}));
    // A VARCHAR2 bind compares as it is; a CHAR bind blank-padded.
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE code = :c", {txt("x")}), (Rows{}));
    vnsim::Value afc = txt("x");
    afc.blankPadded = true;
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE code = :c", {afc}), (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE name = :c", {afc}), (Rows{}));
    afc.text = "a  ";
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE name = :c", {afc}), (Rows{}));
    struct E {
        const char *sql;
        int code;
        const char *text;
    };
    for (E e : {
             E{"INSERT INTO t (id, name) VALUES (1, 'z')", 1, "ORA-00001: unique constraint (SCOTT.PK_T) violated"},
             E{"INSERT INTO t (id, name) VALUES (9, 'a')", 1, "ORA-00001: unique constraint (SCOTT.UQ_T_NAME) violated"},
             E{"INSERT INTO t (id) VALUES (9)", 1400, "ORA-01400: cannot insert NULL into (\"SCOTT\".\"T\".\"NAME\")"},
             E{"INSERT INTO t (id, name) VALUES (9, '')", 1400, nullptr},
             E{"INSERT INTO t (id, name) VALUES (9, 'abcdef')", 12899,
               "ORA-12899: value too large for column \"SCOTT\".\"T\".\"NAME\" (actual: 6, maximum: 5)"},
             E{"INSERT INTO t (id, name, amount) VALUES (9, 'q', 1000)", 1438, nullptr},
             E{"INSERT INTO t (id, name) VALUES (123456, 'q')", 1438, nullptr},
             E{"INSERT INTO t (id, name, amount) VALUES (9, 'q', 'abc')", 1722, nullptr},
             E{"INSERT INTO t (id, name, deptno) VALUES (9, 'q', 20)", 2291,
               "ORA-02291: integrity constraint (SCOTT.FK_T_DEPT) violated - parent key not found"},
             E{"INSERT INTO t (id, name, qty) VALUES (9, 'q', -1)", 2290,
               "ORA-02290: check constraint (SCOTT.CK_QTY) violated"},
             E{"INSERT INTO t (id, name, created) VALUES (9, 'q', 'not a date')", 1858, nullptr},
             E{"INSERT INTO t (id, name) VALUES (9)", 947, nullptr},
             E{"INSERT INTO t (id) VALUES (9, 'q')", 913, nullptr},
             E{"INSERT INTO t (id, nosuch) VALUES (9, 'q')", 904, nullptr},
             E{"INSERT INTO nosuch VALUES (1)", 942, nullptr},
         }) {
        std::string msg;
        EXPECT_EQ(errorOf(*s_, e.sql, &msg), e.code) << e.sql << " " << msg;
        if (e.text) {
            EXPECT_EQ(msg, e.text);
        }
    }
    // Character semantics count characters, not bytes.
    EXPECT_EQ(exec(*s_, "INSERT INTO t (id, name, uname) VALUES (3, 'c', '日本語')"), 1u);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name, uname) VALUES (4, 'd', '日本語x')"), 12899);
    // Failed statements left nothing behind (statement-level atomicity).
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t"), (Rows{{"3"}}));
}

TEST_F(DmlTest, OlderReleasesReportInsertedValueTooLarge)
{
    inst_->setProfile("9.2.0.1");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name) VALUES (9, 'abcdef')", &msg), 1401);
    EXPECT_EQ(msg, "ORA-01401: inserted value too large for column");
    EXPECT_EQ(errorOf(*s_, "SELECT nosuch FROM t", &msg), 904);
    EXPECT_EQ(msg, "ORA-00904: \"NOSUCH\": invalid identifier");
    inst_->setProfile("8.1.7");
    EXPECT_EQ(errorOf(*s_, "SELECT nosuch FROM t", &msg), 904);
    EXPECT_EQ(msg, "ORA-00904: invalid column name");
    // TIMESTAMP arrived with 9.0.
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE ts (a TIMESTAMP)"), 902);
    inst_->setProfile("9.2.0.1");
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE ts (a TIMESTAMP)"), 0);
}

TEST_F(DmlTest, UpdateDeleteAndRowCounts)
{
    for (int i = 1; i <= 5; ++i)
        exec(*s_, "INSERT INTO t (id, name, amount) VALUES (:1, :2, :3)",
             {num(std::to_string(i)), txt("n" + std::to_string(i)), num(std::to_string(i * 10))});
    EXPECT_EQ(exec(*s_, "UPDATE t SET amount = amount + 1 WHERE id > 2"), 3u);
    EXPECT_EQ(exec(*s_, "UPDATE t x SET x.name = 'm' || x.id WHERE x.id = 1"), 1u);
    EXPECT_EQ(exec(*s_, "DELETE FROM t WHERE amount > 40"), 2u);
    EXPECT_EQ(exec(*s_, "DELETE t WHERE id = 99"), 0u);
    EXPECT_EQ(query(*s_, "SELECT id, name, amount FROM t ORDER BY id"),
              (Rows{{"1", "m1", "10"}, {"2", "n2", "20"}, {"3", "n3", "31"}}));
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "UPDATE t SET name = NULL WHERE id = 1", &msg), 1407);
    EXPECT_EQ(msg, "ORA-01407: cannot update (\"SCOTT\".\"T\".\"NAME\") to NULL");
    exec(*s_, "UPDATE t SET deptno = 10 WHERE id = 1");
    EXPECT_EQ(errorOf(*s_, "DELETE FROM dept", &msg), 2292);
    EXPECT_EQ(msg, "ORA-02292: integrity constraint (SCOTT.FK_T_DEPT) violated - child record found");
    // INSERT ... SELECT and a bind given as text into a NUMBER column.
    EXPECT_EQ(exec(*s_, "INSERT INTO t (id, name) SELECT id + 100, name || 'x' FROM t WHERE id <= :b",
                   {txt(" 2 ")}),
              2u);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t WHERE id > 100"), (Rows{{"2"}}));
}

TEST_F(DmlTest, RowidIsStableAndAddressesTheRow)
{
    exec(*s_, "INSERT INTO t (id, name) VALUES (1, 'a')");
    exec(*s_, "INSERT INTO t (id, name) VALUES (2, 'b')");
    Rows r = query(*s_, "SELECT ROWID, id FROM t ORDER BY id");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0].size(), 18u);
    EXPECT_NE(r[0][0], r[1][0]);
    for (char c : r[0][0])
        EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');
    exec(*s_, "UPDATE t SET name = 'z' WHERE id = 1");
    EXPECT_EQ(query(*s_, "SELECT t.ROWID FROM t WHERE id = 1"), (Rows{{r[0][0]}}));
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE \"ROWID\" = :r", {txt(r[1][0])}), (Rows{{"2"}}));
    EXPECT_EQ(exec(*s_, "DELETE FROM t WHERE ROWID = :r", {txt(r[0][0])}), 1u);
    EXPECT_EQ(errorOf(*s_, "SELECT id FROM t WHERE ROWID = 'nonsense'"), 1410);
    // RETURNING fills the out binds from the affected row.
    auto st = s_->prepare("INSERT INTO t (id, name) VALUES (3, 'c') RETURNING \"ROWID\", id * 2 INTO :\"NEW_ROWID\", :x");
    vnsim::Value rid, x;
    st->execute({&rid, &x});
    EXPECT_EQ(rid.kind, vnsim::ValueKind::Text);
    EXPECT_EQ(rid.text.size(), 18u);
    EXPECT_EQ(x.text, "6");
    EXPECT_EQ(query(*s_, "SELECT id FROM t WHERE ROWID = :r", {rid}), (Rows{{"3"}}));
}

TEST_F(DmlTest, SequencesAreNotTransactional)
{
    exec(*s_, "CREATE SEQUENCE s1 START WITH 5 INCREMENT BY 5 MAXVALUE 15");
    EXPECT_EQ(errorOf(*s_, "SELECT s1.CURRVAL FROM dual"), 8002);
    EXPECT_EQ(query(*s_, "SELECT s1.NEXTVAL FROM dual"), (Rows{{"5"}}));
    EXPECT_EQ(query(*s_, "SELECT scott.s1.CURRVAL FROM dual"), (Rows{{"5"}}));
    exec(*s_, "INSERT INTO t (id, name) VALUES (s1.NEXTVAL, 'a')");
    s_->rollback();
    EXPECT_EQ(query(*s_, "SELECT s1.NEXTVAL FROM dual"), (Rows{{"15"}}));
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "SELECT s1.NEXTVAL FROM dual", &msg), 8004);
    EXPECT_EQ(msg, "ORA-08004: sequence S1.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    exec(*s_, "CREATE SEQUENCE big START WITH 999999999999999999999999998");
    EXPECT_EQ(query(*s_, "SELECT big.NEXTVAL, big.NEXTVAL FROM dual"),
              (Rows{{"999999999999999999999999998", "999999999999999999999999998"}}));
}

TEST_F(DmlTest, DdlObjectsAndErrors)
{
    struct E {
        const char *sql;
        int code;
    };
    for (E e : {
             E{"CREATE TABLE t (a NUMBER)", 955},
             E{"CREATE TABLE x (a NUMBER, a NUMBER)", 957},
             E{"CREATE TABLE x (a NOSUCHTYPE)", 902},
             E{"CREATE TABLE x (a VARCHAR2)", 906},
             E{"CREATE TABLE x (a NUMBER(39))", 1727},
             E{"CREATE TABLE x234567890123456789012345678901 (a NUMBER)", 972},
             E{"DROP TABLE nosuch", 942},
             E{"DROP TABLE dept", 2449},
             E{"UPDATE t SET (id, name) = (SELECT 1 FROM dual)", 947},
             E{"DROP SEQUENCE nosuch", 2289},
             E{"DROP INDEX nosuch", 1418},
             E{"CREATE INDEX ix ON t (nosuch)", 904},
             E{"CREATE USER x IDENTIFIED BY y", 1031},
         }) {
        std::string msg;
        EXPECT_EQ(errorOf(*s_, e.sql, &msg), e.code) << e.sql << " " << msg;
    }
    exec(*s_, "CREATE TABLE c AS SELECT id, name FROM t");
    exec(*s_, "CREATE VIEW v AS SELECT id, name FROM t WHERE id > 1");
    exec(*s_, "CREATE SYNONYM syn FOR t");
    exec(*s_, "INSERT INTO t (id, name) VALUES (1, 'a')");
    exec(*s_, "INSERT INTO t (id, name) VALUES (2, 'b')");
    EXPECT_EQ(query(*s_, "SELECT name FROM v"), (Rows{{"b"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM syn"), (Rows{{"2"}}));
    auto desc = s_->prepare("SELECT * FROM c")->describe();
    ASSERT_EQ(desc.size(), 2u);
    EXPECT_EQ(desc[1].name, "NAME");
    EXPECT_EQ(desc[1].size, 5u);
    exec(*s_, "CREATE UNIQUE INDEX ix_c ON c (id)");
    exec(*s_, "INSERT INTO c VALUES (1, 'x')");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "INSERT INTO c VALUES (1, 'y')", &msg), 1);
    EXPECT_EQ(msg, "ORA-00001: unique constraint (SCOTT.IX_C) violated");
    exec(*s_, "DROP SYNONYM syn");
    // Unqualified, SYN is now the public synonym for USER_SYNONYMS.
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM scott.syn"), 942);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM syn"), query(*s_, "SELECT COUNT(*) FROM user_synonyms"));
    exec(*s_, "CREATE SYNONYM syn2 FOR nosuch");
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM syn2"), 980);
    exec(*s_, "TRUNCATE TABLE c");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM c"), (Rows{{"0"}}));
    exec(*s_, "DROP TABLE c PURGE");
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM c"), 942);
}

TEST_F(DmlTest, DdlCommitsTheOpenTransaction)
{
    exec(*s_, "INSERT INTO t (id, name) VALUES (1, 'a')");
    EXPECT_TRUE(s_->inTransaction());
    // Fails after parsing, yet the earlier insert is committed.
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE t (a NUMBER)"), 955);
    EXPECT_FALSE(s_->inTransaction());
    s_->rollback();
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t"), (Rows{{"1"}}));
}

TEST_F(DmlTest, NlsDateFormatDrivesConversions)
{
    exec(*s_, "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD HH24:MI'");
    EXPECT_EQ(s_->nlsDateFormat(), "YYYY/MM/DD HH24:MI");
    exec(*s_, "INSERT INTO t (id, name, created) VALUES (1, 'a', '2024/02/03 04:05')");
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(created), created || '' FROM t"),
              (Rows{{"2024/02/03 04:05", "2024/02/03 04:05"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t WHERE created = TO_DATE('2024/02/03 04:05')"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER SESSION SET NLS_DATE_FORMAT = 'XYZ'"), 1821);
    EXPECT_EQ(errorOf(*s_, "ALTER SESSION SET NOSUCH = 1"), 2248);
}

TEST_F(DmlTest, LobColumnsAnswerLocatorsOfTheirRow)
{
    exec(*s_, "CREATE TABLE lb (id NUMBER, c CLOB, b BLOB)");
    exec(*s_, "INSERT INTO lb VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    exec(*s_, "INSERT INTO lb VALUES (2, NULL, NULL)");
    exec(*s_, "INSERT INTO lb VALUES (3, 'text', HEXTORAW('0102'))");
    s_->commit();
    EXPECT_EQ(query(*s_, "SELECT id FROM lb WHERE c IS NULL"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s_, "SELECT LENGTH(c) FROM lb WHERE id = 3"), (Rows{{"4"}}));
    auto st = s_->prepare("SELECT c, b FROM lb WHERE id = 1 FOR UPDATE");
    st->execute({});
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    ASSERT_EQ(row[0].kind, vnsim::ValueKind::Lob);
    ASSERT_EQ(row[1].kind, vnsim::ValueKind::Lob);
    EXPECT_EQ(row[0].lob.kind, vnsim::LobKind::Clob);
    EXPECT_EQ(row[1].lob.kind, vnsim::LobKind::Blob);
    EXPECT_EQ(s_->lobLength(row[0].lob), 0u);
    s_->lobWrite(row[0].lob, 1, "日本語abc");
    EXPECT_EQ(s_->lobLength(row[0].lob), 6u);
    EXPECT_EQ(s_->lobRead(row[0].lob, 2, 3), "本語a");
    s_->lobWrite(row[0].lob, 8, "z");
    EXPECT_EQ(s_->lobRead(row[0].lob, 1, 100), "日本語abc z");
    s_->lobTrim(row[0].lob, 2);
    EXPECT_EQ(s_->lobRead(row[0].lob, 1, 100), "日本");
    s_->lobWrite(row[1].lob, 3, std::string("\x05", 1));
    EXPECT_EQ(s_->lobRead(row[1].lob, 1, 10), std::string("\0\0\x05", 3));
    s_->commit();
    // Writing needs the row locked by this transaction.
    EXPECT_THROW(s_->lobWrite(row[0].lob, 1, "x"), vnsim::OraError);
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT TO_CHAR(c) FROM lb WHERE id = 1"), (Rows{{"日本"}}));
    auto nulls = other->prepare("SELECT c FROM lb WHERE id = 2");
    nulls->execute({});
    ASSERT_TRUE(nulls->fetch(row));
    EXPECT_TRUE(row[0].isNull());
}

TEST_F(DmlTest, OtherSchemasNeedGrantsAndSynonymsResolve)
{
    inst_->exec("SYS", "CREATE USER adams IDENTIFIED BY pw QUOTA 1M ON users");
    inst_->exec("SYS", "GRANT CONNECT TO adams");
    exec(*s_, "INSERT INTO t (id, name) VALUES (1, 'a')");
    s_->commit();
    auto a = vnsim::Session::logon(inst_, "adams", "pw");
    EXPECT_EQ(errorOf(*a, "SELECT * FROM scott.t"), 942);
    EXPECT_EQ(errorOf(*a, "GRANT SELECT ON scott.t TO adams"), 942);
    exec(*s_, "GRANT SELECT ON t TO adams");
    EXPECT_EQ(query(*a, "SELECT name FROM scott.t"), (Rows{{"a"}}));
    EXPECT_EQ(errorOf(*a, "UPDATE scott.t SET name = 'b'"), 1031);
    exec(*s_, "GRANT UPDATE ON t TO adams");
    EXPECT_EQ(exec(*a, "UPDATE scott.t SET name = 'b'"), 1u);
    a->rollback();
    // A public synonym, shadowed by a private object of the same name.
    inst_->exec("SYS", "CREATE PUBLIC SYNONYM t FOR scott.t");
    EXPECT_EQ(query(*a, "SELECT name FROM t"), (Rows{{"a"}}));
    exec(*a, "CREATE TABLE t (x NUMBER)");
    EXPECT_EQ(query(*a, "SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
    exec(*s_, "REVOKE SELECT ON t FROM adams");
    exec(*s_, "REVOKE UPDATE ON t FROM adams");
    EXPECT_EQ(errorOf(*a, "SELECT * FROM scott.t"), 942);
    EXPECT_EQ(errorOf(*s_, "REVOKE SELECT ON t FROM adams"), 1927);
    // Creating objects needs the privilege.
    inst_->exec("SYS", "CREATE USER bare IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CREATE SESSION TO bare");
    auto b = vnsim::Session::logon(inst_, "bare", "pw");
    EXPECT_EQ(errorOf(*b, "CREATE TABLE x (a NUMBER)"), 1031);
    EXPECT_EQ(errorOf(*b, "CREATE SEQUENCE q"), 1031);
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE adams.x (a NUMBER)"), 1031);
    // Everyone reads DUAL through its public synonym.
    EXPECT_EQ(query(*a, "SELECT dummy FROM dual"), (Rows{{"X"}}));
}

TEST_F(DmlTest, AlterTableKeepsRowsAndRowids)
{
    exec(*s_, "INSERT INTO t (id, name, amount) VALUES (1, 'a', 1.5)");
    exec(*s_, "INSERT INTO t (id, name, amount) VALUES (2, 'bb', NULL)");
    Rows before = query(*s_, "SELECT ROWID FROM t ORDER BY id");
    exec(*s_, "ALTER TABLE t ADD (note VARCHAR2(20) DEFAULT 'n/a', flag CHAR(1))");
    EXPECT_EQ(query(*s_, "SELECT id, note, flag FROM t ORDER BY id"),
              (Rows{{"1", "n/a", "<null>"}, {"2", "n/a", "<null>"}}));
    EXPECT_EQ(query(*s_, "SELECT ROWID FROM t ORDER BY id"), before);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t ADD (note NUMBER)"), 1430);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t ADD (must NUMBER NOT NULL)"), 1758);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t MODIFY (name VARCHAR2(1))"), 1441);
    exec(*s_, "ALTER TABLE t MODIFY (name VARCHAR2(30))");
    exec(*s_, "INSERT INTO t (id, name) VALUES (3, 'a rather longer name')");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t MODIFY (amount NOT NULL)"), 2296);
    exec(*s_, "ALTER TABLE t MODIFY (note NOT NULL)");
    EXPECT_EQ(errorOf(*s_, "UPDATE t SET note = NULL WHERE id = 1"), 1407);
    // Constraints survive the rebuilds; the unique key still holds.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name) VALUES (1, 'zz')"), 1);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name, qty) VALUES (9, 'zz', -5)"), 2290);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name, deptno) VALUES (9, 'zz', 99)"), 2291);
    exec(*s_, "ALTER TABLE t DROP COLUMN flag");
    EXPECT_EQ(errorOf(*s_, "SELECT flag FROM t"), 904);
    exec(*s_, "ALTER TABLE t ADD CONSTRAINT ck_amount CHECK (amount < 100)");
    EXPECT_EQ(errorOf(*s_, "UPDATE t SET amount = 500 WHERE id = 1"), 2290);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t ADD CONSTRAINT ck_big CHECK (amount > 100)"), 2293);
    exec(*s_, "ALTER TABLE t DROP CONSTRAINT ck_amount");
    EXPECT_EQ(exec(*s_, "UPDATE t SET amount = 500 WHERE id = 1"), 1u);
    exec(*s_, "ALTER TABLE t RENAME COLUMN note TO remark");
    EXPECT_EQ(query(*s_, "SELECT remark FROM t WHERE id = 1"), (Rows{{"n/a"}}));
    exec(*s_, "ALTER TABLE t RENAME TO t2");
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM t"), 942);
    EXPECT_EQ(query(*s_, "SELECT ROWID FROM t2 WHERE id <= 2 ORDER BY id"), before);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t2 (id, name) VALUES (1, 'zz')"), 1);
    exec(*s_, "CREATE TABLE k (v NUMBER)");
    exec(*s_, "INSERT INTO k VALUES (1)");
    exec(*s_, "INSERT INTO k VALUES (1)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE k ADD CONSTRAINT pk_k PRIMARY KEY (v)"), 2437);
    exec(*s_, "DELETE FROM k WHERE ROWNUM = 1");
    exec(*s_, "ALTER TABLE k ADD CONSTRAINT pk_k PRIMARY KEY (v)");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO k VALUES (1)"), 1);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO k VALUES (NULL)"), 1400);
    for (auto &e : inst_->journal())
        if (e.code == 3001)
            ADD_FAILURE() << e.text;
}

TEST_F(DmlTest, PreparedStatementsSeeLaterDdl)
{
    auto st = s_->prepare("SELECT COUNT(*) FROM t");
    st->execute({});
    exec(*s_, "DROP TABLE t");
    try {
        st->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 942);
    }
}

TEST_F(DmlTest, RowValueUpdateAndDropCascadeConstraints)
{
    exec(*s_, "INSERT INTO t (id, name, deptno) VALUES (1, 'a', 10)");
    EXPECT_EQ(exec(*s_, "UPDATE t x SET (name, amount) = (SELECT dname, deptno * 2 FROM dept d WHERE d.deptno = x.deptno)"),
              1u);
    EXPECT_EQ(query(*s_, "SELECT name, amount FROM t"), (Rows{{"A", "20"}}));
    exec(*s_, "DROP TABLE dept CASCADE CONSTRAINTS");
    // The foreign key went with the parent; the child keeps its rows.
    EXPECT_EQ(exec(*s_, "INSERT INTO t (id, name, deptno) VALUES (2, 'b', 99)"), 1u);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t"), (Rows{{"2"}}));
}

// The statement shapes the data access layer generates for grid editing.
TEST_F(DmlTest, GeneratedEditingStatements)
{
    exec(*s_, "INSERT INTO t (id, name, amount) VALUES (1, 'a', NULL)");
    s_->commit();
    Rows r = query(*s_, "SELECT \"T\".*, ROWID FROM \"SCOTT\".\"T\" \"T\"");
    ASSERT_EQ(r.size(), 1u);
    std::string rowid = r[0].back();
    exec(*s_, "SAVEPOINT VNINTERNALUPD");
    EXPECT_EQ(query(*s_, "SELECT ID FROM \"SCOTT\".\"T\" WHERE ROWID = :c FOR UPDATE NOWAIT", {txt(rowid)}),
              (Rows{{"1"}}));
    auto up = s_->prepare("UPDATE \"SCOTT\".\"T\" SET \"NAME\" = :\"NEW_NAME\" WHERE \"ID\" = :\"OLD_ID\" AND "
                          "\"NAME\" = :\"OLD_NAME\" AND \"AMOUNT\" IS NULL RETURNING \"ROWID\" INTO :\"NEW_ROWID\"");
    EXPECT_EQ(up->placeholders(), (std::vector<std::string>{"NEW_NAME", "OLD_ID", "OLD_NAME", "NEW_ROWID"}));
    vnsim::Value nn = txt("b"), oid = num("1"), oname = txt("a"), nrid;
    EXPECT_EQ(up->execute({&nn, &oid, &oname, &nrid}), 1u);
    EXPECT_EQ(nrid.text, rowid);
    // A stale old value matches nothing: the layer reports the row as changed.
    EXPECT_EQ(up->execute({&nn, &oid, &oname, &nrid}), 0u);
    // Another session's NOWAIT on the locked row fails while the change stands.
    auto other = scott();
    EXPECT_EQ(errorOf(*other, "SELECT * FROM t WHERE ROWID = '" + rowid + "' FOR UPDATE NOWAIT"), 54);
    exec(*s_, "ROLLBACK TO VNINTERNALUPD");
    EXPECT_EQ(query(*s_, "SELECT name FROM t"), (Rows{{"a"}}));
    s_->rollback();
    EXPECT_EQ(errorOf(*other, "SELECT * FROM t WHERE ROWID = '" + rowid + "' FOR UPDATE NOWAIT"), 0);
    other->rollback();
}

namespace {

// An INSERT's query may repeat a column name (SELECT 1, 1 ...): its columns
// go to the target's by position; omitted columns take their defaults.
TEST_F(DmlTest, InsertSelectTakesRepeatedNamesByPosition)
{
    struct Case {
        const char *sql;
        uint64_t rows;
    };
    const Case cases[] = {
        {"INSERT INTO t (id, name) SELECT LEVEL, LEVEL FROM dual CONNECT BY LEVEL <= 3", 3},
        {"INSERT INTO t (id, name) SELECT 10, 10 FROM dual UNION ALL SELECT 11, 11 FROM dual", 2},
        {"INSERT INTO t (id, name, amount) SELECT x, x, x FROM (SELECT 20 x FROM dual) ORDER BY 1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(exec(*s_, c.sql), c.rows);
    }
    EXPECT_EQ(query(*s_, "SELECT id, name, NVL(TO_CHAR(amount), '-') FROM t ORDER BY id"),
              (Rows{{"1", "1", "-"}, {"2", "2", "-"}, {"3", "3", "-"}, {"10", "10", "-"}, {"11", "11", "-"},
                    {"20", "20", "20"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM t WHERE created IS NULL"), (Rows{{"0"}}));
    // Still one value a column.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name) SELECT 1, 1, 1 FROM dual"), 913);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (id, name, amount) SELECT 1, 1 FROM dual"), 947);
}

// A column copied into a column of another type is converted and checked
// as that type; only a value that fits as it is stored goes in unchanged.
struct CopyCase {
    const char *name;
    const char *from, *value; // the source column's type and value
    const char *to;           // the target column's type
    const char *select;       // the query over table S (column V)
    const char *stored;       // '[' || V || ']' of the copy; nullptr: the error
    int error;
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CopyTest : public DmlTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, CopiedColumnTakesTheTargetsType)
{
    const CopyCase &c = GetParam();
    exec(*s_, std::string("CREATE TABLE s (v ") + c.from + ", w NUMBER(12,4))");
    exec(*s_, std::string("CREATE TABLE d (v ") + c.to + ")");
    exec(*s_, std::string("INSERT INTO s (v, w) VALUES (") + c.value + ", 1.2345)");
    const std::string copy = std::string("INSERT INTO d (v) ") + c.select;
    if (!c.stored) {
        EXPECT_EQ(errorOf(*s_, copy), c.error);
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM d"), (Rows{{"0"}}));
        return;
    }
    EXPECT_GE(exec(*s_, copy), 1u);
    EXPECT_EQ(query(*s_, "SELECT '[' || v || ']' FROM d WHERE ROWNUM = 1"), (Rows{{c.stored}}));
}

const CopyCase kCopies[] = {
    {"SameVarchar", "VARCHAR2(10)", "'abc'", "VARCHAR2(10)", "SELECT v FROM s", "[abc]", 0},
    {"WiderVarchar", "VARCHAR2(10)", "'abc'", "VARCHAR2(30)", "SELECT v FROM s", "[abc]", 0},
    {"NarrowerVarchar", "VARCHAR2(30)", "'abcdefghijkl'", "VARCHAR2(10)", "SELECT v FROM s", nullptr, 12899},
    {"CharactersIntoBytes", "VARCHAR2(5 CHAR)", "'\u00e4\u00f6\u00fc'", "VARCHAR2(5 BYTE)", "SELECT v FROM s",
     nullptr, 12899},
    {"VarcharIntoChar", "VARCHAR2(10)", "'abc'", "CHAR(5)", "SELECT v FROM s", "[abc  ]", 0},
    {"TextIntoNumber", "VARCHAR2(10)", "'12.5'", "NUMBER(4)", "SELECT v FROM s", "[13]", 0},
    {"SameNumber", "NUMBER(12,2)", "12345.67", "NUMBER(12,2)", "SELECT v FROM s", "[12345.67]", 0},
    {"NumberIntoFewerDigits", "NUMBER(12,2)", "12345.67", "NUMBER(9)", "SELECT v FROM s", "[12346]", 0},
    {"NumberIntoSmallerScale", "NUMBER(12,2)", "123.45", "NUMBER(12,1)", "SELECT v FROM s", "[123.5]", 0},
    {"NumberIntoLessPrecision", "NUMBER(5,2)", "123.45", "NUMBER(4,2)", "SELECT v FROM s", nullptr, 1438},
    {"NumberIntoMorePrecision", "NUMBER(4)", "1234", "NUMBER(6)", "SELECT v FROM s", "[1234]", 0},
    {"NumberIntoPlainNumber", "NUMBER(5,2)", "1.5", "NUMBER", "SELECT v FROM s", "[1.5]", 0},
    // An expression over the column is no longer the stored value.
    {"EmptyTextOfAnExpression", "VARCHAR2(10)", "'ab'", "VARCHAR2(10)", "SELECT substr(v, 3) FROM s", "[]", 0},
    // The second branch's values are converted to the first branch's type.
    {"UnionOfTwoScales", "NUMBER(5,2)", "1", "NUMBER(5,2)", "SELECT v FROM s WHERE 1 = 0 UNION ALL SELECT w FROM s",
     "[1.23]", 0},
};

INSTANTIATE_TEST_SUITE_P(Types, CopyTest, ::testing::ValuesIn(kCopies),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DmlTest, CopiedNumbersAreRoundedAndCheckedAsTypedOnes)
{
    // Values copied from an unconstrained column take the target's rounding
    // and precision check, whether or not they need them; a fitting value
    // is kept exactly.
    exec(*s_, "CREATE TABLE src (k NUMBER, n NUMBER, d DATE)");
    exec(*s_, "CREATE TABLE dst (p52 NUMBER(5,2), p4 NUMBER(4), pm2 NUMBER(5,-2), p24 NUMBER(2,4), "
              "f NUMBER, d DATE)");
    struct Case {
        const char *value;
        const char *column;
        const char *stored; // nullptr: ORA-01438
    };
    const Case cases[] = {
        {"1.234", "p52", "1.23"},      {"1.2", "p52", "1.2"},         {"999.99", "p52", "999.99"},
        {"999.995", "p52", nullptr},   {"1000", "p52", nullptr},      {"-12.345", "p52", "-12.35"},
        {"0", "p52", "0"},             {"-0.5", "p52", "-.5"},        {"1234", "p4", "1234"},
        {"12345", "p4", nullptr},      {"12.5", "p4", "13"},          {"-9999", "p4", "-9999"},
        {"-10000", "p4", nullptr},     {"-9999.4", "p4", "-9999"},    {"12345", "pm2", "12300"},
        {"9994949", "pm2", "9994900"}, {"9999950", "pm2", nullptr},   {"0.0012", "p24", ".0012"},
        {"0.00125", "p24", ".0013"},   {"0.0123", "p24", nullptr},    {"-0.0099", "p24", "-.0099"},
        {"123456789012345678901234567890.5", "f", "123456789012345678901234567890.5"},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " into " + c.column);
        ++k;
        exec(*s_, "INSERT INTO src (k, n) VALUES (" + std::to_string(k) + ", " + c.value + ")");
        const std::string copy = std::string("INSERT INTO dst (") + c.column + ") SELECT n FROM src WHERE k = " +
                                 std::to_string(k);
        if (!c.stored) {
            EXPECT_EQ(errorOf(*s_, copy), 1438);
            continue;
        }
        EXPECT_EQ(exec(*s_, copy), 1u);
        EXPECT_EQ(query(*s_, std::string("SELECT TO_CHAR(") + c.column + ") FROM dst WHERE " + c.column +
                                 " IS NOT NULL"),
                  (Rows{{c.stored}}));
        // The copy compares equal to the same value typed into the column.
        EXPECT_EQ(query(*s_, std::string("SELECT COUNT(*) FROM dst WHERE ") + c.column + " = " + c.stored),
                  (Rows{{"1"}}));
        exec(*s_, "DELETE FROM dst");
    }
    exec(*s_, "INSERT INTO src (k, d) VALUES (0, TO_DATE('2026-12-14 10:11:12', 'YYYY-MM-DD HH24:MI:SS'))");
    EXPECT_EQ(exec(*s_, "INSERT INTO dst (d) SELECT d FROM src WHERE k = 0"), 1u);
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS') FROM dst"), (Rows{{"2026-12-14 10:11:12"}}));
}

} // namespace

// A table that takes part in several foreign keys: the error names the one
// the statement broke, and the statement leaves nothing behind while what
// the transaction did before it stays.
TEST_F(DmlTest, ForeignKeyErrorNamesTheBrokenKey)
{
    for (const char *ddl : {
             "CREATE TABLE fkp1 (id NUMBER PRIMARY KEY)",
             "CREATE TABLE fkp2 (id NUMBER PRIMARY KEY)",
             "CREATE TABLE fkc (id NUMBER PRIMARY KEY, a NUMBER CONSTRAINT fkc_a_fk REFERENCES fkp1, "
             "b NUMBER CONSTRAINT fkc_b_fk REFERENCES fkp2)",
             "CREATE TABLE fkd (id NUMBER PRIMARY KEY, p NUMBER CONSTRAINT fkd_p_fk REFERENCES fkp1)",
             // a child of itself and of fkp1
             "CREATE TABLE fke (id NUMBER PRIMARY KEY, mgr NUMBER CONSTRAINT fke_mgr_fk REFERENCES fke, "
             "p NUMBER CONSTRAINT fke_p_fk REFERENCES fkp1)",
             // a BEFORE row trigger: its keys are checked when the statement ends
             "CREATE TABLE fkt (id NUMBER PRIMARY KEY, a NUMBER CONSTRAINT fkt_a_fk REFERENCES fkp1, "
             "b NUMBER CONSTRAINT fkt_b_fk REFERENCES fkp2)",
             "CREATE TRIGGER fkt_mend BEFORE INSERT OR UPDATE ON fkt FOR EACH ROW BEGIN "
             "IF :new.a = 99 THEN :new.a := 1; END IF; END;",
             // a deferred key first: only the other fails the statement
             "CREATE TABLE fkg (id NUMBER PRIMARY KEY, a NUMBER CONSTRAINT fkg_a_fk REFERENCES fkp1 DEFERRABLE "
             "INITIALLY DEFERRED, b NUMBER CONSTRAINT fkg_b_fk REFERENCES fkp2)",
             "INSERT INTO fkp1 VALUES (1)", "INSERT INTO fkp1 VALUES (2)", "INSERT INTO fkp1 VALUES (3)",
             "INSERT INTO fkp2 VALUES (1)", "INSERT INTO fkp2 VALUES (2)",
             "INSERT INTO fkc VALUES (1, 1, 1)", "INSERT INTO fkc VALUES (2, 1, 2)",
             "INSERT INTO fkd VALUES (1, 2)",
             "INSERT INTO fke VALUES (1, NULL, 1)", "INSERT INTO fke VALUES (2, 1, 1)",
             "INSERT INTO fkt VALUES (1, 1, 1)", "COMMIT"})
        exec(*s_, ddl);
    const std::string state = "SELECT 'p1', id, NULL, NULL FROM fkp1 UNION ALL SELECT 'p2', id, NULL, NULL FROM fkp2 "
                              "UNION ALL SELECT 'c', id, a, b FROM fkc UNION ALL SELECT 'd', id, p, NULL FROM fkd "
                              "UNION ALL SELECT 'e', id, mgr, p FROM fke UNION ALL SELECT 't', id, a, b FROM fkt "
                              "UNION ALL SELECT 'g', id, a, b FROM fkg "
                              "ORDER BY 1, 2";
    struct Case {
        const char *sql;
        int code;
        const char *key;
    };
    for (const Case &c : {
             Case{"INSERT INTO fkc VALUES (3, 1, 9)", 2291, "FKC_B_FK"},
             Case{"INSERT INTO fkc VALUES (3, 9, 1)", 2291, "FKC_A_FK"},
             Case{"INSERT INTO fkc (id, a, b) SELECT id + 10, 1, id * 5 FROM fkp1", 2291, "FKC_B_FK"},
             Case{"INSERT INTO fkc (id, a, b) SELECT id + 10, id * 5, 1 FROM fkp2", 2291, "FKC_A_FK"},
             Case{"UPDATE fkc SET b = 9 WHERE id = 1", 2291, "FKC_B_FK"},
             Case{"UPDATE fkc SET b = b + 7", 2291, "FKC_B_FK"},
             Case{"UPDATE fkc SET a = a + 7", 2291, "FKC_A_FK"},
             Case{"DELETE FROM fkp1 WHERE id = 1", 2292, "FKC_A_FK"},
             Case{"DELETE FROM fkp1 WHERE id = 2", 2292, "FKD_P_FK"},
             Case{"DELETE FROM fkp1 WHERE id >= 2", 2292, "FKD_P_FK"},
             Case{"UPDATE fkp1 SET id = 5 WHERE id = 2", 2292, "FKD_P_FK"},
             Case{"UPDATE fkp1 SET id = id + 10 WHERE id < 3", 2292, nullptr},
             Case{"UPDATE fke SET id = 5 WHERE id = 1", 2292, "FKE_MGR_FK"},
             Case{"UPDATE fke SET p = 9 WHERE id = 2", 2291, "FKE_P_FK"},
             Case{"UPDATE fke SET mgr = 9 WHERE id = 2", 2291, "FKE_MGR_FK"},
             Case{"DELETE FROM fke WHERE id = 1", 2292, "FKE_MGR_FK"},
             Case{"INSERT INTO fkt VALUES (2, 99, 9)", 2291, "FKT_B_FK"},
             Case{"INSERT INTO fkt VALUES (2, 9, 1)", 2291, "FKT_A_FK"},
             Case{"UPDATE fkt SET a = 99, b = 9", 2291, "FKT_B_FK"},
             Case{"BEGIN INSERT INTO fkc VALUES (3, 1, 9); END;", 2291, "FKC_B_FK"},
             Case{"INSERT INTO fkg VALUES (1, 9, 9)", 2291, "FKG_B_FK"},
             Case{"INSERT INTO fkg (id, a, b) SELECT id, 9, 9 FROM fkp2", 2291, "FKG_B_FK"},
         }) {
        // Work of the transaction before the statement, which must stay.
        exec(*s_, "INSERT INTO fkp2 VALUES (7)");
        const Rows before = query(*s_, state);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, c.sql, &msg), c.code) << c.sql << ": " << msg;
        if (c.key)
            EXPECT_NE(msg.find(std::string("integrity constraint (SCOTT.") + c.key + ") violated"), std::string::npos)
                << c.sql << ": " << msg;
        else
            EXPECT_TRUE(msg.find("(SCOTT.FKC_A_FK)") != std::string::npos ||
                        msg.find("(SCOTT.FKD_P_FK)") != std::string::npos)
                << c.sql << ": " << msg;
        EXPECT_EQ(query(*s_, state), before) << c.sql;
        exec(*s_, "ROLLBACK");
        EXPECT_EQ(query(*s_, "SELECT count(*) FROM fkp2 WHERE id = 7"), (Rows{{"0"}})) << c.sql;
    }
    // The session goes on: its keys are checked at once again.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO fkc VALUES (3, 1, 9)"), 2291);
    EXPECT_EQ(exec(*s_, "INSERT INTO fkc VALUES (3, 2, 2)"), 1u);
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM fkc"), (Rows{{"3"}}));
}
