// The storage frame and the column chooser as widgets: a table's storage
// loaded from dictionary rows into the pages, the pages and boxes each
// storage type shows, typing into the partition grid, the checks' messages
// and focus, the statements of grid edits, the chooser's moves by buttons,
// keys and double-clicks, and pictures of the pages.
#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/rstorage.h"
#include "main/vnforms.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;

namespace
{

const QStringList &N = StorageTypeNames();

// Answers by the first needle the query contains.
TDictReader dictionary(QList<QPair<QString, QList<QStringList>>> answers)
{
    return [answers](const QString &sql, const QStringList &) {
        for (const auto &a : answers)
            if (sql.contains(a.first))
                return a.second;
        return QList<QStringList>{};
    };
}

QStringList partRow(const QString &name, const QString &bound, const QString &ts)
{
    return {name,    bound,    u"10"_qs,     u"40"_qs, u"1"_qs,          u"255"_qs,
            ts,      u"64"_qs, u"1024"_qs,   u"1"_qs,  u"2147483645"_qs, u""_qs,
            u"1"_qs, u"1"_qs,  u"DEFAULT"_qs};
}

const QList<QPair<QString, QList<QStringList>>> rangeHashTable{
    {u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"HASH"_qs}}},
    {u"ALL_SUBPART_KEY_COLUMNS"_qs, {{u"CODE"_qs}}},
    {u"ALL_PART_KEY_COLUMNS"_qs, {{u"売上日"_qs}}},
    {u"ALL_TAB_SUBPARTITIONS"_qs,
     {{u"P1"_qs, u"S1"_qs, u""_qs, u"USERS"_qs},
      {u"P1"_qs, u"S2"_qs, u""_qs, u"TS2"_qs},
      {u"P2"_qs, u"S3"_qs, u""_qs, u"USERS"_qs}}},
    {u"PCT_USED, INI_TRANS"_qs,
     {partRow(
          u"P1"_qs,
          u"TO_DATE(' 2024-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')"_qs,
          u"USERS"_qs),
      partRow(u"P2"_qs, u"MAXVALUE"_qs, u"TS2"_qs)}}};

// An editor form of a kind with the frame on it, loaded from the rows as
// an editor loads it: the frame, the owner's own attribute boxes, the
// details, the snapshot.
struct Editor {
    TvnForm form{nullptr};
    TfraStorage *frame;
    explicit Editor(int kind, int version = 102000,
                    const QList<QPair<QString, QList<QStringList>>> &rows = {},
                    const QString &tablespace = {})
    {
        form.SetImageIndex(kind);
        form.resize(760, 420);
        auto *layout = new QVBoxLayout(&form);
        frame = new TfraStorage(&form);
        layout->addWidget(frame);
        frame->SetDictReader(dictionary(rows));
        frame->SetServerVersion(version, version * 100 + 4);
        frame->LoadStorage(u"SCOTT"_qs, u"T"_qs);
        frame->cmbTBS->setCurrentText(tablespace);
        frame->txtPctFree->setText(u"10"_qs);
        frame->txtPctUsed->setText(u"40"_qs);
        frame->LoadStorageDetails();
        frame->SaveOriginal();
        form.SetChanged(false);
    }
    void choose(int code)
    {
        frame->cmbStorageType->setCurrentIndex(frame->cmbStorageType->findText(N[code]));
    }
};

} // namespace

class TestFraStorage : public QObject
{
    Q_OBJECT
private slots:
    void chooserStartsWithTheChoiceInTableOrder();
    void chooserMovesByButtonsKeysAndDoubleClicks();
    void chooserPicture();
    void loadShowsThePartitionPage();
    void storageTypeChoosesPageAndBoxes();
    void headersFitTheirColumns();
    void typingIntoTheTrailingRow();
    void checksShowTheMessageAndStop();
    void gridEditsBecomeStatements();
    void framePictures();
};

