#include "common/toolcommon_oci.h"
#include "common/clientnls.h"

#include "common/toolcommon_params.h"

#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>

namespace vnsim::tools
{

namespace
{

// The room of a value fetched as text: dictionary texts (view queries,
// column defaults) and VARCHAR2 data stay well below it; a longer one is an
// error, never a cut.
constexpr size_t kCellBytes = 65536;
// The pieces LOBs, LONG and LONG RAW values are read in.
constexpr size_t kLobPiece = 65536;

const OraText *ot(const std::string &s)
{
    return reinterpret_cast<const OraText *>(s.data());
}

std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

Credentials parseConnect(const std::string &raw)
{
    Credentials c;
    std::string text = unquote(raw);
    // " AS SYSDBA" / " AS SYSOPER" at the end
    std::string up = upper(text);
    for (auto [word, mode] : {std::pair<const char *, ub4>{" AS SYSDBA", OCI_SYSDBA},
                              std::pair<const char *, ub4>{" AS SYSOPER", OCI_SYSOPER}}) {
        size_t n = std::strlen(word);
        std::string trimmed = trimRight(up);
        if (trimmed.size() >= n && trimmed.compare(trimmed.size() - n, n, word) == 0) {
            text = trimRight(text.substr(0, trimmed.size() - n));
            c.mode = mode;
            break;
        }
    }
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    size_t at = text.rfind('@');
    if (at != std::string::npos) {
        c.service = text.substr(at + 1);
        text = text.substr(0, at);
    }
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        c.user = text;
    } else {
        c.user = text.substr(0, slash);
        c.password = text.substr(slash + 1);
        c.passwordGiven = true;
    }
    c.external = c.user.empty() && c.passwordGiven && c.password.empty();
    return c;
}

bool prompt(const std::string &question, std::string &answer, bool secret)
{
    std::cout << question << std::flush;
    termios old{};
    bool tty = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    bool ok = static_cast<bool>(std::getline(std::cin, answer));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cout << '\n';
    }
    if (ok && !answer.empty() && answer.back() == '\r')
        answer.pop_back();
    if (secret && !tty)
        std::cout << '\n';
    return ok;
}

bool completeCredentials(const std::string &userid, Credentials &c)
{
    c = parseConnect(userid);
    if (c.external)
        return true;
    if (c.user.empty()) {
        std::string answer;
        if (!prompt("Username: ", answer, false))
            return false;
        // the answer may carry the password and the service too
        Credentials typed = parseConnect(answer);
        typed.mode = c.mode == OCI_DEFAULT ? typed.mode : c.mode;
        if (typed.service.empty())
            typed.service = c.service;
        c = typed;
        if (c.external)
            return true;
    }
    if (!c.passwordGiven) {
        if (!prompt("Password: ", c.password, true))
            return false;
        c.passwordGiven = true;
    }
    return true;
}

Connection::~Connection()
{
    if (cached_)
        OCIHandleFree(cached_, OCI_HTYPE_STMT);
    if (loggedOn_)
        OCISessionEnd(svc_, err_, ses_, OCI_DEFAULT);
    if (attached_)
        OCIServerDetach(srv_, err_, OCI_DEFAULT);
    if (env_)
        OCIHandleFree(env_, OCI_HTYPE_ENV);
}

OraFailure Connection::record(sword rc)
{
    sb4 code = 0;
    OraText buf[2048] = {0};
    if (rc == OCI_INVALID_HANDLE ||
        OCIErrorGet(err_, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
        return OraFailure(0, "OCI call failed with status " + std::to_string(rc));
    return OraFailure(code, trimRight(reinterpret_cast<char *>(buf)));
}

void Connection::fail(sword rc)
{
    throw record(rc);
}

void Connection::logon(const Credentials &c, ub2 charset)
{
    if (charset == 0)
        charset = std::getenv("NLS_LANG") ? 0 : OCI_AL32UTF8_ID;
    if (OCIEnvNlsCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr, charset,
                        charset) != OCI_SUCCESS)
        throw OraFailure(0, "cannot create the OCI environment");
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&err_), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&svc_), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&srv_), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&ses_), OCI_HTYPE_SESSION, 0, nullptr);
    if (sword rc = OCIServerAttach(srv_, err_, ot(c.service), static_cast<sb4>(c.service.size()),
                                   OCI_DEFAULT);
        rc != OCI_SUCCESS)
        fail(rc);
    attached_ = true;
    OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, srv_, 0, OCI_ATTR_SERVER, err_);
    if (!c.external) {
        OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char *>(c.user.data()),
                   static_cast<ub4>(c.user.size()), OCI_ATTR_USERNAME, err_);
        OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char *>(c.password.data()),
                   static_cast<ub4>(c.password.size()), OCI_ATTR_PASSWORD, err_);
    }
    sword rc =
        OCISessionBegin(svc_, err_, ses_, c.external ? OCI_CRED_EXT : OCI_CRED_RDBMS, c.mode);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        fail(rc);
    loggedOn_ = true;
    OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses_, 0, OCI_ATTR_SESSION, err_);
    // A setting of the environment the server refuses ends the logon.
    applyClientNls<OraFailure>([&](const std::string &sql) { exec(sql); });
}

