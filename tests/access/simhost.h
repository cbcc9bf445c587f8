#pragma once

// The server simulator as the client library of the access-layer tests:
// loaded through the layer's own discovery, with its test control entry point.

#include "access/odora.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace simhost
{

using ControlFn = int (*)(const char *, char *, size_t);

// Points the layer at the built simulator, loads it and finds the control
// entry point; nullptr, with a test failure, when either is missing.
inline ControlFn LoadSimulator()
{
    vn::access::FinalizeOCI();
    vn::access::SetOCIOracleHome(QStringLiteral(SIM_HOME_DIR));
    vn::access::InitOCI();
    void *h = dlopen(QFile::encodeName(vn::access::OCIDllName()).constData(),
                     RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr) << "the simulator is not the loaded client library";
    if (!h)
        return nullptr;
    auto fn = reinterpret_cast<ControlFn>(dlsym(h, "vnsim_control"));
    dlclose(h);
    EXPECT_NE(fn, nullptr) << "the simulator has no control entry point";
    return fn;
}

// Runs one control command; a refusal fails the test with the reply.
inline std::string Control(ControlFn fn, const std::string &command)
{
    char reply[65536] = {};
    const int rc = fn(command.c_str(), reply, sizeof reply);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return reply;
}

} // namespace simhost
