// The editor window base, the DDL preview and the execution window against
// the simulator: the scenarios of a statement list run one by one (stop at
// an error, continue, skip, all run), the compile sequence of an editor with
// its after-step, the close question, the script writers and grant script,
// and the source backups with names that would leave their folder.
#include "objectfixture.h"

#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnscript.h"
#include "platform/vnevents.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlsplit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// An editor of sequences as the editors of later subsystems will be: its
// compile runs a statement list through the base.
class TestEditor : public TvnForm
{
public:
    // PageControl is left null and the tab widget is only made a child here, yet
    // formBindingFlagsAndMessages expects PageControl to be set and to walk three pages, so that
    // test checks that the base finds the pages on its own.
    TestEditor(TfrmObject *connection, const QString &name) : TvnForm(connection), Name(name)
    {
        SetImageIndex(58);
        setWindowTitle(u"SEQUENCE - SCOTT."_qs + name + u" @ "_qs + connection->ServerName());
        PageControl = nullptr;
        auto *pages = new QTabWidget(this);
        pages->addTab(new QWidget, u"定義情報"_qs);
        pages->addTab(new QWidget, u"ソース"_qs);
        pages->addTab(new QWidget, u"相関"_qs);
        // Runs while TestEditor is the dynamic type, so the ChangedIsNew override counts it; the
        // binding test expects one call by the time the form is added and a second after a
        // repeated SetIsNew(true), so the hook fires even when the value does not change.
        SetIsNew(true);
        AfterConstruction();
    }
    // Counts the call, then runs a copy of Statements through the base; only a run that reports
    // success clears the changed flag, so closeQuestion sees a failed compile keep the window
    // marked as changed.
    void Compile(QObject *) override
    {
        ++Compiles;
        // A copy, so Statements is the same for the next compile even if the run takes executed
        // lines off the list, as TfrmDDLExec::Execute does in executionScenarios.
        QStringList list = Statements;
        if (ExecuteStatements(list, u"SCOTT"_qs, Name))
            SetChanged(false);
    }
    // The reload, database-change and IsNew hooks only count their calls so that the tests can
    // check how often the base sends each of them.
    void Reload(QObject *) override { ++Reloads; }
    void DBChange() override { ++DBChanges; }
    void ChangedIsNew() override { ++NewCalls; }
    // Becomes the settings key GUI\TESTEDITOR under which closeQuestion finds the saved window
    // width.
    QString WindowKey() const override { return u"TESTEDITOR"_qs; }

    // Object name passed to ExecuteStatements with owner SCOTT; the preview builds its title and
    // save file name from the two.
    QString Name;
    // Lines run by each Compile, with "/" lines ending the statements.
    QStringList Statements;
    int Compiles = 0, Reloads = 0, DBChanges = 0, NewCalls = 0;
};

// Returns an empty string when the file cannot be opened, so a missing file fails a text
// comparison instead of throwing; the contents are decoded as UTF-8.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Every test runs against the simulator instance E10204 that initTestCase creates; cleanup removes
// each window a test leaves open, and init resets the options before each test.
class TestEditorBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formBindingFlagsAndMessages();
    void taskButtonAndCaption();
    void qualifiedOwner_data();
    void qualifiedOwner();
    void closeQuestion();
    void previewOffPassesThrough();
    void previewShowsSavesAndReplaces();
    void aStatementHiddenInANameNeverRunsAlone_data();
    void aStatementHiddenInANameNeverRunsAlone();
    void executionScenarios_data();
    void executionScenarios();
    void executionStopContinueAndClose();
    void compileSequenceAfterStep();
    void compileStoppedWithoutContinueSkipsAfterStep();
    void scriptWritersPerKind();
    void grantScriptComparesNamesExactly();
    void sourceBackups();
    void backupPathsStayInside();
    void screenshotExecutionAfterError();

private:
    // Each call opens a new connection window on E10204 and makes it the current connection;
    // cleanup deletes these windows again.
    TfrmObject *logon();
    // Handle to the loaded simulator, passed to Control, Exec and Statements to change faults, run
    // setup SQL and read the statement journal.
    ControlFn sim = nullptr;
    // One main window for the whole run; tests add their forms to it, and cleanup empties it
    // again.
    std::unique_ptr<TfrmMain> main;
    // Receives saved scripts and source backups; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir out;
};

// Runs once: folders, then the simulator, then the instance with its schema, and only then the
// main window that all logons use.
void TestEditorBase::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "E10204", "10.2.0.4");
    CreateSchema(sim, "E10204");
    main = maintest::QuietMain();
}

// Options are global, so ShowDDL, CloseDDL, the backup folders, Schema and NameTable set by one
// test would otherwise still apply in the next.
void TestEditorBase::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
}

void TestEditorBase::cleanup()
{
    // Finished is set first because closing an unfinished execution window asks whether to stop
    // (see executionStopContinueAndClose), and no answer is scripted here.
    for (TfrmDDLExec *w : TfrmDDLExec::Windows()) {
        w->Finished = true;
        w->close();
    }
    // Deleting the MDI sub-window that holds each form removes the form with it.
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
    // An open execution window disables the main window, so this catches a test that left one
    // open.
    QVERIFY(main->isEnabled());
}

TfrmObject *TestEditorBase::logon()
{
    return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"E10204"_qs);
}

void TestEditorBase::formBindingFlagsAndMessages()
{
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"SQ1"_qs);
    main->AddChildForm(editor, w, w);
    // The form passed to AddChildForm becomes the editor's connection.
    QCOMPARE(editor->ObjectWindow(), w);
    QCOMPARE(editor->NewCalls, 1);
    editor->SetIsNew(true);
    QCOMPARE(editor->NewCalls, 2);
    QVERIFY(editor->PageControl);
    // The owner decides the connection: the main window gives its current
    // one, another form its own.
    TvnForm fromMain(main.get());
    QCOMPARE(fromMain.ObjectWindow(), w);
    TvnForm fromForm(editor);
    QCOMPARE(fromForm.ObjectWindow(), w);
    // Queries follow the connection.
    access::TvnOraQuery *q = editor->CreateQuery(u"qrySeq"_qs);
    QCOMPARE(q->DatabaseName(), w->dbsMain()->DatabaseName());
    q->SetSQLText(u"SELECT 1 FROM DUAL"_qs);
    q->Open();
    QVERIFY(!q->Eof());
    TfrmObject *other = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, u"E10204"_qs);
    editor->SetObjectWindow(other);
    QVERIFY(!q->Active());
    QCOMPARE(q->DatabaseName(), other->dbsMain()->DatabaseName());

    // sendMessage returns true when the message was handled; WM_RELOAD reaches the Reload
    // override.
    QVERIFY(platform::sendMessage(editor, platform::WM_RELOAD));
    QCOMPARE(editor->Reloads, 1);
    // The second logon above already told every child.
    QCOMPARE(editor->DBChanges, 1);
    main->SendToChildren(platform::WM_DBCHANGE);
    QCOMPARE(editor->DBChanges, 2);
    // Ctrl+PageDown and Ctrl+PageUp walk the pages round.
    editor->MovePage(1);
    QCOMPARE(editor->PageControl->currentIndex(), 1);
    editor->MovePage(-1);
    editor->MovePage(-1);
    QCOMPARE(editor->PageControl->currentIndex(), 2);
}

