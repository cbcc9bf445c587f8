#include "platform/workbook.h"

#include "platform/filewriter.h"
#include "platform/xlsx_p.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vn::platform
{

using namespace xlsx;

namespace
{

const QDate &epoch()
{
    // Serial day 0 of the 1900 date system as every reader counts it from
    // March 1900 on.
    static const QDate d(1899, 12, 30);
    return d;
}

QString partDir(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

QString resolveTarget(const QString &baseDir, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(baseDir.isEmpty() ? target : baseDir + u'/' + target);
}

// The target as written in a relationship of a part in `baseDir`.
QString relativeTarget(const QString &baseDir, const QString &part)
{
    return baseDir.isEmpty() ? part : QDir(u'/' + baseDir).relativeFilePath(u'/' + part);
}

QByteArray relationshipsXml(const QList<Relationship> &rels)
{
    QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    XmlCopier cp(out);
    cp.start(QStringLiteral("Relationships"),
             {{QStringLiteral("xmlns"), QString::fromLatin1(PackageRelNs)}});
    for (const Relationship &r : rels) {
        Attributes a{{QStringLiteral("Id"), r.id},
                     {QStringLiteral("Type"), r.type},
                     {QStringLiteral("Target"), r.target}};
        if (!r.targetMode.isEmpty())
            a.append({QStringLiteral("TargetMode"), r.targetMode});
        cp.start(QStringLiteral("Relationship"), a);
        cp.end(QStringLiteral("Relationship"));
    }
    cp.end(QStringLiteral("Relationships"));
    return out;
}

QString unusedRelId(const QList<Relationship> &rels)
{
    for (int n = int(rels.size()) + 1;; ++n) {
        const QString id = QStringLiteral("rId%1").arg(n);
        if (std::none_of(rels.begin(), rels.end(),
                         [&](const Relationship &r) { return r.id == id; }))
            return id;
    }
}

bool typeEndsWith(const Relationship &r, const char *name)
{
    return r.type.endsWith(u'/' + QString::fromLatin1(name));
}

// Sheet names inside formulas: 'It''s'!A1 or Sheet1!A1.
QString replaceSheetRefs(const QString &formula, const QString &from, const QString &to)
{
    if (from == to)
        return formula;
    const auto quoted = [](const QString &n) {
        return u'\'' + QString(n).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'!");
    };
    QString out = formula;
    out.replace(quoted(from), quoted(to), Qt::CaseInsensitive);
    // An unquoted reference stands after an operator, a comma, a bracket or
    // at the start.
    const QString bare = from + u'!';
    for (qsizetype at = out.indexOf(bare, 0, Qt::CaseInsensitive); at >= 0;
         at = out.indexOf(bare, at + 1, Qt::CaseInsensitive)) {
        const QChar before = at > 0 ? out[at - 1] : QChar(u'=');
        if (before.isLetterOrNumber() || before == u'_' || before == u'.' || before == u'\'')
            continue;
        out.replace(at, bare.size(), quoted(to));
    }
    return out;
}

} // namespace

WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString ExcelExt(const QString &)
{
    return QStringLiteral(".XLSX");
}

QString ColumnName(int column)
{
    QString out;
    for (int c = column; c > 0; c = (c - 1) / 26)
        out.prepend(QChar(u'A' + (c - 1) % 26));
    return out;
}

int ColumnNumber(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        n = n * 26 + (u - u'A' + 1);
    }
    return n <= MaxColumns ? n : 0;
}

QString CellReference(int row, int column)
{
    return ColumnName(column) + QString::number(row);
}

bool ParseCellReference(const QString &ref, int &row, int &column)
{
    QString s = ref;
    s.remove(u'$');
    qsizetype i = 0;
    while (i < s.size() && s[i].isLetter())
        ++i;
    const int c = ColumnNumber(s.left(i));
    bool ok = false;
    const int r = s.mid(i).toInt(&ok);
    if (!c || !ok || r < 1 || r > MaxRows || !s[i].isDigit())
        return false;
    row = r;
    column = c;
    return true;
}

void CheckSheetName(const QString &name)
{
    const auto refuse = [&](const char *why) {
        throw WorkbookError(text("シート名 \"%1\" は使えません: %2").arg(name, text(why)));
    };
    if (name.isEmpty())
        refuse("空の名前です。");
    if (name.size() > MaxSheetName)
        refuse("31 文字を超えています。");
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 0x20)
            refuse("次の文字は使えません: : \\ / ? * [ ]");
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        refuse("先頭と末尾にアポストロフィは使えません。");
    if (name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0)
        refuse("予約された名前です。");
}

