// The SQL builder against the simulator: designs write statements that give
// the rows of a hand-written query, and sample queries either come back from
// the design with the same rows or are refused.
#include "sqlfixture.h"

#include "sqltext/vnsqlparse.h"
#include "sqltools/vnsqlbldmodel.h"

#include <QFile>

using namespace sqltest;

namespace
{

QStringList fileLines(const QString &name)
{
    QFile f(QString::fromUtf8(TEST_DATA_DIR) + u"/sqlbuild/"_qs + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

QStringList queryRows(const QString &sql)
{
    return sqltest::server().rowsOf(sql);
}

struct Sample
{
    QString sql;
    bool kept = false;
    int line = 0;
};

QList<Sample> samples()
{
    QList<Sample> out;
    Sample cur;
    bool in = false;
    const QStringList lines = fileLines(u"sample_selects.sql"_qs);
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (!in && (t == u"-- kept" || t == u"-- refused")) {
            cur = Sample{QString(), t == u"-- kept", i + 1};
            in = true;
        } else if (in) {
            cur.sql += lines[i] + u'\n';
            if (t.endsWith(u';')) {
                cur.sql = cur.sql.trimmed();
                cur.sql.chop(1);
                out << cur;
                in = false;
            }
        }
    }
    return out;
}

} // namespace

class TestSQLBuildSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void generatedStatementsGiveTheRowsOfTheirHandWrittenTwins_data();
    void generatedStatementsGiveTheRowsOfTheirHandWrittenTwins();
    void sampleQueriesComeBackWithTheirRowsOrAreRefused();
    void tablesAreReadThroughSynonymsWithTheirKeys();

private:
    std::unique_ptr<TvnSQLBuildDictionary> m_dictionary;
};

void TestSQLBuildSim::initTestCase()
{
    sqltest::server().start();
    for (const QString &line : fileLines(u"sample_schema.sql"_qs))
        if (!line.trimmed().isEmpty())
            sqltest::server().exec("SCOTT", line.trimmed().toStdString());
    sqltest::server().other->ExecSQL(u"CREATE TABLE \"社員\" (\"番号\" NUMBER, \"group\" VARCHAR2(10))"_qs);
    m_dictionary = CreateSQLBuildDictionary(sqltest::kOther, u"SCOTT"_qs);
}

void TestSQLBuildSim::cleanupTestCase()
{
    m_dictionary.reset();
    sqltest::server().stop();
}

using Design = std::function<void(TvnSQLBuildModel &)>;
Q_DECLARE_METATYPE(Design)

void TestSQLBuildSim::generatedStatementsGiveTheRowsOfTheirHandWrittenTwins_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("twin");

    QTest::newRow("join, aggregate, group, order")
        << Design([](TvnSQLBuildModel &m) {
               TvnSQLBuildBox *a = m.AddTable(u"EMPLOYEES"_qs);
               TvnSQLBuildBox *b = m.AddTable(u"departments"_qs);
               m.AddConnect(a, u"DEPARTMENT_ID"_qs, b, u"DEPARTMENT_ID"_qs);
               m.AddColumnRows(b, {u"DEPARTMENT_NAME"_qs});
               m.Rows[0][gcFunc] = u"GROUP BY"_qs;
               m.Rows[0][gcSort] = u"降順"_qs;
               m.AddColumnRows(a, {u"SALARY"_qs});
               m.Rows[1][gcFunc] = u"SUM"_qs;
               m.Rows[1][gcAlias] = u"TOTAL"_qs;
           })
        << u"SELECT|  b.DEPARTMENT_NAME,|  SUM(a.SALARY) TOTAL|FROM|  EMPLOYEES a,|"
           "  DEPARTMENTS b|WHERE|  a.DEPARTMENT_ID = b.DEPARTMENT_ID|"
           "GROUP BY b.DEPARTMENT_NAME|ORDER BY b.DEPARTMENT_NAME DESC"_qs
        << u"SELECT d.department_name, sum(e.salary) FROM employees e JOIN departments d "
           "ON d.department_id = e.department_id GROUP BY d.department_name "
           "ORDER BY 1 DESC"_qs;
    QTest::newRow("outer join keeps employees without department")
        << Design([](TvnSQLBuildModel &m) {
               TvnSQLBuildBox *a = m.AddTable(u"EMPLOYEES"_qs);
               TvnSQLBuildBox *b = m.AddTable(u"DEPARTMENTS"_qs);
               m.AddConnect(a, u"DEPARTMENT_ID"_qs, b, u"DEPARTMENT_ID"_qs, 0, 1);
               m.AddColumnRows(a, {u"LAST_NAME"_qs});
               m.AddColumnRows(b, {u"DEPARTMENT_NAME"_qs});
               m.Rows[0][gcOrder] = u"1"_qs;
           })
        << u"SELECT|  a.LAST_NAME,|  b.DEPARTMENT_NAME|FROM|  EMPLOYEES a,|  DEPARTMENTS b|"
           "WHERE|  a.DEPARTMENT_ID = b.DEPARTMENT_ID(+)|ORDER BY a.LAST_NAME"_qs
        << u"SELECT e.last_name, d.department_name FROM employees e LEFT JOIN departments d "
           "ON d.department_id = e.department_id ORDER BY 1"_qs;
    QTest::newRow("conditions and having")
        << Design([](TvnSQLBuildModel &m) {
               m.AddTable(u"EMPLOYEES"_qs);
               m.AddColumnRows(m.Tables()[0].get(), {u"JOB_ID"_qs, u"SALARY"_qs});
               m.Rows[0][gcFunc] = u"GROUP BY"_qs;
               m.Rows[1][gcFunc] = u"MAX"_qs;
               m.Rows.last() = {u"a.SALARY"_qs, {}, {}, {}, {}, {}, u"BETWEEN 4000 AND 20000"_qs};
               m.KeepEntryRow();
               m.Rows.last() = {u"COUNT(*)"_qs, {}, {}, {}, {}, u"HAVING"_qs, u"> 1"_qs};
               m.KeepEntryRow();
           })
        << u"SELECT|  a.JOB_ID,|  MAX(a.SALARY)|FROM|  EMPLOYEES a|WHERE|"
           "  a.SALARY BETWEEN 4000 AND 20000|GROUP BY a.JOB_ID|HAVING|  COUNT(*) > 1"_qs
        << u"SELECT job_id, max(salary) FROM employees WHERE salary >= 4000 AND salary <= "
           "20000 GROUP BY job_id HAVING count(*) >= 2"_qs;
    QTest::newRow("quoted Japanese and lower-case names")
        << Design([](TvnSQLBuildModel &m) {
               TvnSQLBuildBox *a = m.AddTable(u"\"社員\""_qs);
               m.AddColumnRows(a, {u"番号"_qs, u"group"_qs});
           })
        << u"SELECT|  a.\"番号\",|  a.\"group\"|FROM|  \"社員\" a"_qs
        << u"SELECT * FROM \"社員\""_qs;
}

