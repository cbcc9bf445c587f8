// The connection window's copy and paste (with indexes and data, within one
// window, from another and across two databases), the statistics and search
// dialogs and script output, against the simulator; and a picture of the
// statistics dialog.
#include "actionfixture.h"

#include "access/dbfields.h"
#include "controls/vndbgrid.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

class TestObjectPaste : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void copyStopsAtJavaClass();
    void pasteTableWithIndexesAndData();
    void pasteKeepsWhatTheDefinitionSays();
    void pasteCancelAtAnIndexName();
    void pasteFromAnotherWindow();
    void editKeysAndToolBarCopyAndPasteObjects();
    void keysCopyAndPasteRightAfterASelection();
    void pasteDataAcrossDatabasesRefused();
    void analyzeForms();
    void analyzeRefusalsAndErrors();
    void analyzeEveryOption_data();
    void analyzeEveryOption();
    void grepDialog();
    void searchScopes();
    void scriptOutputFiles();
    void scriptFilesOfOneRunNeverWrittenOver();
    void screenshotAnalyzeDialog();
    void screenshotSearchDialog();
    void handOversAndWorkspace();
};

void TestObjectPaste::copyStopsAtJavaClass()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE VIEW C1 AS SELECT ID FROM A1"_qs);
    select(w, {u"SCOTT"_qs});
    // A Java class as the simulator has none to list: an item of its kind.
    auto *java = new QTreeWidgetItem(QStringList{u"B1"_qs, u"SCOTT"_qs, u"JAVA CLASS"_qs});
    java->setData(0, Qt::UserRole, 49);
    w->lstObject->addTopLevelItem(java);
    w->lstObject->sortItems(0, Qt::AscendingOrder);
    pick(w, {u"A1"_qs, u"B1"_qs, u"C1"_qs});
    Answers answers;
    w->actCopyExecute();
    QCOMPARE(answers.texts(), QStringList{u"JAVA CLASSはコピーできません"_qs});
    QCOMPARE(TfrmObject::CopyList().size(), 1);
    QCOMPARE(TfrmObject::CopyList().first().Name, u"A1"_qs);
    QCOMPARE(TfrmObject::CopyList().first().Source.data(), w);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"A1\r\nB1\r\nC1"_qs);
}

void TestObjectPaste::pasteTableWithIndexesAndData()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE UNIQUE INDEX IX_PT ON PT (NAME)"_qs);
    w->ExecSQL(u"INSERT INTO PT VALUES (1, 'a')"_qs);
    w->ExecSQL(u"INSERT INTO PT VALUES (2, 'b')"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"PT"_qs});
    w->actCopyExecute();
    select(w, {u"HR"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {true, true}}, {u"IX_PT2"_qs, {}}, {u"PK_PT2"_qs, {}}};
    Answers answers;
    w->actPasteExecute();
    QCOMPARE(input.prompts, QStringList({u"新規オブジェクト名"_qs, u"新規インデックス名"_qs,
                                         u"新規インデックス名"_qs}));
    QCOMPARE(input.initial, QStringList({u"PT"_qs, u"IX_PT"_qs, u"PK_PT"_qs}));
    // The script was asked for with the copy's owner and name and the
    // indexes; the options came back afterwards.
    QCOMPARE(factory->Scripted.size(), 1);
    QCOMPARE(factory->Scripted[0].Args.TargetOwner, u"HR"_qs);
    QCOMPARE(factory->Scripted[0].Args.TargetName, u"PT2"_qs);
    QVERIFY(factory->Scripted[0].Args.IncludeIndexes);
    QVERIFY(!Settings().ScriptOption.Index);
    QCOMPARE(Settings().ScriptOption.Schema, 2);
    QCOMPARE(rows(w, u"SELECT ID, NAME FROM HR.PT2 ORDER BY 1"_qs), QStringList({u"1|a"_qs, u"2|b"_qs}));
    QCOMPARE(rows(w, u"SELECT INDEX_NAME, UNIQUENESS FROM ALL_INDEXES WHERE OWNER = 'HR' ORDER BY 1"_qs),
             QStringList({u"IX_PT2|UNIQUE"_qs, u"PK_PT2|UNIQUE"_qs}));
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    const QStringList sent = Statements(sim, db);
    QVERIFY(sent.contains(u"INSERT INTO HR.PT2 SELECT * FROM SCOTT.PT"_qs));
    // The window reloads its list once the paste is over: the copy is listed.
    QTRY_VERIFY(Item(w->lstObject, u"PT2"_qs));

    // Without indexes and data: only the table, empty.
    select(w, {u"HR"_qs, u"TABLE"_qs});
    input.queue = {{u"PT3"_qs, {false, false}}};
    w->actPasteExecute();
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM HR.PT3"_qs), QStringList{u"0"_qs});
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM ALL_INDEXES WHERE TABLE_NAME = 'PT3'"_qs),
             QStringList{u"1"_qs});
}

