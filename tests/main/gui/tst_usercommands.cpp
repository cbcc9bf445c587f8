// User commands and report output through the menus against the
// simulator: the menus built from the documents of the data folder and
// copied into the connection windows, commands run once or per object with
// crafted names and list values, and the report workbooks read back by an
// independent reader.
#include "actionfixture.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/dberrors.h"
#include "common/vnreg.h"
#include "main/vnfiledlg.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace
{

void writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QString commandDoc(const QString &sql, int seq = 0, int shortcut = 0, bool error = true,
                   bool dialog = false, bool sqlWindow = false)
{
    QString escaped = sql.toHtmlEscaped();
    return u"<VNDOC VNDOC-VERSION=\"2\"><USERCMD SEQ=\"%1\" SHORTCUT=\"%2\" DIALOG=\"%3\" "
           "SQLWINDOW=\"%4\" ERROR=\"%5\"><SQL>%6</SQL></USERCMD></VNDOC>"_qs
        .arg(seq)
        .arg(shortcut)
        .arg(dialog ? 1 : 0)
        .arg(sqlWindow ? 1 : 0)
        .arg(error ? 1 : 0)
        .arg(escaped);
}

QString commandFile(const QString &name)
{
    return DataDir() + u"USERCMD/"_qs + name + u".cmd"_qs;
}

QString definitionFile(const QString &name)
{
    return DataDir() + u"xlsdef/"_qs + name + u".def"_qs;
}

QStringList sheetNames(const QJsonObject &book)
{
    QStringList out;
    for (const QJsonValue &s : book[u"sheets"_qs].toArray())
        out << s[u"name"_qs].toString();
    return out;
}

QJsonObject sheet(const QJsonObject &book, const QString &name)
{
    for (const QJsonValue &s : book[u"sheets"_qs].toArray())
        if (s[u"name"_qs].toString() == name)
            return s.toObject();
    return {};
}

QJsonValue cell(const QJsonObject &sheet, const char *ref)
{
    return sheet[u"cells"_qs].toObject()[QString::fromLatin1(ref)].toObject()[u"v"_qs];
}

QString fill(const QJsonObject &sheet, const char *ref)
{
    return sheet[u"cells"_qs].toObject()[QString::fromLatin1(ref)].toObject()[u"fill"_qs].toString();
}

} // namespace

class TestUserCommands : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menusFromTheDocuments();
    void shortcutsFollowTheMainWindow();
    void perObjectRunWithCraftedNames();
    void refusedValueIsReportedAndKeptSelected();
    void errorStopsTheRunWithoutCompletion();
    void singleRunAndQuestion();
    void sqlWindowPerObject();
    void mainWindowItemsSwallowErrors();
    void objectListWorkbook();
    void objectListDefinitionErrors();
    void failingSaveKeepsTheOldFile();
    void sheetPerObjectAndFilePerObject();

private:
    TfrmObject *window(bool treeData = true);
    QAction *commandItem(TfrmObject *w, const QString &name);
    QAction *reportItem(TfrmObject *w, const QString &name);
    void makeTemplate(const QString &file);
    void writeListDefinition(const QString &name);
    QString out;
    std::unique_ptr<QTemporaryDir> outDir;
};

void TestUserCommands::initTestCase()
{
    setUpCase();
}

void TestUserCommands::init()
{
    setUp();
    QDir(DataDir() + u"USERCMD"_qs).removeRecursively();
    QDir(DataDir() + u"xlsdef"_qs).removeRecursively();
    outDir = std::make_unique<QTemporaryDir>();
    out = outDir->path() + u'/';
    Settings().Option.ExcelDir = out;
    Settings().Option.ExcelExt = u".XLSX"_qs;
}

void TestUserCommands::cleanup()
{
    tearDown();
    main->LoadUserCommands();
    main->LoadReportMenu();
}

