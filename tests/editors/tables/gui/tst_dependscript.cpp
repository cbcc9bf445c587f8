// The statements a table's re-creation and script take from its indexes and
// keys are read from the dictionary without opening their editors: each
// must be the text the index editor's script and the constraint editor's
// script write for the same object, byte for byte, for a table with every
// kind of index and key, mixed-case quoted names from the dictionary,
// another schema's index and a partitioned table's local and global
// indexes, under the settings that change what is written.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vnconstddl.h"
#include "editors/tables/vndependddl.h"
#include "main/fmain.h"
#include "sqltext/vnsqlsplit.h"

#include <QBuffer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const DependScriptAlias = "TB11107";

// What changes the written storage: the settings of one case.
struct DependSettings
{
    const char *name;
    bool showStorageSource;
    bool nullLine;
    bool tablespace;
    bool storage;
};

const DependSettings DependSettingsCases[] = {
    {"every clause", true, false, true, true},
    {"blank lines dropped", true, true, true, true},
    {"no tablespace", true, false, false, true},
    {"no storage", true, false, true, false},
    {"storage source off", false, false, true, true},
};

// An editor's script of an object, cut as the re-creation cut it.
QStringList dependEditorScript(void (*write)(TfrmObject *, const TvnWindowArgs &, QIODevice &), TfrmObject *w,
                               const TvnWindowArgs &a)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(w, a, buffer);
    QStringList lines = SplitCodeLines(QString::fromUtf8(buffer.data()));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestDependScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void indexScriptsAreTheIndexEditorsOwn_data();
    void indexScriptsAreTheIndexEditorsOwn();
    void keyStorageIsTheConstraintEditorsOwn_data();
    void triggerScriptsAreTheTriggerEditorsOwn_data();
    void triggerScriptsAreTheTriggerEditorsOwn();
    void keyStorageIsTheConstraintEditorsOwn();

private:
    void settingsCases();
    void applySettings();
    TDependSource source()
    {
        TDependSource s;
        s.ServerVersion = w->ServerVersion;
        s.ServerVersionFull = w->ServerVersionFull;
        s.IsDBA = w->IsDBA;
        s.Read = [this](const QString &text, const QStringList &binds) {
            QList<QStringList> out;
            for (const QString &r : rowsOf(w, text, binds))
                out << r.split(u'|');
            return out;
        };
        return s;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *w = nullptr;
};

void TestDependScript::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, DependScriptAlias, "11.1.0.7");
    CreateSchema(sim, DependScriptAlias);
    main = maintest::QuietMain();
    // Quoted names do not pass the control's command line: a DBA's
    // connection makes the schema.
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                         QString::fromLatin1(DependScriptAlias));
    QVERIFY(dba);
    for (const char *s : {
             "CREATE USER \"Dep Own\" IDENTIFIED BY p",
             "GRANT CONNECT, RESOURCE TO \"Dep Own\"",
             "CREATE USER DEPO IDENTIFIED BY p",
             "GRANT CONNECT, RESOURCE TO DEPO",
             "CREATE TABLE \"Dep Own\".\"Dep Tab\" (\"Id\" NUMBER(9), \"lower col\" VARCHAR2(20) NOT NULL, CODE "
             "VARCHAR2(10), AMOUNT NUMBER(10,2), NOTE VARCHAR2(40), BODY CLOB, CONSTRAINT \"Dep Pk\" PRIMARY KEY "
             "(\"Id\") USING INDEX PCTFREE 20 INITRANS 4, CONSTRAINT \"dep_uk\" UNIQUE (CODE), CONSTRAINT "
             "DEP_NOTE_UK UNIQUE (NOTE, AMOUNT) DISABLE, CONSTRAINT DEP_CK CHECK (AMOUNT > 0))",
             "CREATE INDEX \"Dep Own\".\"Dep Name Ix\" ON \"Dep Own\".\"Dep Tab\" (\"lower col\") PCTFREE 30 "
             "INITRANS 3",
             "CREATE UNIQUE INDEX \"Dep Own\".DEP_UNIQ_IX ON \"Dep Own\".\"Dep Tab\" (AMOUNT, \"Id\")",
             "CREATE BITMAP INDEX \"Dep Own\".DEP_BM_IX ON \"Dep Own\".\"Dep Tab\" (NOTE)",
             "CREATE INDEX \"Dep Own\".DEP_REV_IX ON \"Dep Own\".\"Dep Tab\" (AMOUNT, CODE) REVERSE",
             "CREATE INDEX \"Dep Own\".\"Dep Fn Ix\" ON \"Dep Own\".\"Dep Tab\" (UPPER(\"lower col\"), AMOUNT "
             "DESC)",
             "CREATE INDEX \"Dep Own\".DEP_INV_IX ON \"Dep Own\".\"Dep Tab\" (CODE, NOTE) INVISIBLE NOLOGGING",
             "CREATE INDEX DEPO.\"Other Ix\" ON \"Dep Own\".\"Dep Tab\" (NOTE, \"lower col\")",
             "CREATE TABLE \"Dep Own\".DEP_PART (ID NUMBER CONSTRAINT DEP_PART_PK PRIMARY KEY, SOLD DATE, REGION "
             "VARCHAR2(10)) PARTITION BY RANGE (SOLD) (PARTITION P2023 VALUES LESS THAN (TO_DATE('2024-01-01', "
             "'YYYY-MM-DD')), PARTITION PMAX VALUES LESS THAN (MAXVALUE))",
             "CREATE INDEX \"Dep Own\".DEP_PART_LOCAL_IX ON \"Dep Own\".DEP_PART (SOLD) LOCAL",
             "CREATE INDEX \"Dep Own\".DEP_PART_GLOBAL_IX ON \"Dep Own\".DEP_PART (REGION)",
             "CREATE TRIGGER \"Dep Own\".\"Dep Trg\" BEFORE INSERT OR UPDATE OF \"lower col\", AMOUNT ON \"Dep Own\"."
             "\"Dep Tab\" REFERENCING NEW AS NN OLD AS OO FOR EACH ROW WHEN (NN.AMOUNT > 0\n AND NN.CODE IS NOT NULL) "
             "BEGIN\n  :NN.NOTE := 'x';\nEND;",
             "CREATE TRIGGER \"Dep Own\".DEP_STMT_TRG AFTER DELETE ON \"Dep Own\".\"Dep Tab\" BEGIN NULL; END;",
             "ALTER TRIGGER \"Dep Own\".DEP_STMT_TRG DISABLE",
             "CREATE TRIGGER DEPO.\"Other Trg\" BEFORE UPDATE ON \"Dep Own\".\"Dep Tab\" FOR EACH ROW BEGIN NULL; END;",
         })
        dba->ExecSQL(QString::fromUtf8(s));
    closeAllWindows(main.get());
    RegisterIndexEditors();
    RegisterConstraintEditor();
    RegisterObjectEditors();
}

