#pragma once
// The controls' own texts, written in UTF-8 in their sources (private to
// this folder).
#include <QString>

namespace vn
{

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace vn
