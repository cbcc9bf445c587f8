// The test-data generator's window through its widgets against the
// simulator: the set types offered, the rule pages, the checks with their
// messages and focus, the settings document offered at the next opening, a
// run and a test run, and what the server holds afterwards through a second
// session. Screenshots of both pages are written beside the test.
#include "../../main/gui/mainfixture.h"
#include "../otherrows.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "datautil/fdatagen.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "sqltools/rdata.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Used as the simulator instance name and as the server name for every logon here, so the window's
// sessions and the checking session all reach the same database.
const char *const kFrmdatagenAlias = "VNDGWIN";

// Every message box recorded; questions answered Yes unless a test says
// otherwise.
struct FrmdatagenAnswers : maintest::RecordedMessages {
    // Each test builds one of these on the stack; a test that needs another answer overwrites
    // button before the window asks anything.
    FrmdatagenAnswers() { button = IDYES; }
};

} // namespace

// Each test opens its windows through open() or adds them to forms, so that cleanup() can delete
// them before the next test starts.
class TestFrmDataGen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void offeredSetTypesFollowTheColumn();
    void rulePageStoresTheRuleAndItsSummary();
    void checksRefuseWithMessageAndFocus();
    void runFillsTheTableAndTheNextOpeningOffersTheSettings();
    void damagedSettingsAreIgnoredSilently();
    void normalModeClearsParentValues();
    void testRunShowsRowsAndLeavesTheTableAlone();
    void handOverOpensAChildWindowThatOffersTheSettingsOnce();
    void killedSessionStopsTheRunAtItsFirstRow();
    void screenshots();

private:
    // Runs one statement as SCOTT through the simulator's control call, outside the window's
    // session. The text is wrapped in double quotes, so the statements in this file quote their
    // literals with single quotes only.
    void sql(const std::string &text)
    {
        maintest::Control(control,
                          std::string("exec alias=") + kFrmdatagenAlias + " user=SCOTT sql=\"" + text + "\"");
    }
    // Reads through the second session DGWINOTHER, so only rows that another session can see are
    // counted.
    QStringList rowsOf(const QString &text) { return datagentest::RowsOf(u"DGWINOTHER"_s, text); }
    // The form gets w as its parent and uses w's logon. Keeping a guarded pointer lets cleanup()
    // skip a window that is already gone, because deleting a null pointer does nothing.
    TfrmDataGenerate *open(const QString &table = u"DG_ITEM"_s)
    {
        auto *form = new TfrmDataGenerate(w, u"SCOTT"_s, table);
        forms << form;
        return form;
    }
    // Finds a top-level row by the column name in column 0. It returns nullptr when the name is
    // absent, and callers that dereference the result at once rely on the column existing.
    QTreeWidgetItem *item(TfrmDataGenerate *f, const QString &column)
    {
        for (int i = 0; i < f->lstColumn->topLevelItemCount(); ++i)
            if (f->lstColumn->topLevelItem(i)->text(0) == column)
                return f->lstColumn->topLevelItem(i);
        return nullptr;
    }
    // QVERIFY returns only from this helper. A missing column is recorded as a failure, but the
    // calling test keeps running.
    void select(TfrmDataGenerate *f, const QString &column)
    {
        QTreeWidgetItem *it = item(f, column);
        QVERIFY(it);
        f->lstColumn->setCurrentItem(it);
        it->setSelected(true);
    }
    // Looks the entry up by its item data, the set-type constant, not by its text. setCurrentIndex
    // alone does not emit activated, which Qt sends only for a user's choice, so the signal is
    // emitted by hand to trigger the form's reaction.
    void chooseSetType(TfrmDataGenerate *f, int setType)
    {
        const int at = f->cmbSetType->findData(setType);
        QVERIFY2(at >= 0, "set type offered");
        f->cmbSetType->setCurrentIndex(at);
        emit f->cmbSetType->activated(at);
    }
    // Keeps the combo's order, so the comparisons below also check the order of the offered types.
    QStringList offered(TfrmDataGenerate *f)
    {
        QStringList out;
        for (int i = 0; i < f->cmbSetType->count(); ++i)
            out << f->cmbSetType->itemText(i);
        return out;
    }
    // Settings document for DG_ITEM. init() deletes it and DG_CHILD's document, so each test
    // starts with no previous settings to offer.
    QString documentFile() { return DataDir() + u"DATAGEN/DG_ITEM.prm"_s; }

    maintest::ControlFn control = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<access::TvnOraDatabase> other;
    TfrmObject *w = nullptr;
    QList<QPointer<TfrmDataGenerate>> forms;
};

