// The table editor on a table with a virtual column, against the simulator:
// created through the editor's grid, altered by ALTER (a stored column
// added) and by re-creation (a column moved) with its rows, the virtual
// column coming back with its expression, its index and its check; and its
// script run into another schema gives the same catalogue rows. What the
// server holds is read through a second session.
#include "../../../controls/gui/modalscript.h"
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "main/fmain.h"

#include <QBuffer>
#include <QtTest>

using namespace vn;
using namespace maintest;
using tabletest::typeCell;

namespace
{

const char *const FrmtableVirtualAlias = "TB11108";

// The catalogue of a table as a list of facts, owner left out.
const QStringList &catalogueQueriesFrmtableVirtual()
{
    static const QStringList q = {
        u"SELECT COLUMN_ID, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NULLABLE, VIRTUAL_COLUMN, "
        u"DATA_DEFAULT FROM "
        "DBA_TAB_COLS WHERE OWNER = :O AND TABLE_NAME = :T AND HIDDEN_COLUMN = 'NO' ORDER BY COLUMN_ID"_qs,
        u"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, STATUS FROM DBA_CONSTRAINTS "
        u"WHERE OWNER = :O "
        "AND TABLE_NAME = :T AND CONSTRAINT_NAME NOT LIKE 'SYS%' ORDER BY 1"_qs,
        u"SELECT I.INDEX_NAME, I.UNIQUENESS, C.COLUMN_NAME FROM DBA_INDEXES I, DBA_IND_COLUMNS C "
        u"WHERE "
        "I.TABLE_OWNER = :O AND I.TABLE_NAME = :T AND C.INDEX_OWNER = I.OWNER AND C.INDEX_NAME = "
        "I.INDEX_NAME "
        "ORDER BY 1, C.COLUMN_POSITION"_qs,
        u"SELECT TRIGGER_NAME, STATUS FROM DBA_TRIGGERS WHERE TABLE_OWNER = :O AND TABLE_NAME = :T"_qs,
    };
    return q;
}

} // namespace

class TestFrmTableVirtual : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createdThroughTheGrid();
    void alteredThenRecreatedWithItsRows();
    void scriptGivesTheSameCatalogueInAnotherSchema();
    void notNullOnTheIndexedColumnByAlter();
    void madeStoredKeepsTheComputedValues();

private:
    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableVirtualAlias));
    }
    TfrmTable *open(TfrmObject *w, const QString &name)
    {
        return qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, name, 0, false, 0));
    }
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableVirtualAlias, user, text); }
    QStringList catalogue(const QString &owner, const QString &table)
    {
        QStringList out;
        for (const QString &q : catalogueQueriesFrmtableVirtual())
            out << rowsOf(dba, q, {owner, table}).join(u"; "_qs);
        return out;
    }
    QStringList rows(const QString &table = u"SCOTT.VT"_qs)
    {
        return rowsOf(dba, u"SELECT ID, SAL, ANNUAL, NOTE FROM "_qs + table + u" ORDER BY ID"_qs);
    }
    QStringList compile(TfrmTable *e) { return tabletest::compileAndClose(e); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmTableVirtual::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableVirtualAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableVirtualAlias);
    sql("SYS", "CREATE USER VCOPY IDENTIFIED BY p");
    sql("SYS", "GRANT CONNECT, RESOURCE TO VCOPY");
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableVirtual::init()
{
    tabletest::quietDdlOptions();
    dba = logon(u"systemx"_qs, u"manager"_qs);
    for (const char *s :
         {"CREATE TABLE VT (ID NUMBER(6) CONSTRAINT VT_PK PRIMARY KEY, SAL NUMBER(7,2), ANNUAL "
          "NUMBER GENERATED ALWAYS AS (SAL * 12) VIRTUAL, NOTE VARCHAR2(10))",
          "ALTER TABLE VT ADD CONSTRAINT VT_ANNUAL_CK CHECK (ANNUAL < 100000)",
          "CREATE INDEX VT_ANNUAL_IX ON VT (ANNUAL)",
          // A row trigger reads the computed value when the rows come back.
          "CREATE TRIGGER VT_BI BEFORE INSERT ON VT FOR EACH ROW BEGIN IF :NEW.ANNUAL > 50000 THEN "
          ":NEW.NOTE := 'big'; END IF; END;"})
        sql("SCOTT", s);
    for (int i = 1; i <= 5; ++i)
        sql("SCOTT", "INSERT INTO VT (ID, SAL, NOTE) VALUES (" + std::to_string(i) + ", " +
                         std::to_string(i * 100) + ".5, 'n" + std::to_string(i) + "')");
    sql("SCOTT", "COMMIT");
}

