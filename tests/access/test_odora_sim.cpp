/*
 * Drives the access layer against a simulated client library and server, checking logons and their
 * error codes, described and defined fetches in arrays, piecewise LONG transfer, parameter binding
 * by name and by number, LOB locators and streams, transactions, handle counts, library loading
 * from a custom home and concurrent loading. Connection points each logon at the suite's alias,
 * and Query prepares, describes and defines one array variable per select-list column before
 * execute and Fetch. The run overloads prepare, bind, execute and unbind, in that order, on a
 * statement that lives only for the call. SimTest sets up the grants the logon cases rely on,
 * while SimLinkTest and the concurrency test call FinalizeOCI first so that the next load starts
 * afresh.
 */
#include "access/odora.h"
#include "access/odoraParams.h"
#include "access/odoraStatement.h"
#include "access/odoraWrapper.h"
#include "simhost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

using namespace vn::access;

namespace
{

// This array is SimSuite's template argument and also the default alias of every logon below, so a
// test that names no alias reaches the suite's own instance.
const char kOdoraAlias[] = "VNACCESS";
using OdoraSim = simhost::SimSuite<kOdoraAlias>;

// The suite's connection: its instance unless told another.
struct Connection : simhost::Handles {
    void logon(const QString &user, const QString &password, TOCIAuthMode mode,
               const QString &alias = QString::fromLatin1(kOdoraAlias))
    {
        // Handles::logon takes the alias first; this overload moves it last so that callers can
        // leave it out.
        Handles::logon(alias, user, password, mode);
    }
};

// Logs on in its constructor, so a failed logon throws before the test body can touch the handles.
struct ScottConnection : Connection {
    ScottConnection() { logon("scott", "tiger", amDefault); }
};

class SimTest : public OdoraSim
{
protected:
    // SCOTT gets SYSDBA and OPER gets only CONNECT and SYSOPER, which is what LogonInEachMode and
    // the SYSDBA-without-privilege case of LogonErrorsTable expect.
    void prepareSchema() override
    {
        execAs("SYS", "GRANT SYSDBA TO SCOTT");
        execAs("SYS", "CREATE USER OPER IDENTIFIED BY oper");
        execAs("SYS", "GRANT CONNECT TO OPER");
        execAs("SYS", "GRANT SYSOPER TO OPER");
        createAccountsInEachState();
    }
};

// Returns the code of the first error record of a failed logon, or 0 when the logon succeeds.
// Every failure must also carry a message that begins with CR LF and "ORA-" and must leave no
// session started.
sb4 logonError(const QString &user, const QString &password, TOCIAuthMode mode,
               const QString &alias = QString::fromLatin1(kOdoraAlias))
{
    Connection c;
    try {
        c.logon(user, password, mode, alias);
    } catch (const EOCINativeError &e) {
        EXPECT_TRUE(e.message().startsWith("\r\nORA-")) << e.message().toStdString();
        EXPECT_FALSE(c.ses->Started());
        return e.GetErrors(0).ErrorCode;
    }
    // No case in the table expects 0, so an unexpected success shows up as a mismatch against the
    // expected code rather than passing.
    return 0;
}

} // namespace

TEST_F(SimTest, LogonInEachMode)
{
    struct Case {
        QString user, password;
        TOCIAuthMode mode;
    };
    // SYSDBA logs on as upper-case SCOTT, the user granted that privilege in prepareSchema; OPER
    // holds only SYSOPER.
    const Case cases[] = {
        {"scott", "tiger", amDefault},
        {"SCOTT", "tiger", amSysDba},
        {"oper", "oper", amSysOper},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " mode " + std::to_string(c.mode));
        // A fresh Connection for each case, so each mode logs on from new handles and not over a
        // session left by the previous case.
        Connection conn;
        conn.logon(c.user, c.password, c.mode);
        EXPECT_TRUE(conn.ses->Started());
        EXPECT_TRUE(conn.srv->Attached());
        // A plain logon queues no warning; the grace-period test below relies on the same list
        // holding exactly one.
        EXPECT_TRUE(conn.warnings.empty());
        EXPECT_TRUE(conn.srv->GetServerVersion().contains("Release", Qt::CaseInsensitive));
        // The session ends before the server detaches, the teardown order OCI uses, after which
        // Started must report false.
        conn.ses->End();
        conn.srv->Detach();
        EXPECT_FALSE(conn.ses->Started());
    }
}

TEST_F(SimTest, LogonErrorsTable)
{
    struct Case {
        const char *name;
        QString user, password;
        TOCIAuthMode mode;
        QString alias;
        sb4 code;
    };
    const QString alias = QString::fromLatin1(kOdoraAlias);
    // Each case names its own alias, so the unknown-alias case fails on name resolution (12154)
    // before any password is checked.
    const Case cases[] = {
        {"wrong password", "scott", "lion", amDefault, alias, 1017},
        {"unknown user", "nobody", "x", amDefault, alias, 1017},
        {"locked account", "locky", "pw", amDefault, alias, 28000},
        {"expired password", "oldpw", "pw", amDefault, alias, 28001},
        {"SYSDBA without the privilege", "oper", "oper", amSysDba, alias, 1031},
        {"SYSOPER without the privilege", "locky", "pw", amSysOper, alias, 1031},
        {"unknown alias", "scott", "tiger", amDefault, "NO_SUCH_DB", 12154},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // logonError returns 0 on success, so a case that logs on by mistake fails here with code
        // 0.
        EXPECT_EQ(logonError(c.user, c.password, c.mode, c.alias), c.code);
    }
}

TEST_F(SimTest, PasswordInGracePeriodLogsOnWithAWarning)
{
    Connection conn;
    conn.logon("soonpw", "pw", amDefault);
    EXPECT_TRUE(conn.ses->Started());
    // The logon succeeds with info rather than failing, and the info arrives as exactly one
    // warning text.
    ASSERT_EQ(conn.warnings.size(), 1u);
    EXPECT_TRUE(conn.warnings[0].startsWith("OCI_SUCCESS_WITH_INFO\r\nORA-28002"))
        << conn.warnings[0].toStdString();
    // The same ORA-28002 record is also reachable through the environment's error object, not only
    // through the text list.
    ASSERT_NE(conn.env->Error()->Warning(), nullptr);
    EXPECT_EQ(conn.env->Error()->Warning()->GetErrors(0).ErrorCode, 28002);
}

TEST_F(SimTest, LogoffLeavesNoHandles)
{
    {
        ScottConnection conn;
        TOCITransaction trans(conn.svc.get());
        trans.StartLocal(tmReadWrite);
        // Rollback follows a commit with nothing pending and must still succeed without error.
        trans.Commit();
        trans.Rollback();
    }
    // The connection and the transaction are both destroyed by the end of the inner scope, so the
    // simulator's resource report must no longer mention live handles.
    EXPECT_EQ(control("resources.check").find("live handles"), std::string::npos);
}

namespace
{

// A SELECT described and defined column by column over arrays of `rows`.
struct Query {
    // Held by reference, so the connection must outlive the query and its statement.
    Connection &conn;
    TOCIStatement st;
    // One define per select-list column in order; unique_ptr keeps each variable at a fixed
    // address as the vector grows.
    std::vector<std::unique_ptr<TOCIVariable>> columns;

    // Prepares and describes without executing. For each column it then describes the select item
    // under the given switches and defines an array variable of the described type and size at its
    // 1-based position.
    Query(Connection &c, const QString &sql, int rows, TOCIMappingSwitches sw = {})
        : conn(c), st(c.env.get())
    {
        st.Prepare(sql);
        st.Describe(c.svc.get());
        // After Describe, ParamCount gives the number of select-list columns.
        const int count = int(st.ParamCount());
        for (int i = 0; i < count; ++i) {
            TOCISelectItem item(&st, i + 1);
            item.Switches = sw;
            item.Describe();
            auto v = std::make_unique<TOCIVariable>(&st);
            v->SetVarType(odDefine);
            v->SetDataType(item.GetDataType());
            v->SetDataSize(item.GetDataSize());
            // Each define holds rows elements, so one execute or Fetch fills at most rows rows.
            v->SetArrayLen(rows);
            v->Position = i + 1;
            v->Bind();
            columns.push_back(std::move(v));
        }
    }
    // Executes the query fetching up to rows rows; the rows fetched.
    int execute(int rows)
    {
        // Executing with rows iterations fetches the first block. RowsProcessed then holds the
        // number of rows in that block, which is at most rows.
        st.Execute(conn.svc.get(), rows, 0, false);
        return st.RowsProcessed;
    }
};

// Runs a statement with the given variables bound.
int run(Connection &c, const QString &sql, std::vector<TOCIVariable *> binds = {},
        int iterations = 1)
{
    // Binds the caller's variables to a statement that lives only for this call, then unbinds
    // them. The variables keep their values, including any returned by the statement, after it is
    // gone.
    TOCIStatement st(c.env.get());
    st.Prepare(sql);
    for (TOCIVariable *v : binds)
        v->BindTo(&st);
    // An iterations count above 1 runs the DML once per array element of the bound variables.
    st.Execute(c.svc.get(), iterations, 0, false);
    // The count is read before unbinding, from the statement that is still alive.
    const int rows = st.RowsProcessed;
    for (TOCIVariable *v : binds)
        v->Unbind();
    return rows;
}

// Runs a statement with the parameters bound for the run; the rows it processed.
int run(Connection &c, const QString &sql, TOciParams &params, int iterations = 1)
{
    TOCIStatement st(c.env.get());
    st.Prepare(sql);
    // Bind with true binds every parameter to st and Bind with false unbinds them all. Both calls
    // must name the same statement, and the unbinding must happen before st is destroyed at the
    // end of the scope.
    params.Bind(&st, true);
    st.Execute(c.svc.get(), iterations, 0, false);
    params.Bind(&st, false);
    return st.RowsProcessed;
}

// Inserts (id, text) into a table of an ID and a LONG column, the text
// bound as LONG input that moves in pieces.
int insertLong(Connection &c, const QString &table, int id, const QVariant &text)
{
    // Both variables are created without a statement; run attaches them with BindTo.
    TOCIVariable idVar, txt;
    idVar.Name = ":ID";
    idVar.SetDataType(otInteger);
    idVar.SetValue(0, id);
    txt.Name = ":TXT";
    // The LONG type with input direction is what makes the text move to the server piecewise.
    txt.SetDataType(otLong);
    txt.SetVarType(odIn);
    // A null QVariant here stores a NULL LONG, which LongValuesMoveInPiecesBothWays uses for size
    // 0.
    txt.SetValue(0, text);
    return run(c, "INSERT INTO " + table + " VALUES (:ID, :TXT)", {&idVar, &txt});
}

} // namespace

