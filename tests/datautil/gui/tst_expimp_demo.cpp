// Export and import end to end on the demo database with the Oracle home's
// own exp and imp: two tables of SHOP exported from the export window, the
// dump scanned in the import window's picker, the tables imported into
// another user, and their rows compared through a second session; runs that
// end with warnings shown as warnings; an export through a connection whose
// password holds a quote; an output folder that does not exist refused.
#include "expimpfixture.h"

#include "access/odora.h"

#include <QPlainTextEdit>
#include <QTimer>

using namespace vn;
using namespace maintest;
using namespace expimptest;

namespace
{

// Starts a tool window's run, answering its questions: true when the last
// message is `done`; otherwise the messages and the tool's log are printed.
template <class Window> bool runEndsWith(Window *w, const QString &done)
{
    actiontest::Answers answers;
    w->actExec->trigger();
    const bool ended = !answers.texts().isEmpty() && answers.texts().last() == done;
    if (!ended)
        qWarning("%s\n%s", qPrintable(answers.texts().join(u'|')), qPrintable(w->txtLog->text()));
    return ended;
}

} // namespace

class TestExpImpDemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportedTablesImportIntoAnotherUser();
    void runsWithWarningsAreShownAsWarnings();
    void tablesComeBackWithTheirShapeOrTheExportWarns();
    void exportThroughAConnectionWhosePasswordHoldsAQuote();
    void anOutputFolderThatDoesNotExistIsRefused();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir temp;
};

void TestExpImpDemo::initTestCase()
{
    PrepareFolders();
    // The demo database takes its passwords from here when it is made.
    qputenv("VARNOLT_SIM_SYSTEM_PASSWORD", "manager");
    qputenv("VARNOLT_SIM_SHOP_PASSWORD", "shop");
    sim = LoadSimulator();
    RegisterAdminWindows();
    TfrmExp::Register();
    main = QuietMain();
    main->resize(1000, 700);
    main->show();
    Settings().Option.TempDir = temp.filePath(u"work/"_qs);
    Settings().ExpOption = TExpOption{};
    Settings().ImpOption = TImpOption{};
}

void TestExpImpDemo::cleanupTestCase()
{
    closeAllWindows(main.get());
    qunsetenv("VARNOLT_SIM_SYSTEM_PASSWORD");
    qunsetenv("VARNOLT_SIM_SHOP_PASSWORD");
}

void TestExpImpDemo::exportedTablesImportIntoAnotherUser()
{
    TfrmObject *system = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"system"_qs, u"demo"_qs);
    QVERIFY(system);
    system->ExecSQL(u"CREATE USER shop2 IDENTIFIED BY shop2"_qs);
    system->ExecSQL(u"GRANT CONNECT, RESOURCE TO shop2"_qs);
    const QString dumpFile = temp.filePath(u"demo.dmp"_qs);

    TvnWindowArgs args;
    args.Kind = 2;
    args.Text = u"SHOP.REGIONS\r\nSHOP.DEPARTMENTS\r\n"_qs;
    auto *e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, system, args));
    QVERIFY(e);
    // The home's own program was found.
    QCOMPARE(e->txtPgm->text(), QDir(access::OCIOracleHome()).filePath(u"bin/exp"_qs));
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"SHOP.DEPARTMENTS"_qs, u"SHOP.REGIONS"_qs}));
    e->txtExpFile->setText(dumpFile);
    e->txtLogFile->setText(temp.filePath(u"exp.log"_qs));
    QVERIFY(runEndsWith(e, u"エクスポートを完了しました。"_qs));
    QVERIFY2(e->txtLog->text().contains(u"Export terminated successfully"_qs), qPrintable(e->txtLog->text()));
    QVERIFY(QFile::exists(dumpFile));

    auto *imp = qobject_cast<TfrmImp *>(main->OpenWindow(u"TfrmImp"_qs, system));
    QVERIFY(imp);
    QCOMPARE(imp->txtPgm->text(), QDir(access::OCIOracleHome()).filePath(u"bin/imp"_qs));
    imp->txtImpFile->setText(dumpFile);
    imp->txtLogFile->setText(temp.filePath(u"imp.log"_qs));
    QStringList offered;
    QTimer::singleShot(200, imp, [imp, &offered] {
        auto *picker = imp->findChild<TfrmImpList *>();
        if (!picker)
            return;
        offered = listTexts(picker->lstObject);
        picker->lstObject->selectAll();
        picker->btnSelect->trigger();
    });
    imp->btnList->click();
    QCOMPARE(offered, (QStringList{u"SHOP.DEPARTMENTS"_qs, u"SHOP.REGIONS"_qs}));
    QCOMPARE(listTexts(imp->lstTable), (QStringList{u"DEPARTMENTS"_qs, u"REGIONS"_qs}));
    // Into SHOP2 rather than SHOP.
    imp->txtFromUser->setText(u"SHOP"_qs);
    const int target = imp->cmbToUser->findText(u"SHOP2"_qs);
    QVERIFY(target >= 0);
    imp->cmbToUser->setCurrentIndex(target);
    emit imp->cmbToUser->activated(target);
    QCOMPARE(listTexts(imp->lstUser), QStringList{ImpUserRow(u"SHOP"_qs, u"SHOP2"_qs)});
    QVERIFY(runEndsWith(imp, u"インポートを完了しました。"_qs));

    // A session of its own sees the same rows under the new owner.
    TfrmObject *checker = TfrmObject::Create(main.get(), 0, u"shop2"_qs, u"shop2"_qs, u"demo"_qs);
    QVERIFY(checker);
    for (const QString &table : {u"REGIONS"_qs, u"DEPARTMENTS"_qs}) {
        const QStringList copied = rowsOf(checker, u"SELECT * FROM SHOP2."_qs + table + u" ORDER BY 1"_qs);
        QVERIFY2(!copied.isEmpty(), qPrintable(table));
        QCOMPARE(copied, rowsOf(system, u"SELECT * FROM SHOP."_qs + table + u" ORDER BY 1"_qs));
    }
}

