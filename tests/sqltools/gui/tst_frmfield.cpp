// The table and column viewer over the simulator: the tables of an owner,
// a table given on opening chosen with its columns, key and types, synonyms
// followed to their table, the skeletons on the clipboard, and one viewer per
// connection that closing only hides.
#include "sqlfixture.h"

#include "common/vnreg.h"
#include "sqltools/ffield.h"

#include <QClipboard>
#include <QSplitter>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace sqltest;

namespace
{

class TestFrmField : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void listsTheGivenTablesColumns();
    void followsSynonymsAndFiltersKinds();
    void copiesSkeletons();
    void oneViewerPerConnection();
    void theNextViewerTakesTheLastOnesLayout();
    void picture();

private:
    // Builds one string per column row as name, then type, joined by '|', with "|key" appended
    // when the row's UserRole data is true; for example, a key ID of NUMBER(6,0) gives
    // "ID|NUMBER(6,0)|key".
    QStringList columns(TfrmField *w) const
    {
        QStringList out;
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstColumn->topLevelItem(i);
            out << it->text(0) + u'|' + it->text(1) + (it->data(0, Qt::UserRole).toBool() ? u"|key"_qs : u""_qs);
        }
        return out;
    }
    // Focuses the column list before selecting, because the copy commands act on the focused list;
    // copiesSkeletons later refocuses the table list to copy table names instead.
    void selectColumns(TfrmField *w, const QStringList &names)
    {
        w->lstColumn->setFocus();
        w->lstColumn->clearSelection();
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
            w->lstColumn->topLevelItem(i)->setSelected(names.contains(w->lstColumn->topLevelItem(i)->text(0)));
    }
    // Connection window from logon(), replaced in each init() and closed by cleanup(), so every
    // test starts with a fresh connection.
    TfrmObject *m_scott = nullptr;
};

// Adds a synonym and a view beside SW_ITEMS, and a second user whose table is granted to SCOTT so
// another owner can be browsed; the viewer is registered before any test opens it.
void TestFrmField::initTestCase()
{
    sqltest::server().start();
    sqltest::server().exec("SCOTT", "CREATE SYNONYM SW_ITEMS_SYN FOR SW_ITEMS");
    sqltest::server().exec("SCOTT", "CREATE VIEW SW_ITEMS_V AS SELECT NAME FROM SW_ITEMS");
    sqltest::server().exec("SYS", "CREATE USER FLD_HR IDENTIFIED BY p");
    sqltest::server().exec("SYS", "GRANT CONNECT, RESOURCE TO FLD_HR");
    sqltest::server().exec("FLD_HR", "CREATE TABLE REGIONS (REGION_ID NUMBER(4) PRIMARY KEY, REGION_NAME VARCHAR2(25))");
    sqltest::server().exec("FLD_HR", "GRANT SELECT ON REGIONS TO SCOTT");
    RegisterFieldWindow();
    sqltest::server().main->show();
}

void TestFrmField::cleanupTestCase()
{
    sqltest::server().stop();
}

// A QVERIFY failure here returns early, so the test body never runs without a connection.
void TestFrmField::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
}

void TestFrmField::cleanup()
{
    sqltest::server().closeAll();
}

void TestFrmField::listsTheGivenTablesColumns()
{
    // An empty owner falls back to the connection's own user, which the next line expects to be
    // SCOTT.
    TfrmField *w = TfrmField::Open(m_scott, QString(), u"SW_ITEMS"_qs);
    QCOMPARE(w->cmbOwner->currentText(), u"SCOTT"_qs);
    QVERIFY(!w->lstTable->findItems(u"SW_ITEMS_V"_qs, Qt::MatchExactly).isEmpty());
    QCOMPARE(w->lstTable->selectedItems().size(), 1);
    // Columns come in table order, with only the primary key flagged.
    QCOMPARE(columns(w), QStringList({u"ID|NUMBER(6,0)|key"_qs, u"NAME|VARCHAR2(40)"_qs}));
    // Another owner's table given by name.
    w = TfrmField::Open(m_scott, u"FLD_HR"_qs, u"REGIONS"_qs);
    QCOMPARE(w->cmbOwner->currentText(), u"FLD_HR"_qs);
    QCOMPARE(columns(w), QStringList({u"REGION_ID|NUMBER(4,0)|key"_qs, u"REGION_NAME|VARCHAR2(25)"_qs}));
}

void TestFrmField::followsSynonymsAndFiltersKinds()
{
    // Opening the synonym lists the columns of the table it points to.
    TfrmField *w = TfrmField::Open(m_scott, QString(), u"SW_ITEMS_SYN"_qs);
    QCOMPARE(columns(w), QStringList({u"ID|NUMBER(6,0)|key"_qs, u"NAME|VARCHAR2(40)"_qs}));
    // With tables and synonyms switched off, only the view remains in the list.
    w->btnTable->click();
    w->btnSynonym->click();
    QStringList names;
    for (int i = 0; i < w->lstTable->count(); ++i)
        names << w->lstTable->item(i)->text();
    QCOMPARE(names, QStringList{u"SW_ITEMS_V"_qs});
    // The last kind shown cannot be switched off.
    w->btnView->click();
    QVERIFY(w->btnView->isChecked());
}

