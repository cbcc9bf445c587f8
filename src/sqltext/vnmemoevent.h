#pragma once

#include <QEvent>
#include <QtGlobal>

namespace vn {

// The code-assist request ($8003) that an SQL editor sends to the form that
// owns it: wParam is the caret's X, lParam its Y, in pixels of the editor's
// viewport. Created only by TvnMemo::requestCodeAssist.
class TvnCodeAssistEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 0x8003);
    TvnCodeAssistEvent(qintptr wParam, qintptr lParam)
        : QEvent(EventType), m_wParam(wParam), m_lParam(lParam)
    {
    }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

private:
    qintptr m_wParam;
    qintptr m_lParam;
};

} // namespace vn