void TestDependScript::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    // A DBA reads another schema's objects, as from the DBA views.
    w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(DependScriptAlias));
    QVERIFY(w);
}

void TestDependScript::cleanup()
{
    TableRecreating() = false;
    closeAllWindows(main.get());
}

void TestDependScript::settingsCases()
{
    QTest::addColumn<int>("setting");
    for (int i = 0; i < int(std::size(DependSettingsCases)); ++i)
        QTest::newRow(DependSettingsCases[i].name) << i;
}

void TestDependScript::applySettings()
{
    QFETCH(int, setting);
    const DependSettings &c = DependSettingsCases[setting];
    Settings().Option.ShowStorageSource = c.showStorageSource;
    Settings().ScriptOption.NullLine = c.nullLine;
    Settings().ScriptOption.Tablespace = c.tablespace;
    Settings().ScriptOption.Storage = c.storage;
}

void TestDependScript::indexScriptsAreTheIndexEditorsOwn_data()
{
    settingsCases();
}

void TestDependScript::indexScriptsAreTheIndexEditorsOwn()
{
    applySettings();
    const QStringList indexes =
        rowsOf(w, u"SELECT OWNER || '|' || INDEX_NAME || '|' || TABLE_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = "
                  "'Dep Own' ORDER BY 1"_qs);
    QCOMPARE(indexes.size(), 12);
    const TDependSource db = source();
    for (const QString &row : indexes) {
        const QStringList i = row.split(u'|');
        const QString temp = u"VN$T_"_qs + QString::number(qHash(i[1]) % 1000);
        const QString table = i[2] + u"$new mixed"_qs;
        // As a re-creation wrote it: in script mode with the storage of an
        // interactive editor.
        TableRecreating() = true;
        TScriptOption &so = Settings().ScriptOption;
        const TScriptOption saved = so;
        so.Insert = false;
        so.Schema = 0;
        TvnWindowArgs a;
        a.Owner = i[0];
        a.Name = i[1];
        a.Kind = 46;
        a.TargetOwner = i[0];
        a.TargetName = temp;
        a.TableName = table;
        const QStringList byEditor = dependEditorScript(&TfrmIndex::CreateScript, w, a);
        so = saved;
        const QStringList read = IndexScriptOn(db, i[0], i[1], i[0], temp, table, TStorageOutput::FromSettings(false));
        TableRecreating() = false;
        QVERIFY2(!byEditor.isEmpty(), qPrintable(row));
        QCOMPARE(read.join(u"\n"_qs), byEditor.join(u"\n"_qs));
        QCOMPARE(read, byEditor);
    }
    // The names came as the dictionary keeps them.
    const QString fn = IndexScriptOn(db, u"Dep Own"_qs, u"Dep Fn Ix"_qs, u"Dep Own"_qs, u"T1"_qs, u"Dep Tab2"_qs,
                                     TStorageOutput::FromSettings(false))
                           .join(u'\n');
    QVERIFY2(fn.startsWith(u"CREATE INDEX \"Dep Own\".T1\nON \"Dep Own\".\"Dep Tab2\"\n(UPPER(\"lower col\")"_qs), qPrintable(fn));
    QVERIFY2(fn.contains(u"\"lower col\""_qs), qPrintable(fn));
    // A gone index writes nothing.
    QVERIFY(IndexScriptOn(db, u"Dep Own"_qs, u"NO_SUCH_IX"_qs, u"Dep Own"_qs, u"T1"_qs, u"X"_qs,
                          TStorageOutput::FromSettings(false))
                .isEmpty());
}

