#pragma once

// Every message of the program goes through ShowMessageBox, ShowMessageBoxFmt
// and ShowCheckMessageBox: one dialog of ours (TvnMessageDialog) with the
// icon, the text, the flag's buttons and any number of check boxes bound to
// Boolean options. An answer provider can stand in for the dialog, so that
// logic tests script the user's answers without a display.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <vector>

class QLabel;
class QPushButton;
class QCheckBox;

namespace vn
{

// Message-box flags (buttons, icon, default button) as the program uses them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;

// Results: the id of the button pressed; 8 for anything else.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDOTHER = 8;

enum class MessageKind { Information, Warning, Error, Confirmation };

// What the flags ask for.
std::vector<int> MessageBoxButtons(unsigned flags); // ids in dialog order
MessageKind MessageBoxKind(unsigned flags);
int MessageBoxDefaultIndex(unsigned flags); // 1-based, before range check
// The id of the default button; the first button when the flags name one
// beyond the set.
int MessageBoxDefaultButton(unsigned flags);
// The answer when the dialog is closed without a button (Escape, the frame):
// Cancel where there is one, else No, else Abort, else OK.
int MessageBoxCloseResult(unsigned flags);

// One check box: caption and the option it edits.
struct MessageBoxCheck {
    QString caption;
    bool *value = nullptr;
};
using MessageBoxChecks = std::vector<MessageBoxCheck>;

// What an answer provider is shown and what it answers.
struct MessageBoxRequest {
    QString title;
    QString text;
    unsigned flags = 0;
    MessageKind kind = MessageKind::Information;
    std::vector<int> buttons;
    int defaultButton = IDOK;
    QStringList checkCaptions;
    std::vector<bool> checkStates;
};

struct MessageBoxAnswer {
    int button = IDOK;
    // New check-box states; when shorter than the list, the remaining boxes
    // keep their states.
    std::vector<bool> checkStates;
};

using MessageBoxAnswerProvider = std::function<MessageBoxAnswer(const MessageBoxRequest &)>;

// Installs a provider that answers instead of the dialog (an empty one brings
// the dialog back); returns the previous one.
MessageBoxAnswerProvider SetMessageBoxAnswerProvider(MessageBoxAnswerProvider provider);

// Installs a provider for the lifetime of the object.
class ScopedMessageBoxAnswers
{
public:
    explicit ScopedMessageBoxAnswers(MessageBoxAnswerProvider provider);
    ~ScopedMessageBoxAnswers();
    ScopedMessageBoxAnswers(const ScopedMessageBoxAnswers &) = delete;
    ScopedMessageBoxAnswers &operator=(const ScopedMessageBoxAnswers &) = delete;

private:
    MessageBoxAnswerProvider previous_;
};

// The window a dialog of the program's own belongs to: the active one while
// it is shown, else none.
QWidget *DialogOwner();

// Without an answer provider the routines need a QApplication; without one
// they throw std::logic_error instead of failing inside the widget code.
int ShowMessageBox(const QString &text, unsigned flags);
// Formats with printf-like placeholders (%s, %d, %u, %x, %f, %g, %e, %%, with
// flags, width, precision and an optional "n:" argument index). Throws
// std::invalid_argument on a bad format or a missing argument.
int ShowMessageBoxFmt(const QString &format, const QVariantList &args, unsigned flags);
// The bound options receive the boxes' states whatever the button.
int ShowCheckMessageBox(const QString &text, unsigned flags, const MessageBoxChecks &checks);

// The format routine of ShowMessageBoxFmt.
QString FormatMessageText(const QString &format, const QVariantList &args);

// The message dialog itself: icon "Image", text "Message", check boxes
// "Check0", "Check1", ... under the text (the first highest), and the buttons
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No" in the flags' order.
class TvnMessageDialog : public QDialog
{
    Q_OBJECT
public:
    TvnMessageDialog(const MessageBoxRequest &request, QWidget *parent = nullptr);

    // The pressed button's id, or the close result; valid after exec().
    int buttonId() const { return result_; }
    std::vector<bool> checkStates() const;
    QPushButton *button(int id) const;
    QList<QCheckBox *> checkBoxes() const { return checks_; }
    // Closing without a button (Escape, the frame) gives the close result.
    void reject() override;


private:
    int result_;
    unsigned flags_;
    QList<QCheckBox *> checks_;
    std::vector<std::pair<int, QPushButton *>> buttons_;
};

} // namespace vn
