// The generator's runs against the simulator: columns and keys read from the
// dictionary, rows sent in groups with the commit interval, Escape rolling
// back what the last interval left open, errors answered row by row, the
// parent-table mode, linked tables and the test run into a temporary copy.
// What the server holds is read through a second session.
#include "../access/simhost.h"
#include "otherrows.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "datautil/vndatagen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

const char kAlias[] = "VNDATAGEN";
constexpr qint32 kVersion = 100204;

// Fixture over the simulator: prepareSchema builds the tables once, and each test gets two open
// sessions. The runner writes through db. The other session only reads, so its counts show what
// another session can see once the generator has committed.
class DataGenSim : public simhost::SimSuite<kAlias>
{
protected:
    // DG_DEPT's three rows are the parent and link source, and DG_EMPTY has none. The tests refer
    // to DG_ITEM's columns by position: 1 CODE, 2 NAME, 3 KANA, 4 PRICE, 5 QTY, 6 MADE, 8 NOTE and
    // 9 DEPTNO. DG_CHILD refers to DG_DEPT and has no key of its own.
    void prepareSchema() override
    {
        execAs("SCOTT", "CREATE TABLE DG_DEPT (DEPTNO NUMBER(4) PRIMARY KEY, DNAME "
                        "VARCHAR2(14) NOT NULL)");
        execAs("SCOTT", "INSERT INTO DG_DEPT VALUES (10, 'ACCOUNTING')");
        execAs("SCOTT", "INSERT INTO DG_DEPT VALUES (20, 'RESEARCH')");
        execAs("SCOTT", "INSERT INTO DG_DEPT VALUES (30, 'SALES')");
        execAs("SCOTT", "CREATE TABLE DG_EMPTY (X VARCHAR2(5))");
        execAs("SCOTT", "CREATE TABLE DG_ITEM (ID NUMBER(8) PRIMARY KEY, CODE VARCHAR2(8) "
                        "NOT NULL UNIQUE, NAME VARCHAR2(20), KANA NVARCHAR2(6), PRICE "
                        "NUMBER(7,2), QTY NUMBER NOT NULL, MADE DATE DEFAULT SYSDATE, SOLD "
                        "DATE, NOTE CHAR(4), DEPTNO NUMBER(4) REFERENCES DG_DEPT)");
        execAs("SCOTT", "CREATE TABLE DG_CHILD (DEPTNO NUMBER(4) NOT NULL REFERENCES "
                        "DG_DEPT, SEQ NUMBER(4) NOT NULL, DNAME VARCHAR2(14))");
        // The setup rows must be committed so the sessions opened later can read the departments.
        execAs("SCOTT", "COMMIT");
    }
    void SetUp() override
    {
        simhost::SimSuite<kAlias>::SetUp();
        // If the base setup already failed fatally, opening sessions would only add noise, so the
        // test stops here.
        if (HasFatalFailure())
            return;
        // Only the generated tables are emptied between tests, and the departments stay. Every
        // test therefore starts with zero item and child rows and the same three parents.
        execAs("SCOTT", "DELETE FROM DG_ITEM");
        execAs("SCOTT", "DELETE FROM DG_CHILD");
        execAs("SCOTT", "COMMIT");
        db = newDatabase();
        db->SetDatabaseName(u"DATAGEN"_s);
        db->Open();
        other = newDatabase();
        other->SetDatabaseName(u"DATAGENOTHER"_s);
        other->Open();
    }
    // The runner is built over *db, so it is released before the session it uses, and both go
    // before the suite's own teardown.
    void TearDown() override
    {
        runner.reset();
        db.reset();
        other.reset();
        simhost::SimSuite<kAlias>::TearDown();
    }

    // Each result row comes back as one string with its fields joined by '|', for example
    // "1|2000|2000".
    QStringList rowsOf(const QString &sql) { return datagentest::RowsOf(u"DATAGENOTHER"_s, sql); }
    int countOf(const QString &table)
    {
        // The argument is pasted after FROM, so it may carry an alias or a WHERE clause, as in
        // "DG_ITEM WHERE PRICE IS NULL". If no row comes back, value(0) is empty and the count
        // reads as 0.
        return rowsOf(u"SELECT COUNT(*) FROM "_s + table).value(0).toInt();
    }
    int journalCount(const std::string &text)
    {
        int n = 0;
        for (const auto &e : journal())
            n += e.text == text && e.kind == "execute";
        return n;
    }

