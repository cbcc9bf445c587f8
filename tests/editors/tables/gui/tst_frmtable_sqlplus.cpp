// A table's script with its rows run by the home's sqlplus and by the
// script window, each into an empty schema of a database in a file: texts
// holding "&", CR LF, a lone CR, a blank line and lines of "/" and ".",
// CLOBs of multibyte text and with line breaks, dates and timestamps before
// Christ, fractions to the nanosecond, zones and 38 or 40 digits come back
// as the source holds them, read byte for byte through a second session.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/tables/ftable.h"
#include "sqltools/fexecscr.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const kPlusAlias = "TBPLUSRUN";

// Each table: its CREATE, its rows, and the reads that show every byte of
// every value in the same form whatever schema holds it.
struct SourceTable
{
    const char *name;
    QList<const char *> create;
    QList<const char *> reads;
};

const SourceTable kTables[] = {
    {"TXT",
     {"CREATE TABLE TXT (ID NUMBER CONSTRAINT TXT_PK PRIMARY KEY, T VARCHAR2(200), N NVARCHAR2(100), C CLOB)",
      // Substitution variables of every form.
      "INSERT INTO TXT VALUES (1, 'R&D &amp co', 'a&&b &1 &', NULL)",
      // CR LF, a blank line of each kind.
      "INSERT INTO TXT VALUES (2, 'first' || CHR(13) || CHR(10) || 'second', 'x' || CHR(10) || CHR(10) || 'y', "
      "'p' || CHR(13) || CHR(10) || CHR(13) || CHR(10) || 'q')",
      // Lines that end or cut a statement in SQL*Plus: "/", ".", a final ";".
      "INSERT INTO TXT VALUES (3, 'a' || CHR(10) || '/' || CHR(10) || 'b', 'c' || CHR(10) || '.' || CHR(10) || "
      "'d', 'semi;' || CHR(10) || 'next')",
      // A lone CR, at the end too.
      "INSERT INTO TXT VALUES (4, CHR(13), 'ends with CR' || CHR(13), 'x' || CHR(13))",
      // A CLOB longer than a literal, with line breaks across its pieces.
      "INSERT INTO TXT VALUES (5, ' ', NULL, RPAD('line' || CHR(13) || CHR(10), 2600, 'z' || CHR(13) || CHR(10) "
      "|| CHR(10) || '/' || CHR(10)))"},
     {"SELECT ID, RAWTOHEX(UTL_RAW.CAST_TO_RAW(T)), RAWTOHEX(UTL_RAW.CAST_TO_RAW(TO_CHAR(N))), "
      "DBMS_LOB.GETLENGTH(C), RAWTOHEX(UTL_RAW.CAST_TO_RAW(DBMS_LOB.SUBSTR(C, 600, 1))), "
      "RAWTOHEX(UTL_RAW.CAST_TO_RAW(DBMS_LOB.SUBSTR(C, 600, 1401))) FROM %1.TXT ORDER BY ID",
      "SELECT X.ID, DBMS_LOB.COMPARE(X.C, S.C) FROM %1.TXT X, SRCS.TXT S WHERE S.ID = X.ID AND S.C IS NOT NULL "
      "ORDER BY X.ID"}},
    {"TIMES",
     {"CREATE TABLE TIMES (ID NUMBER CONSTRAINT TIMES_PK PRIMARY KEY, D DATE, TS TIMESTAMP(9), "
      "TZ TIMESTAMP(6) WITH TIME ZONE, LTZ TIMESTAMP(3) WITH LOCAL TIME ZONE, BIG NUMBER)",
      "INSERT INTO TIMES VALUES (1, TO_DATE('-0044-03-15', 'SYYYY-MM-DD'), TO_TIMESTAMP('-0044-03-15 "
      "10:11:12.123456789', 'SYYYY-MM-DD HH24:MI:SS.FF9'), NULL, NULL, 12345678901234567890123456789012345678)",
      "INSERT INTO TIMES VALUES (2, TO_DATE('-4712-01-01 23:59:59', 'SYYYY-MM-DD HH24:MI:SS'), TIMESTAMP "
      "'2024-02-29 13:14:15.000000001', TIMESTAMP '2024-11-03 05:30:00.123456 UTC' AT TIME ZONE "
      "'America/New_York', TIMESTAMP '2024-05-06 07:08:09.5 +09:00', -1E-130)",
      "INSERT INTO TIMES VALUES (3, TO_DATE('2024-03-15 10:11:12', 'YYYY-MM-DD HH24:MI:SS'), TO_TIMESTAMP("
      "'-0001-12-31 23:59:59.999999999', 'SYYYY-MM-DD HH24:MI:SS.FF9'), TIMESTAMP '2024-05-06 07:08:09.000001 "
      "+05:30', NULL, 1/30)",
      "INSERT INTO TIMES VALUES (4, TO_DATE('0001-01-01', 'YYYY-MM-DD'), NULL, NULL, NULL, NULL)"},
     {"SELECT ID, TO_CHAR(D, 'SYYYY-MM-DD HH24:MI:SS'), TO_CHAR(TS, 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
      "TO_CHAR(TZ, 'SYYYY-MM-DD HH24:MI:SS.FF9 TZR'), TO_CHAR(SYS_EXTRACT_UTC(CAST(LTZ AS TIMESTAMP WITH TIME "
      "ZONE)), 'SYYYY-MM-DD HH24:MI:SS.FF9'), TO_CHAR(BIG) FROM %1.TIMES ORDER BY ID"}},
    // CLOBs whose text is short in characters and long in bytes.
    {"JTXT",
     {"CREATE TABLE JTXT (ID NUMBER CONSTRAINT JTXT_PK PRIMARY KEY, C CLOB)",
      "INSERT INTO JTXT VALUES (1, RPAD('あ', 2000, 'い'))",
      "INSERT INTO JTXT VALUES (2, RPAD('a', 4000, 'b'))",
      "INSERT INTO JTXT VALUES (3, RPAD('日本', 1000, '語'))"},
     {"SELECT ID, DBMS_LOB.GETLENGTH(C), RAWTOHEX(UTL_RAW.CAST_TO_RAW(DBMS_LOB.SUBSTR(C, 600, 1))) FROM "
      "%1.JTXT ORDER BY ID",
      "SELECT X.ID, DBMS_LOB.COMPARE(X.C, S.C) FROM %1.JTXT X, SRCS.JTXT S WHERE S.ID = X.ID ORDER BY X.ID"}},
};

} // namespace

