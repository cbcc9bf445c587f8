// The export window through its widgets against the simulator, with the
// stand-in tool as exp: the candidate lists and the preselection, moving
// names, the checks with their messages and focus, the account and the
// parameter file the tool receives, the outcomes of watched and background
// runs, the settings kept for the next window, the windows that open it,
// and its picture.
#include "expimpfixture.h"

#include "admin/fusrlist.h"
#include "datautil/vntoolrun.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QToolBar>

using namespace vn;
using namespace maintest;
using namespace expimptest;
using testing::FakeToolHome;

namespace
{

// Alias under which the simulated server is started and every window logs on; it also appears
// after the @ in each expected USERID line.
const char *const FrmexpAlias = "VNEXPWIN";

} // namespace

// Each slot is one Qt Test case. init and cleanup run around every case, so each case starts with
// a new DBA window, a new temporary folder and export options reset to their defaults, and ends
// with every window closed.
class TestFrmExp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void candidatesAndPreselection();
    void namesMoveBetweenTheLists();
    void checksRefuseWithMessageAndFocus();
    void accountReachesTheToolInItsParameterFile_data();
    void accountReachesTheToolInItsParameterFile();
    void watchedRunShowsEveryLineAndTellsTheOutcome_data();
    void watchedRunShowsEveryLineAndTellsTheOutcome();
    void backgroundRunIsNotWaitedFor();
    void escapeStopsAWatchedRun();
    void existingFileIsOverwrittenOnlyWhenConfirmed();
    void settingsKeptForTheNextWindow();
    void logPageShowsTheLogFile();
    void launchersPassModeAndNames();
    void screenshot();

private:
    // Kind carries the mode index, which becomes rdoMode's item, and Text the CR LF separated
    // names to preselect. The cast yields null when OpenWindow returns no new export window, as
    // the second opening for one connection does in candidatesAndPreselection.
    TfrmExp *open(TfrmObject *w, int mode, const QString &names)
    {
        TvnWindowArgs args;
        args.Kind = mode;
        args.Text = names;
        return qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, w, args));
    }
    // Passed to StartAdminTest and to every Exec, so server statements in initTestCase reach the
    // same simulator.
    ControlFn sim = nullptr;
    // Created once in initTestCase and kept for the whole run; every export and user list window
    // is opened through it.
    std::unique_ptr<TfrmMain> main;
    // Created once with exp as its only tool; each case reads the calls it records and may replace
    // its script.
    std::unique_ptr<FakeToolHome> home;
    // Replaced in each init, so every case writes its dump, log and marker files into a folder of
    // its own.
    std::unique_ptr<QTemporaryDir> temp;
    // Renewed by each init through a new DBA logon, which is also the window that opens the export
    // window.
    TfrmObject *dba = nullptr;
};

void TestFrmExp::initTestCase()
{
    main = admintest::StartAdminTest(sim, FrmexpAlias);
    // The sysdba row of accountReachesTheToolInItsParameterFile logs on as systemx with SYSDBA,
    // which needs this grant.
    Exec(sim, FrmexpAlias, "SYS", "GRANT SYSDBA TO systemx");
    // Creating and dropping a table leaves a BIN$ object on the server, which
    // candidatesAndPreselection expects to find there and not among the candidates.
    Exec(sim, FrmexpAlias, "SYSTEMX", "CREATE TABLE binned (id NUMBER)");
    Exec(sim, FrmexpAlias, "SYSTEMX", "DROP TABLE binned");
    TfrmExp::Register();
    // Only exp is set up, since this window calls no other tool.
    home = std::make_unique<FakeToolHome>(QStringList{u"exp"_qs});
}

void TestFrmExp::init()
{
    // The DBA window is renewed because cleanup closes every window after each case.
    dba = admintest::LogonDba(main.get(), FrmexpAlias);
    temp = std::make_unique<QTemporaryDir>();
    TExpOption &o = Settings().ExpOption;
    // Resetting the kept options prevents values saved by an earlier run, such as those from
    // settingsKeptForTheNextWindow, from changing what the next case sees.
    o = TExpOption{};
    // prepareCase gets the new folder, the tool's name, its success line and the reset options
    // with their program field. The expected parameter file later shows FILE and LOG under this
    // folder as EXPDAT.DMP and EXP.LOG.
    prepareCase(*temp, *home, u"exp"_qs, u"Export terminated successfully"_qs, o, o.ExpPgm);
}

