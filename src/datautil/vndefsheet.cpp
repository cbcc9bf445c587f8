#include "datautil/vndefsheet.h"

#include "main/vnusercmd.h"
#include "platform/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vn
{

namespace
{

// The record of each constraint, counted from the first constraint record
// (the blank one before the first entry).
QList<int> constraintRecords(const QList<TvnDocConstraint> &constraints)
{
    QList<int> out;
    int record = 0;
    for (qsizetype i = 0; i < constraints.size(); ++i) {
        record += (i > 0 && constraints[i].Kind != constraints[i - 1].Kind) ? 2 : 1;
        out << record;
    }
    return out;
}

QVariant columnValue(const TvnDocSource &source, int k, int item)
{
    const TTableColumn &c = source.Columns[k];
    const qsizetype comma = c.Size.indexOf(u',');
    switch (item) {
    case diSeq:
        return k + 1;
    case diColumnName:
        return c.Name;
    case diDataType:
        return c.Type;
    case diLength:
        return comma < 0 ? c.Size : c.Size.left(comma);
    case diScale:
        return comma < 0 ? QString() : c.Size.mid(comma + 1);
    case diNotNull:
        return c.NotNull ? QStringLiteral("Y") : QString();
    case diDefault:
        return c.Default;
    case diComment:
        // Written as text: the workbook keeps a comment that begins with
        // "=" as it stands, never as a formula.
        return c.Comment;
    case diPK: {
        if (source.View)
            return {};
        const qsizetype at = source.PrimaryKey.indexOf(c.Name);
        return at < 0 ? QVariant() : QVariant(int(at + 1));
    }
    default:
        return {};
    }
}

QVariant constraintValue(const TvnDocConstraint &c, int number, int item)
{
    switch (item) {
    case diSeq:
        return number;
    case diConstName:
        return c.Name;
    case diConstValue:
        return c.Definition;
    default:
        return {};
    }
}

} // namespace

TvnDocGeometry DocGeometry(const TvnDefDocument &doc)
{
    TvnDocGeometry g;
    if (doc.Present) {
        g.BodyTop = doc.BodyTop;
        g.BodyCount = doc.BodyCount;
    }
    for (const TvnDefItem &i : doc.Body + doc.Body2)
        g.RecordHeight = std::max(g.RecordHeight, i.Row);
    for (const TvnDefItem &i : doc.Header + doc.Body + doc.Body2)
        g.Width = std::max(g.Width, i.Col);
    return g;
}

TvnDefDocument ReadSheetDefinition(const QString &file)
{
    TvnDefDocument d = ReadDefinitionFile(file);
    // A hand-edited document could ask for blocks of no records, which no
    // layout can repeat.
    if (d.Present && (!d.HasBodyTop || !d.HasBodyCount || d.BodyTop < 1 || d.BodyCount < 1))
        throw EDocumentError(EDocumentError::Malformed, QString::fromUtf8(UnknownFormatText));
    return d;
}

TvnDocRecords DocRecords(const TvnDefDocument &doc, const TvnDocSource &source)
{
    TvnDocRecords r;
    if (doc.Body.isEmpty() && (source.View || doc.Body2.isEmpty()))
        return r;
    if (source.View || !doc.Body.isEmpty())
        r.Columns = int(source.Columns.size());
    r.Total = r.Columns;
    if (!source.View && !doc.Body2.isEmpty() && !source.Constraints.isEmpty())
        r.Total += constraintRecords(source.Constraints).last() + 1;
    return r;
}

void FillDocSheet(const TvnDefDocument &doc, const TvnDocSource &source, platform::Worksheet &sheet)
{
    const TvnDocGeometry g = DocGeometry(doc);
    const TvnDocRecords records = DocRecords(doc, source);
    const int h = g.RecordHeight;
    const int blockRows = g.BodyCount * h;
    const int blocks = (records.Total + g.BodyCount - 1) / g.BodyCount;
    if (blocks > 1) {
        // Checked before the first copy, so that a body beyond the sheet
        // leaves the sheet as it was.
        if (qint64(g.BodyTop) + qint64(blocks) * blockRows - 1 > platform::MaxRows)
            throw platform::WorkbookError(
                QStringLiteral("明細が %1 行を超えます。").arg(platform::MaxRows));
        const platform::CellRange block =
            sheet.Range(g.BodyTop, 1, g.BodyTop + blockRows - 1, 255);
        for (int b = 1; b < blocks; ++b) {
            const int top = g.BodyTop + b * blockRows;
            block.Copy(sheet.Range(top, 1, top + blockRows - 1, 255));
        }
    }

    // Only the header items of the object's own type have a value.
    const QList<int> headerItems = HeaderItems(source.View ? diView : diTable);
    for (const TvnDefItem &i : doc.Header) {
        const auto it = source.Header.constFind(i.Item);
        if (it != source.Header.cend() && headerItems.contains(i.Item) && i.Row >= 1 && i.Col >= 1)
            sheet.SetValue(i.Row, i.Col, *it);
    }

    if (records.Total > 0) {
        QList<QVariantList> values(records.Total * h, QVariantList(g.Width));
        const auto put = [&](int record, const TvnDefItem &i, const QVariant &v) {
            if (i.Row >= 1 && i.Col >= 1)
                values[record * h + i.Row - 1][i.Col - 1] = v;
        };
        for (const TvnDefItem &i : doc.Body)
            for (int k = 0; k < records.Columns; ++k)
                put(k, i, columnValue(source, k, i.Item));
        if (!source.View) {
            const QList<int> at = constraintRecords(source.Constraints);
            for (const TvnDefItem &i : doc.Body2)
                for (qsizetype j = 0; j < at.size(); ++j)
                    put(records.Columns + at[j], i,
                        constraintValue(source.Constraints[j], int(j + 1), i.Item));
        }
        sheet.Range(g.BodyTop, 1, g.BodyTop + records.Total * h - 1, g.Width).SetValues(values);
    }
    sheet.Range(QStringLiteral("A1")).Activate();
}

void WriteDocFile(const QString &folder, const QString &definition, const QString &target,
                  const std::function<TvnDocSource(const TvnDefDocument &)> &source)
{
    const TvnDefDocument doc = ReadSheetDefinition(folder + definition + QStringLiteral(".def"));
    const QString path = ResolveTemplate(doc.XlsFile, folder, target);
    std::unique_ptr<platform::Workbook> book = !path.isEmpty() && QFileInfo::exists(path)
                                                   ? platform::Workbook::Open(path)
                                                   : platform::Workbook::New(1);
    FillDocSheet(doc, source(doc), *book->ActiveSheet());
    QDir().mkpath(QFileInfo(target).absolutePath());
    book->SaveAs(target);
}

QString DependencyText(const QList<std::pair<int, QString>> &entries)
{
    QStringList lines;
    for (const auto &[level, text] : entries)
        lines << QString(level, QChar(0x3000)) + text;
    return lines.join(u'\n');
}

} // namespace vn
