// The trigger editor against the simulator, reached as the object list
// reaches it: a trigger made from the header controls and fired on a row,
// one loaded back into them, compile errors listed and placed on their
// lines, the disabled state kept through a compile and a script re-run,
// INSTEAD OF on a view, names in lower case and in Japanese, the checks,
// and pictures of the pages.
#include "../../../main/gui/actionfixture.h"
#include "typing.h"
#include "editorshots.h"

#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/objects/ftrigger.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// Names the simulated instance made in initTestCase; every logon and statement here goes to it,
// and titles of stored triggers end with it.
const char *const FrmtriggerAlias = "T10204";

// Reads the trigger's enabled state from DBA_TRIGGERS, not its compile state, and answers "(none)"
// when no trigger of that name exists.
QString statusOf(TfrmObject *dba, const QString &owner, const QString &name)
{
    return rowsOf(dba, u"SELECT STATUS FROM DBA_TRIGGERS WHERE OWNER = :O AND TRIGGER_NAME = :N"_qs,
                  {owner, name})
        .value(0, u"(none)"_qs);
}

} // namespace

class TestFrmTrigger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createFromControlsFiresOnARow();
    void loadFillsTheControls();
    void checksBeforeCompile_data();
    void checksBeforeCompile();
    void compileErrorsOnTheirLines();
    void sourceErrorsOnTheirLines();
    void disabledStaysDisabled();
    void insteadOfOnAView();
    void lowerCaseAndJapaneseNames_data();
    void lowerCaseAndJapaneseNames();
    void deleteDrops();
    void screenshots();

private:
    // Opens an object list logged on as SCOTT; cleanup closes it after each test.
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                  QString::fromLatin1(FrmtriggerAlias));
    }
    // page picks the tab the editor opens on; the source errors test passes the source page, the
    // others the default.
    TfrmTrigger *open(TfrmObject *w, const QString &name, int page = 0)
    {
        return qobject_cast<TfrmTrigger *>(w->OpenEditor(57, u"SCOTT"_qs, name, page, false, 0));
    }
    // A new trigger on a table, as the table editor's tree opens one.
    TfrmTrigger *openNew(TfrmObject *w, const QString &table)
    {
        // The table may be empty; an exception from the factory becomes null, so the test's
        // QVERIFY reports it instead of the run stopping.
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.TableName = table;
        a.New = true;
        try {
            return qobject_cast<TfrmTrigger *>(main->OpenWindow(u"TfrmTrigger"_qs, w, a));
        } catch (const std::exception &) {
            return nullptr;
        }
    }
    // sql runs as the given user straight on the simulator; dropQuietly runs as SCOTT where the
    // statement may fail.
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtriggerAlias, user, text); }
    void dropQuietly(const std::string &text) { ExecQuietly(sim, FrmtriggerAlias, "SCOTT", text); }
    // sim is the simulator's control entry, main the one shared main window, and dba a manager
    // session made in init.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmTrigger::initTestCase()
{
    // Folders, simulator, instance, schema and editor factories are set up once; the main window
    // is shown so focus and grabs work.
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtriggerAlias, "10.2.0.4");
    CreateSchema(sim, FrmtriggerAlias);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTrigger::init()
{
    // Options go back to their defaults before each test.
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba =
        TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmtriggerAlias));
    // TRG_EMP is dropped and made again before each test, which also removes any trigger left on
    // it by the previous one.
    dropQuietly("DROP TABLE TRG_EMP");
    sql("SCOTT",
        "CREATE TABLE TRG_EMP (ID NUMBER, NAME VARCHAR2(20), SAL NUMBER, NOTE VARCHAR2(40))");
}

void TestFrmTrigger::cleanup()
{
    closeAllWindows(main.get());
    // UserLowerName is switched on by one test and put back here, even when that test fails
    // midway.
    Settings().Option.UserLowerName = false;
}

