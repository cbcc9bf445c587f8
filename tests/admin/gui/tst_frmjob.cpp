// The job editor and the job list against the simulator, whose job queue
// really runs the jobs: a job that writes a row every second is submitted
// through the editor, runs, is broken, un-broken, run by hand and removed
// through the list, with the rows it wrote and the queue read back through a
// second session; a failing job's count; code with quotes; a missing job.
#include "adminfixture.h"

#include "admin/fjob.h"
#include "admin/fjoblist.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "sqltext/vnmemo.h"

#include <QComboBox>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmjobAlias = "J10204";

} // namespace

class TestFrmJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void jobSubmittedRunsAndIsManagedFromTheList();
    void failingJobIsCountedAndRunByHandReportsIt();
    void codeWithQuotesArrivesAsTyped();
    void missingJobOpensNoEditor();
    void screenshots();

private:
    TfrmJob *newJob()
    {
        TvnWindowArgs args;
        args.New = true;
        return qobject_cast<TfrmJob *>(main->OpenWindow(u"TfrmJob"_qs, dba, args));
    }
    // Submits through the editor; returns the number it read back.
    QString submit(TfrmJob *j, const QString &what, const QString &interval)
    {
        j->txtWhat->setText(what);
        j->cmbInterval->setEditText(interval);
        actiontest::Answers answers;
        j->actCompile->trigger();
        [&] { QCOMPARE(answers.texts(), QStringList{u"コンパイルが終了しました。"_qs}); }();
        // The user commits, as any change of the session's transaction.
        dba->ExecSQL(u"COMMIT"_qs);
        return j->txtJob->text();
    }
    int count(const QString &sql) { return rowsOf(other, sql).value(0).toInt(); }
    QTreeWidgetItem *rowOf(TfrmJobList *l, const QString &number)
    {
        for (int i = 0; i < l->lstJob->topLevelItemCount(); ++i)
            if (l->lstJob->topLevelItem(i)->text(0).trimmed() == number)
                return l->lstJob->topLevelItem(i);
        return nullptr;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *other = nullptr;
};

void TestFrmJob::initTestCase()
{
    main = StartAdminTest(sim, FrmjobAlias);
    Exec(sim, FrmjobAlias, "SYSTEMX", "CREATE TABLE JOB_TICKS (N NUMBER, AT DATE)");
}

void TestFrmJob::init()
{
    dba = LogonDba(main.get(), FrmjobAlias);
    other = LogonDba(main.get(), FrmjobAlias);
    Exec(sim, FrmjobAlias, "SYSTEMX", "DELETE FROM JOB_TICKS");
}

void TestFrmJob::cleanup()
{
    for (const QString &job : rowsOf(other, u"SELECT JOB FROM DBA_JOBS"_qs))
        Exec(sim, FrmjobAlias, "SYSTEMX", "BEGIN DBMS_JOB.REMOVE(" + job.toStdString() + "); END;");
    closeAllWindows(main.get());
}

