// Drop of the kinds beyond tables, views and stored code, against the
// simulator: packages with their bodies, types with dependants, clusters
// with their tables, public synonyms and links, materialized views and
// their logs, libraries, partitions, and lower-case and Japanese names.
#include "actionfixture.h"

class TestObjectDrops : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void dropOtherKinds_data();
    void dropOtherKinds();
    void partitionsOfDottedNamesActOnTheirOwnObjects();
    void goneCodeForAnObjectStillThereIsAnError_data();
    void goneCodeForAnObjectStillThereIsAnError();
};

void TestObjectDrops::dropOtherKinds_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("check");
    // The package takes its body along.
    QTest::newRow("package")
        << QStringList{u"CREATE PACKAGE PK AS PROCEDURE R; END;"_qs,
                       u"CREATE PACKAGE BODY PK AS PROCEDURE R IS BEGIN NULL; END; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"PACKAGE"_qs} << u"PK"_qs
        << u"SELECT OBJECT_TYPE FROM USER_OBJECTS WHERE OBJECT_NAME = 'PK'"_qs;
    QTest::newRow("type body")
        << QStringList{u"CREATE TYPE TY AS OBJECT (N NUMBER, MEMBER FUNCTION F RETURN NUMBER)"_qs,
                       u"CREATE TYPE BODY TY AS MEMBER FUNCTION F RETURN NUMBER IS BEGIN RETURN N; "
                       "END; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"TYPE BODY"_qs} << u"TY"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'TYPE BODY'"_qs;
    // Another type is made of this one: only FORCE drops it.
    QTest::newRow("type with FORCE")
        << QStringList{u"CREATE TYPE TY AS OBJECT (N NUMBER)"_qs,
                       u"CREATE TYPE TY_LIST AS TABLE OF TY"_qs, u"!FORCE オプション"_qs}
        << QStringList{u"SCOTT"_qs, u"TYPE"_qs} << u"TY"_qs
        << u"SELECT TYPE_NAME FROM USER_TYPES WHERE TYPE_NAME = 'TY'"_qs;
    // A cluster with a table in it goes only with its tables.
    QTest::newRow("cluster with its tables")
        << QStringList{u"CREATE CLUSTER CL (ID NUMBER)"_qs, u"CREATE INDEX CL_IX ON CLUSTER CL"_qs,
                       u"CREATE TABLE CT (ID NUMBER, N NUMBER) CLUSTER CL (ID)"_qs,
                       u"!INCLUDING TABLES オプション"_qs}
        << QStringList{u"SCOTT"_qs, u"CLUSTER"_qs} << u"CL"_qs
        << u"SELECT CLUSTER_NAME FROM USER_CLUSTERS UNION ALL SELECT TABLE_NAME FROM USER_TABLES "
           "WHERE TABLE_NAME = 'CT' AND DROPPED = 'NO'"_qs;
    QTest::newRow("public synonym")
        << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs, u"CREATE PUBLIC SYNONYM \"ps 1\" FOR T1"_qs}
        << QStringList{u"PUBLIC"_qs, u"SYNONYM"_qs} << u"ps 1"_qs
        << u"SELECT SYNONYM_NAME FROM ALL_SYNONYMS WHERE OWNER = 'PUBLIC' AND SYNONYM_NAME = "
           "'ps 1'"_qs;
    QTest::newRow("materialized view")
        << QStringList{u"SYS:GRANT CREATE MATERIALIZED VIEW TO scott"_qs,
                       u"CREATE TABLE MT (ID NUMBER PRIMARY KEY)"_qs,
                       u"CREATE MATERIALIZED VIEW MV1 AS SELECT * FROM MT"_qs}
        << QStringList{u"SCOTT"_qs, u"MATERIALIZED VIEW"_qs} << u"MV1"_qs
        << u"SELECT MVIEW_NAME FROM USER_MVIEWS"_qs;
    QTest::newRow("materialized view log")
        << QStringList{u"CREATE TABLE MT (ID NUMBER PRIMARY KEY)"_qs,
                       u"CREATE MATERIALIZED VIEW LOG ON MT"_qs}
        << QStringList{u"SCOTT"_qs, u"MATERIALIZED VIEW LOG"_qs} << u"MT"_qs
        << u"SELECT MASTER FROM USER_MVIEW_LOGS"_qs;
    QTest::newRow("library")
        << QStringList{u"SYS:GRANT CREATE LIBRARY TO scott"_qs,
                       u"CREATE LIBRARY LIB1 AS '/tmp/lib1.so'"_qs}
        << QStringList{u"SCOTT"_qs, u"LIBRARY"_qs} << u"LIB1"_qs
        << u"SELECT LIBRARY_NAME FROM USER_LIBRARIES"_qs;
    QTest::newRow("lower-case procedure")
        << QStringList{u"CREATE PROCEDURE \"proc a\" AS BEGIN NULL; END;"_qs,
                       u"CREATE PROCEDURE PROC AS BEGIN NULL; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"PROCEDURE"_qs} << u"proc a"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME LIKE 'proc%'"_qs;
    QTest::newRow("japanese sequence")
        << QStringList{u"CREATE SEQUENCE \"連番\""_qs}
        << QStringList{u"SCOTT"_qs, u"SEQUENCE"_qs} << u"連番"_qs
        << u"SELECT SEQUENCE_NAME FROM USER_SEQUENCES"_qs;
    QTest::newRow("japanese view")
        << QStringList{u"CREATE VIEW \"社員ビュー\" AS SELECT 1 X FROM DUAL"_qs}
        << QStringList{u"SCOTT"_qs, u"VIEW"_qs} << u"社員ビュー"_qs
        << u"SELECT VIEW_NAME FROM USER_VIEWS"_qs;
    QTest::newRow("public database link")
        << QStringList{u"SYS:GRANT CREATE PUBLIC DATABASE LINK, DROP PUBLIC DATABASE LINK TO scott"_qs,
                       u"CREATE PUBLIC DATABASE LINK PL1 CONNECT TO hr IDENTIFIED BY hr USING 'x'"_qs}
        << QStringList{u"PUBLIC"_qs, u"DATABASE LINK"_qs} << u"PL1"_qs
        << u"SELECT DB_LINK FROM ALL_DB_LINKS WHERE OWNER = 'PUBLIC'"_qs;
    // Partitions are listed as table "." partition among a user's objects.
    const QString partitioned = u"CREATE TABLE PT (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION "
                                "\"p1\" VALUES LESS THAN (10), PARTITION P2 VALUES LESS THAN "
                                "(MAXVALUE))"_qs;
    QTest::newRow("table partition")
        << QStringList{partitioned} << QStringList{u"SCOTT"_qs} << u"PT.p1"_qs
        << u"SELECT PARTITION_NAME FROM USER_TAB_PARTITIONS WHERE PARTITION_NAME = 'p1'"_qs;
    QTest::newRow("index partition")
        << QStringList{partitioned,
                       u"CREATE INDEX PG_IX ON PT (ID) GLOBAL PARTITION BY RANGE (ID) (PARTITION G1 "
                       "VALUES LESS THAN (5), PARTITION GMAX VALUES LESS THAN (MAXVALUE))"_qs}
        << QStringList{u"SCOTT"_qs} << u"PG_IX.G1"_qs
        << u"SELECT PARTITION_NAME FROM USER_IND_PARTITIONS WHERE PARTITION_NAME = 'G1'"_qs;
}

void TestObjectDrops::dropOtherKinds()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, path);
    QFETCH(QString, caption);
    QFETCH(QString, check);
    dropOne(setup, path, caption, check);
}

