#pragma once

// The comment check: the comment lines of stored PL/SQL and Java sources,
// to find forgotten comments and check comment conventions. From the list
// the source editor opens at the line; the list goes to the clipboard or a
// workbook.

#include "main/vnforms.h"

#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace vn
{

// The scan states, carried from line to line.
enum TvnCommentState {
    csPlain = 0,
    csBlock = 1,  // inside /* ... */
    csLine = 2,   // after --
    csQuote = 3,  // inside '...'
    csDouble = 4, // inside "..."
    csQQuote = 5, // inside q'[...]', its closing delimiter in the bits from 8 up
};

// Scans one line from `state` (a line comment of the line before must have
// been ended by the caller) and leaves the state at its end. True when the
// line holds a comment or lies wholly inside a block comment.
bool ScanCommentLine(const QString &line, int &state);

// A piece of a comment cell and whether it is drawn as comment.
struct TvnCommentRun
{
    QString Text;
    bool Comment = false;
    bool operator==(const TvnCommentRun &o) const = default;
};
// The pieces of a line as the list draws it: from a line that starts inside
// a block comment (startState 1) green up to and with the first "*/", then
// by the plain rules; the text ends at the first CR or LF.
QList<TvnCommentRun> CommentRuns(const QString &text, int startState);

// Tabs as the blanks up to the next stop of width tabSize; a double-byte
// character counts two columns.
QString ExpandCommentTabs(const QString &text, int tabSize);

// One row of the list.
struct TvnCommentRow
{
    QString Program, Type, Line, Comment;
    QString Owner, Name;
    int Kind = 0;
    int StartState = 0; // 1 when the line begins inside a block comment
};
// The rows of one object's source lines (each with its final LF or not):
// one per commented line, the object's name and type on the first; one row
// "-" / "（コメントはありません）" when no line has a comment.
QList<TvnCommentRow> CommentRows(const QString &owner, const QString &name, int kind,
                                 const QString &type, const QList<QPair<QString, QString>> &lines);

QString NoCommentText();

class TfrmComment : public TvnForm
{
    Q_OBJECT
public:
    explicit TfrmComment(TfrmObject *connection);

    struct Object
    {
        QString Owner, Name, Type;
        int Kind = 0;
    };
    QList<Object> Objects;
    QList<TvnCommentRow> Rows;

    void Reload(QObject *sender = nullptr) override;
    void actCopyExecute();
    void actExcelExecute();
    // Opens the current row's source at its line.
    void mnuSourceClick();

    QTableWidget *grdComment = nullptr;
    QToolBar *tolComment = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actRefresh = nullptr, *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr,
            *actExit = nullptr, *mnuSource = nullptr;
    QMenu *popComment = nullptr;

    QString WindowKey() const override { return u"COMMENT"_qs; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showRows();
    void fitCommentColumn();
    bool m_shown = false;
};

void RegisterCommentWindow();

} // namespace vn