void TestEditorBase::taskButtonAndCaption()
{
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"SQ1"_qs);
    // The button is created before the form is added; once it is added, the button sits on the
    // main window's tolTask bar and is checked for the active form.
    editor->CreateTaskButton();
    main->AddChildForm(editor, w, w);
    QVERIFY(editor->TaskButton);
    QCOMPARE(editor->TaskButton->parentWidget(), main->tolTask);
    QVERIFY(editor->TaskButton->isChecked());
    editor->SetTaskCaption(u"SEQUENCE - S1"_qs);
    // The 13-character caption comes back as its first 12 characters and an ellipsis, while the
    // 11-character one below is kept whole, which pins the length limit between the two.
    QCOMPARE(editor->TaskButton->text(), u"SEQUENCE - S…"_qs);
    editor->SetTaskCaption(u"SEQUENCE - "_qs);
    QCOMPARE(editor->TaskButton->text(), u"SEQUENCE - "_qs);
    editor->setWindowTitle(u"new caption"_qs);
    QCOMPARE(editor->TaskButton->toolTip(), u"new caption"_qs);
    // Activation selects the form's connection in the box.
    TfrmObject *other = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, u"E10204"_qs);
    // A new logon becomes the current connection; activating the editor sets the current
    // connection back to its own.
    QCOMPARE(main->GetCurrentDB(), other);
    editor->FormActivate();
    QCOMPARE(main->GetCurrentDB(), w);
    // QPointer turns null once the button is deleted with its form; the close only schedules
    // deleteLater, so the deferred deletes are flushed before the check.
    QPointer<QToolButton> button(editor->TaskButton);
    editor->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button.isNull());
}

void TestEditorBase::qualifiedOwner_data()
{
    // scriptMode goes into the editor's ScriptMode and schema into ScriptOption.Schema; prefix is
    // what QualifiedOwnerIf(owner, compare) must return.
    QTest::addColumn<int>("scriptMode");
    QTest::addColumn<int>("schema");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("compare");
    QTest::addColumn<QString>("prefix");
    // A shown window (mode 0) qualifies even when Schema is 3, which turns qualifying off for
    // scripts in the "never" row, so Schema only applies in script mode.
    QTest::newRow("shown window qualifies") << 0 << 3 << u"SCOTT"_qs << u"SCOTT"_qs << u"SCOTT."_qs;
    QTest::newRow("blank owner") << 0 << 0 << u"  "_qs << u"X"_qs << QString();
    QTest::newRow("script, always") << 1 << 0 << u"SCOTT"_qs << u"SCOTT"_qs << u"SCOTT."_qs;
    // The owner with a trailing blank still counts as the login user and gets no prefix; in "same
    // as name" the compare name " HR" with a leading blank matches HR, so both sides are compared
    // without their blanks.
    QTest::newRow("script, login user") << 1 << 1 << u"SCOTT "_qs << u"X"_qs << QString();
    QTest::newRow("script, other user") << 1 << 1 << u"HR"_qs << u"X"_qs << u"HR."_qs;
    QTest::newRow("script, same as name") << 1 << 2 << u"HR"_qs << u" HR"_qs << QString();
    QTest::newRow("script, other name") << 1 << 2 << u"HR"_qs << u"SCOTT"_qs << u"HR."_qs;
    QTest::newRow("script, never") << 1 << 3 << u"HR"_qs << u"SCOTT"_qs << QString();
    // An owner containing a blank comes back in double quotes before the dot.
    QTest::newRow("quoted owner") << 0 << 0 << u"my user"_qs << QString() << u"\"my user\"."_qs;
}

void TestEditorBase::qualifiedOwner()
{
    QFETCH(int, scriptMode);
    QFETCH(int, schema);
    QFETCH(QString, owner);
    QFETCH(QString, compare);
    QFETCH(QString, prefix);
    TfrmObject *w = logon();
    TestEditor editor(w, u"SQ"_qs);
    editor.ScriptMode = quint8(scriptMode);
    Settings().ScriptOption.Schema = schema;
    QCOMPARE(editor.QualifiedOwnerIf(owner, compare), prefix);
    // Both same-as-name rows use owner HR, and in each the one-argument QualifiedOwner returns an
    // empty prefix.
    if (scriptMode == 1 && schema == 2)
        QCOMPARE(editor.QualifiedOwner(owner), QString());
}

void TestEditorBase::closeQuestion()
{
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"CQ1"_qs);
    main->AddChildForm(editor, w, w);
    QPointer<TestEditor> alive(editor);
    QList<int> answers;
    QStringList asked;
    // Each message box takes the next queued answer and falls back to No when the queue is empty;
    // every text shown is recorded.
    ScopedMessageBoxAnswers script([&](const MessageBoxRequest &r) {
        asked << r.text;
        return MessageBoxAnswer{answers.isEmpty() ? IDNO : answers.takeFirst(), {}};
    });
    editor->SetChanged(true);
    // Cancel on the compile question makes close() return false and keeps the window.
    answers = {IDCANCEL};
    QVERIFY(!editor->parentWidget()->close());
    QCOMPARE(asked, QStringList{u"情報が変更されています。コンパイルしますか？"_qs});
    // Yes compiles; a compile that fails keeps the window open.
    editor->Statements = {u"CREATE TABLE"_qs, u"/"_qs};
    answers = {IDYES};
    WhenExecWindowStopped([](TfrmDDLExec *x) {
        x->Finished = true;
        x->close();
    });
    QVERIFY(!editor->parentWidget()->close());
    QCOMPARE(editor->Compiles, 1);
    QVERIFY(editor->Changed());
    // Yes with a compile that succeeds closes.
    editor->Statements = {u"CREATE SEQUENCE CQ1"_qs, u"/"_qs};
    answers = {IDYES};
    // The sequence compiles, the changed flag is cleared and the close goes through; the deferred
    // delete must be flushed before the QPointer turns null.
    QVERIFY(editor->parentWidget()->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
    // No closes without compiling, and the layout is kept.
    auto *second = new TestEditor(w, u"CQ2"_qs);
    main->AddChildForm(second, w, w);
    // The 410 width is written on close under the GUI\TESTEDITOR key that WindowKey gives.
    second->resize(410, 290);
    second->SetChanged(true);
    answers = {IDNO};
    QVERIFY(second->parentWidget()->close());
    QCOMPARE(SettingsRegistry().readInteger(SettingsKey(u"GUI\\TESTEDITOR"_qs), u"Width"_qs).value_or(0),
             qint64(410));
    // Drops the sequence that the successful compile created, so a later run can create CQ1 again.
    Exec(sim, "E10204", "SCOTT", "DROP SEQUENCE CQ1");
}

