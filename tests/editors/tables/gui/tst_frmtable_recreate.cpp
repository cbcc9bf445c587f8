// Changes the table editor can only make by dropping and creating the table
// again, against the simulator: a moved column re-creates a table with rows,
// a LOB, keys, a check, an index, a disabled trigger, another table's
// foreign key, comments and grants, and every one of them is back
// afterwards as a second session reads it; a failure injected at each step
// of the re-creation loses no row and the message names the step.
#include "../../../main/gui/actionfixture.h"
#include "../../../controls/gui/modalscript.h"
#include "tablegui.h"

#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableRecreateAlias = "TB11103";

// What the server holds of the fixture, each line a fact.
const QStringList &stateQueries()
{
    static const QStringList q = {
        u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || NULLABLE FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' "
        "AND TABLE_NAME = 'RC' ORDER BY COLUMN_ID"_qs,
        u"SELECT ID, CODE, AMOUNT, NOTE, DBMS_LOB.SUBSTR(BODY, 30, 1) FROM SCOTT.RC ORDER BY ID"_qs,
        u"SELECT TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE, STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' "
        "AND TABLE_NAME IN ('RC', 'RC_CHILD') AND CONSTRAINT_NAME NOT LIKE 'SYS%' ORDER BY 2"_qs,
        u"SELECT INDEX_NAME, UNIQUENESS, STATUS FROM DBA_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = "
        "'RC' ORDER BY 1"_qs,
        u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs,
        u"SELECT COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs,
        u"SELECT COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' AND "
        "COMMENTS IS NOT NULL ORDER BY 1"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
        "ORDER BY 1, 2"_qs,
        u"SELECT GRANTEE, PRIVILEGE, COLUMN_NAME FROM DBA_COL_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
        "ORDER BY 1, 2, 3"_qs,
    };
    return q;
}

} // namespace

class TestFrmTableRecreate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void movedColumnRecreatesEverything();
    void failureAtAStepLosesNoRow_data();
    void failureAtAStepLosesNoRow();
    void withoutBackupTheUserIsAsked();
    void temporaryTableIsRecreatedWithoutQuestion();
    void structureIsKeptWithStorageSourceOff();
    void materializedViewLogComesBackEmpty();
    void plainDefaultsAreQuotedWhenAsked();

private:
    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableRecreateAlias));
    }
    TfrmTable *open(TfrmObject *w, const QString &name)
    {
        return qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, name, 0, false, 0));
    }
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableRecreateAlias, user, text); }
    QStringList state()
    {
        QStringList out;
        for (const QString &q : stateQueries())
            out << rowsOf(dba, q).join(u"; "_qs);
        return out;
    }
    // The backup tables a re-creation left.
    QStringList leftTables()
    {
        return rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME LIKE "
                           "'RC\\_%' ESCAPE '\\' AND TABLE_NAME <> 'RC_CHILD' ORDER BY 1"_qs);
    }
    // Moves AMOUNT above CODE in the editor's grid.
    void moveAmountUp(TfrmTable *e)
    {
        e->grdColumn->SetCurrentCell(0, 3);
        QVERIFY(e->actColUp->isEnabled());
        e->actColUp->trigger();
        QCOMPARE(e->grdColumn->Cells(0, 2), u"AMOUNT"_qs);
    }
    // Runs the compile; a run stopped at an error is closed when `stop`
    // and run to its end otherwise.
    void compile(TfrmTable *e, bool stop) { tabletest::compileAndClose(e, stop); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmTableRecreate::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableRecreateAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableRecreateAlias);
    for (const char *s : {"CREATE USER U1 IDENTIFIED BY p", "CREATE USER U2 IDENTIFIED BY p", "CREATE ROLE R1"})
        sql("SYS", s);
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableRecreate::init()
{
    tabletest::quietDdlOptions();
    Control(sim, "fault.clear");
    dba = logon(u"systemx"_qs, u"manager"_qs);
    for (const char *s : {
             "CREATE TABLE RC (ID NUMBER(6) CONSTRAINT RC_PK PRIMARY KEY, CODE VARCHAR2(10) CONSTRAINT RC_UK "
             "UNIQUE, AMOUNT NUMBER(7,2) NOT NULL CONSTRAINT RC_CK CHECK (AMOUNT >= 0), NOTE VARCHAR2(20) DEFAULT "
             "'none', BODY CLOB)",
             "COMMENT ON TABLE RC IS '再作成'",
             "COMMENT ON COLUMN RC.CODE IS 'コード'",
             "CREATE INDEX RC_NOTE_IX ON RC (NOTE)",
             "CREATE TRIGGER RC_BI BEFORE INSERT ON RC FOR EACH ROW BEGIN :NEW.NOTE := 'trigger'; END;",
             "ALTER TRIGGER RC_BI DISABLE",
             "CREATE TABLE RC_CHILD (ID NUMBER, RC_ID NUMBER CONSTRAINT RC_CHILD_FK REFERENCES RC (ID))",
             "GRANT SELECT ON RC TO U1 WITH GRANT OPTION",
             "GRANT UPDATE ON RC TO U2",
             "GRANT SELECT ON RC TO R1",
             "GRANT UPDATE (AMOUNT, NOTE) ON RC TO U1",
         })
        sql("SCOTT", s);
    for (int i = 1; i <= 12; ++i)
        sql("SCOTT", "INSERT INTO RC VALUES (" + std::to_string(i) + ", 'C" + std::to_string(i) + "', " +
                         std::to_string(i * 10) + ".5, " + (i % 3 ? "'n" + std::to_string(i) + "'" : "NULL") +
                         ", " + (i % 4 ? "RPAD('本文', " + std::to_string(i * 100) + ", 'x')" : "NULL") + ")");
    sql("SCOTT", "INSERT INTO RC_CHILD VALUES (1, 3)");
    sql("SCOTT", "COMMIT");
}

