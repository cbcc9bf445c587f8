// TO_CHAR of a number through a number format model, for the territory
// AMERICA: "." and "," as the decimal and group characters, "$" the local
// and dual currency, "USD" the ISO one.
#include "engine/types/datetime.h"
#include "engine/types/text.h"

#include <algorithm>

namespace vnsim {

namespace {

const char kLocalCurrency[] = "$";
const char kIsoCurrency[] = "USD";
// The room a local or dual currency symbol takes: the longest the
// parameter may hold, the symbol at its right.
constexpr size_t kCurrencyRoom = 10;

[[noreturn]] void badNumberModel()
{
    throw OraError(1481, "ORA-01481: invalid number format model");
}

// Takes tail off the end of the (upper-case) model when it ends so.
bool takeModelTail(std::string &fmt, const char *tail)
{
    const size_t k = std::char_traits<char>::length(tail);
    if (fmt.size() < k || fmt.compare(fmt.size() - k, k, tail) != 0)
        return false;
    fmt.resize(fmt.size() - k);
    return true;
}

// Where a model puts the sign: S first or last, MI or PR last, or by
// default; the element is taken off the model.
enum class ModelSign { Default, Leading, Trailing, Minus, Brackets };

ModelSign takeModelSign(std::string &fmt)
{
    ModelSign sign = takeModelTail(fmt, "MI") ? ModelSign::Minus
                : takeModelTail(fmt, "PR") ? ModelSign::Brackets
                : takeModelTail(fmt, "S")  ? ModelSign::Trailing
                                           : ModelSign::Default;
    if (!fmt.empty() && fmt[0] == 'S') {
        if (sign != ModelSign::Default)
            badNumberModel();
        sign = ModelSign::Leading;
        fmt.erase(0, 1);
    }
    return sign;
}

Decimal powerOfTen(int n)
{
    return Decimal::parse("1" + std::string(size_t(n), '0'));
}

std::string hashes(size_t width)
{
    return std::string(std::max<size_t>(width, 1), '#');
}

// Roman numerals of 1 to 3999.
std::string romanOf(int64_t v)
{
    static const std::pair<int, const char *> parts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                         {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                         {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                         {1, "I"}};
    std::string s;
    for (const auto &[value, text] : parts)
        for (; v >= value; v -= value)
            s += text;
    return s;
}

std::string formatRoman(const Decimal &n, bool fm, bool lower)
{
    const Decimal r = n.round(0);
    if (r.isNegative() || r.isZero() || r.compare(Decimal::fromInt(3999)) > 0)
        return hashes(15);
    std::string s = romanOf(r.toInt64());
    if (lower)
        std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(c - 'A' + 'a'); });
    return fm ? s : std::string(15 - s.size(), ' ') + s;
}

// The hexadecimal digits of a non-negative integer given by its decimal
// digits: long division by 16, as a NUMBER may hold 38 digits and more.
std::string hexDigits(std::string dec, bool lower)
{
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    while (!dec.empty() && dec != "0") {
        std::string quotient;
        int rest = 0;
        for (char c : dec) {
            rest = rest * 10 + (c - '0');
            if (!quotient.empty() || rest >= 16)
                quotient += char('0' + rest / 16);
            rest %= 16;
        }
        hex.insert(hex.begin(), digits[rest]);
        dec = quotient.empty() ? "0" : quotient;
    }
    return hex.empty() ? "0" : hex;
}

std::string formatHex(const Decimal &n, const std::string &model, bool fm)
{
    // Only zeros may stand before the X elements.
    const size_t firstX = model.find_first_of("Xx");
    if (model.find_first_not_of('0') != firstX || model.find_first_not_of("Xx", firstX) != std::string::npos)
        badNumberModel();
    const Decimal r = n.round(0);
    const bool zeros = firstX > 0;
    if (r.isNegative())
        return hashes(model.size() + 1);
    std::string dec = r.digits();
    if (r.exponent() > int(dec.size()))
        dec.append(size_t(r.exponent()) - dec.size(), '0');
    std::string hex = hexDigits(r.isZero() ? "0" : dec, model[firstX] == 'x');
    if (hex.size() > model.size())
        return hashes(model.size() + 1);
    if (zeros)
        return std::string(model.size() - hex.size(), '0') + hex;
    if (fm)
        return hex;
    return std::string(model.size() + 1 - hex.size(), ' ') + hex;
}

// "E+05", "E-12", "E+100".
std::string exponentText(int e)
{
    std::string digits = std::to_string(e < 0 ? -e : e);
    if (digits.size() < 2)
        digits.insert(digits.begin(), '0');
    return std::string("E") + (e < 0 ? "-" : "+") + digits;
}

} // namespace

