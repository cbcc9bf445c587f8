#pragma once
// Numbers as SQL*Plus shows them: fitted to a column without a format, or
// through a COLUMN FORMAT number model.

#include <optional>
#include <string>

namespace vnsim::tools {

// A number's text as the server gives it in a column `width` characters
// wide: as it is when it fits, else rounded to the decimals that fit, else
// (or when that keeps fewer significant digits) in scientific notation with
// as many digits as fit; '#'s when nothing does.
std::string fitNumber(const std::string &text, int width);

// A number format model of COLUMN ... FORMAT: 9, 0, $, B, S (first or
// last), MI, PR, the group and decimal separators (",", G, ".", D), V and
// EEEE, under FM or not.
class NumberFormat {
public:
    // None for a model of other elements.
    static std::optional<NumberFormat> parse(const std::string &model);
    // The characters every value takes.
    int width() const;
    // The value (the server's text) as the model writes it; '#'s when its
    // integer digits do not fit.
    std::string apply(const std::string &text) const;

private:
    bool fm_ = false, blankZero_ = false, dollar_ = false, eeee_ = false;
    enum class Sign { Default, LeadingS, TrailingS, TrailingMI, Brackets } sign_ = Sign::Default;
    std::string integer_;  // digit slots and separators before the point ('9', '0', ',')
    bool point_ = false;
    int decimals_ = 0;     // digit slots after the point
    int shift_ = 0;        // V: digits the value is multiplied by ten for
};

} // namespace vnsim::tools
