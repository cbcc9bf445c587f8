// The connection window's object actions that change or check objects in
// place, against the simulator: recompile with the status read again, drop
// of every kind (recycle bin, quoted names, tolerated errors, retry passes,
// another user's link) and the constraint switches; and a picture of the
// drop confirmation.
#include "actionfixture.h"

// Runs each private slot against a fresh simulated database from newDatabase(), logged on through
// logon(), which returns the connection window. Each test creates its objects with ExecSQL,
// chooses a tree path with select() and list items with pick(), and then calls one action such as
// actDeleteExecute. An Answers object set up before the action collects the message texts and
// check-box captions the action shows, and its checks map gives the state to answer for a caption
// by name. Results are read back three ways: rows() queries the database, Statements() reads the
// simulator's journal of sent SQL, and Item()/Captions() read the object list.
class TestObjectActions : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first slot and init/cleanup around every slot, so
    // each test starts from the fixture's setUp state.
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void recompileValidAndInvalid();
    // The _data slot supplies named rows, and Qt Test runs dropEveryKind once per row.
    void dropEveryKind_data();
    void dropEveryKind();
    void dropGoesToTheRecycleBinUnlessPurged();
    void dropQuotedNames();
    void dropTableThenItsIndex();
    void dropRetryPasses();
    void dropStopsAtAnotherUsersLink();
    void dropErrorWithoutIgnoring();
    void constraintSwitching();
    void dropRefreshGroup();
    void screenshotDropConfirmation();
};

void TestObjectActions::recompileValidAndInvalid()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PROCEDURE GOOD AS BEGIN NULL; END;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE USES AS N NUMBER; BEGIN SELECT COUNT(*) INTO N FROM PT; END;"_qs);
    // A change of the table leaves its dependants invalid until recompiled.
    w->ExecSQL(u"ALTER TABLE PT ADD (EXTRA NUMBER)"_qs);
    // Both rows are expected to read INVALID, so the order the two names come back in does not
    // matter here.
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME IN ('PV', 'USES')"_qs),
             QStringList({u"INVALID"_qs, u"INVALID"_qs}));
    select(w, {u"SCOTT"_qs});
    // Column 3 of the object list is the status column, and an invalid unit shows "*" in it.
    QCOMPARE(w->lstObject->headerItem()->text(3), u"状態"_qs);
    QCOMPARE(Item(w->lstObject, u"USES"_qs)->text(3), u"*"_qs);
    pick(w, {u"GOOD"_qs, u"PV"_qs, u"USES"_qs});
    // Clearing the simulator's journal leaves only what the compile action sends for Statements()
    // to return.
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    w->actCompileExecute();
    // The first text is the confirmation question and the last is the done message, so no error
    // dialog appeared in between.
    QCOMPARE(answers.texts(), QStringList({u"オブジェクトを再コンパイルしますか？"_qs,
                                            u"オブジェクトが再コンパイルされました。"_qs}));
    const QStringList sent = Statements(sim, db);
    QVERIFY(sent.contains(u"ALTER VIEW SCOTT.PV COMPILE"_qs));
    QVERIFY(sent.contains(u"ALTER PROCEDURE SCOTT.USES COMPILE"_qs));
    // The valid procedure is left alone.
    QVERIFY(!sent.join(u'\n').contains(u"SCOTT.GOOD"_qs));
    QCOMPARE(rows(w, u"SELECT OBJECT_NAME, STATUS FROM USER_OBJECTS WHERE OBJECT_NAME IN ('PV', "
                     "'USES', 'GOOD') ORDER BY 1"_qs),
             QStringList({u"GOOD|VALID"_qs, u"PV|VALID"_qs, u"USES|VALID"_qs}));
    // After the compile, the status column is blank for all three picked items, including the one
    // that was already valid.
    for (const char *name : {"GOOD", "PV", "USES"})
        QCOMPARE(Item(w->lstObject, QString::fromLatin1(name))->text(3), QString());
    // The action clears the list selection once it has run.
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    // A unit that still does not compile keeps its mark.
    w->ExecSQL(u"DROP TABLE PT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"USES"_qs});
    // Only this run's dialogs are kept.
    answers.shown.clear();
    // The call is not wrapped in an exception check, so a unit that fails to compile ends the
    // action normally here.
    w->actCompileExecute();
    QCOMPARE(Item(w->lstObject, u"USES"_qs)->text(3), u"*"_qs);
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'USES'"_qs),
             QStringList{u"INVALID"_qs});
}

