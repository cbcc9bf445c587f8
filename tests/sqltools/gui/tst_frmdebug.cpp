// The debugger window over the simulator: a debug run of a stored procedure
// on the connection window's main connection, driven through the window's
// actions and grid from its background connection. The run's output is read
// back afterwards on the target session. Timeouts are scaled down so that a
// fault fails instead of hanging.
#include "sqlfixture.h"

#include "controls/vngrid.h"
#include "sqltools/fdebug.h"

#include <QSignalSpy>

using namespace sqltest;

namespace
{

const char *const kUnits[] = {
    "CREATE OR REPLACE PROCEDURE dbg_inner(k IN NUMBER) IS\n"
    "  doubled NUMBER;\n"
    "BEGIN\n"
    "  doubled := k * 2;\n"
    "END dbg_inner;",
    "CREATE OR REPLACE PROCEDURE dbg_outer(times IN NUMBER) IS\n" // 1
    "  i NUMBER := 0;\n"                                          // 2
    "  label VARCHAR2(20) := 'pass';\n"                           // 3
    "BEGIN\n"                                                     // 4
    "  FOR k IN 1 .. times LOOP\n"                                // 5
    "    i := i + 1;\n"                                           // 6
    "    dbg_inner(k);\n"                                         // 7
    "    DBMS_OUTPUT.PUT_LINE(label || ' ' || i);\n"              // 8
    "  END LOOP;\n"                                               // 9
    "END dbg_outer;",
    "ALTER PROCEDURE dbg_inner COMPILE DEBUG",
    "ALTER PROCEDURE dbg_outer COMPILE DEBUG",
};

// The block the run executes: three passes of dbg_outer, then DBMS_DEBUG.DEBUG_OFF on the target
// session.
const QString kBlock = u"BEGIN\n  dbg_outer(3);\n  DBMS_DEBUG.DEBUG_OFF;\nEND;"_qs;

// Each test gets a fresh logon and run from init. The message-box handler stays in place for the
// whole case.
class TestFrmDebug : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void stepsIntoAndOutAndStopsAtBreakpoints();
    void abortEndsTheRun();
    void targetThatNeverComesKeepsTheWindowAlive();

private:
    TfrmDebug *open(const QString &id);
    // The grid's rows after its titles: frame|name|value.
    QStringList rows(TfrmDebug *w) const;
    int rowOf(TfrmDebug *w, const QString &frame, const QString &name) const;
    bool marked(TfrmDebug *w, int row, int mark) const;
    int currentRow(TfrmDebug *w) const;
    QStringList output();

    TfrmObject *m_scott = nullptr;
    // Made by init on the logon's main connection, so output() reads the run's DBMS_OUTPUT on that
    // same connection.
    std::unique_ptr<TDebugRun> m_run;
    QList<int> m_answers; // buttons for the next questions, in turn
    // The text of every message box shown, in order.
    QStringList m_shown;
    // Keeps the answering handler in place from initTestCase until cleanupTestCase.
    std::unique_ptr<ScopedMessageBoxAnswers> m_boxes;
};

void TestFrmDebug::initTestCase()
{
    // Set in the environment before the simulator is started, so the debug waits run at the scaled
    // length and a target that never comes ends quickly.
    qputenv("VARNOLT_SIM_DEBUG_SECOND_MS", "20");
    sqltest::server().start();
    for (const char *sql : kUnits) {
        TvnOraQuery q;
        q.SetDatabaseName(sqltest::kOther);
        q.ParamCheck = false;
        q.SetSQLText(QString::fromUtf8(sql));
        q.ExecSQL();
    }
    // Each box is recorded, then answered with the next queued button. When none is queued it gets
    // IDOK.
    m_boxes = std::make_unique<ScopedMessageBoxAnswers>([this](const MessageBoxRequest &r) {
        m_shown << r.text;
        return MessageBoxAnswer{m_answers.isEmpty() ? IDOK : m_answers.takeFirst(), {}};
    });
}

void TestFrmDebug::cleanupTestCase()
{
    // The handler is dropped before the server stops.
    m_boxes.reset();
    sqltest::server().stop();
}

void TestFrmDebug::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
    m_shown.clear();
    m_answers.clear();
    // The run is bound to this test's main connection. Its Start gives the id the window attaches
    // with.
    m_run = std::make_unique<TDebugRun>(m_scott->dbsMain());
}

void TestFrmDebug::cleanup()
{
    // The run is waited for before it is destroyed and before the windows and connections under it
    // are closed.
    if (m_run)
        m_run->Wait();
    m_run.reset();
    sqltest::server().closeAll();
}

TfrmDebug *TestFrmDebug::open(const QString &id)
{
    // The window attaches to the run by id. Its first CallDone marks the attach as done, and
    // without one within 15 seconds open() returns null.
    TfrmDebug *w = TfrmDebug::Create(nullptr, m_scott, id, [] { return 2.4; });
    QSignalSpy attached(w, &TfrmDebug::CallDone);
    if (!attached.wait(15000))
        return nullptr;
    return w;
}

