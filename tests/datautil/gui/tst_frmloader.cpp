// The loader window on a file-backed 11.1 simulator: a table with a number,
// a text holding a quote and a comma, a fixed-length text, a date, a raw
// value, NULLs, a virtual column and a hidden one (left out) unloaded into
// control and data files equal to golden ones, and loaded back by the home's
// loader into the emptied table with the same rows seen from a second
// session; every type loaded back equal under either date format; "LOAD.PRM"
// as the stand-in loader reads it, the results of a run, the checks of both
// pages, a BLOB column refused, and names derived from the control file.
#include "loaderfixture.h"
#include "standin/faketool.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnsettings.h"
#include "controls/vnstdctl.h"
#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;
using vn::testing::FakeToolHome;

namespace
{

// Drives TfrmLoader end to end against a simulator database that is started once for the whole
// run. initTestCase starts the fixture, creates the shared tables through a session of its own and
// closes its windows. Before each case, init resets the option and load-option settings and opens
// a new scott session, and cleanup closes the windows again afterwards. Each case opens the loader
// through open(), fills its fields, triggers btnExec and compares the texts gathered in
// RecordedMessages, with IDYES set as the answer. Every case writes under the same QTemporaryDir,
// so each one picks its own subfolder.
const char *const FrmloaderAlias = "L11107";

// Returns a text naming the path, rather than empty bytes, when the file cannot be opened, so a
// failing QCOMPARE shows which file was absent.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

// A golden file of tests/data/loader with its lines ended by CR LF.
QByteArray golden(const QString &name)
{
    QByteArray bytes = fileBytes(QString::fromUtf8(TEST_DATA_DIR) + u"/loader/"_qs + name);
    // Every LF becomes CR LF, so "a\nb\n" becomes "a\r\nb\r\n"; a CR already in front of an LF
    // would turn into CR CR LF, so the stored golden files must end their lines with a bare LF.
    bytes.replace("\n", "\r\n");
    return bytes;
}

// Runs the home's loader on a control file from the load page.
void loadWithTheHomesLoader(TfrmLoader *l, const QString &controlFile)
{
    // btnExec serves both pages, and the current page decides whether it loads or unloads, so the
    // load page is made current first.
    l->pagLoader->setCurrentWidget(l->tabLoad);
    l->txtControlFile->setText(controlFile);
    // This call fills the data and log file names from the control file name, as
    // namesDerivedFromTheControlFile checks; setting the text alone leaves them unchanged.
    l->txtControlFileExit();
    // The loader path points into the simulator home and overrides whatever the tool box holds, so
    // that home's own loader does the load.
    l->txtLoader->setText(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/sqlldr"_qs);
    l->btnExec->trigger();
}

// Keeps list order, so comparisons of the result also check the order of the items.
QStringList names(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// QTest runs each private slot as one case, in declaration order. The cases rely on the tables
// created in initTestCase and on init resetting the settings, and cases that create further tables
// drop them before they end.
class TestFrmLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unloadedFilesLoadBackIntoTheEmptiedTable();
    void everyTypeLoadsBackEqual_data();
    void everyTypeLoadsBackEqual();
    void parameterFileAndRunResults();
    void checksOfBothPages_data();
    void checksOfBothPages();
    void blobTableIsRefused();
    void escapeStopsALongUnload();
    void tableNamesThatAreNoFileNamesUnloadAndLoadBack();
    void namesDerivedFromTheControlFile();
    void namesMoveBetweenTheLists();
    void screenshot();

private:
    // The names are passed as the window argument's text, one per CR LF separated line. The result
    // is null when OpenWindow gives back no TfrmLoader, which is what the first case expects when
    // it opens a second loader on the same session.
    TfrmLoader *open(TfrmObject *w, const QString &names = QString())
    {
        TvnWindowArgs args;
        args.Text = names;
        return qobject_cast<TfrmLoader *>(main->OpenWindow(u"TfrmLoader"_qs, w, args));
    }
    ControlFn sim = nullptr;
    // Owns the main window for the whole run; cleanup closes its child windows between cases but
    // keeps the window itself.
    std::unique_ptr<TfrmMain> main;
    // Reassigned in init for every case, so no case sees a session left open by an earlier one.
    TfrmObject *scott = nullptr;
    // Lives for the whole run, so folder names must differ between cases and data rows, as
    // everyTypeLoadsBackEqual arranges through the format length.
    QTemporaryDir dir;
};

void TestFrmLoader::initTestCase()
{
    main = loadertest::StartLoaderTest(sim, FrmloaderAlias);
    main->activateWindow();
    // Waits for activation so that later key events and focus checks reach this window.
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    // A setup session of its own; closeAllWindows below removes it before the first case runs.
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmloaderAlias));
    for (const char *sql :
         {// A virtual column between stored ones is a filler the loader skips.
          "CREATE TABLE UNLOAD_T (N NUMBER(10,2), S VARCHAR2(20), TEN AS (N * 10), C CHAR(4), D DATE, R RAW(4))",
          // The index's expression becomes a hidden virtual column.
          "CREATE INDEX UNLOAD_X ON UNLOAD_T (N * 2)",
          "INSERT INTO UNLOAD_T (N, S, C, D, R) VALUES (1.5, 'a\"b,c', 'xy', TO_DATE('2024-05-01 10:20:30', "
          "'YYYY-MM-DD HH24:MI:SS'), HEXTORAW('0AFF'))",
          "INSERT INTO UNLOAD_T (N) VALUES (2)",
          "INSERT INTO UNLOAD_T (N, S, C) VALUES (3, ' ', 'z,\"')",
          "CREATE TABLE UNLOAD_B (ID NUMBER, B BLOB)", "COMMIT"})
        w->ExecSQL(QString::fromUtf8(sql));
    // The shared tables are committed by the last statement, so every later session sees them.
    closeAllWindows(main.get());
}

