#pragma once
// Waiting for what another thread or process brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace vnsimtest {

// Waits (at most 30 s) until the condition holds; whether it does.
inline bool eventually(const std::function<bool()> &cond)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

} // namespace vnsimtest
