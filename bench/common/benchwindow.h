#pragma once

// What the window benchmarks share besides the simulator: the application
// they run in and a profile of their own, so that no user's settings or
// secrets take part.

#include "benchsim.h"

#include "common/vnpassword.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

namespace benchsim
{

// Created once and never destroyed: the benchmark library's own exit runs
// after static destructors would have torn the application down. Offscreen
// unless the environment names a platform.
inline QApplication &App(const char *name)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

// The registry, data and configuration folders in a temporary folder kept
// for the run, and the secrets in memory.
inline void UsePrivateProfile()
{
    static QTemporaryDir dir;
    const QByteArray p = dir.path().toLocal8Bit();
    qputenv("VARNOLT_REGISTRY_DIR", p + "/registry");
    qputenv("XDG_DATA_HOME", p + "/data");
    qputenv("XDG_CONFIG_HOME", p + "/config");
    vn::SetDefaultSecretStore(std::make_unique<vn::MemorySecretStore>());
}

} // namespace benchsim
