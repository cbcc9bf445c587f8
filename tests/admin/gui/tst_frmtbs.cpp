// The tablespace editor against the simulator: a tablespace made in the
// window and filled by a table until it is full, the grid's usage following
// at each step, a file added through the grid letting the rows in; the
// contents page's drop loop, the drop with its contents, the re-creation
// refused while segments remain, and the window's picture.
#include "adminfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "admin/ftbs.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmtbsAlias = "T10204";

} // namespace

class TestFrmTBS : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createdTablespaceFillsAndTakesAnAddedFile();
    void contentsPageDropsTheSelectedSegments();
    void recreationIsRefusedWhileSegmentsRemain();
    void dropWithContents();
    void readOnlyCompiledUnchangedStaysReadOnly();
    void sizesOfKilobytesMadeAgainExactly();
    void temporaryTablespaceMadeAgainWithoutOffline();
    void toolBarWholeAtTheOpeningSize();
    void screenshot();

private:
    TfrmTBS *open(const QString &name)
    {
        return OpenAdmin<TfrmTBS>(main.get(), u"TfrmTBS"_qs, dba, name);
    }
    // The file grid's first file row as the window shows it now.
    QStringList firstFile(TfrmTBS *e) { return e->grdFile->Rows(1); }
    // Fills a table of `owner` until the insert fails; the error's code.
    int fill(const QString &table)
    {
        for (int i = 0; i < 200; ++i) {
            try {
                checker->ExecSQL(u"INSERT INTO "_qs + table +
                                 u" SELECT level, rpad('x', 200, 'x') FROM dual CONNECT BY level <= 200"_qs);
            } catch (const std::exception &e) {
                const QString text = QString::fromUtf8(e.what());
                const int at = text.indexOf(u"ORA-"_qs);
                return at < 0 ? -1 : text.mid(at + 4, 5).toInt();
            }
        }
        return 0;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    // A second session that checks what the server holds.
    TfrmObject *checker = nullptr;
};

void TestFrmTBS::initTestCase()
{
    main = StartAdminTest(sim, FrmtbsAlias);
}

void TestFrmTBS::init()
{
    dba = LogonDba(main.get(), FrmtbsAlias);
    checker = LogonDba(main.get(), FrmtbsAlias);
}

