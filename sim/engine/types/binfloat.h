#pragma once
// BINARY_FLOAT and BINARY_DOUBLE (from 10g): IEEE single and double values,
// NaN and the infinities included. NaN compares above every other value and
// equal to itself, as Oracle orders it; -0 is 0. With a NUMBER or a text in
// arithmetic or a comparison, the binary type wins (BINARY_DOUBLE above
// BINARY_FLOAT), as Oracle's numeric precedence says.

#include "engine/types/values.h"

#include <string>

namespace vnsim {

inline bool isBinaryFloating(const V &v)
{
    return v.kind == ValueKind::BinaryFloat || v.kind == ValueKind::BinaryDouble;
}

// A value of the kind; a BINARY_FLOAT is rounded to single precision.
V binaryV(double d, bool single);
// Any numeric or character value converted (ORA-01722 for text that is no
// number, "NaN", "Inf" or "-Inf", in any case).
V toBinary(const V &v, bool single);
// The value as a double (NUMBER, text and the binary kinds).
double binaryValueOf(const V &v);

// The shortest text that reads back as the same value ("0.1", "1E+40"), or
// "NaN", "Inf", "-Inf": how values travel in Value::text.
std::string binaryCanonical(const V &v);
V binaryFromCanonical(const std::string &text, ValueKind kind);
// As Oracle prints one (TO_CHAR without a format): "1.5E+000", "Nan",
// "Inf", "-Inf".
std::string binaryText(const V &v);

// The stored form: a tag ('F' float, 'G' double) and eight bytes that sort
// as the values do, NaN last.
std::string encodeBinary(const V &v);
V decodeBinary(unsigned char tag, const std::string &body);
inline bool isBinaryTag(unsigned char tag) { return tag == 'F' || tag == 'G'; }

// Ordering of two values of which one at least is binary.
int compareBinary(const V &a, const V &b);
// + - * / of two values of which one at least is binary.
V binaryArithmetic(const V &a, const V &b, char op);

} // namespace vnsim