void TestFrmTrigger::createFromControlsFiresOnARow()
{
    TfrmObject *w = logon();
    TfrmTrigger *e = openNew(w, u"TRG_EMP"_qs);
    QVERIFY(e);
    QVERIFY(e->IsNew());
    QCOMPARE(e->windowTitle(), u"TRIGGER - 新規"_qs);
    QCOMPARE(e->cmbTableName->currentText(), u"TRG_EMP"_qs);
    // A new editor starts with a body of BEGIN NULL END, the source page hidden, and the WHEN and
    // update-column boxes off.
    QCOMPARE(e->txtBody->text(), u"BEGIN\n  NULL;\nEND;"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabSource)));
    QVERIFY(!e->txtWhen->isEnabled());
    QVERIFY(!e->txtUpdCol->isEnabled());
    typeInto(e->txtName, u"trg_biu"_qs); // typed in upper case
    QTest::mouseClick(e->chkInsert, Qt::LeftButton);
    QTest::mouseClick(e->chkUpdate, Qt::LeftButton);
    // Ticking UPDATE enables the column box and its picker button.
    QVERIFY(e->txtUpdCol->isEnabled() && e->btnField->isEnabled());
    typeInto(e->txtUpdCol, u"SAL"_qs);
    // N becomes the NEW alias, so the condition and the body refer to N.
    typeInto(e->txtNew, u"N"_qs);
    QTest::mouseClick(e->chkRow, Qt::LeftButton);
    // Only a row-level trigger takes a WHEN, so the box opens once the row check box is ticked.
    QVERIFY(e->txtWhen->isEnabled());
    typeInto(e->txtWhen, u"n.sal > 100"_qs);
    // The typed condition is shown upper-cased.
    QCOMPARE(e->txtWhen->text(), u"N.SAL > 100"_qs);
    e->txtBody->setText(u"BEGIN\n  :N.NOTE := 'well paid ' || :N.NAME;\nEND;"_qs);
    QVERIFY(e->Changed());
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    QVERIFY(!e->IsNew());
    QVERIFY(!e->Changed());
    // The compiled trigger is titled with the upper-cased name typed in lower case above.
    QCOMPARE(e->windowTitle(), u"TRIGGER - SCOTT.TRG_BIU @ T10204"_qs);
    // The dictionary row shows what the controls made: BEFORE EACH ROW, both events, N for NEW
    // with OLD left as OLD, the condition, and ENABLED.
    QCOMPARE(
        rowsOf(
            dba,
            u"SELECT TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_NAME, REFERENCING_NAMES, WHEN_CLAUSE, "
            "STATUS FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND TRIGGER_NAME = 'TRG_BIU'"_qs),
        QStringList{
            u"BEFORE EACH ROW|INSERT OR UPDATE|TRG_EMP|REFERENCING NEW AS N OLD AS OLD|N.SAL > 100|"
            "ENABLED"_qs});
    // SAL is the UPDATE OF column; NAME is read from the new row and NOTE written to it by the
    // body.
    QCOMPARE(rowsOf(dba,
                    u"SELECT COLUMN_NAME, COLUMN_LIST, COLUMN_USAGE FROM DBA_TRIGGER_COLS WHERE "
                    "TRIGGER_NAME = 'TRG_BIU' ORDER BY COLUMN_NAME"_qs),
             (QStringList{u"NAME|NO|NEW IN"_qs, u"NOTE|NO|NEW OUT"_qs, u"SAL|YES|NEW IN"_qs}));
    // What it does to a row: a well-paid one gets its note, another none.
    sql("SCOTT", "INSERT INTO TRG_EMP (ID, NAME, SAL) VALUES (1, 'SMITH', 800)");
    // SMITH's 800 and KING's 5000 both pass N.SAL > 100, so each insert sets a note, and the
    // update to 900 passes too.
    sql("SCOTT", "INSERT INTO TRG_EMP (ID, NAME, SAL) VALUES (2, 'KING', 5000)");
    sql("SCOTT", "UPDATE TRG_EMP SET SAL = 900 WHERE ID = 1");
    sql("SCOTT", "COMMIT");
    QCOMPARE(rowsOf(dba, u"SELECT ID, NOTE FROM SCOTT.TRG_EMP ORDER BY ID"_qs),
             (QStringList{u"1|well paid SMITH"_qs, u"2|well paid KING"_qs}));
}

