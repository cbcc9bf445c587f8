#pragma once
// The transcendental functions of NUMBER (EXP, LN, LOG, the trigonometric
// and hyperbolic ones, SQRT, POWER) and the exact rational arithmetic the
// statistical aggregates need. Each result is computed with far more bits
// than a NUMBER keeps and rounded once into it, so its every digit is the
// true value's. Domain errors are Oracle's: ORA-01428 naming the argument,
// ORA-01426 for a result past the range.

#include "engine/types/number.h"

#include <gmpxx.h>

namespace vnsim {

enum class NumberFunction { Exp, Ln, Sin, Cos, Tan, Asin, Acos, Atan, Sinh, Cosh, Tanh, Sqrt };

Decimal numberFunction(NumberFunction f, const Decimal &x);
// LOG(base, x).
Decimal numberLog(const Decimal &base, const Decimal &x);
Decimal numberAtan2(const Decimal &y, const Decimal &x);
// x to the power y for any y (an integer y is exact multiplication's job).
Decimal numberPower(const Decimal &x, const Decimal &y);

// A NUMBER as the exact fraction num / 10^scale.
struct ScaledInteger {
    mpz_class num;
    long scale = 0;
};
ScaledInteger scaledOf(const Decimal &d);
// num / den as a NUMBER holds it (den positive).
Decimal decimalOfRatio(const mpz_class &num, const mpz_class &den);
// The square root of num / den as a NUMBER holds it (num, den positive).
Decimal decimalOfRatioRoot(const mpz_class &num, const mpz_class &den);

} // namespace vnsim
