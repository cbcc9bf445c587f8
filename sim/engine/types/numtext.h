#pragma once
// Binary floating-point numbers to and from their text in the C form ('.'
// the decimal point, no grouping) whatever the process's locale. The program
// that loads the simulator sets the C library's locale from the user's
// environment, and strtod, atof, printf's %f and %g and std::to_string follow
// it: under a comma locale "1.5" reads as 1 and 0.5 prints as "0,5". Header
// only, so that the home's programs share it with the engine.

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vnsim {

namespace numtext_internal {

// Whether a decimal text the type cannot hold is past its largest value
// (else below its smallest): its decimal exponent is positive.
inline bool beyondLargest(std::string_view t)
{
    size_t i = t.find_first_not_of("+-");
    long long exponent = 0;
    bool significant = false, point = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            point = true;
        } else if (!significant && t[i] == '0') {
            if (point)
                --exponent;
        } else {
            significant = true;
            if (!point)
                ++exponent;
        }
    }
    if (i + 1 < t.size()) {
        long long e = 0;
        std::from_chars(t.data() + i + 1 + (t[i + 1] == '+' ? 1 : 0), t.data() + t.size(), e);
        exponent += e;
    }
    return exponent > 0;
}

} // namespace numtext_internal

// The number a whole decimal text stands for ('1.5', '-2E+3', '+.5', 'inf'),
// none for anything else (blanks included). Past the type's largest value
// an infinity, below its smallest a zero, as strtod answers.
template <class F = double> std::optional<F> parseFloating(std::string_view text)
{
    std::string_view body = text;
    if (!body.empty() && body[0] == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body[0] == '-')
            return std::nullopt;
    }
    if (body.empty())
        return std::nullopt;
    F v{};
    const char *end = body.data() + body.size();
    const auto r = std::from_chars(body.data(), end, v);
    if (r.ptr != end)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        const F magnitude = numtext_internal::beyondLargest(body) ? std::numeric_limits<F>::infinity() : F(0);
        return body[0] == '-' ? -magnitude : magnitude;
    }
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

inline std::optional<double> parseDouble(std::string_view text) { return parseFloating<double>(text); }

// printf's "%.<precision>g" (general) or "%.<precision>f" (fixed) of v.
template <class F> std::string floatingText(F v, std::chars_format format, int precision)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, format, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

inline std::string generalText(double v, int significant)
{
    return floatingText(v, std::chars_format::general, significant);
}

inline std::string fixedText(double v, int decimals) { return floatingText(v, std::chars_format::fixed, decimals); }

} // namespace vnsim
