#include "main/vnusercmd.h"

#include "access/dberrors.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "platform/workbook.h"
#include "sqlscan/vnsqlscan.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vn
{

namespace
{

QStringList plainFiles(const QString &folder, const QString &pattern)
{
    QDir dir(folder);
    QStringList out;
    for (const QFileInfo &f : dir.entryInfoList({pattern}, QDir::Files | QDir::NoDotAndDotDot,
                                                QDir::Unsorted))
        if (!f.isHidden())
            out << f.absoluteFilePath();
    return out;
}

void sortNames(QStringList &names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

TvnDocElement ReadVnDocument(const QString &file, const QString &element, double missingVersion)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EDocumentError(EDocumentError::Unreadable, file + u": "_qs + f.errorString());
    QDomDocument doc;
    if (!doc.setContent(&f))
        throw EDocumentError(EDocumentError::Malformed, QString::fromUtf8(UnknownFormatText));
    const QDomElement root = doc.documentElement();
    bool ok = true;
    double version = missingVersion;
    if (root.hasAttribute(u"VNDOC-VERSION"_qs))
        version = root.attribute(u"VNDOC-VERSION"_qs).trimmed().toDouble(&ok);
    if (root.tagName() != u"VNDOC"_qs || !ok || version > 2)
        throw EDocumentError(EDocumentError::Refused, QString::fromUtf8(UnsupportedVersionText));
    return TvnDocElement(doc, root.firstChildElement(element));
}

QString DocText(const QDomElement &element, const QString &name)
{
    if (element.isNull())
        return {};
    if (element.hasAttribute(name))
        return element.attribute(name);
    return element.firstChildElement(name).text();
}

int DocInt(const QDomElement &element, const QString &name)
{
    bool ok = false;
    const int v = DocText(element, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool DocBool(const QDomElement &element, const QString &name)
{
    const QString v = DocText(element, name).trimmed().toLower();
    return v == u"1"_qs || v == u"-1"_qs || v == u"true"_qs || v == u"yes"_qs;
}

namespace
{
// Virtual-key codes with a Qt key of their own beyond letters, digits and
// function keys.
const std::pair<int, int> kNamedKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},     {0x0D, Qt::Key_Return},
    {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},   {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},     {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},      {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},  {0x2E, Qt::Key_Delete},
    {0xBD, Qt::Key_Minus},     {0xBB, Qt::Key_Semicolon},
};
} // namespace

QKeySequence ShortCutFromStored(int stored)
{
    if (stored <= 0)
        return {};
    const int vk = stored & 0xFF;
    int key = 0;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = vk; // digits and letters share their codes
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69)
        key = Qt::Key_0 + (vk - 0x60); // the number pad's digits
    else {
        for (const auto &[v, k] : kNamedKeys)
            if (v == vk)
                key = k;
    }
    if (key == 0)
        return {};
    int mods = 0;
    if (stored & 8192)
        mods |= Qt::ShiftModifier;
    if (stored & 16384)
        mods |= Qt::ControlModifier;
    if (stored & 32768)
        mods |= Qt::AltModifier;
    return QKeySequence(key | mods);
}

int StoredFromShortCut(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty())
        return 0;
    const QKeyCombination combination = shortcut[0];
    const int key = combination.key();
    int vk = 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else
        for (const auto &[v, k] : kNamedKeys)
            if (k == key)
                vk = v;
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    return vk | (mods & Qt::ShiftModifier ? 8192 : 0) | (mods & Qt::ControlModifier ? 16384 : 0) |
           (mods & Qt::AltModifier ? 32768 : 0);
}

// --- User commands -------------------------------------------------------------

void OrderBySeq(QList<TvnCommandEntry> &e)
{
    for (qsizetype i = 0; i + 1 < e.size(); ++i)
        for (qsizetype j = i + 1; j < e.size(); ++j)
            if (e[j].Seq < e[i].Seq)
                std::swap(e[i], e[j]);
}