void TestFrmTrigger::loadFillsTheControls()
{
    // Written with SAL before NAME and NEW before OLD, to see the order the editor shows them in
    // when loading.
    sql("SCOTT", "CREATE TRIGGER TRG_LOAD AFTER DELETE OR UPDATE OF SAL, NAME ON TRG_EMP\n"
                 "REFERENCING NEW AS NN OLD AS OO\nFOR EACH ROW WHEN (OO.SAL > 0)\n"
                 "BEGIN\n  NULL;\nEND;");
    TfrmObject *w = logon();
    TfrmTrigger *e = open(w, u"TRG_LOAD"_qs);
    QVERIFY(e);
    QVERIFY(e->rdoAfter->isChecked());
    QVERIFY(!e->rdoBefore->isChecked() && !e->rdoInstead->isChecked());
    QVERIFY(e->chkDelete->isChecked() && e->chkUpdate->isChecked() && !e->chkInsert->isChecked());
    // The update columns come back as NAME,SAL, in name order rather than as written.
    QCOMPARE(e->txtUpdCol->text(), u"NAME,SAL"_qs);
    QCOMPARE(e->cmbTableOwner->currentText(), u"SCOTT"_qs);
    QCOMPARE(e->cmbTableName->currentText(), u"TRG_EMP"_qs);
    QCOMPARE(e->txtOld->text(), u"OO"_qs);
    QCOMPARE(e->txtNew->text(), u"NN"_qs);
    QVERIFY(e->chkRow->isChecked());
    QCOMPARE(e->txtWhen->text(), u"OO.SAL > 0"_qs);
    QVERIFY(e->txtWhen->isEnabled() && e->txtUpdCol->isEnabled());
    QCOMPARE(e->txtBody->text(), u"BEGIN\n  NULL;\nEND;"_qs);
    // A freshly loaded trigger is unchanged and has no errors.
    QVERIFY(!e->Changed());
    QCOMPARE(e->lstError->count(), 0);
    // The source page shows the text the controls make.
    e->pagObject->setCurrentWidget(e->tabSource);
    // The rebuilt header puts OLD before NEW; its five lines match HeaderLineCount, the number of
    // lines standing before the body.
    QCOMPARE(
        e->txtSource->text().split(u'\n').mid(0, 5),
        (QStringList{u"CREATE OR REPLACE TRIGGER SCOTT.TRG_LOAD"_qs,
                     u"AFTER DELETE OR UPDATE OF NAME,SAL"_qs, u"ON SCOTT.TRG_EMP"_qs,
                     u"REFERENCING OLD AS OO NEW AS NN"_qs, u"FOR EACH ROW WHEN (OO.SAL > 0)"_qs}));
    QCOMPARE(e->HeaderLineCount, 5);
}

void TestFrmTrigger::checksBeforeCompile_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("event");
    QTest::addColumn<QString>("message");
    // "no table" opens with no table but an event; "no event" has the table and ticks nothing.
    QTest::newRow("no table") << QString() << true << u"テーブル名を入力して下さい。"_qs;
    QTest::newRow("no event") << u"TRG_EMP"_qs << false
                              << u"トリガーの起動タイミングを指定して下さい。"_qs;
}

void TestFrmTrigger::checksBeforeCompile()
{
    QFETCH(QString, table);
    QFETCH(bool, event);
    QFETCH(QString, message);
    TfrmObject *w = logon();
    TfrmTrigger *e = openNew(w, table);
    QVERIFY(e);
    typeInto(e->txtName, u"TRG_CHECK"_qs);
    if (event)
        QTest::mouseClick(e->chkDelete, Qt::LeftButton);
    RecordedMessages messages;
    e->actCompile->trigger();
    // Each check stops the compile with its one message before anything is sent: the editor stays
    // new and no trigger exists.
    QCOMPARE(messages.texts, QStringList{message});
    QVERIFY(e->IsNew());
    QCOMPARE(statusOf(dba, u"SCOTT"_qs, u"TRG_CHECK"_qs), u"(none)"_qs);
}

