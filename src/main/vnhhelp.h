#pragma once

// The help router: every help request of the application (F1, the
// What's-This click, the help menu) is served from the HTML pages in the
// program's "help" folder, shown in the program's own help window. A context number names a topic; the table of
// topics lives here, the pages beside the program.

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace vn
{

// Shows an HTML page in the program's own help window (one for the whole
// program, with back, forward and close), so that help needs no web
// browser; false when the file does not exist.
bool ShowHelpPage(const QString &file);
// The page of a help context ("main.html" for 100); empty when the context
// has no page.
QString HelpTopicPage(int context);
// The context of a widget: its own or its nearest ancestor's "HelpContext"
// property, else that of the window class it belongs to; 0 when none.
int HelpContextOf(const QWidget *widget);
// The popup text of a context from a popup-text file (".topic <n>" lines,
// each followed by its text); empty when the file or the topic is missing.
QString HelpPopupText(const QString &popupFile, int context);

class THTMLHelp : public QObject
{
    Q_OBJECT
public:
    // The requests the application sends.
    enum Command {
        HELP_CONTEXT = 1,
        HELP_CONTENTS = 3,
        HELP_CONTEXTPOPUP = 8,
        HELP_FINDER = 11,
        HELP_SETPOPUP_POS = 13,
    };

    // Installs itself as the application's help handler (F1 and What's
    // This); one per application.
    explicit THTMLHelp(QObject *parent = nullptr);
    ~THTMLHelp() override;
    static THTMLHelp *Instance();

    // The help file: the application's own when set, else the contents
    // page of "help" in the program's folder.
    QString HelpFile() const;
    void SetHelpFile(const QString &file) { m_helpFile = file; }

    // Serves one request; false when it was left to the application (the
    // help file is not an HTML page). Failures are shown, never thrown.
    bool HelpCommand(int command, qintptr data);

    // What opens a page and shows a popup; replaceable for tests. The
    // opener answers false when the page could not be shown.
    using PageOpener = std::function<bool(const QString &file)>;
    using PopupShower = std::function<void(const QPoint &pos, const QString &text)>;
    void SetPageOpener(PageOpener opener) { m_open = std::move(opener); }
    void SetPopupShower(PopupShower shower) { m_popup = std::move(shower); }
    QPoint PopupPosition() const { return m_popupPos; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showPage(const QString &file);
    void fail(const QString &text);

    QString m_helpFile;
    QPoint m_popupPos;
    PageOpener m_open;
    PopupShower m_popup;
};

} // namespace vn
