// The table editor's script output and the index editor's save through
// their real actions, onto the files a save must not spoil: a disk that
// fills up half-way through the new DDL, a read-only file and a link. The
// old file stays whole (and the message says why) or the link's target
// takes the new DDL, the link kept. The same for the data file that every
// table of a script output run adds its rows to.
#include "../../../main/gui/actionfixture.h"
#include "../../editorsave.h"

#include "tablegui.h"

#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fmain.h"
#include "main/vnfactory.h"

#include <QtTest>

using namespace vn;
using namespace maintest;
using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

namespace
{

const char *const TableSaveAlias = "TBSAVE10";

} // namespace

class TestTableSave : public QObject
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
                                           QString::fromLatin1(TableSaveAlias));
        QWidget *e = kind == u"table"_qs ? w->OpenEditor(45, u"SCOTT"_qs, u"T_WIDE"_qs, 0, false, 0)
                                          : w->OpenEditor(46, u"SCOTT"_qs, u"IX_WIDE"_qs, 0, false, 0);
        return qobject_cast<TvnObjectEditor *>(e);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir m_files;
};

void TestTableSave::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, TableSaveAlias, "10.2.0.4");
    CreateSchema(sim, TableSaveAlias);
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    // Comments as long as the dictionary keeps them: a script of some 12 KB.
    Exec(sim, TableSaveAlias, "SCOTT",
         "CREATE TABLE T_WIDE (A_LONG_COLUMN_NAME_NUMBER_ONE NUMBER, A_LONG_COLUMN_NAME_NUMBER_TWO NUMBER, "
         "A_LONG_COLUMN_NAME_NUMBER_SIX NUMBER)");
    for (const char *column : {"ONE", "TWO", "SIX"})
        Exec(sim, TableSaveAlias, "SCOTT",
             std::string("COMMENT ON COLUMN T_WIDE.A_LONG_COLUMN_NAME_NUMBER_") + column + " IS '" +
                 std::string(3990, column[0]) + "'");
    Exec(sim, TableSaveAlias, "SCOTT", "CREATE TABLE T_ROWS (ID NUMBER, NAME VARCHAR2(60))");
    Exec(sim, TableSaveAlias, "SCOTT",
         "INSERT INTO T_ROWS SELECT LEVEL, 'row number ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 300");
    Exec(sim, TableSaveAlias, "SCOTT", "COMMIT");
    Exec(sim, TableSaveAlias, "SCOTT",
         "CREATE INDEX IX_WIDE ON T_WIDE (A_LONG_COLUMN_NAME_NUMBER_ONE, A_LONG_COLUMN_NAME_NUMBER_TWO, "
         "A_LONG_COLUMN_NAME_NUMBER_SIX)");
}

void TestTableSave::cleanup()
{
    closeAllWindows(main.get());
}

void TestTableSave::saveLeavesTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SaveTarget>("target");
    for (const QString &kind : {u"table"_qs, u"index"_qs}) {
        QTest::newRow(qPrintable(kind + u" full disk"_qs)) << kind << SaveTarget::FullDisk;
        QTest::newRow(qPrintable(kind + u" read-only"_qs)) << kind << SaveTarget::ReadOnly;
        QTest::newRow(qPrintable(kind + u" link"_qs)) << kind << SaveTarget::Link;
    }
}

void TestTableSave::saveLeavesTheOldFileOrWritesThroughTheLink()
{
    QFETCH(QString, kind);
    QFETCH(SaveTarget, target);
    TvnObjectEditor *e = open(kind);
    QVERIFY(e);
    // The table's script runs to some 12 KB, the index's to a few lines;
    // a full disk takes a third of either.
    const bool table = kind == u"table"_qs;
    editorsave::checkSaveOnto(e, target, m_files.path(), kind + u".sql"_qs, table ? 12000 : 100, table ? 4000 : 60);
}

void TestTableSave::dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink_data()
{
    QTest::addColumn<SaveTarget>("target");
    QTest::newRow("full disk") << SaveTarget::FullDisk;
    QTest::newRow("read-only") << SaveTarget::ReadOnly;
    QTest::newRow("link") << SaveTarget::Link;
}

void TestTableSave::dataFileOfARunKeepsItsOldRowsOrWritesThroughTheLink()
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
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(TableSaveAlias));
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

QTEST_MAIN(TestTableSave)
#include "tst_tablesave.moc"
