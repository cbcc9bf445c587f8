#include "common/ociclient.h"
#include "common/clientnls.h"
#include "common/tooltext.h"

#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace vnsim::tools {

namespace {

const OraText *text(const std::string &s) { return reinterpret_cast<const OraText *>(s.data()); }



// Every record of the handle, one line each, without the final newline.
OraFailure failureOf(OCIError *err)
{
    std::string all;
    int first = 0;
    for (ub4 i = 1;; ++i) {
        sb4 code = 0;
        OraText buf[2048] = {0};
        if (OCIErrorGet(err, i, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
            break;
        if (i == 1)
            first = code;
        std::string line = reinterpret_cast<char *>(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!all.empty())
            all += "\n";
        all += line;
    }
    ub2 offset = 0;
    OCIAttrGet(err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, err);
    if (all.empty())
        all = "ORA-03113: end-of-file on communication channel";
    return OraFailure(first, all, offset);
}

// Display buffers large enough for the text form of each type.
ub4 bufferFor(const ColumnDesc &c)
{
    switch (c.type) {
    case SQLT_NUM: case SQLT_INT: case SQLT_FLT: case SQLT_BFLOAT: case SQLT_BDOUBLE:
    case SQLT_IBFLOAT: case SQLT_IBDOUBLE:
        return 130;
    case SQLT_CHR: case SQLT_AFC: case SQLT_VCS:
        return std::max<ub4>(c.size, 1) * 4 + 1;
    case SQLT_BIN:
        return std::max<ub4>(c.size, 1) * 2 + 1;
    case SQLT_LNG: case 112: case 113:
        return 65535;
    default:
        return 4001;
    }
}

// A BLOB's bytes come as they are and are shown in hexadecimal, as RAW
// values are: bytes as text would cut lines at a zero byte.
bool binaryDefine(const ColumnDesc &c) { return c.type == SQLT_BLOB; }

std::string hexOf(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

} // namespace

std::optional<Account> parseLogon(std::string t)
{
    Account s;
    t = trim(t);
    std::string u = upper(t);
    for (auto [clause, mode] : {std::pair{" AS SYSDBA", OCI_SYSDBA}, {" AS SYSOPER", OCI_SYSOPER}}) {
        if (u.size() >= std::strlen(clause) &&
            u.compare(u.size() - std::strlen(clause), std::string::npos, clause) == 0) {
            s.mode = static_cast<ub4>(mode);
            t = trim(t.substr(0, t.size() - std::strlen(clause)));
            u = upper(t);
            break;
        }
    }
    if (u.find(" AS ") != std::string::npos || t.find(' ') != std::string::npos)
        return std::nullopt;
    size_t at = t.find('@');
    if (at != std::string::npos) {
        s.db = t.substr(at + 1);
        t = t.substr(0, at);
    }
    size_t slash = t.find('/');
    if (slash != std::string::npos) {
        s.user = t.substr(0, slash);
        s.password = t.substr(slash + 1);
        s.hasPassword = true;
    } else {
        s.user = t;
    }
    return s;
}

Cursor::~Cursor()
{
    for (OCILobLocator *l : lobs_)
        if (l)
            OCIDescriptorFree(l, OCI_DTYPE_LOB);
    if (stmt_)
        OCIHandleFree(stmt_, OCI_HTYPE_STMT);
}

bool Cursor::next(std::vector<Cell> &row)
{
    sword rc = OCIStmtFetch2(stmt_, client_.err_, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA)
        return false;
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        client_.fail(rc);
    row.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (indicators_[i] == -1)
            row.emplace_back(std::nullopt);
        else if (lobs_[i])
            row.emplace_back(readLob(i));
        else if (binaryDefine(columns_[i]))
            row.emplace_back(hexOf(std::string_view(buffers_[i].data(),
                                                    std::min<size_t>(lengths_[i], buffers_[i].size()))));
        else
            row.emplace_back(std::string(buffers_[i].data(),
                                         std::min<size_t>(lengths_[i], buffers_[i].size())));
    }
    return true;
}

// The LOB of column i up to the client's limit: a CLOB's text, a BLOB's
// bytes in hexadecimal.
std::string Cursor::readLob(size_t i)
{
    OCILobLocator *loc = lobs_[i];
    ub4 length = 0;
    client_.check(OCILobGetLength(client_.svc_, client_.err_, loc, &length));
    const bool blob = columns_[i].type == SQLT_BLOB;
    ub4 amount = length;
    if (client_.lobLimit_ > 0)
        amount = std::min(amount, blob ? client_.lobLimit_ / 2 + 1 : client_.lobLimit_);
    std::string out;
    if (amount == 0)
        return out;
    std::vector<char> buf(65536);
    ub4 got = amount;
    sword rc = OCILobRead(client_.svc_, client_.err_, loc, &got, 1, buf.data(), static_cast<ub4>(buf.size()),
                          nullptr, nullptr, 0, SQLCS_IMPLICIT);
    for (;;) {
        if (rc != OCI_SUCCESS && rc != OCI_NEED_DATA)
            client_.fail(rc);
        out.append(buf.data(), got);
        if (rc == OCI_SUCCESS)
            break;
        got = 0;
        rc = OCILobRead(client_.svc_, client_.err_, loc, &got, 1, buf.data(), static_cast<ub4>(buf.size()),
                        nullptr, nullptr, 0, SQLCS_IMPLICIT);
    }
    return blob ? hexOf(out) : out;
}

ub4 Cursor::rowCount() const
{
    ub4 n = 0;
    OCIAttrGet(stmt_, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, client_.err_);
    return n;
}

OciClient::OciClient()
{
    // NLS_LANG names the character set when it is set; otherwise these tools
    // speak UTF-8, as the files they read and write are.
    const ub2 charset = std::getenv("NLS_LANG") ? 0 : OCI_AL32UTF8_ID;
    if (OCIEnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, charset,
                        charset) != OCI_SUCCESS)
        throw OraFailure(12560, "ORA-12560: TNS:protocol adapter error");
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&err_), OCI_HTYPE_ERROR, 0, nullptr);
}

