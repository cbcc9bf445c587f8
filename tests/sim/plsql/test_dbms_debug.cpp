// DBMS_DEBUG between two sessions of one instance: the target runs a block
// on a thread of its own and really stops inside it; the debugger drives it
// with the statements the debugger window sends. Timeouts are scaled down
// (VARNOLT_SIM_DEBUG_SECOND_MS) so that a fault fails a test instead of
// hanging it.
#include "block_binds.h"

#include "engine/plsql/plsql.h"

#include <chrono>
#include <future>
#include <thread>

using namespace vnsimtest;

namespace {

// One timeout second in milliseconds for these tests: the debugger's 10 s
// wait is 0.2 s, its 600 s wait 12 s.
constexpr int kSecondMs = 20;

const char *const kFixture[] = {
    "CREATE OR REPLACE PACKAGE counter_pkg IS\n"
    "  total NUMBER := 100;\n"
    "  PROCEDURE bump(n IN NUMBER);\n"
    "END counter_pkg;",
    "CREATE OR REPLACE PACKAGE BODY counter_pkg IS\n" // line 1
    "  PROCEDURE bump(n IN NUMBER) IS\n"               // 2
    "  BEGIN\n"                                        // 3
    "    total := total + n;\n"                        // 4
    "  END bump;\n"                                    // 5
    "END counter_pkg;",
    "CREATE OR REPLACE PROCEDURE inner_step(k IN NUMBER) IS\n" // 1
    "  doubled NUMBER;\n"                                      // 2
    "BEGIN\n"                                                  // 3
    "  doubled := k * 2;\n"                                    // 4
    "  counter_pkg.bump(doubled);\n"                           // 5
    "END inner_step;",
    "CREATE OR REPLACE PROCEDURE outer_loop(times IN NUMBER) IS\n" // 1
    "  i NUMBER := 0;\n"                                           // 2
    "  label VARCHAR2(20) := 'pass';\n"                            // 3
    "BEGIN\n"                                                      // 4
    "  FOR k IN 1 .. times LOOP\n"                                 // 5
    "    i := i + 1;\n"                                            // 6
    "    inner_step(k);\n"                                         // 7
    "    DBMS_OUTPUT.PUT_LINE(label || ' ' || i);\n"               // 8
    "  END LOOP;\n"                                                // 9
    "END outer_loop;",
};

// The runtime information one SYNCHRONIZE or CONTINUE answered.
struct Info {
    int ret = -1, line = 0, terminated = 0, breakpoint = 0, depth = 0, reason = 0, ns = -1;
    std::string name, owner;
};

int intOf(const vnsim::Value &v)
{
    return v.isNull() ? 0 : std::atoi(v.text.c_str());
}

class DbmsDebugTest : public SimTest {
protected:
    void SetUp() override
    {
        setenv("VARNOLT_SIM_DEBUG_SECOND_MS", std::to_string(kSecondMs).c_str(), 1);
        SimTest::SetUp();
        target_ = scott();
        debugger_ = scott();
        for (const char *sql : kFixture)
            exec(*target_, sql);
        for (const char *sql : {"ALTER PROCEDURE outer_loop COMPILE DEBUG", "ALTER PROCEDURE inner_step COMPILE DEBUG",
                                "ALTER PACKAGE counter_pkg COMPILE DEBUG BODY"})
            exec(*target_, sql);
    }
    void TearDown() override
    {
        if (run_.valid())
            run_.wait();
        unsetenv("VARNOLT_SIM_DEBUG_SECOND_MS");
        target_.reset();
        debugger_.reset();
        SimTest::TearDown();
    }

