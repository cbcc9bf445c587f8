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
    void specialValuesLoadBackWhole_data();
    void specialValuesLoadBackWhole();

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

void TestUnloadNumbers::specialValuesLoadBackWhole_data()
{
    QTest::addColumn<QString>("numericCharacters");
    QTest::newRow("point") << ".,";
    QTest::newRow("comma") << ",.";
}

// Binary floats' special values and the ends of each type's range, unloaded
// while the session writes numbers with either decimal character: every row
// loads back with the same values, as the server itself writes them.
void TestUnloadNumbers::specialValuesLoadBackWhole()
{
    QFETCH(QString, numericCharacters);
    const char *const rows[] = {
        "TO_BINARY_DOUBLE('NaN'), TO_BINARY_FLOAT('NaN'), 1.5",
        "TO_BINARY_DOUBLE('Inf'), TO_BINARY_FLOAT('Inf'), 9.999999999999999999999999999999999999999e125",
        "TO_BINARY_DOUBLE('-Inf'), TO_BINARY_FLOAT('-Inf'), -9.999999999999999999999999999999999999999e125",
        "TO_BINARY_DOUBLE('-0'), TO_BINARY_FLOAT('-0'), 1e-130",
        "1.7976931348623157E+308d, 3.40282347E+38f, -1e-130",
        "-4.9E-324d, 1.4E-45f, -0.5",
        "2.2250738585072014E-308d, -1.17549435E-38f, 0",
    };
    const QString table = u"SPECIALS_%1"_qs.arg(QTest::currentDataTag()).toUpper();
    Exec(sim, UnloadNumbersAlias, "SCOTT",
         "CREATE TABLE " + table.toStdString() +
             " (K NUMBER(3), BD BINARY_DOUBLE, BF BINARY_FLOAT, N NUMBER)");
    int k = 0;
    for (const char *row : rows)
        Exec(sim, UnloadNumbersAlias, "SCOTT",
             "INSERT INTO " + table.toStdString() + " VALUES (" + std::to_string(++k) + ", " + row + ")");
    Exec(sim, UnloadNumbersAlias, "SCOTT", "COMMIT");
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(UnloadNumbersAlias));
    TfrmObject *second = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                            QString::fromLatin1(UnloadNumbersAlias));
    scott->ExecSQL(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '%1'"_qs.arg(numericCharacters));
    const loadertest::RoundTrip trip = loadertest::UnloadEmptyAndLoadBack(
        main.get(), scott, table, dir.filePath(u"special_"_qs + QTest::currentDataTag()));
    QCOMPARE(trip.unloaded, u"処理を完了しました。"_qs);
    QCOMPARE(trip.loaded, u"ロードを完了しました。"_qs);
    // The server's own texts, read by a session of its default characters.
    const QString texts = u"SELECT K, TO_CHAR(BD), TO_CHAR(BF), TO_CHAR(N) FROM SCOTT.%1 ORDER BY K"_qs;
    const QStringList saved = rowsOf(second, texts.arg(table + u"_SAVED"_qs));
    QCOMPARE(saved.size(), int(std::size(rows)));
    QVERIFY2(saved.first().startsWith(u"1|Nan|Nan|1.5"_qs), qPrintable(saved.first()));
    QCOMPARE(rowsOf(second, texts.arg(table)), saved);
    QCOMPARE(rowsOf(second, u"SELECT COUNT(*) FROM SCOTT.%1 A, SCOTT.%1_SAVED B WHERE A.K = B.K "
                            "AND A.BD = B.BD AND A.BF = B.BF AND A.N = B.N"_qs.arg(table)),
             QStringList{QString::number(std::size(rows))});
}

QTEST_MAIN(TestUnloadNumbers)
#include "tst_unload_numbers.moc"
