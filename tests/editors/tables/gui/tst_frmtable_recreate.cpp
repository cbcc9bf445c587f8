// Changes the table editor can only make by making the table again, against
// the simulator: the new table is built beside the old one with the rows,
// the keys with their states, a check the rows break, an index, a disabled
// trigger, another table's deferrable foreign key, comments and grants, and
// only then takes its place; a second session reads every one of them back.
// A failure at any step before that leaves the table as it was and says so,
// one in the swap is finished at the next open; a definition the server
// would refuse is refused first; a foreign key the owner cannot see stops
// the re-creation; a deleted partition is dropped by ALTER.
#include "../../../main/gui/actionfixture.h"
#include "../../../controls/gui/modalscript.h"
#include "tablegui.h"

#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vntablerecreate.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/vnrecovery.h"
#include "sqltext/vnmemo.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableRecreateAlias = "TB11103";

// What the server holds of the fixture, each line a fact; a system-named
// constraint by its table, type and condition, as its name is the server's.
const QStringList &stateQueries()
{
    static const QStringList q = {
        u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || NULLABLE FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' "
        "AND TABLE_NAME = 'RC' ORDER BY COLUMN_ID"_qs,
        u"SELECT ID, CODE, AMOUNT, NOTE, DBMS_LOB.SUBSTR(BODY, 30, 1) FROM SCOTT.RC ORDER BY ID"_qs,
        u"SELECT TABLE_NAME, DECODE(GENERATED, 'GENERATED NAME', 'SYS', CONSTRAINT_NAME), CONSTRAINT_TYPE, "
        "SEARCH_CONDITION, STATUS, DEFERRABLE, DEFERRED, VALIDATED, RELY, INDEX_NAME FROM DBA_CONSTRAINTS WHERE "
        "OWNER = 'SCOTT' AND TABLE_NAME IN ('RC', 'RC_CHILD') ORDER BY 1, 2, 3, 4"_qs,
        u"SELECT INDEX_NAME, UNIQUENESS, STATUS, LOGGING FROM DBA_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND "
        "TABLE_NAME = 'RC' ORDER BY 1"_qs,
        u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs,
        u"SELECT COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs,
        u"SELECT COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' AND "
        "COMMENTS IS NOT NULL ORDER BY 1"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
        "ORDER BY 1, 2"_qs,
        u"SELECT GRANTEE, PRIVILEGE, COLUMN_NAME FROM DBA_COL_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
        "ORDER BY 1, 2, 3"_qs,
        u"SELECT OWNER, TABLE_NAME FROM DBA_TABLES WHERE OWNER IN ('SCOTT', 'U3') AND DROPPED = 'NO' ORDER BY 1, "
        "2"_qs,
    };
    return q;
}

// Another session that, before every statement the execution window runs,
// tries to change the table and commit: an UPDATE, or a DELETE and an
// INSERT that keep the count. What it commits goes into a mirror table in
// the same transaction, so that the table must end as the mirror.
struct RecreateRivalWriter : QObject
{
    TfrmObject *session = nullptr;
    int attempts = 0;
    int committed = 0;
    bool busy = false;
    bool eventFilter(QObject *o, QEvent *ev) override
    {
        if (ev->type() == QEvent::Show)
            if (auto *x = qobject_cast<TfrmDDLExec *>(o))
                if (!x->property("rival").toBool()) {
                    x->setProperty("rival", true);
                    connect(x->txtLog, &QsciScintilla::textChanged, this, [this] { write(); });
                }
        return false;
    }
    void write()
    {
        if (busy)
            return;
        busy = true;
        const int n = ++attempts;
        try {
            session->ExecSQL(u"LOCK TABLE SCOTT.RC IN ROW EXCLUSIVE MODE NOWAIT"_qs);
            QStringList statements;
            if (n % 2)
                statements << u"UPDATE %1 SET NOTE = 'rival %2' WHERE ID = 2"_qs;
            else
                statements << u"DELETE FROM %1 WHERE ID = (SELECT MAX(ID) FROM %1)"_qs
                           << u"INSERT INTO %1 (ID, CODE, AMOUNT, NOTE) VALUES (100 + %2, 'R%2', %2, 'rival')"_qs;
            for (const QString &t : {u"SCOTT.RC"_qs, u"SCOTT.RC_MIRROR"_qs})
                for (const QString &st : statements)
                    session->ExecSQL(st.arg(t).arg(n));
            session->ExecSQL(u"COMMIT"_qs);
            ++committed;
        } catch (const std::exception &) {
            session->ExecSQL(u"ROLLBACK"_qs);
        }
        busy = false;
    }
};

} // namespace

class TestFrmTableRecreate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void movedColumnRecreatesEverything();
    void otherSessionsCommittedWorkIsNeverLost();
    void tableAnotherSessionIsChangingIsNotRecreated();
    void typeChangesWithAMoveKeepEveryValueOrAsk();
    void anotherSchemasTriggerNeedsTheRightFirst();
    void grantsOfAnotherGrantorAreNamedFirst();
    void lobStorageComesBackWithTheTable();
    void failureBeforeTheSwapLeavesTheTable_data();
    void failureBeforeTheSwapLeavesTheTable();
    void failureMessageOutlivesTheClosedLog();
    void refusedDropOfTheOldTableLeavesItWhole();
    void interruptedSwapIsFinishedAtTheNextOpen();
    void leftCopyIsReportedAndDroppedOnlyWhenAsked();
    void aJournalIsOfferedByOneAskAtATime();
    void definitionTheServerWouldRefuseIsRefusedFirst_data();
    void definitionTheServerWouldRefuseIsRefusedFirst();
    void rowsTheNewTypeCannotTakeLeaveTheTableWhole();
    void hiddenForeignKeyOfAnotherSchemaStopsTheRecreation();
    void keyOfAnotherSchemaTheOwnerMayAlterComesBack();
    void sourcePageSaysWhereTheRowsAre();
    void withoutBackupTheUserIsAsked();
    void temporaryTableIsRecreatedWithoutQuestion();
    void structureIsKeptWithStorageSourceOff();
    void deletedPartitionIsDroppedByAlter();
    void keyCompressionComesBackWithTheTable();
    void indexOrganizedTableWithASystemNamedKeyComesBack();
    void optimizerStatisticsComeBackLocked();
    void anotherSchemasStatisticsAreLeftWithoutTheRightToSetThem();
    void materializedViewLogComesBackEmpty();
    void logsWaitingChangesAreAskedForFirst_data();
    void logsWaitingChangesAreAskedForFirst();
    void logMadeAgainAtTheNextOpenNamesItsViews();
    void plainDefaultsAreQuotedWhenAsked();

