/*
 * Builds a status bar out of label panels and takes over the status tips sent to its top-level
 * window. The constructor and every reparenting call watchWindow, which moves a single event
 * filter onto whichever window now holds the bar. eventFilter catches each StatusTip at that
 * window, re-emits its text through HintShown and consumes it, so QStatusBar's own message display
 * never gets it. Panels are appended in order and addressed by the index AddPanel returned.
 */
#include "controls/vnstsbar.h"

#include <QEvent>
#include <QLabel>
#include <QStatusTipEvent>

namespace vn
{

TvnStatusBar::TvnStatusBar(QWidget *parent) : QStatusBar(parent)
{
    watchWindow();
}

int TvnStatusBar::AddPanel(int width, Qt::Alignment alignment)
{
    auto *label = new QLabel(this);
    // The name uses the count before the append, so the panels are named Panel0, Panel1 and so on,
    // matching their indexes.
    label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
    // Only the horizontal part of the requested alignment is kept, and the text is always centred
    // vertically.
    label->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    // A negative width adds the label with stretch factor 1, so it shares the leftover room with
    // any other such panel. For example, AddPanel(100) and then AddPanel(-1) on a 400-pixel bar
    // leave roughly 300 pixels to the second panel.
    if (width >= 0) {
        label->setFixedWidth(width);
        addWidget(label);
    } else {
        label->setMinimumWidth(0);
        addWidget(label, 1);
    }
    m_panels.append(label);
    return int(m_panels.size()) - 1;
}

QLabel *TvnStatusBar::Panel(int index) const
{
    // Out-of-range indexes answer null, so PanelText then gives an empty string and SetPanelText
    // does nothing.
    return index >= 0 && index < m_panels.size() ? m_panels[index] : nullptr;
}

QString TvnStatusBar::PanelText(int index) const
{
    const QLabel *label = Panel(index);
    return label ? label->text() : QString();
}

void TvnStatusBar::SetPanelText(int index, const QString &text)
{
    if (QLabel *label = Panel(index))
        label->setText(text);
}

bool TvnStatusBar::event(QEvent *event)
{
    // A new parent may sit in another window, so the filter has to follow it.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QStatusBar::event(event);
}

void TvnStatusBar::watchWindow()
{
    QWidget *top = window();
    if (top == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    // A bar without a parent is its own window and does not filter itself. m_watched is a
    // QPointer, so it becomes null if the watched window is destroyed.
    m_watched = top != this ? top : nullptr;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool TvnStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Status tips travel up to the window, which would show them here.
    if (watched == m_watched && event->type() == QEvent::StatusTip) {
        emit HintShown(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace vn