void TestFrmLoader::init()
{
    // Both option groups are reset because the loader stores the user's choices back into them,
    // for example SaveDir and Discard as checked below; left alone, one case's values would leak
    // into the next.
    Settings().Option = TvnOption{};
    // The trailing slash matters, because the default log name is built by appending a file name
    // straight onto TempDir.
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    Settings().LoadOption = TLoadOption{};
    scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmloaderAlias));
}

void TestFrmLoader::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmLoader::unloadedFilesLoadBackIntoTheEmptiedTable()
{
    // SCOTT.NOPE names no table, so only SCOTT.UNLOAD_T can end up chosen.
    TfrmLoader *l = open(scott, u"SCOTT.UNLOAD_T\r\nSCOTT.NOPE\r\n"_qs);
    QVERIFY(l);
    QCOMPARE(l->windowTitle(), u"ロード - "_qs + scott->ConnectionKey());
    // Of the names given, those the server lists are chosen.
    QCOMPARE(names(l->lstSelect), QStringList{u"SCOTT.UNLOAD_T"_qs});
    QVERIFY(names(l->lstAll).contains(u"SCOTT.UNLOAD_B"_qs));
    // A second loader window for the same session is refused, so open returns null here.
    QVERIFY(!open(scott));
    const QString out = dir.filePath(u"out"_qs);
    QDir().mkpath(out);
    l->txtSaveDir->setText(out);
    RecordedMessages messages;
    messages.button = IDYES;
    // The unload first asks for confirmation, answered with IDYES, and then reports that it is
    // complete; the comparison below checks both messages and their order.
    l->btnExec->trigger();
    QCOMPARE(messages.texts, (QStringList{u"データベースの内容をファイルに書き込みます。よろしいですか？"_qs,
                                          u"処理を完了しました。"_qs}));
    // The save folder gains a trailing slash, and the same value is stored in the load settings.
    QCOMPARE(l->txtSaveDir->text(), out + u"/"_qs);
    QCOMPARE(Settings().LoadOption.SaveDir, out + u"/"_qs);
    // Both files are compared as text so that a mismatch prints readably; the virtual column TEN
    // and the hidden index column must be absent from them, as the golden files dictate.
    QCOMPARE(QString::fromUtf8(fileBytes(out + u"/SCOTT.UNLOAD_T.CTL"_qs)),
             QString::fromUtf8(golden(u"SCOTT.UNLOAD_T.CTL"_qs)));
    QCOMPARE(QString::fromUtf8(fileBytes(out + u"/SCOTT.UNLOAD_T.DAT"_qs)),
             QString::fromUtf8(golden(u"SCOTT.UNLOAD_T.DAT"_qs)));

    // Loaded back by the home's loader into the emptied table.
    const QString rows =
        u"SELECT N, S, TEN, C, TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS'), RAWTOHEX(R) FROM SCOTT.%1 ORDER BY N"_qs;
    // Kept as the reference copy of the three rows before they are deleted.
    scott->ExecSQL(u"CREATE TABLE UNLOAD_SAVED AS SELECT * FROM UNLOAD_T"_qs);
    // The table itself stays, with its virtual column and its index, so the load has to fill only
    // the stored columns.
    scott->ExecSQL(u"DELETE FROM UNLOAD_T"_qs);
    // Committed so that the loader's own session starts from an empty table.
    scott->ExecSQL(u"COMMIT"_qs);
    messages.texts.clear();
    loadWithTheHomesLoader(l, out + u"/SCOTT.UNLOAD_T.CTL"_qs);
    QCOMPARE(messages.texts, (QStringList{u"ファイルの内容をデータベースに読み込みます。よろしいですか？"_qs,
                                          u"ロードを完了しました。"_qs}));
    // The loader's log in the temp folder replaced its screen output.
    QVERIFY2(l->txtLog->text().contains(u"3 Rows successfully loaded."_qs), qPrintable(l->txtLog->text()));
    TfrmObject *second =
        TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmloaderAlias));
    // Read through the second session, so only committed rows are compared.
    const QStringList saved = rowsOf(second, rows.arg(u"UNLOAD_SAVED"_qs));
    QCOMPARE(saved.size(), 3);
    QCOMPARE(rowsOf(second, rows.arg(u"UNLOAD_T"_qs)), saved);
    scott->ExecSQL(u"DROP TABLE UNLOAD_SAVED"_qs);
}

