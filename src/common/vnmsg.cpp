#include "common/vnmsg.h"

#include "common/vnhook_p.h"
#include "common/vnmsg_p.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace vn
{

// --- Text --------------------------------------------------------------------

namespace
{

enum class Script { Kanji, Katakana, Hiragana, Other };

Script scriptOf(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || u == 0x3005)
        return Script::Kanji;
    if ((u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC || (u >= 0xFF66 && u <= 0xFF9F))
        return Script::Katakana;
    if (u >= 0x3041 && u <= 0x309F)
        return Script::Hiragana;
    return Script::Other;
}

} // namespace

QString KeepJapanesePhrasesTogether(const QString &line)
{
    // Qt may break Japanese between any two letters. A phrase is taken as a
    // run of kanji or katakana with the hiragana after it: a break stays
    // possible where hiragana meets kanji or katakana, and around anything
    // that is not a Japanese letter; everywhere else a word joiner holds the
    // letters together.
    QString out;
    out.reserve(line.size() * 2);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i > 0) {
            const Script a = scriptOf(line.at(i - 1));
            const Script b = scriptOf(line.at(i));
            const bool phraseStart = a == Script::Hiragana && b != Script::Hiragana;
            if (a != Script::Other && b != Script::Other && !phraseStart)
                out += QChar(0x2060);
        }
        out += line.at(i);
    }
    return out;
}

// --- Flags -------------------------------------------------------------------

std::vector<int> MessageBoxButtons(unsigned flags)
{
    // Tested in this order, a later match replacing an earlier one.
    std::vector<int> buttons{IDOK};
    if ((flags & 1) == 1)
        buttons = {IDOK, IDCANCEL};
    if ((flags & 2) == 2)
        buttons = {IDABORT, IDRETRY, IDIGNORE};
    if ((flags & 3) == 3)
        buttons = {IDYES, IDNO, IDCANCEL};
    if ((flags & 4) == 4)
        buttons = {IDYES, IDNO};
    if ((flags & 5) == 5)
        buttons = {IDRETRY, IDCANCEL};
    return buttons;
}

MessageKind MessageBoxKind(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return MessageKind::Error;
    case MB_ICONEXCLAMATION:
        return MessageKind::Warning;
    case MB_ICONQUESTION:
        return MessageKind::Confirmation;
    default:
        return MessageKind::Information;
    }
}

int MessageBoxDefaultIndex(unsigned flags)
{
    int n = 1;
    if (flags & 0x100)
        n = 2;
    if (flags & 0x200)
        n = 3;
    if ((flags & 0x300) == 0x300)
        n = 4;
    return n;
}

int MessageBoxDefaultButton(unsigned flags)
{
    const auto buttons = MessageBoxButtons(flags);
    const auto n = static_cast<size_t>(MessageBoxDefaultIndex(flags));
    return n <= buttons.size() ? buttons[n - 1] : buttons.front();
}

int MessageBoxCloseResult(unsigned flags)
{
    const auto buttons = MessageBoxButtons(flags);
    for (int id : {IDCANCEL, IDNO, IDABORT, IDOK}) {
        if (std::find(buttons.begin(), buttons.end(), id) != buttons.end())
            return id;
    }
    return IDOTHER;
}

// --- Provider ----------------------------------------------------------------

