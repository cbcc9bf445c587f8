// The loader window keeps every digit of NUMBER values: a table holding
// quotients of 39 and 40 digits, 38-digit integers, integers beyond 2^63 and
// the ends of NUMBER's range is unloaded, emptied and loaded back by the
// home's loader with the same numbers, seen from a second session.
#include "loaderfixture.h"

#include "common/vnsettings.h"
#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "platform/filebytes.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const UnloadNumbersAlias = "LNUM1107";

const char *const Values[] = {
    "1/30", "1/3", "2/3*1000", "-1/3*1e-20", "-1e-62", "1e-130",
    "9.999999999999999999999999999999999999999e125", "12345678901234567890123456789012345678",
    "18446744073709551616", "-12.25", "0.5", "NULL",
};

} // namespace

class TestUnloadNumbers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void unloadedNumbersLoadBackWhole();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir dir;
};

void TestUnloadNumbers::initTestCase()
{
    main = loadertest::StartLoaderTest(sim, UnloadNumbersAlias);
    Exec(sim, UnloadNumbersAlias, "SCOTT", "CREATE TABLE NUMTEXT (K NUMBER(3), X NUMBER)");
    int k = 0;
    for (const char *v : Values) {
        ++k;
        Exec(sim, UnloadNumbersAlias, "SCOTT",
             "INSERT INTO NUMTEXT VALUES (" + std::to_string(k) + ", " + v + ")");
    }
    Exec(sim, UnloadNumbersAlias, "SCOTT", "COMMIT");
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    Settings().LoadOption = TLoadOption{};
}

void TestUnloadNumbers::cleanupTestCase()
{
    closeAllWindows(main.get());
}

void TestUnloadNumbers::unloadedNumbersLoadBackWhole()
{
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(UnloadNumbersAlias));
    TfrmObject *second =
        TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(UnloadNumbersAlias));
    const QString rows = u"SELECT K, X FROM SCOTT.%1 ORDER BY K"_qs;
    const loadertest::RoundTrip trip =
        loadertest::UnloadEmptyAndLoadBack(main.get(), scott, u"NUMTEXT"_qs, dir.filePath(u"out"_qs));
    QCOMPARE(trip.unloaded, u"処理を完了しました。"_qs);
    for (const char *text : {".0333333333333333333333333333333333333333", ".3333333333333333333333333333333333333333",
                             "666.666666666666666666666666666666666667", "1E-130"})
        QVERIFY2(trip.data.contains(QByteArray(text) + '"') || trip.data.contains(QByteArray(text) + ','),
                 trip.data.constData());
    QCOMPARE(trip.loaded, u"ロードを完了しました。"_qs);
    const QStringList saved = rowsOf(second, rows.arg(u"NUMTEXT_SAVED"_qs));
    QCOMPARE(saved.size(), int(std::size(Values)));
    QCOMPARE(rowsOf(second, rows.arg(u"NUMTEXT"_qs)), saved);
    QCOMPARE(rowsOf(second, u"SELECT COUNT(*) FROM SCOTT.NUMTEXT A, SCOTT.NUMTEXT_SAVED B WHERE A.K = B.K "
                            "AND A.X = B.X"_qs),
             QStringList{u"11"_qs});
}

QTEST_MAIN(TestUnloadNumbers)
#include "tst_unload_numbers.moc"