void TestFrmTableRecreate::cleanup()
{
    Control(sim, "fault.clear");
    dba->ExecSQL(u"ROLLBACK"_qs);
    // A failed CREATE leaves no table RC.
    for (const QString &t : leftTables() + rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' "
                                                        "AND TABLE_NAME IN ('RC_CHILD', 'RC')"_qs))
        sql("SCOTT", ("DROP TABLE " + t + " CASCADE CONSTRAINTS PURGE").toStdString());
    closeAllWindows(main.get());
}

void TestFrmTableRecreate::movedColumnRecreatesEverything()
{
    const QStringList before = state();
    QVERIFY2(before[1].count(u';') == 11, qPrintable(before[1]));
    QCOMPARE(before[8], u"U1|UPDATE|AMOUNT; U1|UPDATE|NOTE"_qs);
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    QStringList shown;
    whenModal([&](QDialog *d) {
        if (auto *memo = d->findChild<TvnMemo *>())
            shown = memo->text().split(u'\n');
        d->accept();
    });
    RecordedMessages messages;
    compile(e, true);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    // The preview showed the steps in their order.
    const QString text = shown.join(u'\n');
    const qsizetype copy = text.indexOf(u"  AS SELECT * FROM SCOTT.RC"_qs),
                    guard = text.indexOf(u"DROP TABLE SCOTT.RC CASCADE CONSTRAINTS"_qs),
                    create = text.indexOf(u"CREATE TABLE SCOTT.RC\n("_qs),
                    insert = text.indexOf(u"INSERT INTO SCOTT.RC\n  (ID, CODE, AMOUNT, NOTE, BODY)"_qs),
                    index = text.indexOf(u"RC_NOTE_IX"_qs), trigger = text.indexOf(u"RC_BI"_qs),
                    key = text.indexOf(u"RC_CHILD_FK"_qs), grant = text.indexOf(u"GRANT SELECT ON SCOTT.RC TO U1"_qs);
    QVERIFY2(copy > 0 && copy < guard && guard < create && create < insert && insert < index && index < trigger &&
                 trigger < key && key < grant,
             qPrintable(text));

    QStringList after = state();
    QCOMPARE(after[0], u"ID NUMBER N; AMOUNT NUMBER N; CODE VARCHAR2 Y; NOTE VARCHAR2 Y; BODY CLOB Y"_qs);
    for (int i = 1; i < before.size(); ++i)
        QCOMPARE(after[i], before[i]);
    QCOMPARE(leftTables(), QStringList());
    // The editor shows the new order and nothing to compile.
    QCOMPARE(e->grdColumn->Cells(0, 2), u"AMOUNT"_qs);
    QVERIFY(!e->Changed());
    // The keys hold again: the child's key, the unique key.
    QVERIFY_THROWS_EXCEPTION(std::exception, dba->ExecSQL(u"DELETE FROM SCOTT.RC WHERE ID = 3"_qs));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             dba->ExecSQL(u"INSERT INTO SCOTT.RC (ID, CODE, AMOUNT) VALUES (99, 'C1', 1)"_qs));
}