std::string formatNumber(const Decimal &n, const std::string &fmtIn, NumericChars nc)
{
    std::string model = fmtIn;
    std::string fmt = upperAscii(model);
    // The text-minimum models: TM and TM9 as without a format, TME always in
    // scientific notation.
    if (fmt == "TM" || fmt == "TM9")
        return numberText(n, nc);
    if (fmt == "TME") {
        std::string e = n.toScientific();
        if (nc.decimal != '.')
            std::replace(e.begin(), e.end(), '.', nc.decimal);
        return e;
    }
    bool fm = false;
    if (fmt.rfind("FM", 0) == 0) {
        fm = true;
        fmt = fmt.substr(2);
        model = model.substr(2);
    }
    if (fmt == "RN")
        return formatRoman(n, fm, model == "rn");
    if (fmt.find('X') != std::string::npos)
        return formatHex(n, model, fm);

    // The sign: S first or last, MI or PR last; otherwise a minus (or, for a
    // positive value, a blank) before the number.
    const ModelSign sign = takeModelSign(fmt);
    const bool scientific = takeModelTail(fmt, "EEEE");

    // The digits, separators, point, currency and the rest.
    std::string ip, fp; // integer and fraction positions: 9, 0, and ',' in ip
    bool point = false, blankZero = false, scaled = false;
    char pointChar = '.', groupChar = ',';
    int scaleDigits = 0;
    std::string currency, currencyRoom;
    bool currencyLast = false;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '9' || c == '0') {
            if (scaled)
                ++scaleDigits;
            else if (point)
                fp += c;
            else
                ip += c;
        } else if (c == ',' || c == 'G') {
            if (point || scaled || ip.empty())
                badNumberModel();
            ip += ',';
            groupChar = c == 'G' ? nc.group : ',';
        } else if (c == '.' || c == 'D') {
            if (point || scaled)
                badNumberModel();
            point = true;
            pointChar = c == 'D' ? nc.decimal : '.';
        } else if (c == 'V') {
            if (point || scaled)
                badNumberModel();
            scaled = true;
        } else if (c == 'B') {
            blankZero = true;
        } else if (c == '$' || c == 'L' || c == 'U' || c == 'C') {
            if (!currency.empty())
                badNumberModel();
            currency = c == 'C' ? kIsoCurrency : kLocalCurrency;
            // Blanks fill the room of the local and dual symbols.
            if (c == 'L' || c == 'U')
                currencyRoom = std::string(kCurrencyRoom - currency.size(), ' ');
            currencyLast = fmt.find_first_of("90", i) == std::string::npos;
        } else {
            badNumberModel();
        }
    }
    if (scientific && (ip.find(',') != std::string::npos || scaled))
        badNumberModel();

    // The value's own sign: a negative value that rounds to zero shows its
    // minus ("-0.00"), as the server's TO_CHAR shows it.
    bool minus = false;
    std::string body; // the number's own characters, digits and point
    size_t lead = 0;  // blanks the digit positions leave before it
    const int fracDigits = int(fp.size());
    if (scientific) {
        std::string mantissa;
        int e = 0;
        if (n.isZero()) {
            mantissa = std::string(size_t(1 + fracDigits), '0');
        } else {
            minus = n.isNegative();
            e = n.exponent() - 1;
            Decimal r = n.abs().round(fracDigits - e);
            e = r.exponent() - 1;
            mantissa = r.digits();
            mantissa.resize(size_t(1 + fracDigits), '0');
        }
        body = mantissa.substr(0, 1) + (point ? pointChar + mantissa.substr(1) : "") + exponentText(e);
        lead = ip.size() > 1 ? ip.size() - 1 : 0;
    } else {
        Decimal value = scaled ? (n * powerOfTen(scaleDigits)).round(0) : n.round(fracDigits);
        minus = n.isNegative();
        const std::string text = value.abs().toString();
        const size_t dot = text.find('.');
        std::string is = dot == std::string::npos ? text : text.substr(0, dot);
        std::string fs = dot == std::string::npos ? "" : text.substr(dot + 1);
        if (is == "0")
            is.clear();
        std::string scaledTail;
        if (scaled) {
            // The V digits end the integer.
            const std::string all = is;
            is = all.size() > size_t(scaleDigits) ? all.substr(0, all.size() - size_t(scaleDigits)) : "";
            scaledTail = all.size() >= size_t(scaleDigits)
                             ? all.substr(all.size() - size_t(scaleDigits))
                             : std::string(size_t(scaleDigits) - all.size(), '0') + all;
        }
        fs.resize(size_t(fracDigits), '0');
        const size_t slots = size_t(std::count_if(ip.begin(), ip.end(), [](char c) { return c != ','; }));
        if (is.size() > slots) {
            const size_t width = ip.size() + (point ? 1 + fp.size() : 0) + size_t(scaleDigits) + currency.size() +
                                 currencyRoom.size() + (sign == ModelSign::Brackets ? 2 : 1);
            return hashes(width);
        }
        if (blankZero && value.isZero())
            return fm ? "" : std::string(ip.size() + (point ? 1 + fp.size() : 0) + size_t(scaleDigits) +
                                             currency.size() + currencyRoom.size() +
                                             (sign == ModelSign::Brackets ? 2 : 1),
                                         ' ');
        // Integer positions from the right: a digit while there are any,
        // then a zero from the first 0 of the model on, else a blank; a
        // separator shows only with a digit or zero to its left.
        const size_t firstZero = ip.find('0');
        std::string out(ip.size(), ' ');
        size_t di = is.size();
        for (size_t k = ip.size(); k-- > 0;) {
            if (ip[k] == ',')
                continue;
            if (di > 0)
                out[k] = is[--di];
            else if (!blankZero && firstZero != std::string::npos && k >= firstZero)
                out[k] = '0';
        }
        for (size_t k = 0; k < ip.size(); ++k)
            if (ip[k] == ',' && out.find_first_not_of(' ') < k)
                out[k] = groupChar;
        // A zero without a fraction to show is "0".
        if (!ip.empty() && out.find_first_not_of(' ') == std::string::npos && !point && !scaled && !blankZero)
            out.back() = '0';
        if (fm) {
            // Fill mode drops the zeros the fraction's 9s would end with.
            while (!fs.empty() && fs.back() == '0' && fp[fs.size() - 1] == '9')
                fs.pop_back();
        }
        const size_t firstShown = std::min(out.find_first_not_of(' '), out.size());
        lead = firstShown;
        body = out.substr(firstShown) + (point ? pointChar + fs : "") + scaledTail;
        // Fill mode shows a zero by its integer digit when nothing else
        // would be left of it: "0.", never ".".
        if (fm && body == std::string(1, pointChar))
            body = "0" + body;
    }

    // Oracle's minus goes before the currency: -$1.
    std::string head, tail;
    switch (sign) {
    case ModelSign::Default:
        head = minus ? "-" : (fm ? "" : " ");
        break;
    case ModelSign::Leading:
        head = minus ? "-" : "+";
        break;
    case ModelSign::Trailing:
        tail = minus ? "-" : "+";
        break;
    case ModelSign::Minus:
        tail = minus ? "-" : (fm ? "" : " ");
        break;
    case ModelSign::Brackets:
        head = minus ? "<" : (fm ? "" : " ");
        tail = minus ? ">" : (fm ? "" : " ");
        break;
    }
    std::string result;
    if (currencyLast)
        result = head + body + currency + tail;
    else
        result = head + currency + body + tail;
    if (fm)
        return result;
    return currencyRoom + std::string(lead, ' ') + result;
}

