// The list outputs to Excel onto the files they must not spoil: the
// performance monitor's page through its real action, and the list output
// the trace tools share, each onto a disk that fills up half-way through
// the new workbook, a read-only workbook and a link. The old workbook stays
// whole (and the message says why) or the link's target takes the new one,
// the link kept.
#include "../../admin/gui/adminfixture.h"
#include "../../platform/savetarget.h"
#include "../../platform/workbook/oldworkbook.h"

#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "platform/workbook.h"
#include "tuning/fperform.h"
#include "tuning/vnlistout.h"

#include <QTabWidget>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;
using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

namespace
{

const char *const ListOutputsAlias = "LOUT10";

} // namespace

class TestListOutputs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void workbookKeepsTheOldFileOrWritesThroughTheLink_data();
    void workbookKeepsTheOldFileOrWritesThroughTheLink();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir m_dir;
};

void TestListOutputs::initTestCase()
{
    main = StartAdminTest(sim, ListOutputsAlias);
    RegisterPerformanceMonitor();
    Settings().Option.ExcelDir = m_dir.path() + u'/';
}

void TestListOutputs::cleanup()
{
    closeAllWindows(main.get());
}

void TestListOutputs::workbookKeepsTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<bool>("monitor");
    QTest::addColumn<SaveTarget>("target");
    for (const bool monitor : {true, false}) {
        const char *what = monitor ? "monitor page" : "trace list";
        for (const auto &[name, target] : vn::test::saveTargets())
            QTest::addRow("%s, %s", what, name) << monitor << target;
    }
}

void TestListOutputs::workbookKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(bool, monitor);
    QFETCH(SaveTarget, target);
    const SaveTargetFile file(target, m_dir.path(), u"list.xlsx"_qs, vn::test::oldWorkbookBytes(m_dir.path()));
    QVERIFY(file.made());
    TfrmPerform *p = nullptr;
    QTreeWidget list;
    QString first;
    if (monitor) {
        TfrmObject *dba = LogonDba(main.get(), ListOutputsAlias);
        p = qobject_cast<TfrmPerform *>(main->OpenWindow(u"TfrmPerform"_qs, dba));
        QVERIFY(p);
        QVERIFY(p->lstSysStat->topLevelItemCount() > 20);
        first = p->lstSysStat->headerItem()->text(0);
    } else {
        list.setColumnCount(2);
        list.setHeaderLabels({u"SQL"_qs, u"回数"_qs});
        for (int i = 0; i < 400; ++i)
            list.addTopLevelItem(new QTreeWidgetItem({u"SELECT %1 FROM DUAL"_qs.arg(i), QString::number(i)}));
        first = u"SQL"_qs;
    }
    actiontest::Answers answers;
    {
        ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) -> std::optional<QString> { return file.path(); });
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, 2048);
        if (monitor)
            p->actExcel->trigger();
        else
            Guarded([&] { ListToWorkbook(nullptr, &list, u"SQLCATCH"_qs); });
    }
    const QString problem = file.problemAfter(answers.texts(), u"ファイルに出力しました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    const auto book = platform::Workbook::Open(file.target());
    QCOMPARE(book->ActiveSheet()->Value(1, 1).toString(), first);
    QVERIFY(book->ActiveSheet()->LastRow() > 20);
}

QTEST_MAIN(TestListOutputs)
#include "tst_listoutputs.moc"
