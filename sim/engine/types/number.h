#pragma once
// Oracle NUMBER: a decimal of up to 20 base-100 digits (39 or 40 decimal
// ones) from 1E-130 up to but not including 1E126. Never a double: text in
// and text out are exact, arithmetic is done on decimal digits.

#include <cstdint>
#include <optional>
#include <string>

namespace vnsim {

class Decimal {
public:
    Decimal() = default;
    static Decimal fromInt(int64_t v);
    // Oracle's text to number rules: blanks around, sign, digits, point,
    // exponent. Throws ORA-01722 otherwise, ORA-01426 for a value of 1E126 or
    // more; one below 1E-130 is zero. tryParse answers nothing for a text
    // that is no number, and throws ORA-01426 as parse does.
    static Decimal parse(const std::string &text);
    static std::optional<Decimal> tryParse(const std::string &text);
    static Decimal fromDouble(double v); // for POWER/SQRT results only
    // 0.digits * 10^exponent, digits of any length (leading zeros too),
    // rounded as arithmetic rounds; ORA-01426 above the range. rounded tells
    // whether any digit was lost.
    static Decimal fromDigits(bool negative, std::string digits, int exponent, bool &rounded);

    bool isZero() const { return digits_.empty(); }
    bool isNegative() const { return neg_; }
    bool isInteger() const;
    int compare(const Decimal &o) const;
    bool operator==(const Decimal &o) const { return compare(o) == 0; }
    bool operator<(const Decimal &o) const { return compare(o) < 0; }

    Decimal operator-() const;
    Decimal operator+(const Decimal &o) const;
    // The same sum, and whether it lost digits: rounded, or below the range.
    Decimal plus(const Decimal &o, bool &rounded) const;
    Decimal operator-(const Decimal &o) const;
    Decimal operator*(const Decimal &o) const;
    Decimal operator/(const Decimal &o) const; // ORA-01476 on zero
    Decimal mod(const Decimal &o) const;        // Oracle MOD: sign of the dividend
    Decimal round(int scale) const;             // half away from zero
    Decimal trunc(int scale) const;
    Decimal floor() const;
    Decimal ceil() const;
    Decimal abs() const;

    int64_t toInt64() const; // truncates; saturates
    double toDouble() const;
    // Digits before the point (0 for |x| < 1) and significant digits.
    int integerDigits() const { return exp_ > 0 ? exp_ : 0; }
    int exponent() const { return exp_; }
    const std::string &digits() const { return digits_; }

    // Oracle's default text form (TO_CHAR without a format): ".5", "-12.25",
    // "1E+64"; never longer than kMaxTextLength.
    std::string toString() const;
    static constexpr size_t kMaxTextLength = 64;
    // Scientific notation with as few mantissa digits as the value needs
    // (TO_CHAR's TME model): "1E+00", "-1.25E-70".
    std::string toScientific() const;
    // A byte string whose memcmp order is the numeric order.
    std::string sortKey() const;
    static Decimal fromSortKey(const std::string &key);

private:
    static constexpr int kMaxDigits = 40;
    static constexpr int kMaxExponent = 126;  // 0.d * 10^126 is 1E125 and up
    static constexpr int kMinExponent = -129; // 0.1 * 10^-129 is 1E-130
    static int digitsKept(int exp);
    // Rounds to the digits kept; ORA-01426 above the range, zero below.
    // True when that lost a digit.
    bool normalise();
    bool neg_ = false;
    std::string digits_; // significant digits, no leading or trailing zeros
    int exp_ = 0;        // value = 0.digits_ * 10^exp_
};

} // namespace vnsim
