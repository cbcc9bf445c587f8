#pragma once

// A grid row of the table editor, as the tests of its statements build them.

#include "editors/tables/vntableddl.h"

namespace tabletest
{

inline vn::TTableColumn col(const QString &name, const QString &type, const QString &size, int pos,
                            bool notNull = false, const QString &def = {}, const QString &comment = {})
{
    vn::TTableColumn c;
    c.Name = name;
    c.Type = type;
    c.Size = size;
    c.LoadPos = pos;
    c.NotNull = notNull;
    c.Default = def;
    c.Comment = comment;
    return c;
}

} // namespace tabletest