void TestFrmTableVirtual::cleanup()
{
    dba->ExecSQL(u"ROLLBACK"_qs);
    for (const QString &t :
         rowsOf(dba, u"SELECT OWNER || '.' || TABLE_NAME FROM DBA_TABLES WHERE OWNER IN "
                     "('SCOTT', 'VCOPY') AND TABLE_NAME LIKE 'V%'"_qs))
        sql("SYS", ("DROP TABLE " + t + " CASCADE CONSTRAINTS PURGE").toStdString());
    closeAllWindows(main.get());
}

void TestFrmTableVirtual::createdThroughTheGrid()
{
    TfrmObject *w = logon();
    TfrmTable *e = open(w, QString());
    QVERIFY(e);
    QVERIFY(e->IsNew());
    e->txtName->setText(u"VNEW"_qs);
    typeCell(e, 0, 1, u"PRICE"_qs);
    typeCell(e, 1, 1, u"NUMBER"_qs);
    typeCell(e, 2, 1, u"8,2"_qs);
    typeCell(e, 0, 2, u"TAXED"_qs);
    typeCell(e, 1, 2, u"VIRTUAL"_qs);
    typeCell(e, 4, 2, u"ROUND(PRICE * 1.1)"_qs);
    RecordedMessages messages;
    QVERIFY2(compile(e).isEmpty(), "the CREATE failed");
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(catalogue(u"SCOTT"_qs, u"VNEW"_qs)[0],
             u"1|PRICE|NUMBER|22|Y|NO|; 2|TAXED|NUMBER|22|Y|YES|ROUND(\"PRICE\"*1.1)"_qs);
    sql("SCOTT", "INSERT INTO VNEW (PRICE) VALUES (100)");
    QCOMPARE(rowsOf(dba, u"SELECT PRICE, TAXED FROM SCOTT.VNEW"_qs), QStringList{u"100|110"_qs});
    // The grid shows it back as the catalogue holds it.
    QVERIFY(!e->IsNew());
    QCOMPARE(e->grdColumn->Cells(1, 2), u"VIRTUAL"_qs);
    QCOMPARE(e->grdColumn->Cells(4, 2), u"ROUND(\"PRICE\"*1.1)"_qs);
    QVERIFY(!e->Changed());
}