void TestFraStorage::chooserStartsWithTheChoiceInTableOrder()
{
    const struct {
        QStringList columns, current, selected, all;
    } cases[] = {
        {{u"A"_qs, u"B"_qs, u"C"_qs}, {u"B"_qs, u"A"_qs}, {u"A"_qs, u"B"_qs}, {u"C"_qs}},
        // Every column chosen: everything is offered and nothing chosen.
        {{u"A"_qs, u"B"_qs}, {u"A"_qs, u"B"_qs}, {}, {u"A"_qs, u"B"_qs}},
        // A quoted mixed-case name is found; names of no column are dropped.
        {{u"ID"_qs, u"Name"_qs, u"表"_qs},
         {u"\"Name\""_qs, u"\"表\""_qs, u"GONE"_qs},
         {u"Name"_qs, u"表"_qs},
         {u"ID"_qs}},
        {{}, {u"A"_qs}, {}, {}},
    };
    for (const auto &c : cases) {
        TfrmFieldList d;
        d.SetColumns(c.columns, c.current);
        QCOMPARE(d.Selected(), c.selected);
        QCOMPARE(d.Available(), c.all);
    }
}

void TestFraStorage::chooserMovesByButtonsKeysAndDoubleClicks()
{
    TfrmFieldList d;
    d.SetColumns({u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}, {u"A"_qs});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.lstAll->item(2)->setSelected(true); // D
    d.lstAll->item(0)->setSelected(true); // B
    d.btnIns->click();
    QCOMPARE(d.Selected(), (QStringList{u"A"_qs, u"B"_qs, u"D"_qs}));
    QCOMPARE(d.Available(), QStringList{u"C"_qs});
    // Enter in the available list adds, Delete in the chosen list removes.
    d.lstAll->setFocus();
    d.lstAll->item(0)->setSelected(true);
    QTest::keyClick(d.lstAll, Qt::Key_Return);
    QCOMPARE(d.Selected(), (QStringList{u"A"_qs, u"B"_qs, u"D"_qs, u"C"_qs}));
    d.lstSelect->clearSelection();
    d.lstSelect->item(0)->setSelected(true);
    d.lstSelect->setFocus();
    QTest::keyClick(d.lstSelect, Qt::Key_Delete);
    QCOMPARE(d.Selected(), (QStringList{u"B"_qs, u"D"_qs, u"C"_qs}));
    QCOMPARE(d.Available(), QStringList{u"A"_qs});
    // Double-clicks move the item clicked.
    d.lstSelect->clearSelection();
    const QRect r = d.lstSelect->visualItemRect(d.lstSelect->item(1));
    QTest::mouseClick(d.lstSelect->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(d.lstSelect->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(d.Selected(), (QStringList{u"B"_qs, u"C"_qs}));
    QCOMPARE(d.Available(), (QStringList{u"A"_qs, u"D"_qs}));
    d.btnInsAll->click();
    QCOMPARE(d.Selected(), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs, u"D"_qs}));
    QVERIFY(d.Available().isEmpty());
    d.btnDelAll->click();
    QVERIFY(d.Selected().isEmpty());
    QCOMPARE(d.Available(), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs, u"D"_qs}));
    // The lists share the panel around the tool bar.
    d.resize(400, 400);
    QApplication::processEvents();
    QCOMPARE(d.lstSelect->width(), (d.pnlSelect->width() - 40) / 2);
    QCOMPARE(d.lstAll->geometry().right(), d.pnlSelect->width() - 1);
    QCOMPARE(d.tolInsDel->x(), d.pnlSelect->width() / 2 - 12);
}

void TestFraStorage::chooserPicture()
{
    TfrmFieldList d;
    d.setWindowTitle(u"項目一覧 - SCOTT.売上 @ demo"_qs);
    d.SetColumns(
        {u"売上日"_qs, u"顧客番号"_qs, u"PROD_ID"_qs, u"AMOUNT_SOLD"_qs, u"QUANTITY_SOLD"_qs},
        {u"\"売上日\""_qs, u"PROD_ID"_qs});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                          QStringLiteral("/tst_frastorage_chooser.png")));
}

