// The storage overview against the simulator: its figures against the
// dictionary's sums on every page, the columns the user chooses kept across
// reloads and runs, online, offline, shrink and the drop loop checked
// through a second session, a data-file row opened and scripted as its
// tablespace whichever columns are shown, and the window's pictures.
#include "adminfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "admin/fstorage.h"
#include "admin/ftbs.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fdir.h"

#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmstorageAlias = "S10204";

double bytesOf(const QString &text)
{
    return QString(text).remove(u',').trimmed().toDouble();
}

} // namespace

class TestFrmStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void figuresAddUpToTheDictionary();
    void chosenColumnsAndWidthsAreKept();
    void onlineOfflineAndShrinkPerPage();
    void dropLoopSkipsAndReportsFailures();
    void dataFileRowActsAsItsTablespace();
    void toolBarWholeAtTheOpeningSize();
    void screenshots();

private:
    TfrmStorage *open()
    {
        return qobject_cast<TfrmStorage *>(main->OpenWindow(u"TfrmStorage"_qs, dba));
    }
    void showPage(TfrmStorage *s, QWidget *tab, int unit = 2)
    {
        s->pagStorage->setCurrentWidget(tab);
        s->cmbSize->setCurrentIndex(unit);
        emit s->cmbSize->activated(unit);
    }
    // The list column of a caption (-1: not shown).
    int column(TfrmStorage *s, const QString &caption)
    {
        for (int c = 0; c < s->lstObject->columnCount(); ++c)
            if (s->lstObject->headerItem()->text(c) == caption)
                return c;
        return -1;
    }
    QTreeWidgetItem *row(TfrmStorage *s, const QString &caption)
    {
        for (int i = 0; i < s->lstObject->topLevelItemCount(); ++i)
            if (s->lstObject->topLevelItem(i)->text(0) == caption)
                return s->lstObject->topLevelItem(i);
        return nullptr;
    }
    void select(TfrmStorage *s, const QStringList &captions)
    {
        s->lstObject->clearSelection();
        for (const QString &c : captions) {
            QTreeWidgetItem *r = row(s, c);
            QVERIFY2(r, qPrintable(c));
            r->setSelected(true);
        }
    }
    // A number of the dictionary as the second session reads it.
    double sum(const QString &sql) { return rowsOf(checker, sql).value(0).toDouble(); }
    void makeStorage()
    {
        checker->ExecSQL(u"CREATE TABLESPACE st_a DATAFILE '/d/st_a1.dbf' SIZE 1M, '/d/st_a2.dbf' SIZE 2M "
                         "EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K"_qs);
        checker->ExecSQL(u"CREATE TABLESPACE st_b DATAFILE '/d/st_b1.dbf' SIZE 1M"_qs);
        checker->ExecSQL(u"CREATE TEMPORARY TABLESPACE st_tmp TEMPFILE '/d/st_tmp.dbf' SIZE 2M"_qs);
        checker->ExecSQL(u"CREATE TABLE scott.st_fill (id NUMBER, pad VARCHAR2(200)) TABLESPACE st_a"_qs);
        checker->ExecSQL(u"INSERT INTO scott.st_fill SELECT level, rpad('x', 200, 'x') FROM dual "
                         "CONNECT BY level <= 3000"_qs);
        checker->ExecSQL(u"COMMIT"_qs);
        checker->ExecSQL(u"CREATE ROLLBACK SEGMENT st_r1 TABLESPACE st_b STORAGE (INITIAL 64K NEXT 64K)"_qs);
        checker->ExecSQL(u"CREATE ROLLBACK SEGMENT st_r2 TABLESPACE st_b STORAGE (INITIAL 64K NEXT 64K)"_qs);
        checker->ExecSQL(u"ALTER ROLLBACK SEGMENT st_r1 ONLINE"_qs);
        checker->ExecSQL(u"CREATE DIRECTORY st_dir AS '/u01/st'"_qs);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    // A second session that checks what the server holds.
    TfrmObject *checker = nullptr;
};

void TestFrmStorage::initTestCase()
{
    main = StartAdminTest(sim, FrmstorageAlias);
    RegisterDirEditor();
}

void TestFrmStorage::init()
{
    dba = LogonDba(main.get(), FrmstorageAlias);
    checker = LogonDba(main.get(), FrmstorageAlias);
    makeStorage();
}

