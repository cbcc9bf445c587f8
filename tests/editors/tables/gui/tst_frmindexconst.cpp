// The index and constraint editors against the simulator, reached through
// the window factories as the object list and the table editor reach them:
// create, alter, re-create and drop with the catalogue checked afterwards
// and what the objects then do, loads of every index kind, names in lower
// case and Japanese, states of constraints, and pictures of both windows.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/rstorage.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTabWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const FrmindexconstAlias = "QIDX1";
const char *const Alias11 = "QIDX11";

// Whether a statement runs; the server's refusal is the answer, not a failure.
bool runs(TfrmObject *w, const QString &sql)
{
    try {
        w->ExecSQL(sql);
        // The rows are not to lock the table against the editor's DDL.
        w->ExecSQL(u"COMMIT"_qs);
        return true;
    } catch (const std::exception &) {
        // The failed statement's table lock ends with the transaction.
        w->ExecSQL(u"ROLLBACK"_qs);
        return false;
    }
}

// Script lines as statements: each ends at its "/" line.
QStringList statementsOf(const QStringList &lines)
{
    QStringList out;
    QStringList current;
    for (const QString &l : lines) {
        if (l.trimmed() == u"/"_qs) {
            out << current.join(u'\n');
            current.clear();
        } else {
            current << l;
        }
    }
    return out;
}


} // namespace

class TestFrmIndexConst : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void indexCreateAlterRecreateDrop();
    void indexMovedAndReversedWhereItStands();
    void indexKindsLoad_data();
    void indexKindsLoad();
    void indexJapaneseAndLowerCaseNames();
    void indexChecks();
    void clusterIndexLoads();
    void sourceAndStoragePagesCompile();
    void visibilityFrom11g();
    void foreignKeyDisabledThenValidated();
    void mixedCaseForeignKeyDisabledInPlace();
    void keyReaddedWithItsForeignKeys();
    void keyCompressionSurvivesAReCreation();
    void constraintOpenedAgainShowsTheServersState();
    void constraintChangedElsewhereIsNotCompiledFromItsOldState();
    void checkOnTwoLinesAndScript();
    void fragmentationFigureAndRebuild();
    void partitionFiguresAndRebuild();
    void partitionFigureCountsItsDeletedEntries();
    void screenshots();

private:
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmindexconstAlias)); }
    TfrmIndex *openIndex(TfrmObject *w, const QString &name, const QString &table = {})
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.Name = name;
        a.TableName = table;
        return qobject_cast<TfrmIndex *>(TvnWindowFactories::Find(u"TfrmIndex"_qs)->Create(w, a));
    }
    TfrmConst *openConst(TfrmObject *w, const QString &name, const QString &table = {})
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.Name = name;
        a.TableName = table;
        return qobject_cast<TfrmConst *>(TvnWindowFactories::Find(u"TfrmConst"_qs)->Create(w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmindexconstAlias, "SCOTT", text); }
    // "Emp x" with the foreign key "Emp_Fk", enabled, to "Dept x".
    void makeMixedCaseTables()
    {
        dba->ExecSQL(u"CREATE TABLE SCOTT.\"Dept x\" (ID NUMBER CONSTRAINT \"Dept_Pk\" PRIMARY KEY)"_qs);
        dba->ExecSQL(u"CREATE TABLE SCOTT.\"Emp x\" (ID NUMBER, DEPT_ID NUMBER CONSTRAINT \"Emp_Fk\" REFERENCES "
                     "SCOTT.\"Dept x\")"_qs);
    }
    // Clears "enabled" of "Emp_Fk" in its editor and compiles: the key is
    // disabled where it stands, no DROP, no ADD.
    void disableMixedCaseKey(TfrmConst *e)
    {
        QVERIFY(e->chkEnabled->isChecked());
        e->chkEnabled->click();
        Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
        QCOMPARE(CompileEditor(e), QStringList{});
        QCOMPARE(Statements(sim, FrmindexconstAlias).filter(u"\"Emp_Fk\""_qs),
                 QStringList{u"ALTER TABLE SCOTT.\"Emp x\" DISABLE NOVALIDATE CONSTRAINT \"Emp_Fk\""_qs});
    }
    void dropMixedCaseTables()
    {
        dba->ExecSQL(u"DROP TABLE SCOTT.\"Emp x\" PURGE"_qs);
        dba->ExecSQL(u"DROP TABLE SCOTT.\"Dept x\" PURGE"_qs);
    }
    // IX_FRAGP_ID, local on IX_FRAGP of partitions P1 (ids up to `perPart`)
    // and P2 (as many more).
    void makePartitionedIndex(int perPart);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmIndexConst::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmindexconstAlias, "10.2.0.4");
    CreateSchema(sim, FrmindexconstAlias);
    CreateInstance(sim, Alias11, "11.1.0.7");
    CreateSchema(sim, Alias11);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmIndexConst::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmindexconstAlias));
    sql("CREATE TABLE ix_emp (empno NUMBER, ename VARCHAR2(20), deptno NUMBER)");
}

