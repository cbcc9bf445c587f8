// A schema that holds what Oracle's sample schemas hold (tables whose
// foreign keys form a cycle, keys enabled without validation over rows that
// break them, deferrable and relied-on keys, named NOT NULL constraints, a
// NOLOGGING bitmap index, a domain index, compressed partitions, LOBs of
// megabytes, timestamps with their zones, quoted mixed-case and Japanese
// names) written out by the connection window's script output into one
// script, with the rows and the indexes, and run into an empty schema: the
// dictionary then shows the same columns, constraints with their states,
// indexes, comments and partitions, and the tables hold the same data.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableRoundtripAlias = "TBROUND";

// The schema, as SAMPLE makes it.
const QStringList &schema()
{
    static const QStringList s = {
        // The cycle of HR: a department's manager is an employee, an
        // employee's department a department.
        "CREATE TABLE DEPARTMENTS (DEPARTMENT_ID NUMBER(4) CONSTRAINT DEPT_ID_PK PRIMARY KEY, DEPARTMENT_NAME "
        "VARCHAR2(30) CONSTRAINT DEPT_NAME_NN NOT NULL, MANAGER_ID NUMBER(6), LOCATION_ID NUMBER(4))",
        "CREATE TABLE EMPLOYEES (EMPLOYEE_ID NUMBER(6) CONSTRAINT EMP_EMP_ID_PK PRIMARY KEY, LAST_NAME "
        "VARCHAR2(25) CONSTRAINT EMP_LAST_NAME_NN NOT NULL, EMAIL VARCHAR2(25) NOT NULL CONSTRAINT EMP_EMAIL_UK "
        "UNIQUE, SALARY NUMBER(8,2) CONSTRAINT EMP_SALARY_MIN CHECK (SALARY > 0), MANAGER_ID NUMBER(6) CONSTRAINT "
        "EMP_MANAGER_FK REFERENCES EMPLOYEES, DEPARTMENT_ID NUMBER(4) CONSTRAINT EMP_DEPT_FK REFERENCES "
        "DEPARTMENTS DEFERRABLE INITIALLY DEFERRED, HIRED DATE DEFAULT SYSDATE NOT NULL)",
        "ALTER TABLE DEPARTMENTS ADD CONSTRAINT DEPT_MGR_FK FOREIGN KEY (MANAGER_ID) REFERENCES EMPLOYEES "
        "(EMPLOYEE_ID)",
        "COMMENT ON TABLE EMPLOYEES IS '社員'",
        "COMMENT ON COLUMN EMPLOYEES.EMAIL IS 'メール'",
        "INSERT INTO DEPARTMENTS VALUES (10, 'Administration', NULL, 1700)",
        "INSERT INTO DEPARTMENTS VALUES (60, 'IT', NULL, 1400)",
        "INSERT INTO EMPLOYEES VALUES (100, 'King', 'SKING', 24000, NULL, 10, TO_DATE('2003-06-17', "
        "'YYYY-MM-DD'))",
        "INSERT INTO EMPLOYEES VALUES (103, 'Hunold', 'AHUNOLD', 9000, 100, 60, TO_DATE('2006-01-03 "
        "09:30:15', 'YYYY-MM-DD HH24:MI:SS'))",
        "UPDATE DEPARTMENTS SET MANAGER_ID = 100 WHERE DEPARTMENT_ID = 10",
        "UPDATE DEPARTMENTS SET MANAGER_ID = 103 WHERE DEPARTMENT_ID = 60",
        // SH: a fact table of compressed partitions, a key relied on but
        // not validated over a row that breaks it, a NOLOGGING bitmap index.
        "CREATE TABLE PRODUCTS (PROD_ID NUMBER(6) CONSTRAINT PRODUCTS_PK PRIMARY KEY, PROD_NAME VARCHAR2(50) "
        "NOT NULL, PROD_DESC CLOB, PROD_IMAGE BLOB)",
        "CREATE TABLE SALES (PROD_ID NUMBER NOT NULL, TIME_ID DATE NOT NULL, CHANNEL_ID CHAR(1), AMOUNT_SOLD "
        "NUMBER(10,2)) COMPRESS PARTITION BY RANGE (TIME_ID) (PARTITION SALES_1998 VALUES LESS THAN "
        "(TO_DATE('1999-01-01', 'YYYY-MM-DD')), PARTITION SALES_1999 VALUES LESS THAN (TO_DATE('2000-01-01', "
        "'YYYY-MM-DD')) NOCOMPRESS, PARTITION SALES_MAX VALUES LESS THAN (MAXVALUE))",
        "CREATE BITMAP INDEX SALES_CHANNEL_BIX ON SALES (CHANNEL_ID) NOLOGGING",
        "INSERT INTO PRODUCTS VALUES (13, 'Monitor', EMPTY_CLOB(), EMPTY_BLOB())",
        "INSERT INTO PRODUCTS (PROD_ID, PROD_NAME) VALUES (14, 'Cable')",
        "INSERT INTO SALES VALUES (13, TO_DATE('1998-02-03', 'YYYY-MM-DD'), 'S', 1232.16)",
        "INSERT INTO SALES VALUES (999, TO_DATE('1999-05-06', 'YYYY-MM-DD'), 'I', 99.5)",
        "INSERT INTO SALES VALUES (13, TO_DATE('2001-07-08', 'YYYY-MM-DD'), NULL, -3)",
        "ALTER TABLE SALES ADD CONSTRAINT SALES_PRODUCT_FK FOREIGN KEY (PROD_ID) REFERENCES PRODUCTS RELY "
        "ENABLE NOVALIDATE",
        "ALTER TABLE SALES ADD CONSTRAINT SALES_AMOUNT_CK CHECK (AMOUNT_SOLD > 0) ENABLE NOVALIDATE",
        // A text index of the text option.
        "CREATE TABLE DOCS (DOC_ID NUMBER CONSTRAINT DOCS_PK PRIMARY KEY, TITLE VARCHAR2(100), \"Doc Key\" "
        "CHAR(3))",
        "CREATE INDEX DOCS_TITLE_CTX ON DOCS (TITLE) INDEXTYPE IS CTXSYS.CONTEXT PARAMETERS ('SYNC (ON COMMIT)')",
        "INSERT INTO DOCS VALUES (1, 'it''s a text', 'k1')",
        // Zones, intervals, exact binary numbers.
        "CREATE TABLE EVENTS (EVENT_ID NUMBER CONSTRAINT EVENTS_PK PRIMARY KEY, AT_ZONE TIMESTAMP(6) WITH TIME "
        "ZONE, AT_LOCAL TIMESTAMP(3) WITH LOCAL TIME ZONE, PLAIN TIMESTAMP(9), SPAN INTERVAL DAY(2) TO SECOND(6), "
        "YEARS INTERVAL YEAR(2) TO MONTH, RATIO BINARY_DOUBLE, SHARE BINARY_FLOAT, DAY DATE)",
        // 01:30 in New York twice that night: first in summer time.
        "INSERT INTO EVENTS VALUES (1, TIMESTAMP '2024-11-03 05:30:00.123456 UTC' AT TIME ZONE "
        "'America/New_York', TIMESTAMP "
        "'2024-05-06 07:08:09.5 +09:00', TIMESTAMP '2024-05-06 07:08:09.123456789', INTERVAL '4 05:12:10.222' "
        "DAY TO SECOND, INTERVAL '1-2' YEAR TO MONTH, 0.1D, 1.5F, TO_DATE('1999-12-31 23:59:59', 'YYYY-MM-DD "
        "HH24:MI:SS'))",
        "INSERT INTO EVENTS VALUES (2, TIMESTAMP '2024-11-03 01:30:00 America/New_York EST', TIMESTAMP "
        "'2024-01-02 00:00:00 UTC', NULL, NULL, NULL, BINARY_DOUBLE_NAN, -0.1F, TO_DATE('2024-02-29', "
        "'YYYY-MM-DD'))",
        "INSERT INTO EVENTS VALUES (3, TIMESTAMP '2024-05-06 07:08:09 +05:30', NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL)",
        "INSERT INTO EVENTS (EVENT_ID) VALUES (4)",
        // Quoted names, mixed case and Japanese.
        "CREATE TABLE \"MixedCase\" (\"lowerId\" NUMBER CONSTRAINT \"Mixed Pk\" PRIMARY KEY, \"Value\" "
        "VARCHAR2(10 CHAR))",
        "CREATE INDEX \"Mixed Value Ix\" ON DOCS (TITLE, \"Doc Key\")",
        "COMMENT ON COLUMN \"MixedCase\".\"Value\" IS '値'",
        "INSERT INTO \"MixedCase\" VALUES (1, 'ä \"q\"')",
        "CREATE TABLE 受注 (受注番号 NUMBER(10) CONSTRAINT 受注_PK PRIMARY KEY, 顧客名 NVARCHAR2(40) CONSTRAINT "
        "顧客名_NN NOT NULL, 社員番号 NUMBER(6) CONSTRAINT 受注_社員_FK REFERENCES EMPLOYEES)",
        "COMMENT ON TABLE 受注 IS '受注の表'",
        "INSERT INTO 受注 VALUES (1, '山田 太郎', 103)",
        "COMMIT",
    };
    return s;
}