TEST_F(SimTest, SelectFetchesInArraysAndEndsTheData)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE T1 (N NUMBER(5), S VARCHAR2(20), D DATE, C CHAR(4))");
    run(conn, "INSERT INTO T1 VALUES (1, 'one', TO_DATE('1800-01-01 12:30:00', "
              "'YYYY-MM-DD HH24:MI:SS'), 'a')");
    run(conn, "INSERT INTO T1 VALUES (2, 'two', NULL, NULL)");
    run(conn, "INSERT INTO T1 VALUES (3, NULL, TO_DATE('2024-02-29', 'YYYY-MM-DD'), 'ccc')");
    // Updating every row returns the number of rows affected, confirming that all three inserts
    // landed.
    EXPECT_EQ(run(conn, "UPDATE T1 SET N = N + 0"), 3);

    // EnableInteger maps NUMBER(5) to otSmallInt and EnableFixedString maps CHAR to otChar, as the
    // type checks below expect.
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    sw.EnableFixedString = true;
    Query q(conn, "SELECT N, S, D, C FROM T1 ORDER BY N", 10, sw);
    ASSERT_EQ(q.columns.size(), 4u);
    EXPECT_EQ(q.columns[0]->DataType(), otSmallInt);
    EXPECT_EQ(q.columns[1]->DataType(), otString);
    EXPECT_EQ(q.columns[2]->DataType(), otDateTime);
    EXPECT_EQ(q.columns[3]->DataType(), otChar);
    // Asking for 10 rows when only 3 exist returns 3 and sets end of data in the same call, with
    // no further Fetch.
    EXPECT_EQ(q.execute(10), 3);
    EXPECT_TRUE(q.st.EndOfData);
    EXPECT_TRUE(q.st.Finished);
    // Elements follow ORDER BY N, so element 2 holds the row with N = 3.
    EXPECT_EQ(q.columns[0]->GetValue(2).toInt(), 3);
    EXPECT_EQ(q.columns[1]->GetValue(0).toString(), "one");
    EXPECT_TRUE(q.columns[1]->IsNullAt(2));
    // A date before 1900 with a time part must survive the round trip unchanged.
    EXPECT_EQ(q.columns[2]->GetValue(0).toDateTime(),
              OCIMakeDateTime(QDate(1800, 1, 1), QTime(12, 30)));
    EXPECT_TRUE(q.columns[2]->IsNullAt(1));
    // CHAR(4) comes back padded with blanks to its width: 'a' followed by three spaces.
    EXPECT_EQ(q.columns[3]->GetValue(0).toString(), "a   ");
    run(conn, "DROP TABLE T1");
}

TEST_F(SimTest, SmallBlocksFetchOnUntilTheEnd)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE T2 (N NUMBER)");
    for (int i = 1; i <= 7; ++i)
        run(conn, QStringLiteral("INSERT INTO T2 VALUES (%1)").arg(i));
    // Arrays of 3 over 7 rows fetch in blocks of 3, 3 and 1.
    Query q(conn, "SELECT N FROM T2 ORDER BY N", 3);
    EXPECT_EQ(q.execute(3), 3);
    // A full block does not mean the end, so the loop below must keep fetching.
    EXPECT_FALSE(q.st.EndOfData);
    QStringList seen;
    for (int i = 0; i < q.st.RowsProcessed; ++i)
        seen << q.columns[0]->GetValue(i).toString();
    while (!q.st.EndOfData) {
        // Fetch refills the same define arrays from element 0, so each block is read before the
        // next Fetch overwrites it.
        q.st.Fetch(3);
        for (int i = 0; i < q.st.RowsProcessed; ++i)
            seen << q.columns[0]->GetValue(i).toString();
    }
    EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(q.st.Finished);
    run(conn, "DROP TABLE T2");
}

TEST_F(SimTest, LongValuesMoveInPiecesBothWays)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE T3 (ID NUMBER, TXT LONG)");
    // Size 0 is stored as NULL. The 4000 and 4001 cases fall on either side of the first piece's
    // size, and 100000 takes many pieces. Each text repeats the letter 'a' + size % 26, for
    // example 4001 % 26 = 23, which gives 'x'.
    const int sizes[] = {0, 1, 4000, 4001, 100000};
    for (int size : sizes) {
        EXPECT_EQ(insertLong(conn, "T3", size,
                             size ? QVariant(QString(size, QLatin1Char('a' + size % 26)))
                                  : OCINullVariant()),
                  1);
    }
    // Descending, so that the NULL value comes last in the array: its
    // indicator is written at its own iteration.
    Query q(conn, "SELECT ID, TXT FROM T3 ORDER BY ID DESC", 10);
    // A LONG define is dynamic, meaning its values arrive piecewise.
    EXPECT_TRUE(q.columns[1]->Dynamic());
    ASSERT_EQ(q.execute(10), 5);
    for (int i = 0; i < 5; ++i) {
        // The array runs in descending ID order, so element i holds sizes[4 - i]: element 0 is
        // 100000 and element 4 is the NULL row.
        const int size = sizes[4 - i];
        SCOPED_TRACE(size);
        EXPECT_EQ(q.columns[0]->GetValue(i).toInt(), size);
        if (size == 0) {
            EXPECT_TRUE(q.columns[1]->IsNullAt(i));
            continue;
        }
        EXPECT_EQ(q.columns[1]->GetValue(i).toString(),
                  QString(size, QLatin1Char('a' + size % 26)));
    }
    run(conn, "DROP TABLE T3");
}

TEST_F(SimTest, FailedStatementReportsItsOffsetAndTheNextOneWorks)
{
    ScottConnection conn;
    try {
        run(conn, "SELECT * FROM NO_SUCH_TABLE");
        // Reached only if no error was raised.
        FAIL();
    } catch (const EOCINativeError &e) {
        EXPECT_EQ(e.GetErrors(0).ErrorCode, 942);
        // The offset is 0-based into the statement text: "SELECT * FROM " is 14 characters long,
        // so the unknown table name starts at offset 14.
        EXPECT_EQ(e.ErrorOffset, 14);
    }
    // The failed statement must leave the connection able to run the next one.
    Query q(conn, "SELECT 1 FROM DUAL", 1);
    EXPECT_EQ(q.execute(1), 1);
}