void TestFrmJob::jobSubmittedRunsAndIsManagedFromTheList()
{
    TfrmJob *j = newJob();
    QVERIFY(j);
    QCOMPARE(j->windowTitle(), u"JOB - 新規"_qs);
    QVERIFY(j->chkNoparse->isEnabled());
    QVERIFY(!j->chkBroken->isEnabled());
    QVERIFY(!j->actRun->isEnabled());
    // No final semicolon, trailing blank lines: one statement ending in ";".
    const QString number = submit(j, u"INSERT INTO JOB_TICKS VALUES (1, SYSDATE)\r\n\r\n"_qs, u"SYSDATE + 1 / 86400"_qs);
    QVERIFY2(number.toInt() > 0, qPrintable(number));
    QCOMPARE(j->windowTitle(), u"JOB - "_qs + number + u" @ "_qs + dba->ServerName());
    QVERIFY(j->chkBroken->isEnabled());
    QVERIFY(!j->chkNoparse->isEnabled());
    QVERIFY(j->actRun->isEnabled());
    QCOMPARE(rowsOf(other, u"SELECT WHAT, INTERVAL, BROKEN, LOG_USER FROM DBA_JOBS WHERE JOB = "_qs + number),
             QStringList{u"INSERT INTO JOB_TICKS VALUES (1, SYSDATE);|SYSDATE + 1 / 86400|N|SYSTEMX"_qs});
    // The queue runs it every second, in a session of its own.
    QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT COUNT(*) FROM SYSTEMX.JOB_TICKS"_qs) >= 2, 30000);

    // Broken through the editor: exactly the BROKEN block.
    j->chkBroken->setChecked(true);
    QCOMPARE(j->GetJobDDL(),
             (QStringList{u"BEGIN"_qs, u"  DBMS_JOB.BROKEN("_qs + number + u", TRUE);"_qs, u"END;"_qs, u"/"_qs}));
    {
        actiontest::Answers answers;
        j->actCompile->trigger();
    }
    dba->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(rowsOf(other, u"SELECT BROKEN FROM DBA_JOBS WHERE JOB = "_qs + number), QStringList{u"Y"_qs});

    // The list: the padded number, the broken mark.
    TfrmJobList *l = qobject_cast<TfrmJobList *>(main->OpenWindow(u"TfrmJobList"_qs, dba));
    QVERIFY(l);
    QCOMPARE(l->windowTitle(), u"ジョブ情報 - "_qs + dba->ConnectionKey());
    QTreeWidgetItem *row = rowOf(l, number);
    QVERIFY(row);
    QCOMPARE(row->text(0), number.rightJustified(8, u' '));
    QCOMPARE(row->text(8), u"Y"_qs);
    QVERIFY(!l->mnuRun->isEnabled());
    row->setSelected(true);
    QVERIFY(l->mnuRun->isEnabled());
    {
        actiontest::Answers answers;
        l->mnuUnBroken->trigger();
        QCOMPARE(answers.texts().value(0), u"ジョブのBROKEN状態を解除しますか？"_qs);
    }
    dba->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(rowOf(l, number)->text(8), u"N"_qs);
    QCOMPARE(rowsOf(other, u"SELECT BROKEN FROM DBA_JOBS WHERE JOB = "_qs + number), QStringList{u"N"_qs});

    // Broken again, then run by hand: one more row at once.
    rowOf(l, number)->setSelected(true);
    {
        actiontest::Answers answers;
        l->mnuBroken->trigger();
    }
    dba->ExecSQL(u"COMMIT"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT COUNT(*) FROM DBA_JOBS_RUNNING"_qs) == 0, 30000);
    const int before = count(u"SELECT COUNT(*) FROM SYSTEMX.JOB_TICKS"_qs);
    rowOf(l, number)->setSelected(true);
    {
        actiontest::Answers answers;
        l->mnuRun->trigger();
        QCOMPARE(answers.texts(), QStringList{u"ジョブを即時実行しますか？"_qs});
    }
    QCOMPARE(count(u"SELECT COUNT(*) FROM SYSTEMX.JOB_TICKS"_qs), before + 1);

    // Opened from the list: the padded number in the caption, a window of its own.
    rowOf(l, number)->setSelected(true);
    l->mnuOpen->trigger();
    QVERIFY(main->FindChildForm("vn::TfrmJob", u"JOB - "_qs + number.rightJustified(8, u' ') + u" @ "_qs +
                                                   dba->ServerName(), false));

    // Removed: the row goes, the queue holds nothing.
    rowOf(l, number)->setSelected(true);
    {
        actiontest::Answers answers;
        l->mnuDel->trigger();
        QCOMPARE(answers.shown.value(0).checkCaptions, QStringList{u"削除時のエラーを無視する"_qs});
        QCOMPARE(answers.texts().last(), u"ジョブが削除されました。"_qs);
    }
    dba->ExecSQL(u"COMMIT"_qs);
    QVERIFY(!rowOf(l, number));
    QCOMPARE(count(u"SELECT COUNT(*) FROM DBA_JOBS"_qs), 0);
}

void TestFrmJob::failingJobIsCountedAndRunByHandReportsIt()
{
    TfrmJob *j = newJob();
    const QString number = submit(j, u"RAISE_APPLICATION_ERROR(-20001, 'nein')"_qs, u"SYSDATE + 1"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT FAILURES FROM DBA_JOBS WHERE JOB = "_qs + number) == 1, 30000);
    {
        actiontest::Answers answers;
        j->actRun->trigger();
        QVERIFY2(answers.texts().join(u'|').contains(u"ORA-12011"_qs), qPrintable(answers.texts().join(u'|')));
    }
    QCOMPARE(rowsOf(other, u"SELECT FAILURES, BROKEN FROM DBA_JOBS WHERE JOB = "_qs + number),
             QStringList{u"2|N"_qs});
    // The list shows the count.
    auto *l = qobject_cast<TfrmJobList *>(main->OpenWindow(u"TfrmJobList"_qs, dba));
    QCOMPARE(rowOf(l, number)->text(7), u"2"_qs);
}

void TestFrmJob::codeWithQuotesArrivesAsTyped()
{
    TfrmJob *j = newJob();
    const QString code = u"INSERT INTO JOB_TICKS VALUES (LENGTH('it''s ''quoted'''), SYSDATE);"_qs;
    const QString number = submit(j, code, QString());
    // An empty interval is NULL: the job runs once and leaves the queue.
    QCOMPARE(rowsOf(other, u"SELECT INTERVAL FROM DBA_JOBS WHERE JOB = "_qs + number), QStringList{u"null"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT COUNT(*) FROM DBA_JOBS"_qs) == 0, 30000);
    QCOMPARE(rowsOf(other, u"SELECT N FROM SYSTEMX.JOB_TICKS"_qs), QStringList{u"13"_qs});
}

void TestFrmJob::missingJobOpensNoEditor()
{
    actiontest::Answers answers;
    TvnWindowArgs args;
    args.Name = u"99999"_qs;
    QVERIFY(!main->OpenWindow(u"TfrmJob"_qs, dba, args));
    QCOMPARE(answers.texts(), QStringList{u"定義情報を読み込めませんでした。"_qs});
}

void TestFrmJob::screenshots()
{
    auto shoot = [&](QWidget *form, const char *file, QSize size) {
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    main->resize(1100, 760);
    TfrmJob *j = newJob();
    j->txtWhat->setText(u"-- 毎日の集計\r\nINSERT INTO JOB_TICKS VALUES (1, SYSDATE);"_qs);
    j->cmbInterval->setCurrentIndex(1);
    const QString number = submit(j, j->txtWhat->text(), j->cmbInterval->currentText());
    Exec(sim, FrmjobAlias, "SYSTEMX", "BEGIN DBMS_JOB.BROKEN(" + number.toStdString() + ", TRUE); END;");
    j->Reload(nullptr);
    shoot(j, "tst_frmjob_editor.png", {760, 420});
    auto *l = qobject_cast<TfrmJobList *>(main->OpenWindow(u"TfrmJobList"_qs, dba));
    shoot(l, "tst_frmjob_list.png", {1000, 300});
}

QTEST_MAIN(TestFrmJob)
#include "tst_frmjob.moc"
