// The cluster editor against the simulator, opened as the object list
// opens it: index and hash clusters made from the key grid, their tables
// listed, changes made in place or by re-creation as the server allows,
// the grid's checks, the delete with its options, the script, pictures.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fcluster.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const FrmclusterAlias = "QCLU1";


// Types key rows into the grid as a user does, one cell after the other.
void typeKeys(TfrmCluster *e, const QList<QStringList> &rows)
{
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isNull())
                e->grdColumn->SetEditText(c, r + 1, rows[r][c]);
}

} // namespace

class TestFrmCluster : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void indexClusterWithItsTables();
    void hashClusterRecreatedForNewKeys();
    void keyChecks_data();
    void keyChecks();
    void deleteWithItsTables();
    void script();
    void keyGridCaptionWholeAtTheOpeningSize();
    void screenshots();

private:
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmclusterAlias)); }
    TfrmCluster *open(TfrmObject *w, const QString &name, int page = 0)
    {
        return qobject_cast<TfrmCluster *>(w->OpenEditor(59, u"SCOTT"_qs, name, page, false, 0));
    }
    TfrmCluster *openNew(TfrmObject *w)
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        return qobject_cast<TfrmCluster *>(TvnWindowFactories::Find(u"TfrmCluster"_qs)->Create(w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmclusterAlias, "SCOTT", text); }
    QStringList cluster(const QString &name)
    {
        return rowsOf(dba, u"SELECT CLUSTER_TYPE, HASHKEYS, TRIM(CACHE) FROM DBA_CLUSTERS WHERE "
                           "OWNER = 'SCOTT' AND CLUSTER_NAME = :N"_qs,
                      {name});
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmCluster::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmclusterAlias, "10.2.0.4");
    CreateSchema(sim, FrmclusterAlias);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmCluster::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmclusterAlias));
}

void TestFrmCluster::cleanup()
{
    closeAllWindows(main.get());
    for (const char *c : {"DROP CLUSTER cl_dept INCLUDING TABLES CASCADE CONSTRAINTS",
                          "DROP CLUSTER cl_hash INCLUDING TABLES CASCADE CONSTRAINTS",
                          "DROP CLUSTER cl_copy INCLUDING TABLES",
                          "DROP CLUSTER 受注クラスタ INCLUDING TABLES"})
        ExecQuietly(sim, FrmclusterAlias, "SCOTT", c);
}

void TestFrmCluster::indexClusterWithItsTables()
{
    TfrmObject *w = logon();
    TfrmCluster *e = openNew(w);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"CLUSTER - 新規"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabTable)));
    QVERIFY(!e->txtHashKey->isEnabled());
    e->txtName->setText(u"CL_DEPT"_qs);
    typeKeys(e, {{u"DEPTNO"_qs, u"NUMBER"_qs, u"2"_qs}});
    // Typing into the trailing row opened a new one.
    QCOMPARE(e->grdColumn->RowCount(), 3);
    e->txtSize->setText(u"1"_qs);
    e->cmbSize->setCurrentIndex(1);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(cluster(u"CL_DEPT"_qs), QStringList{u"INDEX|0|N"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT KEY_SIZE FROM DBA_CLUSTERS WHERE CLUSTER_NAME = 'CL_DEPT'"_qs),
             QStringList{u"1024"_qs});
    QVERIFY(!e->IsNew());
    QCOMPARE(e->grdColumn->Cells(0, 1), u"DEPTNO"_qs);
    QCOMPARE(e->grdColumn->Cells(2, 1), u"2,0"_qs);

    sql("CREATE INDEX cl_dept_ix ON CLUSTER cl_dept");
    sql("CREATE TABLE cl_d (deptno NUMBER(2), dname VARCHAR2(14)) CLUSTER cl_dept (deptno)");
    sql("CREATE TABLE cl_e (empno NUMBER, dept NUMBER(2)) CLUSTER cl_dept (dept)");
    sql("INSERT INTO cl_d VALUES (10, 'ACCOUNTING')");
    sql("COMMIT");
    e->pagObject->setCurrentWidget(e->tabTable);
    QStringList listed;
    for (int i = 0; i < e->lstTable->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = e->lstTable->topLevelItem(i);
        listed << it->text(0) + u'|' + it->text(1) + u'|' + it->text(2);
    }
    QCOMPARE(listed, (QStringList{u"CL_D|DEPTNO|DEPTNO"_qs, u"CL_E|DEPT|DEPTNO"_qs}));

    // The cache goes in place: the tables and their rows stay.
    e->pagObject->setCurrentWidget(e->tabDefine);
    e->chkCache->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(cluster(u"CL_DEPT"_qs), QStringList{u"INDEX|0|Y"_qs});
    QCOMPARE(rowsOf(w, u"SELECT DNAME FROM CL_D"_qs), QStringList{u"ACCOUNTING"_qs});

    // A new key column cannot be altered, and a cluster that holds tables
    // is not dropped: the change is refused before anything runs.
    typeKeys(e, {{}, {u"LOC"_qs, u"VARCHAR2"_qs, u"13"_qs}});
    QCOMPARE(CompileEditor(e), QStringList{u"クラスタにテーブルが格納されているため、この変更はできません。"_qs});
    QCOMPARE(cluster(u"CL_DEPT"_qs), QStringList{u"INDEX|0|Y"_qs});
    QCOMPARE(rowsOf(w, u"SELECT DNAME FROM CL_D"_qs), QStringList{u"ACCOUNTING"_qs});
}