bool OpenInSpreadsheetProgram(const QString &file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// ------------------------------------------------------------------- model

struct DefinedName {
    Attributes attributes; // without localSheetId
    QString formula;
    int localSheet = -1; // the sheet's index at load
};

struct Worksheet::Data {
    QString name;
    QString state;
    int sheetId = 0;
    QString relId;
    QString part;
    SheetModel model;
    // For the workbook's defined names: the sheet's index and name when the
    // workbook was read, -1 for a sheet added since; copies keep their
    // source's.
    int origin = -1;
    QString originName;
    bool isCopy = false;

    // The row last written to: a sheet is mostly filled row by row.
    Row &row(int index)
    {
        if (cached && cachedIndex == index)
            return *cached;
        auto &rows = model.rows;
        auto it =
            !rows.empty() && rows.rbegin()->first < index ? rows.end() : rows.lower_bound(index);
        if (it == rows.end() || it->first != index) {
            it = rows.emplace_hint(it, index, Row());
            // Rows of one sheet tend to be alike.
            if (cached)
                it->second.cells.reserve(cached->cells.size());
        }
        cachedIndex = index;
        cached = &it->second;
        return *cached;
    }
    int cachedIndex = 0;
    Row *cached = nullptr;
};

struct Workbook::Data {
    QString file;
    Package parts;
    QList<std::pair<QString, QString>> defaults;
    QMap<QString, QString> overrides;
    QString workbookPart;
    QList<Relationship> workbookRels;
    QString relPrefix = QStringLiteral("r");
    std::vector<std::unique_ptr<Worksheet>> sheets;
    int active = 0;
    QList<DefinedName> names;
    bool sharedLoaded = false;
    QStringList shared;
    StyleInfo styles;
    QString stylesPart;

    const QStringList &sharedStrings()
    {
        if (!sharedLoaded) {
            sharedLoaded = true;
            for (const Relationship &r : workbookRels)
                if (typeEndsWith(r, "sharedStrings")) {
                    const QString part = resolveTarget(partDir(workbookPart), r.target);
                    shared = parseSharedStrings(bytes(part), file);
                }
        }
        return shared;
    }

    // A part's content; empty when there is none.
    QByteArray bytes(const QString &part) const { return unpack(parts.value(part), file, part); }

    int indexOf(const Worksheet *sheet) const
    {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].get() == sheet)
                return int(i);
        return -1;
    }

    QString newSheetPart() const
    {
        for (int n = 1;; ++n) {
            const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(n);
            if (!parts.contains(part) && std::none_of(sheets.begin(), sheets.end(), [&](auto &s) {
                    return s->m_data->part == part;
                }))
                return part;
        }
    }

    int newSheetId() const
    {
        int id = 0;
        for (const auto &s : sheets)
            id = std::max(id, s->m_data->sheetId);
        return id + 1;
    }

    int dateStyle(bool withTime)
    {
        int &added = withTime ? styles.addedDateTime : styles.addedDate;
        if (!added) {
            const int id = styles.nextNumFmtId++;
            styles.numFmts.insert(id, withTime ? QStringLiteral("yyyy/mm/dd hh:mm:ss")
                                               : QStringLiteral("yyyy/mm/dd"));
            styles.xfNumFmt.append(id);
            added = int(styles.xfNumFmt.size()) - 1;
        }
        return added;
    }
};

Worksheet::Worksheet(Workbook *book, std::unique_ptr<Data> data)
    : m_book(book), m_data(std::move(data))
{
}

Worksheet::~Worksheet() = default;

Worksheet::Data &Worksheet::data() const
{
    return *m_data;
}

Workbook::Workbook() : m_data(std::make_unique<Data>()) {}

Workbook::~Workbook() = default;

Workbook::Data &Workbook::data() const
{
    return *m_data;
}

// -------------------------------------------------------------- reading

std::unique_ptr<Workbook> Workbook::New(int sheets)
{
    std::unique_ptr<Workbook> book(new Workbook);
    Data &d = *book->m_data;
    const QMap<QString, QByteArray> blank = blankPackage(std::max(1, sheets));
    for (auto it = blank.cbegin(); it != blank.cend(); ++it)
        d.parts.insert(it.key(), it.value());
    d.file.clear();
    book->load(QStringLiteral("(新規ブック)"));
    return book;
}

