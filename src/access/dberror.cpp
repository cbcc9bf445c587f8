#include "access/dberror.h"

#include <QObject>

namespace vn::access
{

EDatabaseError::EDatabaseError(const QString &message)
    : m_message(message), m_utf8(message.toUtf8())
{
}

void EDatabaseError::setMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

void DatabaseError(const QString &message, const QObject *component)
{
    if (component && !component->objectName().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: %2").arg(component->objectName(), message));
    throw EDatabaseError(message);
}

} // namespace vn::access
