#include "common/toolcommon_charset.h"

#include "common/toolcommon_oci.h"

#include <cstdlib>

namespace vnsim::tools
{

Charsets::Charsets()
{
    if (std::getenv("NLS_LANG")) {
        // NLS_LANG's set as the library reads it: an environment that names
        // none takes it.
        OCIEnv *lang = nullptr;
        if (OCIEnvNlsCreate(&lang, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                            0) != OCI_SUCCESS)
            throw OraFailure(12705, "ORA-12705: Cannot access NLS data files or invalid "
                                    "environment specified");
        OCIError *err = nullptr;
        OCIHandleAlloc(lang, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        const sword rc =
            OCIAttrGet(lang, OCI_HTYPE_ENV, &client_, nullptr, OCI_ATTR_ENV_CHARSET_ID, err);
        OCIHandleFree(lang, OCI_HTYPE_ENV);
        if (rc != OCI_SUCCESS)
            throw OraFailure(0, "cannot read the character set of NLS_LANG");
    }
    if (OCIEnvNlsCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                        OCI_AL32UTF8_ID, OCI_AL32UTF8_ID) != OCI_SUCCESS)
        throw OraFailure(0, "cannot create the OCI environment");
    OCIHandleAlloc(env_, reinterpret_cast<void **>(&err_), OCI_HTYPE_ERROR, 0, nullptr);
}

Charsets::~Charsets()
{
    if (env_)
        OCIHandleFree(env_, OCI_HTYPE_ENV);
}

ub2 Charsets::id(const std::string &name) const
{
    return OCINlsCharSetNameToId(env_, reinterpret_cast<const OraText *>(name.c_str()));
}

std::string Charsets::convert(const std::string &text, ub2 from, ub2 to) const
{
    if (from == to || text.empty())
        return text;
    // Room for the widest conversion (a byte as a surrogate pair), then
    // the size the text needs when that is not enough.
    std::string out(text.size() * 4 + 16, '\0');
    size_t size = 0;
    sword rc = OCINlsCharSetConvert(env_, err_, to, out.data(), out.size(), from, text.data(),
                                    text.size(), &size);
    if (rc != OCI_SUCCESS && size > out.size()) {
        out.resize(size);
        rc = OCINlsCharSetConvert(env_, err_, to, out.data(), out.size(), from, text.data(),
                                  text.size(), &size);
    }
    if (rc != OCI_SUCCESS) {
        sb4 code = 0;
        OraText buf[512] = {0};
        OCIErrorGet(err_, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        throw OraFailure(code, reinterpret_cast<char *>(buf));
    }
    out.resize(size);
    return out;
}

} // namespace vnsim::tools
