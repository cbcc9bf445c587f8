// The table editor's script mode against the simulator: every table of a
// sample schema scripted with its rows and indexes and run into an empty
// schema gives the same catalogue rows and the same data; a copy under
// another name takes its rows and at most its primary key; rows go to data
// files by the insert mode; a missing table writes nothing.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "platform/workbook.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableScriptAlias = "TB11104";

// The catalogue of a schema's table, owner left out.
const QStringList &catalogueQueries()
{
    static const QStringList q = {
        u"SELECT COLUMN_ID, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
        "DATA_DEFAULT FROM DBA_TAB_COLUMNS WHERE OWNER = :O AND TABLE_NAME = :T ORDER BY COLUMN_ID"_qs,
        // A name the server gave is the server's: another copy takes another.
        u"SELECT DECODE(GENERATED, 'GENERATED NAME', 'SYS', CONSTRAINT_NAME), CONSTRAINT_TYPE, SEARCH_CONDITION, "
        "STATUS, DEFERRABLE, DEFERRED, VALIDATED, RELY, GENERATED FROM DBA_CONSTRAINTS WHERE OWNER = :O AND "
        "TABLE_NAME = :T ORDER BY 1, 2, 3"_qs,
        u"SELECT DECODE(GENERATED, 'Y', 'SYS', INDEX_NAME), UNIQUENESS, INDEX_TYPE, LOGGING, COMPRESSION, "
        "PREFIX_LENGTH FROM DBA_INDEXES WHERE OWNER = :O AND TABLE_NAME = :T ORDER BY 1, 2"_qs,
        u"SELECT COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = :O AND TABLE_NAME = :T"_qs,
        u"SELECT COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = :O AND TABLE_NAME = :T AND COMMENTS "
        "IS NOT NULL ORDER BY 1"_qs,
        u"SELECT TEMPORARY, DURATION, IOT_TYPE, COMPRESSION, PARTITIONED FROM DBA_TABLES WHERE OWNER = :O AND "
        "TABLE_NAME = :T"_qs,
        u"SELECT PARTITION_NAME, HIGH_VALUE, PARTITION_POSITION FROM DBA_TAB_PARTITIONS WHERE TABLE_OWNER = :O AND "
        "TABLE_NAME = :T ORDER BY PARTITION_POSITION"_qs,
        u"SELECT PARTITION_NAME, SUBPARTITION_NAME, HIGH_VALUE FROM DBA_TAB_SUBPARTITIONS WHERE TABLE_OWNER = :O "
        "AND TABLE_NAME = :T ORDER BY 1, 2"_qs,
        u"SELECT COLUMN_NAME, DECODE(SUBSTR(SEGMENT_NAME, 1, 7), 'SYS_LOB', 'SYS', SEGMENT_NAME), IN_ROW, CHUNK, "
        "CACHE FROM DBA_LOBS WHERE OWNER = :O AND TABLE_NAME = :T ORDER BY 1"_qs,
    };
    return q;
}

} // namespace

class TestFrmTableScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scriptsRecreateTheSchemaExactly();
    void copyUnderAnotherNameTakesRowsAndItsPrimaryKey();
    void keyCompressionIsWrittenWithoutStorage();
    void rowsGoToDataFilesByInsertMode();
    void missingTableWritesNothing();
    void definitionSheetsWaitForTheirWriter();

private:
    TfrmObject *logon(const QString &user, const QString &password)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableScriptAlias));
    }
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableScriptAlias, user, text); }
    QString script(const QString &owner, const QString &table, const QString &targetOwner = {},
                   const QString &targetName = {})
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        hr->WriteObjectScript(45, owner, table, b, targetOwner, targetName);
        return QString::fromUtf8(b.data());
    }
    // Runs a script's statements; those that fail come back.
    QStringList run(TfrmObject *w, const QString &text) { return tabletest::runScript(w, text); }
    QStringList catalogue(const QString &owner, const QString &table)
    {
        QStringList out;
        for (const QString &q : catalogueQueries())
            out << rowsOf(dba, q, {owner, table}).join(u"; "_qs);
        return out;
    }
    QStringList rows(const QString &owner, const QString &table)
    {
        return rowsOf(dba, u"SELECT * FROM "_qs + owner + u'.' + table + u" ORDER BY 1"_qs);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *hr = nullptr;
    TfrmObject *copy = nullptr;
};

