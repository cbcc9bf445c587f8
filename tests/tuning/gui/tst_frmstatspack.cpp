// The STATSPACK window against a simulator database kept in a file, so that
// the home's own SQL*Plus reaches it too: STATSPACK installed by spcreate,
// the refusal of other users, snapshots at every level read back through a
// second session, a report between two snapshots loaded with its sections
// and their explanations, purge and truncation checked in the dictionary,
// the checks before a run, and a stand-in SQL*Plus that shows what reached
// its arguments, its input and the temp folder.
#include "../../admin/gui/adminfixture.h"
#include "../../platform/savetarget.h"

#include "access/odora.h"
#include "access/odoraQuery.h"
#include "sqltext/vnmemo.h"
#include "tuning/fstatspack.h"
#include "tuning/vnstatspack.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmstatspackAlias = "SPK10";
const QString Password = u"perf1x"_qs;

QString home()
{
    return QString::fromUtf8(SIM_HOME_DIR);
}

// Answers the next level dialog with the item at `index` (-1: Cancel).
void answerLevel(int index, QStringList *offered = nullptr)
{
    QTimer::singleShot(0, [index, offered] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d) {
            answerLevel(index, offered);
            return;
        }
        auto *combo = d->findChild<QComboBox *>(u"cmbValue"_qs);
        if (offered)
            for (int i = 0; i < combo->count(); ++i)
                *offered << combo->itemText(i);
        if (index < 0) {
            d->findChild<QPushButton *>(u"btnCancel"_qs)->click();
            return;
        }
        combo->setCurrentIndex(index);
        d->findChild<QPushButton *>(u"btnOk"_qs)->click();
    });
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

class TestFrmStatsPack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void otherUsersAreRefused();
    void snapshotsAtEveryLevel();
    void olderReleasesTakeTheirLevelsAndBlock();
    void reportBetweenTwoSnapshots();
    void reportTargetsKeepTheOldReportOrWriteThroughTheLink_data();
    void reportTargetsKeepTheOldReportOrWriteThroughTheLink();
    void failedRunLeavesTheOldReport();
    void checksBeforeARun_data();
    void checksBeforeARun();
    void purgeOfThreeAndTruncation();
    void sqlPlusSeesNoPasswordOutsideItsInput();
    void administrationMenuOpensOneWindow();
    void listThatCannotBeReadIsTriedOnceMore();
    void failedSnapshotLeavesTheList();
    void screenshot();

private:
    TfrmStatsPack *open(TfrmObject *w)
    {
        return qobject_cast<TfrmStatsPack *>(main->OpenWindow(u"TfrmStatsPack"_qs, w));
    }
    // The snapshot IDs and levels the server holds, read on another session.
    QList<QPair<int, int>> stored()
    {
        QList<QPair<int, int>> out;
        access::TvnOraQuery *q = dba->OpenQuery(
            u"SELECT SNAP_ID, SNAP_LEVEL FROM PERFSTAT.STATS$SNAPSHOT ORDER BY SNAP_ID"_qs);
        for (; !q->Eof(); q->Next())
            out << qMakePair(q->Fields()[0]->AsInteger(), q->Fields()[1]->AsInteger());
        q->Close();
        return out;
    }
    int count(const QString &sql)
    {
        access::TvnOraQuery *q = dba->OpenQuery(sql);
        const int n = q->Fields()[0]->AsInteger();
        q->Close();
        return n;
    }
    void snap(int times)
    {
        for (int i = 0; i < times; ++i)
            perf->ExecSQL(statspack::SnapshotBlock(5, perf->ServerVersion));
    }
    void select(TfrmStatsPack *s, const QStringList &ids)
    {
        s->lstSnapshot->clearSelection();
        for (int i = 0; i < s->lstSnapshot->topLevelItemCount(); ++i)
            if (ids.contains(s->lstSnapshot->topLevelItem(i)->text(0)))
                s->lstSnapshot->topLevelItem(i)->setSelected(true);
    }
    // Clicks the log `offset` characters into the first `text` of the
    // report (scrolled into view); the line it is on.
    int clickTitle(TfrmStatsPack *s, const QString &text, int offset)
    {
        const QString all = s->txtLog->text();
        const int at = int(all.indexOf(text));
        const int line = int(all.left(at).count(u'\n'));
        const int column = at - int(all.lastIndexOf(u'\n', at - 1)) - 1 + offset;
        s->txtLog->setFirstVisibleLine(qMax(0, line - 2));
        const long pos = s->txtLog->positionFromLineIndex(line, column);
        const QPoint p(
            int(s->txtLog->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
            int(s->txtLog->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos)) + 4);
        QTest::mouseClick(s->txtLog->viewport(), Qt::LeftButton, {}, p);
        QCoreApplication::processEvents();
        return line;
    }
    // A stand-in SQL*Plus that appends its arguments and input to files of
    // its folder, one record a run.
    QString standIn()
    {
        const QString path = work.filePath(u"standin/sqlplus"_qs);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n"
                "here=$(dirname \"$0\")\n"
                "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; echo; } >> \"$here/argv\"\n"
                "{ cat; echo '--'; } >> \"$here/stdin\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr, *perf = nullptr;
    QTemporaryDir work;
};

