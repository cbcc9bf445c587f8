#pragma once

// The output of a result list to a workbook and to the clipboard, shared by
// the tuning windows whose lists are rows of a caption and sub-items (the
// SQL catch window, the table access matrix): one sheet row or one text line
// per list row, each CR LF of a value turned into one blank.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QTreeWidget;
class QWidget;

namespace vn
{

// A value as written out: every CR LF one blank.
QString ListOutputText(const QString &text);
// One clipboard line: the values as written out, joined by the separator,
// ended by CR LF. A value that still holds the separator, a CR, an LF or a
// double quote is put in double quotes with its own ones doubled, so that a
// comma inside a statement does not split its row.
QString ListCopyLine(const QStringList &values, QChar separator);
// The sheet's rows: the column captions, then per list row its caption and
// sub-items, all as written out.
QList<QVariantList> ListSheetRows(const QTreeWidget *list);

// Proposes ExcelDir + baseName + the workbook extension as a unique name,
// asks for the file, writes the list's sheet there (an existing file is
// replaced, missing folders made) and reports it. Nothing after Cancel.
void ListToWorkbook(QWidget *owner, const QTreeWidget *list, const QString &baseName);
// Asks for the separator as the settings say, then puts the list's lines on
// the clipboard with the progress in the status bar; Escape ends the lines
// early, and what was done so far is still put there and reported.
void ListToClipboard(const QTreeWidget *list);

} // namespace vn
