#include "datautil/vndatagendoc.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "main/vnusercmd.h"
#include "platform/filewriter.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace vn
{

using namespace Qt::Literals::StringLiterals;

namespace
{

const char *const kDateFormat = "yyyy/MM/dd HH:mm:ss";
const char *const kDayFormat = "yyyy/MM/dd";

bool isDocumentNumber(const QString &text, long double &value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

long double docNumber(const QDomElement &e, const QString &name)
{
    long double v = 0;
    return isDocumentNumber(e.attribute(name), v) ? v : 0;
}

int docInt(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool docFlag(const QDomElement &e, const QString &name)
{
    const QString v = e.attribute(name).trimmed();
    if (v.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    return v.toInt() != 0;
}

// The text of a document's bytes: UTF-8 as written now, code page 932 from
// older installations (its declaration then names an encoding the XML reader
// does not know, so it goes).
QString documentText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text = TextFromLegacyBytes(bytes);
    static const QRegularExpression decl(u"^\\s*<\\?xml[^?]*\\?>"_s);
    return text.remove(decl);
}

} // namespace

std::vector<int> OfferedSetTypes(const TColParams &rule, bool keyed, bool parentMode)
{
    if (rule.IsVirtual())
        return {stNone};
    std::vector<int> out;
    if (!rule.Mandatory)
        out.push_back(stNone);
    out.push_back(rule.IsDateType() ? stSerialDate : stSerial);
    out.push_back(stFixed);
    if (!keyed) {
        if (rule.IsNumberType())
            out.push_back(stRandomNumber);
        else if (!rule.IsDateType())
            out.push_back(stRandomString);
        if (rule.IsDateType())
            out.push_back(stRandomDate);
        out.push_back(stChoice);
        out.push_back(stTemplate);
    }
    out.push_back(stLinkTable);
    if (parentMode)
        out.push_back(stParentValue);
    return out;
}

QString RuleSummary(const TColParams &r)
{
    QString s;
    switch (r.SetType) {
    case stSerial:
    case stRandomNumber:
        if (r.PrefixOn && !r.Prefix.isEmpty())
            s = r.Prefix + u" + "_s;
        if (r.NumFrom != 0 || r.NumTo != 0)
            s += FormatGeneral(r.NumFrom) + u"～"_s + FormatGeneral(r.NumTo);
        if (r.Marume != 0)
            s += u'(' + FormatGeneral(r.Marume) + u')';
        break;
    case stRandomString:
        s = DataGenStrTypeNames().value(r.StrType);
        break;
    case stSerialDate:
    case stRandomDate:
        s = DataGenDateTypeNames().value(r.DateType);
        break;
    case stChoice:
        s = TrimBlanks(r.Values.join(u','));
        while (s.endsWith(u','))
            s.chop(1);
        break;
    case stFixed:
        s = FixedValueText(r.Values);
        break;
    case stTemplate:
        s = r.Template1Name + u' ' + r.Template2Name;
        break;
    case stLinkTable: {
        QStringList parts;
        for (const QString &p : {r.LinkOwner, r.LinkTable, r.LinkColumn})
            if (!p.isEmpty())
                parts << p;
        s = parts.join(u'.');
        break;
    }
    case stParentValue:
        s = r.LinkColumn;
        break;
    default:
        break;
    }
    if (r.NullRatio != 0)
        s += u" NULL"_s + QString::number(r.NullRatio) + u'%';
    return s;
}

std::optional<TDataGenRefusal>
CheckDataGenInput(const TDataGenSettings &settings, const TColRules &rules,
                  const std::function<bool(const QStringList &lines)> &fixedValid)
{
    using R = TDataGenRefusal;
    const QString noCount = u"作成件数を入力して下さい。"_s;
    if (settings.Mode == 0) {
        if (settings.Count < 1)
            return R{noCount, R::Count};
    } else {
        if (settings.MastOwner.trimmed().isEmpty())
            return R{u"親テーブルを指定して下さい。"_s, R::MasterSchema};
        if (settings.MastTable.trimmed().isEmpty())
            return R{u"親テーブルを指定して下さい。"_s, R::MasterTable};
        if (settings.CountFrom < 1)
            return R{noCount, R::CountFrom};
        if (settings.CountTo < 1)
            return R{noCount, R::CountTo};
    }
    bool any = false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TColParams &r = rules[i];
        if (r.SetType == stNone)
            continue;
        any = true;
        auto refuse = [i](const QString &text, R::Focus focus = R::Column) {
            return R{text, focus, int(i)};
        };
        const long double limit = std::pow(10.0L, r.Length - r.Scale);
        const bool numbers = r.SetType == stSerial || r.SetType == stRandomNumber;
        if (numbers && r.Length > 0 && r.NumFrom > limit)
            return refuse(u"開始値の値が大きすぎます。"_s);
        if (r.SetType == stRandomNumber && r.Length > 0 && r.NumTo > limit)
            return refuse(u"終了値の値が大きすぎます。"_s);
        // A range that ends below its start has nothing to draw from.
        if (r.SetType == stRandomNumber && r.NumTo != 0 && r.NumTo < r.NumFrom)
            return refuse(u"From ＞ To の指定はできません。"_s);
        if (r.SetType == stSerial && r.Marume == 0)
            return refuse(u"増分値が指定されていません。"_s);
        if (numbers && r.PrefixOn && r.Prefix.isEmpty())
            return refuse(u"接頭句が指定されていません。"_s);
        if (r.SetType == stRandomString) {
            if (r.StrType < 0 || r.StrType >= DataGenStrTypeNames().size())
                return refuse(u"設定内容が指定されていません。"_s);
            bool ok = false;
            const int maxLength = r.MaxLength.trimmed().toInt(&ok);
            if (ok && maxLength > r.Length)
                return refuse(u"指定した長さが列の長さを超えています。"_s, R::StrDigit);
        }
        if (r.SetType == stRandomDate && r.DateFrom.isValid() && r.DateTo.isValid() &&
            r.DateFrom > r.DateTo)
            return refuse(u"From ＞ To の指定はできません。"_s);
        if (r.SetType == stChoice && r.Values.isEmpty())
            return refuse(u"選択値が指定されていません。"_s);
        if (r.SetType == stFixed) {
            if (r.Values.isEmpty())
                return refuse(u"固定値が指定されていません。"_s);
            if (fixedValid && !fixedValid(r.Values))
                return refuse(u"固定値として設定された値が無効です。"_s);
        }
        if (r.SetType == stTemplate && r.Template1Name.isEmpty() && r.Template2Name.isEmpty())
            return refuse(u"テンプレートファイルが指定されていません。"_s);
        if (r.SetType == stLinkTable && r.LinkTable.isEmpty())
            return refuse(u"リンクテーブルが指定されていません。"_s);
        if (r.SetType == stLinkTable && r.LinkColumn.isEmpty())
            return refuse(u"リンクテーブル列が指定されていません。"_s);
        if (r.SetType == stParentValue && r.LinkColumn.isEmpty())
            return refuse(u"マスターテーブル列が指定されていません。"_s);
    }
    if (!any)
        return R{u"いずれかの項目に設定値を指定して下さい。"_s, R::List};
    return std::nullopt;
}

QString DataGenFolder(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"DATAGEN"_s);
}

QString DataGenDocumentFile(const QString &dataDir, const QString &table)
{
    return QDir(DataGenFolder(dataDir)).filePath(RemoveInvalidFileNameChars(table) + u".prm"_s);
}

QString DataGenDateText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    return value.time() == QTime(0, 0) ? value.toString(QString::fromLatin1(kDayFormat))
                                       : value.toString(QString::fromLatin1(kDateFormat));
}