void TestObjectPaste::pasteKeepsWhatTheDefinitionSays()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20), GRP NUMBER)"_qs);
    w->ExecSQL(u"CREATE UNIQUE INDEX UQ1 ON PT (NAME)"_qs);
    w->ExecSQL(u"CREATE BITMAP INDEX BM1 ON PT (GRP)"_qs);
    w->ExecSQL(u"CREATE GLOBAL TEMPORARY TABLE GTT (ID NUMBER) ON COMMIT PRESERVE ROWS"_qs);
    w->ExecSQL(u"CREATE PUBLIC SYNONYM PSYN FOR SCOTT.PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    TCopyObjectList entries[] = {{u"SCOTT"_qs, u"UQ1"_qs, 46, w}, {u"SCOTT"_qs, u"BM1"_qs, 46, w},
                                 {u"SCOTT"_qs, u"GTT"_qs, 45, w}, {u"PUBLIC"_qs, u"PSYN"_qs, 60, w},
                                 {u"SCOTT"_qs, u"PKG"_qs, 53, w}};
    TfrmObject::CopyList() = QList<TCopyObjectList>(std::begin(entries), std::end(entries));
    select(w, {u"SCOTT"_qs});
    InputAnswers input;
    input.queue = {{u"UQ2"_qs, {}}, {u"BM2"_qs, {}}, {u"GTT2"_qs, {false, false}}, {u"PSYN2"_qs, {}},
                   {u"PKG2"_qs, {}}};
    Answers answers;
    w->actPasteExecute();
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    QCOMPARE(rows(w, u"SELECT INDEX_NAME, UNIQUENESS, INDEX_TYPE FROM USER_INDEXES WHERE INDEX_NAME "
                     "IN ('UQ2', 'BM2') ORDER BY 1"_qs),
             QStringList({u"BM2|NONUNIQUE|BITMAP"_qs, u"UQ2|UNIQUE|NORMAL"_qs}));
    QCOMPARE(rows(w, u"SELECT TEMPORARY FROM USER_TABLES WHERE TABLE_NAME = 'GTT2'"_qs),
             QStringList{u"Y"_qs});
    QCOMPARE(rows(w, u"SELECT OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE SYNONYM_NAME = 'PSYN2'"_qs),
             QStringList{u"PUBLIC|PT"_qs});
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'PKG2'"_qs),
             QStringList{u"VALID"_qs});
    QCOMPARE(rows(w, u"SELECT TEXT FROM USER_SOURCE WHERE NAME = 'PKG2' ORDER BY LINE"_qs).last().trimmed(),
             u"END PKG2;"_qs);
}

void TestObjectPaste::pasteCancelAtAnIndexName()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE INDEX IX_PT ON PT (NAME)"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->actCopyExecute();
    QCOMPARE(TfrmObject::CopyList().size(), 2);
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {true, true}}, {std::nullopt, {}}};
    w->actPasteExecute();
    // Cancel ends the whole paste: nothing ran, the view was not asked for.
    QCOMPARE(input.prompts.size(), 2);
    QVERIFY(factory->Scripted.isEmpty());
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES"_qs), QStringList{u"PT"_qs});
    QCOMPARE(Settings().ScriptOption.Schema, 2);
}