    // The item table's columns with their default rules.
    TDataGenColumns itemColumns(bool parentMode = false)
    {
        // Asking with parentMode true also fills the foreign key columns and the parent table.
        // Without it ForeignColumns stays empty.
        TDataGenColumns cols =
            LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, u"DG_ITEM"_s, parentMode);
        // A fixed base time keeps the date rules the same from run to run. The false and empty
        // list mean no parent mode and no parent columns.
        SetDefaultRules(cols, false, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        return cols;
    }
    // Each call replaces the previous runner, so a test looping over cases gets a fresh one each
    // time. The log keeps growing unless the test clears it. A fixed seed makes the random values
    // repeatable.
    TDataGenRunner &makeRunner(TColRules &rules, const QString &table, quint64 seed = 1)
    {
        host.Log = [this](const QString &line) { log << line; };
        runner = std::make_unique<TDataGenRunner>(*db, kVersion, rules, host, seed);
        runner->Schema = u"SCOTT"_s;
        runner->Table = table;
        // The word list folder is an empty temporary directory.
        runner->WordListFolder = words.path();
        // The charset comes from the open session, so string lengths are counted in the server's
        // bytes and not in characters.
        runner->Charset = TDbCharset::Of(*db);
        return *runner;
    }

    std::unique_ptr<access::TvnOraDatabase> db, other;
    std::unique_ptr<TDataGenRunner> runner;
    TDataGenHost host;
    QStringList log;
    QTemporaryDir words;
};

TEST_F(DataGenSim, ReadsColumnsKeysAndTheParentOfTheFirstForeignKey)
{
    // Parent mode is on here, so the first foreign key and its parent are read as well.
    const TDataGenColumns cols = LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, u"DG_ITEM"_s, true);
    QStringList names;
    for (const TColParams &r : cols.Rules)
        names << r.Name;
    // Rules come back in table column order, and the other tests rely on this when they index
    // Rules by position.
    EXPECT_EQ(names, QStringList({u"ID"_s, u"CODE"_s, u"NAME"_s, u"KANA"_s, u"PRICE"_s, u"QTY"_s,
                                  u"MADE"_s, u"SOLD"_s, u"NOTE"_s, u"DEPTNO"_s}));
    EXPECT_EQ(cols.KeyColumns, QStringList({u"ID"_s}));
    EXPECT_TRUE(cols.UniqueColumns.contains(u"CODE"_s));
    EXPECT_EQ(cols.ForeignColumns, QStringList({u"DEPTNO"_s}));
    EXPECT_EQ(cols.ReferencedColumns, QStringList({u"DEPTNO"_s}));
    EXPECT_EQ(cols.ParentTable, u"DG_DEPT"_s);
    // PRICE NUMBER(7,2) gives Length 7 and Scale 2, while CODE VARCHAR2(8) gives Length 8.
    EXPECT_EQ(cols.Rules[4].Length, 7);
    EXPECT_EQ(cols.Rules[4].Scale, 2);
    EXPECT_EQ(cols.Rules[1].Length, 8);
    EXPECT_TRUE(cols.Rules[5].Mandatory);
    // The default text is compared after trimming, since the dictionary may keep blanks around it.
    EXPECT_EQ(TrimBlanks(cols.Rules[6].DefaultText), u"SYSDATE"_s);
    // The same table read without parent mode reports no foreign columns.
    EXPECT_EQ(LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, u"DG_ITEM"_s, false).ForeignColumns,
              QStringList());
}

