// The script execution window over the simulator: scripts run as the main
// window opens the window, with go-on and stop after an error, cleanly run
// scripts leaving the list, the log, and what the server holds afterwards
// read through a second session; the same scripts through the home's sqlplus
// leave the same schema; the lines that will not act are said before a run.
#include "sqlfixture.h"

#include "sqltools/fexecscr.h"

#include <QProcess>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>
#include <QPlainTextEdit>

using namespace sqltest;

namespace
{

// Most tests run scripts in a window on scott's main connection and check the shown boxes, the log
// and the rows through sqltest::server(). The sqlplus comparisons use the file-backed database
// reached through m_both.
class TestFrmExecScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void goesOnAfterAnError();
    void stopsAtTheFirstError();
    void javaSourceEndsAtItsSlashLine();
    void wheneverExitAndExecAreHonoured();
    void scriptsLeaveWhatSqlPlusLeaves_data();
    void scriptsLeaveWhatSqlPlusLeaves();
    void exitInTheMiddleEndsTheRun();
    void compilationErrorsAreReportedAndTheScriptStays();
    void linesThatWillNotActAreSaidBeforeTheRun();
    void movesAndDeletesEntries();
    void namesThatAreNotUtf8AreSaidToBeLeftOut();
    void picture();

private:
    // Writes the bytes unchanged into m_dir, truncating any earlier file of that name, and returns
    // its path.
    QString script(const QString &name, const QByteArray &text);
    // Opens the window through the main window for m_scott. The result is null if what opens is
    // not a TfrmExecScript.
    TfrmExecScript *open();
    // Answers the run question with Yes and the two option boxes as given,
    // the notice before a run with goOn (Yes or No), any other box with OK.
    void answer(bool deleteClean, bool stopOnError, bool goOn = true);
    // Runs the script in a window on the logon's main connection.
    TfrmExecScript *runAs(TfrmObject *logon, const QString &path);
    // What a schema of the shared database holds, as another session reads
    // it: objects, their source, their errors, every table's rows.
    QStringList schemaOf(const QString &owner);
    // Rows of a query on m_both, with fields joined by '|' and null fields given as "<null>". :O
    // is bound to owner only when the query has parameters.
    QStringList bothRows(const QString &sql, const QString &owner);
    // Runs as SYS on the shared instance through the simulator's control channel. The statement is
    // placed inside double quotes in the command.
    void bothExec(const QString &sql);

    TfrmObject *m_scott = nullptr;
    // Holds the written scripts. Tests reuse names such as a.sql, and script() truncates, so each
    // test sees only its own text.
    QTemporaryDir m_dir;
    // Box texts in the order shown; m_flags holds each box's flags at the same index.
    QStringList m_shown;
    QList<unsigned> m_flags;
    std::unique_ptr<ScopedMessageBoxAnswers> m_answers;
    // A database in a file, which the home's sqlplus opens too, and a DBA's
    // session on it that reads what the scripts left.
    std::unique_ptr<TvnOraDatabase> m_both;
};

// The shared database's net service name.
const char *const kBoth = "VNSCRBOTH";

// The shared instance is created with a file before any user exists on it. The DBA user is made
// through the control channel, and only then can m_both log on as that user.
void TestFrmExecScript::initTestCase()
{
    sqltest::server().start();
    RegisterExecScriptWindow();
    sqltest::server().main->show();
    const QString folder = maintest::PrepareFolders().path() + u"/sim"_qs;
    QDir().mkpath(folder);
    const QString file = folder + u"/vnscrboth.db"_qs;
    maintest::Control(sqltest::server().control,
                      std::string("instance.create alias=") + kBoth + " profile=10.2.0.4 file=" + file.toStdString());
    bothExec(u"CREATE USER systemx IDENTIFIED BY manager"_qs);
    bothExec(u"GRANT CONNECT, DBA TO systemx"_qs);
    m_both = std::make_unique<TvnOraDatabase>();
    m_both->SetDatabaseName(u"SCRBOTHREADER"_qs);
    m_both->SetServerName(QLatin1String(kBoth));
    m_both->SetUserName(u"systemx"_qs);
    m_both->SetPassword(u"manager"_qs);
    // SilentMode is set before Open.
    m_both->SilentMode = true;
    m_both->Open();
}

void TestFrmExecScript::cleanupTestCase()
{
    // The reader session closes before the simulator stops.
    m_both.reset();
    sqltest::server().stop();
}