void TestFrmTableScript::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableScriptAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableScriptAlias);
    sql("SYS", "CREATE USER HRCOPY IDENTIFIED BY p");
    sql("SYS", "GRANT CONNECT, RESOURCE TO HRCOPY");
    QFile f(QString::fromUtf8(TEST_DATA_DIR) + u"/sqlbuild/sample_schema.sql"_qs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            sql("HR", line.trimmed().toStdString());
    for (const char *s : {
             "CREATE TABLE JOB_NOTES (NOTE_ID NUMBER(6) CONSTRAINT JOB_NOTES_PK PRIMARY KEY, JOB_ID VARCHAR2(10) "
             "NOT NULL CONSTRAINT JOB_NOTES_JOB_FK REFERENCES JOBS, WRITTEN DATE DEFAULT SYSDATE, STAMP "
             "TIMESTAMP(3), CODE VARCHAR2(3) CONSTRAINT JOB_NOTES_CODE_CK CHECK (CODE IN ('A', 'B', 'C')), TAG RAW(8), "
             "BODY CLOB, PIC BLOB, TITLE VARCHAR2(60 CHAR) CONSTRAINT JOB_NOTES_TITLE_UK UNIQUE)",
             "COMMENT ON TABLE JOB_NOTES IS '職種メモ'",
             "COMMENT ON COLUMN JOB_NOTES.BODY IS '本文'",
             "CREATE INDEX JOB_NOTES_WRITTEN_IX ON JOB_NOTES (WRITTEN DESC, CODE)",
             "INSERT INTO JOB_NOTES VALUES (1, 'AD_PRES', TO_DATE('2024-01-02', 'YYYY-MM-DD'), TO_TIMESTAMP("
             "'2024-01-02 03:04:05.678', 'YYYY-MM-DD HH24:MI:SS.FF'), 'A', HEXTORAW('00FF10'), 'it''s 本文', "
             "HEXTORAW('CAFE'), 'Président')",
             "INSERT INTO JOB_NOTES VALUES (2, 'IT_PROG', TO_DATE('2024-05-06 07:08:09', 'YYYY-MM-DD HH24:MI:SS'), "
             "NULL, NULL, NULL, NULL, NULL, '長い題名がここに入ります、七十文字を越える行を作るためのものです')",
             "CREATE GLOBAL TEMPORARY TABLE WORK_LIST (ID NUMBER, NAME VARCHAR2(10)) ON COMMIT PRESERVE ROWS",
             "CREATE TABLE PAY_LINES (ID NUMBER(8) NOT NULL, BASE NUMBER(8,2), BONUS NUMBER(8,2) DEFAULT 0) COMPRESS",
             "INSERT INTO PAY_LINES (ID, BASE, BONUS) VALUES (1, 100.25, 0.5)",
             "INSERT INTO PAY_LINES (ID, BASE) VALUES (2, 7)",
             "CREATE TABLE JOB_CODES (CODE VARCHAR2(8) CONSTRAINT JOB_CODES_PK PRIMARY KEY, TITLE VARCHAR2(30)) "
             "ORGANIZATION INDEX",
             "INSERT INTO JOB_CODES VALUES ('B1', 'second')",
             "INSERT INTO JOB_CODES VALUES ('A1', 'first')",
             "CREATE TABLE SALES_BY_REGION (ID NUMBER, SOLD DATE, REGION VARCHAR2(10)) PARTITION BY RANGE (SOLD) "
             "SUBPARTITION BY LIST (REGION) (PARTITION P2023 VALUES LESS THAN (TO_DATE('2024-01-01', "
             "'YYYY-MM-DD')) (SUBPARTITION P2023_EAST VALUES ('EAST'), SUBPARTITION P2023_REST VALUES (DEFAULT)), "
             "PARTITION PMAX VALUES LESS THAN (MAXVALUE) (SUBPARTITION PMAX_ALL VALUES (DEFAULT)))",
             "INSERT INTO SALES_BY_REGION VALUES (1, TO_DATE('2023-05-01', 'YYYY-MM-DD'), 'EAST')",
             "INSERT INTO SALES_BY_REGION VALUES (2, TO_DATE('2025-05-01 10:00:00', 'YYYY-MM-DD HH24:MI:SS'), "
             "'WEST')",
             "CREATE TABLE JOB_DOCS (ID NUMBER, BODY CLOB) LOB (BODY) STORE AS JOB_DOCS_BODY (DISABLE STORAGE IN "
             "ROW CHUNK 16384 CACHE)",
             "INSERT INTO JOB_DOCS VALUES (1, 'doc')",
             "CREATE TABLE PARENT_CT (A NUMBER, B VARCHAR2(5), C NUMBER, CONSTRAINT PARENT_CT_UX UNIQUE (A, B, C) "
             "USING INDEX COMPRESS 2)",
             "CREATE INDEX PARENT_CT_BC_IX ON PARENT_CT (B, C) COMPRESS 1",
             "INSERT INTO PARENT_CT VALUES (1, 'x', 2)",
             "COMMIT",
         })
        sql("HR", s);
    RegisterTableEditor();
    RegisterIndexEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableScript::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    Settings().ScriptOption.Insert = true;
    Settings().ScriptOption.Index = true;
    dba = logon(u"systemx"_qs, u"manager"_qs);
    hr = logon(u"hr"_qs, u"hr"_qs);
    copy = logon(u"hrcopy"_qs, u"p"_qs);
}