void TestFrmLoader::everyTypeLoadsBackEqual_data()
{
    QTest::addColumn<QString>("dateFormat");
    // Under a two-digit display year, a 1950 date could be read back as 2050; the second row shows
    // the year in full for comparison.
    QTest::newRow("two-digit years shown") << u"yy/MM/dd"_qs;
    QTest::newRow("four-digit years shown") << u"yyyy/MM/dd"_qs;
}

// Every type the loader can take, with the values that were lost before: a
// date of 1950 under a two-digit display year, fractions of a second, time
// zones by offset and by region, intervals, texts with line breaks, quotes,
// the record terminator's characters and more than 255 bytes, raw bytes and
// LOBs. Unloaded, the rows deleted, loaded back by the home's loader: a
// second session sees the same rows as before.
void TestFrmLoader::everyTypeLoadsBackEqual()
{
    QFETCH(QString, dateFormat);
    Settings().Option.DateFormat = dateFormat;
    // The 300 x characters push the text past 255 bytes, and the tail mixes CR LF, a bare LF, a
    // bare CR, quotes and the | character.
    const QString longText = QString(300, u'x') + u"\r\nline 2\nline 3\r\"quoted\", |\"\r\n|\"  "_qs;
    // Builds 400 lines of 13 fixed characters plus the number, so the total is 400 × 13 + 1090
    // digits = 6290 characters, well beyond a plain VARCHAR2.
    const QString clob = [] {
        QString t;
        for (int i = 0; i < 400; ++i)
            t += u"行 %1, \"引用\" |\"\r\n"_qs.arg(i);
        return t;
    }();
    // The case runs once per data row, and a failed run leaves the table behind, so it is dropped
    // first; the exception raised when no table exists is ignored.
    try {
        scott->ExecSQL(u"DROP TABLE UNLOAD_ALL PURGE"_qs);
    } catch (const std::exception &) {
        // Not left by an earlier case.
    }
    for (const QString &sql :
         {u"CREATE TABLE UNLOAD_ALL (ID NUMBER(4), N NUMBER, F FLOAT, BF BINARY_FLOAT, BD BINARY_DOUBLE, "
          "S VARCHAR2(1000), NV NVARCHAR2(20), C CHAR(5), NC NCHAR(3), D DATE, T TIMESTAMP(9), "
          "TZ TIMESTAMP(6) WITH TIME ZONE, \"Zone by region\" TIMESTAMP WITH TIME ZONE, "
          "LTZ TIMESTAMP WITH LOCAL TIME ZONE, YM INTERVAL YEAR(3) TO MONTH, DS INTERVAL DAY(3) TO SECOND(6), "
          "R RAW(200), CL CLOB, NCL NCLOB, L LONG)"_qs,
          u"INSERT INTO UNLOAD_ALL (ID, N, F, BF, BD, S, NV, C, NC, D, T, TZ, \"Zone by region\", LTZ, YM, DS, "
          "R, CL, NCL, L) VALUES (1, 123456.789, 1.5, 0.5, -2.25, :S, '日本語テキスト', 'ab', 'あ', "
          "TO_DATE('1950-06-15 13:14:15', 'YYYY-MM-DD HH24:MI:SS'), "
          "TO_TIMESTAMP('2024-02-29 23:59:58.123456789', 'YYYY-MM-DD HH24:MI:SS.FF9'), "
          "TO_TIMESTAMP_TZ('2024-05-01 10:20:30.123456 +05:30', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), "
          "TO_TIMESTAMP_TZ('2024-01-15 08:00:00.5 Asia/Tokyo', 'YYYY-MM-DD HH24:MI:SS.FF TZR'), "
          "TO_TIMESTAMP('2024-05-01 10:20:30.5', 'YYYY-MM-DD HH24:MI:SS.FF'), "
          "INTERVAL '12-3' YEAR(3) TO MONTH, INTERVAL '-5 06:07:08.123456' DAY(3) TO SECOND(6), "
          "HEXTORAW('00FF7C220D0A'), :CL, 'のテキスト\r\n次', 'long text\nwith a break')"_qs,
          u"INSERT INTO UNLOAD_ALL (ID) VALUES (2)"_qs,
          u"INSERT INTO UNLOAD_ALL (ID, S, C, D, T) VALUES (3, ' ', ' ', "
          "TO_DATE('2050-06-15 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), "
          "TO_TIMESTAMP('1949-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'))"_qs}) {
        // A query of its own is used so that the long text and the CLOB can go in as bound
        // parameters instead of literals.
        access::TvnOraQuery q;
        q.SetDatabaseName(scott->dbsMain()->DatabaseName());
        q.SetSQLText(sql);
        // Only the first insert holds :CL, and it also holds :S, so both are bound together there.
        if (sql.contains(u":CL"_qs)) {
            q.ParamByName(u"S"_qs)->SetAsString(longText);
            q.ParamByName(u"CL"_qs)->SetAsString(clob);
        }
        q.ExecSQL();
    }
    scott->ExecSQL(u"COMMIT"_qs);
    // Signed years, nine fraction digits and region names put each value's full precision into the
    // text, so any loss in the round trip changes the compared rows.
    const QString rows =
        u"SELECT ID, TO_CHAR(N), TO_CHAR(F), TO_CHAR(BF), TO_CHAR(BD), S, NV, C, NC, "
        "TO_CHAR(D, 'SYYYY-MM-DD HH24:MI:SS'), TO_CHAR(T, 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
        "TO_CHAR(TZ, 'YYYY-MM-DD HH24:MI:SS.FF9 TZR'), TO_CHAR(\"Zone by region\", 'YYYY-MM-DD HH24:MI:SS.FF9 TZR'), "
        "TO_CHAR(LTZ, 'YYYY-MM-DD HH24:MI:SS.FF9'), TO_CHAR(YM), TO_CHAR(DS), RAWTOHEX(R), CL, NCL, L "
        "FROM SCOTT.UNLOAD_ALL ORDER BY ID"_qs;
    TfrmObject *second =
        TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmloaderAlias));
    const QStringList before = rowsOf(second, rows);
    QCOMPARE(before.size(), 3);
    // Checks that the starting data really holds the hard cases, so an equal result afterwards
    // proves something.
    QVERIFY2(before[0].contains(u"1950-06-15 13:14:15"_qs) && before[0].contains(u".123456789"_qs) &&
                 before[0].contains(u"Asia/Tokyo"_qs),
             qPrintable(before[0]));

    TfrmLoader *l = open(scott, u"SCOTT.UNLOAD_ALL"_qs);
    QVERIFY(l);
    // The folder is named by the format's length, 8 for yy/MM/dd and 10 for yyyy/MM/dd, so the two
    // data rows write separate files.
    const QString out = dir.filePath(u"all-"_qs + QString::number(dateFormat.size()));
    QDir().mkpath(out);
    l->txtSaveDir->setText(out);
    RecordedMessages messages;
    messages.button = IDYES;
    l->btnExec->trigger();
    // value(1) yields an empty string when fewer than two messages came, so a missing completion
    // message fails the comparison instead of crashing.
    QCOMPARE(messages.texts.value(1), u"処理を完了しました。"_qs);
    const QByteArray data = fileBytes(out + u"/SCOTT.UNLOAD_ALL.DAT"_qs);
    // Under both display formats the data file carries 1950/06/15 with all four digits, so the
    // year cannot be misread on load.
    QVERIFY2(data.contains("1950/06/15 13:14:15"), data.constData());

    scott->ExecSQL(u"DELETE FROM UNLOAD_ALL"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    messages.texts.clear();
    loadWithTheHomesLoader(l, out + u"/SCOTT.UNLOAD_ALL.CTL"_qs);
    QVERIFY2(l->txtLog->text().contains(u"3 Rows successfully loaded."_qs), qPrintable(l->txtLog->text()));
    QCOMPARE(messages.texts.value(1), u"ロードを完了しました。"_qs);
    // Every column of all three rows, as the second session sees them, must equal the rows seen
    // before the unload.
    QCOMPARE(rowsOf(second, rows), before);
    scott->ExecSQL(u"DROP TABLE UNLOAD_ALL PURGE"_qs);
}