void TestFrmStatsPack::initTestCase()
{
    const QString simDir = PrepareFolders().path() + u"/sim"_qs;
    QDir().mkpath(simDir);
    sim = LoadSimulator();
    Control(sim, std::string("instance.create alias=") + FrmstatspackAlias +
                     " profile=10.2.0.4 file=" + simDir.toStdString() + "/" +
                     QString::fromLatin1(FrmstatspackAlias).toLower().toStdString() + ".db");
    Exec(sim, FrmstatspackAlias, "SYS", "CREATE USER systemx IDENTIFIED BY manager");
    Exec(sim, FrmstatspackAlias, "SYS", "GRANT CONNECT, DBA TO systemx");
    // STATSPACK installed as a DBA does it: spcreate through the home's SQL*Plus.
    QProcess p;
    p.start(home() + u"/bin/sqlplus"_qs,
            {u"-S"_qs, u"systemx/manager@"_qs + QString::fromLatin1(FrmstatspackAlias),
             u"@"_qs + home() + u"/rdbms/admin/spcreate"_qs});
    QVERIFY(p.waitForStarted());
    p.write((Password + u"\nexit\n"_qs).toLatin1());
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(out.contains(u"STATSPACK is installed"_qs), qPrintable(out));
    RegisterAdminWindows();
    RegisterStatsPackWindow();
    main = maintest::QuietMain();
    main->resize(1100, 760);
    main->show();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
}

void TestFrmStatsPack::init()
{
    dba = LogonDba(main.get(), FrmstatspackAlias);
    Settings().StatsOption = TStatsOption{};
    Settings().StatsOption.REPORT = work.filePath(u"REPORT.LST"_qs);
    Settings().Option.TempDir = work.filePath(u"temp"_qs) + u'/';
    QDir(Settings().Option.TempDir).removeRecursively();
    perf = TfrmObject::Create(main.get(), 0, Password, u"perfstat"_qs, QString::fromLatin1(FrmstatspackAlias));
    perf->ExecSQL(u"DELETE FROM STATS$SNAPSHOT"_qs);
    perf->ExecSQL(u"COMMIT"_qs);
}

void TestFrmStatsPack::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmStatsPack::otherUsersAreRefused()
{
    {
        RecordedMessages messages;
        QVERIFY(!open(dba));
        QCOMPARE(messages.texts, QStringList{u"STATSPACK専用のユーザーで接続してください。"_qs});
    }
    QVERIFY(!main->FindChildForm("vn::TfrmStatsPack", u"STATSPACK - "_qs + dba->ConnectionKey(),
                                 false));

    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"STATSPACK - "_qs + perf->ConnectionKey());
    QVERIFY(!open(perf));
    // Switching to a connection without STATSPACK is refused and undone.
    RecordedMessages messages;
    s->cmbDBName->setCurrentIndex(s->cmbDBName->findText(dba->ConnectionKey()));
    s->cmbDBNameChange();
    QCOMPARE(messages.texts,
             QStringList{u"STATSPACK専用のユーザーで接続している必要があります。"_qs});
    QCOMPARE(s->ObjectWindow(), perf);
    QCOMPARE(s->cmbDBName->currentText(), perf->ConnectionKey());
    QCOMPARE(s->windowTitle(), u"STATSPACK - "_qs + perf->ConnectionKey());
}

