/*
 * Builds the parts of a new workbook package in memory, keyed by part name: content types, the
 * package and workbook relationships, the workbook with its sheet list, a styles part and one
 * empty worksheet for each requested sheet. blankPackage numbers sheets from 1 and uses the same
 * number for a sheet's part name, content-type override, relationship id and sheet entry.
 * blankSheet supplies the worksheet body that writeSheet rewrites.
 */
#include "platform/xlsx_p.h"

// The package a new workbook starts from: workbook, styles with one default
// cell format in a Japanese font, and empty sheets.

namespace vn::platform::xlsx {

// The smallest worksheet the sheet writer works from: a root with the main and r namespaces, a
// dimension, one sheet view, an empty sheetData and page margins. writeSheet replaces the
// dimension and sheetData and, since there is no cols or mergeCells element, inserts them where
// needed.
QByteArray blankSheet()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<dimension ref=\"A1\"/>"
        "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"13.5\"/>"
        "<sheetData/>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>"
        "</worksheet>");
}

QMap<QString, QByteArray> blankPackage(int sheets)
{
    QMap<QString, QByteArray> parts;
    // The defaults cover every .rels and .xml part. The workbook, the styles and, in the loop
    // below, each sheet get an explicit override. The closing tag is appended after the loop.
    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // sheetList collects the workbook's sheet entries. rels opens the workbook relationships,
    // which are also closed after the loop.
    QByteArray sheetList, rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // For sheet i, the same number names the part, the sheet, its sheetId and its relationship id.
    // With sheets = 2 this gives sheet1.xml and sheet2.xml, Sheet1 and Sheet2, and rId1 and rId2.
    // A count of 0 gives a workbook with no sheet entries.
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
                 QByteArray(WorksheetContentType) + "\"/>";
        sheetList += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + QByteArray(WorksheetRelType) +
                "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), blankSheet());
    }
    types += "</Types>";
    // The styles take the id after the last sheet's (rId3 for two sheets), so no relationship id
    // repeats.
    rels += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "styles\" Target=\"styles.xml\"/></Relationships>";
    parts.insert(QStringLiteral("[Content_Types].xml"), types);
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    parts.insert(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    parts.insert(
        QStringLiteral("xl/workbook.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>" +
            sheetList + "</sheets></workbook>");
    // One font, two fills, one border, one cell style format and one cell format, all referring to
    // index 0. A cell with style 0 therefore uses this font. This matches StyleInfo's default
    // xfCount of 1. The non-ASCII font and style names pass through QString and are appended as
    // UTF-8 bytes, the encoding the declaration names.
    parts.insert(
        QStringLiteral("xl/styles.xml"),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                   "main\">"
                   "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"") +
            QString::fromUtf8("ＭＳ Ｐゴシック").toUtf8() +
            "\"/><family val=\"3\"/><charset val=\"128\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
            "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
            "</borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
            "borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
            "xfId=\"0\"/></cellXfs>"
            "<cellStyles count=\"1\"><cellStyle name=\"" +
            QString::fromUtf8("標準").toUtf8() +
            "\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>");
    return parts;
}

} // namespace vn::platform::xlsx
