// The tool-window base against the simulator: caption, one window per
// caption, the copied connection box, re-binding to another connection and
// closing when the connection goes; its list fill stopping at Escape.
#include "../../main/gui/actionfixture.h"

#include "admin/vntoolform.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const ToolformAlias = "T10204";

// A tool that remembers its loads: which user its query saw each time.
class TfrmProbe : public TvnToolForm
{
    Q_OBJECT
public:
    TfrmProbe(TfrmObject *connection, bool several = false)
        : TvnToolForm(connection, "TfrmProbe", u"プローブ - "_qs, several)
    {
        qryUser = CreateQuery(u"qryUser"_qs);
        Bind(connection);
    }
    void Reload(QObject *) override
    {
        qryUser->Close();
        qryUser->SetSQLText(u"SELECT USER FROM DUAL"_qs);
        qryUser->Open();
        Loads << qryUser->Fields()[0]->AsString();
        qryUser->Close();
    }
    // The numbers 1 to `count` from the server into `list`, numbers first
    // in the list; Escape is pressed once `escapeAfter` rows are in.
    void FillNumbers(TvnListView *list, int count, int escapeAfter, TvnFillOptions options)
    {
        const QString sql =
            u"SELECT LEVEL, 'N' || LEVEL FROM DUAL CONNECT BY LEVEL <= %1"_qs.arg(count);
        FillList(list, qryUser, sql, [&](const TvnFillRow &field) {
            QCOMPARE(field.Count(), 2);
            list->AddItem(field(0), {field(1)});
            if (list->topLevelItemCount() == escapeAfter)
                QApplication::postEvent(QApplication::activeWindow(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }, options);
    }
    QStringList Loads;
    access::TvnOraQuery *qryUser = nullptr;
};

} // namespace

class TestToolForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void captionBoxAndFirstLoad();
    void secondOpenBringsTheFirstForward();
    void severalAllowsAnother();
    void choosingAnotherConnectionRebinds();
    void closesWhenItsConnectionGoes();
    void staysWhenAnotherConnectionGoes();
    void fillStopsAtEscapeWhenAsked_data();
    void fillStopsAtEscapeWhenAsked();

private:
    TfrmObject *logon(const QString &user, const QString &password)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(ToolformAlias));
    }
    TfrmProbe *open(TfrmObject *w, bool several = false)
    {
        auto *form = new TfrmProbe(w, several);
        main->ShowChildForm(main->AddChildForm(form, main.get(), w)->widget());
        return form;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestToolForm::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, ToolformAlias, "10.2.0.4");
    CreateSchema(sim, ToolformAlias);
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestToolForm::cleanup()
{
    closeAllWindows(main.get());
}

void TestToolForm::captionBoxAndFirstLoad()
{
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    TfrmProbe *form = open(scott);
    const QString key = scott->ConnectionKey();
    QCOMPARE(form->windowTitle(), u"プローブ - "_qs + key);
    QCOMPARE(form->TaskButton->text(), TvnForm::TaskCaptionOf(key));
    QStringList entries;
    for (int i = 0; i < form->cmbDBName->count(); ++i)
        entries << form->cmbDBName->itemText(i);
    QCOMPARE(entries, QStringList({key, hr->ConnectionKey()}));
    QCOMPARE(form->cmbDBName->currentText(), key);
    QCOMPARE(form->Loads, QStringList{u"SCOTT"_qs});
    QCOMPARE(form->ObjectWindow(), scott);
}

void TestToolForm::secondOpenBringsTheFirstForward()
{
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    TfrmProbe *first = open(scott);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    TfrmProbe *other = open(hr);
    QVERIFY(other != first);
    bool aborted = false;
    try {
        new TfrmProbe(scott);
    } catch (const db::EAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(main->findChild<QMdiArea *>()->activeSubWindow()->widget(), static_cast<QWidget *>(first));
}

void TestToolForm::severalAllowsAnother()
{
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    TfrmProbe *first = open(scott, true);
    TfrmProbe *second = open(scott, true);
    QVERIFY(first != second);
    QCOMPARE(second->windowTitle(), first->windowTitle());
}

void TestToolForm::choosingAnotherConnectionRebinds()
{
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    TfrmProbe *form = open(scott);
    const int i = form->cmbDBName->findText(hr->ConnectionKey());
    form->cmbDBName->setCurrentIndex(i);
    emit form->cmbDBName->activated(i);
    QCOMPARE(form->ObjectWindow(), hr);
    QCOMPARE(form->windowTitle(), u"プローブ - "_qs + hr->ConnectionKey());
    QCOMPARE(form->TaskButton->text(), TvnForm::TaskCaptionOf(hr->ConnectionKey()));
    QCOMPARE(form->Loads, QStringList({u"SCOTT"_qs, u"HR"_qs}));
}

void TestToolForm::closesWhenItsConnectionGoes()
{
    RecordedMessages messages;
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    logon(u"hr"_qs, u"hr"_qs);
    QPointer<TfrmProbe> form = open(scott);
    const QString caption = form->windowTitle();
    scott->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QVERIFY(form.isNull());
    // One message names the windows that went with the logon.
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.first().contains(caption), qPrintable(messages.texts.first()));
}

void TestToolForm::staysWhenAnotherConnectionGoes()
{
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    QPointer<TfrmProbe> form = open(scott);
    hr->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QVERIFY(!form.isNull());
    QCOMPARE(form->cmbDBName->count(), 1);
    QCOMPARE(form->cmbDBName->currentText(), scott->ConnectionKey());
    QCOMPARE(form->ObjectWindow(), scott);
    QCOMPARE(form->Loads.size(), 1);
}

void TestToolForm::fillStopsAtEscapeWhenAsked_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("eachRow");
    QTest::addColumn<int>("rows");
    QTest::newRow("stop, painted once") << true << false << 30;
    QTest::newRow("stop, each row shown") << true << true << 30;
    QTest::newRow("Escape ignored") << false << false << 120;
}

void TestToolForm::fillStopsAtEscapeWhenAsked()
{
    QFETCH(bool, stop);
    QFETCH(bool, eachRow);
    QFETCH(int, rows);
    TfrmProbe *form = open(logon(u"scott"_qs, u"tiger"_qs));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->window()));
    auto *list = new TvnListView(form);
    list->AddColumn(u"N"_qs, 40);
    list->AddColumn(u"TEXT"_qs, 60);
    // A row of an earlier fill goes.
    list->AddItem(u"0"_qs, {u"OLD"_qs});
    TvnFillOptions options;
    options.StopAtEscape = stop;
    options.ShowEachRow = eachRow;
    form->FillNumbers(list, 120, 30, options);
    QCOMPARE(list->topLevelItemCount(), rows);
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(1);
    QVERIFY(!texts.contains(u"OLD"_qs));
    QVERIFY(texts.contains(u"N1"_qs));
    QVERIFY(list->updatesEnabled());
    // The query is closed however the fill ended: it opens again at once.
    form->Reload(nullptr);
    QCOMPARE(form->Loads.last(), u"SCOTT"_qs);
    QApplication::processEvents();
}

QTEST_MAIN(TestToolForm)
#include "tst_toolform.moc"
