// The SQL buffer's commands: LIST, RUN, DEL, INPUT, APPEND, CHANGE, SAVE,
// GET and a line number, on the last statement or block entered, with its
// current line.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/tooltext.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vnsim::tools {

namespace {

// A line number of a buffer command: n, * (the current line) or LAST;
// none for anything else.
std::optional<size_t> bufferLineNumber(const std::string &word, size_t current, size_t count)
{
    const std::string u = upper(word);
    if (u == "*")
        return current;
    if (u == "LAST" || u == "L")
        return count;
    if (isInteger(word) && word[0] != '-' && word[0] != '+')
        return static_cast<size_t>(std::strtoul(word.c_str(), nullptr, 10));
    return std::nullopt;
}

} // namespace

void SqlPlus::listBufferLine(size_t n)
{
    char num[16];
    std::snprintf(num, sizeof num, "%3zu%c ", n, n == currentLine_ ? '*' : ' ');
    printLine(num + lastSql_[n - 1]);
}

// The range a LIST or DEL names ("", n, n m, with * and LAST), 1-based and
// inclusive; none, with the message shown, when it names no lines.
std::optional<std::pair<size_t, size_t>> SqlPlus::bufferRange(const std::string &args, bool wholeByDefault)
{
    if (lastSql_.empty()) {
        printLine("SP2-0223: No lines in SQL buffer.");
        return std::nullopt;
    }
    const std::vector<std::string> w = words(args);
    const size_t count = lastSql_.size();
    std::pair<size_t, size_t> range = wholeByDefault ? std::pair<size_t, size_t>{1, count}
                                                     : std::pair<size_t, size_t>{currentLine_, currentLine_};
    if (!w.empty()) {
        auto from = bufferLineNumber(w[0], currentLine_, count);
        auto to = w.size() > 1 ? bufferLineNumber(w[1], currentLine_, count) : from;
        if (!from || !to || w.size() > 2) {
            printLine("SP2-0226: Invalid line number");
            return std::nullopt;
        }
        range = {*from, *to};
    }
    if (range.first < 1 || range.first > count || range.second < range.first) {
        printLine("SP2-0226: Invalid line number");
        return std::nullopt;
    }
    range.second = std::min(range.second, count);
    return range;
}

// LIST, RUN, DEL, INPUT, APPEND, CHANGE, SAVE and GET; false for another command.
bool SqlPlus::bufferCommand(const std::string &line)
{
    const std::string t = trim(line);
    // A line number alone lists that line and makes it the current one;
    // followed by text, the text takes the line's place (0 puts it before
    // the first, a number past the last after the last).
    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
        size_t e = 0;
        while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e])))
            ++e;
        if (e < t.size() && !std::isspace(static_cast<unsigned char>(t[e])))
            return false;
        const size_t n = static_cast<size_t>(std::strtoul(t.substr(0, e).c_str(), nullptr, 10));
        const std::string text = e < t.size() ? line.substr(line.find_first_not_of(" \t", line.find(t) + e)) : "";
        if (text.empty()) {
            if (lastSql_.empty())
                printLine("SP2-0223: No lines in SQL buffer.");
            else if (n < 1 || n > lastSql_.size())
                printLine("SP2-0226: Invalid line number");
            else
                listBufferLine(currentLine_ = n);
            return true;
        }
        if (n == 0) {
            lastSql_.insert(lastSql_.begin(), text);
            currentLine_ = 1;
        } else if (n > lastSql_.size()) {
            lastSql_.push_back(text);
            currentLine_ = lastSql_.size();
        } else {
            lastSql_[n - 1] = text;
            currentLine_ = n;
        }
        return true;
    }
    auto [cmd, rest] = [&] {
        size_t e = 0;
        while (e < t.size() && std::isalpha(static_cast<unsigned char>(t[e])))
            ++e;
        return std::pair<std::string, std::string>{t.substr(0, e), t.substr(e)};
    }();
    // CHANGE's separator may follow its name directly: C/old/new/.
    if (!cmd.empty() && abbrev(cmd, "C", "CHANGE") && !rest.empty() &&
        (rest[0] == ' ' || !std::isalnum(static_cast<unsigned char>(rest[0])))) {
        std::string spec = trim(rest);
        if (lastSql_.empty()) {
            printLine("SP2-0223: No lines in SQL buffer.");
            return true;
        }
        if (spec.empty()) {
            printLine("SP2-0024: Nothing to change.");
            return true;
        }
        const char sep = spec[0];
        const size_t mid = spec.find(sep, 1);
        const std::string from = spec.substr(1, mid == std::string::npos ? std::string::npos : mid - 1);
        std::string to;
        if (mid != std::string::npos) {
            const size_t end = spec.find(sep, mid + 1);
            to = spec.substr(mid + 1, end == std::string::npos ? std::string::npos : end - mid - 1);
        }
        std::string &current = lastSql_[currentLine_ - 1];
        const size_t at = current.find(from);
        if (from.empty() || at == std::string::npos) {
            printLine("SP2-0023: String not found.");
            return true;
        }
        current.replace(at, from.size(), to);
        listBufferLine(currentLine_);
        return true;
    }
    if (!rest.empty() && !std::isspace(static_cast<unsigned char>(rest[0])) &&
        !(abbrev(cmd, "L", "LIST") && std::isdigit(static_cast<unsigned char>(rest[0]))))
        return false;
    rest = trim(rest);
    if (abbrev(cmd, "L", "LIST")) {
        if (auto range = bufferRange(rest, true)) {
            currentLine_ = range->second;
            for (size_t n = range->first; n <= range->second; ++n)
                listBufferLine(n);
        }
    } else if (abbrev(cmd, "R", "RUN")) {
        if (lastSql_.empty()) {
            printLine("SP2-0103: Nothing in SQL buffer to run.");
            return true;
        }
        currentLine_ = lastSql_.size();
        for (size_t n = 1; n <= lastSql_.size(); ++n)
            listBufferLine(n);
        buffer_ = lastSql_;
        executeBuffer();
    } else if (upper(cmd) == "DEL") {
        if (auto range = bufferRange(rest, false)) {
            lastSql_.erase(lastSql_.begin() + static_cast<long>(range->first - 1),
                           lastSql_.begin() + static_cast<long>(range->second));
            // The line after those deleted is current, else the last.
            currentLine_ = std::min(range->first, lastSql_.size());
        }
    } else if (abbrev(cmd, "I", "INPUT")) {
        std::vector<std::string> added;
        if (!rest.empty())
            added.push_back(rest);
        else
            // Lines up to an empty one.
            while (auto next = readCommandLine()) {
                if (trim(*next).empty())
                    break;
                added.push_back(*next);
            }
        lastSql_.insert(lastSql_.begin() + static_cast<long>(currentLine_), added.begin(), added.end());
        currentLine_ += added.size();
    } else if (abbrev(cmd, "A", "APPEND")) {
        if (lastSql_.empty()) {
            printLine("SP2-0223: No lines in SQL buffer.");
            return true;
        }
        // The text as typed after the one blank that parts it from the command.
        const std::string text = trim(line).substr(trim(line).find_first_of(" \t") + 1);
        lastSql_[currentLine_ - 1] += text;
        listBufferLine(currentLine_);
    } else if (abbrev(cmd, "SAV", "SAVE")) {
        saveBuffer(rest);
    } else if (upper(cmd) == "GET") {
        getBuffer(rest);
    } else {
        return false;
    }
    return true;
}

