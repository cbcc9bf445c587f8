#include "oci/convert.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>


namespace vnsim::oci {

namespace {

bool validDat(const Date &d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 4712 BC to 9999, no year 0; a year BC is a leap year by its
    // astronomical number (1 BC is year 0)
    if (d.year < -4712 || d.year == 0 || d.year > 9999 || d.month < 1 || d.month > 12)
        return false;
    const int y = d.year < 0 ? d.year + 1 : d.year;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int last = days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    return d.day >= 1 && d.day <= last && d.hour >= 0 && d.hour < 24 && d.minute >= 0 &&
           d.minute < 60 && d.second >= 0 && d.second < 60;
}

} // namespace

void encodeDat(const Date &d, unsigned char out[7])
{
    if (d.year > 0) {
        out[0] = static_cast<unsigned char>(d.year / 100 + 100);
        out[1] = static_cast<unsigned char>(d.year % 100 + 100);
    } else {
        int y = -d.year;
        out[0] = static_cast<unsigned char>(100 - y / 100);
        out[1] = static_cast<unsigned char>(100 - y % 100);
    }
    out[2] = static_cast<unsigned char>(d.month);
    out[3] = static_cast<unsigned char>(d.day);
    out[4] = static_cast<unsigned char>(d.hour + 1);
    out[5] = static_cast<unsigned char>(d.minute + 1);
    out[6] = static_cast<unsigned char>(d.second + 1);
}

std::optional<Date> decodeDat(const unsigned char in[7])
{
    Date d;
    if (in[0] >= 100 && in[1] >= 100)
        d.year = (in[0] - 100) * 100 + (in[1] - 100);
    else if (in[0] <= 100 && in[1] <= 100)
        d.year = -((100 - in[0]) * 100 + (100 - in[1]));
    else
        return std::nullopt;
    d.month = in[2];
    d.day = in[3];
    d.hour = in[4] - 1;
    d.minute = in[5] - 1;
    d.second = in[6] - 1;
    if (!validDat(d))
        return std::nullopt;
    return d;
}

namespace {
size_t seqLen(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 1;
}
size_t charAt(std::string_view s, size_t i)
{
    size_t n = seqLen(static_cast<unsigned char>(s[i]));
    if (i + n > s.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}
} // namespace

size_t utf8Length(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += charAt(s, i))
        ++n;
    return n;
}

size_t utf8Offset(std::string_view s, size_t n)
{
    size_t i = 0;
    while (n > 0 && i < s.size()) {
        i += charAt(s, i);
        --n;
    }
    return i;
}

size_t utf8Fit(std::string_view s, size_t maxBytes)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t n = charAt(s, i);
        if (i + n > maxBytes)
            break;
        i += n;
    }
    return i;
}

} // namespace vnsim::oci

// --- client character sets ------------------------------------------------------