void TestFrmTableRecreate::failureAtAStepLosesNoRow_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("step");
    // Whether the table is as it was, and whether it holds every row.
    QTest::addColumn<bool>("tableKept");
    QTest::addColumn<bool>("rowsInTable");
    for (bool stop : {true, false}) {
        const QByteArray mode = stop ? " (stop)" : " (run on)";
        QTest::newRow("backup copy" + mode) << u"AS SELECT * FROM"_qs << stop << 1 << true << true;
        QTest::newRow("drop" + mode) << u"DROP TABLE SCOTT.RC CASCADE"_qs << stop << 2 << true << true;
        QTest::newRow("create" + mode) << u"DEFAULT 'none'"_qs << stop << 3 << false << false;
        QTest::newRow("row copy" + mode) << u"INSERT INTO SCOTT.RC"_qs << stop << 4 << false << false;
        QTest::newRow("dependents" + mode) << u"RC_NOTE_IX"_qs << stop << 5 << false << true;
    }
}

void TestFrmTableRecreate::failureAtAStepLosesNoRow()
{
    QFETCH(QString, match);
    QFETCH(bool, stop);
    QFETCH(int, step);
    QFETCH(bool, tableKept);
    QFETCH(bool, rowsInTable);
    const QStringList before = state();
    const QString rowsQuery = u"SELECT ID, CODE, AMOUNT, NOTE, DBMS_LOB.SUBSTR(BODY, 30, 1) FROM SCOTT.%1 ORDER BY ID"_qs;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    Control(sim, "fault.add call=execute match=\"" + match.toStdString() + "\" code=1653 count=1");
    RecordedMessages messages;
    compile(e, stop);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"手順"_qs + QString::number(step)), qPrintable(messages.texts[0]));
    // The edits stay for another try.
    QVERIFY(e->Changed());
    if (tableKept) {
        QCOMPARE(state(), before);
    }
    const QStringList left = leftTables();
    QVERIFY2(left.size() == (step == 1 ? 0 : 1), qPrintable(left.join(u',')));
    const QString copy = left.value(0);
    if (step > 1) {
        // The copy holds every row, and the message says where it is.
        QCOMPARE(rowsOf(dba, rowsQuery.arg(copy)).join(u"; "_qs), before[1]);
        QVERIFY2(messages.texts[0].contains(copy), qPrintable(messages.texts[0]));
    }
    if (rowsInTable)
        QCOMPARE(rowsOf(dba, rowsQuery.arg(u"RC"_qs)).join(u"; "_qs), before[1]);
    if (step == 3 || step == 4)
        QVERIFY2(messages.texts[0].contains(u"INSERT INTO SCOTT.RC\n  (ID, CODE, AMOUNT, NOTE, BODY)\n  SELECT"_qs),
                 qPrintable(messages.texts[0]));
}