void TestFrmStatsPack::snapshotsAtEveryLevel()
{
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 0);
    QVERIFY(!s->actTruncate->isEnabled());
    const QList<int> levels{0, 5, 6, 7, 10};
    for (int i = 0; i < levels.size(); ++i) {
        actiontest::Answers answers;
        QStringList offered;
        answerLevel(i, &offered);
        s->actExec->trigger();
        QCOMPARE(answers.texts(), QStringList{u"スナップショットを取得しました。"_qs});
        QCOMPARE(offered, statspack::SnapshotLevels(100204));
        QCOMPARE(stored().size(), i + 1);
        QCOMPARE(stored().last().second, levels[i]);
        QTreeWidgetItem *row = s->lstSnapshot->topLevelItem(i);
        QVERIFY(row);
        QCOMPARE(row->text(0).toInt(), stored().last().first);
        QCOMPARE(row->text(2), u"LEVEL"_qs + QString::number(levels[i]));
        QVERIFY(!row->text(1).isEmpty());
    }
    // Each snapshot holds the instance's statistics.
    QCOMPARE(count(u"SELECT COUNT(DISTINCT SNAP_ID) FROM PERFSTAT.STATS$SYSSTAT"_qs), 5);
    // Cancel takes nothing.
    actiontest::Answers answers;
    answerLevel(-1);
    s->actExec->trigger();
    QVERIFY(answers.texts().isEmpty());
    QCOMPARE(stored().size(), 5);
    QVERIFY(s->actTruncate->isEnabled());
}

void TestFrmStatsPack::olderReleasesTakeTheirLevelsAndBlock()
{
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    struct Back {
        TfrmObject *w;
        qint32 version;
        ~Back() { w->ServerVersion = version; }
    } back{perf, perf->ServerVersion};
    Control(sim, std::string("journal.clear alias=") + FrmstatspackAlias);
    actiontest::Answers answers;
    QStringList offered;
    perf->ServerVersion = 90001;
    answerLevel(2, &offered);
    s->actExec->trigger();
    QCOMPARE(offered, (QStringList{u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs, u"LEVEL6"_qs}));
    offered.clear();
    perf->ServerVersion = 81700;
    answerLevel(1, &offered);
    s->actExec->trigger();
    QCOMPARE(offered, (QStringList{u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs}));
    QCOMPARE(stored(),
             (QList<QPair<int, int>>{{stored()[0].first, 6}, {stored()[0].first + 1, 5}}));
    const QStringList sent = Statements(sim, FrmstatspackAlias);
    QVERIFY2(sent.contains(statspack::SnapshotBlock(6, 90001)),
             qPrintable(sent.join(u"\n--\n"_qs)));
    QVERIFY2(sent.contains(u"BEGIN\n    statspack.snap(5);\nEND;"_qs),
             qPrintable(sent.join(u"\n--\n"_qs)));
}

