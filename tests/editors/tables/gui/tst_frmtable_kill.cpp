// The program killed (SIGKILL, as kill -9) at every instant of a table's
// re-creation, each time in a process of its own over a database file: the
// next open of the table, in this process, finds either the table as it was
// or the new one with everything the old one had, reports a copy a run left
// and drops it only when the user says so. A kill in the middle of the row
// copy loses no row either.
#include "../../../main/gui/actionfixture.h"
#include "../../killchild.h"
#include "tablegui.h"

#include "editors/tables/ftable.h"
#include "editors/tables/vntablerecreate.h"

#include <QDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// The child's task: "alias<TAB>fault rule<TAB>rows".
const char *const ChildTask = "VN_TEST_RECREATE_KILL_CHILD";

// The table of the test: rows with a LOB, keys of several states, an
// index, a disabled trigger, another table's deferrable key, comments and
// grants.
QStringList fixture(int rows)
{
    return {
        "CREATE TABLE KT (ID NUMBER(8) CONSTRAINT KT_PK PRIMARY KEY, CODE VARCHAR2(12) CONSTRAINT KT_UK UNIQUE, "
        "AMOUNT NUMBER(9,2) NOT NULL, NOTE VARCHAR2(20), BODY CLOB)",
        "COMMENT ON TABLE KT IS '殺す'",
        "COMMENT ON COLUMN KT.CODE IS 'コード'",
        "CREATE INDEX KT_NOTE_IX ON KT (NOTE)",
        "CREATE TRIGGER KT_BI BEFORE INSERT ON KT FOR EACH ROW BEGIN :NEW.NOTE := 'trigger'; END;",
        "ALTER TRIGGER KT_BI DISABLE",
        "CREATE TABLE KT_CHILD (ID NUMBER, KT_ID NUMBER CONSTRAINT KT_CHILD_FK REFERENCES KT (ID) DEFERRABLE "
        "INITIALLY DEFERRED)",
        "GRANT SELECT ON KT TO U1 WITH GRANT OPTION",
        "GRANT UPDATE (NOTE) ON KT TO U1",
        QString::fromLatin1("INSERT INTO KT SELECT LEVEL, 'C' || LEVEL, LEVEL * 10 + 0.5, 'n' || MOD(LEVEL, 7), "
                            "RPAD('本文', 300, 'x') FROM DUAL CONNECT BY LEVEL <= %1")
            .arg(rows),
        "INSERT INTO KT_CHILD VALUES (1, 3)",
        "COMMIT",
        "ALTER TABLE KT ADD CONSTRAINT KT_NOTE_CK CHECK (NOTE <> 'n1') ENABLE NOVALIDATE",
    };
}

// What the server holds of the fixture, system names and copies aside.
QStringList stateOf(TfrmObject *dba)
{
    static const QStringList queries = {
        u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || NULLABLE FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' "
        "AND TABLE_NAME = 'KT' ORDER BY COLUMN_ID"_qs,
        u"SELECT COUNT(*), SUM(ID), SUM(AMOUNT), MAX(CODE), SUM(DBMS_LOB.GETLENGTH(BODY)) FROM SCOTT.KT"_qs,
        u"SELECT TABLE_NAME, DECODE(GENERATED, 'GENERATED NAME', 'SYS', CONSTRAINT_NAME), CONSTRAINT_TYPE, "
        "SEARCH_CONDITION, STATUS, DEFERRABLE, DEFERRED, VALIDATED, INDEX_NAME FROM DBA_CONSTRAINTS WHERE OWNER = "
        "'SCOTT' AND TABLE_NAME IN ('KT', 'KT_CHILD') ORDER BY 1, 2, 3, 4"_qs,
        u"SELECT INDEX_NAME, UNIQUENESS FROM DBA_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'KT' ORDER "
        "BY 1"_qs,
        u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'KT'"_qs,
        u"SELECT COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT'"_qs,
        u"SELECT COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT' AND "
        "COMMENTS IS NOT NULL"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT'"_qs,
        u"SELECT GRANTEE, PRIVILEGE, COLUMN_NAME FROM DBA_COL_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT'"_qs,
        u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND DROPPED = 'NO' ORDER BY 1"_qs,
    };
    // The table may be missing (a swap the user did not let finish yet).
    return tabletest::StateOf(dba, queries);
}

void createDatabase(ControlFn sim, const std::string &alias, int rows, bool inMemory)
{
    Control(sim, "instance.create alias=" + alias + " profile=11.1.0.7" + (inMemory ? " file=:memory:" : ""));
    for (const char *s : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER U1 IDENTIFIED BY p"})
        Exec(sim, alias, "SYS", s);
    for (const QString &s : fixture(rows))
        Exec(sim, alias, "SCOTT", s.toStdString());
}

// Moves AMOUNT above CODE and compiles; the run either ends or is killed.
void recreate(TfrmMain *main, const QString &alias)
{
    TfrmObject *w = TfrmObject::Create(main, 0, u"tiger"_qs, u"scott"_qs, alias);
    auto *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, u"KT"_qs, 0, false, 0));
    if (!e)
        return;
    e->grdColumn->SetCurrentCell(0, 3);
    e->actColUp->trigger();
    RecordedMessages quiet;
    tabletest::compileAndClose(e);
}

