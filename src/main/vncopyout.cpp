#include "main/vncopyout.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QString>
#include <QToolBar>
#include <QToolButton>

namespace vn
{

std::optional<QChar> AskCopySeparator()
{
    TvnOption &o = Settings().Option;
    bool comma = o.PasteColumn == 1;
    if (o.PasteDialog &&
        ShowCheckMessageBox(u"結果をクリップボードにコピーしますか？"_qs,
                            MB_YESNO | MB_ICONQUESTION,
                            {{u"カンマ区切りにする(非チェック時はタブ区切り)"_qs, &comma}}) != IDYES)
        return std::nullopt;
    o.PasteColumn = comma ? 1 : 0;
    return comma ? QChar(u',') : QChar(u'\t');
}

void PutCopyText(const QString &text)
{
    QApplication::clipboard()->setText(text);
    ShowMessageBox(u"クリップボードに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

std::optional<QString> AskExcelFileName(QWidget *parent, const QString &baseName)
{
    const TvnOption &o = Settings().Option;
    QString dir = o.ExcelDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(dir + baseName + platform::ExcelExt(o.ExcelExt).toLower());
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    request.OverwritePrompt = true;
    return PromptSaveFileName(parent, request);
}

void SaveRowsAsWorkbook(const QString &file, const QList<QVariantList> &rows)
{
    std::unique_ptr<platform::Workbook> book = platform::Workbook::New();
    platform::Worksheet *sheet = book->ActiveSheet();
    sheet->Activate();
    if (!rows.isEmpty() && !rows.first().isEmpty())
        sheet->Range(1, 1, int(rows.size()), int(rows.first().size())).SetValues(rows);
    QDir().mkpath(QFileInfo(file).absolutePath());
    book->SaveAs(file);
}

TvnOutputActions MakeOutputActions(QWidget *form, const QString &outputCaption)
{
    auto action = [form](const char *name, const QString &text, int image) {
        auto *a = new QAction(MainImage(image), text, form);
        a->setObjectName(QString::fromLatin1(name));
        form->addAction(a);
        return a;
    };
    return {action("actRefresh", u"最新(&R)"_qs, 16), action("actOutput", outputCaption, 36),
            action("actExcel", u"Excel出力(&E)"_qs, 44),
            action("actCopy", u"クリップボード出力(&C)"_qs, 21),
            action("actExit", u"終了(&X)"_qs, 42)};
}

QToolBar *MakeOutputToolBar(QWidget *parent, const QString &name, QAction *actRefresh,
                            QAction *actOutput, QAction *actExcel, QAction *actCopy,
                            QAction *actExit, QToolButton **btnOutput)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(actRefresh);
    auto *outputMenu = new QMenu(parent);
    outputMenu->addAction(actExcel);
    outputMenu->addAction(actCopy);
    actOutput->setMenu(outputMenu);
    bar->addAction(actOutput);
    *btnOutput = qobject_cast<QToolButton *>(bar->widgetForAction(actOutput));
    if (*btnOutput) {
        (*btnOutput)->setObjectName(u"btnOutput"_qs);
        (*btnOutput)->setPopupMode(QToolButton::InstantPopup);
    }
    bar->addAction(actExit);
    return bar;
}

} // namespace vn
