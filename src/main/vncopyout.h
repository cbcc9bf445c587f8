#pragma once

// The clipboard output of the list windows (dependency matrix, comment
// check): the separator question and the text put on the clipboard.

#include <QChar>
#include <QList>
#include <QVariantList>

#include <optional>

class QAction;
class QString;
class QToolBar;
class QToolButton;
class QWidget;

namespace vn
{

// The separator of a clipboard output: the stored choice (PasteColumn, 1 a
// comma, 0 a tab), asked first when PasteDialog is on, the answer stored
// back. Nothing when the user declined.
std::optional<QChar> AskCopySeparator();

// Puts the text on the clipboard (replacing what was there: the user asked
// for it) and says so.
void PutCopyText(const QString &text);

// The workbook output's file: the "ExcelDir" folder, `baseName` and the
// "ExcelExt" extension, made unique and offered in a save dialog; nothing
// after Cancel.
std::optional<QString> AskExcelFileName(QWidget *parent, const QString &baseName);
// Writes `rows` (the first, the column captions) from the first cell of a
// new workbook's one sheet and saves it as `file`, replacing a file of that
// name and making its folder when missing.
void SaveRowsAsWorkbook(const QString &file, const QList<QVariantList> &rows);

// The actions of those windows, on `form`: refresh, output (with the
// form's own caption), workbook, clipboard, exit.
struct TvnOutputActions
{
    QAction *Refresh;
    QAction *Output;
    QAction *Excel;
    QAction *Copy;
    QAction *Exit;
};
TvnOutputActions MakeOutputActions(QWidget *form, const QString &outputCaption);

// The tool bar of those windows: refresh, the output button whose menu
// offers the workbook and the clipboard, exit. The output button comes back
// through `btnOutput` (named so that tests find it).
QToolBar *MakeOutputToolBar(QWidget *parent, const QString &name, QAction *actRefresh,
                            QAction *actOutput, QAction *actExcel, QAction *actCopy,
                            QAction *actExit, QToolButton **btnOutput);

} // namespace vn