// The child process: the database file, the fault that kills, the run.
[[noreturn]] void runChild(const QString &task)
{
    tabletest::RunKillChild(
        task,
        [](ControlFn sim, const std::string &alias, const QStringList &parts) {
            createDatabase(sim, alias, parts.value(2).toInt(), false);
        },
        recreate);
}

} // namespace

class TestFrmTableKill : public QObject
{
    Q_OBJECT
public:
    TestFrmTableKill() { killtest::RunChildIfAsked(ChildTask, runChild); }

private slots:
    void initTestCase();
    void cleanup();
    void everyInstantOfTheRecreationSurvivesAKill();
    void aKillDuringTheRowCopyLosesNoRow();
    void otherTablesKeysEndOnTheTableWhateverTheAnswer_data();
    void otherTablesKeysEndOnTheTableWhateverTheAnswer();

private:
    // Runs the child; true when the fault killed it, false when it ran to
    // its end.
    bool killedAt(const QString &alias, const QString &rule, int rows = 12);
    // The next open of the table after a kill: what the user is told, and
    // the server then; `answer` to every question.
    void openAfterKill(const QString &alias, int answer, QStringList &told, QStringList &state);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QStringList before;
    QStringList after;
    int runs = 0;
};

void TestFrmTableKill::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    tabletest::registerTableEditors();
    tabletest::quietDdlOptions();
    main = QuietMain();
    main->resize(900, 640);
    main->show();
    // The two states a kill may leave after the next open: the table as it
    // was, and as a run without a kill makes it.
    createDatabase(sim, "KILLREF", 12, true);
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, u"KILLREF"_qs);
    before = stateOf(dba);
    recreate(main.get(), u"KILLREF"_qs);
    after = stateOf(dba);
    QVERIFY(after != before);
    QCOMPARE(after[1], before[1]);
    QCOMPARE(after[0], u"ID NUMBER N; AMOUNT NUMBER N; CODE VARCHAR2 Y; NOTE VARCHAR2 Y; BODY CLOB Y"_qs);
    closeAllWindows(main.get());
}

void TestFrmTableKill::cleanup()
{
    closeAllWindows(main.get());
}

bool TestFrmTableKill::killedAt(const QString &alias, const QString &rule, int rows)
{
    return killtest::ChildKilled(ChildTask, u"tst_frmtable_kill"_qs,
                                 alias + u'\t' + rule + u'\t' + QString::number(rows), 120000, rule);
}

void TestFrmTableKill::openAfterKill(const QString &alias, int answer, QStringList &told, QStringList &state)
{
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, alias);
    actiontest::Answers answers;
    answers.questionButton = answer;
    w->OpenEditor(45, u"SCOTT"_qs, u"KT"_qs, 0, false, 0);
    told = answers.texts();
    state = stateOf(dba);
    closeAllWindows(main.get());
}

void TestFrmTableKill::everyInstantOfTheRecreationSurvivesAKill()
{
    // Before every statement that changes something, in turn, until a run
    // is no longer killed: it then ran to its end.
    int instant = 0;
    int swaps = 0, copies = 0;
    for (;; ++instant) {
        QVERIFY2(instant < 200, "the run never ended");
        const QString alias = u"KILL"_qs + QString::number(++runs);
        const bool killed =
            killedAt(alias, killtest::KillBeforeStatement(instant, u"ddl,dml"_qs));
        // The disabled trigger never fires meanwhile: it is not there, or
        // it is there disabled.
        if (killed) {
            TfrmObject *look = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
            const QStringList status = rowsOf(look, u"SELECT TABLE_NAME || ' ' || STATUS FROM DBA_TRIGGERS WHERE "
                                                    "OWNER = 'SCOTT' AND TRIGGER_NAME = 'KT_BI'"_qs);
            QVERIFY2(!status.join(u' ').contains(u"ENABLED"_qs), qPrintable(u"instant %1: "_qs.arg(instant) + status.join(u' ')));
            closeAllWindows(main.get());
        }
        // Every other time the user says no: a copy stays, a swap waits.
        const int answer = instant % 2 ? IDNO : IDYES;
        QStringList told, state;
        openAfterKill(alias, answer, told, state);
        const QString at = u"instant %1: %2"_qs.arg(instant).arg(told.join(u" / "_qs));
        if (!killed) {
            // The run ended: the table is made again, nothing is left.
            QVERIFY2(told.isEmpty(), qPrintable(at));
            QCOMPARE(state, after);
            break;
        }
        const bool swapCut = !told.isEmpty() && told[0].contains(u"作り直しが途中で止まっています"_qs);
        const bool copyLeft = !told.isEmpty() && told[0].contains(u"作り直しが途中で止まった時に残った"_qs);
        if (swapCut) {
            // The swap had begun: finished when the user agrees, asked
            // again until then.
            ++swaps;
            if (answer == IDNO) {
                QStringList again;
                openAfterKill(alias, IDYES, again, state);
                QVERIFY2(!again.isEmpty() && again[0] == told[0], qPrintable(again.join(u" / "_qs)));
            }
            QVERIFY2(state == after, qPrintable(at + u"\n"_qs + state.join(u'\n')));
            continue;
        }
        if (state == after) {
            // Killed after the last step that shows: only the record was
            // left, and it went without a word.
            QVERIFY2(told.isEmpty(), qPrintable(at));
            continue;
        }
        // Before the swap: the table is as it was; a copy left behind is
        // reported, and stays while the user keeps it.
        QVERIFY2(state.mid(0, 9) == before.mid(0, 9), qPrintable(at + u"\n"_qs + state.join(u'\n')));
        if (copyLeft) {
            ++copies;
            QCOMPARE(told.size(), 1);
            if (answer == IDNO) {
                QVERIFY2(state[9] != before[9], qPrintable(at));
                QStringList again;
                openAfterKill(alias, IDYES, again, state);
                QCOMPARE(again, told);
            }
        } else {
            QVERIFY2(told.isEmpty(), qPrintable(at));
        }
        QCOMPARE(state, before);
    }
    // The kills fell before, in and after the swap.
    QVERIFY2(instant > 20, qPrintable(QString::number(instant)));
    QVERIFY2(swaps > 3, qPrintable(QString::number(swaps)));
    QVERIFY2(copies > 3, qPrintable(QString::number(copies)));
}

