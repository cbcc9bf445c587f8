#pragma once

#include "access/dberrors.h"

#include <QString>

class QObject;

namespace vn::access
{

// The access layer's errors derive from the one database error of the
// data-access base, so that a handler for either catches both.
using db::EDatabaseError;

// Raises EDatabaseError with the component's name and ": " before the text
// when the component has a name.
[[noreturn]] void DatabaseError(const QString &message, const QObject *component = nullptr);

} // namespace vn::access
