// The simulator's SQL*Plus: commands, substitution variables, SQL and
// PL/SQL through the OCI door (the session's start and end: sqlplus_session.cpp).

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/tooltext.h"
#include "common/tooltypes.h"
#include "engine/types/numtext.h"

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

constexpr int kMaxNesting = 20;





// The first word and the rest of a command line.
std::pair<std::string, std::string> split1(const std::string &line)
{
    std::string t = trim(line);
    size_t sp = t.find_first_of(" \t");
    if (sp == std::string::npos)
        return {t, {}};
    return {t.substr(0, sp), trim(t.substr(sp))};
}

// The Oracle home: ORACLE_HOME, or else the folder above this program's bin/.
std::string oracleHome()
{
    if (const char *home = std::getenv("ORACLE_HOME"); home && *home) {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/')
            h.pop_back();
        return h;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().parent_path().string();
}





const char *const kSqlStarts[] = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "CREATE", "ALTER", "DROP", "TRUNCATE",
    "GRANT", "REVOKE", "COMMIT", "ROLLBACK", "SAVEPOINT", "LOCK", "COMMENT", "EXPLAIN", "RENAME",
    "ANALYZE", "AUDIT", "NOAUDIT", "DECLARE", "BEGIN", "WITH", "CALL", "PURGE", "FLASHBACK",
    "ASSOCIATE", "DISASSOCIATE", "VALUES"};

std::string firstWord(const std::string &line)
{
    std::string t = trim(line);
    size_t i = 0;
    while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_' ||
                            t[i] == '$' || t[i] == '#'))
        ++i;
    return upper(t.substr(0, i));
}

// The leading words of a statement, comments skipped.
std::vector<std::string> leadingWords(const std::string &sql, size_t n)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < sql.size() && out.size() < n) {
        char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
        } else if (c == '"') {
            // A quoted name is one word, its quotes kept and its case too.
            size_t e = sql.find('"', i + 1);
            e = e == std::string::npos ? sql.size() : e + 1;
            out.push_back(sql.substr(i, e - i));
            i = e;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = i;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) ||
                                      sql[i] == '_' || sql[i] == '$' || sql[i] == '#'))
                ++i;
            out.push_back(upper(sql.substr(b, i - b)));
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

// The bind placeholders of a statement (":name", in capitals), those in
// literals, quoted names and comments aside.
std::set<std::string> placeholderNames(const std::string &sql)
{
    std::set<std::string> out;
    auto identifier = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    };
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const size_t close = sql.find(c, i + 1);
            i = close == std::string::npos ? sql.size() : close + 1;
        } else if (sql.compare(i, 2, "--") == 0) {
            const size_t nl = sql.find('\n', i);
            i = nl == std::string::npos ? sql.size() : nl + 1;
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? sql.size() : close + 2;
        } else if (c == ':' && i + 1 < sql.size() && identifier(sql[i + 1]) &&
                   !(i > 0 && identifier(sql[i - 1]))) {
            size_t e = i + 1;
            while (e < sql.size() && identifier(sql[e]))
                ++e;
            out.insert(upper(sql.substr(i + 1, e - i - 1)));
            i = e;
        } else {
            ++i;
        }
    }
    return out;
}

bool plsqlStart(const std::string &line)
{
    std::vector<std::string> w = leadingWords(line, 8);
    if (w.empty())
        return false;
    if (w[0] == "DECLARE" || w[0] == "BEGIN")
        return true;
    if (w[0] != "CREATE")
        return false;
    size_t i = 1;
    if (i + 1 < w.size() && w[i] == "OR" && w[i + 1] == "REPLACE")
        i += 2;
    while (i < w.size() && (w[i] == "EDITIONABLE" || w[i] == "NONEDITIONABLE"))
        ++i;
    if (i >= w.size())
        return false;
    static const char *const kinds[] = {"FUNCTION", "PROCEDURE", "PACKAGE", "TRIGGER", "TYPE",
                                        "LIBRARY", "JAVA"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char *k) { return w[i] == k; });
}

std::string capitalised(const std::vector<std::string> &words)
{
    std::string s;
    for (const std::string &w : words) {
        if (!s.empty())
            s += ' ';
        for (char c : w)
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!s.empty())
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// The object a CREATE, ALTER or DROP names ("Package body"), and its name.
// A name as the dictionary holds it: a quoted one as it stands, another
// in capitals (leadingWords gave it so).
std::string dictionaryName(const std::string &word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

// The kind of a CREATE's object for its feedback, its owner when named and
// its name.
std::tuple<std::string, std::string, std::string> objectOf(const std::vector<std::string> &w)
{
    size_t i = 1;
    static const char *const skip[] = {"OR", "REPLACE", "GLOBAL", "TEMPORARY", "UNIQUE",
                                       "BITMAP", "PUBLIC", "FORCE", "NOFORCE", "EDITIONABLE",
                                       "NONEDITIONABLE", "SHARED", "PRIVATE", "AND", "COMPILE",
                                       "RESOLVE"};
    while (i < w.size() && std::any_of(std::begin(skip), std::end(skip),
                                       [&](const char *k) { return w[i] == k; }))
        ++i;
    std::vector<std::string> kind;
    if (i < w.size())
        kind.push_back(w[i++]);
    if (i < w.size() && !kind.empty()) {
        const std::string &k = kind[0], &n = w[i];
        if ((k == "PACKAGE" || k == "TYPE") && n == "BODY")
            kind.push_back(w[i++]);
        else if ((k == "MATERIALIZED" && n == "VIEW") || (k == "DATABASE" && n == "LINK") ||
                 (k == "ROLLBACK" && n == "SEGMENT"))
            kind.push_back(w[i++]);
        // "Materialized view log created."
        if (kind.size() == 2 && kind[0] == "MATERIALIZED" && i < w.size() && w[i] == "LOG")
            kind.push_back(w[i++]);
        // A Java source, class or resource is "Java" to the feedback.
        if (kind[0] == "JAVA" && i < w.size() && (w[i] == "SOURCE" || w[i] == "CLASS" || w[i] == "RESOURCE")) {
            ++i;
            if (i < w.size() && w[i] == "NAMED")
                ++i;
        }
    }
    std::string owner, name = i < w.size() ? w[i] : std::string();
    if (i + 2 < w.size() && w[i + 1] == ".") {
        owner = dictionaryName(name);
        name = w[i + 2];
    }
    return {capitalised(kind), owner, dictionaryName(name)};
}

std::string rowsText(ub4 n, const char *verb)
{
    return n == 1 ? "1 row " + std::string(verb) + "."
                  : std::to_string(n) + " rows " + verb + ".";
}

std::string elapsedText(std::chrono::steady_clock::duration d)
{
    long cs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 10);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Elapsed: %02ld:%02ld:%02ld.%02ld", cs / 360000,
                  cs / 6000 % 60, cs / 100 % 60, cs % 100);
    return buf;
}

} // namespace