void TestFrmTBS::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmTBS::createdTablespaceFillsAndTakesAnAddedFile()
{
    actiontest::Answers answers;
    TfrmTBS *e = open(QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"TABLESPACE - 新規"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabContents)));
    typeInto(e->txtName, u"fill_ts"_qs);
    e->grdFile->SetEditText(0, 1, u"/d/fill01.dbf"_qs);
    e->grdFile->SetEditText(1, 1, u"1"_qs);
    // Typing into the last row leaves one empty row after it.
    QCOMPARE(e->grdFile->RowCount(), 3);
    e->cmbExtManagement->setCurrentIndex(1);
    emit e->cmbExtManagement->activated(1);
    typeInto(e->txtLocalSize, u"128"_qs);
    e->cmbLocalSize->setCurrentIndex(1);
    Control(sim, std::string("journal.clear alias=") + FrmtbsAlias);
    e->actCompile->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    QCOMPARE(ddlOf(Statements(sim, FrmtbsAlias), u"FILL_TS"_qs).size(), 1);
    QCOMPARE(rowsOf(checker, u"SELECT EXTENT_MANAGEMENT, ALLOCATION_TYPE, NEXT_EXTENT FROM DBA_TABLESPACES "
                             "WHERE TABLESPACE_NAME = 'FILL_TS'"_qs),
             QStringList{u"LOCAL|UNIFORM|131072"_qs});
    QCOMPARE(e->windowTitle(), u"TABLESPACE - FILL_TS @ "_qs + QLatin1String(FrmtbsAlias));
    // An empty file: its 64K header only is used, 62.5 thousandths, halves
    // to even.
    QCOMPARE(firstFile(e), (QStringList{u"/d/fill01.dbf"_qs, u"1"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"62"_qs,
                                        u"1"_qs, u"ONLINE"_qs}));

    checker->ExecSQL(u"CREATE TABLE scott.filler (id NUMBER, pad VARCHAR2(200)) TABLESPACE fill_ts"_qs);
    int lastUsage = -1, error = 0;
    for (int step = 0; step < 20 && error == 0; ++step) {
        try {
            checker->ExecSQL(u"INSERT INTO scott.filler SELECT level, rpad('x', 200, 'x') FROM dual "
                             "CONNECT BY level <= 200"_qs);
        } catch (const std::exception &ex) {
            error = QString::fromUtf8(ex.what()).contains(u"ORA-01653"_qs) ? 1653 : -1;
        }
        e->LoadDefinition();
        const QStringList row = firstFile(e);
        const int usage = row[5].toInt();
        // The bar follows what the dictionary says the file holds.
        const QStringList free = rowsOf(checker, u"SELECT NVL(SUM(BYTES), 0) FROM DBA_FREE_SPACE WHERE "
                                                 "TABLESPACE_NAME = 'FILL_TS'"_qs);
        const qint64 freeKb = free.value(0).toLongLong() / 1024;
        QCOMPARE(usage, int(TbsRound(double(1024 - freeKb) * 1000 / 1024)));
        QVERIFY(usage >= lastUsage);
        lastUsage = usage;
    }
    QCOMPARE(error, 1653);
    QVERIFY(lastUsage > 800);

    // A second file typed into the empty row goes first, as an ADD.
    e->grdFile->SetEditText(0, 2, u"/d/fill02.dbf"_qs);
    e->grdFile->SetEditText(1, 2, u"2"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmtbsAlias);
    e->actCompile->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    QCOMPARE(ddlOf(Statements(sim, FrmtbsAlias), u"FILL_TS"_qs),
             QStringList{u"ALTER TABLESPACE FILL_TS ADD DATAFILE '/d/fill02.dbf' SIZE 2M "_qs});
    checker->ExecSQL(u"INSERT INTO scott.filler SELECT level, rpad('x', 200, 'x') FROM dual CONNECT BY level <= 200"_qs);
    QCOMPARE(rowsOf(checker, u"SELECT COUNT(*) FROM DBA_DATA_FILES WHERE TABLESPACE_NAME = 'FILL_TS'"_qs),
             QStringList{u"2"_qs});
    checker->ExecSQL(u"DROP TABLESPACE fill_ts INCLUDING CONTENTS"_qs);
}

void TestFrmTBS::contentsPageDropsTheSelectedSegments()
{
    checker->ExecSQL(u"CREATE TABLESPACE list_ts DATAFILE '/d/list.dbf' SIZE 2M"_qs);
    checker->ExecSQL(u"CREATE TABLE scott.a1 (id NUMBER) TABLESPACE list_ts"_qs);
    checker->ExecSQL(u"CREATE TABLE scott.a2 (id NUMBER) TABLESPACE list_ts"_qs);
    checker->ExecSQL(u"CREATE INDEX scott.a2_i ON scott.a2 (id) TABLESPACE list_ts"_qs);
    TfrmTBS *e = open(u"LIST_TS"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabContents);
    QCOMPARE(e->lstObject->topLevelItemCount(), 3);
    e->pagObject->setCurrentWidget(e->tabFreeSpace);
    QCOMPARE(e->lstFreeSpace->topLevelItemCount(), 1);
    QCOMPARE(e->lstFreeSpace->topLevelItem(0)->text(0), u"/d/list.dbf"_qs);
    e->pagObject->setCurrentWidget(e->tabContents);
    // The index goes with its table before its own turn: its "does not
    // exist" only takes it off the list.
    Settings().Option.DelErr = true;
    actiontest::Answers answers;
    // Purged, the tables leave no segments in the recycle bin.
    answers.checks.insert(u"PURGE オプション"_qs, true);
    Control(sim, std::string("journal.clear alias=") + FrmtbsAlias);
    e->lstObject->selectAll();
    e->popDelClick();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QCOMPARE(e->lstObject->topLevelItemCount(), 0);
    QCOMPARE(ddlOf(Statements(sim, FrmtbsAlias), u"A2"_qs),
             (QStringList{u"DROP TABLE SCOTT.A2 PURGE"_qs, u"DROP INDEX SCOTT.A2_I"_qs}));
    QCOMPARE(rowsOf(checker, u"SELECT COUNT(*) FROM DBA_SEGMENTS WHERE TABLESPACE_NAME = 'LIST_TS'"_qs),
             QStringList{u"0"_qs});
    checker->ExecSQL(u"DROP TABLESPACE list_ts"_qs);
}