void TestFrmIndexConst::cleanup()
{
    closeAllWindows(main.get());
    for (const char *c : {"DROP CLUSTER ix_cl INCLUDING TABLES", "DROP INDEX ix_src", "DROP INDEX ix_mv"})
        ExecQuietly(sim, FrmindexconstAlias, "SCOTT", c);
    for (const char *t : {"ix_emp", "ix_dept", "受注", "ix_frag", "ix_fragp"})
        ExecQuietly(sim, FrmindexconstAlias, "SCOTT", std::string("DROP TABLE ") + t + " CASCADE CONSTRAINTS");
}

void TestFrmIndexConst::indexCreateAlterRecreateDrop()
{
    TfrmObject *w = logon();
    TfrmIndex *e = openIndex(w, QString(), u"IX_EMP"_qs);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"INDEX - 新規"_qs);
    QCOMPARE(e->lstTabCol->count(), 3);
    // Before 11g there is no visibility to show.
    QVERIFY(e->chkVisibility->isHidden());
    e->txtName->setText(u"IX_EMP_NAME"_qs);
    e->chkUnique->click();
    SelectItems(e->lstTabCol, {u"ENAME"_qs, u"EMPNO"_qs});
    e->btnIns->click();
    // Added in table order.
    QCOMPARE(e->Values().Columns, (QStringList{u"EMPNO"_qs, u"ENAME"_qs}));
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT UNIQUENESS, INDEX_TYPE FROM DBA_INDEXES WHERE OWNER = 'SCOTT' AND "
                         "INDEX_NAME = 'IX_EMP_NAME'"_qs),
             QStringList{u"UNIQUE|NORMAL"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_NAME = 'IX_EMP_NAME' "
                         "ORDER BY COLUMN_POSITION"_qs),
             (QStringList{u"EMPNO"_qs, u"ENAME"_qs}));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"INDEX - SCOTT.IX_EMP_NAME @ QIDX1"_qs);
    QVERIFY(runs(dba, u"INSERT INTO SCOTT.IX_EMP VALUES (1, 'KING', 10)"_qs));
    QVERIFY(!runs(dba, u"INSERT INTO SCOTT.IX_EMP VALUES (1, 'KING', 20)"_qs));

    // An attribute the server changes in place: an ALTER, the index stays.
    e->fraStorage->txtTrnInit->setText(u"5"_qs);
    e->OnChange();
    Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
    {
        RecordedMessages m;
        QCOMPARE(CompileEditor(e), QStringList{});
        QVERIFY2(m.texts.isEmpty(), qPrintable(m.texts.join(u'|')));
    }
    const QStringList ran = Statements(sim, FrmindexconstAlias);
    QVERIFY2(!ran.filter(u"ALTER INDEX SCOTT.IX_EMP_NAME\nINITRANS 5"_qs).isEmpty(), qPrintable(ran.join(u";"_qs)));
    QVERIFY(ran.filter(u"DROP INDEX"_qs).isEmpty());
    QCOMPARE(rowsOf(dba, u"SELECT INI_TRANS FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_EMP_NAME'"_qs),
             QStringList{u"5"_qs});

    // Uniqueness is re-created: the duplicate then goes in.
    e->chkUnique->click();
    const QStringList recreated = CompileEditor(e);
    QVERIFY2(recreated.isEmpty(), qPrintable(recreated.join(u"\n"_qs)));
    QCOMPARE(rowsOf(dba, u"SELECT UNIQUENESS, INI_TRANS FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_EMP_NAME'"_qs),
             QStringList{u"NONUNIQUE|5"_qs});
    QVERIFY(runs(dba, u"INSERT INTO SCOTT.IX_EMP VALUES (1, 'KING', 20)"_qs));

    // Reverse, printed to a file as the CREATE text.
    e->chkReverse->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT INDEX_TYPE FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_EMP_NAME'"_qs),
             QStringList{u"NORMAL/REV"_qs});
    QVERIFY(e->chkReverse->isChecked());
    QTemporaryDir dir;
    e->SaveScript(dir.filePath(u"ix.sql"_qs));
    QFile f(dir.filePath(u"ix.sql"_qs));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(f.readAll());
    QVERIFY2(text.startsWith(u"CREATE INDEX "_qs), qPrintable(text));
    QVERIFY2(text.contains(u"IX_EMP\r\n(EMPNO, ENAME) REVERSE\r\n"_qs), qPrintable(text));
    QVERIFY(text.endsWith(u"/\r\n"_qs));

    QPointer<TfrmIndex> gone = e;
    {
        RecordedMessages yes;
        yes.button = IDYES;
        e->actDelete->trigger();
    }
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_EMP_NAME'"_qs).isEmpty());
}

