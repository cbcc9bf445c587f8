// The connection window's object actions against the simulator: what the
// server holds after recompile, drop (every kind, recycle bin, retry passes,
// tolerated errors), the constraint switches, copy and paste (with indexes
// and data, within one window, from another and across two databases), the
// statistics dialog, the DDL search and script output; and pictures of the
// drop confirmation and the statistics dialog.
#include "objectfixture.h"

#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fanalyze.h"
#include "main/fddlexec.h"
#include "main/fgrep.h"
#include "main/fmain.h"
#include "main/vnscript.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// Answers every message box: Yes to questions (with the check boxes named
// in `checks` set), OK to the rest; keeps what was shown.
struct Answers
{
    QList<MessageBoxRequest> shown;
    QHash<QString, bool> checks;
    int questionButton = IDYES;
    ScopedMessageBoxAnswers scope{[this](const MessageBoxRequest &r) {
        shown << r;
        MessageBoxAnswer a;
        a.button = r.buttons.front() == IDYES ? questionButton : IDOK;
        for (int i = 0; i < r.checkCaptions.size(); ++i)
            a.checkStates.push_back(checks.value(r.checkCaptions[i], r.checkStates[size_t(i)]));
        return a;
    }};
    QStringList texts() const
    {
        QStringList out;
        for (const MessageBoxRequest &r : shown)
            out << r.text;
        return out;
    }
};

// Answers the input dialogs that open one after the other: each entry sets
// the value (and the check boxes) and presses OK; an empty optional
// presses Cancel. What was asked is kept.
struct InputAnswers
{
    struct Answer
    {
        std::optional<QString> Value;
        QList<bool> Checks;
    };
    QList<Answer> queue;
    QStringList prompts;
    QStringList initial;
    QTimer timer;
    QPointer<QDialog> last;
    // The logs of execution windows a failed statement kept open: closed
    // here so that the paste goes on, kept for the failure message.
    QStringList failedRuns;
    InputAnswers()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A run still going (its log repaints) is left alone.
            for (TfrmDDLExec *run : TfrmDDLExec::Windows())
                if (run->isVisible() && (run->Finished || run->btnOK->isEnabled()) &&
                    !QApplication::activeModalWidget()) {
                    failedRuns << run->LogLines().join(u'\n');
                    run->close();
                }
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d == last)
                return;
            auto *edit = d->findChild<QLineEdit *>(u"edtValue"_qs);
            if (!edit)
                return;
            last = d;
            if (auto *label = d->findChild<QLabel *>(u"lblPrompt"_qs))
                prompts << label->text();
            initial << edit->text();
            const Answer a = queue.isEmpty() ? Answer{} : queue.takeFirst();
            if (!a.Value) {
                d->findChild<QPushButton *>(u"btnCancel"_qs)->click();
                return;
            }
            edit->setText(*a.Value);
            for (int i = 0; i < a.Checks.size(); ++i)
                if (auto *c = d->findChild<QCheckBox *>(u"Check"_qs + QString::number(i)))
                    c->setChecked(a.Checks[i]);
            d->findChild<QPushButton *>(u"btnOk"_qs)->click();
        });
        timer.start();
    }
};

QString qid(const QString &name)
{
    return QuoteIdentifier(name);
}

// The test's script writers: fixed definitions that name the copy as asked
// and keep what stands between CREATE and the name.
void writeScript(const QString &cls, const TvnWindowArgs &a, QIODevice &out)
{
    const bool copy = !a.TargetOwner.isEmpty() && !a.TargetName.isEmpty();
    const QString owner = copy ? a.TargetOwner : a.Owner;
    const QString name = copy ? a.TargetName : a.Name;
    const QString on = qid(owner) + u'.' + qid(name);
    QStringList lines;
    if (cls == u"TfrmTable"_qs && a.Name == u"GTT"_qs) {
        lines << u"CREATE GLOBAL TEMPORARY TABLE "_qs + on + u" (ID NUMBER) ON COMMIT PRESERVE ROWS"_qs
              << u"/"_qs;
    } else if (cls == u"TfrmTable"_qs) {
        lines << u"CREATE TABLE "_qs + on + u" ("_qs << u"  ID NUMBER,"_qs << u"  NAME VARCHAR2(20),"_qs
              << u"  CONSTRAINT PK_"_qs + a.Name + u" PRIMARY KEY (ID))"_qs << u"/"_qs;
        if (a.IncludeIndexes)
            lines << u"CREATE UNIQUE INDEX "_qs + qid(owner) + u".IX_"_qs + a.Name + u" ON "_qs + on +
                         u" (NAME)"_qs
                  << u"/"_qs;
    } else if (cls == u"TfrmIndex"_qs) {
        const bool bitmap = a.Name.startsWith(u"BM"_qs);
        lines << u"CREATE "_qs + (bitmap ? u"BITMAP"_qs : u"UNIQUE"_qs) + u" INDEX "_qs + on +
                     (bitmap ? u" ON SCOTT.PT (GRP, NAME)"_qs : u" ON SCOTT.PT (ID, NAME)"_qs)
              << u"/"_qs;
    } else if (cls == u"TfrmSynonym"_qs && a.Owner == u"PUBLIC"_qs) {
        lines << u"CREATE PUBLIC SYNONYM "_qs + qid(name) + u" FOR SCOTT.PT"_qs << u"/"_qs;
    } else if (cls == u"TfrmSource"_qs) {
        lines << u"CREATE OR REPLACE PACKAGE "_qs + on + u" AS"_qs << u"  PROCEDURE RUN;"_qs
              << u"END "_qs + qid(name) + u';' << u"/"_qs;
    } else if (cls == u"TfrmView"_qs) {
        lines << u"CREATE OR REPLACE VIEW "_qs + on +
                     (a.Name == u"PV"_qs ? u" AS SELECT ID, NAME FROM SCOTT.PT"_qs : u" AS SELECT 1 X FROM DUAL"_qs)
              << u"/"_qs;
    }
    WriteScriptLines(out, lines);
}

} // namespace

class TestObjectActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recompileValidAndInvalid();
    void dropEveryKind_data();
    void dropEveryKind();
    void dropGoesToTheRecycleBinUnlessPurged();
    void dropQuotedNames();
    void dropTableThenItsIndex();
    void dropRetryPasses();
    void dropStopsAtAnotherUsersLink();
    void dropErrorWithoutIgnoring();
    void constraintSwitching();
    void copyStopsAtJavaClass();
    void pasteTableWithIndexesAndData();
    void pasteKeepsWhatTheDefinitionSays();
    void pasteCancelAtAnIndexName();
    void pasteFromAnotherWindow();
    void pasteDataAcrossDatabasesRefused();
    void analyzeForms();
    void analyzeRefusalsAndErrors();
    void grepDialog();
    void searchScopes();
    void scriptOutputFiles();
    void screenshotDropConfirmation();
    void screenshotAnalyzeDialog();

private:
    // A fresh database with SCOTT, HR and SYSTEMX and the test's objects.
    std::string newDatabase(const char *profile = "10.2.0.4");
    TfrmObject *logon(const QString &user, const QString &pw, const std::string &alias);
    void select(TfrmObject *w, const QStringList &path);
    void pick(TfrmObject *w, const QStringList &captions);
    // The first column of each row, "|"-joined per row for several columns.
    QStringList rows(TfrmObject *w, const QString &sql);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<RecordingFactory> factory;
    int databases = 0;
};

void TestObjectActions::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    main = std::make_unique<TfrmMain>(TvnCommandLine{}, o);
}

void TestObjectActions::init()
{
    Settings().Option = TvnOption{};
    Settings().Option.ShowDDL = false;
    Settings().Option.CloseDDL = true;
    Settings().Option.TempDir = QDir::tempPath() + u"/vn-objectactions-"_qs +
                                QString::number(QCoreApplication::applicationPid()) + u'/';
    Settings().ScriptOption = TScriptOption{};
    WorkSpaceList().clear();
    factory = std::make_unique<RecordingFactory>(
        QStringList{u"TfrmTable"_qs, u"TfrmIndex"_qs, u"TfrmView"_qs, u"TfrmSource"_qs,
                    u"TfrmSynonym"_qs},
        writeScript);
}

void TestObjectActions::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
    factory.reset();
    TvnWindowFactories::SetScriptOptionDialog({});
}

std::string TestObjectActions::newDatabase(const char *profile)
{
    const std::string alias = "OA" + std::to_string(++databases);
    CreateInstance(sim, alias, profile);
    Exec(sim, alias, "SYS", "CREATE USER hr IDENTIFIED BY hr");
    Exec(sim, alias, "SYS", "GRANT CONNECT, RESOURCE TO hr");
    Exec(sim, alias, "SYS",
         "GRANT CREATE SYNONYM, CREATE VIEW, CREATE DATABASE LINK, CREATE PUBLIC SYNONYM, "
         "DROP PUBLIC SYNONYM TO scott");
    for (const char *user : {"hr", "scott"})
        Exec(sim, alias, "SYS",
             std::string("GRANT SELECT ANY TABLE, CREATE ANY TABLE, CREATE ANY INDEX, "
                         "INSERT ANY TABLE TO ") + user);
    return alias;
}

TfrmObject *TestObjectActions::logon(const QString &user, const QString &pw, const std::string &alias)
{
    return TfrmObject::Create(main.get(), 0, pw, user, QString::fromStdString(alias));
}

void TestObjectActions::select(TfrmObject *w, const QStringList &path)
{
    QTreeWidgetItem *node = Node(w->lstTree, path);
    QVERIFY2(node, qPrintable(path.join(u'/')));
    w->lstTree->setCurrentItem(node);
    w->RefreshList(false);
}

void TestObjectActions::pick(TfrmObject *w, const QStringList &captions)
{
    w->lstObject->clearSelection();
    for (const QString &c : captions) {
        QTreeWidgetItem *item = Item(w->lstObject, c);
        QVERIFY2(item, qPrintable(c + u" not listed: "_qs + Captions(w->lstObject).join(u',')));
        item->setSelected(true);
    }
}

QStringList TestObjectActions::rows(TfrmObject *w, const QString &sql)
{
    QStringList out;
    access::TvnOraQuery *q = w->OpenQuery(sql);
    for (; !q->Eof(); q->Next()) {
        QStringList fields;
        for (int i = 0; i < q->Fields().Count(); ++i)
            fields << q->Fields()[i]->AsString();
        out << fields.join(u'|');
    }
    q->Close();
    return out;
}

// --- Recompile --------------------------------------------------------------------------

void TestObjectActions::recompileValidAndInvalid()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PROCEDURE GOOD AS BEGIN NULL; END;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE USES AS N NUMBER; BEGIN SELECT COUNT(*) INTO N FROM PT; END;"_qs);
    // A change of the table leaves its dependants invalid until recompiled.
    w->ExecSQL(u"ALTER TABLE PT ADD (EXTRA NUMBER)"_qs);
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME IN ('PV', 'USES')"_qs),
             QStringList({u"INVALID"_qs, u"INVALID"_qs}));
    select(w, {u"SCOTT"_qs});
    QCOMPARE(w->lstObject->headerItem()->text(3), u"状態"_qs);
    QCOMPARE(Item(w->lstObject, u"USES"_qs)->text(3), u"*"_qs);
    pick(w, {u"GOOD"_qs, u"PV"_qs, u"USES"_qs});
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    w->actCompileExecute();
    QCOMPARE(answers.texts(), QStringList({u"オブジェクトを再コンパイルしますか？"_qs,
                                            u"オブジェクトが再コンパイルされました。"_qs}));
    const QStringList sent = Statements(sim, db);
    QVERIFY(sent.contains(u"ALTER VIEW SCOTT.PV COMPILE"_qs));
    QVERIFY(sent.contains(u"ALTER PROCEDURE SCOTT.USES COMPILE"_qs));
    // The valid procedure is left alone.
    QVERIFY(!sent.join(u'\n').contains(u"SCOTT.GOOD"_qs));
    QCOMPARE(rows(w, u"SELECT OBJECT_NAME, STATUS FROM USER_OBJECTS WHERE OBJECT_NAME IN ('PV', "
                     "'USES', 'GOOD') ORDER BY 1"_qs),
             QStringList({u"GOOD|VALID"_qs, u"PV|VALID"_qs, u"USES|VALID"_qs}));
    for (const char *name : {"GOOD", "PV", "USES"})
        QCOMPARE(Item(w->lstObject, QString::fromLatin1(name))->text(3), QString());
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    // A unit that still does not compile keeps its mark.
    w->ExecSQL(u"DROP TABLE PT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"USES"_qs});
    answers.shown.clear();
    w->actCompileExecute();
    QCOMPARE(Item(w->lstObject, u"USES"_qs)->text(3), u"*"_qs);
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'USES'"_qs),
             QStringList{u"INVALID"_qs});
}

