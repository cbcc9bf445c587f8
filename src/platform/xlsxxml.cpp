/*
 * Reads and writes the XML parts of an xlsx package with QXmlStreamReader and hand-built UTF-8.
 * Every parser enters the root with one nextChild call, walks its children, finishing or skipping
 * each subtree, and ends with checkXml, which turns any reader error into a WorkbookError naming
 * the part. Cell text passes through decodeCellText on reading and encodeCellText before writing,
 * so _xHHHH_ escapes round-trip. XmlCopier echoes reader tokens into its buffer, holding each
 * start tag open so an empty element closes as "/>", and replaceElement swaps one element's
 * subtree for new output.
 */
#include "platform/xlsx_p.h"

#include <QXmlStreamReader>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vn::platform::xlsx
{

namespace
{

// True for the code points XML 1.0 allows as characters; encodeCellText escapes any UTF-16 unit
// that fails, e.g. U+0001 or U+FFFE.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

// Keeps each attribute under its qualified name, dropping only those with no namespace whose local
// name is in skip; a prefixed attribute with the same local name stays.
Attributes attributesExcept(const QXmlStreamAttributes &all,
                            std::initializer_list<const char *> skip)
{
    Attributes out;
    for (const QXmlStreamAttribute &a : all) {
        bool skipped = false;
        for (const char *s : skip)
            skipped = skipped || (a.namespaceUri().isEmpty() && a.name() == QLatin1String(s));
        if (!skipped)
            out.append({a.qualifiedName().toString(), a.value().toString()});
    }
    return out;
}

// Moves to the next child start element and returns true, or returns false after consuming the
// current element's end tag or at the end of input. After true the caller must finish that child,
// by skipCurrentElement or readElementText, before calling again, or the next call walks into the
// child's own children.
bool nextChild(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType t = reader.readNext();
        if (t == QXmlStreamReader::StartElement)
            return true;
        if (t == QXmlStreamReader::EndElement)
            return false;
    }
    return false;
}

void checkXml(const QXmlStreamReader &reader, const QString &file, const QString &part)
{
    if (reader.hasError())
        throw WorkbookError(text("%1 を読めません: %2 の XML が壊れています (%3 行目: %4)")
                                .arg(file, part)
                                .arg(reader.lineNumber())
                                .arg(reader.errorString()));
}

// Each Relationship child of the root yields its four attributes, empty when absent, in document
// order; every child is skipped to its end.
QList<Relationship> parseRelationships(const QByteArray &xml, const QString &file,
                                       const QString &part)
{
    QList<Relationship> out;
    QXmlStreamReader r(xml);
    if (nextChild(r)) {
        while (nextChild(r)) {
            if (r.name() == u"Relationship") {
                const QXmlStreamAttributes a = r.attributes();
                out.append({a.value("Id").toString(), a.value("Type").toString(),
                            a.value("Target").toString(), a.value("TargetMode").toString()});
            }
            r.skipCurrentElement();
        }
    }
    checkXml(r, file, part);
    return out;
}

QString readStringItem(QXmlStreamReader &reader)
{
    // <t> directly, or runs of <r><rPr/><t/></r>; phonetic runs (<rPh>)
    // are not part of the text.
    QString out;
    while (nextChild(reader)) {
        if (reader.name() == u"t") {
            out += reader.readElementText();
        } else if (reader.name() == u"r") {
            while (nextChild(reader)) {
                if (reader.name() == u"t")
                    out += reader.readElementText();
                else
                    reader.skipCurrentElement();
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    return decodeCellText(out);
}

// The list index is the shared string index, so each si yields exactly one entry, even an empty
// one.
QStringList parseSharedStrings(const QByteArray &xml, const QString &file)
{
    QStringList out;
    QXmlStreamReader r(xml);
    if (nextChild(r)) {
        while (nextChild(r)) {
            if (r.name() == u"si")
                out << readStringItem(r);
            else
                r.skipCurrentElement();
        }
    }
    checkXml(r, file, QStringLiteral("xl/sharedStrings.xml"));
    return out;
}

bool StyleInfo::isDate(int style) const
{
    // Index 0 and any index outside the parsed xf list give false, so the first xf never counts as
    // a date.
    if (style <= 0 || style >= xfNumFmt.size())
        return false;
    const int id = xfNumFmt[style];
    // Ids in these fixed ranges are dates without any code; any other id needs a custom code in
    // numFmts, and without one gives false.
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
        (id >= 50 && id <= 58))
        return true;
    const QString code = numFmts.value(id);
    if (code.isEmpty())
        return false;
    // A custom format is a date when, outside quotes, brackets and escapes,
    // it holds a date or time letter.
    bool quoted = false, bracket = false;
    // For example "yyyy-mm-dd" is a date at its first y and "[Red]0.00" is not; in 0"h" or 0\h the
    // h is quoted or escaped.
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (!bracket && QStringLiteral("ymdhsYMDHS").contains(c))
            return true;
    }
    return false;
}

// Fills numFmts from numFmts/numFmt and appends one entry per cellXfs/xf in order, so a cell's
// style index is the list index; other sections are skipped whole.
StyleInfo parseStyles(const QByteArray &xml, const QString &file)
{
    StyleInfo info;
    info.xfNumFmt.clear();
    QXmlStreamReader r(xml);
    if (nextChild(r)) {
        while (nextChild(r)) {
            if (r.name() == u"numFmts") {
                while (nextChild(r)) {
                    if (r.name() == u"numFmt") {
                        const int id = r.attributes().value("numFmtId").toInt();
                        info.numFmts.insert(id, r.attributes().value("formatCode").toString());
                        // Ends one above the largest custom id seen, e.g. ids 164 and 170 leave it
                        // at 171 or more, so a new format gets an unused id.
                        info.nextNumFmtId = std::max(info.nextNumFmtId, id + 1);
                    }
                    r.skipCurrentElement();
                }
            } else if (r.name() == u"cellXfs") {
                while (nextChild(r)) {
                    if (r.name() == u"xf")
                        info.xfNumFmt << r.attributes().value("numFmtId").toInt();
                    r.skipCurrentElement();
                }
            } else {
                r.skipCurrentElement();
            }
        }
    }
    checkXml(r, file, QStringLiteral("xl/styles.xml"));
    // With no xf at all one entry with format 0 is added, so index 0 is valid and xfCount is never
    // below 1.
    if (info.xfNumFmt.isEmpty())
        info.xfNumFmt << 0;
    info.xfCount = int(info.xfNumFmt.size());
    return info;
}

// ------------------------------------------------------------------ writing

void appendEscaped(QByteArray &out, QStringView s, bool attribute)
{
    // UTF-8 by hand into a small buffer: a million cells pass through here.
    char buf[1024];
    int n = 0;
    const auto put = [&](const char *text, int size) {
        std::memcpy(buf + n, text, size_t(size));
        n += size;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Flushed while at least 16 bytes remain; one character writes at most 6 bytes ("&quot;"),
        // so put never runs past the buffer.
        if (n > int(sizeof buf) - 16) {
            out.append(buf, n);
            n = 0;
        }
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case u'&':
                put("&amp;", 5);
                continue;
            case u'<':
                put("&lt;", 4);
                continue;
            case u'>':
                put("&gt;", 4);
                continue;
            // A carriage return is always a reference, because a parser turns a literal CR or CRLF
            // into LF.
            case u'\r':
                put("&#13;", 5);
                continue;
            case u'"':
                if (attribute) {
                    put("&quot;", 6);
                    continue;
                }
                break;
            // In attributes newline and tab become references, since attribute value normalization
            // would turn them into spaces; in text they stay literal.
            case u'\n':
                if (attribute) {
                    put("&#10;", 5);
                    continue;
                }
                break;
            case u'\t':
                if (attribute) {
                    put("&#9;", 4);
                    continue;
                }
                break;
            default:
                break;
            }
            buf[n++] = char(c);
        } else if (c < 0x800) {
            buf[n++] = char(0xC0 | (c >> 6));
            buf[n++] = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            // A valid surrogate pair becomes one code point in four bytes, e.g. U+1F600 gives F0
            // 9F 98 80, and i steps past the low half.
            const char32_t u = QChar::surrogateToUcs4(c, s[++i].unicode());
            buf[n++] = char(0xF0 | (u >> 18));
            buf[n++] = char(0x80 | ((u >> 12) & 0x3F));
            buf[n++] = char(0x80 | ((u >> 6) & 0x3F));
            buf[n++] = char(0x80 | (u & 0x3F));
        } else {
            buf[n++] = char(0xE0 | (c >> 12));
            buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
            buf[n++] = char(0x80 | (c & 0x3F));
        }
    }
    out.append(buf, n);
}

