// The table editor's script mode keeps every digit of NUMBER values: a table
// holding quotients of 39 and 40 digits, 38-digit integers, integers beyond
// 2^63 and the ends of NUMBER's range, scripted with its rows and run into
// another schema, holds the same numbers.
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "editors/tables/ftable.h"

#include <QBuffer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmtableNumbersAlias = "TBNUM11";

const char *const Values[] = {
    "1/30", "1/3", "2/3*1000", "-1/3*1e-20", "-1e-62", "1e-130",
    "9.999999999999999999999999999999999999999e125", "12345678901234567890123456789012345678",
    "18446744073709551616", "-12.25", "0.5", "NULL",
};

} // namespace

class TestFrmTableNumbers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptedRowsKeepEveryDigit();

private:
    TfrmObject *logon(const QString &user, const QString &password)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmtableNumbersAlias));
    }
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableNumbersAlias, user, text); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestFrmTableNumbers::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableNumbersAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableNumbersAlias);
    sql("SYS", "CREATE USER HRCOPY IDENTIFIED BY p");
    sql("SYS", "GRANT CONNECT, RESOURCE TO HRCOPY");
    sql("HR", "CREATE TABLE NUMTEXT (K NUMBER(3), X NUMBER, F FLOAT)");
    int k = 0;
    for (const char *v : Values) {
        ++k;
        sql("HR", "INSERT INTO NUMTEXT VALUES (" + std::to_string(k) + ", " + v + ", " + v + ")");
    }
    sql("HR", "COMMIT");
    RegisterTableEditor();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableNumbers::scriptedRowsKeepEveryDigit()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    Settings().ScriptOption.Insert = true;
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    TfrmObject *copy = logon(u"hrcopy"_qs, u"p"_qs);
    TfrmObject *dba = logon(u"systemx"_qs, u"manager"_qs);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    hr->WriteObjectScript(45, u"HR"_qs, u"NUMTEXT"_qs, b);
    const QString script = QString::fromUtf8(b.data());
    QVERIFY2(script.contains(u".0333333333333333333333333333333333333333"_qs), qPrintable(script));
    QCOMPARE(tabletest::runScript(copy, script), QStringList());
    const QString rows = u"SELECT K, X, F FROM %1.NUMTEXT ORDER BY K"_qs;
    const QStringList original = rowsOf(dba, rows.arg(u"HR"_qs));
    QCOMPARE(original.size(), int(std::size(Values)));
    QVERIFY2(original.first().contains(u".0333333333333333333333333333333333333333"_qs),
             qPrintable(original.first()));
    QCOMPARE(rowsOf(dba, rows.arg(u"HRCOPY"_qs)), original);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM HR.NUMTEXT A, HRCOPY.NUMTEXT B WHERE A.K = B.K AND "
                        "A.X = B.X AND A.F = B.F"_qs),
             QStringList{u"11"_qs});
    closeAllWindows(main.get());
}

QTEST_MAIN(TestFrmTableNumbers)
#include "tst_frmtable_numbers.moc"
