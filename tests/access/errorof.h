#pragma once

// The message of what a call throws, for tests that check the text.

#include <QString>

#include <exception>

namespace vntest
{

// The message of the E the call throws; empty when it throws nothing. Any
// other exception goes on and fails the test.
template <typename E = std::exception, typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace vntest