// DG_DEPT supplies two parent rows, DG_ITEM has a primary key, a NOT NULL UNIQUE code and a
// SYSDATE default, and DG_CHILD has a one-column foreign key to DG_DEPT. Each test then relies on
// these columns.
void TestFrmDataGen::initTestCase()
{
    maintest::PrepareFolders();
    control = maintest::LoadSimulator();
    maintest::CreateInstance(control, kFrmdatagenAlias, "10.2.0.4");
    sql("CREATE TABLE DG_DEPT (DEPTNO NUMBER(4) PRIMARY KEY, DNAME VARCHAR2(14) NOT NULL)");
    sql("INSERT INTO DG_DEPT VALUES (10, 'ACCOUNTING')");
    sql("INSERT INTO DG_DEPT VALUES (20, 'RESEARCH')");
    sql("CREATE TABLE DG_ITEM (ID NUMBER(8) PRIMARY KEY, CODE VARCHAR2(8) NOT NULL UNIQUE, "
        "NAME VARCHAR2(20), PRICE NUMBER(7,2), MADE DATE DEFAULT SYSDATE, SOLD DATE)");
    sql("CREATE TABLE DG_CHILD (DEPTNO NUMBER(4) NOT NULL REFERENCES DG_DEPT, SEQ NUMBER(4), "
        "DNAME VARCHAR2(14))");
    sql("COMMIT");
    TfrmDataGenerate::Register();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    // w is the object window logged on as scott, and it is the parent and session for the forms
    // that open() creates.
    w = TfrmObject::Create(main.get(), 0, u"tiger"_s, u"scott"_s, QString::fromLatin1(kFrmdatagenAlias));
    QVERIFY(w);
    // A second, independent logon, used by rowsOf() to see what the server holds after a window
    // has run.
    other = std::make_unique<access::TvnOraDatabase>();
    other->SetDatabaseName(u"DGWINOTHER"_s);
    other->SetServerName(QString::fromLatin1(kFrmdatagenAlias));
    other->SetUserName(u"SCOTT"_s);
    other->SetPassword(u"tiger"_s);
    other->SilentMode = true;
    other->Open();
}

// Tears down in the reverse order of creation: the second session first, then the main window that
// owns w.
void TestFrmDataGen::cleanupTestCase()
{
    other.reset();
    main.reset();
}

// Only the generated tables are emptied. DG_DEPT is only ever read, so its two rows stay for the
// whole run.
void TestFrmDataGen::init()
{
    sql("DELETE FROM DG_ITEM");
    sql("DELETE FROM DG_CHILD");
    sql("COMMIT");
    QFile::remove(documentFile());
    QFile::remove(DataDir() + u"DATAGEN/DG_CHILD.prm"_s);
}

// Also called in the middle of tests, to close a window so that the next opening finds the
// document it saved.
void TestFrmDataGen::cleanup()
{
    for (const auto &f : forms)
        delete f.data();
    forms.clear();
}

