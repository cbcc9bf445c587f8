#include "common/toolcommon_dump.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vnsim::tools
{

namespace
{

const std::string kMagic = std::string("\x03\x01", 2) + "VNEXPORT:V";

struct TagName {
    DumpTag tag;
    const char *name;
};
const std::array<TagName, 18> kTags = {{
    {DumpTag::Connect, "CONNECT"},
    {DumpTag::Table, "TABLE"},
    {DumpTag::Ddl, "DDL"},
    {DumpTag::Columns, "COLUMNS"},
    {DumpTag::Row, "ROW"},
    {DumpTag::EndRows, "ENDROWS"},
    {DumpTag::Constraint, "CONSTRAINT"},
    {DumpTag::Index, "INDEX"},
    {DumpTag::Grant, "GRANT"},
    {DumpTag::Comment, "COMMENT"},
    {DumpTag::EndTable, "ENDTABLE"},
    {DumpTag::Sequence, "SEQUENCE"},
    {DumpTag::Synonym, "SYNONYM"},
    {DumpTag::View, "VIEW"},
    {DumpTag::Code, "CODE"},
    {DumpTag::Trigger, "TRIGGER"},
    {DumpTag::ForeignKey, "FKEY"},
    {DumpTag::Exit, "EXIT"},
}};

const char *tagName(DumpTag t)
{
    for (const auto &k : kTags)
        if (k.tag == t)
            return k.name;
    return "?";
}

// false when the text holds an escape this format does not write
bool unescape(const std::string &s, std::string &out)
{
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return false;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            return false;
        }
    }
    return true;
}

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// false when the text is not whole pairs of hex digits
bool fromHex(const std::string &hex, std::string &out)
{
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string &s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = s.find('\t', start);
        parts.push_back(s.substr(start, tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

} // namespace

std::string escapeDumpText(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// ---- reading

DumpReader::DumpReader(std::istream &in) : in_(in)
{
    std::string magic, user, mode;
    if (!readLine(magic) || magic.compare(0, kMagic.size(), kMagic) != 0 || !readLine(user) ||
        user.size() < 2 || user[0] != 'D' || !readLine(mode) || mode.empty() || mode[0] != 'R')
        throw DumpError("IMP-00010: not a valid export file, header failed verification");
    header_.release = magic.substr(kMagic.size());
    header_.user = user.substr(1);
    header_.mode = mode.substr(1);
    if (header_.mode != "FULL" && header_.mode != "USERS" && header_.mode != "TABLES")
        throw DumpError("IMP-00010: not a valid export file, header failed verification");
}

bool DumpReader::readLine(std::string &line)
{
    if (!std::getline(in_, line))
        return false;
    // a line cut by the end of the file is a cut file, not a record
    if (in_.eof())
        return false;
    return true;
}

void DumpReader::unrecognised(const std::string &line)
{
    std::string shown = line.substr(0, 80);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, ' ');
    throw DumpError("IMP-00008: unrecognized statement in the export file: \n  " + shown);
}

bool DumpReader::next(DumpRecord &r)
{
    if (state_ == State::Done)
        return false;
    std::string line;
    if (!readLine(line))
        throw DumpError("IMP-00009: abnormal end of export file");
    size_t blank = line.find(' ');
    std::string word = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    auto found =
        std::find_if(kTags.begin(), kTags.end(), [&](const TagName &k) { return word == k.name; });
    if (found == kTags.end())
        unrecognised(line);
    r = DumpRecord();
    r.tag = found->tag;
    auto expect = [&](bool ok) {
        if (!ok)
            unrecognised(line);
    };
    auto text = [&]() { expect(!rest.empty() && unescape(rest, r.text)); };
    switch (r.tag) {
    case DumpTag::Connect:
        expect(state_ == State::Schema && !rest.empty());
        r.text = rest;
        connected_ = true;
        break;
    case DumpTag::Sequence:
    case DumpTag::Synonym:
    case DumpTag::View:
    case DumpTag::Code:
    case DumpTag::Trigger:
    case DumpTag::ForeignKey:
        expect(state_ == State::Schema && connected_);
        text();
        break;
    case DumpTag::Table:
        expect(state_ == State::Schema && connected_ && rest.size() >= 3 && rest.front() == '"' &&
               rest.back() == '"');
        r.text = rest.substr(1, rest.size() - 2);
        expect(r.text.find('"') == std::string::npos);
        state_ = State::TableStart;
        break;
    case DumpTag::Ddl:
        expect(state_ == State::TableStart);
        text();
        state_ = State::TableDdl;
        break;
    case DumpTag::Columns: {
        expect(state_ == State::TableDdl && !rest.empty());
        auto parts = splitTabs(rest);
        expect(parts.size() % 2 == 0);
        for (size_t i = 0; i < parts.size(); i += 2) {
            DumpColumn c;
            expect(unescape(parts[i], c.name) && !c.name.empty() && parts[i + 1].size() == 1 &&
                   std::string("TDSZRBC").find(parts[i + 1][0]) != std::string::npos);
            c.kind = parts[i + 1][0];
            r.columns.push_back(std::move(c));
        }
        columns_ = r.columns;
        rows_ = 0;
        state_ = State::TableRows;
        break;
    }
    case DumpTag::Row: {
        expect(state_ == State::TableRows);
        auto parts = splitTabs(rest);
        expect(parts.size() == columns_.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i] == "\\N") {
                r.cells.emplace_back();
                continue;
            }
            std::string v;
            if (columns_[i].kind == 'B') {
                std::string bytes;
                expect(fromHex(parts[i], bytes));
                v = std::move(bytes);
            } else {
                expect(unescape(parts[i], v));
            }
            r.cells.emplace_back(std::move(v));
        }
        ++rows_;
        break;
    }
    case DumpTag::EndRows:
        expect(state_ == State::TableRows && !rest.empty() && rest.size() <= 18 &&
               std::all_of(rest.begin(), rest.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
        r.count = std::stoll(rest);
        expect(r.count == rows_);
        state_ = State::TableEnd;
        break;
    case DumpTag::Constraint:
    case DumpTag::Index:
    case DumpTag::Grant:
    case DumpTag::Comment:
        expect(state_ == State::TableEnd);
        text();
        break;
    case DumpTag::EndTable:
        expect(state_ == State::TableEnd && rest.empty());
        state_ = State::Schema;
        break;
    case DumpTag::Exit:
        expect(state_ == State::Schema && rest.empty());
        state_ = State::Done;
        break;
    }
    return true;
}

// ---- writing

DumpWriter::DumpWriter(std::ostream &out, const DumpHeader &h) : out_(out)
{
    out_ << kMagic << h.release << '\n' << 'D' << h.user << '\n' << 'R' << h.mode << '\n';
}

void DumpWriter::connect(const std::string &user)
{
    out_ << "CONNECT " << user << '\n';
}

void DumpWriter::beginTable(const std::string &name, const std::string &ddl,
                            const std::vector<DumpColumn> &cols)
{
    columns_ = cols;
    out_ << "TABLE \"" << name << "\"\n";
    out_ << "DDL " << escapeDumpText(ddl) << '\n';
    out_ << "COLUMNS ";
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out_ << '\t';
        out_ << escapeDumpText(cols[i].name) << '\t' << cols[i].kind;
    }
    out_ << '\n';
}

void DumpWriter::row(const Row &cells)
{
    out_ << "ROW ";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out_ << '\t';
        if (!cells[i])
            out_ << "\\N";
        else if (i < columns_.size() && columns_[i].kind == 'B')
            out_ << toHex(*cells[i]);
        else
            out_ << escapeDumpText(*cells[i]);
    }
    out_ << '\n';
}

void DumpWriter::endRows(long long count)
{
    out_ << "ENDROWS " << count << '\n';
}

void DumpWriter::record(DumpTag tag, const std::string &ddl)
{
    out_ << tagName(tag) << ' ' << escapeDumpText(ddl) << '\n';
}

void DumpWriter::endTable()
{
    out_ << "ENDTABLE\n";
}

void DumpWriter::exit()
{
    out_ << "EXIT\n";
}

} // namespace vnsim::tools