TfrmObject *TestUserCommands::window(bool treeData)
{
    Settings().Option.TreeData = treeData;
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE EMP (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE DEPT (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE \"X'Y\" (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE INDEX EMP_IX ON EMP (ID)"_qs);
    w->ExecSQL(u"CREATE INDEX XY_IX ON \"X'Y\" (ID)"_qs);
    w->ExecSQL(u"CREATE VIEW EMP_V AS SELECT ID FROM EMP"_qs);
    w->ExecSQL(u"COMMENT ON TABLE EMP IS 'it''s; the staff'"_qs);
    return w;
}

QAction *TestUserCommands::commandItem(TfrmObject *w, const QString &name)
{
    for (QAction *a : w->mnuCommand->actions())
        if (a->property("vnName").toString() == name)
            return a;
    return nullptr;
}

QAction *TestUserCommands::reportItem(TfrmObject *w, const QString &name)
{
    for (QAction *a : w->mnuReport->actions())
        if (a->property("vnName").toString() == name)
            return a;
    return nullptr;
}

void TestUserCommands::makeTemplate(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3), {QString::fromUtf8(REPORT_TEMPLATE), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

void TestUserCommands::writeListDefinition(const QString &name)
{
    // Body: number, name, owner, creation date, comment; header: type and
    // owner. The template's block holds two objects.
    writeFile(definitionFile(name),
              u"<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" XLSFILE=\"objlist.xls\" "
              "BODYTOP=\"4\" BODYCOUNT=\"2\">"
              "<HEADER NAME=\"OBJECTTYPE\" ROW=\"2\" COL=\"2\"/>"
              "<HEADER NAME=\"SCHEMA\" ROW=\"2\" COL=\"4\"/>"
              "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/>"
              "<BODY NAME=\"SCHEMA\" ROW=\"1\" COL=\"3\"/><BODY NAME=\"CDATE\" ROW=\"1\" COL=\"4\"/>"
              "<BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"5\"/></XLSDEF></VNDOC>"_qs);
    makeTemplate(DataDir() + u"xlsdef/objlist.xlsx"_qs);
}

void TestUserCommands::menusFromTheDocuments()
{
    writeFile(commandFile(u"b"_qs), commandDoc(u"SELECT 1 FROM DUAL"_qs, 2, 16384 + 0x4B));
    writeFile(commandFile(u"a"_qs), commandDoc(u"SELECT 1 FROM DUAL"_qs, 1));
    writeFile(commandFile(u"c & d"_qs), commandDoc(u"SELECT 1 FROM DUAL"_qs, 3));
    writeFile(definitionFile(u"list"_qs),
              u"<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\"/></VNDOC>"_qs);
    writeFile(definitionFile(u"sheets"_qs),
              u"<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\"/></VNDOC>"_qs);
    main->LoadUserCommands();
    main->LoadReportMenu();
    QStringList items;
    for (QAction *a : main->mnuCommandMenu->actions())
        items << (a->isSeparator() ? u"-"_qs : a->text());
    QCOMPARE(items, (QStringList{u"a"_qs, u"b"_qs, u"c && d"_qs, u"-"_qs,
                                 u"ユーザー定義コマンドの登録(&M)"_qs}));
    QCOMPARE(main->mnuCommandMenu->actions()[1]->shortcut(), QKeySequence(u"Ctrl+K"_qs));

    // A new connection window copies both menus.
    TfrmObject *w = window();
    QCOMPARE(w->mnuCommand->actions().size(), 3);
    QCOMPARE(commandItem(w, u"b"_qs)->shortcut(), QKeySequence(u"Ctrl+K"_qs));
    QCOMPARE(commandItem(w, u"c & d"_qs)->text(), u"c && d"_qs);
    QCOMPARE(reportItem(w, u"list"_qs)->data().toInt(), 0);
    QCOMPARE(reportItem(w, u"sheets"_qs)->data().toInt(), 2);
    // A rebuild reaches the open windows too.
    writeFile(commandFile(u"0first"_qs), commandDoc(u"SELECT 1 FROM DUAL"_qs, 0));
    main->LoadUserCommands();
    QCOMPARE(w->mnuCommand->actions().first()->property("vnName").toString(), u"0first"_qs);
    // Report items are enabled only with a selected object.
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    w->lstObject->clearSelection();
    main->actToolReportSetupUpdate();
    QVERIFY(!main->mnuReportMenu->actions().first()->isEnabled());
    pick(w, {u"EMP"_qs});
    main->actToolReportSetupUpdate();
    QVERIFY(main->mnuReportMenu->actions().first()->isEnabled());
    QVERIFY(main->mnuReportMenu->actions().last()->isEnabled()); // the editor's own item
}

void TestUserCommands::shortcutsFollowTheMainWindow()
{
    TfrmObject *w = window();
    main->findChild<QAction *>(u"actEditDelete"_qs)->setShortcut(QKeySequence(u"Ctrl+D"_qs));
    main->findChild<QAction *>(u"actOpen"_qs)->setShortcut(QKeySequence(u"Ctrl+Shift+O"_qs));
    main->RefreshObjectWindows();
    QCOMPARE(w->findChild<QAction *>(u"actDelete"_qs)->shortcut(), QKeySequence(u"Ctrl+D"_qs));
    QCOMPARE(w->findChild<QAction *>(u"actOpen"_qs)->shortcut(),
             QKeySequence(u"Ctrl+Shift+O"_qs));
    // The main window's list delete (Delete) is not carried over.
    QCOMPARE(main->findChild<QAction *>(u"actDelete"_qs)->shortcut(), QKeySequence(Qt::Key_Delete));
    main->findChild<QAction *>(u"actEditDelete"_qs)->setShortcut({});
    main->findChild<QAction *>(u"actOpen"_qs)->setShortcut({});
}

void TestUserCommands::perObjectRunWithCraftedNames()
{
    writeFile(commandFile(u"comment"_qs),
              commandDoc(u"COMMENT ON TABLE &OWNER.&name IS 'by &NAME'"_qs));
    main->LoadUserCommands();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"DEPT"_qs, u"X'Y"_qs});
    Answers answers;
    w->ExecUserCommand(commandItem(w, u"comment"_qs));
    QCOMPARE(answers.texts(), QStringList{u"コマンドを実行しました。"_qs});
    QCOMPARE(rows(w, u"SELECT TABLE_NAME, COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME IN "
                     "('DEPT', 'X''Y') ORDER BY 1"_qs),
             (QStringList{u"DEPT|by DEPT"_qs, u"X'Y|by X'Y"_qs}));
    // Both done, both deselected; the others untouched.
    QVERIFY(w->lstObject->selectedItems().isEmpty());
    QCOMPARE(rows(w, u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'EMP'"_qs),
             QStringList{u"it's; the staff"_qs});
}

void TestUserCommands::refusedValueIsReportedAndKeptSelected()
{
    // On the index list the third marker is the table's name: a list value
    // that is no name marker and may not hold a quote outside a literal.
    writeFile(commandFile(u"note"_qs),
              commandDoc(u"COMMENT ON TABLE &4.&3 IS 'indexed by &NAME'"_qs));
    main->LoadUserCommands();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"INDEX"_qs});
    QCOMPARE(w->lstObject->headerItem()->text(3), u"テーブル名"_qs);
    pick(w, {u"EMP_IX"_qs, u"XY_IX"_qs});
    Answers answers;
    w->ExecUserCommand(commandItem(w, u"note"_qs));
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts()[0].contains(u"XY_IX"_qs) && answers.texts()[0].contains(u"X'Y"_qs),
             qPrintable(answers.texts()[0]));
    QCOMPARE(answers.texts()[1], u"コマンドを実行しました。"_qs);
    QCOMPARE(rows(w, u"SELECT TABLE_NAME, COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND COMMENTS LIKE "
                     "'indexed%'"_qs),
             QStringList{u"EMP|indexed by EMP_IX"_qs});
    // The refused object stays selected.
    const QList<QTreeWidgetItem *> left = w->lstObject->selectedItems();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first()->text(0), u"XY_IX"_qs);
}