void TestSQLBuildSim::generatedStatementsGiveTheRowsOfTheirHandWrittenTwins()
{
    QFETCH(Design, design);
    QFETCH(QString, lines);
    QFETCH(QString, twin);
    TvnSQLBuildModel model;
    model.SetDictionary(m_dictionary.get());
    design(model);
    QCOMPARE(model.GenerateLines().join(u'|'), lines);
    const QString sql = model.GenerateSQL();
    const QStringList rows = queryRows(sql);
    if (!twin.contains(u"社員"_qs))
        QVERIFY(!rows.isEmpty());
    QCOMPARE(rows, queryRows(twin));
}

void TestSQLBuildSim::sampleQueriesComeBackWithTheirRowsOrAreRefused()
{
    const QList<Sample> all = samples();
    QVERIFY(all.size() >= 20);
    for (const Sample &s : all) {
        const QByteArray where = "sample at line " + QByteArray::number(s.line);
        TvnSQLBuildModel model;
        model.SetDictionary(m_dictionary.get());
        try {
            model.ParseSQL(s.sql);
        } catch (const ESQLParseError &e) {
            QVERIFY2(!s.kept, where + " was refused");
            QCOMPARE(e.message(), SQLBuildRefusal());
            QVERIFY2(model.Tables().empty(), where);
            continue;
        }
        QVERIFY2(s.kept, where + " was read back: " + model.GenerateSQL().toUtf8());
        const QString again = model.GenerateSQL();
        QStringList before, after;
        try {
            before = queryRows(s.sql);
            after = queryRows(again);
        } catch (const std::exception &e) {
            QFAIL(where + ": " + e.what() + "\n" + again.toUtf8());
        }
        if (!s.sql.contains(u"ORDER BY"_qs)) {
            before.sort();
            after.sort();
        }
        QVERIFY2(!before.isEmpty(), where);
        QVERIFY2(before == after, where + "\n" + again.toUtf8());
    }
}

void TestSQLBuildSim::tablesAreReadThroughSynonymsWithTheirKeys()
{
    sqltest::server().exec("SYS", "CREATE PUBLIC SYNONYM SB_JOBS FOR SCOTT.JOBS");
    TvnSQLBuildModel model;
    model.SetDictionary(m_dictionary.get());
    TvnSQLBuildBox *box = model.AddTable(u"sb_jobs"_qs);
    QCOMPARE(box->TableName, u"SB_JOBS"_qs);
    QStringList names;
    for (const TvnSQLBuildColumn &c : std::as_const(box->Columns))
        names << c.Name + (c.Key ? u"+"_qs : QString());
    QCOMPARE(names, QStringList({u"*"_qs, u"JOB_ID+"_qs, u"JOB_TITLE"_qs, u"MIN_SALARY"_qs,
                                 u"MAX_SALARY"_qs}));
    // A subquery box lists the query's columns.
    TvnSQLBuildBox *sub = model.AddTable(u"(SELECT CITY, COUNTRY_ID C FROM LOCATIONS)"_qs);
    QCOMPARE(sub->Columns.size(), 3);
    QCOMPARE(sub->Columns[2].Name, u"C"_qs);
}

QTEST_MAIN(TestSQLBuildSim)
#include "tst_sqlbuild_sim.moc"
