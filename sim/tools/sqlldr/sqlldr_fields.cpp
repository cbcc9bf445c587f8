#include "sqlldr/sqlldr_fields.h"

#include <algorithm>

namespace vnsim::tools
{

namespace
{

// Blanks, tabs and the other characters that do not print.
bool isFieldWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// How one field ends: its own delimiters where it names them, else the
// FIELDS clause's.
struct Delimiting {
    bool whitespace = false;
    std::optional<std::string> terminator;
    std::optional<std::string> opening;
    std::string closing;
    bool optional = false;
    bool preserve = false;
};

Delimiting delimitingOf(const ControlFile &cf, const LoadField &f)
{
    Delimiting d;
    if (f.whitespace || f.terminator) {
        d.whitespace = f.whitespace;
        d.terminator = f.terminator;
    } else {
        d.whitespace = cf.whitespace;
        d.terminator = cf.terminator;
    }
    if (f.enclosure) {
        d.opening = f.enclosure;
        d.closing = f.closing.value_or(*f.enclosure);
        d.optional = f.optionallyEnclosed;
    } else if (cf.enclosure) {
        d.opening = cf.enclosure;
        d.closing = cf.closing.value_or(*cf.enclosure);
        d.optional = cf.optionallyEnclosed;
    }
    d.preserve = f.preserveBlanks.value_or(cf.preserveBlanks);
    return d;
}

// A field read at a fixed place: from a POSITION with an end, or, without
// a FIELDS clause, from its POSITION or its length, unless it names its own
// delimiters.
bool isFixed(const ControlFile &cf, const LoadField &f)
{
    if (f.whitespace || f.terminator || f.enclosure)
        return false;
    return (f.position && f.position->end > 0) || (!cf.fieldsClause && (f.position || f.length > 0));
}

// The offset in `r` that lies `bytes` bytes of the data file after `from`
// (its end when the record is shorter).
size_t offsetAfterBytes(const std::string &r, size_t from, long bytes,
                        const std::function<size_t(const std::string &)> &dataBytes)
{
    size_t i = from;
    long seen = 0;
    while (i < r.size() && seen < bytes) {
        size_t len = 1;
        const auto lead = static_cast<unsigned char>(r[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        len = std::min(len, r.size() - i);
        seen += static_cast<long>(len == 1 ? 1 : dataBytes(r.substr(i, len)));
        i += len;
    }
    return i;
}

} // namespace

bool splitRecord(const ControlFile &cf, const std::string &record,
                 const std::function<size_t(const std::string &)> &dataBytes, RecordFields &out,
                 FieldError &error)
{
    const std::string &r = record;
    const size_t n = r.size();
    const auto at = [&](size_t p, const std::string &s) { return r.compare(p, s.size(), s) == 0; };
    const auto fail = [&](const std::string &why) {
        error.why = why;
        return false;
    };
    out.values.assign(cf.fields.size(), Cell());
    out.present.assign(cf.fields.size(), false);
    size_t pos = 0;
    bool ended = false;
    for (size_t i = 0; i < cf.fields.size(); ++i) {
        const LoadField &f = cf.fields[i];
        if (f.constant || !f.generated.empty())
            continue;
        error.column = f.name;
        if (f.position) {
            pos = f.position->relative ? offsetAfterBytes(r, pos, f.position->start, dataBytes)
                                       : offsetAfterBytes(r, 0, f.position->start - 1, dataBytes);
            ended = ended && f.position->relative ? true : pos >= n;
        }
        if (ended) {
            if (cf.trailingNullcols)
                continue;
            return fail("Column not found before end of logical record (use TRAILING NULLCOLS)");
        }
        const Delimiting d = delimitingOf(cf, f);
        if (isFixed(cf, f)) {
            // Its bytes as they stand: trailing blanks go (unless preserved),
            // leading ones stay; blanks only are no value.
            const long length = f.position && f.position->end > 0
                                    ? f.position->end - f.position->start + 1
                                    : std::max(f.length, 1L);
            const size_t end = offsetAfterBytes(r, pos, length, dataBytes);
            std::string value = r.substr(pos, end - pos);
            if (!d.preserve) {
                while (!value.empty() && isFieldWhitespace(value.back()))
                    value.pop_back();
            }
            pos = end;
            ended = pos >= n;
            out.present[i] = true;
            if (!value.empty())
                out.values[i] = std::move(value);
            continue;
        }
        const auto atTerminator = [&](size_t p) { return d.terminator && at(p, *d.terminator); };
        size_t p = pos;
        // Whitespace before an enclosure is no part of the field; before an
        // unenclosed value it goes too, unless blanks are preserved. A
        // whitespace terminator found here is that whitespace (Oracle's
        // documented caution on adjacent terminators).
        if (d.whitespace || d.opening) {
            size_t q = p;
            if (d.preserve && !d.whitespace) {
                while (q < n && isFieldWhitespace(r[q]) && !atTerminator(q))
                    ++q;
                if (q < n && at(q, *d.opening))
                    p = q;
            } else {
                while (q < n && isFieldWhitespace(r[q]))
                    ++q;
                p = q;
            }
        }
        std::string value;
        const bool enclosed = d.opening && at(p, *d.opening);
        if (d.opening && !enclosed && !d.optional)
            return fail("Initial enclosure character not found");
        if (enclosed) {
            p += d.opening->size();
            for (;;) {
                const size_t c = r.find(d.closing, p);
                if (c == std::string::npos)
                    return fail("Logical record ended - second enclosure character not present");
                value += r.substr(p, c - p);
                p = c + d.closing.size();
                if (!at(p, d.closing)) // a doubled closing enclosure is one
                    break;
                value += d.closing;
                p += d.closing.size();
            }
            // After the enclosure only whitespace may stand before the
            // terminator; the terminator itself may be whitespace.
            if (d.whitespace) {
                if (p < n && !isFieldWhitespace(r[p]))
                    return fail("no terminator found after TERMINATED and ENCLOSED field");
                while (p < n && isFieldWhitespace(r[p]))
                    ++p;
                pos = p;
                ended = p >= n;
            } else if (d.terminator) {
                while (p < n && isFieldWhitespace(r[p]) && !atTerminator(p))
                    ++p;
                if (p >= n)
                    ended = true;
                else if (atTerminator(p))
                    pos = p + d.terminator->size();
                else
                    return fail("no terminator found after TERMINATED and ENCLOSED field");
            } else {
                while (p < n && isFieldWhitespace(r[p]))
                    ++p;
                pos = p;
                ended = p >= n;
            }
        } else {
            if (d.whitespace) {
                size_t t = p;
                while (t < n && !isFieldWhitespace(r[t]))
                    ++t;
                value = r.substr(p, t - p);
                while (t < n && isFieldWhitespace(r[t]))
                    ++t;
                pos = t;
                ended = t >= n;
            } else if (d.terminator) {
                const size_t t = r.find(*d.terminator, p);
                value = r.substr(p, t == std::string::npos ? std::string::npos : t - p);
                if (t == std::string::npos)
                    ended = true;
                else
                    pos = t + d.terminator->size();
            } else {
                value = r.substr(p);
                ended = true;
            }
            // A value of whitespace only is no value.
            if (!d.preserve && std::all_of(value.begin(), value.end(), isFieldWhitespace))
                value.clear();
        }
        // No set takes more than half again a character's UTF-8 bytes: a
        // value of a quarter of the limit is within it in any.
        const size_t limit = f.length > 0 ? static_cast<size_t>(f.length) : kDefaultCharLength;
        if (f.type == "CHAR" && value.size() > limit / 4 && dataBytes(value) > limit)
            return fail("Field in data file exceeds maximum length");
        out.present[i] = true;
        if (!value.empty())
            out.values[i] = std::move(value);
    }
    return true;
}

} // namespace vnsim::tools
