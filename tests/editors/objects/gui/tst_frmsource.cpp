// The stored code editor against the simulator, reached as the object list
// reaches it: a package and its body written from the templates, compiled
// and run through the execution window; compile errors of each unit kind
// listed and placed on their lines; a stored header whose owner contains
// the name; delete with FORCE; the actions' rules; the sample viewer; and
// a picture of the window.
#include "../../../main/gui/actionfixture.h"
#include "typing.h"

#include "common/vnreg.h"
#include "editors/objects/fsample.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/objects/vnsourceddl.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fexecproc.h"

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// Names the simulated instance that initTestCase creates; every logon and every statement here
// goes to it, and window titles of stored objects end with " @ " and this name.
const char *const FrmsourceAlias = "T10205";

// Leaves a name box as the user does: the focus moves to the text.
void leave(TfrmSource *e, QWidget *box)
{
    // Giving the box focus and then moving it to the text is what makes the editor run its
    // focus-out handling for the box; each processEvents delivers the focus change before the next
    // step.
    box->setFocus();
    QApplication::processEvents();
    e->txtSource->setFocus();
    QApplication::processEvents();
}

// Copies the error list's lines in order, so a test can look for one item and print the whole list
// when it is missing.
QStringList errorItems(TfrmSource *e)
{
    QStringList out;
    for (int i = 0; i < e->lstError->count(); ++i)
        out << e->lstError->item(i)->text();
    return out;
}

} // namespace

class TestFrmSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void packageAndBodyWrittenCompiledAndRun();
    void templateFollowsOwnerAndName();
    void compileErrorsOnTheirLines_data();
    void compileErrorsOnTheirLines();
    void storedOwnerContainingTheName();
    void deleteTypeWithForce();
    void sampleViewer();
    void screenshot();

private:
    // Opens an object list logged on as SCOTT to the test instance; cleanup closes it with the
    // other windows after each test.
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmsourceAlias));
    }
    // Opens a stored SCOTT object of the given kind through the object list; the cast yields null
    // if the window made is not a TfrmSource.
    TfrmSource *open(TfrmObject *w, int kind, const QString &name)
    {
        return qobject_cast<TfrmSource *>(w->OpenEditor(kind, u"SCOTT"_qs, name, 0, false, 0));
    }
    // Asks the main window for a blank TfrmSource of the given kind, owned by SCOTT and opened on
    // its source page, with w as its object list.
    TfrmSource *openNew(TfrmObject *w, int kind)
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.Kind = kind;
        a.New = true;
        a.Page = TvnObjectEditor::pageSource;
        return qobject_cast<TfrmSource *>(main->OpenWindow(u"TfrmSource"_qs, w, a));
    }
    // Asks through the manager session and answers "(none)" when no row comes back, so an object
    // that is gone is told apart from one that is INVALID.
    QString statusOf(const QString &name, const QString &type)
    {
        return rowsOf(dba,
                      u"SELECT STATUS FROM ALL_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = :N AND "
                      "OBJECT_TYPE = :T"_qs,
                      {name, type})
            .value(0, u"(none)"_qs);
    }
    // Both run text as SCOTT straight on the simulator, past the editors; dropQuietly is used
    // where the statement may fail, as a drop of an object that is not there.
    void sql(const std::string &text) { Exec(sim, FrmsourceAlias, "SCOTT", text); }
    void dropQuietly(const std::string &text) { ExecQuietly(sim, FrmsourceAlias, "SCOTT", text); }
    // sim is the simulator's control entry, main the one main window shared by all tests, and dba
    // a manager session made again in init before each test.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmSource::initTestCase()
{
    // Folders, simulator, instance and schema are set up once for the run, and the factories are
    // registered before the main window can open any editor.
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmsourceAlias, "10.2.0.4");
    CreateSchema(sim, FrmsourceAlias);
    RegisterObjectEditors();
    // The package test's run action opens an execution window, so that window type is registered
    // as well.
    RegisterExecProcWindow();
    main = maintest::QuietMain();
    // The main window is shown because focus changes and the grab in screenshot work only on
    // visible widgets.
    main->resize(1000, 700);
    main->show();
}

void TestFrmSource::init()
{
    // Options go back to their defaults before each test, so a setting changed by one test cannot
    // reach the next.
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmsourceAlias));
}

void TestFrmSource::cleanup()
{
    // Closing every window after each test keeps editors and execution windows of one test away
    // from the next one's searches and focus.
    closeAllWindows(main.get());
}