// A table dropped after it was listed (EXP-00011) and a table the dump does
// not hold (IMP-00033): the tools end "successfully with warnings" and exit
// with 0; the windows say so with a warning.
void TestExpImpDemo::runsWithWarningsAreShownAsWarnings()
{
    closeTools(main.get());
    TfrmObject *system = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"system"_qs, u"demo"_qs);
    QVERIFY(system);
    system->ExecSQL(u"CREATE TABLE SHOP.GOING_AWAY (ID NUMBER)"_qs);
    const QString dumpFile = temp.filePath(u"warned.dmp"_qs);
    TvnWindowArgs args;
    args.Kind = 2;
    args.Text = u"SHOP.REGIONS\r\nSHOP.GOING_AWAY\r\n"_qs;
    auto *e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, system, args));
    QVERIFY(e);
    QCOMPARE(listTexts(e->lstSelect), (QStringList{u"SHOP.GOING_AWAY"_qs, u"SHOP.REGIONS"_qs}));
    system->ExecSQL(u"DROP TABLE SHOP.GOING_AWAY PURGE"_qs);
    e->txtExpFile->setText(dumpFile);
    e->chkLog->setChecked(false);
    e->chkLogClick();
    {
        actiontest::Answers answers;
        e->actExec->trigger();
        QVERIFY2(e->txtLog->text().contains(u"EXP-00011"_qs), qPrintable(e->txtLog->text()));
        QCOMPARE(answers.texts().last(), u"エクスポートは警告付きで完了しました。結果ログを確認して下さい。"_qs);
        QCOMPARE(answers.shown.last().kind, MessageKind::Warning);
    }

    auto *imp = qobject_cast<TfrmImp *>(main->OpenWindow(u"TfrmImp"_qs, system));
    QVERIFY(imp);
    imp->txtImpFile->setText(dumpFile);
    imp->chkLog->setChecked(false);
    imp->chkLogClick();
    imp->txtFromUser->setText(u"SHOP"_qs);
    imp->btnAddUserClick();
    imp->txtFromTable->setPlainText(u"NOT_IN_THE_DUMP"_qs);
    imp->btnAddTableClick();
    imp->chkIgnore->setChecked(true);
    {
        actiontest::Answers answers;
        imp->actExec->trigger();
        QVERIFY2(imp->txtLog->text().contains(u"IMP-00033"_qs), qPrintable(imp->txtLog->text()));
        QCOMPARE(answers.texts().last(), u"インポートは警告付きで完了しました。結果ログを確認して下さい。"_qs);
        QCOMPARE(answers.shown.last().kind, MessageKind::Warning);
    }
    closeTools(main.get());
}