// With no document there is no question, and each column gets a default rule: ID, the primary key,
// is serial, MADE is fixed to its SYSDATE default, and SOLD has none.
void TestFrmDataGen::offeredSetTypesFollowTheColumn()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open();
    f->LoadSettingsDocument();
    QVERIFY2(messages.texts.isEmpty(), "no document: defaults without a question");
    QCOMPARE(item(f, u"ID"_s)->text(1), u"NUMBER(8,0)"_s);
    QCOMPARE(item(f, u"ID"_s)->text(2), u"Y"_s);
    QCOMPARE(item(f, u"ID"_s)->text(3), u"連番"_s);
    QCOMPARE(item(f, u"MADE"_s)->text(3), u"固定値"_s);
    QCOMPARE(item(f, u"MADE"_s)->text(4), u"SYSDATE"_s);
    QCOMPARE(item(f, u"SOLD"_s)->text(3), u"未指定"_s);
    select(f, u"ID"_s);
    // The NOT NULL key column is offered no unspecified entry, while the nullable date column SOLD
    // is offered the date variants as well.
    QCOMPARE(offered(f), (QStringList{u"連番"_s, u"固定値"_s, u"リンクテーブル値"_s}));
    select(f, u"SOLD"_s);
    QCOMPARE(offered(f), (QStringList{u"未指定"_s, u"連番(日付)"_s, u"固定値"_s, u"乱数値(日時)"_s,
                                      u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}));
    // The null-ratio box stays disabled until a random type is chosen; choosing random date
    // enables it and turns to the date page.
    QVERIFY(!f->updNull->isEnabled());
    chooseSetType(f, stRandomDate);
    QCOMPARE(f->pagSetType->currentWidget(), f->tabDate);
    QVERIFY(f->updNull->isEnabled());
    QVERIFY(f->cmbDateType->isEnabled());

    // A linked table: the schema's tables, then its columns, are offered.
    select(f, u"NAME"_s);
    chooseSetType(f, stLinkTable);
    QCOMPARE(f->cmbLinkOwner->currentText(), u"SCOTT"_s);
    // The owner list includes other schemas such as SYSTEMX. Switching the owner away and back
    // makes the table list reload for SCOTT.
    QVERIFY(f->cmbLinkOwner->findText(u"SYSTEMX"_s) >= 0);
    f->cmbLinkOwner->setEditText(u"SYS"_s);
    f->cmbLinkOwner->setEditText(u"SCOTT"_s);
    QVERIFY(f->cmbLinkTable->findText(u"DG_DEPT"_s) >= 0);
    f->cmbLinkTable->setEditText(u"DG_DEPT"_s);
    // DG_DEPT has exactly two columns, DEPTNO and DNAME.
    QCOMPARE(f->cmbLinkColumn->count(), 2);
    f->cmbLinkColumn->setEditText(u"DNAME"_s);
    // The summary column of the list shows the link as owner.table.column.
    QCOMPARE(item(f, u"NAME"_s)->text(4), u"SCOTT.DG_DEPT.DNAME"_s);
}

void TestFrmDataGen::rulePageStoresTheRuleAndItsSummary()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open();
    f->LoadSettingsDocument();
    select(f, u"CODE"_s);
    chooseSetType(f, stSerial);
    QCOMPARE(f->pagSetType->currentWidget(), f->tabNumber);
    // For a serial rule the rounding field is relabelled as the step, and the upper bound is
    // disabled.
    QCOMPARE(f->lblMarume->text(), u"増分値"_s);
    QVERIFY(!f->txtNumTo->isEnabled());
    f->chkPrefix->setChecked(true);
    f->txtPrefix->setText(u"A"_s);
    f->txtNumFrom->setText(u"1"_s);
    f->txtMarume->setText(u"5"_s);
    // The summary traced: prefix A, start 1, the unset and disabled upper bound shown as 0, and
    // the step 5 in parentheses.
    QCOMPARE(item(f, u"CODE"_s)->text(4), u"A + 1～0(5)"_s);
    // Rules() is indexed in column order: ID 0, CODE 1, NAME 2.
    const TColParams &code = f->Rules()[1];
    QCOMPARE(code.SetType, quint8(stSerial));
    QVERIFY(code.PrefixOn);
    QCOMPARE(double(code.Marume), 5.0);

    select(f, u"NAME"_s);
    chooseSetType(f, stChoice);
    QCOMPARE(f->pagSetType->currentWidget(), f->tabIn);
    f->grdIn->setItem(0, 0, new QTableWidgetItem(u"東京"_s));
    // Filling the last row of the choice grid appends an empty row, so one value gives two rows.
    QCOMPARE(f->grdIn->rowCount(), 2);
    f->grdIn->setItem(1, 0, new QTableWidgetItem(u"大阪"_s));
    f->updNull->setValue(10);
    QCOMPARE(f->Rules()[2].Values, (QStringList{u"東京"_s, u"大阪"_s}));
    // The null ratio of 10 is appended to the summary as NULL10%.
    QCOMPARE(item(f, u"NAME"_s)->text(4), u"東京,大阪 NULL10%"_s);

    // A fixed value cannot be null, so the ratio is reset to 0 and the box disabled.
    chooseSetType(f, stFixed);
    QCOMPARE(f->updNull->value(), 0);
    QVERIFY(!f->updNull->isEnabled());
    // Back to the first column and again: the rule is shown as stored.
    select(f, u"CODE"_s);
    QCOMPARE(f->txtPrefix->text(), u"A"_s);
    QCOMPARE(f->txtMarume->text(), u"5"_s);
}

