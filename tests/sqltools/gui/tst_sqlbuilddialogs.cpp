// The SQL builder's two dialogs: the table picker over the simulator's
// dictionary (kinds, owner, search, recycle bin, the chosen texts) and the
// join dialog editing or deleting a join.
#include "sqlfixture.h"

#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"
#include "sqltools/vnsqlbldmodel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace sqltest;

namespace
{

// Collects the item texts in row order, so comparisons also check the list's order; an empty list
// gives an empty QStringList.
QStringList names(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Each slot gets a fresh logon from init(), and cleanup() closes every window, so no dialog or
// connection state carries from one test to the next.
class TestSQLBuildDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void versionTextsAndListQueries();
    void kindsFilterTheListAndOneStaysChosen();
    void searchIsFoundAnywhereWithCase();
    void droppedTablesInTheRecycleBinAreNotOffered();
    void choosingReturnsOwnerAndNameInListOrder();
    void publicSynonymsComeWithPublic();
    void theJoinDialogEditsTheJoin();
    void theJoinDialogDeletesTheJoin();

private:
    std::unique_ptr<TfrmTableList> picker();
    // Replaced by init() before every test; the dialogs below are all opened on this connection.
    TfrmObject *m_scott = nullptr;
};

// Builds every object the picker tests look for: three tables, a view, a synonym, a sequence the
// list must leave out, and a table that is dropped at once so that it only lives on in the recycle
// bin.
void TestSQLBuildDialogs::initTestCase()
{
    sqltest::server().start();
    for (const char *sql :
         {"CREATE TABLE EMP (ID NUMBER)", "CREATE TABLE EMPLOYEES (ID NUMBER)",
          "CREATE TABLE TEMP (ID NUMBER)", "CREATE VIEW V_EMP AS SELECT * FROM EMP",
          "CREATE SYNONYM S_EMP FOR EMP", "CREATE SEQUENCE SEQ_EMP",
          "CREATE TABLE GONE_EMP (ID NUMBER)", "DROP TABLE GONE_EMP"})
        sqltest::server().exec("SCOTT", sql);
    // The quoted name keeps its lower case, which the search test relies on to show that matching
    // is case-sensitive.
    sqltest::server().other->ExecSQL(u"CREATE TABLE \"emp_lower\" (ID NUMBER)"_qs);
    // Created as SYS so the synonym belongs to PUBLIC rather than SCOTT;
    // publicSynonymsComeWithPublic looks for it under that owner.
    sqltest::server().exec("SYS", "CREATE PUBLIC SYNONYM PUB_EMP FOR SCOTT.EMP");
}

void TestSQLBuildDialogs::cleanupTestCase()
{
    sqltest::server().stop();
}

void TestSQLBuildDialogs::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
}

void TestSQLBuildDialogs::cleanup()
{
    sqltest::server().closeAll();
}

// FillList must run before the list is read; the constructor alone leaves lstTable unfilled.
std::unique_ptr<TfrmTableList> TestSQLBuildDialogs::picker()
{
    auto d = std::make_unique<TfrmTableList>(m_scott);
    d->FillList();
    return d;
}

void TestSQLBuildDialogs::versionTextsAndListQueries()
{
    // Worked cases for the version number: "10.2.0.4.0" gives 10*10000 + 2*100 + 0 = 100200. Texts
    // with fewer than four dotted parts, a non-digit part or no text all give 999999.
    const struct {
        const char *text;
        int number;
    } versions[] = {{"10.2.0.4.0", 100200}, {"9.2.0.1.0", 90200}, {"11.1.0.6", 110100}, {"11.1.0", 999999},
                    {"11.1", 999999},       {"x.1.2.", 999999},   {"", 999999}};
    for (const auto &v : versions)
        QCOMPARE(tablelist::ServerVersionNumber(QString::fromLatin1(v.text)), v.number);
    // With version 90200 and the last flag false, the query has no recycle-bin clause; the test
    // compares the full text.
    QCOMPARE(tablelist::TableListSQL(true, false, true, 90200, false),
             u"SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE IN "
             "('TABLE','SYNONYM') AND OWNER = :OWNER"_qs);
    // At version 100000 with the last flag set, the recycle-bin exclusion is appended as the
    // query's final line.
    QVERIFY(tablelist::TableListSQL(true, true, true, 100000, true)
                .endsWith(u"\nAND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN)"_qs));
    // With the first flag false and the second set, only views are asked for.
    QVERIFY(tablelist::TableListSQL(false, true, false, 100000, false)
                .contains(u"IN ('VIEW')"_qs));
}

