#include "datautil/vndefdoc.h"

#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "main/vnusercmd.h"
#include "platform/filewriter.h"

#include <QDomElement>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace vn
{

namespace
{

const char *const ItemElements[] = {"HEADER", "BODY", "BODY2"};

QList<TvnDefItem> &itemList(TvnDefDocument &d, int group)
{
    return group == 0 ? d.Header : group == 1 ? d.Body : d.Body2;
}

// An integer attribute and whether it was there; a value that is no number
// reads as 0.
int attributeInt(const QDomElement &e, const QString &name, bool *present = nullptr)
{
    if (present)
        *present = e.hasAttribute(name);
    return DocInt(e, name);
}

QList<int> rowsOf(std::initializer_list<const char *> keys)
{
    QList<int> out;
    for (const char *k : keys)
        out << FindDocItem(QString::fromLatin1(k), 1);
    return out;
}

} // namespace

QString DefinitionFolder()
{
    return DataDir() + QStringLiteral("xlsdef/");
}

TvnDefDocument ReadDefinitionFile(const QString &file)
{
    const TvnDocElement first = ReadVnDocument(file, QStringLiteral("XLSDEF"), 99.9);
    TvnDefDocument d;
    if (first.isNull())
        return d;
    QDomElement x = first;
    for (QDomElement next = first.nextSiblingElement(QStringLiteral("XLSDEF")); !next.isNull();
         next = next.nextSiblingElement(QStringLiteral("XLSDEF")))
        x = next;
    d.Present = true;
    d.XlsFile = x.attribute(QStringLiteral("XLSFILE"));
    d.BodyTop = attributeInt(x, QStringLiteral("BODYTOP"), &d.HasBodyTop);
    d.BodyCount = attributeInt(x, QStringLiteral("BODYCOUNT"), &d.HasBodyCount);
    d.OutputType = attributeInt(x, QStringLiteral("OUTPUTTYPE"));
    d.Type = FindDocItem(x.attribute(QStringLiteral("TYPE")), 1);
    for (QDomElement e = x.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        for (int g = 0; g < 3; ++g)
            if (e.tagName() == QLatin1String(ItemElements[g]))
                itemList(d, g) << TvnDefItem{FindDocItem(e.attribute(QStringLiteral("NAME")), 1),
                                             attributeInt(e, QStringLiteral("ROW")),
                                             attributeInt(e, QStringLiteral("COL"))};
    return d;
}

QByteArray DefinitionDocument(const TvnDefDocument &doc)
{
    const TvnDocItem *items = DocItems();
    const auto key = [&](int row) {
        return QString::fromLatin1(items[row >= 0 && row < DocItemCount ? row : 0].Key);
    };
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("VNDOC"));
    xml.writeAttribute(QStringLiteral("VNDOC-VERSION"), QStringLiteral("2"));
    xml.writeStartElement(QStringLiteral("XLSDEF"));
    xml.writeAttribute(QStringLiteral("XLSFILE"), doc.XlsFile);
    xml.writeAttribute(QStringLiteral("BODYTOP"), QString::number(doc.BodyTop));
    xml.writeAttribute(QStringLiteral("BODYCOUNT"), QString::number(doc.BodyCount));
    xml.writeAttribute(QStringLiteral("OUTPUTTYPE"), QString::number(doc.OutputType));
    xml.writeAttribute(QStringLiteral("TYPE"), key(doc.Type));
    TvnDefDocument copy = doc;
    for (int g = 0; g < 3; ++g)
        for (const TvnDefItem &i : itemList(copy, g)) {
            xml.writeStartElement(QString::fromLatin1(ItemElements[g]));
            xml.writeAttribute(QStringLiteral("NAME"), key(i.Item));
            xml.writeAttribute(QStringLiteral("ROW"), QString::number(i.Row));
            xml.writeAttribute(QStringLiteral("COL"), QString::number(i.Col));
            xml.writeEndElement();
        }
    xml.writeEndDocument();
    return out;
}

void WriteDefinitionFile(const QString &file, const TvnDefDocument &doc)
{
    platform::WriteFileWhole(file, DefinitionDocument(doc));
}

bool IsValidDefinitionName(const QString &name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t != QLatin1String(".") && t != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && RemoveInvalidFileNameChars(name) == name;
}

QList<int> DefinitionTypes()
{
    return {diObject, diTable, diView};
}

QList<int> HeaderItems(int type)
{
    switch (type) {
    case diObject:
        return rowsOf({"OBJECTTYPE", "SCHEMA"});
    case diTable:
        return rowsOf({"SCHEMA", "COMMENT", "TABLENAME", "STORAGETYPE", "STORAGE", "LOGGING",
                       "PCTFREE", "PCTUSED", "INITRANS", "MAXTRANS", "INITEXT", "NEXTEXT",
                       "PCTINC", "MINEXT", "MAXEXT", "FLIST", "FGROUP", "BPOOL", "CACHE",
                       "PARTKEY", "CROSS", "COVERCROSS", "ROWMOVEMENT"});
    case diView:
        return rowsOf({"SCHEMA", "COMMENT", "CROSS", "COVERCROSS", "VIEWNAME", "DDL"});
    default:
        return {};
    }
}

QList<int> BodyItems(int type)
{
    switch (type) {
    case diObject:
        return rowsOf({"SEQ", "OBJECTNAME", "SCHEMA", "CDATE", "UDATE", "COMMENT"});
    case diTable:
    case diView:
        return rowsOf({"SEQ", "COMMENT", "COLUMNNAME", "DTYPE", "LENGTH", "SCALE", "NOTNULL",
                       "DEFAULT", "PK"});
    default:
        return {};
    }
}

QList<int> Body2Items(int type)
{
    if (type == diTable)
        return rowsOf({"SEQ", "CONSTNAME", "CONSTVALUE"});
    return {};
}

} // namespace vn