void TestFrmField::copiesSkeletons()
{
    TfrmField *w = TfrmField::Open(m_scott, u"FLD_HR"_qs, u"REGIONS"_qs);
    selectColumns(w, {u"REGION_NAME"_qs});
    // With one column selected, the plain copy gives just its name, and the skeletons qualify the
    // table with its owner.
    w->mnuCopyClick();
    QCOMPARE(QApplication::clipboard()->text(), u"REGION_NAME"_qs);
    w->mnuCopySelectClick();
    QString text = QApplication::clipboard()->text().simplified();
    QCOMPARE(text, u"SELECT REGION_NAME FROM FLD_HR.REGIONS"_qs);
    w->mnuCopyInsertClick();
    QCOMPARE(QApplication::clipboard()->text().simplified(), u"INSERT INTO FLD_HR.REGIONS (REGION_NAME) VALUES ()"_qs);
    selectColumns(w, {u"REGION_ID"_qs, u"REGION_NAME"_qs});
    // Each selected column gets "name =" with an empty value, and the entries are separated by
    // commas.
    w->mnuCopyUpdateClick();
    text = QApplication::clipboard()->text();
    QCOMPARE(text.simplified(), u"UPDATE FLD_HR.REGIONS SET REGION_ID = ,REGION_NAME ="_qs);
    // Several tables: columns carry the table's name; the list copy quotes names.
    TfrmField *s = TfrmField::Open(m_scott, QString(), QString());
    s->lstTable->setFocus();
    for (const QString &n : {u"SW_ITEMS"_qs, u"SW_ITEMS_V"_qs})
        s->lstTable->findItems(n, Qt::MatchExactly).first()->setSelected(true);
    // Insert is disabled when more than one table is selected.
    QVERIFY(!s->mnuCopyInsert->isEnabled());
    QVERIFY(columns(s).contains(u"SW_ITEMS_V.NAME|VARCHAR2(40)"_qs));
    // Focus goes back to the table list so that the copy gives the selected table names, joined by
    // commas.
    s->lstTable->setFocus();
    s->mnuCopyClick();
    QCOMPARE(QApplication::clipboard()->text(), u"SW_ITEMS,SW_ITEMS_V"_qs);
}

void TestFrmField::oneViewerPerConnection()
{
    TfrmField *w = TfrmField::Open(m_scott, QString(), QString());
    // Exit only hides the viewer, so the next Open on the same connection returns this same object
    // and shows it again.
    w->btnExit->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(TfrmField::Open(m_scott, QString(), QString()), w);
    QVERIFY(w->isVisible());
    // OpenWindow yields no new window while this connection already owns a viewer.
    QCOMPARE(sqltest::server().main->OpenWindow(u"TfrmField"_qs, m_scott), nullptr);
    QCOMPARE(m_scott->findChildren<TfrmField *>().size(), 1);
}

void TestFrmField::theNextViewerTakesTheLastOnesLayout()
{
    // The saved layout is cleared so that the values read back can only come from this test.
    SettingsRegistry().deleteKey(SettingsKey(u"GUI\\FIELD"_qs));
    TfrmField *w = TfrmField::Open(m_scott, QString(), u"SW_ITEMS"_qs);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->resize(610, 380);
    w->spl1->setSizes({140, 400});
    QApplication::processEvents();
    // The split is read back after events are processed, since the splitter may not keep exactly
    // 140.
    const int table = w->spl1->sizes().value(0);
    // Freed with its connection window, the viewer leaves its layout.
    sqltest::server().closeAll();
    // Runs pending deleteLater calls so the viewer is destroyed, and its layout written, before
    // the settings are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString key = SettingsKey(u"GUI\\FIELD"_qs);
    QVERIFY(SettingsRegistry().keyExists(key));
    QCOMPARE(SettingsRegistry().readInteger(key, u"Width"_qs).value_or(0), qint64(610));
    QCOMPARE(SettingsRegistry().readInteger(key, u"Height"_qs).value_or(0), qint64(380));
    QCOMPARE(SettingsRegistry().readInteger(key, u"TableWidth"_qs).value_or(0), qint64(table));
    QCOMPARE(SettingsRegistry().readInteger(key, u"WindowState"_qs).value_or(-1), qint64(0));
    // The next connection's viewer opens at that size with that list width.
    m_scott = sqltest::server().logon();
    TfrmField *again = TfrmField::Open(m_scott, QString(), u"SW_ITEMS"_qs);
    QCOMPARE(again->size(), QSize(610, 380));
    // Events are processed first so the stored splitter width is applied before it is compared.
    QApplication::processEvents();
    QCOMPARE(again->spl1->sizes().value(0), table);
}

void TestFrmField::picture()
{
    // A column comment is added before the window is rendered to the picture.
    sqltest::server().exec("SCOTT", "COMMENT ON COLUMN SW_ITEMS.NAME IS '品名'");
    TfrmField *w = TfrmField::Open(m_scott, QString(), u"SW_ITEMS"_qs);
    w->resize(560, 360);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    const QString picture = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmfield.png"_qs;
    QVERIFY(w->grab().save(picture));
    qInfo("picture written to %s", qPrintable(picture));
}

} // namespace

QTEST_MAIN(TestFrmField)
#include "tst_frmfield.moc"