// Each row holds the setup statements, the tree path to select, the caption of the item to drop
// and a query that names the object, all passed to dropOne.
void TestObjectActions::dropEveryKind_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("check");
    QTest::newRow("table") << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs}
                           << QStringList{u"SCOTT"_qs, u"TABLE"_qs} << u"T1"_qs
                           << u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs;
    QTest::newRow("index") << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs,
                                          u"CREATE INDEX T1_IX ON T1 (ID)"_qs}
                           << QStringList{u"SCOTT"_qs, u"INDEX"_qs} << u"T1_IX"_qs
                           << u"SELECT INDEX_NAME FROM USER_INDEXES WHERE INDEX_NAME = 'T1_IX'"_qs;
    QTest::newRow("view") << QStringList{u"CREATE VIEW V1 AS SELECT 1 X FROM DUAL"_qs}
                          << QStringList{u"SCOTT"_qs, u"VIEW"_qs} << u"V1"_qs
                          << u"SELECT VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = 'V1'"_qs;
    QTest::newRow("procedure") << QStringList{u"CREATE PROCEDURE P1 AS BEGIN NULL; END;"_qs}
                               << QStringList{u"SCOTT"_qs, u"PROCEDURE"_qs} << u"P1"_qs
                               << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME = 'P1'"_qs;
    QTest::newRow("function")
        << QStringList{u"CREATE FUNCTION F1 RETURN NUMBER AS BEGIN RETURN 1; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"FUNCTION"_qs} << u"F1"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME = 'F1'"_qs;
    // The body needs its spec first, and the check query goes by object type because the spec
    // named PK stays behind.
    QTest::newRow("package body")
        << QStringList{u"CREATE PACKAGE PK AS PROCEDURE R; END;"_qs,
                       u"CREATE PACKAGE BODY PK AS PROCEDURE R IS BEGIN NULL; END; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"PACKAGE BODY"_qs} << u"PK"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'PACKAGE BODY'"_qs;
    QTest::newRow("sequence") << QStringList{u"CREATE SEQUENCE SQ1"_qs}
                              << QStringList{u"SCOTT"_qs, u"SEQUENCE"_qs} << u"SQ1"_qs
                              << u"SELECT SEQUENCE_NAME FROM USER_SEQUENCES"_qs;
    QTest::newRow("trigger")
        << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs,
                       u"CREATE TRIGGER TR1 BEFORE INSERT ON T1 FOR EACH ROW BEGIN NULL; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"TRIGGER"_qs} << u"TR1"_qs
        << u"SELECT TRIGGER_NAME FROM USER_TRIGGERS"_qs;
    QTest::newRow("synonym") << QStringList{u"CREATE SYNONYM S1 FOR DUAL"_qs}
                             << QStringList{u"SCOTT"_qs, u"SYNONYM"_qs} << u"S1"_qs
                             << u"SELECT SYNONYM_NAME FROM USER_SYNONYMS"_qs;
    // The constraint is declared inline, so the table T1 also stays after the constraint row's
    // drop.
    QTest::newRow("constraint")
        << QStringList{u"CREATE TABLE T1 (ID NUMBER CONSTRAINT T1_PK PRIMARY KEY)"_qs}
        << QStringList{u"SCOTT"_qs, u"CONSTRAINT"_qs} << u"T1_PK"_qs
        << u"SELECT CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE CONSTRAINT_NAME = 'T1_PK'"_qs;
    QTest::newRow("database link")
        << QStringList{u"CREATE DATABASE LINK L1 CONNECT TO hr IDENTIFIED BY hr USING 'x'"_qs}
        << QStringList{u"SCOTT"_qs, u"DATABASE LINK"_qs} << u"L1"_qs
        << u"SELECT DB_LINK FROM USER_DB_LINKS"_qs;
}

void TestObjectActions::dropEveryKind()
{
    // QFETCH reads the current row by column name and type, which must match the addColumn calls
    // above.
    QFETCH(QStringList, setup);
    QFETCH(QStringList, path);
    QFETCH(QString, caption);
    QFETCH(QString, check);
    dropOne(setup, path, caption, check);
}

void TestObjectActions::dropGoesToTheRecycleBinUnlessPurged()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE KEEP1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE GONE1 (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"KEEP1"_qs});
    Answers answers;
    // The first drop uses the default answers, so KEEP1 goes to the recycle bin.
    w->actDeleteExecute();
    // One table: no error choice; the purge choice from 10g on.
    QCOMPARE(answers.shown.first().checkCaptions,
             QStringList({u"CASCADE CONSTRAINTS オプション"_qs, u"PURGE オプション"_qs}));
    // The confirmation defaults to No.
    QCOMPARE(answers.shown.first().defaultButton, IDNO);
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN"_qs), QStringList{u"KEEP1"_qs});
    pick(w, {u"GONE1"_qs});
    // With PURGE checked, GONE1 skips the recycle bin, which still holds KEEP1 alone afterwards.
    answers.checks[u"PURGE オプション"_qs] = true;
    w->actDeleteExecute();
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN"_qs), QStringList{u"KEEP1"_qs});
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME LIKE 'GONE%'"_qs),
             QStringList());

    // Before 10g there is no recycle bin to choose.
    const std::string old = newDatabase("9.2.0.1");
    TfrmObject *w9 = logon(u"scott"_qs, u"tiger"_qs, old);
    w9->ExecSQL(u"CREATE TABLE T9 (ID NUMBER)"_qs);
    select(w9, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w9, {u"T9"_qs});
    // Clearing shown makes first() the dialog of the 9.2 drop.
    answers.shown.clear();
    w9->actDeleteExecute();
    QCOMPARE(answers.shown.first().checkCaptions, QStringList{u"CASCADE CONSTRAINTS オプション"_qs});
    QCOMPARE(rows(w9, u"SELECT TABLE_NAME FROM USER_TABLES"_qs), QStringList());
}

