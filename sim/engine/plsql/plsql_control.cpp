// The CASE statement and the exceptions a block names: predefined ones,
// those it declares (with PRAGMA EXCEPTION_INIT) and SQLCODE / SQLERRM.
#include "engine/plsql/plsql_p.h"

#include <cstdio>
#include <functional>

namespace vnsim::plsqlrun
{

namespace
{

// The predefined exceptions by the ORA code they stand for.
const std::map<std::string, int> &predefinedExceptions()
{
    static const std::map<std::string, int> named = {
        {"ACCESS_INTO_NULL", 6530},       {"CASE_NOT_FOUND", 6592},
        {"COLLECTION_IS_NULL", 6531},     {"CURSOR_ALREADY_OPEN", 6511},
        {"DUP_VAL_ON_INDEX", 1},          {"INVALID_CURSOR", 1001},
        {"INVALID_NUMBER", 1722},         {"LOGIN_DENIED", 1017},
        {"NO_DATA_FOUND", 1403},          {"NOT_LOGGED_ON", 1012},
        {"PROGRAM_ERROR", 6501},          {"ROWTYPE_MISMATCH", 6504},
        {"SELF_IS_NULL", 30625},          {"STORAGE_ERROR", 6500},
        {"SUBSCRIPT_BEYOND_COUNT", 6533}, {"SUBSCRIPT_OUTSIDE_LIMIT", 6532},
        {"SYS_INVALID_ROWID", 1410},      {"TIMEOUT_ON_RESOURCE", 51},
        {"TOO_MANY_ROWS", 1422},          {"VALUE_ERROR", 6502},
        {"ZERO_DIVIDE", 1476}};
    return named;
}

// The PL/SQL runtime's own messages, which the server's table of texts
// does not carry.
const std::map<int, const char *> &runtimeTexts()
{
    static const std::map<int, const char *> texts = {
        {51, "timeout occurred while waiting for a resource"},
        {6500, "PL/SQL: storage error"},
        {6501, "PL/SQL: program error"},
        {6504, "PL/SQL: Return types of Result Set variables or query do not match"},
        {6510, "PL/SQL: unhandled user-defined exception"},
        {6530, "Reference to uninitialized composite"},
        {6531, "Reference to uninitialized collection"},
        {6532, "Subscript outside of limit"},
        {6533, "Subscript beyond count"},
        {6592, "CASE not found while executing CASE statement"},
        {30625, "method dispatch on NULL SELF argument is disallowed"}};
    return texts;
}

// What marks ORA-06510 as raised by a declared exception, the exception's
// identity after it.
constexpr const char *userExceptionTag = "user-defined exception ";

} // namespace

OraError runtimeError(int code)
{
    auto f = runtimeTexts().find(code);
    if (f == runtimeTexts().end())
        return oraError(code);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
    return OraError(code, prefix + std::string(f->second));
}

bool Interp::isUserException(const OraError &e)
{
    return e.code == 6510 && e.detail.rfind(userExceptionTag, 0) == 0;
}

int Interp::sqlCodeOf(const OraError &e)
{
    if (isUserException(e))
        return 1;
    if (e.code == 1403)
        return 100;
    return -e.code;
}

std::string Interp::sqlErrmOf(const OraError &e)
{
    if (isUserException(e))
        return "User-Defined Exception";
    return e.message;
}

std::string Interp::sqlErrmFor(const Value &code)
{
    if (code.isNull())
        return "ORA-0000: normal, successful completion"; // SQLERRM(NULL) as SQLERRM(0)
    const int64_t n = Decimal::parse(code.text).round(0).toInt64();
    if (n == 0)
        return "ORA-0000: normal, successful completion";
    if (n == 1)
        return "User-Defined Exception";
    if (n == 100)
        return oraError(1403).message;
    if (n > 0)
        return "-" + std::to_string(n) + ": non-ORACLE exception ";
    if (n < -20999 || (n > -20000 && runtimeTexts().count(int(-n))))
        return runtimeError(int(-n)).message;
    if (n >= -20999 && n <= -20000)
        return oraError(int(-n), {""}).message;
    // The constraint's owner and name are the message's, none given here.
    if (n == -1)
        return oraError(1, {"."}).message;
    return oraError(int(-n)).message;
}

void Interp::declareException(const std::string &name, size_t at)
{
    // The declaration is the exception: its unit and place name it, whichever
    // activation raises it.
    const std::string key = debugProgram.owner + "." + debugProgram.name + "@" + std::to_string(t[at].pos) + "#" +
                            std::to_string(std::hash<std::string>{}(text));
    scopes.back()[exceptionSlot(name)] = Value::fromText(key);
}

void Interp::exceptionInit()
{
    // PRAGMA EXCEPTION_INIT (name, -code);
    const size_t at = p;
    p += 2;
    expectOp("(");
    if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
        syntax(cur().text);
    const std::string name = cur().text;
    ++p;
    expectOp(",");
    bool negative = acceptOp("-");
    if (cur().kind != Token::Number)
        syntax(cur().text);
    const int64_t code = (negative ? -1 : 1) * Decimal::parse(cur().text).round(0).toInt64();
    ++p;
    expectOp(")");
    expectOp(";");
    Value *slot = variable(exceptionSlot(name));
    if (!slot)
        plsError(at, "PLS-00109: unknown exception name '" + name + "' in PRAGMA EXCEPTION_INIT");
    // Oracle's codes are negative; 100 stands for NO_DATA_FOUND.
    if (code == 100)
        *slot = Value::number("1403");
    else if (code < 0 && code >= -1000000)
        *slot = Value::number(std::to_string(-code));
    else
        plsError(at, "PLS-00701: illegal ORACLE error number " + std::to_string(code) +
                         " for PRAGMA EXCEPTION_INIT");
}

std::optional<Value> Interp::exceptionNamed(size_t i, size_t &end)
{
    end = i + 1;
    const Token &k = tokenAt(t, i);
    if (k.kind != Token::Ident && k.kind != Token::QIdent)
        return std::nullopt;
    // STANDARD.NO_DATA_FOUND and friends.
    if (isKeyword(k, "STANDARD") && isOperator(tokenAt(t, i + 1), ".")) {
        auto f = predefinedExceptions().find(tokenAt(t, i + 2).text);
        if (f == predefinedExceptions().end())
            return std::nullopt;
        end = i + 3;
        return Value::number(std::to_string(f->second));
    }
    if (isOperator(tokenAt(t, i + 1), ".")) {
        // A package header's: [owner.]package.name.
        std::vector<std::string> name{k.text};
        size_t k2 = i + 1;
        while (name.size() < 3 && isOperator(tokenAt(t, k2), ".") &&
               (tokenAt(t, k2 + 1).kind == Token::Ident || tokenAt(t, k2 + 1).kind == Token::QIdent)) {
            name.push_back(t[k2 + 1].text);
            k2 += 2;
        }
        if (variable(k.text))
            return std::nullopt;
        if (!package.empty() && name.size() == 2 && name[0] == package)
            if (auto f = packageExceptions.find(name[1]); f != packageExceptions.end()) {
                end = k2;
                return f->second;
            }
        auto found = host.packageException(name);
        if (found)
            end = k2;
        return found;
    }
    if (Value *slot = variable(exceptionSlot(k.text)))
        return *slot;
    if (auto f = packageExceptions.find(k.text); f != packageExceptions.end())
        return f->second;
    auto f = predefinedExceptions().find(k.text);
    if (f != predefinedExceptions().end())
        return Value::number(std::to_string(f->second));
    return std::nullopt;
}

OraError Interp::raisedBy(const Value &exception)
{
    if (exception.kind == ValueKind::Number) {
        const int code = int(Decimal::parse(exception.text).toInt64());
        if (code >= 20000 && code <= 20999)
            return oraError(code, {""});
        if (code == 1)
            return oraError(1, {"."}); // no constraint to name: its owner and name stay empty
        return runtimeError(code);
    }
    OraError e = runtimeError(6510);
    e.detail = userExceptionTag + exception.text;
    return e;
}

bool Interp::exceptionMatches(const Value &exception, const OraError &e)
{
    if (exception.kind == ValueKind::Number)
        return !isUserException(e) && std::to_string(e.code) == exception.text;
    return isUserException(e) && e.detail.compare(std::char_traits<char>::length(userExceptionTag),
                                                  std::string::npos, exception.text) == 0;
}

void Interp::recordDefaults(const PlsqlTypePtr &type, size_t from, size_t to)
{
    // RECORD (name type [NOT NULL] [:= | DEFAULT expression], ...): where
    // each field's default stands, for the variables declared of it.
    if (type->kind != PlsqlType::Record || type->object || !isKeyword(tokenAt(t, from), "RECORD") ||
        !isOperator(tokenAt(t, from + 1), "("))
        return;
    std::vector<std::pair<size_t, size_t>> defaults;
    bool any = false;
    for (auto [itemFrom, itemTo] : arguments(from + 1)) {
        std::pair<size_t, size_t> range{0, 0};
        const size_t at = scanTokens(t, itemFrom, itemTo, [](const Token &k, int depth) {
            return depth == 0 && (isOperator(k, ":=") || isKeyword(k, "DEFAULT"));
        });
        if (at < itemTo) {
            range = {at + 1, itemTo};
            any = true;
        }
        defaults.push_back(range);
    }
    (void)to;
    if (any)
        fieldDefaults[type.get()] = std::move(defaults);
}

size_t Interp::caseScan(size_t from, const char *stop) const
{
    // CASE expressions inside end with END; their WHEN and THEN are theirs.
    int cases = 0;
    return std::min(scanTokens(t, from, t.size(),
                               [&](const Token &k, int depth) {
                                   if (depth != 0)
                                       return false;
                                   if (isKeyword(k, "CASE"))
                                       ++cases;
                                   else if (isKeyword(k, "END") && cases > 0)
                                       --cases;
                                   else if (cases == 0 && (isKeyword(k, stop) || isOperator(k, ";")))
                                       return true;
                                   return false;
                               }),
                    t.size() - 1);
}

void Interp::caseStatement(bool exec)
{
    expectKw("CASE");
    // A simple CASE evaluates its selector once and compares it with each
    // WHEN's value; a searched CASE takes the first WHEN whose condition
    // is true.
    bool simple = !isKw("WHEN");
    bool booleanSelector = false;
    Value selector;
    if (simple) {
        const size_t from = p, to = caseScan(p, "WHEN");
        p = to;
        if (!isKw("WHEN"))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        booleanSelector = to == from + 1 && (isKeyword(t[from], "TRUE") || isKeyword(t[from], "FALSE") ||
                                             booleanAt(from));
        if (exec)
            selector = booleanSelector ? evalBool(from, to) : valueOf(from, to, nullptr);
    }
    bool done = false;
    while (acceptKw("WHEN")) {
        const size_t from = p, to = caseScan(p, "THEN");
        p = to;
        expectKw("THEN");
        bool take = false;
        if (exec && !done) {
            if (!simple) {
                take = evalCond(from, to);
            } else if (booleanSelector) {
                Value v = evalBool(from, to);
                take = !selector.isNull() && !v.isNull() && v.text == selector.text;
            } else if (!selector.isNull()) {
                std::map<std::string, Value *> b;
                b["vn$case"] = &selector;
                const std::string sql = "SELECT CASE WHEN :\"vn$case\" = (" + sqlText(from, to, b) +
                                        ") THEN 1 ELSE 0 END FROM dual";
                std::vector<std::vector<Value>> rows;
                try {
                    host.runSql(sql, b, &rows, nullptr);
                } catch (const OraError &e) {
                    undeclared(from, to, e);
                    throw;
                }
                take = !rows.empty() && rows[0][0].text == "1";
            }
        }
        statements({"WHEN", "ELSE", "END"}, take);
        done = done || take;
    }
    const bool hasElse = acceptKw("ELSE");
    if (hasElse)
        statements({"END"}, exec && !done);
    expectKw("END");
    expectKw("CASE");
    if (cur().kind == Token::Ident && !isOp(";")) // END CASE label;
        ++p;
    expectOp(";");
    if (exec && !done && !hasElse)
        throw runtimeError(6592);
}

} // namespace vnsim::plsqlrun

namespace vnsim
{

size_t assignmentTarget(const std::vector<Token> &t, size_t from, size_t assign)
{
    size_t j = assign > from ? assign - 1 : from;
    while (j > from) {
        if (isOperator(t[j], ")")) {
            int depth = 0;
            while (j > from) {
                if (isOperator(t[j], ")"))
                    ++depth;
                else if (isOperator(t[j], "(") && --depth == 0)
                    break;
                --j;
            }
            if (j > from)
                --j;
            continue;
        }
        if (j > from + 1 && isOperator(t[j - 1], ".") && (t[j].kind == Token::Ident || t[j].kind == Token::QIdent)) {
            j -= 2;
            continue;
        }
        break;
    }
    return j;
}

} // namespace vnsim