private:
    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableRecreateAlias));
    }
    TfrmTable *open(TfrmObject *w, const QString &name)
    {
        return qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, name, 0, false, 0));
    }
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableRecreateAlias, user, text); }
    QStringList state()
    {
        QStringList out;
        for (const QString &q : stateQueries())
            out << rowsOf(dba, q).join(u"; "_qs);
        return out;
    }
    // The copies a re-creation makes: the new table and the source page's
    // backup.
    QStringList leftTables()
    {
        return rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND (TABLE_NAME LIKE 'RC$%' OR "
                           "TABLE_NAME LIKE 'RC\\_0%' ESCAPE '\\' OR TABLE_NAME LIKE 'RC\\_1%' ESCAPE '\\') ORDER BY 1"_qs);
    }
    // The statements that changed something since the last mark.
    QStringList changes()
    {
        QStringList out;
        for (const QString &s : Statements(sim, FrmtableRecreateAlias))
            if (!s.trimmed().startsWith(u"SELECT"_qs, Qt::CaseInsensitive))
                out << s;
        return out;
    }
    // Moves AMOUNT above CODE in the editor's grid.
    void moveAmountUp(TfrmTable *e)
    {
        e->grdColumn->SetCurrentCell(0, 3);
        QVERIFY(e->actColUp->isEnabled());
        e->actColUp->trigger();
        QCOMPARE(e->grdColumn->Cells(0, 2), u"AMOUNT"_qs);
    }
    // Runs the compile; a run stopped at an error is closed when `stop`
    // and run to its end otherwise.
    QStringList compile(TfrmTable *e, bool stop = true) { return tabletest::compileAndClose(e, stop); }
    // The state after the column move, as a clean re-creation leaves it.
    QStringList movedState(const QStringList &before)
    {
        QStringList after = before;
        after[0] = u"ID NUMBER N; AMOUNT NUMBER N; CODE VARCHAR2 N; NOTE VARCHAR2 Y; BODY CLOB Y"_qs;
        return after;
    }
    // What a run that made RC's log again says of its view RC_MV.
    const QString remadeNote = u"マテリアライズド・ビュー・ログを作り直したため、次のマテリアライズド・ビューは、次に完全"
                               "リフレッシュするまで高速リフレッシュできません（ORA-12034）。\r\nSCOTT.RC_MV"_qs;
    // RC_MV's fast refresh meets a log younger than its last refresh.
    void refusesFastRefresh()
    {
        try {
            dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.RC_MV', 'F'); END;"_qs);
            QFAIL("a fast refresh from the log made again ran");
        } catch (const std::exception &x) {
            QVERIFY2(QString::fromUtf8(x.what()).contains(u"ORA-12034"_qs), x.what());
        }
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmTableRecreate::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableRecreateAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableRecreateAlias);
    for (const char *s : {"CREATE USER U1 IDENTIFIED BY p", "CREATE USER U2 IDENTIFIED BY p", "CREATE ROLE R1",
                          "CREATE USER U3 IDENTIFIED BY p", "GRANT CONNECT, RESOURCE TO U3",
                          "GRANT CREATE MATERIALIZED VIEW TO SCOTT"})
        sql("SYS", s);
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableRecreate::init()
{
    tabletest::quietDdlOptions();
    Control(sim, "fault.clear");
    dba = logon(u"systemx"_qs, u"manager"_qs);
    // Keys of each state: a relied-on unique key, a check the rows break
    // (enabled without validation), a named NOT NULL, a disabled check,
    // and another table's deferrable key.
    for (const char *s : {
             "CREATE TABLE RC (ID NUMBER(6) CONSTRAINT RC_PK PRIMARY KEY, CODE VARCHAR2(10) CONSTRAINT RC_CODE_NN "
             "NOT NULL CONSTRAINT RC_UK UNIQUE RELY, AMOUNT NUMBER(7,2) NOT NULL CONSTRAINT RC_CK CHECK (AMOUNT >= "
             "0), NOTE VARCHAR2(20) DEFAULT 'none', BODY CLOB)",
             "ALTER TABLE RC ADD CONSTRAINT RC_OFF_CK CHECK (AMOUNT < 5) DISABLE",
             "COMMENT ON TABLE RC IS '再作成'",
             "COMMENT ON COLUMN RC.CODE IS 'コード'",
             "CREATE INDEX RC_NOTE_IX ON RC (NOTE) NOLOGGING",
             "CREATE TRIGGER RC_BI BEFORE INSERT ON RC FOR EACH ROW BEGIN :NEW.NOTE := 'trigger'; END;",
             "ALTER TRIGGER RC_BI DISABLE",
             "CREATE TABLE RC_CHILD (ID NUMBER, RC_ID NUMBER CONSTRAINT RC_CHILD_FK REFERENCES RC (ID) DEFERRABLE "
             "INITIALLY DEFERRED)",
             "GRANT SELECT ON RC TO U1 WITH GRANT OPTION",
             "GRANT UPDATE ON RC TO U2",
             "GRANT SELECT ON RC TO R1",
             "GRANT UPDATE (AMOUNT, NOTE) ON RC TO U1",
         })
        sql("SCOTT", s);
    for (int i = 1; i <= 12; ++i)
        sql("SCOTT", "INSERT INTO RC VALUES (" + std::to_string(i) + ", 'C" + std::to_string(i) + "', " +
                         std::to_string(i * 10) + ".5, " + (i % 3 ? "'n" + std::to_string(i) + "'" : "NULL") +
                         ", " + (i % 4 ? "RPAD('本文', " + std::to_string(i * 100) + ", 'x')" : "NULL") + ")");
    sql("SCOTT", "INSERT INTO RC_CHILD VALUES (1, 3)");
    sql("SCOTT", "COMMIT");
    sql("SCOTT", "ALTER TABLE RC ADD CONSTRAINT RC_NOTE_CK CHECK (NOTE <> 'n1') ENABLE NOVALIDATE");
    Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
}

void TestFrmTableRecreate::cleanup()
{
    Control(sim, "fault.clear");
    dba->ExecSQL(u"ROLLBACK"_qs);
    for (const char *c : {"DROP MATERIALIZED VIEW RC_MV", "DROP MATERIALIZED VIEW LOG ON RC"})
        ExecQuietly(sim, FrmtableRecreateAlias, "SCOTT", c);
    for (const QString &t : rowsOf(dba, u"SELECT OWNER || '.' || TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'U3'"_qs))
        sql("SYS", ("DROP TABLE " + t + " CASCADE CONSTRAINTS PURGE").toStdString());
    for (const QString &t : leftTables() + rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' "
                                                        "AND TABLE_NAME IN ('RC_CHILD', 'RC')"_qs))
        dba->ExecSQL(u"DROP TABLE SCOTT.\""_qs + t + u"\" CASCADE CONSTRAINTS PURGE"_qs);
    closeAllWindows(main.get());
    QDir(Folders().DataDir + u"recreate"_qs).removeRecursively();
}

void TestFrmTableRecreate::movedColumnRecreatesEverything()
{
    const QStringList before = state();
    QVERIFY2(before[1].count(u';') == 11, qPrintable(before[1]));
    QVERIFY2(before[2].contains(u"RC_CHILD|RC_CHILD_FK|R||ENABLED|DEFERRABLE|DEFERRED|VALIDATED"_qs),
             qPrintable(before[2]));
    QVERIFY2(before[2].contains(u"RC_NOTE_CK|C|NOTE <> 'n1'|ENABLED|NOT DEFERRABLE|IMMEDIATE|NOT VALIDATED"_qs),
             qPrintable(before[2]));
    QVERIFY2(before[2].contains(u"RC_UK|U||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|RELY|RC_UK"_qs),
             qPrintable(before[2]));
    QCOMPARE(before[3], u"RC_NOTE_IX|NONUNIQUE|VALID|NO; RC_PK|UNIQUE|VALID|YES; RC_UK|UNIQUE|VALID|YES"_qs);
    QCOMPARE(before[8], u"U1|UPDATE|AMOUNT; U1|UPDATE|NOTE"_qs);
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    QStringList shown;
    whenModal([&](QDialog *d) {
        if (auto *memo = d->findChild<TvnMemo *>())
            shown = memo->text().split(u'\n');
        d->accept();
    });
    RecordedMessages messages;
    compile(e);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    // The preview showed the steps in their order: the new table whole
    // before the old one goes, without CASCADE.
    const QString text = shown.join(u'\n');
    const qsizetype create = text.indexOf(u"CREATE TABLE SCOTT.RC$"_qs),
                    insert = text.indexOf(u"INSERT INTO SCOTT.RC$"_qs),
                    index = text.indexOf(u"CREATE INDEX SCOTT.VN$"_qs),
                    grant = text.indexOf(u"GRANT SELECT ON SCOTT.RC$"_qs),
                    key = text.indexOf(u"ALTER TABLE SCOTT.RC_CHILD ADD CONSTRAINT VN$"_qs),
                    drop = text.indexOf(u"\nDROP TABLE SCOTT.RC\n"_qs),
                    rename = text.indexOf(u" RENAME TO RC\n"_qs), trigger = text.indexOf(u"RC_BI"_qs);
    QVERIFY2(create >= 0 && create < insert && insert < index && index < grant && grant < key && key < drop &&
                 drop < rename && rename < trigger,
             qPrintable(text));
    QVERIFY2(!text.contains(u"CASCADE"_qs), qPrintable(text));

    QCOMPARE(state(), movedState(before));
    QCOMPARE(leftTables(), QStringList());
    // The editor shows the new order and nothing to compile.
    QCOMPARE(e->grdColumn->Cells(0, 2), u"AMOUNT"_qs);
    QVERIFY(!e->Changed());
    // The keys hold again: the child's key (at commit, as it is deferred),
    // the unique key, the check the old rows break.
    dba->ExecSQL(u"DELETE FROM SCOTT.RC WHERE ID = 3"_qs);
    QVERIFY_THROWS_EXCEPTION(std::exception, dba->ExecSQL(u"COMMIT"_qs));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             dba->ExecSQL(u"INSERT INTO SCOTT.RC (ID, CODE, AMOUNT) VALUES (99, 'C1', 1)"_qs));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             dba->ExecSQL(u"INSERT INTO SCOTT.RC (ID, CODE, AMOUNT, NOTE) VALUES (99, 'Z', 1, 'n1')"_qs));
    QVERIFY(!QFile::exists(RecreateJournalPath(w->ServerName(), u"SCOTT"_qs, u"RC"_qs)));
}

void TestFrmTableRecreate::otherSessionsCommittedWorkIsNeverLost()
{
    sql("SCOTT", "CREATE TABLE RC_MIRROR AS SELECT ID, CODE, AMOUNT, NOTE FROM RC");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecreateRivalWriter rival;
    rival.session = logon(u"systemx"_qs, u"manager"_qs);
    qApp->installEventFilter(&rival);
    RecordedMessages messages;
    compile(e);
    qApp->removeEventFilter(&rival);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QVERIFY2(rival.attempts > 10, qPrintable(QString::number(rival.attempts)));
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
                         "ORDER BY COLUMN_ID"_qs)
                 .value(1),
             u"AMOUNT"_qs);
    // Whatever the other session committed is in the table made again.
    const QString rows = u"SELECT ID, CODE, AMOUNT, NOTE FROM SCOTT.%1 ORDER BY ID"_qs;
    QCOMPARE(rowsOf(dba, rows.arg(u"RC"_qs)), rowsOf(dba, rows.arg(u"RC_MIRROR"_qs)));
    sql("SCOTT", "DROP TABLE RC_MIRROR PURGE");
}