std::string Connection::banner()
{
    OraText buf[512] = {0};
    if (sword rc = OCIServerVersion(svc_, err_, buf, sizeof buf, OCI_HTYPE_SVCCTX);
        rc != OCI_SUCCESS)
        fail(rc);
    std::string b = reinterpret_cast<char *>(buf);
    // the first line only: the server's version line
    return b.substr(0, b.find('\n'));
}

std::string Connection::user()
{
    auto rows = query("SELECT USER FROM DUAL");
    return rows.empty() || !rows[0][0] ? std::string() : *rows[0][0];
}

OCIStmt *Connection::prepare(const std::string &sql)
{
    OCIStmt *st = nullptr;
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
    if (sword rc = OCIStmtPrepare(st, err_, ot(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX,
                                  OCI_DEFAULT);
        rc != OCI_SUCCESS) {
        OCIHandleFree(st, OCI_HTYPE_STMT);
        fail(rc);
    }
    return st;
}

void Connection::bindTexts(OCIStmt *st, const std::vector<std::string> &binds)
{
    for (size_t i = 0; i < binds.size(); ++i) {
        OCIBind *b = nullptr;
        if (sword rc =
                OCIBindByPos(st, &b, err_, static_cast<ub4>(i + 1),
                             const_cast<char *>(binds[i].data()), static_cast<sb4>(binds[i].size()),
                             SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
            rc != OCI_SUCCESS)
            fail(rc);
    }
}

void Connection::exec(const std::string &sql, const std::vector<std::string> &binds)
{
    execute(sql, binds);
}

std::optional<OraFailure> Connection::execWarned(const std::string &sql)
{
    if (const sword rc = execute(sql, {}); rc == OCI_SUCCESS_WITH_INFO)
        return record(rc);
    return std::nullopt;
}

sword Connection::execute(const std::string &sql, const std::vector<std::string> &binds)
{
    OCIStmt *st = prepare(sql);
    std::unique_ptr<OCIStmt, void (*)(OCIStmt *)> hold(
        st, [](OCIStmt *s) { OCIHandleFree(s, OCI_HTYPE_STMT); });
    bindTexts(st, binds);
    const sword rc = OCIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        fail(rc);
    return rc;
}

std::string Connection::readLob(OCILobLocator *lob)
{
    ub4 length = 0;
    if (sword rc = OCILobGetLength(svc_, err_, lob, &length); rc != OCI_SUCCESS)
        fail(rc);
    std::string value;
    if (length == 0)
        return value;
    // Streamed from the first byte to the last: an amount of 0 reads to the end.
    std::vector<char> piece(kLobPiece);
    ub4 amount = 0;
    for (;;) {
        sword rc = OCILobRead(svc_, err_, lob, &amount, 1, piece.data(),
                              static_cast<ub4>(piece.size()), nullptr, nullptr, 0, 0);
        if (rc != OCI_SUCCESS && rc != OCI_NEED_DATA)
            fail(rc);
        value.append(piece.data(), amount);
        if (rc == OCI_SUCCESS)
            return value;
    }
}

void Connection::forEach(const std::string &sql, const std::vector<std::string> &binds,
                         const std::function<void(Row &)> &take)
{
    OCIStmt *st = prepare(sql);
    std::unique_ptr<OCIStmt, void (*)(OCIStmt *)> hold(
        st, [](OCIStmt *s) { OCIHandleFree(s, OCI_HTYPE_STMT); });
    bindTexts(st, binds);
    if (sword rc = OCIStmtExecute(svc_, st, err_, 0, 0, nullptr, nullptr, OCI_DEFAULT);
        rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        fail(rc);
    ub4 count = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, err_);

    // How each column travels: LOBs by their locators, LONG and LONG RAW in
    // pieces, everything else as text in a buffer of its own.
    struct Column {
        ub2 type = 0;
        std::vector<char> buffer;
        sb2 ind = 0;
        ub2 rcode = 0;
        ub4 pieceLength = 0;
        OCIDefine *define = nullptr;
        OCILobLocator *lob = nullptr;
        std::string pieces;
    };
    std::vector<Column> cols(count);
    struct FreeLobs {
        std::vector<Column> &cols;
        ~FreeLobs()
        {
            for (Column &c : cols)
                if (c.lob)
                    OCIDescriptorFree(c.lob, OCI_DTYPE_LOB);
        }
    } freeLobs{cols};
    for (ub4 i = 0; i < count; ++i) {
        Column &c = cols[i];
        void *param = nullptr;
        if (sword rc = OCIParamGet(st, OCI_HTYPE_STMT, err_, &param, i + 1); rc != OCI_SUCCESS)
            fail(rc);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &c.type, nullptr, OCI_ATTR_DATA_TYPE, err_);
        OCIDescriptorFree(param, OCI_DTYPE_PARAM);
        sword rc = OCI_SUCCESS;
        if (c.type == SQLT_CLOB || c.type == SQLT_BLOB) {
            if (OCIDescriptorAlloc(env_, reinterpret_cast<void **>(&c.lob), OCI_DTYPE_LOB, 0,
                                   nullptr) != OCI_SUCCESS)
                throw OraFailure(0, "cannot allocate a LOB locator");
            rc = OCIDefineByPos(st, &c.define, err_, i + 1, &c.lob, sizeof c.lob, c.type, &c.ind,
                                nullptr, nullptr, OCI_DEFAULT);
        } else if (c.type == SQLT_LNG || c.type == SQLT_LBI) {
            c.buffer.resize(kLobPiece);
            rc = OCIDefineByPos(st, &c.define, err_, i + 1, nullptr, std::numeric_limits<sb4>::max(), c.type, &c.ind,
                                nullptr, &c.rcode, OCI_DYNAMIC_FETCH);
        } else {
            c.buffer.resize(kCellBytes + 1);
            rc = OCIDefineByPos(st, &c.define, err_, i + 1, c.buffer.data(),
                                static_cast<sb4>(c.buffer.size()), SQLT_STR, &c.ind, nullptr,
                                &c.rcode, OCI_DEFAULT);
        }
        if (rc != OCI_SUCCESS)
            fail(rc);
    }
    for (;;) {
        for (Column &c : cols)
            c.pieces.clear();
        sword rc = OCIStmtFetch2(st, err_, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        while (rc == OCI_NEED_DATA) {
            void *handle = nullptr;
            ub4 type = 0, iteration = 0, index = 0;
            ub1 direction = 0, piece = 0;
            if (sword pr = OCIStmtGetPieceInfo(st, err_, &handle, &type, &direction, &iteration,
                                               &index, &piece);
                pr != OCI_SUCCESS)
                fail(pr);
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Column &c) {
                return static_cast<void *>(c.define) == handle;
            });
            if (it == cols.end())
                throw OraFailure(0, "a piece was asked for a column that is not fetched in pieces");
            it->pieceLength = static_cast<ub4>(it->buffer.size());
            if (sword pr = OCIStmtSetPieceInfo(handle, type, err_, it->buffer.data(),
                                               &it->pieceLength, piece, &it->ind, &it->rcode);
                pr != OCI_SUCCESS)
                fail(pr);
            rc = OCIStmtFetch2(st, err_, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
            if (it->ind != -1)
                it->pieces.append(it->buffer.data(), it->pieceLength);
        }
        if (rc == OCI_NO_DATA)
            break;
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            fail(rc);
        Row r(count);
        for (ub4 i = 0; i < count; ++i) {
            Column &c = cols[i];
            if (c.ind == -1)
                continue;
            if (c.lob)
                r[i] = readLob(c.lob);
            else if (c.type == SQLT_LNG || c.type == SQLT_LBI)
                r[i] = std::move(c.pieces);
            else if (c.ind != 0 || c.rcode == 1406)
                throw OraFailure(1406, "ORA-01406: fetched column value was truncated");
            else
                r[i] = std::string(c.buffer.data());
        }
        take(r);
    }
}

std::vector<Row> Connection::query(const std::string &sql, const std::vector<std::string> &binds)
{
    std::vector<Row> rows;
    forEach(sql, binds, [&](Row &r) { rows.push_back(std::move(r)); });
    return rows;
}

void Connection::commit()
{
    if (sword rc = OCITransCommit(svc_, err_, OCI_DEFAULT); rc != OCI_SUCCESS)
        fail(rc);
}

void Connection::rollback()
{
    if (sword rc = OCITransRollback(svc_, err_, OCI_DEFAULT); rc != OCI_SUCCESS)
        fail(rc);
}

size_t Connection::executeArray(const std::string &sql, const std::vector<Row> &rows, size_t first,
                                size_t count, std::optional<OraFailure> &failure,
                                const std::vector<bool> &binary)
{
    failure.reset();
    if (count == 0)
        return 0;
    if (!cached_ || cachedSql_ != sql) {
        if (cached_)
            OCIHandleFree(cached_, OCI_HTYPE_STMT);
        cached_ = nullptr;
        cached_ = prepare(sql);
        cachedSql_ = sql;
    }
    size_t cols = rows[first].size();
    auto isBinary = [&](size_t c) { return c < binary.size() && binary[c]; };
    // one buffer per column, each row's value at a fixed width
    std::vector<size_t> width(cols, 1);
    for (size_t r = first; r < first + count; ++r)
        for (size_t c = 0; c < cols && c < rows[r].size(); ++c)
            if (rows[r][c])
                width[c] = std::max(width[c], rows[r][c]->size());
    // An array element's length is two bytes: a longer value (a LOB's text
    // or bytes) goes in a call of its own, bound at its whole size.
    if (std::any_of(width.begin(), width.end(), [](size_t w) { return w > 65535; })) {
        for (size_t i = 0; i < count; ++i) {
            const Row &row = rows[first + i];
            std::vector<sb2> ind(cols, 0);
            static char none = 0;
            for (size_t c = 0; c < cols; ++c) {
                // The row's own value: the call reads it when it executes.
                const std::string *value =
                    c < row.size() && row[c] && !row[c]->empty() ? &*row[c] : nullptr;
                ind[c] = value ? 0 : -1;
                if (value && value->size() > static_cast<size_t>(std::numeric_limits<sb4>::max()))
                    throw OraFailure(0, "a value of " + std::to_string(value->size()) +
                                            " bytes is longer than one call can bind");
                OCIBind *b = nullptr;
                if (sword rc = OCIBindByPos(cached_, &b, err_, static_cast<ub4>(c + 1),
                                            value ? const_cast<char *>(value->data()) : &none,
                                            static_cast<sb4>(value ? value->size() : 1),
                                            isBinary(c) ? SQLT_LBI : SQLT_CHR, &ind[c], nullptr,
                                            nullptr, 0, nullptr, OCI_DEFAULT);
                    rc != OCI_SUCCESS)
                    fail(rc);
            }
            sword rc = OCIStmtExecute(svc_, cached_, err_, 1, 0, nullptr, nullptr, OCI_DEFAULT);
            if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO)
                continue;
            try {
                fail(rc);
            } catch (const OraFailure &f) {
                failure = f;
            }
            return i;
        }
        return count;
    }
    std::vector<std::vector<char>> data(cols);
    std::vector<std::vector<ub2>> lens(cols, std::vector<ub2>(count));
    std::vector<std::vector<sb2>> inds(cols, std::vector<sb2>(count));
    for (size_t c = 0; c < cols; ++c) {
        data[c].assign(width[c] * count, 0);
        for (size_t i = 0; i < count; ++i) {
            const Cell &cell = c < rows[first + i].size() ? rows[first + i][c] : Cell();
            if (!cell || cell->empty()) {
                inds[c][i] = -1;
                continue;
            }
            std::memcpy(data[c].data() + i * width[c], cell->data(), cell->size());
            lens[c][i] = static_cast<ub2>(cell->size());
        }
        OCIBind *b = nullptr;
        if (sword rc = OCIBindByPos(cached_, &b, err_, static_cast<ub4>(c + 1), data[c].data(),
                                    static_cast<sb4>(width[c]), isBinary(c) ? SQLT_BIN : SQLT_CHR,
                                    inds[c].data(), lens[c].data(), nullptr, 0, nullptr,
                                    OCI_DEFAULT);
            rc != OCI_SUCCESS)
            fail(rc);
    }
    sword rc = OCIStmtExecute(svc_, cached_, err_, static_cast<ub4>(count), 0, nullptr, nullptr,
                              OCI_DEFAULT);
    if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO)
        return count;
    ub4 done = 0;
    OCIAttrGet(cached_, OCI_HTYPE_STMT, &done, nullptr, OCI_ATTR_ROW_COUNT, err_);
    try {
        fail(rc);
    } catch (const OraFailure &f) {
        failure = f;
    }
    return std::min<size_t>(done, count);
}

} // namespace vnsim::tools

namespace vnsim::tools
{

size_t Connection::insertAll(const std::string &sql, const std::vector<Row> &rows,
                             const std::function<bool(size_t, const OraFailure &)> &rejected,
                             const std::vector<bool> &binary)
{
    size_t first = 0, inserted = 0;
    while (first < rows.size()) {
        std::optional<OraFailure> failure;
        size_t done = executeArray(sql, rows, first, rows.size() - first, failure, binary);
        inserted += done;
        first += done;
        if (!failure || !rejected(first, *failure))
            break;
        ++first;
    }
    return inserted;
}

} // namespace vnsim::tools
