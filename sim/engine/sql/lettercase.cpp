// UPPER, LOWER and INITCAP over every script the database character set
// holds: Unicode's simple case mappings, one character for one, as the C.UTF-8
// locale of the C library knows them. Characters without case (Japanese
// among them) and bytes that are no UTF-8 pass unchanged.
#include "engine/sql/functions_p.h"

#include <cctype>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace vnsim {

namespace {

locale_t unicodeLocale()
{
    static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l;
}

// The code point at s[i] and its length; a byte that starts no sequence
// stands for itself (length 1, code point -1).
long decodeAt(const std::string &s, size_t i, size_t &len)
{
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (b < 0x80) {
        len = 1;
        return b;
    }
    len = 1;
    if (extra < 0 || i + size_t(extra) >= s.size())
        return -1;
    long cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    len = size_t(extra) + 1;
    return cp;
}

enum class Case { Upper, Lower, Initial };

std::string mapCase(const std::string &s, Case how)
{
    const locale_t loc = unicodeLocale();
    std::string out;
    out.reserve(s.size());
    bool wordStart = true;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const long cp = decodeAt(s, i, len);
        if (cp < 0) {
            out += s[i++];
            wordStart = false;
            continue;
        }
        const auto wc = wint_t(cp);
        const bool alnum = cp < 0x80 ? std::isalnum(int(cp)) != 0 : (loc ? iswalnum_l(wc, loc) != 0 : true);
        const bool upper = how == Case::Upper || (how == Case::Initial && wordStart);
        long mapped = cp;
        if (cp < 0x80)
            mapped = upper ? std::toupper(int(cp)) : std::tolower(int(cp));
        else if (loc)
            mapped = long(upper ? towupper_l(wc, loc) : towlower_l(wc, loc));
        appendUtf8(out, uint32_t(mapped));
        wordStart = !alnum;
        i += len;
    }
    return out;
}

bool plainAscii(const std::string &s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string upperLetters(const std::string &s)
{
    if (plainAscii(s)) {
        std::string r = s;
        for (char &c : r)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        return r;
    }
    return mapCase(s, Case::Upper);
}

std::string lowerLetters(const std::string &s)
{
    if (plainAscii(s)) {
        std::string r = s;
        for (char &c : r)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        return r;
    }
    return mapCase(s, Case::Lower);
}

std::string initcapLetters(const std::string &s)
{
    return mapCase(s, Case::Initial);
}

} // namespace vnsim
