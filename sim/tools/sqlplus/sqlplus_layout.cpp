// Query output in SQL*Plus's layout: a heading and an underline per page,
// columns as wide as their type (numbers NUMWIDTH, right-aligned; text its
// declared width, heading cut to it), columns that do not fit LINESIZE
// continued on the next line, and long text wrapped inside its column.

#include "sqlplus/sqlplus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace vnsim::tools {

namespace {

bool isNumber(ub2 t)
{
    return t == SQLT_NUM || t == SQLT_INT || t == SQLT_FLT || t == SQLT_BFLOAT ||
           t == SQLT_BDOUBLE || t == SQLT_IBFLOAT || t == SQLT_IBDOUBLE || t == SQLT_VNU;
}

// LONG, CLOB, NCLOB, BLOB and LONG RAW values show their first LONG
// characters only.
bool isLong(ub2 t) { return t == SQLT_LNG || t == SQLT_CLOB || t == SQLT_BLOB || t == SQLT_LBI; }

// Characters of UTF-8 text (a continuation byte never starts one).
size_t chars(const std::string &s)
{
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first n characters of s and the rest.
std::pair<std::string, std::string> cut(const std::string &s, size_t n)
{
    size_t i = 0, seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == n)
                break;
            ++seen;
        }
        ++i;
    }
    return {s.substr(0, i), s.substr(i)};
}

std::string pad(const std::string &s, size_t width, bool right)
{
    size_t n = chars(s);
    if (n >= width)
        return s;
    return right ? std::string(width - n, ' ') + s : s + std::string(width - n, ' ');
}

int widthOf(const ColumnDesc &c, const PlusSettings &s, size_t headingLength)
{
    if (isNumber(c.type))
        return std::max<int>(s.numWidth, static_cast<int>(headingLength));
    switch (c.type) {
    case SQLT_CHR: case SQLT_AFC: case SQLT_VCS:
        return std::max<int>(1, static_cast<int>(c.size));
    case SQLT_DAT: return 9;
    case 180: case 187: case 231: case 232: return 28;
    case 181: case 188: return 35;
    case 182: case 183: case 189: case 190: return 30;
    case SQLT_BIN: return std::max<int>(1, static_cast<int>(c.size) * 2);
    case SQLT_RID: case SQLT_RDD: return 18;
    case SQLT_LNG: case SQLT_CLOB: case SQLT_BLOB: case SQLT_LBI: return s.longWidth;
    default: return 30;
    }
}

// A number's text as the server gives it ("-12.5", ".001", "1E+125"): sign,
// its significant digits and the power of ten of the first of them.
struct NumberParts {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    int exponent = 0;   // value = 0.d1d2... * 10^exponent
};

std::optional<NumberParts> numberParts(const std::string &text)
{
    NumberParts p;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        p.negative = text[i++] == '-';
    std::string digits;
    int pointAt = -1;
    for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
        if (text[i] == '.' && pointAt < 0)
            pointAt = static_cast<int>(digits.size());
        else if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits += text[i];
        else
            return std::nullopt;
    }
    if (digits.empty())
        return std::nullopt;
    int exp10 = 0;
    if (i < text.size()) {
        char *end = nullptr;
        long e = std::strtol(text.c_str() + i + 1, &end, 10);
        if (end == text.c_str() + i + 1 || *end)
            return std::nullopt;
        exp10 = static_cast<int>(e);
    }
    if (pointAt < 0)
        pointAt = static_cast<int>(digits.size());
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos)
        return p; // zero
    p.exponent = pointAt - static_cast<int>(lead) + exp10;
    p.digits = digits.substr(lead);
    p.digits.erase(p.digits.find_last_not_of('0') + 1);
    return p;
}

