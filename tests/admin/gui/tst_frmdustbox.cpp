// The recycle bin window against the simulator: a table with an index, a
// trigger and rows dropped and restored (everything back, read through a
// second session), purge of exactly the selected entries, the bin emptied,
// a plain user's own bin, and no bin before 10g.
#include "adminfixture.h"

#include "admin/fdustbox.h"
#include "controls/vncomctrls.h"

#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmdustboxAlias = "D10204";
const char *const Alias92 = "D9204";

} // namespace

class TestFrmDustBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoreBringsEverythingBack();
    void purgeTakesOnlyTheSelectedEntries();
    void restoreOfTwoVersionsRefreshesAfterTheRefusal();
    void plainUserEmptiesHisOwnBin();
    void noBinBeforeTenG();
    void screenshots();

private:
    TfrmDustBox *open(TfrmObject *w)
    {
        return qobject_cast<TfrmDustBox *>(main->OpenWindow(u"TfrmDustBox"_qs, w));
    }
    // Selects the rows of these original names and types ("NAME/TYPE").
    static void select(TfrmDustBox *b, const QStringList &entries)
    {
        b->lstDustBox->clearSelection();
        for (int i = 0; i < b->lstDustBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = b->lstDustBox->topLevelItem(i);
            if (entries.contains(r->text(0) + u'/' + r->text(4)))
                r->setSelected(true);
        }
    }
    // The primary key and the named index give two indexes; with the trigger and the table that
    // makes four bin entries per call.
    void dropScottTable(const std::string &name)
    {
        Exec(sim, FrmdustboxAlias, "SCOTT", "CREATE TABLE " + name + " (ID NUMBER PRIMARY KEY, V VARCHAR2(10))");
        Exec(sim, FrmdustboxAlias, "SCOTT", "CREATE INDEX " + name + "_V ON " + name + " (V)");
        Exec(sim, FrmdustboxAlias, "SCOTT",
             "CREATE TRIGGER " + name + "_T BEFORE INSERT ON " + name +
                 " FOR EACH ROW BEGIN :NEW.V := UPPER(:NEW.V); END;");
        Exec(sim, FrmdustboxAlias, "SCOTT", "INSERT INTO " + name + " VALUES (1, 'a')");
        Exec(sim, FrmdustboxAlias, "SCOTT", "INSERT INTO " + name + " VALUES (2, 'b')");
        Exec(sim, FrmdustboxAlias, "SCOTT", "DROP TABLE " + name);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *other = nullptr;
};

void TestFrmDustBox::initTestCase()
{
    main = StartAdminTest(sim, FrmdustboxAlias);
    CreateInstance(sim, Alias92, "9.2.0.4");
    CreateSchema(sim, Alias92);
}

void TestFrmDustBox::init()
{
    dba = LogonDba(main.get(), FrmdustboxAlias);
    // A second session used only to read back what the server holds.
    other = LogonDba(main.get(), FrmdustboxAlias);
}

void TestFrmDustBox::cleanup()
{
    // Purged as SYS after every test so each starts with an empty bin.
    Exec(sim, FrmdustboxAlias, "SYS", "PURGE DBA_RECYCLEBIN");
    closeAllWindows(main.get());
}

void TestFrmDustBox::restoreBringsEverythingBack()
{
    dropScottTable("BINNED");
    TfrmDustBox *b = open(dba);
    QVERIFY(b);
    QCOMPARE(b->windowTitle(), u"ごみ箱 - "_qs + dba->ConnectionKey());
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 4); // table, two indexes, trigger
    // With nothing selected there is nothing to restore.
    QVERIFY(!b->actFlashBack->isEnabled());
    select(b, {u"BINNED_V/INDEX"_qs});
    // An index alone cannot be restored but can be purged.
    QVERIFY(!b->actFlashBack->isEnabled());
    QVERIFY(b->actPurge->isEnabled());
    // Table and index selected: only the table is sent, by its bin name.
    select(b, {u"BINNED/TABLE"_qs, u"BINNED_V/INDEX"_qs, u"BINNED_T/TRIGGER"_qs});
    // Column 1 holds the owner.
    QCOMPARE(b->lstDustBox->selectedItems().first()->text(1), u"SCOTT"_qs);
    {
        actiontest::Answers answers;
        b->actFlashBack->trigger();
        QCOMPARE(answers.texts(),
                 (QStringList{u"オブジェクトを復元しますか？"_qs, u"オブジェクトが復元されました。"_qs}));
    }
    // The table's index and trigger left the bin with it, so the list is empty and emptying the
    // bin is no longer offered.
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 0);
    QVERIFY(!b->actAllPurge->isEnabled());
    // The values come back upper-cased, as the trigger made them on insert.
    QCOMPARE(rowsOf(other, u"SELECT ID, V FROM SCOTT.BINNED ORDER BY ID"_qs), (QStringList{u"1|A"_qs, u"2|B"_qs}));
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_INDEXES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'BINNED'"_qs),
             QStringList{u"2"_qs});
    // The trigger came back with it and fires.
    Exec(sim, FrmdustboxAlias, "SCOTT", "INSERT INTO BINNED VALUES (3, 'c')");
    QCOMPARE(rowsOf(other, u"SELECT V FROM SCOTT.BINNED WHERE ID = 3"_qs), QStringList{u"C"_qs});
    // PURGE removes the table without putting it back into the bin.
    Exec(sim, FrmdustboxAlias, "SCOTT", "DROP TABLE BINNED PURGE");
}

