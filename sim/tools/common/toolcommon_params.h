#pragma once
// Parameters as Oracle's command-line tools take them: KEY=value words on the
// command line and in a parameter file (PARFILE=), values as single words,
// quoted strings or lists "(a, b, c)", positional values standing for the
// tool's first keywords, "#" comments in a parameter file.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools
{

// A parameter that cannot be taken; what() is the tool's message
// ("LRM-00101: unknown parameter name 'X'").
struct ParamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Params
{
public:
    // `keywords` in the tool's positional order, upper case.
    explicit Params(std::vector<std::string> keywords);

    // Reads argv[1..] and any PARFILE= they name (one level, as the tools do).
    void parseCommandLine(int argc, char **argv);
    // Reads one text of KEY=value words (a parameter file's content).
    void parseText(const std::string &text, bool allowPositional);

    bool has(const std::string &key) const;
    // The items of a key as written, with outer quotes and inner quoting kept
    // ("\"Owner\".\"Table\"" arrives as "Owner"."Table").
    const std::vector<std::string> &items(const std::string &key) const;
    // One value with its outer quotes removed; `def` when the key is absent.
    std::string text(const std::string &key, const std::string &def = {}) const;
    bool flag(const std::string &key, bool def) const;
    long long integer(const std::string &key, long long def) const;

private:
    std::vector<std::string> keywords_;
    std::map<std::string, std::vector<std::string>> values_;
    bool parfileRead_ = false;
};

// The text of a value without one pair of outer double or single quotes; a
// value that is one quoted string reads a doubled quote inside as one.
std::string unquote(const std::string &item);

// An object name as a tool parameter names it: a quoted part keeps its case,
// a bare part is upper-cased. A whole item in plain double quotes is one
// text split at its first full stop ("SCOTT.EMP").
struct QualifiedName {
    std::string owner; // empty when the item names no owner
    std::string name;
};
QualifiedName parseQualified(const std::string &item);

// Upper case of ASCII letters.
std::string upper(std::string s);

} // namespace vnsim::tools