void TestEditorBase::previewOffPassesThrough()
{
    // With the options as init left them, Execute neither changes the list nor opens a modal
    // dialog, and it returns true.
    QStringList list{u"CREATE SEQUENCE X"_qs, u"/"_qs};
    const QStringList before = list;
    QVERIFY(TfrmDDLPreview::Execute(list, u"SCOTT"_qs, u"X"_qs));
    QCOMPARE(list, before);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestEditorBase::previewShowsSavesAndReplaces()
{
    // Turns on the preview, so Execute shows its modal dialog before returning.
    Settings().Option.ShowDDL = true;
    RecordedMessages messages;
    const QString file = out.path() + u"/saved.sql"_qs;
    TvnSaveDialogRequest seen;
    // Each save dialog is answered with the same file; seen keeps the last request so that its
    // title, proposed name and extension can be checked.
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) {
        seen = r;
        return std::optional<QString>(file);
    });
    QStringList list{u"CREATE SEQUENCE X"_qs, u"  START WITH 5"_qs, u"/"_qs, QString(),
                     u"GRANT SELECT ON X TO HR"_qs, u"/"_qs};
    const QStringList original = list;
    // whenModal runs the handler on the next modal dialog; Save writes the file and leaves the
    // dialog open, and OK accepts it with the list unchanged.
    whenModal([&](QDialog *d) {
        auto *dlg = qobject_cast<TfrmDDLPreview *>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), u"SCOTT.X のコンパイル"_qs);
        QVERIFY(dlg->chkModifySource->isHidden());
        QVERIFY(dlg->txtLog->isReadOnly());
        QCOMPARE(dlg->Lines(), original);
        dlg->btnSave->click();
        QVERIFY(dlg->isVisible());
        dlg->btnOK->click();
    });
    // OK without an edit keeps the list exactly as passed in.
    QVERIFY(TfrmDDLPreview::Execute(list, u"SCOTT"_qs, u"X"_qs));
    QCOMPARE(list, original);
    QCOMPARE(seen.Title, u"SQL文の保存"_qs);
    QCOMPARE(seen.FileName, u"SCOTT.X.sql"_qs);
    QCOMPARE(seen.DefaultExt, u"SQL"_qs);
    // The six lines, including the empty one, are written each followed by CRLF, so the file ends
    // with "/\r\n" and holds an empty line between the two statements.
    QCOMPARE(readFile(file), original.join(u"\r\n"_qs) + u"\r\n"_qs);
    QCOMPARE(messages.texts, QStringList{u"SQL文の保存が完了しました。"_qs});

    // Without an owner; an edit made possible replaces the list; Cancel.
    whenModal([&](QDialog *d) {
        auto *dlg = qobject_cast<TfrmDDLPreview *>(d);
        // With an empty owner the title and the proposed file name lose the "SCOTT." part.
        QCOMPARE(dlg->windowTitle(), u"X のコンパイル"_qs);
        dlg->btnSave->click();
        // Checking the box makes the log editable, and the edited lines then replace the caller's
        // list.
        dlg->chkModifySource->setChecked(true);
        QVERIFY(!dlg->txtLog->isReadOnly());
        dlg->SetLines({u"CREATE SEQUENCE Y"_qs, u"/"_qs});
        dlg->btnOK->click();
    });
    QVERIFY(TfrmDDLPreview::Execute(list, QString(), u"X"_qs));
    QCOMPARE(seen.FileName, u"X.sql"_qs);
    QCOMPARE(list, (QStringList{u"CREATE SEQUENCE Y"_qs, u"/"_qs}));
    whenModal([](QDialog *d) { qobject_cast<TfrmDDLPreview *>(d)->btnCancel->click(); });
    // Cancel makes Execute return false; the dialog's layout is still stored under GUI\SQLPREVIEW.
    QVERIFY(!TfrmDDLPreview::Execute(list, u"SCOTT"_qs, u"X"_qs));
    QVERIFY(SettingsRegistry().keyExists(SettingsKey(u"GUI\\SQLPREVIEW"_qs)));
}

void TestEditorBase::aStatementHiddenInANameNeverRunsAlone_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("as built") << false;
    QTest::newRow("edited in the preview") << true;
}

