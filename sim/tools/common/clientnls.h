#pragma once
// The session settings an Oracle client takes from its environment at
// logon: NLS_LANG's language and territory, then the NLS_* variables of
// their own, which count only when NLS_LANG is set. Each is one ALTER
// SESSION, so that the server's refusal names the setting it refuses.

#include <cstdlib>
#include <string>
#include <vector>

namespace vnsim::tools {

inline std::string clientNlsLiteral(const std::string &value)
{
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// A setting the server does not model (ORA-03001: a language or territory
// it has no names for; ORA-02248: a parameter it does not take) goes by, so
// that NLS_LANG=JAPANESE_JAPAN... still logs on with the server's own; a
// value it refuses as wrong (a bad date format) ends the logon.
inline bool clientNlsGoesBy(int code)
{
    return code == 3001 || code == 2248;
}

inline std::vector<std::string> clientNlsStatements()
{
    std::vector<std::string> out;
    const char *lang = std::getenv("NLS_LANG");
    if (!lang)
        return out;
    // language_territory.charset, each part optional.
    std::string spec = lang;
    spec = spec.substr(0, spec.rfind('.'));
    const size_t bar = spec.find('_');
    const std::string language = spec.substr(0, bar);
    const std::string territory = bar == std::string::npos ? std::string() : spec.substr(bar + 1);
    if (!language.empty())
        out.push_back("ALTER SESSION SET NLS_LANGUAGE = " + clientNlsLiteral(language));
    if (!territory.empty())
        out.push_back("ALTER SESSION SET NLS_TERRITORY = " + clientNlsLiteral(territory));
    // After the language and territory, whose defaults these override.
    static const char *const kVariables[] = {
        "NLS_DATE_LANGUAGE", "NLS_DATE_FORMAT",   "NLS_TIMESTAMP_FORMAT", "NLS_TIMESTAMP_TZ_FORMAT",
        "NLS_TIME_FORMAT",   "NLS_TIME_TZ_FORMAT", "NLS_NUMERIC_CHARACTERS", "NLS_CURRENCY",
        "NLS_ISO_CURRENCY",  "NLS_DUAL_CURRENCY", "NLS_CALENDAR",         "NLS_SORT",
        "NLS_COMP",          "NLS_LENGTH_SEMANTICS"};
    for (const char *name : kVariables)
        if (const char *v = std::getenv(name); v && *v)
            out.push_back(std::string("ALTER SESSION SET ") + name + " = " + clientNlsLiteral(v));
    return out;
}

// Each setting of the environment through run (the client's own way of
// running a statement), which throws Failure (with the ORA code) for one
// the server refuses.
template <class Failure, class Run> void applyClientNls(Run &&run)
{
    for (const std::string &sql : clientNlsStatements()) {
        try {
            run(sql);
        } catch (const Failure &f) {
            if (!clientNlsGoesBy(f.code))
                throw;
        }
    }
}

} // namespace vnsim::tools
