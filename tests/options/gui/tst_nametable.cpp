// The script name table editor against the simulator: a missing table
// created, a table of another layout refused, the entry of the server kept,
// and the options dialog's button that opens the editor.
#include "../../main/gui/actionfixture.h"

#include "access/odoraQuery.h"
#include "options/fnametable.h"
#include "options/fscriptoption.h"
#include "common/vnsub.h"
#include "main/vnscript.h"
#include "main/vnfactory.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

using namespace actiontest;

namespace
{

// Answers the questions in turn, OK to the rest; keeps every text.
struct ScriptedAnswers
{
    // Answers for the Yes/No questions, taken from the front in order. Once the list is empty,
    // every further question gets IDNO.
    QList<int> questions;
    // The value given to every check box of a message box.
    bool checkAll = false;
    // The text of every message box shown while the struct lives, in order, questions included.
    QStringList texts;
    // Stays installed while the struct lives. It captures this, so the struct is used only where
    // it is declared. A box whose first button is not IDYES gets IDOK.
    ScopedMessageBoxAnswers scope{[this](const MessageBoxRequest &r) {
        texts << r.text;
        MessageBoxAnswer a;
        a.button = r.buttons.front() == IDYES ? (questions.isEmpty() ? IDNO : questions.takeFirst())
                                              : IDOK;
        for (size_t i = 0; i < r.checkStates.size(); ++i)
            a.checkStates.push_back(checkAll);
        return a;
    }};
};

} // namespace

// init gives each slot a new database and a logon to it. cleanup tears both down, so no table or
// setting made by one slot reaches the next.
class TestNameTable : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aMissingTableIsCreatedOnRequest();
    void namesTypedAndChosenReachTheScriptOutput();
    void anotherLayoutIsRefusedAndThePreviousChoiceKept();
    void blankBoxesAreRefused();
    void anEntryWithoutSchemaShowsNothing();
    void theOptionsDialogOpensTheEditor();
    void initialDataNamesEveryOwnObject();
    void screenshot();

private:
    // The object window of the logon made in init.
    TfrmObject *w = nullptr;
    // The alias of the slot's database, kept so a second session can log on to it.
    std::string alias;
};

void TestNameTable::initTestCase()
{
    setUpCase();
}

void TestNameTable::init()
{
    setUp();
    alias = newDatabase();
    w = logon(u"scott"_qs, u"tiger"_qs, alias);
}

void TestNameTable::cleanup()
{
    tearDown();
}

// With no such table, commit asks two questions. Yes creates four VARCHAR2(255) columns, and No
// skips the initial rows. Afterwards the data grid is open, the initial data menu is enabled, and
// the server's entry names SCHEMA.TABLE.
void TestNameTable::aMissingTableIsCreatedOnRequest()
{
    TfrmNameTable editor(w);
    editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    editor.cmbDBName->setCurrentIndex(0);
    editor.cmbDBNameSelect();
    editor.cmbSchema->setEditText(u"SCOTT"_qs);
    editor.cmbName->setEditText(u"SCRIPT_NAMES"_qs);
    {
        ScriptedAnswers answers;
        answers.questions = {IDYES, IDNO}; // create it, no initial rows
        QVERIFY(editor.btnCommitClick());
        QCOMPARE(answers.texts, (QStringList{u"テーブルが見つかりません。新規作成しますか？"_qs,
                                             u"初期データを登録しますか？"_qs}));
    }
    QCOMPARE(rows(w, u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || DATA_LENGTH FROM ALL_TAB_COLUMNS "
                     "WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'SCRIPT_NAMES' ORDER BY COLUMN_ID"_qs),
             (QStringList{u"OWNER VARCHAR2 255"_qs, u"OBJECT_NAME VARCHAR2 255"_qs,
                          u"OBJECT_TYPE VARCHAR2 255"_qs, u"SCRIPT_NAME VARCHAR2 255"_qs}));
    QVERIFY(editor.fraData->qryData->Active());
    QVERIFY(editor.mnuInstData->isEnabled());
    QCOMPARE(ScriptNameTableFor(Settings().ScriptOption.NameTable, w->ServerName()),
             u"SCOTT.SCRIPT_NAMES"_qs);
    QVERIFY(editor.windowTitle().startsWith(u"スクリプト名テーブル編集 - SCOTT.SCRIPT_NAMES @ "_qs));
}