// A range-partitioned table with PCTFREE 20 and a value in a time zone
// region, and a global temporary table keeping its rows for the session,
// exported from the export window and imported from the import window into
// another user: a second session finds the same partitions (a query by
// partition name works), the same settings, the region and the temporary
// kind. An index-organized table the dump cannot make again turns the
// export into one with warnings that names it.
void TestExpImpDemo::tablesComeBackWithTheirShapeOrTheExportWarns()
{
    closeTools(main.get());
    TfrmObject *system = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"system"_qs, u"demo"_qs);
    QVERIFY(system);
    system->ExecSQL(u"CREATE USER shop3 IDENTIFIED BY shop3"_qs);
    system->ExecSQL(u"GRANT CONNECT, RESOURCE TO shop3"_qs);
    system->ExecSQL(
        u"CREATE TABLE SHOP.SALES_P (ID NUMBER, SOLD DATE, AT TIMESTAMP WITH TIME ZONE) PCTFREE 20 "
        "PARTITION BY RANGE (SOLD) (PARTITION P2023 VALUES LESS THAN (TO_DATE('2024-01-01', "
        "'YYYY-MM-DD')), PARTITION PMAX VALUES LESS THAN (MAXVALUE))"_qs);
    system->ExecSQL(
        u"INSERT INTO SHOP.SALES_P VALUES (1, TO_DATE('2023-05-05', 'YYYY-MM-DD'), "
        "TO_TIMESTAMP_TZ('2024-01-15 08:00:00 Asia/Tokyo', 'YYYY-MM-DD HH24:MI:SS TZR'))"_qs);
    system->ExecSQL(
        u"CREATE GLOBAL TEMPORARY TABLE SHOP.SCRATCH (X NUMBER) ON COMMIT PRESERVE ROWS"_qs);
    system->ExecSQL(u"COMMIT"_qs);
    const QString dumpFile = temp.filePath(u"shape.dmp"_qs);
    TvnWindowArgs args;
    args.Kind = 2;
    args.Text = u"SHOP.SALES_P\r\nSHOP.SCRATCH\r\n"_qs;
    auto *e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, system, args));
    QVERIFY(e);
    e->txtExpFile->setText(dumpFile);
    e->chkLog->setChecked(false);
    e->chkLogClick();
    QVERIFY(runEndsWith(e, u"エクスポートを完了しました。"_qs));
    auto *imp = qobject_cast<TfrmImp *>(main->OpenWindow(u"TfrmImp"_qs, system));
    QVERIFY(imp);
    imp->txtImpFile->setText(dumpFile);
    imp->chkLog->setChecked(false);
    imp->chkLogClick();
    imp->rdoMode->SetItemIndex(1);
    imp->rdoModeClick();
    imp->txtFromUser->setText(u"SHOP"_qs);
    const int target = imp->cmbToUser->findText(u"SHOP3"_qs);
    QVERIFY(target >= 0);
    imp->cmbToUser->setCurrentIndex(target);
    imp->btnAddUserClick();
    QCOMPARE(listTexts(imp->lstUser), QStringList{ImpUserRow(u"SHOP"_qs, u"SHOP3"_qs)});
    QVERIFY(runEndsWith(imp, u"インポートを完了しました。"_qs));
    TfrmObject *checker = TfrmObject::Create(main.get(), 0, u"shop3"_qs, u"shop3"_qs, u"demo"_qs);
    QVERIFY(checker);
    QCOMPARE(
        rowsOf(
            checker,
            u"SELECT ID, TO_CHAR(AT, 'YYYY-MM-DD HH24:MI:SS TZR') FROM SALES_P PARTITION (P2023)"_qs),
        QStringList{u"1|2024-01-15 08:00:00 Asia/Tokyo"_qs});
    QCOMPARE(rowsOf(checker,
                    u"SELECT PARTITION_NAME, PCT_FREE FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = "
                    "'SALES_P' ORDER BY PARTITION_POSITION"_qs),
             (QStringList{u"P2023|20"_qs, u"PMAX|20"_qs}));
    QCOMPARE(rowsOf(checker,
                    u"SELECT TEMPORARY, DURATION FROM USER_TABLES WHERE TABLE_NAME = 'SCRATCH'"_qs),
             QStringList{u"Y|SYS$SESSION"_qs});

    closeTools(main.get());
    system->ExecSQL(u"CREATE TABLE SHOP.KEYED (ID NUMBER PRIMARY KEY) ORGANIZATION INDEX"_qs);
    args.Text = u"SHOP.KEYED\r\n"_qs;
    e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, system, args));
    QVERIFY(e);
    e->txtExpFile->setText(temp.filePath(u"keyed.dmp"_qs));
    e->chkLog->setChecked(false);
    e->chkLogClick();
    {
        actiontest::Answers answers;
        e->actExec->trigger();
        QVERIFY2(e->txtLog->text().contains(
                     u"\"SHOP\".\"KEYED\" is exported without its index organization"_qs),
                 qPrintable(e->txtLog->text()));
        QCOMPARE(answers.texts().last(),
                 u"エクスポートは警告付きで完了しました。結果ログを確認して下さい。"_qs);
    }
    closeTools(main.get());
}