// Another tablespace and the key order are ALTER INDEX ... REBUILD: the
// index is never dropped, its id and uniqueness stay.
void TestFrmIndexConst::indexMovedAndReversedWhereItStands()
{
    sql("CREATE UNIQUE INDEX ix_mv ON ix_emp (empno) TABLESPACE users INITRANS 4");
    const QString id = u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = 'IX_MV'"_qs;
    const QStringList before = rowsOf(dba, id);
    const QString shown = u"SELECT UNIQUENESS, INDEX_TYPE, TABLESPACE_NAME, INI_TRANS FROM DBA_INDEXES WHERE "
                          "OWNER = 'SCOTT' AND INDEX_NAME = 'IX_MV'"_qs;
    TfrmIndex *e = openIndex(logon(), u"IX_MV"_qs);
    QVERIFY(e);
    const struct {
        const char *tablespace;
        bool reverse;
        const char *statement, *state;
    } steps[] = {
        {"TOOLS", true, "ALTER INDEX SCOTT.IX_MV REBUILD TABLESPACE TOOLS REVERSE", "UNIQUE|NORMAL/REV|TOOLS|4"},
        {"TOOLS", false, "ALTER INDEX SCOTT.IX_MV REBUILD NOREVERSE", "UNIQUE|NORMAL|TOOLS|4"},
        {"USERS", false, "ALTER INDEX SCOTT.IX_MV REBUILD TABLESPACE USERS", "UNIQUE|NORMAL|USERS|4"},
    };
    for (const auto &step : steps) {
        e->fraStorage->cmbTBS->setEditText(QString::fromLatin1(step.tablespace));
        if (e->chkReverse->isChecked() != step.reverse)
            e->chkReverse->click();
        e->OnChange();
        Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
        QCOMPARE(CompileEditor(e), QStringList{});
        const QStringList ran = Statements(sim, FrmindexconstAlias);
        QVERIFY2(ran.contains(QString::fromLatin1(step.statement)), qPrintable(ran.join(u";"_qs)));
        QVERIFY2(ran.filter(u"DROP INDEX"_qs).isEmpty() && ran.filter(u"CREATE "_qs).isEmpty(),
                 qPrintable(ran.join(u";"_qs)));
        QCOMPARE(rowsOf(dba, shown), QStringList{QString::fromLatin1(step.state)});
        QCOMPARE(rowsOf(dba, id), before);
    }
}

void TestFrmIndexConst::indexKindsLoad_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("boxes"); // unique, bitmap, reverse
    QTest::addColumn<QString>("keys");
    QTest::newRow("bitmap") << u"CREATE BITMAP INDEX ix_k ON ix_emp (deptno)"_qs << int(itTable)
                            << QStringList{u"0"_qs, u"1"_qs, u"0"_qs} << u"DEPTNO"_qs;
    QTest::newRow("reverse unique") << u"CREATE UNIQUE INDEX ix_k ON ix_emp (empno, ename) REVERSE"_qs
                                    << int(itTable) << QStringList{u"1"_qs, u"0"_qs, u"1"_qs}
                                    << u"EMPNO\nENAME"_qs;
    QTest::newRow("function-based, descending")
        << u"CREATE INDEX ix_k ON ix_emp (UPPER(ename), empno DESC)"_qs << int(itFunction)
        << QStringList{u"0"_qs, u"0"_qs, u"0"_qs} << u"UPPER(\"ENAME\")\n\"EMPNO\" DESC"_qs;
}

void TestFrmIndexConst::indexKindsLoad()
{
    QFETCH(QString, create);
    QFETCH(int, type);
    QFETCH(QStringList, boxes);
    QFETCH(QString, keys);
    sql(create.toStdString());
    TfrmObject *w = logon();
    TfrmIndex *e = openIndex(w, u"IX_K"_qs);
    QVERIFY(e);
    QCOMPARE(e->GetIndexType(), type);
    const QStringList shown{e->chkUnique->isChecked() ? u"1"_qs : u"0"_qs,
                            e->chkBitmap->isChecked() ? u"1"_qs : u"0"_qs,
                            e->chkReverse->isChecked() ? u"1"_qs : u"0"_qs};
    QCOMPARE(shown, boxes);
    QCOMPARE(type == itFunction ? e->txtFunc->text() : e->Values().Columns.join(u'\n'), keys);
    QCOMPARE(e->cmbTableName->currentText(), u"IX_EMP"_qs);
    // The script, run on the dropped index, makes the same index again.
    const QStringList script = statementsOf(w->ScriptToRun(46, u"SCOTT"_qs, u"IX_K"_qs, u"SCOTT"_qs, u"IX_K"_qs));
    QVERIFY(!script.isEmpty());
    const QString before = rowsOf(dba, u"SELECT INDEX_TYPE, UNIQUENESS FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_K'"_qs).join(u',');
    sql("DROP INDEX ix_k");
    for (const QString &s : script)
        QVERIFY2(runs(w, s), qPrintable(s));
    QCOMPARE(rowsOf(dba, u"SELECT INDEX_TYPE, UNIQUENESS FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_K'"_qs).join(u','),
             before);
    QVERIFY(!e->Changed());
}

void TestFrmIndexConst::indexJapaneseAndLowerCaseNames()
{
    TfrmObject *w = logon();
    w->ExecSQL(u"CREATE TABLE 受注 (品名 VARCHAR2(20), \"qty\" NUMBER)"_qs);
    TfrmIndex *e = openIndex(w, QString(), u"受注"_qs);
    QVERIFY(e);
    e->txtName->setText(u"受注_ix"_qs);
    SelectItems(e->lstTabCol, {u"品名"_qs, u"qty"_qs});
    e->btnIns->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_NAME = '受注_ix' "
                         "ORDER BY COLUMN_POSITION"_qs),
             (QStringList{u"品名"_qs, u"qty"_qs}));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->Values().Columns, (QStringList{u"品名"_qs, u"qty"_qs}));
}