OciClient::~OciClient()
{
    logoff();
    OCIHandleFree(err_, OCI_HTYPE_ERROR);
    OCIHandleFree(env_, OCI_HTYPE_ENV);
}

void OciClient::fail(sword) { throw failureOf(err_); }

void OciClient::check(sword rc)
{
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        fail(rc);
}

void OciClient::logon(const std::string &user, const std::string &password,
                      const std::string &db, ub4 mode)
{
    logoff();
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&srv_), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&svc_), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCISession *ses = nullptr;
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    auto undo = [&] {
        OCIHandleFree(ses, OCI_HTYPE_SESSION);
        OCIHandleFree(svc_, OCI_HTYPE_SVCCTX);
        OCIHandleFree(srv_, OCI_HTYPE_SERVER);
        svc_ = nullptr;
        srv_ = nullptr;
    };
    sword rc = OCIServerAttach(srv_, err_, text(db), static_cast<sb4>(db.size()), OCI_DEFAULT);
    if (rc != OCI_SUCCESS) {
        OraFailure f = failureOf(err_);
        undo();
        throw f;
    }
    OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, srv_, 0, OCI_ATTR_SERVER, err_);
    bool external = user.empty() && password.empty();
    if (!external) {
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(user.data()),
                   static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, err_);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(password.data()),
                   static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, err_);
    }
    rc = OCISessionBegin(svc_, err_, ses, external ? OCI_CRED_EXT : OCI_CRED_RDBMS, mode);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
        OraFailure f = failureOf(err_);
        OCIServerDetach(srv_, err_, OCI_DEFAULT);
        undo();
        throw f;
    }
    OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err_);
    session_ = ses;
    char name[256] = {0};
    void *p = nullptr;
    ub4 n = 0;
    if (OCIAttrGet(ses, OCI_HTYPE_SESSION, &p, &n, OCI_ATTR_USERNAME, err_) == OCI_SUCCESS && p)
        std::memcpy(name, p, std::min<ub4>(n, sizeof name - 1));
    user_ = name[0] ? upper(name) : upper(user);
    // A setting of the environment the server refuses ends the logon.
    try {
        for (const std::string &sql : clientNlsStatements())
            execute(sql);
        // The user the session is: AS SYSDBA is SYS, AS SYSOPER PUBLIC.
        auto cur = execute("SELECT USER FROM DUAL");
        std::vector<Cell> row;
        if (cur->next(row) && !row.empty() && row[0])
            user_ = *row[0];
    } catch (const OraFailure &) {
        logoff();
        throw;
    }
}

void OciClient::logoff()
{
    if (!svc_)
        return;
    if (session_)
        OCISessionEnd(svc_, err_, session_, OCI_DEFAULT);
    OCIServerDetach(srv_, err_, OCI_DEFAULT);
    OCIHandleFree(session_, OCI_HTYPE_SESSION);
    OCIHandleFree(svc_, OCI_HTYPE_SVCCTX);
    OCIHandleFree(srv_, OCI_HTYPE_SERVER);
    session_ = nullptr;
    svc_ = nullptr;
    srv_ = nullptr;
    user_.clear();
}

std::string OciClient::banner()
{
    OraText buf[512] = {0};
    if (!svc_ || OCIServerVersion(svc_, err_, buf, sizeof buf, OCI_HTYPE_SVCCTX) != OCI_SUCCESS)
        return {};
    return reinterpret_cast<char *>(buf);
}