void TestFrmLoader::parameterFileAndRunResults()
{
    // Provides a program for sqlldr whose behaviour each run sets through setScript and whose
    // calls are recorded.
    FakeToolHome tools({u"sqlldr"_qs});
    const QString in = dir.filePath(u"in"_qs);
    // Creates empty control and data files, so the checks that both files exist pass.
    for (const char *ext : {".ctl", ".dat"}) {
        QFile file(in + QString::fromLatin1(ext));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The log folder must exist before the run, because the log file is placed in it.
    QDir().mkpath(dir.filePath(u"logs"_qs));
    TfrmLoader *l = open(scott);
    QVERIFY(l);
    // The tool box was filled from the home; the stand-in takes its place.
    l->txtLoader->setText(tools.program(u"sqlldr"_qs));
    l->pagLoader->setCurrentWidget(l->tabLoad);
    l->txtControlFile->setText(in + u".ctl"_qs);
    l->txtDataFile->setText(in + u".dat"_qs);
    l->txtLogFile->setText(dir.filePath(u"logs/in.LOG"_qs));
    l->txtBadFile->setText(u"bad.txt"_qs);
    l->txtDiscard->setText(u"10"_qs);
    l->txtSkip->setText(u"1"_qs);
    l->chkDirect->setChecked(true);
    tools.setScript(u"sqlldr"_qs, u"out SQL*Loader: Release 11.1\nwriteparam LOG log of the load\n"_qs);
    RecordedMessages messages;
    messages.button = IDYES;
    l->btnExec->trigger();
    QCOMPARE(messages.texts.value(1), u"ロードを完了しました。"_qs);
    // The log replaces the screen output.
    QCOMPARE(l->txtLog->text(), u"log of the load"_qs);
    // A finished run switches to the log page.
    QCOMPARE(l->pagLoader->currentWidget(), l->tabLog);
    // Exactly one call is expected, with one parameter file, which must equal LOAD.PRM once @DIR@
    // is replaced by the temporary folder's path.
    const QList<QJsonObject> calls = tools.calls(u"sqlldr"_qs);
    QCOMPARE(calls.size(), 1);
    const QJsonObject files = calls[0].value("files").toObject();
    QCOMPARE(files.size(), 1);
    QByteArray expected = golden(u"LOAD.PRM"_qs);
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(files.begin()->toObject().value("text").toString(), QString::fromUtf8(expected));
    // The page's values are stored back into the settings: Discard 10 from its field, Load still 0
    // because its field was never filled, and Direct from the check box.
    QCOMPARE(Settings().LoadOption.Discard, 10);
    QCOMPARE(Settings().LoadOption.Load, 0);
    QVERIFY(Settings().LoadOption.Direct);

    // A loader that ends with an error code is not reported done.
    tools.setScript(u"sqlldr"_qs, u"err SQL*Loader-500: Unable to open file\nexit 1\n"_qs);
    // With no log file named, the loader's own error output is what txtLog shows.
    l->txtLogFile->clear();
    // The previous run left the log page current, so the load page is chosen again before each
    // run.
    l->pagLoader->setCurrentWidget(l->tabLoad);
    messages.texts.clear();
    l->btnExec->trigger();
    QCOMPARE(messages.texts.value(1), u"ロードは終了コード 1 で終了しました。"_qs);
    QCOMPARE(l->txtLog->text(), u"SQL*Loader-500: Unable to open file"_qs);

    l->pagLoader->setCurrentWidget(l->tabLoad);
    // A background run only reports that it has started and does not wait for an exit code.
    l->chkBackground->setChecked(true);
    messages.texts.clear();
    l->btnExec->trigger();
    QCOMPARE(messages.texts.value(1), u"ロードを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_qs);

    l->chkBackground->setChecked(false);
    // A path to no program at all: the failure to start is reported with that path.
    l->txtLoader->setText(dir.filePath(u"no-sqlldr"_qs));
    messages.texts.clear();
    l->btnExec->trigger();
    QCOMPARE(messages.texts.value(1), dir.filePath(u"no-sqlldr"_qs) + u" の実行に失敗しました。"_qs);
}

void TestFrmLoader::checksOfBothPages_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("saveDir");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // A save folder of one space counts as empty.
    QTest::newRow("no save folder") << false << u" "_qs << QString() << QString()
                                    << u"保存先ディレクトリ名を入力して下さい。"_qs << u"txtSaveDir"_qs;
    QTest::newRow("no control file") << true << QString() << QString() << QString()
                                     << u"制御ファイル名を入力して下さい。"_qs << u"txtControlFile"_qs;
    QTest::newRow("control file missing") << true << QString() << u"/no/such.ctl"_qs << QString()
                                          << u"制御ファイルが見つかりません。"_qs << u"txtControlFile"_qs;
    // @CTL@ is replaced by a file that exists, so only the missing data file can trip the check.
    QTest::newRow("data file missing") << true << QString() << u"@CTL@"_qs << u"/no/such.dat"_qs
                                       << u"データファイルが見つかりません。"_qs << u"txtDataFile"_qs;
}

void TestFrmLoader::checksOfBothPages()
{
    QFETCH(bool, load);
    QFETCH(QString, saveDir);
    QFETCH(QString, control);
    QFETCH(QString, data);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const QString ctl = dir.filePath(u"exists.ctl"_qs);
    // Created empty in every data row, so the control file check passes where the row wants it to.
    QFile(ctl).open(QIODevice::WriteOnly);
    TfrmLoader *l = open(scott);
    QVERIFY(l);
    l->pagLoader->setCurrentWidget(load ? l->tabLoad : l->tabUnload);
    l->txtSaveDir->setText(saveDir);
    l->txtControlFile->setText(control.replace(u"@CTL@"_qs, ctl));
    l->txtDataFile->setText(data);
    RecordedMessages messages;
    messages.button = IDYES;
    l->btnExec->trigger();
    // Exactly one message: each failing check is reported before any confirmation question.
    QCOMPARE(messages.texts, QStringList{message});
    // A failed check leaves the current page as it was.
    QCOMPARE(l->pagLoader->currentWidget(), load ? l->tabLoad : l->tabUnload);
    // Focus moves to the field that failed, named by its objectName.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
}

void TestFrmLoader::blobTableIsRefused()
{
    TfrmLoader *l = open(scott, u"SCOTT.UNLOAD_B"_qs);
    QVERIFY(l);
    const QString out = dir.filePath(u"blob/"_qs);
    QDir().mkpath(out);
    l->txtSaveDir->setText(out);
    RecordedMessages messages;
    messages.button = IDYES;
    l->btnExec->trigger();
    // Two messages: the confirmation and one error naming both the BLOB type and the table.
    QCOMPARE(messages.texts.size(), 2);
    QVERIFY2(messages.texts[1].contains(u"BLOB"_qs) && messages.texts[1].contains(u"SCOTT.UNLOAD_B"_qs),
             qPrintable(messages.texts[1]));
    // out already ends in a slash, so the names are appended directly; neither file may exist
    // after the refusal.
    QVERIFY(!QFile::exists(out + u"SCOTT.UNLOAD_B.CTL"_qs));
    QVERIFY(!QFile::exists(out + u"SCOTT.UNLOAD_B.DAT"_qs));
}

void TestFrmLoader::escapeStopsALongUnload()
{
    // 1000 rows, enough for the unload to look at the keyboard at least once.
    scott->ExecSQL(u"CREATE TABLE UNLOAD_L AS SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 1000"_qs);
    TfrmLoader *l = open(scott, u"SCOTT.UNLOAD_L"_qs);
    QVERIFY(l);
    const QString out = dir.filePath(u"long/"_qs);
    QDir().mkpath(out);
    l->txtSaveDir->setText(out);
    RecordedMessages messages;
    messages.button = IDYES;
    // Queued before the trigger, so the Escape press is delivered the first time the unload
    // processes events.
    QApplication::postEvent(main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    l->btnExec->trigger();
    // Dropped before the checks, so a failing comparison cannot leave the table behind.
    scott->ExecSQL(u"DROP TABLE UNLOAD_L PURGE"_qs);
    // Stopped at the first look at the keyboard, after 200 rows, and not
    // reported done; no cut file is left, under its name or another.
    QCOMPARE(messages.texts.size(), 1);
    // Hidden is included, so a partial or temporary file under any name would show up.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A quoted table name may hold "/" and other characters a file name cannot:
// the files take a name made safe, the control file reads its own data file
// and loads the rows back; a file that cannot be written is reported with
// the table and the file.
void TestFrmLoader::tableNamesThatAreNoFileNamesUnloadAndLoadBack()
{
    // The table name holds a slash and the column name holds a colon, and both need quoting in
    // SQL.
    scott->ExecSQL(u"CREATE TABLE \"A/B\" (ID NUMBER, \"x:y\" VARCHAR2(5))"_qs);
    scott->ExecSQL(u"INSERT INTO \"A/B\" VALUES (1, 'one')"_qs);
    scott->ExecSQL(u"INSERT INTO \"A/B\" VALUES (2, NULL)"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    // The name is given as it is listed, without quotes, and must still be chosen.
    TfrmLoader *l = open(scott, u"SCOTT.A/B"_qs);
    QVERIFY(l);
    QCOMPARE(names(l->lstSelect), QStringList{u"SCOTT.A/B"_qs});
    const QString out = dir.filePath(u"slash/"_qs);
    QDir().mkpath(out);
    QCOMPARE(loadertest::UnloadInto(l, out).value(1), u"処理を完了しました。"_qs);
    // The slash is written as %2F, its percent encoding, so SCOTT.A/B becomes SCOTT.A%2FB.
    QCOMPARE(QDir(out).entryList(QDir::Files),
             (QStringList{u"SCOTT.A%2FB.CTL"_qs, u"SCOTT.A%2FB.DAT"_qs}));

    TfrmObject *second = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                            QString::fromLatin1(FrmloaderAlias));
    const QString rows = u"SELECT ID, \"x:y\" FROM SCOTT.\"A/B\" ORDER BY ID"_qs;
    const QStringList before = rowsOf(second, rows);
    // The NULL in row 2 shows as nothing after the separator.
    QCOMPARE(before, (QStringList{u"1|one"_qs, u"2|"_qs}));
    scott->ExecSQL(u"DELETE FROM \"A/B\""_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    // The loadertest helper returns the recorded messages, so value(1) is the completion message.
    QCOMPARE(loadertest::LoadWithTheHomesLoader(l, out + u"SCOTT.A%2FB.CTL"_qs).value(1),
             u"ロードを完了しました。"_qs);
    QCOMPARE(rowsOf(second, rows), before);

    // A save folder under a plain file cannot hold the files.
    QFile plain(dir.filePath(u"plain"_qs));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path through a plain file cannot be a folder, so writing the files must fail.
    const QStringList told = loadertest::UnloadInto(l, plain.fileName() + u"/"_qs);
    QCOMPARE(told.size(), 2);
    // The error must name the table by its real name and the file by its encoded name.
    QVERIFY2(told[1].contains(u"SCOTT.A/B"_qs) &&
                 told[1].contains(plain.fileName() + u"/SCOTT.A%2FB.DAT"_qs),
             qPrintable(told[1]));
    scott->ExecSQL(u"DROP TABLE \"A/B\" PURGE"_qs);
}

void TestFrmLoader::namesDerivedFromTheControlFile()
{
    TfrmLoader *l = open(scott);
    QVERIFY(l);
    l->txtControlFile->setText(u"/data/in/orders.ctl"_qs);
    l->txtControlFileExit();
    // The folder is kept and the extension becomes an upper-case DAT.
    QCOMPARE(l->txtDataFile->text(), u"/data/in/orders.DAT"_qs);
    // Without a folder in the log setting, the temp folder.
    QCOMPARE(l->txtLogFile->text(), Settings().Option.TempDir + u"orders.LOG"_qs);
    Settings().LoadOption.LogFile = u"/var/log/old.LOG"_qs;
    l->txtControlFileExit();
    // The folder now comes from the stored log setting, while the base name still comes from the
    // control file.
    QCOMPARE(l->txtLogFile->text(), u"/var/log/orders.LOG"_qs);
    l->txtControlFile->setText(u"  "_qs);
    l->txtControlFileExit();
    // A blank control name changes nothing, so the data name from before stays.
    QCOMPARE(l->txtDataFile->text(), u"/data/in/orders.DAT"_qs);
}

void TestFrmLoader::namesMoveBetweenTheLists()
{
    TfrmLoader *l = open(scott);
    QVERIFY(l);
    const int all = l->lstAll->count();
    // At least the three tables created in initTestCase are listed.
    QVERIFY(all >= 3);
    l->lstAll->findItems(u"SCOTT.UNLOAD_T"_qs, Qt::MatchExactly).first()->setSelected(true);
    l->lstAll->findItems(u"SCOTT.UNLOAD_B"_qs, Qt::MatchExactly).first()->setSelected(true);
    QTest::keyClick(l->lstAll, Qt::Key_Return);
    // Return moves the selected names, and they appear with UNLOAD_B before UNLOAD_T.
    QCOMPARE(names(l->lstSelect), (QStringList{u"SCOTT.UNLOAD_B"_qs, u"SCOTT.UNLOAD_T"_qs}));
    l->lstSelect->item(0)->setSelected(true);
    // Delete moves the selected name, UNLOAD_B at index 0, back out of lstSelect.
    QTest::keyClick(l->lstSelect, Qt::Key_Delete);
    QCOMPARE(names(l->lstSelect), QStringList{u"SCOTT.UNLOAD_T"_qs});
    l->btnInsAll->click();
    QCOMPARE(l->lstSelect->count(), all);
    QCOMPARE(l->lstAll->count(), 0);
    l->btnDelAll->click();
    QCOMPARE(l->lstAll->count(), all);
    // After all names return, lstAll is in sorted order again.
    QVERIFY(names(l->lstAll) == [&] {
        QStringList sorted = names(l->lstAll);
        sorted.sort();
        return sorted;
    }());
}

void TestFrmLoader::screenshot()
{
    TfrmLoader *l = open(scott, u"SCOTT.UNLOAD_T"_qs);
    QVERIFY(l);
    // The loader sits inside a parent frame, and that frame is resized so the picture has a fixed
    // size.
    l->parentWidget()->resize(820, 560);
    l->txtSaveDir->setText(u"/home/user/unload/"_qs);
    for (QWidget *page : {l->tabUnload, l->tabLoad}) {
        l->pagLoader->setCurrentWidget(page);
        // Gives the newly shown page time to lay out and paint before it is grabbed.
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmloader_"_qs + page->objectName() +
                             u".png"_qs;
        // One picture per page, named after the page's objectName, in the test build folder.
        QVERIFY(l->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }
}

// Creates the application object that the windows need, and runs every slot of TestFrmLoader.
QTEST_MAIN(TestFrmLoader)
#include "tst_frmloader.moc"
