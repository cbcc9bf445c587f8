#include "common/vnaccessible.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVariant>

namespace vn
{

namespace
{

// The name this file gave a control, so that a later change of its tool tip
// or label renames it, while a name the code set stays.
const char *const kMadeName = "vnMadeAccessibleName";

// A text as a person reads it: no mnemonic marks, no markup, no colon after
// a label.
QString readableText(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    out = out.simplified();
    while (out.endsWith(u':') || out.endsWith(u'：'))
        out.chop(1);
    return out.trimmed();
}

// The layout that holds a control directly, and the control's index there.
std::pair<QLayout *, int> findInLayout(QLayout *layout, const QWidget *control)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == control)
            return {layout, i};
        if (QLayout *inner = item->layout()) {
            const auto found = findInLayout(inner, control);
            if (found.first)
                return found;
        }
    }
    return {nullptr, -1};
}

// A label with text that names nothing else yet.
QLabel *freeLabel(QLayoutItem *item, const QWidget *control)
{
    auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    if (!label || (label->buddy() && label->buddy() != control) || readableText(label->text()).isEmpty())
        return nullptr;
    return label;
}

// The label a layout puts before a control: the form's label of the field,
// the grid's cell to the left (else above), the box's item before it.
QLabel *labelBeside(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent || !parent->layout())
        return nullptr;
    const auto [layout, index] = findInLayout(parent->layout(), control);
    if (!layout)
        return nullptr;
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        auto *label = qobject_cast<QLabel *>(form->labelForField(const_cast<QWidget *>(control)));
        return label && readableText(label->text()).isEmpty() ? nullptr : label;
    }
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        if (column > 0)
            if (QLabel *label = freeLabel(grid->itemAtPosition(row, column - 1), control))
                return label;
        return row > 0 ? freeLabel(grid->itemAtPosition(row - 1, column), control) : nullptr;
    }
    if (qobject_cast<QBoxLayout *>(layout)) {
        for (int i = index - 1; i >= 0; --i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->spacerItem())
                continue;
            return freeLabel(item, control);
        }
    }
    return nullptr;
}

// The label whose buddy the control is, among the labels of its window.
QLabel *buddyLabel(const QWidget *control)
{
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        for (QObject *child : w->children())
            if (auto *label = qobject_cast<QLabel *>(child); label && label->buddy() == control)
                return label;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// The control's label: its buddy's, else the one beside it, which then takes
// it as its buddy.
QString labelOf(QWidget *control)
{
    if (QLabel *label = buddyLabel(control))
        return readableText(label->text());
    if (QLabel *label = labelBeside(control)) {
        label->setBuddy(control);
        return readableText(label->text());
    }
    return {};
}

bool takesAName(QWidget *control)
{
    return qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control) ||
           qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSpinBox *>(control);
}

// The text a control shows itself, which the accessibility layer reads
// without help.
QString ownText(QWidget *control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return readableText(button->text());
    return {};
}

// The name to give a control: none where its own text or a name the code
// set speaks for it.
QString madeName(QWidget *control)
{
    if (!ownText(control).isEmpty())
        return {};
    return ReadableNameOf(control);
}

void giveName(QWidget *control)
{
    const QString current = control->accessibleName();
    const QString made = control->property(kMadeName).toString();
    if (!current.isEmpty() && current != made)
        return;
    const QString name = madeName(control);
    if (name == current)
        return;
    control->setAccessibleName(name);
    control->setProperty(kMadeName, name);
}

class AccessibleNamer : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::ToolTipChange:
            if (watched->isWidgetType() && takesAName(static_cast<QWidget *>(watched)))
                giveName(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

QString ReadableNameOf(QWidget *control)
{
    if (!control)
        return {};
    const QString own = control->accessibleName();
    if (!own.isEmpty() && own != control->property(kMadeName).toString())
        return own;
    // The edit of an editable combo box or of a spin box is the box.
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QWidget *box = edit->parentWidget();
        if (qobject_cast<QComboBox *>(box) || qobject_cast<QAbstractSpinBox *>(box))
            return ReadableNameOf(box);
    }
    if (QString text = ownText(control); !text.isEmpty())
        return text;
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        if (QString tip = readableText(button->toolTip()); !tip.isEmpty())
            return tip;
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->defaultAction())
            if (QString text = readableText(tool->defaultAction()->text()); !text.isEmpty())
                return text;
        return labelOf(control);
    }
    if (QString label = labelOf(control); !label.isEmpty())
        return label;
    if (QString tip = readableText(control->toolTip()); !tip.isEmpty())
        return tip;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return readableText(edit->placeholderText());
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return readableText(combo->placeholderText());
    return {};
}

void InstallAccessibleNames()
{
    static QPointer<AccessibleNamer> namer;
    if (namer || !qApp)
        return;
    namer = new AccessibleNamer;
    namer->setParent(qApp);
    qApp->installEventFilter(namer);
}

} // namespace vn