namespace
{

// Loads the simulator through an Oracle home of its own whose library link
// carries the given release.
class SimLinkTest : public ::testing::Test
{
protected:
    // Finalizing first makes the next InitOCI load the library again from this test's own home.
    // The handler collects each exception the layer would show, so the tests can count them.
    void SetUp() override
    {
        FinalizeOCI();
        ASSERT_TRUE(QDir(home.path()).mkpath("lib"));
        SetOCIExceptionHandler(
            [this](const std::exception &e) { shown << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        // Finalizing again keeps later suites from reusing this home's library, and the handler is
        // cleared because it captures this.
        FinalizeOCI();
        SetOCIExceptionHandler(nullptr);
    }
    // Creates lib/libclntsh.so.<release> pointing at target and a relative libclntsh.so pointing
    // at that versioned name. The loader then follows the chain, and the release in the link's
    // name is the version the layer reports.
    void link(const QString &release, const QString &target)
    {
        const QString versioned = "libclntsh.so." + release;
        ASSERT_TRUE(QFile::link(target, home.path() + "/lib/" + versioned));
        ASSERT_TRUE(QFile::link(versioned, home.path() + "/lib/libclntsh.so"));
        SetOCIOracleHome(home.path());
    }
    QTemporaryDir home;
    QStringList shown;
};

} // namespace

TEST_F(SimLinkTest, Release806LinkLogsOnThroughTheOldEnvironmentCalls)
{
    // The simulator's 11.1 library file, reached under an 8.0.6 link name.
    link("8.0.6", QString::fromUtf8(SIM_LIB_DIR) + QStringLiteral("/libclntsh.so.11.1"));
    InitOCI();
    // The reported client version follows the link's release, not the file the link points to.
    EXPECT_EQ(OCIClientVersion(), 800060000);
    // Entry points newer than the reported release stay null. Environment creation goes through
    // OCIInitialize instead of OCIEnvCreate.
    EXPECT_EQ(OCIGlobalApi().OCIEnvCreate, nullptr);
    EXPECT_NE(OCIGlobalApi().OCIInitialize, nullptr);
    EXPECT_EQ(OCIGlobalApi().OCIReset, nullptr);
    EXPECT_EQ(OCIGlobalApi().OCIDirPathAbort, nullptr);
    // Loading an older release is not an error, so nothing reaches the handler.
    EXPECT_TRUE(shown.isEmpty());

    // The control function of the library just loaded creates an instance with the old profile and
    // a user for it, under its own alias.
    const simhost::ControlFn ctl = simhost::LoadedControl();
    ASSERT_NE(ctl, nullptr);
    for (const char *command :
         {"instance.create alias=OLDCLIENT profile=8.0.6 file=:memory:",
          "exec alias=OLDCLIENT user=SYS sql=\"CREATE USER U8 IDENTIFIED BY pw\"",
          "exec alias=OLDCLIENT user=SYS sql=\"GRANT CONNECT TO U8\""})
        simhost::Control(ctl, command);
    // If a control command recorded a failure, the logon below would fail for an unrelated reason,
    // so the test stops here.
    ASSERT_FALSE(HasFailure());

    Connection conn;
    // Logs on through the old environment calls against the alias created above.
    conn.logon("u8", "pw", amDefault, "OLDCLIENT");
    EXPECT_TRUE(conn.ses->Started());
    // No reset below 8.1: skipped, never called through the empty slot.
    EXPECT_NO_THROW(conn.svc->Reset(true));
}

TEST_F(SimLinkTest, LibraryLackingAnEntryPointShowsItOnceAndStillLoads)
{
    // A build of the library that lacks one entry point.
    link("11.1",
         QString::fromUtf8(SIM_HOME_DIR) + QStringLiteral("/lib-missing/libclntsh.so.11.1"));
    InitOCI();
    // The load still succeeds without the missing entry point.
    EXPECT_TRUE(OCILoaded());
    // The gap is reported once through the handler.
    EXPECT_EQ(shown, QStringList{"内部エラー($116)"});
    EXPECT_EQ(OCIMissingEntries(), QStringList{"OCILobFlushBuffer"});
    // A second InitOCI while the library is already loaded shows nothing more.
    InitOCI();
    EXPECT_EQ(shown.size(), 1);
    // Entry points that are present are still resolved.
    EXPECT_NE(OCIGlobalApi().OCISessionBegin, nullptr);
}

TEST_F(SimTest, DescribedColumnsMapToTheLayerTypes)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE M1 (A NUMBER(3), B NUMBER(15,2), C NUMBER(12,2), D VARCHAR2(300), "
              "E CHAR(10), F NUMBER, G FLOAT, H DATE, I RAW(16), J NUMBER(9))");
    struct Case {
        const char *name;
        TOCIMappingSwitches sw;
        std::vector<TOCIVarDataType> types;
    };
    // With no switches, NUMBER of any kind maps to otFloat and VARCHAR2(300) maps to otLong, as
    // the first case below expects.
    TOCIMappingSwitches none;
    TOCIMappingSwitches query;
    // The query switches turn NUMBER(15,2), plain NUMBER and FLOAT into otNumber and VARCHAR2(300)
    // into otString, while NUMBER(3) and NUMBER(12,2) stay otFloat.
    query.EnableNumber = query.EnableLongString = query.EnableFixedString = true;
    TOCIMappingSwitches integers;
    // With these switches NUMBER(3) maps to otSmallInt, NUMBER(9) to otInteger, and NUMBER(15,2)
    // and NUMBER(12,2) to otBCD.
    integers.EnableInteger = integers.EnableBCD = true;
    const Case cases[] = {
        {"no switches",
         none,
         {otFloat, otFloat, otFloat, otLong, otString, otFloat, otFloat, otDateTime, otRaw,
          otFloat}},
        {"the query component's switches",
         query,
         {otFloat, otNumber, otFloat, otString, otChar, otNumber, otNumber, otDateTime, otRaw,
          otFloat}},
        {"integers and BCD",
         integers,
         {otSmallInt, otBCD, otBCD, otLong, otString, otFloat, otFloat, otDateTime, otRaw,
          otInteger}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh statement for each case, so each describe starts from a fresh state.
        TOCIStatement st(conn.env.get());
        st.Prepare("SELECT * FROM M1");
        st.Describe(conn.svc.get());
        // Checks the column count before the loop indexes the expected types.
        ASSERT_EQ(st.ParamCount(), c.types.size());
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            TOCISelectItem item(&st, int(i) + 1);
            item.Switches = c.sw;
            item.Describe();
            SCOPED_TRACE(item.Name().toStdString());
            EXPECT_EQ(item.GetDataType(), c.types[i]);
        }
    }
    TOCIStatement st(conn.env.get());
    st.Prepare("SELECT A, D, E, F FROM M1");
    st.Describe(conn.svc.get());
    TOCISelectItem a(&st, 1), d(&st, 2), e(&st, 3), f(&st, 4);
    for (TOCISelectItem *item : {&a, &d, &e, &f}) {
        item->Switches = query;
        item->Describe();
    }
    EXPECT_EQ(a.Name(), "A");
    // A VARCHAR2 or CHAR define is as wide as the declared column: 300 and 10 here.
    EXPECT_EQ(d.GetDataSize(), 300);
    EXPECT_EQ(e.GetDataSize(), 10);
    // An unconstrained NUMBER fetched as otNumber gets a text define at least 40 wide.
    EXPECT_GE(f.GetDataSize(), 40);
    run(conn, "DROP TABLE M1");
}

TEST_F(SimTest, FixedCharValuesComeBackPadded)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE C1 (ID NUMBER, C CHAR(10))");
    run(conn, "INSERT INTO C1 VALUES (1, 'AB')");
    run(conn, "INSERT INTO C1 VALUES (2, ' ')");
    TOCIMappingSwitches sw;
    sw.EnableFixedString = true;
    Query q(conn, "SELECT C FROM C1 ORDER BY ID", 5, sw);
    // Both flags are set before execute, while the values are being fetched.
    q.columns[0]->StrsTrim = true;
    q.columns[0]->StrsEmpty2Null = true;
    ASSERT_EQ(q.execute(5), 2);
    // Trimming leaves the blank padding of a fixed CHAR alone, so 'AB' comes back at its full
    // width of 10.
    EXPECT_EQ(q.columns[0]->GetValue(0).toString(), "AB        ");
    // A value made only of blanks still becomes NULL under StrsEmpty2Null.
    EXPECT_TRUE(q.columns[0]->IsNullAt(1));
    run(conn, "DROP TABLE C1");
}

TEST_F(SimTest, ParametersBindByNameAndByNumber)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE P1 (ID NUMBER, NAME VARCHAR2(30), D DATE, AMT NUMBER(10,2))");
    const QDateTime when = OCIMakeDateTime(QDate(1999, 12, 31), QTime(23, 59, 58));
    {
        TOciParams params;
        params.Add()->SetName("ID");
        params.Add()->SetName("NAME");
        params.Add()->SetName("D");
        params.Add()->SetName("AMT");
        // ParamByName finds "ID" from "id", so lookup by name ignores case.
        params.ParamByName("id")->SetAsInteger(1);
        params.ParamByName("name")->SetAsString("日本語の名前");
        params.ParamByName("d")->SetAsDateTime(when);
        // TCurrency counts in units of 1/10000: 1234500 is 123.45, and 0.5 reads back below as
        // 5000.
        params.ParamByName("amt")->SetValue(QVariant::fromValue(TCurrency{1234500}));
        EXPECT_EQ(run(conn, "INSERT INTO P1 VALUES (:ID, :NAME, :D, :AMT)", params), 1);
    }
    {
        // By number the names do not matter, only the order.
        TOciParams params;
        // In pbByNumber mode the parameter names are ignored and the items bind by order.
        params.ParamBindMode = pbByNumber;
        params.Add()->SetName("W");
        params.Add()->SetName("X");
        params.Add()->SetName("Y");
        params.Add()->SetName("Z");
        params.Items(0)->SetAsInteger(2);
        params.Items(1)->SetAsString("second");
        params.Items(2)->SetValue(OCINullVariant());
        // The null value still needs a type for the bind, given here after the value.
        params.Items(2)->SetODataType(otDateTime);
        params.Items(3)->SetAsFloat(0.5);
        TOCIStatement st(conn.env.get());
        st.Prepare("INSERT INTO P1 VALUES (:A, :B, :C, :D)");
        params.Bind(&st, true);
        // Binding by number gives the third item position 3.
        EXPECT_EQ(params.Items(2)->Variable().Position, 3);
        st.Execute(conn.svc.get(), 1, 0, false);
        params.Bind(&st, false);
    }
    TOCIMappingSwitches sw;
    // EnableBCD maps AMT NUMBER(10,2) to otBCD, so it reads back as TCurrency for the comparisons
    // below.
    sw.EnableBCD = true;
    Query q(conn, "SELECT ID, NAME, D, AMT FROM P1 ORDER BY ID", 5, sw);
    ASSERT_EQ(q.execute(5), 2);
    EXPECT_EQ(q.columns[1]->GetValue(0).toString(), "日本語の名前");
    EXPECT_EQ(q.columns[2]->GetValue(0).toDateTime(), when);
    EXPECT_EQ(q.columns[3]->GetValue(0), QVariant::fromValue(TCurrency{1234500}));
    EXPECT_EQ(q.columns[1]->GetValue(1).toString(), "second");
    EXPECT_TRUE(q.columns[2]->IsNullAt(1));
    EXPECT_EQ(q.columns[3]->GetValue(1), QVariant::fromValue(TCurrency{5000}));
    run(conn, "DROP TABLE P1");
}

TEST_F(SimTest, ArrayInsertRunsOncePerElement)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE A1 (N NUMBER, S VARCHAR2(10))");
    TOCIVariable n, s;
    n.Name = ":N";
    n.SetDataType(otInteger);
    // Three elements each for N and S, matching the iteration count passed to run.
    n.SetArrayLen(3);
    s.Name = ":S";
    s.SetDataType(otString);
    s.SetDataSize(10);
    s.SetArrayLen(3);
    for (int i = 0; i < 3; ++i) {
        n.SetValue(i, 10 * (i + 1));
        // Element 1 of S is NULL, which the SELECT below must return as NULL for N = 20.
        s.SetValue(i, i == 1 ? OCINullVariant() : QVariant(QStringLiteral("v%1").arg(i)));
    }
    // Three iterations insert one row per element, so three rows are processed.
    EXPECT_EQ(run(conn, "INSERT INTO A1 VALUES (:N, :S)", {&n, &s}, 3), 3);
    Query q(conn, "SELECT N, S FROM A1 ORDER BY N", 5);
    ASSERT_EQ(q.execute(5), 3);
    EXPECT_EQ(q.columns[0]->GetValue(2).toInt(), 30);
    EXPECT_EQ(q.columns[1]->GetValue(0).toString(), "v0");
    EXPECT_TRUE(q.columns[1]->IsNullAt(1));
    run(conn, "DROP TABLE A1");
}