void TestFrmExp::cleanup()
{
    // With every window closed, the next case's first open creates a new export window instead of
    // bringing an old one forward.
    closeAllWindows(main.get());
}

void TestFrmExp::candidatesAndPreselection()
{
    // The recycle bin's tables are on the server's object list, not among
    // the candidates.
    QVERIFY(!rowsOf(dba, u"SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_NAME LIKE 'BIN$%'"_qs).isEmpty());
    // Mode 2 with three names: SCOTT.NOPE is no candidate, so only two end up chosen, and the
    // chosen list comes out sorted (HR.HR_EMP before SCOTT.EMP) whatever order they were given in.
    TfrmExp *e = open(dba, 2, u"SCOTT.EMP\r\nSCOTT.NOPE\r\nHR.HR_EMP\r\n"_qs);
    QVERIFY(e);
    // The mode index arrives from TvnWindowArgs::Kind unchanged.
    QCOMPARE(e->rdoMode->ItemIndex(), 2);
    // Only the given names that the candidate query returned are chosen,
    // and they are no longer offered.
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"HR.HR_EMP"_qs, u"SCOTT.EMP"_qs}));
    const QStringList offered = listTexts(e->lstAll);
    QVERIFY(offered.contains(u"SCOTT.DEPT"_qs));
    QVERIFY(!offered.contains(u"SCOTT.EMP"_qs));
    // Each remaining candidate is checked, so any recycle bin name among them fails the test and
    // is printed.
    for (const QString &name : offered)
        QVERIFY2(!name.contains(u"BIN$"_qs), qPrintable(name));

    // Another mode: the chosen names go, the users are offered.
    e->rdoMode->Button(1)->click();
    // Leaving the tables mode empties the chosen list, so names from one mode never stay chosen in
    // another.
    QVERIFY(e->lstSelect->count() == 0);
    QVERIFY(listTexts(e->lstAll).contains(u"SCOTT"_qs));
    QVERIFY(listTexts(e->lstAll).contains(u"HR"_qs));
    e->rdoMode->Button(3)->click();
    QVERIFY(listTexts(e->lstAll).contains(u"SYSTEM"_qs));
    e->rdoMode->Button(0)->click();
    // Mode 0 offers and chooses nothing; the background run shows that it exports with FULL=Y.
    QCOMPARE(e->lstAll->count() + e->lstSelect->count(), 0);

    // A second opening for the connection brings the first forward.
    QVERIFY(!open(dba, 1, u"SCOTT"_qs));
    QCOMPARE(main->findChildren<TfrmExp *>().size(), 1);
}

void TestFrmExp::namesMoveBetweenTheLists()
{
    TfrmExp *e = open(dba, 1, QString());
    QVERIFY(e);
    // The number of users offered before any move; the later counts are measured against it.
    const int all = e->lstAll->count();
    selectTexts(e->lstAll, {u"SCOTT"_qs, u"HR"_qs});
    // SCOTT and HR are moved together, and the chosen list comes out sorted, HR before SCOTT.
    e->btnIns->trigger();
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"HR"_qs, u"SCOTT"_qs}));
    selectTexts(e->lstAll, {u"SYSTEMX"_qs});
    // Return in the offered list moves the selected name, just as the insert button does.
    QTest::keyClick(e->lstAll, Qt::Key_Return);
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"HR"_qs, u"SCOTT"_qs, u"SYSTEMX"_qs}));
    selectTexts(e->lstSelect, {u"HR"_qs});
    // Delete in the chosen list sends the selected name back to the offered list.
    QTest::keyClick(e->lstSelect, Qt::Key_Delete);
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"SCOTT"_qs, u"SYSTEMX"_qs}));
    // Three names were chosen and one came back, so two fewer are offered than at the start.
    QCOMPARE(e->lstAll->count(), all - 2);
    e->btnInsAll->trigger();
    QCOMPARE(e->lstSelect->count(), all);
    QCOMPARE(e->lstAll->count(), 0);
    e->btnDelAll->trigger();
    // Removing all names restores every one of them, so no user is lost through the moves.
    QCOMPARE(e->lstAll->count(), all);
    QVERIFY(listTexts(e->lstAll).contains(u"HR"_qs));
}

