#pragma once

// The PL/SQL debugger's logic, without its widgets: the call stack
// (TDepthList), the DBMS_DEBUG calls behind one protocol (the server's, or a
// scripted one in tests), and the debugger's state after each call: the
// source shown, the current line, the breakpoint lines, the log and the
// variable rows. The window (fdebug) shows that state and runs each call off
// the interface thread.
//
// TDebugRun starts a debug run on the target session: it initialises the
// session for debugging and runs the block on a worker thread; its end is
// reported asynchronously, never waited for by a thread that may be blocked
// in a debugging call.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vn
{

namespace access
{
class TvnOraDatabase;
class TvnOraQuery;
} // namespace access

// An item index outside the call stack.
class EDepthListError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

struct TDepthItem
{
    int Namespace = 0;
    QString Owner, Name;
};

// The debugger's call stack: item 0 the anonymous block (namespace 1, no
// owner or name), item i the unit at stack depth i + 1.
class TDepthList
{
public:
    ~TDepthList() { Clear(); }
    int Count() const { return int(m_items.size()); }
    int Capacity() const { return m_capacity; }
    int Add(int ns, const QString &owner, const QString &name);
    void Insert(int index, int ns, const QString &owner, const QString &name);
    void Delete(int index);
    void Clear();
    int GetNamespace(int index) const { return at(index).Namespace; }
    QString GetOwner(int index) const { return at(index).Owner; }
    QString GetName(int index) const { return at(index).Name; }
    void SetOwner(int index, const QString &owner) { at(index).Owner = owner; }
    void SetName(int index, const QString &name) { at(index).Name = name; }
    void SetCapacity(int capacity);

private:
    void Grow();
    const TDepthItem &at(int index) const;
    TDepthItem &at(int index);
    std::vector<TDepthItem> m_items;
    int m_capacity = 0;
};

// What one CONTINUE answered.
struct TRuntimeInfo
{
    int Line = 0, Terminated = 0, Breakpoint = 0, StackDepth = 0, InterpreterDepth = 0, Reason = 0,
        Namespace = 0;
    QString ProgramName, Owner, DBLink;
};

// The DBMS_DEBUG calls and dictionary reads of the debugger. Every call may
// block (the server waits for the target) and may throw the server's error.
class TDebugProtocol
{
public:
    virtual ~TDebugProtocol() = default;
    // DBMS_OUTPUT.ENABLE, the 10-second timeout and ATTACH_SESSION.
    virtual void Attach(const QString &sessionId, int outputBuf) = 0;
    // SYNCHRONIZE: 0, or 31 when the target did not come.
    virtual int Synchronize() = 0;
    virtual int Continue(int flag, TRuntimeInfo &info) = 0;
    // SET_BREAKPOINT in the running unit at a 1-based line.
    virtual int SetBreakPoint(int line, int &number) = 0;
    virtual int DeleteBreakPoint(int number) = 0;
    virtual int GetValueByFrame(const QString &name, int frame, QString &value) = 0;
    virtual int GetValueByProgram(const QString &name, int ns, const QString &schema, const QString &object,
                                  QString &value) = 0;
    virtual int SetValueByFrame(int frame, const QString &statement) = 0;
    virtual int SetValueByProgram(int ns, const QString &schema, const QString &object,
                                  const QString &statement) = 0;
    // ALL_SOURCE's lines of a unit (of a package or type, its body's).
    virtual QStringList Source(const QString &owner, const QString &name) = 0;
    // The unit's identifier pieces joined.
    virtual QString Identifiers(const QString &owner, const QString &name) = 0;
    virtual void Detach() = 0;
};

// The protocol over the background connection, with the statements the
// window holds.
class TOraDebugProtocol : public TDebugProtocol
{
public:
    explicit TOraDebugProtocol(const QString &databaseName);
    ~TOraDebugProtocol() override;
    void Attach(const QString &sessionId, int outputBuf) override;
    int Synchronize() override;
    int Continue(int flag, TRuntimeInfo &info) override;
    int SetBreakPoint(int line, int &number) override;
    int DeleteBreakPoint(int number) override;
    int GetValueByFrame(const QString &name, int frame, QString &value) override;
    int GetValueByProgram(const QString &name, int ns, const QString &schema, const QString &object,
                          QString &value) override;
    int SetValueByFrame(int frame, const QString &statement) override;
    int SetValueByProgram(int ns, const QString &schema, const QString &object,
                          const QString &statement) override;
    QStringList Source(const QString &owner, const QString &name) override;
    QString Identifiers(const QString &owner, const QString &name) override;
    void Detach() override;

    // The statements, as the window holds them.
    static const QString SynchronizeSQL, ContinueSQL, SetBreakPointSQL, DelBreakPointSQL, GetValue1SQL,
        GetValue2SQL, SetValue1SQL, SetValue2SQL;

private:
    std::unique_ptr<access::TvnOraQuery> query(const QString &sql);
    void free(const QString &sql);
    QString m_database;
};

// Result codes and break flags of the package as the debugger uses them.
namespace debugcode
{
inline constexpr int Success = 0, Timeout = 31, NullValue = 32;
inline constexpr int BreakContinue = 2, BreakAnyCall = 12, BreakNextLine = 32, BreakAnyReturn = 512,
                     AbortExecution = 8192;
} // namespace debugcode

// One row of the variable grid: frame (a number or owner.name), name, value.
struct TDebugVariable
{
    QString Frame, Name, Value;
};

// The debugger's state and its algorithms, apart from the widgets.
class TDebugger
{
public:
    TDebugger(TDebugProtocol &protocol, std::function<double()> probeVersion);

    // Messages the window shows as warnings; a test may collect them.
    std::function<void(const QString &)> Warn;

    QString SessionId;
    QMap<QString, int> BreakPoints; // program + owner + link + 0-based line → number
    TDepthList CallStack;
    TRuntimeInfo RuntimeInfo;
    QStringList SourceLines;
    int CurrentLine = -1;         // 0-based line marked as current; -1 none
    QString SourceOwner, SourceName; // the unit shown
    QStringList Log;
    std::vector<TDebugVariable> Variables; // the grid's rows after its title, ending with an empty one
    bool Synchronized = false;

    // B.2 to B.4: attach, synchronise, then step into the called program.
    void Attach(int outputBuf);
    // C: one CONTINUE and the state after it.
    void Continue(int flag);
    void LoadSource(const QString &owner, const QString &name);
    void RefreshVariables();
    int GetValue(const QString &frame, const QString &name, QString &value);
    int SetValue(const QString &frame, const QString &name, const QString &value);
    // F: breakpoints at a 0-based source row.
    QString BreakPointKey(int row) const;
    QList<int> BreakPointRows() const;
    void SetBreakPoint(int row);
    void DeleteBreakPoint(int row);
    void ToggleBreakPoint(int row);
    // The pick list of the frame column.
    QStringList FrameItems() const;
    // An edited cell of the variable rows (row 0 = the first variable).
    void VariableEdited(int row, int col);

    static const QString UnknownVariable;

private:
    void writeLog();
    TDebugProtocol &m_protocol;
    std::function<double()> m_probeVersion;
};

// A debug run of a block on the target session (the connection window's
// main connection): Start initialises the session (INITIALIZE, the timeout,
// DEBUG_ON) on the calling thread and runs the block on a worker thread.
// Finished is emitted, queued, on the thread that owns the object when the
// block has ended; the worker never waits for that thread.
class TDebugRun : public QObject
{
    Q_OBJECT
public:
    explicit TDebugRun(access::TvnOraDatabase *target, QObject *parent = nullptr);
    ~TDebugRun() override;
    // The debug session id; throws when the package is missing.
    QString Start(const QString &block, int outputBuf);
    bool Running() const { return m_running; }
    // 1 ended normally, 2 failed (message in ErrorMessage).
    int RunStatus = 0;
    QString ErrorMessage;
    // Waits for the worker (after Finished, or when the window goes).
    void Wait();

signals:
    void Finished();

private:
    access::TvnOraDatabase *m_target;
    std::thread m_worker;
    bool m_running = false;
};

} // namespace vn