TEST_F(SimTest, ReturningFillsAStaticBindUnderAQuotedName)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE R1 (N NUMBER)");
    TOCIVariable n, rid;
    n.Name = ":N";
    n.SetDataType(otInteger);
    n.SetValue(0, 5);
    rid.Name = ":NEW_ROWID";
    // A case-sensitive name matches the quoted placeholder :"NEW_ROWID" as written.
    rid.IsCaseSensitive = true;
    rid.SetDataType(otROWID);
    // Direction odRet makes the variable receive the RETURNING value.
    rid.SetVarType(odRet);
    EXPECT_EQ(
        run(conn, "INSERT INTO R1 VALUES (:N) RETURNING \"ROWID\" INTO :\"NEW_ROWID\"", {&n, &rid}),
        1);
    // Unbinding frees only element resources: the returned text stays.
    EXPECT_EQ(rid.GetValue(0).toString().size(), 18);
    run(conn, "DROP TABLE R1");
}

TEST_F(SimTest, LongTextParameterIsSentInPieces)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE L1 (ID NUMBER, TXT LONG)");
    TOciParams params;
    params.Add()->SetName("TXT");
    const QString text(70000, QLatin1Char('q'));
    params.Items(0)->SetAsString(text);
    // A text of 70000 characters reports a size of 70001.
    EXPECT_EQ(params.Items(0)->ODataSize(), 70001);
    // A string this long binds dynamically, that is, piecewise, as the test name says.
    EXPECT_TRUE(params.Items(0)->Variable().Dynamic());
    run(conn, "INSERT INTO L1 VALUES (1, :TXT)", params);
    Query q(conn, "SELECT TXT FROM L1", 1);
    q.execute(1);
    EXPECT_EQ(q.columns[0]->GetValue(0).toString(), text);
    run(conn, "DROP TABLE L1");
}

TEST_F(SimTest, WrappedEnvironmentLeavesItsHandlesAlone)
{
    ScottConnection conn;
    {
        // Wraps the connection's existing environment and error handles in a new environment
        // object.
        auto wrapped =
            TOCIEnvironment::CreateUsingHandle(conn.env->envHandle(), nullptr, nullptr,
                                               static_cast<OCIError *>(conn.env->Error()->Handle));
        // A service object over the existing service context handle, which the wrapped environment
        // uses.
        TOCIService svc(wrapped.get(), conn.svc->svcHandle());
        EXPECT_FALSE(svc.NonBlocking());
        TOCIStatement st(wrapped.get());
        st.Prepare("CREATE TABLE W1 (N NUMBER)");
        st.Execute(&svc, 1, 0, false);
        // DDL returns no rows, yet does not set end of data.
        EXPECT_FALSE(st.EndOfData);
    }
    // The original handles still work.
    Query q(conn, "SELECT COUNT(*) FROM W1", 1);
    EXPECT_EQ(q.execute(1), 1);
    EXPECT_EQ(q.columns[0]->GetValue(0).toInt(), 0);
    run(conn, "DROP TABLE W1");
}

namespace
{

int countRows(Connection &c, const QString &table)
{
    // Executes the query's own statement and returns the single COUNT(*) value from element 0.
    Query q(c, "SELECT COUNT(*) FROM " + table, 1);
    q.st.Execute(c.svc.get(), 1, 0, false);
    return q.columns[0]->GetValue(0).toInt();
}

} // namespace

TEST_F(SimTest, TransactionHandleCommitsAndRollsBack)
{
    // Two sessions of the same user: the reader sees only rows the writer has committed.
    Connection writer, reader;
    writer.logon("scott", "tiger", amDefault);
    reader.logon("scott", "tiger", amDefault);
    run(writer, "CREATE TABLE TX1 (N NUMBER)");
    TOCITransaction trans(writer.svc.get());
    trans.StartLocal(tmReadWrite);
    run(writer, "INSERT INTO TX1 VALUES (1)");
    // Fully qualified, so both sessions resolve the same table.
    EXPECT_EQ(countRows(writer, "SCOTT.TX1"), 1);
    EXPECT_EQ(countRows(reader, "SCOTT.TX1"), 0);
    trans.Commit();
    EXPECT_EQ(countRows(reader, "SCOTT.TX1"), 1);

    run(writer, "INSERT INTO TX1 VALUES (2)");
    trans.Rollback();
    // The rollback discards row 2, leaving only the committed row 1 for both sessions.
    EXPECT_EQ(countRows(writer, "SCOTT.TX1"), 1);
    EXPECT_EQ(countRows(reader, "SCOTT.TX1"), 1);

    // Break and reset are accepted with nothing pending.
    EXPECT_NO_THROW(writer.svc->Break(true));
    EXPECT_NO_THROW(writer.svc->Reset(true));
    run(writer, "DROP TABLE TX1");
}

namespace
{

// Live handles of one kind while connections are still open.
int liveHandles(const std::string &kind)
{
    // The report is read as lines of the form kind=N. For the text "env=1\nstmt=3\n" the key
    // "stmt=" is found at offset 6, just after a newline, and stoi reads 3.
    const std::string text = OdoraSim::control("resources.read");
    const std::string key = kind + "=";
    const std::size_t atOdora = text.find(key);
    // Only the first match counts, and it must start a line. A match inside a longer key, such as
    // "xstmt=", returns 0 rather than searching further.
    if (atOdora == std::string::npos || (atOdora > 0 && text[atOdora - 1] != '\n'))
        return 0;
    return std::stoi(text.substr(atOdora + key.size()));
}

} // namespace

TEST_F(SimTest, StatementsFreeTheirHandlesBeforeTheConnectionEnds)
{
    ScottConnection conn;
    const int before = liveHandles("stmt");
    {
        // The query holds one statement handle and the statement bound to parameters below holds
        // another, so two more live inside the scope.
        Query q(conn, "SELECT 1 FROM DUAL", 5);
        q.execute(5);
        TOciParams params;
        params.Add()->SetName("X");
        params.Items(0)->SetAsString("x");
        TOCIStatement st(conn.env.get());
        st.Prepare("SELECT :X FROM DUAL");
        params.Bind(&st, true);
        EXPECT_EQ(liveHandles("stmt"), before + 2);
    }
    // Leaving the scope frees both statement handles while the connection stays open.
    EXPECT_EQ(liveHandles("stmt"), before);
}

TEST(SimConcurrency, WorkersLoadTheLibraryOnceAndLogOnTogether)
{
    // Finalizing first means the workers' first Connection is what loads the library.
    FinalizeOCI();
    QStringList shown;
    std::mutex shownMutex;
    // Workers may call the handler concurrently, so appends to shown are guarded by the mutex.
    SetOCIExceptionHandler([&](const std::exception &e) {
        std::lock_guard lock(shownMutex);
        shown << QString::fromUtf8(e.what());
    });
    SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
    constexpr int kWorkers = 8;
    // loaded lets the main thread wait until every worker has tried to load. ready holds the
    // workers back until the instance and its user exist.
    std::latch loaded(kWorkers);
    std::latch ready(1);
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            std::unique_ptr<Connection> conn;
            try {
                // All eight workers reach their first Connection at about the same time, so the
                // library is loaded under contention.
                conn = std::make_unique<Connection>(); // the first call loads the library
            } catch (...) {
                ++failures;
            }
            // Counted down even after a failure, so the main thread never waits forever on a
            // worker that failed.
            loaded.count_down();
            ready.wait();
            // A worker that could not create its handles stops here, after ready has been
            // released.
            if (!conn)
                return;
            try {
                // Logs on to the VNCONC instance that the main thread creates while the workers
                // wait.
                conn->logon("scott", "tiger", amDefault, "VNCONC");
                Query q(*conn, "SELECT COUNT(*) FROM DUAL", 1);
                q.st.Execute(conn->svc.get(), 1, 0, false);
                if (q.columns[0]->GetValue(0).toInt() == 1)
                    ++done;
            } catch (...) {
                ++failures;
            }
        });
    }
    loaded.wait();
    // Failures here are the test's; the workers wait for the instance either way.
    if (const simhost::ControlFn ctl = simhost::LoadedControl()) {
        for (const char *command :
             {"instance.create alias=VNCONC profile=10.2.0.4 file=:memory:",
              "exec alias=VNCONC user=SYS sql=\"CREATE USER SCOTT IDENTIFIED BY tiger\"",
              "exec alias=VNCONC user=SYS sql=\"GRANT CONNECT TO SCOTT\""})
            simhost::Control(ctl, command);
    }
    // Releases every worker at once, so the logons overlap.
    ready.count_down();
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(done.load(), kWorkers);
    // Loading under contention must not report anything through the handler.
    EXPECT_TRUE(shown.isEmpty());
    SetOCIExceptionHandler(nullptr);
    // Finalizing again keeps this home's library from being reused by later tests.
    FinalizeOCI();
}

TEST_F(SimTest, PlsqlOutParametersAreFilled)
{
    ScottConnection conn;
    TOciParams params;
    // AddParam takes the type, size, placeholder name and direction, and returns the new item for
    // reading back after execute.
    TOciParam *r = params.AddParam(otInteger, 4, ":R", odOut);
    params.Add()->SetName("A");
    TOciParam *s = params.AddParam(otString, 10, ":S", odOut);
    params.Add()->SetName("T");
    params.ParamByName("A")->SetAsInteger(21);
    params.ParamByName("T")->SetAsString("yz");
    TOCIStatement st(conn.env.get());
    st.Prepare("BEGIN :R := :A * 2; :S := 'x' || :T; END;");
    // The statement type is known right after Prepare, before any execute.
    EXPECT_EQ(st.StmtType(), OCI_STMT_BEGIN);
    params.Bind(&st, true);
    st.Execute(conn.svc.get(), 1, 0, false);
    params.Bind(&st, false);
    // 21 * 2 = 42, and 'x' concatenated with 'yz' gives "xyz".
    EXPECT_EQ(r->AsInteger(), 42);
    EXPECT_EQ(s->AsString(), "xyz");
    EXPECT_EQ(r->ParamType(), ptOutput);
}

