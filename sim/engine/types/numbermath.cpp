#include "engine/types/numbermath.h"

#include "engine/engine.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vnsim {

namespace {

// Working values are fixed point: an integer v standing for v / 2^bits.
// Bits beyond the digits a NUMBER keeps, so that a result rounded once
// into a NUMBER has every digit of the true value's.
constexpr long kGuardBits = 320;

mpz_class tenTo(long n)
{
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return r;
}

long bitLength(const mpz_class &v)
{
    return v == 0 ? 0 : long(mpz_sizeinbase(v.get_mpz_t(), 2));
}

mpz_class shifted(const mpz_class &v, long by)
{
    mpz_class r;
    if (by >= 0)
        mpz_mul_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(by));
    else
        mpz_tdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-by));
    return r;
}

// Bits enough for a value of x's decimal exponent, at either end of the
// range, to keep its digits through the steps that follow.
long bitsFor(const Decimal &x)
{
    return kGuardBits + 4L * std::abs(long(x.exponent()));
}

mpz_class fixedOf(const Decimal &d, long bits)
{
    const ScaledInteger s = scaledOf(d);
    if (s.scale <= 0)
        return shifted(s.num * tenTo(-s.scale), bits);
    mpz_class r = shifted(s.num, bits);
    mpz_tdiv_q(r.get_mpz_t(), r.get_mpz_t(), tenTo(s.scale).get_mpz_t());
    return r;
}

mpz_class one(long bits)
{
    return shifted(mpz_class(1), bits);
}

mpz_class mul(const mpz_class &a, const mpz_class &b, long bits)
{
    return shifted(a * b, -bits);
}

mpz_class quotient(const mpz_class &a, const mpz_class &b, long bits)
{
    mpz_class r = shifted(a, bits);
    mpz_tdiv_q(r.get_mpz_t(), r.get_mpz_t(), b.get_mpz_t());
    return r;
}

mpz_class rootOf(const mpz_class &a, long bits)
{
    mpz_class r = shifted(a, bits);
    mpz_sqrt(r.get_mpz_t(), r.get_mpz_t());
    return r;
}

// v * 2^exp2 as a NUMBER holds it.
Decimal decimalOfBinary(const mpz_class &v, long exp2)
{
    if (v == 0)
        return Decimal();
    const bool negative = v < 0;
    mpz_class a = abs(v);
    long scale = 0;
    if (exp2 >= 0) {
        a = shifted(a, exp2);
    } else {
        // Enough decimal places for fifty digits of the value.
        const long magnitude = (bitLength(a) + exp2) * 30103L / 100000L;
        scale = std::max(0L, 52 - magnitude);
        a = shifted(a * tenTo(scale), exp2);
    }
    std::string digits = a.get_str();
    const int exponent = int(long(digits.size()) - scale);
    bool rounded = false;
    return Decimal::fromDigits(negative, std::move(digits), exponent, rounded);
}

Decimal decimalOfFixed(const mpz_class &v, long bits)
{
    return decimalOfBinary(v, -bits);
}

// atan(1/n) for an integer n > 1, by its series.
mpz_class atanOfInverse(unsigned long n, long bits)
{
    mpz_class term = one(bits) / n, sum = term;
    const unsigned long n2 = n * n;
    for (unsigned long k = 1; term != 0; ++k) {
        term /= n2;
        const mpz_class part = term / (2 * k + 1);
        sum += k % 2 ? mpz_class(-part) : part;
    }
    return sum;
}

mpz_class piOf(long bits)
{
    const long b = bits + 16;
    return shifted(16 * atanOfInverse(5, b) - 4 * atanOfInverse(239, b), -16);
}

// ln 2 = 2 atanh(1/3).
mpz_class ln2Of(long bits)
{
    const long b = bits + 16;
    mpz_class term = one(b) / 3, sum = 0;
    for (unsigned long k = 0; term != 0; ++k) {
        sum += term / (2 * k + 1);
        term /= 9;
    }
    return shifted(2 * sum, -16);
}

