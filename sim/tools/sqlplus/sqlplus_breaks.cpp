// BREAK, COMPUTE and CLEAR, and the report lines they make of a query's
// rows.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"
#include "common/tooltext.h"
#include "engine/types/numtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vnsim::tools {

namespace {

// COMPUTE's functions by their abbreviations, with their default labels.
std::optional<std::pair<std::string, std::string>> computeFunction(const std::string &word)
{
    static const struct {
        const char *least, *full, *label;
    } known[] = {{"AVG", "AVG", "avg"},           {"COU", "COUNT", "count"},
                 {"MIN", "MINIMUM", "minimum"},   {"MAX", "MAXIMUM", "maximum"},
                 {"NUM", "NUMBER", "number"},     {"SUM", "SUM", "sum"},
                 {"STD", "STD", "std"},           {"VAR", "VARIANCE", "variance"}};
    for (const auto &k : known)
        if (abbrev(word, k.least, k.full))
            return std::pair<std::string, std::string>{k.full, k.label};
    return std::nullopt;
}

std::string breakNumberText(long double v)
{
    return floatingText(v, std::chars_format::general, 15);
}

size_t breakChars(const std::string &s)
{
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isNumericColumn(ub2 t)
{
    return t == SQLT_NUM || t == SQLT_INT || t == SQLT_FLT || t == SQLT_BFLOAT ||
           t == SQLT_BDOUBLE || t == SQLT_IBFLOAT || t == SQLT_IBDOUBLE || t == SQLT_VNU;
}

} // namespace

ReportBreaks::ReportBreaks(const std::vector<BreakSpec> &breaks,
                           const std::vector<ComputeSpec> &computes,
                           const std::vector<ColumnDesc> &cols, QueryLayout &layout)
    : layout_(layout), cols_(cols)
{
    auto columnOf = [&](const std::string &name) -> long {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name == name)
                return static_cast<long>(i);
        return -1;
    };
    std::optional<BreakSpec> report, row;
    for (const BreakSpec &b : breaks) {
        if (b.on == "REPORT") {
            report = b;
        } else if (b.on == "ROW") {
            rowSkip_ = b.skip;
            row = b;
        } else if (long c = columnOf(b.on); c >= 0) {
            Level l;
            l.spec = b;
            l.column = c;
            levels_.push_back(l);
        }
    }
    if (report)
        levels_.push_back(Level{*report, -1, std::nullopt});
    if (row) {
        rowLevel_ = levels_.size();
        levels_.push_back(Level{*row, -1, std::nullopt});
    }
    sums_.resize(levels_.size());
    for (size_t l = 0; l < levels_.size(); ++l)
        for (const ComputeSpec &c : computes) {
            long of = columnOf(c.of);
            if (c.on != levels_[l].spec.on || of < 0)
                continue;
            for (const auto &[function, label] : c.functions) {
                Sum sum;
                sum.column = static_cast<size_t>(of);
                sum.function = function;
                sum.label = label;
                sums_[l].push_back(sum);
            }
        }
}