QList<TvnCommandEntry> ListUserCommands(const QString &folder, double missingVersion)
{
    QStringList files = plainFiles(folder, u"*.cmd"_qs);
    QList<TvnCommandEntry> out;
    for (const QString &file : files) {
        TvnCommandEntry e;
        e.Name = QFileInfo(file).completeBaseName();
        try {
            const TvnDocElement c = ReadVnDocument(file, u"USERCMD"_qs, missingVersion);
            if (!c.isNull()) {
                e.Seq = DocInt(c, u"SEQ"_qs);
                e.ShortCut = DocInt(c, u"SHORTCUT"_qs);
            }
        } catch (const EDocumentError &) {
        }
        out << e;
    }
    std::stable_sort(out.begin(), out.end(), [](const TvnCommandEntry &a, const TvnCommandEntry &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    OrderBySeq(out);
    return out;
}

TvnUserCommand LoadUserCommandFile(const QString &file)
{
    TvnDocElement c;
    try {
        c = ReadVnDocument(file, u"USERCMD"_qs, 99.9);
    } catch (const EDocumentError &) {
        throw db::EAbort();
    }
    TvnUserCommand out;
    if (c.isNull())
        return out;
    out.Dialog = DocBool(c, u"DIALOG"_qs);
    out.SQLWindow = DocBool(c, u"SQLWINDOW"_qs);
    out.GoOnAfterError = DocBool(c, u"ERROR"_qs);
    out.SQL = DocText(c, u"SQL"_qs);
    return out;
}

namespace
{

// Which marker starts at `at` (just after "&"): its length and the value it
// stands for; 0 when none.
int markerAt(const QString &sql, qsizetype at, const QString &caption, const QStringList &subItems,
             QString &value, bool &isName)
{
    const QStringView rest = QStringView(sql).mid(at);
    struct Word
    {
        const char16_t *text;
        int source; // -1 caption, else sub-item
    };
    static const Word words[] = {{u"NAME", -1}, {u"OWNER", 0}, {u"TYPE", 1}};
    for (const Word &w : words) {
        const QStringView t(w.text);
        if (rest.startsWith(t, Qt::CaseInsensitive)) {
            value = w.source < 0 ? caption : subItems.value(w.source);
            isName = w.source <= 0;
            return int(t.size());
        }
    }
    if (rest.startsWith(u'0')) {
        value = caption;
        isName = true;
        return 1;
    }
    // "&n" stands for sub-item n - 1, for n up to the count of sub-items
    // less one; the longest number that fits wins.
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].isDigit() && rest[digits].unicode() < 128)
        ++digits;
    for (qsizetype len = digits; len > 0; --len) {
        bool ok = false;
        const int n = rest.left(len).toInt(&ok);
        if (ok && n >= 1 && n <= subItems.size() - 1) {
            value = subItems.value(n - 1);
            isName = n == 1;
            return int(len);
        }
    }
    return 0;
}

// Whether a value put in as it stands could end a literal, a name or a
// comment, start one, or end the statement: outside a literal none of
// that may come from an object's values.
bool changesStatement(const QString &value)
{
    static const char16_t *const unsafe[] = {u"'", u"\"", u";", u"--", u"/*", u"*/", u"\n", u"\r"};
    for (const char16_t *u : unsafe)
        if (value.contains(QStringView(u)))
            return true;
    return false;
}

// Whether the text put in for a marker would make a comment's "--", "/*" or
// "*/", or a doubled quote that merges two literals or two quoted names, with
// the characters on either side of its marker; an empty text leaves those two
// side by side.
bool joinsNeighbours(QChar before, const QString &text, QChar after)
{
    const auto pair = [](QChar a, QChar b) {
        return (a == u'-' && b == u'-') || (a == u'/' && b == u'*') || (a == u'*' && b == u'/') ||
               (a == b && (a == u'\'' || a == u'"'));
    };
    if (text.isEmpty())
        return pair(before, after);
    return pair(before, text.front()) || pair(text.back(), after);
}

} // namespace

QString SubstituteMarkers(const QString &sql, const QString &caption, const QStringList &subItems)
{
    const auto refused = [&](const QString &marker, const QString &value) {
        return EMarkerRefused(caption + u" : "_qs + marker + u" の値 "_qs + value +
                              u" は引用符、;、コメントの記号か改行を含むため、"
                              u"コマンドに埋め込めません。"_qs);
    };
    // Literals (q-quotes too), quoted names and comments as the server reads
    // them; a marker is replaced by what keeps the piece it stands in whole.
    const QList<sqlscan::TPiece> pieces = sqlscan::Pieces(sql);
    qsizetype piece = 0;
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        while (pieces[piece].end <= i)
            ++piece;
        const sqlscan::TPiece &p = pieces[piece];
        const QChar c = sql[i];
        QString value;
        bool isName = false;
        const int len = c == u'&' ? markerAt(sql, i + 1, caption, subItems, value, isName) : 0;
        if (len <= 0) {
            out += c;
            continue;
        }
        const QString marker = sql.mid(i, len + 1);
        const QChar before = out.isEmpty() ? QChar() : out.back();
        const QChar after = i + len + 1 < sql.size() ? sql[i + len + 1] : QChar();
        const qsizetype delimiter =
            p.kind == sqlscan::TPieceKind::Literal ? sqlscan::qQuoteDelimiterAt(sql, p) : -1;
        if (delimiter >= 0) {
            // Inside q'[..]' a quote is itself; only its closing pair, met
            // anywhere the value touches, would end the literal.
            const QString closing = QString(sqlscan::qQuoteCloser(sql[delimiter])) + u'\'';
            if ((before + value + after).contains(closing))
                throw refused(marker, value);
            out += value;
        } else if (p.kind == sqlscan::TPieceKind::Literal) {
            out += QString(value).replace(u'\'', u"''"_qs);
        } else if (p.kind == sqlscan::TPieceKind::QuotedName) {
            out += QString(value).replace(u'"', u"\"\""_qs);
        } else {
            // A name goes in through the name quoting; in a comment, though,
            // a line break or "*/" of it would end the comment all the same.
            // What goes in must not join its neighbours either, quoted or not.
            const QString text = isName ? QuoteIdentifier(value) : value;
            if (((!isName || p.kind != sqlscan::TPieceKind::Code) && changesStatement(value)) ||
                joinsNeighbours(before, text, after))
                throw refused(marker, value);
            out += text;
        }
        i += len;
    }
    return out;
}