void TestFrmStatsPack::reportBetweenTwoSnapshots()
{
    snap(1);
    Exec(sim, FrmstatspackAlias, "SYSTEMX", "CREATE TABLE spk_work (n NUMBER)");
    Exec(sim, FrmstatspackAlias, "SYSTEMX",
         "INSERT INTO spk_work SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 40");
    // A query run nine times by this program between the snapshots.
    for (int i = 0; i < 9; ++i)
        count(u"SELECT COUNT(*) FROM SYSTEMX.SPK_WORK WHERE N > 0"_qs);
    snap(2);
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    // The home's programs and scripts are found under the Oracle home.
    QCOMPARE(QFileInfo(s->txtSQLPlusPgm->text()).canonicalFilePath(),
             QFileInfo(home() + u"/bin/sqlplus"_qs).canonicalFilePath());
    QCOMPARE(QFileInfo(s->txtStatsPack->text()).fileName(), u"spreport.sql"_qs);
    QCOMPARE(QFileInfo(s->txtPurge->text()).fileName(), u"sppurge.sql"_qs);
    QCOMPARE(QFileInfo(s->txtTruncate->text()).fileName(), u"sptrunc.sql"_qs);
    const QList<QPair<int, int>> ids = stored();
    QCOMPARE(ids.size(), 3);
    const QString report = work.filePath(u"my reports/Report 1.lst"_qs);
    s->txtReportFile->setText(report);
    QVERIFY(!s->actView->isEnabled());
    select(s, {QString::number(ids[2].first), QString::number(ids[0].first)});
    QVERIFY(s->actView->isEnabled());
    actiontest::Answers answers;
    s->actView->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"STATSPACKのレポート出力を実行しますか？"_qs,
                                           u"STATSPACKの実行が完了しました。"_qs}));
    // The answers: begin and end in order, the report file, EXIT; no secret.
    const QString answerFile = readAll(Settings().Option.TempDir + u"STATSPACK.TXT"_qs);
    // SQL*Plus spools to a file of the temp folder, which is gone after.
    const QString spooled = Settings().Option.TempDir + u"SPREPORT.LST"_qs;
    QCOMPARE(answerFile, QString::number(ids[0].first) + u"\r\n"_qs +
                             QString::number(ids[2].first) + u"\r\n\""_qs + spooled +
                             u"\"\r\nEXIT\r\n"_qs);
    QVERIFY(!QFileInfo::exists(spooled));
    const QString text = s->txtLog->text();
    QVERIFY2(text.contains(u"Begin Snap:"_qs), qPrintable(text));
    QCOMPARE(text, readAll(report));
    QStringList found;
    for (const statspack::TStatsSectionHit &hit : statspack::FindSections(text))
        found << statspack::ItemDescTable()[hit.Section].Title;
    for (const QString &title :
         {u"DataBase"_qs, u"Host Name"_qs, u"Snapshot"_qs, u"Load Profile"_qs,
          u"Top 5 Timed Events"_qs, u"Wait Events"_qs, u"SQL ordered by CPU"_qs,
          u"SQL ordered by Elapsed time for DB"_qs, u"SQL ordered by Gets"_qs,
          u"SQL ordered by Reads"_qs, u"SQL ordered by Executions"_qs,
          u"Instance Activity Stats"_qs, u"init.ora Parameters"_qs})
        QVERIFY2(found.contains(title), qPrintable(title + u" in "_qs + found.join(u", "_qs)));
    // The query's nine executions, nine rows and its gets, one get per row
    // read at least.
    const QString gets = text.mid(text.indexOf(u"SQL ordered by Gets"_qs));
    const QRegularExpressionMatch g =
        QRegularExpression(
            u"\\n +([0-9]+) +9 +[0-9.,]+ +[0-9]+ SELECT COUNT\\(\\*\\) FROM SYSTEMX"_qs)
            .match(gets);
    QVERIFY2(g.hasMatch() && g.captured(1).toLongLong() >= 9 * 40, qPrintable(gets.left(600)));
    QVERIFY2(QRegularExpression(u"\\n +9 +9 +[0-9]+ +[0-9]+ SELECT COUNT\\(\\*\\) FROM SYSTEMX"_qs)
                 .match(text.mid(text.indexOf(u"SQL ordered by Executions"_qs)))
                 .hasMatch(),
             qPrintable(text));
    QCOMPARE(Settings().StatsOption.REPORT, report);
    QCOMPARE(Settings().StatsOption.SQLPLUS, s->txtSQLPlusPgm->text());
    QCOMPARE(Settings().StatsOption.STATSPACK, s->txtStatsPack->text());

    // A click on a section title shows its explanation.
    const int line = clickTitle(s, u"Load Profile"_qs, 5);
    QCOMPARE(s->txtLog->selectedText(), u"Load Profile"_qs);
    QCOMPARE(s->txtLog->toolTip(), statspack::ExplanationOf(u"Load Profile"_qs));
    QCOMPARE(s->txtLog->toolTipDuration(), 10000);
    clickTitle(s, u"Per Second"_qs, 1);
    QVERIFY(s->txtLog->toolTip().isEmpty());
    clickTitle(s, u"Top 5 Timed Events"_qs, 8);
    QCOMPARE(s->txtLog->selectedText(), u"Top 5 Timed Events"_qs);
    QCOMPARE(s->txtLog->toolTip(), statspack::ExplanationOf(u"Top 5 Timed Events"_qs));
    Q_UNUSED(line);

    // A report that SQL*Plus could not write is a failure, and the log says
    // the report was being made.
    s->txtReportFile->setText(work.filePath(u"REPORT.LST"_qs) + u"/no/such"_qs);
    QFile(work.filePath(u"REPORT.LST"_qs)).open(QIODevice::WriteOnly);
    select(s, {QString::number(ids[1].first), QString::number(ids[2].first)});
    actiontest::Answers failed;
    s->actView->trigger();
    QVERIFY(failed.texts().last().startsWith(u"STATSPACKの実行に失敗しました。"_qs));
    QCOMPARE(s->txtLog->text(), u"レポートファイルの生成中..."_qs);
}

