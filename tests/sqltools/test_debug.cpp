// The debugger's logic against a scripted DBMS_DEBUG: the call stack and its
// placeholders, the source and marks, the log, breakpoints, the variable
// rows and the value statements and messages.
#include "../access/qtprint.h"
#include "sqltools/vndebug.h"

#include <gtest/gtest.h>

#include <deque>

using namespace vn;

namespace
{

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds one CONTINUE answer; an empty name also empties the owner, so At(1, "", 2, 0) is the
// anonymous block at depth 1 in namespace 0, and frames() shows it as ".".
TRuntimeInfo At(int depth, const char *name, int line, int ns = 1, const char *owner = "SCOTT")
{
    TRuntimeInfo r;
    r.StackDepth = depth;
    r.ProgramName = u8(name);
    r.Owner = name[0] ? u8(owner) : QString();
    r.Line = line;
    r.Namespace = ns;
    return r;
}

// Answers per CONTINUE from a script; values by (frame, name) or by
// (owner.name, name); records every call.
class ScriptedProtocol : public TDebugProtocol
{
public:
    // Consumed front first, one per Continue; once empty, Continue reports a terminated target
    // instead of failing.
    std::deque<TRuntimeInfo> answers;
    // Returned by Synchronize; any value other than 0 makes Attach stop before stepping, as the
    // test with 31 shows.
    int synchronizeResult = 0;
    QMap<QString, QStringList> sources;     // owner.name → lines
    QMap<QString, QString> identifiers;     // owner.name → pieces
    // A missing key makes lookup return 3 and an empty value returns 32, so tests can tell "no
    // such variable" from NULL.
    QMap<QString, QString> values;          // "frame/NAME" or "ns:owner.name/NAME" → value ("" = NULL)
    // Lines not listed succeed and get the next number from nextBreak, so the first breakpoint set
    // is number 1.
    QMap<int, int> breakpointResults;       // line → code other than 0
    // By frame, an unlisted statement succeeds with 0; by program the key is prefixed with "ns:"
    // and defaults to 3, so every namespace answers "not found" until one is listed.
    QMap<QString, int> setResults;          // statement → code
    QStringList calls;
    int nextBreak = 1;