QDateTime DataGenDateFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const char *format : {kDateFormat, kDayFormat, "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime v = QDateTime::fromString(t, QString::fromLatin1(format));
        if (v.isValid())
            return v;
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    // Older documents wrote the user's locale's short form.
    const QLocale locale;
    QDateTime v = locale.toDateTime(t, QLocale::ShortFormat);
    if (!v.isValid())
        v = QDateTime(locale.toDate(t, QLocale::ShortFormat), QTime(0, 0));
    return v;
}

void WriteDataGenDocument(const QString &file, const TDataGenSettings &settings,
                          const TColRules &rules)
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(u"xml"_s, u"version=\"1.0\" encoding=\"UTF-8\""_s));
    QDomElement root = doc.createElement(u"VNDOC"_s);
    root.setAttribute(u"VNDOC-VERSION"_s, 2);
    doc.appendChild(root);
    QDomElement gen = doc.createElement(u"DATAGEN"_s);
    gen.setAttribute(u"MODE"_s, settings.Mode);
    gen.setAttribute(u"COUNT"_s, QString::number(settings.Count));
    gen.setAttribute(u"MASTOWNER"_s, settings.MastOwner);
    gen.setAttribute(u"MASTTABLE"_s, settings.MastTable);
    gen.setAttribute(u"COUNTF"_s, QString::number(settings.CountFrom));
    gen.setAttribute(u"COUNTT"_s, QString::number(settings.CountTo));
    root.appendChild(gen);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TColParams &r = rules[i];
        QDomElement c = doc.createElement(u"COL"_s + QString::number(i));
        c.setAttribute(u"NAME"_s, r.Name);
        c.setAttribute(u"SETTYPE"_s, r.SetType);
        c.setAttribute(u"NULLPAR"_s, r.NullRatio);
        c.setAttribute(u"NUMFROM"_s, FormatGeneral(r.NumFrom));
        c.setAttribute(u"NUMTO"_s, FormatGeneral(r.NumTo));
        c.setAttribute(u"MARUME"_s, FormatGeneral(r.Marume));
        c.setAttribute(u"STRTYPE"_s, r.StrType);
        c.setAttribute(u"STRFULL"_s, r.Fill ? 1 : 0);
        c.setAttribute(u"FLGPREFIX"_s, r.PrefixOn ? u"True"_s : u"False"_s);
        c.setAttribute(u"STRPREFIX"_s, r.Prefix);
        c.setAttribute(u"STRDIGIT"_s, r.MaxLength);
        c.setAttribute(u"DATETYPE"_s, r.DateType);
        c.setAttribute(u"DATEFROM"_s, DataGenDateText(r.DateFrom));
        c.setAttribute(u"DATETO"_s, DataGenDateText(r.DateTo));
        QString lines;
        for (const QString &line : r.Values)
            lines += line + u"\r\n"_s;
        c.setAttribute(u"VARIABLE"_s, lines);
        c.setAttribute(u"TEMP1"_s, r.Template1Name);
        c.setAttribute(u"TEMP2"_s, r.Template2Name);
        c.setAttribute(u"TEMPSEP"_s, r.TemplateSep);
        c.setAttribute(u"LINKOWNER"_s, r.LinkOwner);
        c.setAttribute(u"LINKTABLE"_s, r.LinkTable);
        c.setAttribute(u"LINKCOLUMN"_s, r.LinkColumn);
        gen.appendChild(c);
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    try {
        platform::WriteFileWhole(file, doc.toByteArray(2));
    } catch (const platform::FileWriteError &e) {
        throw EDocumentError(EDocumentError::Unreadable, QString::fromUtf8(e.what()));
    }
}