// The form is shown so that focus can move into it, and QTRY waits because focus arrives through
// the event loop.
void TestFrmDataGen::checksRefuseWithMessageAndFocus()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open();
    f->show();
    f->LoadSettingsDocument();
    f->txtCount->setText(QString());
    QVERIFY(!f->InputCheck());
    QCOMPARE(messages.texts.value(0), u"作成件数を入力して下さい。"_s);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->txtCount));

    f->txtCount->setText(u"5"_s);
    select(f, u"MADE"_s);
    // A fixed value that is not valid for a date column is refused, and the check moves the list's
    // current row to the column at fault.
    f->txtVariable->setPlainText(u"A"_s);
    messages.texts.clear();
    QVERIFY(!f->InputCheck());
    QCOMPARE(messages.texts, QStringList{u"固定値として設定された値が無効です。"_s});
    QCOMPARE(f->lstColumn->currentItem()->text(0), u"MADE"_s);
    f->txtVariable->setPlainText(u"SYSDATE"_s);
    messages.texts.clear();
    QVERIFY(f->InputCheck());
    QVERIFY(messages.texts.isEmpty());
}

// Committing every 50 rows gives log lines at 50, 100 and 120. The final 120 is the remainder
// after the two full batches.
void TestFrmDataGen::runFillsTheTableAndTheNextOpeningOffersTheSettings()
{
    Settings().Option.DataGenCommit = 50;
    {
        FrmdatagenAnswers messages;
        TfrmDataGenerate *f = open();
        f->LoadSettingsDocument();
        f->txtCount->setText(u"120"_s);
        select(f, u"NAME"_s);
        chooseSetType(f, stChoice);
        f->grdIn->setItem(0, 0, new QTableWidgetItem(u"東京"_s));
        f->btnExec->click();
        QCOMPARE(messages.texts, QStringList{u"データを生成します。よろしいですか？"_s});
        QCOMPARE(f->pagGenerate->currentWidget(), f->tabLog);
        const QString log = f->txtLog->toPlainText();
        QVERIFY2(log.contains(u"50 件のデータを確定\n100 件のデータを確定\n120 件のデータを確定"_s),
                 qPrintable(log));
        QVERIFY(log.endsWith(u"データ作成処理が終了しました。"_s));
    }
    // All 120 rows hold distinct codes, as the UNIQUE constraint demands, and the count is read
    // through the other session, so the rows were committed.
    QCOMPARE(rowsOf(u"SELECT COUNT(*), COUNT(DISTINCT CODE), MIN(NAME), MAX(NAME) FROM DG_ITEM"_s),
             QStringList{u"120|120|東京|東京"_s});
    QVERIFY(QFile::exists(documentFile()));
    cleanup();

    // Opened again: the document is offered; Yes reads it, No gives defaults.
    struct Case {
        int answer;
        int nameType;
        qint64 count;
    } cases[] = {{IDYES, stChoice, 120}, {IDNO, stRandomString, 0}};
    for (const Case &c : cases) {
        FrmdatagenAnswers messages;
        messages.button = c.answer;
        TfrmDataGenerate *f = open();
        f->LoadSettingsDocument();
        QCOMPARE(messages.texts, QStringList{u"前回の設定値を読み込みますか？"_s});
        QCOMPARE(int(f->Rules()[2].SetType), c.nameType);
        QCOMPARE(f->txtCount->AsInteger(), c.count);
        cleanup();
    }
}