void TestFrmSource::packageAndBodyWrittenCompiledAndRun()
{
    // Clears a CALC left by an earlier run; quiet because there may be none.
    dropQuietly("DROP PACKAGE CALC");
    TfrmObject *w = logon();
    TfrmSource *spec = openNew(w, 53);
    QVERIFY(spec);
    // A new editor's title is the kind's word and the word for new, until a compile gives it a
    // stored name.
    QCOMPARE(spec->windowTitle(), u"PACKAGE - 新規"_qs);
    // A new package has only a source page: the definition tab is not added at all, so its index
    // is -1.
    QVERIFY(spec->pagObject->isTabVisible(spec->pagObject->indexOf(spec->tabSource)));
    QCOMPARE(spec->pagObject->indexOf(spec->tabDefine), -1);
    // The name is typed in lower case; leaving the box writes it into the template header
    // upper-cased, behind the owner.
    typeInto(spec->txtName, u"calc"_qs);
    leave(spec, spec->txtName);
    QCOMPARE(spec->txtSource->text().split(u'\n').first(), u"CREATE PACKAGE SCOTT.CALC"_qs);
    spec->txtSource->setText(u"CREATE PACKAGE SCOTT.CALC IS\n"
                             "  FUNCTION TWICE(N NUMBER) RETURN NUMBER;\n"
                             "  FUNCTION TWICE(S VARCHAR2) RETURN VARCHAR2;\n"
                             "END CALC;"_qs);
    // RecordedMessages collects the text of each message box shown while it lives, so each step is
    // checked by its exact messages.
    RecordedMessages messages;
    spec->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    // A successful compile turns the new editor into one for the stored object: no longer new,
    // unchanged, and titled with owner, name and alias.
    QVERIFY(!spec->IsNew());
    QVERIFY(!spec->Changed());
    QCOMPARE(spec->windowTitle(), u"PACKAGE - SCOTT.CALC @ T10205"_qs);
    // The text comes back from the dictionary, the owner in its header.
    QCOMPARE(spec->txtSource->text().split(u'\n').first(), u"CREATE OR REPLACE PACKAGE SCOTT.CALC IS"_qs);
    // The reloaded text ends with a lone slash line, the script terminator.
    QCOMPARE(spec->txtSource->text().split(u'\n').last(), u"/"_qs);
    QVERIFY(spec->actExec->isEnabled());

    TfrmSource *body = openNew(w, 54);
    QVERIFY(body);
    typeInto(body->txtName, u"CALC"_qs);
    leave(body, body->txtName);
    // The body template is three lines: the header, IS, and an END carrying the name.
    QCOMPARE(body->txtSource->text().split(u'\n'),
             (QStringList{u"CREATE PACKAGE BODY SCOTT.CALC"_qs, u"IS"_qs, u"END CALC;"_qs}));
    body->txtSource->setText(u"CREATE PACKAGE BODY SCOTT.CALC IS\n"
                             "  FUNCTION TWICE(N NUMBER) RETURN NUMBER IS BEGIN RETURN N * 2; END;\n"
                             "  FUNCTION TWICE(S VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN S || S; END;\n"
                             "END CALC;"_qs);
    messages.texts.clear();
    body->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    // Both units are read from the dictionary, so both compiles really reached the server.
    QCOMPARE(statusOf(u"CALC"_qs, u"PACKAGE"_qs), u"VALID"_qs);
    QCOMPARE(statusOf(u"CALC"_qs, u"PACKAGE BODY"_qs), u"VALID"_qs);

    // Edited: the execution waits for a compile.
    body->txtSource->setText(body->txtSource->text().replace(u"N * 2"_qs, u"N * 3"_qs));
    // Replacing N * 2 with N * 3 marks the body changed; UpdateActions is called by hand so the
    // action states are recomputed before they are read.
    QVERIFY(body->Changed());
    body->UpdateActions();
    QVERIFY(!body->actExec->isEnabled());
    messages.texts.clear();
    body->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    body->UpdateActions();
    QVERIFY(body->actExec->isEnabled());
    // Running opens the execution window for SCOTT.CALC, found by its caption; its object box
    // lists the two TWICE overloads.
    body->actExec->trigger();
    auto *run = qobject_cast<TfrmExecProc *>(
        main->FindChildForm("vn::TfrmExecProc", TfrmExecProc::CaptionFor(w, u"SCOTT"_qs, u"CALC"_qs), false));
    QVERIFY(run);
    QCOMPARE(run->cmbObj->count(), 2);
    for (int k = 0; k < 2; ++k) {
        run->cmbObj->setCurrentIndex(k);
        // Row 1 of the parameter list is the argument, and its type column tells which overload is
        // selected.
        QTreeWidgetItem *arg = run->lstParam->topLevelItem(1);
        QVERIFY(arg);
        const bool number = arg->text(1) == u"NUMBER";
        run->lstParam->setCurrentItem(arg);
        // With 21 entered, the NUMBER overload returns 21 * 3 = 63 after the edit above, and the
        // VARCHAR2 one returns '21' || '21' = 2121.
        run->txtParam->setText(u"21"_qs);
        messages.texts.clear();
        QTest::mouseClick(run->btnExec, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList{u"プログラムを実行しました。"_qs});
        const QString expected = number ? u"RESULT : 63"_qs : u"RESULT : 2121"_qs;
        // The whole output is printed when the expected RESULT line is not among its lines.
        QVERIFY2(run->txtOutput->toPlainText().split(u'\n').contains(expected), qPrintable(run->txtOutput->toPlainText()));
    }
}