void TestFrmTableRecreate::tableAnotherSessionIsChangingIsNotRecreated()
{
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    TfrmObject *other = logon(u"systemx"_qs, u"manager"_qs);
    other->ExecSQL(u"UPDATE SCOTT.RC SET NOTE = 'pending' WHERE ID = 4"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
    RecordedMessages messages;
    compile(e);
    QStringList made = changes();
    // The other session's work goes on: it commits, and the table is as it
    // was but for it.
    other->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"表 SCOTT.RC をロックできないため、作り直せません（ORA-00054"_qs),
             qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].endsWith(u"表は変更していません。"_qs), qPrintable(messages.texts[0]));
    made.removeAll(u"ROLLBACK"_qs);
    QCOMPARE(made, QStringList{u"LOCK TABLE SCOTT.RC IN EXCLUSIVE MODE NOWAIT"_qs});
    QVERIFY(e->Changed());
    QStringList after = state();
    QVERIFY2(after[1].contains(u"4|C4|40.5|pending"_qs), qPrintable(after[1]));
    after[1] = before[1];
    QCOMPARE(after, before);
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::typeChangesWithAMoveKeepEveryValueOrAsk()
{
    sql("SCOTT", "CREATE TABLE RC_DT (ID NUMBER, AT DATE, TS TIMESTAMP(3) WITH TIME ZONE, N NUMBER(9,2))");
    sql("SCOTT", "INSERT INTO RC_DT VALUES (1, TO_DATE('2024-03-02 13:45:10', 'YYYY-MM-DD HH24:MI:SS'), "
                 "TIMESTAMP '2024-03-02 13:45:10.123 +09:00', 1.25)");
    sql("SCOTT", "INSERT INTO RC_DT VALUES (2, TO_DATE('1899-12-31', 'YYYY-MM-DD'), NULL, 7)");
    sql("SCOTT", "COMMIT");
    const QString rows = u"SELECT * FROM SCOTT.RC_DT ORDER BY ID"_qs;
    TfrmObject *w = logon();
    // N moved above TS, its scale one digit less: 1.25 would become 1.3.
    auto edit = [&] {
        TfrmTable *e = open(w, u"RC_DT"_qs);
        e->grdColumn->SetCurrentCell(0, 4);
        e->actColUp->trigger();
        tabletest::typeCell(e, TfrmTable::colSize, 3, u"9,1"_qs);
        return e;
    };
    const QStringList before = rowsOf(dba, rows);
    {
        TfrmTable *e = edit();
        RecordedMessages no;
        no.button = IDNO;
        compile(e);
        QCOMPARE(no.texts, QStringList{u"列 N を NUMBER(9,1) に変えると、1 行の値が変わります（1.25 → 1.3）。\r\n処理を続行しますか？"_qs});
        QCOMPARE(rowsOf(dba, rows), before);
        QCOMPARE(leftTables(), QStringList());
        e->SetChanged(false);
        e->actExit->trigger();
    }
    {
        TfrmTable *e = edit();
        RecordedMessages yes;
        yes.button = IDYES;
        compile(e);
        QCOMPARE(yes.texts.size(), 1);
        QCOMPARE(rowsOf(dba, u"SELECT ID, N FROM SCOTT.RC_DT ORDER BY ID"_qs), (QStringList{u"1|1.3"_qs, u"2|7"_qs}));
        e->actExit->trigger();
    }
    // The date and the zoned timestamp made text: every field stays, the
    // century, the time, the fraction and the zone; nothing is asked.
    TfrmTable *e = open(w, u"RC_DT"_qs);
    e->grdColumn->SetCurrentCell(0, 4);
    e->actColUp->trigger();
    // Now 1 ID, 2 AT, 3 TS, 4 N.
    for (int row : {2, 3}) {
        tabletest::typeCell(e, TfrmTable::colType, row, u"VARCHAR2"_qs);
        tabletest::typeCell(e, TfrmTable::colSize, row, u"40"_qs);
    }
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT ID, AT, TS FROM SCOTT.RC_DT ORDER BY ID"_qs),
             (QStringList{u"1|2024-03-02 13:45:10|2024-03-02 13:45:10.123 +09:00"_qs, u"2|1899-12-31 00:00:00|"_qs}));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE RC_DT PURGE");
}

void TestFrmTableRecreate::anotherSchemasTriggerNeedsTheRightFirst()
{
    sql("SYS", "GRANT CREATE ANY TRIGGER TO U3");
    sql("U3", "CREATE TRIGGER U3_RC_BU BEFORE UPDATE ON SCOTT.RC FOR EACH ROW BEGIN :NEW.NOTE := 'u3'; END;");
    const QStringList before = state();
    const QString triggers = u"SELECT OWNER, TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_OWNER = 'SCOTT' AND "
                             "TABLE_NAME = 'RC' ORDER BY 1, 2"_qs;
    const QStringList beforeTriggers = rowsOf(dba, triggers);
    QCOMPARE(beforeTriggers, (QStringList{u"SCOTT|RC_BI|DISABLED"_qs, u"U3|U3_RC_BU|ENABLED"_qs}));
    TfrmObject *w = logon();
    {
        TfrmTable *e = open(w, u"RC"_qs);
        QVERIFY(e);
        moveAmountUp(e);
        Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
        RecordedMessages messages;
        compile(e);
        QCOMPARE(messages.texts, QStringList{u"トリガー U3.U3_RC_BU は他のスキーマのものです。作り直すには CREATE ANY TRIGGER "
                                             "権限が必要なため、表を作り直せません。表は変更していません。"_qs});
        QCOMPARE(changes(), QStringList());
        QCOMPARE(state(), before);
        QCOMPARE(rowsOf(dba, triggers), beforeTriggers);
        e->SetChanged(false);
        e->actExit->trigger();
    }
    // With the right, U3's trigger comes back in U3's schema.
    sql("SYS", "GRANT CREATE ANY TRIGGER TO SCOTT");
    TfrmObject *w2 = logon();
    TfrmTable *e = open(w2, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(dba, triggers), beforeTriggers);
    QCOMPARE(state(), movedState(before));
    sql("SYS", "REVOKE CREATE ANY TRIGGER FROM SCOTT");
    sql("SYS", "REVOKE CREATE ANY TRIGGER FROM U3");
}

void TestFrmTableRecreate::grantsOfAnotherGrantorAreNamedFirst()
{
    sql("SCOTT", "GRANT SELECT ON RC TO U3 WITH GRANT OPTION");
    sql("U3", "GRANT SELECT ON SCOTT.RC TO U2");
    const QString grants = u"SELECT GRANTEE, PRIVILEGE, GRANTOR FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND "
                           "TABLE_NAME = 'RC' AND GRANTEE IN ('U2', 'U3') ORDER BY 1, 2"_qs;
    const QStringList beforeGrants = rowsOf(dba, grants);
    QCOMPARE(beforeGrants, (QStringList{u"U2|SELECT|U3"_qs, u"U2|UPDATE|SCOTT"_qs, u"U3|SELECT|SCOTT"_qs}));
    const QString question = u"次の権限は、元の付与者として付与し直すことができません。作り直すと付与者が「→」の後のユーザーに"
                             "変わり、元の付与者が取り消しても取り消されなくなります。\r\nU2 の SELECT（付与者 U3） → SCOTT"
                             "\r\n処理を続行しますか？"_qs;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    {
        Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
        RecordedMessages no;
        no.button = IDNO;
        compile(e);
        QCOMPARE(no.texts, QStringList{question});
        QCOMPARE(changes(), QStringList());
        QCOMPARE(rowsOf(dba, grants), beforeGrants);
    }
    RecordedMessages yes;
    yes.button = IDYES;
    compile(e);
    QCOMPARE(yes.texts, (QStringList{question, u"表 SCOTT.RC を作り直しました。次の権限は付与し直したため、付与者が「→」の"
                                                 "後のユーザーに変わっています。\r\nU2 の SELECT（付与者 U3） → SCOTT"_qs}));
    QCOMPARE(rowsOf(dba, grants), (QStringList{u"U2|SELECT|SCOTT"_qs, u"U2|UPDATE|SCOTT"_qs, u"U3|SELECT|SCOTT"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
                         "ORDER BY COLUMN_ID"_qs)
                 .value(1),
             u"AMOUNT"_qs);
}

void TestFrmTableRecreate::lobStorageComesBackWithTheTable()
{
    sql("SCOTT", "CREATE TABLE RC_LOB (ID NUMBER, NOTE VARCHAR2(10), DOC CLOB) LOB (DOC) STORE AS (TABLESPACE "
                 "USERS CHUNK 16384 DISABLE STORAGE IN ROW CACHE)");
    sql("SCOTT", "INSERT INTO RC_LOB VALUES (1, 'a', RPAD(TO_CLOB('x'), 5000, 'y'))");
    sql("SCOTT", "COMMIT");
    const QString lobs = u"SELECT COLUMN_NAME, TABLESPACE_NAME, CHUNK, IN_ROW, CACHE FROM DBA_LOBS WHERE OWNER = "
                         "'SCOTT' AND TABLE_NAME = 'RC_LOB'"_qs;
    const QStringList before = rowsOf(dba, lobs);
    QCOMPARE(before, QStringList{u"DOC|USERS|16384|NO|YES"_qs});
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC_LOB"_qs);
    QVERIFY(e);
    e->grdColumn->SetCurrentCell(0, 3);
    e->actColUp->trigger();
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                         "'RC_LOB' ORDER BY COLUMN_ID"_qs),
             (QStringList{u"ID"_qs, u"DOC"_qs, u"NOTE"_qs}));
    QCOMPARE(rowsOf(dba, lobs), before);
    QCOMPARE(rowsOf(dba, u"SELECT DBMS_LOB.GETLENGTH(DOC) FROM SCOTT.RC_LOB"_qs), QStringList{u"5000"_qs});
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE RC_LOB PURGE");
}

