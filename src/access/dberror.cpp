#include "access/dberror.h"

#include <QObject>

namespace vn::access
{

void DatabaseError(const QString &message, const QObject *component)
{
    if (component && !component->objectName().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: %2").arg(component->objectName(), message));
    throw EDatabaseError(message);
}

} // namespace vn::access