void TestFrmTableScript::cleanup()
{
    for (const QString &t : rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'HRCOPY'"_qs))
        sql("HRCOPY", ("DROP TABLE " + t + " CASCADE CONSTRAINTS PURGE").toStdString());
    closeAllWindows(main.get());
}

void TestFrmTableScript::scriptsRecreateTheSchemaExactly()
{
    QStringList waiting = rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'HR' ORDER BY 1"_qs);
    QCOMPARE(waiting.size(), 16);
    QMap<QString, QString> scripts;
    for (const QString &t : waiting) {
        scripts[t] = script(u"HR"_qs, t);
        QVERIFY2(scripts[t].startsWith(u"CREATE "_qs), qPrintable(t + u": "_qs + scripts[t]));
        // The owner is the script's reader's.
        QVERIFY2(!scripts[t].contains(u"HR."_qs), qPrintable(scripts[t]));
    }
    QVERIFY2(scripts[u"JOB_NOTES"_qs].contains(u"CREATE INDEX JOB_NOTES_WRITTEN_IX"_qs),
             qPrintable(scripts[u"JOB_NOTES"_qs]));
    // A table whose parent is not there yet waits for the next round.
    for (int round = 0; round < 3 && !waiting.isEmpty(); ++round)
        for (const QString &t : QStringList(waiting)) {
            const QStringList failed = run(copy, scripts[t]);
            if (failed.isEmpty()) {
                waiting.removeAll(t);
                continue;
            }
            for (const QString &d : rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'HRCOPY' AND "
                                                "TABLE_NAME = :T"_qs,
                                           {t}))
                sql("HRCOPY", ("DROP TABLE " + d + " PURGE").toStdString());
            if (round == 2)
                QFAIL(qPrintable(t + u":\n"_qs + failed.join(u"\n"_qs)));
        }
    // The structures compared below are there to compare.
    QVERIFY(catalogue(u"HRCOPY"_qs, u"SALES_BY_REGION"_qs)[7].contains(u"P2023_REST|DEFAULT"_qs));
    QVERIFY(catalogue(u"HRCOPY"_qs, u"JOB_CODES"_qs)[5].contains(u"IOT"_qs));
    QVERIFY(catalogue(u"HRCOPY"_qs, u"PAY_LINES"_qs)[5].contains(u"ENABLED"_qs));
    QVERIFY(catalogue(u"HRCOPY"_qs, u"JOB_DOCS"_qs)[8].contains(u"JOB_DOCS_BODY|NO|16384"_qs));
    QVERIFY(catalogue(u"HRCOPY"_qs, u"PARENT_CT"_qs)[2].contains(u"PARENT_CT_UX|UNIQUE|NORMAL|YES|ENABLED|2"_qs));
    for (const QString &t : rowsOf(dba, u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'HR' ORDER BY 1"_qs)) {
        QCOMPARE(catalogue(u"HRCOPY"_qs, t), catalogue(u"HR"_qs, t));
        if (t != u"JOB_NOTES"_qs)
            QCOMPARE(rows(u"HRCOPY"_qs, t), rows(u"HR"_qs, t));
    }
    const QString values = u"SELECT NOTE_ID, JOB_ID, TO_CHAR(WRITTEN, 'YYYY-MM-DD HH24:MI:SS'), TO_CHAR(STAMP, "
                           "'YYYY-MM-DD HH24:MI:SS.FF3'), CODE, RAWTOHEX(TAG), DBMS_LOB.SUBSTR(BODY, 100, 1), "
                           "RAWTOHEX(DBMS_LOB.SUBSTR(PIC, 100, 1)), TITLE FROM %1.JOB_NOTES ORDER BY 1"_qs;
    const QStringList original = rowsOf(dba, values.arg(u"HR"_qs));
    QCOMPARE(original.size(), 2);
    QCOMPARE(rowsOf(dba, values.arg(u"HRCOPY"_qs)), original);
}

// Where the script options leave storage out, a key index and an index
// still say that they compress their keys.
void TestFrmTableScript::keyCompressionIsWrittenWithoutStorage()
{
    TScriptOption &o = Settings().ScriptOption;
    o.Pct = o.Trn = o.Tablespace = o.Storage = o.CacheLog = false;
    const QString text = script(u"HR"_qs, u"PARENT_CT"_qs);
    QVERIFY2(text.contains(u"CONSTRAINT PARENT_CT_UX UNIQUE (A, B, C) USING INDEX\r\n        COMPRESS 2\r\n"_qs),
             qPrintable(text));
    QVERIFY2(text.contains(u"ON PARENT_CT\r\n(B, C)\r\nCOMPRESS 1\r\n"_qs), qPrintable(text));
    QVERIFY2(!text.contains(u"TABLESPACE"_qs), qPrintable(text));
    QCOMPARE(run(copy, text), QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT INDEX_NAME, COMPRESSION, PREFIX_LENGTH FROM DBA_INDEXES WHERE OWNER = 'HRCOPY' AND "
                         "TABLE_NAME = 'PARENT_CT' ORDER BY 1"_qs),
             (QStringList{u"PARENT_CT_BC_IX|ENABLED|1"_qs, u"PARENT_CT_UX|ENABLED|2"_qs}));
}