void TestFrmExecScript::bothExec(const QString &sql)
{
    maintest::Control(sqltest::server().control, std::string("exec alias=") + kBoth + " user=SYS sql=\"" +
                                                     sql.toStdString() + "\"");
}

QStringList TestFrmExecScript::bothRows(const QString &sql, const QString &owner)
{
    TvnOraQuery q;
    q.SetDatabaseName(m_both->DatabaseName());
    q.SetSQLText(sql);
    // Only the dictionary queries carry :O. The per-table SELECT * names the owner in its text and
    // has no parameter.
    if (q.Params().Count() > 0)
        q.ParamByName(u"O"_qs)->SetAsString(owner);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << (q.Fields()[i]->IsNull() ? u"<null>"_qs : q.Fields()[i]->AsString());
        out << row.join(u'|');
    }
    return out;
}

// Dictionary sections are separated by "--", then each table follows as "-- NAME" with its rows
// ordered by the first column. Two schemas compare equal only if objects, status, source, errors
// and rows all match.
QStringList TestFrmExecScript::schemaOf(const QString &owner)
{
    // Names the server makes up (SYS_C...) differ between two schemas.
    QStringList out = bothRows(u"SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM DBA_OBJECTS WHERE OWNER = :O "
                               "AND OBJECT_NAME NOT LIKE 'SYS\\_%' ESCAPE '\\' ORDER BY 1, 2"_qs,
                               owner);
    out << u"--"_qs << bothRows(u"SELECT NAME, TYPE, LINE, TEXT FROM DBA_SOURCE WHERE OWNER = :O ORDER BY 1, 2, 3"_qs,
                                owner);
    out << u"--"_qs << bothRows(u"SELECT NAME, TYPE, LINE, POSITION, TEXT FROM DBA_ERRORS WHERE OWNER = :O "
                                "ORDER BY 1, 2, SEQUENCE"_qs,
                                owner);
    // The table list comes from DBA_TABLES ordered by name, so both schemas list their tables in
    // the same order.
    for (const QString &table :
         bothRows(u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = :O ORDER BY 1"_qs, owner))
        out << u"-- "_qs + table
            << bothRows(u"SELECT * FROM \"%1\".\"%2\" ORDER BY 1"_qs.arg(owner, table), owner);
    return out;
}

// The answers must be in place before this is called, because triggering Exec raises the boxes at
// once. Returns null when no window opens.
TfrmExecScript *TestFrmExecScript::runAs(TfrmObject *logon, const QString &path)
{
    auto *w = qobject_cast<TfrmExecScript *>(sqltest::server().main->OpenWindow(u"TfrmExecScript"_qs, logon));
    if (!w)
        return nullptr;
    w->AddScripts({path});
    w->actExec->trigger();
    return w;
}

void TestFrmExecScript::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
    m_shown.clear();
    m_flags.clear();
}

// The handler goes before the windows close.
void TestFrmExecScript::cleanup()
{
    m_answers.reset();
    sqltest::server().closeAll();
}

QString TestFrmExecScript::script(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

TfrmExecScript *TestFrmExecScript::open()
{
    return qobject_cast<TfrmExecScript *>(sqltest::server().main->OpenWindow(u"TfrmExecScript"_qs, m_scott));
}

// The run question is told apart by its check boxes, and the notice by MB_YESNO in the low four
// bits of its flags.
void TestFrmExecScript::answer(bool deleteClean, bool stopOnError, bool goOn)
{
    // The answers in place go first: they put back what was there before them.
    m_answers.reset();
    // Captures the three flags by value, so the handler keeps them after answer() returns.
    m_answers = std::make_unique<ScopedMessageBoxAnswers>([=, this](const MessageBoxRequest &r) {
        m_shown << r.text;
        m_flags << r.flags;
        if (!r.checkCaptions.isEmpty())
            return MessageBoxAnswer{IDYES, {deleteClean, stopOnError}};
        if ((r.flags & 0xF) == MB_YESNO)
            return MessageBoxAnswer{goOn ? IDYES : IDNO, {}};
        return MessageBoxAnswer{IDOK, {}};
    });
}

const char *const kFirst = "REM objects of the first script\n"
                           "SET ECHO ON\n"
                           "CONNECT scott/tiger@demo\n"
                           "CREATE TABLE ES_A (ID NUMBER, NOTE VARCHAR2(40));\n"
                           "PROMPT filling ES_A\n"
                           "BEGIN\n"
                           "  INSERT INTO ES_A VALUES (1, q'[it's; here]');\n"
                           "  COMMIT;\n"
                           "END;\n"
                           "/\n";
// The first INSERT fails, its table being absent, and the CREATE after it shows whether the run
// went on.
const char *const kSecond = "INSERT INTO ES_MISSING VALUES (1);\n"
                            "CREATE TABLE ES_B (ID NUMBER);\n";
// A statement without ';' ended by its "/" line.
const char *const kThird = "CREATE TABLE ES_C (ID NUMBER)\n"
                           "/\n";

void TestFrmExecScript::goesOnAfterAnError()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    // Each test renames the tables, since the schema persists across tests of the one started
    // server.
    const QString a = script(u"a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_G"));
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_GB"));
    const QString c = script(u"c.sql"_qs, QByteArray(kThird).replace("ES_C", "ES_GC"));
    // Added as c, a, b, yet listed as a, b, c.
    w->AddScripts({c, a, b});
    QCOMPARE(w->Scripts(), QStringList({QDir::toNativeSeparators(a), QDir::toNativeSeparators(b),
                                        QDir::toNativeSeparators(c)}));
    answer(true, false);
    w->actExec->trigger();
    // The boxes come in order: run question at 0, notice at 1, end message at 2.
    QCOMPARE(m_shown.value(0), u"スクリプトを実行しますか？"_qs);
    // The CONNECT that will not act was said before the run, and SET ECHO
    // and CONNECT not being carried out after it.
    QVERIFY2(m_shown.value(1).contains(u"a.sql (3行目): CONNECT scott/********@demo"_qs), qPrintable(m_shown.value(1)));
    QCOMPARE(m_shown.value(2), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
    QCOMPARE(sqltest::server().rowsOf(u"SELECT ID, NOTE FROM ES_G"_qs), QStringList{u"1|it's; here"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME IN ('ES_GB', 'ES_GC') "
                             "ORDER BY 1"_qs),
             QStringList({u"ES_GB"_qs, u"ES_GC"_qs}));
    // The script that failed and the one with skipped lines stay listed.
    QCOMPARE(w->Scripts(), QStringList({QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)}));
    const QString log = w->txtLog->toPlainText();
    QVERIFY2(!log.contains(u"tiger"_qs), qPrintable(log));
    QVERIFY(log.contains(u"《未実行》 CONNECT scott/********@demo"_qs));
    QVERIFY(log.contains(u"ORA-00942"_qs));
    // Four statements succeeded: a.sql's CREATE and block, b.sql's CREATE and c.sql's CREATE. The
    // fifth, b.sql's INSERT, is the one error.
    QCOMPARE(log.count(u"《正常終了》"_qs), 4);
    QCOMPARE(w->ErrorLines.size(), 1);
    QVERIFY(Settings().Option.ScriptCompDel);
    QVERIFY(!Settings().Option.ScriptErrStop);
}

