// DBMS_UTILITY.GET_TIME, DBMS_APPLICATION_INFO,
// DBMS_FLASHBACK.GET_SYSTEM_CHANGE_NUMBER, and the answer for every
// other subprogram of a supplied package the session does not run.
#include "engine/txn/packages.h"

#include "engine/instance/privileges.h"
#include "engine/types/number.h"

#include <chrono>

namespace vnsim {

namespace {

// The subprograms each package has, where we know them all, and whether
// each is a function: a name outside the list is one the package lacks
// (PLS-00302), a name in it the session does not run is an unimplemented
// feature.
const std::map<std::string, std::map<std::string, bool>> &knownSubprograms()
{
    auto list = [](std::initializer_list<const char *> functions, std::initializer_list<const char *> procedures) {
        std::map<std::string, bool> out;
        for (const char *f : functions)
            out[f] = true;
        for (const char *p : procedures)
            out[p] = false;
        return out;
    };
    static const std::map<std::string, std::map<std::string, bool>> known = {
        {"DBMS_UTILITY",
         list({"CURRENT_INSTANCE", "DATA_BLOCK_ADDRESS_BLOCK", "DATA_BLOCK_ADDRESS_FILE", "FORMAT_CALL_STACK",
               "FORMAT_ERROR_BACKTRACE", "FORMAT_ERROR_STACK", "GET_CPU_TIME", "GET_HASH_VALUE",
               "GET_PARAMETER_VALUE", "GET_TIME", "IS_BIT_SET", "IS_CLUSTER_DATABASE", "MAKE_DATA_BLOCK_ADDRESS",
               "OLD_CURRENT_SCHEMA", "OLD_CURRENT_USER", "PORT_STRING", "SQLID_TO_SQLHASH"},
              {"ACTIVE_INSTANCES", "ANALYZE_DATABASE", "ANALYZE_PART_OBJECT", "ANALYZE_SCHEMA", "CANONICALIZE",
               "COMMA_TO_TABLE", "COMPILE_SCHEMA", "CREATE_ALTER_TYPE_ERROR_TABLE", "DB_VERSION",
               "EXEC_DDL_STATEMENT", "GET_DEPENDENCY", "GET_TZ_TRANSITIONS", "INVALIDATE", "NAME_RESOLVE",
               "NAME_TOKENIZE", "TABLE_TO_COMMA", "VALIDATE"})},
        {"DBMS_APPLICATION_INFO",
         list({}, {"READ_CLIENT_INFO", "READ_MODULE", "SET_ACTION", "SET_CLIENT_INFO", "SET_MODULE",
                   "SET_SESSION_LONGOPS"})},
        {"DBMS_RANDOM", list({"NORMAL", "RANDOM", "STRING", "VALUE"}, {"INITIALIZE", "SEED", "TERMINATE"})},
        {"DBMS_FLASHBACK", list({"GET_SYSTEM_CHANGE_NUMBER"}, {"DISABLE", "ENABLE_AT_SYSTEM_CHANGE_NUMBER",
                                                               "ENABLE_AT_TIME", "TRANSACTION_BACKOUT"})},
        // Its pure functions and constants are SQL's (lobfunctions.h).
        {"DBMS_LOB",
         list({"COMPARE", "FILEEXISTS", "FILEISOPEN", "GETCHUNKSIZE", "GETCONTENTTYPE", "GETLENGTH", "GETOPTIONS",
               "GET_STORAGE_LIMIT", "INSTR", "ISOPEN", "ISSECUREFILE", "ISTEMPORARY", "SUBSTR"},
              {"APPEND", "CLOSE", "CONVERTTOBLOB", "CONVERTTOCLOB", "COPY", "CREATETEMPORARY", "ERASE",
               "FILECLOSE", "FILECLOSEALL", "FILEGETNAME", "FILEOPEN", "FRAGMENT_DELETE", "FRAGMENT_INSERT",
               "FRAGMENT_MOVE", "FRAGMENT_REPLACE", "FREETEMPORARY", "GET_DEDUPLICATE_REGIONS",
               "LOADBLOBFROMFILE", "LOADCLOBFROMFILE", "LOADFROMFILE", "OPEN", "READ", "SETCONTENTTYPE",
               "SETOPTIONS", "TRIM", "WRITE", "WRITEAPPEND"})},
    };
    return known;
}

// The names of package.subprogram's package, when we know them all.
const std::map<std::string, bool> *subprogramsOf(const std::vector<std::string> &name)
{
    if (name.size() != 2)
        return nullptr;
    const auto &known = knownSubprograms();
    auto k = known.find(name[0]);
    return k == known.end() ? nullptr : &k->second;
}

[[noreturn]] void noSuchComponent(const std::string &sub)
{
    throw OraError(6550, "PLS-00302: component '" + sub + "' must be declared");
}

[[noreturn]] void notAProcedure(const std::string &sub)
{
    throw OraError(6550, "PLS-00221: '" + sub + "' is not a procedure or is undefined");
}

[[noreturn]] void notAFunction(const std::string &sub)
{
    throw OraError(6550, "PLS-00222: no function with name '" + sub + "' exists in this scope");
}

// The longest head of `text` within `bytes` that ends on a whole character.
std::string cutToBytes(const std::string &text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Hundredths of a second from an arbitrary moment, wrapping within a signed
// 32-bit number as the package's does.
Value hundredthsNow()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t h = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10;
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(h)));
    return Value::number(std::to_string(wrapped));
}

