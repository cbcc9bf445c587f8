// SET and SHOW: the settings a session of the simulator's SQL*Plus keeps.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/tooltext.h"
#include "common/tooltypes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

namespace vnsim::tools {

namespace {

bool onOff(const std::string &v, bool &target)
{
    std::string u = upper(v);
    if (u == "ON")
        target = true;
    else if (u == "OFF")
        target = false;
    else
        return false;
    return true;
}

} // namespace

void SqlPlus::set(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine("SP2-0265: set must be set ON or OFF");
        return;
    }
    auto number = [&](size_t &k, const char *name, int lo, int hi, int &target) {
        if (k + 1 >= w.size() || !isInteger(w[k + 1])) {
            printLine(std::string("SP2-0268: ") + name + " option not a valid number");
            if (k + 1 < w.size())
                ++k;
            return;
        }
        long v = std::strtol(w[++k].c_str(), nullptr, 10);
        if (v < lo || v > hi) {
            printLine(std::string("SP2-0267: ") + name + " option " + w[k] + " out of range (" +
                      std::to_string(lo) + " through " + std::to_string(hi) + ")");
            return;
        }
        target = static_cast<int>(v);
    };
    auto flag = [&](size_t &k, const char *name, bool &target) {
        if (k + 1 >= w.size() || !onOff(w[k + 1], target)) {
            printLine(std::string("SP2-0265: ") + name + " must be set ON or OFF");
            if (k + 1 < w.size())
                ++k;
            return;
        }
        ++k;
    };
    // A character setting: ON (its default), OFF (none) or the character.
    auto character = [&](size_t &k, const char *what, char dflt, std::optional<char> &target) {
        const std::string v = upper(w[++k]);
        if (v == "ON")
            target = dflt;
        else if (v == "OFF")
            target.reset();
        else if (w[k].size() == 1 && !std::isalnum(static_cast<unsigned char>(w[k][0])))
            target = w[k][0];
        else
            printLine(std::string(what) + " character cannot be alphanumeric or whitespace");
    };
    for (size_t k = 0; k < w.size(); ++k) {
        const std::string &o = w[k];
        // SHOWMODE lists a setting as it was and as it has become; turning
        // SHOWMODE itself on or off lists only the side it is on.
        const std::optional<std::string> before = set_.showMode ? shownSetting(o) : std::nullopt;
        if (abbrev(o, "SHOW", "SHOWMODE") && k + 1 < w.size() &&
            (upper(w[k + 1]) == "ON" || upper(w[k + 1]) == "OFF" || upper(w[k + 1]) == "BOTH")) {
            set_.showMode = upper(w[++k]) != "OFF";
        } else if (abbrev(o, "ECHO", "ECHO"))
            flag(k, "echo", set_.echo);
        else if (abbrev(o, "FEED", "FEEDBACK")) {
            if (k + 1 < w.size() && isInteger(w[k + 1]))
                number(k, "feedback", 0, 50000, set_.feedback);
            else {
                bool on = set_.feedback > 0;
                flag(k, "feedback", on);
                set_.feedback = on ? (set_.feedback > 0 ? set_.feedback : 1) : 0;
                if (on && upper(w[k]) == "ON")
                    set_.feedback = 1;
            }
        } else if (abbrev(o, "HEA", "HEADING"))
            flag(k, "heading", set_.heading);
        else if (abbrev(o, "AUTO", "AUTOCOMMIT")) {
            const std::string v = k + 1 < w.size() ? upper(w[k + 1]) : std::string();
            if (v == "ON" || abbrev(v, "IMM", "IMMEDIATE")) {
                set_.autoCommit = 1;
                ++k;
            } else if (v == "OFF") {
                set_.autoCommit = 0;
                ++k;
            } else {
                number(k, "autocommit", 0, 2000000000, set_.autoCommit);
            }
            sinceCommit_ = 0;
        } else if (abbrev(o, "EXITC", "EXITCOMMIT"))
            flag(k, "exitcommit", set_.exitCommit);
        else if (abbrev(o, "PAGES", "PAGESIZE"))
            number(k, "pagesize", 0, 50000, set_.pageSize);
        else if (abbrev(o, "LIN", "LINESIZE"))
            number(k, "linesize", 1, 32767, set_.lineSize);
        else if (abbrev(o, "NUMW", "NUMWIDTH"))
            number(k, "numwidth", 2, 50, set_.numWidth);
        else if (upper(o) == "LONG")
            number(k, "long", 1, 2000000000, set_.longWidth);
        else if (abbrev(o, "LONGC", "LONGCHUNKSIZE"))
            number(k, "longchunksize", 1, 2000000000, set_.longChunkSize);
        else if (abbrev(o, "NEWP", "NEWPAGE")) {
            if (k + 1 < w.size() && upper(w[k + 1]) == "NONE") {
                set_.newPage = 0;
                ++k;
            } else {
                number(k, "newpage", 0, 999, set_.newPage);
            }
        } else if (abbrev(o, "SERVEROUT", "SERVEROUTPUT")) {
            flag(k, "serveroutput", set_.serverOutput);
            while (k + 1 < w.size()) {
                std::string n = upper(w[k + 1]);
                if (n == "SIZE" && k + 2 < w.size()) {
                    std::string v = upper(w[k + 2]);
                    if (abbrev(v, "UNL", "UNLIMITED"))
                        set_.serverOutputSize.reset();
                    else if (isInteger(v))
                        set_.serverOutputSize = std::strtol(v.c_str(), nullptr, 10);
                    else
                        printLine("SP2-0268: serveroutput option not a valid number");
                    k += 2;
                } else if (abbrev(n, "FOR", "FORMAT") && k + 2 < w.size()) {
                    k += 2;
                } else {
                    break;
                }
            }
            if (set_.serverOutput && db_.connected())
                enableServerOutput();
        } else if (abbrev(o, "TERM", "TERMOUT"))
            flag(k, "termout", set_.termOut);
        else if (abbrev(o, "VER", "VERIFY"))
            flag(k, "verify", set_.verify);
        else if (abbrev(o, "TIMI", "TIMING"))
            flag(k, "timing", set_.timing);
        else if (abbrev(o, "TRIMS", "TRIMSPOOL"))
            flag(k, "trimspool", set_.trimSpool);
        else if (abbrev(o, "TRIM", "TRIMOUT"))
            flag(k, "trimout", set_.trimOut);
        else if (abbrev(o, "SQLBL", "SQLBLANKLINES"))
            flag(k, "sqlblanklines", set_.blankLines);
        else if (abbrev(o, "COLSEP", "COLSEP") && k + 1 < w.size())
            set_.colSep = w[++k];
        else if (abbrev(o, "DEF", "DEFINE")) {
            if (k + 1 < w.size() && w[k + 1].size() == 1 && !std::isalnum(static_cast<unsigned char>(w[k + 1][0]))) {
                set_.defineChar = w[++k][0];
                set_.define = true;
            } else {
                flag(k, "define", set_.define);
            }
        } else if (abbrev(o, "SCAN", "SCAN")) {
            flag(k, "scan", set_.define); // the older name of SET DEFINE ON and OFF
        } else if (abbrev(o, "ESC", "ESCAPE") && k + 1 < w.size()) {
            character(k, "SP2-0272: escape", '\\', set_.escape);
        } else if (upper(o) == "NULL" && k + 1 < w.size()) {
            set_.nullText = w[++k];
        } else if (abbrev(o, "NUMF", "NUMFORMAT") && k + 1 < w.size()) {
            if (w[++k].empty()) {
                set_.numFormat.reset();
                numFormatText_.clear();
            } else if (auto model = NumberFormat::parse(w[k])) {
                set_.numFormat = model;
                numFormatText_ = w[k];
            } else {
                printLine("SP2-0246: Illegal FORMAT string \"" + w[k] + "\"");
                return;
            }
        } else if (abbrev(o, "UND", "UNDERLINE") && k + 1 < w.size()) {
            character(k, "SP2-0274: underline", '-', set_.underline);
        } else if (abbrev(o, "WRA", "WRAP")) {
            flag(k, "wrap", set_.wrap);
        } else if (abbrev(o, "ARRAY", "ARRAYSIZE")) {
            number(k, "arraysize", 1, 5000, set_.arraySize);
        } else if (abbrev(o, "SQLP", "SQLPROMPT") && k + 1 < w.size()) {
            set_.sqlPrompt = w[++k];
        } else if (abbrev(o, "RECSEPCHAR", "RECSEPCHAR") && k + 1 < w.size()) {
            set_.recSepChar = w[++k].empty() ? ' ' : w[k][0];
        } else if (abbrev(o, "RECSEP", "RECSEP") && k + 1 < w.size()) {
            const std::string v = upper(w[++k]);
            if (abbrev(v, "WR", "WRAPPED"))
                set_.recSep = PlusSettings::RecSep::Wrapped;
            else if (abbrev(v, "EA", "EACH"))
                set_.recSep = PlusSettings::RecSep::Each;
            else if (v == "OFF")
                set_.recSep = PlusSettings::RecSep::Off;
            else {
                printLine("SP2-0268: recsep option not a valid value");
                return;
            }
        } else if (abbrev(o, "HEADS", "HEADSEP") && k + 1 < w.size()) {
            character(k, "SP2-0272: headsep", '|', set_.headSep);
        } else if (abbrev(o, "SQLT", "SQLTERMINATOR") && k + 1 < w.size()) {
            character(k, "SP2-0272: sqlterminator", ';', set_.sqlTerminator);
        } else if (abbrev(o, "BLO", "BLOCKTERMINATOR") && k + 1 < w.size()) {
            character(k, "SP2-0272: blockterminator", '.', set_.blockTerminator);
        } else if (abbrev(o, "CON", "CONCAT") && k + 1 < w.size()) {
            character(k, "SP2-0272: concat", '.', set_.concat);
        } else if (abbrev(o, "SUF", "SUFFIX") && k + 1 < w.size()) {
            set_.suffix = w[++k];
        } else if (abbrev(o, "AUTOP", "AUTOPRINT")) {
            flag(k, "autoprint", set_.autoPrint);
        } else if (abbrev(o, "FLU", "FLUSH")) {
            // Output goes out as it is made either way: nothing shown changes.
            bool flush = true;
            flag(k, "flush", flush);
        } else if (abbrev(o, "MARK", "MARKUP") && k + 2 < w.size() && upper(w[k + 1]) == "HTML" &&
                   upper(w[k + 2]) == "OFF") {
            // HTML output is not modelled; OFF is how output is.
            k += 2;
        } else if ((abbrev(o, "EMB", "EMBEDDED") || upper(o) == "TIME") &&
                   k + 1 < w.size() && upper(w[k + 1]) == "OFF") {
            // What these switch on is not modelled; OFF is how output is.
            ++k;
        } else if (abbrev(o, "AUTOT", "AUTOTRACE")) {
            setAutotrace(k, w);
        } else if ((abbrev(o, "PAU", "PAUSE") || upper(o) == "TAB") &&
                   k + 1 < w.size() && upper(w[k + 1]) == "OFF") {
            // What these switch on is not modelled; OFF is how output is.
            ++k;
        } else if (abbrev(o, "MARK", "MARKUP") || abbrev(o, "EMB", "EMBEDDED") || upper(o) == "TIME" ||
                   abbrev(o, "PAU", "PAUSE") || upper(o) == "TAB") {
            // Known, but what it switches on is none of this SQL*Plus's: it
            // says so rather than take the setting and go on without it.
            std::string name = upper(o);
            for (const char *full : {"MARKUP", "EMBEDDED", "PAUSE"})
                if (abbrev(name, name.c_str(), full))
                    name = full;
            printLine("SP2-0382: The SET " + name + " command is not available");
            return;
        } else {
            printLine("SP2-0158: unknown SET option \"" + o + "\"");
            return;
        }
        if (before)
            print("old: " + *before);
        if (set_.showMode)
            if (const std::optional<std::string> after = shownSetting(o))
                print("new: " + *after);
    }
}