void TestEditorBase::aStatementHiddenInANameNeverRunsAlone()
{
    // A table name holding "/" lines and a statement; the list its editor
    // builds fails at its first statement, and Continue runs what is left.
    QFETCH(bool, edited);
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"N"_qs);
    main->AddChildForm(editor, w, w);
    // The quoted name holds line breaks, "/" lines and a CREATE TABLE; a splitter that cut
    // statements inside quotes would run that CREATE TABLE on its own.
    const QString name = u"\"N\n/\nCREATE TABLE HIDDEN_I(X INT)\n/\nX\""_qs;
    editor->Statements = {u"ALTER TABLE "_qs + name + u" ADD (C NUMBER)"_qs, u"/"_qs,
                          u"COMMENT ON TABLE "_qs + name + u" IS 'x'"_qs, u"/"_qs};
    QString saved;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) {
        saved = out.path() + u"/hidden.sql"_qs;
        return std::optional<QString>(saved);
    });
    RecordedMessages messages;
    whenModal([edited](QDialog *d) {
        auto *dlg = qobject_cast<TfrmDDLPreview *>(d);
        if (edited) {
            dlg->chkModifySource->setChecked(true);
            // The appended line break counts as an edit, so the list is rebuilt from the edited
            // text rather than passed on as built; both paths must keep the name whole.
            dlg->txtLog->setText(dlg->txtLog->text() + u"\n"_qs);
        }
        dlg->btnSave->click();
        dlg->btnOK->click();
    });
    QList<int> failedAt;
    // Records the failed count at each stop, then continues; a value of 1 means the stop came
    // right after the ALTER and not after a piece of the name.
    WhenExecWindowStopped([&](TfrmDDLExec *x) {
        failedAt << TfrmDDLExec::FailedCount();
        x->btnOK->click();
        x->Finished = true;
        x->close();
    });
    try {
        editor->Compile(nullptr);
    } catch (const db::EAbort &) {
    }
    TfrmDDLExec::WaitForAll();
    QCOMPARE(failedAt, QList<int>{1});
    QCOMPARE(TfrmDDLExec::SucceededCount(), 0);
    // Both the ALTER and the COMMENT fail because the table does not exist; none succeeds.
    QCOMPARE(TfrmDDLExec::FailedCount(), 2);
    // HIDDEN_I was never created, so no piece of the name ran as a statement.
    auto *q = w->OpenQuery(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'HIDDEN_I'"_qs);
    QCOMPARE(q->Fields()[0]->AsString(), u"0"_qs);
    q->Close();
    // The saved script holds the name as it is, in each of its two
    // statements, which the script's "/" lines end.
    const QString script = readFile(saved);
    QVERIFY2(script.startsWith(u"ALTER TABLE "_qs + name + u" ADD (C NUMBER)\r\n/\r\n"_qs),
             qPrintable(script));
    // StatementEndLines finds exactly two end lines in the saved script, so the "/" lines inside
    // the name do not count as ends.
    QCOMPARE(StatementEndLines(script.split(u"\r\n"_qs)).count(true), 2);
}

void TestEditorBase::executionScenarios_data()
{
    // statements is passed to Execute; errorStop is the check box state at the start; succeeded
    // and failed are the counters afterwards; stopped means Execute threw EAbort; open means the
    // window stays; tables must exist afterwards; log is the expected start of the window's log.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("errorStop");
    QTest::addColumn<bool>("closeDDL");
    QTest::addColumn<int>("succeeded");
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("log");

    const QString t1 = u"CREATE TABLE X1 (A NUMBER)"_qs, t2 = u"CREATE TABLE X2 (A NUMBER)"_qs;
    const QString bad = u"INSERT INTO NOPE VALUES (1)"_qs;
    const QString done = u"スクリプト実行が完了しました。"_qs;
    // With CloseDDL and no error the window closes by itself, so no log is checked.
    QTest::newRow("all succeed, window closes")
        << QStringList{t1, u"/"_qs, t2, u"/"_qs} << true << true << 2 << 0 << false << false
        << QStringList{u"X1"_qs, u"X2"_qs} << QStringList{};
    // Each statement is echoed, followed by a result line and a blank line, and the end shows the
    // completion text and the error count; a last statement without "/" still runs.
    QTest::newRow("all succeed, window stays")
        << QStringList{t1, u"/"_qs, t2} << true << false << 2 << 0 << false << true
        << QStringList{u"X1"_qs, u"X2"_qs}
        << QStringList{t1, u"《正常終了》"_qs, QString(), t2, u"《正常終了》"_qs, QString(), done,
                       u"エラー: 0 件"_qs};
    // The stop leaves the log right after the error and its blank line, without completion lines,
    // and t2 never runs.
    QTest::newRow("second of three fails, stop")
        << QStringList{t1, u"/"_qs, bad, u"/"_qs, t2, u"/"_qs} << true << true << 1 << 1 << true
        << true << QStringList{u"X1"_qs}
        << QStringList{t1, u"《正常終了》"_qs, QString(), bad, u"《エラー》"_qs,
                       u"ORA-00942: table or view does not exist"_qs, QString()};
    QTest::newRow("second of three fails, no stop")
        << QStringList{t1, u"/"_qs, bad, u"/"_qs, t2, u"/"_qs} << false << true << 2 << 1 << false
        << true << QStringList{u"X1"_qs, u"X2"_qs}
        << QStringList{t1, u"《正常終了》"_qs, QString(), bad, u"《エラー》"_qs,
                       u"ORA-00942: table or view does not exist"_qs, QString(), t2,
                       u"《正常終了》"_qs, QString(), done, u"エラー: 1 件"_qs};
    // The first two "/" lines and the last one end empty statements, and nothing is sent for them:
    // one success, no error.
    QTest::newRow("adjacent slashes run nothing between them")
        << QStringList{u"/"_qs, u"/"_qs, t1, u"/"_qs, u"/"_qs} << true << false << 1 << 0 << false
        << true << QStringList{u"X1"_qs}
        << QStringList{t1, u"《正常終了》"_qs, QString(), done, u"エラー: 0 件"_qs};
    // The three lines go to the server as one statement: one result line
    // follows all three (the server takes the leading CREATE).
    QTest::newRow("a slash after a blank does not end a statement")
        << QStringList{t1, u" /"_qs, t2} << false << false << 1 << 0 << false << true
        << QStringList{u"X1"_qs} << QStringList{t1, u" /"_qs, t2, u"《正常終了》"_qs, QString(), done};
    // The empty line inside the statement stays part of it and is echoed.
    QTest::newRow("a statement over lines")
        << QStringList{u"CREATE TABLE X1 ("_qs, QString(), u"  A NUMBER)"_qs, u"/"_qs} << true
        << false << 1 << 0 << false << true << QStringList{u"X1"_qs}
        << QStringList{u"CREATE TABLE X1 ("_qs, QString(), u"  A NUMBER)"_qs, u"《正常終了》"_qs};
}

