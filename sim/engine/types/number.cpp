#include "engine/types/number.h"

#include "engine/engine.h"
#include "engine/types/numtext.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vnsim {

namespace {

// Unsigned big integers as decimal digit strings (most significant first).
std::string stripLeading(std::string s)
{
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    return s.substr(i);
}

int cmpMag(const std::string &a, const std::string &b)
{
    std::string x = stripLeading(a), y = stripLeading(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string addMag(const std::string &a, const std::string &b)
{
    std::string r;
    int carry = 0;
    int i = int(a.size()) - 1, j = int(b.size()) - 1;
    while (i >= 0 || j >= 0 || carry) {
        int s = carry + (i >= 0 ? a[i--] - '0' : 0) + (j >= 0 ? b[j--] - '0' : 0);
        r.push_back(char('0' + s % 10));
        carry = s / 10;
    }
    std::reverse(r.begin(), r.end());
    return stripLeading(r.empty() ? "0" : r);
}

// a >= b
std::string subMag(const std::string &a, const std::string &b)
{
    std::string r;
    int borrow = 0;
    int i = int(a.size()) - 1, j = int(b.size()) - 1;
    while (i >= 0) {
        int s = (a[i--] - '0') - borrow - (j >= 0 ? b[j--] - '0' : 0);
        borrow = s < 0;
        if (s < 0)
            s += 10;
        r.push_back(char('0' + s));
    }
    std::reverse(r.begin(), r.end());
    return stripLeading(r.empty() ? "0" : r);
}

std::string mulMag(const std::string &a, const std::string &b)
{
    std::vector<int> r(a.size() + b.size(), 0);
    for (int i = int(a.size()) - 1; i >= 0; --i)
        for (int j = int(b.size()) - 1; j >= 0; --j)
            r[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (int k = int(r.size()) - 1; k > 0; --k) {
        r[k - 1] += r[k] / 10;
        r[k] %= 10;
    }
    std::string s;
    for (int d : r)
        s.push_back(char('0' + d));
    return stripLeading(s);
}

// Quotient of a / b (b non-zero), integer: the exact quotient truncated,
// in GMP's division rather than one digit at a time.
std::string divMag(const std::string &a, const std::string &b)
{
    mpz_t x, y;
    mpz_init_set_str(x, a.c_str(), 10);
    mpz_init_set_str(y, b.c_str(), 10);
    mpz_tdiv_q(x, x, y);
    std::string q(mpz_sizeinbase(x, 10) + 2, '\0');
    mpz_get_str(q.data(), 10, x);
    q.resize(std::strlen(q.c_str()));
    mpz_clear(x);
    mpz_clear(y);
    return stripLeading(q.empty() ? "0" : q);
}

} // namespace

// Oracle keeps a NUMBER as up to 20 base-100 digits: 40 decimal digits when
// the first base-100 digit is two decimal ones (an even decimal exponent
// here), 39 when it is one (.0333... has 39 threes, .333... 40).
int Decimal::digitsKept(int exp)
{
    return exp % 2 == 0 ? kMaxDigits : kMaxDigits - 1;
}

bool Decimal::normalise()
{
    size_t lead = 0;
    while (lead < digits_.size() && digits_[lead] == '0')
        ++lead;
    digits_.erase(0, lead);
    exp_ -= int(lead);
    while (!digits_.empty() && digits_.back() == '0')
        digits_.pop_back();
    if (digits_.empty()) {
        neg_ = false;
        exp_ = 0;
        return false;
    }
    const int kept = digitsKept(exp_);
    // Trailing zeros are gone, so digits past the kept ones are never all zero.
    const bool rounded = int(digits_.size()) > kept;
    if (rounded) {
        // Round half away from zero at the last kept digit.
        bool up = digits_[size_t(kept)] >= '5';
        digits_.resize(size_t(kept));
        if (up) {
            std::string r = addMag(digits_, "1");
            if (r.size() > digits_.size())
                ++exp_;
            digits_ = r;
        }
        while (!digits_.empty() && digits_.back() == '0')
            digits_.pop_back();
    }
    // From 1E-130 up to but not including 1E126: above is an overflow, below
    // is zero.
    if (exp_ > kMaxExponent)
        throw oraError(1426);
    if (exp_ < kMinExponent) {
        digits_.clear();
        neg_ = false;
        exp_ = 0;
        return true;
    }
    return rounded;
}

Decimal Decimal::fromDigits(bool negative, std::string digits, int exponent, bool &rounded)
{
    Decimal d;
    d.neg_ = negative;
    d.digits_ = std::move(digits);
    d.exp_ = exponent;
    rounded = d.normalise();
    return d;
}

Decimal Decimal::fromInt(int64_t v)
{
    Decimal d;
    d.neg_ = v < 0;
    uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    d.digits_ = std::to_string(m);
    d.exp_ = int(d.digits_.size());
    d.normalise();
    return d;
}

std::optional<Decimal> Decimal::tryParse(const std::string &text)
{
    size_t i = 0, n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < n && blank(text[i]))
        ++i;
    while (n > i && blank(text[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;
    Decimal d;
    if (text[i] == '+' || text[i] == '-') {
        d.neg_ = text[i] == '-';
        ++i;
    }
    std::string intPart, fracPart;
    while (i < n && isdigit((unsigned char)text[i]))
        intPart += text[i++];
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isdigit((unsigned char)text[i]))
            fracPart += text[i++];
    }
    if (intPart.empty() && fracPart.empty())
        return std::nullopt;
    long e = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            eneg = text[i] == '-';
            ++i;
        }
        if (i == n || !isdigit((unsigned char)text[i]))
            return std::nullopt;
        // Far beyond the range either way: the digits no longer matter.
        while (i < n && isdigit((unsigned char)text[i]))
            e = std::min<long>(e * 10 + (text[i++] - '0'), 1000000);
        if (eneg)
            e = -e;
    }
    if (i != n)
        return std::nullopt;
    d.digits_ = intPart + fracPart;
    d.exp_ = int(long(intPart.size()) + e);
    d.normalise(); // ORA-01426 above the range
    return d;
}

Decimal Decimal::parse(const std::string &text)
{
    auto d = tryParse(text);
    if (!d)
        throw oraError(1722);
    return *d;
}

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        throw oraError(1426);
    return parse(generalText(v, 15));
}