void TestSQLBuildDialogs::kindsFilterTheListAndOneStaysChosen()
{
    auto d = picker();
    // The title joins the fixed caption, the logged-on user and the connection alias.
    QCOMPARE(d->windowTitle(), u"表の選択 - SCOTT @ "_qs + QLatin1String(sqltest::kAlias));
    QCOMPARE(d->cmbOwner->currentText(), u"SCOTT"_qs);
    // The server must report 10g or later so that the recycle-bin filtering is actually exercised.
    QVERIFY(d->ServerVersion() >= 100000);
    QStringList all = names(d->lstTable);
    for (const char *n : {"EMP", "EMPLOYEES", "TEMP", "V_EMP", "S_EMP", "emp_lower"})
        QVERIFY2(all.contains(QLatin1String(n)), n);
    QVERIFY(!all.contains(u"SEQ_EMP"_qs));
    // Clicking the table and synonym buttons turns those kinds off, which leaves only the view.
    d->btnTable->click();
    d->btnSynonym->click();
    QCOMPARE(names(d->lstTable), QStringList{u"V_EMP"_qs});
    // Unchecking the only chosen kind leaves it chosen.
    d->btnView->click();
    QVERIFY(d->btnView->isChecked());
    QCOMPARE(names(d->lstTable), QStringList{u"V_EMP"_qs});
}

void TestSQLBuildDialogs::searchIsFoundAnywhereWithCase()
{
    auto d = picker();
    d->txtFindTable->setFocus();
    QTest::keyClicks(d->txtFindTable, u"emp"_qs);
    // The find box turns typed text to upper case, so "emp" is searched as "EMP".
    QCOMPARE(d->txtFindTable->text(), u"EMP"_qs);
    QTest::keyClick(d->txtFindTable, Qt::Key_Return);
    // Neither the lower-case name nor a sequence.
    QCOMPARE(names(d->lstTable), QStringList({u"EMP"_qs, u"EMPLOYEES"_qs, u"S_EMP"_qs,
                                              u"TEMP"_qs, u"V_EMP"_qs}));
    // Return only applies the search; the dialog is neither accepted nor closed.
    QCOMPARE(d->result(), 0);
}

void TestSQLBuildDialogs::droppedTablesInTheRecycleBinAreNotOffered()
{
    auto d = picker();
    // Neither the dropped table's old name nor a BIN$ recycle-bin name may be offered.
    for (const QString &n : names(d->lstTable))
        QVERIFY2(!n.startsWith(u"BIN$"_qs) && n != u"GONE_EMP", qPrintable(n));
}

void TestSQLBuildDialogs::choosingReturnsOwnerAndNameInListOrder()
{
    // Prefilled so the test can show that Execute appends to the list it is given instead of
    // replacing it.
    QStringList result{u"kept"_qs};
    // A zero timer fires once Execute's modal loop is running, which is when the dialog becomes
    // the active modal widget.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmTableList *>(QApplication::activeModalWidget());
        QVERIFY(d);
        for (int i = 0; i < d->lstTable->count(); ++i)
            d->lstTable->item(i)->setSelected(d->lstTable->item(i)->text().contains(u"EMP"_qs)
                                              && d->lstTable->item(i)->text().size() <= 5);
        d->btnOk->click();
    });
    QVERIFY(TfrmTableList::Execute(m_scott, result));
    // The chosen names come back owner-qualified and in list order, after the existing entry.
    QCOMPARE(result, QStringList({u"kept"_qs, u"SCOTT.EMP"_qs, u"SCOTT.S_EMP"_qs,
                                  u"SCOTT.TEMP"_qs, u"SCOTT.V_EMP"_qs}));
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmTableList *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->lstTable->item(0)->setSelected(true);
        d->btnExit->click();
    });
    // Exit returns false and adds nothing, even though an item was selected, so the size stays at
    // the earlier 5.
    QVERIFY(!TfrmTableList::Execute(m_scott, result));
    QCOMPARE(result.size(), 5);
}