void TestFrmIndexConst::indexChecks()
{
    TfrmObject *w = logon();
    TfrmIndex *e = openIndex(w, QString(), u"IX_EMP"_qs);
    QVERIFY(e);
    e->txtName->setText(u"IX_NONE"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    e->cmbIndexType->setCurrentIndex(itFunction);
    e->cmbIndexTypeSelect();
    e->cmbTableName->setEditText(u"IX_EMP"_qs);
    e->actCompile->trigger();
    e->cmbTableName->setEditText(QString());
    e->actCompile->trigger();
    QCOMPARE(messages.texts, (QStringList{u"インデックス列を指定して下さい。"_qs, u"式列を指定して下さい。"_qs,
                                          u"テーブル名を入力して下さい。"_qs}));
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_NONE'"_qs).isEmpty());
}

void TestFrmIndexConst::clusterIndexLoads()
{
    sql("CREATE CLUSTER ix_cl (deptno NUMBER)");
    sql("CREATE INDEX ix_cl_ix ON CLUSTER ix_cl");
    TfrmObject *w = logon();
    TfrmIndex *e = openIndex(w, u"IX_CL_IX"_qs);
    QVERIFY(e);
    QCOMPARE(e->GetIndexType(), int(itCluster));
    QCOMPARE(e->cmbTableName->currentText(), u"IX_CL"_qs);
    QCOMPARE(e->lblTableName->text(), u"クラスタ"_qs);
    QVERIFY(!e->chkUnique->isEnabled());
    const QStringList script =
        statementsOf(w->ScriptToRun(46, u"SCOTT"_qs, u"IX_CL_IX"_qs, u"SCOTT"_qs, u"IX_CL_IX"_qs));
    QCOMPARE(script.size(), 1);
    QVERIFY2(script[0].startsWith(u"CREATE INDEX SCOTT.IX_CL_IX\nON CLUSTER SCOTT.IX_CL\n"_qs), qPrintable(script[0]));
    // Leaving the cluster type empties the table box.
    e->cmbIndexType->setCurrentIndex(itTable);
    e->cmbIndexTypeSelect();
    QVERIFY(e->cmbTableName->currentText().isEmpty());
    QCOMPARE(e->lblTableName->text(), u"テーブル"_qs);
    QVERIFY(e->chkUnique->isEnabled());
    e->SetChanged(false);
}

void TestFrmIndexConst::sourceAndStoragePagesCompile()
{
    sql("CREATE INDEX ix_src ON ix_emp (ename)");
    TfrmObject *w = logon();
    auto *e = qobject_cast<TfrmIndex *>(w->OpenEditor(46, u"SCOTT"_qs, u"IX_SRC"_qs, 1, false, 0));
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabSource));
    QVERIFY2(e->txtSource->text().contains(u"(ENAME)"_qs), qPrintable(e->txtSource->text()));
    // The edited source runs after the index's DROP.
    e->txtSource->setText(u"CREATE INDEX SCOTT.IX_SRC ON SCOTT.IX_EMP (DEPTNO, EMPNO)\n/"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_NAME = 'IX_SRC' ORDER BY "
                         "COLUMN_POSITION"_qs),
             (QStringList{u"DEPTNO"_qs, u"EMPNO"_qs}));
    // The storage page compiles what the definition page would, and stays.
    e->pagObject->setCurrentWidget(e->tabStorage);
    e->fraStorage->txtTrnMax->setText(u"100"_qs);
    e->OnChange();
    Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
    QCOMPARE(CompileEditor(e), QStringList{});
    QVERIFY(Statements(sim, FrmindexconstAlias).filter(u"DROP INDEX"_qs).isEmpty());
    QCOMPARE(rowsOf(dba, u"SELECT MAX_TRANS FROM DBA_INDEXES WHERE INDEX_NAME = 'IX_SRC'"_qs), QStringList{u"100"_qs});
    QVERIFY(e->IsPageActive(e->tabStorage));
    QVERIFY(!e->Changed());
}

void TestFrmIndexConst::visibilityFrom11g()
{
    Exec(sim, Alias11, "SCOTT", "CREATE TABLE ix_v (a NUMBER)");
    Exec(sim, Alias11, "SCOTT", "CREATE INDEX ix_v_a ON ix_v (a) INVISIBLE");
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(Alias11));
    TfrmIndex *e = openIndex(w, u"IX_V_A"_qs);
    QVERIFY(e);
    QVERIFY(!e->chkVisibility->isHidden());
    QVERIFY(!e->chkVisibility->isChecked());
    e->chkVisibility->click();
    Control(sim, std::string("journal.clear alias=") + Alias11);
    QCOMPARE(CompileEditor(e), QStringList{});
    const QStringList ran = Statements(sim, Alias11);
    QVERIFY2(!ran.filter(u"ALTER INDEX SCOTT.IX_V_A\nVISIBLE"_qs).isEmpty(), qPrintable(ran.join(u';')));
    QVERIFY(ran.filter(u"DROP INDEX"_qs).isEmpty());
    QCOMPARE(rowsOf(w, u"SELECT VISIBILITY FROM USER_INDEXES WHERE INDEX_NAME = 'IX_V_A'"_qs),
             QStringList{u"VISIBLE"_qs});
    Exec(sim, Alias11, "SCOTT", "DROP TABLE ix_v");
}