std::unique_ptr<Cursor> OciClient::execute(const std::string &sql, std::vector<TextBind> *binds)
{
    OCIStmt *st = nullptr;
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
    std::unique_ptr<Cursor> c(new Cursor(*this, st));
    check(OCIStmtPrepare(st, err_, text(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX,
                         OCI_DEFAULT));
    OCIAttrGet(st, OCI_HTYPE_STMT, &c->type_, nullptr, OCI_ATTR_STMT_TYPE, err_);
    std::vector<std::vector<char>> bindBuf;
    std::vector<sb2> bindInd;
    std::vector<ub2> bindLen;
    std::vector<OCIStmt *> opened; // the REF CURSOR binds' statements
    if (binds) {
        bindBuf.resize(binds->size());
        bindInd.resize(binds->size());
        bindLen.resize(binds->size());
        opened.assign(binds->size(), nullptr);
        for (size_t i = 0; i < binds->size(); ++i) {
            TextBind &b = (*binds)[i];
            if (b.refCursor) {
                OCIHandleAlloc(env_, reinterpret_cast<void **>(&opened[i]), OCI_HTYPE_STMT, 0, nullptr);
                b.cursor.reset(new Cursor(*this, opened[i]));
                OCIBind *h = nullptr;
                std::string ph = ":" + b.name;
                check(OCIBindByName(st, &h, err_, text(ph), static_cast<sb4>(ph.size()), &opened[i], 0,
                                    SQLT_RSET, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
                continue;
            }
            bindBuf[i].assign(std::max<size_t>(b.capacity, b.value ? b.value->size() : 0) + 1, 0);
            if (b.value)
                std::memcpy(bindBuf[i].data(), b.value->data(), b.value->size());
            bindInd[i] = b.value ? 0 : -1;
            bindLen[i] = 0;
            OCIBind *h = nullptr;
            std::string ph = ":" + b.name;
            check(OCIBindByName(st, &h, err_, text(ph), static_cast<sb4>(ph.size()),
                                bindBuf[i].data(), static_cast<sb4>(bindBuf[i].size()), SQLT_STR,
                                &bindInd[i], &bindLen[i], nullptr, 0, nullptr, OCI_DEFAULT));
        }
    }
    const bool query = c->type_ == OCI_STMT_SELECT;
    sword rc = OCIStmtExecute(svc_, st, err_, query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (rc == OCI_SUCCESS_WITH_INFO)
        c->warning_ = failureOf(err_);
    else if (rc != OCI_SUCCESS && !(rc == OCI_NO_DATA && !query))
        fail(rc);
    if (binds) {
        for (size_t i = 0; i < binds->size(); ++i) {
            TextBind &b = (*binds)[i];
            if (b.refCursor) {
                // Opened by the statement: a query to describe; else none.
                try {
                    b.cursor->type_ = OCI_STMT_SELECT;
                    b.cursor->describe();
                } catch (const OraFailure &) {
                    b.cursor.reset();
                }
                continue;
            }
            if (bindInd[i] == -1)
                b.value.reset();
            else
                b.value = std::string(bindBuf[i].data());
        }
    }
    if (query)
        c->describe();
    return c;
}

void Cursor::describe()
{
    OciClient &client = client_;
    OCIEnv *env_ = client.env_;
    OCIError *err_ = client.err_;
    OCIStmt *st = stmt_;
    Cursor *c = this;
    auto check = [&](sword rc) { client.check(rc); };
    ub4 count = 0;
    check(OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, err_));
    c->buffers_.resize(count);
    c->indicators_.assign(count, 0);
    c->lengths_.assign(count, 0);
    for (ub4 i = 0; i < count; ++i) {
        void *param = nullptr;
        check(OCIParamGet(st, OCI_HTYPE_STMT, err_, &param, i + 1));
        ColumnDesc d;
        void *name = nullptr;
        ub4 len = 0;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, err_);
        d.name.assign(static_cast<const char *>(name), len);
        ub2 size = 0;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.type, nullptr, OCI_ATTR_DATA_TYPE, err_);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err_);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.precision, nullptr, OCI_ATTR_PRECISION, err_);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.scale, nullptr, OCI_ATTR_SCALE, err_);
        ub1 nullable = 1;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, err_);
        d.nullable = nullable != 0;
        OCIDescriptorFree(param, OCI_DTYPE_PARAM);
        d.size = size;
        OCIDefine *def = nullptr;
        c->lobs_.push_back(nullptr);
        if (d.type == SQLT_CLOB || d.type == SQLT_BLOB) {
            OCIDescriptorAlloc(env_, reinterpret_cast<void **>(&c->lobs_.back()), OCI_DTYPE_LOB, 0, nullptr);
            check(OCIDefineByPos(st, &def, err_, i + 1, &c->lobs_.back(), sizeof(OCILobLocator *), d.type,
                                 &c->indicators_[i], nullptr, nullptr, OCI_DEFAULT));
            c->columns_.push_back(std::move(d));
            continue;
        }
        c->buffers_[i].assign(bufferFor(d), 0);
        check(OCIDefineByPos(st, &def, err_, i + 1, c->buffers_[i].data(),
                             static_cast<sb4>(c->buffers_[i].size()),
                             binaryDefine(d) ? SQLT_BIN : SQLT_CHR,
                             &c->indicators_[i], &c->lengths_[i], nullptr, OCI_DEFAULT));
        c->columns_.push_back(std::move(d));
    }
}

ub4 OciClient::run(const std::string &sql, std::vector<TextBind> *binds)
{
    return execute(sql, binds)->rowCount();
}

void OciClient::commit() { check(OCITransCommit(svc_, err_, 0)); }

void OciClient::rollback() { check(OCITransRollback(svc_, err_, 0)); }

} // namespace vnsim::tools