void TestObjectActions::dropQuotedNames()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    // Of the four tables, three need quotes: one has a space and an option word, one is lower case
    // and one is non-ASCII. EMP is kept as a control.
    for (const char *sql : {"CREATE TABLE EMP (ID NUMBER)", "CREATE TABLE \"EMP PURGE\" (ID NUMBER)",
                            "CREATE TABLE \"dept\" (ID NUMBER)", "CREATE TABLE \"社員\" (ID NUMBER)"})
        w->ExecSQL(QString::fromUtf8(sql));
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP PURGE"_qs, u"dept"_qs, u"社員"_qs});
    Answers answers;
    w->actDeleteExecute();
    // Only the named tables went, and into the recycle bin: "EMP PURGE" was
    // not read as EMP with the PURGE option.
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO' ORDER BY 1"_qs),
             QStringList{u"EMP"_qs});
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN ORDER BY 1"_qs),
             QStringList({u"EMP PURGE"_qs, u"dept"_qs, u"社員"_qs}));
    // The list is updated in place and shows only the table that was not picked.
    QCOMPARE(Captions(w->lstObject), QStringList{u"EMP"_qs});
}

void TestObjectActions::dropTableThenItsIndex()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE INDEX T1_IX ON T1 (ID)"_qs);
    w->ExecSQL(u"CREATE SEQUENCE SQ1"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"T1"_qs, u"T1_IX"_qs, u"SQ1"_qs});
    // The table takes its index along: the index's "does not exist" counts
    // as dropped, without ignoring errors.
    w->ExecSQL(u"DROP SEQUENCE SQ1"_qs);
    Answers answers;
    answers.checks[u"削除時のエラーを無視する"_qs] = false;
    w->actDeleteExecute();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(!Item(w->lstObject, u"T1"_qs));
    QVERIFY(!Item(w->lstObject, u"T1_IX"_qs));
    QVERIFY(!Item(w->lstObject, u"SQ1"_qs));
    // The index's DROP is still sent after its table went, and the journal was not cleared, so
    // this also covers the earlier statements.
    QVERIFY(Statements(sim, db).join(u'\n').contains(u"DROP INDEX SCOTT.T1_IX"_qs));
}

