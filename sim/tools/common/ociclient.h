#pragma once
// The one door of the simulator's command-line programs to a server: a
// logged-on session over the OCI entry points, as any Oracle program makes
// one. Failures come out as OraFailure carrying the server's records.

#include "platform/ocidecl.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools {

struct OraFailure : std::runtime_error {
    int code = 0;   // the first record's number (1017 for ORA-01017)
    int offset = 0; // parse error offset in the statement text
    OraFailure(int c, const std::string &text, int off = 0)
        : std::runtime_error(text), code(c), offset(off)
    {
    }
};

struct ColumnDesc {
    std::string name;
    ub2 type = 0;
    ub4 size = 0;
    sb2 precision = 0;
    sb1 scale = 0;
    bool nullable = true;
};

using Cell = std::optional<std::string>;

// A text bind by name, in and out (PL/SQL blocks write it back).
class Cursor;

struct TextBind {
    std::string name; // without the colon
    Cell value;
    ub4 capacity = 4000;
    // A REF CURSOR: the statement opens it and the cursor comes back here.
    bool refCursor = false;
    // A NUMBER, bound as one (its value the server's text of it).
    bool number = false;
    // The statement wrote back more than the buffer holds: value is cut.
    bool cut = false;
    std::shared_ptr<Cursor> cursor;
    // A CLOB, bound as a LOB locator the variable keeps from statement to
    // statement, as Oracle's clients keep one: its value is read whole
    // from it after each statement, never cut to a buffer.
    bool clob = false;
    std::shared_ptr<OCILobLocator> locator;
};

class OciClient;

// One executed statement: its kind, rows processed and, for a query, the
// columns and a row-by-row fetch.
class Cursor {
public:
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    ub2 type() const { return type_; }
    const std::vector<ColumnDesc> &columns() const { return columns_; }
    // The next row as text; false at the end. Throws OraFailure.
    bool next(std::vector<Cell> &row);
    std::string readLob(size_t i);
    ub4 rowCount() const;
    // The warning of an execute that succeeded with information (ORA-24344).
    const std::optional<OraFailure> &warning() const { return warning_; }

private:
    friend class OciClient;
    Cursor(OciClient &c, OCIStmt *st) : client_(c), stmt_(st) {}
    // The columns of an executed query, each defined for the fetch.
    void describe();
    OciClient &client_;
    OCIStmt *stmt_ = nullptr;
    ub2 type_ = 0;
    std::vector<ColumnDesc> columns_;
    std::vector<std::vector<char>> buffers_;
    std::vector<sb2> indicators_;
    std::vector<ub2> lengths_;
    // CLOB and BLOB columns come as locators, read up to the client's limit.
    std::vector<OCILobLocator *> lobs_;
    std::optional<OraFailure> warning_;
};

class OciClient {
public:
    OciClient();
    ~OciClient();
    OciClient(const OciClient &) = delete;
    OciClient &operator=(const OciClient &) = delete;

    // mode: OCI_DEFAULT, OCI_SYSDBA or OCI_SYSOPER; an empty user and
    // password log on as the operating-system account. Throws OraFailure.
    void logon(const std::string &user, const std::string &password, const std::string &db,
               ub4 mode = OCI_DEFAULT);
    // Logs on changing the password on the way in (OCIPasswordChange), as a
    // client does when the old one has expired.
    void logonChangingPassword(const std::string &user, const std::string &password,
                               const std::string &newPassword, const std::string &db,
                               ub4 mode = OCI_DEFAULT);
    // The warning the last logon succeeded with (ORA-28002), if any.
    const std::optional<OraFailure> &logonWarning() const { return logonWarning_; }
    void logoff();
    bool connected() const { return session_ != nullptr; }
    std::string user() const { return user_; }
    // The server's banner (first line of its version text).
    std::string banner();

    // Prepares and executes; a query comes back opened for next().
    std::unique_ptr<Cursor> execute(const std::string &sql, std::vector<TextBind> *binds = nullptr);
    // Runs a statement that returns no rows; the rows it processed.
    ub4 run(const std::string &sql, std::vector<TextBind> *binds = nullptr);
    void commit();
    void rollback();
    // How much of a CLOB (characters) or BLOB (bytes) a fetch reads; 0: all.
    void setLobLimit(ub4 limit) { lobLimit_ = limit; }
    // A LOB's content up to `limit` characters (bytes of a BLOB); 0: all.
    std::string readLob(OCILobLocator *loc, bool blob, ub4 limit);

private:
    friend class Cursor;
    [[noreturn]] void fail(sword rc);
    void check(sword rc);
    void logon(const std::string &user, const std::string &password, const std::string *newPassword,
               const std::string &db, ub4 mode);

    OCIEnv *env_ = nullptr;
    OCIError *err_ = nullptr;
    OCISvcCtx *svc_ = nullptr;
    OCIServer *srv_ = nullptr;
    OCISession *session_ = nullptr;
    std::string user_;
    ub4 lobLimit_ = 0;
    std::optional<OraFailure> logonWarning_;
};

// Splits "user/password@db" (each part optional; "/" alone is the
// operating-system logon). Quotes around the whole are the caller's.
struct Account {
    std::string user, password, db;
    bool hasPassword = false;
    ub4 mode = OCI_DEFAULT;
};
// Also takes a trailing " AS SYSDBA" / " AS SYSOPER"; nullopt when the
// text is not a logon (an unknown AS clause).
std::optional<Account> parseLogon(std::string text);

} // namespace vnsim::tools