void TestFrmTableRecreate::failureBeforeTheSwapLeavesTheTable_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("step");
    // Whether a new table was made, so that the message may say it was dropped.
    QTest::addColumn<bool>("made");
    for (bool stop : {true, false}) {
        const QByteArray mode = stop ? " (stop)" : " (run on)";
        QTest::newRow("new table" + mode) << u"CREATE TABLE SCOTT.RC$"_qs << stop << 1 << false;
        QTest::newRow("row copy" + mode) << u"INSERT INTO SCOTT.RC$"_qs << stop << 2 << true;
        QTest::newRow("key" + mode) << u"PRIMARY KEY (ID)"_qs << stop << 3 << true;
        QTest::newRow("index" + mode) << u"CREATE INDEX SCOTT.VN$"_qs << stop << 3 << true;
        QTest::newRow("check the rows break" + mode) << u"NOTE <> 'n1'"_qs << stop << 3 << true;
        QTest::newRow("grant" + mode) << u"GRANT UPDATE ON SCOTT.RC$"_qs << stop << 4 << true;
        QTest::newRow("other table's key" + mode) << u"ALTER TABLE SCOTT.RC_CHILD ADD"_qs << stop << 4 << true;
        QTest::newRow("ready" + mode) << u"VARNOLT RECREATE ready"_qs << stop << 4 << true;
    }
}

void TestFrmTableRecreate::failureBeforeTheSwapLeavesTheTable()
{
    QFETCH(QString, match);
    QFETCH(bool, stop);
    QFETCH(int, step);
    QFETCH(bool, made);
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    Control(sim, "fault.add call=execute match=\"" + match.toStdString() + "\" code=1653 count=1");
    RecordedMessages messages;
    compile(e, stop);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"手順"_qs + QString::number(step)), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(u"表 SCOTT.RC は変更されていません"_qs), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(u"作りかけの表 SCOTT.RC$"_qs) == made, qPrintable(messages.texts[0]));
    // The edits are set aside on the clipboard as the table they asked
    // for, and the window shows the table as the server holds it, so that
    // no later compile acts on the move; the table, its rows and
    // dependents are as they were, and the copy is gone.
    QVERIFY2(messages.texts[0].contains(u"変更した定義（CREATE TABLE 文）はクリップボードにコピーしてあります"_qs),
             qPrintable(messages.texts[0]));
    const QString aside = QGuiApplication::clipboard()->text();
    QVERIFY2(aside.startsWith(u"CREATE TABLE"_qs) && aside.indexOf(u"AMOUNT"_qs) < aside.indexOf(u"CODE"_qs),
             qPrintable(aside));
    QVERIFY(!e->Changed());
    QCOMPARE(e->grdColumn->Cells(0, 2), u"CODE"_qs);
    QCOMPARE(state(), before);
    QCOMPARE(leftTables(), QStringList());
    QVERIFY(!QFile::exists(RecreateJournalPath(w->ServerName(), u"SCOTT"_qs, u"RC"_qs)));
}

// The failure is told by the real message, right after the run's log window
// closed: the log, still the active window when its activation came after
// its close, is deleted while the message is up, and must not take the
// message with it.
void TestFrmTableRecreate::failureMessageOutlivesTheClosedLog()
{
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    Control(sim, "fault.add call=execute match=\"INSERT INTO SCOTT.RC$\" code=1653 count=1");
    QStringList shown;
    whenModal([&shown](QDialog *box) {
        if (auto *text = box->findChild<QLabel *>(u"Message"_qs))
            shown << text->text().remove(QChar(0x2060));
        box->accept();
    });
    compile(e);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(u"手順2"_qs), qPrintable(shown[0]));
    QVERIFY2(shown[0].contains(u"表 SCOTT.RC は変更されていません"_qs), qPrintable(shown[0]));
    QVERIFY(TfrmDDLExec::Windows().isEmpty());
    QVERIFY(!e->Changed());
    QCOMPARE(state(), before);
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::refusedDropOfTheOldTableLeavesItWhole()
{
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    // Another session holds the table: the DROP is refused.
    Control(sim, "fault.add call=execute match=\"DROP TABLE SCOTT.RC\" code=54 count=1");
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"手順5「入れ替え」"_qs), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(u"ORA-00054"_qs), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(u"表 SCOTT.RC はそのままです。"_qs), qPrintable(messages.texts[0]));
    // The other table's key, dropped from the old table for the swap, is
    // back on it.
    QCOMPARE(state(), before);
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::interruptedSwapIsFinishedAtTheNextOpen()
{
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    // The old table is gone, the new one not yet renamed.
    Control(sim, "fault.add call=execute match=\" RENAME TO RC\" code=1031 count=1");
    {
        RecordedMessages messages;
        compile(e);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(u"表 SCOTT.RC はありません。行は全て表 SCOTT.RC$"_qs),
                 qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(u"次にこの表を開いた時"_qs), qPrintable(messages.texts[0]));
    }
    QCOMPARE(leftTables().size(), 1);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.\""_qs + leftTables()[0] + u'"'), QStringList{u"12"_qs});
    e->SetChanged(false);
    e->actExit->trigger();
    // The next open asks, and finishes.
    actiontest::Answers answers;
    TfrmTable *again = open(w, u"RC"_qs);
    QVERIFY(again);
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts()[0].contains(u"作り直しが途中で止まっています"_qs), qPrintable(answers.texts()[0]));
    QCOMPARE(answers.texts()[1], u"表 SCOTT.RC の作り直しを最後まで行いました。"_qs);
    QCOMPARE(state(), movedState(before));
    QCOMPARE(leftTables(), QStringList());
    QCOMPARE(again->grdColumn->Cells(0, 2), u"AMOUNT"_qs);
}

void TestFrmTableRecreate::leftCopyIsReportedAndDroppedOnlyWhenAsked()
{
    // A copy left by a run that stopped before its swap: the table is whole.
    dba->ExecSQL(u"CREATE TABLE SCOTT.RC$0101000000 (ID NUMBER)"_qs);
    dba->ExecSQL(u"COMMENT ON TABLE SCOTT.RC$0101000000 IS 'VARNOLT RECREATE ready \"RC\"'"_qs);
    const QStringList before = state();
    TfrmObject *w = logon();
    for (int answer : {IDNO, IDYES}) {
        actiontest::Answers answers;
        answers.questionButton = answer;
        TfrmTable *e = open(w, u"RC"_qs);
        QVERIFY(e);
        QVERIFY2(answers.texts().size() == 1, qPrintable(answers.texts().join(u"\n--\n"_qs)));
        QVERIFY2(answers.texts()[0].startsWith(u"表 SCOTT.RC$0101000000 は、表 SCOTT.RC の作り直しが途中で止まった"_qs),
                 qPrintable(answers.texts()[0]));
        QCOMPARE(leftTables(), answer == IDNO ? QStringList{u"RC$0101000000"_qs} : QStringList());
        e->actExit->trigger();
    }
    QVERIFY(state() != before);
    QCOMPARE(state().mid(0, 9), before.mid(0, 9));
}