TEST_F(DataGenSim, DefaultRulesFillTheTableWithValuesTheServerAccepts)
{
    TDataGenColumns cols = itemColumns();
    cols.Rules[9].SetType = stNone; // the foreign key is the parent mode's business
    cols.Rules[3].SetType = stRandomString;
    cols.Rules[3].StrType = 3; // full-width text into NVARCHAR2(6)
    cols.Rules[2].StrType = 3; // and into VARCHAR2(20) counted in bytes
    cols.Rules[4].SetType = stRandomNumber;
    cols.Rules[4].NullRatio = 20;
    cols.Rules[8].SetType = stRandomString;
    cols.Rules[8].StrType = 5; // a mail address cut to CHAR(4)
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
    // An interval of 0 commits only once, at the end of the run.
    r.CommitInterval = 0;
    const TDataGenResult res = r.RunNormal(2000);
    EXPECT_EQ(res.Failed, 0) << log.join(u'\n').toStdString();
    EXPECT_EQ(res.Inserted, 2000);
    EXPECT_EQ(countOf(u"DG_ITEM"_s), 2000);
    // The default rules number the key from 1 and keep CODE distinct for all 2000 rows.
    EXPECT_EQ(rowsOf(u"SELECT MIN(ID), MAX(ID), COUNT(DISTINCT CODE) FROM DG_ITEM"_s),
              QStringList({u"1|2000|2000"_s}));
    // The expected code for ID 17 is that number zero-padded to CODE's 8 characters.
    EXPECT_EQ(rowsOf(u"SELECT CODE FROM DG_ITEM WHERE ID = 17"_s), QStringList({u"00000017"_s}));
    // With a NullRatio of 20 on 2000 rows, about 400 nulls are expected. The bounds of 300 and 500
    // leave room for random spread.
    const int nulls = countOf(u"DG_ITEM WHERE PRICE IS NULL"_s);
    EXPECT_GT(nulls, 300);
    EXPECT_LT(nulls, 500);
    // With the default rules, MADE always gets a value and SOLD is always left null.
    EXPECT_EQ(countOf(u"DG_ITEM WHERE MADE IS NULL OR SOLD IS NOT NULL"_s), 0);
    EXPECT_EQ(log.first(), u"SQL 文の生成中..."_s);
    EXPECT_EQ(log.last(), u"データ作成処理が終了しました。"_s);
    EXPECT_TRUE(log.contains(u"2000 件のデータを確定"_s));
}