void TestEditorBase::executionScenarios()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, errorStop);
    QFETCH(bool, closeDDL);
    QFETCH(int, succeeded);
    QFETCH(int, failed);
    QFETCH(bool, stopped);
    QFETCH(bool, open);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, log);
    Settings().Option.CloseDDL = closeDDL;
    TfrmObject *w = logon();
    Control(sim, "journal.clear alias=E10204");
    QStringList list = statements;
    bool aborted = false;
    // The user's choice of the box stands before the first statement runs.
    struct Uncheck : QObject
    {
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                if (auto *x = qobject_cast<TfrmDDLExec *>(o))
                    x->chkErrorStop->setChecked(false);
            return false;
        }
    } uncheck;
    if (!errorStop)
        qApp->installEventFilter(&uncheck);
    try {
        TfrmDDLExec::Execute(w, list);
    } catch (const db::EAbort &) {
        aborted = true;
    }
    // Removed on every path so the filter cannot reach later rows.
    qApp->removeEventFilter(&uncheck);
    QCOMPARE(aborted, stopped);
    QCOMPARE(TfrmDDLExec::SucceededCount(), succeeded);
    QCOMPARE(TfrmDDLExec::FailedCount(), failed);
    QCOMPARE(TfrmDDLExec::Windows().size(), open ? 1 : 0);
    // The main window is disabled exactly while an execution window remains open.
    QCOMPARE(main->isEnabled(), !open);
    if (open) {
        TfrmDDLExec *x = TfrmDDLExec::Windows().first();
        const QStringList lines = x->LogLines();
        QVERIFY2(lines.mid(0, log.size()) == log, qPrintable(lines.join(u'\n')));
        // Continue is enabled only at a stop, and the cancel button then reads as abort instead of
        // end.
        QCOMPARE(x->btnOK->isEnabled(), stopped);
        QCOMPARE(x->btnCancel->text(), stopped ? u"中止(&A)"_qs : u"終了(&X)"_qs);
        QCOMPARE(x->Finished, !stopped);
        // At a stop the list has lost the lines already run: for t1, "/", bad, "/", t2, "/" it now
        // starts at t2, index 4 of the input.
        if (stopped)
            QCOMPARE(list.first(), statements[4]);
        else
            QVERIFY(list.isEmpty());
        x->Finished = true;
        x->close();
    }
    QVERIFY(main->isEnabled());
    // Tables are dropped with PURGE so the next row starts without X1 or X2.
    for (const QString &name : {u"X1"_qs, u"X2"_qs}) {
        auto *q = w->OpenQuery(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = '"_qs + name +
                               u"'"_qs);
        const bool exists = q->Fields()[0]->AsString() == u"1"_qs;
        q->Close();
        QCOMPARE(exists, tables.contains(name));
        if (exists)
            w->ExecSQL(u"DROP TABLE "_qs + name + u" PURGE"_qs);
    }
}