void TestFrmExecScript::stopsAtTheFirstError()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_S"));
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_SB"));
    const QString c = script(u"c.sql"_qs, QByteArray(kThird).replace("ES_C", "ES_SC"));
    w->AddScripts({a, b, c});
    // No delete, stop on error: a.sql runs whole, b.sql stops at its INSERT, and c.sql never
    // starts, so it is absent from the log.
    answer(false, true);
    w->actExec->trigger();
    QCOMPARE(m_shown.value(2), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
    QCOMPARE(sqltest::server().rowsOf(u"SELECT COUNT(*) FROM ES_S"_qs), QStringList{u"1"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME IN ('ES_SB', 'ES_SC')"_qs),
             QStringList());
    // The delete box was off, so all three scripts stay listed.
    QCOMPARE(w->Scripts().size(), 3);
    QVERIFY(!w->txtLog->toPlainText().contains(QDir::toNativeSeparators(c)));
}

void TestFrmExecScript::javaSourceEndsAtItsSlashLine()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    // The Java source has no final ';' and an apostrophe inside a comment. Only its "/" line may
    // end it.
    const QString a = script(u"java.sql"_qs,
                             "CREATE TABLE ES_J (ID NUMBER);\n"
                             "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"SplitJ\" AS\n"
                             "public class SplitJ {\n"
                             "  // it's a comment\n"
                             "  public static int one() { return 1; }\n"
                             "}\n"
                             "/\n"
                             "INSERT INTO ES_J VALUES (1);\n"
                             "COMMIT;\n");
    w->AddScripts({a});
    answer(false, false);
    sqltest::server().clearJournal();
    w->actExec->trigger();
    // This script has no lines that will not act, so no notice comes and the end message is at 1.
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。"_qs);
    // The Java text is the class alone; the INSERT after its "/" line ran.
    const QStringList source = sqltest::server().column(
        u"SELECT TEXT FROM USER_SOURCE WHERE NAME = 'SplitJ' AND TYPE = 'JAVA SOURCE' ORDER BY LINE"_qs);
    QVERIFY2(!source.isEmpty(), "no Java source stored");
    QVERIFY2(!source.join(u'\n').contains(u"INSERT"_qs), qPrintable(source.join(u'\n')));
    QCOMPARE(source.last().trimmed(), u"}"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM ES_J"_qs), QStringList{u"1"_qs});
    // The journal shows the INSERT was sent once, as a statement of its own after the Java source.
    QCOMPARE(sqltest::server().journal().filter(u"INSERT INTO ES_J"_qs).size(), 1);
}

void TestFrmExecScript::wheneverExitAndExecAreHonoured()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    // EXEC P_EXT should reach the server as an anonymous block. Row 9 is committed before the
    // WHENEVER takes effect.
    const QString a = script(u"a.sql"_qs,
                             "CREATE TABLE ES_W (ID NUMBER);\n"
                             "CREATE OR REPLACE PROCEDURE P_EXT AS BEGIN INSERT INTO ES_W VALUES (9); END;\n"
                             "/\n"
                             "EXEC P_EXT\n"
                             "COMMIT;\n"
                             "WHENEVER SQLERROR EXIT ROLLBACK\n"
                             "INSERT INTO ES_W VALUES (1);\n"
                             "INSERT INTO ES_W_MISSING VALUES (1);\n"
                             "INSERT INTO ES_W VALUES (2);\n"
                             "COMMIT;\n");
    const QString b = script(u"b.sql"_qs, "CREATE TABLE ES_WB (ID NUMBER);\n");
    w->AddScripts({a, b});
    answer(true, false);
    sqltest::server().clearJournal();
    w->actExec->trigger();
    // With WHENEVER ... EXIT ROLLBACK, row 1 is rolled back, row 2 is never sent and b.sql never
    // starts, leaving only 9.
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( WHENEVER SQLERROR EXIT により、ロールバックして中断しました )"_qs);
    // The procedure's row stays; row 1 went with the rollback, row 2 and the
    // next script never ran.
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM ES_W ORDER BY ID"_qs), QStringList{u"9"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'ES_WB'"_qs),
             QStringList{u"0"_qs});
    const QStringList journal = sqltest::server().journal();
    QVERIFY2(journal.contains(u"BEGIN P_EXT; END;"_qs), qPrintable(journal.join(u'\n')));
    QCOMPARE(journal.filter(u"ROLLBACK"_qs).size(), 1);
    QVERIFY(journal.filter(u"VALUES (2)"_qs).isEmpty());
    // a.sql failed and b.sql never ran, so neither leaves the list although deleteClean is on.
    QCOMPARE(w->Scripts().size(), 2);
}