void TestObjectPaste::pasteFromAnotherWindow()
{
    const std::string db = newDatabase();
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs, db);
    scott->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    scott->ExecSQL(u"INSERT INTO PT VALUES (7, 'x')"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs, db);
    // HR has a table of the same name: the copy must not come from it.
    hr->ExecSQL(u"CREATE TABLE PT (OTHER NUMBER)"_qs);
    select(scott, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(scott, {u"PT"_qs});
    scott->actCopyExecute();
    select(hr, {u"HR"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT_COPY"_qs, {false, true}}};
    Answers answers;
    hr->actPasteExecute();
    QCOMPARE(factory->Scripted.size(), 1);
    QCOMPARE(factory->Scripted[0].Connection, scott);
    QCOMPARE(factory->Scripted[0].Args.Owner, u"SCOTT"_qs);
    QCOMPARE(rows(hr, u"SELECT ID, NAME FROM HR.PT_COPY"_qs), QStringList{u"7|x"_qs});
}

void TestObjectPaste::pasteDataAcrossDatabasesRefused()
{
    const std::string one = newDatabase();
    const std::string two = newDatabase();
    TfrmObject *a = logon(u"scott"_qs, u"tiger"_qs, one);
    a->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    a->ExecSQL(u"INSERT INTO PT VALUES (1, 'a')"_qs);
    a->ExecSQL(u"COMMIT"_qs);
    TfrmObject *b = logon(u"scott"_qs, u"tiger"_qs, two);
    // A same-named table in the other database that the copy must not read.
    b->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    b->ExecSQL(u"INSERT INTO PT VALUES (99, 'wrong')"_qs);
    b->ExecSQL(u"COMMIT"_qs);
    select(a, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(a, {u"PT"_qs});
    a->actCopyExecute();
    select(b, {u"SCOTT"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {false, true}}};
    Answers answers;
    b->actPasteExecute();
    QVERIFY(answers.texts().contains(u"別のデータベースのテーブルデータはコピーできません。"_qs));
    QCOMPARE(factory->Scripted[0].Connection, a);
    // The table was made from the first database's definition, without rows.
    QCOMPARE(rows(b, u"SELECT COUNT(*) FROM SCOTT.PT2"_qs), QStringList{u"0"_qs});
    QVERIFY(!Statements(sim, two).join(u'\n').contains(u"INSERT INTO SCOTT.PT2"_qs));
}

void TestObjectPaste::analyzeForms()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE INDEX T1_IX ON T1 (ID)"_qs);
    w->ExecSQL(u"CREATE VIEW V1 AS SELECT ID FROM T1"_qs);
    for (int i = 0; i < 5; ++i)
        w->ExecSQL(u"INSERT INTO T1 VALUES ("_qs + QString::number(i) + u')');
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"T1"_qs, u"T1_IX"_qs, u"V1"_qs});
    TfrmAnalyze dialog(w);
    QVERIFY(dialog.rdoComp->isChecked());
    QVERIFY(!dialog.txtSample->isEnabled());
    QVERIFY(!dialog.chkCascade->isEnabled());
    QCOMPARE(dialog.txtSample->text(), u"1024"_qs);
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"統計情報の収集が完了しました。"_qs});
    QCOMPARE(rows(w, u"SELECT NUM_ROWS FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs),
             QStringList{u"5"_qs});
    QStringList analyses;
    for (const QString &s : Statements(sim, db))
        if (s.startsWith(u"ANALYZE"_qs))
            analyses << s;
    // The view was passed over, and deselected with the others.
    QCOMPARE(analyses, QStringList({u"ANALYZE TABLE SCOTT.T1 COMPUTE STATISTICS "_qs,
                                    u"ANALYZE INDEX SCOTT.T1_IX COMPUTE STATISTICS "_qs}));
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    // Percent caps the sample; delete clears the figures.
    dialog.rdoEst->click();
    QVERIFY(dialog.txtSample->isEnabled());
    dialog.txtSample->setText(u"500"_qs);
    dialog.rdoPer->click();
    QCOMPARE(dialog.txtSample->text(), u"100"_qs);
    dialog.rdoDel->click();
    QVERIFY(!dialog.txtSample->isEnabled());
    pick(w, {u"T1"_qs});
    answers.shown.clear();
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"統計情報を削除しました。"_qs});
    QCOMPARE(rows(w, u"SELECT NUM_ROWS FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs),
             QStringList{QString()});
    dialog.rdoCheck->click();
    QVERIFY(dialog.chkCascade->isEnabled());
}