void TestUserCommands::errorStopsTheRunWithoutCompletion()
{
    writeFile(commandFile(u"fails"_qs),
              commandDoc(u"INSERT INTO &NAME (NOPE) VALUES (1)"_qs, 0, 0, false));
    writeFile(commandFile(u"goes on"_qs),
              commandDoc(u"INSERT INTO &NAME (NOPE) VALUES (1)"_qs, 0, 0, true));
    main->LoadUserCommands();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"DEPT"_qs, u"EMP"_qs});
    Answers answers;
    w->ExecUserCommand(commandItem(w, u"fails"_qs));
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts()[0].contains(u"ORA-"_qs), qPrintable(answers.texts()[0]));
    QVERIFY(answers.texts()[0].endsWith(u"\r\n\r\nINSERT INTO DEPT (NOPE) VALUES (1)"_qs));
    QCOMPARE(answers.shown[0].flags & 0xF0, MB_ICONERROR);
    // Nothing was done, so both stay selected.
    QCOMPARE(w->lstObject->selectedItems().size(), 2);
    // Going on after errors: every object is tried, none counts as done.
    answers.shown.clear();
    w->ExecUserCommand(commandItem(w, u"goes on"_qs));
    QCOMPARE(answers.texts(), QStringList{u"コマンドを実行しました。"_qs});
    QCOMPARE(w->lstObject->selectedItems().size(), 2);
}