void TestFrmSource::templateFollowsOwnerAndName()
{
    TfrmObject *w = logon();
    TfrmSource *e = openNew(w, 51);
    QVERIFY(e);
    // The owner box left first: the template without a name.
    leave(e, e->cmbSchema);
    QStringList text = e->txtSource->text().split(u'\n');
    QCOMPARE(text.first(), u"CREATE PROCEDURE SCOTT. /* (引数, 引数...) */"_qs);
    QCOMPARE(text.last(), u"END ;"_qs);
    typeInto(e->txtName, u"P1"_qs);
    leave(e, e->txtName);
    text = e->txtSource->text().split(u'\n');
    QCOMPARE(text.first(), u"CREATE PROCEDURE SCOTT.P1 /* (引数, 引数...) */"_qs);
    QCOMPARE(text.last(), u"END ;"_qs);
    // A rename touches the header only.
    e->txtSource->setText(e->txtSource->text().replace(u"END ;"_qs, u"END P1;"_qs));
    typeInto(e->txtName, u"P2"_qs);
    leave(e, e->txtName);
    text = e->txtSource->text().split(u'\n');
    QCOMPARE(text.first(), u"CREATE PROCEDURE SCOTT.P2 /* (引数, 引数...) */"_qs);
    QCOMPARE(text.last(), u"END P1;"_qs);
    // The owner renamed by name in the header.
    e->cmbSchema->setFocus();
    e->cmbSchema->setEditText(u"HR"_qs);
    leave(e, e->txtName);
    QCOMPARE(e->txtSource->text().split(u'\n').first(), u"CREATE PROCEDURE HR.P2 /* (引数, 引数...) */"_qs);
}

void TestFrmSource::compileErrorsOnTheirLines_data()
{
    // Each row gives the unit kind, its name, an optional statement run first, the faulty text,
    // the expected list item, and the 0-based cursor row and column a double-click must reach.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Items carry the server's 1-based line and column: "3,3" points at x in "  x := 1;", and the
    // cursor lands at row 2, column 2.
    QTest::newRow("procedure") << 51 << u"BAD_P"_qs << QString()
                               << u"CREATE PROCEDURE SCOTT.BAD_P IS\nBEGIN\n  x := 1;\nEND;"_qs
                               << u"3,3:PLS-00201: identifier 'X' must be declared"_qs << 2 << 2;
    // nothing_here starts in column 10 of "  RETURN nothing_here;", so "3,10" becomes cursor row
    // 2, column 9.
    QTest::newRow("function") << 52 << u"BAD_F"_qs << QString()
                              << u"CREATE FUNCTION SCOTT.BAD_F RETURN NUMBER IS\nBEGIN\n  RETURN nothing_here;\nEND;"_qs
                              << u"3,10:PLS-00201: identifier 'NOTHING_HERE' must be declared"_qs << 2 << 9;
    QTest::newRow("package") << 53 << u"BAD_K"_qs << QString()
                             << u"CREATE PACKAGE SCOTT.BAD_K IS\n  v no_such_type;\nEND;"_qs
                             << u"2,5:PLS-00201: identifier 'NO_SUCH_TYPE' must be declared"_qs << 1 << 4;
    // A body needs its spec on the server, so this row prepares one; MISSING_PROC at "4,5" becomes
    // cursor row 3, column 4.
    QTest::newRow("package body")
        << 54 << u"BAD_B"_qs << u"CREATE PACKAGE BAD_B IS PROCEDURE P; END;"_qs
        << u"CREATE PACKAGE BODY SCOTT.BAD_B IS\n  PROCEDURE P IS\n  BEGIN\n    missing_proc;\n  END;\nEND;"_qs
        << u"4,5:PLS-00201: identifier 'MISSING_PROC' must be declared"_qs << 3 << 4;
    QTest::newRow("type") << 55 << u"BAD_T"_qs << QString()
                          << u"CREATE TYPE SCOTT.BAD_T AS OBJECT (\n  a NUMBER,\n  b no_such_type\n);"_qs
                          << u"3,5:PLS-00201: identifier 'NO_SUCH_TYPE' must be declared"_qs << 2 << 4;
}