std::unique_ptr<Workbook> Workbook::Open(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw WorkbookError(text("ファイル %1 が見つかりません。").arg(file));
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        throw WorkbookError(text("ファイル %1 を開けません: %2").arg(file, probe.errorString()));
    const QByteArray head = probe.read(8);
    probe.close();
    if (info.suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0 ||
        head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw WorkbookError(text("%1 は古い Excel 形式 (.xls) のため開けません。"
                                 ".xlsx 形式で保存し直したファイルを指定してください。")
                                .arg(file));

    std::unique_ptr<Workbook> book(new Workbook);
    Data &d = *book->m_data;
    d.parts = readPackage(file);
    d.file = file;
    book->load(file);
    return book;
}

void Workbook::load(const QString &file)
{
    Data &d = *m_data;
    const auto required = [&](const QString &part) {
        const auto it = d.parts.constFind(part);
        if (it == d.parts.constEnd())
            throw WorkbookError(
                text("%1 を読めません: 必要な部品 %2 がありません。").arg(file, part));
        return unpack(*it, file, part);
    };

    // Content types.
    {
        QXmlStreamReader r(required(QStringLiteral("[Content_Types].xml")));
        if (nextChild(r))
            while (nextChild(r)) {
                const QXmlStreamAttributes a = r.attributes();
                if (r.name() == u"Default")
                    d.defaults.append(
                        {a.value("Extension").toString(), a.value("ContentType").toString()});
                else if (r.name() == u"Override")
                    d.overrides.insert(a.value("PartName").toString().mid(1),
                                       a.value("ContentType").toString());
                r.skipCurrentElement();
            }
        checkXml(r, file, QStringLiteral("[Content_Types].xml"));
    }

    // The workbook part and its relationships.
    for (const Relationship &r : parseRelationships(required(QStringLiteral("_rels/.rels")), file,
                                                    QStringLiteral("_rels/.rels")))
        if (typeEndsWith(r, "officeDocument"))
            d.workbookPart = resolveTarget(QString(), r.target);
    if (d.workbookPart.isEmpty())
        throw WorkbookError(text("%1 を読めません: ブック本体の指定がありません。").arg(file));
    const QByteArray &workbookXml = required(d.workbookPart);
    const QString relsPart = relsPartOf(d.workbookPart);
    d.workbookRels = parseRelationships(required(relsPart), file, relsPart);
    const QString baseDir = partDir(d.workbookPart);

    for (const Relationship &r : d.workbookRels)
        if (typeEndsWith(r, "styles")) {
            d.stylesPart = resolveTarget(baseDir, r.target);
            d.styles = parseStyles(required(d.stylesPart), file);
        }

    // The sheets, in workbook order.
    QXmlStreamReader r(workbookXml);
    if (!nextChild(r) || r.name() != u"workbook") {
        checkXml(r, file, d.workbookPart);
        throw WorkbookError(
            text("%1 を読めません: %2 はブックではありません。").arg(file, d.workbookPart));
    }
    while (nextChild(r)) {
        if (r.name() == u"sheets") {
            while (nextChild(r)) {
                if (r.name() != u"sheet") {
                    r.skipCurrentElement();
                    continue;
                }
                auto s = std::make_unique<Worksheet::Data>();
                for (const QXmlStreamAttribute &a : r.attributes()) {
                    if (a.namespaceUri() == QLatin1String(RelNs) && a.name() == u"id") {
                        s->relId = a.value().toString();
                        d.relPrefix = a.prefix().toString();
                    } else if (a.name() == u"name") {
                        s->name = a.value().toString();
                    } else if (a.name() == u"sheetId") {
                        s->sheetId = a.value().toInt();
                    } else if (a.name() == u"state") {
                        s->state = a.value().toString();
                    }
                }
                const auto rel =
                    std::find_if(d.workbookRels.begin(), d.workbookRels.end(),
                                 [&](const Relationship &x) { return x.id == s->relId; });
                if (rel == d.workbookRels.end())
                    throw WorkbookError(
                        text("%1 を読めません: シート \"%2\" の部品の指定がありません。")
                            .arg(file, s->name));
                if (rel->type != QLatin1String(WorksheetRelType))
                    throw WorkbookError(
                        text("%1 のシート \"%2\" はワークシートではないため扱えません。")
                            .arg(file, s->name));
                s->part = resolveTarget(baseDir, rel->target);
                s->model.xml = required(s->part);
                parseSheet(s->model, file, s->part);
                s->origin = int(d.sheets.size());
                s->originName = s->name;
                d.sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, std::move(s))));
                r.skipCurrentElement();
            }
        } else if (r.name() == u"bookViews") {
            if (nextChild(r)) {
                d.active = r.attributes().value("activeTab").toInt();
                r.skipCurrentElement();
                while (nextChild(r))
                    r.skipCurrentElement();
            }
        } else if (r.name() == u"definedNames") {
            while (nextChild(r)) {
                DefinedName n;
                for (const QXmlStreamAttribute &a : r.attributes()) {
                    if (a.name() == u"localSheetId")
                        n.localSheet = a.value().toInt();
                    else
                        n.attributes.append({a.qualifiedName().toString(), a.value().toString()});
                }
                n.formula = r.readElementText();
                d.names.append(n);
            }
        } else {
            r.skipCurrentElement();
        }
    }
    checkXml(r, file, d.workbookPart);
    if (d.sheets.empty())
        throw WorkbookError(text("%1 を読めません: シートがありません。").arg(file));
    d.active = std::clamp(d.active, 0, int(d.sheets.size()) - 1);
}

// ------------------------------------------------------------ workbook

QString Workbook::FileName() const
{
    return m_data->file;
}

int Workbook::Count() const
{
    return int(m_data->sheets.size());
}

Worksheet *Workbook::Sheet(int index) const
{
    return index >= 1 && index <= Count() ? m_data->sheets[size_t(index - 1)].get() : nullptr;
}

