// DBMS_RANDOM: the session's own sequence, the same after the same seed.
#include "engine/txn/packages.h"

#include "engine/types/number.h"

#include <cmath>

namespace vnsim {

namespace {

// A number in [0, 1) of 38 decimal digits, as the package gives.
Decimal unitValue(std::mt19937_64 &g)
{
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text = "0.";
    for (int i = 0; i < 38; ++i)
        text += char('0' + digit(g));
    return Decimal::parse(text);
}

Decimal numberArgument(const std::string &sub, PlsqlHost::CallArg *a)
{
    if (!a)
        wrongArguments(sub);
    return Decimal::parse(a->value.text);
}

// STRING's characters for its option: upper, lower, mixed case letters,
// upper case letters and digits, or any printable character; any other
// option gives upper case letters.
std::string stringAlphabet(const std::string &opt)
{
    static const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", lower = "abcdefghijklmnopqrstuvwxyz",
                             digits = "0123456789";
    const char o = opt.empty() ? 'U' : char(std::toupper(static_cast<unsigned char>(opt[0])));
    if (o == 'L')
        return lower;
    if (o == 'A')
        return upper + lower;
    if (o == 'X')
        return upper + digits;
    if (o == 'P') {
        std::string printable;
        for (char c = ' '; c <= '~'; ++c)
            printable += c;
        return printable;
    }
    return upper;
}

} // namespace

void callDbmsRandom(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args, Value *result)
{
    std::mt19937_64 &g = s.randomSequence();
    if (sub == "VALUE") {
        if (args.empty()) {
            *result = Value::number(unitValue(g).toString());
            return;
        }
        auto in = packageArguments(sub, args, {"LOW", "HIGH"}, 2);
        if (in["LOW"]->value.isNull() || in["HIGH"]->value.isNull()) {
            *result = Value();
            return;
        }
        const Decimal low = numberArgument(sub, in["LOW"]), high = numberArgument(sub, in["HIGH"]);
        *result = Value::number((low + (high - low) * unitValue(g)).toString());
        return;
    }
    if (sub == "RANDOM") {
        if (!args.empty())
            wrongArguments(sub);
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(g()));
        *result = Value::number(std::to_string(v));
        return;
    }
    if (sub == "NORMAL") {
        if (!args.empty())
            wrongArguments(sub);
        // Box-Muller over two draws in (0, 1].
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double a = 1.0 - u(g), b = u(g);
        const double z = std::sqrt(-2.0 * std::log(a)) * std::cos(2.0 * M_PI * b);
        *result = Value::number(Decimal::fromDouble(z).toString());
        return;
    }
    if (sub == "STRING") {
        auto in = packageArguments(sub, args, {"OPT", "LEN"}, 2);
        const std::string opt = in["OPT"]->value.isNull() ? std::string() : in["OPT"]->value.text;
        const Value &lenValue = in["LEN"]->value;
        const int64_t len =
            lenValue.isNull() ? 0 : std::min<int64_t>(Decimal::parse(lenValue.text).toInt64(), 4000);
        const std::string alphabet = stringAlphabet(opt);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::string text;
        for (int64_t i = 0; i < len; ++i)
            text += alphabet[pick(g)];
        *result = Value::fromText(text);
        return;
    }
    if (sub == "SEED" || sub == "INITIALIZE") {
        auto in = packageArguments(sub, args, {"VAL"}, 1);
        const Value &v = in["VAL"]->value;
        s.seedRandom(v.isNull() ? std::string() : v.text);
        return;
    }
    if (sub == "TERMINATE") {
        if (!args.empty())
            wrongArguments(sub);
        return;
    }
    throw oraError(3001);
}

} // namespace vnsim