namespace vnsim::oci {

namespace {

struct CharsetRow {
    const char *name;
    ub2 id;
    const char *iconvName; // null: no conversion (UTF-8 itself)
    int maxWidth;
    bool asciiAsIs; // codes below 0x80 are ASCII's, byte for byte both ways
    // Bytes of a code unit: 2 for UTF-16, whose units a conversion that
    // fails part way must step over whole.
    int unit = 1;
    // An environment may speak it; the UTF-16 sets only name what a file or
    // a conversion holds.
    bool client = true;
};

// UTF16 is UTF-16 in the byte order of this machine, AL16UTF16 big-endian.
constexpr const char *kNativeUtf16 =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";

const CharsetRow kCharsets[] = {
    {"US7ASCII", 1, "ASCII", 1, true},          {"WE8ISO8859P1", 31, "ISO-8859-1", 1, true},
    {"WE8MSWIN1252", 178, "CP1252", 1, true},   {"JA16EUC", 830, "EUC-JP", 3, true},
    // Shift-JIS sets are left to the converter: whether 0x5C and 0x7E are
    // ASCII's is the converter's choice, not ours.
    {"JA16SJIS", 832, "CP932", 2, false},       {"JA16SJISTILDE", 837, "CP932", 2, false},
    {"UTF8", 871, nullptr, 3, true},            {"AL32UTF8", 873, nullptr, 4, true},
    {"UTF16", 1000, kNativeUtf16, 4, false, 2, false},
    {"AL16UTF16", 2000, "UTF-16BE", 4, false, 2, false},
};

const CharsetRow *charsetRow(ub2 id)
{
    for (const CharsetRow &r : kCharsets)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Opening a converter costs more than converting a short value, and a fetch
// converts every value it returns: each thread keeps the ones it opened.
iconv_t converterFor(const char *to, const char *from)
{
    struct Open {
        const char *to;
        const char *from;
        iconv_t cd;
    };
    struct Kept {
        std::vector<Open> open;
        ~Kept()
        {
            for (const Open &o : open)
                iconv_close(o.cd);
        }
    };
    thread_local Kept kept;
    for (const Open &o : kept.open)
        if (o.to == to && o.from == from)
            return o.cd;
    iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1))
        kept.open.push_back({to, from, cd});
    return cd;
}

// One conversion by iconv; false when the input does not convert whole.
bool iconvWhole(const char *to, const char *from, std::string_view in, std::string &out)
{
    iconv_t cd = converterFor(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A kept converter may hold the shift state of a failed earlier use.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buf(in.size() * 4 + 8, '\0');
    char *inp = const_cast<char *>(in.data());
    size_t inLeft = in.size();
    char *outp = buf.data();
    size_t outLeft = buf.size();
    size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    if (rc != static_cast<size_t>(-1) && inLeft == 0)
        rc = iconv(cd, nullptr, nullptr, &outp, &outLeft); // closing shift sequence
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    buf.resize(buf.size() - outLeft);
    out = std::move(buf);
    return true;
}

bool allAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

ub2 charsetIdOf(std::string_view name)
{
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const CharsetRow &r : kCharsets)
        if (upper == r.name)
            return r.id;
    return 0;
}

std::optional<ub2> nlsLangCharset()
{
    const char *lang = std::getenv("NLS_LANG");
    if (!lang)
        return ub2(1);
    const std::string_view v(lang);
    const size_t dot = v.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == v.size())
        return ub2(1);
    const ub2 id = charsetIdOf(v.substr(dot + 1));
    if (id == 0)
        return std::nullopt;
    return id;
}

bool knownCharset(ub2 id)
{
    const CharsetRow *r = charsetRow(id);
    return r && r->client;
}

bool convertibleCharset(ub2 id) { return charsetRow(id) != nullptr; }

const char *charsetNameOf(ub2 id)
{
    const CharsetRow *r = charsetRow(id);
    return r ? r->name : nullptr;
}

int charsetMaxWidth(ub2 id)
{
    const CharsetRow *r = charsetRow(id);
    return r ? r->maxWidth : 4;
}

bool clientTextAsIs(std::string_view utf8, ub2 charset)
{
    const CharsetRow *r = charsetRow(charset);
    return !r || !r->iconvName || (r->asciiAsIs && allAscii(utf8));
}

std::string toClientText(std::string_view utf8, ub2 charset)
{
    if (clientTextAsIs(utf8, charset))
        return std::string(utf8);
    const CharsetRow *r = charsetRow(charset);
    std::string out;
    if (iconvWhole(r->iconvName, "UTF-8", utf8, out))
        return out;
    // character by character: what the set cannot hold becomes its '?'
    std::string replacement;
    if (!iconvWhole(r->iconvName, "UTF-8", "?", replacement))
        replacement = "?";
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(utf8Offset(utf8.substr(i), 1), 1);
        std::string one;
        if (iconvWhole(r->iconvName, "UTF-8", utf8.substr(i, n), one))
            out += one;
        else
            out += replacement;
        i += n;
    }
    return out;
}

std::string fromClientText(std::string_view bytes, ub2 charset)
{
    const CharsetRow *r = charsetRow(charset);
    if (!r || !r->iconvName || (r->asciiAsIs && allAscii(bytes)))
        return std::string(bytes);
    std::string out;
    if (iconvWhole("UTF-8", r->iconvName, bytes, out))
        return out;
    // unit by unit (a two-unit character as a pair): a unit that names
    // nothing in the set becomes '?'
    const size_t unit = static_cast<size_t>(r->unit);
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        std::string one;
        if (iconvWhole("UTF-8", r->iconvName, bytes.substr(i, unit), one)) {
            out += one;
            i += unit;
        } else if (i + unit < bytes.size() &&
                   iconvWhole("UTF-8", r->iconvName, bytes.substr(i, 2 * unit), one)) {
            out += one;
            i += 2 * unit;
        } else {
            out.push_back('?');
            i += unit;
        }
    }
    return out;
}

std::string convertText(std::string_view bytes, ub2 from, ub2 to)
{
    if (from == to)
        return std::string(bytes);
    return toClientText(fromClientText(bytes, from), to);
}

} // namespace vnsim::oci
