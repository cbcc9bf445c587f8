#pragma once
// Internal state of the OCI half of the simulator: the handles and
// descriptors the C entry points hand out, and the helpers every entry point
// shares. Nothing here is exported.

#include "engine/engine.h"
#include "platform/ocidecl.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define VNSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace vnsim::oci {

constexpr uint32_t kMagic = 0x564e5348; // "VNSH"

struct Env;
struct ErrorH;

// Every handle and descriptor starts with this; an address is trusted only
// when the registry knows it (liveness) and its type matches.
struct Handle {
    uint32_t magic = kMagic;
    ub4 type = 0;
    Env *env = nullptr;
    Handle *parent = nullptr;
    std::vector<Handle *> children;
    std::unique_ptr<char[]> userMemory; // xtramem_sz bytes asked for at allocation

    Handle(ub4 t, Env *e) : type(t), env(e) {}
    virtual ~Handle() = default;
    // Releases what the handle holds on the server side; called with the
    // registry unlocked, before the children are freed.
    virtual void release() {}
};

// An error record as OCIErrorGet answers it.
struct ErrorRecord {
    int code = 0;
    std::string text; // "ORA-00942: table or view does not exist\n"
};

struct ErrorH : Handle {
    std::mutex m;
    std::vector<ErrorRecord> records;
    ub2 parseOffset = 0;
    explicit ErrorH(Env *e) : Handle(OCI_HTYPE_ERROR, e) {}
};

struct Env : Handle {
    ub4 mode = 0;
    // The client's character set and national one (OCI_ATTR_ENV_CHARSET_ID):
    // the ids OCIEnvNlsCreate was given, else NLS_LANG's.
    ub2 charset = 873, ncharset = 873;
    ErrorH envErrors{nullptr}; // records of calls made without an error handle
    Env() : Handle(OCI_HTYPE_ENV, nullptr) { env = this; }
};

// A call of non-blocking mode running on a worker thread: the client calls
// the same function again until it has ended, then receives its status and
// its records.
struct AsyncCall {
    enum class Kind { Execute, Fetch };
    Kind kind;
    const void *stmt; // the statement handle the call runs on
    std::mutex m;
    std::condition_variable ended;
    std::atomic<bool> done{false}; // set under m; read without it to spin
    bool breakSent = false; // OCIBreak reached the call while it ran
    sword status = OCI_SUCCESS;
    ErrorH errors{nullptr}; // what the call answers, handed to the client's error handle
    AsyncCall(Kind k, const void *s) : kind(k), stmt(s) {}
};