void TestObjectPaste::analyzeRefusalsAndErrors()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    TfrmAnalyze dialog(w);
    Answers answers;
    // A sample that is no positive integer is refused before anything runs.
    dialog.rdoEst->click();
    dialog.txtSample->setText(QString());
    pick(w, {u"T1"_qs});
    Control(sim, "journal.clear alias=" + db);
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"サンプル数には正の整数を指定して下さい。"_qs});
    QVERIFY(Item(w->lstObject, u"T1"_qs)->isSelected());
    QVERIFY(!Statements(sim, db).join(u'\n').contains(u"ANALYZE"_qs));

    // Chained rows without the CHAINED_ROWS table: the server's error, no
    // completion message, and the table's open fails the same way.
    dialog.rdoChain->click();
    answers.shown.clear();
    QVERIFY_THROWS_EXCEPTION(std::exception, dialog.btnOkClick());
    QCOMPARE(answers.shown.size(), 1);
    QVERIFY2(answers.texts().first().contains(u"ORA-01495"_qs), qPrintable(answers.texts().first()));
    QVERIFY(!answers.texts().contains(u"連鎖行チェックを完了しました。"_qs));

    QVERIFY(!dialog.qryChain()->Active());

    // With the table the user's script makes: the grid shows it after the
    // run. A row an earlier run left stays; this table has no chained rows
    // and adds none.
    w->ExecSQL(u"CREATE TABLE CHAINED_ROWS (OWNER_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
               "CLUSTER_NAME VARCHAR2(30), PARTITION_NAME VARCHAR2(30), SUBPARTITION_NAME "
               "VARCHAR2(30), HEAD_ROWID ROWID, ANALYZE_TIMESTAMP DATE)"_qs);
    w->ExecSQL(u"INSERT INTO CHAINED_ROWS (OWNER_NAME, TABLE_NAME) VALUES ('SCOTT', 'EARLIER')"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"T1"_qs});
    answers.shown.clear();
    Control(sim, "journal.clear alias=" + db);
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"連鎖行チェックを完了しました。"_qs});
    QVERIFY(Statements(sim, db).contains(u"ANALYZE TABLE SCOTT.T1 LIST CHAINED ROWS "_qs));
    QVERIFY(dialog.qryChain()->Active());
    QCOMPARE(dialog.grdChain->FieldCount(), 7);
    QCOMPARE(dialog.grdChain->GetField(0)->FieldName, u"OWNER_NAME"_qs);
    QCOMPARE(dialog.grdChain->GetField(1)->FieldName, u"TABLE_NAME"_qs);
    dialog.grdChain->SelectAll();
    const QStringList listed = dialog.grdChain->SelectionText().split(u"\r\n"_qs, Qt::SkipEmptyParts);
    QCOMPARE(listed.size(), 1);
    QVERIFY2(listed[0].startsWith(u"SCOTT\tEARLIER\t"_qs), qPrintable(listed[0]));
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM CHAINED_ROWS"_qs), QStringList{u"1"_qs});

    // The next start closes the list; only a chained-rows run opens it.
    dialog.rdoComp->click();
    pick(w, {u"T1"_qs});
    dialog.btnOkClick();
    QVERIFY(!dialog.qryChain()->Active());
    QCOMPARE(dialog.grdChain->FieldCount(), 0);
}

void TestObjectPaste::analyzeEveryOption_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("picked");
    // The option button, then what it takes: "sample", "%" for percent,
    // "cascade".
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");
    const QStringList table{u"CREATE TABLE T1 (ID NUMBER)"_qs, u"CREATE INDEX T1_IX ON T1 (ID)"_qs,
                            u"CREATE VIEW V1 AS SELECT ID FROM T1"_qs,
                            u"INSERT INTO T1 SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 20"_qs,
                            u"COMMIT"_qs};
    const QString gathered = u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'T1' AND "
                             "NUM_ROWS IS NOT NULL"_qs;
    QTest::newRow("estimate by rows")
        << table << QStringList{u"SCOTT"_qs} << QStringList{u"T1"_qs, u"V1"_qs}
        << QStringList{u"rdoEst"_qs, u"5"_qs}
        << QStringList{u"ANALYZE TABLE SCOTT.T1 ESTIMATE STATISTICS SAMPLE 5 ROWS"_qs} << gathered
        << QStringList{u"1"_qs} << u"統計情報の収集が完了しました。"_qs;
    QTest::newRow("estimate by percent")
        << table << QStringList{u"SCOTT"_qs} << QStringList{u"T1"_qs, u"T1_IX"_qs}
        << QStringList{u"rdoEst"_qs, u"50"_qs, u"%"_qs}
        << QStringList{u"ANALYZE TABLE SCOTT.T1 ESTIMATE STATISTICS SAMPLE 50 PERCENT"_qs,
                       u"ANALYZE INDEX SCOTT.T1_IX ESTIMATE STATISTICS SAMPLE 50 PERCENT"_qs}
        << gathered << QStringList{u"1"_qs} << u"統計情報の収集が完了しました。"_qs;
    // A structure check changes no statistics.
    QTest::newRow("structure with dependants")
        << table << QStringList{u"SCOTT"_qs} << QStringList{u"T1"_qs, u"T1_IX"_qs}
        << QStringList{u"rdoCheck"_qs, u"cascade"_qs}
        << QStringList{u"ANALYZE TABLE SCOTT.T1 VALIDATE STRUCTURE CASCADE "_qs,
                       u"ANALYZE INDEX SCOTT.T1_IX VALIDATE STRUCTURE "_qs}
        << gathered << QStringList{u"0"_qs} << u"構造チェックを完了しました。"_qs;
    // REF values exist in tables only: the index and the view are left out.
    QTest::newRow("REF values")
        << table << QStringList{u"SCOTT"_qs} << QStringList{u"T1"_qs, u"T1_IX"_qs, u"V1"_qs}
        << QStringList{u"rdoRef"_qs}
        << QStringList{u"ANALYZE TABLE SCOTT.T1 VALIDATE REF UPDATE "_qs} << gathered
        << QStringList{u"0"_qs} << u"表中の REF の妥当性検査を完了しました。"_qs;
    // A partition's caption is table "." partition; a lower-case name
    // stays quoted.
    QTest::newRow("table partition")
        << QStringList{u"CREATE TABLE PT (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION \"p1\" "
                       "VALUES LESS THAN (10), PARTITION P2 VALUES LESS THAN (MAXVALUE))"_qs,
                       u"INSERT INTO PT SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 15"_qs,
                       u"COMMIT"_qs}
        << QStringList{u"SCOTT"_qs} << QStringList{u"PT.p1"_qs} << QStringList{u"rdoComp"_qs}
        << QStringList{u"ANALYZE TABLE SCOTT.PT PARTITION (\"p1\") COMPUTE STATISTICS "_qs}
        << u"SELECT PARTITION_NAME, NUM_ROWS FROM USER_TAB_PARTITIONS ORDER BY 1"_qs
        << QStringList{u"P2|"_qs, u"p1|9"_qs} << u"統計情報の収集が完了しました。"_qs;
    QTest::newRow("cluster")
        << QStringList{u"CREATE CLUSTER CL (ID NUMBER)"_qs, u"CREATE INDEX CL_IX ON CLUSTER CL"_qs,
                       u"CREATE TABLE CT (ID NUMBER) CLUSTER CL (ID)"_qs,
                       u"INSERT INTO CT SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 3"_qs,
                       u"COMMIT"_qs}
        << QStringList{u"SCOTT"_qs, u"CLUSTER"_qs} << QStringList{u"CL"_qs}
        << QStringList{u"rdoComp"_qs}
        << QStringList{u"ANALYZE CLUSTER SCOTT.CL COMPUTE STATISTICS "_qs}
        << u"SELECT NUM_ROWS FROM USER_TABLES WHERE TABLE_NAME = 'CT'"_qs
        << QStringList{u"3"_qs} << u"統計情報の収集が完了しました。"_qs;
}

