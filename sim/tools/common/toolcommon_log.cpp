#include "common/toolcommon_log.h"
#include "common/localtime.h"

#include "platform/ocidecl.h"

#include <ctime>
#include <iostream>
#include <utility>

namespace vnsim::tools
{

bool ToolLog::open(const std::string &path)
{
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_)
        return false;
    for (const auto &l : early_)
        file_ << l << '\n';
    early_.clear();
    file_.flush();
    return true;
}

void ToolLog::line(const std::string &raw)
{
    const std::string text = encoded(raw);
    std::cout << text << '\n' << std::flush;
    if (file_.is_open())
        file_ << text << '\n' << std::flush;
    else
        early_.push_back(std::exchange(partial_, {}) + text);
}

void ToolLog::part(const std::string &raw)
{
    const std::string text = encoded(raw);
    std::cout << text << std::flush;
    if (file_.is_open())
        file_ << text << std::flush;
    else
        partial_ += text;
}

void ToolLog::fileOnly(const std::string &text)
{
    if (file_.is_open())
        file_ << encoded(text) << '\n' << std::flush;
}

std::string bannerTime()
{
    return localTimeText("%a %b %d %H:%M:%S %Y");
}

std::string toolRelease()
{
    sword major = 0, minor = 0, update = 0, patch = 0, port = 0;
    OCIClientVersion(&major, &minor, &update, &patch, &port);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(update) +
           "." + std::to_string(patch) + "." + std::to_string(port);
}

} // namespace vnsim::tools