void TestFrmTBS::recreationIsRefusedWhileSegmentsRemain()
{
    checker->ExecSQL(u"CREATE TABLESPACE keep_ts DATAFILE '/d/keep.dbf' SIZE 2M EXTENT MANAGEMENT LOCAL"_qs);
    checker->ExecSQL(u"CREATE TABLE scott.kept (id NUMBER) TABLESPACE keep_ts"_qs);
    TfrmTBS *e = open(u"KEEP_TS"_qs);
    QVERIFY(e);
    actiontest::Answers answers;
    e->cmbSegManagement->setCurrentIndex(1);
    QVERIFY(e->Changed());
    Control(sim, std::string("journal.clear alias=") + FrmtbsAlias);
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{u"表領域にオブジェクトが格納されているため、作り直すことができません。"_qs});
    QVERIFY(ddlOf(Statements(sim, FrmtbsAlias), u"KEEP_TS"_qs).isEmpty());
    QCOMPARE(rowsOf(checker, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'KEEP_TS'"_qs),
             QStringList{u"ONLINE"_qs});
    // Emptied, it is made again after the question.
    checker->ExecSQL(u"DROP TABLE scott.kept PURGE"_qs);
    answers.shown.clear();
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{u"表領域を削除して作り直します。データファイルは次の通り作り直します。\r\n"
                                          "  /d/keep.dbf (SIZE 2M)\r\nよろしいですか？"_qs});
    QCOMPARE(rowsOf(checker, u"SELECT STATUS, SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES WHERE "
                             "TABLESPACE_NAME = 'KEEP_TS'"_qs),
             QStringList{u"ONLINE|MANUAL"_qs});
    checker->ExecSQL(u"DROP TABLESPACE keep_ts"_qs);
}

void TestFrmTBS::dropWithContents()
{
    checker->ExecSQL(u"CREATE TABLESPACE gone_ts DATAFILE '/d/gone.dbf' SIZE 2M"_qs);
    checker->ExecSQL(u"CREATE TABLE scott.inside (id NUMBER) TABLESPACE gone_ts"_qs);
    TfrmTBS *e = open(u"GONE_TS"_qs);
    QVERIFY(e);
    QPointer<TfrmTBS> alive(e);
    actiontest::Answers answers;
    answers.checks.insert(u"INCLUDING CONTENTS オプション"_qs, true);
    e->actDelete->trigger();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QCOMPARE(rowsOf(checker, u"SELECT COUNT(*) FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'GONE_TS'"_qs),
             QStringList{u"0"_qs});
    QCOMPARE(rowsOf(checker, u"SELECT COUNT(*) FROM DBA_TABLES WHERE TABLE_NAME = 'INSIDE'"_qs),
             QStringList{u"0"_qs});
}

