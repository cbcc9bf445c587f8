// Query output in SQL*Plus's layout: a heading and an underline per page,
// columns as wide as their type (numbers NUMWIDTH, right-aligned; text its
// declared width, heading cut to it), columns that do not fit LINESIZE
// continued on the next line, and long text wrapped inside its column.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace vnsim::tools {

namespace {

bool isNumber(ub2 t)
{
    return t == SQLT_NUM || t == SQLT_INT || t == SQLT_FLT || t == SQLT_BFLOAT ||
           t == SQLT_BDOUBLE || t == SQLT_IBFLOAT || t == SQLT_IBDOUBLE || t == SQLT_VNU;
}

// LONG, CLOB, NCLOB, BLOB and LONG RAW values show their first LONG
// characters only.
bool isLong(ub2 t) { return t == SQLT_LNG || t == SQLT_CLOB || t == SQLT_BLOB || t == SQLT_LBI; }

// Characters of UTF-8 text (a continuation byte never starts one).
size_t chars(const std::string &s)
{
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first n characters of s and the rest.
std::pair<std::string, std::string> cut(const std::string &s, size_t n)
{
    size_t i = 0, seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == n)
                break;
            ++seen;
        }
        ++i;
    }
    return {s.substr(0, i), s.substr(i)};
}

// The widest line of a heading.
size_t headingWidth(const std::string &heading)
{
    size_t widest = 0;
    for (size_t from = 0;;) {
        size_t nl = heading.find('\n', from);
        widest = std::max(widest, chars(heading.substr(from, nl == std::string::npos ? std::string::npos : nl - from)));
        if (nl == std::string::npos)
            return widest;
        from = nl + 1;
    }
}

std::string pad(const std::string &s, size_t width, bool right)
{
    size_t n = chars(s);
    if (n >= width)
        return s;
    return right ? std::string(width - n, ' ') + s : s + std::string(width - n, ' ');
}

int widthOf(const ColumnDesc &c, const PlusSettings &s, size_t headingLength)
{
    if (isNumber(c.type))
        return std::max<int>(s.numWidth, static_cast<int>(headingLength));
    switch (c.type) {
    case SQLT_CHR: case SQLT_AFC: case SQLT_VCS:
        return std::max<int>(1, static_cast<int>(c.size));
    case SQLT_DAT: return s.dateWidth;
    // Every TIMESTAMP kind takes the room of the longest text a datetime
    // format may write, whatever the session's format and the fraction's
    // digits: a nine-digit fraction or a long region name never wraps.
    case 180: case 187: case 231: case 232: case 181: case 188: return 75;
    case 182: case 183: case 189: case 190: return 30;
    case SQLT_BIN: return std::max<int>(1, static_cast<int>(c.size) * 2);
    case SQLT_RID: case SQLT_RDD: return 18;
    case SQLT_LNG: case SQLT_CLOB: case SQLT_BLOB: case SQLT_LBI: return std::min(s.longWidth, s.longChunkSize);
    default: return 30;
    }
}

} // namespace

QueryLayout::QueryLayout(const PlusSettings &s, const std::vector<ColumnDesc> &cols,
                         const std::map<std::string, ColumnFormat> &formats)
    : s_(s)
{
    for (const ColumnDesc &c : cols) {
        Col col;
        col.heading = c.name;
        auto f = formats.find(c.name);
        if (f != formats.end() && f->second.heading) {
            // HEADSEP ("|") parts a heading into lines.
            col.heading = *f->second.heading;
            if (s.headSep)
                std::replace(col.heading.begin(), col.heading.end(), *s.headSep, '\n');
        }
        col.right = col.number = isNumber(c.type);
        col.longValue = isLong(c.type);
        col.width = widthOf(c, s, headingWidth(col.heading));
        // SET NUMFORMAT stands for every number COLUMN gives no model.
        if (col.number && s.numFormat && !(f != formats.end() && f->second.width)) {
            col.format = s.numFormat;
            col.width = std::max<int>(s.numFormat->width(), static_cast<int>(headingWidth(col.heading)));
        }
        if (f != formats.end()) {
            if (f->second.width)
                col.width = *f->second.width;
            if (col.number && f->second.number) {
                // A number model widens the column to its heading, never cuts it.
                col.format = f->second.number;
                col.width = std::max<int>(col.width, static_cast<int>(headingWidth(col.heading)));
            }
            col.print = !f->second.noPrint;
            col.truncated = f->second.truncated;
            col.wordWrapped = f->second.wordWrapped;
            col.justify = f->second.justify;
            col.nullText = f->second.nullText;
            col.foldBefore = f->second.foldBefore;
            col.foldAfter = f->second.foldAfter;
        }
        // No column is wider than the line: a longer value wraps in it.
        col.width = std::max(1, std::min(col.width, s.lineSize));
        // Each line of the heading cut to the column.
        std::string cutHeading;
        for (size_t from = 0;;) {
            size_t nl = col.heading.find('\n', from);
            std::string part = col.heading.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
            cutHeading += cut(part, static_cast<size_t>(col.width)).first;
            if (nl == std::string::npos)
                break;
            cutHeading += '\n';
            from = nl + 1;
        }
        col.heading = cutHeading;
        cols_.push_back(col);
    }
    // Columns go on one line while they fit; a column wider than the line
    // stands alone.
    const size_t sep = chars(s.colSep);
    size_t used = 0;
    bool fold = false; // the last printed column folds after it
    for (size_t i = 0; i < cols_.size(); ++i) {
        if (!cols_[i].print)
            continue;
        size_t w = static_cast<size_t>(cols_[i].width);
        const bool newLine = fold || cols_[i].foldBefore;
        fold = cols_[i].foldAfter;
        if (lines_.empty() || newLine || used + sep + w > static_cast<size_t>(s.lineSize)) {
            lines_.emplace_back();
            used = w;
        } else {
            used += sep + w;
        }
        lines_.back().push_back(i);
    }
}

