// The script output options dialog: the options in and out of its
// controls, the controls that follow the check boxes, the two ways it runs,
// and the script-name table it checks on the server before a run.
#include "../../main/gui/mainfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "options/fscriptoption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

class TestScriptOption : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void optionsRoundTrip();
    void dependentControls();
    void editOptionsAlone();
    void nameTableEntries();
    void runChecksTheNameTable();
    void registeredForTheActions();
    void wholeAtTheDefaultSize();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestScriptOption::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "SO1", "10.2.0.4");
    main = maintest::QuietMain();
}

void TestScriptOption::init()
{
    Settings().ScriptOption = TScriptOption{};
}

void TestScriptOption::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

void TestScriptOption::optionsRoundTrip()
{
    TScriptOption in;
    in.OneScript = false;
    in.SubDir = true;
    in.SameName = false;
    in.Path = u"/tmp/out"_qs;
    in.Schema = 3;
    in.Index = true;
    in.Insert = true;
    in.InsertMode = 2;
    in.Pct = false;
    in.Trn = false;
    in.Tablespace = false;
    in.Storage = false;
    in.CacheLog = false;
    in.ViewCol = false;
    in.ViewForce = true;
    in.Grant = true;
    in.GrantMode = 1;
    in.NullLine = true;
    in.NameTable = {u"OTHER=A.B"_qs};
    TfrmScriptOption dialog(nullptr, nullptr);
    dialog.LoadControls(in);
    TScriptOption out;
    out.NameTable = in.NameTable;
    dialog.StoreControls(out);
    // A folder always ends with a separator.
    QCOMPARE(out.Path, u"/tmp/out/"_qs);
    out.Path = in.Path;
    QCOMPARE(out.SubDir, in.SubDir);
    QCOMPARE(out.SameName, in.SameName);
    QCOMPARE(out.Schema, in.Schema);
    QCOMPARE(out.Index, in.Index);
    QCOMPARE(out.Insert, in.Insert);
    QCOMPARE(out.InsertMode, in.InsertMode);
    QCOMPARE(out.Pct, in.Pct);
    QCOMPARE(out.Trn, in.Trn);
    QCOMPARE(out.Tablespace, in.Tablespace);
    QCOMPARE(out.Storage, in.Storage);
    QCOMPARE(out.CacheLog, in.CacheLog);
    QCOMPARE(out.ViewCol, in.ViewCol);
    QCOMPARE(out.ViewForce, in.ViewForce);
    QCOMPARE(out.Grant, in.Grant);
    QCOMPARE(out.GrantMode, in.GrantMode);
    QCOMPARE(out.NullLine, in.NullLine);
    // Without a connection the name tables are not touched.
    QCOMPARE(out.NameTable, in.NameTable);

    // The single file keeps its name as typed.
    in.OneScript = true;
    in.Path = u"/tmp/all.sql"_qs;
    dialog.LoadControls(in);
    dialog.StoreControls(out);
    QCOMPARE(out.Path, u"/tmp/all.sql"_qs);
    QVERIFY(!out.SubDir);
}

void TestScriptOption::dependentControls()
{
    TfrmScriptOption dialog(nullptr, nullptr);
    dialog.LoadControls(TScriptOption{});
    QVERIFY(!dialog.rdoInsert->isEnabled());
    QVERIFY(!dialog.rdoGrant->isEnabled());
    dialog.chkInsert->setChecked(true);
    QVERIFY(dialog.rdoInsert->isEnabled());
    dialog.chkGrant->setChecked(true);
    QVERIFY(dialog.rdoGrant->isEnabled());
    dialog.chkDir->setChecked(true);
    dialog.chkOneScript->setChecked(true);
    QVERIFY(!dialog.chkDir->isChecked());
    QVERIFY(!dialog.chkDir->isEnabled());
    dialog.chkOneScript->setChecked(false);
    QVERIFY(dialog.chkDir->isEnabled());
}

void TestScriptOption::editOptionsAlone()
{
    Settings().ScriptOption.Index = false;
    whenModal([](QDialog *d) {
        auto *o = static_cast<TfrmScriptOption *>(d);
        QCOMPARE(o->windowTitle(), u"スクリプト出力オプション"_qs);
        QCOMPARE(o->btnOk->text(), u"OK"_qs);
        QVERIFY(!o->cmbNameTable->isEnabled());
        QVERIFY(!o->lblNameTable->isEnabled());
        QVERIFY(!o->btnNameTable->isEnabled());
        o->chkIndex->setChecked(true);
        o->btnOk->click();
    });
    QVERIFY(TfrmScriptOption::EditOptions());
    QVERIFY(Settings().ScriptOption.Index);

    whenModal([](QDialog *d) {
        static_cast<TfrmScriptOption *>(d)->chkIndex->setChecked(false);
        static_cast<TfrmScriptOption *>(d)->btnCancel->click();
    });
    QVERIFY(!TfrmScriptOption::EditOptions());
    QVERIFY(Settings().ScriptOption.Index);
}

