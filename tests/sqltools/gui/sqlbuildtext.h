#pragma once

// The SQL builder's tests compare statements without their layout: the
// formatter chooses line breaks, blanks and the case of keywords and plain
// names.

#include <QString>

namespace sqlbuildtest
{

inline QString flat(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

} // namespace sqlbuildtest
