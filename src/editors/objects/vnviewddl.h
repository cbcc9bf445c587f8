#pragma once

// The view editor's statements that need no window: the column query by
// server version, the view's CREATE text with its column list and
// comments, and the COMMENT statements of changed comments.

#include <QString>
#include <QStringList>

#include <vector>

namespace vn
{

// The column query of the definition page (:OWNER, :TABLENAME).
QString ViewColumnQuery(int serverVersion);

struct TViewColumn
{
    QString Name;
    QString Comment;
    bool CommentChanged = false;
};

// The source form: "CREATE OR REPLACE [FORCE ]VIEW " + name, the quoted
// column list (lines closed after the name that makes them longer than 70
// characters) and "AS" when `columnList`, else " AS" behind the name; the
// view's text; "/"; the table comment and the column comments that are set,
// each with "/". `name` is the view as the statements name it.
QStringList ViewSourceLines(const QString &name, const std::vector<TViewColumn> &columns,
                            bool columnList, bool force, const QString &viewText,
                            const QString &comment);

// The change form: the table comment when it changed (an emptied one as
// ''), the column comments that changed, each with "/".
QStringList ViewChangeLines(const QString &name, const std::vector<TViewColumn> &columns,
                            bool commentChanged, const QString &comment);

} // namespace vn