void TestObjectDrops::partitionsOfDottedNamesActOnTheirOwnObjects()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmObject *reader = logon(u"scott"_qs, u"tiger"_qs, db);
    // Two tables whose partitions both show as "a.b.P1".
    w->ExecSQL(u"CREATE TABLE \"a.b\" (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION P1 VALUES "
               "LESS THAN (10), PARTITION P2 VALUES LESS THAN (MAXVALUE))"_qs);
    w->ExecSQL(u"CREATE TABLE \"a\" (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION \"b.P1\" "
               "VALUES LESS THAN (10), PARTITION P2 VALUES LESS THAN (MAXVALUE))"_qs);
    for (int id : {1, 20, 30})
        w->ExecSQL(u"INSERT INTO \"a.b\" VALUES ("_qs + QString::number(id) + u')');
    w->ExecSQL(u"COMMIT"_qs);
    const QString partitions =
        u"SELECT TABLE_NAME || '/' || PARTITION_NAME FROM USER_TAB_PARTITIONS ORDER BY 1"_qs;
    select(w, {u"SCOTT"_qs});

    // The dependency action opens the partition's own table.
    pick(w, {u"a.b.P2"_qs});
    factory->Opened.clear();
    w->findChild<QAction *>(u"actCross"_qs)->trigger();
    QCOMPARE(factory->Opened.size(), 1);
    QCOMPARE(factory->Opened[0].Args.Name, u"a.b"_qs);
    QCOMPARE(factory->Opened[0].Args.Page, 3);

    // Statistics of the partition of "a.b".
    pick(w, {u"a.b.P2"_qs});
    Control(sim, "journal.clear alias=" + db);
    {
        TfrmAnalyze dialog(w);
        Answers answers;
        dialog.btnOkClick();
        QCOMPARE(answers.texts(), QStringList{u"統計情報の収集が完了しました。"_qs});
    }
    QStringList analyses;
    for (const QString &sql : Statements(sim, db))
        if (sql.startsWith(u"ANALYZE"_qs))
            analyses << sql;
    QCOMPARE(analyses,
             QStringList{u"ANALYZE TABLE SCOTT.\"a.b\" PARTITION (P2) COMPUTE STATISTICS "_qs});
    QCOMPARE(rows(reader, u"SELECT NUM_ROWS FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = 'a.b' AND "
                          "PARTITION_NAME = 'P2'"_qs),
             QStringList{u"2"_qs});

    // Both "a.b.P1" items dropped: each its own partition, nothing else.
    w->lstObject->clearSelection();
    int same = 0;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        if (w->lstObject->topLevelItem(i)->text(0) == u"a.b.P1"_qs) {
            w->lstObject->topLevelItem(i)->setSelected(true);
            ++same;
        }
    QCOMPARE(same, 2);
    Answers answers;
    w->findChild<QAction *>(u"actDelete"_qs)->trigger();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QCOMPARE(rows(reader, partitions), (QStringList{u"a.b/P2"_qs, u"a/P2"_qs}));
    QVERIFY(!Item(w->lstObject, u"a.b.P1"_qs));
    QVERIFY(Item(w->lstObject, u"a.b.P2"_qs));
    QVERIFY(Item(w->lstObject, u"a.P2"_qs));
}

