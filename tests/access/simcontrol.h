#pragma once

// The simulator's control entry in the client library the access layer loads
// from the simulator's home. Tests that log on through the program's own
// connection create their databases and users with it.

#include "access/odora.h"

#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace vn::test {

using SimControlFn = int (*)(const char *, char *, size_t);

// Loads the client library from `home` afresh; its control entry, or nullptr
// when the library is not the simulator's.
inline SimControlFn LoadSimControl(const QString &home)
{
    vn::access::FinalizeOCI();
    vn::access::SetOCIOracleHome(home);
    vn::access::InitOCI();
    void *h = dlopen(QFile::encodeName(vn::access::OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return nullptr;
    auto f = reinterpret_cast<SimControlFn>(dlsym(h, "vnsim_control"));
    dlclose(h);
    return f;
}

// Runs one control command: its reply, and its return code into *rc.
inline std::string SimControl(SimControlFn f, const std::string &command, int *rc)
{
    std::string reply(65536, '\0');
    *rc = f(command.c_str(), reply.data(), reply.size());
    reply.resize(std::strlen(reply.c_str()));
    return reply;
}

} // namespace vn::test
