// The stored-program execution window against the simulator: arguments of
// every type the tree offers typed into the tree and received by the
// program (which records them, committed, for a second session to read),
// the values after the call, DBMS_OUTPUT of many lines, an overloaded
// package function, a failing program, the worker of a debug run that
// keeps the interface alive and tells of a reopened connection, and a
// picture of the window.
#include "../../main/gui/actionfixture.h"

#include "main/fmain.h"
#include "main/vnfactory.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecproc.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmexecprocAlias = "EXECPROC";

// The row of the tree whose names, from the top, are `path`.
QTreeWidgetItem *rowOf(QTreeWidget *tree, const QStringList &path)
{
    QTreeWidgetItem *item = nullptr;
    for (const QString &name : path) {
        QTreeWidgetItem *found = nullptr;
        const int n = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < n && !found; ++i) {
            QTreeWidgetItem *c = item ? item->child(i) : tree->topLevelItem(i);
            if (c->text(0) == name)
                found = c;
        }
        if (!found)
            return nullptr;
        item = found;
    }
    return item;
}

// Types text as key presses, Japanese included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Selects the row and types the value into the edit box over it.
void typeValue(TfrmExecProc *e, const QStringList &path, const QString &value)
{
    QTreeWidgetItem *item = rowOf(e->lstParam, path);
    QVERIFY2(item, qPrintable(path.join(u'.')));
    e->lstParam->setCurrentItem(item);
    QVERIFY(e->txtParam->isVisible());
    e->txtParam->selectAll();
    QTest::keyClick(e->txtParam, Qt::Key_Delete);
    typeText(e->txtParam, value);
}

QStringList outputLines(TfrmExecProc *e)
{
    return e->txtOutput->toPlainText().split(u'\n');
}

} // namespace

class TestFrmExecProc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void argumentsOfEveryType();
    void varrayElements();
    void outputOfAThousandLines();
    void overloadedPackageFunction();
    void failingProgramStillListsItsOutput();
    void workerKeepsTheInterfaceAlive();
    void failedWorkerRunReopensAndTells_data();
    void failedWorkerRunReopensAndTells();
    void openedFromTheObjectList();
    void debugRunStepsInTheDebugger();
    void screenshot();