void TestFrmSource::compileErrorsOnTheirLines()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, prepare);
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(int, row);
    QFETCH(int, column);
    // Only the package body row has a statement to run first.
    if (!prepare.isEmpty())
        sql(prepare.toStdString());
    TfrmObject *w = logon();
    TfrmSource *e = openNew(w, kind);
    QVERIFY(e);
    typeInto(e->txtName, name);
    leave(e, e->txtName);
    // The typed name gave the template; the faulty text then replaces it whole.
    e->txtSource->setText(text);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルエラーが発生しました。"_qs});
    // The failed compile leaves the text marked changed.
    QVERIFY(e->Changed());
    QVERIFY(!e->IsNew()); // the server keeps the object with its errors
    const QStringList items = errorItems(e);
    QVERIFY2(items.contains(item), qPrintable(items.join(u'\n')));
    // Every listed item must be a real error: none of the "Statement ignored" companion lines may
    // be listed.
    for (const QString &i : items)
        QVERIFY(!i.endsWith(u"PL/SQL: Statement ignored"_qs));
    // After errors the list is shown and the run action is off.
    QVERIFY(e->lstError->isVisible());
    e->UpdateActions();
    QVERIFY(!e->actExec->isEnabled());
    // Selecting the expected item and double-clicking it moves the text cursor to the error,
    // converted to the editor's 0-based row and column.
    e->lstError->setCurrentRow(int(items.indexOf(item)));
    e->lstErrorDblClick();
    int line = -1, index = -1;
    e->txtSource->getCursorPosition(&line, &index);
    QCOMPARE(line, row);
    QCOMPARE(index, column);
    // What the server holds: the object, invalid.
    QCOMPARE(statusOf(name, SourceKindWord(kind)), u"INVALID"_qs);
}

void TestFrmSource::storedOwnerContainingTheName()
{
    // COT is part of SCOTT, so a header rewrite that finds the name by plain text search would
    // also touch the owner; this test loads such an object.
    dropQuietly("DROP PROCEDURE COT");
    // Made in lower case with the owner; the stored text keeps cot as written.
    sql("CREATE PROCEDURE scott.cot IS\nBEGIN\n  NULL;\nEND;");
    TfrmObject *w = logon();
    TfrmSource *e = open(w, 51, u"COT"_qs);
    QVERIFY(e);
    const QStringList text = e->txtSource->text().split(u'\n');
    // The loaded header has the owner upper-cased once and the name kept as stored, and the slash
    // terminator ends the text.
    QCOMPARE(text.first(), u"CREATE OR REPLACE PROCEDURE SCOTT.cot IS"_qs);
    QCOMPARE(text.last(), u"/"_qs);
    QVERIFY(!e->Changed());
    // A valid object loads with an empty, hidden error list.
    QCOMPARE(e->lstError->count(), 0);
    QVERIFY(!e->lstError->isVisible());
    // Compiling the text as loaded keeps the procedure valid.
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(statusOf(u"COT"_qs, u"PROCEDURE"_qs), u"VALID"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT TEXT FROM ALL_SOURCE WHERE OWNER = 'SCOTT' AND NAME = 'COT' AND LINE = 1"_qs)
                 .value(0)
                 .trimmed(),
             u"PROCEDURE SCOTT.cot IS"_qs);
}