void TestEditorBase::executionStopContinueAndClose()
{
    TfrmObject *w = logon();
    QStringList list{u"CREATE TABLE Y1 (A NUMBER)"_qs, u"/"_qs, u"INSERT INTO NOPE VALUES (1)"_qs,
                     u"/"_qs, u"CREATE TABLE Y2 (A NUMBER)"_qs, u"/"_qs,
                     u"INSERT INTO ALSO_NOPE VALUES (1)"_qs, u"/"_qs, u"CREATE TABLE Y3 (A NUMBER)"_qs};
    // The stop at the first INSERT throws EAbort out of Execute while the window stays open for
    // Continue.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, TfrmDDLExec::Execute(w, list));
    TfrmDDLExec *x = TfrmDDLExec::Windows().first();
    // The main window is disabled, the execution window is not.
    QVERIFY(!main->isEnabled());
    QVERIFY(x->isEnabled());
    QCOMPARE(x->windowTitle(), u"スクリプト実行"_qs);
    QVERIFY(x->chkErrorStop->isChecked());
    // Continue runs the next statement and stops at the next error.
    x->btnOK->click();
    QCOMPARE(TfrmDDLExec::SucceededCount(), 2);
    QCOMPARE(TfrmDDLExec::FailedCount(), 2);
    QCOMPARE(list, QStringList{u"CREATE TABLE Y3 (A NUMBER)"_qs});
    // Closing asks; No keeps the window.
    QStringList asked;
    QList<int> defaults;
    // First close: No keeps the window; second close: Yes ends the run.
    QList<int> answers{IDNO, IDYES};
    ScopedMessageBoxAnswers script([&](const MessageBoxRequest &r) {
        asked << r.text;
        defaults << r.defaultButton;
        return MessageBoxAnswer{answers.takeFirst(), {}};
    });
    x->btnCancel->click();
    QCOMPARE(TfrmDDLExec::Windows().size(), 1);
    x->btnCancel->click();
    QCOMPARE(asked, (QStringList{u"処理を中断しますか？"_qs, u"処理を中断しますか？"_qs}));
    // No is the default button in both questions.
    QCOMPARE(defaults, (QList<int>{IDNO, IDNO}));
    QVERIFY(TfrmDDLExec::Windows().isEmpty());
    QVERIFY(main->isEnabled());
    // The rest never ran.
    QCOMPARE(list.size(), 1);
    auto *q = w->OpenQuery(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME LIKE 'Y_'"_qs);
    QCOMPARE(q->Fields()[0]->AsString(), u"2"_qs);
    q->Close();
    // Closing stores the window's layout under GUI\LOG.
    QVERIFY(SettingsRegistry().keyExists(SettingsKey(u"GUI\\LOG"_qs)));
    // A close agreed while a statement runs lets it finish and starts no more.
    QStringList slow{u"CREATE TABLE Z1 (A NUMBER)"_qs, u"/"_qs, u"CREATE TABLE Z2 (A NUMBER)"_qs};
    answers = {IDYES};
    // The simulator holds the Z1 statement for 300 ms; the timer closes the window at 100 ms,
    // while Z1 is still running, and the queued Yes answers the question.
    Control(sim, "fault.add call=execute match=Z1 delay=300");
    QTimer::singleShot(100, [] {
        if (!TfrmDDLExec::Windows().isEmpty())
            TfrmDDLExec::Windows().first()->close();
    });
    // This run ends without an exception: Z1 completes, Z2 never starts and stays in the list, and
    // exactly one Z table exists.
    TfrmDDLExec::Execute(w, slow);
    QTRY_VERIFY(TfrmDDLExec::Windows().isEmpty());
    QCOMPARE(slow, QStringList{u"CREATE TABLE Z2 (A NUMBER)"_qs});
    q = w->OpenQuery(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME LIKE 'Z_'"_qs);
    QCOMPARE(q->Fields()[0]->AsString(), u"1"_qs);
    q->Close();
    // Clears the delay so later statements run at normal speed.
    Control(sim, "fault.clear");
    for (const char *t : {"Y1", "Y2", "Z1"})
        w->ExecSQL(u"DROP TABLE "_qs + QString::fromLatin1(t) + u" PURGE"_qs);
}

void TestEditorBase::compileSequenceAfterStep()
{
    Settings().Option.SaveBeforeSource = true;
    Settings().Option.SaveAfterSource = true;
    Settings().Option.SaveBeforeSrcDir = out.path() + u"/before/"_qs;
    Settings().Option.SaveAfterSrcDir = out.path() + u"/after/"_qs;
    // Writes a one-statement script for the sequence editor, which the before and after copies use
    // as the object's source.
    RecordingFactory factory({u"TfrmSeq"_qs}, [](const QString &, const TvnWindowArgs &a,
                                                 QIODevice &o) {
        TvnForm::WriteScript(o, {u"CREATE SEQUENCE "_qs + a.Owner + u'.' + a.Name, u"/"_qs});
    });
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"CS1"_qs);
    main->AddChildForm(editor, w, w);
    // A new object: a stop at an error, then continue runs the rest; the
    // after-step runs once every statement was executed.
    editor->Statements = {u"CREATE SEQUENCE CS1"_qs, u"/"_qs, u"GRANT SELECT ON NOPE TO HR"_qs,
                          u"/"_qs, u"GRANT SELECT ON CS1 TO HR"_qs, u"/"_qs};
    editor->SetChanged(true);
    // Continue runs the last GRANT; the run then ends with one error, so the window waits for the
    // user's end button, which is clicked here.
    WhenExecWindowStopped([](TfrmDDLExec *x) {
        x->btnOK->click();
        // One error: the window stays until the user ends it.
        QVERIFY(x->Finished);
        QCOMPARE(x->btnCancel->text(), u"終了(&X)"_qs);
        x->btnCancel->click();
    });
    Guarded([&] { editor->Compile(nullptr); });
    // Every statement was executed, so the after-step ran: one reload, IsNew and Changed cleared,
    // and the after copy written as SCOTT/SEQUENCE/CS1.SQL; the object was new, so no before
    // folder exists.
    QCOMPARE(editor->Reloads, 1);
    QVERIFY(!editor->IsNew());
    QVERIFY(!editor->Changed());
    QVERIFY(!QDir(out.path() + u"/before"_qs).exists());
    const QString after = out.path() + u"/after/SCOTT/SEQUENCE/CS1.SQL"_qs;
    QCOMPARE(readFile(after), u"CREATE SEQUENCE SCOTT.CS1\r\n/\r\n"_qs);

    // An existing object: the copy before the change, and errors in the
    // object's own statement leave IsNew as it was.
    editor->Statements = {u"ALTER SEQUENCE CS1 INCREMENT BY 2"_qs, u"/"_qs};
    Guarded([&] { editor->Compile(nullptr); });
    // An existing object gets the copy of its source before the change, taken from the same script
    // writer.
    QCOMPARE(editor->Reloads, 2);
    QCOMPARE(readFile(out.path() + u"/before/SCOTT/SEQUENCE/CS1.SQL"_qs),
             u"CREATE SEQUENCE SCOTT.CS1\r\n/\r\n"_qs);
    // This editor's only statement succeeds but never creates CS_NEVER; it is reloaded once, yet
    // IsNew stays true.
    auto *newer = new TestEditor(w, u"CS_NEVER"_qs);
    main->AddChildForm(newer, w, w);
    newer->Statements = {u"GRANT SELECT ON CS1 TO HR"_qs, u"/"_qs};
    Guarded([&] { newer->Compile(nullptr); });
    QCOMPARE(newer->Reloads, 1);
    QVERIFY(newer->IsNew());
    w->ExecSQL(u"DROP SEQUENCE CS1"_qs);
}

void TestEditorBase::compileStoppedWithoutContinueSkipsAfterStep()
{
    Settings().Option.SaveAfterSource = true;
    Settings().Option.SaveAfterSrcDir = out.path() + u"/stopped/"_qs;
    TfrmObject *w = logon();
    auto *editor = new TestEditor(w, u"CS2"_qs);
    main->AddChildForm(editor, w, w);
    editor->Statements = {u"CREATE SEQUENCE CS2"_qs, u"/"_qs, u"GRANT SELECT ON NOPE TO HR"_qs,
                          u"/"_qs, u"GRANT SELECT ON CS2 TO HR"_qs, u"/"_qs};
    editor->SetChanged(true);
    // Yes answers the question that the cancel button asks at a stop, so the run is ended there.
    ScopedMessageBoxAnswers yes([](const MessageBoxRequest &) { return MessageBoxAnswer{IDYES, {}}; });
    WhenExecWindowStopped([](TfrmDDLExec *x) { x->btnCancel->click(); });
    bool stopped = false;
    try {
        editor->Compile(nullptr);
    } catch (const db::EAbort &) {
        stopped = true;
    }
    // Ending at the stop throws EAbort out of Compile: no reload, the flags stay, and no after
    // copy or folder is made.
    QVERIFY(stopped);
    QCOMPARE(editor->Reloads, 0);
    QVERIFY(editor->IsNew());
    QVERIFY(editor->Changed());
    QVERIFY(!QDir(out.path() + u"/stopped"_qs).exists());
    // The preview's Cancel stops before anything runs.
    Settings().Option.ShowDDL = true;
    Control(sim, "journal.clear alias=E10204");
    // Rejecting the preview makes Compile return without an exception, and the simulator's journal
    // shows that nothing was sent.
    whenModal([](QDialog *d) { d->reject(); });
    editor->Compile(nullptr);
    QVERIFY(Statements(sim, "E10204").isEmpty());
    w->ExecSQL(u"DROP SEQUENCE CS2"_qs);
}

void TestEditorBase::scriptWritersPerKind()
{
    RecordingFactory factory(
        {u"TfrmTable"_qs, u"TfrmView"_qs, u"TfrmJavaC"_qs, u"TfrmMViewlog"_qs, u"TfrmSource"_qs,
         u"TfrmUser"_qs},
        [](const QString &cls, const TvnWindowArgs &a, QIODevice &o) {
            // A writer that throws stands for a definition that cannot be loaded.
            if (a.Name == u"BROKEN"_qs)
                throw db::EAbort();
            TvnForm::WriteScript(o, {u"-- "_qs + cls + u' ' + a.Owner + u'.' + a.Name, QString(),
                                     u"/"_qs});
        });
    TfrmObject *w = logon();
    // Writes one object's script into a buffer; the target owner HR is passed only when a target
    // name is given.
    auto script = [&](int kind, const QString &name, const QString &to = {}) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        w->WriteObjectScript(kind, u"SCOTT"_qs, name, b, to.isEmpty() ? QString() : u"HR"_qs, to);
        return QString::fromUtf8(b.data());
    };
    // With the options as init left them the writer's blank line is kept, giving "\r\n\r\n" before
    // the "/".
    QCOMPARE(script(45, u"EMP"_qs), u"-- TfrmTable SCOTT.EMP\r\n\r\n/\r\n"_qs);
    Settings().ScriptOption.NullLine = true;
    Settings().ScriptOption.Index = true;
    // NullLine drops the empty line: the three written lines come out as two; Index reaches the
    // writer as IncludeIndexes.
    QCOMPARE(script(45, u"EMP"_qs, u"EMP2"_qs), u"-- TfrmTable SCOTT.EMP\r\n/\r\n"_qs);
    QCOMPARE(factory.Scripted.last().Args.TargetOwner, u"HR"_qs);
    QCOMPARE(factory.Scripted.last().Args.TargetName, u"EMP2"_qs);
    QVERIFY(factory.Scripted.last().Args.IncludeIndexes);
    QCOMPARE(script(54, u"PKG"_qs), u"-- TfrmSource SCOTT.PKG\r\n/\r\n"_qs);
    QCOMPARE(factory.Scripted.last().Args.Kind, 54);
    // For this kind the writer receives an empty owner, so its text reads " .HR".
    QCOMPARE(script(3, u"HR"_qs), u"-- TfrmUser .HR\r\n/\r\n"_qs);
    // No script mode: Java classes, materialized view logs, jobs, partitions.
    const auto before = factory.Scripted.size();
    // None of these kinds calls a writer, and each leaves the buffer empty.
    for (int kind : {49, 62, 73, 97, 71})
        QCOMPARE(script(kind, u"X"_qs), QString());
    QCOMPARE(factory.Scripted.size(), before);
    // A definition that cannot be loaded leaves the stream empty.
    QCOMPARE(script(47, u"BROKEN"_qs), QString());
    // A kind whose editor is absent writes nothing.
    QCOMPARE(script(58, u"SEQ"_qs), QString());
}