// --- Drop -------------------------------------------------------------------------------

void TestObjectActions::dropEveryKind_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("check");
    QTest::newRow("table") << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs}
                           << QStringList{u"SCOTT"_qs, u"TABLE"_qs} << u"T1"_qs
                           << u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs;
    QTest::newRow("index") << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs,
                                          u"CREATE INDEX T1_IX ON T1 (ID)"_qs}
                           << QStringList{u"SCOTT"_qs, u"INDEX"_qs} << u"T1_IX"_qs
                           << u"SELECT INDEX_NAME FROM USER_INDEXES WHERE INDEX_NAME = 'T1_IX'"_qs;
    QTest::newRow("view") << QStringList{u"CREATE VIEW V1 AS SELECT 1 X FROM DUAL"_qs}
                          << QStringList{u"SCOTT"_qs, u"VIEW"_qs} << u"V1"_qs
                          << u"SELECT VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = 'V1'"_qs;
    QTest::newRow("procedure") << QStringList{u"CREATE PROCEDURE P1 AS BEGIN NULL; END;"_qs}
                               << QStringList{u"SCOTT"_qs, u"PROCEDURE"_qs} << u"P1"_qs
                               << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME = 'P1'"_qs;
    QTest::newRow("function")
        << QStringList{u"CREATE FUNCTION F1 RETURN NUMBER AS BEGIN RETURN 1; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"FUNCTION"_qs} << u"F1"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME = 'F1'"_qs;
    QTest::newRow("package body")
        << QStringList{u"CREATE PACKAGE PK AS PROCEDURE R; END;"_qs,
                       u"CREATE PACKAGE BODY PK AS PROCEDURE R IS BEGIN NULL; END; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"PACKAGE BODY"_qs} << u"PK"_qs
        << u"SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'PACKAGE BODY'"_qs;
    QTest::newRow("sequence") << QStringList{u"CREATE SEQUENCE SQ1"_qs}
                              << QStringList{u"SCOTT"_qs, u"SEQUENCE"_qs} << u"SQ1"_qs
                              << u"SELECT SEQUENCE_NAME FROM USER_SEQUENCES"_qs;
    QTest::newRow("trigger")
        << QStringList{u"CREATE TABLE T1 (ID NUMBER)"_qs,
                       u"CREATE TRIGGER TR1 BEFORE INSERT ON T1 FOR EACH ROW BEGIN NULL; END;"_qs}
        << QStringList{u"SCOTT"_qs, u"TRIGGER"_qs} << u"TR1"_qs
        << u"SELECT TRIGGER_NAME FROM USER_TRIGGERS"_qs;
    QTest::newRow("synonym") << QStringList{u"CREATE SYNONYM S1 FOR DUAL"_qs}
                             << QStringList{u"SCOTT"_qs, u"SYNONYM"_qs} << u"S1"_qs
                             << u"SELECT SYNONYM_NAME FROM USER_SYNONYMS"_qs;
    QTest::newRow("constraint")
        << QStringList{u"CREATE TABLE T1 (ID NUMBER CONSTRAINT T1_PK PRIMARY KEY)"_qs}
        << QStringList{u"SCOTT"_qs, u"CONSTRAINT"_qs} << u"T1_PK"_qs
        << u"SELECT CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE CONSTRAINT_NAME = 'T1_PK'"_qs;
    QTest::newRow("database link")
        << QStringList{u"CREATE DATABASE LINK L1 CONNECT TO hr IDENTIFIED BY hr USING 'x'"_qs}
        << QStringList{u"SCOTT"_qs, u"DATABASE LINK"_qs} << u"L1"_qs
        << u"SELECT DB_LINK FROM USER_DB_LINKS"_qs;
}

void TestObjectActions::dropEveryKind()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, path);
    QFETCH(QString, caption);
    QFETCH(QString, check);
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    for (const QString &sql : setup)
        w->ExecSQL(sql);
    QCOMPARE(rows(w, check).size(), 1);
    select(w, path);
    pick(w, {caption});
    Answers answers;
    w->actDeleteExecute();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(!Item(w->lstObject, caption));
    QCOMPARE(rows(w, check), QStringList());
}

void TestObjectActions::dropGoesToTheRecycleBinUnlessPurged()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE KEEP1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE GONE1 (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"KEEP1"_qs});
    Answers answers;
    w->actDeleteExecute();
    // One table: no error choice; the purge choice from 10g on.
    QCOMPARE(answers.shown.first().checkCaptions,
             QStringList({u"CASCADE CONSTRAINTS オプション"_qs, u"PURGE オプション"_qs}));
    QCOMPARE(answers.shown.first().defaultButton, IDNO);
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN"_qs), QStringList{u"KEEP1"_qs});
    pick(w, {u"GONE1"_qs});
    answers.checks[u"PURGE オプション"_qs] = true;
    w->actDeleteExecute();
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN"_qs), QStringList{u"KEEP1"_qs});
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME LIKE 'GONE%'"_qs),
             QStringList());

    // Before 10g there is no recycle bin to choose.
    const std::string old = newDatabase("9.2.0.1");
    TfrmObject *w9 = logon(u"scott"_qs, u"tiger"_qs, old);
    w9->ExecSQL(u"CREATE TABLE T9 (ID NUMBER)"_qs);
    select(w9, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w9, {u"T9"_qs});
    answers.shown.clear();
    w9->actDeleteExecute();
    QCOMPARE(answers.shown.first().checkCaptions, QStringList{u"CASCADE CONSTRAINTS オプション"_qs});
    QCOMPARE(rows(w9, u"SELECT TABLE_NAME FROM USER_TABLES"_qs), QStringList());
}