QStringList TestFrmDebug::rows(TfrmDebug *w) const
{
    QStringList out;
    // Row 0 holds the titles, so reading starts at 1. An empty row comes out as "||".
    for (int r = 1; r < w->grdVariable->RowCount(); ++r)
        out << w->grdVariable->Rows(r).join(u'|');
    return out;
}

int TestFrmDebug::rowOf(TfrmDebug *w, const QString &frame, const QString &name) const
{
    // Frame and name must both match, since one name can stand in two frames. The result is -1
    // when absent, which the step-out check uses to show the inner frame's rows have gone.
    for (int r = 1; r < w->grdVariable->RowCount(); ++r)
        if (w->grdVariable->Cells(0, r) == frame && w->grdVariable->Cells(1, r) == name)
            return r;
    return -1;
}

bool TestFrmDebug::marked(TfrmDebug *w, int row, int mark) const
{
    // markersAtLine gives a bit set per line, and mark is a bit number. So testing CurrentMark
    // means testing bit 1u << CurrentMark.
    return (w->txtSource->markersAtLine(row) & (1u << mark)) != 0;
}

int TestFrmDebug::currentRow(TfrmDebug *w) const
{
    // Returns the zero-based row of the first line with the current-statement marker, or -1 when
    // no line is current.
    for (int r = 0; r < w->txtSource->lines(); ++r)
        if (marked(w, r, TfrmDebug::CurrentMark))
            return r;
    return -1;
}

QStringList TestFrmDebug::output()
{
    // Each call with STATUS 0 yields one LINE. The loop stops on a non-zero or null STATUS, so the
    // lines come back in the order the run wrote them.
    TvnOraQuery q;
    q.SetDatabaseName(m_scott->dbsMain()->DatabaseName());
    q.SetSQLText(u"BEGIN DBMS_OUTPUT.GET_LINE(:LINE, :STATUS); END;"_qs);
    TOciParam *line = q.ParamByName(u"LINE"_qs);
    line->SetOParamType(access::odOut);
    line->SetODataType(access::otString);
    line->SetODataSize(4000);
    TOciParam *status = q.ParamByName(u"STATUS"_qs);
    status->SetOParamType(access::odOut);
    status->SetODataType(access::otInteger);
    QStringList lines;
    for (;;) {
        q.ExecSQL();
        if (status->IsNull() || status->AsInteger() != 0)
            return lines;
        lines << line->AsString();
    }
}

void TestFrmDebug::stepsIntoAndOutAndStopsAtBreakpoints()
{
    const QString id = m_run->Start(kBlock, 65535);
    QVERIFY(!id.isEmpty());
    QSignalSpy ended(m_run.get(), &TDebugRun::Finished);
    TfrmDebug *w = open(id);
    QVERIFY(w);

    // Stopped on the called procedure's first statement.
    QVERIFY(w->txtSource->text(0).startsWith(u"PROCEDURE dbg_outer"_qs));
    QCOMPARE(currentRow(w), 4);
    QVERIFY(w->txtLog->text().contains(u"  SCOTT.DBG_OUTER"_qs));
    QVERIFY(w->txtLog->text().contains(u"StackDepth : 2"_qs));
    // Frame 2 holds dbg_outer's argument and locals at their starting values, followed by one
    // empty row.
    QCOMPARE(rows(w), (QStringList{u"2|TIMES|3"_qs, u"2|I|0"_qs, u"2|LABEL|pass"_qs, u"||"_qs}));

    // Step over three lines.
    for (int expected : {5, 6, 7}) {
        w->actNextLine->trigger();
        QCOMPARE(currentRow(w), expected);
    }
    QCOMPARE(w->grdVariable->Cells(2, rowOf(w, u"2"_qs, u"I"_qs)), u"1"_qs);

    // Into the call on line 7 (from the next pass), out again.
    w->actNextLine->trigger();
    w->actNextLine->trigger();
    QCOMPARE(currentRow(w), 6);
    // Stepping into the call shows dbg_inner at row 3, its assignment. K is 2 in the second pass,
    // and DOUBLED is still unset.
    w->actAnyCall->trigger();
    QVERIFY(w->txtSource->text(0).startsWith(u"PROCEDURE dbg_inner"_qs));
    QCOMPARE(currentRow(w), 3);
    QCOMPARE(w->grdVariable->Cells(2, rowOf(w, u"3"_qs, u"K"_qs)), u"2"_qs);
    QCOMPARE(w->grdVariable->Cells(2, rowOf(w, u"3"_qs, u"DOUBLED"_qs)), u"(null)"_qs);
    w->actAnyReturn->trigger();
    QVERIFY(w->txtSource->text(0).startsWith(u"PROCEDURE dbg_outer"_qs));
    QCOMPARE(currentRow(w), 7);
    QCOMPARE(rowOf(w, u"3"_qs, u"K"_qs), -1);

    // A breakpoint on line 7 by a click in the margin; continue to it.
    w->txtSourceClick(6);
    QVERIFY(marked(w, 6, TfrmDebug::BreakPointMark));
    w->txtSource->setCursorPosition(6, 0);
    w->actSetBreakPointExecute();
    QCOMPARE(m_shown.last(), u"指定した行には既にブレークポイントが設定されています。"_qs);
    w->actExec->trigger();
    QCOMPARE(currentRow(w), 6);
    QVERIFY(marked(w, 6, TfrmDebug::BreakPointMark));
    QCOMPARE(w->grdVariable->Cells(2, rowOf(w, u"2"_qs, u"I"_qs)), u"3"_qs);

    // Change a local in the grid; the value is read back.
    const int iRow = rowOf(w, u"2"_qs, u"I"_qs);
    // An edit in the value column is sent to the run. The cell is checked only after that call's
    // CallDone, once the window is no longer busy.
    QSignalSpy edited(w, &TfrmDebug::CallDone);
    w->grdVariable->SetEditText(2, iRow, u"41"_qs);
    QVERIFY(edited.wait(15000));
    QCOMPARE(w->grdVariable->Cells(2, iRow), u"41"_qs);
    QVERIFY(!w->Busy());

    // Closing by hand asks, and No keeps the window.
    m_answers << IDNO;
    w->close();
    QTRY_VERIFY(m_shown.contains(u"デバッグを終了しますか？"_qs));
    QVERIFY(w->isVisible());

    // Off the breakpoint, on to the end: the run ends and the window goes.
    w->txtSourceClick(6);
    QVERIFY(!marked(w, 6, TfrmDebug::BreakPointMark));
    QPointer<TfrmDebug> alive(w);
    // The run's end closes the window, and the QPointer becomes null once the window is deleted.
    connect(m_run.get(), &TDebugRun::Finished, w, &TfrmDebug::CloseByOwner);
    w->actExec->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    QCOMPARE(m_run->RunStatus, 1);
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(output(), (QStringList{u"pass 1"_qs, u"pass 2"_qs, u"pass 41"_qs}));
}

