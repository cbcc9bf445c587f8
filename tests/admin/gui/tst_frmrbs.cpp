// The rollback segment editor against the simulator: a segment created in
// the window with every clause, its storage and state altered, moved to
// another tablespace by a re-creation (and brought back online when that
// fails half way), shrunk, dropped and scripted, each checked through a
// second session; and the window's picture.
#include "adminfixture.h"

#include "admin/frbs.h"
#include "controls/vnstdctl.h"
#include "main/fddlexec.h"

#include <QTimer>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// The simulator instance every case logs on to; the journal commands and the fault used below are
// all scoped to this alias.
const char *const FrmrbsAlias = "R10204";

} // namespace

// The main window is made once in initTestCase, while each case gets two fresh logons from init
// and has its segment, tablespaces and windows removed by cleanup, so no case depends on what
// another left behind.
class TestFrmRBS : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createdSegmentShowsInTheDictionary();
    void alterSendsOnlyWhatChanged();
    void changedTablespaceRecreatesTheSegment();
    void failedRecreationBringsTheSegmentBackOnline();
    void shrinkAndDrop();
    void missingSegmentOpensNoWindow();
    void scriptFollowsTheScriptOptions();
    void screenshot();

private:
    TfrmRBS *open(const QString &name)
    {
        // Opens the editor on the dba session; an empty name opens it for a new segment, and a
        // name the server does not hold gives null (see missingSegmentOpensNoWindow).
        return OpenAdmin<TfrmRBS>(main.get(), u"TfrmRBS"_qs, dba, name);
    }
    // The segment as the second session reads it.
    QStringList segment(const QString &name)
    {
        // The outer join on V$ROLLSTAT keeps a segment that has no row there in the result, and
        // NVL turns its missing OPTSIZE into 0. Columns come back joined by '|' in select order,
        // so section 4 is MIN_EXTENTS and section 6 is STATUS.
        return rowsOf(checker,
                      u"SELECT R.OWNER, R.TABLESPACE_NAME, R.INITIAL_EXTENT, R.NEXT_EXTENT, R.MIN_EXTENTS, "
                      "R.MAX_EXTENTS, R.STATUS, NVL(V.OPTSIZE, 0) FROM DBA_ROLLBACK_SEGS R, V$ROLLSTAT V "
                      "WHERE R.SEGMENT_NAME = :NAME AND R.SEGMENT_ID = V.USN(+)"_qs,
                      {name});
    }
    // Only the DDL recorded for this alias that concerns the named object, in the order sent;
    // calling clearJournal just before a compile limits the comparison to that compile.
    QStringList journal(const QString &name) { return ddlOf(Statements(sim, FrmrbsAlias), name); }
    void clearJournal() { Control(sim, std::string("journal.clear alias=") + FrmrbsAlias); }
    // Compiles; an execution window stopped at an error is closed.
    void compile(TfrmRBS *e)
    {
        // The timer polls every 10 ms while the compile runs. Any execution window whose OK button
        // is enabled, or that has already finished, is marked finished and closed, so none stays
        // open after the trigger; the timer is local and stops when compile returns.
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, [] {
            for (TfrmDDLExec *x : TfrmDDLExec::Windows())
                if (x->btnOK->isEnabled() || x->Finished) {
                    x->Finished = true;
                    x->close();
                }
        });
        closer.start();
        e->actCompile->trigger();
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    // A second session that checks what the server holds.
    TfrmObject *checker = nullptr;
};

void TestFrmRBS::initTestCase()
{
    // Runs once for all cases and fills sim, which every Control, Statements and Exec call below
    // needs.
    main = StartAdminTest(sim, FrmrbsAlias);
}

void TestFrmRBS::init()
{
    // Two separate logons: dba drives the windows, while checker does setup, teardown and
    // read-back, so the checks do not run through the editor's own session.
    dba = LogonDba(main.get(), FrmrbsAlias);
    checker = LogonDba(main.get(), FrmrbsAlias);
}

void TestFrmRBS::cleanup()
{
    // Cleared first, or a fault left over from a failed case could also break the drops below.
    Control(sim, "fault.clear");
    // The segment is taken offline before its drop, and it is dropped before the tablespaces it
    // may live in. Each statement is tried on its own, so one that fails for an object this case
    // never made does not stop the rest.
    for (const char *sql : {"ALTER ROLLBACK SEGMENT rbs_a OFFLINE", "DROP ROLLBACK SEGMENT rbs_a",
                            "DROP TABLESPACE rbs_ts", "DROP TABLESPACE rbs_ts2"}) {
        try {
            checker->ExecSQL(QString::fromLatin1(sql));
        } catch (const std::exception &) {
            // Not made by this case.
        }
    }
    closeAllWindows(main.get());
}