void callDbmsUtility(const std::string &sub, std::vector<PlsqlHost::CallArg> &args, Value *result)
{
    if (sub == "GET_TIME") {
        if (!args.empty())
            wrongArguments(sub);
        *result = hundredthsNow();
        return;
    }
    if (sub == "FORMAT_ERROR_STACK" || sub == "FORMAT_ERROR_BACKTRACE" || sub == "FORMAT_CALL_STACK") {
        if (!args.empty())
            wrongArguments(sub);
        std::optional<std::string> text = sub == "FORMAT_CALL_STACK"    ? plsqlCallStack()
                                          : sub == "FORMAT_ERROR_STACK" ? plsqlErrorStack()
                                                                        : plsqlErrorBacktrace();
        *result = text ? Value::fromText(*text) : Value();
        return;
    }
    throw oraError(3001);
}

void callApplicationInfo(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args)
{
    SessionActivity &a = s.activity();
    auto text = [](PlsqlHost::CallArg *arg) { return arg->value.isNull() ? std::string() : arg->value.text; };
    auto out = [&](PlsqlHost::CallArg *arg, const std::string &value) {
        if (!arg->target)
            wrongArguments(sub);
        *arg->target = Value::fromText(value);
    };
    if (sub == "SET_MODULE") {
        auto in = packageArguments(sub, args, {"MODULE_NAME", "ACTION_NAME"}, 2);
        std::lock_guard<std::mutex> lock(a.mu);
        a.module = cutToBytes(text(in["MODULE_NAME"]), 48);
        a.action = cutToBytes(text(in["ACTION_NAME"]), 32);
    } else if (sub == "SET_ACTION") {
        auto in = packageArguments(sub, args, {"ACTION_NAME"}, 1);
        std::lock_guard<std::mutex> lock(a.mu);
        a.action = cutToBytes(text(in["ACTION_NAME"]), 32);
    } else if (sub == "SET_CLIENT_INFO") {
        auto in = packageArguments(sub, args, {"CLIENT_INFO"}, 1);
        std::lock_guard<std::mutex> lock(a.mu);
        a.clientInfo = cutToBytes(text(in["CLIENT_INFO"]), 64);
    } else if (sub == "READ_MODULE") {
        auto in = packageArguments(sub, args, {"MODULE_NAME", "ACTION_NAME"}, 2);
        std::string module, action;
        {
            std::lock_guard<std::mutex> lock(a.mu);
            module = a.module;
            action = a.action;
        }
        out(in["MODULE_NAME"], module);
        out(in["ACTION_NAME"], action);
    } else if (sub == "READ_CLIENT_INFO") {
        auto in = packageArguments(sub, args, {"CLIENT_INFO"}, 1);
        std::string info;
        {
            std::lock_guard<std::mutex> lock(a.mu);
            info = a.clientInfo;
        }
        out(in["CLIENT_INFO"], info);
    } else {
        throw oraError(3001);
    }
}

} // namespace