    void Attach(const QString &id, int buf) override { calls << u"attach %1 %2"_qs.arg(id).arg(buf); }
    int Synchronize() override
    {
        calls << u"synchronize"_qs;
        return synchronizeResult;
    }
    int Continue(int flag, TRuntimeInfo &info) override
    {
        calls << u"continue %1"_qs.arg(flag);
        if (answers.empty()) {
            info = {};
            info.Terminated = 1;
            return 0;
        }
        info = answers.front();
        answers.pop_front();
        return 0;
    }
    int SetBreakPoint(int line, int &number) override
    {
        calls << u"break %1"_qs.arg(line);
        if (breakpointResults.contains(line))
            return breakpointResults.value(line);
        number = nextBreak++;
        return 0;
    }
    int DeleteBreakPoint(int number) override
    {
        calls << u"delete %1"_qs.arg(number);
        return 0;
    }
    // Shared by both reads: 3 when the key is absent, 32 with an empty value, else 0 with value
    // filled.
    int lookup(const QString &key, QString &value)
    {
        if (!values.contains(key))
            return 3;
        value = values.value(key);
        return value.isEmpty() ? 32 : 0;
    }
    int GetValueByFrame(const QString &name, int frame, QString &value) override
    {
        calls << u"get %1 %2"_qs.arg(frame).arg(name);
        return lookup(QString::number(frame) + u'/' + name, value);
    }
    int GetValueByProgram(const QString &name, int ns, const QString &schema, const QString &object,
                          QString &value) override
    {
        calls << u"get %1:%2.%3 %4"_qs.arg(ns).arg(schema, object, name);
        return lookup(QString::number(ns) + u':' + schema + u'.' + object + u'/' + name, value);
    }
    int SetValueByFrame(int frame, const QString &statement) override
    {
        calls << u"set %1 %2"_qs.arg(frame).arg(statement);
        return setResults.value(statement, 0);
    }
    int SetValueByProgram(int ns, const QString &schema, const QString &object, const QString &statement) override
    {
        calls << u"set %1:%2.%3 %4"_qs.arg(ns).arg(schema, object, statement);
        return setResults.value(QString::number(ns) + u':' + statement, 3);
    }
    QStringList Source(const QString &owner, const QString &name) override
    {
        calls << u"source %1.%2"_qs.arg(owner, name);
        return sources.value(owner + u'.' + name);
    }
    QString Identifiers(const QString &owner, const QString &name) override
    {
        return identifiers.value(owner + u'.' + name);
    }
    void Detach() override { calls << u"detach"_qs; }
};

class DebuggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.sources[u"SCOTT.OUTER"_qs] = {u"PROCEDURE outer IS"_qs, u"  i NUMBER := 0;"_qs, u"BEGIN"_qs,
                                        u"  i := 1;"_qs, u"  inner;"_qs, u"END;"_qs};
        p.sources[u"SCOTT.INNER"_qs] = {u"PROCEDURE inner IS"_qs, u"BEGIN"_qs, u"  NULL;"_qs, u"END;"_qs};
        p.identifiers[u"SCOTT.OUTER"_qs] = u"I\"J\""_qs;
        p.identifiers[u"SCOTT.INNER"_qs] = u"K\""_qs;
        // Collects the debugger's warnings in order so tests compare them as a list.
        d.Warn = [this](const QString &t) { warnings << t; };
    }
    // One "owner.name" per stack entry, index 0 first; an anonymous or placeholder entry shows as
    // "." or its placeholder text.
    QStringList frames() const
    {
        QStringList out;
        for (int i = 0; i < d.CallStack.Count(); ++i)
            out << d.CallStack.GetOwner(i) + u'.' + d.CallStack.GetName(i);
        return out;
    }
    // "frame|name|value" per row; the empty row the debugger keeps at the end shows as "||".
    QStringList rows() const
    {
        QStringList out;
        for (const TDebugVariable &v : d.Variables)
            out << v.Frame + u'|' + v.Name + u'|' + v.Value;
        return out;
    }
    ScriptedProtocol p;
    // Returned to the debugger through the callback below; lowering it to 2.1 turns off access by
    // name and makes GetValue and SetValue return -1 without a call.
    double probe = 2.4;
    TDebugger d{p, [this] { return probe; }};
    QStringList warnings;
};

TEST(DepthList, GrowsAndChecksItsIndexes)
{
    TDepthList l;
    std::vector<int> capacities;
    for (int i = 0; i < 90; ++i) {
        l.Add(1, u"O"_qs, QString::number(i));
        if (capacities.empty() || capacities.back() != l.Capacity())
            capacities.push_back(l.Capacity());
    }
    // By 4 up to 8, by 16 up to 64, then by a quarter.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
    // Inserts at index 1, so the entry named "1" moves to index 2, and Delete(1) moves it back.
    l.Insert(1, 2, u"P"_qs, u"Q"_qs);
    EXPECT_EQ(l.GetName(1), u"Q"_qs);
    EXPECT_EQ(l.GetName(2), u"1"_qs);
    l.Delete(1);
    EXPECT_EQ(l.GetName(1), u"1"_qs);
    // After the insert and delete the list holds 90 entries, so -1 and 90 are the first indexes
    // outside 0..89.
    for (int bad : {-1, 90})
        try {
            l.GetOwner(bad);
            ADD_FAILURE() << bad;
        } catch (const EDepthListError &e) {
            EXPECT_EQ(QString::fromStdString(e.what()), u8("リストのインデックスが範囲を超えています (%1)").arg(bad));
        }
    // Clear drops the storage too, not only the count.
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Capacity(), 0);
}