void TestFrmRBS::createdSegmentShowsInTheDictionary()
{
    // The tablespace must exist before the editor names it.
    checker->ExecSQL(u"CREATE TABLESPACE rbs_ts DATAFILE '/d/rbs01.dbf' SIZE 10M"_qs);
    // Answers records every message box the window shows, so an empty list after compile means no
    // error or warning came up.
    actiontest::Answers answers;
    TfrmRBS *e = open(QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"ROLLBACK SEGMENT - 新規"_qs);
    // A new segment has no source page, and shrink and drop stay disabled because nothing exists
    // yet on the server.
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabSource)));
    QVERIFY(!e->actShrink->isEnabled());
    QVERIFY(!e->actDelete->isEnabled());
    typeInto(e->txtName, u"rbs_a"_qs);
    e->chkPublic->setChecked(true);
    e->cmbTBS->setEditText(u"RBS_TS"_qs);
    typeInto(e->txtInit, u"128"_qs);
    // For these unit combos index 1 reads back as KB and index 0 as MB, as the checks after the
    // compile show.
    e->cmbInit->setCurrentIndex(1);
    typeInto(e->txtNext, u"64"_qs);
    e->cmbNext->setCurrentIndex(1);
    typeInto(e->txtMin, u"4"_qs);
    typeInto(e->txtMax, u"100"_qs);
    typeInto(e->txtOptimal, u"1"_qs);
    e->cmbOptimal->setCurrentIndex(0);
    e->chkOnline->setChecked(true);
    clearJournal();
    compile(e);
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    // The lower-case name is sent upper-cased, each size goes out in the unit chosen, and the
    // ONLINE box becomes its own ALTER after the CREATE.
    QCOMPARE(journal(u"RBS_A"_qs),
             (QStringList{u"CREATE PUBLIC ROLLBACK SEGMENT RBS_A\nTABLESPACE RBS_TS\n"
                          "STORAGE(INITIAL 128K NEXT 64K MINEXTENTS 4 MAXEXTENTS 100 OPTIMAL 1M)"_qs,
                          u"ALTER ROLLBACK SEGMENT RBS_A ONLINE"_qs}));
    // Worked numbers: 128K is 128 × 1024 = 131072, 64K is 65536, and OPTIMAL 1M is 1048576 bytes;
    // the owner is PUBLIC because of the checkbox.
    QCOMPARE(segment(u"RBS_A"_qs),
             QStringList{u"PUBLIC|RBS_TS|131072|65536|4|100|ONLINE|1048576"_qs});
    // The window now shows the segment as the server holds it.
    QCOMPARE(e->windowTitle(), u"ROLLBACK SEGMENT - RBS_A @ "_qs + QLatin1String(FrmrbsAlias));
    // After the reload the window turns server bytes back into units: 1048576 shows as 1 MB and
    // 131072 as 128 KB.
    QCOMPARE(e->txtOptimal->text(), u"1"_qs);
    QCOMPARE(e->cmbOptimal->currentText(), u"MB"_qs);
    QCOMPARE(e->txtInit->text(), u"128"_qs);
    QCOMPARE(e->cmbInit->currentText(), u"KB"_qs);
    QVERIFY(e->chkOnline->isChecked());
    // Right after loading, the window counts as unchanged, and shrink is enabled now that the
    // segment exists.
    QVERIFY(!e->Changed());
    QVERIFY(e->actShrink->isEnabled());
}