void ReadDataGenDocument(const QString &file, TDataGenSettings &settings, TColRules &rules)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EDocumentError(EDocumentError::Unreadable, file + u": "_s + f.errorString());
    QDomDocument doc;
    if (!doc.setContent(documentText(f.readAll())))
        throw EDocumentError(EDocumentError::Malformed, QString::fromUtf8(UnknownFormatText));
    const QDomElement root = doc.documentElement();
    double version = 99.9;
    if (root.hasAttribute(u"VNDOC-VERSION"_s)) {
        bool ok = false;
        const double v = root.attribute(u"VNDOC-VERSION"_s).trimmed().toDouble(&ok);
        version = ok ? v : 99.9;
    }
    if (root.tagName() != u"VNDOC" || version > 2)
        throw EDocumentError(EDocumentError::Refused, QString::fromUtf8(UnsupportedVersionText));
    for (QDomElement gen = root.firstChildElement(u"DATAGEN"_s); !gen.isNull();
         gen = gen.nextSiblingElement(u"DATAGEN"_s)) {
        const int mode = docInt(gen, u"MODE"_s);
        if (mode == 0 || mode == 1)
            settings.Mode = mode;
        settings.Count = gen.attribute(u"COUNT"_s).trimmed().toLongLong();
        settings.CountFrom = gen.attribute(u"COUNTF"_s).trimmed().toLongLong();
        settings.CountTo = gen.attribute(u"COUNTT"_s).trimmed().toLongLong();
        settings.MastOwner = gen.attribute(u"MASTOWNER"_s);
        settings.MastTable = gen.attribute(u"MASTTABLE"_s);
        for (QDomElement c = gen.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString name = version >= 2 ? c.attribute(u"NAME"_s) : c.tagName();
            auto it = std::find_if(rules.begin(), rules.end(),
                                   [&name](const TColParams &r) { return r.Name == name; });
            if (it == rules.end())
                continue;
            TColParams &r = *it;
            r.SetType = quint8(std::clamp(docInt(c, u"SETTYPE"_s), 0, DataGenSetTypeCount - 1));
            r.NullRatio = std::clamp(docInt(c, u"NULLPAR"_s), 0, 100);
            r.NumFrom = docNumber(c, u"NUMFROM"_s);
            r.NumTo = docNumber(c, u"NUMTO"_s);
            r.Marume = docNumber(c, u"MARUME"_s);
            r.StrType = docInt(c, u"STRTYPE"_s);
            r.Fill = docInt(c, u"STRFULL"_s) != 0;
            r.PrefixOn = docFlag(c, u"FLGPREFIX"_s);
            r.Prefix = c.attribute(u"STRPREFIX"_s);
            r.MaxLength = c.attribute(u"STRDIGIT"_s);
            r.DateType = docInt(c, u"DATETYPE"_s);
            r.DateFrom = DataGenDateFromText(c.attribute(u"DATEFROM"_s));
            r.DateTo = DataGenDateFromText(c.attribute(u"DATETO"_s));
            QString lines = c.attribute(u"VARIABLE"_s);
            if (lines.endsWith(u"\r\n"_s))
                lines.chop(2);
            r.Values = lines.isEmpty() ? QStringList() : lines.split(u"\r\n"_s);
            r.Template1Name = c.attribute(u"TEMP1"_s);
            r.Template2Name = c.attribute(u"TEMP2"_s);
            r.TemplateSep = c.attribute(u"TEMPSEP"_s);
            r.LinkOwner = c.attribute(u"LINKOWNER"_s);
            r.LinkTable = c.attribute(u"LINKTABLE"_s);
            r.LinkColumn = c.attribute(u"LINKCOLUMN"_s);
            if (r.SetType == stFixed)
                r.NullRatio = 0;
        }
    }
}

} // namespace vn