private:
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmexecprocAlias));
    }
    TfrmExecProc *open(TfrmObject *w, const QString &name, int kind, const QString &owner = u"SCOTT"_qs)
    {
        TvnWindowArgs a;
        a.Owner = owner;
        a.Name = name;
        a.Kind = kind;
        return qobject_cast<TfrmExecProc *>(main->OpenWindow(u"TfrmExecProc"_qs, w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmexecprocAlias, "SCOTT", text); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmExecProc::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmexecprocAlias, "10.2.0.4");
    CreateSchema(sim, FrmexecprocAlias);
    RegisterExecProcWindow();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    sql("CREATE TABLE EXEC_LOG (SEQ NUMBER, NAME VARCHAR2(30), VAL VARCHAR2(200))");
    sql("CREATE SEQUENCE EXEC_LOG_SEQ");
    sql("CREATE PACKAGE EXEC_PKG IS\n"
        "  TYPE REC_T IS RECORD (ID NUMBER, NAME VARCHAR2(30));\n"
        "  TYPE TAB_T IS TABLE OF VARCHAR2(30) INDEX BY BINARY_INTEGER;\n"
        "  PROCEDURE NOTE(N VARCHAR2, V VARCHAR2);\n"
        "  PROCEDURE RUN(P_NUM IN NUMBER, P_TEXT IN OUT VARCHAR2, P_DATE IN DATE,\n"
        "    P_FLAG IN OUT BOOLEAN, P_REC IN OUT REC_T, P_TAB IN OUT TAB_T, P_CH OUT CHAR,\n"
        "    P_NULL IN VARCHAR2, P_INT IN OUT BINARY_INTEGER);\n"
        "  FUNCTION F(A NUMBER) RETURN NUMBER;\n"
        "  FUNCTION F(A VARCHAR2) RETURN VARCHAR2;\n"
        "END;");
    sql("CREATE PACKAGE BODY EXEC_PKG IS\n"
        "  PROCEDURE NOTE(N VARCHAR2, V VARCHAR2) IS\n"
        "  BEGIN\n"
        "    INSERT INTO EXEC_LOG VALUES (EXEC_LOG_SEQ.NEXTVAL, N, V);\n"
        "  END;\n"
        "  PROCEDURE RUN(P_NUM IN NUMBER, P_TEXT IN OUT VARCHAR2, P_DATE IN DATE,\n"
        "    P_FLAG IN OUT BOOLEAN, P_REC IN OUT REC_T, P_TAB IN OUT TAB_T, P_CH OUT CHAR,\n"
        "    P_NULL IN VARCHAR2, P_INT IN OUT BINARY_INTEGER) IS\n"
        "  BEGIN\n"
        "    NOTE('P_NUM', TO_CHAR(P_NUM));\n"
        "    NOTE('P_TEXT', P_TEXT);\n"
        "    NOTE('P_DATE', TO_CHAR(P_DATE, 'YYYY-MM-DD HH24:MI:SS'));\n"
        "    IF P_FLAG THEN NOTE('P_FLAG', 'TRUE'); ELSIF NOT P_FLAG THEN NOTE('P_FLAG', 'FALSE');\n"
        "    ELSE NOTE('P_FLAG', 'NULL'); END IF;\n"
        "    NOTE('P_REC', P_REC.ID || '/' || P_REC.NAME);\n"
        "    NOTE('P_TAB', P_TAB(1));\n"
        "    NOTE('P_NULL', NVL(P_NULL, '(null)'));\n"
        "    NOTE('P_INT', TO_CHAR(P_INT));\n"
        "    P_TEXT := P_TEXT || '様';\n"
        "    P_FLAG := NOT P_FLAG;\n"
        "    P_REC.ID := P_REC.ID + 1;\n"
        "    P_REC.NAME := LOWER(P_REC.NAME);\n"
        "    P_TAB(1) := P_TAB(1) || '!';\n"
        "    P_CH := 'AB';\n"
        "    P_INT := P_INT - 1;\n"
        "    COMMIT;\n"
        "  END;\n"
        "  FUNCTION F(A NUMBER) RETURN NUMBER IS BEGIN RETURN A * 10; END;\n"
        "  FUNCTION F(A VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN '<' || A || '>'; END;\n"
        "END;");
}

void TestFrmExecProc::init()
{
    Settings().Option = TvnOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmexecprocAlias));
    sql("DELETE FROM EXEC_LOG");
}

void TestFrmExecProc::cleanup()
{
    closeAllWindows(main.get());
    main->setEnabled(true);
}