void TestObjectActions::dropRetryPasses()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A_PARENT (ID NUMBER CONSTRAINT A_PK PRIMARY KEY)"_qs);
    w->ExecSQL(u"CREATE TABLE B_CHILD (ID NUMBER CONSTRAINT B_FK REFERENCES A_PARENT)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"A_PARENT"_qs, u"B_CHILD"_qs});
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    // Ignoring errors is what allows a further pass after the first DROP of A_PARENT fails.
    answers.checks[u"削除時のエラーを無視する"_qs] = true;
    w->actDeleteExecute();
    // The answer given in the dialog is stored back into the settings.
    QVERIFY(Settings().Option.DelErr);
    // Pass one: the parent is still referenced; the child goes. Pass two:
    // the parent goes.
    QStringList drops;
    // Only DROP lines are kept, so three attempts for two tables can be compared in order.
    for (const QString &s : Statements(sim, db))
        if (s.startsWith(u"DROP"_qs))
            drops << s;
    QCOMPARE(drops, QStringList({u"DROP TABLE SCOTT.A_PARENT"_qs, u"DROP TABLE SCOTT.B_CHILD"_qs,
                                 u"DROP TABLE SCOTT.A_PARENT"_qs}));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO'"_qs), QStringList());
    // The failed first attempt on the parent shows no error message of its own.
    QCOMPARE(answers.texts(), QStringList({u"オブジェクトを削除しますか？"_qs,
                                            u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(Captions(w->lstObject), QStringList());
}

void TestObjectActions::dropStopsAtAnotherUsersLink()
{
    const std::string db = newDatabase();
    // Exec runs the statement as the named user, so the link HL belongs to hr and not to the user
    // who logs on.
    Exec(sim, db, "SYS", "GRANT CREATE DATABASE LINK TO hr");
    Exec(sim, db, "HR", "CREATE DATABASE LINK HL CONNECT TO scott IDENTIFIED BY tiger USING 'x'");
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    w->ExecSQL(u"CREATE TABLE ZZ1 (ID NUMBER)"_qs);
    // With an empty path, the picks are made from the list shown at the tree's top.
    select(w, {});
    pick(w, {u"HL"_qs, u"ZZ1"_qs});
    Answers answers;
    w->actDeleteExecute();
    // The refusal for another user's link is shown, yet the action still ends with the done
    // message.
    QVERIFY(answers.texts().contains(u"他ユーザー所有のデータベースリンクは変更できません。"_qs));
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    // The loop ended at the link: what follows it is still there.
    QVERIFY(Item(w->lstObject, u"ZZ1"_qs));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'ZZ1'"_qs).size(), 1);
}

void TestObjectActions::dropErrorWithoutIgnoring()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A_PARENT (ID NUMBER CONSTRAINT A_PK PRIMARY KEY)"_qs);
    w->ExecSQL(u"CREATE TABLE B_CHILD (ID NUMBER CONSTRAINT B_FK REFERENCES A_PARENT)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"A_PARENT"_qs, u"B_CHILD"_qs});
    Answers answers;
    answers.checks[u"削除時のエラーを無視する"_qs] = false;
    // Without ignoring, the failure on A_PARENT leaves the action as an exception before B_CHILD
    // is tried.
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actDeleteExecute());
    // The done message is not shown after an error.
    QVERIFY(!answers.texts().contains(u"オブジェクトが削除されました。"_qs));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs),
             QStringList({u"A_PARENT"_qs, u"B_CHILD"_qs}));
    // With CASCADE CONSTRAINTS the parent goes at once.
    answers.checks[u"CASCADE CONSTRAINTS オプション"_qs] = true;
    pick(w, {u"A_PARENT"_qs});
    w->actDeleteExecute();
    // Dropping the parent also removes B_CHILD's foreign key, so B_CHILD stays as a plain table.
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO' ORDER BY 1"_qs), QStringList{u"B_CHILD"_qs});
}

