#pragma once
// The server half of the simulator: instances (one database each), sessions,
// statements and cursors. The OCI layer turns handles and buffers into calls
// of this API; everything here speaks Oracle's semantics and Oracle's errors.
//
// Threading: an Instance is shared by any number of sessions on any threads.
// A Session's calls are serialised by its caller (one OCI service context at
// a time); Session::cancel() alone may be called from another thread.
//
// Errors: every failure is thrown as OraError carrying Oracle's code and the
// full record text. Nothing else escapes (a std::bad_alloc aside).

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vnsim {

struct OraError : std::exception {
    int code = 0;
    std::string message;                   // "ORA-00942: table or view does not exist"
    unsigned parseOffset = 0;              // byte offset into the statement text
    std::vector<std::string> extraRecords; // further records ("ORA-06512: at line 3")
    std::string detail; // what the simulator lacked (journal only, never shown)
    OraError() = default;
    OraError(int code, std::string message, unsigned parseOffset = 0);
    const char *what() const noexcept override { return message.c_str(); }
};

// Builds the error with Oracle's standard text for the code; args fill the
// text's placeholders in order ("%s" style: the quoted name of ORA-00904...).
OraError oraError(int code, const std::vector<std::string> &args = {}, unsigned parseOffset = 0);

struct Date {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int nanos = 0;
    // TIMESTAMP WITH TIME ZONE: the local time above is tzMinutes from UTC,
    // in the region tzRegion names ("UTC"; empty for an offset alone).
    bool zoned = false;
    int tzMinutes = 0;
    std::string tzRegion = {};
    // TIMESTAMP WITH LOCAL TIME ZONE: the fields are the instant in UTC (the
    // database's time zone); the value shows in the session's time zone.
    bool local = false;
};

// A session's or a value's time zone: an offset from UTC, or a region
// (which carries its offset).
struct TimeZone {
    int minutes = 0;
    std::string region;
};

// Intervals travel in their text form ('+01-02', '-04 05:12:10.222000'),
// whose digits also carry the value's precisions.
// BINARY_FLOAT and BINARY_DOUBLE travel as their shortest exact decimal text
// ("0.1", "1.5E+40") or "NaN", "Inf", "-Inf".
enum class ValueKind { Null, Number, Text, Raw, Date, Timestamp, Lob, Cursor, Table, IntervalYM, IntervalDS,
                       BinaryFloat, BinaryDouble };

enum class LobKind { Clob, NClob, Blob, BFile };

// The content of a temporary LOB. The copies of a locator (a variable
// assigned, an argument passed, a bind) share it until one of them changes
// it, each then having its own as if it had been copied at once: passing a
// LOB on costs nothing, and a LOB changed piece by piece costs each piece its
// own length, not the whole content's. Offsets and amounts count as DBMS_LOB
// does (lobfunctions.h): characters of a CLOB, bytes of a BLOB.
class TempLob {
public:
    // The whole content; a CLOB's characters are counted unless binary.
    void assign(std::string bytes, bool binary);
    std::string content() const;
    size_t bytes() const;
    int64_t units() const;
    std::string slice(int64_t offset, int64_t amount) const;
    // `data` written from unit `offset`, a gap before it filled with blanks
    // (CLOB) or zero bytes (BLOB); binary says how a content that is still
    // none counts.
    void overwrite(int64_t offset, const std::string &data, bool binary);
    void append(const std::string &data, bool binary) { overwrite(units() + 1, data, binary); }
    // Keeps the first `units`.
    void trim(int64_t units);
    bool operator==(const TempLob &o) const;

    struct Shared;
    // A hold on the content that lets one copy of it change it in place
    // while the holder waits: a locator lends its LOB to a call that
    // works on a copy, and has back the same LOB, changed or not.
    class Lent {
    public:
        Lent() = default;
        explicit Lent(std::shared_ptr<Shared> shared);
        Lent(Lent &&o) noexcept = default;
        Lent &operator=(Lent &&o) noexcept;
        Lent(const Lent &) = delete;
        Lent &operator=(const Lent &) = delete;
        ~Lent();
        TempLob back() const;

    private:
        std::shared_ptr<Shared> shared_;
    };
    Lent lend() const { return Lent(shared_); }

private:
    Shared &own(bool binary);
    std::shared_ptr<Shared> shared_;
};

struct LobRef {
    LobKind kind = LobKind::Clob;
    std::string table;  // "OWNER.TABLE" holding the value
    std::string column; // column name
    int64_t row = 0;    // internal row number; 0 for a temporary LOB
    TempLob temporary;  // content of a temporary LOB (row == 0)
};

class Cursor;
struct TextKeyedElements;

struct Value {
    ValueKind kind = ValueKind::Null;
    std::string text; // Number: canonical decimal text (".5", "-12", "1E+40")
                      // Text: UTF-8; Raw: the bytes; intervals: their text
    Date date;        // Date and Timestamp
    LobRef lob;
    std::shared_ptr<Cursor> cursor;
    // A CHAR (SQLT_AFC) bind: compares blank-padded with CHAR columns, as
    // opposed to a VARCHAR2 (SQLT_CHR) bind, which compares as it is.
    bool blankPadded = false;
    // Table: an index-by table (a PL/SQL table bind), elements by index.
    // Copies share the elements until one of them writes (tableForWrite).
    std::shared_ptr<std::map<int64_t, Value>> elements;
    // Table as a PL/SQL record: its field names, the elements keyed 1..n in
    // their order. Table as a collection: its VARRAY limit, -1 for a nested
    // table, 0 for an index-by table.
    std::shared_ptr<const std::vector<std::string>> fields;
    int64_t collectionBound = 0;
    // Table: an index-by table keyed by text (INDEX BY VARCHAR2), whose
    // elements stand here by key instead of in `elements`. Copies share
    // them until one writes.
    std::shared_ptr<TextKeyedElements> keyed;

    bool isNull() const { return kind == ValueKind::Null; }
    static Value table(std::map<int64_t, Value> elements = {});
    const std::map<int64_t, Value> &tableElements() const;
    std::map<int64_t, Value> &tableForWrite();
    static Value null() { return {}; }
    static Value number(std::string canonical);
    static Value fromText(std::string s); // '' becomes Null, as Oracle does
    static Value raw(std::string bytes);
    static Value fromDate(const Date &d);
};

// Oracle internal type codes as answered by describe.
namespace type {
constexpr uint16_t Varchar2 = 1, Number = 2, Long = 8, Date = 12, Raw = 23, LongRaw = 24,
                   Char = 96, Rowid = 104, RefCursor = 102, Clob = 112, Blob = 113,
                   NestedCursor = 116,
                   BFile = 114, Timestamp = 187, TimestampTz = 188, TimestampLtz = 232,
                   IntervalYM = 189, IntervalDS = 190, BinaryFloat = 100, BinaryDouble = 101;
} // namespace type

struct ColumnInfo {
    std::string name; // as Oracle names it: upper case unless quoted, or the expression text
    uint16_t type = type::Varchar2;
    uint32_t size = 0; // bytes (DATA_SIZE)
    int16_t precision = 0;
    int8_t scale = 0; // -127 for "no scale" (NUMBER, FLOAT)
    bool nullable = true;
    bool charUsed = false;
    uint16_t charLength = 0; // characters, when charUsed
    bool national = false;   // NVARCHAR2, NCHAR
};

// Statement types as OCI_ATTR_STMT_TYPE answers them.
enum StmtType : int {
    StmtUnknown = 0,
    StmtSelect = 1,
    StmtUpdate = 2,
    StmtDelete = 3,
    StmtInsert = 4,
    StmtCreate = 5,
    StmtDrop = 6,
    StmtAlter = 7,
    StmtBegin = 8,
    StmtDeclare = 9
};

// A profile is made whole by profileFor, and replaced whole when the
// instance changes its profile: the version, which translation asks for at
// every turn, is read from the release once, when the profile is made.
struct Profile {
    Profile() = default;
    Profile(std::string release, std::string banner);
    std::string release; // "10.2.0.4.0"
    std::string banner;  // first banner line
    int version() const { return version_; } // V: 100200

private:
    int version_ = 0;
};

// The known server profiles; name is "8.1.7.4.0", "8.1.7", "10.2.0.4" ...
Profile profileFor(const std::string &name); // throws OraError(3001) when unknown

class Session;

class Instance {
public:
    // Resolves a net service name: "" is the default database; otherwise the
    // alias must be configured (a file <alias>.db in the simulator folder or
    // an alias created through createInstance) or ORA-12154 is thrown.
    static std::shared_ptr<Instance> open(const std::string &alias);
    // Creates (or re-opens) the database for alias with a profile; file empty
    // = <simulator folder>/<alias>.db. seed "standard" or "none".
    static std::shared_ptr<Instance> create(const std::string &alias, const std::string &profile,
                                            const std::string &file = {},
                                            const std::string &seed = "standard");
    // The simulator folder: VARNOLT_SIM_DIR, else $XDG_DATA_HOME/varnolt/sim,
    // else ~/.local/share/varnolt/sim.
    static std::string folder();
    // Forgets every open instance (tests); live sessions keep theirs.
    static void closeAll();

    virtual ~Instance() = default;
    virtual std::string alias() const = 0;
    virtual const Profile &profile() const = 0;
    virtual void setProfile(const std::string &name) = 0;
    virtual std::string banner() const = 0; // profile banner (can be overridden)
    virtual void setBanner(const std::string &banner) = 0;

    // Runs fixture SQL as the given user (a session of its own).
    virtual void exec(const std::string &user, const std::string &sql) = 0;

    // Account administration (tests and control): state "open", "locked",
    // "expired", "grace" (days until expiry for grace).
    virtual void setAccountState(const std::string &user, const std::string &state,
                                 int days = 7) = 0;
    virtual void mapExternalUser(const std::string &osUser, const std::string &user) = 0;

    // How long a writer waits for another's lock (ms), or 0 to fail at once.
    // A wait that runs out fails with ORA-04021. Serialised writers wait 10 s
    // unless told; row locks wait without limit, as Oracle's do, until a
    // limit is set here (NOWAIT and WAIT n keep their own).
    virtual void setLockWait(int ms) = 0;
    // Row-level locking (the default): writers lock the rows they change (and
    // the tables in row-exclusive mode) until their transaction ends. Off,
    // every writer takes the database's one write lock. Read when a session
    // logs on; VARNOLT_SIM_ROW_LOCKS=0 turns it off for a process.
    virtual void setRowLocking(bool on) = 0;
    // What happens to uncommitted work when a session ends without commit.
    virtual void setCommitOnSessionEnd(bool commit) = 0;

    // Fault injection: the next `count` calls of `kind` ("logon", "prepare",
    // "execute", "fetch", "commit", "rollback", "any") whose text contains
    // `match` (case-insensitive; empty matches all) fail with ORA-code, or
    // wait delayMs first when code is 0.
    virtual void addFault(const std::string &kind, const std::string &match, int code,
                          int count = 1, int delayMs = 0) = 0;
    virtual void clearFaults() = 0;

    struct JournalEntry {
        uint64_t seq = 0;
        int sid = 0;
        std::string kind; // "logon", "logoff", "prepare", "execute", "fetch", "commit", ...
        std::string text; // statement text, IDENTIFIED BY masked
        int code = 0;     // ORA code of the outcome, 0 for success
        uint64_t rows = 0;
    };
    // Journal entries with seq > since (all sessions, or one SID when sid > 0).
    virtual std::vector<JournalEntry> journal(uint64_t since = 0, int sid = 0) const = 0;
    virtual void clearJournal() = 0;
    // Record a call the OCI layer handles itself (attach, describe, LOB calls).
    virtual void record(int sid, const std::string &kind, const std::string &text, int code,
                        uint64_t rows = 0) = 0;
};

enum class LogonMode { Normal, SysDba, SysOper };

// The operating-system user that an external logon presents: $USER as the
// client reports it, else the login name of the process's real user.
std::string osUser();
// The login name of the process's real user, whatever $USER says.
std::string loginName();

class Statement;

class Session {
public:
    // user/password empty with external = true: OS authentication mapped to
    // a configured user. Warnings (ORA-28002) are appended to *warnings.
    static std::unique_ptr<Session> logon(std::shared_ptr<Instance> instance,
                                          const std::string &user, const std::string &password,
                                          LogonMode mode = LogonMode::Normal,
                                          std::vector<OraError> *warnings = nullptr,
                                          bool external = false);
    // Changes a user's password as OCIPasswordChange does: the old one must
    // be right (ORA-01017, counted as a failed logon), and may have expired,
    // which is what a change is for; a locked account is refused
    // (ORA-28000). The new password counts its lifetime from now and the
    // account is open again.
    static void changePassword(std::shared_ptr<Instance> instance, const std::string &user,
                               const std::string &oldPassword, const std::string &newPassword);
    virtual ~Session() = default; // ends the session (see Instance::setCommitOnSessionEnd)

    virtual std::shared_ptr<Instance> instance() const = 0;
    virtual int sid() const = 0;
    virtual int serial() const = 0;
    virtual std::string user() const = 0;   // session user (SYS for SYSDBA)
    virtual std::string schema() const = 0; // current schema

    virtual std::unique_ptr<Statement> prepare(const std::string &sql) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // An array DML call: the iterations executed between beginArray and
    // endArray reach the database together (each one still atomic on its
    // own); endArray fails when they could not be written.
    virtual void beginArray() {}
    virtual void endArray() {}
    // Thread-safe: the call running now (or the next one) fails with ORA-01013.
    virtual void cancel() = 0;
    // Forgets a cancel that found no call to stop, so that it cannot fail a
    // later call the client never meant to interrupt.
    virtual void clearCancel() = 0;
    // Ends the session as OCISessionEnd does: the published OCI reference
    // says the open transaction is implicitly committed (the instance can be
    // switched to roll back instead). Later calls fail with ORA-01012.
    virtual void end() = 0;
    // The connection went away without a session end (detach, dropped
    // session): uncommitted work is rolled back. Later calls fail ORA-03114.
    virtual void abandon() = 0;

    // LOB operations. Offsets are 1-based; CLOB amounts are characters,
    // BLOB amounts bytes. Writing needs the row locked (DML or FOR UPDATE).
    virtual uint64_t lobLength(const LobRef &lob) = 0;
    virtual std::string lobRead(const LobRef &lob, uint64_t offset, uint64_t amount) = 0;
    virtual void lobWrite(const LobRef &lob, uint64_t offset, const std::string &data) = 0;
    virtual void lobTrim(const LobRef &lob, uint64_t newLength) = 0;

    // NLS_DATE_FORMAT and friends as ALTER SESSION left them.
    virtual std::string nlsDateFormat() const = 0;
    // NLS_TIMESTAMP_FORMAT, or NLS_TIMESTAMP_TZ_FORMAT when zoned.
    virtual std::string nlsTimestampFormat(bool zoned) const
    {
        return zoned ? "DD-MON-RR HH.MI.SSXFF AM TZR" : "DD-MON-RR HH.MI.SSXFF AM";
    }
    // NLS_NUMERIC_CHARACTERS' decimal character, with which a number reaches
    // a text define or OUT bind (as TO_CHAR without a model writes it).
    virtual char nlsDecimalCharacter() const { return '.'; }
    // The session's time zone (ALTER SESSION SET TIME_ZONE), in which
    // TIMESTAMP WITH LOCAL TIME ZONE values reach the client.
    virtual TimeZone timeZone() const = 0;

    // One call of the client that reached the server and the bytes of the
    // texts and values it carried each way: the session's SQL*Net counters.
    virtual void countClientCall(uint64_t bytesReceived, uint64_t bytesSent) = 0;
};

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual std::vector<ColumnInfo> describe() = 0;
    // Next row into `row` (one Value per column); false at the end.
    // After the end or close(), fetch throws ORA-01002.
    virtual bool fetch(std::vector<Value> &row) = 0;
    virtual void close() = 0;
    virtual uint64_t rowCount() const = 0; // rows fetched so far
};