void TestFrmStatsPack::reportTargetsKeepTheOldReportOrWriteThroughTheLink_data()
{
    QTest::addColumn<vn::test::SaveTarget>("target");
    for (const auto &[name, target] : vn::test::saveTargets())
        QTest::newRow(name) << target;
}

// A report that cannot be written whole leaves the one there as it was:
// refused when read-only, kept when the disk fills up; a link is written
// through.
void TestFrmStatsPack::reportTargetsKeepTheOldReportOrWriteThroughTheLink()
{
    QFETCH(vn::test::SaveTarget, target);
    snap(2);
    const QList<QPair<int, int>> ids = stored();
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    const QString folder = work.filePath(u"targets"_qs);
    QDir().mkpath(folder);
    const vn::test::SaveTargetFile file(target, folder, u"old report.lst"_qs, "the report of last week\r\n");
    QVERIFY(file.made());
    s->txtReportFile->setText(file.path());
    select(s, {QString::number(ids[0].first), QString::number(ids[1].first)});
    actiontest::Answers answers;
    {
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, 4096);
        s->actView->trigger();
    }
    QVERIFY(file.intact());
    QVERIFY(!QFileInfo::exists(Settings().Option.TempDir + u"SPREPORT.LST"_qs));
    if (file.refused()) {
        QCOMPARE(answers.texts().size(), 2);
        const QString shown = answers.texts().last();
        QVERIFY2(shown.startsWith(u"STATSPACKの実行に失敗しました。"_qs), qPrintable(shown));
        // A read-only report is refused before the run, by name and why; on
        // a full disk SQL*Plus spools no whole report (here it cannot even
        // log on), and what it spooled is no report.
        if (target == vn::test::SaveTarget::ReadOnly)
            QVERIFY2(shown.contains(file.path()) && shown.contains(file.reason()), qPrintable(shown));
        QCOMPARE(file.bytes(), file.old());
        return;
    }
    QVERIFY2(answers.texts().last() == u"STATSPACKの実行が完了しました。"_qs, qPrintable(answers.texts().join(u'\n')));
    const QString text = QString::fromLocal8Bit(file.bytes());
    QVERIFY2(text.contains(u"Begin Snap:"_qs), qPrintable(text.left(400)));
    QCOMPARE(s->txtLog->text(), text);
}

