// TTITLE and BTITLE: the titles at the top and the foot of every page of a
// query's output, and REPHEADER and REPFOOTER: the report's header and
// footer, once each. A page title given as one word or one quoted text
// alone is the old form (date and page number above centred text for the
// top, centred text below a blank line for the foot); anything else, and a
// report's header or footer always, is read as clauses placing texts and
// variables on the title's lines.

#include "common/localtime.h"
#include "common/tooltext.h"
#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_numbers.h"
#include "sqlplus/sqlplus_words.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vnsim::tools {

namespace {

bool titleKeyword(const std::string &w)
{
    return abbrev(w, "LE", "LEFT") || abbrev(w, "CE", "CENTER") || abbrev(w, "R", "RIGHT") ||
           abbrev(w, "S", "SKIP") || upper(w) == "COL" || upper(w) == "TAB" || upper(w) == "BOLD" ||
           abbrev(w, "FOR", "FORMAT");
}

// UTF-8 text as its characters, one string each.
std::vector<std::string> titleChars(const std::string &s)
{
    std::vector<std::string> out;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty())
            out.back() += c;
        else
            out.emplace_back(1, c);
    }
    return out;
}

// The lines of a title in the making: texts are gathered in groups, each
// placed where its LEFT, CENTER, RIGHT, COL or TAB puts it when the next
// such clause, a SKIP or the end closes it.
class TitleLines {
public:
    explicit TitleLines(int lineSize) : width_(lineSize) {}

    enum class Align { Left, Center, Right };
    void align(Align a, long at)
    {
        close();
        align_ = a;
        start_ = at;
    }
    void tab(long n)
    {
        close();
        align_ = Align::Left;
        start_ = std::max(0L, pos_ + n);
    }
    void text(const std::string &t) { group_ += t; }
    void bold() { bold_ = true; }
    void skip(long n)
    {
        close();
        if (n == 0) {
            pos_ = start_ = 0;
            return;
        }
        for (long i = 0; i < n; ++i)
            endLine();
    }
    std::vector<std::string> finish()
    {
        close();
        if (!cells_.empty())
            endLine();
        return lines_;
    }
    size_t linesDone() const { return lines_.size(); }

private:
    void close()
    {
        if (group_.empty())
            return;
        std::vector<std::string> chars = titleChars(group_);
        const long n = static_cast<long>(chars.size());
        long at = start_;
        if (align_ == Align::Center)
            at = std::max(0L, (width_ - n) / 2);
        else if (align_ == Align::Right)
            at = std::max(0L, width_ - n);
        if (static_cast<long>(cells_.size()) < at + n)
            cells_.resize(static_cast<size_t>(at + n), " ");
        for (long i = 0; i < n; ++i)
            cells_[static_cast<size_t>(at + i)] = chars[static_cast<size_t>(i)];
        pos_ = at + n;
        start_ = pos_;
        group_.clear();
    }
    void endLine()
    {
        std::string line;
        for (const std::string &c : cells_)
            line += c;
        // Bold text shows as its line printed three times over.
        for (int i = 0; i < (bold_ ? 3 : 1); ++i)
            lines_.push_back(line);
        cells_.clear();
        pos_ = start_ = 0;
        bold_ = false;
    }

    long width_;
    std::vector<std::string> cells_;
    std::vector<std::string> lines_;
    std::string group_;
    Align align_ = Align::Left;
    long start_ = 0, pos_ = 0;
    bool bold_ = false;
};

std::string titleDate()
{
    return localTimeText("%a %b %d");
}

} // namespace