TEST_F(DebuggerTest, AttachStepsIntoTheCalledProgram)
{
    d.SessionId = u"ID1"_qs;
    p.answers = {At(1, "", 2, 0), At(2, "OUTER", 4)};
    p.values[u"2/I"_qs] = u"0"_qs;
    // Attach sends attach and synchronize, then steps with 12 until it leaves the anonymous block:
    // the first answer stays at depth 1, the second enters OUTER at depth 2.
    d.Attach(65535);
    EXPECT_EQ(p.calls.mid(0, 4), (QStringList{u"attach ID1 65535"_qs, u"synchronize"_qs, u"continue 12"_qs,
                                              u"continue 12"_qs}));
    EXPECT_EQ(frames(), (QStringList{u"."_qs, u"SCOTT.OUTER"_qs}));
    EXPECT_EQ(d.CurrentLine, 3);
    EXPECT_EQ(d.SourceLines.size(), 6);
    // Only identifiers with a value in the frame are listed; J has none.
    EXPECT_EQ(rows(), (QStringList{u"2|I|0"_qs, u"||"_qs}));
    EXPECT_EQ(d.Log, (QStringList{u8("<プログラム実行情報>"), u"Namespace  : 1"_qs, u"Program    : OUTER"_qs,
                                  u"Owner      : SCOTT"_qs, u"DBLink     : "_qs, u"Line       : 4"_qs,
                                  u"Terminated : 0"_qs, u"Breakpoint : 0"_qs, u"StackDepth : 2"_qs,
                                  u"Reason     : 0"_qs, u8("<コールスタック情報>"), u"  SCOTT.OUTER"_qs}));
}

// An empty session id still goes out, which is why the attach call shows two spaces.
TEST_F(DebuggerTest, TargetThatNeverComesLeavesTheWindowEmpty)
{
    p.synchronizeResult = 31;
    d.Attach(100);
    EXPECT_FALSE(d.Synchronized);
    EXPECT_EQ(p.calls, (QStringList{u"attach  100"_qs, u"synchronize"_qs}));
    EXPECT_TRUE(d.SourceLines.isEmpty());
    EXPECT_EQ(d.CurrentLine, -1);
}

// One stack transition: the answers fed to a single Continue and the stack, source loads and extra
// steps expected after it.
struct StackCase
{
    const char *what;
    std::vector<TRuntimeInfo> steps;
    QStringList frames;
    QStringList sourcesLoaded; // after the first step
    QStringList extraCalls;    // continue calls after the first
};

// Lets gtest print the case's description when a parameter fails.
void PrintTo(const StackCase &c, std::ostream *os)
{
    *os << c.what;
}

class StackTransitions : public DebuggerTest, public ::testing::WithParamInterface<StackCase>
{
};

TEST_P(StackTransitions, FollowTheDepth)
{
    const StackCase &c = GetParam();
    // Seeds the stack with one entry, then clears the calls so only this Continue's traffic is
    // checked.
    d.CallStack.Add(1, u"SCOTT"_qs, u"OUTER"_qs);
    p.answers.assign(c.steps.begin(), c.steps.end());
    p.calls.clear();
    d.Continue(32);
    EXPECT_EQ(frames(), c.frames);
    QStringList loaded, continues;
    for (const QString &call : std::as_const(p.calls)) {
        if (call.startsWith(u"source"_qs))
            loaded << call.mid(7);
        if (call.startsWith(u"continue"_qs))
            continues << call;
    }
    EXPECT_EQ(loaded, c.sourcesLoaded);
    // The first continue is made in every case; only the ones after it differ.
    EXPECT_EQ(continues.mid(1), c.extraCalls);
}

// Descriptions contain spaces, which gtest parameter names may not have, so cases are named by
// index.
INSTANTIATE_TEST_SUITE_P(
    Debugger, StackTransitions,
    ::testing::Values(
        StackCase{"same unit, nothing loaded", {At(2, "OUTER", 5)}, {u"."_qs, u"SCOTT.OUTER"_qs}, {}, {}},
        StackCase{"one deeper", {At(3, "INNER", 3)}, {u"."_qs, u"SCOTT.OUTER"_qs, u"SCOTT.INNER"_qs},
                  {u"SCOTT.INNER"_qs}, {}},
        StackCase{"two deeper: one placeholder",
                  {At(4, "INNER", 3)},
                  {u"."_qs, u"SCOTT.OUTER"_qs, u8("<不明>.<不明>"), u"SCOTT.INNER"_qs},
                  {u"SCOTT.INNER"_qs},
                  {}},
        StackCase{"back to a shallower unit", {At(1, "OTHER", 2)}, {u"SCOTT.OTHER"_qs}, {u"SCOTT.OTHER"_qs}, {}},
        StackCase{"another unit at the same depth", {At(2, "INNER", 3)}, {u"."_qs, u"SCOTT.INNER"_qs},
                  {u"SCOTT.INNER"_qs}, {}},
        StackCase{"back in the anonymous block: cleared and one step more",
                  {At(1, "", 4, 0), At(1, "", 5, 0)},
                  {},
                  {},
                  {u"continue 32"_qs}}),
    [](const ::testing::TestParamInfo<StackCase> &info) { return "Case" + std::to_string(info.index); });