void TestFrmIndexConst::foreignKeyDisabledThenValidated()
{
    sql("CREATE TABLE ix_dept (deptno NUMBER CONSTRAINT ix_dept_pk PRIMARY KEY)");
    sql("INSERT INTO ix_dept VALUES (10)");
    TfrmObject *w = logon();
    TfrmConst *e = openConst(w, QString(), u"IX_EMP"_qs);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"CONSTRAINT - 新規"_qs);
    e->txtName->setText(u"IX_EMP_FK"_qs);
    e->cmbConstType->setCurrentIndex(ctForeign);
    e->cmbConstTypeChange();
    e->cmbRefSchema->setEditText(u"SCOTT"_qs);
    e->cmbRefTable->setEditText(u"IX_DEPT"_qs);
    e->cmbRefIndex->setEditText(u"IX_DEPT_PK"_qs);
    e->refKeyChange();
    QCOMPARE(e->grdForeign->Cells(0, 1), u"DEPTNO"_qs);
    e->grdForeign->SetCells(1, 1, u"DEPTNO"_qs);
    e->chkEnabled->click();
    QVERIFY(!e->chkValidate->isChecked());
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT CONSTRAINT_TYPE, STATUS, VALIDATED, R_CONSTRAINT_NAME FROM DBA_CONSTRAINTS "
                         "WHERE CONSTRAINT_NAME = 'IX_EMP_FK'"_qs),
             QStringList{u"R|DISABLED|NOT VALIDATED|IX_DEPT_PK"_qs});
    // The disabled key lets an orphan in.
    QVERIFY(runs(dba, u"INSERT INTO SCOTT.IX_EMP VALUES (1, 'KING', 99)"_qs));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->grdForeign->Cells(1, 1), u"DEPTNO"_qs);

    // Enabled with validation the server refuses it: the key comes back as
    // it was.
    e->chkEnabled->click();
    QVERIFY(e->chkValidate->isChecked());
    const QStringList log = CompileEditor(e);
    QVERIFY2(log.join(u'\n').contains(u"ORA-02298"_qs), qPrintable(log.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT STATUS FROM DBA_CONSTRAINTS WHERE CONSTRAINT_NAME = 'IX_EMP_FK'"_qs),
             QStringList{u"DISABLED"_qs});
    e->SetChanged(false);
}

void TestFrmIndexConst::mixedCaseForeignKeyDisabledInPlace()
{
    makeMixedCaseTables();
    TfrmObject *w = logon();
    TfrmConst *e = openConst(w, u"Emp_Fk"_qs);
    QVERIFY(e);
    disableMixedCaseKey(e);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rowsOf(dba, u"SELECT TABLE_NAME, STATUS, VALIDATED FROM DBA_CONSTRAINTS WHERE CONSTRAINT_NAME = "
                         "'Emp_Fk'"_qs),
             QStringList{u"Emp x|DISABLED|NOT VALIDATED"_qs});
    QVERIFY(!e->chkEnabled->isChecked());
    // And enabled again the same way.
    e->chkEnabled->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT STATUS, VALIDATED FROM DBA_CONSTRAINTS WHERE CONSTRAINT_NAME = 'Emp_Fk'"_qs),
             QStringList{u"ENABLED|VALIDATED"_qs});
    e->SetChanged(false);
    dropMixedCaseTables();
}

// An index and a key's index made again keep how their keys are stored,
// also where the settings leave their storage out of the statements.
void TestFrmIndexConst::keyCompressionSurvivesAReCreation()
{
    Settings().Option.ShowStorageSource = false;
    sql("CREATE INDEX ix_cmp ON ix_emp (deptno, ename) COMPRESS 1");
    sql("ALTER TABLE ix_emp ADD CONSTRAINT ix_emp_uk UNIQUE (empno, ename) USING INDEX COMPRESS 1");
    const QString compression = u"SELECT INDEX_NAME, COMPRESSION, TO_CHAR(PREFIX_LENGTH) FROM DBA_INDEXES WHERE "
                                "OWNER = 'SCOTT' AND TABLE_NAME = 'IX_EMP' ORDER BY 1"_qs;
    const QStringList before{u"IX_CMP|ENABLED|1"_qs, u"IX_EMP_UK|ENABLED|1"_qs};
    QCOMPARE(rowsOf(dba, compression), before);
    // Compiles a change that drops the object and makes it again.
    auto recreated = [this](TvnObjectEditor *e, const QString &drop) {
        Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
        QCOMPARE(CompileEditor(e), QStringList{});
        QVERIFY(!Statements(sim, FrmindexconstAlias).filter(drop).isEmpty());
    };
    TfrmObject *w = logon();
    TfrmIndex *i = openIndex(w, u"IX_CMP"_qs);
    QVERIFY(i);
    SelectItems(i->lstTabCol, {u"EMPNO"_qs});
    i->btnIns->click();
    recreated(i, u"DROP INDEX"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'SCOTT' AND INDEX_NAME = "
                         "'IX_CMP' ORDER BY COLUMN_POSITION"_qs),
             (QStringList{u"DEPTNO"_qs, u"ENAME"_qs, u"EMPNO"_qs}));
    QCOMPARE(rowsOf(dba, compression), before);
    // Its source shows it as well.
    i->pagObject->setCurrentWidget(i->tabSource);
    QVERIFY2(i->txtSource->text().contains(u"\nCOMPRESS 1\n"_qs), qPrintable(i->txtSource->text()));
    i->SetChanged(false);
    TfrmConst *k = openConst(w, u"IX_EMP_UK"_qs);
    QVERIFY(k);
    // A deferrable key is another key: dropped and added again.
    k->chkDeferrable->click();
    recreated(k, u"DROP CONSTRAINT"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT DEFERRABLE FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND CONSTRAINT_NAME = "
                         "'IX_EMP_UK'"_qs),
             QStringList{u"DEFERRABLE"_qs});
    QCOMPARE(rowsOf(dba, compression), before);
    // The key's script says so where the script options leave storage out.
    TScriptOption &o = Settings().ScriptOption;
    o.Pct = o.Trn = o.Tablespace = o.Storage = o.CacheLog = false;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    w->WriteObjectScript(66, u"SCOTT"_qs, u"IX_EMP_UK"_qs, out);
    const QString script = QString::fromUtf8(out.data());
    QVERIFY2(script.contains(u"\r\nUSING INDEX\r\nCOMPRESS 1\r\nENABLE\r\n"_qs), qPrintable(script));
}

