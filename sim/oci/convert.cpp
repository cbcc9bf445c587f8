#include "oci/convert.h"


namespace vnsim::oci {

namespace {

bool validDat(const Date &d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12)
        return false;
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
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