// The first n digits of p rounded half up; the exponent grows when a carry
// runs through them all.
std::pair<std::string, int> roundDigits(const NumberParts &p, int n)
{
    if (n <= 0) {
        // Rounding at a place above the first digit: 1 when the first digit
        // stands right below it and is 5 or more.
        if (n == 0 && !p.digits.empty() && p.digits[0] >= '5')
            return {"1", p.exponent + 1};
        return {"", p.exponent};
    }
    std::string d = p.digits.substr(0, static_cast<size_t>(n));
    int exponent = p.exponent;
    if (static_cast<int>(p.digits.size()) > n && p.digits[static_cast<size_t>(n)] >= '5') {
        int k = static_cast<int>(d.size()) - 1;
        while (k >= 0 && d[static_cast<size_t>(k)] == '9')
            d[static_cast<size_t>(k--)] = '0';
        if (k < 0) {
            d.insert(d.begin(), '1');
            d.pop_back();
            ++exponent;
        } else {
            ++d[static_cast<size_t>(k)];
        }
    }
    d.erase(d.find_last_not_of('0') + 1);
    return {d, exponent};
}

// Digits d (value 0.d * 10^exponent) written without an exponent: no zero
// before the point, none after the last digit.
std::string plainNumber(bool negative, const std::string &d, int exponent)
{
    if (d.empty())
        return "0";
    std::string s;
    if (exponent <= 0)
        s = "." + std::string(static_cast<size_t>(-exponent), '0') + d;
    else if (static_cast<int>(d.size()) <= exponent)
        s = d + std::string(static_cast<size_t>(exponent) - d.size(), '0');
    else
        s = d.substr(0, static_cast<size_t>(exponent)) + "." + d.substr(static_cast<size_t>(exponent));
    return negative ? "-" + s : s;
}

// A number in a column `width` characters wide, as SQL*Plus shows one
// without a format: as it is when it fits, else rounded to the decimals
// that fit, else (or when that keeps fewer significant digits) in
// scientific notation with as many digits as fit; '#'s when nothing does.
std::string fitNumber(const std::string &text, int width)
{
    if (static_cast<int>(text.size()) <= width && text.find_first_of("Ee") == std::string::npos)
        return text;
    std::optional<NumberParts> p = numberParts(text);
    if (!p)
        return text;
    const int sign = p->negative ? 1 : 0;
    // Scientific: d.dddE+xx with every digit of the mantissa shown.
    int sciPlaces = 0;
    std::optional<std::string> sci;
    for (int expWidth = 2; expWidth <= 3 && !sci; ++expWidth) {
        // A mantissa of one digit goes without its point.
        int decimals = width - sign - 4 - expWidth;
        if (decimals < 0 && width - sign - 3 - expWidth == 0)
            decimals = 0;
        if (decimals < 0)
            break;
        auto [d, e] = roundDigits(*p, decimals + 1);
        std::string exp = std::to_string(std::abs(e - 1));
        if (exp.size() > static_cast<size_t>(expWidth))
            continue;
        d.resize(static_cast<size_t>(decimals) + 1, '0');
        exp.insert(0, static_cast<size_t>(expWidth) - exp.size(), '0');
        sci = std::string(p->negative ? "-" : "") + d.substr(0, 1) +
              (decimals > 0 ? "." + d.substr(1) : std::string()) + "E" + (e - 1 < 0 ? "-" : "+") + exp;
        sciPlaces = decimals + 1;
    }
    // Fixed: as many decimals as fit after the integer part, kept while they
    // hold as many significant digits as the scientific form would.
    const int intChars = std::max(p->exponent, 0);
    const int decimals = width - sign - intChars - 1;
    if (intChars + sign <= width) {
        const int places = p->exponent + std::max(decimals, 0);
        auto [d, e] = roundDigits(*p, places);
        std::string fixed = plainNumber(p->negative, d, e);
        if (!d.empty() && static_cast<int>(fixed.size()) <= width &&
            (!sci || places >= sciPlaces || places >= static_cast<int>(p->digits.size())))
            return fixed;
    }
    return sci ? *sci : std::string(static_cast<size_t>(width), '#');
}

} // namespace

