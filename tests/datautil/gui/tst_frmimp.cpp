// The import window through its widgets against the simulator, with the
// stand-in tool as imp: the picker filled from a scanned dump in both
// modes, one scan until the name changes or the picker refreshes, a dump
// that cannot be read, editing the user and table rows, the checks with
// their messages and focus, the parameter file and account the tool
// receives, the rows kept for the next window, and the pictures.
#include "expimpfixture.h"

#include "datautil/vntoolrun.h"

#include <QPlainTextEdit>
#include <QTimer>

using namespace vn;
using namespace maintest;
using namespace expimptest;
using testing::FakeToolHome;

namespace
{

// Alias for the import tests' server and logons, and the one after the @ in the expected USERID
// line.
const char *const FrmimpAlias = "VNIMPWIN";

// A dump as the export tool writes one: a binary header, then records each
// after a line feed.
void writeDump(const QString &path, const QList<QByteArray> &records)
{
    // The header is 19 bytes long and holds NULs, so its length is given explicitly; without it
    // the array would end at the first NUL.
    QByteArray bytes("\x03\x00" "EXPORT:V10.02.01\x00", 19);
    // Each record comes after a line feed, and one more line feed ends the last record.
    for (const QByteArray &r : records)
        bytes += '\n' + r;
    bytes += '\n';
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Runs `pick` on the picker once it shows; it ends the picker itself.
void whenPickerShows(TfrmImp *e, std::function<void(TfrmImpList *)> pick)
{
    // Queued before the click that opens the picker, it checks again on every turn of the event
    // loop until the picker is visible. The tests read their results right after that click
    // returns, so pick must end the picker.
    QTimer::singleShot(0, e, [e, pick] {
        auto *picker = e->findChild<TfrmImpList *>();
        if (!picker || !picker->isVisible()) {
            whenPickerShows(e, pick);
            return;
        }
        pick(picker);
    });
}

} // namespace

// init gives every case a new DBA window, a new temporary folder, reset import options and a dump
// at the configured path holding users SCOTT and HR.
class TestFrmImp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pickerOffersTheUsersAndTablesOfTheDump();
    void dumpThatCannotBeReadIsTold();
    void userAndTableRowsAreEdited();
    void checksRefuseWithMessageAndFocus();
    void parameterFileAccountAndTheRowsKept();
    void screenshots();

private:
    // Import windows are opened without arguments; the mode always starts at tables.
    TfrmImp *open(TfrmObject *w)
    {
        return qobject_cast<TfrmImp *>(main->OpenWindow(u"TfrmImp"_qs, w));
    }
    // The text of one user row mapping a source user to a target user, as lstUser holds it; an
    // empty target is also used.
    QString row(const QString &from, const QString &to) { return ImpUserRow(from, to); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<FakeToolHome> home;
    std::unique_ptr<QTemporaryDir> temp;
    TfrmObject *dba = nullptr;
    // Path of the dump written by init, which is the import options' file name.
    QString dump;
};

void TestFrmImp::initTestCase()
{
    main = admintest::StartAdminTest(sim, FrmimpAlias);
    // Every case later opens TfrmImp by name; this is the only registration call made here.
    TfrmExp::Register();
    home = std::make_unique<FakeToolHome>(QStringList{u"imp"_qs});
}

void TestFrmImp::init()
{
    dba = admintest::LogonDba(main.get(), FrmimpAlias);
    temp = std::make_unique<QTemporaryDir>();
    TImpOption &o = Settings().ImpOption;
    o = TImpOption{};
    prepareCase(*temp, *home, u"imp"_qs, u"Import terminated successfully"_qs, o, o.ImpPgm);
    // The window starts with this file name, so a scan reads the dump written just below.
    dump = o.FileName;
    // CONNECT switches the owner of the following TABLE records, so the picker lists users SCOTT
    // and HR and tables SCOTT.EMP, SCOTT.DEPT and HR.HR_EMP.
    writeDump(dump, {"DSCOTT", "RUSERS", "CONNECT SCOTT", "TABLE \"EMP\"", "TABLE \"DEPT\"", "CONNECT HR",
                     "TABLE \"HR_EMP\""});
}

void TestFrmImp::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmImp::pickerOffersTheUsersAndTablesOfTheDump()
{
    TfrmImp *e = open(dba);
    QVERIFY(e);
    // Always tables at the start.
    QCOMPARE(e->rdoMode->ItemIndex(), 2);
    QVERIFY(!e->grpUser->isHidden());
    QVERIFY(!e->grpTable->isHidden());

    // The users mode hides the table rows and enables the list button.
    e->rdoMode->Button(1)->click();
    QVERIFY(e->grpTable->isHidden());
    QVERIFY(e->btnList->isEnabled());
    QStringList offered;
    whenPickerShows(e, [&offered](TfrmImpList *p) {
        offered = listTexts(p->lstObject);
        p->lstObject->selectAll();
        p->btnSelect->trigger();
    });
    // The click returns only after the picker has been ended by the callback.
    QTest::mouseClick(e->btnList, Qt::LeftButton);
    // The picker lists the users in dump order, but the user rows come out sorted, each user
    // mapped to itself.
    QCOMPARE(offered, (QStringList{u"SCOTT"_qs, u"HR"_qs}));
    QCOMPARE(listTexts(e->lstUser), (QStringList{row(u"HR"_qs, u"HR"_qs), row(u"SCOTT"_qs, u"SCOTT"_qs)}));
    // ScannedFile records which file was scanned, so the same name is not scanned again.
    QCOMPARE(e->ScannedFile, dump);

    // Two tables of one user: one user row, two table rows.
    e->rdoMode->Button(2)->click();
    QCOMPARE(e->lstUser->count(), 0);
    whenPickerShows(e, [&offered](TfrmImpList *p) {
        offered = listTexts(p->lstObject);
        selectTexts(p->lstObject, {u"SCOTT.EMP"_qs, u"SCOTT.DEPT"_qs});
        p->btnSelect->trigger();
    });
    e->btnList->click();
    QCOMPARE(offered, (QStringList{u"SCOTT.EMP"_qs, u"SCOTT.DEPT"_qs, u"HR.HR_EMP"_qs}));
    QCOMPARE(listTexts(e->lstUser), QStringList{row(u"SCOTT"_qs, u"SCOTT"_qs)});
    // Table rows hold names without their owner, sorted.
    QCOMPARE(listTexts(e->lstTable), (QStringList{u"DEPT"_qs, u"EMP"_qs}));

    // The same name is not scanned again; the picker's refresh scans anew.
    // Leaving the picker keeps the rows.
    writeDump(dump, {"DBLAKE", "CONNECT BLAKE", "TABLE \"BONUS\""});
    QStringList refreshed;
    whenPickerShows(e, [&offered, &refreshed](TfrmImpList *p) {
        offered = listTexts(p->lstObject);
        p->btnRefresh->trigger();
        refreshed = listTexts(p->lstObject);
        p->btnExit->trigger();
    });
    e->btnList->click();
    // The picker first offered the earlier scan, since the name had not changed.
    QCOMPARE(offered, (QStringList{u"SCOTT.EMP"_qs, u"SCOTT.DEPT"_qs, u"HR.HR_EMP"_qs}));
    QCOMPARE(refreshed, QStringList{u"BLAKE.BONUS"_qs});
    QCOMPARE(listTexts(e->lstTable), (QStringList{u"DEPT"_qs, u"EMP"_qs}));
    // The refresh replaced the scanned users with BLAKE, and leaving the picker left the table
    // rows as they were.
    QCOMPARE(e->DumpUsers, QStringList{u"BLAKE"_qs});

    // A new name clears the rows and is scanned at the next list.
    e->txtImpFile->setText(dump + u" "_qs);
    QCOMPARE(e->lstUser->count() + e->lstTable->count(), 0);

    e->rdoMode->Button(0)->click();
    // The full mode needs no list: the button is disabled and the user rows are hidden.
    QVERIFY(!e->btnList->isEnabled());
    QVERIFY(e->grpUser->isHidden());
}

void TestFrmImp::dumpThatCannotBeReadIsTold()
{
    TfrmImp *e = open(dba);
    QVERIFY(e);
    // Called directly, the scan reads the dump written by init, which holds three tables.
    e->ScanExportDump();
    QCOMPARE(e->DumpTables.size(), 3);
    const QString missing = temp->filePath(u"gone/none.dmp"_qs);
    e->txtImpFile->setText(missing);
    actiontest::Answers answers;
    e->btnList->click();
    QCOMPARE(answers.texts().size(), 1);
    // The warning starts with the path; the rest of its text is not checked.
    QVERIFY(answers.texts().first().startsWith(missing + u" を読み込む事が出来ません。"_qs));
    QCOMPARE(answers.shown.first().kind, MessageKind::Warning);
    QVERIFY(!e->findChild<TfrmImpList *>());
    // The failed read keeps the earlier scan's tables and file name.
    QCOMPARE(e->DumpTables.size(), 3);
    QCOMPARE(e->ScannedFile, dump);
}

void TestFrmImp::userAndTableRowsAreEdited()
{
    TfrmImp *e = open(dba);
    QVERIFY(e);
    // The target box lists PUBLIC among the server's users.
    QVERIFY(e->cmbToUser->findText(u"PUBLIC"_qs) >= 0);
    QVERIFY(e->cmbToUser->findText(u"HR"_qs) >= 0);
    {
        actiontest::Answers answers;
        // Adding with an empty source warns and puts focus on the source box.
        e->btnAddUser->click();
        QCOMPARE(answers.texts(), QStringList{u"ユーザー名を指定して下さい。"_qs});
        QCOMPARE(e->focusWidget(), e->txtFromUser);
    }
    admintest::typeInto(e->txtFromUser, u"scott"_qs);
    // Typed text is turned to upper case as it is entered.
    QCOMPARE(e->txtFromUser->text(), u"SCOTT"_qs);
    // With no target chosen, the row maps the source to itself.
    e->cmbToUser->setCurrentIndex(-1);
    e->btnAddUser->click();
    QCOMPARE(listTexts(e->lstUser), QStringList{row(u"SCOTT"_qs, u"SCOTT"_qs)});
    // Choosing a target replaces the row of the typed source.
    const int hr = e->cmbToUser->findText(u"HR"_qs);
    e->cmbToUser->setCurrentIndex(hr);
    // The signal is emitted by hand because setCurrentIndex alone does not emit activated.
    emit e->cmbToUser->activated(hr);
    QCOMPARE(listTexts(e->lstUser), QStringList{row(u"SCOTT"_qs, u"HR"_qs)});
    e->txtFromUser->setText(u"HR"_qs);
    e->cmbToUser->setCurrentIndex(e->cmbToUser->findText(u"PUBLIC"_qs));
    e->btnAddUser->click();
    QCOMPARE(e->lstUser->count(), 2);
    // A target chosen for a source without a row adds nothing.
    e->txtFromUser->setText(u"NOBODY"_qs);
    // NOBODY has no row, so choosing a target neither adds nor changes a row.
    emit e->cmbToUser->activated(hr);
    QCOMPARE(e->lstUser->count(), 2);
    // A click on a row shows it in the boxes.
    e->lstUser->setCurrentRow(0);
    // Called directly, the click handler copies the current row into both boxes.
    e->lstUserClick();
    QCOMPARE(e->txtFromUser->text(), u"HR"_qs);
    QCOMPARE(e->cmbToUser->currentText(), u"PUBLIC"_qs);
    selectTexts(e->lstUser, {row(u"HR"_qs, u"PUBLIC"_qs)});
    e->btnDelUser->click();
    QCOMPARE(listTexts(e->lstUser), QStringList{row(u"SCOTT"_qs, u"HR"_qs)});

    {
        actiontest::Answers answers;
        e->btnAddTable->click();
        QCOMPARE(answers.texts(), QStringList{u"テーブル名を指定して下さい。"_qs});
    }
    e->txtFromTable->setPlainText(u"EMP"_qs);
    e->btnAddTable->click();
    // A trimmed duplicate of EMP is not added again, while Mixed keeps its case.
    e->txtFromTable->setPlainText(u" EMP "_qs);
    e->btnAddTable->click();
    e->txtFromTable->setPlainText(u"Mixed"_qs);
    e->btnAddTable->click();
    QCOMPARE(listTexts(e->lstTable), (QStringList{u"EMP"_qs, u"Mixed"_qs}));
    selectTexts(e->lstTable, {u"EMP"_qs});
    e->btnDelTable->click();
    QCOMPARE(listTexts(e->lstTable), QStringList{u"Mixed"_qs});
}

void TestFrmImp::checksRefuseWithMessageAndFocus()
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmImp *)> setup;
        QString message;
        const char *page;
        const char *focus;
    };
    // Filling both lists leaves only the log file check to fail.
    const auto withRows = [](TfrmImp *e) {
        e->lstUser->addItem(ImpUserRow(u"SCOTT"_qs, QString()));
        e->lstTable->addItem(u"EMP"_qs);
    };
    const Case cases[] = {
        {"no mode", [](TfrmImp *e) { e->rdoMode->SetItemIndex(-1); }, u"インポート方法を選択して下さい。"_qs,
         "tabSelect", "rdoMode"},
        {"blank file",
         [](TfrmImp *e) {
             // The full mode needs no rows, so the blank file name is the only fault.
             e->rdoMode->Button(0)->click();
             e->txtImpFile->setText(u" "_qs);
         },
         u"入力ファイル名を入力して下さい。"_qs, "tabSelect", "txtImpFile"},
        {"users without rows", [](TfrmImp *e) { e->rdoMode->Button(1)->click(); }, u"対象ユーザーを選択して下さい。"_qs,
         "tabSelect", "lstUser"},
        {"tables without rows",
         [](TfrmImp *e) { e->lstUser->addItem(ImpUserRow(u"SCOTT"_qs, QString())); },
         u"対象テーブルを選択して下さい。"_qs, "tabSelect", "lstTable"},
        {"log without file",
         [withRows](TfrmImp *e) {
             withRows(e);
             e->txtLogFile->clear();
         },
         u"ログ出力ファイルを入力して下さい。"_qs, "tabOption", "txtLogFile"},
    };
    for (const Case &c : cases) {
        TfrmImp *e = open(dba);
        QVERIFY(e);
        c.setup(e);
        actiontest::Answers answers;
        e->actExec->trigger();
        // QVERIFY2 names the failing case when the messages differ.
        QVERIFY2(answers.texts() == QStringList{c.message}, c.name);
        QCOMPARE(answers.shown.first().kind, MessageKind::Warning);
        QCOMPARE(e->pag->currentWidget()->objectName(), QString::fromLatin1(c.page));
        QVERIFY2(focusedOn(e, c.focus), c.name);
        // The window is closed so that the next open creates a new one.
        closeTools(main.get());
    }
    // None of the refused runs reached the tool.
    QVERIFY(home->calls(u"imp"_qs).isEmpty());
}