void TestObjectPaste::analyzeEveryOption()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, path);
    QFETCH(QStringList, picked);
    QFETCH(QStringList, option);
    QFETCH(QStringList, sent);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    for (const QString &sql : setup)
        w->ExecSQL(sql);
    select(w, path);
    pick(w, picked);
    TfrmAnalyze dialog(w);
    dialog.findChild<QRadioButton *>(option[0])->click();
    if (option.size() > 1 && option[1] != u"cascade"_qs)
        dialog.txtSample->setText(option[1]);
    if (option.contains(u"%"_qs))
        dialog.rdoPer->click();
    dialog.chkCascade->setChecked(option.contains(u"cascade"_qs));
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{message});
    QStringList analyses;
    for (const QString &s : Statements(sim, db))
        if (s.startsWith(u"ANALYZE"_qs))
            analyses << s;
    QCOMPARE(analyses, sent);
    QCOMPARE(rows(w, check), expected);
    QVERIFY(w->lstObject->selectedItems().isEmpty());
}

void TestObjectPaste::grepDialog()
{
    QString word = u"abc"_qs;
    int scope = 1;
    bool caseSensitive = false;
    whenModal([](QDialog *d) { static_cast<TfrmGrep *>(d)->btnOk->click(); });
    QVERIFY(TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(word, u"ABC"_qs);
    QCOMPARE(scope, 1);

    Answers answers;
    word.clear();
    whenModal([&](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->btnOk->click();
        // The empty word is refused and the dialog stays.
        QVERIFY(g->isVisible());
        g->txtGrepWord->setText(u"xYz"_qs);
        g->chkCase->setChecked(true);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    QVERIFY(TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(answers.texts(), QStringList{u"検索する文字列を指定して下さい。"_qs});
    QCOMPARE(word, u"xYz"_qs);
    QCOMPARE(scope, 3);
    QVERIFY(caseSensitive);

    word = u"keep"_qs;
    whenModal([](QDialog *d) { static_cast<TfrmGrep *>(d)->btnCancel->click(); });
    QVERIFY(!TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(word, u"keep"_qs);
}

void TestObjectPaste::searchScopes()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    main->show();
    w->parentWidget()->showMaximized();
    QApplication::setActiveWindow(main.get());
    main->cmbDBNameChange();
    QCOMPARE(main->GetCurrentDB(), w);
    select(w, {u"SCOTT"_qs});
    QCOMPARE(Captions(w->lstObject).size(), 3);
    Settings().ScriptOption.Insert = true;
    Answers answers;
    // Scope 1 (what is listed): the word in the view's and package's texts.
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"scott.p"_qs);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(answers.texts(), QStringList{u"検索を完了しました。"_qs});
    QCOMPARE(Captions(w->lstObject), QStringList({u"PKG"_qs, u"PT"_qs, u"PV"_qs}));
    // The data-row option is off while the search writes scripts, and back
    // afterwards.
    QVERIFY(Settings().ScriptOption.Insert);

    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"PACKAGE"_qs);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(Captions(w->lstObject), QStringList{u"PKG"_qs});

    // Scope 3: from the root, every object again.
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"from scott.pt"_qs);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(w->lstTree->currentItem(), w->lstTree->topLevelItem(0));
    QCOMPARE(Captions(w->lstObject), QStringList{u"PV"_qs});
    // Case-sensitive: the texts say "SELECT", not "select".
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"select"_qs);
        g->chkCase->setChecked(true);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(Captions(w->lstObject), QStringList());
    main->hide();
}