// A re-creation's journal is offered at the logon of one copy of the
// program at a time: while its question is open, the journal is marked as
// being answered, and another logon (here, of this copy) asks nothing.
void TestFrmTableRecreate::aJournalIsOfferedByOneAskAtATime()
{
    dba->ExecSQL(u"CREATE TABLE SCOTT.RC$0202000000 (ID NUMBER)"_qs);
    dba->ExecSQL(u"COMMENT ON TABLE SCOTT.RC$0202000000 IS 'VARNOLT RECREATE ready \"RC\"'"_qs);
    TfrmObject *w = logon();
    TRecreateJob job;
    job.Server = w->ServerName();
    job.Owner = u"SCOTT"_qs;
    job.Name = u"RC"_qs;
    job.NewName = u"RC$0202000000"_qs;
    job.NewId = rowsOf(dba, u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND "
                            "OBJECT_NAME = 'RC$0202000000'"_qs)
                    .value(0);
    job.OldId = rowsOf(dba, u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = 'RC'"_qs)
                    .value(0);
    job.Ready = true;
    QVERIFY(WriteRecreateJournal(job));
    const QString path = RecreateJournalPath(job.Server, job.Owner, job.Name);
    QStringList asked, askedMeanwhile;
    bool markedMeanwhile = false;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        asked << r.text;
        if (asked.size() == 1) {
            markedMeanwhile = RecoveryJournalLive(path);
            ScopedMessageBoxAnswers inner([&](const MessageBoxRequest &again) {
                askedMeanwhile << again.text;
                return MessageBoxAnswer{IDNO, {}};
            });
            RecoverTableRecreatesAtLogon(w);
        }
        return MessageBoxAnswer{IDYES, {}};
    });
    RecoverTableRecreatesAtLogon(w);
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(u"表 SCOTT.RC$0202000000 は、表 SCOTT.RC の作り直しが途中で止まった"_qs),
             qPrintable(asked[0]));
    QVERIFY(markedMeanwhile);
    QCOMPARE(askedMeanwhile, QStringList());
    // Answered once: the copy is gone with its journal.
    QCOMPARE(leftTables(), QStringList());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!RecoveryJournalLive(path));
    // Dropped without PURGE, the copy keeps its marker in the recycle bin:
    // it is no copy, and the table's open asks nothing.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND "
                         "COMMENTS LIKE 'VARNOLT RECREATE %'"_qs),
             QStringList{u"1"_qs});
    actiontest::Answers opened;
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    QCOMPARE(opened.texts(), QStringList());
    e->actExit->trigger();
}

void TestFrmTableRecreate::definitionTheServerWouldRefuseIsRefusedFirst_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // After the move: 1 ID, 2 AMOUNT, 3 CODE, 4 NOTE, 5 BODY.
    QTest::newRow("a name twice") << int(TfrmTable::colName) << 4 << u"CODE"_qs
                                  << u"列名 CODE が重複しています。"_qs;
    QTest::newRow("a size the rows do not fit") << int(TfrmTable::colSize) << 3 << u"2"_qs
                                                << u"列 CODE の長さ 2 では、入っている値（最長 3 バイト）が入りません。"_qs;
    QTest::newRow("mandatory over rows without a value")
        << int(TfrmTable::colNotNull) << 4 << QString() << u"列 NOTE には値のない行が 4 行あるため、必須にできません。"_qs;
}

void TestFrmTableRecreate::definitionTheServerWouldRefuseIsRefusedFirst()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    if (col == TfrmTable::colNotNull)
        e->grdColumn->SetChecked(col, row, true);
    else
        tabletest::typeCell(e, col, row, typed);
    Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts, QStringList{message});
    QCOMPARE(e->grdColumn->Row(), row);
    QCOMPARE(e->grdColumn->Col(), col);
    QCOMPARE(changes(), QStringList());
    QCOMPARE(state(), before);
}

void TestFrmTableRecreate::rowsTheNewTypeCannotTakeLeaveTheTableWhole()
{
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    // 'n1' is no number: only the copy finds out.
    tabletest::typeCell(e, TfrmTable::colType, 4, u"NUMBER"_qs);
    tabletest::typeCell(e, TfrmTable::colSize, 4, QString());
    tabletest::typeCell(e, TfrmTable::colDefault, 4, QString());
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"手順2「行のコピー」で失敗しました。表 SCOTT.RC は変更されていません"_qs),
             qPrintable(messages.texts[0]));
    QCOMPARE(state(), before);
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::hiddenForeignKeyOfAnotherSchemaStopsTheRecreation()
{
    // U3's key to RC: SCOTT granted the REFERENCES, but cannot see U3's table.
    sql("SCOTT", "GRANT REFERENCES ON RC TO U3");
    sql("U3", "CREATE TABLE U3_CHILD (RC_ID NUMBER CONSTRAINT U3_CHILD_FK REFERENCES SCOTT.RC (ID))");
    sql("U3", "INSERT INTO U3_CHILD VALUES (4)");
    sql("U3", "COMMIT");
    const QStringList before = state();
    TfrmObject *w = logon();
    QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM ALL_CONSTRAINTS WHERE OWNER = 'U3'"_qs), QStringList{u"0"_qs});
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].contains(u"参照できない他のスキーマの表の外部キーから参照されているため、作り直せません"_qs),
             qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].contains(u"ORA-02449"_qs), qPrintable(messages.texts[0]));
    QCOMPARE(state(), before);
    QCOMPARE(rowsOf(dba, u"SELECT CONSTRAINT_NAME, STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'U3'"_qs),
             QStringList{u"U3_CHILD_FK|ENABLED"_qs});
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::keyOfAnotherSchemaTheOwnerMayAlterComesBack()
{
    // U3's key to RC, on a table SCOTT may alter: it is moved to the new
    // table like SCOTT's own tables' keys.
    sql("SCOTT", "GRANT REFERENCES ON RC TO U3");
    sql("U3", "CREATE TABLE U3_CHILD (RC_ID NUMBER CONSTRAINT U3_CHILD_FK REFERENCES SCOTT.RC (ID) ON DELETE CASCADE)");
    sql("U3", "INSERT INTO U3_CHILD VALUES (4)");
    sql("U3", "COMMIT");
    sql("U3", "GRANT SELECT, ALTER ON U3_CHILD TO SCOTT");
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(state(), movedState(before));
    QCOMPARE(rowsOf(dba, u"SELECT A.CONSTRAINT_NAME, A.DELETE_RULE, B.TABLE_NAME FROM DBA_CONSTRAINTS A, "
                         "DBA_CONSTRAINTS B WHERE A.OWNER = 'U3' AND A.CONSTRAINT_TYPE = 'R' AND B.OWNER = A.R_OWNER AND "
                         "B.CONSTRAINT_NAME = A.R_CONSTRAINT_NAME"_qs),
             QStringList{u"U3_CHILD_FK|CASCADE|RC"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM U3.U3_CHILD"_qs), QStringList{u"1"_qs});
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::sourcePageSaysWhereTheRowsAre()
{
    // The table is made again empty: no other table's row may point at it.
    sql("SCOTT", "DELETE FROM RC_CHILD");
    sql("SCOTT", "COMMIT");
    const QStringList before = state();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabSource);
    const QString text = e->txtSource->text();
    QVERIFY2(text.startsWith(u"CREATE TABLE SCOTT.RC\n"_qs), qPrintable(text));
    // A typing error: nothing changes, and the message says so.
    e->txtSource->setText(QString(text).replace(u"NUMBER(7,2)"_qs, u"NUMBR(7,2)"_qs));
    {
        actiontest::Answers answers;
        compile(e);
        QCOMPARE(answers.texts().size(), 2);
        QVERIFY2(answers.texts()[1].startsWith(u"手順1「新しい表の作成」で失敗しました。表 SCOTT.RC は変更されていません"_qs),
                 qPrintable(answers.texts()[1]));
    }
    QCOMPARE(state(), before);
    QCOMPARE(leftTables(), QStringList());
    // As typed: the table is made again empty, and the message names the
    // table the rows are in.
    e->txtSource->setText(text);
    actiontest::Answers answers;
    compile(e);
    QCOMPARE(answers.texts().size(), 2);
    QCOMPARE(answers.texts()[0], u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。"
                                  "\r\n処理を続行しますか？"_qs);
    const QStringList left = leftTables();
    QCOMPARE(left.size(), 1);
    QCOMPARE(answers.texts()[1], u"表 SCOTT.RC を作り直しました。元の行はバックアップ表 SCOTT.%1 に残してあります"
                                  "（作り直した表は空です）。"_qs.arg(left[0]));
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"0"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT ID, CODE, AMOUNT, NOTE, DBMS_LOB.SUBSTR(BODY, 30, 1) FROM SCOTT.\""_qs + left[0] +
                             u"\" ORDER BY ID"_qs)
                 .join(u"; "_qs),
             before[1]);
    // The rest of the table is as it was, its comment too.
    const QStringList after = state();
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8})
        QCOMPARE(after[i], before[i]);
}

void TestFrmTableRecreate::withoutBackupTheUserIsAsked()
{
    Settings().Option.BackupData = false;
    // The child's key could not be made again over an empty table.
    sql("SCOTT", "DELETE FROM RC_CHILD");
    sql("SCOTT", "COMMIT");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    // What a failure of the creation would do is no longer said: the table
    // stays then.
    const QString warning = u"テーブルを再作成する為、既存のデータは全て失われます。\r\n処理を続行しますか？"_qs;
    {
        RecordedMessages no;
        no.button = IDNO;
        compile(e);
        QCOMPARE(no.texts, QStringList{warning});
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"12"_qs});
    }
    RecordedMessages yes;
    yes.button = IDYES;
    compile(e);
    QVERIFY2(yes.texts.size() == 1, qPrintable(yes.texts.join(u"\n--\n"_qs)));
    QCOMPARE(yes.texts, QStringList{warning});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"0"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_NAME = 'RC'"_qs),
             QStringList{u"RC_BI|DISABLED"_qs});
    QCOMPARE(leftTables(), QStringList());
}