QueryLayout::QueryLayout(const PlusSettings &s, const std::vector<ColumnDesc> &cols,
                         const std::map<std::string, ColumnFormat> &formats)
    : s_(s)
{
    for (const ColumnDesc &c : cols) {
        Col col;
        col.heading = c.name;
        auto f = formats.find(c.name);
        if (f != formats.end() && f->second.heading)
            col.heading = *f->second.heading;
        col.right = col.number = isNumber(c.type);
        col.longValue = isLong(c.type);
        col.width = widthOf(c, s, chars(col.heading));
        if (f != formats.end()) {
            if (f->second.width)
                col.width = *f->second.width;
            col.print = !f->second.noPrint;
        }
        if (chars(col.heading) > static_cast<size_t>(col.width))
            col.heading = cut(col.heading, static_cast<size_t>(col.width)).first;
        cols_.push_back(col);
    }
    // Columns go on one line while they fit; a column wider than the line
    // stands alone.
    const size_t sep = chars(s.colSep);
    size_t used = 0;
    for (size_t i = 0; i < cols_.size(); ++i) {
        if (!cols_[i].print)
            continue;
        size_t w = static_cast<size_t>(cols_[i].width);
        if (lines_.empty() || used + sep + w > static_cast<size_t>(s.lineSize)) {
            lines_.emplace_back();
            used = w;
        } else {
            used += sep + w;
        }
        lines_.back().push_back(i);
    }
}

std::vector<std::string> QueryLayout::render(const std::vector<std::string> &cells,
                                             bool underline) const
{
    std::vector<std::string> out;
    for (const auto &line : lines_) {
        // Each cell may wrap over several lines of its own width.
        std::vector<std::vector<std::string>> parts;
        size_t height = 1;
        for (size_t i : line) {
            const Col &c = cols_[i];
            std::vector<std::string> chunks;
            std::string rest = underline ? std::string(static_cast<size_t>(c.width), '-') : cells[i];
            if (c.right && chars(rest) > static_cast<size_t>(c.width))
                rest = std::string(static_cast<size_t>(c.width), '#');
            size_t from = 0;
            while (true) {
                size_t nl = rest.find('\n', from);
                std::string seg = rest.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
                do {
                    auto [head, tail] = cut(seg, static_cast<size_t>(c.width));
                    chunks.push_back(head);
                    seg = tail;
                } while (!seg.empty());
                if (nl == std::string::npos)
                    break;
                from = nl + 1;
            }
            height = std::max(height, chunks.size());
            parts.push_back(std::move(chunks));
        }
        for (size_t h = 0; h < height; ++h) {
            std::string text;
            for (size_t k = 0; k < line.size(); ++k) {
                const Col &c = cols_[line[k]];
                if (k)
                    text += s_.colSep;
                text += pad(h < parts[k].size() ? parts[k][h] : std::string(),
                            static_cast<size_t>(c.width), c.right);
            }
            out.push_back(text);
        }
    }
    return out;
}

std::vector<std::string> QueryLayout::headingLines() const
{
    std::vector<std::string> names;
    for (const Col &c : cols_)
        names.push_back(c.heading);
    std::vector<std::string> head = render(names, false), under = render(names, true);
    // Heading and underline alternate line by line when the row wraps.
    std::vector<std::string> out;
    size_t perLine = head.size() / std::max<size_t>(lines_.size(), 1);
    for (size_t l = 0, h = 0, u = 0; l < lines_.size(); ++l) {
        for (size_t k = 0; k < perLine && h < head.size(); ++k)
            out.push_back(head[h++]);
        out.push_back(under[u++]);
    }
    return out;
}

std::vector<std::string> QueryLayout::row(const std::vector<Cell> &values)
{
    std::vector<std::string> cells;
    for (size_t i = 0; i < values.size(); ++i) {
        const Col &c = cols_[i];
        std::string v = values[i].value_or(std::string());
        if (c.number && values[i])
            v = fitNumber(v, c.width);
        else if (c.longValue)
            v = cut(v, static_cast<size_t>(std::max(s_.longWidth, 0))).first;
        cells.push_back(std::move(v));
    }
    std::vector<std::string> body = render(cells, false), out;
    if (s_.pageSize > 0) {
        std::vector<std::string> heads = s_.heading ? headingLines() : std::vector<std::string>();
        long top = s_.newPage + static_cast<long>(heads.size());
        if (first_ || linesOnPage_ + static_cast<long>(body.size()) > s_.pageSize) {
            for (int i = 0; i < s_.newPage; ++i)
                out.emplace_back();
            out.insert(out.end(), heads.begin(), heads.end());
            linesOnPage_ = top;
        }
        linesOnPage_ += static_cast<long>(body.size());
    }
    first_ = false;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace vnsim::tools