// Attach uses the first two answers, Continue(12) enters INNER at depth 3 and Continue(512)
// returns to OUTER at depth 2.
TEST_F(DebuggerTest, ReturningDropsTheDeeperRows)
{
    p.answers = {At(1, "", 2, 0), At(2, "OUTER", 4), At(3, "INNER", 3), At(2, "OUTER", 5)};
    p.values[u"2/I"_qs] = u"1"_qs;
    p.values[u"3/K"_qs] = u"7"_qs;
    d.Attach(1);
    d.Continue(12);
    EXPECT_EQ(rows(), (QStringList{u"2|I|1"_qs, u"3|K|7"_qs, u"||"_qs}));
    p.values[u"2/I"_qs] = u"2"_qs;
    d.Continue(512);
    EXPECT_EQ(rows(), (QStringList{u"2|I|2"_qs, u"||"_qs})) << "values read again after each step";
}

TEST_F(DebuggerTest, BreakpointsByKeyAndTheirMessages)
{
    p.answers = {At(1, "", 2, 0), At(2, "OUTER", 4)};
    d.Attach(1);
    p.breakpointResults[2] = 12;
    p.breakpointResults[3] = 16;
    d.SetBreakPoint(4);
    // The key joins name, owner and editor row; its value is the number the target gave.
    EXPECT_EQ(d.BreakPoints.value(u"OUTERSCOTT4"_qs), 1);
    d.SetBreakPoint(4);
    d.SetBreakPoint(1);
    d.SetBreakPoint(2);
    // No breakpoint has number 5, so only the not-set warning results and no delete is sent.
    d.DeleteBreakPoint(5);
    EXPECT_EQ(warnings, (QStringList{u8("指定した行には既にブレークポイントが設定されています。"),
                                     u8("この行にブレークポイントは設定できません。"),
                                     u8("該当するプログラムユニットが存在しません。"),
                                     u8("指定した行にはブレークポイントが設定されていません。")}));
    EXPECT_EQ(d.BreakPointRows(), (QList<int>{4}));
    // Rows 4, 1 and 2 reached the target; the repeated 4 was refused from the key alone.
    EXPECT_EQ(p.calls.filter(u"break"_qs).size(), 3) << "a known key sends nothing";
    d.ToggleBreakPoint(4);
    EXPECT_TRUE(d.BreakPoints.isEmpty());
    EXPECT_TRUE(p.calls.contains(u"delete 1"_qs));
    d.ToggleBreakPoint(3);
    EXPECT_EQ(d.BreakPointRows(), (QList<int>{3}));
}

// A value typed for frame "2", the assignment statement expected from it, the code the target
// answers and the warning expected, if any.
struct SetCase
{
    const char *frame, *value, *statement;
    int result;
    const char *message;
};

TEST_F(DebuggerTest, SetValueStatementsAndMessages)
{
    // Both an empty value and "(null)" assign NULL; code 99 has no message, and some messages keep
    // a trailing space.
    const SetCase cases[] = {
        {"2", "", "I := NULL;", 0, nullptr},
        {"2", "(null)", "I := NULL;", 0, nullptr},
        {"2", "'text'", "I := 'text';", 0, nullptr},
        {"2", "42", "I := 42;", 5, "指定した値を設定できません。"},
        {"2", "1", "I := 1;", 6, "変数はNOT NULLで指定されているため、NULLは設定できません。"},
        {"2", "x", "I := x;", 7, "値が正しくありません。 "},
        {"2", "y", "I := y;", 8, "エラーが発生しました。 "},
        {"2", "z", "I := z;", 11, "代入文をスカラーに変換できません。"},
        {"2", "w", "I := w;", 17, "その変数に値を書き込むことはできません。"},
        {"2", "v", "I := v;", 99, nullptr},
    };
    for (const SetCase &c : cases) {
        warnings.clear();
        p.calls.clear();
        // Set per case so each statement draws its own code from the protocol.
        p.setResults[u8(c.statement)] = c.result;
        EXPECT_EQ(d.SetValue(u8(c.frame), u"I"_qs, u8(c.value)), c.result) << c.statement;
        EXPECT_EQ(p.calls, QStringList{u"set 2 "_qs + u8(c.statement)});
        EXPECT_EQ(warnings, c.message ? QStringList{u8(c.message)} : QStringList()) << c.statement;
    }
}