// SQL*Plus that ends without a report (here a stand-in that writes none)
// fails the run and leaves the old report as it was.
void TestFrmStatsPack::failedRunLeavesTheOldReport()
{
    snap(2);
    const QList<QPair<int, int>> ids = stored();
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    const QString program = standIn();
    s->txtSQLPlusPgm->setText(program);
    // Its records are not another test's.
    struct DropStandIn
    {
        QString folder;
        ~DropStandIn() { QDir(folder).removeRecursively(); }
    } dropStandIn{QFileInfo(program).absolutePath()};
    const QString report = work.filePath(u"kept.lst"_qs);
    {
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the report of last week\r\n");
    }
    // A spool an earlier run left behind is not this run's report.
    QDir().mkpath(Settings().Option.TempDir);
    {
        QFile f(Settings().Option.TempDir + u"SPREPORT.LST"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier run's spool\n");
    }
    s->txtReportFile->setText(report);
    select(s, {QString::number(ids[0].first), QString::number(ids[1].first)});
    actiontest::Answers answers;
    s->actView->trigger();
    QCOMPARE(answers.texts().last(), u"STATSPACKの実行に失敗しました。"_qs);
    QCOMPARE(readAll(report), u"the report of last week\r\n"_qs);
    QVERIFY(!QFileInfo::exists(Settings().Option.TempDir + u"SPREPORT.LST"_qs));
}

void TestFrmStatsPack::checksBeforeARun_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("sqlplus");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString script = home() + u"/rdbms/admin/spreport.sql"_qs,
                  plus = home() + u"/bin/sqlplus"_qs, report = u"/tmp/r.lst"_qs,
                  missing = u"/no/such/file"_qs;
    QTest::newRow("one selected") << 1 << script << plus << report
                                  << u"スナップショットを2つ選択する必要があります。"_qs
                                  << u"lstSnapshot"_qs;
    QTest::newRow("three selected")
        << 3 << script << plus << report << u"スナップショットを2つ選択する必要があります。"_qs
        << u"lstSnapshot"_qs;
    QTest::newRow("no script") << 2 << QString() << QString() << QString()
                               << u"使用するSQLファイルを指定してください。"_qs
                               << u"txtStatsPack"_qs;
    QTest::newRow("no sqlplus") << 2 << missing << QString() << QString()
                                << u"使用するSQL*Plusを指定してください。"_qs
                                << u"txtSQLPlusPgm"_qs;
    QTest::newRow("no report") << 2 << missing << missing << QString()
                               << u"レポートの出力場所を指定してください。"_qs
                               << u"txtReportFile"_qs;
    QTest::newRow("script missing")
        << 2 << missing << missing << report << u"指定したSQLファイルが存在していません。"_qs
        << u"txtStatsPack"_qs;
    QTest::newRow("sqlplus missing")
        << 2 << script << missing << report << u"指定したSQL*Plusが存在していません。"_qs
        << u"txtSQLPlusPgm"_qs;
    QTest::newRow("script of another name")
        << 2 << home() + u"/rdbms/admin/sppurge.sql"_qs << plus << report
        << u"レポート出力用のSQLファイルでない可能性があります。\r\n\r\n続行しますか？"_qs
        << QString();
}

void TestFrmStatsPack::checksBeforeARun()
{
    QFETCH(int, selected);
    QFETCH(QString, script);
    QFETCH(QString, sqlplus);
    QFETCH(QString, report);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    snap(3);
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    s->txtStatsPack->setText(script);
    s->txtSQLPlusPgm->setText(sqlplus);
    s->txtReportFile->setText(report);
    for (int i = 0; i < selected; ++i)
        s->lstSnapshot->topLevelItem(i)->setSelected(true);
    s->activateWindow();
    actiontest::Answers answers;
    answers.questionButton = IDNO;
    Guarded([s] { s->actViewExecute(); });
    QCOMPARE(answers.texts(), QStringList{message});
    if (!focus.isEmpty())
        QCOMPARE(s->focusWidget() ? s->focusWidget()->objectName() : QString(), focus);
    // Nothing ran: no answer file was written.
    QVERIFY(!QFileInfo::exists(Settings().Option.TempDir + u"STATSPACK.TXT"_qs));
    QCOMPARE(stored().size(), 3);
}