std::string plusRelease()
{
    sword major = 0, minor = 0, update = 0, patch = 0, port = 0;
    OCIClientVersion(&major, &minor, &update, &patch, &port);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(update) +
           "." + std::to_string(patch) + "." + std::to_string(port);
}

namespace {

const char *const kUsage =
    "Usage 1: sqlplus -H | -V\n"
    "\n"
    "    -H             Displays the SQL*Plus version and the\n"
    "                   usage help.\n"
    "    -V             Displays the SQL*Plus version.\n"
    "\n"
    "Usage 2: sqlplus [ [<option>] [{logon | /nolog}] [<start>] ]\n"
    "\n"
    "  <option> is: [-L] [-S]\n"
    "\n"
    "    -L             Attempts to log on just once, instead of\n"
    "                   reprompting on error.\n"
    "    -S             Sets silent mode which suppresses the display of\n"
    "                   the SQL*Plus banner, prompts, and echoing of\n"
    "                   commands.\n"
    "\n"
    "  <logon> is: {<username>[/<password>][@<connect_identifier>] | / }\n"
    "              [AS {SYSDBA | SYSOPER}]\n"
    "\n"
    "    /NOLOG         Starts SQL*Plus without connecting to a\n"
    "                   database.\n"
    "\n"
    "  <start> is: @<URL>|<filename>[.<ext>] [<parameter> ...]\n";

} // namespace

