#include "platform/vnevents.h"

#include <QCoreApplication>
#include <QObject>

namespace vn::platform {

void registerMessageTypes()
{
    static const bool registered = [] {
        for (QEvent::Type type : {WM_DBCHANGE, WM_RELOAD, WM_CODEASSIST})
            QEvent::registerEventType(type);
        return true;
    }();
    Q_UNUSED(registered);
}

MessageEvent::MessageEvent(QEvent::Type type, qintptr wParam, qintptr lParam)
    : QEvent(type), m_wParam(wParam), m_lParam(lParam)
{
    registerMessageTypes();
    setAccepted(false);
}

bool sendMessage(QObject *receiver, QEvent::Type type, qintptr wParam, qintptr lParam)
{
    if (!receiver)
        return false;
    MessageEvent event(type, wParam, lParam);
    QCoreApplication::sendEvent(receiver, &event);
    return event.isAccepted();
}

} // namespace vn::platform