// Only namespace 2 holds TOTAL, so the read tries 0 and 1 first, each answering 3.
TEST_F(DebuggerTest, PackageVariablesTryEachNamespace)
{
    p.values[u"2:SCOTT.PKG/TOTAL"_qs] = u"100"_qs;
    QString value;
    EXPECT_EQ(d.GetValue(u"SCOTT.PKG"_qs, u"TOTAL"_qs, value), 0);
    EXPECT_EQ(value, u"100"_qs);
    EXPECT_EQ(p.calls, (QStringList{u"get 0:SCOTT.PKG TOTAL"_qs, u"get 1:SCOTT.PKG TOTAL"_qs,
                                    u"get 2:SCOTT.PKG TOTAL"_qs}));
    EXPECT_NE(d.GetValue(u"PKG"_qs, u"TOTAL"_qs, value), 0) << "no schema: an empty one";
    EXPECT_EQ(value, TDebugger::UnknownVariable);
    // An empty value answers 32, shown as "(null)"; the frame text " 1 " is trimmed to frame 1.
    p.values[u"1/X"_qs] = QString();
    EXPECT_EQ(d.GetValue(u" 1 "_qs, u"X"_qs, value), 32);
    EXPECT_EQ(value, u"(null)"_qs);

    // A set by name stops at the first answer that is not "not found".
    p.calls.clear();
    p.setResults[u"2:TOTAL := 5;"_qs] = 0;
    EXPECT_EQ(d.SetValue(u"SCOTT.PKG"_qs, u"TOTAL"_qs, u"5"_qs), 0);
    // Namespaces 0 and 1 answer the default 3, so the set goes on until 2 answers 0.
    EXPECT_EQ(p.calls.size(), 3);
    // Code 17 from namespace 0 stops the search there, with its own message for a variable set by
    // name.
    p.setResults[u"0:TOTAL := 6;"_qs] = 17;
    warnings.clear();
    d.SetValue(u"SCOTT.PKG"_qs, u"TOTAL"_qs, u"6"_qs);
    EXPECT_TRUE(warnings.contains(u8("その変数には値を設定できません。")));

    // An older server has no access by name.
    probe = 2.1;
    p.calls.clear();
    EXPECT_EQ(d.GetValue(u"SCOTT.PKG"_qs, u"TOTAL"_qs, value), -1);
    EXPECT_EQ(value, TDebugger::UnknownVariable);
    EXPECT_EQ(d.SetValue(u"SCOTT.PKG"_qs, u"TOTAL"_qs, u"1"_qs), -1);
    EXPECT_TRUE(p.calls.isEmpty());
}

TEST_F(DebuggerTest, EditedRowsReadAndWriteTheirValues)
{
    // Namespace 2 marks INNER as the only program FrameItems offers.
    p.answers = {At(1, "", 2, 0), At(3, "INNER", 3, 2)};
    d.Attach(1);
    EXPECT_EQ(d.FrameItems(), QStringList{u"SCOTT.INNER"_qs}) << "package bodies only";
    const int last = int(d.Variables.size()) - 1;
    d.Variables[size_t(last)].Frame = u"3"_qs;
    d.Variables[size_t(last)].Name = u"Q"_qs;
    p.values[u"3/Q"_qs] = u"9"_qs;
    // Column 1 is the name: editing it reads the value of Q in frame 3 and adds a new empty row
    // after the edited one.
    d.VariableEdited(last, 1);
    EXPECT_EQ(d.Variables[size_t(last)].Value, u"9"_qs);
    EXPECT_TRUE(d.Variables.back().Name.isEmpty()) << "an empty row follows";
    d.Variables[size_t(last)].Value = u" 10 "_qs;
    p.calls.clear();
    // Column 2 is the value: it is trimmed into the assignment, then read back from the target.
    d.VariableEdited(last, 2);
    EXPECT_EQ(p.calls, (QStringList{u"set 3 Q := 10;"_qs, u"get 3 Q"_qs}));
}

} // namespace