// An editor left open while its object was dropped and made again shows,
// when it is opened again, what the server holds now, and changes that.
void TestFrmIndexConst::constraintOpenedAgainShowsTheServersState()
{
    const QString status = u"SELECT STATUS FROM DBA_CONSTRAINTS WHERE CONSTRAINT_NAME = 'Emp_Fk'"_qs;
    makeMixedCaseTables();
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmConst>(w, 66, u"SCOTT"_qs, u"Emp_Fk"_qs);
    QVERIFY(e);
    e->chkEnabled->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, status), QStringList{u"DISABLED"_qs});
    // Another session makes the tables again, the key enabled.
    dropMixedCaseTables();
    makeMixedCaseTables();
    // The open brings the window forward.
    QCOMPARE(w->OpenEditor(66, u"SCOTT"_qs, u"Emp_Fk"_qs, 0, false, 0), nullptr);
    disableMixedCaseKey(e);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rowsOf(dba, status), QStringList{u"DISABLED"_qs});
    e->SetChanged(false);
    dropMixedCaseTables();
}

// A change whose statements were worked out from a state another session
// changed meanwhile runs nothing: the user is told and sees the state now.
void TestFrmIndexConst::constraintChangedElsewhereIsNotCompiledFromItsOldState()
{
    sql("ALTER TABLE ix_emp ADD CONSTRAINT ix_emp_ck CHECK (empno > 0)");
    TfrmObject *w = logon();
    TfrmConst *e = openConst(w, u"IX_EMP_CK"_qs);
    QVERIFY(e);
    QVERIFY(e->chkEnabled->isChecked());
    e->chkEnabled->click();
    sql("ALTER TABLE ix_emp DISABLE CONSTRAINT ix_emp_ck");
    Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.size() == 1 && shown[0].contains(u"サーバー上で変更されました"_qs), qPrintable(shown.join(u'\n')));
    QVERIFY(Statements(sim, FrmindexconstAlias).filter(u"IX_EMP_CK"_qs).isEmpty());
    QVERIFY(!e->chkEnabled->isChecked());
    QVERIFY(!e->Changed());
}

void TestFrmIndexConst::keyReaddedWithItsForeignKeys()
{
    sql("CREATE TABLE ix_dept (deptno NUMBER CONSTRAINT ix_dept_pk PRIMARY KEY)");
    sql("ALTER TABLE ix_emp ADD CONSTRAINT ix_emp_fk FOREIGN KEY (deptno) REFERENCES ix_dept ON DELETE CASCADE");
    TfrmObject *w = logon();
    TfrmConst *e = openConst(w, u"IX_DEPT_PK"_qs);
    QVERIFY(e);
    QCOMPARE(e->ConstType(), int(ctPrimary));
    QCOMPARE(e->lstIdxCol->count(), 1);
    QVERIFY(!e->pnlObj->isEnabled());
    e->chkRely->click();
    // A deferrable key is another key: it is dropped and added again (a
    // state alone changes in place).
    e->chkDeferrable->click();
    Control(sim, std::string("journal.clear alias=") + FrmindexconstAlias);
    QCOMPARE(CompileEditor(e), QStringList{});
    const QStringList ran = Statements(sim, FrmindexconstAlias);
    const QStringList ddl = ran.filter(u"ALTER TABLE"_qs);
    QVERIFY2(ddl.size() == 4, qPrintable(ran.join(u"\n;\n"_qs)));
    QVERIFY(ddl[0].contains(u"DROP CONSTRAINT IX_EMP_FK"_qs));
    QVERIFY(ddl[1].contains(u"DROP CONSTRAINT IX_DEPT_PK"_qs));
    QVERIFY(ddl[2].contains(u"ADD CONSTRAINT IX_DEPT_PK"_qs));
    QVERIFY(ddl[3].contains(u"ADD CONSTRAINT IX_EMP_FK"_qs));
    QCOMPARE(rowsOf(dba, u"SELECT CONSTRAINT_NAME, STATUS, NVL(RELY, '-'), NVL(DELETE_RULE, '-') FROM "
                         "DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND TABLE_NAME IN ('IX_EMP', 'IX_DEPT') "
                         "AND CONSTRAINT_TYPE IN ('P', 'R') ORDER BY 1"_qs),
             (QStringList{u"IX_DEPT_PK|ENABLED|RELY|-"_qs, u"IX_EMP_FK|ENABLED|-|CASCADE"_qs}));
    QVERIFY(e->chkRely->isChecked());
}