void TestFrmTableKill::aKillDuringTheRowCopyLosesNoRow()
{
    // Enough rows that the copy takes a while; killed while it runs.
    const QString alias = u"KILL"_qs + QString::number(++runs);
    QVERIFY(killedAt(alias, u"call=execute match=\"INSERT INTO SCOTT.KT$\" kill=40"_qs, 60000));
    QStringList told, state;
    openAfterKill(alias, IDYES, told, state);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(u"作りかけのコピー"_qs), qPrintable(told[0]));
    QVERIFY2(state[1].startsWith(u"60000|1800030000|"_qs), qPrintable(state[1]));
    QCOMPARE(state[0], before[0]);
}

void TestFrmTableKill::otherTablesKeysEndOnTheTableWhateverTheAnswer_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<int>("answer");
    // Before the copy is marked complete the other table has its key on
    // both tables; before the old table is dropped, only on the copy.
    const QList<QPair<QByteArray, QString>> points{
        {"keys on both", u"call=execute match=\"VARNOLT RECREATE ready\" kill=0"_qs},
        {"key on the copy only", u"call=execute match=\"DROP TABLE SCOTT.KT\" kill=0"_qs},
    };
    for (const auto &[name, rule] : points)
        for (bool journal : {true, false})
            for (int answer : {IDYES, IDNO})
                QTest::newRow(name + (journal ? ", journal" : ", no journal") + (answer == IDYES ? ", yes" : ", no"))
                    << rule << journal << answer;
}

void TestFrmTableKill::otherTablesKeysEndOnTheTableWhateverTheAnswer()
{
    QFETCH(QString, rule);
    QFETCH(bool, journal);
    QFETCH(int, answer);
    const QString alias = u"KILL"_qs + QString::number(++runs);
    QVERIFY(killedAt(alias, rule));
    if (!journal)
        QVERIFY(QDir(Folders().DataDir + u"recreate"_qs).removeRecursively());
    QStringList told, state;
    openAfterKill(alias, answer, told, state);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(u"表 SCOTT.KT はそのままです。他の表の外部キーは表 SCOTT.KT を参照しています。"_qs),
             qPrintable(told[0]));
    // The table with its dependents as it was, the other table's key on it.
    QCOMPARE(state.mid(0, 9), before.mid(0, 9));
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
    QCOMPARE(rowsOf(dba, u"SELECT A.CONSTRAINT_NAME, B.TABLE_NAME FROM DBA_CONSTRAINTS A, DBA_CONSTRAINTS B WHERE "
                         "A.OWNER = 'SCOTT' AND A.TABLE_NAME = 'KT_CHILD' AND A.CONSTRAINT_TYPE = 'R' AND "
                         "B.OWNER = A.R_OWNER AND B.CONSTRAINT_NAME = A.R_CONSTRAINT_NAME"_qs),
             QStringList{u"KT_CHILD_FK|KT"_qs});
    const QStringList copies = rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND "
                                           "TABLE_NAME LIKE 'KT$%'"_qs);
    QCOMPARE(copies.size(), answer == IDYES ? 0 : 1);
    if (answer == IDNO) {
        // Emptying the copy kept leaves the other table's rows alone.
        dba->ExecSQL(u"DELETE FROM SCOTT.\""_qs + copies[0] + u'"');
        dba->ExecSQL(u"COMMIT"_qs);
    }
    QCOMPARE(rowsOf(dba, u"SELECT ID, KT_ID FROM SCOTT.KT_CHILD"_qs), QStringList{u"1|3"_qs});
    closeAllWindows(main.get());
}

QTEST_MAIN(TestFrmTableKill)
#include "tst_frmtable_kill.moc"