void TestObjectActions::constraintSwitching()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER CONSTRAINT T1_PK PRIMARY KEY, N NUMBER CONSTRAINT "
               "\"t1 uk\" UNIQUE)"_qs);
    w->ExecSQL(u"CREATE TABLE T2 (N NUMBER CONSTRAINT T2_UK UNIQUE)"_qs);
    select(w, {u"SCOTT"_qs, u"CONSTRAINT"_qs});
    // A quoted lower-case name with a space is picked next to a plain one, while T1_PK is left
    // unpicked and stays ENABLED.
    pick(w, {u"t1 uk"_qs, u"T2_UK"_qs});
    Answers answers;
    w->actConstDisableExecute();
    // Disabling offers the error choice and CASCADE, but no NOVALIDATE box.
    QCOMPARE(answers.shown.first().checkCaptions,
             QStringList({u"エラーを無視する"_qs, u"CASCADE オプション"_qs}));
    QCOMPARE(answers.texts().last(), u"制約を無効にしました。"_qs);
    QCOMPARE(rows(w, u"SELECT CONSTRAINT_NAME, STATUS FROM USER_CONSTRAINTS ORDER BY 1"_qs),
             QStringList({u"T1_PK|ENABLED"_qs, u"T2_UK|DISABLED"_qs, u"t1 uk|DISABLED"_qs}));
    // Column 5 of the constraint list holds the status and is updated without reloading.
    QCOMPARE(Item(w->lstObject, u"t1 uk"_qs)->text(5), u"DISABLED"_qs);

    // Duplicates make one ENABLE fail: ignored on request, the other goes on.
    w->ExecSQL(u"INSERT INTO T2 VALUES (1)"_qs);
    w->ExecSQL(u"INSERT INTO T2 VALUES (1)"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    // T2_UK is picked first, so its failure comes before t1 uk and the loop has to go on past it.
    pick(w, {u"T2_UK"_qs, u"t1 uk"_qs});
    answers.shown.clear();
    answers.checks[u"エラーを無視する"_qs] = true;
    w->actConstEnableExecute();
    QCOMPARE(answers.texts().last(), u"制約を有効にしました。"_qs);
    QCOMPARE(rows(w, u"SELECT CONSTRAINT_NAME, STATUS FROM USER_CONSTRAINTS ORDER BY 1"_qs),
             QStringList({u"T1_PK|ENABLED"_qs, u"T2_UK|DISABLED"_qs, u"t1 uk|ENABLED"_qs}));
    QCOMPARE(Item(w->lstObject, u"t1 uk"_qs)->text(5), u"ENABLED"_qs);
    QCOMPARE(Item(w->lstObject, u"T2_UK"_qs)->text(5), u"DISABLED"_qs);

    // Alone, the failing ENABLE ends the action with its error.
    pick(w, {u"T2_UK"_qs});
    answers.shown.clear();
    // answers.checks still holds the error choice as true, yet with one object picked the failure
    // is thrown, because the one-object dialog offers no error choice.
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actConstEnableExecute());
    QVERIFY(!answers.texts().contains(u"制約を有効にしました。"_qs));
    // NOVALIDATE leaves the rows there are as they are.
    w->ExecSQL(u"CREATE TABLE T3 (N NUMBER CONSTRAINT T3_CK CHECK (N > 0) DISABLE)"_qs);
    w->ExecSQL(u"INSERT INTO T3 VALUES (-1)"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    // Selecting the path again loads the new T3_CK into the list.
    select(w, {u"SCOTT"_qs, u"CONSTRAINT"_qs});
    pick(w, {u"T3_CK"_qs});
    answers.checks[u"NOVALIDATE オプション"_qs] = true;
    Control(sim, "journal.clear alias=" + db);
    w->actConstEnableExecute();
    // NOVALIDATE sits between ENABLE and CONSTRAINT, and the enable succeeds with the -1 row still
    // there.
    QVERIFY(Statements(sim, db).contains(u"ALTER TABLE SCOTT.T3 ENABLE NOVALIDATE CONSTRAINT T3_CK"_qs));
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_CONSTRAINTS WHERE CONSTRAINT_NAME = 'T3_CK'"_qs),
             QStringList{u"ENABLED"_qs});
    QCOMPARE(Item(w->lstObject, u"T3_CK"_qs)->text(5), u"ENABLED"_qs);
}