std::optional<std::string> SqlPlus::shownSetting(const std::string &name)
{
    std::string text;
    capture_ = &text;
    show(name);
    capture_ = nullptr;
    if (text.rfind("SP2-", 0) == 0)
        return std::nullopt;
    return text;
}

void SqlPlus::show(const std::string &args)
{
    std::string o = upper(trim(args));
    auto onoff = [](bool b) { return b ? std::string("ON") : std::string("OFF"); };
    if (o == "USER")
        printLine("USER is \"" + db_.user() + "\"");
    else if (abbrev(o.substr(0, o.find(' ')), "ERR", "ERRORS"))
        showErrors(o.find(' ') == std::string::npos ? std::string() : trim(args).substr(o.find(' ')));
    else if (o == "ECHO")
        printLine("echo " + onoff(set_.echo));
    else if (abbrev(o, "FEED", "FEEDBACK"))
        printLine(set_.feedback > 0 ? "FEEDBACK ON for " + std::to_string(set_.feedback) +
                                          " or more rows"
                                    : std::string("feedback OFF"));
    else if (abbrev(o, "HEA", "HEADING"))
        printLine("heading " + onoff(set_.heading));
    else if (abbrev(o, "AUTO", "AUTOCOMMIT"))
        printLine(set_.autoCommit == 0   ? std::string("autocommit OFF")
                  : set_.autoCommit == 1 ? std::string("autocommit IMMEDIATE")
                                         : "AUTOCOMMIT ON for every " +
                                               std::to_string(set_.autoCommit) + " DML statements");
    else if (abbrev(o, "EXITC", "EXITCOMMIT"))
        printLine("exitcommit " + onoff(set_.exitCommit));
    else if (abbrev(o, "PAGES", "PAGESIZE"))
        printLine("pagesize " + std::to_string(set_.pageSize));
    else if (abbrev(o, "LIN", "LINESIZE"))
        printLine("linesize " + std::to_string(set_.lineSize));
    else if (abbrev(o, "SERVEROUT", "SERVEROUTPUT"))
        printLine(set_.serverOutput
                      ? "serveroutput ON SIZE " +
                            (set_.serverOutputSize ? std::to_string(*set_.serverOutputSize)
                                                   : std::string("UNLIMITED")) +
                            " FORMAT WORD_WRAPPED"
                      : std::string("serveroutput OFF"));
    else if (abbrev(o, "TERM", "TERMOUT"))
        printLine("termout " + onoff(set_.termOut));
    else if (abbrev(o, "VER", "VERIFY"))
        printLine("verify " + onoff(set_.verify));
    else if (abbrev(o, "TIMI", "TIMING"))
        printLine("timing " + onoff(set_.timing));
    else if (abbrev(o, "SPOO", "SPOOL"))
        printLine(spool_ ? "spool ON" : "spool OFF");
    else if (abbrev(o, "NUMW", "NUMWIDTH"))
        printLine("numwidth " + std::to_string(set_.numWidth));
    else if (o == "LONG")
        printLine("long " + std::to_string(set_.longWidth));
    else if (abbrev(o, "LONGC", "LONGCHUNKSIZE"))
        printLine("longchunksize " + std::to_string(set_.longChunkSize));
    else if (o == "NULL")
        printLine("null \"" + set_.nullText + "\"");
    else if (abbrev(o, "NUMF", "NUMFORMAT"))
        printLine("numformat \"" + numFormatText_ + "\"");
    else if (abbrev(o, "UND", "UNDERLINE") || abbrev(o, "DEF", "DEFINE") || abbrev(o, "ESC", "ESCAPE") ||
             abbrev(o, "SQLT", "SQLTERMINATOR") || abbrev(o, "BLO", "BLOCKTERMINATOR") || abbrev(o, "CON", "CONCAT")) {
        // A character setting shows its character and code, or OFF.
        const bool underline = o[0] == 'U', define = o[0] == 'D';
        const std::optional<char> c = underline ? set_.underline
                                      : define  ? (set_.define ? std::optional<char>(set_.defineChar) : std::nullopt)
                                      : o[0] == 'S' ? set_.sqlTerminator
                                      : o[0] == 'B' ? set_.blockTerminator
                                      : o[0] == 'C' ? set_.concat
                                                    : set_.escape;
        const char *name = underline ? "underline" : define ? "define" : o[0] == 'S' ? "sqlterminator"
                           : o[0] == 'B' ? "blockterminator" : o[0] == 'C' ? "concat" : "escape";
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x", c ? static_cast<unsigned char>(*c) : 0);
        printLine(c ? std::string(name) + " \"" + *c + "\" (hex " + hex + ")" : std::string(name) + " OFF");
    } else if (abbrev(o, "WRA", "WRAP"))
        printLine(set_.wrap ? "wrap : lines will be wrapped" : "wrap : lines will be truncated");
    else if (abbrev(o, "ARRAY", "ARRAYSIZE"))
        printLine("arraysize " + std::to_string(set_.arraySize));
    else if (abbrev(o, "COLSEP", "COLSEP"))
        printLine("colsep \"" + set_.colSep + "\"");
    else if (abbrev(o, "SQLP", "SQLPROMPT"))
        printLine("sqlprompt \"" + set_.sqlPrompt + "\"");
    else if (abbrev(o, "NEWP", "NEWPAGE"))
        printLine("newpage " + std::to_string(set_.newPage));
    else if (abbrev(o, "TRIMS", "TRIMSPOOL"))
        printLine("trimspool " + onoff(set_.trimSpool));
    else if (abbrev(o, "TRIM", "TRIMOUT"))
        printLine("trimout " + onoff(set_.trimOut));
    else if (abbrev(o, "SQLBL", "SQLBLANKLINES"))
        printLine("sqlblanklines " + onoff(set_.blankLines));
    else if (abbrev(o, "TTI", "TTITLE"))
        showTitle(ttitle_, "ttitle", TitleKind::Top);
    else if (abbrev(o, "BTI", "BTITLE"))
        showTitle(btitle_, "btitle", TitleKind::Bottom);
    else if (abbrev(o, "SUF", "SUFFIX"))
        printLine("suffix \"" + set_.suffix + "\"");
    else if (abbrev(o, "AUTOP", "AUTOPRINT"))
        printLine("autoprint " + onoff(set_.autoPrint));
    else if (abbrev(o, "REPH", "REPHEADER") || abbrev(o, "REPF", "REPFOOTER"))
        showTitle(o[3] == 'H' ? repHeader_ : repFooter_, o[3] == 'H' ? "repheader" : "repfooter", TitleKind::Report);
    else if (abbrev(o, "AUTOT", "AUTOTRACE"))
        showAutotrace();
    else if (abbrev(o, "SHOW", "SHOWMODE"))
        printLine(set_.showMode ? "showmode BOTH" : "showmode OFF");
    else if (abbrev(o, "SQLCODE", "SQLCODE"))
        printLine("sqlcode " + std::to_string(lastSqlCode_));
    else if (o == "ALL") {
        for (const char *each : {"ARRAYSIZE", "AUTOCOMMIT", "AUTOPRINT", "AUTOTRACE", "BLOCKTERMINATOR", "COLSEP", "CONCAT",
                                 "DEFINE", "ECHO", "ESCAPE", "EXITCOMMIT", "FEEDBACK", "HEADING", "LINESIZE", "LONG",
                                 "LONGCHUNKSIZE", "NEWPAGE", "NULL", "NUMFORMAT", "NUMWIDTH", "PAGESIZE",
                                 "REPFOOTER", "REPHEADER", "SERVEROUTPUT", "SPOOL", "SQLBLANKLINES", "SQLCODE",
                                 "SHOWMODE", "SQLPROMPT", "SQLTERMINATOR", "SUFFIX", "TERMOUT", "TIMING", "TRIMOUT", "TRIMSPOOL",
                                 "UNDERLINE", "USER", "VERIFY", "WRAP"})
            show(each);
    } else
        printLine("SP2-0158: unknown SHOW option \"" + trim(args) + "\"");
}

} // namespace vnsim::tools
