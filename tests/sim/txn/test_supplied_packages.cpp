// The supplied packages everyday PL/SQL calls: DBMS_UTILITY.GET_TIME,
// DBMS_APPLICATION_INFO (seen in V$SESSION by every session, in this
// process and another), DBMS_RANDOM from PL/SQL and SQL; every other
// subprogram of a listed package is an unimplemented feature, a name the
// package lacks PLS-00302.
#include "peer_process.h"
#include "sim_fixture.h"

#include <algorithm>
#include <functional>

using namespace vnsimtest;

namespace {

class SuppliedPackageTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
        s_ = scott();
        exec(*s_, "CREATE TABLE got (k VARCHAR2(20), v VARCHAR2(4000))");
    }
    // What the block stored under k.
    std::string got(const std::string &k)
    {
        Rows r = query(*s_, "SELECT v FROM got WHERE k = '" + k + "'");
        return r.size() == 1 ? r[0][0] : "<" + std::to_string(r.size()) + " rows>";
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(SuppliedPackageTest, GetTimeCountsHundredthsThatAdvanceWithASleep)
{
    exec(*s_, "DECLARE t0 NUMBER; t1 NUMBER; BEGIN t0 := DBMS_UTILITY.GET_TIME; DBMS_LOCK.SLEEP(0.2); "
              "t1 := SYS.DBMS_UTILITY.GET_TIME(); "
              "INSERT INTO got VALUES ('d', t1 - t0); INSERT INTO got VALUES ('t', t0); END;");
    // At least the 20 hundredths slept (a whole number: hundredths).
    const int64_t d = std::stoll(got("d"));
    EXPECT_GE(d, 20);
    // A signed 32-bit count.
    const int64_t t = std::stoll(got("t"));
    EXPECT_GE(t, -2147483648LL);
    EXPECT_LE(t, 2147483647LL);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dual WHERE DBMS_UTILITY.GET_TIME = TRUNC(DBMS_UTILITY.GET_TIME)"),
              (Rows{{"1"}}));
}

TEST_F(SuppliedPackageTest, ApplicationInfoIsShownInVSessionToOtherSessionsAndReadBack)
{
    auto other = scott();
    const std::string mine =
        "SELECT module, action, client_info FROM v$session WHERE audsid = USERENV('SESSIONID')";
    const std::string sid = query(*s_, "SELECT USERENV('SESSIONID') FROM dual")[0][0];
    const std::string seen = "SELECT module, action, client_info FROM v$session WHERE audsid = " + sid;
    exec(*s_, "BEGIN DBMS_APPLICATION_INFO.SET_MODULE('payroll', 'monthly run'); "
              "DBMS_APPLICATION_INFO.SET_CLIENT_INFO(client_info => 'desk 7'); END;");
    EXPECT_EQ(query(*other, seen), (Rows{{"payroll", "monthly run", "desk 7"}}));
    exec(*s_, "BEGIN DBMS_APPLICATION_INFO.SET_ACTION('closing'); END;");
    EXPECT_EQ(query(*other, seen), (Rows{{"payroll", "closing", "desk 7"}}));
    exec(*s_, "DECLARE m VARCHAR2(48); a VARCHAR2(32); c VARCHAR2(64); BEGIN "
              "DBMS_APPLICATION_INFO.READ_MODULE(m, a); DBMS_APPLICATION_INFO.READ_CLIENT_INFO(c); "
              "INSERT INTO got VALUES ('r', m || '/' || a || '/' || c); END;");
    EXPECT_EQ(got("r"), "payroll/closing/desk 7");
    // NULL clears; the other session's own values are its own.
    exec(*s_, "BEGIN DBMS_APPLICATION_INFO.SET_MODULE(NULL, NULL); END;");
    EXPECT_EQ(query(*other, seen), (Rows{{"<null>", "<null>", "desk 7"}}));
    EXPECT_EQ(query(*other, mine), (Rows{{"varnolt", "<null>", "<null>"}}));
}

