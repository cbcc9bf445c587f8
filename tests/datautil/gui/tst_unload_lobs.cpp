// The loader window keeps LOB text whole: CLOB and NCLOB values of every
// size, from NULL and empty through one character and the 4000, 32767 and
// 65535 byte edges to megabytes of Japanese text with quotes, commas, line
// breaks and the record terminator's characters, are unloaded, the rows
// deleted and loaded back by the home's loader; a second session then finds
// every value equal to a copy taken before, NULLs and empty LOBs apart.
#include "loaderfixture.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnsettings.h"
#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace vn;
using namespace maintest;

namespace
{

const char *const UnloadLobsAlias = "LLOB1108";

// Text of `chars` characters cycling through ASCII, Japanese, a doubled
// quote, a comma, the record terminator and line breaks.
QString textOf(int chars)
{
    static const QString pattern = u"行テキスト, \"引用\" |\"\r\nabc,|\"\n"_qs;
    QString out;
    out.reserve(chars);
    while (out.size() < chars)
        out += pattern;
    out.truncate(chars);
    return out;
}

struct LobRow {
    int id;
    std::optional<QString> clob; // nullopt: NULL
    std::optional<QString> nclob;
};

} // namespace

class TestUnloadLobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLobSizeLoadsBackEqual();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir dir;
};

void TestUnloadLobs::initTestCase()
{
    main = loadertest::StartLoaderTest(sim, UnloadLobsAlias);
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    Settings().LoadOption = TLoadOption{};
}

void TestUnloadLobs::cleanupTestCase()
{
    closeAllWindows(main.get());
}

void TestUnloadLobs::everyLobSizeLoadsBackEqual()
{
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(UnloadLobsAlias));
    TfrmObject *second = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                            QString::fromLatin1(UnloadLobsAlias));
    scott->ExecSQL(u"CREATE TABLE LOBS (ID NUMBER(4), CL CLOB, NCL NCLOB, TAIL VARCHAR2(10))"_qs);
    const QList<LobRow> rows{
        {1, std::nullopt, std::nullopt},
        {2, QString(), QString()},
        {3, u" "_qs, u"  "_qs},
        {4, u"a"_qs, u"あ"_qs},
        {5, u"\""_qs, u","_qs},
        {6, textOf(4000), textOf(4001)},
        {7, textOf(32767), textOf(32768)},
        {8, QString(65535, u'x'), QString(21846, u'本')},
        {9, textOf(1500000), std::nullopt},
        {10, std::nullopt, textOf(700000)},
    };
    for (const LobRow &r : rows) {
        // Empty values are made by the server; the others are bound as text.
        const auto value = [](const std::optional<QString> &v, const QString &param,
                              const QString &empty) {
            return !v ? u"NULL"_qs : v->isEmpty() ? empty : u':' + param;
        };
        access::TvnOraQuery q;
        q.SetDatabaseName(scott->dbsMain()->DatabaseName());
        q.SetSQLText(
            u"INSERT INTO LOBS (ID, CL, NCL, TAIL) VALUES (%1, %2, %3, 'end')"_qs.arg(r.id).arg(
                value(r.clob, u"CL"_qs, u"EMPTY_CLOB()"_qs),
                value(r.nclob, u"NCL"_qs, u"EMPTY_CLOB()"_qs)));
        if (r.clob && !r.clob->isEmpty())
            q.ParamByName(u"CL"_qs)->SetAsString(*r.clob);
        if (r.nclob && !r.nclob->isEmpty())
            q.ParamByName(u"NCL"_qs)->SetAsString(*r.nclob);
        q.ExecSQL();
    }
    scott->ExecSQL(u"COMMIT"_qs);
    // What the server holds: lengths (-1 for NULL), checked against what
    // was bound, and a copy to compare the loaded rows with.
    const QString lengths =
        u"SELECT ID, NVL(DBMS_LOB.GETLENGTH(CL), -1), NVL(DBMS_LOB.GETLENGTH(NCL), -1), TAIL "
        "FROM SCOTT.%1 ORDER BY ID"_qs;
    QStringList expected;
    for (const LobRow &r : rows) {
        const auto length = [](const std::optional<QString> &v) {
            return v ? QString::number(v->size()) : u"-1"_qs;
        };
        expected << QString::number(r.id) + u'|' + length(r.clob) + u'|' + length(r.nclob) +
                        u"|end"_qs;
    }
    QCOMPARE(rowsOf(second, lengths.arg(u"LOBS"_qs)), expected);
    scott->ExecSQL(u"CREATE TABLE LOBS_SAVED AS SELECT * FROM LOBS"_qs);

    TvnWindowArgs args;
    args.Text = u"SCOTT.LOBS"_qs;
    auto *l = qobject_cast<TfrmLoader *>(main->OpenWindow(u"TfrmLoader"_qs, scott, args));
    QVERIFY(l);
    const QString out = dir.filePath(u"out/"_qs);
    QDir().mkpath(out);
    QCOMPARE(loadertest::UnloadInto(l, out).value(1), u"処理を完了しました。"_qs);

    scott->ExecSQL(u"DELETE FROM LOBS"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(loadertest::LoadWithTheHomesLoader(l, out + u"SCOTT.LOBS.CTL"_qs).value(1),
             u"ロードを完了しました。"_qs);
    QVERIFY2(l->txtLog->text().contains(u"10 Rows successfully loaded."_qs),
             qPrintable(l->txtLog->text()));

    QCOMPARE(rowsOf(second, lengths.arg(u"LOBS"_qs)), expected);
    // Every value equal to the copy's, character for character.
    QCOMPARE(rowsOf(second,
                    u"SELECT COUNT(*) FROM SCOTT.LOBS A, SCOTT.LOBS_SAVED B WHERE A.ID = B.ID AND "
                    "(A.CL IS NULL AND B.CL IS NULL OR DBMS_LOB.COMPARE(A.CL, B.CL) = 0) AND "
                    "(A.NCL IS NULL AND B.NCL IS NULL OR DBMS_LOB.COMPARE(A.NCL, B.NCL) = 0)"_qs),
             QStringList{QString::number(rows.size())});
    QCOMPARE(
        rowsOf(second, u"SELECT DBMS_LOB.SUBSTR(CL, 40, 1499961) FROM SCOTT.LOBS WHERE ID = 9"_qs),
        QStringList{textOf(1500000).right(40)});
}

QTEST_MAIN(TestUnloadLobs)
#include "tst_unload_lobs.moc"
