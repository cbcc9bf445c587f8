#pragma once

// The statement texts of the table access matrix: literals made alike, so
// that runs differing only in constants count once, and the distinct texts
// in order of first appearance. Nothing here needs a server or a window.

#include <QSet>
#include <QString>
#include <QStringList>

namespace vn
{

// Each number that does not follow an ASCII letter or digit becomes "0",
// each single-quoted string "''"; comments and double-quoted names stay as
// they are. A string without its closing quote is left alone.
QString NormalizeLiterals(const QString &text);

// Distinct statement texts in order of first appearance; equal texts are
// compared without regard to case.
class TStatementList
{
public:
    // False when an equal text is there already.
    bool Add(const QString &text);
    const QStringList &Texts() const { return m_texts; }
    int Count() const { return int(m_texts.size()); }

private:
    QStringList m_texts;
    QSet<QString> m_keys;
};

} // namespace vn