void TestFrmStorage::cleanup()
{
    for (const char *sql :
         {"ALTER ROLLBACK SEGMENT st_r1 OFFLINE", "ALTER ROLLBACK SEGMENT st_r2 OFFLINE", "DROP ROLLBACK SEGMENT st_r1",
          "DROP ROLLBACK SEGMENT st_r2", "DROP TABLESPACE st_a INCLUDING CONTENTS", "DROP TABLESPACE st_b",
          "DROP TABLESPACE st_tmp", "DROP DIRECTORY st_dir"}) {
        try {
            checker->ExecSQL(QString::fromLatin1(sql));
        } catch (const std::exception &) {
            // Gone in the case already.
        }
    }
    closeAllWindows(main.get());
}

void TestFrmStorage::figuresAddUpToTheDictionary()
{
    actiontest::Answers answers;
    TfrmStorage *s = open();
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"表領域情報 - SYSTEMX @ "_qs + QLatin1String(FrmstorageAlias));
    showPage(s, s->tabTBS);
    const int size = column(s, u"サイズ"_qs), used = column(s, u"使用済"_qs), free = column(s, u"未使用"_qs),
              ratio = column(s, u"使用率"_qs), max = column(s, u"最大値"_qs);
    QVERIFY(size > 0 && used > 0 && free > 0 && ratio > 0 && max > 0);
    // Every tablespace once, the temporary one too.
    QCOMPARE(double(s->lstObject->topLevelItemCount()), sum(u"SELECT COUNT(*) FROM DBA_TABLESPACES"_qs));
    double sizes = 0, frees = 0;
    for (int i = 0; i < s->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = s->lstObject->topLevelItem(i);
        const QString ts = r->text(0);
        const bool temp = rowsOf(checker, u"SELECT CONTENTS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :T"_qs, {ts})
                              .value(0) == u"TEMPORARY"_qs;
        const QString files = temp ? u"DBA_TEMP_FILES"_qs : u"DBA_DATA_FILES"_qs;
        const double bytes = sum(u"SELECT NVL(SUM(BYTES), 0) FROM "_qs + files + u" WHERE TABLESPACE_NAME = '"_qs + ts + u"'"_qs);
        QCOMPARE(bytesOf(r->text(size)), bytes);
        const double freeBytes =
            temp ? bytes - sum(u"SELECT NVL(SUM(BYTES_CACHED), 0) FROM V$TEMP_EXTENT_POOL WHERE TABLESPACE_NAME = '"_qs + ts + u"'"_qs)
                 : sum(u"SELECT NVL(SUM(BYTES), 0) FROM DBA_FREE_SPACE WHERE TABLESPACE_NAME = '"_qs + ts + u"'"_qs);
        QCOMPARE(bytesOf(r->text(free)), freeBytes);
        if (freeBytes <= bytes) {
            QCOMPARE(bytesOf(r->text(used)), bytes - freeBytes);
        } else {
            QCOMPARE(r->text(used), u"N/A"_qs);
        }
        QVERIFY(bytesOf(r->text(max)) >= bytes);
        sizes += bytes;
        frees += freeBytes;
    }
    // The filled tablespace: what its segments took is what is used, less
    // the files' headers.
    QTreeWidgetItem *a = row(s, u"ST_A"_qs);
    QVERIFY(a);
    const double segments = sum(u"SELECT SUM(BYTES) FROM DBA_SEGMENTS WHERE TABLESPACE_NAME = 'ST_A'"_qs);
    QVERIFY(segments > 65536);
    QCOMPARE(bytesOf(a->text(used)), segments + 2 * 65536);
    QCOMPARE(a->text(ratio).toDouble(), 1 - bytesOf(a->text(free)) / bytesOf(a->text(size)));
    QCOMPARE(bytesOf(a->text(size)), 3.0 * 1048576);

    // The data files hold the same bytes, file by file.
    showPage(s, s->tabFile);
    const int fileSize = column(s, u"サイズ"_qs), fileFree = column(s, u"未使用"_qs);
    double fileSizes = 0, fileFrees = 0;
    for (int i = 0; i < s->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = s->lstObject->topLevelItem(i);
        fileSizes += bytesOf(r->text(fileSize));
        fileFrees += bytesOf(r->text(fileFree));
    }
    QCOMPARE(fileSizes, sizes);
    QCOMPARE(fileFrees, frees);
    QTreeWidgetItem *a2 = row(s, u"/d/st_a2.dbf"_qs);
    QVERIFY(a2);
    QCOMPARE(bytesOf(a2->text(fileFree)),
             sum(u"SELECT SUM(S.BYTES) FROM DBA_FREE_SPACE S, DBA_DATA_FILES D WHERE S.FILE_ID = D.FILE_ID AND "
                 "D.FILE_NAME = '/d/st_a2.dbf'"_qs));

    // Rollback segments: the segment's bytes; offline ones without figures
    // of use.
    showPage(s, s->tabRBS);
    const int rbsSize = column(s, u"サイズ"_qs), state = column(s, u"状態"_qs);
    for (const QString &name : {u"ST_R1"_qs, u"ST_R2"_qs}) {
        QTreeWidgetItem *r = row(s, name);
        QVERIFY(r);
        QCOMPARE(bytesOf(r->text(rbsSize)),
                 sum(u"SELECT BYTES FROM DBA_SEGMENTS WHERE SEGMENT_TYPE = 'ROLLBACK' AND SEGMENT_NAME = '"_qs + name + u"'"_qs));
    }
    QCOMPARE(row(s, u"ST_R1"_qs)->text(state), u"ONLINE"_qs);
    QCOMPARE(row(s, u"ST_R2"_qs)->text(state), u"OFFLINE"_qs);
    QCOMPARE(double(s->lstObject->topLevelItemCount()), sum(u"SELECT COUNT(*) FROM DBA_ROLLBACK_SEGS"_qs));

    showPage(s, s->tabDir);
    QCOMPARE(row(s, u"ST_DIR"_qs)->text(1), u"/u01/st"_qs);
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
}