void TestUserCommands::singleRunAndQuestion()
{
    writeFile(commandFile(u"once"_qs),
              commandDoc(u"CREATE TABLE ONCE_T (ID NUMBER)"_qs, 0, 0, false, true));
    main->LoadUserCommands();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP"_qs, u"DEPT"_qs});
    Answers answers;
    answers.questionButton = IDNO;
    // No ends the command with the silent abort, which its callers swallow.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, w->ExecUserCommand(commandItem(w, u"once"_qs)));
    QCOMPARE(answers.texts(), QStringList{u"once を実行しますか？"_qs});
    QVERIFY(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'ONCE_T'"_qs).isEmpty());
    answers.shown.clear();
    answers.questionButton = IDYES;
    w->ExecUserCommand(commandItem(w, u"once"_qs));
    QCOMPARE(answers.texts(),
             (QStringList{u"once を実行しますか？"_qs, u"コマンドを実行しました。"_qs}));
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'ONCE_T'"_qs),
             QStringList{u"ONCE_T"_qs});
    // Without a marker it runs once and leaves the selection alone.
    QCOMPARE(w->lstObject->selectedItems().size(), 2);
    // A second run fails: the error and the statement are shown.
    answers.shown.clear();
    w->ExecUserCommand(commandItem(w, u"once"_qs));
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY(answers.texts()[1].endsWith(u"\r\n\r\nCREATE TABLE ONCE_T (ID NUMBER)"_qs));
}