    // The target: initialised, debug mode on, then the block on a thread
    // of its own. The future holds the code the block ended with.
    static constexpr const char *kThreePasses = "BEGIN\n  outer_loop(3);\n  DBMS_DEBUG.DEBUG_OFF;\nEND;";
    std::string startTarget(const std::string &block = kThreePasses, int timeout = 600)
    {
        exec(*target_, "BEGIN DBMS_OUTPUT.ENABLE(20000); END;");
        vnsim::Value id;
        {
            // Gone before the block starts: a statement's end waits for its
            // session, which the block then holds while it stops for the
            // debugger.
            auto st = target_->prepare("BEGIN\n  :RET := DBMS_DEBUG.INITIALIZE;\nEND;");
            st->execute({&id});
        }
        exec(*target_, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := " + std::to_string(timeout) + "; END;");
        exec(*target_, "BEGIN DBMS_DEBUG.DEBUG_ON; END;");
        run_ = std::async(std::launch::async, [this, block] {
            std::string message;
            int code = errorOf(*target_, block, &message);
            targetMessage_ = message;
            return code;
        });
        return id.text;
    }
    // The debugger: attached, and waiting for the target's first event. A
    // busy machine may start the target's thread late: a wait that timed
    // out while the target still runs is waited again, until the event or
    // the target's end.
    Info attach(const std::string &id)
    {
        exec(*debugger_, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 600; END;");
        exec(*debugger_, "BEGIN DBMS_DEBUG.ATTACH_SESSION('" + id + "'); END;");
        constexpr int timedOut = 31;
        Info first = synchronize();
        while (first.ret == timedOut && run_.valid() &&
               run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            first = synchronize();
        return first;
    }
    Info synchronize()
    {
        vnsim::Value ret;
        auto st = debugger_->prepare("DECLARE\n  RUNTIME_INFO DBMS_DEBUG.RUNTIME_INFO;\nBEGIN\n"
                                     "  :RET := DBMS_DEBUG.SYNCHRONIZE(RUNTIME_INFO, 14);\n"
                                     "  DBMS_DEBUG.DEFAULT_TIMEOUT := 600;\nEND;");
        st->execute({&ret});
        Info i;
        i.ret = intOf(ret);
        return i;
    }
    Info cont(int flag)
    {
        auto st = debugger_->prepare(
            "DECLARE\n  RUNTIME_INFO DBMS_DEBUG.RUNTIME_INFO;\n  RESULT BINARY_INTEGER;\nBEGIN\n"
            "  :RET := DBMS_DEBUG.CONTINUE(RUNTIME_INFO, :FLAG, DBMS_DEBUG.INFO_GETSTACKDEPTH + "
            "DBMS_DEBUG.INFO_GETBREAKPOINT + DBMS_DEBUG.INFO_GETLINEINFO);\n"
            "  :LINE := RUNTIME_INFO.LINE#;\n  :TERMINATED := RUNTIME_INFO.TERMINATED;\n"
            "  :BREAKPOINT := RUNTIME_INFO.BREAKPOINT;\n  :STACKDEPTH := RUNTIME_INFO.STACKDEPTH;\n"
            "  :INTDEPTH := RUNTIME_INFO.INTERPRETERDEPTH;\n  :REASON := RUNTIME_INFO.REASON;\n"
            "  :NAMESPACE := RUNTIME_INFO.PROGRAM.NAMESPACE;\n  :NAME := RUNTIME_INFO.PROGRAM.NAME;\n"
            "  :OWNER := RUNTIME_INFO.PROGRAM.OWNER;\n  :DBLINK := RUNTIME_INFO.PROGRAM.DBLINK;\nEND;");
        std::vector<vnsim::Value> v(12);
        v[1] = num(std::to_string(flag));
        std::vector<vnsim::Value *> ptrs;
        for (auto &x : v)
            ptrs.push_back(&x);
        st->execute(ptrs);
        Info i;
        i.ret = intOf(v[0]);
        i.line = intOf(v[2]);
        i.terminated = intOf(v[3]);
        i.breakpoint = intOf(v[4]);
        i.depth = intOf(v[5]);
        i.reason = intOf(v[7]);
        i.ns = v[8].isNull() ? -1 : intOf(v[8]);
        i.name = v[9].text;
        i.owner = v[10].text;
        return i;
    }
    // GET_VALUE by frame: the result code and the value.
    std::pair<int, std::string> value(const std::string &name, int frame)
    {
        vnsim::Value ret = num("0"), valname = txt(name), fr = num(std::to_string(frame)), pvar;
        auto st = debugger_->prepare("BEGIN\n  :RET := DBMS_DEBUG.GET_VALUE(:VALNAME, :FRAME, :PVAR);\nEND;");
        st->execute({&ret, &valname, &fr, &pvar});
        return {intOf(ret), pvar.text};
    }
    // GET_VALUE by program handle.
    std::pair<int, std::string> packageValue(const std::string &name, int ns, const std::string &owner,
                                             const std::string &object)
    {
        vnsim::Value n = num(std::to_string(ns)), obj = txt(object), schema = txt(owner), ret = num("0"),
                     valname = txt(name), pvar;
        auto st = debugger_->prepare("DECLARE\n  PHND DBMS_DEBUG.PROGRAM_INFO;\nBEGIN\n  PHND.NAMESPACE := :NAMESPACE;\n"
                                     "  PHND.NAME := :OBJNAME;\n  PHND.OWNER := :SCHEMA;\n"
                                     "  :RET := DBMS_DEBUG.GET_VALUE(:VALNAME, PHND, :PVAR);\nEND;");
        st->execute({&n, &obj, &schema, &ret, &valname, &pvar});
        return {intOf(ret), pvar.text};
    }
    int setValue(int frame, const std::string &statement)
    {
        vnsim::Value ret = num("0"), fr = num(std::to_string(frame)), stmt = txt(statement);
        auto st = debugger_->prepare("BEGIN\n  :RET := DBMS_DEBUG.SET_VALUE(:FRAME, :STATEMENT);\nEND;");
        st->execute({&ret, &fr, &stmt});
        return intOf(ret);
    }
    // SET_BREAKPOINT on the running unit: the result code and the number.
    std::pair<int, int> setBreakpoint(int line)
    {
        vnsim::Value ret = num("0"), ln = num(std::to_string(line)), brk = num("0");
        auto st = debugger_->prepare("DECLARE\n  PINFO DBMS_DEBUG.PROGRAM_INFO;\nBEGIN\n"
                                     "  :RET := DBMS_DEBUG.SET_BREAKPOINT(PINFO, :LINENUM, :BREAK);\nEND;");
        st->execute({&ret, &ln, &brk});
        return {intOf(ret), intOf(brk)};
    }
    int deleteBreakpoint(int number)
    {
        vnsim::Value ret = num("0"), brk = num(std::to_string(number));
        auto st = debugger_->prepare("BEGIN\n  :RET := DBMS_DEBUG.DELETE_BREAKPOINT(:BREAK);\nEND;");
        st->execute({&ret, &brk});
        return intOf(ret);
    }
    // The target's code once its block ended (0: success). Its end is the
    // event waited for, however busy the machine: a target left waiting for
    // its debugger ends by its own timeout.
    int targetEnd() { return run_.get(); }
    std::vector<std::string> output() { return dbmsOutputLines(*target_); }

    std::unique_ptr<vnsim::Session> target_, debugger_;
    std::future<int> run_;
    std::string targetMessage_;
};

TEST_F(DbmsDebugTest, StepsLineByLineIntoCallsAndBackOut)
{
    Info first = attach(startTarget());
    ASSERT_EQ(first.ret, 0);

    // Into the called procedure: its first statement, one frame above the block.
    Info in = cont(12);
    EXPECT_EQ(in.ret, 0);
    EXPECT_EQ(in.depth, 2);
    EXPECT_EQ(in.name, "OUTER_LOOP");
    EXPECT_EQ(in.owner, "SCOTT");
    EXPECT_EQ(in.ns, 1);
    EXPECT_EQ(in.line, 5);
    EXPECT_EQ(in.terminated, 0);

    // Next line steps over the call on line 7.
    std::vector<int> lines;
    for (int n = 0; n < 4; ++n)
        lines.push_back(cont(32).line);
    EXPECT_EQ(lines, (std::vector<int>{6, 7, 8, 6}));
    EXPECT_EQ(value("I", 2), (std::pair<int, std::string>{0, "1"}));
    EXPECT_EQ(value("i", 0), (std::pair<int, std::string>{0, "1"})) << "frame 0 is the top";
    EXPECT_EQ(value("LABEL", 2), (std::pair<int, std::string>{0, "pass"}));

    EXPECT_EQ(cont(32).line, 7);
    Info callee = cont(12);
    EXPECT_EQ(callee.name, "INNER_STEP");
    EXPECT_EQ(callee.depth, 3);
    EXPECT_EQ(callee.line, 4);
    EXPECT_EQ(value("K", 3), (std::pair<int, std::string>{0, "2"}));
    EXPECT_EQ(value("I", 2), (std::pair<int, std::string>{0, "2"})) << "the caller's frame stays readable";
    EXPECT_EQ(value("DOUBLED", 3).first, 32) << "a NULL value";
    EXPECT_EQ(value("I", 3).first, 3) << "not declared in that frame";
    EXPECT_EQ(value("I", 7).first, 1) << "no such frame";

    // Back to the caller: the line after the call.
    Info back = cont(512);
    EXPECT_EQ(back.name, "OUTER_LOOP");
    EXPECT_EQ(back.depth, 2);
    EXPECT_EQ(back.line, 8);

    // Out to the anonymous block (no program), then the end of the run.
    Info block = cont(512);
    EXPECT_EQ(block.depth, 1);
    EXPECT_EQ(block.name, "");
    EXPECT_EQ(block.terminated, 0);
    const auto since = std::chrono::steady_clock::now();
    Info end = cont(32);
    EXPECT_EQ(end.ret, 0);
    EXPECT_EQ(end.terminated, 1);
    EXPECT_EQ(end.name, "");
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(600 * kSecondMs / 2))
        << "the end of the run answers at once";
    EXPECT_EQ(targetEnd(), 0) << targetMessage_;
    EXPECT_EQ(output(), (std::vector<std::string>{"pass 1", "pass 2", "pass 3"}));
    // Every later call answers at once that the run is over.
    EXPECT_EQ(cont(32).terminated, 1);
}

TEST_F(DbmsDebugTest, BreakpointsStopWhateverTheFlags)
{
    ASSERT_EQ(attach(startTarget()).ret, 0);
    ASSERT_EQ(cont(12).name, "OUTER_LOOP");

    // Lines without a statement refuse a breakpoint.
    for (int line : {1, 2, 4, 9, 10, 40})
        EXPECT_EQ(setBreakpoint(line).first, 12) << "line " << line;
    auto [code, number] = setBreakpoint(7);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(number, 1);
    auto second = setBreakpoint(8);
    EXPECT_EQ(second, (std::pair<int, int>{0, 2}));

    Info hit = cont(2);
    EXPECT_EQ(hit.line, 7);
    EXPECT_EQ(hit.breakpoint, 1);
    EXPECT_EQ(hit.reason, 3);
    EXPECT_EQ(value("I", 2).second, "1");
    EXPECT_EQ(cont(2).line, 8);
    EXPECT_EQ(deleteBreakpoint(2), 0);
    EXPECT_EQ(deleteBreakpoint(2), 13) << "deleted already";
    // The freed number is given again.
    EXPECT_EQ(setBreakpoint(6), (std::pair<int, int>{0, 2}));
    EXPECT_EQ(deleteBreakpoint(2), 0);

    Info again = cont(2);
    EXPECT_EQ(again.line, 7);
    EXPECT_EQ(value("I", 2).second, "2") << "the second pass";
    EXPECT_EQ(deleteBreakpoint(1), 0);
    EXPECT_EQ(cont(2).terminated, 1);
    EXPECT_EQ(targetEnd(), 0) << targetMessage_;
}

TEST_F(DbmsDebugTest, ChangedVariablesChangeTheRun)
{
    ASSERT_EQ(attach(startTarget()).ret, 0);
    ASSERT_EQ(cont(12).name, "OUTER_LOOP");
    ASSERT_EQ(setBreakpoint(8).first, 0);
    ASSERT_EQ(cont(2).line, 8);

    EXPECT_EQ(setValue(2, "i := 41;"), 0);
    EXPECT_EQ(value("I", 2).second, "41");
    EXPECT_EQ(setValue(2, "label := 'turn';"), 0);
    struct Case {
        const char *statement;
        int code;
    };
    const Case refused[] = {
        {"times := 5;", 17},       // an IN parameter
        {"nosuch := 1;", 3},       // not declared
        {"i := ;", 7},             // not a statement
        {"i := 1 / 0;", 8},        // fails as it runs
        {"i 1;", 7},               // no assignment
    };
    for (const Case &c : refused)
        EXPECT_EQ(setValue(2, c.statement), c.code) << c.statement;
    EXPECT_EQ(value("I", 2).second, "41") << "a refused change leaves the value";
    EXPECT_EQ(setValue(9, "i := 1;"), 1) << "no such frame";

    ASSERT_EQ(deleteBreakpoint(1), 0);
    EXPECT_EQ(cont(2).terminated, 1);
    EXPECT_EQ(targetEnd(), 0) << targetMessage_;
    EXPECT_EQ(output(), (std::vector<std::string>{"turn 41", "turn 42", "turn 43"}));
}

TEST_F(DbmsDebugTest, PackageVariablesByProgramHandle)
{
    ASSERT_EQ(attach(startTarget()).ret, 0);
    // Into the package body: enter calls until BUMP runs.
    Info at;
    for (int n = 0; n < 10 && at.name != "COUNTER_PKG"; ++n)
        at = cont(12);
    ASSERT_EQ(at.name, "COUNTER_PKG");
    EXPECT_EQ(at.ns, 2);
    EXPECT_EQ(at.depth, 4);
    EXPECT_EQ(at.line, 4);

    // The client tries namespaces 0 to 3 in turn.
    EXPECT_NE(packageValue("TOTAL", 0, "SCOTT", "COUNTER_PKG").first, 0);
    EXPECT_EQ(packageValue("TOTAL", 2, "SCOTT", "COUNTER_PKG"), (std::pair<int, std::string>{0, "100"}));
    EXPECT_EQ(packageValue("TOTAL", 1, "SCOTT", "COUNTER_PKG").second, "100");
    EXPECT_EQ(packageValue("NOSUCH", 2, "SCOTT", "COUNTER_PKG").first, 3);
    EXPECT_EQ(packageValue("TOTAL", 2, "SCOTT", "OTHER_PKG").first, 3) << "a program not running";
    EXPECT_EQ(value("N", 4).second, "2");

    vnsim::Value ret = num("0"), ns = num("2"), obj = txt("COUNTER_PKG"), own = txt("SCOTT"),
                 stmt = txt("total := 7;");
    auto set = debugger_->prepare("DECLARE\n  PHND DBMS_DEBUG.PROGRAM_INFO;\nBEGIN\n  PHND.NAMESPACE := :NAMESPACE;\n"
                                  "  PHND.NAME := :OBJNAME;\n  PHND.OWNER := :SCHEMA;\n"
                                  "  :RET := DBMS_DEBUG.SET_VALUE(PHND, :STATEMENT);\nEND;");
    set->execute({&ns, &obj, &own, &ret, &stmt});
    EXPECT_EQ(intOf(ret), 0);
    EXPECT_EQ(packageValue("TOTAL", 2, "SCOTT", "COUNTER_PKG").second, "7");

    vnsim::Value listing;
    auto bt = debugger_->prepare("BEGIN DBMS_DEBUG.PRINT_BACKTRACE(:L); END;");
    bt->execute({&listing});
    EXPECT_EQ(listing.text, "1: anonymous block (line 2)\n2: SCOTT.OUTER_LOOP (line 7)\n"
                            "3: SCOTT.INNER_STEP (line 5)\n4: SCOTT.COUNTER_PKG (line 4)");

    EXPECT_EQ(cont(2).terminated, 1);
    EXPECT_EQ(targetEnd(), 0) << targetMessage_;
}

TEST_F(DbmsDebugTest, AbortEndsTheRunPastItsHandlers)
{
    ASSERT_EQ(attach(startTarget("BEGIN\n  outer_loop(3);\n  DBMS_DEBUG.DEBUG_OFF;\n"
                                 "EXCEPTION WHEN OTHERS THEN\n  NULL;\nEND;"))
                  .ret,
              0);
    ASSERT_EQ(cont(12).name, "OUTER_LOOP");
    Info end = cont(8192);
    EXPECT_EQ(end.ret, 0);
    EXPECT_EQ(end.terminated, 1);
    EXPECT_EQ(targetEnd(), 6543);
    EXPECT_NE(targetMessage_.find("ORA-06543"), std::string::npos) << targetMessage_;
    // Debug mode ended with the run: the target's next call runs freely.
    EXPECT_EQ(errorOf(*target_, "BEGIN outer_loop(1); END;"), 0);
}

TEST_F(DbmsDebugTest, TargetRunsOnWhenItsDebuggerGoes)
{
    struct Case {
        const char *how;
        bool endSession;
    };
    // The target's own wait is far longer than a busy machine can delay
    // anything: a run that ends well inside it did not wait it out.
    constexpr int kTargetTimeout = 100000;
    for (const Case c : {Case{"DETACH_SESSION", false}, Case{"the session ends", true}}) {
        ASSERT_EQ(attach(startTarget(kThreePasses, kTargetTimeout)).ret, 0) << c.how;
        ASSERT_EQ(cont(12).name, "OUTER_LOOP") << c.how;
        ASSERT_EQ(setBreakpoint(8).first, 0);
        const auto since = std::chrono::steady_clock::now();
        if (c.endSession)
            debugger_.reset();
        else
            exec(*debugger_, "BEGIN DBMS_DEBUG.DETACH_SESSION; END;");
        EXPECT_EQ(targetEnd(), 0) << c.how << ": " << targetMessage_;
        EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(kTargetTimeout / 2 * kSecondMs))
            << c.how;
        EXPECT_EQ(output(), (std::vector<std::string>{"pass 1", "pass 2", "pass 3"})) << c.how;
        if (!debugger_)
            debugger_ = scott();
    }
}

TEST_F(DbmsDebugTest, WaitsEndWithTheirTimeouts)
{
    // A debugger whose target never starts.
    exec(*debugger_, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 10; END;");
    exec(*debugger_, "BEGIN DBMS_DEBUG.ATTACH_SESSION('NOBODY'); END;");
    const auto since = std::chrono::steady_clock::now();
    EXPECT_EQ(synchronize().ret, 31);
    EXPECT_GE(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(10 * kSecondMs));

    // A target whose debugger never comes runs on after its own timeout.
    exec(*target_, "BEGIN DBMS_OUTPUT.ENABLE(20000); END;");
    exec(*target_, "DECLARE id VARCHAR2(40); BEGIN id := DBMS_DEBUG.INITIALIZE; END;");
    exec(*target_, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 5; END;");
    exec(*target_, "BEGIN DBMS_DEBUG.DEBUG_ON; END;");
    EXPECT_EQ(errorOf(*target_, "BEGIN outer_loop(2); END;"), 0);
    EXPECT_EQ(output(), (std::vector<std::string>{"pass 1", "pass 2"}));
}

TEST_F(DbmsDebugTest, UnitsWithoutDebugInformationHideTheirValues)
{
    exec(*target_, "ALTER PROCEDURE outer_loop COMPILE");
    ASSERT_EQ(attach(startTarget()).ret, 0);
    ASSERT_EQ(cont(12).name, "OUTER_LOOP");
    EXPECT_EQ(value("I", 2).first, 2);
    EXPECT_EQ(setValue(2, "i := 1;"), 2);
    EXPECT_EQ(cont(2).terminated, 1);
    EXPECT_EQ(targetEnd(), 0) << targetMessage_;
}

TEST_F(DbmsDebugTest, DictionaryShowsDebugInformationAndIdentifiers)
{
    auto debugInfo = [&](const std::string &name, const std::string &type) {
        Rows r = query(*debugger_, "SELECT DEBUGINFO FROM SYS.ALL_PROBE_OBJECTS WHERE OWNER = :OWNER AND "
                                   "OBJECT_NAME = :NAME AND OBJECT_TYPE = :TYPE",
                       {txt("SCOTT"), txt(name), txt(type)});
        return r.empty() ? std::string("<none>") : r[0][0];
    };
    EXPECT_EQ(debugInfo("OUTER_LOOP", "PROCEDURE"), "T");
    EXPECT_EQ(debugInfo("COUNTER_PKG", "PACKAGE BODY"), "T");
    EXPECT_EQ(debugInfo("COUNTER_PKG", "PACKAGE"), "F") << "BODY compiles the body alone";
    exec(*target_, "ALTER PROCEDURE outer_loop COMPILE");
    EXPECT_EQ(debugInfo("OUTER_LOOP", "PROCEDURE"), "F") << "a plain compile drops it";
    exec(*target_, "ALTER PROCEDURE \"SCOTT\".\"OUTER_LOOP\" COMPILE DEBUG");
    EXPECT_EQ(debugInfo("OUTER_LOOP", "PROCEDURE"), "T");
    exec(*target_, kFixture[3]);
    EXPECT_EQ(debugInfo("OUTER_LOOP", "PROCEDURE"), "F") << "CREATE OR REPLACE compiles afresh";

    auto identifiers = [&](const std::string &name) {
        std::string all;
        for (auto &r : query(*debugger_, "SELECT PIECE FROM SYS.ORA_KGLR7_IDL_CHAR WHERE OWNER = :OWNER AND "
                                         "NAME = :NAME AND PART > 0",
                             {txt("SCOTT"), txt(name)}))
            all += r[0];
        return all;
    };
    EXPECT_EQ(identifiers("OUTER_LOOP"), "TIMES\"I\"LABEL\"");
    EXPECT_EQ(identifiers("INNER_STEP"), "K\"DOUBLED\"");
    EXPECT_EQ(identifiers("COUNTER_PKG"), "TOTAL\"N\"N\"") << "the package's declared part, then the body's";
}

TEST(DeclaredIdentifiers, EveryDeclarativePart)
{
    struct Case {
        const char *source;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"PROCEDURE p(a IN NUMBER, b OUT VARCHAR2, c IN OUT DATE) IS x NUMBER; BEGIN NULL; END;",
         {"A", "B", "C", "X"}},
        {"FUNCTION f(n NUMBER DEFAULT f2(1, 2)) RETURN NUMBER IS\n  TYPE t IS RECORD (a NUMBER);\n"
         "  CURSOR c IS SELECT 1 FROM dual;\n  k CONSTANT NUMBER := 3;\n  r t;\nBEGIN\n  RETURN k;\nEND;",
         {"N", "K", "R"}},
        {"PACKAGE BODY pk IS\n  g NUMBER := 0;\n  PROCEDURE q(z NUMBER) IS\n    w NUMBER;\n  BEGIN\n"
         "    DECLARE inner_v NUMBER; BEGIN NULL; END;\n  END q;\nEND pk;",
         {"G", "Z", "W", "INNER_V"}},
        {"PROCEDURE bare IS BEGIN NULL; END;", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vnsim::declaredIdentifiers(c.source), c.names) << c.source;
}

TEST_F(DbmsDebugTest, ProbeVersionAnswersTheRelease)
{
    vnsim::Value major, minor;
    auto st = target_->prepare("BEGIN\n  DBMS_DEBUG.PROBE_VERSION(:MAJOR, :MINOR);\nEND;");
    st->execute({&major, &minor});
    EXPECT_EQ(major.text + "." + minor.text, "2.4");
    setenv("VARNOLT_SIM_PROBE_VERSION", "2.1", 1);
    st->execute({&major, &minor});
    unsetenv("VARNOLT_SIM_PROBE_VERSION");
    EXPECT_EQ(major.text + "." + minor.text, "2.1");
}

} // namespace