// Each row is run both by sqlplus and by the window in fresh schemas, which must end the same. The
// two extra columns pin down the result the comparison alone would allow.
void TestFrmExecScript::scriptsLeaveWhatSqlPlusLeaves_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");    // T1's, as the other session reads them
    QTest::addColumn<QStringList>("invalid"); // the schema's INVALID objects
    QTest::newRow("WHENEVER with a final ;, any case")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "whenever sqlerror exit sql.sqlcode rollback;\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "INSERT INTO NO_SUCH_TABLE VALUES (1);\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "COMMIT;\n")
        << QStringList() << QStringList();
    // CONTINUE ROLLBACK drops row 1 at the error, then row 2 is inserted and committed.
    QTest::newRow("WHENEVER CONTINUE ROLLBACK with a final ;")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "WHENEVER SQLERROR CONTINUE ROLLBACK;\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "INSERT INTO NO_SUCH_TABLE VALUES (1);\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "COMMIT;\n")
        << QStringList{u"2"_qs} << QStringList();
    // EXIT commits row 1 and ends the script, so row 2 is never inserted.
    QTest::newRow("EXIT; in the middle commits")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "EXIT;\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "COMMIT;\n")
        << QStringList{u"1"_qs} << QStringList();
    // The quit rollback drops row 2 after row 1 was committed, and row 3 is never reached.
    QTest::newRow("quit rollback in the middle")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "COMMIT;\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "quit rollback\n"
                      "INSERT INTO T1 VALUES (3);\n"
                      "COMMIT;\n")
        << QStringList{u"1"_qs} << QStringList();
    // With EXITCOMMIT OFF, EXIT rolls back the uncommitted row 2.
    QTest::newRow("SET EXITCOMMIT OFF, then EXIT")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "COMMIT;\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "SET EXITCOMMIT OFF;\n"
                      "EXIT\n")
        << QStringList{u"1"_qs} << QStringList();
    // A unit created with errors does not trigger WHENEVER SQLERROR. The run goes on, commits row
    // 1 and leaves W_BAD INVALID.
    QTest::newRow("a compile error is no SQL error")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "WHENEVER SQLERROR EXIT ROLLBACK\n"
                      "CREATE OR REPLACE PROCEDURE W_BAD AS\n"
                      "BEGIN\n"
                      "  no_such_procedure_anywhere;\n"
                      "END;\n"
                      "/\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "COMMIT;\n")
        << QStringList{u"1"_qs} << QStringList{u"W_BAD|PROCEDURE"_qs};
    QTest::newRow("a view forced with errors")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "CREATE OR REPLACE FORCE VIEW V_BAD AS SELECT * FROM NO_SUCH_TABLE;\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "COMMIT;\n")
        << QStringList{u"1"_qs} << QStringList{u"V_BAD|VIEW"_qs};
    // With AUTOCOMMIT ON, rows 1 and 2 are each committed before the failing INSERT's rollback.
    QTest::newRow("SET AUTOCOMMIT ON before an exit that rolls back")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "SET AUTOCOMMIT ON\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "WHENEVER SQLERROR EXIT ROLLBACK\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "INSERT INTO NO_SUCH_TABLE VALUES (3);\n")
        << QStringList{u"1"_qs, u"2"_qs} << QStringList();
    // AUTOCOMMIT 2 commits after every second statement. Rows 1 and 2 are committed together, and
    // row 3 goes with the rollback.
    QTest::newRow("SET AUTOCOMMIT 2;")
        << QByteArray("CREATE TABLE T1 (ID NUMBER);\n"
                      "SET AUTOCOMMIT 2;\n"
                      "INSERT INTO T1 VALUES (1);\n"
                      "INSERT INTO T1 VALUES (2);\n"
                      "INSERT INTO T1 VALUES (3);\n"
                      "WHENEVER SQLERROR EXIT ROLLBACK\n"
                      "INSERT INTO NO_SUCH_TABLE VALUES (4);\n")
        << QStringList{u"1"_qs, u"2"_qs} << QStringList();
    QTest::newRow("SET DEFINE OFF; keeps an ampersand")
        << QByteArray("SET DEFINE OFF;\n"
                      "CREATE TABLE T1 (ID VARCHAR2(20));\n"
                      "INSERT INTO T1 VALUES ('R&D');\n"
                      "COMMIT;\n")
        << QStringList{u"R&D"_qs} << QStringList();
    // CR LF line ends, a package with its body, an EXEC continued onto the next line by a trailing
    // '-' (so 'x' is appended), and QUIT committing.
    QTest::newRow("CR LF, a package, EXEC continued, q-quote")
        << QByteArray("CREATE TABLE T1 (ID VARCHAR2(40));\r\n"
                      "CREATE OR REPLACE PACKAGE PK AS\r\n"
                      "  PROCEDURE ADD1(P VARCHAR2);\r\n"
                      "END;\r\n"
                      "/\r\n"
                      "CREATE OR REPLACE PACKAGE BODY PK AS\r\n"
                      "  PROCEDURE ADD1(P VARCHAR2) IS\r\n"
                      "  BEGIN\r\n"
                      "    INSERT INTO T1 VALUES (P);\r\n"
                      "  END;\r\n"
                      "END;\r\n"
                      "/\r\n"
                      "EXEC PK.ADD1(q'[it's; ok]' || -\r\n"
                      "  'x')\r\n"
                      "QUIT\r\n")
        << QStringList{u"it's; okx"_qs} << QStringList();
}

