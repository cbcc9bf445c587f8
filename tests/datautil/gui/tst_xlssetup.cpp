// The definition editor: documents shown and written back, the type and
// name rules, the validation messages, renames and replacements, the
// questions before edits are dropped, and the report menu rebuilt when the
// editor closes.
#include "../../main/gui/actionfixture.h"

#include "controls/vngrid.h"
#include "datautil/fxlssetup.h"
#include "datautil/vndefdoc.h"
#include "main/vnusercmd.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>

using namespace actiontest;

namespace
{

QString folder()
{
    return DefinitionFolder();
}

QString fileOf(const QString &name)
{
    return folder() + name + u".def"_qs;
}

TvnDefDocument tableDocument()
{
    TvnDefDocument d;
    d.Present = d.HasBodyTop = d.HasBodyCount = true;
    d.XlsFile = u"form.xlsx"_qs;
    d.BodyTop = 5;
    d.BodyCount = 10;
    d.OutputType = 1;
    d.Type = diTable;
    d.Header = {{diSchema, 2, 2}, {diTableName, 3, 2}};
    d.Body = {{diSeq, 1, 1}, {diColumnName, 1, 2}, {diComment, 2, 2}};
    d.Body2 = {{diConstName, 1, 2}};
    return d;
}

void define(const QString &name, const TvnDefDocument &d)
{
    QDir().mkpath(folder());
    WriteDefinitionFile(fileOf(name), d);
}

void defineRaw(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder());
    QFile f(fileOf(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList gridRows(TvnStringGrid *g)
{
    QStringList out;
    for (int r = 1; r < g->RowCount(); ++r)
        out << g->Rows(r).join(u'|');
    return out;
}

QStringList tabs(const TfrmXLSSetup &e)
{
    QStringList out;
    for (int i = 0; i < e.tabReport->count(); ++i)
        out << e.tabReport->tabText(i);
    return out;
}

void chooseType(TfrmXLSSetup &e, int index)
{
    e.cmbDataType->setCurrentIndex(index);
    emit e.cmbDataType->activated(index);
}

void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

} // namespace

class TestXLSSetup : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void documentShownInTheFields();
    void typeChangeEmptiesTheGridsAndRefreshBringsThemBack();
    void proposedNamesAvoidTakenTabs();
    void validationMessages_data();
    void validationMessages();
    void writtenAsShownAndUnknownKeysAsObject();
    void renameKeepsOneFile();
    void replacingAnotherDefinitionAsks();
    void refusedDocuments();
    void tabChangeAsks();
    void gridActions();
    void newDefinitionThroughTheMainMenuRebuildsTheReportMenu();
    void screenshot();
};

void TestXLSSetup::initTestCase()
{
    setUpCase();
    RegisterXLSSetup();
}

void TestXLSSetup::init()
{
    setUp();
    QDir(folder()).removeRecursively();
}

void TestXLSSetup::cleanup()
{
    tearDown();
    QDir(folder()).removeRecursively();
}

void TestXLSSetup::documentShownInTheFields()
{
    define(u"表定義"_qs, tableDocument());
    TvnDefDocument object;
    object.Present = true;
    object.OutputType = 1;
    define(u"一覧"_qs, object);
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    QCOMPARE(e.tabReport->count(), 2);
    const int table = tabs(e).indexOf(u"表定義"_qs);
    e.tabReport->setCurrentIndex(table);
    QCOMPARE(e.txtName->text(), u"表定義"_qs);
    QCOMPARE(e.cmbDataType->currentText(), u"テーブル定義"_qs);
    QCOMPARE(e.txtXlsFile->text(), u"form.xlsx"_qs);
    QCOMPARE(e.txtBodyTop->text(), u"5"_qs);
    QCOMPARE(e.txtBodyCount->text(), u"10"_qs);
    QVERIFY(e.rdoOutput[1]->isChecked());
    QVERIFY(e.rdoOutputType->isEnabled());
    QCOMPARE(gridRows(e.grdHeaderCol),
             (QStringList{u"2|2|スキーマ"_qs, u"3|2|テーブル名"_qs, u"||"_qs}));
    QCOMPARE(gridRows(e.grdBodyCol1),
             (QStringList{u"1|1|連番"_qs, u"1|2|カラム名"_qs, u"2|2|コメント"_qs, u"||"_qs}));
    QCOMPARE(gridRows(e.grdBodyCol2), (QStringList{u"1|2|制約・索引名"_qs, u"||"_qs}));
    QVERIFY(!e.Modified());
    QVERIFY(!e.actOk->isEnabled() && e.actAdd->isEnabled() && e.actDelete->isEnabled());
    // The pick lists follow the type.
    QStringList items;
    e.grdBodyCol2->getPickListItems()(2, 1, items);
    QCOMPARE(items, (QStringList{u"連番"_qs, u"制約・索引名"_qs, u"制約・索引情報"_qs}));
    // The object list keeps its output kind, but cannot change it.
    e.tabReport->setCurrentIndex(1 - table);
    QCOMPARE(e.cmbDataType->currentText(), u"オブジェクト一覧"_qs);
    QVERIFY(e.rdoOutput[1]->isChecked());
    QVERIFY(!e.rdoOutputType->isEnabled());
    e.grdBodyCol2->getPickListItems()(2, 1, items);
    QVERIFY(items.isEmpty());
}

void TestXLSSetup::typeChangeEmptiesTheGridsAndRefreshBringsThemBack()
{
    define(u"表定義"_qs, tableDocument());
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    chooseType(e, 2);
    QVERIFY(e.Modified());
    for (TvnStringGrid *g : {e.grdHeaderCol, e.grdBodyCol1, e.grdBodyCol2})
        QCOMPARE(gridRows(g), QStringList{u"||"_qs});
    QCOMPARE(e.txtName->text(), u"表定義"_qs); // a name is proposed only for a blank one
    Answers answers;
    e.actRefresh->trigger();
    QCOMPARE(answers.texts(), QStringList{u"全ての変更を取り消しますか？"_qs});
    QCOMPARE(e.cmbDataType->currentText(), u"テーブル定義"_qs);
    QCOMPARE(gridRows(e.grdHeaderCol).size(), 3);
    QVERIFY(!e.Modified());
}

void TestXLSSetup::proposedNamesAvoidTakenTabs()
{
    define(u"テーブル定義"_qs, tableDocument());
    define(u"テーブル定義1"_qs, tableDocument());
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    e.actAdd->trigger();
    QCOMPARE(e.tabReport->count(), 3);
    QCOMPARE(e.txtName->text(), QString());
    QVERIFY(e.Modified());
    chooseType(e, 1);
    QCOMPARE(e.txtName->text(), u"テーブル定義2"_qs);
    chooseType(e, 2);
    QCOMPARE(e.txtName->text(), u"テーブル定義2"_qs);
}

void TestXLSSetup::validationMessages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("headerRow"); // row, column, caption
    QTest::addColumn<QString>("message");
    const QStringList item{u"1"_qs, u"2"_qs, u"スキーマ"_qs};
    QTest::newRow("blank name") << u" "_qs << u"1"_qs << u"1"_qs << item << u"Excel定義名を入力して下さい。"_qs;
    QTest::newRow("name leaving the folder")
        << u"../x"_qs << u"1"_qs << u"1"_qs << item << u"Excel定義名に使用できない文字が含まれています。"_qs;
    QTest::newRow("start row 0") << u"d"_qs << u"0"_qs << u"1"_qs << item << u"行の指定が無効です。"_qs;
    QTest::newRow("count not a number") << u"d"_qs << u"5"_qs << u""_qs << item << u"行の指定が無効です。"_qs;
    QTest::newRow("item row 0") << u"d"_qs << u"5"_qs << u"2"_qs
                                << QStringList{u"0"_qs, u"2"_qs, u"スキーマ"_qs} << u"行の指定が無効です。"_qs;
    QTest::newRow("item column not a number")
        << u"d"_qs << u"5"_qs << u"2"_qs << QStringList{u"3"_qs, u"B"_qs, u"スキーマ"_qs}
        << u"桁の指定が無効です。"_qs;
    QTest::newRow("blank caption is no item")
        << u"d"_qs << u"5.4"_qs << u"2"_qs << QStringList{u"x"_qs, u"y"_qs, u" "_qs} << QString();
}