std::string releaseNumber(const std::string &banner)
{
    const size_t at = banner.find("Release ");
    if (at == std::string::npos)
        return "0";
    int parts[5] = {0, 0, 0, 0, 0};
    const char *p = banner.c_str() + at + 8;
    for (int &part : parts) {
        char *end = nullptr;
        part = static_cast<int>(std::strtol(p, &end, 10));
        if (end == p || *end != '.') {
            p = end;
            break;
        }
        p = end + 1;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d%02d%02d%02d%02d", parts[0], parts[1], parts[2], parts[3], parts[4]);
    return buf;
}


void SqlPlus::title(PageTitle &t, const char *name, const std::string &args, TitleKind kind)
{
    std::string rest = trim(args);
    const std::string u = upper(rest);
    if (rest.empty())
        showTitle(t, name, kind);
    else if (u == "OFF")
        t.on = false;
    else if (u == "ON")
        t.on = true;
    else {
        // PAGE, first, gives a report's header or footer a page of its own.
        bool page = false;
        if (kind == TitleKind::Report) {
            const std::vector<Word> first = quotedWords(rest);
            if (!first.empty() && !first[0].quoted && upper(first[0].text) == "PAGE") {
                page = true;
                rest = trim(rest.substr(rest.find_first_of(" \t") == std::string::npos
                                            ? rest.size()
                                            : rest.find_first_of(" \t")));
            }
        }
        t.text = rest;
        t.page = page;
        t.on = true;
    }
}

void SqlPlus::showTitle(const PageTitle &t, const char *name, TitleKind kind)
{
    if (kind == TitleKind::Report && t.text.empty() && !t.page) {
        printLine(std::string(name) + (t.on ? " ON" : " OFF") + " and is NULL");
        return;
    }
    const std::string text = (t.page ? std::string("PAGE") + (t.text.empty() ? "" : " ") : std::string()) + t.text;
    printLine(std::string(name) + (t.on ? " ON" : " OFF") + " and is the following " +
              std::to_string(text.size()) + " characters:");
    if (!text.empty())
        printLine(text);
}

std::vector<std::string> SqlPlus::titleLines(const PageTitle &t, TitleKind kind, int page, long line)
{
    if (!t.on || t.text.empty())
        return {};
    const std::vector<Word> tokens = quotedWords(t.text);
    const bool top = kind == TitleKind::Top;
    if (kind != TitleKind::Report && tokens.size() == 1 && (tokens[0].quoted || !titleKeyword(tokens[0].text))) {
        // The old form: HEADSEP ("|") parts the text into centred lines.
        std::vector<std::string> out;
        TitleLines lines(set_.lineSize);
        if (top) {
            char page4[16];
            std::snprintf(page4, sizeof page4, "%4d", page);
            lines.text(titleDate());
            lines.align(TitleLines::Align::Right, 0);
            lines.text(std::string("page ") + page4);
            lines.skip(1);
        } else {
            lines.skip(1);
        }
        const std::string &text = tokens[0].text;
        for (size_t from = 0;;) {
            const size_t bar = set_.headSep ? text.find(*set_.headSep, from) : std::string::npos;
            lines.align(TitleLines::Align::Center, 0);
            lines.text(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            lines.skip(1);
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        if (top)
            lines.skip(1);
        return lines.finish();
    }
    TitleLines lines(set_.lineSize);
    std::optional<NumberFormat> numberModel;
    std::optional<int> textWidth;
    // A number shows through the FORMAT in force, else NUMWIDTH wide.
    auto number = [&](const std::string &v) {
        if (numberModel)
            return numberModel->apply(v);
        std::string shown = fitNumber(v, set_.numWidth);
        if (shown.size() < static_cast<size_t>(set_.numWidth))
            shown.insert(0, static_cast<size_t>(set_.numWidth) - shown.size(), ' ');
        return shown;
    };
    auto text = [&](std::string v) {
        if (textWidth) {
            std::vector<std::string> chars = titleChars(v);
            v.clear();
            for (size_t i = 0; i < chars.size() && i < static_cast<size_t>(*textWidth); ++i)
                v += chars[i];
            if (chars.size() < static_cast<size_t>(*textWidth))
                v += std::string(static_cast<size_t>(*textWidth) - chars.size(), ' ');
        }
        return v;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Word &tok = tokens[k];
        const std::string w = upper(tok.text);
        auto argument = [&](long fallback) {
            if (k + 1 < tokens.size() && !tokens[k + 1].quoted && isInteger(tokens[k + 1].text))
                return std::strtol(tokens[++k].text.c_str(), nullptr, 10);
            return fallback;
        };
        if (tok.quoted)
            lines.text(text(tok.text));
        else if (abbrev(w, "LE", "LEFT"))
            lines.align(TitleLines::Align::Left, 0);
        else if (abbrev(w, "CE", "CENTER"))
            lines.align(TitleLines::Align::Center, 0);
        else if (abbrev(w, "R", "RIGHT"))
            lines.align(TitleLines::Align::Right, 0);
        else if (abbrev(w, "S", "SKIP"))
            lines.skip(argument(1));
        else if (w == "COL")
            lines.align(TitleLines::Align::Left, std::max(0L, argument(1) - 1));
        else if (w == "TAB")
            lines.tab(argument(0));
        else if (w == "BOLD")
            lines.bold();
        else if (abbrev(w, "FOR", "FORMAT") && k + 1 < tokens.size()) {
            const std::string model = upper(tokens[++k].text);
            numberModel.reset();
            textWidth.reset();
            if (model.size() > 1 && model[0] == 'A' && isInteger(model.substr(1)))
                textWidth = std::atoi(model.c_str() + 1);
            else if (auto f = NumberFormat::parse(model))
                numberModel = f;
            else
                printLine("SP2-0246: Illegal FORMAT string \"" + tokens[k].text + "\"");
        } else if (w == "SQL.PNO")
            lines.text(number(std::to_string(page)));
        else if (w == "SQL.LNO")
            lines.text(number(std::to_string(line + static_cast<long>(lines.linesDone()))));
        else if (w == "SQL.SQLCODE")
            lines.text(number(std::to_string(lastSqlCode_)));
        else if (w == "SQL.RELEASE")
            lines.text(number(releaseNumber(db_.banner())));
        else if (w == "SQL.USER")
            lines.text(text(db_.user()));
        else if (auto v = defined(w))
            lines.text(text(*v));
        else
            lines.text(text(tok.text));
    }
    return lines.finish();
}

} // namespace vnsim::tools