std::string rtrim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Words separated by blanks; a word in single or double quotes keeps its
// blanks and loses the quotes (a doubled quote stands for one).
std::vector<Word> quotedWords(const std::string &s)
{
    std::vector<Word> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size())
            break;
        Word w;
        if (s[i] == '\'' || s[i] == '"') {
            w.quoted = true;
            char q = s[i++];
            while (i < s.size()) {
                if (s[i] == q) {
                    if (i + 1 < s.size() && s[i + 1] == q) {
                        w.text += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                w.text += s[i++];
            }
        } else {
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
                w.text += s[i++];
        }
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    for (Word &w : quotedWords(s))
        out.push_back(std::move(w.text));
    return out;
}

// SQL*Plus's abbreviations: at least `least` characters of `full`.
bool abbrev(const std::string &word, const char *least, const char *full)
{
    std::string w = upper(word);
    return w.size() >= std::strlen(least) && w.size() <= std::strlen(full) &&
           std::string(full).compare(0, w.size(), w) == 0;
}

bool isInteger(const std::string &s)
{
    if (s.empty())
        return false;
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    return i < s.size() && std::all_of(s.begin() + static_cast<long>(i), s.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool isNumberText(const std::string &s)
{
    std::string t = trim(s);
    if (t.empty())
        return false;
    return parseDouble(t).has_value();
}

SqlPlus::SqlPlus(bool silent, std::FILE *out) : silent_(silent), out_(out) {}

SqlPlus::~SqlPlus() = default;

void SqlPlus::print(const std::string &text)
{
    if (capture_) {
        *capture_ += text;
        return;
    }
    bool fromScript = sources_.size() > 1;
    if (set_.termOut || !fromScript) {
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }
    if (spool_)
        *spool_ << text << std::flush;
}

void SqlPlus::printRows(const std::vector<std::string> &lines)
{
    if (hideRows_)
        return;
    for (const std::string &line : lines) {
        bool fromScript = sources_.size() > 1;
        if (set_.termOut || !fromScript) {
            // Written by length: a value's zero byte must not end the line.
            std::string t = (set_.trimOut ? rtrim(line) : line) + "\n";
            std::fwrite(t.data(), 1, t.size(), out_);
        }
        if (spool_) {
            std::string t = rtrim(line);
            if (!set_.trimSpool && t.size() < static_cast<size_t>(set_.lineSize))
                t += std::string(static_cast<size_t>(set_.lineSize) - t.size(), ' ');
            *spool_ << t << "\n";
        }
    }
    std::fflush(out_);
}

void SqlPlus::prompt(const std::string &text)
{
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    if (spool_)
        *spool_ << text << std::flush;
}

std::optional<std::string> SqlPlus::readAnswer()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (spool_)
        *spool_ << "\n";
    return line;
}

std::optional<std::string> SqlPlus::readCommandLine()
{
    if (sources_.empty())
        return std::nullopt;
    Source &src = sources_.back();
    std::string line;
    bool got = src.file ? static_cast<bool>(std::getline(*src.file, line))
                        : static_cast<bool>(std::getline(std::cin, line));
    if (!got) {
        // The end of a script returns to its caller.
        if (src.file)
            sources_.pop_back();
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void SqlPlus::echoLine(const std::string &line, int lineNo)
{
    char num[16];
    std::snprintf(num, sizeof num, "%3d  ", lineNo);
    std::string shown = line;
    // A CONNECT echoed shows no password.
    auto [cmd, rest] = split1(line);
    if (abbrev(cmd, "CONN", "CONNECT") && rest.find('/') != std::string::npos) {
        size_t slash = line.find('/'), end = line.find_first_of("@ \t", slash);
        shown = line.substr(0, slash) + (end == std::string::npos ? "" : line.substr(end));
    }
    bool fromScript = sources_.size() > 1;
    if (fromScript && set_.echo)
        print((silent_ ? std::string() : lineNo == 1 ? set_.sqlPrompt : std::string(num)) +
              shown + "\n");
}

int SqlPlus::main(const std::vector<std::string> &args)
{
    predefine(nullptr);
    size_t i = 0;
    bool once = false;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        std::string o = upper(args[i]);
        if (o == "-S" || o == "-SILENT")
            silent_ = true;
        else if (o == "-L" || o == "-LOGON")
            once = true;
        else if (o == "-V" || o == "-VERSION") {
            std::fprintf(out_, "\nSQL*Plus: Release %s - Production\n\n", plusRelease().c_str());
            return 0;
        } else if (o == "-H" || o == "-HELP" || o == "-?") {
            std::fprintf(out_, "\nSQL*Plus: Release %s - Production\n\n%s\n", plusRelease().c_str(),
                         kUsage);
            return 0;
        } else {
            std::fprintf(out_, "SP2-0306: Invalid option.\n%s\n", kUsage);
            return 1;
        }
    }
    sources_.push_back(Source{});
    if (!silent_) {
        std::time_t now = std::time(nullptr);
        char when[64];
        std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", std::localtime(&now));
        std::fprintf(out_, "\nSQL*Plus: Release %s - Production on %s\n\n"
                           "Copyright (c) 1982, 2008, Oracle.  All rights reserved.\n\n",
                     plusRelease().c_str(), when);
    }
    std::string logon;
    bool nolog = false;
    for (; i < args.size() && args[i].rfind("@", 0) != 0; ++i) {
        if (upper(args[i]) == "/NOLOG") {
            nolog = true;
            continue;
        }
        logon += (logon.empty() ? "" : " ") + args[i];
    }
    // The logon may come quoted as one word ('sys/pw@db AS SYSDBA').
    logon = trim(logon);
    if (logon.size() >= 2 && (logon.front() == '\'' || logon.front() == '"') &&
        logon.back() == logon.front())
        logon = logon.substr(1, logon.size() - 2);
    try {
        if (!nolog) {
            std::string text = logon;
            bool given = !text.empty();
            for (int attempt = 1;; ++attempt) {
                if (!given) {
                    prompt("Enter user-name: ");
                    auto a = readAnswer();
                    if (!a) {
                        printLine("SP2-0157: unable to CONNECT to ORACLE after " +
                                  std::to_string(attempt) + " attempts, exiting SQL*Plus");
                        return 1;
                    }
                    text = *a;
                }
                given = false;
                auto acct = parseLogon(text);
                if (!acct) {
                    printLine("SP2-0306: Invalid option.");
                    printLine(kUsage);
                } else {
                    if (!acct->hasPassword && !acct->user.empty() && acct->user != "/") {
                        prompt("Enter password: ");
                        acct->password = readAnswer().value_or(std::string());
                        acct->hasPassword = true;
                    }
                    bool warned = false;
                    if (tryLogon(*acct, &warned)) {
                        // A warning's lines end with the blank lines before it.
                        if (!silent_)
                            print(std::string(warned ? "" : "\n") + "Connected to:\n" + db_.banner() + "\n\n");
                        break;
                    }
                }
                if (once) {
                    printLine("SP2-0751: Unable to connect to Oracle.  Exiting SQL*Plus");
                    return 1;
                }
                if (attempt == 3) {
                    printLine("SP2-0157: unable to CONNECT to ORACLE after 3 attempts, exiting "
                              "SQL*Plus");
                    return 1;
                }
            }
        }
        if (i < args.size()) {
            std::string start = args[i].substr(1);
            for (size_t k = i + 1; k < args.size(); ++k)
                start += " \"" + args[k] + "\"";
            startScript(start, false);
        }
        runSource(0);
        exitCommand("");
    } catch (const ExitRequest &e) {
        return e.code;
    }
}

void SqlPlus::runSource(size_t depth)
{
    bool inComment = false;
    while (sources_.size() > depth) {
        if (!silent_ && !sources_.back().file) {
            char num[16];
            std::snprintf(num, sizeof num, "%3d  ", static_cast<int>(buffer_.size()) + 1);
            prompt(inSql_ ? std::string(num) : set_.sqlPrompt);
        }
        const size_t here = sources_.size();
        auto line = readCommandLine();
        if (!line) {
            if (here == 1)
                break;
            continue;
        }
        echoLine(*line, inSql_ ? static_cast<int>(buffer_.size()) + 1 : 1);
        // A comment outside a statement is passed over; what follows its
        // end on the same line is read as a line of its own (a statement
        // with the comment before it, as typed; after a comment of several
        // lines, with the comment's last part blanked).
        const bool continuing = inComment;
        size_t commentStart = std::string::npos;
        if (continuing)
            commentStart = 0;
        else if (!inSql_ && trim(*line).rfind("/*", 0) == 0)
            commentStart = line->find("/*");
        if (commentStart != std::string::npos) {
            const size_t close = line->find("*/", continuing ? 0 : commentStart + 2);
            inComment = close == std::string::npos;
            if (inComment || trim(line->substr(close + 2)).empty())
                continue;
            std::string rest = *line;
            if (continuing)
                rest.replace(0, close + 2, std::string(close + 2, ' '));
            handleLine(rest);
            continue;
        }
        handleLine(*line);
    }
    // A statement left unfinished at the end of a script is not run.
    buffer_.clear();
    inSql_ = false;
}

void SqlPlus::handleLine(const std::string &input)
{
    std::string line = input;
    if (inSql_ && !plsql_) {
        // A line of a statement ending in "-" goes on on the next line, as
        // a command's does ("VALUES(1726-" then ",'JA'-"); not a line with
        // a comment ("-- ----"), nor a hyphen inside a string still open.
        auto continued = [&] {
            const std::string r = rtrim(line);
            if (r.empty() || r.back() != '-' || r.find("--") != std::string::npos)
                return false;
            size_t quotes = 0;
            for (const std::string &b : buffer_)
                quotes += std::count(b.begin(), b.end(), '\'');
            quotes += std::count(r.begin(), r.end(), '\'');
            return quotes % 2 == 0;
        };
        while (continued()) {
            auto next = readCommandLine();
            if (!next)
                break;
            const std::string r = rtrim(line);
            line = r.substr(0, r.size() - 1) + " " + *next;
        }
    }
    std::string t = trim(line);
    if (inSql_) {
        if (t == "/") {
            executeBuffer();
        } else if (set_.blockTerminator && t.size() == 1 && t[0] == *set_.blockTerminator) {
            lastSql_ = buffer_;
            currentLine_ = lastSql_.size();
            buffer_.clear();
            inSql_ = false;
        } else if (!plsql_ && t.empty() && !set_.blankLines) {
            lastSql_ = buffer_;
            currentLine_ = lastSql_.size();
            buffer_.clear();
            inSql_ = false;
        } else if (!plsql_ && !t.empty() && set_.sqlTerminator && t.back() == *set_.sqlTerminator) {
            std::string r = rtrim(line);
            buffer_.push_back(r.substr(0, r.size() - 1));
            executeBuffer();
        } else {
            buffer_.push_back(line);
        }
        return;
    }
    if (t.empty())
        return;
    if (t == "/") {
        if (lastSql_.empty()) {
            printLine("SP2-0103: Nothing in SQL buffer to run.");
        } else {
            buffer_ = lastSql_;
            executeBuffer();
        }
        return;
    }
    if (t.rfind("--", 0) == 0)
        return;
    // A comment before the line's first word leaves the kind of line to that word.
    std::string head = t;
    if (head.rfind("/*", 0) == 0 && head.find("*/", 2) != std::string::npos)
        head = trim(head.substr(head.find("*/", 2) + 2));
    std::string w = firstWord(head);
    bool sql = std::any_of(std::begin(kSqlStarts), std::end(kSqlStarts),
                           [&](const char *k) { return w == k; }) ||
               head[0] == '(';
    if (w == "SET") {
        std::string second = leadingWords(head, 2).size() > 1 ? leadingWords(head, 2)[1] : "";
        sql = second == "TRANSACTION" || second == "ROLE" || second == "CONSTRAINT" ||
              second == "CONSTRAINTS";
    }
    if (!sql) {
        // A command goes on on the next line after a "-" standing apart at
        // its end; the text of PROMPT, PAUSE and a remark does not.
        std::string command = head;
        const bool freeText = abbrev(w, "PRO", "PROMPT") || abbrev(w, "PAU", "PAUSE") ||
                              abbrev(w, "REM", "REMARK");
        while (!freeText && command.size() > 2 && command.back() == '-' &&
               std::isspace(static_cast<unsigned char>(command[command.size() - 2]))) {
            auto next = readCommandLine();
            if (!next)
                break;
            command = rtrim(command.substr(0, command.size() - 1)) + " " + trim(*next);
        }
        runCommand(command);
        return;
    }
    inSql_ = true;
    plsql_ = plsqlStart(t);
    buffer_.clear();
    handleLine(line);
}

void SqlPlus::runCommand(const std::string &raw)
{
    bool changed = false;
    std::string line = raw;
    auto [first, _] = split1(raw);
    if (!abbrev(first, "REM", "REMARK") && !abbrev(first, "DEF", "DEFINE"))
        line = substitute(raw, changed);
    if (line.rfind("@@", 0) == 0) {
        startScript(line.substr(2), true);
        return;
    }
    if (line[0] == '@') {
        startScript(line.substr(1), false);
        return;
    }
    // These commands are taken with or without a final ";" ("EXIT;", "SET
    // DEFINE OFF;", "WHENEVER SQLERROR EXIT SQL.SQLCODE ROLLBACK;", "CONNECT
    // sys/pw AS SYSDBA;").
    {
        std::string word = split1(line).first;
        if (!word.empty() && word.back() == ';')
            word.pop_back();
        const std::string u = upper(word);
        if (u == "EXIT" || u == "QUIT" || u == "WHENEVER" || abbrev(word, "SET", "SET") ||
            abbrev(word, "SHO", "SHOW") || abbrev(word, "DISC", "DISCONNECT") ||
            abbrev(word, "CONN", "CONNECT")) {
            line = rtrim(line);
            if (!line.empty() && line.back() == ';')
                line = rtrim(line.substr(0, line.size() - 1));
        }
    }
    auto [cmd, rest] = split1(line);
    if (abbrev(cmd, "REM", "REMARK")) {
    } else if (abbrev(cmd, "PRO", "PROMPT")) {
        printLine(rest);
    } else if (abbrev(cmd, "CONN", "CONNECT")) {
        connect(rest);
    } else if (abbrev(cmd, "DISC", "DISCONNECT")) {
        disconnect(true);
    } else if (upper(cmd) == "EXIT" || upper(cmd) == "QUIT") {
        exitCommand(rest);
    } else if (abbrev(cmd, "SET", "SET")) {
        set(rest);
    } else if (abbrev(cmd, "SHO", "SHOW")) {
        show(rest);
    } else if (abbrev(cmd, "DEF", "DEFINE")) {
        bool ch = false;
        define(substitute(rest, ch));
    } else if (abbrev(cmd, "UNDEF", "UNDEFINE")) {
        for (const std::string &n : words(rest)) {
            defines_.erase(upper(n));
            if (upper(n) == "_DATE")
                dynamicDate_ = false;
        }
    } else if (abbrev(cmd, "ACC", "ACCEPT")) {
        accept(rest);
    } else if (abbrev(cmd, "SPO", "SPOOL")) {
        spool(rest);
    } else if (abbrev(cmd, "STA", "START")) {
        startScript(rest, false);
    } else if (upper(cmd) == "WHENEVER") {
        whenever(rest);
    } else if (abbrev(cmd, "COL", "COLUMN")) {
        column(rest);
    } else if (abbrev(cmd, "HO", "HOST") || abbrev(cmd, "ED", "EDIT") || cmd[0] == '!') {
        // This SQL*Plus runs no operating system command and no editor, as
        // one started restricted would not.
        printLine("SP2-0738: Restricted command \"" +
                  (cmd[0] == '!' ? std::string("!") : upper(cmd)) + "\" not available");
    } else if (abbrev(cmd, "TTI", "TTITLE")) {
        title(ttitle_, "ttitle", rest, TitleKind::Top);
    } else if (abbrev(cmd, "BTI", "BTITLE")) {
        title(btitle_, "btitle", rest, TitleKind::Bottom);
    } else if (abbrev(cmd, "REPH", "REPHEADER")) {
        title(repHeader_, "repheader", rest, TitleKind::Report);
    } else if (abbrev(cmd, "REPF", "REPFOOTER")) {
        title(repFooter_, "repfooter", rest, TitleKind::Report);
    } else if (abbrev(cmd, "BRE", "BREAK")) {
        breakCommand(rest);
    } else if (abbrev(cmd, "COMP", "COMPUTE")) {
        compute(rest);
    } else if (abbrev(cmd, "CL", "CLEAR")) {
        clear(rest);
    } else if (abbrev(cmd, "DESC", "DESCRIBE")) {
        describe(rest);
    } else if (abbrev(cmd, "VAR", "VARIABLE")) {
        variable(rest);
    } else if (abbrev(cmd, "PRI", "PRINT")) {
        printVariables(rest);
    } else if (abbrev(cmd, "TIMI", "TIMING")) {
        timing(rest);
    } else if (abbrev(cmd, "PAU", "PAUSE")) {
        // Its text, or an empty line, then the wait for Return.
        printLine(rest);
        readAnswer();
    } else if (abbrev(cmd, "EXEC", "EXECUTE")) {
        std::string body = trim(rest);
        if (!body.empty() && body.back() == ';')
            body.pop_back();
        runSql("BEGIN " + body + "; END;");
    } else if (bufferCommand(line)) {
    } else {
        std::string head = line.size() > 10 ? line.substr(0, 10) + "..." : line;
        printLine("SP2-0734: unknown command beginning \"" + head + "\" - rest of line ignored.");
    }
}

// TIMING: timers nested in one another, the last started the current one.
void SqlPlus::timing(const std::string &args)
{
    const std::vector<std::string> w = words(args);
    const std::string clause = w.empty() ? std::string() : upper(w[0]);
    if (clause.empty()) {
        printLine(timers_.empty() ? std::string("no timing elements in use")
                                  : std::to_string(timers_.size()) +
                                        (timers_.size() == 1 ? " timing element in use" : " timing elements in use"));
    } else if (abbrev(clause, "STA", "START")) {
        std::string name;
        for (size_t k = 1; k < w.size(); ++k)
            name += (k > 1 ? " " : "") + w[k];
        timers_.push_back({name, std::chrono::steady_clock::now()});
    } else if (abbrev(clause, "SHO", "SHOW") || abbrev(clause, "STO", "STOP")) {
        const bool stop = abbrev(clause, "STO", "STOP");
        if (timers_.empty()) {
            printLine(stop ? "SP2-0325: no timing elements to stop" : "SP2-0324: no timing elements to show");
            return;
        }
        printLine("timing for: " + timers_.back().first);
        printLine(elapsedText(std::chrono::steady_clock::now() - timers_.back().second));
        if (stop)
            timers_.pop_back();
    } else {
        printLine("SP2-0158: unknown TIMING option \"" + w[0] + "\"");
    }
}

void SqlPlus::executeBuffer()
{
    lastSql_ = buffer_;
    currentLine_ = lastSql_.size();
    std::vector<std::string> lines = buffer_;
    buffer_.clear();
    inSql_ = false;
    std::string sql;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool changed = false;
        std::string s = substitute(lines[i], changed);
        if (changed && set_.verify) {
            char num[16];
            std::snprintf(num, sizeof num, "%3d", static_cast<int>(i + 1));
            printLine(std::string("old ") + num + ": " + lines[i]);
            printLine(std::string("new ") + num + ": " + s);
        }
        sql += (i ? "\n" : "") + s;
    }
    runSql(sql);
}

int SqlPlus::sessionDateWidth()
{
    // A Wednesday of September: the longest day and month names, which a
    // format pads every other to.
    try {
        auto cur = db_.execute("SELECT TO_CHAR(TO_DATE('2000-09-27 23:59:59', 'YYYY-MM-DD HH24:MI:SS')) "
                               "FROM DUAL");
        std::vector<Cell> row;
        if (cur->next(row) && !row.empty() && row[0])
            return std::max(1, static_cast<int>(std::count_if(row[0]->begin(), row[0]->end(), [](char c) {
                                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                            })));
    } catch (const OraFailure &) {
    }
    return 9;
}

// A query's rows in SQL*Plus's layout, with its titles, breaks and
// feedback; false when a fetch failed (its error shown).
bool SqlPlus::showQuery(Cursor &cur)
{
    if (!dateWidth_ && std::any_of(cur.columns().begin(), cur.columns().end(),
                                   [](const ColumnDesc &c) { return c.type == SQLT_DAT; }))
        dateWidth_ = sessionDateWidth();
    set_.dateWidth = dateWidth_.value_or(9);
    const std::map<std::string, ColumnFormat> formats = activeColumns();
    QueryLayout layout(set_, cur.columns(), formats);
    std::vector<Cell> row;
    if (ttitle_.on || btitle_.on || repHeader_.on || repFooter_.on) {
        // A new page's top title shows the NEW_VALUE of the row that
        // begins it; the foot of the page before, the values before it.
        PageTitles titles;
        titles.top = [&](int page, long line) {
            keepColumnValues(cur.columns(), row);
            return titleLines(ttitle_, TitleKind::Top, page, line);
        };
        titles.bottom = [&](int page, long line) {
            return titleLines(btitle_, TitleKind::Bottom, page, line);
        };
        titles.header = [&](int page, long line) {
            return titleLines(repHeader_, TitleKind::Report, page, line);
        };
        titles.footer = [&](int page, long line) {
            return titleLines(repFooter_, TitleKind::Report, page, line);
        };
        titles.headerPage = repHeader_.page;
        titles.footerPage = repFooter_.page;
        layout.titles(std::move(titles));
    }
    ReportBreaks report(breaks_, computes_, cur.columns(), layout);
    ub4 n = 0;
    try {
        while (cur.next(row)) {
            printRows(report.row(row));
            keepColumnValues(cur.columns(), row);
            ++n;
        }
        printRows(report.finish());
        printRows(layout.finish());
    } catch (const OraFailure &f) {
        printLine("ERROR:");
        printLine(f.what());
        printLine("");
        lastSqlCode_ = f.code;
        drainServerOutput();
        sqlError(f.code);
        return false;
    }
    bool said = false;
    if (n == 0 && set_.feedback > 0) {
        print("\nno rows selected\n");
        said = true;
    } else if (set_.feedback > 0 && n >= static_cast<ub4>(set_.feedback)) {
        print("\n" + rowsText(n, "selected") + "\n");
        said = true;
    }
    if (said || (n > 0 && set_.pageSize > 0))
        print("\n");
    return true;
}

void SqlPlus::runSql(const std::string &sql)
{
    if (!db_.connected()) {
        printLine("SP2-0640: Not connected");
        return;
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> w = leadingWords(sql, 12);
    std::vector<TextBind> binds;
    std::string u = upper(sql);
    const std::set<std::string> placeholders = placeholderNames(sql);
    for (auto &[name, bind] : variables_)
        if (placeholders.count(name))
            binds.push_back(bind);
    try {
        // A LOB is read as far as SET LONG shows it.
        db_.setLobLimit(static_cast<ub4>(set_.longWidth));
        const bool tracing = traced(w.empty() ? std::string() : w[0]);
        const std::map<std::string, long long> before = tracing ? traceStatistics() : std::map<std::string, long long>();
        auto cur = executeBinding(sql, binds, !w.empty() && (w[0] == "DECLARE" || w[0] == "BEGIN"));
        for (const TextBind &b : binds) {
            variables_[b.name].value = b.value;
            variables_[b.name].cursor = b.cursor;
            variables_[b.name].locator = b.locator;
        }
        if (cur->type() == OCI_STMT_SELECT) {
            noteTransaction(w, sql);
            hideRows_ = tracing && set_.autotrace == PlusSettings::Autotrace::TraceOnly;
            const bool shown = showQuery(*cur);
            hideRows_ = false;
            if (!shown)
                return;
            if (tracing)
                traceReport(sql, before, cur->rowCount());
        } else {
            drainServerOutput();
            std::string msg;
            const std::string verb = w.empty() ? "" : w[0];
            // The session's date format may have changed: DATE columns take
            // its width, found again when a query next shows one.
            if (verb == "ALTER" && w.size() > 1 && w[1] == "SESSION" && u.find("NLS_") != std::string::npos)
                dateWidth_.reset();
            const ub4 n = cur->rowCount();
            if (verb == "INSERT")
                msg = rowsText(n, "created");
            else if (verb == "UPDATE")
                msg = rowsText(n, "updated");
            else if (verb == "DELETE")
                msg = rowsText(n, "deleted");
            else if (verb == "MERGE")
                msg = rowsText(n, "merged");
            else if (verb == "DECLARE" || verb == "BEGIN")
                msg = "PL/SQL procedure successfully completed.";
            else if (verb == "CREATE" || verb == "ALTER" || verb == "DROP") {
                auto [kind, owner, name] = objectOf(w);
                const char *done = verb == "CREATE" ? "created" : verb == "ALTER" ? "altered" : "dropped";
                if (verb == "CREATE") {
                    std::string type = upper(kind);
                    // USER_ERRORS keeps a Java unit's errors under its own kind.
                    auto java = std::find(w.begin(), w.end(), "JAVA");
                    if (type == "JAVA" && java != w.end() && java + 1 != w.end())
                        type += " " + *(java + 1);
                    lastObject_ = {type, owner, name};
                }
                if (cur->warning() && cur->warning()->code == 24344) {
                    print("\nWarning: " + kind + " " + done + " with compilation errors.\n\n");
                    return;
                }
                msg = kind + " " + done + ".";
            } else if (verb == "TRUNCATE")
                msg = capitalised({w.size() > 1 ? w[1] : "TABLE"}) + " truncated.";
            else if (verb == "GRANT")
                msg = "Grant succeeded.";
            else if (verb == "REVOKE")
                msg = "Revoke succeeded.";
            else if (verb == "COMMIT")
                msg = "Commit complete.";
            else if (verb == "ROLLBACK")
                msg = "Rollback complete.";
            else if (verb == "SAVEPOINT")
                msg = "Savepoint created.";
            else if (verb == "LOCK")
                msg = "Table(s) Locked.";
            else if (verb == "COMMENT")
                msg = "Comment created.";
            else if (verb == "EXPLAIN")
                msg = "Explained.";
            else if (verb == "RENAME")
                msg = "Table renamed.";
            else if (verb == "ANALYZE")
                msg = capitalised({w.size() > 1 ? w[1] : "TABLE"}) + " analyzed.";
            else if (verb == "SET")
                msg = capitalised({w.size() > 1 ? w[1] : "TRANSACTION"}) + " set.";
            else if (verb == "CALL")
                msg = "Call completed.";
            else if (verb == "PURGE")
                msg = w.size() > 1 && (w[1] == "RECYCLEBIN" || w[1] == "DBA_RECYCLEBIN")
                          ? "Recyclebin purged."
                          : capitalised({w.size() > 1 ? w[1] : "TABLE"}) + " purged.";
            else if (verb == "FLASHBACK")
                msg = "Flashback complete.";
            else if (verb == "AUDIT")
                msg = "Audit succeeded.";
            else if (verb == "NOAUDIT")
                msg = "Noaudit succeeded.";
            else
                msg = "Statement processed.";
            if (set_.feedback > 0)
                print("\n" + msg + "\n\n");
            if (tracing)
                traceReport(sql, before, n);
            noteTransaction(w, sql);
            autoCommit(verb);
            if (set_.autoPrint && (verb == "DECLARE" || verb == "BEGIN") && !binds.empty()) {
                std::string names;
                for (const TextBind &b : binds)
                    names += b.name + " ";
                printVariables(names);
            }
        }
        if (cur->type() == OCI_STMT_SELECT)
            drainServerOutput();
        if (set_.timing)
            printLine(elapsedText(std::chrono::steady_clock::now() - started));
    } catch (const OraFailure &f) {
        printError(f, sql);
        drainServerOutput();
        if (set_.timing)
            printLine(elapsedText(std::chrono::steady_clock::now() - started));
        sqlError(f.code);
    }
}

void SqlPlus::printError(const OraFailure &f, const std::string &sql)
{
    // The statement's lines up to the one in error, a star under the
    // failing position, then the server's records.
    size_t offset = std::min<size_t>(static_cast<size_t>(std::max(f.offset, 0)), sql.size());
    size_t lineStart = 0;
    int lineNo = 1;
    for (size_t k = 0; k < offset; ++k) {
        if (sql[k] == '\n') {
            ++lineNo;
            lineStart = k + 1;
        }
    }
    size_t end = sql.find('\n', lineStart);
    print(sql.substr(0, end == std::string::npos ? std::string::npos : end) + "\n");
    printLine(std::string(offset - lineStart, ' ') + "*");
    printLine("ERROR at line " + std::to_string(lineNo) + ":");
    printLine(f.what());
    print("\n\n");
}

namespace {

// WHENEVER ... CONTINUE COMMIT or ROLLBACK, after the error.
void endAfterError(OciClient &db, const std::string &action)
{
    if (action.empty() || !db.connected())
        return;
    try {
        if (action == "COMMIT")
            db.commit();
        else
            db.rollback();
    } catch (const OraFailure &) {
    }
}

} // namespace

void SqlPlus::sqlError(int code)
{
    lastSqlCode_ = code;
    if (whenSqlError_)
        exitCommand(*whenSqlError_);
    endAfterError(db_, whenSqlContinue_);
    if (!whenSqlContinue_.empty())
        sinceCommit_ = 0;
}

void SqlPlus::osError()
{
    if (whenOsError_)
        exitCommand(*whenOsError_);
    endAfterError(db_, whenOsContinue_);
}

void SqlPlus::autoCommit(const std::string &verb)
{
    if (verb == "COMMIT" || verb == "ROLLBACK") {
        sinceCommit_ = 0;
        return;
    }
    // SET AUTOCOMMIT counts DML and PL/SQL blocks that went well; other
    // statements commit themselves or change nothing.
    if (set_.autoCommit <= 0 || (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE" &&
                                 verb != "MERGE" && verb != "DECLARE" && verb != "BEGIN"))
        return;
    if (++sinceCommit_ < set_.autoCommit)
        return;
    sinceCommit_ = 0;
    try {
        db_.commit();
        transactionOpen_ = false;
        if (set_.feedback > 0)
            print("Commit complete.\n");
    } catch (const OraFailure &f) {
        printLine(f.what());
    }
}

std::string SqlPlus::withSuffix(const std::string &name) const
{
    const size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        return name + "." + set_.suffix;
    return name;
}

void SqlPlus::startScript(const std::string &args, bool relative)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine("SP2-1506: START, @ or @@ command has no arguments");
        return;
    }
    std::string name = w[0];
    // "?" stands for the Oracle home.
    if (name[0] == '?')
        name = oracleHome() + name.substr(1);
    name = withSuffix(name);
    // The name as the message shows it: before @@ puts the caller's folder
    // in front.
    const std::string shown = name;
    if (relative && name[0] != '/') {
        for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
            if (it->file) {
                name = it->dir + name;
                break;
            }
        }
    }
    if (sources_.size() > kMaxNesting) {
        printLine("SP2-0309: SQL*Plus command procedures may only be nested to a depth of 20.");
        return;
    }
    auto file = std::make_unique<std::ifstream>(name);
    if (!*file) {
        printLine("SP2-0310: unable to open file \"" + (relative ? w[0] : shown) + "\"");
        osError();
        return;
    }
    Source s;
    s.file = std::move(file);
    size_t slash = name.find_last_of('/');
    s.dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (size_t k = 1; k < w.size(); ++k)
        defines_[std::to_string(k)] = w[k];
    // A nested script runs to its end before the caller reads on.
    std::vector<std::string> savedBuffer = std::move(buffer_);
    bool savedSql = inSql_, savedPlsql = plsql_;
    buffer_.clear();
    inSql_ = false;
    const size_t depth = sources_.size();
    sources_.push_back(std::move(s));
    runSource(depth);
    buffer_ = std::move(savedBuffer);
    inSql_ = savedSql;
    plsql_ = savedPlsql;
}