void TestFrmExecProc::argumentsOfEveryType()
{
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"EXEC_PKG"_qs, 53);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"ストアドプログラム実行 - SCOTT.EXEC_PKG @ EXECPROC"_qs);
    QVERIFY(e->pnlObj->isVisibleTo(e));
    const int run = e->cmbObj->findText(u"RUN"_qs);
    QVERIFY(run >= 0);
    e->cmbObj->setCurrentIndex(run);
    QCOMPARE(rowOf(e->lstParam, {u"P_REC"_qs, u"NAME"_qs})->text(1), u"VARCHAR2"_qs);
    QCOMPARE(rowOf(e->lstParam, {u"P_FLAG"_qs})->text(1), u"PL/SQL BOOLEAN"_qs);
    typeValue(e, {u"P_NUM"_qs}, u"-12345.678"_qs);
    typeValue(e, {u"P_TEXT"_qs}, u"山田 太郎 "_qs); // the trailing blank is kept
    typeValue(e, {u"P_DATE"_qs}, u"2024/02/29 23:59:58"_qs);
    typeValue(e, {u"P_FLAG"_qs}, u"1"_qs);
    typeValue(e, {u"P_REC"_qs, u"ID"_qs}, u"41"_qs);
    typeValue(e, {u"P_REC"_qs, u"NAME"_qs}, u"KEY"_qs);
    QTreeWidgetItem *tab = rowOf(e->lstParam, {u"P_TAB"_qs});
    QVERIFY(tab && tab->childCount() == 1);
    e->lstParam->setCurrentItem(tab->child(0));
    typeText(e->txtParam, u"要素"_qs);
    typeValue(e, {u"P_INT"_qs}, u"2147483647"_qs);
    QTest::keyClick(e->txtParam, Qt::Key_Up); // moves on; the value is stored
    QCOMPARE(e->lstParam->currentItem()->text(0), u"P_NULL"_qs);

    RecordedMessages messages;
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{u"プログラムを実行しました。"_qs});
    QCOMPARE(e->RunStatus, 1);
    // What the program received, as a second session reads it.
    QCOMPARE(rowsOf(dba, u"SELECT NAME, VAL FROM SCOTT.EXEC_LOG ORDER BY SEQ"_qs),
             (QStringList{u"P_NUM|-12345.678"_qs, u"P_TEXT|山田 太郎 "_qs, u"P_DATE|2024-02-29 23:59:58"_qs,
                          u"P_FLAG|TRUE"_qs, u"P_REC|41/KEY"_qs, u"P_TAB|要素"_qs, u"P_NULL|(null)"_qs,
                          u"P_INT|2147483647"_qs}));
    const QStringList out = outputLines(e);
    QCOMPARE(out.first(), u"【 実行後パラメータ値 】"_qs);
    for (const QString &line :
         {u"P_NUM : -12345.678"_qs, u"P_TEXT : 山田 太郎 様"_qs, u"P_FLAG : FALSE"_qs, u"P_REC.ID : 42"_qs,
          u"P_REC.NAME : key"_qs, u"P_TAB(i) : 要素!"_qs, u"P_CH : AB"_qs, u"P_NULL : (null)"_qs})
        QVERIFY2(out.contains(line), qPrintable(line + u"\n"_qs + out.join(u'\n')));
    // BINARY_INTEGER's upper limit went in and came back as an integer.
    QVERIFY(out.contains(u"P_INT : 2147483646"_qs));
    QVERIFY(out.contains(u"【 DBMS_OUTPUT 値 】"_qs));
}

void TestFrmExecProc::varrayElements()
{
    sql("CREATE OR REPLACE TYPE NUM_VA AS VARRAY(3) OF NUMBER");
    sql("CREATE OR REPLACE PROCEDURE SUM_VA(P IN NUM_VA, TOTAL OUT NUMBER, FLAG IN BOOLEAN) IS\n"
        "BEGIN\n"
        "  TOTAL := 0;\n"
        "  FOR I IN 1 .. P.COUNT LOOP TOTAL := TOTAL + NVL(P(I), 100); END LOOP;\n"
        "  IF FLAG IS NULL THEN TOTAL := -TOTAL; END IF;\n"
        "END;");
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"SUM_VA"_qs, 51);
    QVERIFY(e);
    QVERIFY(!e->pnlObj->isVisibleTo(e));
    QTreeWidgetItem *va = rowOf(e->lstParam, {u"P"_qs});
    QVERIFY(va);
    QCOMPARE(va->childCount(), 3);
    typeValue(e, {u"P"_qs, u"1"_qs}, u"1.5"_qs);
    typeValue(e, {u"P"_qs, u"3"_qs}, u"2"_qs);
    e->lstParam->setCurrentItem(rowOf(e->lstParam, {u"TOTAL"_qs}));
    RecordedMessages messages;
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{u"プログラムを実行しました。"_qs});
    // Element 2 left empty goes in as NULL; FLAG left empty as NULL too.
    QVERIFY2(outputLines(e).contains(u"TOTAL : -103.5"_qs), qPrintable(e->txtOutput->toPlainText()));
}