void TestFrmSource::deleteTypeWithForce()
{
    // T_LIST goes first because it is built on T_BASE; both are then made again so T_BASE has a
    // dependent type.
    dropQuietly("DROP TYPE T_LIST");
    dropQuietly("DROP TYPE T_BASE");
    sql("CREATE TYPE T_BASE AS OBJECT (A NUMBER)");
    sql("CREATE TYPE T_LIST AS TABLE OF T_BASE");
    TfrmObject *w = logon();
    TfrmSource *e = open(w, 55, u"T_BASE"_qs);
    QVERIFY(e);
    e->UpdateActions();
    QVERIFY(!e->actExec->isEnabled()); // types do not run
    // Answers supplies the dialog replies: the FORCE check box is ticked, so the drop of a type
    // that T_LIST still uses can go through.
    actiontest::Answers answers;
    answers.checks[u"FORCE オプション"_qs] = true;
    e->actDelete->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクトを削除しますか？"_qs, u"オブジェクトが削除されました。"_qs}));
    // The confirmation offered exactly one check box, the FORCE option.
    QCOMPARE(answers.shown[0].checkCaptions, QStringList{u"FORCE オプション"_qs});
    // "(none)" means the type is gone from ALL_OBJECTS, not just invalid.
    QCOMPARE(statusOf(u"T_BASE"_qs, u"TYPE"_qs), u"(none)"_qs);
}

void TestFrmSource::sampleViewer()
{
    TfrmObject *w = logon();
    TfrmSource *e = openNew(w, 52);
    QVERIFY(e);
    // The sample is read from sample/function.sql under the data folder; removing it first takes
    // the missing-file path.
    QDir(DataDir()).mkpath(u"sample"_qs);
    QFile::remove(QDir(DataDir()).filePath(u"sample/function.sql"_qs));
    RecordedMessages messages;
    e->actSample->trigger();
    QCOMPARE(messages.texts, QStringList{u"ファイルが見つかりません。"_qs});
    // No viewer is made when the file is missing.
    QVERIFY(!e->SampleWindow);
    QFile f(QDir(DataDir()).filePath(u"sample/function.sql"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes are written as UTF-8, and the Japanese name must come back intact in the viewer.
    f.write("CREATE FUNCTION 例 RETURN NUMBER IS\nBEGIN\n  RETURN 1;\nEND;\n");
    f.close();
    messages.texts.clear();
    e->actSample->trigger();
    // No message this time, and the editor holds the viewer in SampleWindow.
    QVERIFY(messages.texts.isEmpty());
    QVERIFY(e->SampleWindow);
    QCOMPARE(e->SampleWindow->windowTitle(), u"FUNCTION - サンプル"_qs);
    QVERIFY(e->SampleWindow->txtSample->text().startsWith(u"CREATE FUNCTION 例"_qs));
    QVERIFY(e->SampleWindow->txtSample->isReadOnly());
    // Closing it frees it; the next request makes a new one.
    e->SampleWindow->btnExit->click();
    // QTRY_VERIFY spins the event loop until the pointer clears, since it may clear only once
    // events are processed.
    QTRY_VERIFY(!e->SampleWindow);
    e->actSample->trigger();
    QVERIFY(e->SampleWindow);
    // Java sources have no sample.
    TfrmSource *java = openNew(w, 48);
    QVERIFY(java);
    QVERIFY(!java->actSample->isVisible());
}

void TestFrmSource::screenshot()
{
    // The spec is made, then the body quietly with an undeclared 税率, so it is stored with an error
    // and the editor opens with a filled error list.
    dropQuietly("DROP PACKAGE BODY 給与");
    sql("CREATE OR REPLACE PACKAGE 給与 IS PROCEDURE 計算(金額 NUMBER); END;");
    dropQuietly("CREATE OR REPLACE PACKAGE BODY 給与 IS\n  PROCEDURE 計算(金額 NUMBER) IS\n  BEGIN\n"
                "    DBMS_OUTPUT.PUT_LINE('合計: ' || 金額 * 税率);\n  END;\nEND;");
    TfrmObject *w = logon();
    TfrmSource *e = open(w, 54, u"給与"_qs);
    QVERIFY(e);
    QVERIFY(e->lstError->count() > 0);
    // The editor may sit in a frame widget; the frame is sized so the grabbed editor has a fixed
    // size.
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(760, 520);
    // Waits until the window is exposed and a little longer so the paint is done before the grab.
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    // The picture goes beside the test binary and its path is logged.
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmsource.png"_qs;
    QVERIFY(e->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmSource)
#include "tst_frmsource.moc"