void TestFrmTableRecreate::temporaryTableIsRecreatedWithoutQuestion()
{
    sql("SCOTT", "CREATE GLOBAL TEMPORARY TABLE RC_GTT (A NUMBER, B VARCHAR2(5)) ON COMMIT PRESERVE ROWS");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC_GTT"_qs);
    QVERIFY(e);
    e->grdColumn->SetCurrentCell(0, 2);
    e->actColUp->trigger();
    RecordedMessages messages;
    compile(e);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE TABLE_NAME = 'RC_GTT' ORDER BY COLUMN_ID"_qs),
             (QStringList{"B", "A"}));
    QCOMPARE(rowsOf(dba, u"SELECT TEMPORARY, DURATION FROM DBA_TABLES WHERE TABLE_NAME = 'RC_GTT'"_qs),
             QStringList{u"Y|SYS$SESSION"_qs});
    sql("SCOTT", "DROP TABLE RC_GTT PURGE");
}

void TestFrmTableRecreate::structureIsKeptWithStorageSourceOff()
{
    // Without the physical attributes the organization and the partitions
    // still come back.
    Settings().Option.ShowStorageSource = false;
    sql("SCOTT", "CREATE TABLE RC_PART (ID NUMBER, SOLD DATE, REGION VARCHAR2(10)) PARTITION BY RANGE "
                 "(SOLD) SUBPARTITION BY LIST (REGION) (PARTITION P1 VALUES LESS THAN (TO_DATE('2024-01-01', "
                 "'YYYY-MM-DD')) (SUBPARTITION P1_EAST VALUES ('EAST'), SUBPARTITION P1_REST VALUES (DEFAULT)), "
                 "PARTITION PMAX VALUES LESS THAN (MAXVALUE) (SUBPARTITION PMAX_ALL VALUES (DEFAULT)))");
    sql("SCOTT", "CREATE TABLE RC_IOT (K VARCHAR2(5) CONSTRAINT RC_IOT_PK PRIMARY KEY, A NUMBER, B NUMBER) "
                 "ORGANIZATION INDEX");
    sql("SCOTT", "CREATE TABLE RC_PROP (ID NUMBER, A NUMBER, B VARCHAR2(5)) COMPRESS ENABLE ROW MOVEMENT");
    for (const char *s : {"INSERT INTO RC_PART VALUES (1, TO_DATE('2023-02-03', 'YYYY-MM-DD'), 'EAST')",
                          "INSERT INTO RC_PART VALUES (2, TO_DATE('2023-02-03', 'YYYY-MM-DD'), 'WEST')",
                          "INSERT INTO RC_PART VALUES (3, TO_DATE('2025-02-03', 'YYYY-MM-DD'), NULL)",
                          "INSERT INTO RC_IOT VALUES ('x', 1, 2)", "INSERT INTO RC_IOT VALUES ('a', 3, 4)",
                          "INSERT INTO RC_PROP VALUES (1, 2, 'p')", "COMMIT"})
        sql("SCOTT", s);
    const QString structure = u"SELECT PARTITION_NAME, SUBPARTITION_NAME, HIGH_VALUE FROM DBA_TAB_SUBPARTITIONS "
                              "WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = :T ORDER BY 1, 2"_qs;
    TfrmObject *w = logon();
    for (const QString &t : {u"RC_PART"_qs, u"RC_IOT"_qs, u"RC_PROP"_qs}) {
        const QStringList before = rowsOf(dba, structure, {t});
        const QStringList rows = rowsOf(dba, u"SELECT * FROM SCOTT."_qs + t + u" ORDER BY 1"_qs);
        TfrmTable *e = open(w, t);
        QVERIFY(e);
        e->grdColumn->SetCurrentCell(0, 3);
        e->actColUp->trigger();
        RecordedMessages messages;
        compile(e);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
        QCOMPARE(rowsOf(dba, structure, {t}), before);
        QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :T "
                             "ORDER BY COLUMN_ID"_qs,
                        {t})
                     .value(1),
                 t == u"RC_PART"_qs ? u"REGION"_qs : u"B"_qs);
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT."_qs + t).value(0), QString::number(rows.size()));
        e->actExit->trigger();
    }
    QCOMPARE(rowsOf(dba, u"SELECT IOT_TYPE, PARTITIONED FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME IN ('RC_PART', 'RC_IOT') ORDER BY TABLE_NAME"_qs),
             (QStringList{u"IOT|NO"_qs, u"|YES"_qs}));
    // The key of the index-organized table has its name back.
    QCOMPARE(rowsOf(dba, u"SELECT CONSTRAINT_NAME, INDEX_NAME FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME = 'RC_IOT' AND CONSTRAINT_TYPE = 'P'"_qs),
             QStringList{u"RC_IOT_PK|RC_IOT_PK"_qs});
    // Row movement and compression are what the table does, not storage.
    QCOMPARE(rowsOf(dba, u"SELECT COMPRESSION, ROW_MOVEMENT FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME = 'RC_PROP'"_qs),
             QStringList{u"ENABLED|ENABLED"_qs});
    sql("SCOTT", "DROP TABLE RC_PART PURGE");
    sql("SCOTT", "DROP TABLE RC_IOT PURGE");
    sql("SCOTT", "DROP TABLE RC_PROP PURGE");
}

