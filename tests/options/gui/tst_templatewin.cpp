// The SQL template window over the fixture files: the file chosen at
// opening, the tree of groups and entries, the search filter, the shown
// text with its includes, and a folder without templates.
#include "../../main/gui/mainfixture.h"

#include "options/fscriptoption.h"
#include "options/ftemplate.h"
#include "sqltext/vnmemo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

QStringList tree(QTreeWidget *t)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        out << ((*it)->parent() ? u"  "_qs : QString()) + (*it)->text(0);
    return out;
}

QTreeWidgetItem *find(QTreeWidget *t, const QString &caption)
{
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->text(0) == caption)
            return *it;
    return nullptr;
}

} // namespace

class TestTemplateWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensTheLastFileWithTheWordUpperCased();
    void treeOfGroupsAndEntries();
    void filterKeepsGroupsAndTypedWordsKeepTheirCase();
    void showingAnEntryIncludesItsReferences();
    void aFolderWithoutTemplates();
    void theViewMenuPassesTheSelectedText();
    void escapeAndTheCloseButtonClose_data();
    void escapeAndTheCloseButtonClose();
    void theShippedTemplatesCoverQueriesDmlBlocksAndDdl();
    void screenshot();

private:
    std::unique_ptr<TfrmMain> main;
};

void TestTemplateWindow::initTestCase()
{
    PrepareFolders();
    main = QuietMain();
    RegisterOptionWindows();
    TfrmTemplate::TemplateFolder() = QString::fromUtf8(TEST_DATA_DIR) + u"/templates/"_qs;
}

void TestTemplateWindow::opensTheLastFileWithTheWordUpperCased()
{
    TfrmTemplate *w = TfrmTemplate::Open(u"  only "_qs);
    QCOMPARE(w->cmbVersion->count(), 2);
    QCOMPARE(w->cmbVersion->currentText(), u"B"_qs);
    QCOMPARE(w->txtFind->text(), u"ONLY"_qs);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Filtered by the word, and the entry whose caption holds it is shown.
    QCOMPARE(tree(w->lstTemplate), QStringList{u"ONLY"_qs});
    QVERIFY(w->txtSQL->text().contains(u"［COLUMN］"_qs));
    QVERIFY(w->txtSQL->isReadOnly());
    w->close();
}

void TestTemplateWindow::treeOfGroupsAndEntries()
{
    TfrmTemplate *w = TfrmTemplate::Open(QString());
    w->cmbVersion->setCurrentText(u"A"_qs);
    QCOMPARE(tree(w->lstTemplate),
             (QStringList{u"TOP1"_qs, u"Queries"_qs, u"  X"_qs, u"  Y"_qs, u"  Z"_qs, u"  "_qs,
                          u"Empty group"_qs, u"Hints"_qs, u"  Y"_qs}));
    QVERIFY(find(w->lstTemplate, u"Queries"_qs)->isExpanded());
    QVERIFY(find(w->lstTemplate, u"Hints"_qs)->isExpanded());
    // With an empty search box the viewer keeps its text.
    QCOMPARE(w->txtSQL->text(), QString());
    w->close();
}

void TestTemplateWindow::filterKeepsGroupsAndTypedWordsKeepTheirCase()
{
    TfrmTemplate *w = TfrmTemplate::Open(QString());
    w->cmbVersion->setCurrentText(u"A"_qs);
    w->txtFind->setText(u"ORDER BY"_qs);
    w->BuildTree();
    // X and Y include Z; the groups stay, even without entries.
    QCOMPARE(tree(w->lstTemplate),
             (QStringList{u"Queries"_qs, u"  X"_qs, u"  Y"_qs, u"  Z"_qs, u"Empty group"_qs,
                          u"Hints"_qs}));
    w->txtFind->setText(u"order by"_qs);
    w->BuildTree();
    QCOMPARE(tree(w->lstTemplate), (QStringList{u"Queries"_qs, u"Empty group"_qs, u"Hints"_qs}));
    w->close();
}

void TestTemplateWindow::showingAnEntryIncludesItsReferences()
{
    TfrmTemplate *w = TfrmTemplate::Open(QString());
    w->cmbVersion->setCurrentText(u"A"_qs);
    w->lstTemplate->setCurrentItem(find(w->lstTemplate, u"X"_qs));
    const QStringList lines = w->txtSQL->text().split(u'\n');
    QCOMPARE(lines.value(0), u"【 X 】 refers to Y, then Z"_qs);
    QCOMPARE(lines.filter(u"【 "_qs).size(), 3);
    QCOMPARE(lines.filter(u"【 "_qs).value(2), u"【 Z 】"_qs);
    // Headings are marked, bodies are not.
    QVERIFY(w->txtSQL->markersAtLine(0) != 0);
    QCOMPARE(w->txtSQL->markersAtLine(1), 0u);
    w->lstTemplate->setCurrentItem(find(w->lstTemplate, u"Queries"_qs));
    QCOMPARE(w->txtSQL->text(), QString());
    w->close();
}

