#include "options/rtemplate.h"

#include "common/vntextfile.h"

#include <QDir>
#include <QSet>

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
    // The first entry of a name answers for it.
    for (int i = 0; i < m_lines.size(); ++i)
        if (KindOf(m_lines[i]) == Entry) {
            const QString key = NameOf(m_lines[i]).toCaseFolded();
            if (!m_index.contains(key))
                m_index.insert(key, i);
        }
}

TvnTemplateFile TvnTemplateFile::Load(const QString &path)
{
    TvnTextFormat format;
    QStringList lines = ReadTextFile(path, format).split(u'\n');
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
    return m_index.value(name.toCaseFolded(), -1);
}

// A file may chain tens of thousands of entries, each naming the next: the
// walk keeps its own stack rather than the thread's, and every lookup and
// every "seen" test takes constant time, so the cost follows the text.
QList<int> TvnTemplateFile::collect(int entryLine) const
{
    struct Frame
    {
        int line;       // the body line being read
        qsizetype from; // where the next "<" is looked for in it
    };
    QList<int> collected{entryLine};
    QSet<int> seen{entryLine};
    QList<Frame> stack{{entryLine + 1, 0}};
    while (!stack.isEmpty()) {
        Frame &f = stack.last();
        if (f.line >= m_lines.size() || KindOf(m_lines[f.line]) != Body) {
            stack.removeLast();
            continue;
        }
        const QString &line = m_lines[f.line];
        const qsizetype open = line.indexOf(u'<', f.from);
        const qsizetype close = open < 0 ? -1 : line.indexOf(u'>', open + 1);
        if (close < 0) {
            ++f.line;
            f.from = 0;
            continue;
        }
        f.from = close + 1;
        const int target = FindEntry(line.mid(open + 1, close - open - 1));
        if (target >= 0 && !seen.contains(target)) {
            seen.insert(target);
            collected << target;
            stack.append({target + 1, 0}); // f is not used past this point
        }
    }
    return collected;
}

QList<TvnTemplateLine> TvnTemplateFile::EntryText(int entryLine) const
{
    QList<TvnTemplateLine> out;
    if (entryLine < 0 || entryLine >= m_lines.size() || KindOf(m_lines[entryLine]) != Entry)
        return out;
    for (int start : collect(entryLine)) {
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
