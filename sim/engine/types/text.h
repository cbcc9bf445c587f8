#pragma once
// Text helpers the whole engine shares. Names, keywords and format elements
// are ASCII: other bytes (UTF-8) pass through unchanged.
#include <string>

namespace vnsim {

// a-z as A-Z.
inline std::string upperAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Without the blanks (spaces) at either end.
inline std::string trimBlanks(const std::string &s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Without spaces, tabs and line ends at either end.
inline std::string trimSpace(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

} // namespace vnsim