Worksheet *Workbook::FindSheet(const QString &name) const
{
    for (const auto &s : m_data->sheets)
        if (s->m_data->name.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

Worksheet *Workbook::Sheets(const QString &name) const
{
    Worksheet *s = FindSheet(name);
    if (!s)
        throw WorkbookError(text("シート \"%1\" がありません。").arg(name));
    return s;
}

Worksheet *Workbook::ActiveSheet() const
{
    return m_data->sheets[size_t(m_data->active)].get();
}

Worksheet *Workbook::Add()
{
    Data &d = *m_data;
    auto s = std::make_unique<Worksheet::Data>();
    for (int n = 1;; ++n) {
        s->name = QStringLiteral("Sheet%1").arg(n);
        if (!FindSheet(s->name))
            break;
    }
    s->part = d.newSheetPart();
    s->sheetId = d.newSheetId();
    s->relId = unusedRelId(d.workbookRels);
    s->model.xml = blankSheet();
    parseSheet(s->model, QString(), s->part);
    d.workbookRels.append({s->relId, QString::fromLatin1(WorksheetRelType),
                           relativeTarget(partDir(d.workbookPart), s->part), QString()});
    d.overrides.insert(s->part, QString::fromLatin1(WorksheetContentType));
    d.parts.insert(s->part, QByteArray());
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(this, std::move(s)));
    Worksheet *added = sheet.get();
    d.sheets.insert(d.sheets.begin() + d.active, std::move(sheet));
    return added;
}

// ---------------------------------------------------------------- saving

QByteArray Workbook::workbookXml() const
{
    const Data &d = *m_data;
    QByteArray out;
    XmlCopier cp(out);
    QXmlStreamReader r(d.bytes(d.workbookPart));
    QString pfx;
    int depth = 0;
    bool namesDone = false;
    const QString rid =
        (d.relPrefix.isEmpty() ? QString() : d.relPrefix + u':') + QStringLiteral("id");
    const auto writeNames = [&] {
        QList<std::pair<Attributes, QString>> written;
        for (const DefinedName &n : d.names) {
            if (n.localSheet < 0) {
                QString f = n.formula;
                for (const auto &s : d.sheets)
                    if (!s->m_data->isCopy && s->m_data->origin >= 0)
                        f = replaceSheetRefs(f, s->m_data->originName, s->m_data->name);
                written.append({n.attributes, f});
                continue;
            }
            for (size_t i = 0; i < d.sheets.size(); ++i) {
                const Worksheet::Data &s = *d.sheets[i]->m_data;
                if (s.origin != n.localSheet)
                    continue;
                Attributes a = n.attributes;
                a.append({QStringLiteral("localSheetId"), QString::number(i)});
                written.append({a, replaceSheetRefs(n.formula, s.originName, s.name)});
            }
        }
        if (written.isEmpty())
            return;
        cp.start(pfx + QStringLiteral("definedNames"));
        for (const auto &[a, f] : written) {
            cp.start(pfx + QStringLiteral("definedName"), a);
            QByteArray escaped;
            appendEscaped(escaped, f, false);
            cp.raw(escaped);
            cp.end(pfx + QStringLiteral("definedName"));
        }
        cp.end(pfx + QStringLiteral("definedNames"));
    };
    static const QStringList afterNames{
        "calcPr",        "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr",
        "smartTagTypes", "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1 && !r.prefix().isEmpty())
                pfx = r.prefix().toString() + u':';
            if (depth == 2) {
                const QString name = r.name().toString();
                if (!namesDone && afterNames.contains(name)) {
                    writeNames();
                    namesDone = true;
                }
                if (name == u"sheets") {
                    replaceElement(r, cp, [&] {
                        const QString sheets = r.qualifiedName().toString();
                        cp.start(sheets);
                        for (const auto &s : d.sheets) {
                            Attributes a{
                                {QStringLiteral("name"), s->m_data->name},
                                {QStringLiteral("sheetId"), QString::number(s->m_data->sheetId)}};
                            if (!s->m_data->state.isEmpty())
                                a.append({QStringLiteral("state"), s->m_data->state});
                            a.append({rid, s->m_data->relId});
                            // Declared where it is used: a workbook may
                            // declare the prefix on each sheet element only.
                            if (!d.relPrefix.isEmpty())
                                a.append({QStringLiteral("xmlns:") + d.relPrefix,
                                          QString::fromLatin1(RelNs)});
                            cp.start(pfx + QStringLiteral("sheet"), a);
                            cp.end(pfx + QStringLiteral("sheet"));
                        }
                        cp.end(sheets);
                    });
                    --depth;
                    continue;
                }
                if (name == u"definedNames") {
                    replaceElement(r, cp, writeNames);
                    namesDone = true;
                    --depth;
                    continue;
                }
                if (name == u"bookViews") {
                    cp.copy(r);
                    bool first = true;
                    while (nextChild(r)) {
                        Attributes a =
                            first ? attributesExcept(r.attributes(), {"activeTab", "firstSheet"})
                                  : attributesExcept(r.attributes(), {});
                        if (first)
                            a.append({QStringLiteral("activeTab"), QString::number(d.active)});
                        const QString view = r.qualifiedName().toString();
                        cp.start(view, a);
                        while (!r.atEnd()) {
                            r.readNext();
                            if (r.isEndElement() && r.qualifiedName() == view)
                                break;
                            cp.copy(r);
                        }
                        cp.end(view);
                        first = false;
                    }
                    cp.copy(r);
                    --depth;
                    continue;
                }
            }
        } else if (r.isEndElement()) {
            if (depth == 1 && !namesDone) {
                writeNames();
                namesDone = true;
            }
            --depth;
        }
        cp.copy(r);
    }
    checkXml(r, d.file, d.workbookPart);
    return out;
}

