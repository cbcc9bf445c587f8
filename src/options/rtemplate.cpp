#include "options/rtemplate.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace vn
{

namespace
{
const QString kEntryOpen = QStringLiteral("【 ");
const QString kEntryClose = QStringLiteral(" 】");
} // namespace

TvnTemplateFile::TvnTemplateFile(QStringList lines) : m_lines(std::move(lines))
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (KindOf(m_lines[i]) == Entry)
            m_index.append({NameOf(m_lines[i]), i});
}

TvnTemplateFile TvnTemplateFile::Load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error((path + u": "_qs + f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp932("Shift_JIS");
        if (cp932.isValid())
            text = cp932.decode(bytes);
    }
    text.replace(u"\r\n"_qs, u"\n"_qs);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return TvnTemplateFile(lines);
}

TvnTemplateFile::Kind TvnTemplateFile::KindOf(const QString &line)
{
    if (line.startsWith(u"%%%"_qs))
        return Group;
    if (line.startsWith(kEntryOpen))
        return Entry;
    return Body;
}

QString TvnTemplateFile::NameOf(const QString &line)
{
    switch (KindOf(line)) {
    case Group:
        return line.mid(3);
    case Entry: {
        const qsizetype end = line.indexOf(kEntryClose, kEntryOpen.size());
        return end < 0 ? QString() : line.mid(kEntryOpen.size(), end - kEntryOpen.size());
    }
    default:
        return {};
    }
}

int TvnTemplateFile::FindEntry(const QString &name) const
{
    for (const auto &[entry, line] : m_index)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return line;
    return -1;
}

void TvnTemplateFile::collect(int entryLine, QList<int> &collected) const
{
    collected << entryLine;
    for (int i = entryLine + 1; i < m_lines.size() && KindOf(m_lines[i]) == Body; ++i) {
        const QString &line = m_lines[i];
        qsizetype from = 0;
        while (true) {
            const qsizetype open = line.indexOf(u'<', from);
            if (open < 0)
                break;
            const qsizetype close = line.indexOf(u'>', open + 1);
            if (close < 0)
                break;
            const int target = FindEntry(line.mid(open + 1, close - open - 1));
            if (target >= 0 && !collected.contains(target))
                collect(target, collected);
            from = close + 1;
        }
    }
}

QList<TvnTemplateLine> TvnTemplateFile::EntryText(int entryLine) const
{
    QList<TvnTemplateLine> out;
    if (entryLine < 0 || entryLine >= m_lines.size() || KindOf(m_lines[entryLine]) != Entry)
        return out;
    QList<int> collected;
    collect(entryLine, collected);
    for (int start : collected) {
        out.append({m_lines[start], true});
        for (int i = start + 1; i < m_lines.size() && KindOf(m_lines[i]) == Body; ++i)
            out.append({m_lines[i], false});
    }
    return out;
}

QString TvnTemplateFile::EntryPlainText(int entryLine) const
{
    QStringList lines;
    for (const TvnTemplateLine &l : EntryText(entryLine))
        lines << l.Text;
    return lines.join(u'\n');
}

QStringList TemplateNames(const QString &folder)
{
    QStringList names;
    for (const QFileInfo &fi :
         QDir(folder).entryInfoList({u"*.tpl"_qs}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        names << fi.completeBaseName();
    return names;
}

} // namespace vn