void TestFrmImp::parameterFileAccountAndTheRowsKept()
{
    TfrmImp *e = open(dba);
    QVERIFY(e);
    e->lstUser->addItem(row(u"SCOTT"_qs, u"HR"_qs));
    e->lstTable->addItem(u"EMP"_qs);
    e->lstTable->addItem(u"Mixed"_qs);
    // An empty record size drops RECORDLENGTH from the parameter file and is saved as 0.
    e->txtRecSize->clear();
    e->txtIndexFile->setText(temp->filePath(u"idx.sql"_qs));
    // Incremental type item 2 becomes INCTYPE=SYSTEM, and the ignore box becomes IGNORE=Y.
    e->rdoIncType->SetItemIndex(2);
    e->chkIgnore->setChecked(true);
    // The typed account: user and password trimmed.
    e->rdoUserID->Button(1)->click();
    e->txtUserID->setText(u" hr "_qs);
    e->txtPass->setText(u" hr "_qs);
    actiontest::Answers answers;
    e->actExec->trigger();
    // A start question precedes the run, and the completion message follows it.
    QCOMPARE(answers.texts(),
             (QStringList{u"インポートを開始します。よろしいですか？"_qs, u"インポートを完了しました。"_qs}));
    // The log page shows the tool's output.
    QCOMPARE(memoLines(e->txtLog), QStringList{u"Import terminated successfully"_qs});
    const ToolCall call = lastCall(*home, u"imp"_qs);
    // In the private folder, not the shared work folder.
    const QString parfile = QDir(ToolPrivateFolder()).filePath(u"Imp.PRM"_qs);
    QCOMPARE(call.argv.mid(1), QStringList{u"PARFILE="_qs + parfile});
    const QString folder = QDir(temp->path()).absolutePath();
    // Each user is quoted alone inside FROMUSER and TOUSER; EMP is quoted plainly, while Mixed,
    // not all upper case, gets backslash-escaped quotes.
    QCOMPARE(call.parameters,
             u"USERID='hr/hr@"_qs + QString::fromLatin1(FrmimpAlias) + u"'\r\nFILE=\""_qs + folder +
                 u"/EXPDAT.DMP\"\r\nLOG=\""_qs + folder +
                 u"/IMP.LOG\"\r\nBUFFER=4096\r\nGRANTS=Y\r\nINDEXES=Y\r\nROWS=Y\r\nCONSTRAINTS=Y\r\n"
                 "INCTYPE=SYSTEM\r\nINDEXFILE=\""_qs +
                 temp->filePath(u"idx.sql"_qs) +
                 u"\"\r\nIGNORE=Y\r\nCOMMIT=N\r\nDESTROY=N\r\nFROMUSER=(\r\n\"SCOTT\"\r\n)\r\nTOUSER=(\r\n\"HR\"\r\n)\r\n"
                 "TABLES=(\r\n\"EMP\",\r\n\\\"Mixed\\\"\r\n)\r\n"_qs);
    // The file holding the password does not stay behind after the run.
    QVERIFY(!QFile::exists(parfile));
    // Both lists are saved as text, table rows joined by CR LF.
    QCOMPARE(Settings().ImpOption.UserList, row(u"SCOTT"_qs, u"HR"_qs));
    QCOMPARE(Settings().ImpOption.TableList, u"EMP\r\nMixed"_qs);
    QCOMPARE(Settings().ImpOption.RecSize, 0);
    closeTools(main.get());

    // The next window: tables, with the last import's rows.
    e = open(dba);
    QCOMPARE(e->rdoMode->ItemIndex(), 2);
    QCOMPARE(listTexts(e->lstUser), QStringList{row(u"SCOTT"_qs, u"HR"_qs)});
    QCOMPARE(listTexts(e->lstTable), (QStringList{u"EMP"_qs, u"Mixed"_qs}));
    QVERIFY(e->txtRecSize->text().isEmpty());
    QCOMPARE(e->rdoIncType->ItemIndex(), 2);

    // A failing import says so with its code.
    home->setScript(u"imp"_qs, u"err IMP-00000: Import terminated unsuccessfully\nexit 1\n"_qs);
    e->txtPass->setText(u"hr"_qs);
    actiontest::Answers failed;
    e->actExec->trigger();
    // A nonzero exit code is reported with its value.
    QCOMPARE(failed.texts().last(), u"インポートは終了コード 1 で終了しました。結果ログを確認して下さい。"_qs);
}