void TestObjectDrops::goneCodeForAnObjectStillThereIsAnError_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("check");
    QTest::newRow("sequence") << u"CREATE SEQUENCE SQ1"_qs << u"SQ1"_qs << 2289
                              << u"SELECT SEQUENCE_NAME FROM USER_SEQUENCES"_qs;
    QTest::newRow("table partition")
        << u"CREATE TABLE PT (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION P1 VALUES LESS THAN "
           "(10), PARTITION P2 VALUES LESS THAN (MAXVALUE))"_qs
        << u"PT.P1"_qs << 942
        << u"SELECT PARTITION_NAME FROM USER_TAB_PARTITIONS WHERE PARTITION_NAME = 'P1'"_qs;
}

void TestObjectDrops::goneCodeForAnObjectStillThereIsAnError()
{
    QFETCH(QString, create);
    QFETCH(QString, caption);
    QFETCH(int, code);
    QFETCH(QString, check);
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmObject *reader = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(create);
    const QStringList before = rows(reader, check);
    QCOMPARE(before.size(), 1);
    select(w, {u"SCOTT"_qs});
    pick(w, {caption});
    // The server answers the drop with a code that may mean "gone already",
    // while the object is still there.
    Control(sim, "fault.add call=execute match=DROP code=" + std::to_string(code) + " count=1");
    Answers answers;
    w->findChild<QAction *>(u"actDelete"_qs)->trigger();
    Control(sim, "fault.clear");
    QVERIFY(!answers.texts().contains(u"オブジェクトが削除されました。"_qs));
    QVERIFY2(answers.texts().last().contains(QString::asprintf("ORA-%05d", code)),
             qPrintable(answers.texts().join(u'|')));
    QVERIFY(Item(w->lstObject, caption));
    QCOMPARE(rows(reader, check), before);
}

QTEST_MAIN(TestObjectDrops)
#include "tst_objectdrops.moc"