void TestFrmExecScript::scriptsLeaveWhatSqlPlusLeaves()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, invalid);
    // The shared database keeps its users between data rows, so each row gets new names: SW1 and
    // SP1, then SW2 and SP2, and so on.
    static int n = 0;
    ++n;
    const QString window = u"SW%1"_qs.arg(n), plus = u"SP%1"_qs.arg(n);
    for (const QString &user : {window, plus}) {
        bothExec(u"CREATE USER "_qs + user + u" IDENTIFIED BY pw"_qs);
        bothExec(u"GRANT CONNECT, RESOURCE TO "_qs + user);
    }
    const QString path = script(u"both.sql"_qs, text);
    // The home's sqlplus as a script is run from a shell: it commits when
    // its input ends.
    QProcess p;
    // -S keeps sqlplus quiet. Its output is kept only for the failure message.
    p.start(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/sqlplus"_qs,
            {u"-S"_qs, plus + u"/pw@"_qs + QLatin1String(kBoth), u"@"_qs + path});
    QVERIFY(p.waitForStarted());
    // Closing its input makes sqlplus reach the end of input once the script is done.
    // waitForFinished(-1) then waits with no time limit.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(-1));
    const QString out = QString::fromUtf8(p.readAll());
    // The window's side logs on as its own user to the shared service, so both schemas are read by
    // the same DBA session.
    TfrmObject *logon = TfrmObject::Create(sqltest::server().main.get(), 0, u"pw"_qs, window,
                                           QLatin1String(kBoth));
    QVERIFY(logon);
    answer(false, false);
    QVERIFY(runAs(logon, path));
    const QStringList mine = schemaOf(window), its = schemaOf(plus);
    QVERIFY2(mine == its, qPrintable(u"window:\n"_qs + mine.join(u'\n') + u"\nsqlplus:\n"_qs + its.join(u'\n') +
                                     u"\nsqlplus said:\n"_qs + out));
    QCOMPARE(bothRows(u"SELECT ID FROM \"%1\".T1 ORDER BY 1"_qs.arg(window), window), rows);
    QCOMPARE(bothRows(u"SELECT OBJECT_NAME, OBJECT_TYPE FROM DBA_OBJECTS WHERE OWNER = :O AND STATUS = 'INVALID' "
                      "ORDER BY 1"_qs,
                      window),
             invalid);
}