void TestFraStorage::loadShowsThePartitionPage()
{
    Editor e(45, 102000, rangeHashTable);
    TfraStorage *f = e.frame;
    QCOMPARE(f->cmbStorageType->currentText(), N[StorageType::RangeHash]);
    QCOMPARE(f->pagStorage->currentWidget(), f->tabPartition);
    QVERIFY(!f->pnlSubPartition->isHidden());
    QCOMPARE(f->txtPartItem->text(), u"\"売上日\""_qs);
    QCOMPARE(f->txtSubPartItem->text(), u"CODE"_qs);
    // Two loaded rows tagged 1 and 2 and the empty trailing row.
    QCOMPARE(f->grdPartition->RowCount(), 4);
    QCOMPARE(f->grdPartition->Cells(0, 2), u"P2"_qs);
    QCOMPARE(f->grdPartition->Objects(0, 1).toInt(), 1);
    QCOMPARE(f->grdPartition->Objects(0, 2).toInt(), 2);
    QVERIFY(f->grdPartition->Cells(0, 3).isEmpty());
    QCOMPARE(f->grdSubPartition->RowCount(), 5);
    QCOMPARE(f->grdSubPartition->Cells(3, 2), u"TS2"_qs);
    QVERIFY(!f->NeedsRecreate());
    QVERIFY(!e.form.Changed());
}

void TestFraStorage::storageTypeChoosesPageAndBoxes()
{
    Editor e(45, 110000, {}, u"USERS"_qs);
    TfraStorage *f = e.frame;
    QCOMPARE(f->cmbStorageType->count(), 13);
    QCOMPARE(f->pagStorage->currentWidget(), f->tabDefault);
    e.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.form));
    QVERIFY(f->txtPctUsed->isVisible() && f->chkCache->isVisible() &&
            f->chkRowMovement->isVisible());
    QVERIFY(!f->grpOverFlow->isVisible());
    e.choose(StorageType::IndexOrganized);
    QVERIFY(e.form.Changed());
    QVERIFY(!f->txtPctUsed->isVisible() && !f->chkCache->isVisible() &&
            !f->chkRowMovement->isVisible());
    QVERIFY(f->grpOverFlow->isVisible() && f->chkMapping->isVisible());
    // The overflow boxes follow their check box.
    QVERIFY(!f->txtIOTPctFree->isEnabled());
    f->chkOverFlow->setChecked(true);
    QVERIFY(f->txtIOTPctFree->isEnabled() && f->txtPctThreshold->isEnabled());
    e.choose(StorageType::Default);
    QVERIFY(f->txtPctUsed->isVisible() && f->chkCache->isVisible() &&
            f->chkRowMovement->isVisible());
    QVERIFY(!f->grpOverFlow->isVisible() && !f->chkMapping->isVisible());
    e.choose(StorageType::List);
    QCOMPARE(f->pagStorage->currentWidget(), f->tabPartition);
    QCOMPARE(f->grdPartition->Cells(1, 0), u"値リスト"_qs);
    QVERIFY(f->pnlSubPartition->isHidden());
    e.choose(StorageType::ListRange);
    QVERIFY(!f->pnlSubPartition->isHidden());
    QCOMPARE(f->grdPartition->Cells(1, 0), u"値リスト"_qs);
    e.choose(StorageType::Cluster);
    QCOMPARE(f->pagStorage->currentWidget(), f->tabCluster);
    e.choose(StorageType::Temporary);
    QCOMPARE(f->pagStorage->currentWidget(), f->tabTemporary);
    // One duration is always chosen: the server's default first.
    QVERIFY(f->rdoTransaction->isChecked() && !f->rdoSession->isChecked());
    QStringList create;
    f->GetStorageDDL(create);
    QCOMPARE(create.value(0), u"ON COMMIT DELETE ROWS"_qs);
    // A storage type change is a re-creation.
    QVERIFY(f->NeedsRecreate());

    // A cluster has no strip; a materialized view no free lists or buffer pool.
    Editor cluster(59);
    QVERIFY(cluster.frame->pnlStorageType->isHidden());
    Editor mview(61);
    QVERIFY(mview.frame->txtList->isHidden() && mview.frame->cmbBufPool->isHidden());
    QVERIFY(mview.frame->chkRowMovement->isHidden());
}

void TestFraStorage::headersFitTheirColumns()
{
    Editor e(45, 102000, rangeHashTable);
    e.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.form));
    for (TvnStringGrid *g : {e.frame->grdPartition, e.frame->grdSubPartition})
        for (int c = 0; c < g->columnCount(); ++c)
            QVERIFY2(g->horizontalHeader()->sectionSizeHint(c) <= g->ColWidths(c), qPrintable(g->Cells(c, 0)));
}

