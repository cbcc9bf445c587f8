#include "editors/objects/fview.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/fprint.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsourceddl.h"
#include "editors/objects/vnviewddl.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rgrant.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"
#include "sqltools/rexplan.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const DataGenerateClass = "TfrmDataGenerate";

TViewDocWriter &docWriter()
{
    static TViewDocWriter writer;
    return writer;
}

TViewReportClick &reportClick()
{
    static TViewReportClick click;
    return click;
}

} // namespace

const TvnEditorKind &TfrmView::ViewKind()
{
    static const TvnEditorKind kind{"vn::TfrmView", u"VIEW"_qs, 47, u"VIEW"_qs, true, true, true};
    return kind;
}

TfrmView::TfrmView(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, ViewKind(), owner, name, true)
{
    createControls();
}

TfrmView::TfrmView(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
                   int recordLimit)
    : TvnObjectEditor(objectWindow, ViewKind(), owner, name, false)
{
    createControls();
    fraDataPage->SetRecordLimit(recordLimit);
    if (startPage == pageData) {
        // The base knows the protocol's pages; the data page is the kind's.
        Open(pageDefine);
        pagObject->setCurrentWidget(tabData);
    } else {
        Open(startPage == pageSource || startPage == pageCross || startPage == pageGrant ? startPage
                                                                                          : pageDefine);
    }
}

