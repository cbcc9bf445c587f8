// The trace switch dialog against the simulator: chosen sessions switched one
// after another on the SYSDBA trace connection (their statements then reach
// their trace files), the whole instance switched the way it is not yet,
// refusals that keep the dialog open, a cancelled SYSDBA logon, and the trace
// connection closed after every run.
#include "../../controls/gui/modalscript.h"
#include "../../main/gui/mainfixture.h"
#include "../../main/gui/objectfixture.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "tuning/ftraceexec.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtraceexecAlias = "T10204";
const char *const OldAlias = "T9204";

QStringList rowsOfFrmtraceexec(TfrmObject *w, const QString &sql)
{
    QStringList out;
    access::TvnOraQuery *q = w->OpenQuery(sql);
    for (; !q->Eof(); q->Next())
        out << q->Fields()[0]->AsString();
    q->Close();
    return out;
}

QTreeWidgetItem *rowOf(QTreeWidget *list, int sid)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed().toInt() == sid)
            return list->topLevelItem(i);
    return nullptr;
}

// Runs the dialog with `script` on it; true when it ended with the silent
// abort before showing.
bool run(TfrmObject *w, int mode, std::function<void(TfrmTraceExec *)> script)
{
    whenModal([script](QDialog *d) {
        if (auto *t = qobject_cast<TfrmTraceExec *>(d))
            script(t);
    });
    try {
        TfrmTraceExec::Execute(w, mode);
    } catch (const db::EAbort &) {
        return true;
    }
    return false;
}

} // namespace

class TestFrmTraceExec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chosenSessionsAreSwitchedOneAfterAnother();
    void wholeInstanceIsSwitchedTheWayItIsNot();
    void refusalsKeepTheDialogOpen();
    void cancelledLogonShowsNoDialog();
    void screenshot();

private:
    TfrmObject *logon(const char *user, const char *password, const char *alias = FrmtraceexecAlias)
    {
        return TfrmObject::Create(main.get(), 0, QString::fromLatin1(password), QString::fromLatin1(user),
                                  QString::fromLatin1(alias));
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmTraceExec::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtraceexecAlias, "10.2.0.4");
    CreateInstance(sim, OldAlias, "9.2.0.4");
    for (const char *alias : {FrmtraceexecAlias, OldAlias}) {
        Exec(sim, alias, "SYS", "GRANT SYSDBA TO systemx");
        Exec(sim, alias, "SCOTT", "CREATE TABLE EMP (EMPNO NUMBER, ENAME VARCHAR2(20))");
    }
    main = QuietMain();
    main->resize(1000, 700);
    main->show();
    main->activateWindow();
    (void)QTest::qWaitForWindowActive(main.get());
}

void TestFrmTraceExec::init()
{
    dba = logon("systemx", "manager");
}

void TestFrmTraceExec::cleanup()
{
    for (TfrmObject *w : main->findChildren<TfrmObject *>())
        delete w->parentWidget();
}

void TestFrmTraceExec::chosenSessionsAreSwitchedOneAfterAnother()
{
    TfrmObject *a = logon("scott", "tiger");
    TfrmObject *b = logon("scott", "tiger");
    const QStringList scotts = rowsOfFrmtraceexec(dba, u"SELECT SID || ',' || SERIAL# FROM V$SESSION WHERE USERNAME = 'SCOTT' "
                                           "ORDER BY SID"_qs);
    QCOMPARE(scotts.size(), 2);
    Control(sim, std::string("journal.clear alias=") + FrmtraceexecAlias);
    RecordedMessages messages;
    bool listed = false;
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) {
        QCOMPARE(t->btnOk->text(), u"開始(&S)"_qs);
        QVERIFY(t->rdoTraceSession->isChecked());
        QVERIFY(t->rdoTraceAll->isEnabled());
        QTreeWidgetItem *own = rowOf(t->lstSession, dba->OwnSID);
        QVERIFY(own);
        QCOMPARE(own->foreground(1).color(), QColor(Qt::blue));
        for (const QString &s : scotts) {
            QTreeWidgetItem *row = rowOf(t->lstSession, s.section(u',', 0, 0).toInt());
            QVERIFY(row);
            QCOMPARE(row->text(6), s.section(u',', 1));
            QCOMPARE(row->text(1), u"SCOTT"_qs);
            row->setSelected(true);
        }
        listed = true;
        t->btnOk->click();
        QVERIFY(!t->isVisible());
    }));
    QVERIFY(listed);
    QCOMPARE(messages.texts, QStringList{u"トレースを開始しました。"_qs});
    QCOMPARE(Journal(sim, FrmtraceexecAlias).filter(u"SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, TRUE)"_qs).size(), 2);
    QVERIFY(!dba->dbsTrace()->Connected());
    a->OpenQuery(u"SELECT EMPNO FROM EMP WHERE EMPNO = 1"_qs)->Close();
    b->OpenQuery(u"SELECT ENAME FROM EMP WHERE EMPNO = 2"_qs)->Close();
    const QString udump = rowsOfFrmtraceexec(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'"_qs).value(0);
    Settings().TrcOption.Path = {QString::fromLatin1(FrmtraceexecAlias) + u"="_qs + udump + u"/"_qs};
    const QString texts[] = {u"\nSELECT EMPNO FROM EMP WHERE EMPNO = 1\nEND OF STMT"_qs,
                             u"\nSELECT ENAME FROM EMP WHERE EMPNO = 2\nEND OF STMT"_qs};
    for (int i = 0; i < 2; ++i) {
        QFile file(dba->GetTraceFileName(scotts[i].section(u',', 0, 0), scotts[i].section(u',', 1)));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(texts[i]));
    }
    // Stopping them again.
    QVERIFY(!run(dba, 2, [&](TfrmTraceExec *t) {
        QCOMPARE(t->btnOk->text(), u"停止(&E)"_qs);
        for (const QString &s : scotts)
            rowOf(t->lstSession, s.section(u',', 0, 0).toInt())->setSelected(true);
        t->btnOk->click();
    }));
    QCOMPARE(messages.texts.last(), u"トレースを停止しました。"_qs);
    QCOMPARE(Journal(sim, FrmtraceexecAlias).filter(u"SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, FALSE)"_qs).size(), 2);
}