void TestUserCommands::sqlWindowPerObject()
{
    QStringList executed;
    TvnWindowFactories::Register(
        {u"TfrmSQL"_qs, {}, TvnWindowRule::Several,
         [&executed](TfrmObject *, const TvnWindowArgs &) {
             auto *form = new QWidget;
             auto *memo = new TvnMemo(form);
             memo->setObjectName(u"txtSQL"_qs);
             auto *exec = new QAction(form);
             exec->setObjectName(u"actExec"_qs);
             QObject::connect(exec, &QAction::triggered, form,
                              [&executed, memo] { executed << memo->text(); });
             form->addAction(exec);
             return form;
         }});
    writeFile(commandFile(u"view"_qs),
              commandDoc(u"SELECT * FROM &OWNER.&NAME"_qs, 0, 0, false, false, true));
    main->LoadUserCommands();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP"_qs, u"X'Y"_qs});
    Answers answers;
    w->ExecUserCommand(commandItem(w, u"view"_qs));
    QCOMPARE(executed, (QStringList{u"SELECT * FROM SCOTT.EMP"_qs,
                                    u"SELECT * FROM SCOTT.\"X'Y\""_qs}));
    QVERIFY(answers.shown.isEmpty());
    TvnWindowFactories::Unregister(u"TfrmSQL"_qs);
}

void TestUserCommands::mainWindowItemsSwallowErrors()
{
    writeFile(commandFile(u"broken"_qs), u"<VNDOC VNDOC-VERSION=\"2\"><USERCMD"_qs);
    writeFile(commandFile(u"make"_qs), commandDoc(u"CREATE TABLE MADE_T (ID NUMBER)"_qs));
    main->LoadUserCommands();
    Answers answers;
    // Without a connection nothing happens.
    main->mnuUserCommandClick(main->mnuCommandMenu->actions()[1]);
    QVERIFY(answers.shown.isEmpty());
    TfrmObject *w = window();
    main->mnuUserCommandClick(main->mnuCommandMenu->actions()[0]); // broken: silent
    QVERIFY(answers.shown.isEmpty());
    main->mnuUserCommandClick(main->mnuCommandMenu->actions()[1]);
    QCOMPARE(answers.texts(), QStringList{u"コマンドを実行しました。"_qs});
    QCOMPARE(rows(w, u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'MADE_T'"_qs),
             QStringList{u"MADE_T"_qs});
}

void TestUserCommands::objectListWorkbook()
{
    writeListDefinition(u"一覧"_qs);
    main->LoadReportMenu();
    TfrmObject *w = window(false);
    select(w, {u"SCOTT"_qs});
    pick(w, {u"EMP"_qs, u"DEPT"_qs, u"X'Y"_qs, u"EMP_IX"_qs, u"EMP_V"_qs});
    QList<TvnSaveDialogRequest> asked;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        asked << r;
        return out + u"report/list.xlsx"_qs;
    });
    Answers answers;
    w->OutputReport(reportItem(w, u"一覧"_qs));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].FileName, out + u"一覧.xlsx"_qs);
    QCOMPARE(answers.texts(), QStringList{u"一覧 の出力が完了しました。"_qs});
    QCOMPARE(Settings().Option.ExcelDir, out + u"report/"_qs);
    QVERIFY(w->lstObject->selectedItems().isEmpty());

    const QJsonObject book = DumpWorkbook(out + u"report/list.xlsx"_qs);
    // One sheet per type and owner; the first group's sheet is the last.
    QCOMPARE(sheetNames(book),
             (QStringList{u"TABLE.SCOTT"_qs, u"VIEW.SCOTT"_qs, u"INDEX.SCOTT"_qs}));
    const QJsonObject tables = sheet(book, u"TABLE.SCOTT"_qs);
    QCOMPARE(cell(tables, "B2").toString(), u"TABLE"_qs);
    QCOMPARE(cell(tables, "D2").toString(), u"SCOTT"_qs);
    QCOMPARE(cell(tables, "A4").toInt(), 1);
    QCOMPARE(cell(tables, "B4").toString(), u"DEPT"_qs);
    QCOMPARE(cell(tables, "B5").toString(), u"EMP"_qs);
    QCOMPARE(cell(tables, "E5").toString(), u"it's; the staff"_qs);
    QCOMPARE(cell(tables, "A6").toInt(), 3);
    QCOMPARE(cell(tables, "B6").toString(), u"X'Y"_qs);
    QCOMPARE(cell(tables, "C6").toString(), u"SCOTT"_qs);
    QVERIFY(QDate::fromString(cell(tables, "D4").toString(), u"yyyy-MM-dd"_qs).isValid());
    // The template's title and body formatting, the body block repeated
    // for the third table.
    QCOMPARE(cell(tables, "A1").toString(), u"オブジェクト一覧"_qs);
    QVERIFY(tables[u"cells"_qs].toObject()[u"A1"_qs].toObject()[u"bold"_qs].toBool());
    QCOMPARE(fill(tables, "A4"), u"FFCCE5FF"_qs);
    QCOMPARE(fill(tables, "E7"), u"FFCCE5FF"_qs);
    const QJsonObject index = sheet(book, u"INDEX.SCOTT"_qs);
    QCOMPARE(cell(index, "B4").toString(), u"EMP_IX"_qs);
    QCOMPARE(cell(index, "B2").toString(), u"INDEX"_qs);
    // An index has no comment column value.
    QVERIFY(cell(index, "E4").isUndefined() || cell(index, "E4").toString().isEmpty());
    QCOMPARE(fill(index, "A6"), QString());
}