void Workbook::SaveAs(const QString &file)
{
    Data &d = *m_data;
    if (QFileInfo(file).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0)
        throw WorkbookError(
            text("%1 には保存できません: 古い Excel 形式 (.xls) では書き出せません。").arg(file));

    // The calculation chain names cells by sheet; the reader rebuilds it.
    QList<Relationship> rels;
    QSet<QString> dropped;
    for (const Relationship &r : d.workbookRels) {
        if (typeEndsWith(r, "calcChain")) {
            dropped.insert(resolveTarget(partDir(d.workbookPart), r.target));
            continue;
        }
        rels.append(r);
    }
    // Date formats added to a workbook without styles need a styles part.
    QByteArray styles;
    if (d.stylesPart.isEmpty() && d.styles.xfNumFmt.size() > 1) {
        d.stylesPart = resolveTarget(partDir(d.workbookPart), QStringLiteral("styles.xml"));
        d.parts.insert(d.stylesPart, blankPackage(1).value(QStringLiteral("xl/styles.xml")));
        d.overrides.insert(d.stylesPart, QStringLiteral("application/vnd.openxmlformats-"
                                                        "officedocument.spreadsheetml.styles+xml"));
        d.workbookRels.append({unusedRelId(d.workbookRels),
                               QStringLiteral("http://schemas.openxmlformats.org/officeDocument/"
                                              "2006/relationships/styles"),
                               relativeTarget(partDir(d.workbookPart), d.stylesPart), QString()});
        rels = d.workbookRels;
    }
    if (!d.stylesPart.isEmpty())
        styles = patchStyles(d.bytes(d.stylesPart), d.styles, d.file);

    QByteArray types("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    {
        XmlCopier cp(types);
        cp.start(
            QStringLiteral("Types"),
            {{QStringLiteral("xmlns"),
              QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types")}});
        for (const auto &[ext, type] : d.defaults) {
            cp.start(QStringLiteral("Default"),
                     {{QStringLiteral("Extension"), ext}, {QStringLiteral("ContentType"), type}});
            cp.end(QStringLiteral("Default"));
        }
        for (auto it = d.overrides.cbegin(); it != d.overrides.cend(); ++it) {
            if (dropped.contains(it.key()))
                continue;
            cp.start(QStringLiteral("Override"), {{QStringLiteral("PartName"), u'/' + it.key()},
                                                  {QStringLiteral("ContentType"), it.value()}});
            cp.end(QStringLiteral("Override"));
        }
        cp.end(QStringLiteral("Types"));
    }
    const QByteArray workbook = workbookXml();

    // Through the one checked writer: a save that fails leaves the earlier
    // file whole, a link stays a link, a read-only file is refused.
    std::optional<FileWriter> out;
    const auto fail = [&](const QString &why) {
        // The system's reason, where a write failed, says more than the
        // package's.
        const QString reason = out && !out->Reason().isEmpty() ? out->Reason() : why;
        throw WorkbookError(text("%1 に保存できません: %2").arg(file, reason));
    };
    try {
        out.emplace(file);
    } catch (const FileWriteError &e) {
        fail(e.Reason());
    }
    {
        QuaZip zip(&out->Device());
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            fail(text("書き込みを始められません。"));
        const auto entry = [&](const QString &name, const std::function<void(QuaZipFile &)> &body) {
            QuaZipFile f(&zip);
            QuaZipNewInfo info(name);
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
            if (!f.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 1))
                fail(text("%1 を書けません。").arg(name));
            body(f);
            f.close();
            if (f.getZipError() != ZIP_OK)
                fail(text("%1 を書けません。").arg(name));
        };
        const auto bytes = [&](const QString &name, const QByteArray &data) {
            entry(name, [&](QuaZipFile &f) {
                if (f.write(data) != data.size())
                    fail(f.errorString());
            });
        };
        bytes(QStringLiteral("[Content_Types].xml"), types);
        bytes(QStringLiteral("_rels/.rels"), d.bytes(QStringLiteral("_rels/.rels")));
        bytes(d.workbookPart, workbook);
        bytes(relsPartOf(d.workbookPart), relationshipsXml(rels));
        QSet<QString> done{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                           d.workbookPart, relsPartOf(d.workbookPart)};
        if (!d.stylesPart.isEmpty()) {
            bytes(d.stylesPart, styles);
            done.insert(d.stylesPart);
        }
        for (size_t i = 0; i < d.sheets.size(); ++i) {
            const Worksheet::Data &s = *d.sheets[i]->m_data;
            entry(s.part, [&](QuaZipFile &f) {
                writeSheet(s.model, int(i) == d.active, d.file, s.part,
                           [&](const QByteArray &piece) {
                               if (f.write(piece) != piece.size())
                                   fail(f.errorString());
                           });
            });
            done.insert(s.part);
        }
        // Parts the layer never read go back as they were stored.
        const auto stored = [&](const QString &name, const Part &part) {
            QuaZipFile f(&zip);
            QuaZipNewInfo info(name);
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
            info.uncompressedSize = ulong(part.size);
            if (!f.open(QIODevice::WriteOnly, info, nullptr, part.crc, part.method, 1, true) ||
                f.write(part.bytes) != part.bytes.size())
                fail(text("%1 を書けません。").arg(name));
            f.close();
            if (f.getZipError() != ZIP_OK)
                fail(text("%1 を書けません。").arg(name));
        };
        for (auto it = d.parts.cbegin(); it != d.parts.cend(); ++it) {
            if (done.contains(it.key()) || dropped.contains(it.key()))
                continue;
            if (it->stored)
                stored(it.key(), *it);
            else
                bytes(it.key(), it->bytes);
        }
        zip.close();
        if (zip.getZipError() != ZIP_OK)
            fail(text("書き込みを終えられません。"));
    }
    try {
        out->Commit();
    } catch (const FileWriteError &e) {
        fail(e.Reason());
    }
    d.file = file;
}

// ------------------------------------------------------------ worksheet

int Worksheet::Index() const
{
    return m_book->m_data->indexOf(this) + 1;
}

QString Worksheet::Name() const
{
    return m_data->name;
}

bool Worksheet::Visible() const
{
    return m_data->state.isEmpty() || m_data->state == u"visible";
}

void Worksheet::SetName(const QString &name)
{
    CheckSheetName(name);
    const Worksheet *other = m_book->FindSheet(name);
    if (other && other != this)
        throw WorkbookError(text("シート名 \"%1\" は既に使われています。").arg(name));
    m_data->name = name;
}

void Worksheet::Activate()
{
    m_book->m_data->active = m_book->m_data->indexOf(this);
}

Worksheet *Worksheet::Copy()
{
    Workbook::Data &d = *m_book->m_data;
    auto s = std::make_unique<Data>();
    const Data &from = *m_data;
    // "Name (2)", shortened to fit.
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        s->name = from.name.left(MaxSheetName - suffix.size()) + suffix;
        if (!m_book->FindSheet(s->name))
            break;
    }
    s->model = from.model;
    s->origin = from.origin;
    s->originName = from.originName;
    s->isCopy = true;
    s->part = d.newSheetPart();
    s->sheetId = d.newSheetId();
    s->relId = unusedRelId(d.workbookRels);

    // The parts the sheet refers to (drawings, comments, printer settings)
    // are its own: the copy gets copies of them. Pictures may be shared.
    // A refusal half-way leaves the package as it was.
    const Package parts = d.parts;
    const QMap<QString, QString> overrides = d.overrides;
    QMap<QString, QString> cloned;
    std::function<QString(const QString &)> clone;
    const auto copyRelationships = [&](const QString &fromPart, const QString &toPart) {
        const QString rels = relsPartOf(fromPart);
        if (!d.parts.contains(rels))
            return;
        QList<Relationship> list = parseRelationships(d.bytes(rels), d.file, rels);
        const QString dir = partDir(fromPart);
        for (Relationship &r : list) {
            if (r.targetMode == u"External" || typeEndsWith(r, "image") ||
                typeEndsWith(r, "hyperlink"))
                continue;
            if (typeEndsWith(r, "table") || typeEndsWith(r, "pivotTable") ||
                typeEndsWith(r, "queryTable"))
                throw WorkbookError(
                    text("シート \"%1\" はテーブルを含むためコピーできません。").arg(from.name));
            const QString target = resolveTarget(dir, r.target);
            if (d.parts.contains(target))
                r.target = relativeTarget(dir, clone(target));
        }
        d.parts.insert(relsPartOf(toPart), relationshipsXml(list));
    };
    clone = [&](const QString &part) -> QString {
        if (cloned.contains(part))
            return cloned.value(part);
        const QString dir = partDir(part);
        const QString file = part.mid(dir.size() + 1);
        const qsizetype dot = file.lastIndexOf(u'.');
        const QString stem = file.left(dot).remove(QRegularExpression(QStringLiteral("\\d+$")));
        QString copy;
        for (int n = 1;; ++n) {
            copy = dir + u'/' + stem + QString::number(n) + file.mid(dot);
            if (!d.parts.contains(copy))
                break;
        }
        cloned.insert(part, copy);
        d.parts.insert(copy, d.parts.value(part));
        if (d.overrides.contains(part))
            d.overrides.insert(copy, d.overrides.value(part));
        copyRelationships(part, copy);
        return copy;
    };
    try {
        copyRelationships(from.part, s->part);
    } catch (...) {
        d.parts = parts;
        d.overrides = overrides;
        throw;
    }
    d.workbookRels.append({s->relId, QString::fromLatin1(WorksheetRelType),
                           relativeTarget(partDir(d.workbookPart), s->part), QString()});
    d.overrides.insert(s->part, QString::fromLatin1(WorksheetContentType));
    d.parts.insert(s->part, QByteArray());
    const int at = d.indexOf(this);
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(m_book, std::move(s)));
    Worksheet *copy = sheet.get();
    d.sheets.insert(d.sheets.begin() + at, std::move(sheet));
    d.active = at;
    return copy;
}