void TestFrmTrigger::compileErrorsOnTheirLines()
{
    // A procedure of the trigger's name with errors of its own: they are no
    // errors of the trigger.
    dropQuietly("DROP PROCEDURE TRG_ERR");
    dropQuietly(
        "CREATE PROCEDURE TRG_ERR IS\nBEGIN\n  nothing_here;\nEND;"); // stored with its errors
    TfrmObject *w = logon();
    TfrmTrigger *e = openNew(w, u"TRG_EMP"_qs);
    QVERIFY(e);
    typeInto(e->txtName, u"TRG_ERR"_qs);
    QTest::mouseClick(e->chkInsert, Qt::LeftButton);
    QTest::mouseClick(e->chkRow, Qt::LeftButton);
    e->txtBody->setText(u"DECLARE\n  n NUMBER;\nBEGIN\n  n := :new.sal + missing;\nEND;"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルエラーが発生しました。"_qs});
    // The trigger is stored despite its error: DBA_TRIGGERS reports it ENABLED while DBA_OBJECTS
    // reports it INVALID.
    QCOMPARE(statusOf(dba, u"SCOTT"_qs, u"TRG_ERR"_qs), u"ENABLED"_qs);
    QCOMPARE(
        rowsOf(dba,
               u"SELECT STATUS FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = 'TRG_ERR' "
               "AND OBJECT_TYPE = 'TRIGGER'"_qs),
        QStringList{u"INVALID"_qs});
    // The editor stays new and changed; the list has the trigger's one
    // error, counted from the body's first line.
    QVERIFY(e->IsNew());
    QVERIFY(e->Changed());
    // Just one item, though the TRG_ERR procedure of the same name has errors of its own.
    QCOMPARE(e->lstError->count(), 1);
    QCOMPARE(e->lstError->item(0)->text(),
             u"4,19:PLS-00201: identifier 'MISSING' must be declared"_qs);
    // The error pane under the splitter has a non-zero size, and the splitter sits on the
    // definition page in use.
    QVERIFY(e->spl1->sizes().value(1) > 0);
    QCOMPARE(e->spl1->parentWidget(), e->tabDefine);
    e->lstError->setCurrentRow(0);
    // The double-click turns "4,19" into 0-based row 3, column 18 of the body box, where the word
    // missing starts.
    e->lstErrorDblClick();
    int line = -1, index = -1;
    e->txtBody->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    QCOMPARE(index, 18);
    QCOMPARE(e->txtBody->text(line).mid(index, 7), u"missing"_qs);
    // Fixed, the next compile is again a CREATE (the trigger was new) and
    // fails: the server holds the trigger already.
    e->txtBody->setText(u"BEGIN\n  NULL;\nEND;"_qs);
    // Only that some message appeared is checked, since this compile fails on the trigger the
    // server already holds.
    e->actCompile->trigger();
    QVERIFY(messages.texts.size() >= 1);
    // The changed flag is cleared by hand before the procedure is dropped and the test ends.
    e->SetChanged(false);
    sql("SCOTT", "DROP PROCEDURE TRG_ERR");
}

void TestFrmTrigger::sourceErrorsOnTheirLines()
{
    dropQuietly(
        "CREATE TRIGGER TRG_SRC BEFORE INSERT ON TRG_EMP\nFOR EACH ROW\nBEGIN\n  :new.id := 1;\n"
        "  :new.sal := bogus;\nEND;"); // stored with its errors
    TfrmObject *w = logon();
    TfrmTrigger *e = open(w, u"TRG_SRC"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // The server counts trigger lines from BEGIN, so bogus in "  :new.sal := bogus;" is "3,15"
    // though it is the fifth line of the CREATE text.
    QCOMPARE(e->lstError->count(), 1);
    QCOMPARE(e->lstError->item(0)->text().section(u':', 0, 0), u"3,15"_qs);
    // Opened on the source page, the splitter with the error pane sits on that page, and the
    // double-click lands on bogus inside the full source, header lines included.
    QCOMPARE(e->spl1->parentWidget(), e->tabSource);
    e->lstError->setCurrentRow(0);
    e->lstErrorDblClick();
    int line = -1, index = -1;
    e->txtSource->getCursorPosition(&line, &index);
    QCOMPARE(e->txtSource->text(line).mid(index, 5), u"bogus"_qs);
    // On the definition page the same error is the body's third line.
    e->pagObject->setCurrentWidget(e->tabDefine);
    QCOMPARE(e->spl1->parentWidget(), e->tabDefine);
    e->lstError->setCurrentRow(0);
    e->lstErrorDblClick();
    e->txtBody->getCursorPosition(&line, &index);
    // On the definition page the same item "3,15" becomes 0-based row 2 of the body box.
    QCOMPARE(line, 2);
    QCOMPARE(e->txtBody->text(line).mid(index, 5), u"bogus"_qs);
    // Fixed on the source page: no preview there, and the list empties.
    Settings().Option.ShowDDL = true;
    e->pagObject->setCurrentWidget(e->tabSource);
    e->txtSource->setText(e->txtSource->text().replace(u"bogus"_qs, u"0"_qs));
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(e->lstError->count(), 0);
    // DBA_ERRORS holds no row for TRG_SRC once the fixed text compiles.
    QCOMPARE(
        rowsOf(dba,
               u"SELECT COUNT(*) FROM DBA_ERRORS WHERE OWNER = 'SCOTT' AND NAME = 'TRG_SRC'"_qs),
        QStringList{u"0"_qs});
}

void TestFrmTrigger::disabledStaysDisabled()
{
    dropQuietly("DROP TABLE TRG_LOG");
    // TRG_LOG gets a row for each insert the trigger sees, so whether it fired can be counted.
    sql("SCOTT", "CREATE TABLE TRG_LOG (ID NUMBER)");
    sql("SCOTT", "CREATE TRIGGER TRG_OFF AFTER INSERT ON TRG_EMP FOR EACH ROW\nBEGIN\n"
                 "  INSERT INTO TRG_LOG VALUES (:new.id);\nEND;");
    sql("SCOTT", "ALTER TRIGGER TRG_OFF DISABLE");
    TfrmObject *w = logon();
    // The script carries the state, and a re-run on a schema without the
    // trigger makes it disabled.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The script is written for the disabled trigger, then split on CRLF with blank lines dropped.
    w->WriteObjectScript(57, u"SCOTT"_qs, u"TRG_OFF"_qs, out);
    const QStringList script = QString::fromUtf8(out.data()).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // It ends with the CREATE's slash, then ALTER ... DISABLE and its own slash, and it begins
    // without an owner prefix.
    QCOMPARE(script.mid(script.size() - 3),
             (QStringList{u"/"_qs, u"ALTER TRIGGER TRG_OFF DISABLE"_qs, u"/"_qs}));
    QCOMPARE(script.value(0), u"CREATE OR REPLACE TRIGGER TRG_OFF"_qs);
    sql("SCOTT", "DROP TRIGGER TRG_OFF");
    // After the drop, the script runs again through the object list, making the trigger and then
    // disabling it, so the insert of 7 logs nothing.
    w->ExecScript(script, false);
    QCOMPARE(statusOf(dba, u"SCOTT"_qs, u"TRG_OFF"_qs), u"DISABLED"_qs);
    sql("SCOTT", "INSERT INTO TRG_EMP (ID) VALUES (7)");
    QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM TRG_LOG WHERE ID = 7"_qs), QStringList{u"0"_qs});
    // A compile from the definition page keeps it disabled too.
    TfrmTrigger *e = open(w, u"TRG_OFF"_qs);
    QVERIFY(e);
    // The editor read the state DISABLED on load; ticking UPDATE changes the definition, and after
    // the compile the trigger must be INSERT OR UPDATE and still DISABLED.
    QCOMPARE(e->LoadedStatus(), u"DISABLED"_qs);
    QTest::mouseClick(e->chkUpdate, Qt::LeftButton);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(
        rowsOf(
            dba,
            u"SELECT TRIGGERING_EVENT, STATUS FROM DBA_TRIGGERS WHERE TRIGGER_NAME = 'TRG_OFF'"_qs),
        QStringList{u"INSERT OR UPDATE|DISABLED"_qs});
    // Enabled, the script has no DISABLE and the trigger fires.
    sql("SCOTT", "ALTER TRIGGER TRG_OFF ENABLE");
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    w->WriteObjectScript(57, u"SCOTT"_qs, u"TRG_OFF"_qs, again);
    // Once enabled, the script carries no DISABLE, and the insert of 8 logs one row.
    QVERIFY(!again.data().contains("DISABLE"));
    sql("SCOTT", "INSERT INTO TRG_EMP (ID) VALUES (8)");
    QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM TRG_LOG WHERE ID = 8"_qs), QStringList{u"1"_qs});
}

void TestFrmTrigger::insteadOfOnAView()
{
    TfrmObject *w = logon();
    // Opened with no table, so the table box gets its items from the drop-down alone.
    TfrmTrigger *e = openNew(w, QString());
    QVERIFY(e);
    e->cmbTableOwner->setEditText(u"SCOTT"_qs);
    e->rdoInstead->click();
    // The drop-down refills the list from the owner and the chosen timing: INSTEAD OF lists views
    // such as EMP_V and no tables, BEFORE lists EMP and no views.
    e->cmbTableNameDropDown();
    QStringList names;
    for (int i = 0; i < e->cmbTableName->count(); ++i)
        names << e->cmbTableName->itemText(i);
    QVERIFY2(names.contains(u"EMP_V"_qs) && !names.contains(u"EMP"_qs),
             qPrintable(names.join(u',')));
    e->rdoBefore->click();
    e->cmbTableNameDropDown();
    names.clear();
    for (int i = 0; i < e->cmbTableName->count(); ++i)
        names << e->cmbTableName->itemText(i);
    QVERIFY2(names.contains(u"EMP"_qs) && !names.contains(u"EMP_V"_qs),
             qPrintable(names.join(u',')));
    e->rdoInstead->click();
    e->cmbTableName->setEditText(u"EMP_V"_qs);
    typeInto(e->txtName, u"TRG_V"_qs);
    QTest::mouseClick(e->chkInsert, Qt::LeftButton);
    QTest::mouseClick(e->chkRow, Qt::LeftButton);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    // The dictionary records an INSTEAD OF trigger on a VIEW named EMP_V.
    QCOMPARE(rowsOf(dba,
                    u"SELECT TRIGGER_TYPE, BASE_OBJECT_TYPE, TABLE_NAME FROM DBA_TRIGGERS WHERE "
                    "TRIGGER_NAME = 'TRG_V'"_qs),
             QStringList{u"INSTEAD OF|VIEW|EMP_V"_qs});
    sql("SCOTT", "DROP TRIGGER TRG_V");
}

void TestFrmTrigger::lowerCaseAndJapaneseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    // One row keeps lower-case names, the other Japanese ones.
    QTest::newRow("lower case") << u"trg_low"_qs << u"trg_emp_low"_qs;
    QTest::newRow("Japanese") << u"売上トリガー"_qs << u"売上"_qs;
}

void TestFrmTrigger::lowerCaseAndJapaneseNames()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    // QuoteIdentifier keeps the table name exactly as given, so the lower-case one is stored lower
    // case.
    const QString t = QuoteIdentifier(table);
    TfrmObject *w = logon();
    w->ExecSQL(u"CREATE TABLE "_qs + t + u" (ID NUMBER, NOTE VARCHAR2(40))"_qs);
    // With UserLowerName on, the name is stored exactly as typed, not upper-cased as in the first
    // test.
    Settings().Option.UserLowerName = true;
    TfrmTrigger *e = openNew(w, table);
    QVERIFY(e);
    typeInto(e->txtName, name);
    QTest::mouseClick(e->chkInsert, Qt::LeftButton);
    QTest::mouseClick(e->chkRow, Qt::LeftButton);
    e->txtBody->setText(u"BEGIN\n  :NEW.NOTE := 'by trigger';\nEND;"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"コンパイルは正常に終了しました。"_qs});
    // The trigger is found under the exact name given, on the table of the exact name given.
    QCOMPARE(rowsOf(dba,
                    u"SELECT TABLE_NAME, STATUS FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND "
                    "TRIGGER_NAME = :N"_qs,
                    {name}),
             QStringList{table + u"|ENABLED"_qs});
    w->ExecSQL(u"INSERT INTO "_qs + t + u" (ID) VALUES (1)"_qs);
    // SCOTT's insert fires it and fills NOTE.
    QCOMPARE(rowsOf(w, u"SELECT NOTE FROM "_qs + t), QStringList{u"by trigger"_qs});
    // Opened again by its name, it loads.
    e->actExit->trigger();
    TfrmTrigger *again = open(w, name);
    QVERIFY(again);
    QCOMPARE(again->cmbTableName->currentText(), table);
    w->ExecSQL(u"DROP TABLE "_qs + t);
}