void TestFrmTableScript::copyUnderAnotherNameTakesRowsAndItsPrimaryKey()
{
    for (bool withIndexes : {false, true}) {
        Settings().ScriptOption.Index = withIndexes;
        const QString text = script(u"HR"_qs, u"JOB_NOTES"_qs, u"HRCOPY"_qs, u"NOTES_COPY"_qs);
        QVERIFY2(text.startsWith(u"CREATE TABLE NOTES_COPY\r\n"_qs), qPrintable(text));
        QCOMPARE(text.contains(u"CONSTRAINT JOB_NOTES_PK PRIMARY KEY"_qs), withIndexes);
        QVERIFY(!text.contains(u"JOB_NOTES_JOB_FK"_qs));
        QVERIFY(!text.contains(u"JOB_NOTES_WRITTEN_IX"_qs));
        QVERIFY(text.contains(u"INSERT INTO NOTES_COPY VALUES("_qs));
        QCOMPARE(run(copy, text), QStringList());
        QCOMPARE(rowsOf(dba, u"SELECT NOTE_ID, TITLE FROM HRCOPY.NOTES_COPY ORDER BY 1"_qs),
                 rowsOf(dba, u"SELECT NOTE_ID, TITLE FROM HR.JOB_NOTES ORDER BY 1"_qs));
        QCOMPARE(rowsOf(dba, u"SELECT CONSTRAINT_TYPE FROM DBA_CONSTRAINTS WHERE OWNER = 'HRCOPY' AND TABLE_NAME = "
                             "'NOTES_COPY' AND CONSTRAINT_TYPE <> 'C'"_qs),
                 withIndexes ? QStringList{u"P"_qs} : QStringList());
        sql("HRCOPY", "DROP TABLE NOTES_COPY PURGE");
    }
}