void ReportBreaks::computedLines(size_t level, std::vector<std::string> &out)
{
    std::vector<Sum> &sums = sums_[level];
    if (sums.empty())
        return;
    const long breakColumn = levels_[level].column;
    // The column the label stands in: the break's, else the query's first,
    // printed or not (a NOPRINT first column hides REPORT's labels).
    const size_t labelColumn = breakColumn >= 0 ? static_cast<size_t>(breakColumn) : 0;
    auto blankRow = [&] { return std::vector<Cell>(cols_.size(), std::string()); };
    std::vector<Cell> marks = blankRow();
    if (breakColumn >= 0)
        marks[labelColumn] = std::string(static_cast<size_t>(layout_.width(labelColumn)), '*');
    for (const Sum &s : sums)
        marks[s.column] = std::string(static_cast<size_t>(layout_.width(s.column)), '-');
    auto lines = layout_.row(marks);
    out.insert(out.end(), lines.begin(), lines.end());
    // One line per function, always in this order whatever order COMPUTE
    // named them in.
    static const char *const kComputeOrder[] = {"AVG", "COUNT", "MINIMUM", "MAXIMUM",
                                                "NUMBER", "SUM", "STD", "VARIANCE"};
    for (const std::string function : kComputeOrder) {
        if (std::none_of(sums.begin(), sums.end(), [&](const Sum &s) { return s.function == function; }))
            continue;
        std::vector<Cell> line = blankRow();
        for (Sum &s : sums) {
            if (s.function != function)
                continue;
            const size_t w = static_cast<size_t>(layout_.width(labelColumn));
            std::string label = s.label;
            while (breakChars(label) > w)
                label.pop_back();
            line[labelColumn] = label + std::string(w - breakChars(label), ' ');
            std::optional<std::string> v;
            if (function == "COUNT")
                v = std::to_string(s.count);
            else if (function == "NUMBER")
                v = std::to_string(s.rows);
            else if (s.count == 0)
                v = std::nullopt;
            else if (function == "SUM")
                v = breakNumberText(s.total);
            else if (function == "AVG")
                v = breakNumberText(s.total / s.count);
            else if (function == "MINIMUM")
                v = s.least;
            else if (function == "MAXIMUM")
                v = s.most;
            else {
                long double var = s.count > 1 ? (s.squares - s.total * s.total / s.count) / (s.count - 1) : 0;
                var = std::max<long double>(var, 0);
                v = breakNumberText(function == "STD" ? std::sqrt(var) : var);
            }
            line[s.column] = v.value_or(std::string());
        }
        lines = layout_.row(line);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    for (Sum &s : sums) {
        s.total = s.squares = 0;
        s.count = s.rows = 0;
        s.least.reset();
        s.most.reset();
    }
}

std::vector<std::string> ReportBreaks::row(const std::vector<Cell> &values)
{
    std::vector<std::string> out;
    // The outermost column break whose value changed fires with every
    // break inside it, innermost first.
    size_t fired = levels_.size();
    if (any_) {
        for (size_t l = 0; l < levels_.size(); ++l)
            if (levels_[l].column >= 0 && levels_[l].last != values[static_cast<size_t>(levels_[l].column)]) {
                fired = l;
                break;
            }
        int skip = 0;
        bool page = false;
        for (size_t l = levels_.size(); l-- > fired;) {
            if (levels_[l].column < 0)
                continue;
            computedLines(l, out);
            skip = std::max(skip, levels_[l].spec.skip);
            page = page || levels_[l].spec.page;
        }
        if (page)
            layout_.breakPage();
        else
            out.insert(out.end(), static_cast<size_t>(skip), std::string());
    }
    std::vector<Cell> shown = values;
    for (size_t l = 0; l < levels_.size(); ++l) {
        Level &level = levels_[l];
        if (level.column < 0)
            continue;
        const size_t c = static_cast<size_t>(level.column);
        if (any_ && l < fired && !level.spec.duplicates)
            shown[c] = std::string();
        level.last = values[c];
    }
    for (std::vector<Sum> &sums : sums_)
        for (Sum &s : sums) {
            ++s.rows;
            const Cell &v = values[s.column];
            if (!v)
                continue;
            ++s.count;
            const bool numeric = isNumericColumn(cols_[s.column].type);
            if (numeric) {
                const long double x = parseFloating<long double>(*v).value_or(0);
                s.total += x;
                s.squares += x * x;
            }
            auto less = [&](const std::string &a, const std::string &b) {
                return numeric ? parseFloating<long double>(a).value_or(0) < parseFloating<long double>(b).value_or(0)
                               : a < b;
            };
            if (!s.least || less(*v, *s.least))
                s.least = *v;
            if (!s.most || less(*s.most, *v))
                s.most = *v;
        }
    any_ = true;
    auto lines = layout_.row(shown);
    out.insert(out.end(), lines.begin(), lines.end());
    if (rowLevel_)
        computedLines(*rowLevel_, out);
    if (rowSkip_ > 0)
        out.insert(out.end(), static_cast<size_t>(rowSkip_), std::string());
    return out;
}

std::vector<std::string> ReportBreaks::finish()
{
    std::vector<std::string> out;
    if (!any_)
        return out;
    // The end of the report fires every column break, innermost first, and
    // then REPORT's, below the lines the column breaks skip.
    int skip = 0;
    for (size_t l = levels_.size(); l-- > 0;)
        if (levels_[l].column >= 0) {
            computedLines(l, out);
            skip = std::max(skip, levels_[l].spec.skip);
        }
    for (size_t l = 0; l < levels_.size(); ++l)
        if (levels_[l].spec.on == "REPORT" && !sums_[l].empty()) {
            out.insert(out.end(), static_cast<size_t>(skip), std::string());
            computedLines(l, out);
        }
    return out;
}

void SqlPlus::breakCommand(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        if (breaks_.empty()) {
            printLine("SP2-0045: no break defined");
            return;
        }
        std::string text = "break on";
        for (const BreakSpec &b : breaks_) {
            text += " " + (b.on == "REPORT" || b.on == "ROW" ? upper(b.on) : b.on);
            if (b.page)
                text += " skip page";
            else if (b.skip)
                text += " skip " + std::to_string(b.skip);
            text += b.duplicates ? " dup" : " nodup";
        }
        printLine(text);
        return;
    }
    std::vector<BreakSpec> breaks;
    for (size_t k = 0; k < w.size(); ++k) {
        const std::string o = upper(w[k]);
        if (o == "ON" && k + 1 < w.size()) {
            BreakSpec b;
            const std::string name = upper(w[++k]);
            b.on = name == "REPORT" || name == "ROW" ? name : columnByAlias(name);
            breaks.push_back(b);
        } else if (!breaks.empty() && abbrev(o, "SKI", "SKIP") && k + 1 < w.size()) {
            const std::string n = upper(w[++k]);
            if (abbrev(n, "PAG", "PAGE"))
                breaks.back().page = true;
            else if (isInteger(n))
                breaks.back().skip = std::atoi(n.c_str());
            else {
                printLine("SP2-0083: Warning: SKIP value " + w[k] + " invalid");
                return;
            }
        } else if (!breaks.empty() && abbrev(o, "PAG", "PAGE")) {
            breaks.back().page = true;
        } else if (!breaks.empty() && abbrev(o, "NODUP", "NODUPLICATES")) {
            breaks.back().duplicates = false;
        } else if (!breaks.empty() && abbrev(o, "DUP", "DUPLICATES")) {
            breaks.back().duplicates = true;
        } else {
            printLine("SP2-0158: unknown BREAK option \"" + w[k] + "\"");
            return;
        }
    }
    breaks_ = breaks;
}