void SqlPlus::spool(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine(spool_ ? "currently spooling to " + spoolName_ : "not spooling currently");
        return;
    }
    std::string o = upper(w[0]);
    if (o == "OFF" || o == "OUT") {
        if (!spool_)
            printLine("not spooling currently");
        spool_.reset();
        return;
    }
    std::string name = w[0];
    // "?" stands for the Oracle home.
    if (name[0] == '?')
        name = oracleHome() + name.substr(1);
    size_t base = name.find_last_of('/');
    if (name.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos)
        name += ".lst";
    auto mode = std::ios::out | std::ios::trunc;
    if (w.size() > 1 && abbrev(w[1], "APP", "APPEND"))
        mode = std::ios::out | std::ios::app;
    else if (w.size() > 1 && abbrev(w[1], "CRE", "CREATE") && std::ifstream(name)) {
        printLine("SP2-0771: File \"" + name + "\" already exists.");
        printLine("Use another name or \"SPOOL filename[.ext] REPLACE\"");
        return;
    }
    spool_.reset();
    auto f = std::make_unique<std::ofstream>(name, mode);
    if (!*f) {
        printLine("SP2-0606: Cannot create SPOOL file \"" + name + "\"");
        osError();
        return;
    }
    spool_ = std::move(f);
    spoolName_ = name;
}