void TestFrmStorage::chosenColumnsAndWidthsAreKept()
{
    TfrmStorage *s = open();
    QVERIFY(s);
    showPage(s, s->tabTBS, 1);
    QCOMPARE(s->mnuColList->actions().size(), 20);
    QVERIFY(!s->mnuColList->actions().first()->isEnabled());
    QVERIFY(column(s, u"CONTENTS"_qs) < 0);
    // Hidden "未使用", shown "CONTENTS", a wider "サイズ".
    s->mnuColList->actions()[5]->trigger();
    s->mnuColList->actions()[7]->trigger();
    QCOMPARE(column(s, u"未使用"_qs), -1);
    const int contents = column(s, u"CONTENTS"_qs);
    QVERIFY(contents > 0);
    QCOMPARE(row(s, u"ST_TMP"_qs)->text(contents), u"TEMPORARY"_qs);
    s->lstObject->setColumnWidth(column(s, u"サイズ"_qs), 151);
    s->actRefresh->trigger();
    QCOMPARE(s->lstObject->columnWidth(column(s, u"サイズ"_qs)), 151);
    // Another page and back.
    s->pagStorage->setCurrentWidget(s->tabRBS);
    QCOMPARE(column(s, u"所有者"_qs), 1);
    s->pagStorage->setCurrentWidget(s->tabTBS);
    QCOMPARE(s->lstObject->columnWidth(column(s, u"サイズ"_qs)), 151);
    // And the next run of the window.
    s->CloseForm();
    QTRY_VERIFY(!qobject_cast<TfrmStorage *>(main->FindChildForm("vn::TfrmStorage", u"表領域情報 - SYSTEMX @ "_qs + QLatin1String(FrmstorageAlias), false)));
    s = open();
    QVERIFY(s);
    s->pagStorage->setCurrentWidget(s->tabTBS);
    QCOMPARE(column(s, u"未使用"_qs), -1);
    QVERIFY(column(s, u"CONTENTS"_qs) > 0);
    QCOMPARE(s->lstObject->columnWidth(column(s, u"サイズ"_qs)), 151);
    QVERIFY(!s->mnuColList->actions()[5]->isChecked());
    // Put back for the other cases.
    s->mnuColList->actions()[5]->trigger();
    s->mnuColList->actions()[7]->trigger();
    s->lstObject->setColumnWidth(column(s, u"サイズ"_qs), 90);
    s->CloseForm();
}