void Worksheet::Delete()
{
    Workbook::Data &d = *m_book->m_data;
    if (d.sheets.size() <= 1)
        throw WorkbookError(
            text("シート \"%1\" は削除できません: ブックには少なくとも 1 枚のシートが必要です。")
                .arg(m_data->name));
    const int at = d.indexOf(this);
    d.parts.remove(m_data->part);
    d.parts.remove(relsPartOf(m_data->part));
    d.overrides.remove(m_data->part);
    d.workbookRels.removeIf([&](const Relationship &r) { return r.id == m_data->relId; });
    if (at < d.active || (at == d.active && d.active == int(d.sheets.size()) - 1))
        --d.active;
    d.sheets.erase(d.sheets.begin() + at); // destroys this object
}

namespace
{

void checkCell(int row, int column)
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw WorkbookError(text("セル (行 %1, 列 %2) はシートの範囲外です "
                                 "(行は 1～%3、列は 1～%4)。")
                                .arg(row)
                                .arg(column)
                                .arg(MaxRows)
                                .arg(MaxColumns));
}

QVariant rawValue(const Cell &c)
{
    const QString type = c.rawType();
    QByteArray xml = "<c>" + c.rawInner() + "</c>";
    QXmlStreamReader r(xml);
    QString v;
    bool found = false;
    if (nextChild(r))
        while (nextChild(r)) {
            if (r.name() == u"v") {
                v = r.readElementText();
                found = true;
            } else if (r.name() == u"is") {
                v = readStringItem(r);
                found = true;
            } else {
                r.skipCurrentElement();
            }
        }
    if (!found)
        return {};
    if (type == u"str" || type == u"e" || type == u"inlineStr")
        return v;
    if (type == u"b")
        return v.trimmed() == u"1";
    if (type == u"s")
        return {};
    if (type == u"d")
        return QDateTime::fromString(v, Qt::ISODate);
    return v.toDouble();
}

QVariant fromSerial(double serial)
{
    const double days = std::floor(serial);
    const QDate date = epoch().addDays(qint64(days));
    const qint64 ms = std::llround((serial - days) * 86400000.0);
    if (ms == 0)
        return date;
    return QDateTime(date, QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))));
}

} // namespace

QVariant Worksheet::Value(int row, int column) const
{
    checkCell(row, column);
    const auto it = m_data->model.rows.find(row);
    if (it == m_data->model.rows.end())
        return {};
    const Cell *c = it->second.find(column);
    if (!c)
        return {};
    switch (c->type) {
    case Cell::Blank:
        return {};
    case Cell::Number:
        if (m_book->m_data->styles.isDate(c->style))
            return fromSerial(c->number);
        return c->number;
    case Cell::Boolean:
        return c->number != 0;
    case Cell::Text:
        return c->text;
    case Cell::Shared:
        return m_book->m_data->sharedStrings().value(int(c->number));
    case Cell::Raw: {
        const QVariant v = rawValue(*c);
        if (v.typeId() == QMetaType::Double && m_book->m_data->styles.isDate(c->style))
            return fromSerial(v.toDouble());
        return v;
    }
    }
    return {};
}