// TO_NUMBER through a model: the text must fit it (ORA-01722 otherwise): no
// more integer or fraction digits than the model has places for, the sign
// where the model puts it, the currency symbol the model names.
Decimal parseNumber(const std::string &text, const std::string &fmtIn, NumericChars nc)
{
    if (fmtIn.empty())
        return numberFromText(text, nc);
    std::string fmt = upperAscii(fmtIn);
    if (fmt.rfind("FM", 0) == 0)
        fmt.erase(0, 2);
    const auto invalid = [] { return oraError(1722); };
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        throw invalid();
    std::string in = text.substr(b, e - b + 1);
    if (fmt == "TM" || fmt == "TM9" || fmt == "TME")
        return numberFromText(in, nc);
    if (fmt.find('X') != std::string::npos) {
        // Hexadecimal: as many digits as the model's X places (0s lead).
        const size_t places = size_t(std::count_if(fmt.begin(), fmt.end(), [](char c) { return c == 'X' || c == '0'; }));
        if (fmt.find_first_not_of("X0") != std::string::npos)
            badNumberModel();
        if (in.size() > places)
            throw invalid();
        Decimal v = Decimal::fromInt(0);
        for (char c : in) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                throw invalid();
            v = v * Decimal::fromInt(16) + Decimal::fromInt(d);
        }
        return v;
    }
    const ModelSign sign = takeModelSign(fmt);
    const bool scientific = takeModelTail(fmt, "EEEE");
    size_t intPlaces = 0, fracPlaces = 0, scalePlaces = 0;
    bool point = false, scaled = false, nlsChars = false;
    std::string currency;
    for (char c : fmt) {
        if (c == '9' || c == '0')
            ++(scaled ? scalePlaces : point ? fracPlaces : intPlaces);
        else if (c == '.' || c == 'D') {
            if (point || scaled)
                badNumberModel();
            point = true;
            nlsChars = nlsChars || c == 'D';
        } else if (c == ',' || c == 'G') {
            nlsChars = nlsChars || c == 'G';
        } else if (c == 'V') {
            scaled = true;
        } else if (c == '$' || c == 'L' || c == 'U' || c == 'C') {
            currency = c == 'C' ? kIsoCurrency : kLocalCurrency;
        } else if (c != 'B') {
            badNumberModel();
        }
    }
    const char decimal = nlsChars ? nc.decimal : '.', group = nlsChars ? nc.group : ',';
    bool minus = false;
    // Takes c off the text's front or back when it stands there.
    const auto take = [&](char c, bool front) {
        if (in.empty() || (front ? in.front() : in.back()) != c)
            return false;
        in.erase(front ? 0 : in.size() - 1, 1);
        return true;
    };
    const auto takeFront = [&](char c) { return take(c, true); };
    const auto takeBack = [&](char c) { return take(c, false); };
    switch (sign) {
    case ModelSign::Leading:
        if (!takeFront('+') && !(minus = takeFront('-')))
            throw invalid();
        break;
    case ModelSign::Trailing:
        if (!takeBack('+') && !(minus = takeBack('-')))
            throw invalid();
        break;
    case ModelSign::Minus:
        minus = takeBack('-');
        if (!minus)
            takeBack('+');
        break;
    case ModelSign::Brackets:
        if (takeFront('<')) {
            if (!takeBack('>'))
                throw invalid();
            minus = true;
        }
        break;
    case ModelSign::Default:
        minus = takeFront('-');
        if (!minus)
            takeFront('+');
        break;
    }
    if (!currency.empty() && in.compare(0, currency.size(), currency) == 0)
        in.erase(0, currency.size());
    else if (!currency.empty() && in.size() >= currency.size() &&
             in.compare(in.size() - currency.size(), currency.size(), currency) == 0)
        in.resize(in.size() - currency.size());
    if (sign == ModelSign::Default && !minus)
        minus = takeFront('-');
    std::string digits;
    size_t intDigits = 0, fracDigits = 0, i = 0;
    bool seenPoint = false;
    for (; i < in.size(); ++i) {
        const char c = in[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            ++(seenPoint ? fracDigits : intDigits);
        } else if (c == decimal && !seenPoint && (point || scientific)) {
            seenPoint = true;
            digits += '.';
        } else if (c == group && !seenPoint && !scientific) {
            continue;
        } else {
            break;
        }
    }
    std::string exponent;
    if (scientific && i < in.size() && (in[i] == 'E' || in[i] == 'e')) {
        exponent = in.substr(i);
        i = in.size();
    }
    if (i != in.size() || intDigits + fracDigits == 0)
        throw invalid();
    if (!scientific && (intDigits > intPlaces + scalePlaces || fracDigits > fracPlaces))
        throw invalid();
    Decimal v = Decimal::parse(digits + exponent);
    if (scaled)
        v = v / powerOfTen(int(scalePlaces));
    return minus ? -v : v;
}

} // namespace vnsim