void TestFrmStorage::onlineOfflineAndShrinkPerPage()
{
    actiontest::Answers answers;
    TfrmStorage *s = open();
    QVERIFY(s);
    auto tsStatus = [this](const char *ts) {
        return rowsOf(checker, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = '"_qs +
                                   QLatin1String(ts) + u"'"_qs)
            .value(0);
    };
    showPage(s, s->tabTBS);
    select(s, {u"ST_A"_qs});
    Control(sim, std::string("journal.clear alias=") + FrmstorageAlias);
    s->actOffline->trigger();
    QCOMPARE(tsStatus("ST_A"), u"OFFLINE"_qs);
    // Reloaded: the list shows the new state, nothing selected.
    QCOMPARE(row(s, u"ST_A"_qs)->text(column(s, u"状態"_qs)), u"OFFLINE"_qs);
    QCOMPARE(s->lstObject->selectedItems().size(), 0);
    QVERIFY(!s->actOnline->isEnabled());
    select(s, {u"ST_A"_qs});
    s->actOnline->trigger();
    QCOMPARE(tsStatus("ST_A"), u"ONLINE"_qs);
    QCOMPARE(ddlOf(Statements(sim, FrmstorageAlias), u"ST_"_qs),
             (QStringList{u"ALTER TABLESPACE ST_A OFFLINE"_qs, u"ALTER TABLESPACE ST_A ONLINE"_qs}));
    // A tablespace holding an online rollback segment stays online; the
    // error ends the run with the rows from it on still selected.
    select(s, {u"ST_B"_qs, u"ST_TMP"_qs});
    answers.shown.clear();
    s->actOffline->trigger();
    QVERIFY2(answers.texts().join(u'|').contains(u"ORA-"_qs), qPrintable(answers.texts().join(u'|')));
    QCOMPARE(tsStatus("ST_B"), u"ONLINE"_qs);
    QCOMPARE(s->lstObject->selectedItems().size(), 2);

    showPage(s, s->tabRBS);
    QVERIFY(!s->actShrink->isEnabled());
    select(s, {u"ST_R2"_qs});
    QVERIFY(s->actShrink->isEnabled());
    s->actOnline->trigger();
    select(s, {u"ST_R1"_qs, u"ST_R2"_qs});
    s->actShrink->trigger();
    QCOMPARE(answers.texts().last(), u"最適サイズに縮小しますか？"_qs);
    QCOMPARE(rowsOf(checker, u"SELECT R.SEGMENT_NAME, V.SHRINKS FROM DBA_ROLLBACK_SEGS R, V$ROLLSTAT V WHERE "
                             "R.SEGMENT_ID = V.USN AND R.SEGMENT_NAME LIKE 'ST_R%' ORDER BY 1"_qs),
             (QStringList{u"ST_R1|1"_qs, u"ST_R2|1"_qs}));

    // Directories have no state: nothing is sent, the rows are deselected.
    showPage(s, s->tabDir);
    select(s, {u"ST_DIR"_qs});
    Control(sim, std::string("journal.clear alias=") + FrmstorageAlias);
    s->actOffline->trigger();
    QVERIFY(ddlOf(Statements(sim, FrmstorageAlias), u"ST_DIR"_qs).isEmpty());
    QCOMPARE(s->lstObject->selectedItems().size(), 0);

    // Without archiving the server keeps a data file online; the error ends
    // the run and the rows after it stay selected.
    showPage(s, s->tabFile);
    select(s, {u"/d/st_a1.dbf"_qs, u"/d/st_b1.dbf"_qs});
    answers.shown.clear();
    s->actOffline->trigger();
    QVERIFY2(answers.texts().join(u'|').contains(u"ORA-01145"_qs), qPrintable(answers.texts().join(u'|')));
    QCOMPARE(s->lstObject->selectedItems().size(), 2);
}