void TestFrmImp::screenshots()
{
    // Non-ASCII user and table names, so the pictures show how they are displayed.
    writeDump(dump, {"DSCOTT", "CONNECT SCOTT", "TABLE \"EMP\"", "TABLE \"DEPT\"", "TABLE \"社員台帳\"",
                     "CONNECT 人事", "TABLE \"HR_EMP\""});
    main->resize(1100, 760);
    TfrmImp *e = open(dba);
    QVERIFY(e);
    e->lstUser->addItem(row(u"SCOTT"_qs, u"HR"_qs));
    e->lstUser->addItem(row(u"人事"_qs, u"SCOTT"_qs));
    e->lstTable->addItem(u"EMP"_qs);
    e->lstTable->addItem(u"社員台帳"_qs);
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(860, 520);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString dir = QString::fromUtf8(TEST_BINARY_DIR);
    QVERIFY(e->grab().save(dir + u"/tst_frmimp_select.png"_qs));
    e->pag->setCurrentWidget(e->tabOption);
    QTest::qWait(50);
    QVERIFY(e->grab().save(dir + u"/tst_frmimp_option.png"_qs));
    e->pag->setCurrentWidget(e->tabSelect);
    bool saved = false;
    whenPickerShows(e, [&saved, dir](TfrmImpList *p) {
        // The third picker row is selected for the picture.
        p->lstObject->item(2)->setSelected(true);
        QTest::qWait(50);
        saved = p->grab().save(dir + u"/tst_frmimp_picker.png"_qs);
        // The picker must be ended here, or the click below would not return.
        p->btnExit->trigger();
    });
    e->btnList->click();
    // saved shows that the callback ran and wrote the picture.
    QVERIFY(saved);
    qInfo("pictures written to %s", qPrintable(dir));
}

// QTEST_MAIN builds the application and runs every private slot in order.
QTEST_MAIN(TestFrmImp)
#include "tst_frmimp.moc"