void TestObjectActions::dropQuotedNames()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    for (const char *sql : {"CREATE TABLE EMP (ID NUMBER)", "CREATE TABLE \"EMP PURGE\" (ID NUMBER)",
                            "CREATE TABLE \"dept\" (ID NUMBER)", "CREATE TABLE \"社員\" (ID NUMBER)"})
        w->ExecSQL(QString::fromUtf8(sql));
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP PURGE"_qs, u"dept"_qs, u"社員"_qs});
    Answers answers;
    w->actDeleteExecute();
    // Only the named tables went, and into the recycle bin: "EMP PURGE" was
    // not read as EMP with the PURGE option.
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO' ORDER BY 1"_qs),
             QStringList{u"EMP"_qs});
    QCOMPARE(rows(w, u"SELECT ORIGINAL_NAME FROM USER_RECYCLEBIN ORDER BY 1"_qs),
             QStringList({u"EMP PURGE"_qs, u"dept"_qs, u"社員"_qs}));
    QCOMPARE(Captions(w->lstObject), QStringList{u"EMP"_qs});
}

void TestObjectActions::dropTableThenItsIndex()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE INDEX T1_IX ON T1 (ID)"_qs);
    w->ExecSQL(u"CREATE SEQUENCE SQ1"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"T1"_qs, u"T1_IX"_qs, u"SQ1"_qs});
    // The table takes its index along: the index's "does not exist" counts
    // as dropped, without ignoring errors.
    w->ExecSQL(u"DROP SEQUENCE SQ1"_qs);
    Answers answers;
    answers.checks[u"削除時のエラーを無視する"_qs] = false;
    w->actDeleteExecute();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(!Item(w->lstObject, u"T1"_qs));
    QVERIFY(!Item(w->lstObject, u"T1_IX"_qs));
    QVERIFY(!Item(w->lstObject, u"SQ1"_qs));
    QVERIFY(Statements(sim, db).join(u'\n').contains(u"DROP INDEX SCOTT.T1_IX"_qs));
}

void TestObjectActions::dropRetryPasses()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A_PARENT (ID NUMBER CONSTRAINT A_PK PRIMARY KEY)"_qs);
    w->ExecSQL(u"CREATE TABLE B_CHILD (ID NUMBER CONSTRAINT B_FK REFERENCES A_PARENT)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"A_PARENT"_qs, u"B_CHILD"_qs});
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    answers.checks[u"削除時のエラーを無視する"_qs] = true;
    w->actDeleteExecute();
    QVERIFY(Settings().Option.DelErr);
    // Pass one: the parent is still referenced; the child goes. Pass two:
    // the parent goes.
    QStringList drops;
    for (const QString &s : Statements(sim, db))
        if (s.startsWith(u"DROP"_qs))
            drops << s;
    QCOMPARE(drops, QStringList({u"DROP TABLE SCOTT.A_PARENT"_qs, u"DROP TABLE SCOTT.B_CHILD"_qs,
                                 u"DROP TABLE SCOTT.A_PARENT"_qs}));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO'"_qs), QStringList());
    QCOMPARE(answers.texts(), QStringList({u"オブジェクトを削除しますか？"_qs,
                                            u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(Captions(w->lstObject), QStringList());
}

void TestObjectActions::dropStopsAtAnotherUsersLink()
{
    const std::string db = newDatabase();
    Exec(sim, db, "SYS", "GRANT CREATE DATABASE LINK TO hr");
    Exec(sim, db, "HR", "CREATE DATABASE LINK HL CONNECT TO scott IDENTIFIED BY tiger USING 'x'");
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    w->ExecSQL(u"CREATE TABLE ZZ1 (ID NUMBER)"_qs);
    select(w, {});
    pick(w, {u"HL"_qs, u"ZZ1"_qs});
    Answers answers;
    w->actDeleteExecute();
    QVERIFY(answers.texts().contains(u"他ユーザー所有のデータベースリンクは変更できません。"_qs));
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    // The loop ended at the link: what follows it is still there.
    QVERIFY(Item(w->lstObject, u"ZZ1"_qs));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'ZZ1'"_qs).size(), 1);
}

void TestObjectActions::dropErrorWithoutIgnoring()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A_PARENT (ID NUMBER CONSTRAINT A_PK PRIMARY KEY)"_qs);
    w->ExecSQL(u"CREATE TABLE B_CHILD (ID NUMBER CONSTRAINT B_FK REFERENCES A_PARENT)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"A_PARENT"_qs, u"B_CHILD"_qs});
    Answers answers;
    answers.checks[u"削除時のエラーを無視する"_qs] = false;
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actDeleteExecute());
    QVERIFY(!answers.texts().contains(u"オブジェクトが削除されました。"_qs));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs),
             QStringList({u"A_PARENT"_qs, u"B_CHILD"_qs}));
    // With CASCADE CONSTRAINTS the parent goes at once.
    answers.checks[u"CASCADE CONSTRAINTS オプション"_qs] = true;
    pick(w, {u"A_PARENT"_qs});
    w->actDeleteExecute();
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE DROPPED = 'NO' ORDER BY 1"_qs), QStringList{u"B_CHILD"_qs});
}

// --- Constraints ------------------------------------------------------------------------