// The program logs on with a password holding a single quote; the tool,
// reading the parameter file the window wrote, logs on with it too.
void TestExpImpDemo::exportThroughAConnectionWhosePasswordHoldsAQuote()
{
    closeTools(main.get());
    TfrmObject *system = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"system"_qs, u"demo"_qs);
    QVERIFY(system);
    system->ExecSQL(u"CREATE USER toold IDENTIFIED BY \"it's\""_qs);
    system->ExecSQL(u"GRANT CONNECT, RESOURCE TO toold"_qs);
    TfrmObject *toold = TfrmObject::Create(main.get(), 0, u"it's"_qs, u"toold"_qs, u"demo"_qs);
    QVERIFY(toold);
    toold->ExecSQL(u"CREATE TABLE KEPT (ID NUMBER)"_qs);
    TvnWindowArgs args;
    args.Kind = 1;
    args.Text = u"TOOLD"_qs;
    auto *e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, toold, args));
    QVERIFY(e);
    QCOMPARE(e->rdoUserID->ItemIndex(), 0); // the connection's own account
    const QString dumpFile = temp.filePath(u"quoted.dmp"_qs);
    e->txtExpFile->setText(dumpFile);
    e->chkLog->setChecked(false);
    e->chkLogClick();
    QVERIFY(runEndsWith(e, u"エクスポートを完了しました。"_qs));
    QVERIFY2(!e->txtLog->text().contains(u"ORA-01017"_qs), qPrintable(e->txtLog->text()));
    QVERIFY(QFile::exists(dumpFile));
    closeTools(main.get());
}

// The tool would write the dump into its own folder and report success;
// the window refuses before it starts.
void TestExpImpDemo::anOutputFolderThatDoesNotExistIsRefused()
{
    closeTools(main.get());
    TfrmObject *system = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"system"_qs, u"demo"_qs);
    QVERIFY(system);
    TvnWindowArgs args;
    args.Kind = 2;
    args.Text = u"SHOP.REGIONS\r\n"_qs;
    auto *e = qobject_cast<TfrmExp *>(main->OpenWindow(u"TfrmExp"_qs, system, args));
    QVERIFY(e);
    e->txtExpFile->setText(temp.filePath(u"no/such/folder/lost.dmp"_qs));
    {
        actiontest::Answers answers;
        e->actExec->trigger();
        QCOMPARE(answers.texts(), QStringList{u"出力ファイルのフォルダが存在しません。"_qs});
    }
    QCOMPARE(e->pag->currentWidget(), e->tabSelect);
    QVERIFY(!QFile::exists(QDir::current().filePath(u"lost.dmp"_qs)));
    // A log in a folder that does not exist is refused the same way.
    e->txtExpFile->setText(temp.filePath(u"found.dmp"_qs));
    e->chkLog->setChecked(true);
    e->chkLogClick();
    e->txtLogFile->setText(temp.filePath(u"no/such/folder/exp.log"_qs));
    {
        actiontest::Answers answers;
        e->actExec->trigger();
        QCOMPARE(answers.texts(), QStringList{u"ログ出力ファイルのフォルダが存在しません。"_qs});
    }
    QCOMPARE(e->pag->currentWidget(), e->tabOption);
    QVERIFY(!QFile::exists(temp.filePath(u"found.dmp"_qs)));
    closeTools(main.get());
}

QTEST_MAIN(TestExpImpDemo)
#include "tst_expimp_demo.moc"