TEST_F(SimTest, RefCursorParameterIsFetchedThroughItsOwnStatement)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE RC1 (ID NUMBER)");
    for (int i = 1; i <= 25; ++i)
        run(conn, QStringLiteral("INSERT INTO RC1 VALUES (%1)").arg(i));
    TOciParams params;
    // A cursor parameter takes size 0 and is filled by the block with a statement handle.
    TOciParam *cursor = params.AddParam(otCursor, 0, ":C", odOut);
    TOciParam *minId = params.AddParam(otInteger, 4, ":M", odIn);
    TOCIStatement block(conn.env.get());
    block.Prepare("BEGIN OPEN :C FOR SELECT ID FROM RC1 WHERE ID > :M ORDER BY ID; END;");
    // Bound once before the first round; a later round rebinds after resetting the element.
    params.Bind(&block, true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            // A fresh cursor handle for the new execution.
            cursor->Variable().ResetElement(0);
            params.Bind(&block, true);
        }
        // Round 0 selects all 25 ids, and round 1 selects ids above 20, which are 21 to 25, five
        // rows.
        minId->SetAsInteger(round == 0 ? 0 : 20);
        block.Execute(conn.svc.get(), 1, 0, false);
        EXPECT_FALSE(cursor->IsNull());
        // A statement built over the returned handle. The block has already executed the cursor,
        // so ParamCount is read without calling Describe.
        auto rows = TOCIStatement::CreateUsingHandle(conn.env.get(),
                                                     static_cast<OCIStmt *>(cursor->AsHandle()));
        ASSERT_EQ(rows->ParamCount(), 1u);
        TOCISelectItem item(rows.get(), 1);
        item.Describe();
        TOCIVariable id(rows.get());
        id.SetVarType(odDefine);
        id.SetDataType(item.GetDataType());
        id.SetDataSize(item.GetDataSize());
        // Arrays of 10, so round 0 arrives in blocks of 10, 10 and 5.
        id.SetArrayLen(10);
        id.Position = 1;
        id.Bind();
        QStringList got;
        rows->Execute(conn.svc.get(), 10, 0, false);
        for (;;) {
            for (int i = 0; i < rows->RowsProcessed; ++i)
                got << id.GetValue(i).toString();
            if (rows->EndOfData)
                break;
            rows->Fetch(10);
        }
        EXPECT_EQ(got.size(), round == 0 ? 25 : 5);
        EXPECT_EQ(got.first(), round == 0 ? "1" : "21");
        EXPECT_EQ(got.last(), "25");
    }
    // Unbinds the parameters before the block statement is destroyed.
    params.Bind(&block, false);
    run(conn, "DROP TABLE RC1");
}

TEST_F(SimTest, ClobIsWrittenAndReadThroughItsLocator)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LB1 (ID NUMBER, C CLOB)");
    run(conn, "INSERT INTO LB1 VALUES (1, EMPTY_CLOB())");
    run(conn, "INSERT INTO LB1 VALUES (2, NULL)");
    QString text;
    // 500 repetitions of five characters give 2500 characters. Each repetition is 9 bytes for the
    // three kanji plus '-' and a digit, 11 bytes in all, so the text is 5500 bytes of UTF-8.
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("日本語-%1").arg(i % 10);
    const QByteArray bytes = text.toUtf8();
    {
        // FOR UPDATE locks the row, so its locator can be written.
        Query q(conn, "SELECT C FROM LB1 WHERE ID = 1 FOR UPDATE", 1);
        q.execute(1);
        ASSERT_EQ(q.columns[0]->DataType(), otCLOB);
        ASSERT_FALSE(q.columns[0]->IsNullAt(0));
        TOCIIntLocator loc(conn.svc.get(),
                           static_cast<OCILobLocator *>(q.columns[0]->GetHandleAt(0)));
        EXPECT_TRUE(loc.GetIsInit());
        loc.Open(false);
        EXPECT_TRUE(loc.GetIsOpen());
        // Trimming to 0 empties the LOB before the write.
        loc.Trim(0);
        ub4 amount = ub4(bytes.size());
        // The amount passed in counts bytes and comes back counting characters: 5500 in, 2500 out.
        loc.Write(bytes.constData(), ub4(bytes.size()), amount, 1);
        EXPECT_EQ(amount, ub4(text.size()));
        loc.Close();
    }
    // Commits the write so the next SELECT sees it.
    run(conn, "COMMIT");
    Query q(conn, "SELECT C FROM LB1 ORDER BY ID", 2);
    ASSERT_EQ(q.execute(2), 2);
    // Row 2 was inserted with a NULL CLOB, so it has no locator.
    EXPECT_TRUE(q.columns[0]->IsNullAt(1));
    TOCIIntLocator loc(conn.svc.get(), static_cast<OCILobLocator *>(q.columns[0]->GetHandleAt(0)));
    loc.Open(true);
    // The length a read delivers: bytes, not the characters OCI reports.
    EXPECT_EQ(loc.GetLength(), bytes.size());
    QByteArray buffer(bytes.size() + 16, '\0');
    // Here the amount passed in counts characters (2500) and comes back as the 5500 bytes actually
    // read. The buffer keeps 16 spare bytes.
    ub4 amount = ub4(text.size());
    loc.Read(buffer.data(), ub4(buffer.size()), amount, 1);
    loc.Close();
    EXPECT_EQ(amount, ub4(bytes.size()));
    EXPECT_EQ(QString::fromUtf8(buffer.left(amount)), text);
    run(conn, "DROP TABLE LB1");
}

namespace
{

QDateTime atOdora(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    // Builds a date-time the same way the layer builds fetched values, so comparisons below match
    // exactly.
    return OCIMakeDateTime(QDate(y, m, d), QTime(h, mi, s));
}

QString multiByteText(int count)
{
    // The characters cycle through 日, é and x, which take 3, 2 and 1 bytes of UTF-8. For example,
    // 600000 characters give 200000 of each, or 1200000 bytes.
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(i % 3 == 0 ? u'日' : i % 3 == 1 ? u'é' : u'x');
    return text;
}

} // namespace

TEST_F(SimTest, ColumnTypesFetchTheirValuesAndNulls)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE CT (ID NUMBER(2), N3 NUMBER(3), N9 NUMBER(9), N12 NUMBER(12,2), "
              "NX NUMBER, F FLOAT, V VARCHAR2(10), C CHAR(5), D DATE, R RAW(4), L LONG, "
              "CL CLOB)");
    // Row 1 fills every column, while row 2 sets only ID, so each column's NULL is checked on
    // element 1.
    run(conn, "INSERT INTO CT VALUES (1, -123, 123456789, 1234.56, 12345678901234567890.5, "
              "2.5, '日本', 'ab', TO_DATE('1800-01-01 12:30:00', 'YYYY-MM-DD HH24:MI:SS'), "
              "HEXTORAW('00FF10'), 'long text', 'clob text')");
    run(conn, "INSERT INTO CT (ID) VALUES (2)");
    struct Case {
        const char *column;
        TOCIVarDataType type;
        QVariant value;
    };
    // The cases follow the select list, so cases[i] describes q.columns[i]. An invalid QVariant
    // means only the type and the NULLs are checked.
    const Case cases[] = {
        {"N3", otSmallInt, QVariant::fromValue(short(-123))},
        {"N9", otInteger, 123456789},
        {"N12", otBCD, QVariant::fromValue(TCurrency{12345600})},
        {"NX", otNumber, QString("12345678901234567890.5")},
        {"F", otNumber, QString("2.5")},
        {"V", otString, QString("日本")},
        {"C", otChar, QString("ab   ")},
        {"D", otDateTime, atOdora(1800, 1, 1, 12, 30)},
        {"R", otRaw, QByteArray("\x00\xff\x10", 3)},
        {"L", otLong, QString("long text")},
        {"CL", otCLOB, QVariant()},
        {"ROWID", otROWID, QVariant()},
    };
    QStringList names;
    for (const Case &c : cases)
        names << QString::fromLatin1(c.column);
    // All four switches are on, so each NUMBER maps to the narrowest type listed in the cases.
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    sw.EnableBCD = true;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    Query q(conn, "SELECT " + names.join(", ") + " FROM CT ORDER BY ID", 2, sw);
    ASSERT_EQ(q.execute(2), 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.column);
        TOCIVariable &v = *q.columns[i];
        EXPECT_EQ(v.DataType(), c.type);
        EXPECT_FALSE(v.IsNullAt(0));
        if (c.type == otROWID) {
            EXPECT_EQ(v.GetValue(0).toString().size(), 18);
            continue; // a row always has one
        }
        // ROWID is handled above, so every column checked here is NULL on row 2.
        EXPECT_TRUE(v.IsNullAt(1));
        if (c.value.isValid()) {
            // OCIVarEqual compares the fetched value with the expected one for each type,
            // including TCurrency, raw bytes and date-times.
            EXPECT_TRUE(OCIVarEqual(v.GetValue(0), c.value))
                << v.GetValue(0).toString().toStdString();
        }
    }
    run(conn, "DROP TABLE CT");
}