TEST_F(SuppliedPackageTest, ApplicationInfoIsCutToItsBytesOnWholeCharacters)
{
    // MODULE 48 bytes, ACTION 32, CLIENT_INFO 64; a character of several
    // bytes across the limit is left out whole.
    struct Case {
        const char *call, *column;
        std::string value, kept;
    };
    const std::string kana = "\u3042"; // three bytes
    const Case cases[] = {
        {"SET_MODULE(:v, NULL)", "module", std::string(60, 'm'), std::string(48, 'm')},
        {"SET_ACTION(:v)", "action", std::string(40, 'a'), std::string(32, 'a')},
        {"SET_CLIENT_INFO(:v)", "client_info", std::string(70, 'c'), std::string(64, 'c')},
        {"SET_CLIENT_INFO(:v)", "client_info", std::string(62, 'c') + kana, std::string(62, 'c')},
        {"SET_ACTION(:v)", "action", std::string(29, 'a') + kana, std::string(29, 'a') + kana},
    };
    const std::string sid = query(*s_, "SELECT USERENV('SESSIONID') FROM dual")[0][0];
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.value);
        exec(*s_, std::string("BEGIN DBMS_APPLICATION_INFO.") + c.call + "; END;", {txt(c.value)});
        EXPECT_EQ(query(*s_, std::string("SELECT ") + c.column + " FROM v$session WHERE audsid = " + sid),
                  (Rows{{c.kept}}));
    }
}

TEST_F(SuppliedPackageTest, RandomValuesFallInTheirRangesAndASeedRepeatsTheSequence)
{
    exec(*s_, "BEGIN FOR i IN 1 .. 200 LOOP INSERT INTO got VALUES ('v', DBMS_RANDOM.VALUE); "
              "INSERT INTO got VALUES ('lh', DBMS_RANDOM.VALUE(5, 7)); "
              "INSERT INTO got VALUES ('r', DBMS_RANDOM.RANDOM); "
              "INSERT INTO got VALUES ('n', DBMS_RANDOM.NORMAL); END LOOP; END;");
    EXPECT_EQ(query(*s_, "SELECT k, CASE WHEN MIN(TO_NUMBER(v)) >= lo AND MAX(TO_NUMBER(v)) < hi THEN 'in' END, "
                         "CASE WHEN COUNT(DISTINCT v) > 150 THEN 'varied' END FROM got, "
                         "(SELECT 'v' kk, 0 lo, 1 hi FROM dual UNION ALL SELECT 'lh', 5, 7 FROM dual "
                         "UNION ALL SELECT 'r', -2147483648, 2147483648 FROM dual "
                         "UNION ALL SELECT 'n', -10, 10 FROM dual) WHERE k = kk GROUP BY k, lo, hi ORDER BY k"),
              (Rows{{"lh", "in", "varied"}, {"n", "in", "varied"}, {"r", "in", "varied"}, {"v", "in", "varied"}}));
    // RANDOM is whole; VALUE keeps its many digits.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM got WHERE k = 'r' AND TO_NUMBER(v) <> TRUNC(TO_NUMBER(v))"),
              (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM got WHERE k = 'v' AND LENGTH(v) > 30"), query(*s_, "SELECT 200 FROM dual"));
    // The same seed, number or text, gives the same values in PL/SQL and SQL.
    for (const char *seed : {"42", "'a text seed'"}) {
        SCOPED_TRACE(seed);
        const std::string first = "BEGIN DBMS_RANDOM.SEED(" + std::string(seed) + "); END;";
        exec(*s_, first);
        Rows a = query(*s_, "SELECT DBMS_RANDOM.VALUE, DBMS_RANDOM.STRING('A', 12) FROM dual CONNECT BY LEVEL <= 3");
        exec(*s_, "BEGIN DBMS_RANDOM.INITIALIZE(7); END;");
        Rows other = query(*s_, "SELECT DBMS_RANDOM.VALUE, DBMS_RANDOM.STRING('A', 12) FROM dual CONNECT BY LEVEL <= 3");
        exec(*s_, first);
        Rows b = query(*s_, "SELECT DBMS_RANDOM.VALUE, DBMS_RANDOM.STRING('A', 12) FROM dual CONNECT BY LEVEL <= 3");
        EXPECT_EQ(a, b);
        EXPECT_NE(a, other);
        // A new value on every row.
        EXPECT_NE(a[0], a[1]);
        EXPECT_NE(a[1], a[2]);
    }
    exec(*s_, "BEGIN DBMS_RANDOM.TERMINATE; END;");
}

TEST_F(SuppliedPackageTest, RandomStringHasTheCharactersOfItsOption)
{
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    struct Case {
        const char *opt;
        std::function<bool(char)> allowed;
    };
    const Case cases[] = {
        {"U", upper},
        {"u", upper},
        {"L", lower},
        {"a", [&](char c) { return upper(c) || lower(c); }},
        {"X", [&](char c) { return upper(c) || digit(c); }},
        {"p", [](char c) { return c >= ' ' && c <= '~'; }},
        {"?", upper}, // any other option
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opt);
        Rows r = query(*s_, std::string("SELECT DBMS_RANDOM.STRING('") + c.opt + "', 300) FROM dual");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0].size(), 300u);
        for (char ch : r[0][0])
            ASSERT_TRUE(c.allowed(ch)) << ch;
    }
    // Mixed options give both cases somewhere in 300 characters.
    const std::string mixed = query(*s_, "SELECT DBMS_RANDOM.STRING('A', 300) FROM dual")[0][0];
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), upper));
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), lower));
    // The type in SQL, length 0 or NULL is NULL, and no more than 4000.
    EXPECT_EQ(query(*s_, "SELECT DBMS_RANDOM.STRING('x', 0), DBMS_RANDOM.STRING('x', NULL), "
                         "LENGTH(DBMS_RANDOM.STRING('x', 5000)) FROM dual"),
              (Rows{{"<null>", "<null>", "4000"}}));
    auto st = s_->prepare("SELECT DBMS_RANDOM.VALUE v, DBMS_RANDOM.STRING('u', 3) s FROM dual");
    st->execute({});
    const auto cols = st->describe();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].type, vnsim::type::Number);
    EXPECT_EQ(cols[1].type, vnsim::type::Varchar2);
}

