// The user-command editor: the command order, documents written and read
// back, the refusals, the questions before edits are dropped, and the
// commands run from the menus rebuilt when the editor closes.
#include "../../main/gui/actionfixture.h"
#include "../../controls/gui/layoutcheck.h"

#include "main/vnprogram.h"
#include "main/vnusercmd.h"
#include "options/fscriptoption.h"
#include "options/fusercmd.h"
#include "sqltext/vnmemo.h"

#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

using namespace actiontest;

namespace
{

QString folder()
{
    return TfrmUserCommand::Folder();
}

// Copies fixture documents into the command folder, which starts empty.
void useFixtures(const QStringList &names)
{
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    for (const QString &n : names)
        QVERIFY(QFile::copy(QString::fromUtf8(TEST_DATA_DIR) + u"/usercmd/"_qs + n + u".cmd"_qs,
                            folder() + n + u".cmd"_qs));
}

QStringList listed(const TfrmUserCommand &e)
{
    QStringList out;
    for (int i = 0; i < e.lstCommand->count(); ++i)
        out << e.lstCommand->item(i)->text();
    return out;
}

void clickRow(TfrmUserCommand &e, int row)
{
    QListWidgetItem *item = e.lstCommand->item(row);
    e.lstCommand->setCurrentItem(item);
    emit e.lstCommand->itemClicked(item);
}

} // namespace

class TestUserCommandEditor : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listedInCommandOrder();
    void documentRoundTrip();
    void shortcutCodesBothWays();
    void unreadableDocumentsAreListedButRefusedOnLoad_data();
    void unreadableDocumentsAreListedButRefusedOnLoad();
    void saveRefusals_data();
    void saveRefusals();
    void addUnderAnotherNameIsRefusedAndRenamingKeepsTheOldFile();
    void leavingEditsAsks();
    void deleteTheLastCommand();
    void writtenReadAndRunFromTheRebuiltMenu();
    void shortcutPlaceholderWholeInJapanese();
    void screenshot();
};

void TestUserCommandEditor::initTestCase()
{
    setUpCase();
    RegisterOptionWindows();
}

void TestUserCommandEditor::init()
{
    setUp();
    QDir(folder()).removeRecursively();
}

void TestUserCommandEditor::cleanup()
{
    tearDown();
    QDir(folder()).removeRecursively();
    main->LoadUserCommands();
}