// The server connection a service context runs on: one engine session and
// the lock that serialises its calls (a session's calls are serialised).
struct Conn {
    std::recursive_mutex m;
    std::shared_ptr<Instance> instance;
    std::shared_ptr<Session> session;
    std::atomic<int> busy{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> inDelay{false}; // a fault delay of this layer is running
    std::atomic<uint64_t> resetEpoch{0};
    std::atomic<bool> dropped{false}; // control: the next call answers ORA-03114
    std::atomic<bool> killed{false};  // control: the next call answers ORA-00028
    bool ended = false;
    std::string user;
    ub2 clientCharset = 873; // the environment's, in which texts reach the client
    // The blocking mode of the server handle the session was begun over.
    std::shared_ptr<std::atomic<bool>> nonBlocking;
    std::mutex asyncMutex;
    std::shared_ptr<AsyncCall> async; // the non-blocking call not yet answered
    std::atomic<bool> needsReset{false}; // a broken non-blocking call awaits OCIReset
    int sid() const { return session ? session->sid() : 0; }
    // What the call in progress carries to the server and back, for the
    // session's SQL*Net counters when the call ends.
    std::atomic<uint64_t> netIn{0}, netOut{0};
};

struct ServerH : Handle {
    bool attached = false;
    // OCI_ATTR_NONBLOCKING_MODE, shared with the sessions begun over it.
    std::shared_ptr<std::atomic<bool>> nonBlocking = std::make_shared<std::atomic<bool>>(false);
    std::string alias;
    std::shared_ptr<Instance> instance;
    std::vector<std::weak_ptr<Conn>> conns; // sessions begun over this attach
    explicit ServerH(Env *e) : Handle(OCI_HTYPE_SERVER, e) {}
};

struct SessionH : Handle {
    std::string user;
    std::string password;
    std::shared_ptr<Conn> conn; // while begun
    explicit SessionH(Env *e) : Handle(OCI_HTYPE_SESSION, e) {}
    void release() override;
};

struct TransH : Handle {
    XID xid{};
    bool hasXid = false;
    std::string name;
    explicit TransH(Env *e) : Handle(OCI_HTYPE_TRANS, e) {}
};

struct SvcCtx : Handle {
    ServerH *server = nullptr;
    SessionH *session = nullptr;
    TransH *trans = nullptr;
    explicit SvcCtx(Env *e) : Handle(OCI_HTYPE_SVCCTX, e) {}
};

struct LobLoc : Handle {
    bool init = false;
    LobRef ref;
    bool open = false;
    ub1 openMode = 0;
    // Polling read in progress: the bytes still to hand out.
    bool reading = false;
    std::string pending;
    size_t pendingPos = 0;
    uint64_t epoch = 0; // the connection's reset count when the read began
    // Piecewise write in progress.
    bool writing = false;
    std::string writeBuf;
    ub4 writeOffset = 0;
    std::string dirAlias, fileName; // files
    LobLoc(ub4 t, Env *e) : Handle(t, e) {}
};

struct Stmt;

// Shared by binds and defines: where the elements live in client memory.
struct Slot {
    ub4 pos = 0;
    void *valuep = nullptr;
    sb4 valueSz = 0;
    ub2 dty = 0;
    void *indp = nullptr;
    ub2 *lenp = nullptr;
    ub2 *rcodep = nullptr;
    ub4 mode = 0;
    ub4 valueSkip = 0, indSkip = sizeof(sb2), lenSkip = sizeof(ub2), rcodeSkip = sizeof(ub2);
    bool dynamic() const { return (mode & OCI_DATA_AT_EXEC) != 0; }
};

struct BindH : Handle {
    Stmt *stmt = nullptr;
    Slot s;
    std::string name; // placeholder without ':' and quotes, upper case unless quoted
    bool quoted = false;
    ub4 maxArr = 0;
    ub4 *curelep = nullptr;
    std::vector<Value> dynIn; // collected data-at-exec input per iteration
    std::vector<bool> dynInDone;
    BindH(Env *e, Stmt *st) : Handle(OCI_HTYPE_BIND, e), stmt(st) {}
};

struct DefineH : Handle {
    Stmt *stmt = nullptr;
    Slot s;
    DefineH(Env *e, Stmt *st) : Handle(OCI_HTYPE_DEFINE, e), stmt(st) {}
};

struct ParamH : Handle {
    ColumnInfo col;
    ParamH(Env *e) : Handle(OCI_DTYPE_PARAM, e) {}
};

// A piecewise transfer waiting for the client (OCI_NEED_DATA answered).
struct PieceState {
    enum class Phase { None, In, Out } phase = Phase::None;
    Handle *handle = nullptr; // BindH or DefineH
    ub4 handleType = 0;
    ub4 iteration = 0;
    ub1 piece = OCI_FIRST_PIECE;
    bool clientReady = false; // SetPieceInfo called for the current piece
    void *buf = nullptr;
    ub4 *alenp = nullptr;
    void *indp = nullptr;
    ub2 *rcodep = nullptr;
    std::string value; // output: the bytes of the value being handed out
    bool valueNull = false;
    size_t pos = 0;
    uint64_t epoch = 0;
};

struct Stmt : Handle {
    std::mutex m; // guards the handle's own fields between calls
    std::string sql;
    int type = 0;
    bool prepared = false;
    std::shared_ptr<Conn> conn;
    std::unique_ptr<Statement> st; // engine statement for sql on conn
    const Session *stSession = nullptr; // conn's session when st was prepared
    std::shared_ptr<Cursor> cursor; // REF CURSOR or cursor column opened into this handle
    bool isRefCursor = false;
    std::vector<ColumnInfo> cols;
    bool described = false;
    bool open = false;       // a cursor is open for fetching
    bool cancelled = false;  // closed by nrows 0, exact fetch or end: ORA-01002 next
    bool exhausted = false;
    ub4 rowCount = 0;
    std::vector<BindH *> binds;
    std::vector<DefineH *> defines; // by position - 1
    // A call answered OCI_NEED_DATA; the state to resume it.
    struct Pending {
        enum class Kind { None, Execute, Fetch } kind = Kind::None;
        ub4 iters = 0, rowoff = 0, mode = 0, nrows = 0;
        ub4 row = 0;       // row index in this call's arrays
        size_t col = 0;    // next define to process in the current row
        ub4 delivered = 0; // rows fully delivered
        bool rowLoaded = false;
        bool truncated = false;
        std::vector<Value> rowValues;
        std::vector<std::vector<Value>> inValues; // execute: bind values of this iteration
        bool inFilled = false;                    // execute: inValues holds this iteration's static input
        std::vector<Value> outValues;             // execute: the values the server returned
        ub4 execIter = 0;                         // execute: next iteration to collect
        size_t bindIdx = 0;
        bool executed = false;
        uint64_t doneRows = 0;
        size_t outIter = 0, outBind = 0;
    } pend;
    PieceState piece;
    // The connection of the last non-blocking call on the statement: a
    // fetch finds its pending call there without waiting for `m`, which
    // the worker holds.
    std::mutex asyncMutex;
    std::shared_ptr<Conn> asyncConn;
    explicit Stmt(Env *e) : Handle(OCI_HTYPE_STMT, e) {}
    void release() override;
};

// --- registry --------------------------------------------------------------

// Allocates, registers and attaches h to parent (may be null).
template <class T> T *adopt(T *h, Handle *parent);
void registerHandle(Handle *h, Handle *parent);
// The handle at p when it is live and of type `type` (0: any), else null.
Handle *lookup(const void *p, ub4 type);
template <class T> T *as(const void *p, ub4 type)
{
    return static_cast<T *>(lookup(p, type));
}
// Frees h and its children; the memory is kept a while so that a stale
// address stays invalid instead of naming a new handle.
void freeHandle(Handle *h);
// Live handles per type (control: resources.read).
std::vector<std::pair<ub4, size_t>> liveCounts();
struct StatementCounts {
    size_t openCursors = 0;
    size_t pendingPieces = 0;
};
StatementCounts statementCounts();
// OCIReset: the pending piece state of every statement on conn is void.
void discardPieces(const Conn *conn);

template <class T> T *adopt(T *h, Handle *parent)
{
    registerHandle(h, parent);
    return h;
}

// Opens a server cursor (REF CURSOR out bind, cursor column) into target.
void openCursorInto(Stmt *target, std::shared_ptr<Cursor> cur, const std::shared_ptr<Conn> &conn);

// --- errors ------------------------------------------------------------------

// Clears the records of the call about to run.
void clearErrors(ErrorH *e);
sword setError(ErrorH *e, int code, const std::string &text);
sword setOraError(ErrorH *e, const OraError &err);
sword setErrorCode(ErrorH *e, int code, const std::vector<std::string> &args = {});
void addWarning(ErrorH *e, const OraError &err);
// Runs f, turning an OraError (or anything else) into an error record.
template <class F> sword guarded(ErrorH *e, F &&f)
{
    try {
        return f();
    } catch (const OraError &err) {
        return setOraError(e, err);
    } catch (const std::bad_alloc &) {
        return setErrorCode(e, 4030, {});
    } catch (const std::exception &ex) {
        return setError(e, 600, std::string("ORA-00600: internal error code, arguments: [") +
                                    ex.what() + "]");
    }
}

// --- client profile ------------------------------------------------------------

// The client release the library answers as: the version carried by the
// file name it was loaded under (or a control override).
struct ClientVersion {
    int f[5] = {0, 0, 0, 0, 0};
    long number() const; // 801070000
};
ClientVersion clientVersion();
void setClientVersion(const std::string &release); // "" restores the file name's
bool parseRelease(const std::string &text, ClientVersion &out);

// --- test aids -----------------------------------------------------------------

// Fault injection: call is the call kind ("attach", "logon", "execute" ...),
// text the statement text, stmtType its OCI statement type (or -1).
// Returns OCI_SUCCESS when no rule fires; otherwise the status to answer,
// with the records set on e. A delay rule waits (breakable) and goes on.
sword fault(const char *call, Conn *conn, ErrorH *e, const std::string &text = {},
            int stmtType = -1);
// Every connection that ever logged on and is still alive (control).
void trackConn(const std::shared_ptr<Conn> &c);
std::vector<std::shared_ptr<Conn>> liveConns();
// The common preamble of a call on a connection: dropped or ended sessions.
sword checkConn(Conn *conn, ErrorH *e);
// The connection went away without a session end: the server rolls back.
void abandonConn(Conn &c);
// A wait that OCIBreak on the same connection interrupts (ORA-01013).
sword interruptibleDelay(Conn *conn, int ms, ErrorH *e);

// --- non-blocking mode ----------------------------------------------------------

// Whether calls on the connection run non-blocking.
bool nonBlocking(const Conn &c);
// A call of `kind` on stmt while a non-blocking call is not yet answered:
// the same call again answers that call's status once it has ended, or
// OCI_STILL_EXECUTING; any other call fails ORA-03127. pending is false
// when nothing waits (the caller goes on with a new call).
sword resumeAsync(Conn &c, AsyncCall::Kind kind, const void *stmt, ErrorH *e, bool &pending);
// Whether the call not yet answered on the connection runs on stmt.
bool pendingFor(Conn &c, const void *stmt);
// Any other call on the connection: ORA-03127 while a call is pending or
// a broken one has not been reset; OCI_SUCCESS otherwise.
sword checkNoPending(Conn &c, ErrorH *e);
// Starts work (which locks what it needs and records on the error handle
// it is given) on a worker thread and answers as resumeAsync does.
sword startAsync(const std::shared_ptr<Conn> &c, AsyncCall::Kind kind, const void *stmt, ErrorH *e,
                 std::function<sword(ErrorH *)> work);
// OCIBreak: marks the pending call broken; true when one was running.
bool breakAsync(Conn &c);
// Breaks the pending call (of stmt only, when given), waits until it has
// ended and drops its answer: freeing, reset, detach.
void settleAsync(Conn &c, const void *stmt = nullptr);

// The end of a call that reached the server: the last one running counts
// the round trip and the bytes it carried.
inline void endCall(Conn *c)
{
    if (--c->busy == 0 && c->session && !c->ended)
        c->session->countClientCall(c->netIn.exchange(0), c->netOut.exchange(0));
}

// Scoped "a call is running on this connection" marker for OCIBreak.
struct Busy {
    Conn *c;
    explicit Busy(Conn *conn) : c(conn)
    {
        if (c)
            ++c->busy;
    }
    ~Busy()
    {
        if (c)
            endCall(c);
    }
};

} // namespace vnsim::oci
