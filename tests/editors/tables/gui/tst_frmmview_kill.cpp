// The program killed (SIGKILL, as kill -9) at every statement of a
// materialized view's re-creation, each time in a process of its own over a
// database file: the next open of the view, in this process, answered Yes
// finishes the change, answered No puts the view back as it was; either way
// the view ends with its index, its refresh group and its grant. A finish
// after a kill that came once the DROP had run, its turn the last recorded,
// does not run the DROP again.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../killchild.h"
#include "tablegui.h"

#include "editors/tables/fmview.h"
#include "main/vnrecovery.h"
#include "sqltext/vnmemo.h"

#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// The child's task: "alias<TAB>fault rule".
const char *const MViewKillTask = "VN_TEST_MVIEW_KILL_CHILD";
const QString MViewKillName = u"Mv '1' 名"_qs;
const QString MViewKillQuery = u"SELECT ID, B, C FROM \"Tab '1' 名\" WHERE ID > 1"_qs;

// HR's view of HR's table, with an index, in a refresh group with another
// view, granted to U1.
void createMViewDatabase(ControlFn sim, const std::string &alias, bool inMemory)
{
    Control(sim, "instance.create alias=" + alias + " profile=10.2.0.4" + (inMemory ? " file=:memory:" : ""));
    for (const char *s : {"CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT, RESOURCE, CREATE MATERIALIZED VIEW TO hr",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER U1 IDENTIFIED BY p"})
        Exec(sim, alias, "SYS", s);
    for (const char *s : {
             "CREATE TABLE \\\"Tab '1' 名\\\" (ID NUMBER PRIMARY KEY, B VARCHAR2(10), C VARCHAR2(10))",
             "INSERT INTO \\\"Tab '1' 名\\\" VALUES (1, 'b1', 'c1')",
             "INSERT INTO \\\"Tab '1' 名\\\" VALUES (2, 'b2', 'c2')",
             "COMMIT",
             "CREATE MATERIALIZED VIEW \\\"Mv '1' 名\\\" REFRESH COMPLETE ON DEMAND AS SELECT ID, B, C FROM \\\"Tab "
             "'1' 名\\\"",
             "CREATE MATERIALIZED VIEW OTHER_MV REFRESH COMPLETE ON DEMAND AS SELECT ID FROM \\\"Tab '1' 名\\\"",
             "CREATE INDEX \\\"Mv_B_Ix\\\" ON \\\"Mv '1' 名\\\" (B, C) PCTFREE 30",
             "GRANT SELECT ON \\\"Mv '1' 名\\\" TO U1",
             "BEGIN DBMS_REFRESH.MAKE(name => 'HR.\\\"Grp 1\\\"', list => 'HR.\\\"Mv ''1'' 名\\\", HR.OTHER_MV', "
             "next_date => SYSDATE + 1, interval => 'SYSDATE + 2'); END;",
         })
        Exec(sim, alias, "HR", s);
}

// What the server holds of the fixture.
QStringList mviewStateOf(TfrmObject *dba)
{
    static const QStringList queries = {
        u"SELECT QUERY, REFRESH_METHOD FROM DBA_MVIEWS WHERE OWNER = 'HR' ORDER BY MVIEW_NAME"_qs,
        u"SELECT INDEX_NAME, PCT_FREE FROM DBA_INDEXES WHERE TABLE_OWNER = 'HR' AND TABLE_NAME = 'Mv ''1'' 名'"_qs,
        u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'HR' AND INDEX_NAME = 'Mv_B_Ix' ORDER BY "
        "COLUMN_POSITION"_qs,
        u"SELECT NAME, RNAME FROM DBA_REFRESH_CHILDREN WHERE ROWNER = 'HR' ORDER BY 1"_qs,
        u"SELECT RNAME, INTERVAL FROM DBA_REFRESH WHERE ROWNER = 'HR' ORDER BY 1"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTOR FROM DBA_TAB_PRIVS WHERE OWNER = 'HR' AND TABLE_NAME = 'Mv ''1'' 名'"_qs,
        u"SELECT ID FROM HR.\"Mv '1' 名\" ORDER BY ID"_qs,
        u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'HR' ORDER BY 1"_qs,
    };
    // The view may be missing (a restore the user did not let run yet).
    return tabletest::StateOf(dba, queries);
}

// A DBA changes the view's query and compiles; the run ends or is killed.
void changeMView(TfrmMain *main, const QString &alias)
{
    TfrmObject *w = TfrmObject::Create(main, 0, u"manager"_qs, u"systemx"_qs, alias);
    auto *e = editortest::OpenEditorAs<TfrmMView>(w, 61, u"HR"_qs, MViewKillName);
    if (!e)
        return;
    e->txtQuery->setText(MViewKillQuery);
    editortest::CompileEditor(e, IDYES);
}

[[noreturn]] void runMViewChild(const QString &task)
{
    tabletest::RunKillChild(
        task,
        [](ControlFn sim, const std::string &alias, const QStringList &) { createMViewDatabase(sim, alias, false); },
        changeMView);
}

} // namespace

class TestFrmMViewKill : public QObject
{
    Q_OBJECT
public:
    TestFrmMViewKill() { killtest::RunChildIfAsked(MViewKillTask, runMViewChild); }

private slots:
    void initTestCase();
    void cleanup();
    void everyStatementAnsweredYesAndNo_data();
    void everyStatementAnsweredYesAndNo();
    void finishAfterTheDropRanPassesItOver();

private:
    bool killedAt(const QString &alias, const QString &rule)
    {
        return killtest::ChildKilled(MViewKillTask, u"tst_frmmview_kill"_qs, alias + u'\t' + rule, 120000, rule);
    }
    // The next open of the view: what the user is told, `answer` to the
    // question, and the server then.
    void openAfterKill(const QString &alias, int answer, QStringList &told, QStringList &state)
    {
        TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
        actiontest::Answers answers;
        answers.questionButton = answer;
        dba->OpenEditor(61, u"HR"_qs, MViewKillName, 0, false, 0);
        told = answers.texts();
        state = mviewStateOf(dba);
        closeAllWindows(main.get());
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QStringList before;
    QStringList after;
    int runs = 0;
};

void TestFrmMViewKill::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    RegisterObjectEditors();
    tabletest::quietDdlOptions();
    main = QuietMain();
    main->resize(900, 640);
    main->show();
    // The two states a kill may leave: the view as it was, and as a run
    // without a kill makes it.
    createMViewDatabase(sim, "MVKILLREF", true);
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, u"MVKILLREF"_qs);
    before = mviewStateOf(dba);
    changeMView(main.get(), u"MVKILLREF"_qs);
    after = mviewStateOf(dba);
    QVERIFY(after != before);
    QVERIFY2(after[0].startsWith(MViewKillQuery + u"|COMPLETE"_qs), qPrintable(after[0]));
    // Everything but the query and the rows is as it was.
    for (int i : {1, 2, 3, 4, 5, 7})
        QCOMPARE(after[i], before[i]);
    QCOMPARE(before[3], u"Mv '1' 名|Grp 1; OTHER_MV|Grp 1"_qs);
    QCOMPARE(after[6], u"2"_qs);
    closeAllWindows(main.get());
}