void TestUserCommandEditor::listedInCommandOrder()
{
    // Names first (without regard to case), then one exchange pass by SEQ:
    // entries of equal SEQ end where the pass leaves them.
    const std::pair<QStringList, QStringList> cases[] = {
        {{u"A"_qs, u"B"_qs, u"C"_qs}, {u"C"_qs, u"B"_qs, u"A"_qs}},
        {{u"A"_qs, u"B"_qs, u"C"_qs, u"noseq"_qs}, {u"C"_qs, u"noseq"_qs, u"A"_qs, u"B"_qs}},
        {{u"B"_qs, u"noseq"_qs}, {u"noseq"_qs, u"B"_qs}},
    };
    for (const auto &[files, order] : cases) {
        useFixtures(files);
        TfrmUserCommand e(main.get());
        e.ListCommands();
        QCOMPARE(listed(e), order);
        QCOMPARE(e.lstCommand->currentRow(), 0);
        QCOMPARE(e.txtName->text(), order.first());
    }
    useFixtures({u"A"_qs, u"C"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    QCOMPARE(e.txtSeq->text(), QString()); // SEQ 0 leaves the box empty
    QVERIFY(!e.Modified());
    QVERIFY(!e.actSave->isEnabled());
    QVERIFY(!e.actRefresh->isEnabled());
    QVERIFY(e.actDelete->isEnabled());
    clickRow(e, 1);
    QCOMPARE(e.txtSeq->text(), u"1"_qs);
    QCOMPARE(e.hotCommand->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_K));
    QVERIFY(e.chkDialog->isChecked() && e.chkError->isChecked() && !e.chkSQLWindow->isChecked());
    QCOMPARE(e.txtSQL->text(), u"SELECT &NAME FROM DUAL\r\n"_qs);
    QVERIFY(!e.Modified());
}

void TestUserCommandEditor::documentRoundTrip()
{
    TvnUserCommandDoc d;
    d.Seq = 7;
    d.Name = u" 名前 "_qs;
    d.ShortCut = 0x4000 | 0x2000 | 'K';
    d.Dialog = true;
    d.Error = true;
    d.SQL = u"SELECT '<&>\"' FROM DUAL\nWHERE 1 = 1"_qs;
    const QByteArray bytes = UserCommandDocument(d);
    QVERIFY(bytes.startsWith("<?xml"));
    // Attributes in their order, the SQL with CR LF after every line.
    const QString text = QString::fromUtf8(bytes);
    const QStringList order{u"SEQ="_qs, u"NAME="_qs, u"SHORTCUT="_qs, u"DIALOG="_qs,
                            u"SQLWINDOW="_qs, u"ERROR="_qs, u"SQL="_qs};
    qsizetype at = 0;
    for (const QString &a : order) {
        const qsizetype next = text.indexOf(a, at);
        QVERIFY2(next > at, qPrintable(a));
        at = next;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"x.cmd"_qs);
    WriteUserCommandFile(file, d);
    // Its SQL may set a password: the file is its owner's alone.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const TvnUserCommandDoc back = ReadUserCommandFile(file);
    QCOMPARE(back.Seq, 7);
    QCOMPARE(back.Name, d.Name);
    QCOMPARE(back.ShortCut, d.ShortCut);
    QVERIFY(back.Dialog && !back.SQLWindow && back.Error);
    QCOMPARE(back.SQL, u"SELECT '<&>\"' FROM DUAL\r\nWHERE 1 = 1\r\n"_qs);
    // The run reads what the editor wrote.
    const TvnUserCommand run = LoadUserCommandFile(file);
    QVERIFY(run.Dialog && run.GoOnAfterError && !run.SQLWindow);
    QCOMPARE(run.SQL, back.SQL);
}

void TestUserCommandEditor::shortcutCodesBothWays()
{
    const std::pair<QKeySequence, int> cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_K), 0x4000 | 'K'},
        {QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_5), 0x8000 | 0x2000 | '5'},
        {QKeySequence(Qt::Key_F5), 0x74},
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), 0x4000 | 0x2E},
        {QKeySequence(), 0},
    };
    for (const auto &[keys, stored] : cases) {
        QCOMPARE(StoredFromShortCut(keys), stored);
        QCOMPARE(ShortCutFromStored(stored), keys);
    }
    QCOMPARE(StoredFromShortCut(QKeySequence(Qt::CTRL | Qt::Key_Eacute)), 0);
}

void TestUserCommandEditor::unreadableDocumentsAreListedButRefusedOnLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString version = u"このバージョンのファイルには対応していません。"_qs;
    QTest::newRow("no version") << u"noversion"_qs << version;
    QTest::newRow("version 3") << u"version3"_qs << version;
    QTest::newRow("other root") << u"wrongroot"_qs << version;
    QTest::newRow("not xml") << u"broken"_qs << u"指定されたファイルの形式を認識できません。"_qs;
}

void TestUserCommandEditor::unreadableDocumentsAreListedButRefusedOnLoad()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    useFixtures({name, u"A"_qs});
    TfrmUserCommand e(main.get());
    {
        // First in the list (SEQ 0): the editor does not open.
        Answers answers;
        QVERIFY_THROWS_EXCEPTION(db::EAbort, e.ListCommands());
        QCOMPARE(answers.texts(), QStringList{message});
    }
    QCOMPARE(listed(e), (QStringList{name, u"A"_qs}));
    clickRow(e, 1);
    QCOMPARE(e.txtName->text(), u"A"_qs);
    Answers answers;
    clickRow(e, 0);
    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(e.txtName->text(), QString());
    QCOMPARE(e.txtSQL->text(), QString());
    // Execute still rebuilds the menu when the opening fails.
    main->mnuCommandMenu->clear();
    TfrmUserCommand::Execute();
    QVERIFY(main->mnuCommandMenu->actions().size() >= 2);
}

