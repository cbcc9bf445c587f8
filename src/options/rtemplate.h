#pragma once

// SQL template files: groups ("%%%" lines), entries ("【 name 】" lines) and
// their bodies, and the shown text of an entry with the entries its body
// refers to ("<name>"), each collected once, so that a cycle of references
// ends. Nothing here needs a window.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

struct TvnTemplateLine
{
    QString Text;
    // The heading of an entry (shown marked).
    bool Heading = false;
};

class TvnTemplateFile
{
public:
    TvnTemplateFile() = default;
    explicit TvnTemplateFile(QStringList lines);
    // Reads a file as every user's text file is read (ReadTextFile). Throws
    // std::runtime_error when it cannot be read or shown whole.
    static TvnTemplateFile Load(const QString &path);

    enum Kind { Group, Entry, Body };
    static Kind KindOf(const QString &line);
    // The caption of a group line or the name of an entry line.
    static QString NameOf(const QString &line);

    const QStringList &Lines() const { return m_lines; }
    // The line of the first entry of that name (without regard to case);
    // -1 when there is none.
    int FindEntry(const QString &name) const;
    // The entry at a line with the entries it refers to, depth first, each
    // once; unknown names add nothing.
    QList<TvnTemplateLine> EntryText(int entryLine) const;
    // The shown text as plain lines joined with "\n".
    QString EntryPlainText(int entryLine) const;

private:
    // The entry lines that the entry at a line shows, in the order shown.
    QList<int> collect(int entryLine) const;
    QStringList m_lines;
    QHash<QString, int> m_index; // case-folded entry name, its first line
};

// The ".tpl" names of a folder without extension, sorted by name.
QStringList TemplateNames(const QString &folder);

} // namespace vn
