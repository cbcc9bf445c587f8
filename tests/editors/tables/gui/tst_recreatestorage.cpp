// Existing objects made again by their editors while the DDL shown leaves
// the storage clauses out: an index, a cluster and a materialized view log
// come back in their tablespace with their physical attributes, read back
// through a second session; the source page's text runs as typed.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fcluster.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmviewlog.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const RecreateStorageAlias = "QRSTOR1";

struct RecreateStorageCase
{
    // SCOTT's statements that make the object.
    QStringList fixture;
    int kind;
    QString name;
    // A change the server can only make by a new object.
    std::function<void(TvnObjectEditor *)> change;
    // What the server holds afterwards: the change, then where and how the
    // object lies.
    QStringList state;
    QStringList expected;
};

} // namespace

Q_DECLARE_METATYPE(RecreateStorageCase)

class TestRecreateStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recreatedWhereAndAsItLay_data();
    void recreatedWhereAndAsItLay();
    void sourcePageTextRunsAsTyped();

private:
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(RecreateStorageAlias));
    }
    void sql(const QString &text) { Exec(sim, RecreateStorageAlias, "SCOTT", text.toStdString()); }
    QStringList read(const QStringList &queries)
    {
        QStringList out;
        for (const QString &q : queries)
            out << rowsOf(dba, q).join(u"; "_qs);
        return out;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestRecreateStorage::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, RecreateStorageAlias, "10.2.0.4");
    CreateSchema(sim, RecreateStorageAlias);
    Exec(sim, RecreateStorageAlias, "SYS", "CREATE TABLESPACE RS_TS DATAFILE 'rs_ts01.dbf' SIZE 10M");
    Exec(sim, RecreateStorageAlias, "SYS", "ALTER USER scott QUOTA UNLIMITED ON RS_TS");
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestRecreateStorage::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    Settings().Option.ShowStorageSource = false;
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(RecreateStorageAlias));
}

void TestRecreateStorage::cleanup()
{
    closeAllWindows(main.get());
    for (const char *c : {"DROP CLUSTER RS_CL INCLUDING TABLES", "DROP TABLE RS_T", "DROP TABLE RS_M"})
        ExecQuietly(sim, RecreateStorageAlias, "SCOTT", c);
    Settings().Option = TvnOption{};
}

void TestRecreateStorage::recreatedWhereAndAsItLay_data()
{
    QTest::addColumn<RecreateStorageCase>("c");
    QTest::newRow("index with a column added")
        << RecreateStorageCase{
               {u"CREATE TABLE RS_T (A NUMBER, B VARCHAR2(10))"_qs,
                u"CREATE INDEX RS_IX ON RS_T (A) TABLESPACE RS_TS PCTFREE 20 INITRANS 4"_qs},
               46,
               u"RS_IX"_qs,
               [](TvnObjectEditor *e) {
                   auto *i = qobject_cast<TfrmIndex *>(e);
                   SelectItems(i->lstTabCol, {u"B"_qs});
                   i->btnIns->click();
               },
               {u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'SCOTT' AND INDEX_NAME = 'RS_IX' "
                "ORDER BY COLUMN_POSITION"_qs,
                u"SELECT TABLESPACE_NAME || ' ' || TO_CHAR(PCT_FREE) || ' ' || TO_CHAR(INI_TRANS) FROM DBA_INDEXES "
                "WHERE OWNER = 'SCOTT' AND INDEX_NAME = 'RS_IX'"_qs},
               {u"A; B"_qs, u"RS_TS 20 4"_qs}};
    QTest::newRow("cluster with a longer key")
        << RecreateStorageCase{
               {u"CREATE CLUSTER RS_CL (ID NUMBER(6)) SIZE 1024 TABLESPACE RS_TS INITRANS 3"_qs},
               59,
               u"RS_CL"_qs,
               [](TvnObjectEditor *e) { qobject_cast<TfrmCluster *>(e)->grdColumn->SetEditText(2, 1, u"8"_qs); },
               {u"SELECT TO_CHAR(DATA_PRECISION) FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                "'RS_CL'"_qs,
                u"SELECT TABLESPACE_NAME || ' ' || TO_CHAR(KEY_SIZE) || ' ' || TO_CHAR(INI_TRANS) FROM DBA_CLUSTERS "
                "WHERE OWNER = 'SCOTT' AND CLUSTER_NAME = 'RS_CL'"_qs},
               {u"8"_qs, u"RS_TS 1024 3"_qs}};
    QTest::newRow("materialized view log no longer recording ROWID")
        << RecreateStorageCase{
               {u"CREATE TABLE RS_M (ID NUMBER CONSTRAINT RS_M_PK PRIMARY KEY, V NUMBER)"_qs,
                u"CREATE MATERIALIZED VIEW LOG ON RS_M TABLESPACE RS_TS WITH PRIMARY KEY, ROWID"_qs},
               62,
               u"RS_M"_qs,
               [](TvnObjectEditor *e) { qobject_cast<TfrmMViewlog *>(e)->cmbKey->setCurrentIndex(0); },
               {u"SELECT ROWIDS || ' ' || PRIMARY_KEY FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = "
                "'RS_M'"_qs,
                u"SELECT T.TABLESPACE_NAME FROM DBA_MVIEW_LOGS L, DBA_TABLES T WHERE L.LOG_OWNER = 'SCOTT' AND "
                "L.MASTER = 'RS_M' AND T.OWNER = L.LOG_OWNER AND T.TABLE_NAME = L.LOG_TABLE"_qs},
               {u"NO YES"_qs, u"RS_TS"_qs}};
}

void TestRecreateStorage::recreatedWhereAndAsItLay()
{
    QFETCH(RecreateStorageCase, c);
    for (const QString &s : c.fixture)
        sql(s);
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TvnObjectEditor>(w, c.kind, u"SCOTT"_qs, c.name);
    QVERIFY(e);
    c.change(e);
    e->OnChange();
    const QStringList failed = CompileEditor(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QCOMPARE(read(c.state), c.expected);
    // The setting itself is left as the user chose it.
    QVERIFY(!Settings().Option.ShowStorageSource);
    // The screen's DDL still leaves the storage out.
    e->pagObject->setCurrentWidget(e->tabSource);
    QVERIFY2(!e->txtSource->text().contains(u"RS_TS"_qs), qPrintable(e->txtSource->text()));
}

// Text typed on the source page is the user's: what it leaves out stays
// out.
void TestRecreateStorage::sourcePageTextRunsAsTyped()
{
    sql(u"CREATE TABLE RS_T (A NUMBER, B VARCHAR2(10))"_qs);
    sql(u"CREATE INDEX RS_IX ON RS_T (A) TABLESPACE RS_TS INITRANS 4"_qs);
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmIndex>(w, 46, u"SCOTT"_qs, u"RS_IX"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabSource));
    e->txtSource->setText(u"CREATE INDEX SCOTT.RS_IX ON SCOTT.RS_T (A, B) TABLESPACE USERS\n/"_qs);
    const QStringList failed = CompileEditor(e);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QCOMPARE(read({u"SELECT TABLESPACE_NAME || ' ' || TO_CHAR(INI_TRANS) FROM DBA_INDEXES WHERE OWNER = 'SCOTT' AND "
                   "INDEX_NAME = 'RS_IX'"_qs}),
             QStringList{u"USERS 2"_qs});
}

QTEST_MAIN(TestRecreateStorage)
#include "tst_recreatestorage.moc"