void TfrmView::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmView editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmView::CreateDocSheet(TfrmObject *objectWindow, const QString &definition, const QString &owner,
                              const QString &name, platform::Worksheet &sheet, const TViewDocWriter &writer)
{
    TfrmView editor(objectWindow, owner, name);
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    try {
        editor.WriteCreateScript(script, {}, {});
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
    // A view that could not be read wrote no script.
    if (!script.data().isEmpty() && writer)
        writer(editor, definition, sheet);
}

void TfrmView::BuildReportMenu()
{
    std::function<void(const QString &)> click;
    if (reportClick())
        click = [this](const QString &definition) { ReportMenuClick(definition); };
    BuildReportEntries(2, btnOutput->menu(), click);
}

void TfrmView::ReportMenuClick(const QString &definition)
{
    if (!definition.isEmpty() && reportClick())
        reportClick()(*this, definition);
}

void TfrmView::createControls()
{
    qryView = CreateQuery(u"qryView"_qs);
    qryComment = CreateQuery(u"qryComment"_qs);
    qryColumn = CreateQuery(u"qryColumn"_qs);

    actDataGenerate = AddKindAction("actDataGenerate", u"生成(&W)"_qs, u"テーブルデータを自動生成します。"_qs, 103);
    const TOutputActions output = AddOutputActions(actDelete);
    actOutput = output.Output;
    actPrint = output.Print;
    actSave = output.Save;
    btnOutput = output.Button;
    connect(actDataGenerate, &QAction::triggered, this, [this] { Guarded([this] { actDataGenerateExecute(); }); });
    connect(actPrint, &QAction::triggered, this, [this] { Guarded([this] { actPrintExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { actSaveExecute(); }); });
    BuildReportMenu();

    // Definition: the comment over the column grid.
    auto *define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(0, 0, 0, 0);
    define->setSpacing(2);
    pnlFieldTop = new QWidget(tabDefine);
    pnlFieldTop->setObjectName(u"pnlFieldTop"_qs);
    auto *top = new QHBoxLayout(pnlFieldTop);
    top->setContentsMargins(6, 4, 6, 2);
    auto *label = new QLabel(u"コメント"_qs, pnlFieldTop);
    txtComment = new TvnStrEdit(pnlFieldTop);
    txtComment->setObjectName(u"txtComment"_qs);
    label->setBuddy(txtComment);
    top->addWidget(label);
    top->addWidget(txtComment, 1);
    define->addWidget(pnlFieldTop);
    grdColumn = new TvnStringGrid(tabDefine);
    grdColumn->setObjectName(u"grdColumn"_qs);
    grdColumn->SetColCount(6);
    grdColumn->SetFixedCols(0);
    grdColumn->SetFixedRows(1);
    grdColumn->SetRowCount(2);
    grdColumn->SetDefaultRowHeight(18);
    grdColumn->SetHeader({u"項目名"_qs, u"型"_qs, u"長さ"_qs, u"必須"_qs, u"省略時値"_qs, u"コメント"_qs});
    const int widths[] = {180, 100, 100, 60, 100};
    for (int c = 0; c < 5; ++c)
        grdColumn->SetColWidths(c, widths[c]);
    grdColumn->SetColumnStyle(colNotNull, geViewCheckBox);
    grdColumn->SetColumnStyle(colComment, geEllipsis);
    grdColumn->SetGridMode(geAccess);
    grdColumn->horizontalHeader()->setStretchLastSection(true);
    define->addWidget(grdColumn, 1);
    connect(txtComment, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    // Only the comments are edited here.
    connect(grdColumn, &TvnStringGrid::SelectCell, this, [this](int col, int) {
        if (col != colComment && grdColumn->EditorMode())
            grdColumn->SetEditorMode(false);
    });
    connect(grdColumn, &TvnStringGrid::ShowEditor, this, [](int col, TvnInplaceEditor *editor, int) {
        editor->setReadOnly(col != colComment);
    });
    connect(grdColumn, &TvnStringGrid::EditTextSet, this, [this] {
        if (Changed() || grdColumn->IsChanged())
            OnChange();
    });

    // Data and plan: the plan explains what the data page would send.
    tabData = new QWidget;
    tabData->setObjectName(u"tabData"_qs);
    auto *data = new QVBoxLayout(tabData);
    data->setContentsMargins(0, 0, 0, 0);
    fraDataPage = new TfraDataPage(TDataPageKind::View(), tabData);
    fraDataPage->setObjectName(u"fraDataPage"_qs);
    fraDataPage->SetColumnGrid(grdColumn);
    AddQuery(fraDataPage->fraData->qryData.get());
    AddQuery(fraDataPage->fraData->qryLob.get());
    data->addWidget(fraDataPage);
    connect(fraDataPage, &TfraDataPage::ReloadRequested, this, [this](bool revert) {
        Guarded([this, revert] {
            if (revert)
                Reload(fraDataPage);
            else
                pagObjectChange();
        });
    });
    pagObject->insertTab(pagObject->indexOf(tabSource) + 1, tabData, u"データ"_qs);
    tabExplan = new QWidget;
    tabExplan->setObjectName(u"tabExplan"_qs);
    auto *plan = new QVBoxLayout(tabExplan);
    plan->setContentsMargins(0, 0, 0, 0);
    fraExplan = new TfraExplan(tabExplan);
    fraExplan->setObjectName(u"fraExplan"_qs);
    plan->addWidget(fraExplan);
    // Only the plan until the user asks for the statistics.
    fraExplan->btnStat->setChecked(false);
    pagObject->insertTab(pagObject->indexOf(tabData) + 1, tabExplan, u"実行計画"_qs);

    for (QObject *box : {static_cast<QObject *>(txtName), static_cast<QObject *>(cmbSchema)})
        box->installEventFilter(this);
    if (cmbSchema->lineEdit())
        cmbSchema->lineEdit()->installEventFilter(this);
    txtSource->installEventFilter(this);
}

void TfrmView::InitQueries()
{
    for (access::TvnOraQuery *q : {qryView, qryComment, qryColumn})
        q->ParamCheck = true;
    qryView->SetSQLText(u"SELECT TEXT FROM ALL_VIEWS WHERE OWNER = :OWNER AND VIEW_NAME = :NAME"_qs);
    qryComment->SetSQLText(u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs);
    qryColumn->SetSQLText(ViewColumnQuery(ObjectWindow() ? ObjectWindow()->ServerVersion : 110000));
}

void TfrmView::ReadDefinition()
{
    if (IsNew())
        return;
    grdColumn->ClearCells();
    qryColumn->Close();
    qryColumn->Params().Items(0)->SetAsString(OwnerName());
    qryColumn->Params().Items(1)->SetAsString(ObjectName());
    qryColumn->Open();
    QList<QStringList> rows;
    for (; !qryColumn->Eof(); qryColumn->Next()) {
        auto f = [this](int i) { return qryColumn->Fields()[i]->AsString(); };
        const QString typeOwner = f(2).trimmed();
        const QString type = f(11) == u"YES"
                                 ? u"VIRTUAL"_qs
                                 : (typeOwner.isEmpty() ? QString() : QualifiedOwnerIf(typeOwner, OwnerName())) + f(1);
        const QString size = FormatColumnSize(f(1), f(3), f(4), f(5), f(9), f(10));
        rows << QStringList{f(0), type, size, f(6).trimmed(), f(7).trimmed(), f(8)};
    }
    qryColumn->Close();
    grdColumn->SetRowCount(qMax(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r)
        grdColumn->SetRows(r + 1, rows[r]);
    grdColumn->SetCurrentCell(colComment, 1);
    qryComment->Close();
    qryComment->Params().Items(0)->SetAsString(OwnerName());
    qryComment->Params().Items(1)->SetAsString(ObjectName());
    qryComment->Open();
    txtComment->setText(qryComment->Eof() ? QString() : qryComment->Fields()[0]->AsString());
    qryComment->Close();
}

void TfrmView::SaveValues()
{
    txtComment->SaveValue();
    grdColumn->SaveOriginal();
}

void TfrmView::GetCreateDDL(QStringList &lines)
{
    if (IsNew())
        return; // typed on the source page
    SQLWaitCursor wait;
    access::TvnOraQuery &q = OpenDefinition(*qryView);
    const QString text = q.Fields()[0]->AsString();
    q.Close();
    std::vector<TViewColumn> columns;
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        columns.push_back({grdColumn->Cells(colName, r).trimmed(), grdColumn->Cells(colComment, r), false});
    const bool list = ScriptMode == 1 ? Settings().ScriptOption.ViewCol : Settings().Option.ShowColumnSource;
    const bool force = ScriptMode == 1 && Settings().ScriptOption.ViewForce;
    lines << ViewSourceLines(CreateName(), columns, list, force, text, txtComment->text());
}

QStringList TfrmView::SourceDDL()
{
    QStringList lines;
    GetCreateDDL(lines);
    return lines;
}

void TfrmView::LoadKindPage()
{
    if (IsNew() || ScriptMode != 0 || (!IsPageActive(tabData) && !IsPageActive(tabExplan)))
        return;
    SetChanged(false);
    if (fraDataPage->OwnerName() != OwnerName() || fraDataPage->ObjectName() != ObjectName())
        fraDataPage->SetObject(ObjectWindow(), OwnerName(), ObjectName());
    QStringList names, types;
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        if (!grdColumn->Cells(colName, r).isEmpty()) {
            names << grdColumn->Cells(colName, r);
            types << grdColumn->Cells(colType, r);
        }
    fraDataPage->SetColumns(names, types);
    if (IsPageActive(tabData)) {
        fraDataPage->ShowData();
        return;
    }
    // The plan of the data page's statement, its binds not applied.
    fraExplan->SetStatement(fraDataPage->BuildDataQuery().SQL);
    if (!fraExplan->StatementText().isEmpty())
        fraExplan->Execute();
}

QStringList TfrmView::triggerLines()
{
    TfrmObject *w = ObjectWindow();
    QStringList out;
    if (IsNew() || !w)
        return out;
    QList<QPair<QString, QString>> triggers;
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT OWNER, TRIGGER_NAME FROM ALL_TRIGGERS WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME"_qs,
        {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        triggers.append({q->Fields()[0]->AsString(), q->Fields()[1]->AsString()});
    q->Close();
    // The trigger editor's script keeps a disabled trigger disabled; one
    // that cannot be scripted is left out.
    for (const auto &[owner, name] : triggers)
        out << w->ScriptToRun(57, owner, name, owner, name);
    return out;
}

QList<TvnObjectEditor::TvnStatePart> TfrmView::StateParts() const
{
    return {{u"ソース"_qs, u"SELECT TEXT FROM ALL_VIEWS WHERE OWNER = :1 AND VIEW_NAME = :2"_qs},
            {u"列"_qs, u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE FROM "
                      "ALL_TAB_COLUMNS WHERE OWNER = :1 AND TABLE_NAME = :2 ORDER BY COLUMN_ID"_qs},
            {u"コメント"_qs, u"SELECT NULL, COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :1 AND TABLE_NAME = :2 "
                           "UNION ALL SELECT COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER = :1 AND "
                           "TABLE_NAME = :2 AND COMMENTS IS NOT NULL ORDER BY 1"_qs}};
}

bool TfrmView::StatePartCompared(int part) const
{
    Q_UNUSED(part);
    return IsPageActive(tabSource);
}

void TfrmView::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndOwner();
    CheckLoadedState();
    const QStringList triggers = triggerLines();
    QStringList lines;
    if (IsPageActive(tabDefine)) {
        std::vector<TViewColumn> columns;
        for (int r = 1; r < grdColumn->RowCount(); ++r)
            columns.push_back({grdColumn->Cells(colName, r).trimmed(), grdColumn->Cells(colComment, r),
                               grdColumn->CellChanged(colComment, r)});
        lines = ViewChangeLines(CreateName(), columns, txtComment->IsChanged(), txtComment->text());
    } else if (IsPageActive(tabGrant)) {
        fraGrant->GetGrantDDL(lines);
    } else if (IsPageActive(tabSource)) {
        lines = SourceLines();
    }
    if (TrimBlanks(lines.join(u"\r\n"_qs)).isEmpty()) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONWARNING);
        SetIsNew(false);
        fraDataPage->ChosenColumns.clear();
        LoadDefinition();
        return;
    }
    lines << triggers;
    m_compiling = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_compiling};
    fraDataPage->ChosenColumns.clear();
    // Replacing the view drops its INSTEAD OF triggers until their scripts
    // run again: a run cut short in between is restored from the view's
    // script and the triggers as they stand now. Its grants stay with a
    // replaced view; those a drop took come back as their grantors made
    // them.
    TvnRecoveryPlan plan;
    if (!IsNew()) {
        const QStringList original = RestoreLines();
        if (!original.isEmpty()) {
            plan.Repair = original + triggers;
            plan.Restore = plan.Repair;
            plan.Grants = KeptGrants();
            plan.DropNew << DropStatement() << u"/"_qs;
            plan.IdentityQuery = IdentityQuery();
        }
    }
    ExecuteStatements(lines, OwnerName(), ObjectName(), plan);
}

void TfrmView::Reload(QObject *sender)
{
    // The load after a compile replaces the edits without asking.
    if (m_compiling) {
        LoadDefinition();
        return;
    }
    TvnObjectEditor::Reload(sender);
}

void TfrmView::txtNameExit(bool schema)
{
    if (!IsNew())
        return;
    QStringList lines = SourceLines();
    if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
        txtSource->setText(u"CREATE VIEW "_qs + OwnerName() + u'.' + ObjectName() + u" AS\nSELECT"_qs);
        return;
    }
    const QString before = schema ? m_enterOwner : m_enterName;
    const QString now = schema ? OwnerName() : ObjectName();
    if (before == now)
        return;
    if (schema ? RenameInSource(lines, before + u'.', now + u'.') : RenameInSource(lines, u'.' + before, u'.' + now))
        txtSource->setText(lines.join(u'\n'));
}

