#pragma once
// Character sets as the client library knows them: ids by Oracle's names,
// the set the tools' own text is in, and text converted from one set into
// another, through the library's globalization calls.

#include "platform/ocidecl.h"

#include <string>

namespace vnsim::tools
{

class Charsets
{
public:
    // An environment of its own for the conversions; throws OraFailure when
    // NLS_LANG names a set the library does not know.
    Charsets();
    ~Charsets();
    Charsets(const Charsets &) = delete;
    Charsets &operator=(const Charsets &) = delete;

    // The id of an Oracle character set name; 0 when the library knows none.
    ub2 id(const std::string &name) const;
    // The set of the tools' terminal and of the files a user writes for
    // them: NLS_LANG's, else AL32UTF8.
    ub2 client() const { return client_; }
    // `text` of set `from` in set `to`: a character the target cannot hold,
    // or bytes that name none, become the replacement character.
    std::string convert(const std::string &text, ub2 from, ub2 to) const;

    static bool isUtf8(ub2 id) { return id == OCI_AL32UTF8_ID || id == OCI_UTF8_ID; }
    static bool isUtf16(ub2 id) { return id == OCI_UTF16ID || id == OCI_AL16UTF16_ID; }

private:
    OCIEnv *env_ = nullptr;
    OCIError *err_ = nullptr;
    ub2 client_ = OCI_AL32UTF8_ID;
};

} // namespace vnsim::tools