class TestFrmTableSqlPlus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void theScriptLoadsTheSameRowsThroughSqlPlusAndTheScriptWindow_data();
    void theScriptLoadsTheSameRowsThroughSqlPlusAndTheScriptWindow();

private:
    QStringList held(const QStringList &tables, const QString &owner);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *source = nullptr;
};

void TestFrmTableSqlPlus::initTestCase()
{
    const QString folder = PrepareFolders().path() + u"/sim"_qs;
    QDir().mkpath(folder);
    sim = LoadSimulator();
    Control(sim, std::string("instance.create alias=") + kPlusAlias + " profile=11.1.0.7 file=" +
                     (folder + u"/tbplusrun.db"_qs).toStdString());
    for (const char *s : {"CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER srcs IDENTIFIED BY pw", "GRANT CONNECT, RESOURCE TO srcs"})
        Exec(sim, kPlusAlias, "SYS", s);
    tabletest::registerTableEditors();
    RegisterExecScriptWindow();
    main = QuietMain();
    main->resize(900, 640);
    main->show();
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(kPlusAlias));
    QVERIFY(dba);
    source = TfrmObject::Create(main.get(), 0, u"pw"_qs, u"srcs"_qs, QString::fromLatin1(kPlusAlias));
    QVERIFY(source);
    for (const SourceTable &t : kTables)
        for (const char *s : t.create)
            source->ExecSQL(QString::fromUtf8(s));
    source->ExecSQL(u"COMMIT"_qs);
}