void TestFrmExp::checksRefuseWithMessageAndFocus()
{
    // One refused run: name labels a failure, setup breaks exactly one input, message is the only
    // warning expected, and page and focus are the object names of the tab and the widget that
    // must be current afterwards.
    struct Case
    {
        const char *name;
        std::function<void(TfrmExp *)> setup;
        QString message;
        const char *page;
        const char *focus;
    };
    const Case cases[] = {
        {"no mode", [](TfrmExp *e) { e->rdoMode->SetItemIndex(-1); }, u"エクスポート方法を選択して下さい。"_qs,
         "tabSelect", "rdoMode"},
        {"blank file", [](TfrmExp *e) { e->txtExpFile->setText(u"  "_qs); }, u"出力ファイル名を入力して下さい。"_qs,
         "tabSelect", "txtExpFile"},
        {"tables without names", [](TfrmExp *e) { e->rdoMode->Button(2)->click(); },
         u"対象オブジェクトを選択して下さい。"_qs, "tabSelect", "txtExpFile"},
        {"log without file",
         [](TfrmExp *e) {
             // The log case starts on the log page, yet the check must bring the option page
             // forward.
             e->pag->setCurrentWidget(e->tabLog);
             e->txtLogFile->clear();
         },
         u"ログ出力ファイルを入力して下さい。"_qs, "tabOption", "txtLogFile"},
    };
    for (const Case &c : cases) {
        // Each case opens a window of its own, so a setup never sees changes made by the previous
        // case.
        TfrmExp *e = open(dba, 1, u"SCOTT\r\n"_qs);
        QVERIFY(e);
        c.setup(e);
        // answers collects the message boxes raised while it lives; a refused check must raise
        // exactly one warning.
        actiontest::Answers answers;
        e->actExec->trigger();
        QCOMPARE(answers.texts(), QStringList{c.message});
        QCOMPARE(answers.shown.first().kind, MessageKind::Warning);
        QCOMPARE(e->pag->currentWidget()->objectName(), QString::fromLatin1(c.page));
        QVERIFY2(focusedOn(e, c.focus), c.name);
        // The window is closed so that the next open creates a new one instead of bringing this
        // one forward.
        closeTools(main.get());
    }
    // Tablespaces may go with none chosen: the question comes, and No stops.
    TfrmExp *e = open(dba, 3, QString());
    actiontest::Answers answers;
    // Answering No to the start question must stop the run before the tool is called.
    answers.questionButton = IDNO;
    e->actExec->trigger();
    QCOMPARE(answers.texts(), QStringList{u"エクスポートを開始します。よろしいですか？"_qs});
    // No is the question's default button, so confirming by Enter does not start the export.
    QCOMPARE(answers.shown.first().defaultButton, IDNO);
    QVERIFY(home->calls(u"exp"_qs).isEmpty());
}

void TestFrmExp::accountReachesTheToolInItsParameterFile_data()
{
    QTest::addColumn<int>("logonMode");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("userid");
    const QString alias = QString::fromLatin1(FrmexpAlias);
    // Mode 0 uses the DBA window itself; its account is systemx/manager.
    QTest::newRow("connection") << 0 << false << QString() << QString()
                                << u"USERID='systemx/manager@"_qs + alias + u"'"_qs;
    // Mode 1 logs on with SYSDBA, and AS SYSDBA goes inside the quotes after the alias.
    QTest::newRow("sysdba") << 1 << false << QString() << QString()
                            << u"USERID='systemx/manager@"_qs + alias + u" AS SYSDBA'"_qs;
    // The user as typed, the password trimmed, quotes doubled.
    QTest::newRow("chosen user") << 0 << true << u" hr "_qs << u" p'w "_qs
                                 << u"USERID=' hr /p''w@"_qs + alias + u"'"_qs;
}

