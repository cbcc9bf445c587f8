#pragma once

// The SQL history: the texts run in SQL windows, one file per entry in the
// work folder and the process-wide list of their names (SQLHistoryList(),
// newest first) kept in the index file beside them. The SQL window and the
// index adviser record entries and step through them with the functions
// below; the dialog TfrmSQLLog lists, searches, reorders and forgets them.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;

namespace vn
{

class TvnMemo;

// Records the lines as the newest entry, its passwords masked: under the
// history's lock the index is read again from the disk (another copy of the
// program may have added to it), the oldest name goes when the list is
// full, the lowest number the index did not name (the dropped name
// included) is taken, the entry file written (readable by its owner only),
// then the whole index, and then the dropped entry's file removed; the
// process-wide list becomes the new index. A kill at any step leaves an
// index whose every name holds its own text. Nothing is written when no
// number up to the buffer size + 1 is free. Throws when the work folder,
// the lock, the entry or the index cannot be had or written; the list is
// then as it was and the old files stay whole.
void RecordHistoryEntry(const QStringList &lines);

// The lines of an entry file as a string list reads them; empty when the
// name is not an entry name or the file cannot be read.
QStringList ReadHistoryEntry(const QString &name);

// Fills the editor with the entry at that list position (a position < 0 or
// an unreadable entry leaves it empty), as a freshly opened text: modified
// flag, undo and redo cleared, caret and view on the first line.
void LoadHistoryEntry(TvnMemo *editor, int position);

// The SQL window's steps over the history. Each takes the window's
// HistoryPosition and returns the new one.
// At the start of a run: records the editor's lines when it was modified and
// the history is on (the position becomes 0), and clears the modified flag.
int HistoryRecordRun(TvnMemo *editor, int position);
// One entry older; at the oldest nothing changes.
int HistoryOlder(TvnMemo *editor, int position);
// One entry newer; past the newest the editor is left empty (-1).
int HistoryNewer(TvnMemo *editor, int position);
// The history dialog next to the form; a chosen entry is loaded.
int HistoryChoose(QWidget *callingForm, TvnMemo *editor, int position);

// The history dialog ("SQL 一覧"). Rows are the list's entries in list
// order, so a row's index is its list position.
class TfrmSQLLog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSQLLog(QWidget *callingForm = nullptr);
    ~TfrmSQLLog() override;

    // Shows the dialog modally next to the calling form; the list position
    // of the chosen entry, or -1.
    static int Execute(QWidget *callingForm);
    // Fills the rows and the layout as Execute does, without showing.
    void Prepare();
    // The current row when the dialog was left by choosing, else -1.
    int Result() const;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnSelect = nullptr, *btnExit = nullptr;
    QToolBar *tolOption = nullptr;
    QToolButton *btnUp = nullptr, *btnDown = nullptr, *btnDel = nullptr, *btnFind = nullptr;
    QWidget *pnlFind = nullptr;
    QLineEdit *txtFind = nullptr;
    QSplitter *splSQL = nullptr;
    QListWidget *lstSQL = nullptr;
    TvnMemo *txtSQL = nullptr;

    void lstSQLClick();
    void btnSelectClick();
    void btnExitClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void btnFindClick();
    void tolCmdResize();

    // Whether a row is marked as a search hit (drawn in blue).
    bool IsMarked(int row) const;

protected:
    void showEvent(QShowEvent *event) override;
    // Every way of closing ends here: only choosing keeps the current row.
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The rows anew from the history list, the current one and the search
    // marks kept with their entries.
    void fillRows();
    void moveRow(int from, int to);
    void saveSize();

    QWidget *m_callingForm = nullptr;
    bool m_chosen = false;
    bool m_shown = false;
    int m_result = -1;
};

} // namespace vn
