#pragma once
#include <ctime>
#include <string>

namespace vnsim::tools {

// The local time now through an strftime format, as the tools print it.
inline std::string localTimeText(const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

} // namespace vnsim::tools