// e^x for x at bits, as r * 2^exp2 (r at bits).
void expOf(const mpz_class &x, long bits, mpz_class &r, long &exp2)
{
    const mpz_class l2 = ln2Of(bits);
    mpz_class k;
    mpz_fdiv_q(k.get_mpz_t(), mpz_class(x + l2 / 2).get_mpz_t(), l2.get_mpz_t());
    // Within ±ln2/2, then 2^-8 of it for a short series, squared back.
    constexpr int kHalvings = 8;
    const mpz_class y = shifted(mpz_class(x - k * l2), -kHalvings);
    mpz_class term = one(bits), sum = term;
    for (unsigned long n = 1; term != 0; ++n) {
        term = mul(term, y, bits) / n;
        sum += term;
    }
    for (int i = 0; i < kHalvings; ++i)
        sum = mul(sum, sum, bits);
    r = sum;
    exp2 = k.get_si();
}

mpz_class expFixed(const mpz_class &x, long bits)
{
    mpz_class r;
    long exp2 = 0;
    expOf(x, bits, r, exp2);
    return shifted(r, exp2);
}

// ln x for x > 0 given as num / den.
mpz_class lnOfRatio(mpz_class num, mpz_class den, long bits)
{
    // x = m * 2^e with m in [3/4, 3/2): ln m by atanh's series.
    long e = bitLength(num) - bitLength(den);
    mpz_class m = e >= 0 ? quotient(num, shifted(den, e), bits) : quotient(shifted(num, -e), den, bits);
    const mpz_class unit = one(bits);
    if (m * 4 < unit * 3) {
        --e;
        m = e >= 0 ? quotient(num, shifted(den, e), bits) : quotient(shifted(num, -e), den, bits);
    } else if (m * 2 >= unit * 3) {
        ++e;
        m = e >= 0 ? quotient(num, shifted(den, e), bits) : quotient(shifted(num, -e), den, bits);
    }
    const mpz_class z = quotient(m - unit, m + unit, bits);
    const mpz_class z2 = mul(z, z, bits);
    mpz_class term = z, sum = 0;
    for (unsigned long k = 1; term != 0; k += 2) {
        sum += term / k;
        term = mul(term, z2, bits);
    }
    return 2 * sum + e * ln2Of(bits);
}

mpz_class lnFixed(const Decimal &x, long bits)
{
    const ScaledInteger s = scaledOf(x);
    if (s.scale <= 0)
        return lnOfRatio(s.num * tenTo(-s.scale), 1, bits);
    return lnOfRatio(s.num, tenTo(s.scale), bits);
}

void outOfRange(const Decimal &x)
{
    throw oraError(1428, {x.toString()});
}

// sin and cos of x (at bits) together.
void sinCos(const mpz_class &x, long bits, mpz_class &sine, mpz_class &cosine)
{
    // The remainder of x over pi/2 needs pi to the bits of x's whole part too.
    const long b = bits + std::max(0L, bitLength(x) - bits) + 16;
    const mpz_class halfPi = piOf(b) / 2;
    const mpz_class xb = shifted(x, b - bits);
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), mpz_class(xb + halfPi / 2).get_mpz_t(), halfPi.get_mpz_t());
    const mpz_class r = shifted(mpz_class(xb - q * halfPi), bits - b);
    const mpz_class r2 = mul(r, r, bits);
    mpz_class s = r, c = one(bits);
    mpz_class ts = r, tc = c;
    for (unsigned long n = 1; ts != 0 || tc != 0; ++n) {
        ts = -mul(ts, r2, bits) / ((2 * n) * (2 * n + 1));
        tc = -mul(tc, r2, bits) / ((2 * n - 1) * (2 * n));
        s += ts;
        c += tc;
    }
    switch (mpz_fdiv_ui(q.get_mpz_t(), 4)) {
    case 0:
        sine = s, cosine = c;
        break;
    case 1:
        sine = c, cosine = -s;
        break;
    case 2:
        sine = -s, cosine = -c;
        break;
    default:
        sine = -c, cosine = s;
        break;
    }
}

mpz_class atanFixed(mpz_class z, long bits)
{
    const mpz_class unit = one(bits);
    const bool inverted = abs(z) > unit;
    const bool negative = z < 0;
    if (inverted)
        z = quotient(unit, z, bits);
    // Three halvings of the angle bring it below tan(pi/16).
    constexpr int kHalvings = 3;
    for (int i = 0; i < kHalvings; ++i)
        z = quotient(z, unit + rootOf(unit + mul(z, z, bits), bits), bits);
    const mpz_class z2 = mul(z, z, bits);
    mpz_class term = z, sum = 0;
    for (unsigned long k = 1; term != 0; k += 2) {
        sum += (k / 2) % 2 ? mpz_class(-(term / k)) : mpz_class(term / k);
        term = mul(term, z2, bits);
    }
    sum = shifted(sum, kHalvings);
    if (inverted)
        sum = (negative ? -piOf(bits) : piOf(bits)) / 2 - sum;
    return sum;
}