void TestFrmTableScript::rowsGoToDataFilesByInsertMode()
{
    QTemporaryDir dir;
    TScriptOption &so = Settings().ScriptOption;
    so.Path = dir.path() + u'/';
    so.Index = false;
    auto fileText = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // One file per table, made anew each time; none for a table without rows.
    so.InsertMode = 1;
    const QString jobs = so.Path + u"HR/DATA/JOBS.SQL"_qs;
    for (int i = 0; i < 2; ++i) {
        const QString text = script(u"HR"_qs, u"JOBS"_qs);
        QVERIFY(text.startsWith(u"CREATE TABLE JOBS"_qs));
        QVERIFY(!text.contains(u"INSERT"_qs));
        QCOMPARE(fileText(jobs).count(u"INSERT INTO JOBS VALUES("_qs), 4);
        // A data file runs by itself: it sets what its values need.
        QVERIFY(fileText(jobs).startsWith(u"SET DEFINE OFF\r\nINSERT INTO JOBS VALUES("_qs));
        QVERIFY(fileText(jobs).endsWith(u"COMMIT\r\n/\r\n"_qs));
    }
    script(u"HR"_qs, u"WORK_LIST"_qs);
    QVERIFY(!QFile::exists(so.Path + u"HR/DATA/WORK_LIST.SQL"_qs));
    // One shared file that every run appends to.
    so.InsertMode = 2;
    script(u"HR"_qs, u"JOBS"_qs);
    script(u"HR"_qs, u"LOCATIONS"_qs);
    script(u"HR"_qs, u"JOBS"_qs);
    const QString shared = fileText(so.Path + u"_DATA.SQL"_qs);
    QCOMPARE(shared.count(u"INSERT INTO JOBS VALUES("_qs), 8);
    QCOMPARE(shared.count(u"INSERT INTO LOCATIONS VALUES("_qs), 3);
    // With every script in one, the rows stay in the stream.
    so.OneScript = true;
    QCOMPARE(script(u"HR"_qs, u"LOCATIONS"_qs).count(u"INSERT INTO LOCATIONS VALUES("_qs), 3);
}

void TestFrmTableScript::missingTableWritesNothing()
{
    const qsizetype forms = main->ChildForms().size();
    QCOMPARE(script(u"HR"_qs, u"NO_SUCH_TABLE"_qs), QString());
    QCOMPARE(main->ChildForms().size(), forms);
}

void TestFrmTableScript::definitionSheetsWaitForTheirWriter()
{
    QVERIFY(!TvnWindowFactories::Find(u"TfrmTable"_qs)->CreateDocSheet);
    QStringList calls;
    SetTableDocWriter([&](TfrmTable &t, const QString &definition, platform::Worksheet &sheet) {
        calls << definition + u':' + t.OwnerName() + u'.' + t.ObjectName();
        int row = 1;
        for (const TTableColumn &c : t.GridColumns())
            sheet.SetValue(row++, 1, c.Name);
    });
    const TvnWindowClass *cls = TvnWindowFactories::Find(u"TfrmTable"_qs);
    QVERIFY(cls->CreateDocSheet);
    QVERIFY(cls->WriteScript);
    std::unique_ptr<platform::Workbook> book = platform::Workbook::New(1);
    platform::Worksheet *sheet = book->ActiveSheet();
    cls->CreateDocSheet(hr, u"標準"_qs, u"HR"_qs, u"JOBS"_qs, *sheet);
    cls->CreateDocSheet(hr, u"標準"_qs, u"HR"_qs, u"NO_SUCH_TABLE"_qs, *sheet);
    QCOMPARE(calls, QStringList{u"標準:HR.JOBS"_qs});
    QCOMPARE(sheet->LastRow(), 4);
    QCOMPARE(sheet->Value(2, 1).toString(), u"JOB_TITLE"_qs);
    SetTableDocWriter({});
    QVERIFY(!TvnWindowFactories::Find(u"TfrmTable"_qs)->CreateDocSheet);
}

QTEST_MAIN(TestFrmTableScript)
#include "tst_frmtable_script.moc"
