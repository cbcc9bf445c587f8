#pragma once

// What the windows that wait for the server share: what is waited for, a
// bar that shows the wait goes on (no step of it can be counted), how long
// it has taken, and one button that gives up. A window adds lines of its
// own above the bar or below the time.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vn
{

class TvnWaitWindow : public QDialog
{
    Q_OBJECT
public:
    QLabel *lblMessage = nullptr;
    QProgressBar *pbrWait = nullptr;
    QLabel *lblElapsed = nullptr;

    // The elapsed time shown, in whole seconds.
    void ShowElapsed(qint64 msec);

protected:
    // The button, named `buttonName`, rejects the window.
    TvnWaitWindow(const QString &message, const QString &buttonCaption, const char *buttonName,
                  QWidget *parent);
    // A line of the window's own, word-wrapped.
    QLabel *AddLine(const char *name, const QString &text, bool aboveBar);
    QPushButton *Button() const { return m_button; }

private:
    QVBoxLayout *m_layout = nullptr;
    QPushButton *m_button = nullptr;
    int m_linesAbove = 0;
};

} // namespace vn