void SqlPlus::showErrors(const std::string &args)
{
    if (!db_.connected()) {
        printLine("SP2-0640: Not connected");
        return;
    }
    CreatedObject object = lastObject_;
    if (!trim(args).empty()) {
        // [type [schema.]name]: the kinds USER_ERRORS keeps, one or two words.
        const std::vector<std::string> w = leadingWords(args, 8);
        static const char *const kKinds[] = {"PACKAGE BODY", "TYPE BODY", "JAVA SOURCE", "JAVA CLASS",
                                             "FUNCTION",     "PROCEDURE", "PACKAGE",     "TRIGGER",
                                             "VIEW",         "TYPE",      "DIMENSION"};
        object = {};
        size_t i = 0;
        for (const std::string kind : kKinds) {
            const size_t space = kind.find(' ');
            if (space == std::string::npos ? (!w.empty() && w[0] == kind)
                                           : (w.size() > 1 && w[0] == kind.substr(0, space) &&
                                              w[1] == kind.substr(space + 1))) {
                object.type = kind;
                i = space == std::string::npos ? 1 : 2;
                break;
            }
        }
        if (i < w.size())
            object.name = dictionaryName(w[i]);
        if (i + 2 < w.size() && w[i + 1] == ".") {
            object.owner = object.name;
            object.name = dictionaryName(w[i + 2]);
            i += 2;
        }
        if (object.type.empty() || object.name.empty() || object.name == "." || i + 1 != w.size()) {
            printLine("Usage: SHOW ERRORS [{ FUNCTION | PROCEDURE | PACKAGE |");
            printLine("PACKAGE BODY | TRIGGER | VIEW");
            printLine("| TYPE | TYPE BODY | DIMENSION");
            printLine("| JAVA SOURCE | JAVA CLASS } [schema.]name]");
            return;
        }
    }
    if (object.type.empty()) {
        printLine("No errors.");
        return;
    }
    std::vector<TextBind> b{{"N", object.name, 128}, {"T", object.type, 128}};
    std::string sql = "SELECT LINE, POSITION, TEXT FROM USER_ERRORS WHERE NAME = :N AND TYPE = :T";
    if (!object.owner.empty()) {
        b.push_back({"O", object.owner, 128});
        sql = "SELECT LINE, POSITION, TEXT FROM ALL_ERRORS WHERE NAME = :N AND TYPE = :T AND OWNER = :O";
    }
    try {
        auto cur = db_.execute(sql + " ORDER BY LINE, POSITION, SEQUENCE", &b);
        std::vector<Cell> row;
        bool any = false;
        while (cur->next(row)) {
            if (!any) {
                printLine("Errors for " + object.type + " " +
                          (object.owner.empty() ? std::string() : object.owner + ".") + object.name + ":");
                printLine("");
                printLine("LINE/COL ERROR");
                printLine("-------- -----------------------------------------------------------------");
            }
            any = true;
            std::string at = row[0].value_or("") + "/" + row[1].value_or("");
            if (at.size() < 8)
                at += std::string(8 - at.size(), ' ');
            printLine(at + " " + row[2].value_or(""));
        }
        if (!any)
            printLine("No errors.");
    } catch (const OraFailure &f) {
        printLine(f.what());
    }
}

void SqlPlus::enableServerOutput()
{
    try {
        db_.run("BEGIN DBMS_OUTPUT.ENABLE(" +
                (set_.serverOutputSize ? std::to_string(*set_.serverOutputSize) : std::string("NULL")) +
                "); END;");
    } catch (const OraFailure &f) {
        printLine(f.what());
    }
}

void SqlPlus::drainServerOutput()
{
    if (!set_.serverOutput || !db_.connected())
        return;
    std::vector<TextBind> b{{"LINE", std::nullopt, 32767}, {"STATUS", std::nullopt, 10}};
    try {
        for (int guard = 0; guard < 1000000; ++guard) {
            db_.run("BEGIN DBMS_OUTPUT.GET_LINE(:LINE, :STATUS); END;", &b);
            if (b[1].value.value_or("1") != "0")
                break;
            printLine(b[0].value.value_or(std::string()));
        }
    } catch (const OraFailure &) {
    }
}

} // namespace vnsim::tools

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        vnsim::tools::SqlPlus plus(false, stdout);
        return plus.main(args);
    } catch (const std::exception &e) {
        std::fprintf(stdout, "%s\n", e.what());
        return 1;
    }
}
