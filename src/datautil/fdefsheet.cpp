#include "datautil/fdefsheet.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fview.h"
#include "editors/tables/ftable.h"
#include "editors/tables/rstorage.h"
#include "main/fmain.h"
#include "main/rcross.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnusercmd.h"
#include "platform/workbook.h"

#include <QFileInfo>
#include <QTreeWidget>

namespace vn
{

namespace
{

QString treeText(const QTreeWidget *tree)
{
    QList<std::pair<int, QString>> entries;
    const std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item,
                                                                       int level) {
        entries.append({level, item->text(0)});
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return DependencyText(entries);
}

// The dependency trees, loaded when a header item asks for them.
void addDependencies(TvnObjectEditor &editor, const TvnDefDocument &doc, TvnDocSource &s)
{
    const bool wanted = std::any_of(doc.Header.cbegin(), doc.Header.cend(), [](const TvnDefItem &i) {
        return i.Item == diCross || i.Item == diCoverCross;
    });
    if (!wanted || !editor.fraCross)
        return;
    editor.fraCross->LoadDependencies(editor.cmbSchema->currentText(), editor.txtName->text());
    s.Header[diCross] = treeText(editor.fraCross->lstTree1);
    s.Header[diCoverCross] = treeText(editor.fraCross->lstTree2);
}

// All rows of a view's grid, blank ones included: each is a record.
QList<TTableColumn> gridRows(const TvnStringGrid *grid)
{
    QList<TTableColumn> out;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
        out.append({grid->Cells(TfrmView::colName, r), grid->Cells(TfrmView::colType, r),
                    grid->Cells(TfrmView::colSize, r), grid->IsChecked(TfrmView::colNotNull, r),
                    grid->Cells(TfrmView::colDefault, r), grid->Cells(TfrmView::colComment, r)});
    return out;
}

template <class Editor>
void fillSheet(Editor &editor, const QString &definition, platform::Worksheet &sheet,
               TvnDocSource (*source)(Editor &, const TvnDefDocument &))
{
    const TvnDefDocument doc = ReadSheetDefinition(DefinitionFolder() + definition + u".def"_qs);
    FillDocSheet(doc, source(editor, doc), sheet);
}

} // namespace

TvnDocSource TableDocSource(TfrmTable &t, const TvnDefDocument &doc)
{
    TvnDocSource s;
    s.Header = {{diSchema, t.cmbSchema->currentText()}, {diComment, t.txtComment->text()},
                {diTableName, t.txtName->text()}};
    if (const TfraStorage *f = t.fraStorage) {
        const std::pair<int, QLineEdit *> fields[] = {
            {diPctFree, f->txtPctFree}, {diPctUsed, f->txtPctUsed}, {diIniTrans, f->txtTrnInit},
            {diMaxTrans, f->txtTrnMax}, {diInitExt, f->txtInit},    {diNextExt, f->txtNext},
            {diPctInc, f->txtPctInc},   {diMinExt, f->txtMin},      {diMaxExt, f->txtMax},
            {diFreeList, f->txtList},   {diFreeGroup, f->txtListG}, {diPartKey, f->txtPartItem}};
        for (const auto &[item, field] : fields)
            if (field)
                s.Header[item] = field->text();
        const std::pair<int, QComboBox *> boxes[] = {
            {diStorageType, f->cmbStorageType}, {diStorage, f->cmbTBS}, {diBufferPool, f->cmbBufPool}};
        for (const auto &[item, box] : boxes)
            if (box)
                s.Header[item] = box->currentText();
        const std::pair<int, QCheckBox *> checks[] = {
            {diLogging, f->chkLogging}, {diCache, f->chkCache}, {diRowMovement, f->chkRowMovement}};
        for (const auto &[item, check] : checks)
            if (check)
                s.Header[item] = check->isChecked();
    }
    addDependencies(t, doc, s);
    for (const TTableColumn &c : t.GridColumns())
        if (!c.Name.isEmpty())
            s.Columns << c;
    s.PrimaryKey = t.PrimaryKeyColumns;
    for (int i = 0; i < t.lstConst->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = t.lstConst->topLevelItem(i);
        for (int k = 0; k < top->childCount(); ++k) {
            const auto *node = dynamic_cast<const TvnTreeNode *>(top->child(k));
            const int kind = top->child(k)->data(0, Qt::UserRole).toInt();
            if (!node || (kind != TfrmTable::nodeConstraint && kind != TfrmTable::nodeIndex &&
                          kind != TfrmTable::nodeInvisibleIndex))
                continue;
            s.Constraints.append({kind, node->text(0), node->SubItems().value(TfrmTable::subParameter)});
        }
    }
    return s;
}

TvnDocSource ViewDocSource(TfrmView &v, const TvnDefDocument &doc)
{
    TvnDocSource s;
    s.View = true;
    s.Header = {{diSchema, v.cmbSchema->currentText()}, {diComment, v.txtComment->text()},
                {diViewName, v.txtName->text()}};
    if (std::any_of(doc.Header.cbegin(), doc.Header.cend(),
                    [](const TvnDefItem &i) { return i.Item == diDDL; })) {
        QString ddl;
        for (const QString &line : v.SourceDDL())
            ddl += line + u"\r\n"_qs;
        s.Header[diDDL] = ddl;
    }
    addDependencies(v, doc, s);
    s.Columns = gridRows(v.grdColumn);
    return s;
}

void WriteDocReport(TvnObjectEditor &editor, const QString &definition,
                    const std::function<TvnDocSource(const TvnDefDocument &)> &source)
{
    if (definition.isEmpty())
        return;
    TvnOption &o = Settings().Option;
    QString dir = o.ExcelDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(dir + editor.txtName->text() + platform::ExcelExt(o.ExcelExt).toLower());
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    request.OverwritePrompt = true;
    const std::optional<QString> chosen = PromptSaveFileName(&editor, request);
    if (!chosen)
        return;
    {
        SQLWaitCursor wait;
        try {
            WriteDocFile(DefinitionFolder(), definition, *chosen, source);
        } catch (const EDocumentError &e) {
            if (e.kind() != EDocumentError::Malformed)
                throw;
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            throw db::EAbort();
        }
        if (TfrmMain *main = TfrmMain::Instance())
            main->ShowObjectCount();
    }
    ShowMessageBox(u"ファイルが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
    o.ExcelDir = QFileInfo(*chosen).absolutePath() + u'/';
}

void RegisterDefinitionSheets()
{
    SetTableDocWriter(
        [](TfrmTable &t, const QString &definition, platform::Worksheet &sheet) {
            fillSheet(t, definition, sheet, &TableDocSource);
        },
        [](TfrmTable &t, const QString &definition) {
            WriteDocReport(t, definition, [&](const TvnDefDocument &doc) { return TableDocSource(t, doc); });
        });
    SetViewDocWriter(
        [](TfrmView &v, const QString &definition, platform::Worksheet &sheet) {
            fillSheet(v, definition, sheet, &ViewDocSource);
        },
        [](TfrmView &v, const QString &definition) {
            WriteDocReport(v, definition, [&](const TvnDefDocument &doc) { return ViewDocSource(v, doc); });
        });
}

} // namespace vn