TEST_F(SuppliedPackageTest, SubprogramsNotRunAreUnimplementedAndUnknownNamesAreNotDeclared)
{
    struct Case {
        const char *statement;
        int code;
        const char *inMessage;
    };
    const Case cases[] = {
        // Real subprograms the session does not run.
        {"BEGIN DBMS_PIPE.PURGE('p'); END;", 3001, "ORA-03001: unimplemented feature"},
        {"DECLARE n NUMBER; BEGIN n := DBMS_UTILITY.GET_CPU_TIME; END;", 3001, "unimplemented"},
        {"BEGIN SYS.DBMS_SESSION.SET_ROLE('NONE'); END;", 3001, "unimplemented"},
        {"BEGIN DBMS_APPLICATION_INFO.SET_SESSION_LONGOPS(NULL, NULL); END;", 3001, "unimplemented"},
        {"SELECT DBMS_PIPE.UNIQUE_SESSION_NAME FROM dual", 3001, "unimplemented"},
        {"SELECT DBMS_UTILITY.PORT_STRING FROM dual", 3001, "unimplemented"},
        // Names the package lacks.
        {"BEGIN DBMS_RANDOM.NO_SUCH; END;", 6550, "PLS-00302: component 'NO_SUCH' must be declared"},
        {"BEGIN DBMS_UTILITY.GET_TIMES; END;", 6550, "PLS-00302: component 'GET_TIMES' must be declared"},
        {"SELECT DBMS_RANDOM.NO_SUCH FROM dual", 904, "invalid identifier"},
        // A procedure has no name in SQL; a function SQL does not run is
        // unimplemented there too.
        {"SELECT DBMS_APPLICATION_INFO.SET_ACTION('x') FROM dual", 904, "invalid identifier"},
        {"SELECT DBMS_LOB.ISTEMPORARY(TO_CLOB('x')) FROM dual", 3001, "unimplemented"},
        {"SELECT DBMS_LOB.NO_SUCH(1) FROM dual", 904, "invalid identifier"},
        {"BEGIN UTL_RAW.NO_SUCH(NULL); END;", 6550, "PLS-00302: component 'NO_SUCH' must be declared"},
        {"BEGIN DBMS_UTILITY.FORMAT_ERROR_STACK; END;", 6550,
         "PLS-00221: 'FORMAT_ERROR_STACK' is not a procedure or is undefined"},
        {"DECLARE n NUMBER; BEGIN n := DBMS_UTILITY.COMPILE_SCHEMA('SCOTT'); END;", 6550,
         "PLS-00222: no function with name 'COMPILE_SCHEMA' exists in this scope"},
        // Functions as procedures and procedures as functions.
        {"BEGIN DBMS_UTILITY.GET_TIME; END;", 6550, "PLS-00221: 'GET_TIME' is not a procedure or is undefined"},
        {"DECLARE n NUMBER; BEGIN n := DBMS_RANDOM.SEED(1); END;", 6550,
         "PLS-00222: no function with name 'SEED' exists in this scope"},
        {"BEGIN DBMS_APPLICATION_INFO.SET_MODULE('m'); END;", 6550, "PLS-00306"},
        {"DECLARE n NUMBER; BEGIN n := DBMS_RANDOM.VALUE(1); END;", 6550, "PLS-00306"},
        // A package nobody supplies stays undeclared.
        {"BEGIN NO_SUCH_PACKAGE.RUN; END;", 6550, "PLS-00201: identifier 'NO_SUCH_PACKAGE.RUN' must be declared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        std::string message;
        EXPECT_EQ(errorOf(*s_, c.statement, &message), c.code);
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
}

TEST_F(SuppliedPackageTest, SchemaUnitOfAPackagesNameComesFirst)
{
    exec(*s_, "CREATE OR REPLACE PACKAGE dbms_pipe AS FUNCTION purge(p VARCHAR2) RETURN NUMBER; END;");
    exec(*s_, "CREATE OR REPLACE PACKAGE BODY dbms_pipe AS FUNCTION purge(p VARCHAR2) RETURN NUMBER IS "
              "BEGIN RETURN LENGTH(p); END; END;");
    exec(*s_, "BEGIN INSERT INTO got VALUES ('own', dbms_pipe.purge('four')); END;");
    EXPECT_EQ(got("own"), "4");
    EXPECT_EQ(query(*s_, "SELECT dbms_pipe.purge('abc') FROM dual"), (Rows{{"3"}}));
}

class SuppliedPackageReleaseTest : public SimTest {
protected:
    std::string profile() const override { return "9.2.0.4"; }
};

TEST_F(SuppliedPackageReleaseTest, BacktraceCameWithTenAndGetTimeWasAlwaysThere)
{
    auto s = scott();
    std::string message;
    EXPECT_EQ(errorOf(*s, "DECLARE t VARCHAR2(100); BEGIN t := DBMS_UTILITY.FORMAT_ERROR_BACKTRACE; END;", &message),
              6550);
    EXPECT_NE(message.find("PLS-00302: component 'FORMAT_ERROR_BACKTRACE' must be declared"), std::string::npos)
        << message;
    EXPECT_EQ(errorOf(*s, "DECLARE t NUMBER; BEGIN t := DBMS_UTILITY.GET_TIME; END;"), 0);
}

// The module another process's session set is shown here.
TEST_F(TwoProcessTest, ApplicationInfoOfTheOtherProcessIsShownInVSession)
{
    inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec BEGIN DBMS_APPLICATION_INFO.SET_MODULE('loader', 'batch 3'); "
                       "DBMS_APPLICATION_INFO.SET_CLIENT_INFO('host b'); END;"),
              "ok 1");
    const std::string sid = peer.ask("query SELECT USERENV('SESSIONID') FROM dual");
    ASSERT_FALSE(sid.empty());
    EXPECT_EQ(query(*a_, "SELECT module, action, client_info FROM v$session WHERE audsid = " +
                             sid.substr(0, sid.find(';'))),
              (Rows{{"loader", "batch 3", "host b"}}));
}

} // namespace