TEST_F(DataGenSim, CommitsAtEveryIntervalAndOnceMoreAtTheEnd)
{
    struct Case {
        int interval, rows, batch, commits;
    } cases[] = {{50, 120, 500, 3}, {50, 120, 7, 3}, {0, 120, 500, 1}, {40, 120, 500, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        execAs("SCOTT", "DELETE FROM DG_ITEM");
        execAs("SCOTT", "COMMIT");
        TDataGenColumns cols = itemColumns();
        cols.Rules[9].SetType = stNone;
        log.clear();
        TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
        r.CommitInterval = c.interval;
        r.BatchRows = c.batch;
        // The journal is cleared so that only this run's COMMIT statements are counted.
        clearJournal();
        const TDataGenResult res = r.RunNormal(c.rows);
        EXPECT_EQ(res.Inserted, c.rows);
        EXPECT_EQ(res.Commits, c.commits);
        EXPECT_EQ(journalCount("COMMIT"), c.commits);
        QStringList lines = log.filter(u"件のデータを確定"_s);
        // Only the interval of 50 has its log lines checked one by one.
        if (c.interval == 50) {
            EXPECT_EQ(lines, QStringList({u"50 件のデータを確定"_s, u"100 件のデータを確定"_s,
                                          u"120 件のデータを確定"_s}));
        }
        EXPECT_EQ(countOf(u"DG_ITEM"_s), c.rows);
    }
}

TEST_F(DataGenSim, EscapeRollsBackTheOpenIntervalAndKeepsTheCommittedRows)
{
    TDataGenColumns cols = itemColumns();
    cols.Rules[9].SetType = stNone;
    int polls = 0;
    // Escape answers true on its sixth poll only. Every earlier poll lets the run go on.
    host.Escape = [&polls] { return ++polls == 6; };
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
    r.CommitInterval = 50;
    // With an interval of 50, batches of 30 split at each boundary into 30, 20, 30, 20 and 30,
    // which makes 130 rows. The commits fall at 50 and 100, so the last 30 rows are still open
    // when the run stops.
    r.BatchRows = 30; // groups of 30 and 20: Escape comes after 130 rows
    const TDataGenResult res = r.RunNormal(1000);
    EXPECT_TRUE(res.Cancelled);
    EXPECT_EQ(res.Inserted, 130);
    EXPECT_EQ(countOf(u"DG_ITEM"_s), 100) << "rows after the last interval are rolled back";
    // A query on the runner's own session must also see 100 rows. This shows the open 30 were
    // rolled back, not merely left uncommitted.
    access::TvnOraQuery own;
    own.SetDatabaseName(u"DATAGEN"_s);
    own.SetSQLText(u"SELECT COUNT(*), MAX(ID) FROM DG_ITEM"_s);
    own.Open();
    EXPECT_EQ(own.Fields()[0]->AsString(), u"100"_s);
    EXPECT_EQ(own.Fields()[1]->AsString(), u"100"_s);
    own.Close();
    // The run ends with four log lines: a blank line, the cancel message, another blank line and
    // the closing message.
    EXPECT_EQ(log.mid(log.size() - 4), QStringList({QString(), u"処理を中断しました。"_s, QString(),
                                                    u"データ作成処理が終了しました。"_s}));
}

TEST_F(DataGenSim, AFailingRowIsLoggedAndTheAnswerDecidesWhetherTheRunGoesOn)
{
    struct Case {
        const char *name;
        int button;
        bool ignoreLater;
        qint64 inserted, failed;
        int questions;
        bool stopped;
    } cases[] = {
        // CODE is fixed, so every row after the first breaks its unique key.
        {"yes_and_ignore", IDYES, true, 1, 9, 1, false},
        {"yes_each_time", IDYES, false, 1, 9, 9, false},
        {"no_stops", IDNO, false, 1, 1, 1, true},
    };
    // Row 1 goes in, and rows 2 to 10 each fail. Checking the ignore box means only the first
    // failure asks, while leaving it unchecked asks all 9 times. IDNO stops the run at the first
    // failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execAs("SCOTT", "DELETE FROM DG_ITEM");
        execAs("SCOTT", "COMMIT");
        TDataGenColumns cols = itemColumns();
        cols.Rules[9].SetType = stNone;
        cols.Rules[1].SetType = stChoice;
        cols.Rules[1].Values = {u"SAME"_s};
        int questions = 0;
        ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &q) {
            ++questions;
            EXPECT_EQ(q.text, u"データ生成中にエラーが発生しました。\r\n処理を継続しますか？"_s);
            EXPECT_EQ(q.checkCaptions, QStringList({u"以降のエラーを無視する"_s}));
            return MessageBoxAnswer{c.button, {c.ignoreLater}};
        });
        log.clear();
        TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
        // The interval of 4 is never reached before the failures start. The one good row is still
        // committed, as the final count shows.
        r.CommitInterval = 4;
        const TDataGenResult res = r.RunNormal(10);
        EXPECT_EQ(res.Inserted, c.inserted);
        EXPECT_EQ(res.Failed, c.failed);
        EXPECT_EQ(res.Stopped, c.stopped);
        EXPECT_EQ(questions, c.questions);
        // Each failed row writes one log line carrying the server's error code.
        EXPECT_EQ(log.filter(u"ORA-00001"_s).size(), c.failed);
        EXPECT_EQ(countOf(u"DG_ITEM"_s), 1) << "the row before the error is committed";
    }
}

TEST_F(DataGenSim, ConstraintsBrokenOnPurposeAreLoggedWithTheServersErrors)
{
    struct Case {
        int column;
        QString value; // the one choice
        const char *code;
    } cases[] = {
        {5, QString(), "ORA-01400"},                  // NULL into the NOT NULL QTY
        {5, u"abc"_s, "ORA-01722"},                   // text into a NUMBER
        {2, u"ABCDEFGHIJKLMNOPQRSTU"_s, "ORA-12899"}, // 21 bytes into VARCHAR2(20)
        {9, u"99"_s, "ORA-02291"},                    // a department that does not exist
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        TDataGenColumns cols = itemColumns();
        cols.Rules[9].SetType = stNone;
        // The rule is cleared first so that none of the column's default settings carry over into
        // the fixed choice.
        cols.Rules[std::size_t(c.column)].ClearRule();
        cols.Rules[std::size_t(c.column)].SetType = stChoice;
        // Both entries are the same value, so every row gets it. A null QString becomes a NULL in
        // the row.
        cols.Rules[std::size_t(c.column)].Values = {c.value, c.value};
        // Every answer is Yes with the ignore box checked, so all three rows are tried and each
        // one fails.
        ScopedMessageBoxAnswers answers([](const MessageBoxRequest &) {
            return MessageBoxAnswer{IDYES, {true}};
        });
        log.clear();
        TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
        const TDataGenResult res = r.RunNormal(3);
        EXPECT_EQ(res.Inserted, 0);
        EXPECT_EQ(res.Failed, 3);
        EXPECT_EQ(log.filter(QString::fromLatin1(c.code)).size(), 3)
            << log.join(u'\n').toStdString();
        EXPECT_EQ(countOf(u"DG_ITEM"_s), 0);
    }
}

