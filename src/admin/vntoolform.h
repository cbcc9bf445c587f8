#pragma once

// The shape the administration and tuning tool windows share: a window of
// the main window (not of a connection window) showing one connection at a
// time, captioned title + user + " @ " + server, with a connection box that
// copies the main window's. Choosing another entry re-binds the window and
// reloads it; when its connection leaves the main window's list, the window
// closes itself. One window exists per class and caption unless the class
// allows several.
//
// A tool builds its controls in its own constructor, places ConnectionPanel()
// on its tool bar, and ends with Bind() (which loads through Reload).

#include "main/vnforms.h"

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace vn
{

class TvnListView;
struct TvnWindowArgs;

namespace access
{
class TvnOraQuery;
}

// One row of a list fill: field(i) is column i as text.
class TvnFillRow
{
public:
    explicit TvnFillRow(access::TvnOraQuery *query) : m_query(query) {}
    QString operator()(int i) const;
    // The number of columns.
    int Count() const;

private:
    access::TvnOraQuery *m_query;
};

// How a list fill runs besides filling.
struct TvnFillOptions
{
    // Escape between rows ends the fill; the rows so far stay.
    bool StopAtEscape = false;
    // The list shows each row as it comes instead of once at the end.
    bool ShowEachRow = false;
};

// What a tool's list says when the server refused its query (the error's
// text): the common text for a privilege this user lacks, that the
// session is gone (killed or cut off: nothing more can be read on it), or
// else what the server said.
QString ListErrorText(const QString &error);
// Shows ListErrorText with the warning icon; true when the session is gone,
// for the caller to read nothing more on it.
bool ShowListError(const std::exception &error);

class TvnToolForm : public TvnForm
{
    Q_OBJECT
public:
    // The fill alone: no message and no sort; false when the server
    // refused the query (the rows read before stay), with its message in
    // `error` when given.
    static bool FillRows(TvnListView *list, access::TvnOraQuery *query, const QString &sql,
                         const std::function<void(const TvnFillRow &field)> &row,
                         TvnFillOptions options = {}, QString *error = nullptr);
    // The caption of a tool window for a connection window.
    static QString CaptionFor(const QString &title, TfrmObject *connection);

    QString Title() const { return m_title; }

    // The box of the open connections, entries "user @ server".
    QWidget *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;

    // Re-binds the window to the connection chosen in the box, sets the
    // captions and reloads.
    void cmbDBNameChange();
    // The main window's list of connections changed.
    void DBChange() override;

protected:
    // Ends with the silent abort when a window of `className` with this
    // caption is open (it comes forward), unless `several` allows another.
    TvnToolForm(TfrmObject *connection, const char *className, const QString &title,
                bool several = false);

    // The panel with the connection box, for the tool's tool bar.
    QWidget *ConnectionPanel() const { return pnlName; }
    // The window's frame: a layout without margins, the window menu (named
    // menuName, captioned menuTitle) and the command tool bar tolCmd
    // (caption-and-image buttons); the layout, for the tool's controls below.
    // Without a menu name the window has no menu.
    QVBoxLayout *CreateFrame(const char *menuName, const QString &menuTitle, QMenu *&menu, QToolBar *&tolCmd);
    // The same frame without a menu.
    QVBoxLayout *CreateFrame(QToolBar *&tolCmd);
    // Puts the connection box on a bar of its own beside the command bar,
    // which moves below it when the window is too narrow for both; answers
    // the new bar.
    QToolBar *AddConnectionBar(QVBoxLayout *layout, QToolBar *commands);
    // An action of the window with an image of the main image list (none
    // for a negative index).
    QAction *CreateAction(const char *name, const QString &text, int image);
    // A check button of an option tool bar, with its hint and image.
    static QToolButton *AddCheckButton(QToolBar *bar, const char *name, const QString &hint, int image);
    // Fills `list` anew from the rows `sql` gives on `query`, one call of
    // `row` a row; the list is painted once (unless the options show each
    // row) and sorted at the end, and the query is closed however the fill
    // ends. A refusal of the server is told (ListErrorText), the rows read
    // before staying. False when the session is gone: nothing more can be
    // read on it.
    static bool FillList(TvnListView *list, access::TvnOraQuery *query, const QString &sql,
                         const std::function<void(const TvnFillRow &field)> &row,
                         TvnFillOptions options = {});
    // The end of a tool's constructor: the task button, the stored layout,
    // the box set to the connection and the first load.
    void Bind(TfrmObject *connection);

private:
    void fillConnections();
    void setCaptions();

    QString m_title;
};

// Registers a tool window class with its caption title: one window per
// connection, made by `create`.
void RegisterToolWindow(const QString &className, const QString &title,
                        std::function<QWidget *(TfrmObject *, const TvnWindowArgs &)> create);
// The same for a tool made from its connection alone.
template <class Tool>
void RegisterToolWindow(const QString &className, const QString &title)
{
    RegisterToolWindow(className, title, [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new Tool(connection);
    });
}

} // namespace vn