void TestFrmExecProc::outputOfAThousandLines()
{
    sql("CREATE OR REPLACE PROCEDURE SAY(N IN NUMBER) IS\n"
        "BEGIN\n"
        "  FOR I IN 1 .. N LOOP DBMS_OUTPUT.PUT_LINE('行 ' || I); END LOOP;\n"
        "END;");
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"SAY"_qs, 51);
    QVERIFY(e);
    typeValue(e, {u"N"_qs}, u"1000"_qs);
    RecordedMessages messages;
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    const QStringList out = outputLines(e);
    const int head = int(out.indexOf(u"【 DBMS_OUTPUT 値 】"_qs));
    QVERIFY(head > 0);
    const QStringList lines = out.mid(head + 1);
    QCOMPARE(lines.size(), 1000);
    QCOMPARE(lines.first(), u"行 1"_qs);
    QCOMPARE(lines.last(), u"行 1000"_qs);
    // The buffer is switched off again after a run that succeeded.
    messages.texts.clear();
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    QCOMPARE(outputLines(e).mid(head + 1).size(), 1000);
}

void TestFrmExecProc::overloadedPackageFunction()
{
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"EXEC_PKG"_qs, 54);
    QVERIFY(e);
    QStringList entries;
    for (int i = 0; i < e->cmbObj->count(); ++i)
        entries << e->cmbObj->itemText(i);
    QCOMPARE(entries.count(u"F"_qs), 2);
    struct Case
    {
        int overload;
        QString type, value, result;
    };
    const int first = int(entries.indexOf(u"F"_qs));
    RecordedMessages messages;
    for (int k = 0; k < 2; ++k) {
        e->cmbObj->setCurrentIndex(first + k);
        QTreeWidgetItem *a = rowOf(e->lstParam, {u"A"_qs});
        QVERIFY(a && rowOf(e->lstParam, {u"RESULT"_qs}));
        // Overload 1 and 2 in the order the server numbers them.
        const bool number = a->text(1) == u"NUMBER";
        typeValue(e, {u"A"_qs}, number ? u"7"_qs : u"七"_qs);
        QTest::mouseClick(e->btnExec, Qt::LeftButton);
        const QString expected = number ? u"RESULT : 70"_qs : u"RESULT : <七>"_qs;
        QVERIFY2(outputLines(e).contains(expected), qPrintable(e->txtOutput->toPlainText()));
    }
    QCOMPARE(messages.texts.count(u"プログラムを実行しました。"_qs), 2);
}

void TestFrmExecProc::failingProgramStillListsItsOutput()
{
    sql("CREATE OR REPLACE PROCEDURE FAIL_AFTER(MSG IN VARCHAR2) IS\n"
        "BEGIN\n"
        "  DBMS_OUTPUT.PUT_LINE('before ' || MSG);\n"
        "  RAISE_APPLICATION_ERROR(-20042, '失敗: ' || MSG);\n"
        "END;");
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"FAIL_AFTER"_qs, 51);
    QVERIFY(e);
    typeValue(e, {u"MSG"_qs}, u"x'; DROP TABLE EXEC_LOG; --"_qs);
    RecordedMessages messages;
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    QCOMPARE(e->RunStatus, 2);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].contains(u"ORA-20042"_qs), qPrintable(messages.texts[0]));
    QVERIFY(messages.texts[0].contains(u"失敗: x'; DROP TABLE EXEC_LOG; --"_qs));
    QVERIFY(outputLines(e).contains(u"before x'; DROP TABLE EXEC_LOG; --"_qs));
    // The typed text was a value, never SQL.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'EXEC_LOG'"_qs),
             QStringList{u"1"_qs});
}

