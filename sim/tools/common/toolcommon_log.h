#pragma once
// The tools' messages: each line to the terminal and, once LOG= is open, to
// the log file too. Lines written before the file opens are copied into it,
// so the log holds the whole run as the terminal showed it.

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vnsim::tools
{

class ToolLog
{
public:
    // Opens the log file; false when it cannot be created.
    bool open(const std::string &path);
    void line(const std::string &text = {});
    // Text that begins a line, shown at once (a progress meter's marks);
    // the next line() ends it.
    void part(const std::string &text);
    // Lines for the log file only (the loader's table report).
    void fileOnly(const std::string &text);
    bool isOpen() const { return file_.is_open(); }
    // Lines from here on are written as `encode` makes them (the terminal's
    // character set).
    void encodeWith(std::function<std::string(const std::string &)> encode)
    {
        encode_ = std::move(encode);
    }

private:
    std::string encoded(const std::string &text) const { return encode_ ? encode_(text) : text; }

    std::function<std::string(const std::string &)> encode_;
    std::ofstream file_;
    std::vector<std::string> early_;
    std::string partial_; // part() text before the file opened
};

// "Mon Dec 14 06:31:08 2026", the tools' banner time.
std::string bannerTime();

// The release the programs of this home carry ("11.1.0.7.0"), from the
// client library's version.
std::string toolRelease();

} // namespace vnsim::tools