// The script option dialog is replaced so the script goes to the temporary folder and uses the
// table from the server's entry. A row that maps PT to pt_<typed>.sql proves the stored name is
// the table the script run reads.
void TestNameTable::namesTypedAndChosenReachTheScriptOutput()
{
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE \"names5\" (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), OBJECT_TYPE VARCHAR2(255), "
               "SCRIPT_NAME VARCHAR2(255))"_qs);
    QTemporaryDir dir;
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *c) {
        return std::optional<TvnWindowFactories::ScriptTarget>{
            {dir.path() + u'/', ScriptNameTableFor(Settings().ScriptOption.NameTable, c->ServerName())}};
    });
    struct
    {
        const char *typed;
        QList<int> questions;
        const char *stored;
        const char *table;
    } cases[] = {
        // Typed: read as an unquoted name is, made in upper case.
        {"names4", {IDYES, IDNO}, "SCOTT.NAMES4", "NAMES4"},
        // Chosen from the list: the dictionary's name, quoted.
        {"names5", {}, "SCOTT.\"names5\"", "names5"},
    };
    for (const auto &c : cases) {
        TfrmNameTable editor(w);
        editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
        editor.cmbDBName->setCurrentIndex(0);
        try {
            editor.cmbDBNameSelect();
        } catch (const std::exception &) {
            // The entry of the case before may name a table of the other case.
        }
        editor.cmbSchema->setEditText(u"SCOTT"_qs);
        editor.cmbName->setEditText(QString::fromUtf8(c.typed));
        {
            ScriptedAnswers answers;
            answers.questions = c.questions;
            QVERIFY(editor.btnCommitClick());
        }
        QCOMPARE(ScriptNameTableFor(Settings().ScriptOption.NameTable, w->ServerName()), QString::fromUtf8(c.stored));
        // The SQL is built from c.table through QuoteIdentifier, so both the upper-case NAMES4 and
        // the lower-case "names5" are addressed as stored.
        const QString table = QuoteIdentifier(QString::fromUtf8(c.table));
        w->ExecSQL(u"DELETE FROM SCOTT."_qs + table);
        w->ExecSQL(u"INSERT INTO SCOTT."_qs + table + u" VALUES ('SCOTT', 'PT', 'TABLE', 'pt_"_qs +
                   QString::fromUtf8(c.typed) + u".sql')"_qs);
        w->ExecSQL(u"COMMIT"_qs);
        select(w, {u"SCOTT"_qs, u"TABLE"_qs});
        pick(w, {u"PT"_qs});
        Answers done;
        w->actScriptExecute();
        QCOMPARE(done.texts(), QStringList{u"スクリプトが出力されました。"_qs});
        QVERIFY2(QFile::exists(dir.path() + u"/pt_"_qs + QString::fromUtf8(c.typed) + u".sql"_qs), c.typed);
    }
    // The typed name was created only in upper case; no lower-case names4 table exists beside it.
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE LOWER(TABLE_NAME) = 'names4'"_qs),
             QStringList{u"NAMES4"_qs});
}

// KEPT does not exist, so loading the entry throws, yet the name box still shows KEPT. OTHER_NAMES
// has only two columns of length 30, so commit refuses it with the layout message and the stored
// entry stays as it was.
void TestNameTable::anotherLayoutIsRefusedAndThePreviousChoiceKept()
{
    w->ExecSQL(u"CREATE TABLE OTHER_NAMES (OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30))"_qs);
    Settings().ScriptOption.NameTable = {w->ServerName() + u"=SCOTT.KEPT"_qs};
    TfrmNameTable editor(w);
    editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    editor.cmbDBName->setCurrentIndex(0);
    QVERIFY_THROWS_EXCEPTION(std::exception, editor.cmbDBNameSelect()); // KEPT is missing
    QCOMPARE(editor.cmbName->currentText(), u"KEPT"_qs);
    editor.cmbName->setEditText(u"OTHER_NAMES"_qs);
    ScriptedAnswers answers;
    QVERIFY(!editor.btnCommitClick());
    QCOMPARE(answers.texts, QStringList{u"テーブルレイアウトが一致しません。"_qs});
    QCOMPARE(Settings().ScriptOption.NameTable, QStringList{w->ServerName() + u"=SCOTT.KEPT"_qs});
}

// The name is checked before the schema, and a name of blanks counts as empty. Neither refusal
// writes an entry.
void TestNameTable::blankBoxesAreRefused()
{
    TfrmNameTable editor(w);
    ScriptedAnswers answers;
    editor.cmbSchema->setEditText(u"SCOTT"_qs);
    editor.cmbName->setEditText(u"  "_qs);
    QVERIFY(!editor.btnCommitClick());
    editor.cmbSchema->setEditText(QString());
    editor.cmbName->setEditText(u"T"_qs);
    QVERIFY(!editor.btnCommitClick());
    QCOMPARE(answers.texts,
             (QStringList{u"名前を入力して下さい。"_qs, u"スキーマ名を入力して下さい。"_qs}));
    QVERIFY(Settings().ScriptOption.NameTable.isEmpty());
}

