// The editors' ファイル保存 (view, stored code, table, index) through their
// real actions, onto the files a save must not spoil: a disk that fills up
// half-way through the new DDL, a read-only file and a link. The old file
// stays whole (and the message says why) or the link's target takes the new
// DDL, the link kept. The same for the data file that every table of a
// script output run adds its rows to.
#include "../../../main/gui/actionfixture.h"
#include "../../../platform/savetarget.h"

#include "tablegui.h"

#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"

#include <QtTest>

using namespace vn;
using namespace maintest;
using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

namespace
{

const char *const EditorSaveAlias = "EDSAVE10";

// A literal of the longest kind, three times over: a DDL of about 12 KB.
std::string editorSaveLiterals()
{
    std::string out;
    for (char c : {'a', 'b', 'c'})
        out += std::string(out.empty() ? "'" : ", '") + std::string(3990, c) + "'";
    return out;
}

// The messages the save showed; "no save action" where the editor offers
// none.
QStringList saveThroughAction(QWidget *editor, const QString &path)
{
    RecordedMessages messages;
    ScopedSaveDialogAnswers answer([&](const TvnSaveDialogRequest &) { return std::optional<QString>(path); });
    QAction *act = editor->findChild<QAction *>(u"actSave"_qs);
    if (!act || !act->isEnabled())
        return {u"no save action"_qs};
    act->trigger();
    return messages.texts;
}

} // namespace

class TestEditorSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void saveLeavesTheOldFileOrWritesThroughTheLink_data();
    void saveLeavesTheOldFileOrWritesThroughTheLink();
    void dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink_data();
    void dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink();

private:
    TvnObjectEditor *open(const QString &kind)
    {
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(EditorSaveAlias));
        static const QHash<QString, std::pair<int, QString>> objects{
            {u"view"_qs, {47, u"V_WIDE"_qs}},
            {u"source"_qs, {51, u"P_WIDE"_qs}},
            {u"table"_qs, {45, u"T_WIDE"_qs}},
            {u"index"_qs, {46, u"IX_WIDE"_qs}}};
        const auto [kindNumber, name] = objects.value(kind);
        return qobject_cast<TvnObjectEditor *>(w->OpenEditor(kindNumber, u"SCOTT"_qs, name, 0, false, 0));
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir m_files;
};

void TestEditorSave::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, EditorSaveAlias, "10.2.0.4");
    CreateSchema(sim, EditorSaveAlias);
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    // Comments as long as the dictionary keeps them: a script of some 12 KB.
    Exec(sim, EditorSaveAlias, "SCOTT",
         "CREATE TABLE T_WIDE (A_LONG_COLUMN_NAME_NUMBER_ONE NUMBER, A_LONG_COLUMN_NAME_NUMBER_TWO NUMBER, "
         "A_LONG_COLUMN_NAME_NUMBER_SIX NUMBER)");
    for (const char *column : {"ONE", "TWO", "SIX"})
        Exec(sim, EditorSaveAlias, "SCOTT",
             std::string("COMMENT ON COLUMN T_WIDE.A_LONG_COLUMN_NAME_NUMBER_") + column + " IS '" +
                 std::string(3990, column[0]) + "'");
    const std::string literals = editorSaveLiterals();
    Exec(sim, EditorSaveAlias, "SCOTT", "CREATE TABLE STAFF (ID NUMBER, NAME VARCHAR2(4000))");
    Exec(sim, EditorSaveAlias, "SCOTT",
         "CREATE VIEW V_WIDE AS SELECT ID, NAME FROM STAFF WHERE NAME NOT IN (" + literals + ")");
    Exec(sim, EditorSaveAlias, "SCOTT",
         "CREATE PROCEDURE P_WIDE IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM STAFF WHERE NAME NOT IN (" +
             literals + ");\nEND;");
    Exec(sim, EditorSaveAlias, "SCOTT", "CREATE TABLE T_ROWS (ID NUMBER, NAME VARCHAR2(60))");
    Exec(sim, EditorSaveAlias, "SCOTT",
         "INSERT INTO T_ROWS SELECT LEVEL, 'row number ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 300");
    Exec(sim, EditorSaveAlias, "SCOTT", "COMMIT");
    Exec(sim, EditorSaveAlias, "SCOTT",
         "CREATE INDEX IX_WIDE ON T_WIDE (A_LONG_COLUMN_NAME_NUMBER_ONE, A_LONG_COLUMN_NAME_NUMBER_TWO, "
         "A_LONG_COLUMN_NAME_NUMBER_SIX)");
}