void Worksheet::SetValue(int row, int column, const QVariant &value)
{
    checkCell(row, column);
    SheetModel &m = m_data->model;
    const bool empty = !value.isValid() || value.isNull() ||
                       (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    if (empty) {
        // The cell keeps its format.
        auto it = m.rows.find(row);
        if (it != m.rows.end())
            if (Cell *c = it->second.find(column)) {
                c->type = Cell::Blank;
                c->text.clear();
            }
        return;
    }
    Cell cell;
    switch (value.typeId()) {
    case QMetaType::Bool:
        cell.type = Cell::Boolean;
        cell.number = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        cell.type = Cell::Number;
        cell.number = value.toDouble();
        if (!std::isfinite(cell.number))
            throw WorkbookError(
                text("セル %1 に書けない数値です。").arg(CellReference(row, column)));
        break;
    case QMetaType::QDate:
        cell.type = Cell::Number;
        cell.number = double(epoch().daysTo(value.toDate()));
        cell.style = -1;
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        cell.type = Cell::Number;
        cell.number =
            double(epoch().daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        cell.style = -2;
        break;
    }
    default: {
        const QString s = value.toString();
        if (s.size() > MaxCellText)
            throw WorkbookError(text("セル %1 の文字列が長すぎます (%2 文字、上限 %3 文字)。")
                                    .arg(CellReference(row, column))
                                    .arg(s.size())
                                    .arg(MaxCellText));
        cell.type = Cell::Text;
        cell.text = s;
    }
    }
    Cell &c = m_data->row(row).at(column);
    const int keep = c.style;
    c.type = cell.type;
    c.number = cell.number;
    c.text = cell.text;
    if (cell.style < 0 && keep == 0)
        c.style = m_book->m_data->dateStyle(cell.style == -2);
}

CellRange Worksheet::Cells(int row, int column)
{
    checkCell(row, column);
    return CellRange(this, row, column, row, column);
}

CellRange Worksheet::Range(int row, int column, int lastRow, int lastColumn)
{
    checkCell(row, column);
    checkCell(lastRow, lastColumn);
    return CellRange(this, std::min(row, lastRow), std::min(column, lastColumn),
                     std::max(row, lastRow), std::max(column, lastColumn));
}

CellRange Worksheet::Range(const QString &address)
{
    const QStringList ends = address.split(u':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (ends.size() > 2 || !ParseCellReference(ends.first(), r1, c1) ||
        !ParseCellReference(ends.last(), r2, c2))
        throw WorkbookError(text("セル範囲 \"%1\" が正しくありません。").arg(address));
    return Range(r1, c1, r2, c2);
}

double Worksheet::ColumnWidth(int column) const
{
    checkCell(1, column);
    for (const ColumnRange &c : m_data->model.columns)
        if (c.min <= column && column <= c.max && c.width() >= 0)
            return c.width();
    return m_data->model.defaultColumnWidth;
}

void Worksheet::SetColumnWidth(int column, double width)
{
    checkCell(1, column);
    if (!(width >= 0 && width <= 255))
        throw WorkbookError(text("列 %1 の幅 %2 は使えません (0～255)。").arg(column).arg(width));
    QList<ColumnRange> &cols = m_data->model.columns;
    const auto setWidth = [&](ColumnRange &c) {
        c.attributes.removeIf([](const Attribute &a) {
            return a.name == u"width" || a.name == u"customWidth" || a.name == u"bestFit";
        });
        c.attributes.prepend({QStringLiteral("customWidth"), QStringLiteral("1")});
        c.attributes.prepend({QStringLiteral("width"), QString::number(width)});
    };
    for (qsizetype i = 0; i < cols.size(); ++i) {
        ColumnRange &c = cols[i];
        if (c.min > column || column > c.max)
            continue;
        // A range of several columns is split around this one.
        ColumnRange before = c, self = c, after = c;
        before.max = column - 1;
        self.min = self.max = column;
        after.min = column + 1;
        setWidth(self);
        cols.removeAt(i);
        QList<ColumnRange> parts;
        if (before.max >= before.min)
            parts << before;
        parts << self;
        if (after.max >= after.min)
            parts << after;
        for (qsizetype k = 0; k < parts.size(); ++k)
            cols.insert(i + k, parts[k]);
        return;
    }
    ColumnRange c;
    c.min = c.max = column;
    setWidth(c);
    const auto at = std::lower_bound(cols.begin(), cols.end(), column,
                                     [](const ColumnRange &x, int col) { return x.min < col; });
    cols.insert(at, c);
}

QList<CellRange> Worksheet::MergedCells()
{
    QList<CellRange> out;
    for (const MergeArea &m : m_data->model.merges)
        out.append(CellRange(this, m.row, m.column, m.lastRow, m.lastColumn));
    return out;
}

int Worksheet::LastRow() const
{
    for (auto it = m_data->model.rows.rbegin(); it != m_data->model.rows.rend(); ++it)
        if (!it->second.cells.empty())
            return it->first;
    return 0;
}

int Worksheet::LastColumn() const
{
    int last = 0;
    for (const auto &[index, row] : m_data->model.rows)
        if (!row.cells.empty())
            last = std::max(last, row.cells.back().column);
    return last;
}

QString Worksheet::Selection() const
{
    return m_data->model.selection;
}

QString Worksheet::ActiveCell() const
{
    return m_data->model.activeCell;
}

// ------------------------------------------------------------------ range

CellRange::CellRange(Worksheet *sheet, int row, int column, int lastRow, int lastColumn)
    : m_sheet(sheet), m_row(row), m_column(column), m_lastRow(lastRow), m_lastColumn(lastColumn)
{
}

QString CellRange::Address() const
{
    const QString first = CellReference(m_row, m_column);
    if (m_row == m_lastRow && m_column == m_lastColumn)
        return first;
    return first + u':' + CellReference(m_lastRow, m_lastColumn);
}

QVariant CellRange::Value() const
{
    return m_sheet->Value(m_row, m_column);
}

void CellRange::SetValue(const QVariant &value)
{
    for (int r = m_row; r <= m_lastRow; ++r)
        for (int c = m_column; c <= m_lastColumn; ++c)
            m_sheet->SetValue(r, c, value);
}

void CellRange::SetValues(const QList<QVariantList> &rows)
{
    for (int r = 0; r < RowCount() && r < rows.size(); ++r)
        for (int c = 0; c < ColumnCount() && c < rows[r].size(); ++c)
            m_sheet->SetValue(m_row + r, m_column + c, rows[r][c]);
}

void CellRange::Copy(const CellRange &destination) const
{
    if (destination.m_sheet->Parent() != m_sheet->Parent())
        throw WorkbookError(text("別のブックのセルにはコピーできません。"));
    const int dr = destination.m_row - m_row, dc = destination.m_column - m_column;
    checkCell(m_lastRow + dr, m_lastColumn + dc);
    // Read the whole block first: source and destination may overlap.
    const SheetModel &src = m_sheet->m_data->model;
    std::vector<std::pair<std::pair<int, int>, std::optional<Cell>>> block;
    for (int r = m_row; r <= m_lastRow; ++r) {
        const auto it = src.rows.find(r);
        for (int c = m_column; c <= m_lastColumn; ++c) {
            const Cell *cell = it == src.rows.end() ? nullptr : it->second.find(c);
            block.push_back({{r + dr, c + dc}, cell ? std::optional<Cell>(*cell) : std::nullopt});
        }
    }
    QList<MergeArea> merges;
    for (const MergeArea &m : src.merges)
        if (m.row >= m_row && m.lastRow <= m_lastRow && m.column >= m_column &&
            m.lastColumn <= m_lastColumn)
            merges.append({m.row + dr, m.column + dc, m.lastRow + dr, m.lastColumn + dc});
    SheetModel &dst = destination.m_sheet->m_data->model;
    for (auto &[at, cell] : block) {
        if (cell) {
            Cell &target = dst.rows[at.first].at(at.second);
            target = *cell;
            target.column = at.second;
            // A cell holding a formula keeps its text: references in it
            // are not moved.
        } else {
            auto it = dst.rows.find(at.first);
            // A copy: older compilers do not let a lambda name a binding.
            const int column = at.second;
            if (it != dst.rows.end())
                std::erase_if(it->second.cells,
                              [column](const Cell &c) { return c.column == column; });
        }
    }
    // A block from the first column stands for whole rows: their height and
    // row format go along, as they do when the rows themselves are copied.
    if (m_column == 1 && destination.m_column == 1) {
        std::vector<std::pair<int, Attributes>> rowAttributes;
        for (int r = m_row; r <= m_lastRow; ++r) {
            const auto it = src.rows.find(r);
            rowAttributes.push_back({r + dr, it == src.rows.end() ? Attributes() : it->second.attributes});
        }
        for (auto &[r, attributes] : rowAttributes) {
            const auto it = dst.rows.find(r);
            if (it != dst.rows.end())
                it->second.attributes = attributes;
            else if (!attributes.isEmpty())
                dst.rows[r].attributes = attributes;
        }
    }
    // Merged areas the destination block cuts are replaced.
    const int r1 = m_row + dr, r2 = m_lastRow + dr, c1 = m_column + dc, c2 = m_lastColumn + dc;
    dst.merges.removeIf([&](const MergeArea &m) {
        return !(m.lastRow < r1 || m.row > r2 || m.lastColumn < c1 || m.column > c2);
    });
    dst.merges += merges;
}

namespace
{

// A plain decimal number a cell's double gives back digit for digit: 15
// significant digits at most. A longer one (a NUMBER of 40 digits) stays
// text, whole.
bool exactAsNumber(const QString &value)
{
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]{0,14})?(\\.[0-9]+)?$"));
    if (value.isEmpty() || value == u"-" || !number.match(value).hasMatch())
        return false;
    QString digits = value;
    digits.remove(u'-');
    const bool fraction = digits.contains(u'.');
    digits.remove(u'.');
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    qsizetype last = digits.size();
    while (fraction && last > first && digits[last - 1] == u'0')
        --last;
    return digits.size() > 0 && last - first <= 15;
}

} // namespace

