#include "common/toolcommon_run.h"

#include <cerrno>
#include <cstdio>

namespace vnsim::tools
{

void banner(ToolLog &log, const std::string &title)
{
    log.line();
    log.line(title + ": Release " + toolRelease() + " - Production on " + bannerTime());
    log.line();
}

void oracleEncountered(ToolLog &log, const std::string &number, const OraFailure &f)
{
    log.line(number + ": ORACLE error " + std::to_string(f.code) + " encountered");
    log.line(f.what());
}

void toolLogon(Connection &db, const Params &p, ToolLog &log, const std::string &code)
{
    Credentials cred;
    if (!completeCredentials(p.text("USERID"), cred)) {
        log.line(code + "-00004: invalid username or password");
        throw ToolFailed();
    }
    try {
        db.logon(cred);
        // The file holds numbers in one form, whatever decimal character the
        // user's environment gave the session: an import under other
        // settings reads them back, and the statements built from the
        // dictionary's numbers parse.
        db.exec("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'");
    } catch (const OraFailure &f) {
        oracleEncountered(log, code + (code == "EXP" ? "-00056" : "-00058"), f);
        throw ToolFailed();
    }
    log.line();
    log.line("Connected to: " + db.banner());
}

std::string importOsError()
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(errno));
    return "IMP-00021: operating system error - error code (dec " + std::to_string(errno) +
           ", hex 0x" + hex + ")";
}

std::string keywordList(const std::vector<std::string> &keywords)
{
    std::string keys;
    for (auto &k : keywords)
        keys += (keys.empty() ? "" : ", ") + k;
    return keys;
}

int runTool(int argc, char **argv, const ToolFrame &f,
            const std::function<int(Params &, ToolLog &)> &body)
{
    ToolLog log;
    banner(log, f.title);
    Params params(f.keywords);
    try {
        params.parseCommandLine(argc, argv);
        if (params.flag("HELP", false)) {
            log.line("     Example: " + f.example);
            log.line("Keywords: " + keywordList(f.keywords));
            return 0;
        }
        if (params.has("LOG") && !log.open(params.text("LOG"))) {
            log.line(f.cannotWrite(params.text("LOG")));
            throw ToolFailed();
        }
        return body(params, log);
    } catch (const ParamError &e) {
        log.line(e.what());
        log.line(f.paramsFailed);
    } catch (const ToolFailed &) {
    } catch (const OraFailure &e) {
        oracleEncountered(log, f.oracleEncountered, e);
    } catch (const std::exception &e) {
        log.line(f.code + "-00000: " + e.what());
    }
    log.line(f.code + "-00000: " + f.title + " terminated unsuccessfully");
    return 1;
}

} // namespace vnsim::tools