void TestFrmTableRecreate::indexOrganizedTableWithASystemNamedKeyComesBack()
{
    // The key's index bears a name of the server's own (SYS_IOT_TOP_n),
    // not the key's: it is the table itself, made with it, never an index
    // made apart.
    ExecQuietly(sim, FrmtableRecreateAlias, "SCOTT", "DROP TABLE CT5 PURGE");
    sql("SCOTT", "CREATE TABLE CT5 (ID NUMBER PRIMARY KEY, B VARCHAR2(10), C NUMBER) ORGANIZATION INDEX");
    for (int i = 1; i <= 50; ++i)
        sql("SCOTT", "INSERT INTO CT5 VALUES (" + std::to_string(i) + ", 'b" + std::to_string(i) + "', " +
                         std::to_string(i * 3) + ")");
    sql("SCOTT", "COMMIT");
    const QString rows = u"SELECT ID || ' ' || B || ' ' || C FROM SCOTT.CT5 ORDER BY ID"_qs;
    const QString key = u"SELECT C.CONSTRAINT_TYPE || ' ' || C.GENERATED || ' ' || K.COLUMN_NAME || ' ' || "
                        "I.INDEX_TYPE || ' ' || I.UNIQUENESS FROM DBA_CONSTRAINTS C, DBA_CONS_COLUMNS K, DBA_INDEXES I "
                        "WHERE C.OWNER = 'SCOTT' AND C.TABLE_NAME = 'CT5' AND K.OWNER = C.OWNER AND K.CONSTRAINT_NAME "
                        "= C.CONSTRAINT_NAME AND I.OWNER = C.OWNER AND I.INDEX_NAME = C.INDEX_NAME"_qs;
    const QStringList before = rowsOf(dba, rows);
    QCOMPARE(before.size(), 50);
    QCOMPARE(rowsOf(dba, key), QStringList{u"P GENERATED NAME ID IOT - TOP UNIQUE"_qs});
    TfrmTable *e = open(logon(), u"CT5"_qs);
    QVERIFY(e);
    e->grdColumn->SetCurrentCell(0, 3);
    e->actColUp->trigger();
    QCOMPARE(e->grdColumn->Cells(0, 2), u"C"_qs);
    RecordedMessages messages;
    compile(e);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QVERIFY(!e->Changed());
    QCOMPARE(e->lstConst->topLevelItem(1)->childCount(), 0);
    // Read by another session: the new order, every row, the key.
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'CT5' "
                         "ORDER BY COLUMN_ID"_qs),
             (QStringList{"ID", "C", "B"}));
    QCOMPARE(rowsOf(dba, rows), before);
    QCOMPARE(rowsOf(dba, key), QStringList{u"P GENERATED NAME ID IOT - TOP UNIQUE"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT IOT_TYPE FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'CT5'"_qs),
             QStringList{u"IOT"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'CT5'"_qs),
             QStringList{u"1"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME LIKE 'CT5%'"_qs),
             QStringList{u"CT5"_qs});
    sql("SCOTT", "DROP TABLE CT5 PURGE");
}

void TestFrmTableRecreate::optimizerStatisticsComeBackLocked()
{
    // Gathered, then set by hand (figures no longer the rows'), and locked:
    // a DBA's re-creation leaves the table, its columns and indexes with the
    // same figures and the lock.
    sql("SCOTT", "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'RC', CASCADE => TRUE); END;");
    sql("SCOTT", "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'RC', NUMROWS => 61, NUMBLKS => 9); END;");
    sql("SCOTT", "BEGIN DBMS_STATS.SET_COLUMN_STATS('SCOTT', 'RC', 'AMOUNT', DISTCNT => 7, DENSITY => .125, "
                 "NULLCNT => 2); END;");
    sql("SCOTT", "BEGIN DBMS_STATS.LOCK_TABLE_STATS('SCOTT', 'RC'); END;");
    const QStringList queries{
        u"SELECT TO_CHAR(NUM_ROWS) || ' ' || TO_CHAR(BLOCKS) || ' ' || TO_CHAR(AVG_ROW_LEN) FROM DBA_TABLES WHERE "
        "OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs,
        u"SELECT COLUMN_NAME || ' ' || TO_CHAR(NUM_DISTINCT) || ' ' || TO_CHAR(DENSITY, 'TM9', "
        "'NLS_NUMERIC_CHARACTERS = ''.,''') || ' ' || TO_CHAR(NUM_NULLS) || ' ' || TO_CHAR(AVG_COL_LEN) FROM "
        "DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' ORDER BY COLUMN_NAME"_qs,
        u"SELECT INDEX_NAME || ' ' || TO_CHAR(NUM_ROWS) || ' ' || TO_CHAR(LEAF_BLOCKS) || ' ' || "
        "TO_CHAR(DISTINCT_KEYS) || ' ' || TO_CHAR(CLUSTERING_FACTOR) || ' ' || TO_CHAR(BLEVEL) FROM DBA_INDEXES "
        "WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'RC' ORDER BY INDEX_NAME"_qs,
        u"SELECT STATTYPE_LOCKED FROM DBA_TAB_STATISTICS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs};
    auto statistics = [&] {
        QStringList out;
        for (const QString &q : queries)
            out << rowsOf(dba, q).join(u"; "_qs);
        return out;
    };
    const QStringList before = statistics();
    QVERIFY2(before[0].startsWith(u"61 9 "_qs) && before[0].size() > 5, qPrintable(before[0]));
    QVERIFY2(before[1].contains(u"AMOUNT 7 .125 2 "_qs), qPrintable(before[1]));
    QVERIFY2(before[2].count(u';') == 2 && !before[2].contains(u"  "_qs), qPrintable(before[2]));
    QCOMPARE(before[3], u"ALL"_qs);
    TfrmTable *e = open(logon(u"systemx"_qs, u"manager"_qs), u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
                         "ORDER BY COLUMN_ID"_qs)
                 .value(1),
             u"AMOUNT"_qs);
    QCOMPARE(statistics(), before);
}

void TestFrmTableRecreate::anotherSchemasStatisticsAreLeftWithoutTheRightToSetThem()
{
    // A user who may make SCOTT's table again but not analyze it: the
    // statistics cannot be set on the new table, and trying would stop the
    // re-creation after the swap; it ends whole, without them.
    for (const char *s : {"CREATE USER U4 IDENTIFIED BY p",
                          "GRANT CREATE SESSION, SELECT ANY TABLE, CREATE ANY TABLE, DROP ANY TABLE, ALTER ANY TABLE, "
                          "INSERT ANY TABLE, LOCK ANY TABLE, COMMENT ANY TABLE, CREATE ANY INDEX, ALTER ANY INDEX, DROP ANY INDEX, "
                          "CREATE ANY TRIGGER, "
                          "GRANT ANY OBJECT PRIVILEGE, SELECT ANY DICTIONARY TO U4"})
        ExecQuietly(sim, FrmtableRecreateAlias, "SYS", s);
    for (const char *s : {"REVOKE SELECT ON RC FROM U1", "REVOKE UPDATE ON RC FROM U2", "REVOKE SELECT ON RC FROM R1",
                          "REVOKE UPDATE ON RC FROM U1",
                          "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'RC', CASCADE => TRUE); END;"})
        sql("SCOTT", s);
    QCOMPARE(rowsOf(dba, u"SELECT TO_CHAR(NUM_ROWS) FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC'"_qs),
             QStringList{u"12"_qs});
    const QStringList before = state();
    TfrmObject *w = logon(u"U4"_qs, u"p"_qs);
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    RecordedMessages messages;
    compile(e);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QVERIFY(!e->Changed());
    QCOMPARE(state(), movedState(before));
    QCOMPARE(leftTables(), QStringList());
    QVERIFY(!QFile::exists(RecreateJournalPath(w->ServerName(), u"SCOTT"_qs, u"RC"_qs)));
}

void TestFrmTableRecreate::deletedPartitionIsDroppedByAlter()
{
    sql("SCOTT", "CREATE TABLE RC_PART (ID NUMBER, SOLD DATE) PARTITION BY RANGE (SOLD) (PARTITION P2023 VALUES "
                 "LESS THAN (TO_DATE('2024-01-01', 'YYYY-MM-DD')), PARTITION P2024 VALUES LESS THAN "
                 "(TO_DATE('2025-01-01', 'YYYY-MM-DD')), PARTITION PMAX VALUES LESS THAN (MAXVALUE))");
    for (const char *s : {"INSERT INTO RC_PART VALUES (1, TO_DATE('2023-02-03', 'YYYY-MM-DD'))",
                          "INSERT INTO RC_PART VALUES (2, TO_DATE('2024-02-03', 'YYYY-MM-DD'))",
                          "INSERT INTO RC_PART VALUES (3, TO_DATE('2026-02-03', 'YYYY-MM-DD'))", "COMMIT"})
        sql("SCOTT", s);
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC_PART"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabStorage);
    TvnStringGrid *g = e->fraStorage->grdPartition;
    QCOMPARE(g->Cells(0, 2), u"P2024"_qs);
    g->SetCurrentCell(0, 2);
    e->fraStorage->btnPartDelClick(false);
    // As the window's idle update does.
    e->UpdateActions();
    const QString question = u"パーティション P2024 を削除します。その中の行も全て削除されます。表の索引は使用可能なまま保守"
                             "されます。\r\n処理を続行しますか？"_qs;
    for (int answer : {IDNO, IDYES}) {
        Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
        actiontest::Answers answers;
        answers.questionButton = answer;
        compile(e);
        QCOMPARE(answers.texts(), QStringList{question});
        // The global indexes are kept usable.
        QCOMPARE(changes(), answer == IDYES ? QStringList{u"ALTER TABLE SCOTT.RC_PART DROP PARTITION P2024 UPDATE "
                                                          "GLOBAL INDEXES"_qs}
                                            : QStringList());
    }
    QCOMPARE(rowsOf(dba, u"SELECT PARTITION_NAME FROM DBA_TAB_PARTITIONS WHERE TABLE_NAME = 'RC_PART' ORDER BY "
                         "PARTITION_POSITION"_qs),
             (QStringList{u"P2023"_qs, u"PMAX"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT ID FROM SCOTT.RC_PART ORDER BY 1"_qs), (QStringList{u"1"_qs, u"3"_qs}));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE RC_PART PURGE");
}

// A table made again keeps how its indexes and its keys' indexes store
// their keys, with or without the storage clauses written.
void TestFrmTableRecreate::keyCompressionComesBackWithTheTable()
{
    sql("SCOTT", "CREATE TABLE RC_CMP (A NUMBER, B VARCHAR2(5), C NUMBER, CONSTRAINT RC_CMP_UK UNIQUE (A, B) USING "
                 "INDEX COMPRESS 1)");
    sql("SCOTT", "CREATE INDEX RC_CMP_IX ON RC_CMP (B, C) COMPRESS 1");
    sql("SCOTT", "INSERT INTO RC_CMP VALUES (1, 'x', 2)");
    sql("SCOTT", "COMMIT");
    const QString compression = u"SELECT INDEX_NAME, COMPRESSION, TO_CHAR(PREFIX_LENGTH) FROM DBA_INDEXES WHERE "
                                "OWNER = 'SCOTT' AND TABLE_NAME = 'RC_CMP' ORDER BY 1"_qs;
    const QStringList before{u"RC_CMP_IX|ENABLED|1"_qs, u"RC_CMP_UK|ENABLED|1"_qs};
    QCOMPARE(rowsOf(dba, compression), before);
    TfrmObject *w = logon();
    for (bool storage : {false, true}) {
        Settings().Option.ShowStorageSource = storage;
        TfrmTable *e = open(w, u"RC_CMP"_qs);
        QVERIFY(e);
        e->grdColumn->SetCurrentCell(0, 3);
        e->actColUp->trigger();
        RecordedMessages messages;
        compile(e);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
        QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                             "'RC_CMP' ORDER BY COLUMN_ID"_qs)
                     .value(1),
                 storage ? u"B"_qs : u"C"_qs);
        QCOMPARE(rowsOf(dba, compression), before);
        e->actExit->trigger();
    }
    sql("SCOTT", "DROP TABLE RC_CMP PURGE");
}

void TestFrmTableRecreate::materializedViewLogComesBackEmpty()
{
    // DROP TABLE takes the log along: it must come back as it was, without
    // the copied rows in it (they are no change a view has to see).
    sql("SCOTT", "CREATE MATERIALIZED VIEW LOG ON RC WITH PRIMARY KEY, ROWID, SEQUENCE (NOTE, CODE) INCLUDING "
                 "NEW VALUES");
    // A view refreshed only completely reads no log: it is no view to name.
    sql("SCOTT", "CREATE MATERIALIZED VIEW RC_MV REFRESH COMPLETE AS SELECT ID, NOTE FROM RC");
    sql("SCOTT", "UPDATE RC SET NOTE = 'logged' WHERE ID = 1");
    sql("SCOTT", "COMMIT");
    const QString shape = u"SELECT LOG_TABLE, ROWIDS, PRIMARY_KEY, SEQUENCE, INCLUDE_NEW_VALUES FROM "
                          "DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'RC'"_qs;
    const QString columns = u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                            "'MLOG$_RC' ORDER BY COLUMN_NAME"_qs;
    const QStringList before = rowsOf(dba, shape), beforeColumns = rowsOf(dba, columns);
    QCOMPARE(before.size(), 1);
    QVERIFY(beforeColumns.contains(u"NOTE"_qs) && beforeColumns.contains(u"CODE"_qs));
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    // The change the log holds is named first, though no view reads it;
    // none needs a complete refresh afterwards.
    RecordedMessages messages;
    messages.button = IDYES;
    compile(e);
    QCOMPARE(messages.texts,
             QStringList{u"マテリアライズド・ビュー・ログ SCOTT.RC には、まだリフレッシュに使われていない変更が 1 行あります。"
                         "表 SCOTT.RC を作り直すとログも作り直されるため、これらの変更は失われ、このログを使うマテリアライ"
                         "ズド・ビューは、次に完全リフレッシュするまで高速リフレッシュできなくなります。\r\n処理を続行しま"
                         "すか？"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"12"_qs});
    QCOMPARE(rowsOf(dba, shape), before);
    QCOMPARE(rowsOf(dba, columns), beforeColumns);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_RC"_qs), QStringList{u"0"_qs});
    // And it logs again.
    sql("SCOTT", "UPDATE RC SET NOTE = 'again' WHERE ID = 2");
    sql("SCOTT", "COMMIT");
    QVERIFY(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_RC"_qs).value(0).toInt() > 0);
}

void TestFrmTableRecreate::logsWaitingChangesAreAskedForFirst_data()
{
    QTest::addColumn<int>("answer");
    // Whether the table was made again, and the view's rows read by a
    // second session right after the compile.
    QTest::addColumn<bool>("remade");
    QTest::addColumn<QString>("viewed");
    QTest::newRow("refreshed first") << IDYES << true << u"13"_qs;
    QTest::newRow("remade without") << IDNO << true << u"12"_qs;
    QTest::newRow("stopped") << IDCANCEL << false << u"12"_qs;
}

// DROP TABLE takes the log along with the changes its view has not taken:
// they are named before anything is made, refreshed into the view first
// when the user says so, and what the re-creation tells afterwards of the
// view's next refresh is what the server then does.
void TestFrmTableRecreate::logsWaitingChangesAreAskedForFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, remade);
    QFETCH(QString, viewed);
    sql("SCOTT", "CREATE MATERIALIZED VIEW LOG ON RC WITH PRIMARY KEY");
    sql("SCOTT", "CREATE MATERIALIZED VIEW RC_MV REFRESH FAST AS SELECT ID, AMOUNT FROM RC");
    sql("SCOTT", "INSERT INTO RC (ID, CODE, AMOUNT) VALUES (13, 'C13', 130)");
    sql("SCOTT", "COMMIT");
    const QString viewRows = u"SELECT COUNT(*) FROM SCOTT.RC_MV"_qs;
    const QString columns = u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'RC' "
                            "ORDER BY COLUMN_ID"_qs;
    QCOMPARE(rowsOf(dba, viewRows), QStringList{u"12"_qs});
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    Control(sim, std::string("journal.clear alias=") + FrmtableRecreateAlias);
    RecordedMessages messages;
    messages.button = answer;
    compile(e);
    QVERIFY2(!messages.texts.isEmpty(), "nothing was asked");
    QCOMPARE(messages.texts[0],
             u"マテリアライズド・ビュー・ログ SCOTT.RC には、まだリフレッシュに使われていない変更が 1 行あります。"
             "表 SCOTT.RC を作り直すとログも作り直されるため、これらの変更は失われ、このログを使うマテリアライズド・ビュー"
             "は、次に完全リフレッシュするまで高速リフレッシュできなくなります。\r\nSCOTT.RC_MV\r\n先にこれらのビュー"
             "をリフレッシュしてから作り直しますか？\r\n「いいえ」を選ぶとリフレッシュせずに作り直します。「キャンセル」"
             "を選ぶと何もしません。"_qs);
    QCOMPARE(rowsOf(dba, viewRows), QStringList{viewed});
    QCOMPARE(rowsOf(dba, columns).value(1), remade ? u"AMOUNT"_qs : u"CODE"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RC"_qs), QStringList{u"13"_qs});
    QCOMPARE(leftTables(), QStringList());
    if (!remade) {
        // Nothing was made or dropped: the log still holds the change, and
        // the view's fast refresh takes it.
        QCOMPARE(messages.texts.size(), 1);
        for (const QString &s : changes())
            QVERIFY2(!s.contains(u"CREATE"_qs, Qt::CaseInsensitive) && !s.contains(u"DROP"_qs, Qt::CaseInsensitive),
                     qPrintable(s));
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_RC"_qs), QStringList{u"1"_qs});
        dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.RC_MV', 'F'); END;"_qs);
        QCOMPARE(rowsOf(dba, viewRows), QStringList{u"13"_qs});
        e->SetChanged(false);
        return;
    }
    QCOMPARE(messages.texts.mid(1),
             QStringList{u"表 SCOTT.RC を作り直しました。"_qs + remadeNote});
    // As told: the log made again is younger than the view's last refresh.
    refusesFastRefresh();
    if (QTest::currentTestFailed())
        return;
    dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.RC_MV', 'C'); END;"_qs);
    QCOMPARE(rowsOf(dba, viewRows), QStringList{u"13"_qs});
}

// A swap stopped before the log was made again is finished at the next
// open, log and all, and the finish names the view that now needs its
// complete refresh.
void TestFrmTableRecreate::logMadeAgainAtTheNextOpenNamesItsViews()
{
    sql("SCOTT", "CREATE MATERIALIZED VIEW LOG ON RC WITH PRIMARY KEY");
    sql("SCOTT", "CREATE MATERIALIZED VIEW RC_MV REFRESH FORCE AS SELECT ID, AMOUNT FROM RC");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RC"_qs);
    QVERIFY(e);
    moveAmountUp(e);
    Control(sim, "fault.add call=execute match=\"CREATE MATERIALIZED VIEW LOG\" code=1031 count=1");
    {
        RecordedMessages messages;
        compile(e);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(u"次にこの表を開いた時"_qs), qPrintable(messages.texts[0]));
    }
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'RC'"_qs),
             QStringList{u"0"_qs});
    e->SetChanged(false);
    e->actExit->trigger();
    actiontest::Answers answers;
    QVERIFY(open(w, u"RC"_qs));
    QCOMPARE(answers.texts().size(), 2);
    QCOMPARE(answers.texts()[1],
             u"表 SCOTT.RC の作り直しを最後まで行いました。"_qs + remadeNote);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'RC'"_qs),
             QStringList{u"1"_qs});
    refusesFastRefresh();
}