void TestFrmStatsPack::purgeOfThreeAndTruncation()
{
    snap(4);
    const QList<QPair<int, int>> ids = stored();
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    QVERIFY(!s->actDelete->isEnabled());
    select(s, {QString::number(ids[0].first), QString::number(ids[1].first),
               QString::number(ids[3].first)});
    QVERIFY(s->actDelete->isEnabled() && s->actPurge->isEnabled() && !s->actView->isEnabled());
    {
        actiontest::Answers answers;
        s->actDelete->trigger();
        QCOMPARE(answers.texts(), (QStringList{u"選択したスナップショットを削除しますか？"_qs,
                                               u"スナップショットを削除しました。"_qs}));
    }
    QCOMPARE(stored(), (QList<QPair<int, int>>{ids[2]}));
    QCOMPARE(count(u"SELECT COUNT(*) FROM PERFSTAT.STATS$SYSSTAT WHERE SNAP_ID <> "_qs +
                   QString::number(ids[2].first)),
             0);
    QVERIFY(count(u"SELECT COUNT(*) FROM PERFSTAT.STATS$SYSSTAT"_qs) > 0);
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 1);
    QCOMPARE(s->lstSnapshot->topLevelItem(0)->text(0), QString::number(ids[2].first));
    // The answer file of the last run: that ID as both ends of the range.
    const QString last = QString::number(ids[3].first);
    QCOMPARE(readAll(Settings().Option.TempDir + u"SPPURGE.TXT"_qs),
             last + u"\r\n"_qs + last + u"\r\nEXIT\r\n"_qs);
    QCOMPARE(Settings().StatsOption.PURGE, s->txtPurge->text());

    snap(1);
    s->Reload(nullptr);
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 2);
    {
        actiontest::Answers answers;
        s->actTruncate->trigger();
        QCOMPARE(answers.texts(), (QStringList{u"すべてのスナップショットを削除しますか？"_qs,
                                               u"スナップショットを削除しました。"_qs}));
    }
    QVERIFY(stored().isEmpty());
    QCOMPARE(count(u"SELECT COUNT(*) FROM PERFSTAT.STATS$SYSSTAT"_qs), 0);
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 0);
    QVERIFY(!s->actTruncate->isEnabled());
    QCOMPARE(readAll(Settings().Option.TempDir + u"SPTRUNCATE.TXT"_qs), u"\r\nEXIT\r\n"_qs);
    QCOMPARE(Settings().StatsOption.TRUNCATE, s->txtTruncate->text());
}

void TestFrmStatsPack::sqlPlusSeesNoPasswordOutsideItsInput()
{
    snap(3);
    const QList<QPair<int, int>> ids = stored();
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    const QString program = standIn();
    s->txtSQLPlusPgm->setText(program);
    // A purge script of another name is asked about first; No stops the run.
    const QString other = work.filePath(u"my purge.sql"_qs);
    QFile::copy(home() + u"/rdbms/admin/sppurge.sql"_qs, other);
    s->txtPurge->setText(other);
    s->lstSnapshot->selectAll();
    {
        actiontest::Answers answers;
        answers.questionButton = IDNO;
        s->actPurge->trigger();
        QCOMPARE(answers.texts(),
                 QStringList{
                     u"指定削除用のSQLファイルでない可能性があります。\r\n\r\n続行しますか？"_qs});
    }
    QVERIFY(!QFileInfo::exists(QFileInfo(program).dir().filePath(u"argv"_qs)));
    {
        actiontest::Answers answers;
        s->actPurge->trigger();
        QCOMPARE(answers.texts().last(), u"スナップショットを削除しました。"_qs);
    }
    const QString dir = QFileInfo(program).absolutePath();
    // Three runs, each started as [sqlplus, -S, /nolog] and fed the logon,
    // the script and one snapshot as both ends of the range.
    QCOMPARE(readAll(dir + u"/argv"_qs), u"-S|/nolog|\n-S|/nolog|\n-S|/nolog|\n"_qs);
    QString expected;
    for (const auto &id : ids) {
        const QString n = QString::number(id.first);
        expected += u"CONNECT perfstat/"_qs + Password + u"@"_qs + QString::fromLatin1(FrmstatspackAlias) +
                    u"\n@\""_qs + other + u"\"\n"_qs + n + u"\n"_qs + n + u"\nEXIT\n--\n"_qs;
    }
    QCOMPARE(readAll(dir + u"/stdin"_qs), expected);
    // The stand-in purged nothing: the list shows what the server holds.
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 3);
    // No file the window wrote holds the password.
    for (QDirIterator it(Settings().Option.TempDir, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        QVERIFY2(!readAll(file).contains(Password), qPrintable(file));
    }
    QVERIFY(QFileInfo::exists(Settings().Option.TempDir + u"SPPURGE.TXT"_qs));
}