void TestFrmExecProc::workerKeepsTheInterfaceAlive()
{
    // The procedure waits for a row another session holds, so that it ends
    // only once the interface has been seen answering and the row is let go.
    // Run on the interface thread, the start would come back only when the
    // wait gave up, with the run over.
    sql("CREATE TABLE EXEC_HELD (ID NUMBER PRIMARY KEY, N NUMBER)");
    sql("INSERT INTO EXEC_HELD VALUES (1, 0)");
    sql("CREATE OR REPLACE PROCEDURE SLOW(ROW_NO IN NUMBER, DONE OUT VARCHAR2) IS\n"
        "  V NUMBER;\n"
        "BEGIN\n"
        "  SELECT N INTO V FROM EXEC_HELD WHERE ID = ROW_NO FOR UPDATE WAIT 120;\n"
        "  DBMS_OUTPUT.PUT_LINE('woke');\n"
        "  DONE := 'yes';\n"
        "END;");
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"SLOW"_qs, 51);
    QVERIFY(e);
    typeValue(e, {u"ROW_NO"_qs}, u"1"_qs);
    QTest::keyClick(e->txtParam, Qt::Key_Down); // the value is stored on leaving the row
    w->ExecSQL(u"BEGIN DBMS_OUTPUT.ENABLE(20000); END;"_qs);
    e->BuildBlock(false);
    dba->ExecSQL(u"UPDATE SCOTT.EXEC_HELD SET N = 1 WHERE ID = 1"_qs);
    RecordedMessages messages;
    QSignalSpy ended(e, &TfrmExecProc::RunEnded);
    e->StartWorker();
    QVERIFY(e->Running());
    QCOMPARE(e->RunStatus, 0);
    QVERIFY(!main->isEnabled());
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    // The interface thread turns while the worker waits for the row.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 60000);
    QVERIFY(e->Running());
    QCOMPARE(ended.count(), 0);
    dba->ExecSQL(u"ROLLBACK"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
    QVERIFY2(e->RunStatus == 1, qPrintable(messages.texts.join(u'\n')));
    QVERIFY(main->isEnabled());
    QVERIFY(!e->Running());
    QVERIFY(outputLines(e).contains(u"DONE : yes"_qs));
    QVERIFY(outputLines(e).contains(u"woke"_qs));
    QCOMPARE(messages.texts, QStringList{u"プログラムを実行しました。"_qs});
}

void TestFrmExecProc::failedWorkerRunReopensAndTells_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("kept");
    QTest::newRow("commit") << int(IDYES) << u"1"_qs;
    QTest::newRow("roll back") << int(IDNO) << u"0"_qs;
}

void TestFrmExecProc::failedWorkerRunReopensAndTells()
{
    QFETCH(int, answer);
    QFETCH(QString, kept);
    sql("CREATE OR REPLACE PROCEDURE BROKEN IS\n"
        "BEGIN\n"
        "  RAISE_APPLICATION_ERROR(-20001, 'broken');\n"
        "END;");
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"BROKEN"_qs, 51);
    QVERIFY(e);
    // Uncommitted work of the user in the session the run takes over.
    w->ExecSQL(u"INSERT INTO EXEC_LOG VALUES (1, 'UNCOMMITTED', 'x')"_qs);
    e->BuildBlock(false);
    RecordedMessages messages;
    messages.button = answer;
    QSignalSpy ended(e, &TfrmExecProc::RunEnded);
    e->StartWorker();
    QVERIFY(ended.wait(10000));
    QCOMPARE(e->RunStatus, 2);
    QCOMPARE(messages.texts.size(), 2);
    QVERIFY2(messages.texts[0].contains(u"ORA-20001"_qs), qPrintable(messages.texts[0]));
    // Never silent: the user is told that the session is opened again and
    // decides what becomes of the work left open in it.
    QVERIFY2(messages.texts[1].contains(u"接続し直します"_qs) && messages.texts[1].contains(u"コミットしますか"_qs),
             qPrintable(messages.texts[1]));
    QVERIFY(main->isEnabled());
    // The connection works again, and the work went as the user said.
    QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM EXEC_LOG WHERE NAME = 'UNCOMMITTED'"_qs), QStringList{kept});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.EXEC_LOG WHERE NAME = 'UNCOMMITTED'"_qs), QStringList{kept});
}

