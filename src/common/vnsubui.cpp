#include "common/vnsubui.h"

#include "common/vnsubtext.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

namespace vn
{

void ShowSizeWithUnit(const QString &byteCount, QLineEdit *number, QComboBox *unit)
{
    const SizeWithUnit size = SplitSizeWithUnit(byteCount);
    if (size.empty) {
        if (number)
            number->clear();
        if (unit)
            unit->setCurrentIndex(-1);
        return;
    }
    if (number)
        number->setText(QString::number(size.number));
    if (unit)
        unit->setCurrentIndex(unit->findText(size.unit, Qt::MatchExactly));
}

void ExitActiveControl()
{
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (!focus)
        return;
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *handler = dynamic_cast<ExitHandling *>(w)) {
            handler->exitActiveControl();
            return;
        }
        if (w->isWindow())
            break;
    }
    focus->clearFocus();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

namespace
{

// Holds back the user's input during one poll and notes an Escape press in
// the active window.
class EscapeWatch : public QObject
{
public:
    explicit EscapeWatch(QWidget *window) : window_(window) {}
    bool escape = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key from the window system reaches the window's QWindow
            // before its focus widget, and is held back there.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && inWindow(watched))
                escape = true;
            return true;
        case QEvent::ShortcutOverride:
            // Accepting it keeps shortcuts from firing; the key then comes
            // here as a key press.
            if (!qobject_cast<QWidget *>(watched))
                return false;
            event->accept();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return qobject_cast<QWidget *>(watched) != nullptr;
        default:
            return false;
        }
    }

private:
    bool inWindow(QObject *watched) const
    {
        if (auto *w = qobject_cast<QWidget *>(watched))
            return w->window() == window_;
        return watched == window_->windowHandle();
    }

    QWidget *window_;
};

} // namespace

bool EscapePressed()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return false;
    EscapeWatch watch(window);
    qApp->installEventFilter(&watch);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&watch);
    return watch.escape;
}

} // namespace vn
