// What a new user sees first, through the real widgets against the
// simulator: the object tree shows every kind's name whole, a layout the
// user changed comes back, and the pop-up menus carry pictures, none a
// question mark. Pictures of the window and its menus are
// written for a person to look at.

#include "objectfixture.h"

#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/vnicons.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

QImage picture(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether the tree draws the node's text whole at the tree's present width.
bool shownWhole(QTreeWidget *tree, QTreeWidgetItem *item)
{
    const QRect rect = tree->visualItemRect(item);
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // The icon, the gap after it and the text's margins.
    const int room = std::min(rect.right(), tree->viewport()->width()) - rect.left() - icon - 12;
    return tree->fontMetrics().horizontalAdvance(item->text(0)) <= room;
}

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void treeShowsEveryKindWhole();
    void connectionWindowTakesTheWorkAreaHeight();
    void changedLayoutComesBack();
    void menusShowPicturesOnly();

private:
    TfrmObject *logon();
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestFirstStart::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "FIRST", "10.2.0.4");
    CreateSchema(sim, "FIRST");
    main = maintest::QuietMain();
    // The work area of the issue: 1,380 x 880 pixels.
    main->resize(1400, 1000);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
}

void TestFirstStart::init()
{
    Settings().Option = TvnOption{};
    SettingsRegistry().deleteKey(SettingsKey(u"GUI\\OBJECT"_qs));
}

void TestFirstStart::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

TfrmObject *TestFirstStart::logon()
{
    return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"FIRST"_qs);
}

void TestFirstStart::treeShowsEveryKindWhole()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    QTreeWidgetItem *scott = Node(w->lstTree, {u"SCOTT"_qs});
    QVERIFY(scott);
    scott->setExpanded(true);
    QApplication::processEvents();
    QStringList cut;
    for (int i = 0; i < scott->childCount(); ++i)
        if (!shownWhole(w->lstTree, scott->child(i)))
            cut << scott->child(i)->text(0);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_qs)));
    // The two that used to read alike are both there.
    QVERIFY(Node(w->lstTree, {u"SCOTT"_qs, u"MATERIALIZED VIEW"_qs}));
    QVERIFY(Node(w->lstTree, {u"SCOTT"_qs, u"MATERIALIZED VIEW LOG"_qs}));

    // The window as a new user finds it, kinds open under the user.
    w->lstTree->setCurrentItem(Node(w->lstTree, {u"SCOTT"_qs, u"TABLE"_qs}));
    QTRY_VERIFY(w->lstObject->topLevelItemCount() > 0);
    QApplication::processEvents();
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_firststart_window.png");
    QVERIFY(main->grab().save(path));
    qInfo("first-start window written to %s", qPrintable(path));
}

void TestFirstStart::connectionWindowTakesTheWorkAreaHeight()
{
    // Twice: the first logon gives the task bar its first button (and its
    // height), the second finds the bar as it stays.
    for (int i = 0; i < 2; ++i) {
        TfrmObject *w = logon();
        QVERIFY(w);
        QApplication::processEvents();
        const QRect area = main->mdiArea->viewport()->rect();
        const QRect frame = w->parentWidget()->geometry();
        QVERIFY2(area.contains(frame),
                 qPrintable(u"%1: %2,%3 %4x%5 in %6x%7"_qs.arg(i)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(area.width())
                                .arg(area.height())));
        QCOMPARE(frame.height(), area.height());
        QVERIFY(w->TaskButton && w->TaskButton->isVisible());
    }
}

void TestFirstStart::changedLayoutComesBack()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    QApplication::processEvents();
    w->parentWidget()->setGeometry(40, 30, 700, 420);
    w->spl1->setSizes({260, 440});
    QApplication::processEvents();
    const int tree = w->spl1->sizes().value(0);
    w->SaveWindowState();
    delete w->parentWidget();
    main->cmbDBName->clear();

    TfrmObject *again = logon();
    QVERIFY(again);
    QApplication::processEvents();
    QCOMPARE(again->parentWidget()->size(), QSize(700, 420));
    QCOMPARE(again->spl1->sizes().value(0), tree);
}

void TestFirstStart::menusShowPicturesOnly()
{
    TfrmObject *w = logon();
    QVERIFY(w);
    const QImage missing = picture(DrawnImage(-1));
    for (QMenu *menu : {w->mnuObject, w->popTree}) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->icon().isNull())
                continue;
            QVERIFY2(picture(a->icon()) != missing, qPrintable(a->text()));
        }
    }
    // The commands the pop-up menus drew as "?" before.
    for (const char *name :
         {"actPrint", "actCross", "actExport", "actLoad", "actLogon", "actSession", "actLock"}) {
        auto *a = w->findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(a && !a->icon().isNull(), name);
        QVERIFY2(picture(a->icon()) != missing, name);
    }

    w->lstTree->setCurrentItem(Node(w->lstTree, {u"SCOTT"_qs, u"TABLE"_qs}));
    QTRY_VERIFY(w->lstObject->topLevelItemCount() > 0);
    w->lstObject->setCurrentItem(w->lstObject->topLevelItem(0));
    w->mnuObjectClick();
    for (auto [menu, file] : {std::pair{w->mnuObject, "tst_firststart_listmenu.png"},
                              std::pair{w->popTree, "tst_firststart_treemenu.png"}}) {
        menu->popup(main->mapToGlobal(QPoint(300, 100)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(menu->grab().save(path));
        qInfo("menu written to %s", qPrintable(path));
        menu->hide();
    }
}

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