bool isSuppliedSubprogram(const std::vector<std::string> &full, int version)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2 || !suppliedPackage(name[0], version))
        return false;
    // Run elsewhere: DBMS_OUTPUT by the interpreter itself, the pure
    // functions of DBMS_LOB and UTL_RAW as SQL expressions; DBMS_DEBUG's
    // other names are its variables and constants.
    if (name[0] == "DBMS_OUTPUT" || name[0] == "DBMS_DEBUG" || (name[0] == "DBMS_LOB" && lobSqlFunction(name[1])) ||
        (name[0] == "UTL_RAW" && utlRawMember(name[1])))
        return false;
    return true;
}

void callSuppliedPackage(SessionImpl &s, const std::vector<std::string> &full, std::vector<PlsqlHost::CallArg> &args,
                         bool function, Value *result)
{
    std::vector<std::string> name = withoutSysOwner(full);
    const std::string &pkg = name[0], &sub = name[1];
    if (suppliedPackageLacks(name, s.version()))
        noSuchComponent(sub);
    if (const std::map<std::string, bool> *names = subprogramsOf(name)) {
        const bool isFunction = names->at(sub);
        if (isFunction && !function)
            notAProcedure(sub);
        if (!isFunction && function)
            notAFunction(sub);
    }
    if (pkg == "DBMS_UTILITY")
        callDbmsUtility(sub, args, result);
    else if (pkg == "DBMS_APPLICATION_INFO")
        callApplicationInfo(s, sub, args);
    else if (pkg == "DBMS_RANDOM")
        callDbmsRandom(s, sub, args, result);
    else if (pkg == "DBMS_FLASHBACK" && sub == "GET_SYSTEM_CHANGE_NUMBER") {
        if (!args.empty())
            wrongArguments(sub);
        *result = Value::number(std::to_string(s.currentScn()));
    } else
        throw oraError(3001);
}

bool suppliedPackageLacks(const std::vector<std::string> &full, int version)
{
    std::vector<std::string> name = withoutSysOwner(full);
    // SQL runs every member UTL_RAW has.
    if (name.size() == 2 && name[0] == "UTL_RAW")
        return !utlRawMember(name[1]);
    const std::map<std::string, bool> *names = subprogramsOf(name);
    if (!names)
        return false;
    // A function that came with a later release is not there before it.
    const bool later = (name[0] == "DBMS_UTILITY" && name[1] == "FORMAT_ERROR_BACKTRACE" && version < 100000) ||
                       (name[0] == "DBMS_FLASHBACK" && name[1] == "TRANSACTION_BACKOUT" && version < 110000);
    return !names->count(name[1]) || later;
}

bool suppliedProcedure(const std::vector<std::string> &full)
{
    std::vector<std::string> name = withoutSysOwner(full);
    const std::map<std::string, bool> *names = subprogramsOf(name);
    if (!names)
        return false;
    auto f = names->find(name[1]);
    return f != names->end() && !f->second;
}

std::optional<ColType> suppliedSqlFunction(const std::vector<std::string> &full)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2)
        return std::nullopt;
    ColType number;
    number.type = type::Number;
    number.size = 22;
    number.scale = -127;
    if ((name[0] == "DBMS_RANDOM" && (name[1] == "VALUE" || name[1] == "RANDOM" || name[1] == "NORMAL")) ||
        (name[0] == "DBMS_UTILITY" && name[1] == "GET_TIME") ||
        (name[0] == "DBMS_FLASHBACK" && name[1] == "GET_SYSTEM_CHANGE_NUMBER"))
        return number;
    if ((name[0] == "DBMS_RANDOM" && name[1] == "STRING") ||
        (name[0] == "DBMS_UTILITY" && (name[1] == "FORMAT_ERROR_STACK" || name[1] == "FORMAT_ERROR_BACKTRACE" ||
                                       name[1] == "FORMAT_CALL_STACK")))
        return ColType{};
    return std::nullopt;
}

} // namespace vnsim
