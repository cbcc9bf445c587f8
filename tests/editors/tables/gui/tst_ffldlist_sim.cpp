// The column chooser opened by the storage frame's key buttons on a real
// connection window: the table's columns read from the server, the choice
// made with the dialog's own buttons, and what the key edit holds after
// confirming, cancelling or choosing nothing.
#include "../../../main/gui/objectfixture.h"

#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/rstorage.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FfldlistAlias = "FLD10204";

QListWidgetItem *itemOf(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestFieldListSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void executeListsTheTablesColumnsAndReturnsTheChoice();
    void cancelAndAnEmptyChoiceKeepTheList();
    void keyButtonWritesTheQuotedChoice();

private:
    TfrmObject *logon();
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestFieldListSim::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FfldlistAlias, "10.2.0.4");
    Exec(sim, FfldlistAlias, "SCOTT",
         "CREATE TABLE \\\"売上\\\" (ID NUMBER, \\\"売上日\\\" DATE, \\\"Region\\\" VARCHAR2(5), AMT NUMBER)");
    main = QuietMain();
    main->resize(900, 600);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
}

void TestFieldListSim::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

void TestFieldListSim::cleanupTestCase()
{
    main.reset();
}

TfrmObject *TestFieldListSim::logon()
{
    return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FfldlistAlias));
}

void TestFieldListSim::executeListsTheTablesColumnsAndReturnsTheChoice()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    QStringList list{u"AMT"_qs, u"\"売上日\""_qs};
    QStringList shownSelected, shownAll;
    QString title;
    whenModal([&](QDialog *d) {
        auto *dialog = qobject_cast<TfrmFieldList *>(d);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        shownSelected = texts(dialog->lstSelect);
        shownAll = texts(dialog->lstAll);
        // Add "Region", take AMT away, confirm.
        dialog->lstAll->clearSelection();
        itemOf(dialog->lstAll, u"Region"_qs)->setSelected(true);
        dialog->btnIns->click();
        dialog->lstSelect->clearSelection();
        itemOf(dialog->lstSelect, u"AMT"_qs)->setSelected(true);
        dialog->btnDel->click();
        dialog->btnSelect->click();
    });
    TfrmFieldList::Execute(w, u"SCOTT"_qs, list, u"売上"_qs);
    QVERIFY(title.startsWith(u"項目一覧 - SCOTT.売上 @ "_qs));
    // The chosen columns in the table's order, the rest available.
    QCOMPARE(shownSelected, (QStringList{u"売上日"_qs, u"AMT"_qs}));
    QCOMPARE(shownAll, (QStringList{u"ID"_qs, u"Region"_qs}));
    QCOMPARE(list, (QStringList{u"売上日"_qs, u"Region"_qs}));
}

void TestFieldListSim::cancelAndAnEmptyChoiceKeepTheList()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    const QStringList before{u"ID"_qs};
    const struct
    {
        const char *name;
        QString table;
        std::function<void(TfrmFieldList *)> act;
    } cases[] = {
        {"cancel", u"売上"_qs,
         [](TfrmFieldList *d) {
             d->btnInsAll->click();
             d->btnExit->click();
         }},
        {"nothing chosen", u"売上"_qs,
         [](TfrmFieldList *d) {
             d->btnDelAll->click();
             d->btnSelect->click();
         }},
        // A table of no columns: both lists empty.
        {"no such table", u"NONE"_qs,
         [](TfrmFieldList *d) {
             QVERIFY(d->lstSelect->count() == 0 && d->lstAll->count() == 0);
             d->btnSelect->click();
         }},
    };
    for (const auto &c : cases) {
        QStringList list = before;
        whenModal([&](QDialog *d) { c.act(qobject_cast<TfrmFieldList *>(d)); });
        TfrmFieldList::Execute(w, u"SCOTT"_qs, list, c.table);
        QVERIFY2(list == before, c.name);
    }
}

void TestFieldListSim::keyButtonWritesTheQuotedChoice()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    TvnForm form(w);
    form.SetObjectWindow(w);
    form.SetImageIndex(45);
    auto *layout = new QVBoxLayout(&form);
    auto *frame = new TfraStorage(&form);
    layout->addWidget(frame);
    frame->LoadStorage(u"SCOTT"_qs, u"売上"_qs);
    frame->cmbStorageType->setCurrentIndex(frame->cmbStorageType->findText(StorageTypeNames()[StorageType::Range]));
    form.SetChanged(false);
    whenModal([](QDialog *d) {
        auto *dialog = qobject_cast<TfrmFieldList *>(d);
        dialog->lstAll->clearSelection();
        itemOf(dialog->lstAll, u"Region"_qs)->setSelected(true);
        itemOf(dialog->lstAll, u"売上日"_qs)->setSelected(true);
        dialog->btnIns->click();
        dialog->btnSelect->click();
    });
    frame->btnField->click();
    QCOMPARE(frame->txtPartItem->text(), u"\"売上日\", \"Region\""_qs);
    QVERIFY(form.Changed());
}

QTEST_MAIN(TestFieldListSim)
#include "tst_ffldlist_sim.moc"