void TestFrmStatsPack::administrationMenuOpensOneWindow()
{
    main->cmbDBNameChange();
    QCOMPARE(main->GetCurrentDB(), perf);
    QAction *act = main->findChild<QAction *>(u"actAdminStatsPack"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    act->trigger();
    int windows = 0;
    for (QWidget *form : main->ChildForms())
        windows += qobject_cast<TfrmStatsPack *>(form) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestFrmStatsPack::listThatCannotBeReadIsTriedOnceMore()
{
    snap(1);
    {
        RecordedMessages messages;
        Control(sim, "fault.add call=execute match=SNAP_LEVEL code=1031 count=1");
        TfrmStatsPack *s = open(perf);
        Control(sim, "fault.clear");
        QVERIFY(s);
        QCOMPARE(s->lstSnapshot->topLevelItemCount(), 1);
        QVERIFY(messages.texts.isEmpty());
        s->CloseForm();
    }
    RecordedMessages messages;
    Control(sim, "fault.add call=execute match=SNAP_LEVEL code=1031 count=always");
    TfrmStatsPack *s = open(perf);
    Control(sim, "fault.clear");
    QVERIFY(!s);
    QCOMPARE(messages.texts, QStringList{u"情報を取得できませんでした。\r\n画面を終了します。"_qs});
    QVERIFY(!main->FindChildForm("vn::TfrmStatsPack", u"STATSPACK - "_qs + perf->ConnectionKey(),
                                 false));
}

void TestFrmStatsPack::failedSnapshotLeavesTheList()
{
    snap(1);
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    s->lstSnapshot->clear();
    actiontest::Answers answers;
    Control(sim, "fault.add call=execute match=statspack.snap code=1031 count=1");
    answerLevel(1);
    s->actExec->trigger();
    Control(sim, "fault.clear");
    QCOMPARE(answers.texts(), QStringList{u"スナップショットの取得に失敗しました。"_qs});
    QCOMPARE(stored().size(), 1);
    // Not read again.
    QCOMPARE(s->lstSnapshot->topLevelItemCount(), 0);
}

void TestFrmStatsPack::screenshot()
{
    snap(1);
    Exec(sim, FrmstatspackAlias, "SYSTEMX", "CREATE TABLE spk_shot (n NUMBER)");
    snap(1);
    TfrmStatsPack *s = open(perf);
    QVERIFY(s);
    s->parentWidget()->resize(1060, 700);
    s->lstSnapshot->selectAll();
    {
        actiontest::Answers answers;
        s->actView->trigger();
        QCOMPARE(answers.texts().last(), u"STATSPACKの実行が完了しました。"_qs);
    }
    const int line = clickTitle(s, u"Load Profile"_qs, 2);
    s->txtLog->setFirstVisibleLine(qMax(0, line - 14));
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmstatspack.png"_qs;
    QVERIFY(s->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmStatsPack)
#include "tst_frmstatspack.moc"