bool TfrmView::eventFilter(QObject *watched, QEvent *event)
{
    const bool schema = watched == cmbSchema || (cmbSchema && watched == cmbSchema->lineEdit());
    if ((schema || watched == txtName) && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        if (event->type() == QEvent::FocusOut)
            Guarded([this, schema] { txtNameExit(schema); });
        (schema ? m_enterOwner : m_enterName) = schema ? OwnerName() : ObjectName();
    }
    // The text waits for a name.
    if (watched == txtSource && event->type() == QEvent::FocusIn && txtName->IsEmpty() && IsNew())
        QMetaObject::invokeMethod(txtName, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    return TvnObjectEditor::eventFilter(watched, event);
}

void TfrmView::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (!actOutput)
        return;
    const bool ready = !IsNew() && !Changed();
    for (QAction *a : {actOutput, actPrint, actSave})
        a->setEnabled(ready);
    actDataGenerate->setEnabled(!IsNew() && TvnWindowFactories::Has(QString::fromLatin1(DataGenerateClass)));
    actDelete->setEnabled(!IsNew() && !IsPageActive(tabData));
}

void TfrmView::ChangedIsNew()
{
    // A new view is written on its source page alone, which stays current.
    QWidget *current = pagObject->currentWidget();
    {
        const QSignalBlocker block(pagObject);
        TvnObjectEditor::ChangedIsNew();
        for (QWidget *page : {tabDefine, tabData, tabExplan})
            if (page)
                pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
        if (tabSource)
            pagObject->setTabVisible(pagObject->indexOf(tabSource), true);
        pagObject->setCurrentWidget(IsNew() ? tabSource : current);
    }
    if (IsNew())
        txtName->setFocus();
}