TEST_F(DataGenSim, ParentModeMakesChildrenWithinTheCountsAndRestartsSerials)
{
    struct Case {
        int from, to;
    } cases[] = {{2, 2}, {1, 3}, {3, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from * 10 + c.to);
        execAs("SCOTT", "DELETE FROM DG_CHILD");
        execAs("SCOTT", "COMMIT");
        TDataGenColumns cols = LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, u"DG_CHILD"_s, true);
        // DG_CHILD's foreign key makes DG_DEPT the parent, so parent mode must be available here.
        ASSERT_TRUE(cols.ParentMode());
        const QStringList parentColumns =
            LoadDataGenColumnNames(*db, kVersion, cols.ParentOwner, cols.ParentTable);
        // The parent's column names are passed to the default rules. The final check expects each
        // child's DNAME to be taken from its parent row.
        SetDefaultRules(cols, true, parentColumns, QDateTime::currentDateTime());
        cols.Rules[1].SetType = stSerial;
        cols.Rules[1].NumFrom = 10;
        // With NumFrom 10 and Marume 5 the serial runs 10, 15, 20 and so on. Three children
        // therefore give a minimum of 10 and a maximum of 10 + 5 × 2 = 20.
        cols.Rules[1].Marume = 5;
        TDataGenRunner &r = makeRunner(cols.Rules, u"DG_CHILD"_s, 99);
        r.CommitInterval = 2;
        const TDataGenResult res = r.RunMaster(u"SCOTT"_s, u"DG_DEPT"_s, c.from, c.to);
        EXPECT_EQ(res.Failed, 0) << log.join(u'\n').toStdString();
        // The outer join keeps parents that got no children, so all three departments come back.
        // The lower bound of at least 1 child per parent is checked row by row.
        const QStringList perParent = rowsOf(
            u"SELECT D.DEPTNO, COUNT(C.SEQ), MIN(C.SEQ), MAX(C.SEQ) FROM DG_DEPT D, DG_CHILD C "
            u"WHERE C.DEPTNO (+) = D.DEPTNO GROUP BY D.DEPTNO ORDER BY 1"_s);
        ASSERT_EQ(perParent.size(), 3);
        const int low = std::min(c.from, c.to);
        for (const QString &row : perParent) {
            const QStringList f = row.split(u'|');
            const int n = f[1].toInt();
            EXPECT_GE(n, low) << row.toStdString();
            EXPECT_LE(n, c.to) << row.toStdString();
            EXPECT_EQ(f[2], u"10"_s) << "serials restart for each parent row";
            EXPECT_EQ(f[3].toInt(), 10 + 5 * (n - 1));
        }
        // Any child whose DNAME does not match the DNAME of its own department is counted here.
        EXPECT_EQ(countOf(u"DG_CHILD C WHERE C.DNAME IS NULL OR NOT EXISTS (SELECT 1 FROM "
                          u"DG_DEPT D WHERE D.DEPTNO = C.DEPTNO AND D.DNAME = C.DNAME)"_s),
                  0)
            << "parent values come from the current parent row";
    }
}

TEST_F(DataGenSim, AParentColumnTheParentLacksIsRefusedBeforeAnyRow)
{
    TDataGenColumns cols = LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, u"DG_CHILD"_s, true);
    SetDefaultRules(cols, true, {u"DEPTNO"_s}, QDateTime::currentDateTime());
    // The parent value names a column that is not among the parent columns given. The runner must
    // throw before inserting, and DG_CHILD stays empty.
    cols.Rules[1].SetType = stParentValue;
    cols.Rules[1].LinkColumn = u"NO_SUCH"_s;
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_CHILD"_s);
    EXPECT_THROW(r.RunMaster(u"SCOTT"_s, u"DG_DEPT"_s, 1, 1), std::exception);
    EXPECT_EQ(countOf(u"DG_CHILD"_s), 0);
}