void TestFrmMViewKill::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmMViewKill::everyStatementAnsweredYesAndNo_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("finished") << int(IDYES);
    QTest::newRow("put back") << int(IDNO);
}

void TestFrmMViewKill::everyStatementAnsweredYesAndNo()
{
    QFETCH(int, answer);
    // Before every statement that changes something, in turn, until a run
    // is no longer killed: it then ran to its end.
    int asked = 0;
    for (int instant = 0;; ++instant) {
        QVERIFY2(instant < 40, "the run never ended");
        const QString alias = u"MVKILL"_qs + QString::number(++runs);
        const bool killed = killedAt(alias, killtest::KillBeforeStatement(instant, u"ddl,plsql"_qs));
        QStringList told, state;
        openAfterKill(alias, answer, told, state);
        const QString at = u"instant %1: %2\n"_qs.arg(instant).arg(told.join(u" / "_qs)) + state.join(u'\n');
        if (!killed) {
            QVERIFY2(told.isEmpty(), qPrintable(at));
            QVERIFY2(state == after, qPrintable(at));
            // The kills fell before the drop, between it and the create, and
            // among what the view takes along.
            QVERIFY2(asked >= 4, qPrintable(QString::number(asked)));
            break;
        }
        if (told.isEmpty()) {
            // Killed before the journal was written: nothing had changed.
            QVERIFY2(state == before, qPrintable(at));
            continue;
        }
        ++asked;
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[0].contains(u"の変更が途中で止まっています"_qs), qPrintable(at));
        QVERIFY2(told[1] == (answer == IDYES ? u"変更を最後まで実行しました。"_qs : u"変更前の定義に戻しました。"_qs),
                 qPrintable(at));
        QVERIFY2(state == (answer == IDYES ? after : before), qPrintable(at));
    }
}

void TestFrmMViewKill::finishAfterTheDropRanPassesItOver()
{
    // Killed before the create: the drop ran. A kill a moment after the
    // drop's work leaves the drop's turn the last recorded.
    const QString alias = u"MVKILL"_qs + QString::number(++runs);
    QVERIFY(killedAt(alias, u"call=execute match=\"CREATE MATERIALIZED VIEW\" kill=0"_qs));
    std::optional<TvnRecoveryJob> job = ReadRecoveryJournal(alias, 61, u"HR"_qs, MViewKillName);
    QVERIFY(job);
    QVERIFY(job->DropAt >= 0);
    QCOMPARE(job->Next, job->DropAt + 1);
    job->Next = job->DropAt;
    QVERIFY(WriteRecoveryJournal(*job));
    QStringList told, state;
    openAfterKill(alias, IDYES, told, state);
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[0].contains(u"サーバーにはこのオブジェクトがありません。"_qs), qPrintable(told[0]));
    QCOMPARE(told[1], u"変更を最後まで実行しました。"_qs);
    QCOMPARE(state, after);
}

QTEST_MAIN(TestFrmMViewKill)
#include "tst_frmmview_kill.moc"