void TestFrmTrigger::deleteDrops()
{
    sql("SCOTT", "CREATE TRIGGER TRG_DEL BEFORE INSERT ON TRG_EMP\nBEGIN\n  NULL;\nEND;");
    TfrmObject *w = logon();
    TfrmTrigger *e = open(w, u"TRG_DEL"_qs);
    QVERIFY(e);
    RecordedMessages messages;
    // IDYES answers the delete confirmation.
    messages.button = IDYES;
    e->actDelete->trigger();
    QCOMPARE(messages.texts, (QStringList{u"オブジェクトを削除しますか？"_qs,
                                          u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(statusOf(dba, u"SCOTT"_qs, u"TRG_DEL"_qs), u"(none)"_qs);
}

void TestFrmTrigger::screenshots()
{
    dropQuietly("DROP TABLE 売上");
    sql("SCOTT", "CREATE TABLE 売上 (ID NUMBER, 金額 NUMBER, 備考 VARCHAR2(40))");
    // Made quietly because undefined_fn is undeclared, so the trigger is stored with an error for
    // the pictures.
    dropQuietly(
        "CREATE TRIGGER 売上チェック BEFORE INSERT OR UPDATE OF 金額 ON 売上\n"
        "REFERENCING NEW AS N OLD AS O\nFOR EACH ROW WHEN (N.金額 > 0)\nBEGIN\n"
        "  :N.備考 := '確認済み';\n  :N.金額 := undefined_fn(:N.金額);\nEND;"); // with its error
    TfrmObject *w = logon();
    // shoot sizes the form to 760 by 520 and saves its picture under the given file name, failing
    // the test if that does not work.
    auto shoot = [&](QWidget *form, const char *file) {
        QVERIFY(editortest::ShootEditor(main.get(), form, QSize(760, 520), file));
    };
    main->resize(1000, 700);
    TfrmTrigger *e = open(w, u"売上チェック"_qs);
    QVERIFY(e);
    // Three pictures: the definition page, the source page, and a new editor.
    shoot(e, "tst_frmtrigger_define.png");
    e->pagObject->setCurrentWidget(e->tabSource);
    shoot(e, "tst_frmtrigger_source.png");
    e->actExit->trigger();
    // A new editor on 売上 gives the empty definition page for the third picture.
    TfrmTrigger *n = openNew(w, u"売上"_qs);
    shoot(n, "tst_frmtrigger_new.png");
    n->actExit->trigger();
    sql("SCOTT", "DROP TABLE 売上");
}

QTEST_MAIN(TestFrmTrigger)
#include "tst_frmtrigger.moc"