void TestObjectActions::constraintSwitching()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER CONSTRAINT T1_PK PRIMARY KEY, N NUMBER CONSTRAINT "
               "\"t1 uk\" UNIQUE)"_qs);
    w->ExecSQL(u"CREATE TABLE T2 (N NUMBER CONSTRAINT T2_UK UNIQUE)"_qs);
    select(w, {u"SCOTT"_qs, u"CONSTRAINT"_qs});
    pick(w, {u"t1 uk"_qs, u"T2_UK"_qs});
    Answers answers;
    w->actConstDisableExecute();
    QCOMPARE(answers.shown.first().checkCaptions,
             QStringList({u"エラーを無視する"_qs, u"CASCADE オプション"_qs}));
    QCOMPARE(answers.texts().last(), u"制約を無効にしました。"_qs);
    QCOMPARE(rows(w, u"SELECT CONSTRAINT_NAME, STATUS FROM USER_CONSTRAINTS ORDER BY 1"_qs),
             QStringList({u"T1_PK|ENABLED"_qs, u"T2_UK|DISABLED"_qs, u"t1 uk|DISABLED"_qs}));
    QCOMPARE(Item(w->lstObject, u"t1 uk"_qs)->text(5), u"DISABLED"_qs);

    // Duplicates make one ENABLE fail: ignored on request, the other goes on.
    w->ExecSQL(u"INSERT INTO T2 VALUES (1)"_qs);
    w->ExecSQL(u"INSERT INTO T2 VALUES (1)"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    pick(w, {u"T2_UK"_qs, u"t1 uk"_qs});
    answers.shown.clear();
    answers.checks[u"エラーを無視する"_qs] = true;
    w->actConstEnableExecute();
    QCOMPARE(answers.texts().last(), u"制約を有効にしました。"_qs);
    QCOMPARE(rows(w, u"SELECT CONSTRAINT_NAME, STATUS FROM USER_CONSTRAINTS ORDER BY 1"_qs),
             QStringList({u"T1_PK|ENABLED"_qs, u"T2_UK|DISABLED"_qs, u"t1 uk|ENABLED"_qs}));
    QCOMPARE(Item(w->lstObject, u"t1 uk"_qs)->text(5), u"ENABLED"_qs);
    QCOMPARE(Item(w->lstObject, u"T2_UK"_qs)->text(5), u"DISABLED"_qs);

    // Alone, the failing ENABLE ends the action with its error.
    pick(w, {u"T2_UK"_qs});
    answers.shown.clear();
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actConstEnableExecute());
    QVERIFY(!answers.texts().contains(u"制約を有効にしました。"_qs));
    // NOVALIDATE leaves the rows there are as they are.
    w->ExecSQL(u"CREATE TABLE T3 (N NUMBER CONSTRAINT T3_CK CHECK (N > 0) DISABLE)"_qs);
    w->ExecSQL(u"INSERT INTO T3 VALUES (-1)"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs, u"CONSTRAINT"_qs});
    pick(w, {u"T3_CK"_qs});
    answers.checks[u"NOVALIDATE オプション"_qs] = true;
    Control(sim, "journal.clear alias=" + db);
    w->actConstEnableExecute();
    QVERIFY(Statements(sim, db).contains(u"ALTER TABLE SCOTT.T3 ENABLE NOVALIDATE CONSTRAINT T3_CK"_qs));
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_CONSTRAINTS WHERE CONSTRAINT_NAME = 'T3_CK'"_qs),
             QStringList{u"ENABLED"_qs});
    QCOMPARE(Item(w->lstObject, u"T3_CK"_qs)->text(5), u"ENABLED"_qs);
}

// --- Copy and paste ---------------------------------------------------------------------

void TestObjectActions::copyStopsAtJavaClass()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE A1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE VIEW C1 AS SELECT ID FROM A1"_qs);
    select(w, {u"SCOTT"_qs});
    // A Java class as the simulator has none to list: an item of its kind.
    auto *java = new QTreeWidgetItem(QStringList{u"B1"_qs, u"SCOTT"_qs, u"JAVA CLASS"_qs});
    java->setData(0, Qt::UserRole, 49);
    w->lstObject->addTopLevelItem(java);
    w->lstObject->sortItems(0, Qt::AscendingOrder);
    pick(w, {u"A1"_qs, u"B1"_qs, u"C1"_qs});
    Answers answers;
    w->actCopyExecute();
    QCOMPARE(answers.texts(), QStringList{u"JAVA CLASSはコピーできません"_qs});
    QCOMPARE(TfrmObject::CopyList().size(), 1);
    QCOMPARE(TfrmObject::CopyList().first().Name, u"A1"_qs);
    QCOMPARE(TfrmObject::CopyList().first().Source.data(), w);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"A1\r\nB1\r\nC1"_qs);
}

void TestObjectActions::pasteTableWithIndexesAndData()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE UNIQUE INDEX IX_PT ON PT (NAME)"_qs);
    w->ExecSQL(u"INSERT INTO PT VALUES (1, 'a')"_qs);
    w->ExecSQL(u"INSERT INTO PT VALUES (2, 'b')"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"PT"_qs});
    w->actCopyExecute();
    select(w, {u"HR"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {true, true}}, {u"IX_PT2"_qs, {}}, {u"PK_PT2"_qs, {}}};
    Answers answers;
    w->actPasteExecute();
    QCOMPARE(input.prompts, QStringList({u"新規オブジェクト名"_qs, u"新規インデックス名"_qs,
                                         u"新規インデックス名"_qs}));
    QCOMPARE(input.initial, QStringList({u"PT"_qs, u"IX_PT"_qs, u"PK_PT"_qs}));
    // The script was asked for with the copy's owner and name and the
    // indexes; the options came back afterwards.
    QCOMPARE(factory->Scripted.size(), 1);
    QCOMPARE(factory->Scripted[0].Args.TargetOwner, u"HR"_qs);
    QCOMPARE(factory->Scripted[0].Args.TargetName, u"PT2"_qs);
    QVERIFY(factory->Scripted[0].Args.IncludeIndexes);
    QVERIFY(!Settings().ScriptOption.Index);
    QCOMPARE(Settings().ScriptOption.Schema, 2);
    QCOMPARE(rows(w, u"SELECT ID, NAME FROM HR.PT2 ORDER BY 1"_qs), QStringList({u"1|a"_qs, u"2|b"_qs}));
    QCOMPARE(rows(w, u"SELECT INDEX_NAME, UNIQUENESS FROM ALL_INDEXES WHERE OWNER = 'HR' ORDER BY 1"_qs),
             QStringList({u"IX_PT2|UNIQUE"_qs, u"PK_PT2|UNIQUE"_qs}));
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    const QStringList sent = Statements(sim, db);
    QVERIFY(sent.contains(u"INSERT INTO HR.PT2 SELECT * FROM SCOTT.PT"_qs));

    // Without indexes and data: only the table, empty.
    select(w, {u"HR"_qs, u"TABLE"_qs});
    input.queue = {{u"PT3"_qs, {false, false}}};
    w->actPasteExecute();
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM HR.PT3"_qs), QStringList{u"0"_qs});
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM ALL_INDEXES WHERE TABLE_NAME = 'PT3'"_qs),
             QStringList{u"1"_qs});
}