TEST_F(DataGenSim, LinkedValuesExistInTheLinkedTableAndAnEmptyOneGivesNull)
{
    TDataGenColumns cols = itemColumns();
    // DEPTNO and NAME both link to DG_DEPT. The check after the run expects each item's pair to
    // come from one department row.
    cols.Rules[9].SetType = stLinkTable;
    cols.Rules[9].LinkOwner = u"SCOTT"_s;
    cols.Rules[9].LinkTable = u"DG_DEPT"_s;
    cols.Rules[9].LinkColumn = u"DEPTNO"_s;
    cols.Rules[2].SetType = stLinkTable;
    cols.Rules[2].LinkOwner = u"SCOTT"_s;
    cols.Rules[2].LinkTable = u"DG_DEPT"_s;
    cols.Rules[2].LinkColumn = u"DNAME"_s;
    // DG_EMPTY has no rows, so NOTE gets NULL in every row.
    cols.Rules[8].SetType = stLinkTable;
    cols.Rules[8].LinkTable = u"DG_EMPTY"_s;
    cols.Rules[8].LinkColumn = u"X"_s;
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
    const TDataGenResult res = r.RunNormal(300);
    EXPECT_EQ(res.Failed, 0) << log.join(u'\n').toStdString();
    // Over 300 rows, all three department numbers must turn up.
    EXPECT_EQ(rowsOf(u"SELECT DEPTNO, COUNT(*) FROM DG_ITEM GROUP BY DEPTNO ORDER BY 1"_s).size(),
              3)
        << "every parent value is reached";
    EXPECT_EQ(countOf(u"DG_ITEM I WHERE NOT EXISTS (SELECT 1 FROM DG_DEPT D WHERE D.DEPTNO = "
                      u"I.DEPTNO AND D.DNAME = I.NAME)"_s),
              0)
        << "two columns of one linked table come from the same row";
    EXPECT_EQ(countOf(u"DG_ITEM WHERE NOTE IS NOT NULL"_s), 0);
}

TEST_F(DataGenSim, TestRunFillsATemporaryCopyShowsItAndDropsIt)
{
    TDataGenColumns cols = itemColumns();
    cols.Rules[9].SetType = stNone;
    QStringList shown;
    QString testTable;
    // The callback runs while the test table still exists. Its rows are counted through the
    // generator's own session, because the table is created with ON COMMIT DELETE ROWS. The count
    // lands in the second entry of shown.
    host.ShowTest = [&](const QString &name) {
        testTable = name;
        shown = rowsOf(u"SELECT COUNT(*) FROM DUAL"_s); // the other session sees nothing
        access::TvnOraQuery q;
        q.SetDatabaseName(u"DATAGEN"_s);
        q.SetSQLText(u"SELECT COUNT(*) FROM "_s + name);
        q.Open();
        shown << q.Fields()[0]->AsString();
    };
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
    clearJournal();
    // The test table's name is the table name followed by the run time's month, day, hour, minute
    // and second, two digits each, all in quotes.
    r.RunTest(250, {}, {}, 0, 0, QDateTime(QDate(2026, 12, 14), QTime(7, 8, 9)));
    EXPECT_EQ(testTable, u"\"DG_ITEM1214070809\""_s);
    // 250 rows are asked for, but the copy is expected to hold 100.
    EXPECT_EQ(shown.value(1), u"100"_s) << "at most 100 rows";
    // The real table gets no rows, and the copy is gone after the run.
    EXPECT_EQ(countOf(u"DG_ITEM"_s), 0);
    EXPECT_EQ(countOf(u"USER_TABLES WHERE TABLE_NAME = 'DG_ITEM1214070809'"_s), 0);
    EXPECT_EQ(journalCount("CREATE GLOBAL TEMPORARY TABLE \"DG_ITEM1214070809\" ON COMMIT "
                           "DELETE ROWS AS SELECT * FROM \"SCOTT\".\"DG_ITEM\""),
              1);
    // No COMMIT is issued at all during a test run.
    EXPECT_EQ(journalCount("COMMIT"), 0);
}