void TestObjectPaste::scriptOutputFiles()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PT_PK PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    w->ExecSQL(u"CREATE PACKAGE BODY PKG AS PROCEDURE RUN IS BEGIN NULL; END; END;"_qs);
    w->ExecSQL(u"GRANT SELECT ON PV TO hr"_qs);
    QTemporaryDir dir;
    QString path = dir.path() + u'/';
    std::optional<QString> nameTable;
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{{path, nameTable.value_or(QString())}};
    });
    select(w, {u"SCOTT"_qs});
    auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"<missing>"_qs;
    };
    Answers answers;
    // The primary key's index comes with its table; the body gets "B".
    pick(w, {u"PT"_qs, u"PT_PK"_qs, u"PV"_qs, u"PKG"_qs});
    Item(w->lstObject, u"PKG"_qs)->setSelected(false);
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
        if (item->text(0) == u"PKG"_qs && item->text(2) == u"PACKAGE BODY"_qs)
            item->setSelected(true);
    }
    Settings().ScriptOption.Grant = true;
    w->actScriptExecute();
    QCOMPARE(answers.texts(), QStringList{u"スクリプトが出力されました。"_qs});
    QCOMPARE(QDir(path).entryList(QDir::Files, QDir::Name),
             QStringList({u"PKGB.SQL"_qs, u"PT.SQL"_qs, u"PV.SQL"_qs}));
    QVERIFY(read(path + u"PV.SQL"_qs).startsWith(u"CREATE OR REPLACE VIEW SCOTT.PV"_qs));
    const QString view = read(path + u"PV.SQL"_qs);
    QVERIFY2(view.contains(u"GRANT SELECT ON"_qs) && view.contains(u"TO HR"_qs), qPrintable(view));
    QVERIFY(!read(path + u"PT.SQL"_qs).contains(u"GRANT"_qs));

    // Sub-folders by user and type; a second run appends when SameName is
    // off.
    Settings().ScriptOption.Grant = false;
    Settings().ScriptOption.SubDir = true;
    Settings().ScriptOption.SameName = false;
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    const QString twice = read(path + u"SCOTT/VIEW/PV.SQL"_qs);
    QCOMPARE(twice.count(u"CREATE OR REPLACE VIEW"_qs), 2);

    // One file for all: emptied first with SameName, objects added in order.
    path = dir.path() + u"/all.sql"_qs;
    Settings().ScriptOption.OneScript = true;
    Settings().ScriptOption.SameName = true;
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("OLD CONTENT\r\n");
    old.close();
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->actScriptExecute();
    const QString all = read(path);
    QVERIFY(!all.contains(u"OLD CONTENT"_qs));
    QVERIFY(all.indexOf(u"CREATE TABLE SCOTT.PT"_qs) >= 0);
    QVERIFY(all.indexOf(u"CREATE TABLE SCOTT.PT"_qs) < all.indexOf(u"VIEW SCOTT.PV"_qs));

    // The script-name table renames files; a name that is not a table is
    // refused before anything is written.
    w->ExecSQL(u"CREATE TABLE NAMES (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), OBJECT_TYPE "
               "VARCHAR2(255), SCRIPT_NAME VARCHAR2(255))"_qs);
    w->ExecSQL(u"INSERT INTO NAMES VALUES ('SCOTT', 'PV', 'VIEW', 'the_view.sql')"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    Settings().ScriptOption = TScriptOption{};
    path = dir.path() + u"/named/"_qs;
    nameTable = u"SCOTT.NAMES"_qs;
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    QVERIFY(QFile::exists(path + u"the_view.sql"_qs));
    nameTable = u"NAMES; DROP TABLE PT"_qs;
    pick(w, {u"PV"_qs});
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actScriptExecute());
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM PT"_qs), QStringList{u"0"_qs});
}