void TestFrmExecScript::exitInTheMiddleEndsTheRun()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"a.sql"_qs, "CREATE TABLE ES_X (ID NUMBER);\n"
                                          "INSERT INTO ES_X VALUES (1);\n"
                                          "EXIT;\n"
                                          "INSERT INTO ES_X VALUES (2);\n"
                                          "COMMIT;\n");
    const QString b = script(u"b.sql"_qs, "CREATE TABLE ES_XB (ID NUMBER);\n");
    w->AddScripts({a, b});
    answer(true, false);
    w->actExec->trigger();
    // Said before the run, and again at its end.
    QCOMPARE(m_shown.size(), 3);
    // The counts are the two statements after EXIT in a.sql and the one script, b.sql, after it.
    QVERIFY2(m_shown[1].contains(u"a.sql (3行目): EXIT;\r\n　→ 実行はここで終わります。この後の 2 文と"
                                 "後に続くスクリプト 1 本は実行されません。"_qs),
             qPrintable(m_shown[1]));
    QCOMPARE(m_shown[2], u"スクリプトの実行を終了しました。\r\n( EXIT により、コミットして終了しました。"
                         "後に続く文は実行していません )"_qs);
    // Bits 0xF0 hold the icon, so the end box is a warning.
    QCOMPARE(m_flags[2] & 0xF0, MB_ICONWARNING);
    // EXIT committed row 1, so ES_X holds it; row 2 and b.sql's table never came.
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM ES_X ORDER BY ID"_qs), QStringList{u"1"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'ES_XB'"_qs),
             QStringList{u"0"_qs});
    QVERIFY(!w->txtLog->toPlainText().contains(u"《未実行》"_qs));
    // The script that ran to its EXIT leaves the list; the one never run stays.
    QCOMPARE(w->Scripts(), QStringList{QDir::toNativeSeparators(b)});
}