void TestEditorBase::grantScriptComparesNamesExactly()
{
    // G_1 and GX1 differ where "_" stands, a single-character wildcard in LIKE, so a pattern match
    // would mix their grants.
    Exec(sim, "E10204", "SCOTT", "CREATE TABLE G_1 (A NUMBER)");
    Exec(sim, "E10204", "SCOTT", "CREATE TABLE GX1 (A NUMBER)");
    Exec(sim, "E10204", "SCOTT", "GRANT SELECT ON G_1 TO hr WITH GRANT OPTION");
    Exec(sim, "E10204", "SCOTT", "GRANT INSERT ON G_1 TO PUBLIC");
    Exec(sim, "E10204", "SCOTT", "GRANT DELETE ON GX1 TO hr");
    TfrmObject *w = logon();
    Control(sim, "journal.clear alias=E10204");
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    w->WriteGrantScript(u"SCOTT"_qs, u"G_1"_qs, b);
    // Only the two G_1 grants appear: the grantee hr comes out as HR, WITH GRANT OPTION is kept,
    // and each grant ends with a "/" line.
    QCOMPARE(QString::fromUtf8(b.data()),
             u"GRANT SELECT ON G_1 TO HR WITH GRANT OPTION\r\n/\r\nGRANT INSERT ON G_1 TO PUBLIC\r\n/\r\n"_qs);
    // The privileges are read with bind variables and an exact name comparison.
    QVERIFY(Statements(sim, "E10204")
                .contains(u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE, TABLE_NAME FROM "
                          "ALL_TAB_PRIVS WHERE TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME ORDER "
                          "BY 1, 2, 3"_qs));
    // With Schema 0 the object is written as SCOTT.GX1, where the options as init left them gave
    // G_1 without its owner.
    Settings().ScriptOption.Schema = 0;
    QBuffer all;
    all.open(QIODevice::WriteOnly);
    w->WriteGrantScript(u"SCOTT"_qs, u"GX1"_qs, all);
    QCOMPARE(QString::fromUtf8(all.data()), u"GRANT DELETE ON SCOTT.GX1 TO HR\r\n/\r\n"_qs);
}