// sinh, cosh or tanh of |x| >= 1 through e^|x|.
Decimal hyperbolic(NumberFunction f, const Decimal &x)
{
    const Decimal a = x.abs();
    if (f == NumberFunction::Tanh && Decimal::fromInt(150) < a)
        return Decimal::fromInt(x.isNegative() ? -1 : 1);
    if (Decimal::fromInt(1000) < a)
        throw oraError(1426);
    const long bits = kGuardBits;
    const mpz_class e = expFixed(fixedOf(a, bits), bits);
    const mpz_class inverse = quotient(one(bits), e, bits);
    mpz_class r;
    if (f == NumberFunction::Cosh)
        return decimalOfFixed(e + inverse, bits + 1);
    if (f == NumberFunction::Sinh)
        r = shifted(mpz_class(e - inverse), -1);
    else
        r = quotient(e - inverse, e + inverse, bits);
    return decimalOfFixed(x.isNegative() ? mpz_class(-r) : r, bits);
}

} // namespace

ScaledInteger scaledOf(const Decimal &d)
{
    ScaledInteger s;
    if (d.isZero())
        return s;
    s.num = mpz_class(d.digits());
    if (d.isNegative())
        s.num = -s.num;
    s.scale = long(d.digits().size()) - d.exponent();
    return s;
}

Decimal decimalOfRatio(const mpz_class &num, const mpz_class &den)
{
    if (num == 0)
        return Decimal();
    const long magnitude = long(mpz_sizeinbase(num.get_mpz_t(), 10)) - long(mpz_sizeinbase(den.get_mpz_t(), 10));
    const long scale = std::max(0L, 52 - magnitude);
    mpz_class q = abs(num) * tenTo(scale);
    mpz_tdiv_q(q.get_mpz_t(), q.get_mpz_t(), den.get_mpz_t());
    std::string digits = q.get_str();
    const int exponent = int(long(digits.size()) - scale);
    bool rounded = false;
    return Decimal::fromDigits(num < 0, std::move(digits), exponent, rounded);
}

Decimal decimalOfRatioRoot(const mpz_class &num, const mpz_class &den)
{
    if (num == 0)
        return Decimal();
    // sqrt(num / den) * 10^scale = sqrt(num * 10^(2 scale) / den).
    const long magnitude =
        (long(mpz_sizeinbase(num.get_mpz_t(), 10)) - long(mpz_sizeinbase(den.get_mpz_t(), 10))) / 2;
    const long scale = std::max(0L, 52 - magnitude);
    mpz_class q = num * tenTo(2 * scale);
    mpz_tdiv_q(q.get_mpz_t(), q.get_mpz_t(), den.get_mpz_t());
    mpz_sqrt(q.get_mpz_t(), q.get_mpz_t());
    std::string digits = q.get_str();
    const int exponent = int(long(digits.size()) - scale);
    bool rounded = false;
    return Decimal::fromDigits(false, std::move(digits), exponent, rounded);
}