void TestFrmTBS::screenshot()
{
    checker->ExecSQL(u"CREATE TABLESPACE 画面_ts DATAFILE '/d/画面01.dbf' SIZE 1M AUTOEXTEND ON NEXT 1M "
                     "MAXSIZE 100M, '/d/画面02.dbf' SIZE 2M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K"_qs);
    checker->ExecSQL(u"CREATE TABLE scott.画面 (id NUMBER, pad VARCHAR2(200)) TABLESPACE 画面_ts"_qs);
    fill(u"scott.画面"_qs);
    main->resize(1100, 760);
    TfrmTBS *e = open(u"画面_TS"_qs);
    QVERIFY(e);
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(760, 460);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmtbs_define.png"_qs;
    QVERIFY(e->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
    checker->ExecSQL(u"DROP TABLESPACE 画面_ts INCLUDING CONTENTS"_qs);
}

void TestFrmTBS::readOnlyCompiledUnchangedStaysReadOnly()
{
    checker->ExecSQL(u"CREATE TABLESPACE RO_TS DATAFILE 'ro01.dbf' SIZE 2M"_qs);
    checker->ExecSQL(u"ALTER TABLESPACE RO_TS READ ONLY"_qs);
    actiontest::Answers answers;
    TfrmTBS *e = open(u"RO_TS"_qs);
    QVERIFY(e);
    QVERIFY(e->chkReadOnly->isChecked());
    // READ ONLY is online.
    QVERIFY(e->chkOnline->isChecked());
    // Its source page compiled as it stands makes it again read only.
    e->pagObject->setCurrentWidget(e->tabSource);
    QVERIFY2(!e->txtSource->text().contains(u"OFFLINE"_qs), qPrintable(e->txtSource->text()));
    QVERIFY2(e->txtSource->text().contains(u"ALTER TABLESPACE RO_TS READ ONLY"_qs), qPrintable(e->txtSource->text()));
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
    QCOMPARE(rowsOf(checker, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'RO_TS'"_qs),
             QStringList{u"READ ONLY"_qs});
    e->SetChanged(false);
    e->CloseForm();
    checker->ExecSQL(u"DROP TABLESPACE RO_TS"_qs);
}

void TestFrmTBS::sizesOfKilobytesMadeAgainExactly()
{
    checker->ExecSQL(u"CREATE TABLESPACE KB_TS DATAFILE 'kb01.dbf' SIZE 1504K AUTOEXTEND ON NEXT 640K MAXSIZE 5000K "
                     "EXTENT MANAGEMENT LOCAL AUTOALLOCATE"_qs);
    const QString files = u"SELECT BYTES, INCREMENT_BY * 8192, MAXBYTES FROM DBA_DATA_FILES WHERE TABLESPACE_NAME = "
                          "'KB_TS'"_qs;
    const QStringList before = rowsOf(checker, files);
    QCOMPARE(before, QStringList{u"1540096|655360|5120000"_qs});
    actiontest::Answers answers;
    TfrmTBS *e = open(u"KB_TS"_qs);
    QVERIFY(e);
    QCOMPARE(firstFile(e).mid(1, 3), (QStringList{u"1504K"_qs, u"640K"_qs, u"5000K"_qs}));
    // Made again (a uniform size), with the file as it was.
    typeInto(e->txtLocalSize, u"64"_qs);
    e->cmbLocalSize->setCurrentIndex(e->cmbLocalSize->findText(u"KB"_qs));
    e->OnChange();
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
    QCOMPARE(rowsOf(checker, u"SELECT ALLOCATION_TYPE FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'KB_TS'"_qs),
             QStringList{u"UNIFORM"_qs});
    QCOMPARE(rowsOf(checker, files), before);
    e->SetChanged(false);
    e->CloseForm();
    checker->ExecSQL(u"DROP TABLESPACE KB_TS"_qs);
}

void TestFrmTBS::temporaryTablespaceMadeAgainWithoutOffline()
{
    checker->ExecSQL(u"CREATE TEMPORARY TABLESPACE TMP_TS TEMPFILE 'tmp01.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL "
                     "UNIFORM SIZE 1M"_qs);
    actiontest::Answers answers;
    TfrmTBS *e = open(u"TMP_TS"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbType->currentIndex(), 1);
    typeInto(e->txtLocalSize, u"512"_qs);
    e->cmbLocalSize->setCurrentIndex(e->cmbLocalSize->findText(u"KB"_qs));
    e->OnChange();
    Control(sim, std::string("journal.clear alias=") + FrmtbsAlias);
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
    QVERIFY2(!answers.texts().join(u'\n').contains(u"ORA-"_qs), qPrintable(answers.texts().join(u'\n')));
    QVERIFY(ddlOf(Statements(sim, FrmtbsAlias), u"OFFLINE"_qs).isEmpty());
    QCOMPARE(rowsOf(checker, u"SELECT CONTENTS, STATUS, NEXT_EXTENT FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = "
                             "'TMP_TS'"_qs),
             QStringList{u"TEMPORARY|ONLINE|524288"_qs});
    e->SetChanged(false);
    e->CloseForm();
    checker->ExecSQL(u"DROP TABLESPACE TMP_TS"_qs);
}

void TestFrmTBS::toolBarWholeAtTheOpeningSize()
{
    // The main window at its default size, the window as it opens.
    main->resize(1000, 700);
    QWidget *form = open(u"USERS"_qs);
    QVERIFY(form);
    const QStringList faults = layoutcheck::OpeningFaults(
        form, main.get(), QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmtbs_opening.png"_qs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestFrmTBS)
#include "tst_frmtbs.moc"