void TestScriptOption::nameTableEntries()
{
    const QStringList lines{u"DB1=A.T"_qs, u"db2=B.T"_qs, u"broken"_qs};
    QCOMPARE(SetScriptNameTable(lines, u"DB2"_qs, u" C.N "_qs),
             QStringList({u"DB1=A.T"_qs, u"broken"_qs, u"DB2=C.N"_qs}));
    QCOMPARE(SetScriptNameTable(lines, u"DB1"_qs, QString()), QStringList({u"db2=B.T"_qs, u"broken"_qs}));
    QCOMPARE(SetScriptNameTable({}, u"DB3"_qs, u"X"_qs), QStringList{u"DB3=X"_qs});
}

void TestScriptOption::runChecksTheNameTable()
{
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"SO1"_qs);
    w->ExecSQL(u"CREATE TABLE NAMES (OWNER VARCHAR2(255), OBJECT_NAME VARCHAR2(255), OBJECT_TYPE "
               "VARCHAR2(255), SCRIPT_NAME VARCHAR2(255))"_qs);
    Settings().ScriptOption.NameTable = {u"so1=SCOTT.OLD"_qs};
    Settings().ScriptOption.Path = u"/tmp/scripts/"_qs;
    RecordedMessages messages;
    QStringList shownTables;
    whenModal([&](QDialog *d) {
        auto *o = static_cast<TfrmScriptOption *>(d);
        QCOMPARE(o->windowTitle(), u"スクリプト出力"_qs);
        QCOMPARE(o->btnOk->text(), u"開始"_qs);
        shownTables << o->cmbNameTable->currentText();
        // A table the server does not have, then text that is no table
        // name: both refused, the dialog stays.
        o->cmbNameTable->setEditText(u"SCOTT.MISSING"_qs);
        o->btnOk->click();
        QVERIFY(o->isVisible());
        o->cmbNameTable->setEditText(u"NAMES WHERE 1=0 UNION SELECT"_qs);
        o->btnOk->click();
        QVERIFY(o->isVisible());
        o->cmbNameTable->setEditText(u"SCOTT.NAMES"_qs);
        o->btnOk->click();
    });
    const std::optional<TfrmScriptOption::Target> t = TfrmScriptOption::Execute(w);
    QVERIFY(t);
    QCOMPARE(shownTables, QStringList{u"SCOTT.OLD"_qs});
    QCOMPARE(messages.texts.size(), 2);
    for (const QString &m : messages.texts)
        QVERIFY2(m.startsWith(u"名前TBL名が無効です。\r\n"_qs), qPrintable(m));
    QVERIFY(messages.texts[0].contains(u"ORA-00942"_qs));
    QCOMPARE(t->Path, u"/tmp/scripts/"_qs);
    QCOMPARE(t->NameTable, u"SCOTT.NAMES"_qs);
    QCOMPARE(Settings().ScriptOption.NameTable, QStringList{u"SO1=SCOTT.NAMES"_qs});

    // Cancel stores nothing.
    whenModal([](QDialog *d) {
        auto *o = static_cast<TfrmScriptOption *>(d);
        o->txtDir->setText(u"/elsewhere/"_qs);
        o->btnCancel->click();
    });
    QVERIFY(!TfrmScriptOption::Execute(w));
    QCOMPARE(Settings().ScriptOption.Path, u"/tmp/scripts/"_qs);
}

void TestScriptOption::registeredForTheActions()
{
    TvnWindowFactories::SetScriptOptionDialog({});
    TvnWindowFactories::Unregister(u"TfrmScriptOption"_qs);
    RegisterOptionWindows();
    QVERIFY(TvnWindowFactories::Has(u"TfrmScriptOption"_qs));
    QVERIFY(bool(TvnWindowFactories::ScriptOptions()));
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"SO1"_qs);
    whenModal([](QDialog *d) {
        auto *o = static_cast<TfrmScriptOption *>(d);
        o->txtDir->setText(u"/tmp/x"_qs);
        o->cmbNameTable->setEditText(QString());
        o->btnOk->click();
    });
    const auto target = TvnWindowFactories::ScriptOptions()(w);
    QVERIFY(target);
    QCOMPARE(target->Path, u"/tmp/x/"_qs);
    QVERIFY(target->NameTable.isEmpty());
}

void TestScriptOption::wholeAtTheDefaultSize()
{
    // The output folder as a first start has it: the documents folder.
    Settings().ScriptOption.Path.clear();
    QString shownFolder;
    QStringList faults;
    whenModal([&](QDialog *d) {
        auto *o = static_cast<TfrmScriptOption *>(d);
        QVERIFY(QTest::qWaitForWindowExposed(o));
        shownFolder = o->txtDir->text();
        faults = layoutcheck::LayoutFaults(o);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_scriptoption.png"_qs;
        QVERIFY(o->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
        o->btnCancel->click();
    });
    TfrmScriptOption::EditOptions();
    QCOMPARE(shownFolder, DocumentsDir());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestScriptOption)
#include "tst_scriptoption.moc"