std::vector<std::string> QueryLayout::render(const std::vector<std::string> &cells,
                                             Part part) const
{
    const bool underline = part == Part::Underline;
    std::vector<std::string> out;
    for (const auto &line : lines_) {
        // Each cell may wrap over several lines of its own width.
        std::vector<std::vector<std::string>> parts;
        size_t height = 1;
        for (size_t i : line) {
            const Col &c = cols_[i];
            std::vector<std::string> chunks;
            std::string rest = underline ? std::string(static_cast<size_t>(c.width), s_.underline.value_or('-'))
                                         : cells[i];
            const size_t width = static_cast<size_t>(c.width);
            if (part == Part::Value && (!s_.wrap || c.truncated))
                rest = cut(rest.substr(0, rest.find('\n')), width).first;
            if (part == Part::Value && c.right && chars(rest) > width)
                rest = std::string(width, '#');
            size_t from = 0;
            while (true) {
                size_t nl = rest.find('\n', from);
                std::string seg = rest.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
                if (part == Part::Value && c.wordWrapped) {
                    // Whole words to a line; a word longer than the column is cut.
                    std::string lineText;
                    size_t k = 0;
                    while (k < seg.size()) {
                        size_t e = seg.find(' ', k);
                        std::string word = seg.substr(k, e == std::string::npos ? std::string::npos : e - k);
                        k = e == std::string::npos ? seg.size() : e + 1;
                        if (word.empty())
                            continue;
                        if (!lineText.empty() && chars(lineText) + 1 + chars(word) <= width) {
                            lineText += " " + word;
                            continue;
                        }
                        if (!lineText.empty())
                            chunks.push_back(lineText);
                        while (chars(word) > width) {
                            auto [head, tail] = cut(word, width);
                            chunks.push_back(head);
                            word = tail;
                        }
                        lineText = word;
                    }
                    chunks.push_back(lineText);
                } else {
                    do {
                        auto [head, tail] = cut(seg, width);
                        chunks.push_back(head);
                        seg = tail;
                    } while (!seg.empty());
                }
                if (nl == std::string::npos)
                    break;
                from = nl + 1;
            }
            height = std::max(height, chunks.size());
            parts.push_back(std::move(chunks));
        }
        for (size_t h = 0; h < height; ++h) {
            std::string text;
            for (size_t k = 0; k < line.size(); ++k) {
                const Col &c = cols_[line[k]];
                if (k)
                    text += s_.colSep;
                const std::string cell = h < parts[k].size() ? parts[k][h] : std::string();
                const size_t width = static_cast<size_t>(c.width);
                if (part == Part::Heading && c.justify == 'C' && chars(cell) < width) {
                    const size_t left = (width - chars(cell)) / 2;
                    text += pad(std::string(left, ' ') + cell, width, false);
                } else {
                    const bool right = part == Part::Heading && c.justify ? c.justify == 'R' : c.right;
                    text += pad(cell, width, right);
                }
            }
            out.push_back(text);
        }
    }
    return out;
}

std::vector<std::string> QueryLayout::headingLines() const
{
    std::vector<std::string> names;
    for (const Col &c : cols_)
        names.push_back(c.heading);
    std::vector<std::string> head = render(names, Part::Heading), under = render(names, Part::Underline);
    // Heading and underline alternate line by line when the row wraps.
    std::vector<std::string> out;
    size_t perLine = head.size() / std::max<size_t>(lines_.size(), 1);
    for (size_t l = 0, h = 0, u = 0; l < lines_.size(); ++l) {
        for (size_t k = 0; k < perLine && h < head.size(); ++k)
            out.push_back(head[h++]);
        if (s_.underline)
            out.push_back(under[u]);
        ++u;
    }
    return out;
}