TEST_F(DataGenSim, TestRunDropsItsTableWhenARowFails)
{
    TDataGenColumns cols = itemColumns();
    cols.Rules[9].SetType = stNone;
    cols.Rules[5].SetType = stChoice;
    // QTY is a NUMBER, so every row fails.
    cols.Rules[5].Values = {u"not a number"_s};
    bool shown = false;
    host.ShowTest = [&shown](const QString &) { shown = true; };
    TDataGenRunner &r = makeRunner(cols.Rules, u"DG_ITEM"_s);
    // A failing row makes RunTest throw. ShowTest is never called, but the test table must still
    // be dropped.
    EXPECT_THROW(r.RunTest(5, {}, {}, 0, 0, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
                 std::exception);
    EXPECT_FALSE(shown);
    EXPECT_EQ(countOf(u"USER_TABLES WHERE TABLE_NAME = 'DG_ITEM0102030405'"_s), 0);
}

// A name of Japanese characters is counted in the database's bytes (three
// each in AL32UTF8): the test table's name keeps within 30 of them, and the
// dropped test table is not left in the recycle bin.
TEST_F(DataGenSim, TestRunOfALongJapaneseNameFitsAndLeavesNoRecycleBinEntry)
{
    const QString table = u"売上明細データ表"_s;
    // The table is created through the generator's session and dropped with PURGE at the end.
    db->ExecSQL(u"CREATE TABLE \""_s + table + u"\" (ID NUMBER(8), NAME VARCHAR2(20))"_s);
    TDataGenColumns cols = LoadDataGenColumns(*db, kVersion, u"SCOTT"_s, table, false);
    SetDefaultRules(cols, false, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    TColRules rules = cols.Rules;
    QString testTable;
    host.ShowTest = [&testTable](const QString &name) { testTable = name; };
    TDataGenRunner &r = makeRunner(rules, table);
    // The byte arithmetic below holds only for the three-byte-per-character UTF-8 count.
    ASSERT_EQ(r.Charset.kind(), TDbCharset::Utf8);
    r.RunTest(5, {}, {}, 0, 0, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    // Six characters (18 bytes) and the ten digits of the time.
    EXPECT_EQ(testTable, u"\"売上明細デー0506070809\""_s);
    // The quotes are stripped before counting. Six characters at 3 bytes each plus 10 digits is
    // 28, which fits within 30, whereas a seventh character would make it 31.
    EXPECT_LE(TDbCharset(TDbCharset::Utf8).ByteLength(testTable.mid(1, testTable.size() - 2)), 30);
    EXPECT_EQ(countOf(u"USER_RECYCLEBIN"_s), 0);
    db->ExecSQL(u"DROP TABLE \""_s + table + u"\" PURGE"_s);
}

// A release before 8.1 has no temporary tables: the test run copies the
// table, empties the copy and drops it.
const char kAlias80[] = "VNDATAGEN80";

class DataGenSim80 : public simhost::SimSuite<kAlias80>
{
protected:
    // This profile makes the simulator behave as the older release. Both the loader and the runner
    // are given 80006 to match.
    std::string profile() const override { return "8.0.6.0.0"; }
    void prepareSchema() override
    {
        execAs("SCOTT", "CREATE TABLE DG_OLD (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(10))");
        execAs("SCOTT", "INSERT INTO DG_OLD VALUES (1, 'KEEP')");
        execAs("SCOTT", "COMMIT");
    }
};

TEST_F(DataGenSim80, TestRunCopiesEmptiesAndDropsTheTable)
{
    auto db = newDatabase();
    db->SetDatabaseName(u"DATAGEN80"_s);
    db->Open();
    TDataGenColumns cols = LoadDataGenColumns(*db, 80006, u"SCOTT"_s, u"DG_OLD"_s, false);
    SetDefaultRules(cols, false, {}, QDateTime::currentDateTime());
    TDataGenHost host;
    QStringList shown;
    host.ShowTest = [&shown](const QString &name) {
        shown = datagentest::RowsOf(u"DATAGEN80"_s,
                                    u"SELECT ID, NAME FROM "_s + name + u" ORDER BY ID"_s);
    };
    clearJournal();
    {
        TDataGenRunner r(*db, 80006, cols.Rules, host, 4);
        r.Schema = u"SCOTT"_s;
        r.Table = u"DG_OLD"_s;
        r.RunTest(3, {}, {}, 0, 0, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    }
    // Three rows: the copy of the one row was emptied before the test.
    ASSERT_EQ(shown.size(), 3) << shown.join(u',').toStdString();
    QStringList texts;
    for (const auto &e : journal())
        if (e.kind == "execute")
            texts << QString::fromStdString(e.text);
    // The expected text has no space before AS, and the journal is matched character for
    // character.
    EXPECT_TRUE(texts.contains(u"CREATE TABLE \"DG_OLD0506070809\"AS SELECT * FROM "
                               u"\"SCOTT\".\"DG_OLD\""_s))
        << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(u"TRUNCATE TABLE \"DG_OLD0506070809\""_s));
    EXPECT_TRUE(texts.contains(u"DROP TABLE \"DG_OLD0506070809\""_s));
    // The original table keeps its single row, untouched by the test run.
    EXPECT_EQ(datagentest::RowsOf(u"DATAGEN80"_s, u"SELECT ID, NAME FROM DG_OLD"_s),
              QStringList({u"1|KEEP"_s}));
    db.reset();
}

// From 11.1 a table may hold virtual columns: the server computes them, so
// the generator gives them no value, in a normal run and in a test run into
// a copy of the table.
const char kAlias11[] = "VNDATAGEN11";

class DataGenSim11 : public simhost::SimSuite<kAlias11>
{
protected:
    // This profile allows virtual columns. The loader and runner below get 110107.
    std::string profile() const override { return "11.1.0.7"; }
    void prepareSchema() override
    {
        // TAXED is virtual and carries a check, and UP is declared virtual with an index over it.
        // A value given for either column would be refused by the server.
        execAs("SCOTT", "CREATE TABLE DG_VIRT (ID NUMBER(6) PRIMARY KEY, PRICE NUMBER(7,2) NOT NULL, TAXED AS "
                        "(ROUND(PRICE * 1.1, 2)) CONSTRAINT DG_VIRT_CK CHECK (TAXED >= 0), CODE VARCHAR2(8), "
                        "UP VARCHAR2(8) GENERATED ALWAYS AS (UPPER(CODE)) VIRTUAL)");
        execAs("SCOTT", "CREATE INDEX DG_VIRT_UP ON DG_VIRT (UP)");
    }
};

TEST_F(DataGenSim11, VirtualColumnsGetNoValueAndTheRowsLoad)
{
    auto db = newDatabase();
    db->SetDatabaseName(u"DATAGEN11"_s);
    db->Open();
    constexpr qint32 version = 110107;
    TDataGenColumns cols = LoadDataGenColumns(*db, version, u"SCOTT"_s, u"DG_VIRT"_s, false);
    QStringList kinds;
    for (const TColParams &r : cols.Rules)
        kinds << r.Name + u':' + (r.IsVirtual() ? u"virtual"_s : u"stored"_s);
    EXPECT_EQ(kinds, QStringList({u"ID:stored"_s, u"PRICE:stored"_s, u"TAXED:virtual"_s, u"CODE:stored"_s,
                                  u"UP:virtual"_s}));
    SetDefaultRules(cols, false, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    // PRICE is NOT NULL, so it gets a random number. CODE gets random text for UP to be computed
    // from.
    cols.Rules[1].SetType = stRandomNumber;
    cols.Rules[3].SetType = stRandomString;
    TDataGenHost host;
    QStringList log;
    host.Log = [&log](const QString &line) { log << line; };
    QStringList shown;
    host.ShowTest = [&shown](const QString &name) {
        shown = datagentest::RowsOf(u"DATAGEN11"_s, u"SELECT COUNT(*), COUNT(TAXED) FROM "_s + name);
    };
    {
        // One runner does a normal run and then a test run with the same rules.
        TDataGenRunner r(*db, version, cols.Rules, host, 7);
        r.Schema = u"SCOTT"_s;
        r.Table = u"DG_VIRT"_s;
        const TDataGenResult res = r.RunNormal(200);
        EXPECT_EQ(res.Failed, 0) << log.join(u'\n').toStdString();
        EXPECT_EQ(res.Inserted, 200);
        r.RunTest(5, {}, {}, 0, 0, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    }
    // The server computed both columns for every row.
    EXPECT_EQ(datagentest::RowsOf(u"DATAGEN11"_s,
                                  u"SELECT COUNT(*) FROM DG_VIRT WHERE TAXED = ROUND(PRICE * 1.1, 2) AND "
                                  u"DECODE(UP, UPPER(CODE), 1, 0) = 1"_s),
              QStringList({u"200"_s}));
    // The first field is the test copy's row count, which must be the five rows asked for.
    EXPECT_EQ(shown.value(0).section(u'|', 0, 0), u"5"_s) << log.join(u'\n').toStdString();
    db.reset();
}

} // namespace