// The first document is cut off mid-element and the second has a different root. Both exist, so
// the question is still asked, but every rule stays stNone and no error message follows.
void TestFrmDataGen::damagedSettingsAreIgnoredSilently()
{
    QDir().mkpath(DataDir() + u"DATAGEN"_s);
    for (const QByteArray &bytes :
         {QByteArray("<VNDOC VNDOC-VERSION=\"2\"><DATAGEN"), QByteArray("<OTHER/>")}) {
        QFile file(documentFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        FrmdatagenAnswers messages;
        TfrmDataGenerate *f = open();
        f->LoadSettingsDocument();
        QCOMPARE(messages.texts, QStringList{u"前回の設定値を読み込みますか？"_s});
        for (const TColParams &r : f->Rules())
            QCOMPARE(int(r.SetType), int(stNone));
        cleanup();
    }
}

void TestFrmDataGen::normalModeClearsParentValues()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open(u"DG_CHILD"_s);
    // The check runs before LoadSettingsDocument, so the mode is chosen when the window is built.
    QVERIFY2(f->rdoMaster->isChecked(), "a one-column foreign key presets the parent mode");
    f->LoadSettingsDocument();
    QCOMPARE(item(f, u"DEPTNO"_s)->text(3), u"親テーブル値"_s);
    // DNAME is filled from the parent's column of the same name, shown by the summary as DNAME.
    QCOMPARE(item(f, u"DNAME"_s)->text(4), u"DNAME"_s);
    // With 2 to 2 children per parent and two parents, the run inserts 4 rows, 2 under each
    // department, each carrying that department's name.
    f->txtCountFrom->setText(u"2"_s);
    f->txtCountTo->setText(u"2"_s);
    f->btnExec->click();
    QCOMPARE(
        rowsOf(u"SELECT DEPTNO, COUNT(*), MIN(DNAME) FROM DG_CHILD GROUP BY DEPTNO ORDER BY 1"_s),
        (QStringList{u"10|2|ACCOUNTING"_s, u"20|2|RESEARCH"_s}));
    // Leaving parent mode clears the parent rule on DEPTNO and withdraws that set type from the
    // offered list.
    f->rdoNormal->setChecked(true);
    QCOMPARE(int(f->Rules()[0].SetType), int(stNone));
    QCOMPARE(item(f, u"DEPTNO"_s)->text(3), QString());
    select(f, u"DEPTNO"_s);
    QVERIFY(!offered(f).contains(u"親テーブル値"_s));
}

// A test run of 250 rows shows only 100 of them in the data frame instead of the log, inserts
// nothing into DG_ITEM and leaves no table whose name begins with DG_ITEM1.
void TestFrmDataGen::testRunShowsRowsAndLeavesTheTableAlone()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open();
    f->LoadSettingsDocument();
    f->txtCount->setText(u"250"_s);
    f->btnTest->click();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].startsWith(u"データ生成のテストを行い"_s));
    QVERIFY(f->fraData->isVisibleTo(f));
    QVERIFY(!f->txtLog->isVisibleTo(f));
    QCOMPARE(f->fraData->qryData->RecordCount(), 100);
    QCOMPARE(rowsOf(u"SELECT COUNT(*) FROM DG_ITEM"_s), QStringList{u"0"_s});
    QCOMPARE(rowsOf(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME LIKE 'DG_ITEM1%'"_s),
             QStringList{u"0"_s});
}

// Opened through the window factory, the arguments fill the table name and schema. The default
// rules appear after the first showing, so QTRY waits for them; showing the window again brings no
// message.
void TestFrmDataGen::handOverOpensAChildWindowThatOffersTheSettingsOnce()
{
    QVERIFY(TvnWindowFactories::Has(u"TfrmDataGenerate"_s));
    FrmdatagenAnswers messages;
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    TvnWindowArgs args;
    args.Owner = u"SCOTT"_s;
    args.Name = u"DG_ITEM"_s;
    auto *f = qobject_cast<TfrmDataGenerate *>(main->OpenWindow(u"TfrmDataGenerate"_s, w, args));
    QVERIFY(f);
    forms << f;
    QCOMPARE(f->txtName->text(), u"DG_ITEM"_s);
    QCOMPARE(f->cmbSchema->currentText(), u"SCOTT"_s);
    // The first showing gives the default rules, once.
    QTRY_COMPARE(item(f, u"ID"_s)->text(3), u"連番"_s);
    f->hide();
    f->show();
    QTest::qWait(20);
    QVERIFY(messages.texts.isEmpty());
}

