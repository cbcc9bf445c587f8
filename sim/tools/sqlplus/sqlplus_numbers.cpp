#include "sqlplus/sqlplus_numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vnsim::tools {

namespace {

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

} // namespace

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


std::optional<NumberFormat> NumberFormat::parse(const std::string &model)
{
    std::string m;
    for (char c : model)
        m += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    NumberFormat f;
    size_t i = 0;
    auto takes = [&](const char *word) {
        size_t n = std::char_traits<char>::length(word);
        if (m.compare(i, n, word) != 0)
            return false;
        i += n;
        return true;
    };
    while (i < m.size()) {
        if (takes("FM"))
            f.fm_ = true;
        else if (takes("B"))
            f.blankZero_ = true;
        else if (takes("$"))
            f.dollar_ = true;
        else if (f.sign_ == Sign::Default && takes("S"))
            f.sign_ = Sign::LeadingS;
        else
            break;
    }
    int slots = 0;
    bool afterV = false;
    for (; i < m.size(); ++i) {
        const char c = m[i];
        if (c == '9' || c == '0') {
            ++slots;
            if (f.point_)
                ++f.decimals_;
            else
                f.integer_ += c;
            if (afterV)
                ++f.shift_;
        } else if (c == ',' || c == 'G') {
            if (f.point_ || f.integer_.empty() || afterV)
                return std::nullopt;
            f.integer_ += ',';
        } else if (c == '.' || c == 'D') {
            if (f.point_ || afterV)
                return std::nullopt;
            f.point_ = true;
        } else if (c == 'V') {
            if (f.point_ || afterV)
                return std::nullopt;
            afterV = true;
        } else if (c == '$' && !f.point_) {
            f.dollar_ = true;
        } else {
            break;
        }
    }
    if (slots == 0)
        return std::nullopt;
    if (takes("EEEE"))
        f.eeee_ = true;
    if (f.sign_ == Sign::Default) {
        if (takes("MI"))
            f.sign_ = Sign::TrailingMI;
        else if (takes("PR"))
            f.sign_ = Sign::Brackets;
        else if (takes("S"))
            f.sign_ = Sign::TrailingS;
    }
    if (i != m.size() || (f.eeee_ && f.shift_))
        return std::nullopt;
    return f;
}

int NumberFormat::width() const
{
    int w = static_cast<int>(integer_.size()) + (point_ ? 1 : 0) + decimals_ + (dollar_ ? 1 : 0) +
            (eeee_ ? 4 : 0);
    return w + (sign_ == Sign::Brackets ? 2 : 1);
}

std::string NumberFormat::apply(const std::string &text) const
{
    std::optional<NumberParts> p = numberParts(text);
    if (!p)
        return text;
    p->exponent += shift_;
    const int slots = static_cast<int>(std::count_if(integer_.begin(), integer_.end(),
                                                     [](char c) { return c != ','; }));
    const std::string overflow(static_cast<size_t>(width()), '#');
    std::string body;
    bool zero = false;
    if (eeee_) {
        auto [d, e] = roundDigits(*p, slots + decimals_);
        zero = d.empty();
        const int shown = zero ? 0 : e - slots;
        d.resize(static_cast<size_t>(slots + decimals_), '0');
        std::string exp = std::to_string(std::abs(shown));
        if (exp.size() < 2)
            exp.insert(0, 2 - exp.size(), '0');
        body = d.substr(0, static_cast<size_t>(slots)) +
               (point_ ? "." + d.substr(static_cast<size_t>(slots)) : std::string()) + "E" +
               (shown < 0 ? "-" : "+") + exp;
    } else {
        auto [d, e] = roundDigits(*p, p->exponent + decimals_);
        zero = d.empty();
        std::string intDigits, frac;
        if (e > 0) {
            intDigits = d.substr(0, static_cast<size_t>(std::min<int>(e, static_cast<int>(d.size()))));
            intDigits.resize(static_cast<size_t>(e), '0');
            frac = static_cast<int>(d.size()) > e ? d.substr(static_cast<size_t>(e)) : std::string();
        } else if (!zero) {
            frac = std::string(static_cast<size_t>(-e), '0') + d;
        }
        frac.resize(static_cast<size_t>(decimals_), '0');
        const int n = static_cast<int>(intDigits.size());
        if (n > slots)
            return overflow;
        // Digits show from the first the value has or the model's first 0;
        // a group separator only after a digit shown.
        const size_t firstZero = integer_.find('0');
        bool started = false;
        int k = 0;
        std::string whole;
        for (size_t pos = 0; pos < integer_.size(); ++pos) {
            if (integer_[pos] == ',') {
                whole += started ? ',' : ' ';
                continue;
            }
            if (k >= slots - n || pos >= firstZero) {
                started = true;
                whole += k >= slots - n ? intDigits[static_cast<size_t>(k - (slots - n))] : '0';
            } else {
                whole += ' ';
            }
            ++k;
        }
        // A whole number of no integer digits still shows its zero.
        if (!started && decimals_ == 0 && !whole.empty())
            whole.back() = '0';
        body = whole + (point_ ? "." + frac : std::string());
    }
    if (blankZero_ && zero)
        return std::string(static_cast<size_t>(width()), ' ');
    const bool negative = p->negative && !zero;
    std::string core = (dollar_ ? "$" : "") + body.substr(std::min(body.find_first_not_of(' '), body.size()));
    switch (sign_) {
    case Sign::Default: core = (negative ? "-" : "") + core; break;
    case Sign::LeadingS: core = (negative ? "-" : "+") + core; break;
    case Sign::TrailingS: core += negative ? "-" : "+"; break;
    case Sign::TrailingMI: core += negative ? "-" : (fm_ ? "" : " "); break;
    case Sign::Brackets: core = negative ? "<" + core + ">" : (fm_ ? core : " " + core + " "); break;
    }
    if (static_cast<int>(core.size()) > width())
        return overflow;
    return fm_ ? core : std::string(static_cast<size_t>(width()) - core.size(), ' ') + core;
}

} // namespace vnsim::tools
