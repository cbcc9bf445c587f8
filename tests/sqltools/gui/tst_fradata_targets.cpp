// The result frame's Excel output onto the files it must not spoil: a
// disk that fills up half-way through the new workbook, a read-only
// workbook and a link to one. The old workbook stays whole (and the message
// says why) or the link's target takes the new one, the link kept.
#include "frafixture.h"

#include "../../platform/savetarget.h"
#include "../../platform/workbook/oldworkbook.h"
#include "platform/workbook.h"

using namespace vn;
using namespace fratest;
using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

class TestFraDataTargets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void workbookKeepsTheOldFileOrWritesThroughTheLink_data();
    void workbookKeepsTheOldFileOrWritesThroughTheLink();

private:
    QTemporaryDir m_dir;
};

void TestFraDataTargets::initTestCase()
{
    fratest::server().start();
    QVERIFY(m_dir.isValid());
    fratest::server().exec(u"CREATE TABLE NUMS (N NUMBER(6), NAME VARCHAR2(40))"_qs);
    fratest::server().exec(u"INSERT INTO NUMS VALUES (1, 'row one')"_qs);
    for (int k = 0; k < 9; ++k) // 512 rows
        fratest::server().exec(u"INSERT INTO NUMS SELECT N + %1, 'row ' || (N + %1) FROM NUMS"_qs.arg(1 << k));
    fratest::server().exec(u"COMMIT"_qs);
    TvnOption &o = Settings().Option;
    o.ExcelDialog = true;
    o.ExcelExt = u".XLSX"_qs;
    o.ExcelDir = m_dir.path() + u'/';
    o.ExcelRefresh = false;
}

void TestFraDataTargets::cleanupTestCase()
{
    fratest::server().stop();
}

void TestFraDataTargets::workbookKeepsTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<SaveTarget>("target");
    for (const auto &[name, target] : vn::test::saveTargets())
        QTest::newRow(name) << target;
}

void TestFraDataTargets::workbookKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(SaveTarget, target);
    const SaveTargetFile file(target, m_dir.path(), u"result.xlsx"_qs, vn::test::oldWorkbookBytes(m_dir.path()));
    QVERIFY(file.made());
    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT N, NAME FROM NUMS ORDER BY N"_qs, u"NUMS"_qs);
    maintest::RecordedMessages messages;
    ScopedSaveDialogAnswers answer([&](const TvnSaveDialogRequest &) { return std::optional<QString>(file.path()); });
    {
        std::optional<vn::test::FileSizeLimit> full;
        // Room for a part of the new workbook only.
        file.fill(full, 2048);
        host.frame->btnExcel->click();
    }
    const QString problem = file.problemAfter(messages.texts, u"ファイルに出力しました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    const auto book = platform::Workbook::Open(file.target());
    QCOMPARE(book->ActiveSheet()->Value(1, 1).toString(), u"N"_qs);
    QCOMPARE(book->ActiveSheet()->LastRow(), 513);
    QCOMPARE(book->ActiveSheet()->Value(513, 2).toString(), u"row 512"_qs);
}

QTEST_MAIN(TestFraDataTargets)
#include "tst_fradata_targets.moc"