void TestFrmDataGen::killedSessionStopsTheRunAtItsFirstRow()
{
    // A separate logon for the run, so that killing it leaves w's session usable for the later
    // tests.
    Settings().Option.DataGenCommit = 50;
    // The run's own logon, killed by a DBA's session after the first commit.
    TfrmObject *own = TfrmObject::Create(main.get(), 0, u"tiger"_s, u"scott"_s, QString::fromLatin1(kFrmdatagenAlias));
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_s, u"systemx"_s, QString::fromLatin1(kFrmdatagenAlias));
    QVERIFY(own && dba);
    // SCOTT may not read his own SID: the newest of his sessions is it.
    access::TvnOraQuery *q = dba->OpenQuery(u"SELECT SID, SERIAL# FROM V$SESSION WHERE SID = (SELECT MAX(SID) "
                                            "FROM V$SESSION WHERE USERNAME = 'SCOTT')"_s);
    QVERIFY(!q->Eof());
    const QString kill =
        u"ALTER SYSTEM KILL SESSION '%1,%2'"_s.arg(q->Fields()[0]->AsString(), q->Fields()[1]->AsString());
    q->Close();
    const QString gone = u"データベースとの接続が切れた為、データ生成を中止しました。\r\n確定済みのデータは 50 件です。"_s;
    {
        FrmdatagenAnswers messages;
        auto *f = new TfrmDataGenerate(own, u"SCOTT"_s, u"DG_ITEM"_s);
        forms << f;
        f->LoadSettingsDocument();
        f->txtCount->setText(u"120"_s);
        bool killed = false;
        // Kills the session once, as soon as the log reports the first commit of 50 rows, while
        // the run is still inserting.
        connect(f->txtLog, &QPlainTextEdit::textChanged, f, [&] {
            if (!killed && f->txtLog->toPlainText().contains(u"50 件のデータを確定"_s)) {
                killed = true;
                dba->ExecSQL(kill);
            }
        });
        f->btnExec->click();
        QVERIFY(killed);
        // Asked once to run, told once that the session is gone: never asked
        // whether to go on for each row left.
        QCOMPARE(messages.texts, (QStringList{u"データを生成します。よろしいですか？"_s, gone}));
        const QString log = f->txtLog->toPlainText();
        QVERIFY2(log.contains(u"ORA-00028"_s), qPrintable(log));
        QVERIFY2(log.contains(u"データベースとの接続が切れた為、データ生成を中止しました。\n確定済みのデータは 50 件です。"_s),
                 qPrintable(log));
        QCOMPARE(rowsOf(u"SELECT COUNT(*) FROM DG_ITEM"_s), QStringList{u"50"_s});
    }
    // Writes a picture of the warning box with the same text, buttons and icon.
    QVERIFY(maintest::ShootMessageBox(gone, MB_OK | MB_ICONWARNING, "tst_frmdatagen_gone.png"));
}

// Pictures the option page before the run and the log page after it. Each shot waits 50 ms so that
// pending painting is done before the grab.
void TestFrmDataGen::screenshots()
{
    FrmdatagenAnswers messages;
    TfrmDataGenerate *f = open();
    main->show();
    f->show();
    f->resize(760, 480);
    f->LoadSettingsDocument();
    f->txtCount->setText(u"1000"_s);
    select(f, u"CODE"_s);
    f->chkPrefix->setChecked(true);
    f->txtPrefix->setText(u"P"_s);
    QVERIFY(QTest::qWaitForWindowExposed(f));
    auto shoot = [&](const char *file) {
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u'/' + QLatin1String(file);
        QVERIFY(f->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    shoot("tst_frmdatagen_option.png");
    f->btnExec->click();
    shoot("tst_frmdatagen_log.png");
}

QTEST_MAIN(TestFrmDataGen)
#include "tst_frmdatagen.moc"
