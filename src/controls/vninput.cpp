/*
 * Builds modal prompt dialogs in code, each holding a wrapped prompt, one input control (text,
 * numeric or password edit, or a read-only combo box), optional check boxes and OK/Cancel buttons.
 * Sizes are in dialog units: a horizontal unit is a quarter of the average character width and a
 * vertical unit an eighth of the font height, converted with MulDiv. Each query function creates
 * an Owned wrapper, adds its control, calls placeInput, then calls placeButtons last, because that
 * call fixes the window's size. Results are read back only when exec returned Accepted and the
 * dialog still exists.
 */
#include "controls/vninput.h"

#include "common/vnmsg.h"

#include "controls/vnstdctl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <vector>

namespace vn
{

QSize GetAveCharSize(const QFontMetrics &metrics)
{
    // All 52 letters are measured in one run and the total advance is divided by 52 with integer
    // division, so a total of 364 pixels gives a width of 7.
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

int MulDiv(int number, int numerator, int denominator)
{
    // A zero denominator gives -1 instead of dividing.
    if (denominator == 0)
        return -1;
    // The product is formed in double, so number times numerator cannot overflow int, and lround
    // rounds halves away from zero: MulDiv(180, 7, 4) = 1260 / 4 = 315.
    return int(std::lround(double(number) * numerator / denominator));
}

namespace
{

// The common frame of both dialogs: prompt, an input control, OK and Cancel.
class InputDialog : public QDialog
{
public:
    InputDialog(const QString &caption, const QString &prompt)
        : QDialog(DialogOwner(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint)
    {
        setWindowTitle(caption);
        const QSize ave = GetAveCharSize(fontMetrics());
        cx = ave.width();
        cy = ave.height();
        // The dialog is 180 horizontal units wide: 315 pixels when the average character width is
        // 7.
        clientWidth = MulDiv(180, cx, 4);
        label = new QLabel(prompt, this);
        label->setObjectName(QStringLiteral("lblPrompt"));
        label->setWordWrap(true);
        const int maxWidth = MulDiv(164, cx, 4);
        // The label takes the prompt's one-line width plus one pixel, capped at 164 units (287
        // pixels with a width of 7), so a longer prompt wraps onto more lines.
        const int width = qMin(maxWidth, label->fontMetrics().horizontalAdvance(prompt) + 1);
        // The label sits 8 units from the left and one font height from the top, and it is at
        // least one line tall even when heightForWidth reports less.
        label->setGeometry(MulDiv(8, cx, 4), MulDiv(8, cy, 8), width,
                           qMax(label->heightForWidth(width), label->fontMetrics().height()));
    }

    // Places the input control under the prompt.
    void placeInput(QWidget *input)
    {
        // The control is at least 20 pixels tall, starts 5 pixels below the label's last row
        // (QRect::bottom is inclusive, hence the +1), and is as wide as the label's cap.
        const int height = qMax(20, input->sizeHint().height());
        input->setGeometry(label->x(), label->geometry().bottom() + 1 + 5, MulDiv(164, cx, 4),
                           height);
    }

    // Places the buttons at `top` and sizes the form around them.
    void placeButtons(int top)
    {
        // The buttons are created here, so this is called once, after every control above them has
        // its geometry.
        ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("btnOk"));
        // As the default button, OK takes Enter, and TvnFocusKeys::enterMovesOn leaves Enter alone
        // when a dialog has a visible default button.
        ok->setDefault(true);
        cancel = new QPushButton(QStringLiteral("キャンセル"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        // Each button is 50 by 14 units; OK starts at 38 units and Cancel at 92 units, so 4 units
        // separate them.
        const int w = MulDiv(50, cx, 4);
        const int h = MulDiv(14, cy, 8);
        ok->setGeometry(MulDiv(38, cx, 4), top, w, h);
        cancel->setGeometry(MulDiv(92, cx, 4), top, w, h);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // The height ends 13 pixels below the buttons; the width is the 180-unit client width.
        setFixedSize(clientWidth, top + h + 13);
        // The dialog is centred on the primary screen's available area, and keeps its place when
        // there is no screen.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    int cx = 0;
    int cy = 0;
    int clientWidth = 0;
    QLabel *label = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// Returns the first pixel row below the widget, one more than its geometry().bottom().
int bottomOf(const QWidget *w)
{
    return w->y() + w->height();
}

// The dialog on the heap: the window it belongs to may be deleted while it
// is up, taking the dialog with it, which then counts as cancelled.
class Owned
{
public:
    Owned(const QString &caption, const QString &prompt)
        : m_dialog(new InputDialog(caption, prompt))
    {
    }
    ~Owned() { delete m_dialog.data(); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    operator InputDialog *() const { return m_dialog.data(); }
    InputDialog *operator->() const { return m_dialog.data(); }
    // The dialog counts as accepted only when exec returned Accepted and the QPointer still holds
    // it, so callers never read controls of a dialog its owner deleted during exec.
    bool accepted() { return m_dialog->exec() == QDialog::Accepted && m_dialog; }

private:
    QPointer<InputDialog> m_dialog;
};

} // namespace

bool InputQueryEx(const QString &caption, const QString &prompt, QString &value,
                  const MessageBoxChecks &options, bool numeric)
{
    Owned dialog(caption, prompt);
    QLineEdit *edit = nullptr;
    if (numeric) {
        // The numeric edit passes its text through FilterNumberText on every change.
        edit = new TvnNumEdit(dialog);
        edit->setMaxLength(9);
    } else {
        edit = new QLineEdit(dialog);
        edit->setMaxLength(255);
    }
    edit->setObjectName(QStringLiteral("edtValue"));
    dialog->placeInput(edit);
    // Because the text is set after the length limit, a longer initial value is cut to 9 or 255
    // characters.
    edit->setText(value);
    edit->selectAll();

    std::vector<QCheckBox *> boxes;
    // The first check box goes 2 pixels under the edit, and each later one directly under the one
    // before it.
    int top = bottomOf(edit) + 2;
    for (size_t i = 0; i < options.size(); ++i) {
        auto *box = new QCheckBox(options[i].caption, dialog);
        box->setObjectName(QStringLiteral("Check%1").arg(i));
        // An option without a value pointer starts unchecked and is never written back.
        box->setChecked(options[i].value && *options[i].value);
        box->setGeometry(edit->x(), top, dialog->clientWidth, box->sizeHint().height());
        top = bottomOf(box);
        boxes.push_back(box);
    }
    // Without options the buttons go 16 pixels under the edit; with options they go 5 pixels under
    // the last box.
    dialog->placeButtons(boxes.empty() ? bottomOf(edit) + 16 : bottomOf(boxes.back()) + 5);
    edit->setFocus();

    // On Cancel, or when the dialog was destroyed, neither value nor any option is touched.
    if (!dialog.accepted())
        return false;
    value = edit->text();
    // boxes[i] belongs to options[i] because one box was pushed per option, in order.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].value)
            *options[i].value = boxes[i]->isChecked();
    return true;
}

bool InputPasswordQuery(const QString &caption, const QString &prompt, QString &value)
{
    Owned dialog(caption, prompt);
    auto *edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("edtValue"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(255);
    dialog->placeInput(edit);
    dialog->placeButtons(bottomOf(edit) + 16);
    edit->setFocus();
    if (!dialog.accepted())
        return false;
    value = edit->text();
    return true;
}

int InputComboQuery(const QString &caption, const QString &prompt, int initialIndex,
                    const QStringList &entries)
{
    Owned dialog(caption, prompt);
    auto *combo = new QComboBox(dialog);
    combo->setObjectName(QStringLiteral("cmbValue"));
    combo->setEditable(false);
    combo->addItems(entries);
    // An out-of-range initial index selects nothing, and OK with nothing chosen then returns -1,
    // the same as Cancel.
    combo->setCurrentIndex(initialIndex >= 0 && initialIndex < entries.size() ? initialIndex : -1);
    dialog->placeInput(combo);
    dialog->placeButtons(bottomOf(combo) + 16);
    combo->setFocus();
    if (!dialog.accepted())
        return -1;
    return combo->currentIndex();
}

} // namespace vn