void TestFrmRBS::alterSendsOnlyWhatChanged()
{
    // Only INITIAL, NEXT and OPTIMAL are given, so MINEXTENTS keeps the server's default, which
    // reads back as 2.
    checker->ExecSQL(u"CREATE ROLLBACK SEGMENT rbs_a STORAGE (INITIAL 64K NEXT 64K OPTIMAL 512K)"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    actiontest::Answers answers;
    TfrmRBS *e = open(u"RBS_A"_qs);
    QVERIFY(e);
    // OPTIMAL 512K is shown as 512 in its unit.
    QCOMPARE(e->txtOptimal->text(), u"512"_qs);
    typeInto(e->txtMax, u"77"_qs);
    // An emptied OPTIMAL box is sent as OPTIMAL NULL.
    typeInto(e->txtOptimal, QString());
    e->chkOnline->setChecked(false);
    QVERIFY(e->Changed());
    // While edits are unsaved, shrink is disabled.
    QVERIFY(!e->actShrink->isEnabled());
    clearJournal();
    compile(e);
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    // INITIAL, NEXT and MINEXTENTS were not touched and stay out of the STORAGE clause. The status
    // change follows as a separate ALTER.
    QCOMPARE(journal(u"RBS_A"_qs),
             (QStringList{u"ALTER ROLLBACK SEGMENT RBS_A\nSTORAGE( MAXEXTENTS 77 OPTIMAL NULL)"_qs,
                          u"ALTER ROLLBACK SEGMENT RBS_A OFFLINE"_qs}));
    // The owner is SYS and the tablespace SYSTEM because the CREATE gave neither PUBLIC nor
    // TABLESPACE. OPTSIZE reads 0 through the NVL in segment.
    QCOMPARE(segment(u"RBS_A"_qs), QStringList{u"SYS|SYSTEM|65536|65536|2|77|OFFLINE|0"_qs});
    QVERIFY(e->txtOptimal->text().isEmpty());
    // Nothing changed: nothing is sent.
    clearJournal();
    // Once OnChange has run, compile compares the fields with the server. It finds nothing
    // different, says so in one message and sends no statement.
    e->OnChange();
    compile(e);
    QCOMPARE(answers.texts(), QStringList{u"変更箇所が見つかりませんでした。"_qs});
    QVERIFY(journal(u"RBS_A"_qs).isEmpty());
}

void TestFrmRBS::changedTablespaceRecreatesTheSegment()
{
    checker->ExecSQL(u"CREATE TABLESPACE rbs_ts DATAFILE '/d/rbs01.dbf' SIZE 10M"_qs);
    // Made without a TABLESPACE clause, so naming RBS_TS in the window is a real move.
    checker->ExecSQL(u"CREATE ROLLBACK SEGMENT rbs_a STORAGE (INITIAL 64K NEXT 64K)"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    actiontest::Answers answers;
    TfrmRBS *e = open(u"RBS_A"_qs);
    QVERIFY(e);
    e->cmbTBS->setEditText(u"RBS_TS"_qs);
    clearJournal();
    compile(e);
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    // A rollback segment's tablespace cannot be altered, so the window takes the segment offline,
    // drops it, and creates it again with the full storage it read, including the defaults
    // MINEXTENTS 2 and MAXEXTENTS 32765. Because the segment was online, it is brought online
    // again.
    QCOMPARE(journal(u"RBS_A"_qs),
             (QStringList{u"ALTER ROLLBACK SEGMENT RBS_A OFFLINE"_qs, u"DROP ROLLBACK SEGMENT RBS_A"_qs,
                          u"CREATE ROLLBACK SEGMENT RBS_A\nTABLESPACE RBS_TS\nSTORAGE(INITIAL 64K NEXT 64K "
                          "MINEXTENTS 2 MAXEXTENTS 32765)"_qs,
                          u"ALTER ROLLBACK SEGMENT RBS_A ONLINE"_qs}));
    // The same sizes, now in RBS_TS.
    QCOMPARE(segment(u"RBS_A"_qs), QStringList{u"SYS|RBS_TS|65536|65536|2|32765|ONLINE|0"_qs});
}

void TestFrmRBS::failedRecreationBringsTheSegmentBackOnline()
{
    checker->ExecSQL(u"CREATE TABLESPACE rbs_ts DATAFILE '/d/rbs01.dbf' SIZE 10M"_qs);
    checker->ExecSQL(u"CREATE ROLLBACK SEGMENT rbs_a"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    TfrmRBS *e = open(u"RBS_A"_qs);
    QVERIFY(e);
    // A changed MINEXTENTS takes the re-creation path, as the DROP fault below shows.
    typeInto(e->txtMin, u"3"_qs);
    // The drop fails after the segment went offline.
    Control(sim, "fault.add call=execute match=\"DROP ROLLBACK SEGMENT\" code=1545 count=1");
    // Takes the message boxes the failure raises.
    RecordedMessages messages;
    compile(e);
    // The segment is online again and still has MINEXTENTS 2, so the OFFLINE was undone and the
    // old definition stands.
    QCOMPARE(segment(u"RBS_A"_qs).value(0).section(u'|', 6, 6), u"ONLINE"_qs);
    QCOMPARE(segment(u"RBS_A"_qs).value(0).section(u'|', 4, 4), u"2"_qs);
    // The edits stay for another try.
    QVERIFY(e->Changed());
    QCOMPARE(e->txtMin->text(), u"3"_qs);
}

void TestFrmRBS::shrinkAndDrop()
{
    checker->ExecSQL(u"CREATE ROLLBACK SEGMENT rbs_a STORAGE (OPTIMAL 1M)"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    actiontest::Answers answers;
    TfrmRBS *e = open(u"RBS_A"_qs);
    QVERIFY(e);
    // The QPointer turns null once the window is deleted, which tells whether a drop closed it.
    QPointer<TfrmRBS> alive(e);
    // The first answer is No: the question appears but SHRINKS stays at 0. The Yes that follows
    // performs one shrink, which makes the count 1.
    answers.questionButton = IDNO;
    e->actShrink->trigger();
    QCOMPARE(answers.texts(), QStringList{u"最適サイズに縮小しますか？"_qs});
    const QString shrinks = u"SELECT V.SHRINKS FROM V$ROLLSTAT V, DBA_ROLLBACK_SEGS R WHERE V.USN = "
                            "R.SEGMENT_ID AND R.SEGMENT_NAME = 'RBS_A'"_qs;
    QCOMPARE(rowsOf(checker, shrinks), QStringList{u"0"_qs});
    answers.questionButton = IDYES;
    e->actShrink->trigger();
    QCOMPARE(rowsOf(checker, shrinks), QStringList{u"1"_qs});

    // Online, the server refuses the drop and the window stays.
    answers.shown.clear();
    // The server refuses to drop an online segment, so the window survives and the dictionary row
    // remains.
    e->actDelete->trigger();
    QVERIFY(alive);
    QCOMPARE(answers.texts().value(0), u"オブジェクトを削除しますか？"_qs);
    QCOMPARE(segment(u"RBS_A"_qs).size(), 1);
    // The segment is set offline from the second session, outside the window; the window's next
    // drop then succeeds.
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a OFFLINE"_qs);
    answers.shown.clear();
    e->actDelete->trigger();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(segment(u"RBS_A"_qs).isEmpty());
    // The window goes away only after the success message, so QTRY_VERIFY lets the event loop run
    // until the pointer is null.
    QTRY_VERIFY(!alive);
}

void TestFrmRBS::missingSegmentOpensNoWindow()
{
    actiontest::Answers answers;
    // A name the server lacks gives exactly one message, and open returns null.
    QVERIFY(!open(u"NOTHERE"_qs));
    QCOMPARE(answers.texts(), QStringList{u"定義情報を読み込めませんでした。"_qs});
}

void TestFrmRBS::scriptFollowsTheScriptOptions()
{
    checker->ExecSQL(u"CREATE TABLESPACE rbs_ts DATAFILE '/d/rbs01.dbf' SIZE 10M"_qs);
    checker->ExecSQL(u"CREATE PUBLIC ROLLBACK SEGMENT rbs_a TABLESPACE rbs_ts STORAGE (INITIAL 1M NEXT 512K "
                     "OPTIMAL 4M)"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    // Joined with newlines, the script has one statement per block, each closed by a line holding
    // only a slash, and the ONLINE step comes after the CREATE.
    const QStringList full = dba->ScriptToRun(70, QString(), u"RBS_A"_qs, QString(), u"RBS_A"_qs);
    QCOMPARE(full.join(u'\n'),
             u"CREATE PUBLIC ROLLBACK SEGMENT RBS_A\nTABLESPACE RBS_TS\n"
             "STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 2 MAXEXTENTS 32765 OPTIMAL 4M)\n/\n"
             "ALTER ROLLBACK SEGMENT RBS_A ONLINE\n/"_qs);
    // With the Tablespace and Storage script options off, the TABLESPACE and STORAGE lines are
    // left out, while PUBLIC and the ONLINE step stay.
    Settings().ScriptOption.Tablespace = false;
    Settings().ScriptOption.Storage = false;
    const QStringList bare = dba->ScriptToRun(70, QString(), u"RBS_A"_qs, QString(), u"RBS_A"_qs);
    QCOMPARE(bare.join(u'\n'),
             u"CREATE PUBLIC ROLLBACK SEGMENT RBS_A\n/\nALTER ROLLBACK SEGMENT RBS_A ONLINE\n/"_qs);
}

void TestFrmRBS::screenshot()
{
    checker->ExecSQL(u"CREATE TABLESPACE rbs_ts DATAFILE '/d/rbs01.dbf' SIZE 10M"_qs);
    checker->ExecSQL(u"CREATE PUBLIC ROLLBACK SEGMENT rbs_a TABLESPACE rbs_ts STORAGE (INITIAL 1M NEXT 512K "
                     "MINEXTENTS 4 MAXEXTENTS 200 OPTIMAL 8M)"_qs);
    checker->ExecSQL(u"ALTER ROLLBACK SEGMENT rbs_a ONLINE"_qs);
    main->resize(1000, 700);
    TfrmRBS *e = open(u"RBS_A"_qs);
    QVERIFY(e);
    // When the editor has a parent frame, that frame is resized; otherwise the editor itself is.
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(560, 380);
    // The wait for exposure plus a short pause lets layout and painting finish before the grab.
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    // The picture goes into the build directory given by TEST_BINARY_DIR.
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmrbs_define.png"_qs;
    QVERIFY(e->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmRBS)
#include "tst_frmrbs.moc"