void TestDependScript::keyStorageIsTheConstraintEditorsOwn_data()
{
    settingsCases();
}

void TestDependScript::keyStorageIsTheConstraintEditorsOwn()
{
    applySettings();
    const QStringList keys = rowsOf(w, u"SELECT CONSTRAINT_NAME || '|' || TABLE_NAME FROM ALL_CONSTRAINTS WHERE OWNER "
                                       "= 'Dep Own' AND CONSTRAINT_TYPE IN ('P', 'U') ORDER BY 1"_qs);
    QCOMPARE(keys.size(), 4);
    const TDependSource db = source();
    for (const bool script : {false, true}) {
        int written = 0;
        for (const QString &row : keys) {
            const QStringList k = row.split(u'|');
            // The constraint editor's script: its USING INDEX lines are what
            // a key takes into its table's CREATE.
            TableRecreating() = !script;
            TvnWindowArgs a;
            a.Owner = u"Dep Own"_qs;
            a.Name = k[0];
            a.Kind = 66;
            const QStringList whole = dependEditorScript(&TfrmConst::CreateScript, w, a);
            const QStringList byEditor = UsingIndexLines(whole);
            const QStringList read =
                KeyUsingIndexLines(db, u"Dep Own"_qs, k[1], k[0], script,
                                   TStorageOutput::FromSettings(script && !TableRecreating()));
            TableRecreating() = false;
            // The editor's script writes USING INDEX by the script options;
            // an interactive editor by "ShowStorageSource".
            if (!script && !Settings().Option.ShowStorageSource) {
                QVERIFY(read.isEmpty());
                continue;
            }
            QVERIFY2(whole.contains(u"USING INDEX"_qs), qPrintable(whole.join(u'\n')));
            // A disabled key has no index, and its clause no storage.
            written += byEditor.isEmpty() ? 0 : 1;
            QVERIFY2(read == byEditor, qPrintable(row + u'\n' + whole.join(u'\n') + u"\n--\n"_qs + read.join(u'\n')));
        }
        QVERIFY(written == 3 || (!script && !Settings().Option.ShowStorageSource));
    }
}

void TestDependScript::triggerScriptsAreTheTriggerEditorsOwn_data()
{
    settingsCases();
}

void TestDependScript::triggerScriptsAreTheTriggerEditorsOwn()
{
    applySettings();
    const QStringList triggers = rowsOf(w, u"SELECT OWNER || '|' || TRIGGER_NAME FROM ALL_TRIGGERS WHERE TABLE_OWNER = "
                                           "'Dep Own' ORDER BY 1"_qs);
    QCOMPARE(triggers.size(), 3);
    const TDependSource db = source();
    for (const QString &row : triggers) {
        const QStringList t = row.split(u'|');
        const QStringList byEditor = w->ScriptToRun(57, t[0], t[1], {}, {});
        QVERIFY2(!byEditor.isEmpty(), qPrintable(row));
        QCOMPARE(TriggerScript(db, t[0], t[1]).join(u"\n"_qs), byEditor.join(u"\n"_qs));
    }
    const QString text = TriggerScript(db, u"Dep Own"_qs, u"Dep Trg"_qs).join(u'\n');
    QVERIFY2(text.contains(u"\"Dep Own\".\"Dep Trg\""_qs) && text.contains(u"\"lower col\""_qs), qPrintable(text));
    QVERIFY(TriggerScript(db, u"Dep Own"_qs, u"NO_SUCH_TRG"_qs).isEmpty());
}

QTEST_MAIN(TestDependScript)
#include "tst_dependscript.moc"