void TestFrmExecScript::compilationErrorsAreReportedAndTheScriptStays()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"bad.sql"_qs, "CREATE TABLE ES_CE (ID NUMBER);\n"
                                            "WHENEVER SQLERROR EXIT ROLLBACK\n"
                                            "CREATE OR REPLACE PROCEDURE w_bad AS BEGIN no_such_procedure_anywhere; END;\n"
                                            "/\n"
                                            "INSERT INTO ES_CE VALUES (1);\n"
                                            "COMMIT;\n");
    w->AddScripts({a});
    answer(true, false);
    w->actExec->trigger();
    // The end message counts one compile warning and shows a warning icon. WHENEVER did not fire,
    // so the INSERT after the unit still ran.
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。\r\n( 1個のコンパイルエラーの警告が発生しました )"_qs);
    QCOMPARE(m_flags.value(1) & 0xF0, MB_ICONWARNING);
    // Not removed as a script that ran cleanly.
    QCOMPARE(w->Scripts(), QStringList{QDir::toNativeSeparators(a)});
    const QStringList log = w->txtLog->toPlainText().split(u'\n');
    // Two lines after the marker comes the warning text, then the first error as "line/position"
    // padded to 8, a blank and the text. For example, a USER_ERRORS row "1|5|…" gives "1/5" plus
    // five blanks, then a blank and the text.
    const qsizetype at = log.indexOf(u"《警告》"_qs);
    QVERIFY2(at >= 0, qPrintable(log.join(u'\n')));
    QCOMPARE(log.value(at + 2), u"警告: プロシージャが作成されましたが、コンパイル・エラーがあります。"_qs);
    // The errors as the server filed them, and the run went on past them.
    const QStringList errors = sqltest::server().rowsOf(
        u"SELECT LINE, POSITION, TEXT FROM USER_ERRORS WHERE NAME = 'W_BAD' ORDER BY SEQUENCE"_qs);
    QVERIFY(!errors.isEmpty());
    const QStringList first = errors.first().split(u'|');
    QCOMPARE(log.value(at + 3), (first[0] + u'/' + first[1]).leftJustified(8) + u' ' + first[2]);
    QCOMPARE(w->ErrorLines.size(), 1);
    QCOMPARE(sqltest::server().column(u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'W_BAD'"_qs),
             QStringList{u"INVALID"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM ES_CE"_qs), QStringList{u"1"_qs});

    // Another schema's unit: its errors are its owner's, whoever runs it.
    TfrmObject *dba = sqltest::server().logon(u"systemx"_qs, u"manager"_qs);
    QVERIFY(dba);
    const QString b = script(u"owned.sql"_qs, "CREATE OR REPLACE PROCEDURE scott.w_owned AS\n"
                                              "BEGIN\n  no_such_procedure_anywhere;\nEND;\n/\n");
    m_shown.clear();
    TfrmExecScript *d = runAs(dba, b);
    QVERIFY(d);
    const QStringList owned = d->txtLog->toPlainText().split(u'\n');
    const qsizetype warned = owned.indexOf(u"警告: プロシージャが作成されましたが、コンパイル・エラーがあります。"_qs);
    QVERIFY2(warned > 0, qPrintable(owned.join(u'\n')));
    QVERIFY2(owned.mid(warned + 1).filter(u"PLS-00201"_qs).value(0).startsWith(u"3/"_qs),
             qPrintable(owned.join(u'\n')));
}

void TestFrmExecScript::linesThatWillNotActAreSaidBeforeTheRun()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"hr.sql"_qs, "CONNECT hr/hr_secret@demo\n"
                                           "CREATE TABLE ES_HR (NAME VARCHAR2(20));\n"
                                           "INSERT INTO ES_HR VALUES ('&who');\n"
                                           "@more.sql\n"
                                           "COMMIT;\n");
    w->AddScripts({a});
    // No: nothing runs, nothing is logged.
    answer(false, false, false);
    w->actExec->trigger();
    QCOMPARE(m_shown.size(), 2);
    const QString notice = m_shown[1];
    // The notice has a warning icon and Yes/No buttons, with No as the second button set as
    // default.
    QCOMPARE(m_flags[1], MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2);
    for (const QString &part :
         {u"hr.sql (1行目): CONNECT hr/********@demo\r\n　→ 接続は切り替わりません。以降の文も SCOTT @ VNSQLWIN "
          "で実行されます。"_qs,
          u"hr.sql (3行目): INSERT INTO ES_HR VALUES ('&who');\r\n　→ 置換変数 &who は置換されず、"
          "そのままサーバーに送られます。"_qs,
          u"hr.sql (4行目): @more.sql\r\n　→ 呼び出すスクリプトは実行されません。"_qs})
        QVERIFY2(notice.contains(part), qPrintable(notice));
    QVERIFY(!notice.contains(u"hr_secret"_qs));
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'ES_HR'"_qs),
             QStringList{u"0"_qs});
    QVERIFY(w->txtLog->toPlainText().isEmpty());
    // Yes: the run goes on as the notice said.
    m_shown.clear();
    // Answered Yes: the end message follows, and '&who' goes in unreplaced.
    answer(false, false, true);
    w->actExec->trigger();
    QCOMPARE(m_shown.size(), 3);
    QCOMPARE(sqltest::server().column(u"SELECT NAME FROM ES_HR"_qs), QStringList{u"&who"_qs});
}