void TestFrmExp::accountReachesTheToolInItsParameterFile()
{
    QFETCH(int, logonMode);
    QFETCH(bool, chosen);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, userid);
    // Any mode other than 0 gets a new window that logs on as systemx with that mode.
    TfrmObject *w = logonMode == 0 ? dba
                                   : TfrmObject::Create(main.get(), logonMode, u"manager"_qs, u"systemx"_qs,
                                                        QString::fromLatin1(FrmexpAlias));
    TfrmExp *e = open(w, 2, u"SCOTT.EMP\r\n"_qs);
    QVERIFY(e);
    if (chosen) {
        // Choosing the second account button enables the user and password boxes.
        e->rdoUserID->Button(1)->click();
        QVERIFY(e->txtUserID->isEnabled());
        e->txtUserID->setText(user);
        e->txtPass->setText(password);
    }
    actiontest::Answers answers;
    e->actExec->trigger();
    // Only the last message is checked, since it reports how the run ended.
    QCOMPARE(answers.texts().last(), u"エクスポートを完了しました。"_qs);
    const ToolCall call = lastCall(*home, u"exp"_qs);
    // In the private folder, not the shared work folder.
    const QString parfile = QDir(ToolPrivateFolder()).filePath(u"EXP.PRM"_qs);
    // The tool gets a single argument after the program, the parameter file's path, so neither
    // password can appear on its command line, as the next two lines check.
    QCOMPARE(call.argv.mid(1), QStringList{u"PARFILE="_qs + parfile});
    QVERIFY(!call.argv.join(u' ').contains(u"manager"_qs));
    QVERIFY(!call.argv.join(u' ').contains(u"p'w"_qs));
    QCOMPARE(call.parameters.split(u"\r\n"_qs).first(), userid);
    // Group and other permission bits must all be zero, so only the owner may read the file that
    // holds the password.
    QCOMPARE(call.permissions & 0077, 0);
    // Every option here comes from the reset defaults: the dump and log paths are quoted and
    // absolute, and each table name is quoted alone on a line inside TABLES=( ).
    QCOMPARE(call.parameters,
             userid + u"\r\nFILE=\""_qs + QDir(temp->path()).absolutePath() +
                 u"/EXPDAT.DMP\"\r\nLOG=\""_qs + QDir(temp->path()).absolutePath() +
                 u"/EXP.LOG\"\r\nBUFFER=4096\r\nRECORDLENGTH=1024\r\nCOMPRESS=Y\r\nGRANTS=Y\r\nINDEXES=Y\r\n"
                 "ROWS=Y\r\nCONSTRAINTS=Y\r\nRECORD=Y\r\nCONSISTENT=N\r\nSTATISTICS=NONE\r\nTABLES=(\r\n"
                 "\"SCOTT.EMP\"\r\n)\r\n"_qs);
    // The account does not stay behind.
    QVERIFY(!QFile::exists(parfile));
}

void TestFrmExp::watchedRunShowsEveryLineAndTellsTheOutcome_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    // Both streams, CR LF and LF, a NUL, a burst, a last line without end.
    const QString burst(9000, u'x');
    QTest::newRow("every line")
        << u"out About to export\nerr EXP-00091: questionable statistics\nrawout with crlf\\r\\n\n"
           "rawout nul\\0inside\\n\nburst 9000\nrawout \\n\nrawerr last without end\nexit 0\n"_qs
        << false
        << QStringList{u"About to export"_qs, u"EXP-00091: questionable statistics"_qs, u"with crlf"_qs,
                       u"nul inside"_qs, burst, u"last without end"_qs}
        << u"エクスポートを完了しました。"_qs << int(MessageKind::Information);
    // A failing tool is not reported as a success.
    QTest::newRow("exit code")
        << u"err EXP-00000: Export terminated unsuccessfully\nexit 1\n"_qs << false
        << QStringList{u"EXP-00000: Export terminated unsuccessfully"_qs}
        << u"エクスポートは終了コード 1 で終了しました。結果ログを確認して下さい。"_qs << int(MessageKind::Warning);
    // A silent tool: its log file is shown instead.
    QTest::newRow("log instead of output")
        << u"writeparam LOG Export log line 1\\nline 2\\n\nexit 0\n"_qs << false
        << QStringList{u"Export log line 1"_qs, u"line 2"_qs, QString()} << u"エクスポートを完了しました。"_qs
        << int(MessageKind::Information);
    // Without a script the data row expects the old log's only line; the message is matched by its
    // ending, so the program path in front of it may be anything.
    QTest::newRow("missing program") << QString() << true << QStringList{u"old log"_qs}
                                     << u" の実行に失敗しました。"_qs << int(MessageKind::Warning);
}