void TfrmView::actDataGenerateExecute()
{
    TfrmObject *w = ObjectWindow();
    if (IsNew() || !w || !w->MainForm())
        return;
    TvnWindowArgs args;
    args.Owner = OwnerName();
    args.Name = ObjectName();
    w->MainForm()->OpenWindow(QString::fromLatin1(DataGenerateClass), w, args);
}

void TfrmView::actPrintExecute()
{
    if (IsNew() || Changed())
        return;
    PrintCreateDDL();
}

void TfrmView::SaveScript(const QString &fileName)
{
    WriteLinesTo(fileName, SourceDDL());
}

void TfrmView::actSaveExecute()
{
    if (!IsNew() && !Changed())
        SaveLinesAs(SourceDDL());
}

void RegisterViewEditor()
{
    TvnWindowClass view;
    view.ClassName = u"TfrmView"_qs;
    view.OwnedByConnection = true;
    view.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmView(connection, args.Owner, args.Name, args.Page, args.RowLimit);
    };
    view.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmView::CreateScript(connection, args, out);
    };
    if (docWriter())
        view.CreateDocSheet = [](TfrmObject *connection, const QString &definition, const QString &owner,
                                 const QString &name, platform::Worksheet &sheet) {
            TfrmView::CreateDocSheet(connection, definition, owner, name, sheet, docWriter());
        };
    TvnWindowFactories::Register(view);
}

void SetViewDocWriter(TViewDocWriter writer, TViewReportClick click)
{
    docWriter() = std::move(writer);
    reportClick() = std::move(click);
    RegisterViewEditor();
}

} // namespace vn