void SqlPlus::saveBuffer(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine("Usage: SAVE filename[.ext] [CRE[ATE]|REP[LACE]|APP[END]]");
        return;
    }
    if (lastSql_.empty()) {
        printLine("SP2-0107: Nothing to save.");
        return;
    }
    const std::string name = withSuffix(w[0]);
    const std::string mode = w.size() > 1 ? upper(w[1]) : "CREATE";
    const bool exists = std::filesystem::exists(name);
    if (abbrev(mode, "CRE", "CREATE") && exists) {
        printLine("SP2-0540: File \"" + name + "\" already exists.");
        printLine("Use \"SAVE filename[.ext] REPLACE\".");
        return;
    }
    const bool append = abbrev(mode, "APP", "APPEND");
    if (!append && !abbrev(mode, "REP", "REPLACE") && !abbrev(mode, "CRE", "CREATE")) {
        printLine("Usage: SAVE filename[.ext] [CRE[ATE]|REP[LACE]|APP[END]]");
        return;
    }
    std::string text;
    for (const std::string &l : lastSql_)
        text += l + "\n";
    text += "/\n";
    // Written whole through a file beside it, or not at all.
    const std::string temp = name + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (append && exists) {
            std::ifstream old(name, std::ios::binary);
            out << old.rdbuf();
        }
        out << text;
        out.flush();
        if (!out) {
            std::filesystem::remove(temp);
            printLine("SP2-0110: Cannot create save file \"" + name + "\"");
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, name, ec);
    if (ec) {
        std::filesystem::remove(temp);
        printLine("SP2-0110: Cannot create save file \"" + name + "\"");
        return;
    }
    printLine(append && exists ? "Appended file to " + name : exists ? "Wrote file " + name : "Created file " + name);
}

void SqlPlus::getBuffer(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine("Usage: GET filename[.ext] [LIS[T]|NOL[IST]]");
        return;
    }
    const std::string name = withSuffix(w[0]);
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        printLine("SP2-0160: Unable to open \"" + name + "\"");
        return;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    // The "/" SAVE ends the file with is no line of the statement.
    while (!lines.empty() && (trim(lines.back()).empty() || trim(lines.back()) == "/"))
        lines.pop_back();
    lastSql_ = lines;
    currentLine_ = lastSql_.size();
    const bool list = w.size() < 2 || !abbrev(upper(w[1]), "NOL", "NOLIST");
    if (list)
        for (size_t n = 1; n <= lastSql_.size(); ++n)
            listBufferLine(n);
}

} // namespace vnsim::tools
