#include "controls/vnmnemonic.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QToolButton>

namespace vn
{

namespace
{

const char *const kMnemonicWindow = "vnButtonMnemonics";

// The caption with its mark: a tool button made from an action shows the
// action's text with the mark taken out.
QString markedCaption(const QAbstractButton *button)
{
    if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        if (const QAction *action = tool->defaultAction())
            return action->text();
    }
    return button->text();
}

// The window with mnemonics that holds the widget, not through another
// window.
QWidget *mnemonicWindow(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (w->property(kMnemonicWindow).toBool())
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QAbstractButton *markedButton(QWidget *focus, const QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return nullptr;
    const int k = key->key();
    if (!((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)))
        return nullptr;
    QWidget *window = mnemonicWindow(focus);
    if (!window)
        return nullptr;
    const QKeySequence wanted(Qt::ALT | Qt::Key(k));
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled() || mnemonicWindow(b) != window)
            continue;
        if (QKeySequence::mnemonic(markedCaption(b)) == wanted)
            return b;
    }
    return nullptr;
}

// One for the application: the key reaches the focused control first,
// and the menu bars' letters are looked up before any control sees it.
class TvnButtonMnemonics : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
            !receiver->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QAbstractButton *button = markedButton(static_cast<QWidget *>(receiver), key);
        if (!button)
            return false;
        // Taken as the override, the key comes back as a press, which is
        // where the button acts and the focused control never sees it.
        event->accept();
        if (type == QEvent::KeyPress)
            button->click();
        return true;
    }
};

} // namespace

void InstallButtonMnemonics(QWidget *window)
{
    static TvnButtonMnemonics *filter = [] {
        auto *f = new TvnButtonMnemonics(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
    window->setProperty(kMnemonicWindow, true);
}

} // namespace vn