void TestFrmIndexConst::checkOnTwoLinesAndScript()
{
    TfrmObject *w = logon();
    TfrmConst *e = openConst(w, QString(), u"IX_EMP"_qs);
    QVERIFY(e);
    e->txtName->setText(u"ix_emp_ck"_qs);
    e->cmbConstType->setCurrentIndex(ctCheck);
    e->cmbConstTypeChange();
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabStorage)));
    e->txtCheck->setText(u"EMPNO > 0\nAND DEPTNO < 100"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT SEARCH_CONDITION FROM DBA_CONSTRAINTS WHERE CONSTRAINT_NAME = 'ix_emp_ck'"_qs),
             QStringList{u"EMPNO > 0 AND DEPTNO < 100"_qs});
    QVERIFY(!runs(dba, u"INSERT INTO SCOTT.IX_EMP VALUES (0, 'KING', 10)"_qs));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    w->WriteObjectScript(66, u"SCOTT"_qs, u"ix_emp_ck"_qs, out);
    QCOMPARE(QString::fromUtf8(out.data()),
             u"ALTER TABLE IX_EMP ADD CONSTRAINT \"ix_emp_ck\"\r\nCHECK (EMPNO > 0 AND DEPTNO < 100 )\r\n"
             "ENABLE\r\n/\r\n"_qs);
}

void TestFrmIndexConst::fragmentationFigureAndRebuild()
{
    sql("CREATE TABLE ix_frag (id NUMBER, v VARCHAR2(20))");
    sql("INSERT INTO ix_frag SELECT LEVEL, 'row ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 1000");
    sql("COMMIT");
    sql("CREATE INDEX ix_frag_id ON ix_frag (id)");
    TfrmObject *w = logon();
    TfrmIndex *e = openIndex(w, u"IX_FRAG_ID"_qs);
    QVERIFY(e);
    e->resize(720, 460);
    e->pagObject->setCurrentWidget(e->tabStorage);
    QCOMPARE(e->Fragmentation(), 0.0);
    QCOMPARE(e->lblFragmentation->width(), 0);
    QCOMPARE(e->pnlFragmentation->toolTip(), u"断片化の割合: 0%"_qs);
    QVERIFY(e->btnRebuild2->isHidden());

    // A quarter of the rows deleted by another session: their entries stay
    // in the index until it is built again.
    sql("DELETE FROM ix_frag WHERE MOD(id, 4) = 0");
    sql("COMMIT");
    {
        RecordedMessages m;
        e->actRefresh->trigger();
    }
    QCOMPARE(e->Fragmentation(), 0.25);
    QCOMPARE(e->pnlFragmentation->toolTip(), u"断片化の割合: 25%"_qs);
    QCOMPARE(e->lblFragmentation->width(),
             int(std::lround(0.25 * e->pnlFragmentation->width())));
    QVERIFY(e->lblFragmentation->width() > 0);

    // Declined: nothing happens.
    {
        actiontest::Answers no;
        no.questionButton = IDNO;
        e->btnRebuild->click();
        QCOMPARE(no.texts(), QStringList{u"インデックス再構築を行いますか？"_qs});
    }
    QCOMPARE(e->Fragmentation(), 0.25);
    {
        actiontest::Answers yes;
        yes.checks.insert(u"ONLINEオプション"_qs, true);
        e->btnRebuild->click();
        QCOMPARE(yes.texts(), (QStringList{u"インデックス再構築を行いますか？"_qs,
                                           u"再構築が完了しました。"_qs}));
    }
    QCOMPARE(e->Fragmentation(), 0.0);
    QCOMPARE(e->lblFragmentation->width(), 0);
    // The server's own view after the rebuild, from another session.
    dba->ExecSQL(u"ANALYZE INDEX SCOTT.IX_FRAG_ID VALIDATE STRUCTURE"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT DEL_LF_ROWS || '/' || LF_ROWS FROM INDEX_STATS WHERE NAME = "
                         "'IX_FRAG_ID'"_qs),
             QStringList{u"0/750"_qs});
}

void TestFrmIndexConst::makePartitionedIndex(int perPart)
{
    sql("CREATE TABLE ix_fragp (id NUMBER, v VARCHAR2(20)) PARTITION BY RANGE (id) "
        "(PARTITION p1 VALUES LESS THAN (" + std::to_string(perPart + 1) +
        "), PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    sql("INSERT INTO ix_fragp SELECT LEVEL, 'row ' || LEVEL FROM DUAL CONNECT BY LEVEL <= " +
        std::to_string(2 * perPart));
    sql("COMMIT");
    sql("CREATE INDEX ix_fragp_id ON ix_fragp (id) LOCAL");
}