namespace
{

internal::LockedHook<MessageBoxAnswerProvider> &provider()
{
    static internal::LockedHook<MessageBoxAnswerProvider> p;
    return p;
}

MessageBoxAnswerProvider currentProvider()
{
    return provider().get();
}

QString applicationTitle()
{
    QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

int mapResult(int id)
{
    return id >= IDOK && id <= IDNO ? id : IDOTHER;
}

} // namespace

QWidget *DialogOwner()
{
    // A window that was just closed stays the active one until the window
    // system says otherwise, and one closed for good is deleted by the next
    // event loop to run: the dialog's own, which would take the dialog with it.
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

MessageBoxAnswerProvider SetMessageBoxAnswerProvider(MessageBoxAnswerProvider p)
{
    return provider().exchange(std::move(p));
}

ScopedMessageBoxAnswers::ScopedMessageBoxAnswers(MessageBoxAnswerProvider p)
    : previous_(SetMessageBoxAnswerProvider(std::move(p)))
{
}

ScopedMessageBoxAnswers::~ScopedMessageBoxAnswers()
{
    SetMessageBoxAnswerProvider(std::move(previous_));
}

// --- Routines ----------------------------------------------------------------

int ShowCheckMessageBox(const QString &text, unsigned flags, const MessageBoxChecks &checks)
{
    MessageBoxRequest request;
    request.title = applicationTitle();
    request.text = text;
    request.flags = flags;
    request.kind = MessageBoxKind(flags);
    request.buttons = MessageBoxButtons(flags);
    request.defaultButton = MessageBoxDefaultButton(flags);
    for (const MessageBoxCheck &check : checks) {
        request.checkCaptions.append(check.caption);
        request.checkStates.push_back(check.value && *check.value);
    }

    std::vector<bool> states = request.checkStates;
    int id = IDOTHER;
    if (MessageBoxAnswerProvider p = currentProvider()) {
        MessageBoxAnswer answer = p(request);
        id = answer.button;
        for (size_t i = 0; i < answer.checkStates.size() && i < states.size(); ++i)
            states[i] = answer.checkStates[i];
    } else {
        // No explicit processing of pending events first: exec() runs its
        // own loop, and handling queued input before the question is asked
        // could run a second command in the middle of this one.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw std::logic_error("A message box needs a running QApplication or an answer "
                                   "provider: " + text.toStdString());
        // Owned by its window, which may be deleted while the message is up
        // (a window closed just before is, by the message's own loop): the
        // dialog then goes with it, and the answer is the close result.
        QPointer<TvnMessageDialog> dialog = new TvnMessageDialog(request, DialogOwner());
        const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
        dialog->exec();
        id = dialog ? dialog->buttonId() : MessageBoxCloseResult(flags);
        if (dialog)
            states = dialog->checkStates();
    }
    // Written back whatever the button.
    for (size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].value)
            *checks[i].value = states[i];
    }
    return mapResult(id);
}

int ShowMessageBox(const QString &text, unsigned flags)
{
    return ShowCheckMessageBox(text, flags, {});
}

int ShowMessageBoxFmt(const QString &format, const QVariantList &args, unsigned flags)
{
    return ShowMessageBox(FormatMessageText(format, args), flags);
}

// --- Formatting --------------------------------------------------------------

