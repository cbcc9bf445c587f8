// The loader window keeps the sign of a year before Christ: DATE and every
// TIMESTAMP kind holding years BC, the first and the last day Oracle knows
// are unloaded, emptied and loaded back by the home's loader with the same
// values, seen from a second session.
#include "loaderfixture.h"

#include "common/vnsettings.h"
#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "platform/filebytes.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const UnloadDatesAlias = "LDAT1108";

// K, D (DATE), TS (TIMESTAMP(9)), TZ (WITH TIME ZONE), TL (WITH LOCAL TIME ZONE)
const char *const Rows[] = {
    "1, TO_DATE('-4712-01-01', 'SYYYY-MM-DD'), "
    "TO_TIMESTAMP('-4712-01-01 00:00:00.000000001', 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
    "TO_TIMESTAMP_TZ('-4712-01-01 12:00:00 +01:00', 'SYYYY-MM-DD HH24:MI:SS TZH:TZM'), "
    "TO_TIMESTAMP('-4712-01-02 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')",
    "2, TO_DATE('-0044-03-15 10:20:30', 'SYYYY-MM-DD HH24:MI:SS'), "
    "TO_TIMESTAMP('-0044-03-15 10:20:30.123456789', 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
    "TO_TIMESTAMP_TZ('-0044-03-15 10:20:30.5 -05:00', 'SYYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), "
    "TO_TIMESTAMP('-0044-03-15 10:20:30.25', 'SYYYY-MM-DD HH24:MI:SS.FF')",
    "3, TO_DATE('0001-01-01', 'YYYY-MM-DD'), TIMESTAMP '0001-01-01 00:00:00', NULL, NULL",
    "4, TO_DATE('9999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'), "
    "TIMESTAMP '9999-12-31 23:59:59.999999999', NULL, NULL",
    "5, NULL, NULL, NULL, NULL",
};

} // namespace

class TestUnloadDates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void yearsBeforeChristLoadBackWithTheirSign();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir dir;
};

void TestUnloadDates::initTestCase()
{
    main = loadertest::StartLoaderTest(sim, UnloadDatesAlias);
    Exec(sim, UnloadDatesAlias, "SCOTT",
         "CREATE TABLE DAYS (K NUMBER(3), D DATE, TS TIMESTAMP(9), TZ TIMESTAMP(9) WITH TIME ZONE, "
         "TL TIMESTAMP(9) WITH LOCAL TIME ZONE)");
    for (const char *row : Rows)
        Exec(sim, UnloadDatesAlias, "SCOTT", std::string("INSERT INTO DAYS VALUES (") + row + ")");
    Exec(sim, UnloadDatesAlias, "SCOTT", "COMMIT");
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    Settings().LoadOption = TLoadOption{};
}

void TestUnloadDates::cleanupTestCase()
{
    closeAllWindows(main.get());
}

void TestUnloadDates::yearsBeforeChristLoadBackWithTheirSign()
{
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(UnloadDatesAlias));
    TfrmObject *second = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                            QString::fromLatin1(UnloadDatesAlias));
    const loadertest::RoundTrip trip =
        loadertest::UnloadEmptyAndLoadBack(main.get(), scott, u"DAYS"_qs, dir.filePath(u"out"_qs));
    QCOMPARE(trip.unloaded, u"処理を完了しました。"_qs);
    QVERIFY2(trip.data.contains("-4712/01/01 00:00:00,") &&
                 trip.data.contains("-0044/03/15 10:20:30.123456789,"),
             trip.data.constData());
    // A year of our era is written as before, without the blank the server
    // writes where a sign would stand.
    QVERIFY2(trip.data.contains(",0001/01/01 00:00:00,") &&
                 trip.data.contains(",9999/12/31 23:59:59.999999999") && !trip.data.contains(" 0001/") &&
                 !trip.data.contains(" 9999/"),
             trip.data.constData());
    QCOMPARE(trip.loaded, u"ロードを完了しました。"_qs);
    const QString rows = u"SELECT K, TO_CHAR(D, 'SYYYY-MM-DD HH24:MI:SS'), "
                         "TO_CHAR(TS, 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
                         "TO_CHAR(TZ, 'SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM'), "
                         "TO_CHAR(TL, 'SYYYY-MM-DD HH24:MI:SS.FF9') FROM SCOTT.%1 ORDER BY K"_qs;
    const QStringList saved = rowsOf(second, rows.arg(u"DAYS_SAVED"_qs));
    QCOMPARE(saved.size(), int(std::size(Rows)));
    QVERIFY2(saved.value(0).contains(u"-4712-01-01 00:00:00"_qs), qPrintable(saved.value(0)));
    QVERIFY2(saved.value(1).contains(u"-0044-03-15 10:20:30.123456789"_qs), qPrintable(saved.value(1)));
    QCOMPARE(rowsOf(second, rows.arg(u"DAYS"_qs)), saved);
}

QTEST_MAIN(TestUnloadDates)
#include "tst_unload_dates.moc"