void TestFrmIndexConst::partitionFiguresAndRebuild()
{
    makePartitionedIndex(500);
    sql("ALTER INDEX ix_fragp_id MODIFY PARTITION p1 UNUSABLE");
    sql("ALTER INDEX ix_fragp_id MODIFY PARTITION p2 UNUSABLE");
    TfrmIndex *e = openIndex(logon(), u"IX_FRAGP_ID"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabStorage);
    TvnStringGrid *g = e->fraStorage->grdPartition;
    // Every partition row measured; the trailing row carries no figure.
    QCOMPARE(g->Cells(PartCol::Name, 1), u"P1"_qs);
    QCOMPARE(g->Cells(PartCol::Count, 1), u"0"_qs);
    QCOMPARE(g->Cells(PartCol::Count, 2), u"0"_qs);
    QVERIFY(g->Cells(PartCol::Count, g->RowCount() - 1).isEmpty());
    QVERIFY(!e->btnRebuild2->isHidden());

    // Each partition is rebuilt on its own.
    actiontest::Answers yes;
    e->btnRebuild2->click();
    QCOMPARE(yes.texts(), (QStringList{u"インデックス再構築を行いますか？"_qs,
                                       u"再構築が完了しました。"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT PARTITION_NAME || ' ' || STATUS FROM DBA_IND_PARTITIONS WHERE "
                         "INDEX_NAME = 'IX_FRAGP_ID' ORDER BY PARTITION_POSITION"_qs),
             (QStringList{u"P1 USABLE"_qs, u"P2 USABLE"_qs}));

    // A partition row that is not on the server yet: the rows above it are
    // rebuilt, then the failure is told.
    sql("ALTER INDEX ix_fragp_id MODIFY PARTITION p1 UNUSABLE");
    const int trailing = g->RowCount() - 1;
    g->SetEditText(PartCol::Name, trailing, u"P3"_qs);
    actiontest::Answers again;
    e->btnRebuild2->click();
    QCOMPARE(again.texts().mid(0, 2), (QStringList{u"インデックス再構築を行いますか？"_qs,
                                                   u"再構築に失敗しました。"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT STATUS FROM DBA_IND_PARTITIONS WHERE INDEX_NAME = "
                         "'IX_FRAGP_ID' AND PARTITION_NAME = 'P1'"_qs),
             QStringList{u"USABLE"_qs});
}

void TestFrmIndexConst::partitionFigureCountsItsDeletedEntries()
{
    makePartitionedIndex(100);
    // A quarter of the first partition's entries deleted, none of the second's.
    sql("DELETE FROM ix_fragp WHERE id <= 25");
    sql("COMMIT");
    // The figure needs the server's statistics of one partition.
    dba->ExecSQL(u"ANALYZE INDEX SCOTT.IX_FRAGP_ID PARTITION (P1) VALIDATE STRUCTURE"_qs);
    // The leaf rows still count the deleted entries, as the server's do.
    QCOMPARE(rowsOf(dba, u"SELECT LF_ROWS || '/' || DEL_LF_ROWS FROM INDEX_STATS WHERE NAME = 'IX_FRAGP_ID' AND "
                         "PARTITION_NAME = 'P1'"_qs),
             QStringList{u"100/25"_qs});
    TfrmIndex *e = openIndex(logon(), u"IX_FRAGP_ID"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabStorage);
    TvnStringGrid *g = e->fraStorage->grdPartition;
    QCOMPARE(g->Cells(PartCol::Name, 1), u"P1"_qs);
    QCOMPARE(g->Cells(PartCol::Count, 1).toDouble(), 0.25);
    QCOMPARE(g->Cells(PartCol::Count, 2).toDouble(), 0.0);
}

void TestFrmIndexConst::screenshots()
{
    sql("CREATE TABLE 受注 (品名 VARCHAR2(20), 数量 NUMBER, 単価 NUMBER)");
    sql("CREATE UNIQUE INDEX 受注_品名 ON 受注 (品名, 数量)");
    sql("ALTER TABLE 受注 ADD CONSTRAINT 受注_数量 CHECK (数量 > 0)");
    TfrmObject *w = logon();
    auto *i = qobject_cast<TfrmIndex *>(w->OpenEditor(46, u"SCOTT"_qs, u"受注_品名"_qs, 0, false, 0));
    QVERIFY(i);
    QVERIFY(ShootEditor(main.get(), i, "tst_frmindex_define.png"));
    i->pagObject->setCurrentWidget(i->tabSource);
    QVERIFY(ShootEditor(main.get(), i, "tst_frmindex_source.png"));
    // A quarter of the entries deleted: the bar a quarter of its panel.
    for (const char *row : {"('机', 1, 100)", "('椅子', 2, 50)", "('棚', 3, 80)", "('鞄', 4, 30)"})
        sql(std::string("INSERT INTO 受注 VALUES ") + row);
    sql("DELETE FROM 受注 WHERE 品名 = '棚'");
    sql("COMMIT");
    i->pagObject->setCurrentWidget(i->tabStorage);
    QVERIFY(ShootEditor(main.get(), i, "tst_frmindex_storage.png"));
    QCOMPARE(i->Fragmentation(), 0.25);
    auto *c = qobject_cast<TfrmConst *>(w->OpenEditor(66, u"SCOTT"_qs, u"受注_数量"_qs, 0, false, 0));
    QVERIFY(c);
    QVERIFY(ShootEditor(main.get(), c, "tst_frmconst_check.png"));
    TfrmConst *k = openConst(w, QString(), u"受注"_qs);
    QVERIFY(k);
    k->show();
    QVERIFY(ShootEditor(main.get(), k, "tst_frmconst_new.png"));
}

QTEST_MAIN(TestFrmIndexConst)
#include "tst_frmindexconst.moc"
