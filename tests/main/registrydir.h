#pragma once

// A registry store in a folder of its own for one test, opened on the
// current user's file; the folder the process had is put back afterwards.

#include "platform/registry.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vn::test {

class RegistryDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = qgetenv("VARNOLT_REGISTRY_DIR");
        qputenv("VARNOLT_REGISTRY_DIR", dir.path().toLocal8Bit());
        reg = std::make_unique<platform::Registry>();
    }
    void TearDown() override
    {
        reg.reset();
        if (old.isNull())
            qunsetenv("VARNOLT_REGISTRY_DIR");
        else
            qputenv("VARNOLT_REGISTRY_DIR", old);
    }

    QTemporaryDir dir;
    QByteArray old;
    std::unique_ptr<platform::Registry> reg;
};

} // namespace vn::test