void TestXLSSetup::validationMessages()
{
    QFETCH(QString, name);
    QFETCH(QString, top);
    QFETCH(QString, count);
    QFETCH(QStringList, headerRow);
    QFETCH(QString, message);
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    {
        // No type yet: that comes first.
        Answers answers;
        e.actOk->setEnabled(true);
        QVERIFY(!e.SaveDefinition());
        QCOMPARE(answers.texts(), QStringList{u"定義タイプを入力して下さい。"_qs});
    }
    chooseType(e, 1);
    type(e.txtName, name);
    type(e.txtBodyTop, top);
    type(e.txtBodyCount, count);
    for (int c = 0; c < 3; ++c)
        e.grdHeaderCol->SetEditText(c, 1, headerRow[c]);
    Answers answers;
    e.actOk->trigger();
    if (message.isEmpty()) {
        QVERIFY(answers.texts().isEmpty());
        const TvnDefDocument d = ReadDefinitionFile(fileOf(u"d"_qs));
        QCOMPARE(d.BodyTop, 5);
        QVERIFY(d.Header.isEmpty());
        return;
    }
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(e.Modified());
}

void TestXLSSetup::writtenAsShownAndUnknownKeysAsObject()
{
    defineRaw(u"手書き"_qs, R"(<VNDOC VNDOC-VERSION="2"><XLSDEF XLSFILE="a.xlsx" BODYTOP="4" BODYCOUNT="3"
        OUTPUTTYPE="0" TYPE="VIEW"><BODY2 NAME="SEQ" ROW="1" COL="1"/><HEADER NAME="VIEWNAME" ROW="1" COL="2"/>
        <BODY NAME="NOSUCH" ROW="2" COL="3"/></XLSDEF></VNDOC>)");
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    QCOMPARE(gridRows(e.grdBodyCol1), (QStringList{u"2|3|オブジェクト一覧"_qs, u"||"_qs}));
    type(e.txtXlsFile, u"b.xlsx"_qs);
    e.actOk->trigger();
    QVERIFY(!e.Modified());
    const QByteArray written = [] {
        QFile f(fileOf(u"手書き"_qs));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Items in group order, the unknown key as the object list's.
    QVERIFY(written.indexOf("<HEADER") < written.indexOf("<BODY "));
    QVERIFY(written.indexOf("<BODY ") < written.indexOf("<BODY2"));
    QVERIFY2(written.contains(R"(<BODY NAME="OBJECT" ROW="2" COL="3"/>)"), written.constData());
    const TvnDefDocument d = ReadDefinitionFile(fileOf(u"手書き"_qs));
    QCOMPARE(d.XlsFile, u"b.xlsx"_qs);
    QCOMPARE(d.Type, int(diView));
    QCOMPARE(d.BodyCount, 3);
}

void TestXLSSetup::renameKeepsOneFile()
{
    define(u"abc"_qs, tableDocument());
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    const struct
    {
        QString name, file;
    } steps[] = {{u"ABC"_qs, u"abc"_qs}, {u"abc "_qs, u"abc"_qs}, {u"xyz"_qs, u"xyz"_qs}};
    for (const auto &s : steps) {
        type(e.txtName, s.name);
        Answers answers;
        e.actOk->trigger();
        QVERIFY(answers.texts().isEmpty());
        const QStringList files = QDir(folder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().compare(s.file + u".def"_qs, Qt::CaseInsensitive), 0);
        QCOMPARE(tabs(e).size(), 1);
    }
    QCOMPARE(ReadDefinitionFile(fileOf(u"xyz"_qs)), tableDocument());
}

void TestXLSSetup::replacingAnotherDefinitionAsks()
{
    define(u"a"_qs, tableDocument());
    TvnDefDocument other = tableDocument();
    other.BodyTop = 99;
    define(u"b"_qs, other);
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    e.tabReport->setCurrentIndex(tabs(e).indexOf(u"a"_qs));
    type(e.txtName, u"B"_qs);
    {
        Answers answers;
        answers.questionButton = IDNO;
        e.actOk->trigger();
        QCOMPARE(answers.texts(), QStringList{u"Excel定義「B」は既に存在します。上書きしますか？"_qs});
        QCOMPARE(ReadDefinitionFile(fileOf(u"b"_qs)).BodyTop, 99);
        QVERIFY(QFile::exists(fileOf(u"a"_qs)));
        QVERIFY(e.Modified());
    }
    Answers answers;
    e.actOk->trigger();
    QCOMPARE(answers.texts().size(), 1);
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(ReadDefinitionFile(fileOf(u"B"_qs)).BodyTop, 5);
}

void TestXLSSetup::refusedDocuments()
{
    defineRaw(u"later"_qs, R"(<VNDOC VNDOC-VERSION="3"><XLSDEF TYPE="TABLE"/></VNDOC>)");
    {
        TfrmXLSSetup e(main.get());
        bool refused = false;
        try {
            e.ListDefinitions();
        } catch (const EDocumentError &err) {
            refused = err.message() == u"このバージョンのファイルには対応していません。"_qs;
        }
        QVERIFY(refused);
        QCOMPARE(e.txtName->text(), QString());
        QCOMPARE(e.cmbDataType->currentIndex(), -1);
    }
    QFile::remove(fileOf(u"later"_qs));
    defineRaw(u"broken"_qs, "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF");
    TfrmXLSSetup e(main.get());
    Answers answers;
    QVERIFY_THROWS_EXCEPTION(db::EAbort, e.ListDefinitions());
    QCOMPARE(answers.texts(), QStringList{u"指定されたファイルの形式を認識できません。"_qs});
    QCOMPARE(answers.shown.front().kind, MessageKind::Error);
    // "INDEX" is no type the editor offers: none is selected.
    QFile::remove(fileOf(u"broken"_qs));
    defineRaw(u"index"_qs, R"(<VNDOC VNDOC-VERSION="2"><XLSDEF BODYTOP="1" BODYCOUNT="1" TYPE="INDEX"/></VNDOC>)");
    e.ListDefinitions();
    QCOMPARE(e.cmbDataType->currentIndex(), -1);
    QCOMPARE(e.txtName->text(), u"index"_qs);
}

void TestXLSSetup::tabChangeAsks()
{
    define(u"a"_qs, tableDocument());
    define(u"b"_qs, tableDocument());
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    const QString first = e.tabReport->tabText(0), second = e.tabReport->tabText(1);
    type(e.txtBodyTop, u"7"_qs);
    {
        Answers answers;
        answers.questionButton = IDCANCEL;
        e.tabReport->setCurrentIndex(1);
        QCOMPARE(answers.texts(), QStringList{u"情報が変更されています。保存しますか？"_qs});
        QCOMPARE(e.tabReport->currentIndex(), 0);
        QCOMPARE(e.txtBodyTop->text(), u"7"_qs);
    }
    {
        Answers answers;
        answers.questionButton = IDNO;
        e.tabReport->setCurrentIndex(1);
        QCOMPARE(e.tabReport->currentIndex(), 1);
        QCOMPARE(e.txtName->text(), second);
        QCOMPARE(ReadDefinitionFile(fileOf(first)).BodyTop, 5);
    }
    type(e.txtBodyTop, u"8"_qs);
    {
        Answers answers; // Yes: saved, and back on the first tab
        e.tabReport->setCurrentIndex(0);
        QCOMPARE(ReadDefinitionFile(fileOf(second)).BodyTop, 8);
        QCOMPARE(e.tabReport->currentIndex(), 0);
        QVERIFY(!e.Modified());
    }
    type(e.txtBodyTop, u"9"_qs);
    {
        Answers answers;
        answers.questionButton = IDCANCEL;
        QVERIFY(!e.close());
        answers.questionButton = IDYES;
        QVERIFY(e.close());
        QCOMPARE(e.result(), int(QDialog::Accepted));
    }
    QCOMPARE(ReadDefinitionFile(fileOf(e.tabReport->tabText(0))).BodyTop, 9);
}

void TestXLSSetup::gridActions()
{
    define(u"a"_qs, tableDocument());
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    TvnStringGrid *g = e.grdBodyCol1;
    QAction *add = e.m_gridActions[1][0], *del = e.m_gridActions[1][1], *up = e.m_gridActions[1][2],
            *down = e.m_gridActions[1][3];
    const auto at = [&](int row) {
        g->SetCurrentCell(2, row);
        emit g->SelectCell(2, row);
    };
    at(1);
    QVERIFY(add->isEnabled() && del->isEnabled() && !up->isEnabled() && down->isEnabled());
    at(3);
    QVERIFY(up->isEnabled() && !down->isEnabled());
    at(4); // the entry row
    QVERIFY(!add->isEnabled() && !del->isEnabled() && !up->isEnabled() && !down->isEnabled());
    at(3);
    up->trigger();
    QCOMPARE(g->Row(), 2);
    QCOMPARE(gridRows(g), (QStringList{u"1|1|連番"_qs, u"2|2|コメント"_qs, u"1|2|カラム名"_qs, u"||"_qs}));
    QVERIFY(e.Modified());
    at(1);
    add->trigger();
    QCOMPARE(g->Row(), 1);
    QCOMPARE(gridRows(g).first(), u"||"_qs);
    del->trigger();
    down->trigger();
    QCOMPARE(gridRows(g), (QStringList{u"2|2|コメント"_qs, u"1|1|連番"_qs, u"1|2|カラム名"_qs, u"||"_qs}));
    // Typing into the entry row opens a new one.
    g->SetEditText(2, 4, u"データ型"_qs);
    QCOMPARE(g->RowCount(), 6);
}

void TestXLSSetup::newDefinitionThroughTheMainMenuRebuildsTheReportMenu()
{
    whenModal([](QDialog *d) {
        auto *e = qobject_cast<TfrmXLSSetup *>(d);
        QVERIFY(e);
        QCOMPARE(e->tabReport->count(), 0);
        QCOMPARE(e->windowTitle(), u"レポート定義"_qs);
        chooseType(*e, 2);
        QCOMPARE(e->txtName->text(), u"ビュー定義"_qs);
        type(e->txtBodyTop, u"3"_qs);
        type(e->txtBodyCount, u"20"_qs);
        e->grdHeaderCol->SetEditText(0, 1, u"1"_qs);
        e->grdHeaderCol->SetEditText(1, 1, u"2"_qs);
        e->grdHeaderCol->SetEditText(2, 1, u"ビュー名"_qs);
        e->actOk->trigger();
        QCOMPARE(e->tabReport->count(), 1);
        e->actExit->trigger();
    });
    QAction *setup = main->findChild<QAction *>(u"actToolReportSetup"_qs);
    QVERIFY(setup->isEnabled());
    setup->trigger();
    const TvnDefDocument d = ReadDefinitionFile(fileOf(u"ビュー定義"_qs));
    QCOMPARE(d.Header, (QList<TvnDefItem>{{diViewName, 1, 2}}));
    QCOMPARE(d.BodyCount, 20);
    QStringList entries;
    for (QAction *a : main->mnuReportMenu->actions())
        if (!a->isSeparator() && a != setup)
            entries << a->text();
    QCOMPARE(entries, QStringList{u"ビュー定義"_qs});
}

void TestXLSSetup::screenshot()
{
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the pictures");
    define(u"テーブル定義書"_qs, tableDocument());
    define(u"一覧"_qs, TvnDefDocument{});
    TfrmXLSSetup e(main.get());
    e.ListDefinitions();
    e.tabReport->setCurrentIndex(tabs(e).indexOf(u"テーブル定義書"_qs));
    e.show();
    QTest::qWait(50);
    QVERIFY(e.grab().save(QString::fromLocal8Bit(out) + u"/xlssetup.png"_qs));
}

QTEST_MAIN(TestXLSSetup)
#include "tst_xlssetup.moc"