// --- Report definitions --------------------------------------------------------

QList<TvnReportEntry> ListReports(const QString &folder)
{
    QStringList files = plainFiles(folder, u"*.def"_qs);
    sortNames(files);
    QList<TvnReportEntry> out;
    for (const QString &file : files) {
        TvnReportEntry e;
        e.Name = QFileInfo(file).completeBaseName();
        try {
            const TvnDocElement d = ReadVnDocument(file, u"XLSDEF"_qs, 99.9);
            if (!d.isNull() && FindDocItem(DocText(d, u"TYPE"_qs), 1) != 0)
                e.Tag = DocInt(d, u"OUTPUTTYPE"_qs) + 1;
        } catch (const EDocumentError &) {
        }
        out << e;
    }
    return out;
}

TvnListDefinition ReadListDefinition(const QString &file)
{
    const TvnDocElement d = ReadVnDocument(file, u"XLSDEF"_qs, 99.9);
    if (d.isNull())
        throw EDocumentError(EDocumentError::Refused, QString::fromUtf8(UnsupportedVersionText));
    TvnListDefinition out;
    out.Template = DocText(d, u"XLSFILE"_qs);
    const std::pair<QString, int *> numbers[] = {{u"BODYTOP"_qs, &out.BodyTop},
                                                  {u"BODYCOUNT"_qs, &out.BodyCount}};
    for (const auto &[name, into] : numbers) {
        bool ok = false;
        *into = DocText(d, name).trimmed().toInt(&ok);
        if (!ok)
            throw EDocumentError(EDocumentError::Malformed,
                                 u"'"_qs + DocText(d, name) + u"' は "_qs + name +
                                     u" の整数値ではありません。"_qs);
    }
    for (QDomElement e = d.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != u"HEADER"_qs && e.tagName() != u"BODY"_qs)
            continue;
        TvnDocCell cell{FindDocItem(DocText(e, u"NAME"_qs), 1), DocInt(e, u"ROW"_qs),
                        DocInt(e, u"COL"_qs)};
        (e.tagName() == u"HEADER"_qs ? out.Header : out.Body) << cell;
    }
    return out;
}

QString ResolveTemplate(const QString &name, const QString &definitionFolder,
                        const QString &outputFile)
{
    if (name.trimmed().isEmpty())
        return {};
    QString path = name;
    if (!name.contains(u'/') && !name.contains(u'\\'))
        path = definitionFolder + name;
    // An older template named with another extension is found under the
    // extension of the workbooks written now.
    const QFileInfo fi(path);
    const QString same = fi.path() + u'/' + fi.completeBaseName() + u'.' +
                         QFileInfo(outputFile).suffix();
    if (!QFileInfo(outputFile).suffix().isEmpty() && QFileInfo::exists(same))
        return same;
    return path;
}

QString UniqueSheetName(const QString &text, const QStringList &taken)
{
    QString base = RemoveInvalidFileNameChars(text);
    base.remove(u'[').remove(u']');
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.isEmpty())
        base = u"Sheet"_qs;
    auto cut = [](const QString &s, int n) {
        // Cut in UTF-16 units, as the workbook counts them, never inside a
        // surrogate pair.
        if (s.size() <= n)
            return s;
        return s.left(s[n - 1].isHighSurrogate() ? n - 1 : n);
    };
    auto isTaken = [&](const QString &name) {
        return std::any_of(taken.cbegin(), taken.cend(), [&](const QString &t) {
            return t.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    QString name = cut(base, platform::MaxSheetName);
    for (int n = 2; isTaken(name) || name.compare(u"History"_qs, Qt::CaseInsensitive) == 0; ++n) {
        const QString suffix = u'_' + QString::number(n);
        name = cut(base, platform::MaxSheetName - int(suffix.size())) + suffix;
    }
    return name;
}

} // namespace vn