void TestFrmExp::watchedRunShowsEveryLineAndTellsTheOutcome()
{
    QFETCH(QString, script);
    QFETCH(bool, missing);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(int, kind);
    if (missing) {
        // The program is pointed at a path under the temporary folder where nothing was created.
        Settings().ExpOption.ExpPgm = temp->filePath(u"bin/exp"_qs);
        // An existing log with one line; after the failed start the log page must show exactly
        // that line.
        QFile log(Settings().ExpOption.LogFile);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("old log");
    }
    home->setScript(u"exp"_qs, script);
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    if (missing)
        // The Oracle home's own exp stood in for the missing program.
        e->txtPgm->setText(temp->filePath(u"bin/exp"_qs));
    actiontest::Answers answers;
    e->actExec->trigger();
    // After a watched run the log page is brought forward, whatever the outcome.
    QCOMPARE(e->pag->currentWidget(), e->tabLog);
    // The message is matched by its ending, since the missing program row gives only the part
    // after the path.
    QVERIFY(answers.texts().last().endsWith(message));
    QCOMPARE(int(answers.shown.last().kind), kind);
    // Lines of the two streams may arrive in either order.
    QStringList shown = memoLines(e->txtLog);
    // Both lists are sorted, so only the set of lines is compared and not their order.
    shown.sort();
    lines.sort();
    QCOMPARE(shown, lines);
    // Once the run has ended, the commands are enabled again and the window no longer counts as
    // running.
    QVERIFY(e->tolCmd->isEnabled());
    QVERIFY(!e->Running());
}

