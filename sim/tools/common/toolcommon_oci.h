#pragma once
// The tools' door to the server: the OCI entry points of the client library,
// called as any Oracle program calls them. Failures become OraFailure.

#include "common/toolcommon_row.h"
#include "platform/ocidecl.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools
{

// An Oracle error: code and Oracle's text ("ORA-00942: table or view does
// not exist", no line end).
struct OraFailure : std::runtime_error {
    int code;
    OraFailure(int c, const std::string &text) : std::runtime_error(text), code(c) {}
};

// A connect string as the tools take it: user/password@service, with an
// optional " AS SYSDBA" / " AS SYSOPER", "/" for the operating-system
// account; one pair of outer quotes is the shell's and is dropped.
struct Credentials {
    std::string user;
    std::string password;
    std::string service;
    ub4 mode = OCI_DEFAULT;
    bool external = false;
    bool passwordGiven = false;
};
Credentials parseConnect(const std::string &text);

// Asks on standard output and reads one line of standard input, without
// echo when the input is a terminal. Returns false at end of input.
bool prompt(const std::string &question, std::string &answer, bool secret);

// The credentials of USERID (`userid` empty when it was not given), the
// user name and the password asked as the tools ask them when missing.
// False when standard input ends before they are complete.
bool completeCredentials(const std::string &userid, Credentials &c);

class Connection
{
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // The session speaks `charset`; 0: NLS_LANG's when it is set, else
    // AL32UTF8, as the files these tools read and write are.
    void logon(const Credentials &c, ub2 charset = 0);
    // The server's banner ("Oracle Database 10g Enterprise Edition Release ...").
    std::string banner();
    // The logged-on user, upper case as the server names it.
    std::string user();

    void exec(const std::string &sql, const std::vector<std::string> &binds = {});
    // As exec; the warning a statement succeeded with (ORA-24344, an object
    // made with compilation errors), if any.
    std::optional<OraFailure> execWarned(const std::string &sql);
    // Each row of a query as it is fetched. Every value arrives whole: a
    // CLOB or NCLOB as its text, a BLOB or LONG RAW as its bytes, a LONG in
    // pieces; any other value that would not fit its buffer fails ORA-01406
    // rather than arrive cut. A LOB read empty stays an empty cell, distinct
    // from NULL.
    void forEach(const std::string &sql, const std::vector<std::string> &binds,
                 const std::function<void(Row &)> &take);
    std::vector<Row> query(const std::string &sql, const std::vector<std::string> &binds = {});
    void commit();
    void rollback();

    // An INSERT (or any DML) run with array binds: `rows` cells bound by
    // position, as text or, where `binary` says so for the position, as
    // bytes; `count` rows from `first`. An empty cell binds NULL. Returns how
    // many rows went in before the first failing row; `failure` then holds
    // its error.
    size_t executeArray(const std::string &sql, const std::vector<Row> &rows, size_t first,
                        size_t count, std::optional<OraFailure> &failure,
                        const std::vector<bool> &binary = {});

    // Every row of `rows` by array binds, going on after a failing row:
    // `rejected` hears of each (its index and error) and returns false to
    // stop. Returns how many rows went in.
    size_t insertAll(const std::string &sql, const std::vector<Row> &rows,
                     const std::function<bool(size_t, const OraFailure &)> &rejected,
                     const std::vector<bool> &binary = {});

private:
    [[noreturn]] void fail(sword rc);
    // The first record the last call left, as a failure.
    OraFailure record(sword rc);
    sword execute(const std::string &sql, const std::vector<std::string> &binds);
    OCIStmt *prepare(const std::string &sql);
    void bindTexts(OCIStmt *st, const std::vector<std::string> &binds);
    std::string readLob(OCILobLocator *lob);

    OCIEnv *env_ = nullptr;
    OCIError *err_ = nullptr;
    OCISvcCtx *svc_ = nullptr;
    OCIServer *srv_ = nullptr;
    OCISession *ses_ = nullptr;
    bool attached_ = false;
    bool loggedOn_ = false;
    std::string cachedSql_;
    OCIStmt *cached_ = nullptr;
};

} // namespace vnsim::tools