void TestObjectActions::screenshotDropConfirmation()
{
    // The dialog is built directly from a request rather than through an action.
    MessageBoxRequest r;
    r.title = QString::fromLatin1(ApplicationTitle);
    r.text = u"オブジェクトを削除しますか？"_qs;
    // MB_DEFBUTTON2 makes the second button, No, the default, as in the real drop confirmation.
    r.flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    // The kind, buttons and default button are each derived from the same flags.
    r.kind = MessageBoxKind(r.flags);
    r.buttons = MessageBoxButtons(r.flags);
    r.defaultButton = MessageBoxDefaultButton(r.flags);
    r.checkCaptions = QStringList{u"削除時のエラーを無視する"_qs, u"INCLUDING TABLES オプション"_qs,
                                  u"CASCADE CONSTRAINTS オプション"_qs, u"FORCE オプション"_qs,
                                  u"PURGE オプション"_qs};
    // The states match the five captions one for one, so only the error choice is shown checked.
    r.checkStates = {true, false, false, false, false};
    TvnMessageDialog dialog(r);
    dialog.show();
    // Waiting for exposure lets grab() capture a painted window instead of a blank one.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_objectactions_drop.png");
    // The picture is written next to the test binary, and a failed save fails the test.
    QVERIFY(dialog.grab().save(path));
    qInfo("drop confirmation written to %s", qPrintable(path));
}

void TestObjectActions::dropRefreshGroup()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    w->ExecSQL(u"CREATE TABLE RT (ID NUMBER PRIMARY KEY)"_qs);
    w->ExecSQL(u"CREATE MATERIALIZED VIEW RMV AS SELECT * FROM RT"_qs);
    // A quote inside the group's name, which DESTROY must keep inside its literal.
    w->ExecSQL(u"BEGIN SYS.DBMS_REFRESH.MAKE('SYSTEMX.\"RG''1\"', 'SYSTEMX.RMV', SYSDATE, NULL); END;"_qs);
    select(w, {u"SYSTEMX"_qs, u"REFRESH GROUP"_qs});
    // The list caption carries the single quote as it is stored.
    pick(w, {u"RG'1"_qs});
    Answers answers;
    w->actDeleteExecute();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    // ALL_REFRESH holding no rows shows that the group was destroyed.
    QCOMPARE(rows(w, u"SELECT RNAME FROM ALL_REFRESH"_qs), QStringList());
}

// QTEST_MAIN supplies main() to run every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestObjectActions)
#include "tst_objectactions.moc"