void TestFrmStorage::dropLoopSkipsAndReportsFailures()
{
    actiontest::Answers answers;
    TfrmStorage *s = open();
    QVERIFY(s);
    // ST_R1 is online: its drop fails; with errors ignored the offline one
    // goes, and the retry of the last one shows its error.
    showPage(s, s->tabRBS);
    select(s, {u"ST_R1"_qs, u"ST_R2"_qs});
    Settings().Option.DelErr = true;
    s->actDelete->trigger();
    QCOMPARE(answers.texts().value(0), u"オブジェクトを削除しますか？"_qs);
    QVERIFY2(answers.texts().join(u'|').contains(u"ORA-01545"_qs), qPrintable(answers.texts().join(u'|')));
    QVERIFY(!answers.texts().contains(u"オブジェクトが削除されました。"_qs));
    QCOMPARE(rowsOf(checker, u"SELECT SEGMENT_NAME FROM DBA_ROLLBACK_SEGS WHERE SEGMENT_NAME LIKE 'ST_R%'"_qs),
             QStringList{u"ST_R1"_qs});
    QVERIFY(!row(s, u"ST_R2"_qs));
    QVERIFY(row(s, u"ST_R1"_qs)->isSelected());

    // A tablespace with its contents.
    showPage(s, s->tabTBS);
    select(s, {u"ST_A"_qs});
    answers.shown.clear();
    answers.checks.insert(u"INCLUDING CONTENTS オプション"_qs, true);
    s->actDelete->trigger();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(rowsOf(checker, u"SELECT 1 FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'ST_A'"_qs).isEmpty());
    QVERIFY(rowsOf(checker, u"SELECT 1 FROM DBA_TABLES WHERE TABLE_NAME = 'ST_FILL'"_qs).isEmpty());

    // Data files are taken offline for good, behind a warning of their own.
    showPage(s, s->tabFile);
    select(s, {u"/d/st_b1.dbf"_qs});
    answers.shown.clear();
    answers.questionButton = IDNO;
    s->actDelete->trigger();
    QCOMPARE(answers.shown.size(), 1);
    QVERIFY(answers.shown[0].text.contains(u"OFFLINE DROP"_qs));
    QVERIFY(row(s, u"/d/st_b1.dbf"_qs));
}

void TestFrmStorage::dataFileRowActsAsItsTablespace()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    TvnWindowFactories::SetScriptOptionDialog([root](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>({root, QString()});
    });
    Settings().ScriptOption.SubDir = true;
    TfrmStorage *s = open();
    QVERIFY(s);
    showPage(s, s->tabFile);
    // The tablespace column hidden: the row still knows its tablespace.
    s->ColListClick(1);
    QCOMPARE(column(s, u"表領域名"_qs), -1);
    select(s, {u"/d/st_b1.dbf"_qs});
    actiontest::Answers answers;
    s->actScript->trigger();
    QCOMPARE(answers.texts(), QStringList{u"スクリプトが出力されました。"_qs});
    QFile file(root + u"ST_B.SQL"_qs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(file.readAll()).startsWith(u"CREATE TABLESPACE ST_B"_qs), qPrintable(root));
    // A rollback segment goes into its kind's folder.
    showPage(s, s->tabRBS);
    select(s, {u"ST_R2"_qs});
    s->actScript->trigger();
    QVERIFY(QFile::exists(root + u"ROLLBACK SEGMENT/ST_R2.SQL"_qs));

    showPage(s, s->tabFile);
    select(s, {u"/d/st_a2.dbf"_qs});
    s->actOpen->trigger();
    auto *editor = qobject_cast<TfrmTBS *>(main->FindChildForm("vn::TfrmTBS", u"TABLESPACE - ST_A @ "_qs + QLatin1String(FrmstorageAlias), false));
    QVERIFY(editor);
    QCOMPARE(s->lstObject->selectedItems().size(), 0);
    s->ColListClick(1);
    TvnWindowFactories::SetScriptOptionDialog({});
    Settings().ScriptOption.SubDir = false;
}

void TestFrmStorage::screenshots()
{
    main->resize(1100, 700);
    TfrmStorage *s = open();
    QVERIFY(s);
    QWidget *frame = s->parentWidget() ? s->parentWidget() : s;
    frame->resize(1000, 420);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    const std::pair<QWidget *, const char *> pages[] = {{s->tabTBS, "tbs"}, {s->tabRBS, "rbs"}, {s->tabFile, "file"}};
    for (const auto &[tab, name] : pages) {
        showPage(s, tab, 1);
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmstorage_"_qs + QLatin1String(name) + u".png"_qs;
        QVERIFY(s->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }
}

void TestFrmStorage::toolBarWholeAtTheOpeningSize()
{
    // The main window at its default size, the window as it opens.
    main->resize(1000, 700);
    QWidget *form = open();
    QVERIFY(form);
    const QStringList faults = layoutcheck::OpeningFaults(
        form, main.get(), QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmstorage_opening.png"_qs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestFrmStorage)
#include "tst_frmstorage.moc"