void TestFrmTableVirtual::alteredThenRecreatedWithItsRows()
{
    const QStringList before = catalogue(u"SCOTT"_qs, u"VT"_qs);
    const QStringList data = rows();
    QCOMPARE(data.size(), 5);
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"VT"_qs);
    QVERIFY(e);
    QCOMPARE(e->grdColumn->Cells(1, 3), u"VIRTUAL"_qs);
    QCOMPARE(e->grdColumn->Cells(4, 3), u"\"SAL\"*12"_qs);

    // A stored column after the last: ALTER, the rows and the rest untouched.
    typeCell(e, 0, 5, u"BONUS"_qs);
    typeCell(e, 1, 5, u"NUMBER"_qs);
    RecordedMessages messages;
    QStringList failed = compile(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QStringList after = catalogue(u"SCOTT"_qs, u"VT"_qs);
    QCOMPARE(after[0], before[0] + u"; 5|BONUS|NUMBER|22|Y|NO|"_qs);
    QCOMPARE(after.mid(1), before.mid(1));
    QCOMPARE(rows(), data);

    // NOTE moved above SAL: only re-creation does that.
    e->grdColumn->SetCurrentCell(0, 4);
    QVERIFY(e->actColUp->isEnabled());
    e->actColUp->trigger();
    e->actColUp->trigger();
    QCOMPARE(e->grdColumn->Cells(0, 2), u"NOTE"_qs);
    failed = compile(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    after = catalogue(u"SCOTT"_qs, u"VT"_qs);
    QCOMPARE(after[0], u"1|ID|NUMBER|22|N|NO|; 2|NOTE|VARCHAR2|10|Y|NO|; 3|SAL|NUMBER|22|Y|NO|; "
                       "4|ANNUAL|NUMBER|22|Y|YES|\"SAL\"*12; 5|BONUS|NUMBER|22|Y|NO|"_qs);
    QCOMPARE(after.mid(1), before.mid(1));
    QCOMPARE(rows(), data);
    QVERIFY(!e->Changed());
    // The check holds on the computed value again.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             dba->ExecSQL(u"UPDATE SCOTT.VT SET SAL = 9000 WHERE ID = 1"_qs));
    QCOMPARE(
        rowsOf(
            dba,
            u"SELECT COUNT(*) FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME LIKE 'VT\\_%' "
            "ESCAPE '\\'"_qs),
        QStringList{u"0"_qs});
}

void TestFrmTableVirtual::scriptGivesTheSameCatalogueInAnotherSchema()
{
    Settings().ScriptOption.Insert = true;
    Settings().ScriptOption.Index = true;
    TfrmObject *w = logon();
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    w->WriteObjectScript(45, u"SCOTT"_qs, u"VT"_qs, b, QString(), QString());
    const QString text = QString::fromUtf8(b.data());
    QVERIFY2(text.contains(u"AS (\"SAL\"*12) VIRTUAL"_qs), qPrintable(text));
    TfrmObject *copy = logon(u"vcopy"_qs, u"p"_qs);
    const QStringList failed = tabletest::runScript(copy, text);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"\n\n"_qs)));
    // The script holds the table, its indexes and rows; triggers are not its part.
    QCOMPARE(catalogue(u"VCOPY"_qs, u"VT"_qs).first(3), catalogue(u"SCOTT"_qs, u"VT"_qs).first(3));
    QCOMPARE(rows(u"VCOPY.VT"_qs), rows());
}

void TestFrmTableVirtual::notNullOnTheIndexedColumnByAlter()
{
    const QStringList before = catalogue(u"SCOTT"_qs, u"VT"_qs);
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"VT"_qs);
    QVERIFY(e);
    e->grdColumn->SetChecked(3, 3, true);
    RecordedMessages messages;
    const QStringList failed = compile(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT NULLABLE, DATA_DEFAULT FROM DBA_TAB_COLS WHERE OWNER = 'SCOTT' "
                         u"AND TABLE_NAME = "
                         "'VT' AND COLUMN_NAME = 'ANNUAL'"_qs),
             QStringList{u"N|\"SAL\"*12"_qs});
    QCOMPARE(catalogue(u"SCOTT"_qs, u"VT"_qs).mid(1), before.mid(1));
}

void TestFrmTableVirtual::madeStoredKeepsTheComputedValues()
{
    const QStringList data = rows();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"VT"_qs);
    QVERIFY(e);
    typeCell(e, 1, 3, u"NUMBER"_qs);
    typeCell(e, 4, 3, QString());
    RecordedMessages messages;
    const QStringList failed = compile(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(
        catalogue(u"SCOTT"_qs, u"VT"_qs)[0],
        u"1|ID|NUMBER|22|N|NO|; 2|SAL|NUMBER|22|Y|NO|; 3|ANNUAL|NUMBER|22|Y|NO|; 4|NOTE|VARCHAR2|10|Y|NO|"_qs);
    QCOMPARE(rows(), data);
    // A stored value no longer follows SAL.
    dba->ExecSQL(u"UPDATE SCOTT.VT SET SAL = 1 WHERE ID = 1"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT ANNUAL FROM SCOTT.VT WHERE ID = 1"_qs), QStringList{u"1206"_qs});
}

QTEST_MAIN(TestFrmTableVirtual)
#include "tst_frmtable_virtual.moc"
