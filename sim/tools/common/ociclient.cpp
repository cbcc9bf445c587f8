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

// A number's text as Oracle's NUMBER bytes (base-100 digits after an
// exponent byte, a negative one's complemented and ended by 102); none for
// a text that is no number.
std::optional<std::string> oraNumberOf(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::string digits;
    long point = 0; // the value is 0.<digits> times ten to this
    bool seenPoint = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            any = true;
            if (digits.empty() && c == '0') {
                if (seenPoint)
                    --point;
                continue;
            }
            digits += c;
            if (!seenPoint)
                ++point;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        char *end = nullptr;
        const long e = std::strtol(text.c_str() + i + 1, &end, 10);
        if (end == text.c_str() + i + 1)
            return std::nullopt;
        point += e;
        i = static_cast<size_t>(end - text.c_str());
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != text.size())
        return std::nullopt;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return std::string(1, '\x80');
    if (point % 2 != 0) {
        digits.insert(0, "0");
        ++point;
    }
    if (digits.size() % 2 != 0)
        digits += '0';
    digits = digits.substr(0, 40);
    const long e100 = point / 2;
    std::string out(1, static_cast<char>(negative ? 63 - e100 : 192 + e100));
    for (size_t k = 0; k < digits.size(); k += 2) {
        const int m = (digits[k] - '0') * 10 + (digits[k + 1] - '0');
        out += static_cast<char>(negative ? 101 - m : m + 1);
    }
    if (negative && out.size() < 21)
        out += static_cast<char>(102);
    return out;
}

// Oracle's NUMBER bytes as the server's text of the number ("-.5", "120").
std::string numberTextOf(const unsigned char *b, size_t n)
{
    if (n == 0 || (n == 1 && b[0] == 0x80))
        return "0";
    const bool negative = (b[0] & 0x80) == 0;
    const long e = negative ? 62 - static_cast<long>(b[0]) : static_cast<long>(b[0]) - 193;
    std::string digits;
    for (size_t k = 1; k < n; ++k) {
        if (negative && b[k] == 102)
            break;
        const int m = negative ? 101 - b[k] : b[k] - 1;
        digits += static_cast<char>('0' + m / 10);
        digits += static_cast<char>('0' + m % 10);
    }
    // digits stand for d.ddd... times 100 to the e: 2(e+1) of them are whole.
    long whole = 2 * (e + 1);
    std::string intPart, fracPart;
    if (whole <= 0) {
        fracPart = std::string(static_cast<size_t>(-whole), '0') + digits;
    } else if (static_cast<size_t>(whole) >= digits.size()) {
        intPart = digits + std::string(static_cast<size_t>(whole) - digits.size(), '0');
    } else {
        intPart = digits.substr(0, static_cast<size_t>(whole));
        fracPart = digits.substr(static_cast<size_t>(whole));
    }
    while (!intPart.empty() && intPart[0] == '0')
        intPart.erase(0, 1);
    while (!fracPart.empty() && fracPart.back() == '0')
        fracPart.pop_back();
    std::string out = (negative ? "-" : "") + intPart;
    if (!fracPart.empty())
        out += "." + fracPart;
    return out == "-" || out.empty() ? "0" : out;
}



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
    const bool blob = columns_[i].type == SQLT_BLOB;
    const std::string out = client_.readLob(lobs_[i], blob, client_.lobLimit_);
    return blob ? hexOf(out) : out;
}

std::string OciClient::readLob(OCILobLocator *loc, bool blob, ub4 limit)
{
    ub4 length = 0;
    check(OCILobGetLength(svc_, err_, loc, &length));
    ub4 amount = length;
    if (limit > 0)
        amount = std::min(amount, blob ? limit / 2 + 1 : limit);
    std::string out;
    if (amount == 0)
        return out;
    std::vector<char> buf(65536);
    ub4 got = amount;
    sword rc = OCILobRead(svc_, err_, loc, &got, 1, buf.data(), static_cast<ub4>(buf.size()), nullptr, nullptr, 0,
                          SQLCS_IMPLICIT);
    for (;;) {
        if (rc != OCI_SUCCESS && rc != OCI_NEED_DATA)
            fail(rc);
        out.append(buf.data(), got);
        if (rc == OCI_SUCCESS)
            break;
        got = 0;
        rc = OCILobRead(svc_, err_, loc, &got, 1, buf.data(), static_cast<ub4>(buf.size()), nullptr, nullptr, 0,
                        SQLCS_IMPLICIT);
    }
    return out;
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
    logon(user, password, nullptr, db, mode);
}