void TestFrmTableRecreate::withoutBackupTheUserIsAsked()
{
    Settings().Option.BackupData = false;
    // The child's key could not be made again over an empty table.
    sql("SCOTT", "DELETE FROM RC_CHILD");
    sql("SCOTT", "COMMIT");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    const QString warning = u"テーブルを再作成する為、既存のデータは全て失われます。\r\n"
                            "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n"
                            "処理を続行しますか？"_qs;
    {
        RecordedMessages no;
        no.button = IDNO;
        compile(e, true);
        QCOMPARE(no.texts, QStringList{warning});
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"12"_qs});
    }
    RecordedMessages yes;
    yes.button = IDYES;
    compile(e, true);
    QVERIFY2(yes.texts.size() == 1, qPrintable(yes.texts.join(u"\n--\n"_qs)));
    QCOMPARE(yes.texts, QStringList{warning});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"0"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_NAME = 'RC'"_qs),
             QStringList{u"RC_BI|DISABLED"_qs});
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::temporaryTableIsRecreatedWithoutQuestion()
{
    sql("SCOTT", "CREATE GLOBAL TEMPORARY TABLE RC_GTT (A NUMBER, B VARCHAR2(5)) ON COMMIT PRESERVE ROWS");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC_GTT"_qs);
    QVERIFY(e);
    e->grdColumn->SetCurrentCell(0, 2);
    e->actColUp->trigger();
    RecordedMessages messages;
    compile(e, true);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE TABLE_NAME = 'RC_GTT' ORDER BY COLUMN_ID"_qs),
             (QStringList{"B", "A"}));
    QCOMPARE(rowsOf(dba, u"SELECT TEMPORARY, DURATION FROM DBA_TABLES WHERE TABLE_NAME = 'RC_GTT'"_qs),
             QStringList{u"Y|SYS$SESSION"_qs});
    sql("SCOTT", "DROP TABLE RC_GTT PURGE");
}

void TestFrmTableRecreate::structureIsKeptWithStorageSourceOff()
{
    // Without the physical attributes the organization and the partitions
    // still come back.
    Settings().Option.ShowStorageSource = false;
    sql("SCOTT", "CREATE TABLE RC_PART (ID NUMBER, SOLD DATE, REGION VARCHAR2(10)) PARTITION BY RANGE "
                 "(SOLD) SUBPARTITION BY LIST (REGION) (PARTITION P1 VALUES LESS THAN (TO_DATE('2024-01-01', "
                 "'YYYY-MM-DD')) (SUBPARTITION P1_EAST VALUES ('EAST'), SUBPARTITION P1_REST VALUES (DEFAULT)), "
                 "PARTITION PMAX VALUES LESS THAN (MAXVALUE) (SUBPARTITION PMAX_ALL VALUES (DEFAULT)))");
    sql("SCOTT", "CREATE TABLE RC_IOT (K VARCHAR2(5) CONSTRAINT RC_IOT_PK PRIMARY KEY, A NUMBER, B NUMBER) "
                 "ORGANIZATION INDEX");
    sql("SCOTT", "CREATE TABLE RC_PROP (ID NUMBER, A NUMBER, B VARCHAR2(5)) COMPRESS ENABLE ROW MOVEMENT");
    for (const char *s : {"INSERT INTO RC_PART VALUES (1, TO_DATE('2023-02-03', 'YYYY-MM-DD'), 'EAST')",
                          "INSERT INTO RC_PART VALUES (2, TO_DATE('2023-02-03', 'YYYY-MM-DD'), 'WEST')",
                          "INSERT INTO RC_PART VALUES (3, TO_DATE('2025-02-03', 'YYYY-MM-DD'), NULL)",
                          "INSERT INTO RC_IOT VALUES ('x', 1, 2)", "INSERT INTO RC_IOT VALUES ('a', 3, 4)",
                          "INSERT INTO RC_PROP VALUES (1, 2, 'p')", "COMMIT"})
        sql("SCOTT", s);
    const QString structure = u"SELECT PARTITION_NAME, SUBPARTITION_NAME, HIGH_VALUE FROM DBA_TAB_SUBPARTITIONS "
                              "WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = :T ORDER BY 1, 2"_qs;
    TfrmObject *w = logon();
    for (const QString &t : {u"RC_PART"_qs, u"RC_IOT"_qs, u"RC_PROP"_qs}) {
        const QStringList before = rowsOf(dba, structure, {t});
        const QStringList rows = rowsOf(dba, u"SELECT * FROM SCOTT."_qs + t + u" ORDER BY 1"_qs);
        TfrmTable *e = open(w, t);
        QVERIFY(e);
        e->grdColumn->SetCurrentCell(0, 3);
        e->actColUp->trigger();
        RecordedMessages messages;
        compile(e, true);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
        QCOMPARE(rowsOf(dba, structure, {t}), before);
        QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :T "
                             "ORDER BY COLUMN_ID"_qs,
                        {t})
                     .value(1),
                 t == u"RC_PART"_qs ? u"REGION"_qs : u"B"_qs);
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT."_qs + t).value(0), QString::number(rows.size()));
        e->actExit->trigger();
    }
    QCOMPARE(rowsOf(dba, u"SELECT IOT_TYPE, PARTITIONED FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME IN ('RC_PART', 'RC_IOT') ORDER BY TABLE_NAME"_qs),
             (QStringList{u"IOT|NO"_qs, u"|YES"_qs}));
    // Row movement and compression are what the table does, not storage.
    QCOMPARE(rowsOf(dba, u"SELECT COMPRESSION, ROW_MOVEMENT FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME = 'RC_PROP'"_qs),
             QStringList{u"ENABLED|ENABLED"_qs});
    sql("SCOTT", "DROP TABLE RC_PART PURGE");
    sql("SCOTT", "DROP TABLE RC_IOT PURGE");
    sql("SCOTT", "DROP TABLE RC_PROP PURGE");
}

