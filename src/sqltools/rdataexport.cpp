// The frame's export: tabular text to the clipboard, and a workbook through
// the workbook layer with the options of TfrmXlsSQL.
#include "sqltools/rdata.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vndbgrid.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "platform/workbook.h"
#include "sqltools/fxlssql.h"
#include "sqltools/rstatus_p.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn
{

using namespace access;

namespace
{

// Escape and the progress are looked at once per this many records: a look
// lets the window paint, which costs more than a record's text.
constexpr int kPollEvery = 100;

using sqltools_internal::ShowObjectCount;
using sqltools_internal::ShowProgress;

QList<db::TField *> visibleFields(TvnOraQuery &q)
{
    QList<db::TField *> out;
    for (int i = 0; i < q.Fields().Count(); ++i)
        if (q.Fields()[i]->Visible)
            out << q.Fields()[i];
    return out;
}

TOCIVarDataType odataType(TvnOraQuery &q, const db::TField *f)
{
    return f->FieldNo > 0 ? q.GetFieldODataType(f->FieldNo) : otUnknown;
}

// Restores what an export changed, whatever way it ends.
struct ExportGuard {
    explicit ExportGuard(TvnOraQuery &q) : query(q) {}
    TvnOraQuery &query;
    bool disabled = false;
    SQLWaitCursor wait;
    void disable()
    {
        query.DisableControls();
        disabled = true;
    }
    ~ExportGuard()
    {
        if (disabled)
            query.EnableControls();
        ShowObjectCount();
    }
};

} // namespace

void TfraData::btnCopyClick()
{
    if (!qryData->Active())
        return;
    TvnOption &o = Settings().Option;
    bool heading = o.PasteTitle < 2;
    bool comma = o.PasteColumn == 1;
    if (o.PasteDialog &&
        ShowCheckMessageBox(u"結果をクリップボードにコピーしますか？"_qs, MB_ICONQUESTION | MB_YESNO,
                            {{u"見出しを出力する"_qs, &heading},
                             {u"カンマ区切りにする(非チェック時はタブ区切り)"_qs, &comma}}) !=
            IDYES)
        return;
    ExportGuard guard{*qryData};
    o.PasteColumn = comma ? 1 : 0;
    const QString separator = comma ? u","_qs : u"\t"_qs;
    const QList<db::TField *> fields = visibleFields(*qryData);
    QString head;
    if (heading) {
        QStringList names;
        for (int i = 0; i < fields.size(); ++i) {
            const QString name = fields[i]->DisplayName();
            names << QuoteTabularValue(o.PasteTitle == 1 ? columnComment(fields[i]->Index(), name) : name,
                                       separator.front());
        }
        head = names.join(separator) + u"\r\n"_qs;
    }
    QGuiApplication::clipboard()->setText(head);

    ShowProgress(0, 0);
    guard.disable();
    qryData->Last();
    qryData->First();
    const int total = qryData->RecordCount();
    const auto valueOf = [&](const db::TField *f) {
        if (datatext::IsLobClass(odataType(*qryData, f)))
            return QString();
        return QuoteTabularValue(f->AsString(), separator.front());
    };
    // First pass: the size, and how far the copy goes before Escape.
    qsizetype size = 0;
    int records = 0;
    for (; !qryData->Eof(); qryData->Next()) {
        if (records % kPollEvery == 0 && EscapePressed())
            break;
        ++records;
        for (int i = 0; i < fields.size(); ++i)
            size += (i ? separator.size() : 0) + valueOf(fields[i]).size();
        size += 2;
    }
    QString text;
    text.reserve(head.size() + size);
    text += head;
    qryData->First();
    for (int r = 0; r < records && !qryData->Eof(); ++r, qryData->Next()) {
        for (int i = 0; i < fields.size(); ++i) {
            if (i)
                text += separator;
            text += valueOf(fields[i]);
        }
        text += u"\r\n"_qs;
        if (r % kPollEvery == 0)
            ShowProgress(r + 1, total);
    }
    QGuiApplication::clipboard()->setText(text);
    ShowMessageBox(u"クリップボードに出力しました。"_qs, MB_ICONINFORMATION);
}

void TfraData::btnExcelClick()
{
    TvnOption &o = Settings().Option;
    const QString ext = platform::ExcelExt(o.ExcelExt);
    QString dir = o.ExcelDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    const QString defaultName =
        UniqueFileName(dir + RemoveInvalidFileNameChars(TableName) + ext.toLower());

    QString file, sheetName, form;
    int column = 1, row = 1;
    if (o.ExcelDialog) {
        TvnSaveDialogRequest request;
        request.FileName = defaultName;
        request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
        request.OverwritePrompt = true;
        const std::optional<QString> chosen = PromptSaveFileName(this, request);
        if (!chosen)
            return;
        file = *chosen;
    } else {
        TfrmXlsSQL dialog(this);
        dialog.txtFileName->setText(defaultName);
        dialog.chkRefresh->setEnabled(qryData->Active());
        if (dialog.exec() != QDialog::Accepted)
            return;
        file = dialog.txtFileName->text();
        sheetName = dialog.txtSheetName->text();
        form = dialog.txtFormFile->text();
        column = o.ExcelLeft + 1;
        row = o.ExcelTop + 1;
    }
    const bool horizontal = o.ExcelMode == 1;
    const int titleMode = o.ExcelTitle;

    if (!qryData->Active() || o.ExcelRefresh)
        requestReRead();
    if (!qryData->Active()) {
        ShowMessageBox(u"SQL が結果を返しませんでした。"_qs, MB_ICONWARNING);
        return;
    }

    ExportGuard guard{*qryData};
    guard.disable();
    qryData->Last();
    qryData->First();
    const int total = qryData->RecordCount();
    const int maxColumns = AsciiUpper(o.ExcelExt) == u".XLS" ? 256 : platform::MaxColumns;
    const int titleSpan = titleMode == 2 ? 0 : 1;
    const int needed = column - 1 + (horizontal ? titleSpan + total : qryData->Fields().Count());
    if (needed > maxColumns) {
        ShowMessageBox(u"Excelの最大列数を超えているため、出力できません。"_qs, MB_ICONWARNING);
        return;
    }

    std::unique_ptr<platform::Workbook> book;
    platform::Worksheet *sheet = nullptr;
    if (!form.isEmpty() && QFileInfo(form).isFile()) {
        book = platform::Workbook::Open(form);
        if (!sheetName.isEmpty()) {
            sheet = book->FindSheet(sheetName);
            if (!sheet) {
                sheet = book->Add();
                sheet->SetName(sheetName);
            }
        } else {
            sheet = book->ActiveSheet();
        }
    } else {
        book = platform::Workbook::New();
        sheet = book->ActiveSheet();
        if (!sheetName.isEmpty())
            sheet->SetName(sheetName);
    }
    sheet->Activate();

    const QList<db::TField *> fields = visibleFields(*qryData);
    QList<bool> asText;
    for (int i = 0; i < fields.size(); ++i) {
        db::TField *f = fields[i];
        const TOCIVarDataType t = odataType(*qryData, f);
        // Text columns keep their values as text (codes with leading zeros).
        asText << (t == otString || t == otChar || t == otRaw || t == otLong || t == otLongRaw);
        QString title;
        if (titleMode == 0)
            title = f->DisplayName();
        else if (titleMode == 1)
            title = columnComment(-1, f->DisplayName());
        if (horizontal) {
            if (titleSpan)
                sheet->SetValue(row + i, column, title);
        } else {
            if (titleSpan)
                sheet->SetValue(row, column + i, title);
            sheet->SetColumnWidth(column + i, std::clamp(f->DisplayWidth, 1, 255));
        }
    }
    if (horizontal && titleSpan)
        sheet->SetColumnWidth(column, 20);

    const auto valueOf = [&](int i) {
        const db::TField *f = fields[i];
        QString v;
        if (f->DataType() == db::ftBytes || f->DataType() == db::ftVarBytes)
            v = StrToHex(f->AsBytes());
        else if (f->DataType() != db::ftOraBlob && f->DataType() != db::ftOraClob)
            v = f->AsString();
        const QString quoted = QuoteTabularValue(v);
        if (asText[i] && quoted == v)
            return u'"' + v + u'"';
        return quoted;
    };
    QString block;
    int blockFirst = 1 + (horizontal ? 0 : titleSpan);
    int k = 0;
    for (; !qryData->Eof(); qryData->Next()) {
        if (k % kPollEvery == 0) {
            if (EscapePressed())
                break;
            ShowProgress(k + 1, total);
        }
        ++k;
        QString record;
        if (horizontal) {
            for (int i = 0; i < fields.size(); ++i)
                record += valueOf(i) + u"\r\n"_qs;
            sheet->Cells(row, column + k - 1 + titleSpan).PasteText(record);
            continue;
        }
        for (int i = 0; i < fields.size(); ++i)
            record += (i ? u"\t"_qs : QString()) + valueOf(i);
        record += u"\r\n"_qs;
        // Blocks stay below 64 KB; a record larger than that goes alone.
        if (!block.isEmpty() && block.size() + record.size() >= 65536) {
            sheet->Cells(row + blockFirst - 1, column).PasteText(block);
            block.clear();
            blockFirst = k + titleSpan;
        }
        block += record;
    }
    if (!block.isEmpty())
        sheet->Cells(row + blockFirst - 1, column).PasteText(block);

    sheet->Range(u"A1"_qs).Activate();
    QDir().mkpath(QFileInfo(file).absolutePath());
    book->SaveAs(file);
    o.ExcelDir = QFileInfo(file).absolutePath() + u'/';
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_ICONINFORMATION);
}

} // namespace vn
