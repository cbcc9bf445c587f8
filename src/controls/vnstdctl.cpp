/*
 * Provides the program's standard input controls on top of Qt widgets, along with helpers for
 * number text and focus movement. Through the TvnFocusKeys rules, Enter and the arrow keys move
 * the focus with SelectNextControl, Tab can be kept inside a control, and a focus gain counts as
 * entering only when it does not come from window activation or a popup. On entering, a control
 * with auto-save takes a snapshot through SaveValue, and IsChanged compares against that snapshot.
 * The event() overrides catch Tab before Qt's focus handling sees it, and keyPressEvent tries
 * Enter first, then the arrows, then the base class.
 */
#include "controls/vnstdctl.h"

#include "access/dbvalue.h"

#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace vn
{

namespace
{

// Blanks and control characters (everything up to U+0020).
QString trimBlanks(const QString &s)
{
    // Trims both ends; a string of nothing but blanks becomes empty.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool isEnter(const QKeyEvent *e)
{
    // Both the main Return key and the keypad Enter count.
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Enabled boxes take the window colour, disabled ones the button face.
void applyEnabledColour(QWidget *w)
{
    // The colour comes from the application palette's Active group for this kind of widget and is
    // reapplied on each EnabledChange.
    const QPalette app = QApplication::palette(w);
    QPalette p = w->palette();
    p.setColor(QPalette::Base,
               app.color(QPalette::Active, w->isEnabled() ? QPalette::Base : QPalette::Button));
    w->setPalette(p);
}

// Arrow keys of an edit box; `edit` is the box whose caret decides.
bool handleEditArrows(QWidget *w, QLineEdit *edit, QKeyEvent *e, bool upDown, bool always)
{
    // With Shift, Ctrl or Alt held, the arrows are left to the widget, for example to extend a
    // selection.
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Up:
        if (!upDown)
            return false;
        SelectNextControl(w, false);
        return true;
    case Qt::Key_Down:
        if (!upDown)
            return false;
        SelectNextControl(w, true);
        return true;
    case Qt::Key_Left:
        // Left moves back only when the caret is at the start with no selection, Right moves on
        // only when the caret is at the end, and always moves regardless; with no edit and always
        // false the keys pass through.
        if (always || (edit && edit->cursorPosition() == 0 && !edit->hasSelectedText())) {
            SelectNextControl(w, false);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (always || (edit && edit->cursorPosition() == edit->text().size())) {
            SelectNextControl(w, true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

bool TvnFocusKeys::keepsTab(const QEvent *event) const
{
    // Only key presses of Tab or Backtab (Shift+Tab) count, and Ctrl or Alt leaves them to Qt.
    // QWidget::event moves the focus on Tab before keyPressEvent runs, so the controls test for it
    // in event().
    if (!m_wantTabs || event->type() != QEvent::KeyPress)
        return false;
    const auto *e = static_cast<const QKeyEvent *>(event);
    return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TvnFocusKeys::takesTab(QEvent *event) const
{
    if (!keepsTab(event))
        return false;
    // The key is accepted and reported as handled, so it is swallowed without moving the focus.
    event->accept();
    return true;
}

bool TvnFocusKeys::enterMovesOn(QWidget *control, QKeyEvent *event) const
{
    // Enter moves on only when returns are wanted and neither Ctrl nor Alt is held.
    if (!m_wantReturns || !isEnter(event) ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // In a dialog Enter belongs to the default button, as it does before any
    // control sees the key on the desktop the program came from.
    if (const auto *dialog = qobject_cast<const QDialog *>(control->window())) {
        // A visible default button anywhere in the dialog, such as OK in the input dialogs, leaves
        // Enter to the dialog.
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isDefault() && button->isVisible())
                return false;
    }
    // Accepting stops the key from propagating to the parent.
    SelectNextControl(control, true);
    event->accept();
    return true;
}

bool TvnFocusKeys::isEntering(const QFocusEvent *event)
{
    // Focus that returns when the window is activated or a popup (such as a combo list) closes is
    // not counted as the user entering.
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

double TextToFloatDef(const QString &text, double def)
{
    // Text that does not parse, or gives infinity or NaN, falls back to def.
    const std::optional<double> v = db::TextToDouble(trimBlanks(text));
    if (!v || !std::isfinite(*v))
        return def;
    return *v;
}

QString FilterNumberText(const QString &text, bool allowMinus)
{
    QString kept;
    bool dotKept = false;
    // The scan runs backwards so the last dot is kept. Any minus anywhere becomes one leading
    // minus: "1.2.3-4" with allowMinus becomes "-12.34".
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            kept.prepend(c);
        } else if (c == u'.' && !dotKept) {
            kept.prepend(c);
            dotKept = true;
        }
    }
    if (allowMinus && text.contains(u'-'))
        kept.prepend(u'-');
    return kept;
}

void SelectNextControl(QWidget *from, bool forward)
{
    QWidget *window = from->window();
    QWidget *w = from;
    // The guard bounds the walk if the focus chain never returns to from; reaching from again or
    // null means there is no other candidate.
    for (int guard = 0; guard < 100000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        // Widgets in other windows, children of from (such as a combo's own line edit) and widgets
        // with a focus proxy are skipped.
        if (w->window() != window || from->isAncestorOf(w) || w->focusProxy())
            continue;
        // A target must accept Tab focus, be enabled and be visible within the window.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(window))
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// --- TvnStrEdit --------------------------------------------------------------

TvnStrEdit::TvnStrEdit(QWidget *parent) : QLineEdit(parent)
{
    applyEnabledColour(this);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // TvnNumEdit emits changed itself once filtering is done, so the base skips it for that
        // subclass to avoid a second signal.
        if (!qobject_cast<TvnNumEdit *>(this))
            emit changed();
    });
}

void TvnStrEdit::SaveValue()
{
    m_saved = text();
}

bool TvnStrEdit::IsChanged() const
{
    return text() != m_saved;
}

bool TvnStrEdit::IsEmpty() const
{
    return trimBlanks(text()).isEmpty();
}

bool TvnStrEdit::event(QEvent *event)
{
    // A kept Tab goes to keyPressEvent, which inserts a tab character; returning true keeps
    // QLineEdit from moving the focus, also for Backtab.
    if (keepsTab(event)) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QLineEdit::event(event);
}

void TvnStrEdit::keyPressEvent(QKeyEvent *event)
{
    if (enterMovesOn(this, event))
        return;
    // In this edit Up and Down always move the focus, while Left and Right do so only at the ends
    // of the text.
    if (m_wantArrow && handleEditArrows(this, this, event, true, false)) {
        event->accept();
        return;
    }
    if (m_wantTabs && event->key() == Qt::Key_Tab) {
        insert(QStringLiteral("\t"));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TvnStrEdit::focusInEvent(QFocusEvent *event)
{
    // On entering, the snapshot is taken before the entered() hook runs; TvnNumEdit uses the hook
    // to select all its text.
    if (isEntering(event)) {
        if (m_autoSave)
            SaveValue();
        entered();
    }
    QLineEdit::focusInEvent(event);
}

void TvnStrEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        applyEnabledColour(this);
    QLineEdit::changeEvent(event);
}

// --- TvnNumEdit --------------------------------------------------------------

TvnNumEdit::TvnNumEdit(QWidget *parent) : TvnStrEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TvnNumEdit::filter);
}

void TvnNumEdit::filter()
{
    // The guard returns early when the inner setText raises textChanged again.
    if (m_filtering)
        return;
    const QString original = text();
    const QString filtered = FilterNumberText(original, m_allowMinus);
    if (filtered != original) {
        // The caret stays after the same kept character.
        const int cursor = cursorPosition();
        const QString before = FilterNumberText(original.left(cursor), false);
        // One place is added for the leading minus that FilterNumberText adds whenever any minus
        // is present.
        const int minus = (m_allowMinus && original.contains(u'-')) ? 1 : 0;
        int newCursor = int(before.size()) + minus;
        // A "." before the caret may have given way to a later one.
        if (before.contains(u'.') && filtered.indexOf(u'.') >= newCursor)
            --newCursor;
        m_filtering = true;
        setText(filtered);
        m_filtering = false;
        // qBound keeps the caret within the filtered text.
        setCursorPosition(qBound(0, newCursor, int(filtered.size())));
    }
    // changed is emitted once per user change, whether or not filtering altered the text.
    emit changed();
}

double TvnNumEdit::AsFloat() const
{
    // Empty or unparseable text reads as 0.
    return TextToFloatDef(text(), 0);
}

qint64 TvnNumEdit::AsInteger() const
{
    const double v = AsFloat();
    const double floor = std::floor(v);
    const double diff = v - floor;
    double r;
    // Halves round to even: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, which is odd) gives -2.
    if (diff > 0.5)
        r = floor + 1;
    else if (diff < 0.5)
        r = floor;
    else
        r = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    // Values beyond about ±9.2e18 clamp to the qint64 limits instead of being converted.
    if (r >= 9.2e18 || r <= -9.2e18)
        return r > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return qint64(r);
}

void TvnNumEdit::SetInteger(qint64 n)
{
    // Zero written into an empty box leaves it empty.
    if (n == 0 && text().isEmpty())
        return;
    setText(QString::number(n));
}

void TvnNumEdit::entered()
{
    // The zero-delay timer selects the text after the current focus event has been fully
    // processed.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

// --- TvnComboBox -------------------------------------------------------------

TvnComboBox::TvnComboBox(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(20);
    applyEnabledColour(this);
    // Editable combos report through text edits and non-editable ones through index changes, so
    // each kind emits changed from one signal.
    connect(this, &QComboBox::editTextChanged, this, [this] { emit changed(); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!isEditable())
            emit changed();
    });
}

void TvnComboBox::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    // Becoming editable may create a new line edit, so its completer is removed and the new edit
    // is hooked.
    if (editable && lineEdit())
        lineEdit()->setCompleter(nullptr);
    hookLineEdit();
}

void TvnComboBox::hookLineEdit()
{
    QLineEdit *edit = lineEdit();
    // m_hooked keeps the same line edit from being connected twice.
    if (!edit || edit == m_hooked)
        return;
    m_hooked = edit;
    // Only what the user types changes case: a name set from the dictionary
    // or picked from the list stays as the server keeps it.
    connect(edit, &QLineEdit::textEdited, this, [this] { applyCharCase(); });
}

void TvnComboBox::setCharCase(TEditCharCase charCase)
{
    // The existing text is not converted; the new case applies from the user's next edit.
    m_charCase = charCase;
}

void TvnComboBox::applyCharCase()
{
    if (m_charCase == ecNormal || !lineEdit())
        return;
    const QString t = lineEdit()->text();
    // Any case other than ecUpperCase and ecNormal converts to lower case.
    const QString c = m_charCase == ecUpperCase ? t.toUpper() : t.toLower();
    if (c != t) {
        // setText puts the caret at the end, so it is put back; setText raises no textEdited, so
        // this does not run again.
        const int cursor = lineEdit()->cursorPosition();
        lineEdit()->setText(c);
        lineEdit()->setCursorPosition(cursor);
    }
}

void TvnComboBox::SaveValue()
{
    m_saved = currentText();
}

bool TvnComboBox::IsChanged() const
{
    return currentText() != m_saved;
}

bool TvnComboBox::IsEmpty() const
{
    return trimBlanks(currentText()).isEmpty();
}

bool TvnComboBox::event(QEvent *event)
{
    if (takesTab(event))
        return true;
    return QComboBox::event(event);
}

void TvnComboBox::keyPressEvent(QKeyEvent *event)
{
    if (enterMovesOn(this, event))
        return;
    // Up and Down are left to the combo to change the item. When it is not editable, Left and
    // Right always move the focus; when it is editable, they move it only at the ends of its text.
    if (m_wantArrow && handleEditArrows(this, lineEdit(), event, false, !isEditable())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TvnComboBox::focusInEvent(QFocusEvent *event)
{
    if (m_autoSave && isEntering(event))
        SaveValue();
    // The line edit may have been replaced since the last hook, and a completer set meanwhile is
    // removed again.
    hookLineEdit();
    if (isEditable() && lineEdit() && lineEdit()->completer())
        lineEdit()->setCompleter(nullptr);
    QComboBox::focusInEvent(event);
}

void TvnComboBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        applyEnabledColour(this);
    QComboBox::changeEvent(event);
}

// --- TvnCheckBox -------------------------------------------------------------

TvnCheckBox::TvnCheckBox(QWidget *parent) : QCheckBox(parent) {}

TvnCheckBox::TvnCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

bool TvnCheckBox::event(QEvent *event)
{
    if (takesTab(event))
        return true;
    return QCheckBox::event(event);
}

void TvnCheckBox::keyPressEvent(QKeyEvent *event)
{
    if (enterMovesOn(this, event))
        return;
    QCheckBox::keyPressEvent(event);
}

void TvnCheckBox::focusInEvent(QFocusEvent *event)
{
    // The snapshot is taken only when the user enters the control.
    if (m_autoSave && isEntering(event))
        SaveValue();
    QCheckBox::focusInEvent(event);
}

// --- TvnRadioButton ----------------------------------------------------------

TvnRadioButton::TvnRadioButton(QWidget *parent) : QRadioButton(parent) {}

TvnRadioButton::TvnRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent) {}

bool TvnRadioButton::event(QEvent *event)
{
    if (takesTab(event))
        return true;
    return QRadioButton::event(event);
}

void TvnRadioButton::keyPressEvent(QKeyEvent *event)
{
    if (enterMovesOn(this, event))
        return;
    QRadioButton::keyPressEvent(event);
}

void TvnRadioButton::focusInEvent(QFocusEvent *event)
{
    if (m_autoSave && isEntering(event))
        SaveValue();
    QRadioButton::focusInEvent(event);
}

// --- TvnListBox --------------------------------------------------------------

TvnListBox::TvnListBox(QWidget *parent) : QListWidget(parent) {}

void TvnListBox::SetSel(int start, int end)
{
    // Only the whole-range call (0, -1) in multi or extended selection mode does anything, and it
    // selects every item.
    if (start == 0 && end == -1 &&
        (selectionMode() == MultiSelection || selectionMode() == ExtendedSelection))
        selectAll();
}

} // namespace vn