void TestSQLBuildDialogs::publicSynonymsComeWithPublic()
{
    auto d = picker();
    // Changing the owner refills the list with that owner's objects.
    d->cmbOwner->setCurrentText(u"PUBLIC"_qs);
    QVERIFY(names(d->lstTable).contains(u"PUB_EMP"_qs));
    d->lstTable->findItems(u"PUB_EMP"_qs, Qt::MatchExactly).first()->setSelected(true);
    // Chosen qualifies public synonyms with PUBLIC.
    QCOMPARE(d->Chosen(), QStringList{u"PUBLIC.PUB_EMP"_qs});
}

namespace
{

// A model with EMP and DEPT boxes and one DEPTNO = DEPTNO join. The dialog shows the two final
// AddConnect arguments as operator button 2 with the right side checked.
struct TwoBoxes
{
    TvnSQLBuildModel model;
    TvnSQLBuildBox *emp, *dept;
    TvnSQLBuildConnect *join;
    TwoBoxes()
    {
        emp = model.CreateTableBox(u"EMP"_qs, u"e"_qs);
        dept = model.CreateTableBox(u"DEPT"_qs, u"d"_qs);
        // The "*" entry is in the model but the dialog's column boxes leave it out.
        emp->Columns = {{u"*"_qs}, {u"EMPNO"_qs}, {u"DEPTNO"_qs}};
        dept->Columns = {{u"*"_qs}, {u"DEPTNO"_qs}, {u"LOC"_qs}};
        join = model.AddConnect(emp, u"DEPTNO"_qs, dept, u"DEPTNO"_qs, 2, 2);
    }
};

} // namespace

void TestSQLBuildDialogs::theJoinDialogEditsTheJoin()
{
    TwoBoxes b;
    QVERIFY(b.join);
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmSQLBldConnect *>(QApplication::activeModalWidget());
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), u"結合"_qs);
        QCOMPARE(d->grpTable1->title(), u" EMP の列選択 "_qs);
        // Two entries, because "*" is left out of the choices.
        QCOMPARE(d->cmbColumn1->count(), 2); // no "*"
        QCOMPARE(d->cmbColumn1->currentText(), u"DEPTNO"_qs);
        QCOMPARE(d->connectTypes->checkedId(), 2);
        QVERIFY(d->chkRightFull->isChecked());
        // The two sides exclude each other.
        d->chkLeftFull->click();
        QVERIFY(!d->chkRightFull->isChecked());
        d->cmbColumn1->setCurrentText(u"EMPNO"_qs);
        d->cmbColumn2->setCurrentText(u"LOC"_qs);
        d->connectTypes->button(5)->click();
        d->btnOk->click();
    });
    // OK returns true and writes the dialog's choices back into the join.
    QVERIFY(TfrmSQLBldConnect::Execute(b.model, b.join));
    QCOMPARE(b.join->Column1, u"EMPNO"_qs);
    QCOMPARE(b.join->Column2, u"LOC"_qs);
    QCOMPARE(b.join->Operator, 5);
    // A checked left side is stored as OuterSide 1. The generated condition then puts (+) on the
    // second table's column, and operator 5 is written as !=.
    QCOMPARE(b.join->OuterSide, 1);
    QCOMPARE(b.model.GenerateLines().last(), u"  e.EMPNO != d.LOC(+)"_qs);
    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmSQLBldConnect *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->chkLeftFull->click();
        d->btnCancel->click();
    });
    // Cancel returns false and leaves the join as it was, despite the left-side click.
    QVERIFY(!TfrmSQLBldConnect::Execute(b.model, b.join));
    QCOMPARE(b.join->OuterSide, 1);
}

void TestSQLBuildDialogs::theJoinDialogDeletesTheJoin()
{
    TwoBoxes b;
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmSQLBldConnect *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->btnDelete->click();
    });
    // Delete also returns true; the caller can tell it apart only because the join is now gone
    // from the model.
    QVERIFY(TfrmSQLBldConnect::Execute(b.model, b.join));
    QVERIFY(b.model.Connects().empty());
    // With no join left, no WHERE clause is generated.
    QVERIFY(!b.model.GenerateLines().contains(u"WHERE"_qs));
}

// QTEST_MAIN builds the QApplication that the modal dialogs need.
QTEST_MAIN(TestSQLBuildDialogs)
#include "tst_sqlbuilddialogs.moc"