// The server name is stored in lower case and still matches, which shows the key is compared
// without regard to case. An entry without a schema leaves the schema box empty and opens no data,
// so the initial data menu stays disabled.
void TestNameTable::anEntryWithoutSchemaShowsNothing()
{
    Settings().ScriptOption.NameTable = {w->ServerName().toLower() + u"=NAMES"_qs};
    TfrmNameTable editor(w);
    editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    editor.cmbDBName->setCurrentIndex(0);
    editor.cmbDBNameSelect();
    QCOMPARE(editor.cmbSchema->currentText(), QString());
    QCOMPARE(editor.cmbName->currentText(), u"NAMES"_qs);
    QVERIFY(!editor.fraData->qryData->Active());
    QVERIFY(!editor.mnuInstData->isEnabled());
}

// The editor button is enabled only while the name box holds text. The editor opens on the schema
// and table split from "SCOTT.NAMES". A table committed there, NAMES2, is written back into the
// options dialog's box.
void TestNameTable::theOptionsDialogOpensTheEditor()
{
    w->ExecSQL(u"CREATE TABLE NAMES (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), "
               "OBJECT_TYPE VARCHAR2(255), SCRIPT_NAME VARCHAR2(255))"_qs);
    TfrmScriptOption dialog(main.get(), w);
    dialog.LoadControls(Settings().ScriptOption);
    QVERIFY(!dialog.btnNameTable->isEnabled());
    dialog.cmbNameTable->setEditText(u"SCOTT.NAMES"_qs);
    QVERIFY(dialog.btnNameTable->isEnabled());
    QString shown;
    whenModal([&](QDialog *d) {
        auto *editor = qobject_cast<TfrmNameTable *>(d);
        QVERIFY(editor);
        shown = editor->cmbSchema->currentText() + u'.' + editor->cmbName->currentText();
        QVERIFY(editor->fraData->qryData->Active());
        editor->cmbName->setEditText(u"NAMES2"_qs);
        ScriptedAnswers answers;
        answers.questions = {IDYES, IDNO};
        editor->btnCommitClick();
        editor->actExit->trigger();
    });
    dialog.btnNameTableClick();
    QCOMPARE(shown, u"SCOTT.NAMES"_qs);
    QCOMPARE(dialog.cmbNameTable->currentText(), u"SCOTT.NAMES2"_qs);
}

// Skipped unless VN_SCREENSHOT_DIR is set. It saves the editor, filled from a one-row table, and
// then the script options dialog.
void TestNameTable::screenshot()
{
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the pictures");
    w->ExecSQL(u"CREATE TABLE NAMES (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), "
               "OBJECT_TYPE VARCHAR2(255), SCRIPT_NAME VARCHAR2(255))"_qs);
    w->ExecSQL(u"INSERT INTO NAMES VALUES ('SCOTT', 'EMP', 'TABLE', 'EMP.SQL')"_qs);
    Settings().ScriptOption.NameTable = {w->ServerName() + u"=SCOTT.NAMES"_qs};
    TfrmNameTable editor(w);
    editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    editor.cmbDBName->setCurrentIndex(0);
    editor.cmbDBNameSelect();
    editor.show();
    QTest::qWait(100);
    QVERIFY(editor.grab().save(QString::fromLocal8Bit(out) + u"/nametable.png"_qs));
    TfrmScriptOption dialog(main.get(), w);
    dialog.LoadControls(Settings().ScriptOption);
    dialog.show();
    QTest::qWait(50);
    QVERIFY(dialog.grab().save(QString::fromLocal8Bit(out) + u"/scriptoption.png"_qs));
}

// Answering Yes twice creates NAMES and fills it with one row for each of SCOTT's objects, NAMES
// itself included. Each script name is the object name followed by ".SQL".
void TestNameTable::initialDataNamesEveryOwnObject()
{
    w->ExecSQL(u"CREATE TABLE EMP (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE VIEW EMP_V AS SELECT ID FROM EMP"_qs);
    TfrmNameTable editor(w);
    editor.cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    editor.cmbDBName->setCurrentIndex(0);
    editor.cmbDBNameSelect();
    editor.cmbSchema->setEditText(u"SCOTT"_qs);
    editor.cmbName->setEditText(u"NAMES"_qs);
    ScriptedAnswers answers;
    answers.questions = {IDYES, IDYES};
    QVERIFY2(editor.btnCommitClick(), qPrintable(answers.texts.join(u" | "_qs)));
    const QString names = u"SELECT OWNER || ' ' || OBJECT_NAME || ' ' || OBJECT_TYPE || ' ' || SCRIPT_NAME "
                          "FROM SCOTT.NAMES ORDER BY OBJECT_NAME"_qs;
    const QStringList expected{u"SCOTT EMP TABLE EMP.SQL"_qs, u"SCOTT EMP_V VIEW EMP_V.SQL"_qs,
                               u"SCOTT NAMES TABLE NAMES.SQL"_qs};
    QCOMPARE(rows(w, names), expected);
    // The rows are committed: a second session sees them.
    TfrmObject *second = logon(u"scott"_qs, u"tiger"_qs, alias);
    QCOMPARE(rows(second, names), expected);
}

QTEST_MAIN(TestNameTable)
#include "tst_nametable.moc"