// The dictionary of a schema's tables, names the server gave made alike.
const QStringList &dictionaryQueries()
{
    static const QStringList q = {
        u"SELECT TABLE_NAME, COLUMN_ID, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
        "DATA_DEFAULT, CHAR_USED FROM DBA_TAB_COLUMNS WHERE OWNER = :O ORDER BY 1, 2"_qs,
        u"SELECT TABLE_NAME, DECODE(GENERATED, 'GENERATED NAME', 'SYS', CONSTRAINT_NAME), CONSTRAINT_TYPE, "
        "SEARCH_CONDITION, R_CONSTRAINT_NAME, DELETE_RULE, STATUS, DEFERRABLE, DEFERRED, VALIDATED, RELY, "
        "GENERATED, DECODE(INDEX_NAME, CONSTRAINT_NAME, 'OWN', INDEX_NAME) FROM DBA_CONSTRAINTS WHERE OWNER = :O "
        "ORDER BY 1, 2, 3, 4"_qs,
        u"SELECT C.TABLE_NAME, DECODE(K.GENERATED, 'GENERATED NAME', K.CONSTRAINT_TYPE || ':' || "
        "K.SEARCH_CONDITION, C.CONSTRAINT_NAME), C.COLUMN_NAME, C.POSITION FROM DBA_CONS_COLUMNS C, "
        "DBA_CONSTRAINTS K WHERE C.OWNER = :O AND K.OWNER = C.OWNER AND K.CONSTRAINT_NAME = C.CONSTRAINT_NAME "
        "ORDER BY 1, 2, 3"_qs,
        u"SELECT TABLE_NAME, DECODE(GENERATED, 'Y', 'SYS', INDEX_NAME), INDEX_TYPE, UNIQUENESS, LOGGING, "
        "PARTITIONED, ITYP_OWNER, ITYP_NAME, PARAMETERS FROM DBA_INDEXES WHERE OWNER = :O ORDER BY 1, 2"_qs,
        u"SELECT TABLE_NAME, DECODE(SUBSTR(INDEX_NAME, 1, 4), 'SYS_', 'SYS', INDEX_NAME), COLUMN_NAME, "
        "COLUMN_POSITION, DESCEND FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = :O ORDER BY 1, 2, 4"_qs,
        u"SELECT TABLE_NAME, COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = :O AND COMMENTS IS NOT NULL ORDER BY 1"_qs,
        u"SELECT TABLE_NAME, COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = :O AND COMMENTS IS NOT NULL "
        "ORDER BY 1, 2"_qs,
        u"SELECT TABLE_NAME, PARTITION_NAME, HIGH_VALUE, PARTITION_POSITION, COMPRESSION FROM DBA_TAB_PARTITIONS "
        "WHERE TABLE_OWNER = :O ORDER BY 1, 4"_qs,
        u"SELECT TABLE_NAME, DEF_COMPRESSION FROM DBA_PART_TABLES WHERE OWNER = :O ORDER BY 1"_qs,
        u"SELECT TABLE_NAME, PARTITIONED, COMPRESSION, LOGGING FROM DBA_TABLES WHERE OWNER = :O AND DROPPED = "
        "'NO' ORDER BY 1"_qs,
    };
    return q;
}

