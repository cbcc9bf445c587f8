#include "tuning/vnlistout.h"

#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "main/fmain.h"
#include "main/vncopyout.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "platform/workbook.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

namespace vn
{

namespace
{

QStringList rowValues(const QTreeWidgetItem *item, int columns)
{
    QStringList values;
    for (int c = 0; c < columns; ++c)
        values << item->text(c);
    return values;
}

} // namespace

QString ListOutputText(const QString &text)
{
    return QString(text).replace(u"\r\n"_qs, u" "_qs);
}

QString ListCopyLine(const QStringList &values, QChar separator)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += separator;
        line += QuoteTabularValue(ListOutputText(values[i]), separator);
    }
    return line + u"\r\n"_qs;
}

QList<QVariantList> ListSheetRows(const QTreeWidget *list)
{
    const int columns = list->columnCount();
    QList<QVariantList> rows;
    QVariantList header;
    for (const QString &caption : rowValues(list->headerItem(), columns))
        header << ListOutputText(caption);
    rows << header;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QVariantList values;
        for (const QString &v : rowValues(list->topLevelItem(r), columns))
            values << ListOutputText(v);
        rows << values;
    }
    return rows;
}

void ListToWorkbook(QWidget *owner, const QTreeWidget *list, const QString &baseName)
{
    TvnOption &o = Settings().Option;
    QString dir = o.ExcelDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    const QString ext = platform::ExcelExt(o.ExcelExt);
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(dir + baseName + ext.toLower());
    request.DefaultExt = ext.mid(1).toLower();
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    request.OverwritePrompt = true;
    const std::optional<QString> chosen = PromptSaveFileName(owner, request);
    if (!chosen)
        return;
    {
        SQLWaitCursor wait;
        StatusBarBack back;
        const QList<QVariantList> rows = ListSheetRows(list);
        std::unique_ptr<platform::Workbook> book = platform::Workbook::New();
        platform::Worksheet *sheet = book->ActiveSheet();
        sheet->Activate();
        sheet->Range(1, 1, int(rows.size()), list->columnCount()).SetValues(rows);
        const QString file = *chosen;
        QDir().mkpath(QFileInfo(file).absolutePath());
        book->SaveAs(file);
    }
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void ListToClipboard(const QTreeWidget *list)
{
    const std::optional<QChar> separator = AskCopySeparator();
    if (!separator)
        return;
    StatusBarBack back;
    QApplication::clipboard()->clear();
    const int count = list->topLevelItemCount();
    QString text;
    for (int r = 0; r < count; ++r) {
        if (EscapePressed())
            break;
        if (back.main)
            back.main->ShowProgress(r, count);
        text += ListCopyLine(rowValues(list->topLevelItem(r), list->columnCount()), *separator);
    }
    PutCopyText(text);
}

} // namespace vn
