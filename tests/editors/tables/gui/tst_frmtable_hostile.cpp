// A table whose quoted name holds "/" lines and a statement of its own: a
// DBA's edit of it in the table editor, shown in the DDL preview first, runs
// every statement whole, and Continue after a failure runs nothing that
// hides in the name.
#include "../../../main/gui/actionfixture.h"
#include "../../../controls/gui/modalscript.h"
#include "tablegui.h"

#include "common/vnsub.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fmain.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableHostileAlias = "TBHOSTILE";

} // namespace

class TestFrmTableHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void aDbasEditRunsNothingHiddenInTheName_data();
    void aDbasEditRunsNothingHiddenInTheName();

private:
    TfrmObject *logon(const QString &user, const QString &password)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableHostileAlias));
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestFrmTableHostile::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableHostileAlias, "11.1.0.7");
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableHostile::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmTableHostile::aDbasEditRunsNothingHiddenInTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash lines") << u"N\n/\nCREATE TABLE I(X INT)\n/\nX"_qs;
    // Names stay within the server's 30 characters.
    QTest::newRow("a quote and a semicolon") << u"'\n/\nCREATE TABLE I(X INT);\n/"_qs;
}

void TestFrmTableHostile::aDbasEditRunsNothingHiddenInTheName()
{
    QFETCH(QString, name);
    RecordedMessages messages;
    tabletest::quietDdlOptions();
    Settings().Option.ShowDDL = true;
    TfrmObject *scott = logon(u"scott"_qs, u"tiger"_qs);
    scott->ExecSQL(u"CREATE TABLE "_qs + QuoteIdentifier(name) + u" (A NUMBER)"_qs);
    const auto drop = qScopeGuard([&] {
        scott->ExecSQL(u"DROP TABLE "_qs + QuoteIdentifier(name) + u" PURGE"_qs);
    });
    TfrmObject *dba = logon(u"systemx"_qs, u"manager"_qs);
    auto *e = qobject_cast<TfrmTable *>(dba->OpenEditor(45, u"SCOTT"_qs, name, 0, false, 0));
    QVERIFY(e);
    tabletest::typeCell(e, 0, 2, u"B"_qs);
    tabletest::typeCell(e, 1, 2, u"NUMBER"_qs);
    whenModal([](QDialog *preview) {
        qobject_cast<QPushButton *>(preview->findChild<QPushButton *>(u"btnOK"_qs))->click();
    });
    // Every stop at an error is continued, as a user pressing 継続 would.
    int continued = 0;
    QTimer go;
    go.setInterval(10);
    connect(&go, &QTimer::timeout, this, [&] {
        for (TfrmDDLExec *x : TfrmDDLExec::Windows()) {
            if (x->Finished) {
                x->close();
            } else if (x->btnOK->isEnabled()) {
                ++continued;
                x->btnOK->click();
            }
        }
    });
    go.start();
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
    go.stop();
    // Nothing of the name ran in the DBA's session; the edit ran whole.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'I'"_qs),
             QStringList{u"0"_qs});
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(continued, 0);
    QCOMPARE(TfrmDDLExec::FailedCount(), 0);
    QCOMPARE(rowsOf(dba,
                    u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :T "
                    "ORDER BY COLUMN_ID"_qs,
                    {name}),
             (QStringList{u"A"_qs, u"B"_qs}));
}

QTEST_MAIN(TestFrmTableHostile)
#include "tst_frmtable_hostile.moc"