void TestTemplateWindow::aFolderWithoutTemplates()
{
    QTemporaryDir empty;
    const QString kept = TfrmTemplate::TemplateFolder();
    TfrmTemplate::TemplateFolder() = empty.path() + u"/"_qs;
    TfrmTemplate *w = TfrmTemplate::Open(u"x"_qs);
    QVERIFY(w->isVisible());
    QVERIFY(w->lblNoTemplate->isVisible());
    QCOMPARE(w->lstTemplate->topLevelItemCount(), 0);
    w->close();
    TfrmTemplate::TemplateFolder() = kept;
}

void TestTemplateWindow::theViewMenuPassesTheSelectedText()
{
    main->show();
    TvnMemo memo(main.get());
    memo.setText(u"select  Only "_qs);
    memo.show();
    memo.setFocus();
    memo.setSelection(0, 7, 0, 13);
    QApplication::setActiveWindow(main.get());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&memo));
    main->actViewTemplateExecute();
    TfrmTemplate *w = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TfrmTemplate *>(top); t && t->isVisible())
            w = t;
    QVERIFY(w);
    QCOMPARE(w->txtFind->text(), u"ONLY"_qs);
    w->close();
}

void TestTemplateWindow::escapeAndTheCloseButtonClose_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("search box") << u"txtFind"_qs;
    QTest::newRow("tree") << u"lstTemplate"_qs;
    QTest::newRow("viewer") << u"txtSQL"_qs;
    QTest::newRow("version box") << u"cmbVersion"_qs;
    QTest::newRow("close button") << u"btnClose"_qs;
}

void TestTemplateWindow::escapeAndTheCloseButtonClose()
{
    QFETCH(QString, part);
    QPointer<TfrmTemplate> w = TfrmTemplate::Open(QString());
    w->lstTemplate->setCurrentItem(w->lstTemplate->topLevelItem(0));
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    w->activateWindow();
    auto *target = w->findChild<QWidget *>(part);
    QVERIFY(target);
    if (auto *button = qobject_cast<QPushButton *>(target)) {
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QTRY_VERIFY(!w);
}

void TestTemplateWindow::theShippedTemplatesCoverQueriesDmlBlocksAndDdl()
{
    const QString kept = TfrmTemplate::TemplateFolder();
    TfrmTemplate::TemplateFolder() = QString::fromUtf8(PROGRAM_DIR) + u"/"_qs;
    TfrmTemplate *w = TfrmTemplate::Open(QString());
    TfrmTemplate::TemplateFolder() = kept;
    QVERIFY(!w->lblNoTemplate->isVisible());
    QVERIFY(w->cmbVersion->count() >= 1);
    QStringList groups;
    for (int i = 0; i < w->lstTemplate->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = w->lstTemplate->topLevelItem(i);
        groups << g->text(0);
        QVERIFY2(g->childCount() > 0, qPrintable(g->text(0)));
    }
    for (const QString &g : {u"問い合わせ"_qs, u"更新"_qs, u"PL/SQL"_qs, u"DDL"_qs})
        QVERIFY2(groups.contains(g), qPrintable(groups.join(u',')));
    // Every entry shows some SQL of its own, and every entry it includes exists.
    const QRegularExpression reference(u"<([^<>]+)>"_qs);
    for (QTreeWidgetItemIterator it(w->lstTemplate); *it; ++it) {
        if (!(*it)->parent())
            continue;
        w->lstTemplate->setCurrentItem(*it);
        const QStringList lines = w->txtSQL->text().split(u'\n');
        QVERIFY2(lines.size() >= 2 && !lines[1].trimmed().isEmpty(), qPrintable((*it)->text(0)));
        for (const QString &line : lines)
            for (const QRegularExpressionMatch &m : reference.globalMatch(line))
                QVERIFY2(!lines.filter(u"【 "_qs + m.captured(1) + u" 】"_qs).isEmpty(),
                         qPrintable((*it)->text(0) + u": "_qs + line));
    }
    // A cursor loop is found by the word a user would look for.
    w->txtFind->setText(u"FETCH"_qs);
    w->BuildTree();
    QVERIFY(find(w->lstTemplate, u"明示カーソル"_qs));
    w->close();
}

void TestTemplateWindow::screenshot()
{
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the pictures");
    TfrmTemplate *w = TfrmTemplate::Open(QString());
    w->cmbVersion->setCurrentText(u"A"_qs);
    w->lstTemplate->setCurrentItem(find(w->lstTemplate, u"X"_qs));
    QTest::qWait(50);
    QVERIFY(w->grab().save(QString::fromLocal8Bit(out) + u"/template.png"_qs));
    w->close();
    // The shipped templates at the window's default size.
    const QString kept = TfrmTemplate::TemplateFolder();
    TfrmTemplate::TemplateFolder() = QString::fromUtf8(PROGRAM_DIR) + u"/"_qs;
    w = TfrmTemplate::Open(QString());
    TfrmTemplate::TemplateFolder() = kept;
    w->lstTemplate->setCurrentItem(find(w->lstTemplate, u"無名ブロック"_qs));
    QTest::qWait(50);
    QVERIFY(w->grab().save(QString::fromLocal8Bit(out) + u"/template_shipped.png"_qs));
    w->close();
}

QTEST_MAIN(TestTemplateWindow)
#include "tst_templatewin.moc"