void TestObjectPaste::scriptFilesOfOneRunNeverWrittenOver()
{
    Settings().ScriptOption = TScriptOption{};
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    // Three names that make one file name: the colon cannot stand in a file
    // name, and Windows does not tell the cases apart.
    for (const char *t : {"\"A:B\"", "AB", "\"ab\""})
        w->ExecSQL(u"CREATE TABLE "_qs + QString::fromUtf8(t) + u" (ID NUMBER)"_qs);
    QTemporaryDir dir;
    const QString path = dir.path() + u'/';
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{{path, QString()}};
    });
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"A:B"_qs, u"AB"_qs, u"ab"_qs});
    Answers answers;
    w->actScriptExecute();
    const QStringList files = QDir(path).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 3);
    QStringList texts;
    for (const QString &f : files) {
        QFile file(path + f);
        QVERIFY(file.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(file.readAll());
        QCOMPARE(texts.last().count(u"CREATE TABLE"_qs), 1);
    }
    // Each table in a file of its own.
    for (const QString &table : {u"\"A:B\""_qs, u"\"ab\""_qs, u".AB"_qs}) {
        int holding = 0;
        for (const QString &t : texts)
            holding += t.contains(table);
        QVERIFY2(holding == 1, qPrintable(table + u"\n"_qs + texts.join(u"\n----\n"_qs)));
    }
    // The run says which objects got another name.
    QCOMPARE(answers.texts().size(), 1);
    const QString told = answers.texts().first();
    QVERIFY2(told.startsWith(u"スクリプトが出力されました。"_qs), qPrintable(told));
    for (const QString &f : files)
        if (f != u"AB.SQL"_qs)
            QVERIFY2(told.contains(f), qPrintable(told));
}

void TestObjectPaste::screenshotAnalyzeDialog()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmAnalyze dialog(w);
    dialog.rdoEst->click();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_objectpaste_analyze.png");
    QVERIFY(dialog.grab().save(path));
    qInfo("statistics dialog written to %s", qPrintable(path));

    // After a chained-rows run the grid shows the table.
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE CHAINED_ROWS (OWNER_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
               "CLUSTER_NAME VARCHAR2(30), PARTITION_NAME VARCHAR2(30), SUBPARTITION_NAME "
               "VARCHAR2(30), HEAD_ROWID ROWID, ANALYZE_TIMESTAMP DATE)"_qs);
    w->ExecSQL(u"INSERT INTO CHAINED_ROWS (OWNER_NAME, TABLE_NAME, ANALYZE_TIMESTAMP) VALUES "
               "('SCOTT', '社員', SYSDATE)"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"T1"_qs});
    dialog.rdoChain->click();
    Answers answers;
    dialog.btnOkClick();
    QApplication::processEvents();
    const QString chain =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_objectpaste_analyze_chain.png");
    QVERIFY(dialog.grab().save(chain));
    qInfo("chained rows written to %s", qPrintable(chain));
}

void TestObjectPaste::screenshotSearchDialog()
{
    TfrmGrep dialog(main.get());
    dialog.txtGrepWord->setText(u"社員"_qs);
    dialog.ScopeButtons[2]->setChecked(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_objectpaste_grep.png");
    QVERIFY(dialog.grab().save(path));
    qInfo("search dialog written to %s", qPrintable(path));
}

void TestObjectPaste::handOversAndWorkspace()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE SEQUENCE SQ"_qs);
    RecordingFactory tools({u"TfrmExp"_qs, u"TfrmLoader"_qs, u"TfrmExecProc"_qs});
    select(w, {u"SCOTT"_qs});
    w->mnuObjectClick();
    QVERIFY(!w->findChild<QAction *>(u"actExport"_qs)->isEnabled());
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->mnuObjectClick();
    QVERIFY(w->findChild<QAction *>(u"actExport"_qs)->isEnabled());
    // No matrix window exists: its action stays off.
    QVERIFY(!w->findChild<QAction *>(u"actMatrix"_qs)->isEnabled());

    w->actExportExecute();
    QCOMPARE(tools.Opened.size(), 1);
    QCOMPARE(tools.Opened[0].ClassName, u"TfrmExp"_qs);
    QCOMPARE(tools.Opened[0].Args.Kind, 2);
    QCOMPARE(tools.Opened[0].Args.Text, u"SCOTT.PT\r\nSCOTT.PV\r\n"_qs);
    pick(w, {u"PT"_qs});
    w->actLoadExecute();
    QCOMPARE(tools.Opened.last().ClassName, u"TfrmLoader"_qs);
    QCOMPARE(tools.Opened.last().Args.Text, u"SCOTT.PT\r\n"_qs);

    // The dependency page of each object's editor; a sequence has no
    // editor here and is passed over.
    pick(w, {u"PT"_qs, u"PV"_qs, u"SQ"_qs});
    w->actCrossExecute();
    QCOMPARE(factory->Opened.size(), 2);
    QCOMPARE(factory->Opened[0].ClassName, u"TfrmTable"_qs);
    QCOMPARE(factory->Opened[0].Args.Page, 3);
    QCOMPARE(factory->Opened[1].ClassName, u"TfrmView"_qs);
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    // A new synonym of the login user for each object that can have one.
    pick(w, {u"PV"_qs, u"SQ"_qs});
    w->actSynonymExecute();
    QCOMPARE(factory->Opened.size(), 4);
    QCOMPARE(factory->Opened[2].ClassName, u"TfrmSynonym"_qs);
    QCOMPARE(factory->Opened[2].Args.Owner, u"SCOTT"_qs);
    QVERIFY(factory->Opened[2].Args.Name.isEmpty());
    QCOMPARE(factory->Opened[2].Args.TargetName, u"PV"_qs);
    QCOMPARE(factory->Opened[2].Args.TargetType, u"VIEW"_qs);
    QCOMPARE(factory->Opened[3].Args.TargetName, u"SQ"_qs);

    // The workspace takes an object once per connection.
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->actAddWorkSpaceExecute();
    pick(w, {u"PV"_qs});
    w->actAddWorkSpaceExecute();
    QCOMPARE(WorkSpaceList().size(), 2);
    QCOMPARE(WorkSpaceList()[1].Title, u"PV (SCOTT)"_qs);
    QCOMPARE(WorkSpaceList()[1].ObjectType, 47);
    QCOMPARE(WorkSpaceList()[1].Connect, w->ConnectionKey());
}