void TestFrmTableSqlPlus::init()
{
    tabletest::quietDdlOptions();
    TScriptOption &so = Settings().ScriptOption;
    so.Insert = true;
    so.InsertMode = 0;
    so.Index = false;
}

QStringList TestFrmTableSqlPlus::held(const QStringList &tables, const QString &owner)
{
    QStringList out;
    for (const SourceTable &t : kTables)
        if (tables.contains(QLatin1String(t.name)))
            for (const char *read : t.reads)
                out << u"--"_qs << rowsOf(dba, QString::fromUtf8(read).arg(owner));
    return out;
}

void TestFrmTableSqlPlus::theScriptLoadsTheSameRowsThroughSqlPlusAndTheScriptWindow_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("texts") << QStringList{u"TXT"_qs};
    QTest::newRow("dates, timestamps and numbers") << QStringList{u"TIMES"_qs};
    QTest::newRow("CLOBs long in bytes") << QStringList{u"JTXT"_qs};
}

void TestFrmTableSqlPlus::theScriptLoadsTheSameRowsThroughSqlPlusAndTheScriptWindow()
{
    QFETCH(QStringList, tables);
    static int run = 0;
    ++run;
    const QString viaPlus = u"VIAPLUS%1"_qs.arg(run), viaWindow = u"VIAWIN%1"_qs.arg(run);
    for (const QString &user : {viaPlus, viaWindow}) {
        Exec(sim, kPlusAlias, "SYS", (u"CREATE USER "_qs + user + u" IDENTIFIED BY pw"_qs).toStdString());
        Exec(sim, kPlusAlias, "SYS", (u"GRANT CONNECT, RESOURCE TO "_qs + user).toStdString());
    }
    const QStringList original = held(tables, u"SRCS"_qs);
    QVERIFY(original.size() > 2 * tables.size());

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    for (const QString &table : tables)
        QVERIFY2(source->WriteObjectScript(45, u"SRCS"_qs, table, buffer), qPrintable(table));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tables.sql"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(buffer.data());
    }

    // The home's sqlplus, as a script is run from a shell; a prompt for a
    // substitution variable reads the end of its input.
    QProcess plus;
    plus.start(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/sqlplus"_qs,
               {u"-S"_qs, viaPlus + u"/pw@"_qs + QLatin1String(kPlusAlias), u"@"_qs + path});
    QVERIFY(plus.waitForStarted());
    plus.closeWriteChannel();
    QVERIFY(plus.waitForFinished(-1));
    const QString said = QString::fromUtf8(plus.readAll());

    // The script window, answering its questions with Yes.
    TfrmObject *logon = TfrmObject::Create(main.get(), 0, u"pw"_qs, viaWindow, QString::fromLatin1(kPlusAlias));
    QVERIFY(logon);
    QStringList shown;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        shown << r.text;
        if (!r.checkCaptions.isEmpty())
            return MessageBoxAnswer{IDYES, {false, false}};
        return MessageBoxAnswer{(r.flags & 0xF) == MB_YESNO ? IDYES : IDOK, {}};
    });
    auto *window = qobject_cast<TfrmExecScript *>(main->OpenWindow(u"TfrmExecScript"_qs, logon));
    QVERIFY(window);
    window->AddScripts({path});
    window->actExec->trigger();

    QCOMPARE(held(tables, viaPlus), original);
    QCOMPARE(held(tables, viaWindow), original);
    QVERIFY2(!said.contains(u"ORA-"_qs) && !said.contains(u"SP2-"_qs) && !said.contains(u"Enter value"_qs),
             qPrintable(said));
    // Nothing was asked before the run, nothing skipped, nothing failed.
    QCOMPARE(shown, (QStringList{u"スクリプトを実行しますか？"_qs, u"スクリプトの実行を終了しました。"_qs}));
}

QTEST_MAIN(TestFrmTableSqlPlus)
#include "tst_frmtable_sqlplus.moc"