TEST_F(SimTest, BindsOfEachTypeGoInAndComeOut)
{
    ScottConnection conn;
    struct Case {
        TOCIVarDataType type;
        int size;
        QVariant value;
    };
    const Case cases[] = {
        // Positive only: the simulator's block refuses a negative integer
        // for an integer out bind (ORA-01455).
        {otSmallInt, 0, QVariant::fromValue(short(32767))},
        {otInteger, 0, 2147483647},
        {otFloat, 0, 0.125},
        {otBCD, 0, QVariant::fromValue(TCurrency{-123456789})},
        {otNumber, 40, QString("-0.0001")},
        {otString, 21, QString("日本語テキスト")}, // 21 bytes
        {otChar, 6, QString("ab    ")},
        {otRaw, 4, QByteArray("\x00\x01\xfe\xff", 4)},
        {otDateTime, 0, atOdora(2024, 2, 29, 23, 59, 58)},
        {otLong, 100, QString("sized long")},
    };
    for (const Case &c : cases) {
        // Each type goes through the block both with a value and as NULL.
        for (bool null : {false, true}) {
            SCOPED_TRACE(int(c.type));
            SCOPED_TRACE(null);
            TOciParams params;
            TOciParam *out = params.AddParam(c.type, c.size, ":O", odOut);
            TOciParam *in = params.AddParam(c.type, c.size, ":I", odIn);
            in->SetValue(null ? OCINullVariant() : c.value);
            TOCIStatement st(conn.env.get());
            st.Prepare("BEGIN :O := :I; END;");
            params.Bind(&st, true);
            try {
                st.Execute(conn.svc.get(), 1, 0, false);
            } catch (const EOCINativeError &e) {
                // The failure is recorded without leaving the loop, so the unbind below still
                // runs.
                ADD_FAILURE() << e.message().toStdString();
            }
            params.Bind(&st, false);
            // A NULL input must come back as NULL, and a value must come back as non-NULL.
            EXPECT_EQ(out->IsNull(), null);
            if (!null) {
                EXPECT_TRUE(OCIVarEqual(out->Value(), c.value)) << out->AsString().toStdString();
            }
        }
    }
}

// The server side of the simulator takes one value per placeholder: a PL/SQL
// table of one element works, a longer one is refused (ORA-03001) until it
// takes arrays. Outside a block the same parameter binds as a plain array.
TEST_F(SimTest, PlsqlTableBindsAreArraysOnlyInBlocks)
{
    ScottConnection conn;
    {
        TOciParams params;
        // The fifth argument set to true makes this the table form of the parameter described in
        // the comment above the test.
        TOciParam *t = params.AddParam(otString, 10, ":T", odOut, true);
        run(conn, "BEGIN :T := 'abc'; END;", params);
        EXPECT_EQ(t->AsString(0), "abc");
        // One element was sent, so the current length is 1.
        EXPECT_EQ(t->Variable().CurLen, 1u);
    }
    {
        // A table of three elements goes in whole and comes back changed.
        TOciParams params;
        TOciParam *t = params.AddParam(otInteger, 4, ":T", odInOut, true);
        // Three strings give three elements.
        t->AssignStrings({"1", "2", "3"});
        EXPECT_EQ(t->ArrayLen(), 3);
        TOciParam *r = params.AddParam(otInteger, 4, ":R", odOut);
        run(conn,
            "DECLARE n NUMBER := 0; BEGIN FOR i IN 1 .. 3 LOOP n := n + :T(i); "
            ":T(i) := :T(i) * 10; END LOOP; :R := n; END;",
            params);
        // The block sums 1 + 2 + 3 = 6 and multiplies each element by 10 in place.
        EXPECT_EQ(r->AsInteger(), 6);
        EXPECT_EQ(t->Variable().CurLen, 3u);
        EXPECT_EQ(t->AsInteger(0), 10);
        EXPECT_EQ(t->AsInteger(1), 20);
        EXPECT_EQ(t->AsInteger(2), 30);
    }
    run(conn, "CREATE TABLE PT (N NUMBER)");
    TOciParams params;
    // The same table form of the parameter outside a block.
    TOciParam *t = params.AddParam(otInteger, 4, ":T", odIn, true);
    t->AssignStrings({"1", "2", "3"});
    // Three iterations insert one row for each element.
    EXPECT_EQ(run(conn, "INSERT INTO PT VALUES (:T)", params, 3), 3);
    run(conn, "DROP TABLE PT");
}

TEST_F(SimTest, MegabyteLongValuesMoveInPiecesBothWays)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LM (ID NUMBER, TXT LONG)");
    run(conn, "CREATE TABLE LR (ID NUMBER, BIN LONG RAW)");
    // 600000 characters come to 1200000 bytes of UTF-8, above 1 << 20 = 1048576.
    const QString text = multiByteText(600000); // over 1 MB of UTF-8
    ASSERT_GT(text.toUtf8().size(), 1 << 20);
    // One MiB of bytes, each i * 7 % 256; for example byte 40 is 280 % 256 = 24.
    QByteArray bytes(1 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 256);
    {
        TOciParams params;
        params.Add()->SetName("TXT");
        params.Items(0)->SetAsMemo(text);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        params.Add()->SetName("BIN");
        // Reads the whole buffer into the parameter as LONG RAW input.
        params.Items(1)->LoadFromStream(stream, ftBlob);
        EXPECT_TRUE(params.Items(0)->Variable().Dynamic());
        EXPECT_TRUE(params.Items(1)->Variable().Dynamic());
        TOCIStatement st(conn.env.get());
        st.Prepare("INSERT INTO LM VALUES (1, :TXT)");
        TOCIStatement st2(conn.env.get());
        st2.Prepare("INSERT INTO LR VALUES (1, :BIN)");
        // Each parameter's variable is bound to its own statement, since the two inserts go to
        // different tables.
        params.Items(0)->Variable().BindTo(&st);
        params.Items(1)->Variable().BindTo(&st2);
        st.Execute(conn.svc.get(), 1, 0, false);
        st2.Execute(conn.svc.get(), 1, 0, false);
        // Called with no statement, Bind with false unbinds every item from whatever it was bound
        // to.
        params.Bind(nullptr, false);
    }
    Query q(conn, "SELECT TXT FROM LM", 1);
    ASSERT_TRUE(q.columns[0]->Dynamic());
    q.execute(1);
    EXPECT_EQ(q.columns[0]->GetValue(0).toString(), text);
    Query r(conn, "SELECT BIN FROM LR", 1);
    // A LONG RAW column is described as otLongRaw, and the bytes read back match what was sent.
    ASSERT_EQ(r.columns[0]->DataType(), otLongRaw);
    r.st.Execute(conn.svc.get(), 1, 0, false);
    EXPECT_EQ(r.columns[0]->GetValue(0).toByteArray(), bytes);
    run(conn, "DROP TABLE LM");
    run(conn, "DROP TABLE LR");
}

TEST_F(SimTest, TwoPiecewiseColumnsFetchAcrossBlocks)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LB (ID NUMBER, V VARCHAR2(2000), TXT LONG)");
    auto longText = [](int id) {
        // Ids 3 and 7 give a null QString and id 0 gives an empty one, so all three are stored as
        // NULL. Every other id gets id * 1500 copies of one letter, for example 13500 for id 9.
        return id % 4 == 3 ? QString() : QString(id * 1500, QLatin1Char('a' + id));
    };
    // The long texts go in bound: a literal holds at most 4000 bytes.
    for (int id = 0; id < 10; ++id) {
        TOCIVariable txt;
        txt.Name = ":TXT";
        txt.SetDataType(otLong);
        txt.SetVarType(odIn);
        txt.SetValue(0, longText(id).isEmpty() ? OCINullVariant() : QVariant(longText(id)));
        // V holds 100 + id copies of 'v', at most 109 bytes, which is more than the 50-byte
        // in-record size set below.
        run(conn,
            QStringLiteral("INSERT INTO LB VALUES (%1, '%2', :TXT)").arg(id).arg(QString(100 + id, QLatin1Char('v'))),
            {&txt});
    }
    TOCIStatement st(conn.env.get());
    st.Prepare("SELECT ID, V, TXT FROM LB ORDER BY ID");
    st.Describe(conn.svc.get());
    std::vector<std::unique_ptr<TOCIVariable>> cols;
    for (int i = 0; i < 3; ++i) {
        TOCISelectItem item(&st, i + 1);
        item.Describe();
        auto v = std::make_unique<TOCIVariable>(&st);
        v->SetVarType(odDefine);
        v->SetInrecDataSize(50); // the VARCHAR2 column moves in pieces as well
        v->SetDataType(item.GetDataType());
        v->SetDataSize(item.GetDataSize());
        // Arrays of 4 over 10 rows fetch in blocks of 4, 4 and 2. Both piecewise columns must stay
        // aligned with their rows across the blocks.
        v->SetArrayLen(4);
        v->Position = i + 1;
        v->Bind();
        cols.push_back(std::move(v));
    }
    ASSERT_TRUE(cols[1]->Dynamic());
    ASSERT_TRUE(cols[2]->Dynamic());
    int seen = 0;
    st.Execute(conn.svc.get(), 4, 0, false);
    for (;;) {
        for (int i = 0; i < st.RowsProcessed; ++i, ++seen) {
            SCOPED_TRACE(seen);
            EXPECT_EQ(cols[0]->GetValue(i).toInt(), seen);
            EXPECT_EQ(cols[1]->GetValue(i).toString(), QString(100 + seen, QLatin1Char('v')));
            if (longText(seen).isEmpty())
                EXPECT_TRUE(cols[2]->IsNullAt(i));
            else
                EXPECT_EQ(cols[2]->GetValue(i).toString(), longText(seen));
        }
        if (st.EndOfData)
            break;
        st.Fetch(4);
    }
    EXPECT_EQ(seen, 10);
    // Releases the defines before the table is dropped, while st still exists.
    cols.clear();
    run(conn, "DROP TABLE LB");
}