bool Decimal::isInteger() const
{
    return digits_.empty() || int(digits_.size()) <= exp_;
}

int Decimal::compare(const Decimal &o) const
{
    if (neg_ != o.neg_)
        return neg_ ? -1 : 1;
    if (isZero() || o.isZero()) {
        if (isZero() && o.isZero())
            return 0;
        if (isZero())
            return o.neg_ ? 1 : -1;
        return neg_ ? -1 : 1;
    }
    int c;
    if (exp_ != o.exp_)
        c = exp_ < o.exp_ ? -1 : 1;
    else {
        int k = digits_.compare(o.digits_);
        c = k < 0 ? -1 : (k > 0 ? 1 : 0);
    }
    return neg_ ? -c : c;
}

Decimal Decimal::operator-() const
{
    Decimal d = *this;
    if (!d.isZero())
        d.neg_ = !d.neg_;
    return d;
}

Decimal Decimal::abs() const
{
    Decimal d = *this;
    d.neg_ = false;
    return d;
}

Decimal Decimal::operator+(const Decimal &o) const
{
    bool rounded;
    return plus(o, rounded);
}

Decimal Decimal::plus(const Decimal &o, bool &rounded) const
{
    rounded = false;
    if (isZero())
        return o;
    if (o.isZero())
        return *this;
    // value = M * 10^(exp - len)
    int e1 = exp_ - int(digits_.size()), e2 = o.exp_ - int(o.digits_.size());
    int common = std::min(e1, e2);
    std::string a = digits_ + std::string(e1 - common, '0');
    std::string b = o.digits_ + std::string(e2 - common, '0');
    Decimal r;
    if (neg_ == o.neg_) {
        r.digits_ = addMag(a, b);
        r.neg_ = neg_;
    } else {
        int c = cmpMag(a, b);
        if (c == 0)
            return Decimal();
        if (c > 0) {
            r.digits_ = subMag(a, b);
            r.neg_ = neg_;
        } else {
            r.digits_ = subMag(b, a);
            r.neg_ = o.neg_;
        }
    }
    r.exp_ = int(r.digits_.size()) + common;
    rounded = r.normalise();
    return r;
}

Decimal Decimal::operator-(const Decimal &o) const
{
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal &o) const
{
    if (isZero() || o.isZero())
        return Decimal();
    int e1 = exp_ - int(digits_.size()), e2 = o.exp_ - int(o.digits_.size());
    Decimal r;
    r.digits_ = mulMag(digits_, o.digits_);
    r.neg_ = neg_ != o.neg_;
    r.exp_ = int(r.digits_.size()) + e1 + e2;
    r.normalise();
    return r;
}

Decimal Decimal::operator/(const Decimal &o) const
{
    if (o.isZero())
        throw oraError(1476);
    if (isZero())
        return Decimal();
    int e1 = exp_ - int(digits_.size()), e2 = o.exp_ - int(o.digits_.size());
    // Scale the dividend so the quotient has enough digits to round.
    int k = kMaxDigits + 2 + int(o.digits_.size());
    std::string q = divMag(digits_ + std::string(k, '0'), o.digits_);
    Decimal r;
    r.digits_ = q;
    r.neg_ = neg_ != o.neg_;
    r.exp_ = int(q.size()) + e1 - k - e2;
    r.normalise();
    return r;
}