void TestObjectPaste::editKeysAndToolBarCopyAndPasteObjects()
{
    const std::string db = newDatabase();
    main->resize(1000, 700);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmObject *reader = logon(u"hr"_qs, u"hr"_qs, db);
    w->ExecSQL(u"CREATE TABLE K1 (ID NUMBER)"_qs);
    main->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    auto focusList = [&] {
        w->activateWindow();
        w->lstObject->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->lstObject));
    };
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"K1"_qs});
    TfrmObject::CopyList().clear();
    focusList();
    QTest::keyClick(w->lstObject, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(TfrmObject::CopyList().size(), 1);
    QCOMPARE(TfrmObject::CopyList()[0].Name, u"K1"_qs);
    QCOMPARE(TfrmObject::CopyList()[0].Kind, 45);

    // Ctrl+V on the list pastes the objects, as its menu does.
    select(w, {u"HR"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"K2"_qs, {false, false}}, {u"K3"_qs, {false, false}}};
    focusList();
    QTest::keyClick(w->lstObject, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(input.prompts.size(), 1);
    QTRY_COMPARE(rows(reader, u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs),
                 QStringList{u"K2"_qs});
    // The tool bar's paste does the same while the list has the focus.
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    focusList();
    main->UpdateEditActions();
    QToolButton *button = nullptr;
    for (QToolButton *b : main->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->objectName() == u"actEditPaste"_qs)
            button = b;
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs, db);
    QTRY_COMPARE(rows(scott, u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs),
                 (QStringList{u"K1"_qs, u"K3"_qs}));
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    main->hide();
}

void TestObjectPaste::keysCopyAndPasteRightAfterASelection()
{
    const std::string db = newDatabase();
    main->resize(1000, 700);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmObject *reader = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE S1 (ID NUMBER)"_qs);
    main->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    TfrmObject::CopyList().clear();
    w->activateWindow();
    w->lstObject->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->lstObject));
    // What a click on an item tells the window, with that item selected
    // alone (none: nothing selected).
    auto clicked = [&](const QString &caption) {
        pick(w, caption.isEmpty() ? QStringList{} : QStringList{caption});
        emit w->lstObject->itemClicked(Item(w->lstObject, u"S1"_qs), 0);
        w->activateWindow();
        w->lstObject->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->lstObject));
    };
    auto copyAndPaste = [&](const QString &newName) {
        QTest::keyClick(w->lstObject, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(TfrmObject::CopyList().size(), 1);
        QCOMPARE(TfrmObject::CopyList()[0].Name, u"S1"_qs);
        InputAnswers input;
        input.queue = {{newName, {false, false}}};
        QTest::keyClick(w->lstObject, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(input.prompts, QStringList{u"新規オブジェクト名"_qs});
        QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
        QTRY_VERIFY(rows(reader, u"SELECT TABLE_NAME FROM USER_TABLES"_qs).contains(newName));
    };
    // A click while the copy list is empty, then the keys at once.
    clicked(u"S1"_qs);
    QVERIFY(!w->findChild<QAction *>(u"actPaste"_qs)->isEnabled());
    copyAndPaste(u"S2"_qs);

    main->hide();
}

QTEST_MAIN(TestObjectPaste)
#include "tst_objectpaste.moc"