Decimal numberFunction(NumberFunction f, const Decimal &x)
{
    const long bits = bitsFor(x);
    switch (f) {
    case NumberFunction::Sqrt: {
        if (x.isNegative())
            outOfRange(x);
        const ScaledInteger s = scaledOf(x);
        return s.scale <= 0 ? decimalOfRatioRoot(s.num * tenTo(-s.scale), 1) : decimalOfRatioRoot(s.num, tenTo(s.scale));
    }
    case NumberFunction::Exp: {
        if (Decimal::fromInt(1000) < x)
            throw oraError(1426);
        if (x < Decimal::fromInt(-1000))
            return Decimal();
        mpz_class r;
        long exp2 = 0;
        expOf(fixedOf(x, bits), bits, r, exp2);
        return decimalOfBinary(r, exp2 - bits);
    }
    case NumberFunction::Ln:
        if (x.isNegative() || x.isZero())
            outOfRange(x);
        return decimalOfFixed(lnFixed(x, bits), bits);
    case NumberFunction::Sin:
    case NumberFunction::Cos:
    case NumberFunction::Tan: {
        mpz_class s, c;
        sinCos(fixedOf(x, bits), bits, s, c);
        if (f == NumberFunction::Tan)
            return decimalOfFixed(quotient(s, c, bits), bits);
        return decimalOfFixed(f == NumberFunction::Sin ? s : c, bits);
    }
    case NumberFunction::Asin:
    case NumberFunction::Acos: {
        if (Decimal::fromInt(1) < x.abs())
            outOfRange(x);
        const mpz_class unit = one(bits), v = fixedOf(x, bits);
        const mpz_class rest = unit - mul(v, v, bits);
        mpz_class angle;
        if (rest == 0)
            angle = (x.isNegative() ? -piOf(bits) : piOf(bits)) / 2;
        else
            angle = atanFixed(quotient(v, rootOf(rest, bits), bits), bits);
        if (f == NumberFunction::Acos)
            angle = piOf(bits) / 2 - angle;
        return decimalOfFixed(angle, bits);
    }
    case NumberFunction::Atan:
        return decimalOfFixed(atanFixed(fixedOf(x, bits), bits), bits);
    case NumberFunction::Sinh:
    case NumberFunction::Cosh:
    case NumberFunction::Tanh: {
        if (!(x.abs() < Decimal::fromInt(1)))
            return hyperbolic(f, x);
        // Below 1 the series, which loses nothing to cancellation.
        const mpz_class v = fixedOf(x, bits), v2 = mul(v, v, bits);
        mpz_class sh = v, ch = one(bits), ts = v, tc = ch;
        for (unsigned long n = 1; ts != 0 || tc != 0; ++n) {
            ts = mul(ts, v2, bits) / ((2 * n) * (2 * n + 1));
            tc = mul(tc, v2, bits) / ((2 * n - 1) * (2 * n));
            sh += ts;
            ch += tc;
        }
        if (f == NumberFunction::Tanh)
            return decimalOfFixed(quotient(sh, ch, bits), bits);
        return decimalOfFixed(f == NumberFunction::Sinh ? sh : ch, bits);
    }
    }
    return x;
}

Decimal numberLog(const Decimal &base, const Decimal &x)
{
    if (base.isNegative() || base.isZero() || base == Decimal::fromInt(1))
        outOfRange(base);
    if (x.isNegative() || x.isZero())
        outOfRange(x);
    const long bits = std::max(bitsFor(base), bitsFor(x));
    return decimalOfFixed(quotient(lnFixed(x, bits), lnFixed(base, bits), bits), bits);
}

Decimal numberAtan2(const Decimal &y, const Decimal &x)
{
    if (x.isZero()) {
        if (y.isZero())
            outOfRange(y);
        const long bits = kGuardBits;
        return decimalOfFixed((y.isNegative() ? -piOf(bits) : piOf(bits)) / 2, bits);
    }
    const long bits = kGuardBits + 4L * (std::abs(long(y.exponent())) + std::abs(long(x.exponent())));
    const ScaledInteger sy = scaledOf(y), sx = scaledOf(x);
    // y / x = (ny / 10^ay) / (nx / 10^ax) = ny 10^ax / (nx 10^ay).
    mpz_class num = sy.num, den = sx.num;
    if (sx.scale > sy.scale)
        num *= tenTo(sx.scale - sy.scale);
    else
        den *= tenTo(sy.scale - sx.scale);
    mpz_class angle = atanFixed(quotient(num, den, bits), bits);
    if (x.isNegative())
        angle += y.isNegative() ? mpz_class(-piOf(bits)) : piOf(bits);
    return decimalOfFixed(angle, bits);
}

Decimal numberPower(const Decimal &x, const Decimal &y)
{
    if (x.isNegative())
        outOfRange(x);
    if (x.isZero()) {
        if (y.isNegative())
            throw oraError(1426);
        return Decimal();
    }
    const long bits = std::max(bitsFor(x), bitsFor(y));
    const mpz_class t = mul(lnFixed(x, bits), fixedOf(y, bits), bits);
    if (t > one(bits) * 1000)
        throw oraError(1426);
    if (t < one(bits) * -1000)
        return Decimal();
    mpz_class r;
    long exp2 = 0;
    expOf(t, bits, r, exp2);
    return decimalOfBinary(r, exp2 - bits);
}

} // namespace vnsim