// One bind of one iteration of an array call. The client's common types
// come as they are (an integer, the bytes of a text) so that the server
// binds them without building a Value; any other comes as a Value.
struct BindCell {
    enum class Kind : uint8_t { Value, Null, Integer, Text };
    Kind kind = Kind::Value;
    int64_t integer = 0;
    const char *text = nullptr; // the client's bytes, valid until the call returns (several iterations are read before they are written)
    size_t size = 0;
    vnsim::Value value;
};
// Fills cells (one per placeholder) with the binds of an iteration.
using ArrayInput = std::function<void(uint32_t iteration, std::vector<BindCell> &cells)>;
// How far an array call got: the iterations that completed and the rows
// they changed, also when a later iteration failed.
struct ArrayProgress {
    uint32_t done = 0;
    uint64_t rows = 0;
};

class Statement {
public:
    virtual ~Statement() = default;
    virtual int type() const = 0; // StmtType, known at prepare
    // The positions to bind, without ':' and with quotes removed from quoted
    // names ("NEW_ROWID"): in a PL/SQL block each name once, in order of first
    // appearance; in SQL every occurrence in text order (":a ... :a" is two).
    virtual std::vector<std::string> placeholders() const = 0;
    // The select list (SELECT statements); binds are not needed.
    virtual std::vector<ColumnInfo> describe() = 0;
    // One Value per placeholder, by position (a null pointer: ORA-01008).
    // OUT binds (RETURNING INTO, PL/SQL assignments, OPEN :c FOR) are
    // written back into *binds[i]. SELECT opens the cursor on the data as
    // of the execute and reads its first row (an error of that row is the
    // execute's); later rows are read as fetch asks. The result is the row count of
    // DML, 1 for a PL/SQL block, 0 otherwise. Queries answer LOB columns of
    // a table as Value::Lob with a LobRef naming the row.
    virtual uint64_t execute(const std::vector<Value *> &binds) = 0;
    // The iterations [from, to) of an array DML call (between the session's
    // beginArray and endArray), in order, each atomic on its own as execute
    // is; the first that fails stops the call and its error is thrown, the
    // iterations before it keeping their rows. No OUT binds.
    virtual void executeArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress);
    virtual bool fetch(std::vector<Value> &row) = 0; // the open cursor (SELECT)
    // One client call that fetches any number of rows (an array fetch)
    // opens with beginFetchCall and closes with endFetchCall, also when a
    // fetch in it throws: its time is taken once around the call, as the
    // shared SQL area and SQL trace count it, not row by row.
    virtual void beginFetchCall() {}
    virtual void endFetchCall() {}
    virtual void closeCursor() = 0;                  // cancel: later fetch → ORA-01002
    virtual uint64_t rowCount() const = 0;           // DML rows, or rows fetched
    // The positions RETURNING ... INTO filled at the last execute: outputs
    // even when the value equals what the client sent (a NULL, say).
    virtual std::vector<int> returningPositions() const { return {}; }
};

} // namespace vnsim