void TestFrmDebug::abortEndsTheRun()
{
    const QString id = m_run->Start(kBlock, 65535);
    QSignalSpy ended(m_run.get(), &TDebugRun::Finished);
    TfrmDebug *w = open(id);
    QVERIFY(w);
    connect(m_run.get(), &TDebugRun::Finished, w, &TfrmDebug::CloseByOwner);
    QPointer<TfrmDebug> alive(w);
    // The abort question is answered Yes.
    m_answers << IDYES;
    w->actAbort->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    QCOMPARE(m_run->RunStatus, 2);
    QVERIFY2(m_run->ErrorMessage.contains(u"ORA-06543"_qs), qPrintable(m_run->ErrorMessage));
    QTRY_VERIFY(alive.isNull());
    QVERIFY(output().isEmpty());
}

void TestFrmDebug::targetThatNeverComesKeepsTheWindowAlive()
{
    // No run at all: SYNCHRONIZE waits its ten (scaled) seconds while the
    // window keeps handling events.
    int ticks = 0;
    QTimer timer;
    // Ticks every 10 ms while the window waits. Five or more show the event loop kept turning
    // during the wait.
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(10);
    // The id names no run, so the attach waits for a target that never comes and then ends with
    // CallDone.
    TfrmDebug *w = TfrmDebug::Create(nullptr, m_scott, u"NOTARGET"_qs, [] { return 2.4; });
    QSignalSpy attached(w, &TfrmDebug::CallDone);
    QVERIFY(attached.wait(15000));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    // The wait gave up, so the window is unsynchronized and shows no source, yet Exec stays
    // enabled.
    QVERIFY(!w->Debugger().Synchronized);
    QCOMPARE(w->txtSource->text(), QString());
    QVERIFY(w->actExec->isEnabled());

    // The picture of a stopped run, as the user sees it.
    const QString id = m_run->Start(kBlock, 65535);
    // A second window on a real run, stepped once and given 50 ms to repaint before it is grabbed.
    TfrmDebug *shot = open(id);
    QVERIFY(shot);
    shot->resize(760, 560);
    shot->actNextLine->trigger();
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmdebug.png"_qs;
    QVERIFY(shot->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
    connect(m_run.get(), &TDebugRun::Finished, shot, &TfrmDebug::CloseByOwner);
    shot->actExec->trigger();
    // The run must be over before the first window is closed by its owner's call.
    QTRY_VERIFY_WITH_TIMEOUT(!m_run->Running(), 15000);
    w->CloseByOwner();
}

} // namespace

QTEST_MAIN(TestFrmDebug)
#include "tst_frmdebug.moc"