void TestFrmCluster::hashClusterRecreatedForNewKeys()
{
    TfrmObject *w = logon();
    TfrmCluster *e = openNew(w);
    QVERIFY(e);
    e->txtName->setText(u"CL_HASH"_qs);
    e->rdoHash->click();
    QVERIFY(e->txtHashKey->isEnabled());
    typeKeys(e, {{u"ID"_qs, u"NUMBER"_qs}});
    e->txtHashKey->setText(u"100"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    // The server rounds the number of hash keys up to a prime.
    QCOMPARE(cluster(u"CL_HASH"_qs), QStringList{u"HASH|101|N"_qs});
    QVERIFY(e->rdoHash->isChecked());
    QCOMPARE(e->txtHashKey->text(), u"101"_qs);

    e->txtHashKey->setText(u"200"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(cluster(u"CL_HASH"_qs), QStringList{u"HASH|211|N"_qs});

    // Back to an index cluster: made again as one.
    e->rdoIndex->click();
    QVERIFY(!e->txtHashKey->isEnabled());
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(cluster(u"CL_HASH"_qs), QStringList{u"INDEX|0|N"_qs});
}

void TestFrmCluster::keyChecks_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::newRow("type without name")
        << QList<QStringList>{{u"ID"_qs, u"NUMBER"_qs}, {u"X"_qs, u"NUMBER"_qs}}
        << u"列の名前を指定して下さい。"_qs << 0 << 2;
    QTest::newRow("name without type")
        << QList<QStringList>{{u"ID"_qs}} << u"列の型を指定して下さい。"_qs << 1 << 1;
    QTest::newRow("varchar2 without length")
        << QList<QStringList>{{u"ID"_qs, u"NUMBER"_qs}, {u"NAME"_qs, u"VARCHAR2"_qs}}
        << u"列の長さを指定して下さい。"_qs << 2 << 2;
    QTest::newRow("no key") << QList<QStringList>{}
                            << u"クラスタキー列を１つ以上指定して下さい。"_qs << -1 << -1;
}

void TestFrmCluster::keyChecks()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, message);
    QFETCH(int, col);
    QFETCH(int, row);
    TfrmObject *w = logon();
    TfrmCluster *e = openNew(w);
    QVERIFY(e);
    e->txtName->setText(u"CL_DEPT"_qs);
    typeKeys(e, rows);
    if (QTest::currentDataTag() == QByteArray("type without name"))
        e->grdColumn->SetCells(0, 2, QString());
    QCOMPARE(CompileEditor(e), QStringList{message});
    if (col >= 0) {
        QCOMPARE(e->grdColumn->Col(), col);
        QCOMPARE(e->grdColumn->Row(), row);
    }
    QCOMPARE(cluster(u"CL_DEPT"_qs), QStringList{});
}