QString FormatMessageText(const QString &format, const QVariantList &args)
{
    QString out;
    qsizetype next = 0;
    const qsizetype n = format.size();
    auto fail = [](const char *what) { throw std::invalid_argument(what); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            fail("format ends after %");
        if (format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        // [index:][-][width][.precision]type
        qsizetype j = i;
        while (j < n && format.at(j).isDigit())
            ++j;
        if (j < n && format.at(j) == u':' && j > i) {
            next = format.mid(i, j - i).toLongLong();
            i = j + 1;
        }
        bool left = false;
        if (i < n && format.at(i) == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < n && format.at(i).isDigit())
            width = width * 10 + format.at(i++).digitValue();
        int precision = -1;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = 0;
            while (i < n && format.at(i).isDigit())
                precision = precision * 10 + format.at(i++).digitValue();
        }
        if (i >= n)
            fail("format ends inside a placeholder");
        if (next >= args.size())
            fail("format has more placeholders than arguments");
        const QVariant &arg = args.at(next++);
        QString piece;
        bool ok = true;
        switch (format.at(i).toLower().unicode()) {
        case u's':
            piece = arg.toString();
            if (precision >= 0)
                piece.truncate(precision);
            break;
        case u'd': {
            const qlonglong v = arg.toLongLong(&ok);
            piece = QString::number(qAbs(v));
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            if (v < 0)
                piece.prepend(u'-');
            break;
        }
        case u'u':
            piece = QString::number(arg.toULongLong(&ok));
            break;
        case u'x':
            piece = QString::number(arg.toULongLong(&ok), 16).toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            break;
        case u'f':
            piece = QString::number(arg.toDouble(&ok), 'f', precision < 0 ? 2 : precision);
            break;
        case u'e':
            piece = QString::number(arg.toDouble(&ok), 'e', precision < 0 ? 15 : precision);
            break;
        case u'g':
            piece = QString::number(arg.toDouble(&ok), 'g', precision < 0 ? 15 : precision);
            break;
        default:
            fail("unknown placeholder in format");
        }
        if (!ok)
            fail("argument does not fit its placeholder");
        if (piece.size() < width) {
            const QString pad(width - piece.size(), u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// --- Dialog ------------------------------------------------------------------

namespace
{

struct ButtonInfo {
    int id;
    const char *objectName;
    const char16_t *caption;
};

constexpr ButtonInfo buttonInfos[] = {
    {IDOK, "OK", u"OK"},
    {IDCANCEL, "Cancel", u"キャンセル"},
    {IDABORT, "Abort", u"中止(&A)"},
    {IDRETRY, "Retry", u"再試行(&R)"},
    {IDIGNORE, "Ignore", u"無視(&I)"},
    {IDYES, "Yes", u"はい(&Y)"},
    {IDNO, "No", u"いいえ(&N)"},
};

const ButtonInfo &buttonInfo(int id)
{
    for (const ButtonInfo &b : buttonInfos) {
        if (b.id == id)
            return b;
    }
    return buttonInfos[0];
}

QStyle::StandardPixmap iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case MessageKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MessageKind::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

TvnMessageDialog::TvnMessageDialog(const MessageBoxRequest &request, QWidget *parent)
    : QDialog(parent), result_(MessageBoxCloseResult(request.flags)), flags_(request.flags)
{
    setWindowTitle(request.title);
    setModal(true);
    setSizeGripEnabled(false);

    auto *image = new QLabel(this);
    image->setObjectName(u"Image"_qs);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    image->setPixmap(
        style()->standardIcon(iconFor(request.kind), nullptr, this).pixmap(iconSize, iconSize));
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *message = new QLabel(this);
    message->setObjectName(u"Message"_qs);
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box is as wide as its longest line, so that a short message keeps
    // to one line; only lines longer than two thirds of the screen (an error
    // with its statement) wrap, Japanese ones between phrases.
    message->setWordWrap(true);
    QScreen *screen = QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
    const QFontMetrics metrics(message->font());
    int widest = 0;
    QStringList lines = request.text.split(u'\n');
    for (QString &line : lines) {
        const int width = metrics.horizontalAdvance(line);
        if (width > limit)
            line = KeepJapanesePhrasesTogether(line);
        widest = std::max(widest, width);
    }
    message->setText(lines.join(u'\n'));
    // Fixed, because a wrapping label's own size hint tries a quarter of its
    // width for short texts; a pixel more than measured, because one given
    // its exact text width can still wrap the last letter.
    const int width = std::min(widest + 1, limit);
    message->setFixedSize(width, message->heightForWidth(width));

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(message);
    for (qsizetype i = 0; i < request.checkCaptions.size(); ++i) {
        auto *check = new QCheckBox(request.checkCaptions.at(i), this);
        check->setObjectName(u"Check"_qs + QString::number(i));
        check->setChecked(i < static_cast<qsizetype>(request.checkStates.size()) &&
                          request.checkStates[static_cast<size_t>(i)]);
        textColumn->addWidget(check);
        checks_.append(check);
    }
    textColumn->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addLayout(textColumn, 1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (int id : request.buttons) {
        const ButtonInfo &info = buttonInfo(id);
        auto *b = new QPushButton(QString::fromUtf16(info.caption), this);
        b->setObjectName(QString::fromLatin1(info.objectName));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] {
            result_ = id;
            done(id);
        });
        buttonRow->addWidget(b);
        buttons_.emplace_back(id, b);
    }
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttonRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order: the default button first, the buttons after it, the check
    // boxes, then the buttons before it.
    const auto n = static_cast<size_t>(MessageBoxDefaultIndex(request.flags));
    const size_t def = n <= buttons_.size() ? n - 1 : 0;
    QList<QWidget *> order;
    for (size_t i = def; i < buttons_.size(); ++i)
        order.append(buttons_[i].second);
    for (QCheckBox *c : checks_)
        order.append(c);
    for (size_t i = 0; i < def; ++i)
        order.append(buttons_[i].second);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    QPushButton *defaultButton = buttons_[def].second;
    defaultButton->setDefault(true);
    defaultButton->setFocus(Qt::OtherFocusReason);

    adjustSize();
    if (screen) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

std::vector<bool> TvnMessageDialog::checkStates() const
{
    std::vector<bool> states;
    for (QCheckBox *c : checks_)
        states.push_back(c->isChecked());
    return states;
}

QPushButton *TvnMessageDialog::button(int id) const
{
    for (const auto &[bid, b] : buttons_) {
        if (bid == id)
            return b;
    }
    return nullptr;
}

void TvnMessageDialog::reject()
{
    result_ = MessageBoxCloseResult(flags_);
    QDialog::done(result_);
}

} // namespace vn