void TestFraStorage::typingIntoTheTrailingRow()
{
    Editor e(45, 102000, rangeHashTable);
    TvnStringGrid *g = e.frame->grdPartition;
    g->SetEditText(0, 3, u"P3"_qs);
    QCOMPARE(g->Cells(1, 3), u"MAXVALUE"_qs);
    QCOMPARE(g->RowCount(), 5);
    QVERIFY(e.form.Changed());
    // Typing into a loaded row appends nothing.
    g->SetEditText(2, 1, u"20"_qs);
    QCOMPARE(g->RowCount(), 5);
    QVERIFY(!e.frame->NeedsRecreate());
    // A changed bound of a loaded partition is a re-creation.
    g->SetEditText(1, 2, u"500"_qs);
    QVERIFY(e.frame->NeedsRecreate());
}

void TestFraStorage::checksShowTheMessageAndStop()
{
    QStringList shown;
    ScopedMessageBoxAnswers answers([&shown](const MessageBoxRequest &r) {
        shown << r.text;
        return MessageBoxAnswer{};
    });
    Editor e(45, 102000, rangeHashTable);
    e.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.form));
    e.frame->CheckInput();
    QVERIFY(shown.isEmpty());
    e.frame->grdSubPartition->SetCells(1, 2, QString());
    e.frame->grdSubPartition->SetCells(3, 2, QString());
    e.frame->grdSubPartition->SetCells(3, 2, u"USERS"_qs);
    bool aborted = false;
    try {
        e.frame->CheckInput();
    } catch (const db::EAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(shown, QStringList{u"サブパーティション名を指定して下さい。"_qs});
    QCOMPARE(e.frame->grdSubPartition->Row(), 2);
    QCOMPARE(e.frame->grdSubPartition->Col(), 1);
}

void TestFraStorage::gridEditsBecomeStatements()
{
    Editor e(45, 102000, rangeHashTable);
    e.frame->grdPartition->SetEditText(0, 1, u"Q1"_qs);
    e.frame->grdPartition->SetEditText(6, 1, u"TS3"_qs);
    QStringList lines;
    e.frame->GetPartitionAlterDDL(lines);
    // A composite partition moves through its subpartitions.
    QCOMPARE(lines,
             (QStringList{u"ALTER TABLE SCOTT.T RENAME PARTITION P1 TO Q1"_qs, u"/"_qs,
                          u"ALTER TABLE SCOTT.T MODIFY DEFAULT ATTRIBUTES FOR PARTITION Q1 TABLESPACE TS3"_qs,
                          u"/"_qs, u"ALTER TABLE SCOTT.T MOVE SUBPARTITION S1 TABLESPACE TS3 UPDATE INDEXES"_qs, u"/"_qs,
                          u"ALTER TABLE SCOTT.T MOVE SUBPARTITION S2 TABLESPACE TS3 UPDATE INDEXES"_qs, u"/"_qs}));
    QStringList create;
    e.frame->GetStorageDDL(create);
    QVERIFY(create.contains(u"SUBPARTITION BY HASH(CODE)"_qs));
}

void TestFraStorage::framePictures()
{
    {
        Editor e(45, 102000, rangeHashTable);
        e.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.form));
        QVERIFY(e.form.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                   QStringLiteral("/tst_frastorage_partition.png")));
        // Scrolled to the transaction columns: their headers whole.
        TvnStringGrid *g = e.frame->grdPartition;
        g->scrollTo(g->model()->index(0, PartCol::MaxTrans));
        QApplication::processEvents();
        QVERIFY(e.form.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                   QStringLiteral("/tst_frastorage_partition_right.png")));
    }
    {
        Editor e(45, 102000, {}, u"USERS"_qs);
        e.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.form));
        e.frame->txtInit->setText(u"64"_qs);
        e.frame->cmbInit->setCurrentIndex(1);
        e.choose(StorageType::IndexOrganized);
        e.frame->chkOverFlow->setChecked(true);
        QApplication::processEvents();
        QVERIFY(e.form.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                   QStringLiteral("/tst_frastorage_iot.png")));
    }
    {
        Editor e(45, 102000, {}, u"USERS"_qs);
        e.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.form));
        e.choose(StorageType::Temporary);
        QApplication::processEvents();
        QVERIFY(e.form.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                   QStringLiteral("/tst_frastorage_temporary.png")));
    }
}

QTEST_MAIN(TestFraStorage)
#include "tst_frastorage.moc"
