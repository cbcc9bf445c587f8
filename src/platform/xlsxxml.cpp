#include "platform/xlsx_p.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>

namespace vn::platform::xlsx {

namespace
{

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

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
    if (style <= 0 || style >= xfNumFmt.size())
        return false;
    const int id = xfNumFmt[style];
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
        (id >= 50 && id <= 58))
        return true;
    const QString code = numFmts.value(id);
    if (code.isEmpty())
        return false;
    // A custom format is a date when, outside quotes, brackets and escapes,
    // it holds a date or time letter.
    bool quoted = false, bracket = false;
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
    if (info.xfNumFmt.isEmpty())
        info.xfNumFmt << 0;
    info.xfCount = int(info.xfNumFmt.size());
    return info;
}

// ------------------------------------------------------------------ writing

void appendEscaped(QByteArray &out, QStringView s, bool attribute)
{
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            out += s.mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const char *rep = nullptr;
        switch (c) {
        case u'&':
            rep = "&amp;";
            break;
        case u'<':
            rep = "&lt;";
            break;
        case u'>':
            rep = "&gt;";
            break;
        case u'"':
            rep = attribute ? "&quot;" : nullptr;
            break;
        case u'\r':
            rep = "&#13;";
            break;
        case u'\n':
            rep = attribute ? "&#10;" : nullptr;
            break;
        case u'\t':
            rep = attribute ? "&#9;" : nullptr;
            break;
        default:
            break;
        }
        if (rep) {
            flush(i);
            out += rep;
            start = i + 1;
        }
    }
    flush(s.size());
}

QString encodeCellText(const QString &text)
{
    // "_xHHHH_" stands for a character; a text that holds the pattern
    // itself escapes its underscore so that it reads back unchanged.
    static const QRegularExpression pattern(QStringLiteral("_x[0-9A-Fa-f]{4}_"));
    QString out;
    bool changed = false;
    const QList<uint> chars = text.toUcs4();
    for (uint c : chars)
        if (!isXmlChar(c) || c == u'_')
            changed = true;
    if (!changed)
        return text;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_' && pattern.match(text, i, QRegularExpression::NormalMatch,
                                       QRegularExpression::AnchorAtOffsetMatchOption)
                             .hasMatch()) {
            out += QStringLiteral("_x005F_");
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode()))
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper().replace(
                QStringLiteral("_X"), QStringLiteral("_x"));
        else
            out += c;
    }
    return out;
}

QString decodeCellText(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression pattern(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

void appendNumber(QByteArray &out, double value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

// --------------------------------------------------------------- XmlCopier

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
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
        break;
    case QXmlStreamReader::StartElement: {
        flushStart();
        m_out += '<';
        m_out += r.qualifiedName().toUtf8();
        for (const QXmlStreamNamespaceDeclaration &ns : r.namespaceDeclarations()) {
            m_out += ns.prefix().isEmpty() ? QByteArray(" xmlns") : " xmlns:" + ns.prefix().toUtf8();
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