namespace
{

// i is an underscore's position; the whole pattern must lie inside text, either hex case passes,
// and a non-ASCII unit maps to 0 so isxdigit rejects it.
bool isEscapePattern(const QString &text, qsizetype i)
{
    // "_x" four hex digits "_".
    if (i + 6 >= text.size() || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isxdigit(text[k].unicode() < 0x80 ? int(text[k].unicode()) : 0))
            return false;
    return true;
}

} // namespace

QString encodeCellText(const QString &text)
{
    // "_xHHHH_" stands for a character; a text that holds the pattern
    // itself escapes its underscore so that it reads back unchanged.
    const auto plain = [&](qsizetype i) {
        const QChar c = text[i];
        // An underscore that opens a pattern is escaped as _x005F_, so decoding leaves the rest of
        // the pattern as text.
        if (c == u'_')
            return !isEscapePattern(text, i);
        // A surrogate is plain only as half of a valid pair; a lone half is escaped by its code
        // unit.
        if (c.isHighSurrogate())
            return i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (c.isLowSurrogate())
            return i > 0 && text[i - 1].isHighSurrogate();
        return isXmlChar(c.unicode());
    };
    qsizetype first = 0;
    while (first < text.size() && plain(first))
        ++first;
    if (first == text.size())
        return text;
    // Example: "_x0041_" becomes "_x005F_x0041_", which decodeCellText turns back into "_x0041_".
    QString out = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (plain(i)) {
            out += text[i];
        } else if (text[i] == u'_') {
            out += QStringLiteral("_x005F_");
        } else {
            out += QStringLiteral("_x") +
                   QString::number(text[i].unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        }
    }
    return out;
}