void CellRange::PasteText(const QString &text)
{
    // Fields of the lines; a quoted field may hold tabs and line breaks.
    QList<QList<std::pair<QString, bool>>> rows(1);
    QString field;
    bool quoted = false, started = false;
    const auto endField = [&] {
        rows.last().append({field, quoted});
        field.clear();
        quoted = started = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (!started && ch == u'"') {
            started = quoted = true;
            for (++i; i < text.size(); ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
                field += text[i];
            }
            continue;
        }
        if (ch == u'\t') {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            endField();
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            rows.append(QList<std::pair<QString, bool>>());
        } else {
            started = true;
            field += ch;
        }
    }
    if (started || !rows.last().isEmpty())
        endField();
    if (rows.last().isEmpty())
        rows.removeLast();

    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const auto &[value, wasQuoted] = rows[r][c];
            if (!wasQuoted && exactAsNumber(value))
                m_sheet->SetValue(m_row + r, m_column + c, value.toDouble());
            else
                m_sheet->SetValue(m_row + r, m_column + c, value);
        }
}

void CellRange::Select()
{
    SheetModel &m = m_sheet->m_data->model;
    m.selection = Address();
    m.activeCell = CellReference(m_row, m_column);
    m.selectionChanged = true;
}

void CellRange::Activate()
{
    m_sheet->Activate();
    Select();
}

} // namespace vn::platform
