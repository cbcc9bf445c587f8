/*
 * Reads a worksheet's XML into the cell model, writes the model back into that XML and adds date
 * formats to the styles part. parseSheet takes rows, cells, column ranges, merges and the first
 * selection from SheetModel::xml. writeSheet streams the same stored XML again and copies every
 * element the model does not own. Through SheetWriter it regenerates dimension, cols, sheetData
 * and mergeCells at their schema positions, together with the first view's selection. Cells whose
 * form the model does not hold are written back from their copied XML as Raw. patchStyles appends
 * the cell formats and number formats that StyleInfo records beyond the stored count.
 */
#include "platform/xlsx_p.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>

namespace vn::platform::xlsx
{

namespace
{

// Copies the current element and everything inside it.
void copyElement(QXmlStreamReader &r, XmlCopier &cp)
{
    // depth counts open elements from the current one. The loop stops right after copying the
    // matching end tag, leaving the reader on that end tag rather than past it, which is where
    // nextChild continues from. Called on a token that is not a start tag, it copies just that
    // token.
    int depth = 0;
    do {
        cp.copy(r);
        if (r.isStartElement())
            ++depth;
        else if (r.isEndElement())
            --depth;
        if (depth == 0)
            break;
        r.readNext();
    } while (!r.atEnd());
}

// Children of <worksheet> that come after <mergeCells>.
bool afterMergeCells(QStringView name)
{
    // Built once. The list follows schema order because writeSheet inserts a generated mergeCells
    // just before the first of these elements it meets after sheetData.
    static const QSet<QString> names{"phoneticPr",       "conditionalFormatting",
                                     "dataValidations",  "hyperlinks",
                                     "printOptions",     "pageMargins",
                                     "pageSetup",        "headerFooter",
                                     "rowBreaks",        "colBreaks",
                                     "customProperties", "cellWatches",
                                     "ignoredErrors",    "smartTags",
                                     "drawing",          "legacyDrawing",
                                     "legacyDrawingHF",  "drawingHF",
                                     "picture",          "oleObjects",
                                     "controls",         "webPublishItems",
                                     "tableParts",       "extLst"};
    return names.contains(name.toString());
}

QString rangeRef(const MergeArea &m)
{
    // Always the two-corner form, so a one-cell area at B2 is written as B2:B2.
    return CellReference(m.row, m.column) + u':' + CellReference(m.lastRow, m.lastColumn);
}

// A single reference is read as a one-cell area whose first and last corners are the same cell.
// Two references must sit around a colon. If either side fails to parse, the whole range is
// rejected.
bool parseRange(const QString &ref, MergeArea &area)
{
    const qsizetype colon = ref.indexOf(u':');
    if (colon < 0) {
        if (!ParseCellReference(ref, area.row, area.column))
            return false;
        area.lastRow = area.row;
        area.lastColumn = area.column;
        return true;
    }
    return ParseCellReference(ref.left(colon), area.row, area.column) &&
           ParseCellReference(ref.mid(colon + 1), area.lastRow, area.lastColumn);
}

} // namespace

void Cell::setRaw(const QString &typeAttribute, const QByteArray &inner)
{
    // The type attribute may be empty. rawType then returns an empty string, because the line feed
    // sits at index 0.
    type = Raw;
    text = typeAttribute + u'\n' + QString::fromUtf8(inner);
}

Cell *Row::find(int column)
{
    // Cells stay sorted by column, so a binary search finds the first cell at or after the column.
    // A miss, including one past the end, returns null.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell &c, int col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

const Cell *Row::find(int column) const
{
    // Reuses the non-const search, which only reads the vector.
    return const_cast<Row *>(this)->find(column);
}

Cell &Row::at(int column)
{
    // A missing column is inserted as a Blank cell at its sorted position, which keeps find's
    // binary search valid. The insert can move other cells, so references taken earlier from this
    // row must not be held across a call.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell &c, int col) { return c.column < col; });
    if (it != cells.end() && it->column == column)
        return *it;
    Cell cell;
    cell.column = column;
    return *cells.insert(it, cell);
}

double ColumnRange::width() const
{
    for (const Attribute &a : attributes)
        if (a.name == u"width")
            return a.value.toDouble();
    return -1;
}

// ------------------------------------------------------------------ reading

void parseSheet(SheetModel &sheet, const QString &file, const QString &part)
{
    // Rows, columns and merges are rebuilt from scratch. The other model fields change only when
    // the XML supplies them.
    sheet.rows.clear();
    sheet.columns.clear();
    sheet.merges.clear();
    QXmlStreamReader r(sheet.xml);
    // checkXml runs first, so a reader error is reported instead of the not-a-worksheet message.
    if (!nextChild(r) || r.name() != u"worksheet") {
        checkXml(r, file, part);
        throw WorkbookError(
            text("%1 を読めません: %2 はワークシートではありません。").arg(file, part));
    }
    QByteArray inner;
    while (nextChild(r)) {
        const QStringView name = r.name();
        if (name == u"sheetViews") {
            // Only the first selection element in any view is read. The loops walk the views and
            // then each view's children, skipping every child whole. A selection without sqref
            // selects just its active cell.
            bool first = true;
            while (nextChild(r)) {
                while (nextChild(r)) {
                    if (r.name() == u"selection" && first) {
                        const QXmlStreamAttributes a = r.attributes();
                        if (a.hasAttribute("activeCell"))
                            sheet.activeCell = a.value("activeCell").toString();
                        sheet.selection = a.hasAttribute("sqref") ? a.value("sqref").toString()
                                                                  : sheet.activeCell;
                        first = false;
                    }
                    r.skipCurrentElement();
                }
            }
        } else if (name == u"sheetFormatPr") {
            const QXmlStreamAttributes a = r.attributes();
            // defaultColWidth takes priority; otherwise baseColWidth plus 0.43 is used. With
            // neither, the model's width is left as it was.
            if (a.hasAttribute("defaultColWidth"))
                sheet.defaultColumnWidth = a.value("defaultColWidth").toDouble();
            else if (a.hasAttribute("baseColWidth"))
                sheet.defaultColumnWidth = a.value("baseColWidth").toDouble() + 0.43;
            r.skipCurrentElement();
        } else if (name == u"cols") {
            while (nextChild(r)) {
                if (r.name() == u"col") {
                    const QXmlStreamAttributes a = r.attributes();
                    ColumnRange c;
                    c.min = a.value("min").toInt();
                    c.max = a.value("max").toInt();
                    c.attributes = attributesExcept(a, {"min", "max"});
                    // Ranges outside 1..MaxColumns, or with max below min, are dropped. For
                    // example, min 3 with max 2 never reaches the model and is not written back.
                    if (c.min >= 1 && c.max >= c.min && c.max <= MaxColumns)
                        sheet.columns.append(c);
                }
                r.skipCurrentElement();
            }
        } else if (name == u"sheetData") {
            // A row without r follows the previous row: after r="5", an unnumbered row becomes 6,
            // and an unnumbered first row is 1.
            int nextRow = 1;
            while (nextChild(r)) {
                if (r.name() != u"row") {
                    r.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes ra = r.attributes();
                const int index = ra.hasAttribute("r") ? ra.value("r").toInt() : nextRow;
                // An r that is not a number reads as 0 and fails this check, as does anything past
                // MaxRows.
                if (index < 1 || index > MaxRows)
                    throw WorkbookError(text("%1 を読めません: %2 の行番号 %3 が範囲外です。")
                                            .arg(file, part)
                                            .arg(index));
                nextRow = index + 1;
                // operator[] creates the row, or reuses it when an index appears twice. The later
                // row's attributes then replace the earlier ones, and its cells join the same
                // vector through at().
                Row &row = sheet.rows[index];
                row.attributes = attributesExcept(ra, {"r", "spans"});
                int nextCol = 1;
                while (nextChild(r)) {
                    if (r.name() != u"c") {
                        r.skipCurrentElement();
                        continue;
                    }
                    const QXmlStreamAttributes ca = r.attributes();
                    // A cell without r takes the column after the previous cell, starting at 1 in
                    // each row.
                    int rowOf = index, col = nextCol;
                    if (ca.hasAttribute("r") &&
                        !ParseCellReference(ca.value("r").toString(), rowOf, col))
                        throw WorkbookError(
                            text("%1 を読めません: %2 のセル参照 %3 が正しくありません。")
                                .arg(file, part, ca.value("r").toString()));
                    nextCol = col + 1;
                    const QString type = ca.value("t").toString();
                    // A repeated column overwrites the same cell. The style comes from s and is 0
                    // when s is absent.
                    Cell &cell = row.at(col);
                    cell.style = ca.value("s").toInt();
                    // The inside is kept as written, for the cells whose
                    // form the model does not hold.
                    inner.clear();
                    XmlCopier cp(inner);
                    QString value, inlineText;
                    bool formula = false;
                    int depth = 0;
                    // Reads every token up to the cell's own end tag (an end at depth 0) and
                    // copies it into inner. Only the direct children is and v are rewritten. is
                    // becomes a single t holding the flattened, encoded text of all its runs, and
                    // v is re-escaped. Each is closed with cp.end and then skipped by continue, so
                    // its end tag is not copied twice.
                    while (!r.atEnd()) {
                        r.readNext();
                        if (r.isStartElement()) {
                            ++depth;
                            // Any f child, even an empty one, makes the cell Raw, so its formula
                            // is written back as stored.
                            if (depth == 1 && r.name() == u"f")
                                formula = true;
                            if (depth == 1 && r.name() == u"is") {
                                cp.copy(r);
                                inlineText = readStringItem(r);
                                QByteArray t("<t>");
                                appendEscaped(t, encodeCellText(inlineText), false);
                                cp.raw(t + "</t>");
                                cp.end(r.qualifiedName().toString());
                                --depth;
                                continue;
                            }
                            if (depth == 1 && r.name() == u"v") {
                                cp.copy(r);
                                value = r.readElementText();
                                QByteArray v;
                                appendEscaped(v, value, false);
                                cp.raw(v);
                                cp.end(r.qualifiedName().toString());
                                --depth;
                                continue;
                            }
                        } else if (r.isEndElement()) {
                            if (depth == 0)
                                break;
                            --depth;
                        }
                        cp.copy(r);
                    }
                    cp.flushStart();
                    // Formulas and the e, str and d types keep their copied XML as Raw. For
                    // example, a formula cell without t stores an empty type, a line feed and then
                    // its f and v elements.
                    if (formula || type == u"e" || type == u"str" || type == u"d") {
                        cell.setRaw(type, inner);
                    } else if (type == u"s") {
                        cell.type = Cell::Shared;
                        // The shared-string index. A value that is not a whole number reads as 0.
                        cell.number = value.toInt();
                    } else if (type == u"b") {
                        cell.type = Cell::Boolean;
                        // Only a trimmed 1 is true; any other text, including true, is false.
                        cell.number = value.trimmed() == u"1" ? 1 : 0;
                    } else if (type == u"inlineStr") {
                        cell.type = Cell::Text;
                        cell.text = inlineText;
                    } else if (value.isEmpty()) {
                        cell.type = Cell::Blank;
                    } else {
                        cell.type = Cell::Number;
                        cell.number = value.toDouble();
                    }
                }
            }
        } else if (name == u"mergeCells") {
            while (nextChild(r)) {
                // Zero-initialised. Unparseable refs and children other than mergeCell are
                // skipped.
                MergeArea m{};
                if (r.name() == u"mergeCell" &&
                    parseRange(r.attributes().value("ref").toString(), m))
                    sheet.merges.append(m);
                r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    // A reader error anywhere, including one that ended the loops early, is thrown here before the
    // model is marked parsed.
    checkXml(r, file, part);
    sheet.parsed = true;
}

// ------------------------------------------------------------------ writing

namespace
{

class SheetWriter
{
public:
    // The stored root's prefix in "x:" form, so that generated elements use the same prefix as the
    // stored document. An empty prefix means the default namespace.
    SheetWriter(const SheetModel &sheet, QByteArray &out, const QString &prefix)
        : m_sheet(sheet), m_out(out), m_pfx(prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + ':')
    {
    }

    QString dimension() const
    {
        // rows is ordered by index and each row's cells by column. The first and last non-empty
        // rows therefore give the row bounds, and each row's front and back cells give the column
        // bounds. Rows 2 (cells C..E) and 7 (cells A..B) give A2:E7. A single cell gives its own
        // reference, and a sheet with no cells gives A1.
        int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
        for (const auto &[index, row] : m_sheet.rows) {
            if (row.cells.empty())
                continue;
            if (!minRow)
                minRow = index;
            maxRow = index;
            minCol = minCol ? std::min(minCol, row.cells.front().column) : row.cells.front().column;
            maxCol = std::max(maxCol, row.cells.back().column);
        }
        if (!minRow)
            return QStringLiteral("A1");
        const QString first = CellReference(minRow, minCol);
        const QString last = CellReference(maxRow, maxCol);
        return first == last ? first : first + u':' + last;
    }

    void cols()
    {
        // With no ranges, no cols element is written. Each col writes min and max first, followed
        // by the stored attributes.
        if (m_sheet.columns.isEmpty())
            return;
        XmlCopier cp(m_out);
        cp.start(QString::fromUtf8(m_pfx + "cols"));
        for (const ColumnRange &c : m_sheet.columns) {
            Attributes a{{QStringLiteral("min"), QString::number(c.min)},
                         {QStringLiteral("max"), QString::number(c.max)}};
            a += c.attributes;
            cp.start(QString::fromUtf8(m_pfx + "col"), a);
            cp.end(QString::fromUtf8(m_pfx + "col"));
        }
        cp.end(QString::fromUtf8(m_pfx + "cols"));
    }

    void merges()
    {
        if (m_sheet.merges.isEmpty())
            return;
        XmlCopier cp(m_out);
        // count always equals the number of mergeCell elements written after it.
        cp.start(QString::fromUtf8(m_pfx + "mergeCells"),
                 {{QStringLiteral("count"), QString::number(m_sheet.merges.size())}});
        for (const MergeArea &m : m_sheet.merges) {
            cp.start(QString::fromUtf8(m_pfx + "mergeCell"),
                     {{QStringLiteral("ref"), rangeRef(m)}});
            cp.end(QString::fromUtf8(m_pfx + "mergeCell"));
        }
        cp.end(QString::fromUtf8(m_pfx + "mergeCells"));
    }

    void sheetData(const std::function<void()> &flush)
    {
        // The tags once, with the sheet's prefix.
        const QByteArray p = m_pfx;
        // The tags are built once per call rather than per cell. value closes the c start tag and
        // opens v; valueEnd closes both v and c.
        const QByteArray rowOpen = '<' + p + "row r=\"", rowClose = "</" + p + "row>";
        const QByteArray cellOpen = '<' + p + "c r=\"", cellClose = "</" + p + "c>";
        const QByteArray value = "><" + p + "v>", valueEnd = "</" + p + "v></" + p + "c>";
        const QByteArray inlineOpen = " t=\"inlineStr\"><" + p + "is><" + p + 't';
        const QByteArray inlineEnd = "</" + p + "t></" + p + "is></" + p + "c>";
        m_out += '<' + p + "sheetData>";
        // Large enough for any int's decimal digits. The row number is formatted once and reused
        // in every cell reference of the row.
        char number[16];
        for (const auto &[index, row] : m_sheet.rows) {
            // Rows with neither cells nor attributes are dropped. Rows with only attributes are
            // written self-closed.
            if (row.cells.empty() && row.attributes.isEmpty())
                continue;
            const auto r = std::to_chars(number, number + sizeof number, index);
            const int rowDigits = int(r.ptr - number);
            m_out += rowOpen;
            m_out.append(number, rowDigits);
            m_out += '"';
            for (const Attribute &a : row.attributes) {
                m_out += ' ';
                appendEscaped(m_out, a.name, true);
                m_out += "=\"";
                appendEscaped(m_out, a.value, true);
                m_out += '"';
            }
            if (row.cells.empty()) {
                m_out += "/>";
                continue;
            }
            m_out += '>';
            for (const Cell &c : row.cells) {
                m_out += cellOpen;
                // The reference is the column letters followed by the row's digits.
                m_out += column(c.column);
                m_out.append(number, rowDigits);
                m_out += '"';
                // Style 0 means none and is omitted.
                if (c.style > 0) {
                    m_out += " s=\"";
                    m_out += QByteArray::number(c.style);
                    m_out += '"';
                }
                switch (c.type) {
                case Cell::Blank:
                    // A blank cell keeps only its reference and its style.
                    m_out += "/>";
                    break;
                case Cell::Number:
                    m_out += value;
                    appendNumber(m_out, c.number);
                    m_out += valueEnd;
                    break;
                case Cell::Boolean:
                    m_out += " t=\"b\"";
                    m_out += value;
                    m_out += c.number ? '1' : '0';
                    m_out += valueEnd;
                    break;
                case Cell::Shared:
                    m_out += " t=\"s\"";
                    m_out += value;
                    // Shared keeps its index in a double and is written out as an int.
                    m_out += QByteArray::number(int(c.number));
                    m_out += valueEnd;
                    break;
                case Cell::Text: {
                    const QString encoded = encodeCellText(c.text);
                    m_out += inlineOpen;
                    // xml:space="preserve" is added when the text begins or ends with whitespace
                    // or holds a line feed or tab, so that readers keep it exactly as written.
                    if (!encoded.isEmpty() &&
                        (encoded.front().isSpace() || encoded.back().isSpace() ||
                         encoded.contains(u'\n') || encoded.contains(u'\t')))
                        m_out += " xml:space=\"preserve\"";
                    m_out += '>';
                    appendEscaped(m_out, encoded, false);
                    m_out += inlineEnd;
                    break;
                }
                case Cell::Raw: {
                    // A Raw cell writes its stored type, if it has one, and then its copied inner
                    // XML unchanged between the tags.
                    const QString type = c.rawType();
                    if (!type.isEmpty()) {
                        m_out += " t=\"";
                        appendEscaped(m_out, type, true);
                        m_out += '"';
                    }
                    m_out += '>';
                    m_out += c.rawInner();
                    m_out += cellClose;
                    break;
                }
                }
            }
            m_out += rowClose;
            // After each finished row the caller can hand off the output once it passes its
            // threshold, so a large sheet is not held in memory whole.
            flush();
        }
        m_out += "</" + p + "sheetData>";
    }

private:
    // Caches each column's name as Latin-1 bytes, indexed by column number, and grows the list on
    // demand. The returned reference is only good until the next call, which may resize the list.
    const QByteArray &column(int c)
    {
        if (c >= m_columns.size())
            m_columns.resize(c + 1);
        if (m_columns[c].isEmpty())
            m_columns[c] = ColumnName(c).toLatin1();
        return m_columns[c];
    }

    const SheetModel &m_sheet;
    QByteArray &m_out;
    QByteArray m_pfx;
    QList<QByteArray> m_columns;
};

} // namespace

void writeSheet(const SheetModel &sheet, bool selected, const QString &file, const QString &part,
                const std::function<void(const QByteArray &)> &write)
{
    QByteArray out;
    // About 2 MiB is reserved. flush passes the buffer to write and clears it once it reaches 1
    // MiB, so every piece is at least that large except the last, which may be short or empty.
    out.reserve(1 << 21);
    const auto flush = [&] {
        if (out.size() >= (1 << 20)) {
            write(out);
            out.clear();
        }
    };
    XmlCopier cp(out);
    QXmlStreamReader r(sheet.xml);
    QString prefix;
    int depth = 0;
    bool colsDone = false, dataDone = false, mergesDone = false;
    std::unique_ptr<SheetWriter> w;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // The root's prefix sets the prefix of every generated element. The writer is created
            // when the root opens.
            if (depth == 1) {
                prefix = r.prefix().toString();
                w = std::make_unique<SheetWriter>(sheet, out, prefix);
            }
            if (depth == 2) {
                const QStringView name = r.name();
                // When the stored sheet has no mergeCells, the merges go in just before the first
                // later-schema element after sheetData. flushStart closes any start tag the copier
                // left open, because the writer appends to out directly.
                if (!mergesDone && dataDone && afterMergeCells(name)) {
                    cp.flushStart();
                    w->merges();
                    mergesDone = true;
                }
                // The model owns these four elements, so each stored one is skipped and replaced.
                // Whichever of cols or sheetData appears first writes the model's cols, so a sheet
                // without cols gets them just before sheetData.
                if (name == u"dimension" || name == u"cols" || name == u"sheetData" ||
                    name == u"mergeCells") {
                    replaceElement(r, cp, [&] {
                        if (name == u"dimension") {
                            cp.start(r.qualifiedName().toString(),
                                     {{QStringLiteral("ref"), w->dimension()}});
                            cp.end(r.qualifiedName().toString());
                        } else if (name == u"mergeCells") {
                            w->merges();
                            mergesDone = true;
                        } else {
                            if (!colsDone)
                                w->cols();
                            colsDone = true;
                            if (name == u"sheetData") {
                                w->sheetData(flush);
                                dataDone = true;
                            }
                        }
                    });
                    // replaceElement has already moved past the element's end tag, so depth is
                    // lowered here and the main copy is skipped.
                    --depth;
                    continue;
                }
                // Each view is rebuilt. tabSelected is removed and, for the first view of the
                // selected sheet, put back as 1. Its children are copied whole, with one
                // exception: when the program changed the selection and no pane came first, the
                // first view's selection is replaced, or added at the end if the view had none.
                // Views with a pane keep their selections as stored.
                if (name == u"sheetViews") {
                    cp.copy(r);
                    bool firstView = true;
                    while (nextChild(r)) {
                        // One view: its tab selection follows the workbook's
                        // active sheet; its selection the program's.
                        Attributes a = attributesExcept(r.attributes(), {"tabSelected"});
                        if (firstView && selected)
                            a.prepend({QStringLiteral("tabSelected"), QStringLiteral("1")});
                        const QString viewName = r.qualifiedName().toString();
                        cp.start(viewName, a);
                        bool pane = false, selectionDone = false;
                        const auto ownSelection = [&] {
                            if (selectionDone)
                                return;
                            const QString sel = QString::fromUtf8(
                                (prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + ':') +
                                "selection");
                            cp.start(sel, {{QStringLiteral("activeCell"), sheet.activeCell},
                                           {QStringLiteral("sqref"), sheet.selection}});
                            cp.end(sel);
                            selectionDone = true;
                        };
                        while (nextChild(r)) {
                            if (r.name() == u"pane")
                                pane = true;
                            if (r.name() == u"selection" && firstView && sheet.selectionChanged &&
                                !pane) {
                                replaceElement(r, cp, ownSelection);
                                continue;
                            }
                            copyElement(r, cp);
                        }
                        if (firstView && sheet.selectionChanged && !pane)
                            ownSelection();
                        cp.end(viewName);
                        firstView = false;
                    }
                    // nextChild stopped on the sheetViews end tag. It is copied here because
                    // continue skips the loop's end-tag branch.
                    cp.copy(r); // </sheetViews>
                    --depth;
                    continue;
                }
            }
        } else if (r.isEndElement()) {
            // When the root closes, whatever the stored XML lacked (sheetData, cols or mergeCells)
            // is written before the root's end tag.
            if (depth == 1) {
                cp.flushStart();
                if (!dataDone) {
                    if (!colsDone)
                        w->cols();
                    w->sheetData(flush);
                    dataDone = colsDone = true;
                }
                if (!mergesDone)
                    w->merges();
                mergesDone = true;
            }
            --depth;
        }
        cp.copy(r);
        flush();
    }
    // Throws on a reader error before the final piece is handed over.
    checkXml(r, file, part);
    write(out);
}

// ------------------------------------------------------------------- styles

QByteArray patchStyles(const QByteArray &xml, const StyleInfo &styles, const QString &file)
{
    // The id written for each added date format is the number format of the cell format that uses
    // it.
    QList<std::pair<int, QString>> formats;
    if (styles.addedDate)
        formats.append({styles.xfNumFmt.value(styles.addedDate), QStringLiteral("yyyy/mm/dd")});
    if (styles.addedDateTime)
        formats.append(
            {styles.xfNumFmt.value(styles.addedDateTime), QStringLiteral("yyyy/mm/dd hh:mm:ss")});
    // Cell formats beyond the stored count are the ones to append. With xfCount 3 and five entries
    // in xfNumFmt, formats 3 and 4 are added. When nothing is added, the input is returned
    // untouched.
    const int added = int(styles.xfNumFmt.size()) - styles.xfCount;
    if (added <= 0)
        return xml;

    QByteArray out;
    XmlCopier cp(out);
    QXmlStreamReader r(xml);
    QString pfx;
    int depth = 0;
    bool numFmtsSeen = false;
    const auto writeFormats = [&] {
        for (const auto &[id, code] : formats) {
            cp.start(pfx + QStringLiteral("numFmt"),
                     {{QStringLiteral("numFmtId"), QString::number(id)},
                      {QStringLiteral("formatCode"), code}});
            cp.end(pfx + QStringLiteral("numFmt"));
        }
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // pfx keeps its colon, unlike the prefix in writeSheet.
            if (depth == 1 && !r.prefix().isEmpty())
                pfx = r.prefix().toString() + u':';
            // A stored styleSheet without numFmts gets one before its first child, holding only
            // the added formats.
            if (depth == 2 && r.name() != u"numFmts" && !numFmtsSeen) {
                numFmtsSeen = true;
                cp.start(pfx + QStringLiteral("numFmts"),
                         {{QStringLiteral("count"), QString::number(formats.size())}});
                writeFormats();
                cp.end(pfx + QStringLiteral("numFmts"));
            }
            // Both lists are rebuilt with a new count. The stored children are first copied whole
            // into children so they can be counted, and the additions follow them. numFmts gains
            // the added number formats. cellXfs gains the added cell formats, each with font,
            // fill, border and style format 0 and applyNumberFormat set.
            if (depth == 2 && (r.name() == u"numFmts" || r.name() == u"cellXfs")) {
                const bool isFormats = r.name() == u"numFmts";
                numFmtsSeen = numFmtsSeen || isFormats;
                const QString name = r.qualifiedName().toString();
                Attributes a = attributesExcept(r.attributes(), {"count"});
                int count = 0;
                QByteArray children;
                XmlCopier inner(children);
                while (nextChild(r)) {
                    ++count;
                    copyElement(r, inner);
                }
                inner.flushStart();
                a.prepend({QStringLiteral("count"),
                           QString::number(count + (isFormats ? formats.size() : added))});
                cp.start(name, a);
                cp.raw(children);
                if (isFormats) {
                    writeFormats();
                } else {
                    for (int i = styles.xfCount; i < styles.xfNumFmt.size(); ++i) {
                        cp.start(pfx + QStringLiteral("xf"),
                                 {{QStringLiteral("numFmtId"), QString::number(styles.xfNumFmt[i])},
                                  {QStringLiteral("fontId"), QStringLiteral("0")},
                                  {QStringLiteral("fillId"), QStringLiteral("0")},
                                  {QStringLiteral("borderId"), QStringLiteral("0")},
                                  {QStringLiteral("xfId"), QStringLiteral("0")},
                                  {QStringLiteral("applyNumberFormat"), QStringLiteral("1")}});
                        cp.end(pfx + QStringLiteral("xf"));
                    }
                }
                cp.end(name);
                // The element has been read up to its end tag, so depth drops and the main copy is
                // skipped.
                --depth;
                continue;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
        cp.copy(r);
    }
    checkXml(r, file, QStringLiteral("xl/styles.xml"));
    return out;
}

} // namespace vn::platform::xlsx