void TestUserCommandEditor::saveRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank name") << u"   "_qs << u"SELECT 1 FROM DUAL"_qs << u"名前を入力して下さい。"_qs;
    QTest::newRow("blank sql") << u"cmd"_qs << u" \n "_qs << u"ＳＱＬ文を入力して下さい。"_qs;
    QTest::newRow("separator") << u"../evil"_qs << u"SELECT 1 FROM DUAL"_qs
                               << u"名前に使用できない文字が含まれています。"_qs;
    QTest::newRow("dot dot") << u".."_qs << u"SELECT 1 FROM DUAL"_qs
                             << u"名前に使用できない文字が含まれています。"_qs;
}

void TestUserCommandEditor::saveRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TfrmUserCommand e(main.get());
    e.ListCommands();
    e.txtName->setText(name);
    e.txtSQL->setText(sql);
    Answers answers;
    QVERIFY(!e.SaveCommand());
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(DataDir()).entryList({u"*.cmd"_qs}, QDir::Files).isEmpty());
}

void TestUserCommandEditor::addUnderAnotherNameIsRefusedAndRenamingKeepsTheOldFile()
{
    useFixtures({u"A"_qs, u"B"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    QCOMPARE(e.txtName->text(), u"A"_qs);
    e.txtSQL->setText(u"SELECT 2 FROM DUAL"_qs);
    QVERIFY(e.actSave->isEnabled());
    e.txtName->setText(u"b"_qs);
    QVERIFY(!e.actSave->isEnabled()); // the name is no longer the loaded one
    {
        Answers answers;
        e.actAdd->trigger();
        QCOMPARE(answers.texts(), QStringList{u"同名のコマンドが既に存在しています。"_qs});
        QVERIFY(!QFile::exists(folder() + u"b.cmd"_qs));
    }
    e.txtName->setText(u"A2"_qs);
    e.txtSeq->setText(u"0"_qs);
    e.actAdd->trigger();
    QVERIFY(ReadUserCommandFile(folder() + u"A.cmd"_qs).SQL.contains(u"&NAME"_qs));
    QCOMPARE(ReadUserCommandFile(folder() + u"A2.cmd"_qs).SQL, u"SELECT 2 FROM DUAL\r\n"_qs);
    QCOMPARE(listed(e), (QStringList{u"A2"_qs, u"A"_qs, u"B"_qs}));
    QCOMPARE(e.lstCommand->currentItem()->text(), u"A2"_qs);
    QVERIFY(!e.Modified());
    // Adding under the selected command's own name overwrites its file.
    e.txtSeq->setText(u"9"_qs);
    e.actAdd->trigger();
    QCOMPARE(ReadUserCommandFile(folder() + u"A2.cmd"_qs).Seq, 9);
    QCOMPARE(listed(e), (QStringList{u"A"_qs, u"B"_qs, u"A2"_qs}));
    QCOMPARE(e.lstCommand->currentItem()->text(), u"A2"_qs);
    // Saving over the selected command.
    e.txtSQL->setText(u"SELECT 9 FROM DUAL"_qs);
    e.actSave->trigger();
    QCOMPARE(ReadUserCommandFile(folder() + u"A2.cmd"_qs).SQL, u"SELECT 9 FROM DUAL\r\n"_qs);
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 3);
}

void TestUserCommandEditor::leavingEditsAsks()
{
    useFixtures({u"A"_qs, u"C"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    e.txtSQL->setText(u"SELECT 33 FROM DUAL"_qs);
    {
        Answers answers;
        answers.questionButton = IDCANCEL;
        clickRow(e, 1);
        QCOMPARE(answers.texts(), QStringList{u"情報が変更されています。登録しますか？"_qs});
        QCOMPARE(e.lstCommand->currentRow(), 0);
        QCOMPARE(e.txtSQL->text(), u"SELECT 33 FROM DUAL"_qs);
    }
    {
        Answers answers;
        answers.questionButton = IDNO;
        clickRow(e, 1);
        QCOMPARE(e.txtName->text(), u"A"_qs);
        QVERIFY(ReadUserCommandFile(folder() + u"C.cmd"_qs).SQL.startsWith(u"SELECT 3 "_qs));
    }
    e.txtSQL->setText(u"SELECT 44 FROM DUAL"_qs);
    {
        Answers answers; // Yes
        clickRow(e, 0);
        QCOMPARE(ReadUserCommandFile(folder() + u"A.cmd"_qs).SQL, u"SELECT 44 FROM DUAL\r\n"_qs);
        QCOMPARE(e.txtName->text(), u"C"_qs);
    }
    e.txtSQL->setText(u"SELECT 55 FROM DUAL"_qs);
    {
        Answers answers;
        answers.questionButton = IDCANCEL;
        QVERIFY(!e.close());
        answers.questionButton = IDNO;
        QVERIFY(e.close());
    }
    QVERIFY(ReadUserCommandFile(folder() + u"C.cmd"_qs).SQL.startsWith(u"SELECT 3 "_qs));
}

void TestUserCommandEditor::deleteTheLastCommand()
{
    useFixtures({u"C"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    {
        Answers answers;
        answers.questionButton = IDNO;
        e.actDelete->trigger();
        QVERIFY(QFile::exists(folder() + u"C.cmd"_qs));
    }
    Answers answers;
    e.actDelete->trigger();
    QCOMPARE(answers.texts(), QStringList{u"選択中のコマンドを削除しますか？"_qs});
    QVERIFY(!QFile::exists(folder() + u"C.cmd"_qs));
    QCOMPARE(e.lstCommand->count(), 0);
    QCOMPARE(e.txtName->text(), QString());
    QVERIFY(!e.actDelete->isEnabled());
}

void TestUserCommandEditor::writtenReadAndRunFromTheRebuiltMenu()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE EMP (ID NUMBER)"_qs);
    whenModal([](QDialog *d) {
        auto *e = qobject_cast<TfrmUserCommand *>(d);
        QVERIFY(e);
        QCOMPARE(e->lstCommand->count(), 0);
        e->txtName->setText(u"note"_qs);
        e->txtSeq->setText(u"3"_qs);
        e->hotCommand->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        e->chkError->click();
        e->txtSQL->setText(u"COMMENT ON TABLE &OWNER.&NAME IS 'seen &NAME'"_qs);
        e->actAdd->trigger();
        e->actExit->trigger();
    });
    main->findChild<QAction *>(u"actToolCommandSetup"_qs)->trigger();
    QVERIFY(QFile::exists(folder() + u"note.cmd"_qs));
    // The main window's menu was rebuilt on close, and the connection
    // window's copy with it.
    QAction *item = nullptr;
    for (QAction *a : main->mnuCommandMenu->actions())
        if (a->property("vnName").toString() == u"note"_qs)
            item = a;
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    QCOMPARE(item->data().toInt(), 3);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP"_qs});
    Answers answers;
    item->trigger();
    QCOMPARE(rows(w, u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'EMP'"_qs),
             QStringList{u"seen EMP"_qs});
}

void TestUserCommandEditor::shortcutPlaceholderWholeInJapanese()
{
    // The program's start installs Qt's catalogues; the placeholder then
    // says "press the shortcut" in Japanese, longer than Qt's English.
    QVERIFY(!InstallQtTranslations().isEmpty());
    useFixtures({u"A"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    auto *edit = e.hotCommand->findChild<QLineEdit *>();
    QVERIFY(edit);
    QVERIFY2(edit->placeholderText().startsWith(u"ショートカット"_qs), qPrintable(edit->placeholderText()));
    e.hotCommand->clear();
    const QStringList faults = layoutcheck::ClippedTexts(&e);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestUserCommandEditor::screenshot()
{
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the pictures");
    useFixtures({u"A"_qs, u"B"_qs, u"C"_qs});
    TfrmUserCommand e(main.get());
    e.ListCommands();
    clickRow(e, 2);
    e.show();
    QTest::qWait(50);
    QVERIFY(e.grab().save(QString::fromLocal8Bit(out) + u"/usercmd.png"_qs));
}

QTEST_MAIN(TestUserCommandEditor)
#include "tst_usercmdedit.moc"