void TestFrmCluster::deleteWithItsTables()
{
    sql("CREATE CLUSTER cl_dept (deptno NUMBER(2)) INDEX");
    sql("CREATE INDEX cl_dept_ix ON CLUSTER cl_dept");
    sql("CREATE TABLE cl_d (deptno NUMBER(2), dname VARCHAR2(14)) CLUSTER cl_dept (deptno)");
    TfrmObject *w = logon();
    QPointer<TfrmCluster> e = open(w, u"CL_DEPT"_qs);
    QVERIFY(e);
    actiontest::Answers answers;
    answers.checks.insert(u"INCLUDING TABLES オプション"_qs, true);
    e->actDelete->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクトを削除しますか？"_qs,
                                           u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(answers.shown.first().checkCaptions,
             (QStringList{u"INCLUDING TABLES オプション"_qs, u"CASCADE CONSTRAINTS オプション"_qs}));
    QCOMPARE(cluster(u"CL_DEPT"_qs), QStringList{});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                         "'CL_D'"_qs),
             QStringList{u"0"_qs});
    QTRY_VERIFY(!e);
}

void TestFrmCluster::script()
{
    sql("CREATE CLUSTER cl_hash (id NUMBER, code VARCHAR2(4)) SIZE 512 HASHKEYS 50 CACHE");
    TfrmObject *w = logon();
    auto write = [&](bool cacheLine) {
        Settings().ScriptOption.CacheLog = cacheLine;
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.Name = u"CL_HASH"_qs;
        a.TargetOwner = u"SCOTT"_qs;
        a.TargetName = u"CL_COPY"_qs;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TvnWindowFactories::Find(u"TfrmCluster"_qs)->WriteScript(w, a, out);
        return QString::fromUtf8(out.data());
    };
    const QString without = write(false);
    QVERIFY2(!without.contains(u"CACHE"_qs), qPrintable(without));
    const QString text = write(true);
    QVERIFY2(text.startsWith(u"CREATE CLUSTER CL_COPY\r\n(\r\n"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"HASHKEYS 53\r\n"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"\r\nCACHE\r\n"_qs), qPrintable(text));
    // The copy the script makes is the cluster again.
    w->ExecSQL(text.section(u"\r\n/"_qs, 0, 0));
    QCOMPARE(cluster(u"CL_COPY"_qs), QStringList{u"HASH|53|Y"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COLUMN_NAME || ' ' || DATA_TYPE FROM DBA_TAB_COLUMNS WHERE "
                         "OWNER = 'SCOTT' AND TABLE_NAME = 'CL_COPY' ORDER BY COLUMN_ID"_qs),
             (QStringList{u"ID NUMBER"_qs, u"CODE VARCHAR2"_qs}));
}

void TestFrmCluster::screenshots()
{
    sql("CREATE CLUSTER 受注クラスタ (受注番号 NUMBER(8), 区分 VARCHAR2(4)) SIZE 2048 INDEX");
    sql("CREATE INDEX 受注クラスタ_ix ON CLUSTER 受注クラスタ");
    sql("CREATE TABLE 受注 (受注番号 NUMBER(8), 区分 VARCHAR2(4), 品名 VARCHAR2(20)) CLUSTER "
        "受注クラスタ (受注番号, 区分)");
    TfrmObject *w = logon();
    TfrmCluster *e = open(w, u"受注クラスタ"_qs);
    QVERIFY(e);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmcluster_define.png"));
    e->pagObject->setCurrentWidget(e->tabTable);
    // One table of a two-column key: one row, its columns in key order.
    QCOMPARE(e->lstTable->topLevelItemCount(), 1);
    QCOMPARE(e->lstTable->topLevelItem(0)->text(1), u"受注番号, 区分"_qs);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmcluster_tables.png"));
}

void TestFrmCluster::keyGridCaptionWholeAtTheOpeningSize()
{
    sql("CREATE CLUSTER 見出しクラスタ (受注番号 NUMBER(8)) SIZE 2048 INDEX");
    TfrmObject *w = logon();
    TfrmCluster *e = open(w, u"見出しクラスタ"_qs);
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QTest::qWait(50);
    // Each column of the key grid is as wide as its caption (the fixed
    // first row).
    for (int col = 0; col < e->grdColumn->columnCount(); ++col) {
        const QString caption = e->grdColumn->item(0, col)->text();
        QVERIFY2(e->grdColumn->columnWidth(col) >= e->grdColumn->fontMetrics().horizontalAdvance(caption) + 4,
                 qPrintable(caption + u": "_qs + QString::number(e->grdColumn->columnWidth(col))));
    }
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmcluster_opening.png"_qs;
    QVERIFY(main->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmCluster)
#include "tst_frmcluster.moc"