// Each table's rows in a form that shows every difference: zones as their
// region or offset, fractions to the nanosecond, LOBs by length and by
// what they hold.
const QStringList &dataQueries()
{
    static const QStringList q = {
        u"SELECT * FROM %1.DEPARTMENTS ORDER BY 1"_qs,
        u"SELECT EMPLOYEE_ID, LAST_NAME, EMAIL, SALARY, MANAGER_ID, DEPARTMENT_ID, TO_CHAR(HIRED, 'SYYYY-MM-DD "
        "HH24:MI:SS') FROM %1.EMPLOYEES ORDER BY 1"_qs,
        u"SELECT PROD_ID, PROD_NAME, DBMS_LOB.GETLENGTH(PROD_DESC), DBMS_LOB.SUBSTR(PROD_DESC, 20, 1000000), "
        "DBMS_LOB.GETLENGTH(PROD_IMAGE), RAWTOHEX(DBMS_LOB.SUBSTR(PROD_IMAGE, 8, 1500000)) FROM %1.PRODUCTS ORDER "
        "BY 1"_qs,
        u"SELECT PROD_ID, TO_CHAR(TIME_ID, 'YYYY-MM-DD'), CHANNEL_ID, AMOUNT_SOLD FROM %1.SALES ORDER BY 2"_qs,
        u"SELECT * FROM %1.DOCS ORDER BY 1"_qs,
        u"SELECT EVENT_ID, TO_CHAR(AT_ZONE, 'YYYY-MM-DD HH24:MI:SS.FF9 TZR TZH:TZM'), TO_CHAR(SYS_EXTRACT_UTC(CAST("
        "AT_LOCAL AS TIMESTAMP WITH TIME ZONE)), 'YYYY-MM-DD HH24:MI:SS.FF9'), TO_CHAR(PLAIN, 'YYYY-MM-DD "
        "HH24:MI:SS.FF9'), TO_CHAR(SPAN), TO_CHAR(YEARS), TO_CHAR(RATIO), TO_CHAR(SHARE), TO_CHAR(DAY, "
        "'SYYYY-MM-DD HH24:MI:SS') FROM %1.EVENTS ORDER BY 1"_qs,
        u"SELECT * FROM %1.\"MixedCase\" ORDER BY 1"_qs,
        u"SELECT * FROM %1.受注 ORDER BY 1"_qs,
    };
    return q;
}

} // namespace

class TestFrmTableRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void theScriptOfASampleSchemaMakesItAgainExactly();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestFrmTableRoundTrip::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableRoundtripAlias, "11.1.0.7");
    for (const char *s : {"CREATE USER SAMPLE IDENTIFIED BY p", "GRANT CONNECT, RESOURCE TO SAMPLE",
                          "CREATE USER COPYS IDENTIFIED BY p", "GRANT CONNECT, RESOURCE TO COPYS"})
        Exec(sim, FrmtableRoundtripAlias, "SYS", s);
    for (const QString &s : schema())
        Exec(sim, FrmtableRoundtripAlias, "SAMPLE", QString(s).replace(u'"', u"\\\""_qs).toStdString());
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableRoundTrip::theScriptOfASampleSchemaMakesItAgainExactly()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmtableRoundtripAlias));
    TfrmObject *sample = TfrmObject::Create(main.get(), 0, u"p"_qs, u"sample"_qs, QString::fromLatin1(FrmtableRoundtripAlias));
    TfrmObject *copy = TfrmObject::Create(main.get(), 0, u"p"_qs, u"copys"_qs, QString::fromLatin1(FrmtableRoundtripAlias));
    // LOBs of megabytes: a text of Japanese and a picture.
    sample->ExecSQL(u"DECLARE D CLOB; I BLOB; BEGIN SELECT PROD_DESC, PROD_IMAGE INTO D, I FROM PRODUCTS WHERE "
                    "PROD_ID = 13 FOR UPDATE; FOR K IN 1 .. 120 LOOP DBMS_LOB.WRITEAPPEND(D, 10000, RPAD(CASE MOD(K, 2) "
                    "WHEN 0 THEN '画面の説明です。' ELSE 'もう一つ' END, 10000, 'あいうえおabc')); DBMS_LOB.WRITEAPPEND(I, 16000, "
                    "UTL_RAW.COPIES(HEXTORAW(CASE MOD(K, 3) WHEN 0 THEN '10FF00A5' ELSE '20EE11B6' END), 4000)); "
                    "END LOOP; END;"_qs);
    sample->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT DBMS_LOB.GETLENGTH(PROD_DESC), DBMS_LOB.GETLENGTH(PROD_IMAGE) FROM "
                         "SAMPLE.PRODUCTS ORDER BY PROD_ID"_qs),
             (QStringList{u"1200000|1920000"_qs, u"|"_qs}));

    // The script output of every table of the schema, into one script,
    // with the rows and the indexes.
    QTemporaryDir dir;
    const QString file = dir.path() + u"/sample.sql"_qs;
    TScriptOption &so = Settings().ScriptOption;
    so.OneScript = true;
    so.Insert = true;
    so.Index = true;
    so.SameName = true;
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{{file, QString()}};
    });
    QTreeWidgetItem *node = Node(sample->lstTree, {u"SAMPLE"_qs});
    QVERIFY(node);
    sample->lstTree->setCurrentItem(node);
    sample->RefreshList(false);
    const QStringList tables =
        rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SAMPLE' ORDER BY 1"_qs);
    QCOMPARE(tables.size(), 8);
    sample->lstObject->clearSelection();
    for (const QString &t : tables) {
        QTreeWidgetItem *item = Item(sample->lstObject, t);
        QVERIFY2(item, qPrintable(t + u": "_qs + Captions(sample->lstObject).join(u','))) ;
        item->setSelected(true);
    }
    {
        actiontest::Answers answers;
        sample->actScriptExecute();
        QCOMPARE(answers.texts(), QStringList{u"スクリプトが出力されました。"_qs});
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // No value was left out, no key written twice.
    QVERIFY2(!text.contains(u"値を出力できない"_qs), qPrintable(text.left(4000)));
    QVERIFY2(!text.contains(u"SAMPLE."_qs), "the script names the schema it came from");

    // Run into the empty schema, in the order written.
    const QStringList failed = tabletest::runScript(copy, text);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"\n\n"_qs)));
    for (const QString &q : dictionaryQueries())
        QCOMPARE(rowsOf(dba, q, {u"COPYS"_qs}), rowsOf(dba, q, {u"SAMPLE"_qs}));
    for (const QString &q : dataQueries())
        QCOMPARE(rowsOf(dba, q.arg(u"COPYS"_qs)), rowsOf(dba, q.arg(u"SAMPLE"_qs)));
    // The LOBs whole.
    QCOMPARE(rowsOf(dba, u"SELECT DBMS_LOB.COMPARE(A.PROD_DESC, B.PROD_DESC), DBMS_LOB.COMPARE(A.PROD_IMAGE, "
                         "B.PROD_IMAGE) FROM SAMPLE.PRODUCTS A, COPYS.PRODUCTS B WHERE A.PROD_ID = B.PROD_ID AND A.PROD_ID = 13"_qs),
             QStringList{u"0|0"_qs});
    // The keys hold in the copy as in the original: the cycle, the
    // deferred key at commit, the key not validated over its old rows.
    QVERIFY_THROWS_EXCEPTION(std::exception, copy->ExecSQL(u"DELETE FROM EMPLOYEES WHERE EMPLOYEE_ID = 100"_qs));
    copy->ExecSQL(u"ROLLBACK"_qs);
    copy->ExecSQL(u"INSERT INTO EMPLOYEES (EMPLOYEE_ID, LAST_NAME, EMAIL, DEPARTMENT_ID) VALUES (7, 'X', 'X', 99)"_qs);
    QVERIFY_THROWS_EXCEPTION(std::exception, copy->ExecSQL(u"COMMIT"_qs));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             copy->ExecSQL(u"INSERT INTO SALES VALUES (998, SYSDATE, 'S', 1)"_qs));
    TvnWindowFactories::SetScriptOptionDialog({});
}

QTEST_MAIN(TestFrmTableRoundTrip)
#include "tst_frmtable_roundtrip.moc"
