// A table's re-creation while another process writes it: the home's sqlplus
// updates a row and commits while the re-creation copies the rows (the
// copy slowed by the simulator's fault injection) or waits to swap, with a
// third process loading the database meanwhile. Thirty runs, the writer
// started when the re-creation reaches its copy or its last statement
// before the swap. Every run the re-creation ends whole with no message,
// and the writer's committed update is in the table made again; a writer
// that reached the name in the instant between the old table's drop and
// the new one's rename was refused (ORA-00942) and committed nothing.
// Never is an update committed into the dropped table.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "controls/vngrid.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fmain.h"

#include <QProcess>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const RaceAlias = "TBRACE";

// The home's sqlplus as `connect`, fed `input` on its standard input,
// running on its own.
std::unique_ptr<QProcess> startSqlPlus(const QString &connect, const QString &input)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORACLE_HOME"_qs, QString::fromUtf8(SIM_HOME_DIR));
    env.remove(u"NLS_LANG"_qs);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/sqlplus"_qs, {u"-S"_qs, connect});
    p->write(input.toUtf8());
    p->closeWriteChannel();
    return p;
}

} // namespace

class TestFrmTableRacingWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void committedUpdateOfAnotherProcessIsNeverLost();

private:
    void sql(const std::string &user, const QString &text) { Exec(sim, RaceAlias, user, text.toStdString()); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    std::unique_ptr<QProcess> load;
};

void TestFrmTableRacingWriter::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    // In a file, which the home's sqlplus opens too.
    Control(sim, std::string("instance.create alias=") + RaceAlias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER q1 IDENTIFIED BY q1", "GRANT CONNECT, RESOURCE TO q1",
                          "CREATE USER writer IDENTIFIED BY w", "GRANT CONNECT TO writer",
                          "CREATE USER loader IDENTIFIED BY l", "GRANT CONNECT TO loader",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx"})
        sql("SYS", QString::fromLatin1(s));
    sql("Q1", u"CREATE TABLE LD (ID NUMBER CONSTRAINT LD_PK PRIMARY KEY, B VARCHAR2(20), C VARCHAR2(20))"_qs);
    for (int i = 1; i <= 10; ++i)
        sql("Q1", u"INSERT INTO LD VALUES (%1, 'b%1', 'c%1')"_qs.arg(i));
    sql("Q1", u"CREATE TABLE NOISE (N NUMBER)"_qs);
    sql("Q1", u"INSERT INTO NOISE VALUES (0)"_qs);
    sql("Q1", u"COMMIT"_qs);
    sql("Q1", u"GRANT UPDATE, SELECT ON LD TO writer"_qs);
    sql("Q1", u"GRANT UPDATE ON NOISE TO loader"_qs);
    tabletest::registerTableEditors();
    tabletest::quietDdlOptions();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(RaceAlias));
    // The load: another process committing one small change after another
    // for as long as the runs last.
    load = startSqlPlus(u"loader/l@"_qs + QString::fromLatin1(RaceAlias),
                        u"BEGIN FOR I IN 1 .. 100000000 LOOP UPDATE Q1.NOISE SET N = N + 1; COMMIT; END LOOP; "
                        "END;\n/\nEXIT\n"_qs);
    QVERIFY(load->waitForStarted());
}

void TestFrmTableRacingWriter::cleanupTestCase()
{
    TfrmDDLExec::BeforeStatement() = nullptr;
    if (load) {
        load->kill();
        load->waitForFinished(-1);
    }
    Control(sim, "fault.clear");
    closeAllWindows(main.get());
}

void TestFrmTableRacingWriter::committedUpdateOfAnotherProcessIsNeverLost()
{
    int updated = 0, refused = 0;
    for (int run = 0; run < 30; ++run) {
        const QString where = u"run %1"_qs.arg(run);
        // Runs alternate where the writer starts: as the rows are copied
        // (the copy slowed), or at the last statement before the swap; two
        // runs of three wait until the writer has logged on and goes for
        // the row before the statement runs.
        const bool atCopy = run % 2 == 0;
        const bool awaitTheWriter = run % 3 != 2;
        Control(sim, "fault.add call=execute match=\"INSERT INTO Q1.\" delay=300 count=1");
        std::unique_ptr<QProcess> writer;
        QByteArray wrote;
        TfrmDDLExec::BeforeStatement() = [&](const QString &text) {
            const bool here = atCopy ? text.startsWith(u"INSERT INTO Q1."_qs)
                                     : text.startsWith(u"COMMENT ON TABLE Q1."_qs) && text.contains(u" ready "_qs);
            if (!here || writer)
                return;
            writer = startSqlPlus(u"writer/w@"_qs + QString::fromLatin1(RaceAlias),
                                  u"SET HEADING OFF FEEDBACK ON\nSELECT 'going' FROM DUAL;\n"
                                  "UPDATE Q1.LD SET B = 'changed' WHERE ID = 7;\nCOMMIT;\nEXIT\n"_qs);
            QVERIFY(writer->waitForStarted());
            // Read without an event loop: the execution window is in the
            // middle of its run.
            while (awaitTheWriter && !wrote.contains("going") && writer->waitForReadyRead(-1))
                wrote += writer->readAll();
        };
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"q1"_qs, u"q1"_qs, QString::fromLatin1(RaceAlias));
        auto *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"Q1"_qs, u"LD"_qs, 0, false, 0));
        QVERIFY2(e, qPrintable(where));
        const QString third = e->grdColumn->Cells(0, 3);
        e->grdColumn->SetCurrentCell(0, 3);
        e->actColUp->trigger();
        RecordedMessages messages;
        const QStringList stopped = tabletest::compileAndClose(e);
        TfrmDDLExec::BeforeStatement() = nullptr;
        QVERIFY2(writer, qPrintable(where));
        QVERIFY(writer->waitForFinished(-1));
        wrote += writer->readAll();
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped.join(u'\n')));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(where + ": " + messages.texts.join(u'\n')));
        // The re-creation went through whole: the column moved, no copy left.
        QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'Q1' AND TABLE_NAME = 'LD' "
                              "ORDER BY COLUMN_ID"_qs)
                     .value(1),
                 third);
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_TABLES WHERE OWNER = 'Q1' AND TABLE_NAME LIKE 'LD%'"_qs),
                 QStringList{u"1"_qs});
        const QString now = rowsOf(dba, u"SELECT B FROM Q1.LD WHERE ID = 7"_qs).value(0);
        if (wrote.contains("Commit complete.") && wrote.contains("1 row updated.")) {
            QVERIFY2(now == u"changed"_qs,
                     qPrintable(where + u": the committed update is lost:\n"_qs + QString::fromUtf8(wrote)));
            ++updated;
        } else {
            QVERIFY2(wrote.contains("ORA-00942"), qPrintable(where + u": "_qs + QString::fromUtf8(wrote)));
            QVERIFY2(now == u"b7"_qs, qPrintable(where + ": " + now));
            ++refused;
        }
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM Q1.LD"_qs), QStringList{u"10"_qs});
        closeAllWindows(main.get());
        dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(RaceAlias));
        sql("Q1", u"UPDATE LD SET B = 'b7' WHERE ID = 7"_qs);
        sql("Q1", u"COMMIT"_qs);
        Control(sim, "fault.clear");
    }
    qInfo("the writer's update went into the table made again %d times, was refused %d times", updated, refused);
    QVERIFY(updated > 0);
    // The load ran the whole time.
    QCOMPARE(load->state(), QProcess::Running);
}

QTEST_MAIN(TestFrmTableRacingWriter)
#include "tst_frmtable_racingwriter.moc"