// A value the server cut to fit its define is never shown as if it were
// whole: the fetch raises, naming the column and the room it had, for every
// type fetched as text.
TEST_F(SimTest, ADefineCutShortRaisesAClearError)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE TR (S VARCHAR2(20), N NUMBER, R RAW(8))");
    // The values are longer than the defines below: 8 characters, the digits of 1/30, and 5 bytes.
    run(conn, "INSERT INTO TR VALUES ('abcdefgh', 1/30, HEXTORAW('0102030405'))");
    const struct {
        const char *column;
        TOCIVarDataType type;
        int size;
    } cases[] = {{"S", otString, 3}, {"N", otNumber, 40}, {"R", otRaw, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        TOCIStatement st(conn.env.get());
        st.Prepare(QStringLiteral("SELECT %1 FROM TR").arg(QLatin1String(c.column)));
        TOCIVariable v(&st);
        v.SetVarType(odDefine);
        v.SetDataType(c.type);
        v.SetDataSize(c.size);
        v.Position = 1;
        v.Bind();
        try {
            st.Execute(conn.svc.get(), 1, 0, false);
            ADD_FAILURE() << "no error; the value read " << v.GetValue(0).toString().toStdString();
        } catch (const EOCIDBError &e) {
            const QString text = QString::fromUtf8(e.what());
            // The message must name the column's position (1) and the size the define had.
            EXPECT_TRUE(text.contains(QStringLiteral("1 番目の列")) &&
                        text.contains(QStringLiteral("(%1 バイト)").arg(c.size)))
                << e.what();
        }
    }
    // Wide enough, the same values come whole.
    TOCIStatement st(conn.env.get());
    st.Prepare(QStringLiteral("SELECT S, N FROM TR"));
    TOCIVariable s(&st), n(&st);
    s.SetVarType(odDefine);
    s.SetDataType(otString);
    s.SetDataSize(20);
    s.Position = 1;
    s.Bind();
    n.SetVarType(odDefine);
    n.SetDataType(otNumber);
    // OCIDefaultSize gives a number define wide enough that 1/30 is not cut.
    n.SetDataSize(OCIDefaultSize(otNumber));
    n.Position = 2;
    n.Bind();
    st.Execute(conn.svc.get(), 1, 0, false);
    EXPECT_EQ(s.GetValue(0).toString(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(n.GetValue(0).toString(), QStringLiteral(".0333333333333333333333333333333333333333"));
    run(conn, "DROP TABLE TR");
}

TEST_F(SimTest, LobsAreWrittenReadAndTrimmedThroughParameterStreams)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LP (ID NUMBER, C CLOB, B BLOB)");
    // 9000 characters are 3000 of each kind, which is 9000 + 6000 + 3000 = 18000 bytes of UTF-8.
    const QString text = multiByteText(9000);
    QByteArray bytes(70000, '\0');
    // 70000 bytes cycling 0 to 250, so a read that lands at the wrong offset would not match.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    TOciParams params;
    TOciParam *c = params.AddParam(otCLOB, 0, ":C", odOut);
    TOciParam *b = params.AddParam(otBLOB, 0, ":B", odOut);
    run(conn, "INSERT INTO LP VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    // The locators of the row itself: the simulator's RETURNING hands out
    // copies of the values instead.
    TOCIStatement ins(conn.env.get());
    // The block selects the row's own locators into the out parameters, locking the row with FOR
    // UPDATE so they can be written.
    ins.Prepare("BEGIN SELECT C, B INTO :C, :B FROM LP WHERE ID = 1 FOR UPDATE; END;");
    params.Bind(&ins, true);
    ins.Execute(conn.svc.get(), 1, 0, false);
    ASSERT_FALSE(c->IsNull());
    ASSERT_FALSE(b->IsNull());
    {
        // A write stream on element 0 of the CLOB; closing it ends the write.
        std::unique_ptr<TOciParamStream> w = c->CreateStream(0, bmWrite);
        w->write(text.toUtf8());
        w->close();
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    // Loads the BLOB through its locator from the buffer.
    b->LoadFromStream(source, ftOraBlob);
    {
        std::unique_ptr<TOciParamStream> r = c->CreateStream(0, bmRead);
        EXPECT_EQ(QString::fromUtf8(r->readAll()), text);
        std::unique_ptr<TOciParamStream> rb = b->CreateStream(0, bmRead);
        EXPECT_EQ(rb->readAll(), bytes);
    }
    // Cut both to a shorter content: the CLOB by characters, not bytes.
    const QString kept = text.left(1000);
    {
        // A read-write stream holds the LOB's content in buffer(); replacing that content and
        // closing the stream cuts the LOB to the new content.
        std::unique_ptr<TOciParamStream> rw = c->CreateStream(0, bmReadWrite);
        rw->buffer() = kept.toUtf8();
        rw->close();
        std::unique_ptr<TOciParamStream> rwb = b->CreateStream(0, bmReadWrite);
        // The BLOB is cut to its first 10 bytes.
        rwb->buffer().truncate(10);
        rwb->close();
    }
    {
        std::unique_ptr<TOciParamStream> r = c->CreateStream(0, bmRead);
        EXPECT_EQ(QString::fromUtf8(r->readAll()), kept);
    }
    // Unbinds only after every stream on the locators is done.
    params.Bind(&ins, false);
    run(conn, "COMMIT");

    Query q(conn, "SELECT C, B FROM LP", 1);
    q.execute(1);
    TOCIIntLocator clob(conn.svc.get(), static_cast<OCILobLocator *>(q.columns[0]->GetHandleAt(0)));
    TOCIIntLocator blob(conn.svc.get(), static_cast<OCILobLocator *>(q.columns[1]->GetHandleAt(0)));
    const QByteArray keptBytes = kept.toUtf8();
    // The length is in bytes: 1000 characters are 334 kanji, 333 é and 333 x, which is 1002 + 666
    // + 333 = 2001 bytes.
    EXPECT_EQ(clob.GetLength(), keptBytes.size());
    QByteArray buffer(keptBytes.size() + 8, '\0');
    ub4 amount = ub4(buffer.size());
    clob.Read(buffer.data(), ub4(buffer.size()), amount, 1);
    EXPECT_EQ(QString::fromUtf8(buffer.left(int(amount))), kept);
    EXPECT_EQ(blob.GetLength(), 10);

    // A locator taken over from another parameter reads the same LOB.
    TOciParams others;
    // An input CLOB parameter with no locator of its own yet.
    TOciParam *copy = others.AddParam(otCLOB, 0, ":X", odIn);
    TOCIStatement holder(conn.env.get());
    holder.Prepare("SELECT :X, :Y FROM DUAL");
    holder.Describe(conn.svc.get()); // the statement's service serves its LOB streams
    copy->Variable().BindTo(&holder);
    TOciParam *fromSelect = others.AddParam(otCLOB, 0, ":Y", odIn);
    fromSelect->Variable().BindTo(&holder);
    // Puts the fetched row's locator into element 0 of :Y.
    fromSelect->Variable().SetDataExternal(0, q.columns[0]->GetHandleAt(0));
    // The copy takes over that same locator, so the check below compares handles directly.
    copy->AssignFieldData(*fromSelect, 0);
    EXPECT_EQ(copy->AsHandle(), q.columns[0]->GetHandleAt(0));
    {
        std::unique_ptr<TOciParamStream> r = copy->CreateStream(0, bmRead);
        EXPECT_EQ(QString::fromUtf8(r->readAll()), kept);
    }
    // Unbinds both parameters before the holder statement is destroyed.
    others.Bind(&holder, false);
    run(conn, "DROP TABLE LP");
}

TEST_F(SimTest, NumbersBeyondTheCurrencyRangeNeverWrapAround)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE CY (N19 NUMBER(19), N15 NUMBER(15), N18 NUMBER(18,4), "
              "N14 NUMBER(14))");
    run(conn, "INSERT INTO CY VALUES (1000000000000000, 999999999999999, 123456789.1234, "
              "-99999999999999)");
    // The values the INSERT stored, in column order, for comparison after each mapping.
    const double stored[] = {1e15, 999999999999999.0, 123456789.1234, -99999999999999.0};
    TOCIMappingSwitches bcd;
    bcd.EnableBCD = true;
    TOCIMappingSwitches bcdAndNumber = bcd;
    bcdAndNumber.EnableNumber = true;
    // Fifteen digits before the point may exceed the currency's range: such
    // columns map to a type that holds them.
    const struct {
        const char *name;
        TOCIMappingSwitches sw;
        std::vector<TOCIVarDataType> types;
    } cases[] = {
        {"BCD only", bcd, {otFloat, otFloat, otBCD, otBCD}},
        {"BCD and numbers", bcdAndNumber, {otNumber, otNumber, otBCD, otBCD}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Query q(conn, "SELECT N19, N15, N18, N14 FROM CY", 1, c.sw);
        ASSERT_EQ(q.execute(1), 1);
        for (std::size_t i = 0; i < q.columns.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q.columns[i]->DataType(), c.types[i]);
            const QVariant v = q.columns[i]->GetValue(0);
            // A currency value is converted through TCurrency; any other value is compared as a
            // double.
            const double got = v.metaType() == QMetaType::fromType<TCurrency>()
                                   ? v.value<TCurrency>().toDouble()
                                   : v.toDouble();
            EXPECT_DOUBLE_EQ(got, stored[i]);
        }
        if (c.types[0] == otNumber) {
            // Mapped to otNumber, the value keeps its exact digits as text, with no exponent.
            EXPECT_EQ(q.columns[0]->GetValue(0).toString(), "1000000000000000");
        }
    }
    // An amount read into currency that does not fit is refused, never
    // turned into another amount.
    TOCIVariable v;
    v.SetDataType(otBCD);
    const double huge = 1e18;
    // Stores 8 raw bytes of the double 1e18 as the element's data; reading that element back as
    // currency is refused.
    v.SetData(0, &huge, 8);
    EXPECT_THROW(v.GetValue(0), vn::access::EConvertError);

    // A currency parameter refuses an amount it cannot hold instead of
    // sending another one; the largest it holds arrives whole.
    TOciParams params;
    TOciParam *n = params.AddParam(otBCD, 0, ":N", odIn);
    // Each of these amounts lies outside what currency holds and is refused when set.
    for (double refused : {2e15, -5e15, 1e18})
        EXPECT_THROW(n->SetValue(refused), vn::access::EConvertError) << refused;
    // The largest whole amount currency holds: the 64-bit maximum 9223372036854775807 divided by
    // 10000 is 922337203685477.5807.
    n->SetValue(922337203685477.0);
    EXPECT_EQ(run(conn, "INSERT INTO CY (N19) VALUES (:N)", params), 1);
    // The inserted row is the only one with N15 NULL, so the query selects just that row.
    Query back(conn, "SELECT TO_CHAR(N19) FROM CY WHERE N15 IS NULL", 1);
    ASSERT_EQ(back.execute(1), 1);
    EXPECT_EQ(back.columns[0]->GetValue(0).toString(), "922337203685477");
    run(conn, "DROP TABLE CY");
}

TEST_F(SimTest, TrimmingALongValueTakesItWhole)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LT (ID NUMBER, TXT LONG)");
    // The first piece (4000 bytes) of each value ends in blanks or a line end.
    const QString code = QString(3990, QLatin1Char('x')) + QString(9, QLatin1Char(' ')) +
                         "\n-- comment\nSELECT 1;";
    const struct {
        QString stored;
        QVariant fetched; // with trimming and empty-to-null
    } cases[] = {
        {code + "  \n", code},
        {QString(4000, QLatin1Char(' ')) + "tail", QString(4000, QLatin1Char(' ')) + "tail"},
        {QString(10, QLatin1Char('b')) + QString(5000, QLatin1Char(' ')),
         QString(10, QLatin1Char('b'))},
        {QString(3999, QLatin1Char('c')) + "\n" + QString(4000, QLatin1Char(' ')) + "\r\n",
         QString(3999, QLatin1Char('c'))},
        {QString(6000, QLatin1Char(' ')), OCINullVariant()},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        ASSERT_EQ(insertLong(conn, "LT", i, cases[i].stored), 1);
    Query q(conn, "SELECT TXT FROM LT ORDER BY ID", 10);
    ASSERT_TRUE(q.columns[0]->Dynamic());
    // Both flags are set before execute, since trimming happens on the fetched elements.
    q.columns[0]->StrsTrim = true;
    q.columns[0]->StrsEmpty2Null = true;
    ASSERT_EQ(q.execute(10), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q.columns[0]->GetValue(0 + i), cases[i].fetched);
        // The element itself holds the trimmed value: a dataset's LONG
        // stream reads it from there.
        const void *p = nullptr;
        int length = 0;
        // GetDataAddress returns false for a NULL element, which happens only in the all-blank
        // case.
        if (q.columns[0]->GetDataAddress(i, p, length)) {
            EXPECT_EQ(QString::fromUtf8(static_cast<const char *>(p), length),
                      cases[i].fetched.toString());
        } else {
            EXPECT_TRUE(OCIIsNull(cases[i].fetched));
        }
    }

    // Without trimming every byte comes back.
    Query plain(conn, "SELECT TXT FROM LT ORDER BY ID", 10);
    ASSERT_EQ(plain.execute(10), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(plain.columns[0]->GetValue(i).toString(), cases[i].stored) << i;
    run(conn, "DROP TABLE LT");
}

TEST_F(SimTest, NullDateTimeIsNullByEveryPath)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE ND (ID NUMBER, D DATE)");
    const struct {
        const char *name;
        TOCIVarDataType type; // of the parameter before the value
        std::function<void(TOciParam &)> set;
    } cases[] = {
        {"null date-time as a value", otDateTime, [](TOciParam &p) { p.SetValue(QDateTime()); }},
        {"null date as a value", otDateTime, [](TOciParam &p) { p.SetValue(QDate()); }},
        {"null date-time into an untyped parameter", otUnknown,
         [](TOciParam &p) { p.SetValue(QDateTime()); }},
        {"null date-time through the typed setter", otDateTime,
         [](TOciParam &p) { p.SetAsDateTime(QDateTime()); }},
        {"the layer's null", otDateTime, [](TOciParam &p) { p.SetValue(OCINullVariant()); }},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        TOciParams params;
        params.AddParam(otInteger, 0, ":ID", odIn)->SetAsInteger(i);
        // The otUnknown case lets the value itself set the type; each case must end with
        // otDateTime.
        TOciParam *d = params.AddParam(cases[i].type, 0, ":D", odIn);
        cases[i].set(*d);
        // Every path must produce a typed, NULL date-time parameter.
        EXPECT_EQ(d->ODataType(), otDateTime);
        EXPECT_TRUE(d->IsNull());
        EXPECT_TRUE(OCIIsNull(d->Value()));
        EXPECT_EQ(run(conn, "INSERT INTO ND VALUES (:ID, :D)", params), 1);
    }
    Query q(conn, "SELECT COUNT(*) FROM ND WHERE D IS NULL", 1);
    ASSERT_EQ(q.execute(1), 1);
    // All five NULL paths insert a NULL date, so the count equals the number of cases.
    EXPECT_EQ(q.columns[0]->GetValue(0).toString(), QString::number(std::size(cases)));
    run(conn, "DROP TABLE ND");
}

TEST_F(SimTest, LobReadThatStopsEarlyLeavesNoStreamBehind)
{
    ScottConnection conn;
    run(conn, "CREATE TABLE LS (ID NUMBER, C CLOB, B BLOB)");
    QString text;
    // 1000 characters of repeated digits, so the character at 1-based offset k is the digit (k -
    // 1) % 10.
    for (int i = 0; i < 100; ++i)
        text += "0123456789";
    // The same digits as hex for the BLOB, so its bytes equal the CLOB's characters.
    run(conn, QString("INSERT INTO LS VALUES (1, '%1', HEXTORAW('%2'))")
                  .arg(text, QString::fromLatin1(text.toLatin1().toHex())));
    run(conn, "COMMIT");
    Query q(conn, "SELECT C, B FROM LS", 1);
    ASSERT_EQ(q.execute(1), 1);
    for (int column : {0, 1}) {
        SCOPED_TRACE(column == 0 ? "CLOB" : "BLOB");
        TOCIIntLocator loc(conn.svc.get(),
                           static_cast<OCILobLocator *>(q.columns[column]->GetHandleAt(0)));
        // A buffer smaller than the amount: the read ends with what fits.
        char small[10];
        ub4 amount = 1000;
        // A 10-byte buffer against an amount of 1000: the read fills 10 and reports 10.
        loc.Read(small, sizeof small, amount, 1);
        EXPECT_EQ(amount, 10u);
        EXPECT_EQ(QByteArray(small, 10), "0123456789");
        // The next read starts where it says, not where the last one stopped.
        QByteArray whole(1000, '\0');
        amount = 1000;
        loc.Read(whole.data(), ub4(whole.size()), amount, 1);
        EXPECT_EQ(amount, 1000u);
        EXPECT_EQ(whole, text.toLatin1());
        amount = 20;
        // Offset 506 is 1-based, so the read starts at index 505, whose digit is 5. The 10-byte
        // buffer caps it at "5678901234".
        loc.Read(small, sizeof small, amount, 506);
        EXPECT_EQ(QByteArray(small, int(amount)), "5678901234");
        // Partial reads do not change the LOB's length.
        EXPECT_EQ(loc.GetLength(), 1000);
    }
    run(conn, "DROP TABLE LS");
}

// The program speaks UTF-8, so the environment asks for AL32UTF8 whatever
// NLS_LANG says: without it the client would take NLS_LANG's character set
// (US7ASCII when it is unset) and Japanese text would travel as "?".
TEST_F(SimTest, TheEnvironmentSpeaksUtf8WhateverNlsLangSays)
{
    // The caller's NLS_LANG is saved so it can be restored after the loop changes it.
    std::optional<QByteArray> saved;
    if (qEnvironmentVariableIsSet("NLS_LANG"))
        saved = qgetenv("NLS_LANG");
    {
        // The table and its first row are written in an inner scope, before any NLS_LANG change.
        ScottConnection conn;
        run(conn, "CREATE TABLE NLSTEXT (ID NUMBER, T VARCHAR2(40))");
        run(conn, "INSERT INTO NLSTEXT VALUES (1, '日本語のテキスト Ü')");
        run(conn, "COMMIT");
    }
    // A null pointer stands for NLS_LANG being unset.
    for (const char *lang : {static_cast<const char *>(nullptr), "AMERICAN_AMERICA.US7ASCII",
                             "JAPANESE_JAPAN.JA16SJIS", "AMERICAN_AMERICA"}) {
        SCOPED_TRACE(lang ? lang : "(unset)");
        if (lang)
            qputenv("NLS_LANG", lang);
        else
            qunsetenv("NLS_LANG");
        ScottConnection conn;
        // Both the character set and the national character set must be AL32UTF8, whatever
        // NLS_LANG holds.
        EXPECT_EQ(conn.env->GetAttrUB2(OCI_ATTR_ENV_CHARSET_ID), OCI_AL32UTF8_ID);
        EXPECT_EQ(conn.env->GetAttrUB2(OCI_ATTR_ENV_NCHARSET_ID), OCI_AL32UTF8_ID);
        // what the session sends and what it reads come whole
        run(conn, "INSERT INTO NLSTEXT VALUES (2, 'ひらがな ß')");
        Query q(conn, "SELECT T FROM NLSTEXT ORDER BY ID", 2);
        ASSERT_EQ(q.execute(2), 2);
        EXPECT_EQ(q.columns[0]->GetValue(0).toString(), QString::fromUtf8("日本語のテキスト Ü"));
        EXPECT_EQ(q.columns[0]->GetValue(1).toString(), QString::fromUtf8("ひらがな ß"));
        // Rolls back the second row, so each round again sees exactly two rows.
        run(conn, "ROLLBACK");
    }
    // Restores the saved value, or unsets the variable if it was unset before.
    if (saved)
        qputenv("NLS_LANG", *saved);
    else
        qunsetenv("NLS_LANG");
    // A connection made after the restore drops the table.
    ScottConnection conn;
    run(conn, "DROP TABLE NLSTEXT");
}