void OciClient::logonChangingPassword(const std::string &user, const std::string &password,
                                      const std::string &newPassword, const std::string &db, ub4 mode)
{
    logon(user, password, &newPassword, db, mode);
}

void OciClient::logon(const std::string &user, const std::string &password, const std::string *newPassword,
                      const std::string &db, ub4 mode)
{
    logoff();
    logonWarning_.reset();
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
    if (newPassword) {
        // The service context holds the session handle the change begins.
        OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err_);
        rc = OCIPasswordChange(svc_, err_, text(user), static_cast<ub4>(user.size()), text(password),
                               static_cast<ub4>(password.size()), text(*newPassword),
                               static_cast<ub4>(newPassword->size()), mode | OCI_AUTH);
    } else {
        rc = OCISessionBegin(svc_, err_, ses, external ? OCI_CRED_EXT : OCI_CRED_RDBMS, mode);
    }
    if (rc == OCI_SUCCESS_WITH_INFO)
        logonWarning_ = failureOf(err_);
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
        applyClientNls<OraFailure>([&](const std::string &sql) { execute(sql); });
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
    std::vector<OCILobLocator *> locators; // the CLOB binds' locators
    if (binds) {
        bindBuf.resize(binds->size());
        bindInd.resize(binds->size());
        bindLen.resize(binds->size());
        opened.assign(binds->size(), nullptr);
        locators.assign(binds->size(), nullptr);
        for (size_t i = 0; i < binds->size(); ++i) {
            TextBind &b = (*binds)[i];
            if (b.clob) {
                if (!b.locator) {
                    OCILobLocator *loc = nullptr;
                    OCIDescriptorAlloc(env_, reinterpret_cast<void **>(&loc), OCI_DTYPE_LOB, 0, nullptr);
                    b.locator.reset(loc, [](OCILobLocator *l) { OCIDescriptorFree(l, OCI_DTYPE_LOB); });
                }
                locators[i] = b.locator.get();
                bindInd[i] = b.value ? 0 : -1;
                OCIBind *h = nullptr;
                std::string ph = ":" + b.name;
                check(OCIBindByName(st, &h, err_, text(ph), static_cast<sb4>(ph.size()), &locators[i],
                                    sizeof(OCILobLocator *), SQLT_CLOB, &bindInd[i], nullptr, nullptr, 0, nullptr,
                                    OCI_DEFAULT));
                continue;
            }
            if (b.refCursor) {
                OCIHandleAlloc(env_, reinterpret_cast<void **>(&opened[i]), OCI_HTYPE_STMT, 0, nullptr);
                b.cursor.reset(new Cursor(*this, opened[i]));
                OCIBind *h = nullptr;
                std::string ph = ":" + b.name;
                check(OCIBindByName(st, &h, err_, text(ph), static_cast<sb4>(ph.size()), &opened[i], 0,
                                    SQLT_RSET, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
                continue;
            }
            OCIBind *h = nullptr;
            std::string ph = ":" + b.name;
            if (b.number) {
                // A NUMBER in Oracle's own form, its length first.
                bindBuf[i].assign(22, 0);
                const std::optional<std::string> bytes = b.value ? oraNumberOf(*b.value) : std::nullopt;
                if (bytes) {
                    bindBuf[i][0] = static_cast<char>(bytes->size());
                    std::memcpy(bindBuf[i].data() + 1, bytes->data(), bytes->size());
                }
                bindInd[i] = bytes ? 0 : -1;
                bindLen[i] = 22;
                check(OCIBindByName(st, &h, err_, text(ph), static_cast<sb4>(ph.size()), bindBuf[i].data(), 22,
                                    SQLT_VNU, &bindInd[i], &bindLen[i], nullptr, 0, nullptr, OCI_DEFAULT));
                continue;
            }
            bindBuf[i].assign(std::max<size_t>(b.capacity, b.value ? b.value->size() : 0) + 1, 0);
            if (b.value)
                std::memcpy(bindBuf[i].data(), b.value->data(), b.value->size());
            bindInd[i] = b.value ? 0 : -1;
            bindLen[i] = 0;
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
            b.cut = !b.clob && bindInd[i] > 0;
            if (bindInd[i] == -1)
                b.value.reset();
            else if (b.clob)
                b.value = readLob(b.locator.get(), false, 0);
            else if (b.number)
                b.value = numberTextOf(reinterpret_cast<const unsigned char *>(bindBuf[i].data()) + 1,
                                       std::min<size_t>(static_cast<unsigned char>(bindBuf[i][0]), 21));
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