void TestEditorSave::cleanup()
{
    closeAllWindows(main.get());
}

void TestEditorSave::saveLeavesTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SaveTarget>("target");
    for (const QString &kind : {u"view"_qs, u"source"_qs, u"table"_qs, u"index"_qs}) {
        for (const auto &[name, target] : vn::test::saveTargets())
            QTest::newRow(qPrintable(kind + u" "_qs + QLatin1String(name))) << kind << target;
    }
}

void TestEditorSave::saveLeavesTheOldFileOrWritesThroughTheLink()
{
    QFETCH(QString, kind);
    QFETCH(SaveTarget, target);
    TvnObjectEditor *e = open(kind);
    QVERIFY(e);
    const QString done = u"スクリプトが出力されました。"_qs;
    const QString fresh = m_files.filePath(u"fresh-"_qs + kind + u".sql"_qs);
    QCOMPARE(saveThroughAction(e, fresh), QStringList{done});
    // Some 12 KB of DDL, or the index's few lines; a full disk takes a
    // third of either.
    const QByteArray ddl = vn::test::readAll(fresh);
    QVERIFY2(ddl.size() > (kind == u"index"_qs ? 100 : 12000) && ddl.endsWith("/\r\n"), ddl.left(200).constData());
    // A script of 68 bytes, as the user had it.
    const SaveTargetFile file(target, m_files.path(), kind + u".sql"_qs,
                              QByteArray("SELECT * FROM STAFF;\r\n").repeated(3) + "-- end\r\n");
    QVERIFY(file.made());
    QStringList shown;
    {
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, rlim_t(ddl.size() / 3));
        shown = saveThroughAction(e, file.path());
    }
    const QString problem = file.problemAfter(shown, done);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (!file.refused())
        QCOMPARE(file.bytes(), ddl);
}

void TestEditorSave::dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink_data()
{
    QTest::addColumn<SaveTarget>("target");
    for (const auto &[name, target] : vn::test::saveTargets())
        QTest::newRow(name) << target;
}

void TestEditorSave::dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink()
{
    QFETCH(SaveTarget, target);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    TScriptOption &so = Settings().ScriptOption;
    so = TScriptOption{};
    so.Path = folder;
    so.Insert = true;
    so.InsertMode = 2;
    const SaveTargetFile file(target, dir.path(), u"_DATA.SQL"_qs, QByteArray("-- rows of before\r\n").repeated(3));
    QVERIFY(file.made());
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{{folder, QString()}};
    });
    struct NoDialog
    {
        ~NoDialog() { TvnWindowFactories::SetScriptOptionDialog({}); }
    } noDialog;
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(EditorSaveAlias));
    QTreeWidgetItem *node = Node(w->lstTree, {u"SCOTT"_qs, u"TABLE"_qs});
    QVERIFY(node);
    w->lstTree->setCurrentItem(node);
    w->RefreshList(false);
    QTreeWidgetItem *item = Item(w->lstObject, u"T_ROWS"_qs);
    QVERIFY(item);
    w->lstObject->clearSelection();
    item->setSelected(true);
    RecordedMessages messages;
    {
        std::optional<vn::test::FileSizeLimit> full;
        // Room for the table's own script, not for its rows.
        file.fill(full, 2000);
        w->findChild<QAction *>(u"actScript"_qs)->trigger();
    }
    const QString problem = file.problemAfter(messages.texts, u"スクリプトが出力されました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    const QByteArray bytes = file.bytes();
    QVERIFY(bytes.startsWith(file.old()));
    const QString added = QString::fromUtf8(bytes.mid(file.old().size()));
    QCOMPARE(added.count(u"INSERT INTO"_qs), 300);
    QVERIFY(added.endsWith(u"COMMIT\r\n/\r\n"_qs));
}

QTEST_MAIN(TestEditorSave)
#include "tst_editorsave.moc"