void TestFrmTableRecreate::materializedViewLogComesBackEmpty()
{
    // DROP TABLE takes the log along: it must come back as it was, without
    // the copied rows in it (they are no change a view has to see).
    sql("SCOTT", "CREATE MATERIALIZED VIEW LOG ON RC WITH PRIMARY KEY, ROWID, SEQUENCE (NOTE, CODE) INCLUDING "
                 "NEW VALUES");
    sql("SCOTT", "UPDATE RC SET NOTE = 'logged' WHERE ID = 1");
    sql("SCOTT", "COMMIT");
    const QString shape = u"SELECT LOG_TABLE, ROWIDS, PRIMARY_KEY, SEQUENCE, INCLUDE_NEW_VALUES FROM "
                          "DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'RC'"_qs;
    const QString columns = u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                            "'MLOG$_RC' ORDER BY COLUMN_NAME"_qs;
    const QStringList before = rowsOf(dba, shape), beforeColumns = rowsOf(dba, columns);
    QCOMPARE(before.size(), 1);
    QVERIFY(beforeColumns.contains(u"NOTE"_qs) && beforeColumns.contains(u"CODE"_qs));
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e, true);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"12"_qs});
    QCOMPARE(rowsOf(dba, shape), before);
    QCOMPARE(rowsOf(dba, columns), beforeColumns);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_RC"_qs), QStringList{u"0"_qs});
    // And it logs again.
    sql("SCOTT", "UPDATE RC SET NOTE = 'again' WHERE ID = 2");
    sql("SCOTT", "COMMIT");
    QVERIFY(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_RC"_qs).value(0).toInt() > 0);
}

void TestFrmTableRecreate::plainDefaultsAreQuotedWhenAsked()
{
    const QString defaults = u"SELECT COLUMN_NAME, DATA_DEFAULT FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND "
                             "TABLE_NAME = 'RC' AND COLUMN_NAME IN ('CODE', 'AMOUNT', 'NOTE') ORDER BY 1"_qs;
    TfrmObject *w = logon();
    for (bool quote : {false, true}) {
        Settings().Option.DefaultAutoQuote = quote;
        TfrmTable *e = open(w, u"RC"_qs);
        QVERIFY(e);
        e->grdColumn->SetCurrentCell(4, 2);
        e->grdColumn->SetEditText(4, 2, quote ? u"abc"_qs : u"'x'"_qs);
        e->grdColumn->SetCurrentCell(4, 3);
        e->grdColumn->SetEditText(4, 3, u"1.5"_qs);
        e->grdColumn->SetCurrentCell(4, 4);
        e->grdColumn->SetEditText(4, 4, u"'kept'"_qs);
        RecordedMessages messages;
        compile(e, true);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(rowsOf(dba, defaults), (QStringList{u"AMOUNT|1.5"_qs, quote ? u"CODE|'abc'"_qs : u"CODE|'x'"_qs,
                                                     u"NOTE|'kept'"_qs}));
        e->actExit->trigger();
    }
}

QTEST_MAIN(TestFrmTableRecreate)
#include "tst_frmtable_recreate.moc"