void TestFrmExp::backgroundRunIsNotWaitedFor()
{
    // The tool ends only once told to: a window that waited for it would
    // answer after the tool had given up, without its last word.
    const QString go = temp->filePath(u"go"_qs), ended = temp->filePath(u"ended"_qs);
    // The script waits until the go file exists, then writes the ended file and prints done.
    home->setScript(u"exp"_qs, u"await "_qs + go + u"\nwrite "_qs + ended + u" done\nout done\n"_qs);
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    e->chkBackground->setChecked(true);
    actiontest::Answers answers;
    e->actExec->trigger();
    // trigger has returned while the tool still waits, so the window did not wait for the run.
    QVERIFY(!QFile::exists(ended));
    QCOMPARE(answers.texts().last(),
             u"エクスポートを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_qs);
    QCOMPARE(answers.shown.last().kind, MessageKind::Information);
    // The background choice is kept in the settings for the next window.
    QVERIFY(Settings().ExpOption.Background);
    // The call is recorded at the latest 60 s after the start, and its parameters can then be
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(home->calls(u"exp"_qs).size(), 1, 60000);
    // Mode 0 exports everything, so the parameter file holds FULL=Y.
    QVERIFY(lastCall(*home, u"exp"_qs).parameters.contains(u"FULL=Y"_qs));
    // The parameter files are removed while the tool still waits, before it is allowed to go on.
    RemoveToolParameterFiles();
    QFile told(go);
    QVERIFY(told.open(QIODevice::WriteOnly));
    told.close();
    // Once released, the tool finishes by itself and writes its marker within 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ended), 60000);
}

void TestFrmExp::escapeStopsAWatchedRun()
{
    // Unheard, Escape would leave the run to end by itself.
    home->setScript(u"exp"_qs, u"out started\nsleep 120000\nout never\n"_qs);
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    // Each flag starts at the opposite of the expected value, so a timer that never fired fails
    // the test.
    bool busy = false, closable = true, commands = true;
    // The key comes once the tool has shown that it runs.
    QTimer press;
    connect(&press, &QTimer::timeout, e, [&] {
        if (!memoLines(e->txtLog).contains(u"started"_qs))
            return;
        press.stop();
        // The state is read during the run, just before Escape is sent to the log box.
        busy = e->Running();
        closable = e->CloseQuery();
        commands = e->tolCmd->isEnabled();
        QTest::keyClick(e->txtLog, Qt::Key_Escape);
    });
    press.start(20);
    actiontest::Answers answers;
    // trigger returns only once the run has ended, so the flags and messages below are final.
    e->actExec->trigger();
    // A stopped timer shows that the started line appeared and the key was sent.
    QVERIFY(!press.isActive());
    // Meanwhile the window stayed alive but took no other command.
    QVERIFY(busy);
    QVERIFY(!closable);
    QVERIFY(!commands);
    QCOMPARE(answers.texts().last(), u"エクスポートを中断しました。"_qs);
    // The line after the sleep never arrived, so the tool was stopped, not left to finish.
    QVERIFY(!memoLines(e->txtLog).contains(u"never"_qs));
    QVERIFY(e->CloseQuery());
}

void TestFrmExp::existingFileIsOverwrittenOnlyWhenConfirmed()
{
    // An empty file is created at the configured dump path, so the run meets an existing file.
    QFile existing(Settings().ExpOption.FileName);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    // The run starts from the option page, so the return to the select page afterwards is
    // observable.
    e->pag->setCurrentWidget(e->tabOption);
    int asked = 0;
    // The first box is answered Yes and every later box No.
    ScopedMessageBoxAnswers answers([&asked](const MessageBoxRequest &) {
        return MessageBoxAnswer{++asked == 1 ? IDYES : IDNO, {}};
    });
    e->actExec->trigger();
    // Two boxes were asked, and the No to the second one stopped the run before the tool was
    // called.
    QCOMPARE(asked, 2);
    QCOMPARE(e->pag->currentWidget(), e->tabSelect);
    QCOMPARE(e->focusWidget(), e->txtExpFile);
    QVERIFY(home->calls(u"exp"_qs).isEmpty());
}

void TestFrmExp::settingsKeptForTheNextWindow()
{
    // A kept width of 500 and height of 480 under GUI\EXPORT, read by the next window.
    SettingsRegistry().OpenKey(SettingsKey(u"GUI\\EXPORT"_qs));
    SettingsRegistry().WriteInteger(u"Width"_qs, 500);
    SettingsRegistry().WriteInteger(u"Height"_qs, 480);
    SettingsRegistry().CloseKey();
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    // The width is always the same, whatever was kept.
    QCOMPARE(e->width(), 846);
    // Unchecking the log disables the log file box and clears it.
    e->chkLog->click();
    QVERIFY(!e->txtLogFile->isEnabled());
    QVERIFY(e->txtLogFile->text().isEmpty());
    // A buffer size of 0 leaves BUFFER= out of the parameter file and is saved as 0.
    e->txtBufSize->setText(u"0"_qs);
    e->chkCompress->setChecked(false);
    // Statistics item 2 becomes STATISTICS=COMPUTE and incremental type item 3 becomes
    // INCTYPE=INCREMENTAL, as the checks below show.
    e->rdoStatics->SetItemIndex(2);
    e->rdoIncType->SetItemIndex(3);
    e->rdoUserID->Button(1)->click();
    e->txtUserID->setText(u"hr"_qs);
    e->txtPass->setText(u"hr"_qs);
    actiontest::Answers answers;
    // The options are saved by the run itself, so they are read right after it.
    e->actExec->trigger();
    const TExpOption &o = Settings().ExpOption;
    QVERIFY(o.LogFile.isEmpty());
    QCOMPARE(o.BufSize, 0);
    QCOMPARE(o.Compress, false);
    QCOMPARE(o.Statistics, 2);
    QCOMPARE(o.IncType, 3);
    QCOMPARE(o.UserID, u"hr"_qs);
    QCOMPARE(o.Pass, u"hr"_qs);
    const QString parameters = lastCall(*home, u"exp"_qs).parameters;
    QVERIFY(!parameters.contains(u"LOG="_qs));
    QVERIFY(!parameters.contains(u"BUFFER="_qs));
    QVERIFY(parameters.contains(u"\r\nINCTYPE=INCREMENTAL\r\n"_qs));
    QVERIFY(parameters.contains(u"\r\nSTATISTICS=COMPUTE\r\n"_qs));
    closeTools(main.get());

    // The next window takes its state from the saved options: a buffer size of 0 shows as an empty
    // box, and the typed account comes back.
    e = open(dba, 0, QString());
    QVERIFY(!e->chkLog->isChecked());
    QVERIFY(!e->txtLogFile->isEnabled());
    QVERIFY(e->txtBufSize->text().isEmpty());
    QCOMPARE(e->rdoUserID->ItemIndex(), 1);
    QCOMPARE(e->txtUserID->text(), u"hr"_qs);
    QCOMPARE(e->rdoStatics->ItemIndex(), 2);
    // Back to the connection's own account: the typed one is forgotten.
    e->rdoUserID->Button(0)->click();
    QVERIFY(e->txtUserID->text().isEmpty());
    QVERIFY(!e->txtPass->isEnabled());
}

void TestFrmExp::logPageShowsTheLogFile()
{
    // A one-line log at the configured path, read when the log page is shown.
    QFile log(Settings().ExpOption.LogFile);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("Export terminated successfully\n");
    log.close();
    TfrmExp *e = open(dba, 0, QString());
    QVERIFY(e);
    actiontest::Answers answers;
    // Showing the log page loads the log file into it.
    e->pag->setCurrentWidget(e->tabLog);
    QCOMPARE(memoLines(e->txtLog).first(), u"Export terminated successfully"_qs);
    // A log that cannot be read leaves the page as it was, without a word.
    e->pag->setCurrentWidget(e->tabSelect);
    // A log path in a folder that does not exist.
    e->txtLogFile->setText(temp->filePath(u"none/EXP.LOG"_qs));
    e->pag->setCurrentWidget(e->tabLog);
    QCOMPARE(memoLines(e->txtLog).first(), u"Export terminated successfully"_qs);
    QVERIFY(answers.shown.isEmpty());
}

void TestFrmExp::launchersPassModeAndNames()
{
    // The administration menu: the connection's own user.
    main->findChild<QAction *>(u"actAdminExport"_qs)->trigger();
    TfrmExp *e = main->findChild<TfrmExp *>();
    QVERIFY(e);
    QCOMPARE(e->rdoMode->ItemIndex(), 1);
    QCOMPARE(listTexts(e->lstSelect), QStringList{u"SYSTEMX"_qs});
    closeTools(main.get());

    // The user list: the selected users.
    auto *users = qobject_cast<TfrmUserList *>(main->OpenWindow(u"TfrmUserList"_qs, dba));
    QVERIFY(users);
    // Export stays disabled until a user is selected.
    QVERIFY(!users->actExport->isEnabled());
    for (int i = 0; i < users->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = users->lstObject->topLevelItem(i);
        // Every row is visited, so exactly HR and SCOTT end up selected and all others deselected.
        item->setSelected(item->text(0) == u"HR"_qs || item->text(0) == u"SCOTT"_qs);
    }
    QVERIFY(users->actExport->isEnabled());
    users->actExport->trigger();
    e = main->findChild<TfrmExp *>();
    QVERIFY(e);
    QCOMPARE(e->rdoMode->ItemIndex(), 1);
    // The selected users arrive in the users mode, sorted.
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"HR"_qs, u"SCOTT"_qs}));
}

void TestFrmExp::screenshot()
{
    main->resize(1100, 760);
    TfrmExp *e = open(dba, 2, u"SCOTT.EMP\r\nSCOTT.DEPT\r\n"_qs);
    QVERIFY(e);
    // The window's parent is resized when it has one; the window itself otherwise.
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(860, 520);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // The short wait gives the resized window time to paint before it is grabbed.
    QTest::qWait(50);
    // TEST_BINARY_DIR is the folder the pictures are written to, and it is printed at the end.
    const QString dir = QString::fromUtf8(TEST_BINARY_DIR);
    QVERIFY(e->grab().save(dir + u"/tst_frmexp_select.png"_qs));
    e->pag->setCurrentWidget(e->tabOption);
    QTest::qWait(50);
    QVERIFY(e->grab().save(dir + u"/tst_frmexp_option.png"_qs));
    qInfo("pictures written to %s", qPrintable(dir));
}

// QTEST_MAIN builds the application and runs every private slot in order.
QTEST_MAIN(TestFrmExp)
#include "tst_frmexp.moc"