void TestEditorBase::sourceBackups()
{
    TvnOption &o = Settings().Option;
    o.SaveBeforeSource = true;
    o.SaveBeforeSrcDir = out.path() + u"/bk/"_qs;
    // Renum numbers the copies and Head adds a header line before the source.
    o.SaveBeforeSrcRenum = true;
    o.SaveBeforeSrcHead = true;
    RecordingFactory factory({u"TfrmSource"_qs}, [](const QString &, const TvnWindowArgs &a,
                                                    QIODevice &out) {
        TvnForm::WriteScript(out, {u"CREATE PROCEDURE "_qs + a.Name, u"/"_qs});
    });
    TfrmObject *w = logon();
    const QString folder = out.path() + u"/bk/SCOTT/PACKAGE BODY/"_qs;
    QVERIFY(QDir().mkpath(folder));
    // PKG_00 to PKG_99 already exist, so the next copies must be numbered 100 and 101, past the
    // two digits.
    for (int i = 0; i < 100; ++i) {
        QFile f(folder + QStringLiteral("PKG_%1.SQL").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    w->SaveSourceBefore(u"SCOTT"_qs, u"PKG"_qs, 54);
    w->SaveSourceBefore(u"SCOTT"_qs, u"PKG"_qs, 54);
    const QString text = readFile(folder + u"PKG_100.SQL"_qs);
    // The header starts with "-- " and its line ends in the before-source label, followed by the
    // script.
    QVERIFY2(text.startsWith(u"-- "_qs) && text.contains(u" 変更前ソース\r\nCREATE PROCEDURE PKG\r\n/\r\n"_qs),
             qPrintable(text));
    QVERIFY(QFile::exists(folder + u"PKG_101.SQL"_qs));
    // Off: nothing written. The after copy keeps its own settings.
    o.SaveBeforeSource = false;
    // With the before copy off, nothing is written, not even the first numbered name.
    w->SaveSourceBefore(u"SCOTT"_qs, u"OFF"_qs, 54);
    QVERIFY(!QFile::exists(folder + u"OFF_00.SQL"_qs));

    // The script-name table renames the copy; the dialog may change or
    // cancel it.
    o.SaveAfterSource = true;
    o.SaveAfterSrcDir = out.path() + u"/ak/"_qs;
    o.SaveAfterSrcDialog = true;
    Exec(sim, "E10204", "SCOTT",
         "CREATE TABLE SCRIPT_NAMES (OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30), OBJECT_TYPE "
         "VARCHAR2(30), SCRIPT_NAME VARCHAR2(100))");
    Exec(sim, "E10204", "SCOTT",
         "INSERT INTO SCRIPT_NAMES VALUES ('SCOTT', 'P1', 'PROCEDURE', 'proc_p1')");
    Exec(sim, "E10204", "SCOTT", "COMMIT");
    // Maps alias E10204 to the table that turns owner SCOTT, P1, PROCEDURE into the name proc_p1.
    Settings().ScriptOption.NameTable = {u"E10204=script_names"_qs};
    QStringList proposed;
    ScopedSaveDialogAnswers dialog([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.Title << r.FileName;
        // The first request is accepted as proposed; each later one is cancelled.
        if (proposed.size() > 2)
            return std::nullopt;
        return r.FileName;
    });
    w->SaveSourceAfter(u"SCOTT"_qs, u"P1"_qs, 51);
    // The dialog proposes the mapped name in the after folder, and the file holds the script.
    QCOMPARE(proposed, (QStringList{u"変更後ソースの保存"_qs, out.path() + u"/ak/SCOTT/PROCEDURE/proc_p1.SQL"_qs}));
    QCOMPARE(readFile(proposed[1]), u"CREATE PROCEDURE P1\r\n/\r\n"_qs);
    // Cancel writes nothing and is no error.
    w->SaveSourceAfter(u"SCOTT"_qs, u"P2"_qs, 51);
    QVERIFY(!QFile::exists(out.path() + u"/ak/SCOTT/PROCEDURE/P2.SQL"_qs));
    // A setting that is not a table name is not put into SQL.
    Settings().ScriptOption.NameTable = {u"E10204=script_names where 1=1"_qs};
    o.SaveAfterSrcDialog = false;
    Control(sim, "journal.clear alias=E10204");
    w->SaveSourceAfter(u"SCOTT"_qs, u"P1"_qs, 51);
    QVERIFY(Statements(sim, "E10204").isEmpty());
    QVERIFY(QFile::exists(out.path() + u"/ak/SCOTT/PROCEDURE/P1.SQL"_qs));
}

void TestEditorBase::backupPathsStayInside()
{
    TvnOption &o = Settings().Option;
    o.SaveBeforeSource = true;
    const QString root = out.path() + u"/inside/"_qs;
    o.SaveBeforeSrcDir = root;
    // Each writer writes the bare object name as its script, so each case only checks where the
    // file lands.
    RecordingFactory factory({u"TfrmSource"_qs, u"TfrmTable"_qs},
                             [](const QString &, const TvnWindowArgs &a, QIODevice &out) {
                                 TvnForm::WriteScript(out, {a.Name});
                             });
    TfrmObject *w = logon();
    struct
    {
        const char *owner, *name;
        int kind;
        const char *file;
    } cases[] = {
        {"SCOTT", "../../escape", 51, "SCOTT/PROCEDURE/....escape.SQL"},
        {"..", "..", 45, "_/TABLE/_.SQL"},
        {"A/B", "x\"y'z", 45, "AB/TABLE/xy'z.SQL"},
        {"社員", "一覧/表", 45, "社員/TABLE/一覧表.SQL"},
    };
    for (const auto &c : cases) {
        w->SaveSourceBefore(QString::fromUtf8(c.owner), QString::fromUtf8(c.name), c.kind);
        QVERIFY2(QFile::exists(root + QString::fromUtf8(c.file)), c.file);
    }
    QVERIFY(!QFile::exists(out.path() + u"/escape.SQL"_qs));
    // The script-name table cannot lead out either.
    Exec(sim, "E10204", "SCOTT",
         "CREATE TABLE SCRIPT_MAP (OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30), OBJECT_TYPE "
         "VARCHAR2(30), SCRIPT_NAME VARCHAR2(100))");
    Exec(sim, "E10204", "SCOTT",
         "INSERT INTO SCRIPT_MAP VALUES ('SCOTT', 'EMP', 'TABLE', '../../../tmp/evil')");
    Exec(sim, "E10204", "SCOTT", "COMMIT");
    Settings().ScriptOption.NameTable = {u"E10204=SCRIPT_MAP"_qs};
    // The mapped script name loses its slashes as well and lands as "......tmpevil.SQL" inside
    // SCOTT/TABLE.
    w->SaveSourceBefore(u"SCOTT"_qs, u"EMP"_qs, 45);
    QVERIFY(QFile::exists(root + u"SCOTT/TABLE/......tmpevil.SQL"_qs));
    // A folder inside that links elsewhere is refused.
    QVERIFY(QDir().mkpath(out.path() + u"/elsewhere"_qs));
    QVERIFY(QFile::link(out.path() + u"/elsewhere"_qs, root + u"LINK"_qs));
    // LINK is a symbolic link inside the root that points to the elsewhere folder; saving under it
    // throws EPathOutside and writes nothing there.
    QVERIFY_THROWS_EXCEPTION(EPathOutside, w->SaveSourceBefore(u"LINK"_qs, u"T"_qs, 45));
    QVERIFY(QDir(out.path() + u"/elsewhere"_qs).isEmpty());
}

void TestEditorBase::screenshotExecutionAfterError()
{
    TfrmObject *w = logon();
    QStringList list{u"CREATE TABLE 社員 (社員番号 NUMBER, 氏名 VARCHAR2(40))"_qs, u"/"_qs,
                     u"INSERT INTO 部署 VALUES (1, '営業部')"_qs, u"/"_qs,
                     u"CREATE INDEX 社員_IX ON 社員 (氏名)"_qs, u"/"_qs};
    // The INSERT into the missing table stops the run, and the window stays open with the error in
    // its log.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, TfrmDDLExec::Execute(w, list));
    TfrmDDLExec *x = TfrmDDLExec::Windows().first();
    // A fixed size keeps each picture the same.
    x->resize(640, 380);
    QVERIFY(QTest::qWaitForWindowExposed(x));
    // A short wait so the window is painted before the grab.
    QTest::qWait(50);
    const QImage image = x->grab().toImage();
    // The picture goes to the build's binary folder, and its path is printed.
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_ddlexec_error.png");
    QVERIFY(image.save(path));
    qInfo("execution window picture written to %s", qPrintable(path));
    x->Finished = true;
    x->close();
    // Drops the table that the first statement created, so the next run can create it again.
    w->ExecSQL(u"DROP TABLE 社員 PURGE"_qs);
}

QTEST_MAIN(TestEditorBase)
#include "tst_editorbase.moc"