Decimal Decimal::mod(const Decimal &o) const
{
    if (o.isZero())
        return *this;
    // Integers of up to 18 digits: the exact remainder, which the quotient
    // below gives them too (it keeps 22 digits after the point at least).
    if (isInteger() && o.isInteger() && exp_ <= 18 && o.exp_ <= 18)
        return fromInt(toInt64() % o.toInt64());
    Decimal q = (*this / o).trunc(0);
    return *this - q * o;
}

Decimal Decimal::trunc(int scale) const
{
    if (isZero())
        return *this;
    int keep = exp_ + scale; // significant digits kept
    if (keep >= int(digits_.size()))
        return *this;
    if (keep <= 0)
        return Decimal();
    Decimal r = *this;
    r.digits_.resize(keep);
    r.normalise();
    return r;
}

Decimal Decimal::round(int scale) const
{
    if (isZero())
        return *this;
    int keep = exp_ + scale;
    if (keep >= int(digits_.size()))
        return *this;
    if (keep < 0)
        return Decimal();
    bool up = digits_[keep] >= '5';
    Decimal r = *this;
    r.digits_.resize(keep);
    if (up) {
        std::string s = addMag(r.digits_.empty() ? "0" : r.digits_, "1");
        if (s.size() > size_t(keep))
            r.exp_ += 1;
        r.digits_ = s;
    }
    r.normalise();
    return r;
}

Decimal Decimal::floor() const
{
    Decimal t = trunc(0);
    if (neg_ && !(t == *this))
        t = t - fromInt(1);
    return t;
}

Decimal Decimal::ceil() const
{
    Decimal t = trunc(0);
    if (!neg_ && !(t == *this))
        t = t + fromInt(1);
    return t;
}

int64_t Decimal::toInt64() const
{
    Decimal t = trunc(0);
    if (t.isZero())
        return 0;
    if (t.exp_ > 18)
        return t.neg_ ? INT64_MIN : INT64_MAX;
    std::string s = t.digits_ + std::string(t.exp_ - t.digits_.size(), '0');
    int64_t v = std::stoll(s);
    return t.neg_ ? -v : v;
}

double Decimal::toDouble() const
{
    return parseDouble(toString()).value_or(0);
}

// TO_CHAR without a format (the TM9 model): fixed notation with no leading
// zero, unless that takes more than 64 characters; then scientific notation
// with as few mantissa digits as the value needs and an exponent of at least
// two digits (the TME form): "1E+64", "-1.5E-70".
std::string Decimal::toString() const
{
    if (isZero())
        return "0";
    std::string s;
    if (neg_)
        s = "-";
    const int len = int(digits_.size());
    const size_t fixedLength = s.size() + (exp_ <= 0    ? size_t(1 - exp_ + len)
                                           : exp_ >= len ? size_t(exp_)
                                                         : size_t(len + 1));
    if (fixedLength <= kMaxTextLength) {
        if (exp_ <= 0)
            s += "." + std::string(size_t(-exp_), '0') + digits_;
        else if (exp_ >= len)
            s += digits_ + std::string(size_t(exp_ - len), '0');
        else
            s += digits_.substr(0, size_t(exp_)) + "." + digits_.substr(size_t(exp_));
        return s;
    }
    return toScientific();
}

std::string Decimal::toScientific() const
{
    if (isZero())
        return "0E+00";
    std::string s = neg_ ? "-" : "";
    s += digits_.substr(0, 1);
    if (digits_.size() > 1)
        s += "." + digits_.substr(1);
    const int e = exp_ - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return s + buf;
}

std::string Decimal::sortKey() const
{
    std::string k;
    if (isZero()) {
        k.push_back('\x02');
        return k;
    }
    unsigned e = unsigned(exp_ + 0x8000);
    if (!neg_) {
        k.push_back('\x03');
        k.push_back(char(e >> 8));
        k.push_back(char(e & 0xFF));
        k += digits_;
    } else {
        unsigned ne = 0xFFFF - e;
        k.push_back('\x01');
        k.push_back(char(ne >> 8));
        k.push_back(char(ne & 0xFF));
        for (char c : digits_)
            k.push_back(char(0xFF - (unsigned char)c));
        k.push_back('\xFF');
    }
    return k;
}

Decimal Decimal::fromSortKey(const std::string &k)
{
    Decimal d;
    if (k.empty() || k[0] == '\x02')
        return d;
    unsigned e = (unsigned((unsigned char)k[1]) << 8) | (unsigned char)k[2];
    if (k[0] == '\x03') {
        d.exp_ = int(e) - 0x8000;
        d.digits_ = k.substr(3);
    } else {
        d.neg_ = true;
        d.exp_ = int(0xFFFF - e) - 0x8000;
        for (size_t i = 3; i < k.size() && (unsigned char)k[i] != 0xFF; ++i)
            d.digits_.push_back(char(0xFF - (unsigned char)k[i]));
    }
    return d;
}

} // namespace vnsim