void TestUserCommands::objectListDefinitionErrors()
{
    writeFile(definitionFile(u"broken"_qs), u"<VNDOC"_qs);
    writeFile(definitionFile(u"old"_qs),
              u"<VNDOC><XLSDEF TYPE=\"OBJECT\" BODYTOP=\"4\" BODYCOUNT=\"1\"/></VNDOC>"_qs);
    main->LoadReportMenu();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    ScopedSaveDialogAnswers save(
        [&](const TvnSaveDialogRequest &) -> std::optional<QString> { return out + u"x.xlsx"_qs; });
    struct
    {
        const char *name;
        const char *message;
    } cases[] = {
        {"broken", "指定されたファイルの形式を認識できません。"},
        {"old", "このバージョンのファイルには対応していません。"},
    };
    for (const auto &c : cases) {
        pick(w, {u"EMP"_qs});
        Answers answers;
        const QString name = QString::fromLatin1(c.name);
        QCOMPARE(reportItem(w, name)->data().toInt(), 0);
        w->OutputReport(reportItem(w, name));
        QCOMPARE(answers.texts(), (QStringList{QString::fromUtf8(c.message),
                                               name + u" の出力が完了しました。"_qs}));
        QVERIFY(!QFile::exists(out + u"x.xlsx"_qs));
    }
    // Cancelling the save dialog writes and says nothing.
    ScopedSaveDialogAnswers cancel(
        [](const TvnSaveDialogRequest &) -> std::optional<QString> { return std::nullopt; });
    pick(w, {u"EMP"_qs});
    Answers answers;
    w->OutputReport(reportItem(w, u"broken"_qs));
    QVERIFY(answers.shown.isEmpty());
    QCOMPARE(w->lstObject->selectedItems().size(), 1);
}

void TestUserCommands::failingSaveKeepsTheOldFile()
{
    writeListDefinition(u"list"_qs);
    main->LoadReportMenu();
    TfrmObject *w = window();
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    const QString target = out + u"list.xlsx"_qs;
    writeFile(target, u"the old report"_qs);
    ScopedSaveDialogAnswers save(
        [&](const TvnSaveDialogRequest &) -> std::optional<QString> { return target; });
    pick(w, {u"EMP"_qs, u"DEPT"_qs});
    Answers answers;
    // A file-size limit makes the save fail half-way through its writing.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    w->OutputReport(reportItem(w, u"list"_qs));
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts()[0].contains(target), qPrintable(answers.texts()[0]));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the old report"));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{u"list.xlsx"_qs});
}