void TestFrmDustBox::restoreOfTwoVersionsRefreshesAfterTheRefusal()
{
    // The same name dropped twice leaves two bin entries both named TWICE.
    for (const char *v : {"one", "two"}) {
        Exec(sim, FrmdustboxAlias, "SCOTT", "CREATE TABLE TWICE (V VARCHAR2(10))");
        Exec(sim, FrmdustboxAlias, "SCOTT", std::string("INSERT INTO TWICE VALUES ('") + v + "')");
        Exec(sim, FrmdustboxAlias, "SCOTT", "DROP TABLE TWICE");
    }
    TfrmDustBox *b = open(dba);
    QVERIFY(b);
    select(b, {u"TWICE/TABLE"_qs});
    QCOMPARE(b->lstDustBox->selectedItems().size(), 2);
    {
        actiontest::Answers answers;
        b->actFlashBack->trigger();
        const QStringList told = answers.texts();
        // The second restore is refused with ORA-38312, shown to the user.
        QVERIFY2(told.join(u'\n').contains(u"ORA-38312"_qs), qPrintable(told.join(u'\n')));
    }
    // One came back; the list shows only the one still in the bin.
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM SCOTT.TWICE"_qs), QStringList{u"1"_qs});
    int listed = 0;
    for (int i = 0; i < b->lstDustBox->topLevelItemCount(); ++i)
        listed += b->lstDustBox->topLevelItem(i)->text(0) == u"TWICE"_qs;
    QCOMPARE(listed, 1);
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME = 'TWICE'"_qs),
             QStringList{u"1"_qs});
    Exec(sim, FrmdustboxAlias, "SCOTT", "DROP TABLE TWICE PURGE");
}

void TestFrmDustBox::purgeTakesOnlyTheSelectedEntries()
{
    dropScottTable("PURGE_A");
    dropScottTable("PURGE_B");
    TfrmDustBox *b = open(dba);
    // Two tables of four entries each.
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 8);
    // One table and another table's index; the trigger row is passed over.
    select(b, {u"PURGE_A/TABLE"_qs, u"PURGE_B_V/INDEX"_qs, u"PURGE_B_T/TRIGGER"_qs});
    {
        actiontest::Answers answers;
        b->actPurge->trigger();
        QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    }
    QCOMPARE(rowsOf(other, u"SELECT ORIGINAL_NAME FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME LIKE 'PURGE%' ORDER BY 1"_qs),
             (QStringList{u"PURGE_B"_qs, u"PURGE_B_T"_qs}));
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME LIKE 'PURGE_A%'"_qs),
             QStringList{u"0"_qs});
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME = 'PURGE_B_V'"_qs),
             QStringList{u"0"_qs});
    // 8 − 4 (PURGE_A with its index and trigger) − 1 (PURGE_B_V) = 3 rows left.
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 3);
    // A DBA's list holds SCOTT's entries: emptying the bin takes them too.
    {
        actiontest::Answers answers;
        b->actAllPurge->trigger();
        // The confirmation comes first; with SCOTT's entries included the list ends empty.
        QCOMPARE(answers.texts().value(0), u"ごみ箱にあるオブジェクトをすべて削除します。よろしいですか？"_qs);
    }
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 0);
}

void TestFrmDustBox::plainUserEmptiesHisOwnBin()
{
    dropScottTable("MINE");
    // A plain user's session; its list holds only SCOTT's four entries.
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmdustboxAlias));
    TfrmDustBox *b = open(scott);
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 4);
    for (int i = 0; i < b->lstDustBox->topLevelItemCount(); ++i)
        QCOMPARE(b->lstDustBox->topLevelItem(i)->text(1), u"SCOTT"_qs);
    {
        actiontest::Answers answers;
        b->actAllPurge->trigger();
    }
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 0);
    // Nothing else is in the bin at this point, so emptying SCOTT's bin leaves DBA_RECYCLEBIN
    // empty.
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN"_qs), QStringList{u"0"_qs});
}

void TestFrmDustBox::noBinBeforeTenG()
{
    TfrmObject *old = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(Alias92));
    // Refreshes the actions before the action is looked up.
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actAdminDustBox"_qs);
    QVERIFY(act);
    main->cmbDBName->setCurrentIndex(main->cmbDBName->findText(old->ConnectionKey()));
    main->cmbDBNameChange();
    // With the 9.2 connection current, the bin action is disabled.
    QVERIFY(!act->isEnabled());
    // 9.2 drops for good: nothing to restore.
    Exec(sim, Alias92, "SCOTT", "CREATE TABLE OLDT (A NUMBER)");
    Exec(sim, Alias92, "SCOTT", "DROP TABLE OLDT");
    // The drop on 9.2 leaves no BIN$ object behind.
    QCOMPARE(rowsOf(old, u"SELECT COUNT(*) FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME LIKE 'BIN$%'"_qs),
             QStringList{u"0"_qs});
    main->cmbDBName->setCurrentIndex(main->cmbDBName->findText(dba->ConnectionKey()));
    main->cmbDBNameChange();
    // Switching back to the first connection enables the action again.
    QVERIFY(act->isEnabled());
}

void TestFrmDustBox::screenshots()
{
    // A table with a non-ASCII name, so the listed entries carry it.
    dropScottTable("得意先");
    auto shoot = [&](QWidget *form, const char *file, QSize size) {
        // An embedded window is resized through its parent frame.
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    main->resize(1100, 760);
    shoot(open(dba), "tst_frmdustbox.png", {1050, 300});
}

QTEST_MAIN(TestFrmDustBox)
#include "tst_frmdustbox.moc"