void TestFrmExecScript::movesAndDeletesEntries()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    w->AddScripts({u"/x/1.sql"_qs, u"/x/2.sql"_qs, u"/x/3.sql"_qs});
    answer(false, false);
    // Item 2 moved up gives 1, 3, 2.
    w->lstScript->item(2)->setSelected(true);
    w->actUp->trigger();
    QCOMPARE(w->Scripts(), QStringList({u"/x/1.sql"_qs, u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
    w->lstScript->selectAll();
    // With several rows selected, Down is disabled. Calling its handler directly only brings the
    // one-row message and leaves the order alone.
    QVERIFY(!w->actDown->isEnabled());
    w->actDownExecute();
    QCOMPARE(m_shown, QStringList{u"同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"_qs});
    QCOMPARE(w->Scripts(), QStringList({u"/x/1.sql"_qs, u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
    w->lstScript->clearSelection();
    w->lstScript->item(0)->setSelected(true);
    w->actDelete->trigger();
    QCOMPARE(w->Scripts(), QStringList({u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
}

void TestFrmExecScript::namesThatAreNotUtf8AreSaidToBeLeftOut()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    // Created with raw bytes through POSIX open, since the name holds byte 0xE9 alone, which a
    // QString path could not carry.
    for (const QByteArray name : {QByteArray("ok.sql"), QByteArray("caf\xE9.sql")}) {
        const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    w->cmbFolder->setText(dir.path());
    // Return in the folder box loads the folder. The list fills asynchronously, hence the QTRY.
    QTest::keyClick(w->cmbFolder, Qt::Key_Return);
    // The list shows what it can name; the label says what it cannot.
    QTRY_VERIFY(w->lstFile->model()->rowCount(w->lstFile->rootIndex()) > 0);
    QStringList listed;
    for (int r = 0; r < w->lstFile->model()->rowCount(w->lstFile->rootIndex()); ++r)
        listed << w->lstFile->model()->index(r, 0, w->lstFile->rootIndex()).data().toString();
    QVERIFY2(listed.contains(u"ok.sql"_qs), qPrintable(listed.join(u'|')));
    QVERIFY(!w->lblLeftOut->isHidden());
    // The left-out name is shown with its byte escaped as \xE9, and the label gives a count of 1.
    QVERIFY2(w->lblLeftOut->text().contains(u"caf\\xE9.sql"_qs), qPrintable(w->lblLeftOut->text()));
    QVERIFY2(w->lblLeftOut->text().contains(u"1 件"_qs), qPrintable(w->lblLeftOut->text()));
    // A folder without such names says nothing.
    QTemporaryDir clean;
    w->cmbFolder->setText(clean.path());
    QTest::keyClick(w->cmbFolder, Qt::Key_Return);
    QVERIFY(w->lblLeftOut->isHidden());
}

void TestFrmExecScript::picture()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"スクリプト_a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_P") +
                                                      "INSERT INTO ES_P VALUES (2, '&note');\n"
                                                      "CREATE OR REPLACE PROCEDURE ES_P_BAD AS BEGIN no_such_procedure_anywhere; END;\n/\n");
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_PB"));
    w->AddScripts({a, b});
    sqltest::server().main->resize(1100, 760);
    w->parentWidget()->showMaximized();
    // The notice before the run, as the dialog shows it.
    const QString notice = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmexecscr_notice.png"_qs;
    bool pictured = false;
    // Captures by reference, so pictured and notice are read after the trigger returns. The notice
    // is shown as a real dialog and grabbed before it is answered Yes.
    m_answers = std::make_unique<ScopedMessageBoxAnswers>([&](const MessageBoxRequest &r) {
        m_shown << r.text;
        if (!r.checkCaptions.isEmpty())
            return MessageBoxAnswer{IDYES, {false, false}};
        if ((r.flags & 0xF) == MB_YESNO) {
            TvnMessageDialog dialog(r, sqltest::server().main.get());
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog)) {
                QApplication::processEvents();
                pictured = dialog.grab().save(notice);
            }
            return MessageBoxAnswer{IDYES, {}};
        }
        return MessageBoxAnswer{IDOK, {}};
    });
    w->actExec->trigger();
    // Fails if the notice never came or its window was not exposed.
    QVERIFY(pictured);
    qInfo("picture written to %s", qPrintable(notice));
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    QApplication::processEvents();
    const QString picture = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmexecscr.png"_qs;
    QVERIFY(sqltest::server().main->grab().save(picture));
    qInfo("picture written to %s", qPrintable(picture));
}

} // namespace

QTEST_MAIN(TestFrmExecScript)
#include "tst_frmexecscr.moc"
