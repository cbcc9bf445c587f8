#include "sqlldr/sqlldr_control.h"

#include "common/toolcommon_params.h"

#include <algorithm>
#include <cctype>

namespace vnsim::tools
{

namespace
{

enum class K { Word, Single, Double, Hex, Punct, End };

struct Tok {
    K kind = K::End;
    std::string text; // a word as written, a string without its quotes
    int line = 1;
    size_t end = 0; // offset after the token
};

class Parser
{
public:
    Parser(const std::string &s, const HexText &hexText) : s_(s), hexText_(hexText) { advance(); }

    ControlFile parse();

private:
    void advance();
    [[noreturn]] void fail(const std::string &expecting) const;
    [[noreturn]] void failWith(const std::string &message) const;
    // A hexadecimal string's bytes as the data file's text.
    std::string hexText(const std::string &bytes) const
    {
        if (!hexText_)
            return bytes;
        std::optional<std::string> text = hexText_(charset_, bytes);
        if (!text)
            failWith("Illegal hexadecimal literal specified for delimiter - not valid characters");
        return *text;
    }
    bool isWord(const char *w) const { return t_.kind == K::Word && upper(t_.text) == w; }
    bool isPunct(char c) const { return t_.kind == K::Punct && t_.text[0] == c; }
    void expectWord(const char *w)
    {
        if (!isWord(w))
            fail(std::string("keyword ") + w);
        advance();
    }
    void expectPunct(char c)
    {
        if (!isPunct(c))
            fail(std::string("\"") + c + "\"");
        advance();
    }
    std::string quoted(const char *what)
    {
        if (t_.kind != K::Single && t_.kind != K::Double)
            fail(what);
        std::string v = t_.text;
        advance();
        return v;
    }
    // a name: double-quoted as written, bare upper-cased
    std::string name(const char *what)
    {
        std::string v;
        if (t_.kind == K::Double)
            v = t_.text;
        else if (t_.kind == K::Word)
            v = upper(t_.text);
        else
            fail(what);
        advance();
        return v;
    }
    long number()
    {
        if (t_.kind != K::Word || t_.text.empty() || t_.text.size() > 9 ||
            !std::all_of(t_.text.begin(), t_.text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            fail("a number");
        long n = std::stol(t_.text);
        advance();
        return n;
    }
    // A delimiter string, or WHITESPACE (an empty string) where it may stand.
    std::string delimiter(bool allowWhitespace, bool &whitespace)
    {
        whitespace = false;
        if (allowWhitespace && isWord("WHITESPACE")) {
            whitespace = true;
            advance();
            return {};
        }
        if (t_.kind == K::Hex) {
            std::string out;
            const std::string &h = t_.text;
            if (h.empty() || h.size() % 2)
                fail("a hexadecimal string");
            for (size_t i = 0; i < h.size(); i += 2) {
                if (!std::isxdigit(static_cast<unsigned char>(h[i])) ||
                    !std::isxdigit(static_cast<unsigned char>(h[i + 1])))
                    fail("a hexadecimal string");
                out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
            }
            out = hexText(out);
            advance();
            return out;
        }
        std::string d = quoted("a quoted string or WHITESPACE");
        if (d.empty())
            fail("a non-empty delimiter");
        return d;
    }
    LoadField field();
    Continuation continuation();
    // = (true), or != and <> (false).
    bool equality()
    {
        if (isPunct('=')) {
            advance();
            return true;
        }
        if (!isPunct('!') && !isPunct('<'))
            fail("\"=\", \"!=\" or \"<>\"");
        const char second = isPunct('!') ? '=' : '>';
        advance();
        expectPunct(second);
        return false;
    }
    // field = | != | <> 'text' | X'hex' | BLANKS, in parentheses or not.
    FieldCondition condition();
    std::string recordTerminator(const std::string &processing) const;
    // [OPTIONALLY] ENCLOSED BY string [AND string], at ENCLOSED or OPTIONALLY.
    void enclosure(std::optional<std::string> &opening, std::optional<std::string> &closing,
                   bool &optionally)
    {
        optionally = isWord("OPTIONALLY");
        if (optionally)
            advance();
        expectWord("ENCLOSED");
        expectWord("BY");
        bool ws = false;
        opening = delimiter(false, ws);
        if (isWord("AND")) {
            advance();
            closing = delimiter(false, ws);
        }
    }

    const std::string &s_;
    const HexText &hexText_;
    std::string charset_; // CHARACTERSET as written
    size_t i_ = 0;
    int line_ = 1;
    Tok t_;
};

void Parser::advance()
{
    for (;;) {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
            if (s_[i_] == '\n')
                ++line_;
            ++i_;
        }
        if (i_ + 1 < s_.size() && s_[i_] == '-' && s_[i_ + 1] == '-') {
            while (i_ < s_.size() && s_[i_] != '\n')
                ++i_;
            continue;
        }
        break;
    }
    t_ = Tok();
    t_.line = line_;
    if (i_ >= s_.size()) {
        t_.end = i_;
        return;
    }
    char c = s_[i_];
    if ((c == 'X' || c == 'x') && i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
        size_t e = s_.find('\'', i_ + 2);
        if (e == std::string::npos)
            fail("a closing quote");
        t_.kind = K::Hex;
        t_.text = s_.substr(i_ + 2, e - i_ - 2);
        i_ = e + 1;
    } else if (c == '\'' || c == '"') {
        t_.kind = c == '\'' ? K::Single : K::Double;
        size_t j = i_ + 1;
        for (;;) {
            if (j >= s_.size())
                fail("a closing quote");
            if (s_[j] == c) {
                if (j + 1 < s_.size() && s_[j + 1] == c) { // a doubled quote is one
                    t_.text += c;
                    j += 2;
                    continue;
                }
                break;
            }
            // In a double-quoted string (a SQL string names a quoted field
            // as :\"Name\") a backslash escapes the double quote.
            if (c == '"' && s_[j] == '\\' && j + 1 < s_.size() && s_[j + 1] == '"') {
                t_.text += '"';
                j += 2;
                continue;
            }
            if (s_[j] == '\n')
                ++line_;
            t_.text += s_[j++];
        }
        i_ = j + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
               static_cast<unsigned char>(c) >= 0x80) {
        t_.kind = K::Word;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                s_[i_] == '$' || s_[i_] == '#' || static_cast<unsigned char>(s_[i_]) >= 0x80))
            t_.text += s_[i_++];
    } else {
        t_.kind = K::Punct;
        t_.text = std::string(1, c);
        ++i_;
    }
    t_.end = i_;
}

void Parser::fail(const std::string &expecting) const
{
    failWith("Expecting " + expecting + ", found " +
             (t_.kind == K::End ? std::string("end of file") : "\"" + t_.text + "\"") + ".");
}

void Parser::failWith(const std::string &message) const
{
    // the control file's line, to show where
    size_t start = 0;
    for (int l = 1; l < t_.line && start != std::string::npos; ++l) {
        start = s_.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    std::string text =
        start == std::string::npos ? std::string() : s_.substr(start, s_.find('\n', start) - start);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    throw ControlError("SQL*Loader-350: Syntax error at line " + std::to_string(t_.line) + ".\n" +
                       message + "\n" + text);
}

// The file processing string of INFILE: "str" and the record terminator,
// a quoted string in which \n, \t, \f, \v and \r stand for their control
// characters, or X'hex'.
std::string Parser::recordTerminator(const std::string &processing) const
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0;
    while (i < processing.size() && isBlank(processing[i]))
        ++i;
    if (upper(processing.substr(i, 3)) != "STR" || i + 3 >= processing.size() ||
        (!isBlank(processing[i + 3]) && processing[i + 3] != '\'' && processing[i + 3] != '"'))
        fail("\"str\" and a record terminator");
    i += 3;
    while (i < processing.size() && isBlank(processing[i]))
        ++i;
    std::string out;
    if (i + 1 < processing.size() && (processing[i] == 'X' || processing[i] == 'x') &&
        (processing[i + 1] == '\'' || processing[i + 1] == '"')) {
        const char q = processing[i + 1];
        const size_t end = processing.find(q, i + 2);
        const std::string hex =
            end == std::string::npos ? std::string() : processing.substr(i + 2, end - i - 2);
        if (hex.empty() || hex.size() % 2 ||
            !std::all_of(hex.begin(), hex.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            fail("a hexadecimal record terminator");
        for (size_t k = 0; k < hex.size(); k += 2)
            out += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
        out = hexText(out);
        i = end + 1;
    } else if (i < processing.size() && (processing[i] == '\'' || processing[i] == '"')) {
        const char q = processing[i];
        size_t k = i + 1;
        for (; k < processing.size() && processing[k] != q; ++k) {
            if (processing[k] != '\\' || k + 1 >= processing.size()) {
                out += processing[k];
                continue;
            }
            switch (processing[++k]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'r': out += '\r'; break;
            default: out += '\\'; out += processing[k]; break;
            }
        }
        if (k >= processing.size())
            fail("a closing quote");
        i = k + 1;
    }
    while (i < processing.size() && isBlank(processing[i]))
        ++i;
    if (out.empty() || i != processing.size())
        fail("a record terminator");
    return out;
}

// CONTINUEIF [THIS | NEXT] [PRESERVE] [(]start[:end][)] op string, or
// CONTINUEIF LAST [PRESERVE] [(]op string[)]; op is =, != or <>.
Continuation Parser::continuation()
{
    Continuation c;
    if (isWord("THIS") || isWord("NEXT") || isWord("LAST")) {
        c.kind = isWord("THIS") ? Continuation::Kind::This
                 : isWord("NEXT") ? Continuation::Kind::Next
                                  : Continuation::Kind::Last;
        advance();
    }
    if (isWord("PRESERVE")) {
        c.preserve = true;
        advance();
    }
    bool outer = false;
    if (c.kind == Continuation::Kind::Last) {
        outer = isPunct('(');
        if (outer)
            advance();
    } else {
        expectPunct('(');
        if (isPunct('(')) {
            outer = true;
            advance();
        }
        c.start = number();
        if (c.start < 1)
            fail("a position from 1");
        if (isPunct(':') || isPunct('-')) {
            advance();
            c.end = number();
            if (c.end < c.start)
                failWith("CONTINUEIF position " + std::to_string(c.start) + ":" + std::to_string(c.end) +
                         " ends before it starts.");
        }
        expectPunct(')');
    }
    c.equal = equality();
    bool ws = false;
    c.text = t_.kind == K::Hex ? delimiter(false, ws) : quoted("a string or a hexadecimal string");
    if (c.text.empty())
        fail("a non-empty string");
    if (c.end > 0 && c.end - c.start + 1 < static_cast<long>(c.text.size()))
        failWith("CONTINUEIF string is longer than its positions " + std::to_string(c.start) + ":" +
                 std::to_string(c.end) + ".");
    if (outer)
        expectPunct(')');
    return c;
}

FieldCondition Parser::condition()
{
    FieldCondition c;
    const bool paren = isPunct('(');
    if (paren)
        advance();
    c.field = name("a field name");
    c.equal = equality();
    if (isWord("BLANKS")) {
        advance();
    } else if (t_.kind == K::Hex) {
        bool ws = false;
        c.text = delimiter(false, ws);
    } else {
        c.text = quoted("a string, a hexadecimal string or BLANKS");
    }
    if (paren)
        expectPunct(')');
    return c;
}

LoadField Parser::field()
{
    LoadField f;
    f.name = name("a column name");
    for (;;) {
        if (isPunct(',') || isPunct(')'))
            return f;
        if (isWord("POSITION") && !f.position) {
            advance();
            expectPunct('(');
            FieldPosition at;
            if (isPunct('*')) {
                advance();
                at.relative = true;
                if (isPunct('+')) {
                    advance();
                    at.start = number();
                }
            } else {
                at.start = number();
                if (at.start < 1)
                    fail("a position from 1");
                if (isPunct(':') || isPunct('-')) {
                    advance();
                    at.end = number();
                    if (at.end < at.start)
                        failWith("POSITION(" + std::to_string(at.start) + ":" + std::to_string(at.end) +
                                 ") of field " + f.name + " ends before it starts.");
                }
            }
            expectPunct(')');
            f.position = at;
        } else if (isWord("FILLER") || isWord("BOUNDFILLER")) {
            f.filler = true;
            advance();
        } else if (isWord("CHAR") || isWord("DATE") || isWord("TIMESTAMP")) {
            f.type = upper(t_.text);
            advance();
            if (isPunct('(')) {
                advance();
                f.length = number();
                expectPunct(')');
            }
            if (f.type != "CHAR" && t_.kind == K::Double)
                f.mask = quoted("a mask");
        } else if (isWord("INTEGER") || isWord("DECIMAL") || isWord("FLOAT")) {
            f.type = upper(t_.text);
            advance();
            expectWord("EXTERNAL");
            if (isPunct('(')) {
                advance();
                f.length = number();
                expectPunct(')');
            }
        } else if (isWord("TERMINATED")) {
            advance();
            expectWord("BY");
            std::string d = delimiter(true, f.whitespace);
            if (!f.whitespace)
                f.terminator = d;
        } else if (isWord("OPTIONALLY") || isWord("ENCLOSED")) {
            enclosure(f.enclosure, f.closing, f.optionallyEnclosed);
        } else if (isWord("PRESERVE") || isWord("NO")) {
            const bool preserve = isWord("PRESERVE");
            advance();
            if (!preserve)
                expectWord("PRESERVE");
            expectWord("BLANKS");
            f.preserveBlanks = preserve;
        } else if ((isWord("RECNUM") || isWord("SYSDATE")) && f.generated.empty()) {
            f.generated = upper(t_.text);
            advance();
        } else if (isWord("SEQUENCE") && f.generated.empty()) {
            f.generated = "SEQUENCE";
            advance();
            if (isPunct('(')) {
                advance();
                if (isWord("MAX") || isWord("COUNT")) {
                    f.sequenceFrom = upper(t_.text);
                    advance();
                } else {
                    f.sequenceStart = number();
                }
                if (isPunct(',')) {
                    advance();
                    f.sequenceStep = number();
                }
                expectPunct(')');
            }
        } else if (isWord("EXPRESSION") && f.generated.empty()) {
            // The column's value is the SQL string's alone: no field of the
            // record is read for it.
            advance();
            f.generated = "EXPRESSION";
            f.expression = quoted("a SQL string");
        } else if (isWord("CONSTANT")) {
            advance();
            f.constant = quoted("a constant");
        } else if (isWord("NULLIF")) {
            advance();
            f.nullif = condition();
        } else if (t_.kind == K::Double) {
            f.expression = quoted("a SQL string");
        } else {
            fail("\",\" or \")\"");
        }
    }
}

ControlFile Parser::parse()
{
    ControlFile cf;
    if (isWord("OPTIONS")) {
        advance();
        expectPunct('(');
        for (;;) {
            std::string key = upper(t_.text);
            if (t_.kind != K::Word)
                fail("an option name");
            advance();
            expectPunct('=');
            if (isPunct('(')) {
                // A list of values, as SILENT=(ERRORS, FEEDBACK) is written.
                std::string list = "(";
                advance();
                for (;;) {
                    if (t_.kind == K::End || t_.kind == K::Punct)
                        fail("an option value");
                    list += t_.text;
                    advance();
                    if (isPunct(')'))
                        break;
                    expectPunct(',');
                    list += ",";
                }
                cf.options.push_back({key, list + ")"});
                advance();
            } else {
                if (t_.kind == K::End || t_.kind == K::Punct)
                    fail("an option value");
                cf.options.push_back({key, t_.text});
                advance();
            }
            if (isPunct(')'))
                break;
            expectPunct(',');
        }
        advance();
    }
    if (isWord("UNRECOVERABLE") || isWord("RECOVERABLE"))
        advance();
    expectWord("LOAD");
    if (isWord("DATA"))
        advance();
    for (;;) {
        if (isWord("CHARACTERSET")) {
            advance();
            if (t_.kind != K::Word)
                fail("a character set name");
            charset_ = cf.characterset = t_.text;
            advance();
        } else if (isWord("BYTEORDER")) {
            advance();
            if (!isWord("BIG") && !isWord("LITTLE"))
                fail("BIG or LITTLE");
            cf.bigEndian = isWord("BIG");
            advance();
            if (isWord("ENDIAN"))
                advance();
        } else if (isWord("BYTEORDERMARK")) {
            advance();
            if (!isWord("CHECK") && !isWord("NOCHECK"))
                fail("CHECK or NOCHECK");
            cf.checkByteOrderMark = isWord("CHECK");
            advance();
        } else {
            break;
        }
    }
    auto method = [&]() {
        if (isWord("INSERT") || isWord("APPEND") || isWord("REPLACE") || isWord("TRUNCATE")) {
            cf.method = upper(t_.text);
            advance();
            return true;
        }
        return false;
    };
    for (;;) {
        if (isWord("INFILE")) {
            // One data file a run: a second would go unread.
            if (!cf.infile.empty())
                failWith("A second INFILE is not taken: load each data file in a run of its own.");
            advance();
            if (isPunct('*')) {
                cf.infile = "*";
                advance();
            } else {
                cf.infile = quoted("a file name or *");
            }
            if (t_.kind == K::Double) {
                cf.recordTerminator = recordTerminator(t_.text);
                advance();
            }
        } else if (isWord("BADFILE")) {
            advance();
            cf.badfile = quoted("a file name");
        } else if (isWord("DISCARDFILE")) {
            advance();
            cf.discardfile = quoted("a file name");
        } else if (isWord("DISCARDMAX")) {
            advance();
            cf.discardmax = number();
        } else if (isWord("PRESERVE")) {
            advance();
            expectWord("BLANKS");
            cf.preserveBlanks = true;
        } else if (isWord("CONTINUEIF") && !cf.continueIf && cf.concatenate == 0) {
            advance();
            cf.continueIf = continuation();
        } else if (isWord("CONCATENATE") && !cf.continueIf && cf.concatenate == 0) {
            advance();
            const bool paren = isPunct('(');
            if (paren)
                advance();
            cf.concatenate = number();
            if (cf.concatenate < 1)
                fail("a number of records from 1");
            if (paren)
                expectPunct(')');
        } else if (!method()) {
            break;
        }
    }
    expectWord("INTO");
    expectWord("TABLE");
    cf.table = name("a table name");
    if (isPunct('.')) {
        advance();
        cf.owner = cf.table;
        cf.table = name("a table name");
    }
    for (;;) {
        if (method())
            continue;
        if (isWord("FIELDS")) {
            advance();
            cf.fieldsClause = true;
            cf.terminator.reset();
            if (isWord("TERMINATED")) {
                advance();
                expectWord("BY");
                std::string d = delimiter(true, cf.whitespace);
                if (!cf.whitespace)
                    cf.terminator = d;
            }
            if (isWord("OPTIONALLY") || isWord("ENCLOSED"))
                enclosure(cf.enclosure, cf.closing, cf.optionallyEnclosed);
            if (!cf.whitespace && !cf.terminator && !cf.enclosure)
                fail("TERMINATED BY or ENCLOSED BY");
        } else if (isWord("TRAILING")) {
            advance();
            expectWord("NULLCOLS");
            cf.trailingNullcols = true;
        } else if (isWord("WHEN") && cf.when.empty()) {
            advance();
            cf.when.push_back(condition());
            while (isWord("AND")) {
                advance();
                cf.when.push_back(condition());
            }
        } else {
            break;
        }
    }
    expectPunct('(');
    for (;;) {
        cf.fields.push_back(field());
        if (isPunct(')'))
            break;
        expectPunct(',');
    }
    advance();
    if (isWord("BEGINDATA")) {
        size_t nl = s_.find('\n', t_.end);
        cf.inlineData = nl == std::string::npos ? std::string() : s_.substr(nl + 1);
        return cf;
    }
    if (t_.kind != K::End && !isPunct(';'))
        fail("end of file or BEGINDATA");
    return cf;
}

} // namespace

std::vector<std::string> logicalRecords(std::vector<std::string> physical, long concatenate,
                                        const std::optional<Continuation> &continueIf)
{
    std::vector<std::string> out;
    if (concatenate > 1) {
        for (size_t i = 0; i < physical.size(); i += static_cast<size_t>(concatenate)) {
            std::string record;
            for (size_t k = i; k < physical.size() && k < i + static_cast<size_t>(concatenate); ++k)
                record += physical[k];
            out.push_back(std::move(record));
        }
        return out;
    }
    if (!continueIf)
        return physical;
    const Continuation &c = *continueIf;
    const bool last = c.kind == Continuation::Kind::Last;
    // THIS and NEXT: the field at the positions, blank-padded where the
    // record is short; LAST: as many last non-blank characters as the string has.
    const size_t from = last ? 0 : static_cast<size_t>(c.start - 1);
    const size_t length = last ? c.text.size() : c.end > 0 ? static_cast<size_t>(c.end - c.start + 1) : c.text.size();
    auto holds = [&](const std::string &record) {
        std::string field;
        if (last) {
            const size_t end = record.find_last_not_of(" \t");
            if (end == std::string::npos || end + 1 < length)
                return !c.equal;
            field = record.substr(end + 1 - length, length);
        } else {
            field = from < record.size() ? record.substr(from, length) : std::string();
        }
        std::string text = c.text;
        field.resize(std::max(field.size(), length), ' ');
        text.resize(length, ' ');
        return (field == text) == c.equal;
    };
    // The record without its continuation characters, unless PRESERVE.
    auto stripped = [&](const std::string &record) {
        if (c.preserve)
            return record;
        if (last) {
            const size_t end = record.find_last_not_of(" \t");
            if (!c.equal || end == std::string::npos || end + 1 < length || !holds(record))
                return record;
            return record.substr(0, end + 1 - length);
        }
        if (from >= record.size())
            return record;
        return record.substr(0, from) + record.substr(std::min(record.size(), from + length));
    };
    for (size_t i = 0; i < physical.size();) {
        std::string record = stripped(physical[i]);
        size_t k = i;
        if (c.kind == Continuation::Kind::Next) {
            while (k + 1 < physical.size() && holds(physical[k + 1]))
                record += stripped(physical[++k]);
        } else {
            while (k + 1 < physical.size() && holds(physical[k]))
                record += stripped(physical[++k]);
        }
        out.push_back(std::move(record));
        i = k + 1;
    }
    return out;
}

ControlFile parseControlFile(const std::string &text, const HexText &hexText)
{
    return Parser(text, hexText).parse();
}

} // namespace vnsim::tools