QString decodeCellText(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && isEscapePattern(text, i)) {
            // i moves to the closing underscore and ++i passes it, so in "_x005F_x0041_" only the
            // first seven characters are decoded.
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// std::to_chars without a format writes the shortest form that reads back as the same double, e.g.
// 0.1 as "0.1".
void appendNumber(QByteArray &out, double value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

// --------------------------------------------------------------- XmlCopier

void replaceElement(QXmlStreamReader &reader, XmlCopier &copier, const std::function<void()> &write)
{
    // Expects the reader on a start element. The enclosing start tag is closed first so the new
    // output lands inside it; skipping then consumes the source subtree, so none of it is copied.
    copier.flushStart();
    write();
    reader.skipCurrentElement();
}

void XmlCopier::flushStart()
{
    if (m_openStart) {
        m_out += '>';
        m_openStart = false;
    }
}

void XmlCopier::start(const QString &qualifiedName, const Attributes &attributes)
{
    flushStart();
    m_out += '<';
    m_out += qualifiedName.toUtf8();
    for (const Attribute &a : attributes) {
        m_out += ' ';
        m_out += a.name.toUtf8();
        m_out += "=\"";
        appendEscaped(m_out, a.value, true);
        m_out += '"';
    }
    m_openStart = true;
}

// e.g. start("c", {}) then end("c") writes <c/>; with content between, a full end tag is written.
void XmlCopier::end(const QString &qualifiedName)
{
    if (m_openStart) {
        m_out += "/>";
        m_openStart = false;
        return;
    }
    m_out += "</";
    m_out += qualifiedName.toUtf8();
    m_out += '>';
}

void XmlCopier::raw(const QByteArray &bytes)
{
    flushStart();
    m_out += bytes;
}

void XmlCopier::copy(const QXmlStreamReader &r)
{
    switch (r.tokenType()) {
    case QXmlStreamReader::StartDocument:
        // A fixed UTF-8 declaration replaces the source's, since every byte written here is UTF-8.
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
        break;
    case QXmlStreamReader::StartElement: {
        flushStart();
        m_out += '<';
        m_out += r.qualifiedName().toUtf8();
        for (const QXmlStreamNamespaceDeclaration &ns : r.namespaceDeclarations()) {
            m_out +=
                ns.prefix().isEmpty() ? QByteArray(" xmlns") : " xmlns:" + ns.prefix().toUtf8();
            m_out += "=\"";
            appendEscaped(m_out, ns.namespaceUri(), true);
            m_out += '"';
        }
        for (const QXmlStreamAttribute &a : r.attributes()) {
            m_out += ' ';
            m_out += a.qualifiedName().toUtf8();
            m_out += "=\"";
            appendEscaped(m_out, a.value(), true);
            m_out += '"';
        }
        m_openStart = true;
        break;
    }
    case QXmlStreamReader::EndElement:
        end(r.qualifiedName().toString());
        break;
    case QXmlStreamReader::Characters:
        flushStart();
        if (r.isCDATA()) {
            m_out += "<![CDATA[";
            m_out += r.text().toUtf8();
            m_out += "]]>";
        } else {
            appendEscaped(m_out, r.text(), false);
        }
        break;
    case QXmlStreamReader::Comment:
        flushStart();
        m_out += "<!--";
        m_out += r.text().toUtf8();
        m_out += "-->";
        break;
    case QXmlStreamReader::ProcessingInstruction:
        flushStart();
        m_out += "<?";
        m_out += r.processingInstructionTarget().toUtf8();
        if (!r.processingInstructionData().isEmpty()) {
            m_out += ' ';
            m_out += r.processingInstructionData().toUtf8();
        }
        m_out += "?>";
        break;
    case QXmlStreamReader::EntityReference:
        flushStart();
        m_out += '&';
        m_out += r.name().toUtf8();
        m_out += ';';
        break;
    default:
        break;
    }
}

} // namespace vn::platform::xlsx