void TestUserCommands::sheetPerObjectAndFilePerObject()
{
    // The table editor's definition sheet, as a stand-in writes it.
    TvnWindowClass table = *TvnWindowFactories::Find(u"TfrmTable"_qs);
    table.CreateDocSheet = [](TfrmObject *, const QString &definition, const QString &owner,
                              const QString &name, platform::Worksheet &sheet) {
        sheet.SetValue(3, 1, owner + u'.' + name);
        sheet.SetValue(3, 2, definition);
        if (name == u"DEPT"_qs)
            throw std::runtime_error("one object that fails");
    };
    TvnWindowFactories::Register(table);
    const QString body = u"<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"%1\" "
                         "XLSFILE=\"objlist.xlsx\"/></VNDOC>"_qs;
    writeFile(definitionFile(u"sheets"_qs), body.arg(1));
    writeFile(definitionFile(u"files"_qs), body.arg(0));
    makeTemplate(DataDir() + u"xlsdef/objlist.xlsx"_qs);
    main->LoadReportMenu();
    TfrmObject *w = window();
    const QString longName = u"A_TABLE_WITH_LONG_NAME_NO_1"_qs;
    w->ExecSQL(u"CREATE TABLE "_qs + longName + u" (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE A_TABLE_WITH_LONG_NAME_NO_2 (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"EMP"_qs, u"DEPT"_qs, longName, u"A_TABLE_WITH_LONG_NAME_NO_2"_qs, u"X'Y"_qs});
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        return r.Folder ? out + u"files"_qs : out + u"sheets.xlsx"_qs;
    });
    Answers answers;
    try {
        w->OutputReport(reportItem(w, u"sheets"_qs));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(answers.texts(), QStringList{u"sheets の出力が完了しました。"_qs});
    QVERIFY(w->lstObject->selectedItems().isEmpty());
    const QJsonObject book = DumpWorkbook(out + u"sheets.xlsx"_qs);
    const QString cut = (u"SCOTT."_qs + longName).left(31);
    // The template sheet is gone; the failing object keeps an empty copy.
    QCOMPARE(sheetNames(book),
             (QStringList{u"SCOTT.A_TABLE_WITH_LONG_NAME_NO"_qs,
                          u"SCOTT.A_TABLE_WITH_LONG_NAME__2"_qs, u"SCOTT.DEPT"_qs,
                          u"SCOTT.EMP"_qs, u"SCOTT.X'Y"_qs}));
    QCOMPARE(cut, u"SCOTT.A_TABLE_WITH_LONG_NAME_NO"_qs);
    const QJsonObject emp = sheet(book, u"SCOTT.EMP"_qs);
    QCOMPARE(cell(emp, "A3").toString(), u"SCOTT.EMP"_qs);
    QCOMPARE(cell(emp, "B3").toString(), u"sheets"_qs);
    QCOMPARE(cell(emp, "A1").toString(), u"オブジェクト一覧"_qs);
    QCOMPARE(fill(emp, "B4"), u"FFCCE5FF"_qs);
    QCOMPARE(cell(sheet(book, u"SCOTT.A_TABLE_WITH_LONG_NAME__2"_qs), "A3").toString(),
             u"SCOTT.A_TABLE_WITH_LONG_NAME_NO_2"_qs);

    // One file per object into a folder.
    pick(w, {u"EMP"_qs, u"X'Y"_qs, u"EMP"_qs});
    answers.shown.clear();
    w->OutputReport(reportItem(w, u"files"_qs));
    QCOMPARE(answers.texts(), QStringList{u"files の出力が完了しました。"_qs});
    QStringList files = QDir(out + u"files"_qs).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{u"SCOTT.EMP.xlsx"_qs, u"SCOTT.X'Y.xlsx"_qs}));
    QCOMPARE(cell(sheet(DumpWorkbook(out + u"files/SCOTT.X'Y.xlsx"_qs), u"SCOTT.X'Y"_qs), "A3").toString(),
             u"SCOTT.X'Y"_qs);
    QCOMPARE(Settings().Option.ExcelDir, out + u"files/"_qs);
}

QTEST_MAIN(TestUserCommands)
#include "tst_usercommands.moc"