std::vector<std::string> QueryLayout::row(const std::vector<Cell> &values)
{
    std::vector<std::string> cells;
    for (size_t i = 0; i < values.size(); ++i) {
        const Col &c = cols_[i];
        std::string v = values[i].value_or(std::string());
        if (!values[i]) {
            // NULL's text is no number: cut to a number's column, never '#'s.
            v = c.nullText.value_or(s_.nullText);
            if (c.right)
                v = cut(v, static_cast<size_t>(c.width)).first;
        }
        else if (c.number)
            v = c.format ? c.format->apply(v) : fitNumber(v, c.width);
        else if (c.longValue)
            v = cut(v, static_cast<size_t>(std::max(s_.longWidth, 0))).first;
        cells.push_back(std::move(v));
    }
    std::vector<std::string> body = render(cells, Part::Value), out;
    // A value that took more lines than its row's layout has wrapped.
    const bool wrapped = body.size() > lines_.size();
    if (s_.recSep == PlusSettings::RecSep::Each || (s_.recSep == PlusSettings::RecSep::Wrapped && wrapped))
        body.emplace_back(static_cast<size_t>(s_.lineSize), s_.recSepChar);
    if (s_.pageSize > 0) {
        // The page's bottom title must fit below its last row.
        const long foot = titles_.bottom ? static_cast<long>(titles_.bottom(page_, 0).size()) : 0;
        if (first_ || pageBreak_ || linesOnPage_ + static_cast<long>(body.size()) + foot > s_.pageSize) {
            const bool firstPage = first_;
            if (!first_)
                closePage(out);
            openPage(out);
            std::vector<std::string> header =
                firstPage && titles_.header ? titles_.header(page_, linesOnPage_ + 1) : std::vector<std::string>();
            if (!header.empty()) {
                out.insert(out.end(), header.begin(), header.end());
                linesOnPage_ += static_cast<long>(header.size());
                if (titles_.headerPage) {
                    closePage(out);
                    openPage(out);
                }
            }
            std::vector<std::string> heads = s_.heading ? headingLines() : std::vector<std::string>();
            out.insert(out.end(), heads.begin(), heads.end());
            linesOnPage_ += static_cast<long>(heads.size());
        }
        linesOnPage_ += static_cast<long>(body.size());
    }
    first_ = pageBreak_ = false;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The bottom title stands at the foot of the page: blank lines fill the
// page down to it.
void QueryLayout::closePage(std::vector<std::string> &out)
{
    if (!titles_.bottom)
        return;
    const long size = static_cast<long>(titles_.bottom(page_, 0).size());
    if (size == 0)
        return;
    const long first = std::max(linesOnPage_, s_.pageSize - size);
    out.insert(out.end(), static_cast<size_t>(first - linesOnPage_), std::string());
    std::vector<std::string> bottom = titles_.bottom(page_, first + 1);
    out.insert(out.end(), bottom.begin(), bottom.end());
    linesOnPage_ = first + size;
}

// A new page: NEWPAGE's blank lines and its top title.
void QueryLayout::openPage(std::vector<std::string> &out)
{
    ++page_;
    for (int i = 0; i < s_.newPage; ++i)
        out.emplace_back();
    std::vector<std::string> top = titles_.top ? titles_.top(page_, s_.newPage + 1) : std::vector<std::string>();
    out.insert(out.end(), top.begin(), top.end());
    linesOnPage_ = s_.newPage + static_cast<long>(top.size());
}

std::vector<std::string> QueryLayout::finish()
{
    std::vector<std::string> out;
    if (first_ || s_.pageSize <= 0)
        return out;
    std::vector<std::string> footer =
        titles_.footer ? titles_.footer(page_, linesOnPage_ + 1) : std::vector<std::string>();
    if (!footer.empty()) {
        // The footer goes where it fits above the bottom title, else (and
        // with PAGE) on a page of its own.
        const long bottom = titles_.bottom ? static_cast<long>(titles_.bottom(page_, 0).size()) : 0;
        if (titles_.footerPage || linesOnPage_ + static_cast<long>(footer.size()) + bottom > s_.pageSize) {
            closePage(out);
            openPage(out);
            footer = titles_.footer(page_, linesOnPage_ + 1);
        }
        out.insert(out.end(), footer.begin(), footer.end());
        linesOnPage_ += static_cast<long>(footer.size());
    }
    closePage(out);
    return out;
}

} // namespace vnsim::tools