void TestFrmTableRecreate::plainDefaultsAreQuotedWhenAsked()
{
    const QString defaults = u"SELECT COLUMN_NAME, DATA_DEFAULT FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND "
                             "TABLE_NAME = 'RC' AND COLUMN_NAME IN ('CODE', 'AMOUNT', 'NOTE') ORDER BY 1"_qs;
    TfrmObject *w = logon();
    for (bool quote : {false, true}) {
        Settings().Option.DefaultAutoQuote = quote;
        TfrmTable *e = open(w, u"RC"_qs);
        QVERIFY(e);
        e->grdColumn->SetCurrentCell(4, 2);
        e->grdColumn->SetEditText(4, 2, quote ? u"abc"_qs : u"'x'"_qs);
        e->grdColumn->SetCurrentCell(4, 3);
        e->grdColumn->SetEditText(4, 3, u"1.5"_qs);
        e->grdColumn->SetCurrentCell(4, 4);
        e->grdColumn->SetEditText(4, 4, u"'kept'"_qs);
        RecordedMessages messages;
        compile(e);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(rowsOf(dba, defaults), (QStringList{u"AMOUNT|1.5"_qs, quote ? u"CODE|'abc'"_qs : u"CODE|'x'"_qs,
                                                     u"NOTE|'kept'"_qs}));
        e->actExit->trigger();
    }
}

QTEST_MAIN(TestFrmTableRecreate)
#include "tst_frmtable_recreate.moc"