void TestObjectActions::pasteKeepsWhatTheDefinitionSays()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20), GRP NUMBER)"_qs);
    w->ExecSQL(u"CREATE UNIQUE INDEX UQ1 ON PT (NAME)"_qs);
    w->ExecSQL(u"CREATE BITMAP INDEX BM1 ON PT (GRP)"_qs);
    w->ExecSQL(u"CREATE GLOBAL TEMPORARY TABLE GTT (ID NUMBER) ON COMMIT PRESERVE ROWS"_qs);
    w->ExecSQL(u"CREATE PUBLIC SYNONYM PSYN FOR SCOTT.PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    TCopyObjectList entries[] = {{u"SCOTT"_qs, u"UQ1"_qs, 46, w}, {u"SCOTT"_qs, u"BM1"_qs, 46, w},
                                 {u"SCOTT"_qs, u"GTT"_qs, 45, w}, {u"PUBLIC"_qs, u"PSYN"_qs, 60, w},
                                 {u"SCOTT"_qs, u"PKG"_qs, 53, w}};
    TfrmObject::CopyList() = QList<TCopyObjectList>(std::begin(entries), std::end(entries));
    select(w, {u"SCOTT"_qs});
    InputAnswers input;
    input.queue = {{u"UQ2"_qs, {}}, {u"BM2"_qs, {}}, {u"GTT2"_qs, {false, false}}, {u"PSYN2"_qs, {}},
                   {u"PKG2"_qs, {}}};
    Answers answers;
    w->actPasteExecute();
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    QCOMPARE(rows(w, u"SELECT INDEX_NAME, UNIQUENESS, INDEX_TYPE FROM USER_INDEXES WHERE INDEX_NAME "
                     "IN ('UQ2', 'BM2') ORDER BY 1"_qs),
             QStringList({u"BM2|NONUNIQUE|BITMAP"_qs, u"UQ2|UNIQUE|NORMAL"_qs}));
    QCOMPARE(rows(w, u"SELECT TEMPORARY FROM USER_TABLES WHERE TABLE_NAME = 'GTT2'"_qs),
             QStringList{u"Y"_qs});
    QCOMPARE(rows(w, u"SELECT OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE SYNONYM_NAME = 'PSYN2'"_qs),
             QStringList{u"PUBLIC|PT"_qs});
    QCOMPARE(rows(w, u"SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'PKG2'"_qs),
             QStringList{u"VALID"_qs});
    QCOMPARE(rows(w, u"SELECT TEXT FROM USER_SOURCE WHERE NAME = 'PKG2' ORDER BY LINE"_qs).last().trimmed(),
             u"END PKG2;"_qs);
}

void TestObjectActions::pasteCancelAtAnIndexName()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE INDEX IX_PT ON PT (NAME)"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->actCopyExecute();
    QCOMPARE(TfrmObject::CopyList().size(), 2);
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {true, true}}, {std::nullopt, {}}};
    w->actPasteExecute();
    // Cancel ends the whole paste: nothing ran, the view was not asked for.
    QCOMPARE(input.prompts.size(), 2);
    QVERIFY(factory->Scripted.isEmpty());
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES"_qs), QStringList{u"PT"_qs});
    QCOMPARE(Settings().ScriptOption.Schema, 2);
}

void TestObjectActions::pasteFromAnotherWindow()
{
    const std::string db = newDatabase();
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs, db);
    scott->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    scott->ExecSQL(u"INSERT INTO PT VALUES (7, 'x')"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs, db);
    // HR has a table of the same name: the copy must not come from it.
    hr->ExecSQL(u"CREATE TABLE PT (OTHER NUMBER)"_qs);
    select(scott, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(scott, {u"PT"_qs});
    scott->actCopyExecute();
    select(hr, {u"HR"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT_COPY"_qs, {false, true}}};
    Answers answers;
    hr->actPasteExecute();
    QCOMPARE(factory->Scripted.size(), 1);
    QCOMPARE(factory->Scripted[0].Connection, scott);
    QCOMPARE(factory->Scripted[0].Args.Owner, u"SCOTT"_qs);
    QCOMPARE(rows(hr, u"SELECT ID, NAME FROM HR.PT_COPY"_qs), QStringList{u"7|x"_qs});
}

void TestObjectActions::pasteDataAcrossDatabasesRefused()
{
    const std::string one = newDatabase();
    const std::string two = newDatabase();
    TfrmObject *a = logon(u"scott"_qs, u"tiger"_qs, one);
    a->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PK_PT PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    a->ExecSQL(u"INSERT INTO PT VALUES (1, 'a')"_qs);
    a->ExecSQL(u"COMMIT"_qs);
    TfrmObject *b = logon(u"scott"_qs, u"tiger"_qs, two);
    // A same-named table in the other database that the copy must not read.
    b->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    b->ExecSQL(u"INSERT INTO PT VALUES (99, 'wrong')"_qs);
    b->ExecSQL(u"COMMIT"_qs);
    select(a, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(a, {u"PT"_qs});
    a->actCopyExecute();
    select(b, {u"SCOTT"_qs, u"TABLE"_qs});
    InputAnswers input;
    input.queue = {{u"PT2"_qs, {false, true}}};
    Answers answers;
    b->actPasteExecute();
    QVERIFY(answers.texts().contains(u"別のデータベースのテーブルデータはコピーできません。"_qs));
    QCOMPARE(factory->Scripted[0].Connection, a);
    // The table was made from the first database's definition, without rows.
    QCOMPARE(rows(b, u"SELECT COUNT(*) FROM SCOTT.PT2"_qs), QStringList{u"0"_qs});
    QVERIFY(!Statements(sim, two).join(u'\n').contains(u"INSERT INTO SCOTT.PT2"_qs));
}

// --- Statistics dialog ------------------------------------------------------------------

void TestObjectActions::analyzeForms()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE INDEX T1_IX ON T1 (ID)"_qs);
    w->ExecSQL(u"CREATE VIEW V1 AS SELECT ID FROM T1"_qs);
    for (int i = 0; i < 5; ++i)
        w->ExecSQL(u"INSERT INTO T1 VALUES ("_qs + QString::number(i) + u')');
    w->ExecSQL(u"COMMIT"_qs);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"T1"_qs, u"T1_IX"_qs, u"V1"_qs});
    TfrmAnalyze dialog(w);
    QVERIFY(dialog.rdoComp->isChecked());
    QVERIFY(!dialog.txtSample->isEnabled());
    QVERIFY(!dialog.chkCascade->isEnabled());
    QCOMPARE(dialog.txtSample->text(), u"1024"_qs);
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"統計情報の収集が完了しました。"_qs});
    QCOMPARE(rows(w, u"SELECT NUM_ROWS FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs),
             QStringList{u"5"_qs});
    QStringList analyses;
    for (const QString &s : Statements(sim, db))
        if (s.startsWith(u"ANALYZE"_qs))
            analyses << s;
    // The view was passed over, and deselected with the others.
    QCOMPARE(analyses, QStringList({u"ANALYZE TABLE SCOTT.T1 COMPUTE STATISTICS "_qs,
                                    u"ANALYZE INDEX SCOTT.T1_IX COMPUTE STATISTICS "_qs}));
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    // Percent caps the sample; delete clears the figures.
    dialog.rdoEst->click();
    QVERIFY(dialog.txtSample->isEnabled());
    dialog.txtSample->setText(u"500"_qs);
    dialog.rdoPer->click();
    QCOMPARE(dialog.txtSample->text(), u"100"_qs);
    dialog.rdoDel->click();
    QVERIFY(!dialog.txtSample->isEnabled());
    pick(w, {u"T1"_qs});
    answers.shown.clear();
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"統計情報を削除しました。"_qs});
    QCOMPARE(rows(w, u"SELECT NUM_ROWS FROM USER_TABLES WHERE TABLE_NAME = 'T1'"_qs),
             QStringList{QString()});
    dialog.rdoCheck->click();
    QVERIFY(dialog.chkCascade->isEnabled());
}