void SqlPlus::compute(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        if (computes_.empty())
            printLine("SP2-0043: no computes currently defined");
        for (const ComputeSpec &c : computes_) {
            std::string text = "COMPUTE";
            for (const auto &[function, label] : c.functions)
                text += " " + function + " LABEL '" + label + "'";
            printLine(text + " OF " + c.of + " ON " + c.on);
        }
        return;
    }
    std::vector<std::pair<std::string, std::string>> functions;
    size_t k = 0;
    for (; k < w.size(); ++k) {
        const std::string o = upper(w[k]);
        if (o == "OF")
            break;
        if (auto f = computeFunction(o)) {
            functions.push_back(*f);
        } else if (!functions.empty() && abbrev(o, "LAB", "LABEL") && k + 1 < w.size()) {
            functions.back().second = w[++k];
        } else {
            printLine("SP2-0084: COMPUTE function expected");
            return;
        }
    }
    std::vector<std::string> of, on;
    bool inOn = false;
    for (++k; k < w.size(); ++k) {
        const std::string o = upper(w[k]);
        if (o == "ON") {
            inOn = true;
            continue;
        }
        (inOn ? on : of).push_back(o == "REPORT" || o == "ROW" ? o : columnByAlias(o));
    }
    if (functions.empty() || of.empty() || on.empty()) {
        printLine("SP2-0085: COMPUTE ON keyword specified already");
        return;
    }
    // A COMPUTE of a column on a break replaces the one it had.
    for (const std::string &o : of)
        for (const std::string &b : on) {
            ComputeSpec c{o, b, functions};
            auto same = std::find_if(computes_.begin(), computes_.end(), [&](const ComputeSpec &x) {
                return x.of == o && x.on == b;
            });
            if (same != computes_.end())
                *same = c;
            else
                computes_.push_back(c);
        }
}

void SqlPlus::clear(const std::string &args)
{
    for (const std::string &word : words(args)) {
        const std::string o = upper(word);
        if (abbrev(o, "BRE", "BREAKS")) {
            breaks_.clear();
            printLine("breaks cleared");
        } else if (abbrev(o, "COMP", "COMPUTES")) {
            computes_.clear();
            printLine("computes cleared");
        } else if (abbrev(o, "COL", "COLUMNS")) {
            columns_.clear();
            printLine("columns cleared");
        } else if (abbrev(o, "BUFF", "BUFFER") || o == "SQL") {
            lastSql_.clear();
            printLine(o == "SQL" ? "sql cleared" : "buffer cleared");
        } else if (abbrev(o, "SCR", "SCREEN") || abbrev(o, "TIMI", "TIMING")) {
        } else {
            printLine("SP2-0158: unknown CLEAR option \"" + word + "\"");
            return;
        }
    }
}

} // namespace vnsim::tools