void TestFrmExecProc::openedFromTheObjectList()
{
    TfrmObject *w = logon();
    // P1 of the schema fixture, as the execute action of the list opens it.
    TfrmExecProc *e = open(w, u"P1"_qs, 51);
    QVERIFY(e);
    QCOMPARE(e->lstParam->topLevelItemCount(), 0);
    // A second open brings the first window forward.
    QCOMPARE(open(w, u"P1"_qs, 51), nullptr);
    QCOMPARE(main->ChildForms().count(e), 1);
    // A program of another owner is called with its owner, names quoted.
    TfrmObject *hr = TfrmObject::Create(main.get(), 0, u"hr"_qs, u"hr"_qs, QString::fromLatin1(FrmexecprocAlias));
    hr->ExecSQL(u"CREATE OR REPLACE PROCEDURE \"hr proc\" (\"a b\" OUT NUMBER) IS BEGIN \"a b\" := 5; END;"_qs);
    hr->ExecSQL(u"GRANT EXECUTE ON \"hr proc\" TO scott"_qs);
    TfrmExecProc *h = open(w, u"hr proc"_qs, 51, u"HR"_qs);
    QVERIFY(h);
    RecordedMessages messages;
    QTest::mouseClick(h->btnExec, Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{u"プログラムを実行しました。"_qs});
    QVERIFY2(outputLines(h).contains(u"a b : 5"_qs), qPrintable(h->txtOutput->toPlainText()));
}

void TestFrmExecProc::debugRunStepsInTheDebugger()
{
    sql("CREATE OR REPLACE PROCEDURE DBG(N IN NUMBER, R OUT NUMBER) IS\n"
        "BEGIN\n"
        "  R := N * 2;\n"
        "  DBMS_OUTPUT.PUT_LINE('twice ' || R);\n"
        "END;");
    Settings().Option.DebugDialog = false;
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"DBG"_qs, 51);
    QVERIFY(e);
    typeValue(e, {u"N"_qs}, u"21"_qs);
    QTest::keyClick(e->txtParam, Qt::Key_Down);
    RecordedMessages messages;
    QSignalSpy ended(e, &TfrmExecProc::RunEnded);
    // The run waits in the server for the debugger the window opens.
    e->btnDebugClick();
    QVERIFY2(e->DebugWindow, qPrintable(messages.texts.join(u'\n')));
    auto *debugger = qobject_cast<TfrmDebug *>(e->DebugWindow.data());
    QVERIFY(debugger);
    // It attaches once shown; each call's end is reported.
    QSignalSpy calls(debugger, &TfrmDebug::CallDone);
    QVERIFY(calls.wait(15000));
    QVERIFY(e->Running());
    QPointer<TfrmDebug> alive(debugger);
    debugger->actNextLine->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(calls.count() >= 2 && !debugger->Busy(), 15000);
    QVERIFY(e->Running());
    debugger->actExec->trigger();
    // The debugger waits for the run's next event in a loop of its own, so
    // the run may well have ended when the trigger returns.
    QVERIFY(ended.count() > 0 || ended.wait(15000));
    QVERIFY2(e->RunStatus == 1, qPrintable(messages.texts.join(u'\n')));
    // The run's end closes the debugger and lists the results.
    QTRY_VERIFY(alive.isNull());
    QVERIFY2(outputLines(e).contains(u"R : 42"_qs), qPrintable(outputLines(e).join(u'\n')));
    QVERIFY(outputLines(e).contains(u"twice 42"_qs));
}

void TestFrmExecProc::screenshot()
{
    TfrmObject *w = logon();
    TfrmExecProc *e = open(w, u"EXEC_PKG"_qs, 53);
    QVERIFY(e);
    e->cmbObj->setCurrentIndex(e->cmbObj->findText(u"RUN"_qs));
    typeValue(e, {u"P_TEXT"_qs}, u"山田 太郎"_qs);
    typeValue(e, {u"P_FLAG"_qs}, u"TRUE"_qs);
    typeValue(e, {u"P_TAB"_qs, QString()}, u"要素"_qs);
    typeValue(e, {u"P_NUM"_qs}, u"10"_qs);
    RecordedMessages messages;
    QTest::mouseClick(e->btnExec, Qt::LeftButton);
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(760, 560);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmexecproc.png"_qs;
    QVERIFY(e->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmExecProc)
#include "tst_frmexecproc.moc"