void TestObjectActions::analyzeRefusalsAndErrors()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    TfrmAnalyze dialog(w);
    Answers answers;
    // A sample that is no positive integer is refused before anything runs.
    dialog.rdoEst->click();
    dialog.txtSample->setText(QString());
    pick(w, {u"T1"_qs});
    Control(sim, "journal.clear alias=" + db);
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"サンプル数には正の整数を指定して下さい。"_qs});
    QVERIFY(Item(w->lstObject, u"T1"_qs)->isSelected());
    QVERIFY(!Statements(sim, db).join(u'\n').contains(u"ANALYZE"_qs));

    // Chained rows without the CHAINED_ROWS table: the server's error, no
    // completion message, and the table's open fails the same way.
    dialog.rdoChain->click();
    answers.shown.clear();
    QVERIFY_THROWS_EXCEPTION(std::exception, dialog.btnOkClick());
    QCOMPARE(answers.shown.size(), 1);
    QVERIFY2(answers.texts().first().contains(u"ORA-01495"_qs), qPrintable(answers.texts().first()));
    QVERIFY(!answers.texts().contains(u"連鎖行チェックを完了しました。"_qs));

    // With the table: the rows come into the grid.
    w->ExecSQL(u"CREATE TABLE CHAINED_ROWS (OWNER_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
               "CLUSTER_NAME VARCHAR2(30), PARTITION_NAME VARCHAR2(30), SUBPARTITION_NAME "
               "VARCHAR2(30), HEAD_ROWID ROWID, ANALYZE_TIMESTAMP DATE)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"T1"_qs});
    answers.shown.clear();
    dialog.btnOkClick();
    QCOMPARE(answers.texts(), QStringList{u"連鎖行チェックを完了しました。"_qs});
    QCOMPARE(dialog.grdChain->columnCount(), 7);
    QCOMPARE(dialog.grdChain->horizontalHeaderItem(0)->text(), u"OWNER_NAME"_qs);
}

// --- Search -----------------------------------------------------------------------------

void TestObjectActions::grepDialog()
{
    QString word = u"abc"_qs;
    int scope = 1;
    bool caseSensitive = false;
    whenModal([](QDialog *d) { static_cast<TfrmGrep *>(d)->btnOk->click(); });
    QVERIFY(TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(word, u"ABC"_qs);
    QCOMPARE(scope, 1);

    Answers answers;
    word.clear();
    whenModal([&](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->btnOk->click();
        // The empty word is refused and the dialog stays.
        QVERIFY(g->isVisible());
        g->txtGrepWord->setText(u"xYz"_qs);
        g->chkCase->setChecked(true);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    QVERIFY(TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(answers.texts(), QStringList{u"検索する文字列を指定して下さい。"_qs});
    QCOMPARE(word, u"xYz"_qs);
    QCOMPARE(scope, 3);
    QVERIFY(caseSensitive);

    word = u"keep"_qs;
    whenModal([](QDialog *d) { static_cast<TfrmGrep *>(d)->btnCancel->click(); });
    QVERIFY(!TfrmGrep::Execute(word, scope, caseSensitive));
    QCOMPARE(word, u"keep"_qs);
}

void TestObjectActions::searchScopes()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    main->show();
    w->parentWidget()->showMaximized();
    QApplication::setActiveWindow(main.get());
    main->cmbDBNameChange();
    QCOMPARE(main->GetCurrentDB(), w);
    select(w, {u"SCOTT"_qs});
    QCOMPARE(Captions(w->lstObject).size(), 3);
    Settings().ScriptOption.Insert = true;
    Answers answers;
    // Scope 1 (what is listed): the word in the view's and package's texts.
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"scott.p"_qs);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(answers.texts(), QStringList{u"検索を完了しました。"_qs});
    QCOMPARE(Captions(w->lstObject), QStringList({u"PKG"_qs, u"PT"_qs, u"PV"_qs}));
    // The data-row option is off while the search writes scripts, and back
    // afterwards.
    QVERIFY(Settings().ScriptOption.Insert);

    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"PACKAGE"_qs);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(Captions(w->lstObject), QStringList{u"PKG"_qs});

    // Scope 3: from the root, every object again.
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"from scott.pt"_qs);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(w->lstTree->currentItem(), w->lstTree->topLevelItem(0));
    QCOMPARE(Captions(w->lstObject), QStringList{u"PV"_qs});
    // Case-sensitive: the texts say "SELECT", not "select".
    whenModal([](QDialog *d) {
        auto *g = static_cast<TfrmGrep *>(d);
        g->txtGrepWord->setText(u"select"_qs);
        g->chkCase->setChecked(true);
        g->ScopeButtons[3]->setChecked(true);
        g->btnOk->click();
    });
    w->actGrepExecute();
    QCOMPARE(Captions(w->lstObject), QStringList());
    main->hide();
}

