#pragma once

#include <QEvent>
#include <QtGlobal>

class QObject;

namespace vn::platform {

// The program's private window messages, with their historical numbers.
// $8001: a connection window opened or closed (sent to every MDI child).
inline constexpr QEvent::Type WM_DBCHANGE = QEvent::Type(QEvent::User + 0x8001);
// $8002: the receiver reloads what it shows.
inline constexpr QEvent::Type WM_RELOAD = QEvent::Type(QEvent::User + 0x8002);
// $8003: an SQL editor asks its form for the code-assist popup; wParam is the
// caret's X and lParam its Y, in pixels of the editor's client area.
inline constexpr QEvent::Type WM_CODEASSIST = QEvent::Type(QEvent::User + 0x8003);

// One private message with its two parameters. It starts out ignored: a
// receiver that handles it calls accept(), which is how the sender learns
// that someone answered.
class MessageEvent : public QEvent
{
public:
    MessageEvent(QEvent::Type type, qintptr wParam = 0, qintptr lParam = 0);

    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

private:
    qintptr m_wParam;
    qintptr m_lParam;
};

// Sends the message synchronously to the receiver (which must live in the
// calling thread; a QCoreApplication must exist) and returns whether the
// receiver accepted it. A null receiver accepts nothing.
bool sendMessage(QObject *receiver, QEvent::Type type, qintptr wParam = 0, qintptr lParam = 0);

// Reserves the three numbers with Qt's event-type registry, so that no
// QEvent::registerEventType() elsewhere hands them out. Called by the first
// MessageEvent; idempotent.
void registerMessageTypes();

} // namespace vn::platform