void TestFrmTraceExec::wholeInstanceIsSwitchedTheWayItIsNot()
{
    RecordedMessages messages;
    QVERIFY(!run(dba, 2, [&](TfrmTraceExec *t) { QVERIFY(!t->rdoTraceAll->isEnabled()); }));
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) {
        t->rdoTraceAll->setChecked(true);
        t->btnOk->click();
    }));
    QCOMPARE(rowsOfFrmtraceexec(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'sql_trace'"_qs), QStringList{u"TRUE"_qs});
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) { QVERIFY(!t->rdoTraceAll->isEnabled()); }));
    QVERIFY(!run(dba, 2, [&](TfrmTraceExec *t) {
        QVERIFY(t->rdoTraceAll->isEnabled());
        t->rdoTraceAll->setChecked(true);
        t->btnOk->click();
    }));
    QCOMPARE(rowsOfFrmtraceexec(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'sql_trace'"_qs), QStringList{u"FALSE"_qs});
    QCOMPARE(messages.texts, (QStringList{u"トレースを開始しました。"_qs, u"トレースを停止しました。"_qs}));

    // A 9i server takes no instance-wide switch here: nothing is sent and
    // nothing is claimed.
    TfrmObject *old = logon("systemx", "manager", OldAlias);
    Control(sim, std::string("journal.clear alias=") + OldAlias);
    messages.texts.clear();
    QVERIFY(!run(old, 1, [&](TfrmTraceExec *t) {
        t->rdoTraceAll->setChecked(true);
        t->btnOk->click();
        QVERIFY(t->isVisible());
    }));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(u"10g"_qs));
    QVERIFY(Journal(sim, OldAlias).filter(u"ALTER SYSTEM"_qs).isEmpty());
}

void TestFrmTraceExec::refusalsKeepTheDialogOpen()
{
    RecordedMessages messages;
    bool stayed = false;
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) {
        t->btnOk->click();
        stayed = t->isVisible();
        t->btnCancel->click();
    }));
    QVERIFY(stayed);
    QCOMPARE(messages.texts, QStringList{u"トレース操作を行うセッションを選択して下さい。"_qs});
    QVERIFY(!dba->dbsTrace()->Connected());
    // Releasing the last type button presses it again.
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) {
        t->btnUser->click();
        QVERIFY(t->btnUser->isChecked());
        t->btnBG->click();
        QVERIFY(rowOf(t->lstSession, 1001));
        QVERIFY(rowOf(t->lstSession, dba->OwnSID));
    }));
}

void TestFrmTraceExec::cancelledLogonShowsNoDialog()
{
    TfrmObject *plain = logon("scott", "tiger");
    RecordedMessages messages;
    bool dialogShown = false;
    // SCOTT may not log on AS SYSDBA: the logon dialog comes up and is cancelled.
    whenModal([&](QDialog *d) {
        dialogShown = qobject_cast<TfrmTraceExec *>(d) != nullptr;
        d->reject();
    });
    bool aborted = false;
    try {
        TfrmTraceExec::Execute(plain, 1);
    } catch (const db::EAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QVERIFY(!dialogShown);
    QVERIFY(!plain->dbsTrace()->Connected());
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(u"ORA-01031"_qs));
}

void TestFrmTraceExec::screenshot()
{
    logon("scott", "tiger");
    QVERIFY(!run(dba, 1, [&](TfrmTraceExec *t) {
        t->btnBG->click();
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmtraceexec.png"_qs;
        QVERIFY(t->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }));
}

QTEST_MAIN(TestFrmTraceExec)
#include "tst_frmtraceexec.moc"