// --- Script output ----------------------------------------------------------------------

void TestObjectActions::scriptOutputFiles()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PT_PK PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID FROM PT"_qs);
    w->ExecSQL(u"CREATE PACKAGE PKG AS PROCEDURE RUN; END;"_qs);
    w->ExecSQL(u"CREATE PACKAGE BODY PKG AS PROCEDURE RUN IS BEGIN NULL; END; END;"_qs);
    w->ExecSQL(u"GRANT SELECT ON PV TO hr"_qs);
    QTemporaryDir dir;
    QString path = dir.path() + u'/';
    std::optional<QString> nameTable;
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{{path, nameTable.value_or(QString())}};
    });
    select(w, {u"SCOTT"_qs});
    auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"<missing>"_qs;
    };
    Answers answers;
    // The primary key's index comes with its table; the body gets "B".
    pick(w, {u"PT"_qs, u"PT_PK"_qs, u"PV"_qs, u"PKG"_qs});
    Item(w->lstObject, u"PKG"_qs)->setSelected(false);
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
        if (item->text(0) == u"PKG"_qs && item->text(2) == u"PACKAGE BODY"_qs)
            item->setSelected(true);
    }
    Settings().ScriptOption.Grant = true;
    w->actScriptExecute();
    QCOMPARE(answers.texts(), QStringList{u"スクリプトが出力されました。"_qs});
    QCOMPARE(QDir(path).entryList(QDir::Files, QDir::Name),
             QStringList({u"PKGB.SQL"_qs, u"PT.SQL"_qs, u"PV.SQL"_qs}));
    QVERIFY(read(path + u"PV.SQL"_qs).startsWith(u"CREATE OR REPLACE VIEW SCOTT.PV"_qs));
    const QString view = read(path + u"PV.SQL"_qs);
    QVERIFY2(view.contains(u"GRANT SELECT ON"_qs) && view.contains(u"TO HR"_qs), qPrintable(view));
    QVERIFY(!read(path + u"PT.SQL"_qs).contains(u"GRANT"_qs));

    // Sub-folders by user and type; a second run appends when SameName is
    // off.
    Settings().ScriptOption.Grant = false;
    Settings().ScriptOption.SubDir = true;
    Settings().ScriptOption.SameName = false;
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    const QString twice = read(path + u"SCOTT/VIEW/PV.SQL"_qs);
    QCOMPARE(twice.count(u"CREATE OR REPLACE VIEW"_qs), 2);

    // One file for all: emptied first with SameName, objects added in order.
    path = dir.path() + u"/all.sql"_qs;
    Settings().ScriptOption.OneScript = true;
    Settings().ScriptOption.SameName = true;
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("OLD CONTENT\r\n");
    old.close();
    pick(w, {u"PT"_qs, u"PV"_qs});
    w->actScriptExecute();
    const QString all = read(path);
    QVERIFY(!all.contains(u"OLD CONTENT"_qs));
    QVERIFY(all.indexOf(u"CREATE TABLE SCOTT.PT"_qs) >= 0);
    QVERIFY(all.indexOf(u"CREATE TABLE SCOTT.PT"_qs) < all.indexOf(u"VIEW SCOTT.PV"_qs));

    // The script-name table renames files; a name that is not a table is
    // refused before anything is written.
    w->ExecSQL(u"CREATE TABLE NAMES (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), OBJECT_TYPE "
               "VARCHAR2(255), SCRIPT_NAME VARCHAR2(255))"_qs);
    w->ExecSQL(u"INSERT INTO NAMES VALUES ('SCOTT', 'PV', 'VIEW', 'the_view.sql')"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    Settings().ScriptOption = TScriptOption{};
    path = dir.path() + u"/named/"_qs;
    nameTable = u"SCOTT.NAMES"_qs;
    pick(w, {u"PV"_qs});
    w->actScriptExecute();
    QVERIFY(QFile::exists(path + u"the_view.sql"_qs));
    nameTable = u"NAMES; DROP TABLE PT"_qs;
    pick(w, {u"PV"_qs});
    QVERIFY_THROWS_EXCEPTION(std::exception, w->actScriptExecute());
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM PT"_qs), QStringList{u"0"_qs});
}

// --- Pictures ---------------------------------------------------------------------------

void TestObjectActions::screenshotDropConfirmation()
{
    MessageBoxRequest r;
    r.title = QString::fromLatin1(ApplicationTitle);
    r.text = u"オブジェクトを削除しますか？"_qs;
    r.flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    r.kind = MessageBoxKind(r.flags);
    r.buttons = MessageBoxButtons(r.flags);
    r.defaultButton = MessageBoxDefaultButton(r.flags);
    r.checkCaptions = QStringList{u"削除時のエラーを無視する"_qs, u"INCLUDING TABLES オプション"_qs,
                                  u"CASCADE CONSTRAINTS オプション"_qs, u"FORCE オプション"_qs,
                                  u"PURGE オプション"_qs};
    r.checkStates = {true, false, false, false, false};
    TvnMessageDialog dialog(r);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path = QStringLiteral(TEST_BINARY_DIR "/tst_objectactions_drop.png");
    QVERIFY(dialog.grab().save(path));
    qInfo("drop confirmation written to %s", qPrintable(path));
}

void TestObjectActions::screenshotAnalyzeDialog()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmAnalyze dialog(w);
    dialog.rdoEst->click();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path = QStringLiteral(TEST_BINARY_DIR "/tst_objectactions_analyze.png");
    QVERIFY(dialog.grab().save(path));
    qInfo("statistics dialog written to %s", qPrintable(path));
}

QTEST_MAIN(TestObjectActions)
#include "tst_objectactions.moc"
