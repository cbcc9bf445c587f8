#include "sqltools/rdata.h"

#include "access/dblink.h"
#include "access/dbvalue.h"
#include "access/odoraQuery.h"
#include "access/odoraSQLText.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/fmemo.h"
#include "controls/vndbgrid.h"
#include "controls/vnedset.h"
#include "controls/vngrid.h"
#include "main/fsavewait.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/vnevents.h"
#include "sqltools/flob.h"
#include "sqltools/rstatus_p.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

using namespace access;
using namespace datatext;

namespace
{

const QString kWidthV = QStringLiteral("COLWIDTH_V/");
const QString kWidthH = QStringLiteral("COLWIDTH_H/(ALL)");

// The button column is a plain widget: a tool bar costs more to make than
// the rest of the frame, and a script makes a frame per result.
QToolButton *toolButton(QWidget *column, const char *name, int image, const QString &hint)
{
    auto *b = new QToolButton(column);
    b->setObjectName(QLatin1String(name));
    b->setIcon(MainImage(image));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    column->layout()->addWidget(b);
    return b;
}

// The long fetch of a grid's last-record move, as the status bar tells it:
// how many records it holds while it runs, and where it ended.
void showFetchProgress(TvnCustomDBGrid::TFetchStage stage, int records)
{
    using Stage = TvnCustomDBGrid::TFetchStage;
    switch (stage) {
    case Stage::Fetching:
        sqltools_internal::ShowProgress(records, 0);
        break;
    case Stage::Stopped:
        sqltools_internal::ShowStatus(u"%1件まで取得して中断しました。"_qs.arg(records));
        break;
    case Stage::Done:
        sqltools_internal::ShowStatus(u"%1件を取得しました。"_qs.arg(records));
        break;
    }
}

QFrame *separator(QWidget *column)
{
    auto *line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->layout()->addWidget(line);
    return line;
}

TColumnClass classOf(const TvnOraQuery &q, const db::TField *f)
{
    if (!f || f->FieldNo <= 0)
        return TColumnClass::Other;
    return ColumnClassOf(q.GetFieldODataType(f->FieldNo), f->DataType());
}

// The text the platform's fields show for a LOB-class value.
QString lobDisplayText(const db::TField *f)
{
    const bool memo = f->DataType() == db::ftOraClob || f->DataType() == db::ftMemo;
    const QString word = memo ? u"(memo)"_qs : u"(blob)"_qs;
    return f->IsNull() ? word : AsciiUpper(word);
}

// The bind values of a query, kept while its text is set again and put back
// by name.
class SavedParams
{
public:
    explicit SavedParams(TvnOraQuery &q)
    {
        for (int i = 0; i < q.Params().Count(); ++i)
            m_saved.Add()->Assign(*q.Params().Items(i));
    }
    void restore(TvnOraQuery &q) { q.Params().AssignValues(m_saved); }

private:
    TOciParams m_saved;
};

} // namespace

TfraData::TLobEditor &TfraData::LobEditor()
{
    static TLobEditor editor = [](db::TDataSet *ds, db::TField *f, QByteArray &value,
                                  bool readOnly) {
        return TfrmLob::Execute(ds, f, value, readOnly);
    };
    return editor;
}

TfraData::TfraData(QWidget *owner, TWidgets widgets) : QWidget(owner)
{
    setObjectName(QStringLiteral("fraData"));
    buildQueries();
    Renew();
    if (widgets == TWidgets::Now)
        CreateWidgets();
}

void TfraData::Renew()
{
    TableName.clear();
    PopupColumn = PopupRow = 0;
    SetSQL(QString());
    SetUpdateMode(Settings().Option.UpdateMode);
    if (HasWidgets()) {
        ApplyEditorSettings(grdData1);
        ApplyEditorSettings(grdData2);
        btnUpdate->setEnabled(true);
    }
    qryData->UpdateToCommitFlag = Settings().Option.UpdateToCommit;
}

void TfraData::SetUpdateMode(bool on)
{
    m_updateMode = on;
    if (btnUpdate)
        btnUpdate->setChecked(on);
}

TfraData::~TfraData()
{
    // The grids let go of the dataset before it goes.
    if (HasWidgets()) {
        grdData1->SetDataSource(nullptr);
        grdData2->SetDataSource(nullptr);
    }
    qryData->AfterOpen = qryData->AfterClose = qryData->BeforeClose = nullptr;
    qryLob->AfterOpen = qryLob->AfterClose = qryLob->BeforeClose = nullptr;
}

void TfraData::CreateWidgets()
{
    if (HasWidgets())
        return;
    buildWidgets();
    ApplyEditorSettings(grdData1);
    ApplyEditorSettings(grdData2);
    btnUpdate->setChecked(m_updateMode);
    setGridOptions(!qryData->ReadOnly());
    scrButton->show();
    showGrid();
    enableActions();
    if (qryData->Active())
        applyColumnWidths();
}

void TfraData::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    CreateWidgets();
}

void TfraData::buildQueries()
{
    for (auto *q : {&qryData, &qryLob}) {
        *q = std::make_unique<TvnOraQuery>();
        (*q)->SetUnidirectional(false);
        (*q)->AfterOpen = (*q)->AfterClose = [this](db::TDataSet *) {
            Guarded([this] { qryDataAfterOpenClose(); });
        };
        (*q)->BeforeClose = [this](db::TDataSet *) { qryDataBeforeClose(); };
    }
    qryData->FetchParams().SetRowsetSize(100);
    // A timestamp reaches the grid and the exports whole: its fraction and
    // zone as the session writes them.
    qryData->DataFormat().SetEnableTimeStampString(true);
    qryData->Name = QStringLiteral("qryData");
    qryLob->Name = QStringLiteral("qryLob");
    // A save that meets another session's lock leaves the program
    // answering, says what it waits for and may be stopped.
    qryData->AroundWrite = [this](const std::function<void()> &write) { runSave(write); };
    dsrTableData = std::make_unique<db::TDataSource>(qryData.get());
}

void TfraData::buildWidgets()
{
    // Made with the widgets it lays out: a new layout posts a layout request,
    // and every later post of one walks the posted events, so a script's
    // frames that are never looked at would each make the next one dearer.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scrButton = new QScrollArea(this);
    scrButton->setObjectName(QStringLiteral("scrButton"));
    scrButton->setFrameShape(QFrame::NoFrame);
    scrButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tolLeft = new QWidget(scrButton);
    tolLeft->setObjectName(QStringLiteral("tolLeft"));
    tolLeft->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(tolLeft);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    btnUpdate = toolButton(tolLeft, "btnUpdate", 88, u"結果を編集可能にする"_qs);
    btnUpdate->setCheckable(true);
    connect(btnUpdate, &QToolButton::toggled, this, [this](bool on) { m_updateMode = on; });
    btnGridType = toolButton(tolLeft, "btnGridType", 87, u"出力方向変更"_qs);
    sepOutput = separator(tolLeft);
    btnExcel = toolButton(tolLeft, "btnExcel", 44, u"結果をExcelファイルに出力する"_qs);
    btnCopy = toolButton(tolLeft, "btnCopy", 21, u"結果をクリップボードに出力する"_qs);
    sepEdit = separator(tolLeft);
    btnIns = toolButton(tolLeft, "btnIns", 39, u"レコードの挿入"_qs);
    btnDel = toolButton(tolLeft, "btnDel", 40, u"レコードの削除"_qs);
    sepNavigate = separator(tolLeft);
    btnFirst = toolButton(tolLeft, "btnFirst", 37, u"先頭レコード"_qs);
    btnPrev = toolButton(tolLeft, "btnPrev", 35, u"前レコード"_qs);
    btnNext = toolButton(tolLeft, "btnNext", 36, u"次レコード"_qs);
    btnLast = toolButton(tolLeft, "btnLast", 38, u"最終レコード"_qs);
    column->addStretch(1);
    scrButton->setWidget(tolLeft);
    // A frame lower than its buttons scrolls them; the bar must not cover them.
    scrButton->setFixedWidth(tolLeft->sizeHint().width() +
                             scrButton->verticalScrollBar()->sizeHint().width() + 2);
    layout->addWidget(scrButton);

    const TDBGridOptions options = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator |
                                   dgColumnResize | dgColLines | dgRowLines | dgTabs |
                                   dgConfirmDelete | dgCancelOnExit | dgMultiSelect;
    grdData1 = new TvnDBGridV(this);
    grdData1->setObjectName(QStringLiteral("grdData1"));
    grdData2 = new TvnDBGridH(this);
    grdData2->setObjectName(QStringLiteral("grdData2"));
    for (TvnCustomDBGrid *g : {static_cast<TvnCustomDBGrid *>(grdData1),
                               static_cast<TvnCustomDBGrid *>(grdData2)}) {
        g->SetOptions(options);
        g->DefaultDrawing = false;
        const bool vertical = g == grdData1;
        g->OnDrawColumnCell = [this, vertical](QPainter &p, const QRect &r, int,
                                               TDBGridItem *item, bool hi) {
            drawCell(p, r, item, hi, vertical);
        };
        g->OnTitleClick = [this, g](TDBGridItem *item) {
            Guarded([&] { SortByField(g->Items()->IndexOf(item)); });
        };
        g->OnEditButtonClick = [this] { Guarded([this] { grdData1EditButtonClick(); }); };
        g->OnFetchProgress = showFetchProgress;
        g->OnCellText = [this, vertical](TDBGridItem *item) {
            return item->Field() ? shownCell(item->Field(), vertical).text : QString();
        };
        g->viewport()->installEventFilter(this);
        layout->addWidget(g, 1);
    }

    popRecord = new QMenu(this);
    popRecord->setObjectName(QStringLiteral("popRecord"));
    mnuIns = popRecord->addAction(u"レコードの挿入(&I)"_qs);
    mnuCopy = popRecord->addAction(u"レコードのコピー(&C)"_qs);
    mnuPaste = popRecord->addAction(u"レコードの貼り付け(&V)"_qs);
    mnuDel = popRecord->addAction(u"レコードの削除(&D)"_qs);
    popColumn = new QMenu(this);
    popColumn->setObjectName(QStringLiteral("popColumn"));
    mnuSort = popColumn->addAction(u"並び替え(&S)"_qs);
    mnugroup = popColumn->addMenu(u"集計情報を表示(&T)"_qs);
    mnugroup->setObjectName(QStringLiteral("mnugroup"));
    mnuCount = mnugroup->addAction(u"件数(&C)"_qs);
    mnuSum = mnugroup->addAction(u"合計(&S)"_qs);
    mnuAverage = mnugroup->addAction(u"平均(&A)"_qs);
    mnuMax = mnugroup->addAction(u"最大(&M)"_qs);
    mnuMin = mnugroup->addAction(u"最小(&N)"_qs);
    const std::pair<QAction *, const char *> names[] = {
        {mnuIns, "mnuIns"},     {mnuCopy, "mnuCopy"}, {mnuPaste, "mnuPaste"},
        {mnuDel, "mnuDel"},     {mnuSort, "mnuSort"}, {mnuCount, "mnuCount"},
        {mnuSum, "mnuSum"},     {mnuAverage, "mnuAverage"}, {mnuMax, "mnuMax"},
        {mnuMin, "mnuMin"}};
    for (const auto &[action, name] : names)
        action->setObjectName(QLatin1String(name));

    const auto guarded = [this](void (TfraData::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(btnUpdate, &QToolButton::clicked, this, guarded(&TfraData::btnUpdateClick));
    connect(btnGridType, &QToolButton::clicked, this, guarded(&TfraData::btnGridTypeClick));
    connect(btnExcel, &QToolButton::clicked, this, guarded(&TfraData::btnExcelClick));
    connect(btnCopy, &QToolButton::clicked, this, guarded(&TfraData::btnCopyClick));
    connect(btnIns, &QToolButton::clicked, this, guarded(&TfraData::btnInsClick));
    connect(btnDel, &QToolButton::clicked, this, guarded(&TfraData::btnDelClick));
    connect(btnFirst, &QToolButton::clicked, this, guarded(&TfraData::btnFirstClick));
    connect(btnPrev, &QToolButton::clicked, this, guarded(&TfraData::btnPrevClick));
    connect(btnNext, &QToolButton::clicked, this, guarded(&TfraData::btnNextClick));
    connect(btnLast, &QToolButton::clicked, this, guarded(&TfraData::btnLastClick));
    connect(mnuIns, &QAction::triggered, this, guarded(&TfraData::btnInsClick));
    connect(mnuDel, &QAction::triggered, this, guarded(&TfraData::btnDelClick));
    connect(mnuSort, &QAction::triggered, this, guarded(&TfraData::mnuSortClick));
    connect(mnuCopy, &QAction::triggered, this, [this] {
        VisibleGrid()->CopyToClipboard();
    });
    connect(mnuPaste, &QAction::triggered, this, [this] {
        Guarded([this] {
            grdData1->ShowEditor();
            if (TDBGridInplaceEdit *e = VisibleGrid()->InplaceEditor())
                e->PasteFromClipboard();
        });
    });
    const std::pair<QAction *, TAggregate> aggregates[] = {{mnuCount, TAggregate::Count},
                                                           {mnuSum, TAggregate::Sum},
                                                           {mnuAverage, TAggregate::Average},
                                                           {mnuMax, TAggregate::Max},
                                                           {mnuMin, TAggregate::Min}};
    for (const auto &[action, kind] : aggregates)
        connect(action, &QAction::triggered, this,
                [this, k = kind] { Guarded([&] { ShowAggregate(k); }); });
}

TDataHostKind TfraData::HostKind() const
{
    return m_host ? m_host->DataHostKind() : TDataHostKind::Other;
}

TvnCustomDBGrid *TfraData::VisibleGrid()
{
    CreateWidgets();
    return m_verticalShown ? static_cast<TvnCustomDBGrid *>(grdData1)
                           : static_cast<TvnCustomDBGrid *>(grdData2);
}

// ---- loading ---------------------------------------------------------------

void TfraData::SetSQL(const QString &text)
{
    m_sqlText = text;
    m_sortColumn.clear();
    m_sortDescending = false;
}

void TfraData::setGridOptions(bool editable)
{
    if (!HasWidgets())
        return;
    for (TvnCustomDBGrid *g : {static_cast<TvnCustomDBGrid *>(grdData1),
                               static_cast<TvnCustomDBGrid *>(grdData2)}) {
        if (!editable)
            g->HideEditor();
        const TDBGridOptions both = dgEditing | dgAlwaysShowEditor;
        g->SetOptions(editable ? g->Options() | both : g->Options() & ~both);
    }
}

void TfraData::PrepareQuery()
{
    SQLWaitCursor wait;
    qryData->Close();
    qryData->SetSQLText(m_sortColumn.isEmpty()
                            ? m_sqlText
                            : SortedSQL(m_sqlText, m_sortColumn, m_sortDescending));
    // A result the layer could not write back opens read-only.
    const bool readOnly = !m_updateMode || !UpdatableResult(m_sqlText);
    qryData->SetReadOnly(readOnly);
    setGridOptions(!readOnly);
}

void TfraData::OpenQuery()
{
    SQLWaitCursor wait;
    qryData->Prepare();
    const TDataHostKind kind = HostKind();
    const bool limited = kind == TDataHostKind::TableEditor ||
                         kind == TDataHostKind::ViewEditor || kind == TDataHostKind::MViewEditor;
    QLineEdit *record = limited && m_host ? m_host->txtRecord() : nullptr;
    if (record && !record->text().isEmpty()) {
        // The rows still come from the table, not from the wrapping view:
        // edits name it.
        const QString table = qryData->TableName();
        qryData->SetSQLText(LimitedSQL(qryData->SQL().join(u'\n'), record->text()));
        qryData->OwnUpdateSQL().SetTableName(table);
    } else {
        qryData->OwnUpdateSQL().SetTableName(QString());
    }
    qryData->Open();
}

// ---- open and close ----------------------------------------------------------

void TfraData::qryDataAfterOpenClose()
{
    const bool changed = qryData->Active() && settleFields();
    if (!HasWidgets())
        return;
    enableActions();
    if (!qryData->Active())
        return;
    // The grids laid themselves out when the query opened; only a field
    // hidden or made read-only here asks for it again.
    if (changed) {
        grdData1->LayoutChanged();
        grdData2->LayoutChanged();
    }
    applyColumnWidths();
    setEllipsisButtons();
}

void TfraData::enableActions()
{
    const bool open = qryData->Active();
    const bool writable = open && !qryData->ReadOnly();
    for (QToolButton *b : {btnCopy, btnFirst, btnPrev, btnNext, btnLast})
        b->setEnabled(open);
    btnIns->setEnabled(writable);
    btnDel->setEnabled(writable);
    for (QAction *a : {mnuSort, mnuCount, mnuSum, mnuAverage, mnuMax, mnuMin, mnuCopy})
        a->setEnabled(open);
    mnugroup->setEnabled(open);
    mnuIns->setEnabled(btnIns->isEnabled());
    mnuDel->setEnabled(btnDel->isEnabled());
    mnuPaste->setEnabled(btnDel->isEnabled());
}

bool TfraData::settleFields()
{
    const TDataHostKind kind = HostKind();
    db::TFields &fields = qryData->Fields();
    bool changed = false;
    auto set = [&changed](bool &flag, bool value) {
        changed = changed || flag != value;
        flag = value;
    };
    if (kind == TDataHostKind::TableEditor && fields.Count() > 0)
        set(fields[fields.Count() - 1]->Visible, false);
    for (int i = 0; i < fields.Count(); ++i) {
        db::TField *f = fields[i];
        if (f->FieldNo <= 0)
            continue;
        const TOCIVarDataType t = qryData->GetFieldODataType(f->FieldNo);
        if ((t == otCLOB || t == otBLOB) && kind != TDataHostKind::TableEditor)
            set(f->ReadOnly, true);
        if (t == otCFile || t == otBFile)
            set(f->ReadOnly, true);
    }
    return changed;
}

QString TfraData::tableMemoryFile() const
{
    QString dir = Settings().Option.TempDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    QDir().mkpath(dir);
    return dir + RemoveInvalidFileNameChars(TableName + u".ini"_qs);
}

void TfraData::applyColumnWidths()
{
    TDBGridColumns *cols = grdData1->Columns();
    if (cols->Count() >= 100)
        return;
    const int limit =
        QFontMetrics(grdData1->font()).horizontalAdvance(QString(Settings().Option.DataColWidthV, u'A'));
    const bool remembered = HostKind() == TDataHostKind::TableEditor && !TableName.isEmpty();
    if (!remembered) {
        // Nothing wider than the limit: no new layout.
        bool wide = false;
        for (int i = 0; i < cols->Count() && !wide; ++i)
            wide = cols->GetItem(i)->GetWidth() > limit;
        if (!wide)
            return;
    }
    grdData1->BeginLayout();
    if (remembered) {
        QSettings file(tableMemoryFile(), QSettings::IniFormat);
        for (int i = cols->Count() - 1; i >= 0; --i) {
            TColumn *c = cols->GetItem(i);
            const int stored = file.value(kWidthV + c->Title()->GetCaption(), 0).toInt();
            if (stored >= 1)
                c->SetWidth(stored);
            else if (c->GetWidth() > limit)
                c->SetWidth(limit);
        }
        const int h = file.value(kWidthH, 0).toInt();
        if (h > 0 && grdData2->GetDataSource())
            grdData2->SetDefaultColWidth(h);
    } else {
        for (int i = 0; i < cols->Count(); ++i) {
            TColumn *c = cols->GetItem(i);
            if (c->GetWidth() > limit)
                c->SetWidth(limit);
        }
    }
    grdData1->EndLayout();
}

void TfraData::qryDataBeforeClose()
{
    if (!qryData->Active() || HostKind() != TDataHostKind::TableEditor || TableName.isEmpty() ||
        !HasWidgets() || !grdData1->GetDataSource() || grdData1->Columns()->Count() >= 100)
        return;
    try {
        TDBGridColumns *cols = grdData1->Columns();
        ChangeSettingsFile(tableMemoryFile(), [&](QSettings &file) {
            for (int i = 0; i < cols->Count(); ++i)
                file.setValue(kWidthV + cols->GetItem(i)->Title()->GetCaption(),
                              cols->GetItem(i)->GetWidth());
            file.setValue(kWidthH, grdData2->DefaultColWidth());
        });
    } catch (const std::exception &e) {
        // Widths are a convenience: the close goes on.
        qWarning("column widths of %s not kept: %s", qPrintable(TableName), e.what());
    }
}

void TfraData::setEllipsisButtons()
{
    if (!qryData->Active())
        return;
    for (TvnCustomDBGrid *g : {static_cast<TvnCustomDBGrid *>(grdData1),
                               static_cast<TvnCustomDBGrid *>(grdData2)}) {
        TDBGridItems *items = g->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TDBGridItem *item = items->Item(i);
            const db::TField *f = item->Field();
            if (!f || f->FieldNo <= 0)
                continue;
            const TOCIVarDataType t = qryData->GetFieldODataType(f->FieldNo);
            const bool button = IsValueDialogType(f->DataType()) || t == otString ||
                                t == otChar || t == otDateTime;
            if (button)
                item->SetButtonStyle(cbsEllipsis);
        }
    }
}

void TfraData::btnGridTypeClick()
{
    m_verticalShown = !m_verticalShown;
    showGrid();
}

void TfraData::showGrid()
{
    if (!HasWidgets())
        return;
    grdData1->setVisible(m_verticalShown);
    grdData2->setVisible(!m_verticalShown);
    grdData1->SetDataSource(dsrTableData.get());
    grdData2->SetDataSource(dsrTableData.get());
    setEllipsisButtons();
}

// ---- drawing -----------------------------------------------------------------

TCellText TfraData::shownCell(const db::TField *f, bool vertical) const
{
    const TvnOption &o = Settings().Option;
    const TColumnClass cls = classOf(*qryData, f);
    const int mode = vertical ? 0 : o.DataShowMode;
    QString display;
    if (cls == TColumnClass::Lob)
        display = lobDisplayText(f);
    else
        display = TvnCustomDBGrid::CellText(f);
    TCellText cell = CellTextOf(cls, f->IsNull(), f->IsNull() ? QString() : f->AsString(), display,
                                o.ShowNull, mode);
    if (mode == 1 && cls != TColumnClass::Numeric)
        cell.align = Qt::AlignLeft;
    // One line: up to the first line break, tabs as blanks.
    for (const char16_t end : {u'\r', u'\n'})
        if (const qsizetype cut = cell.text.indexOf(end); cut >= 0)
            cell.text.truncate(cut);
    cell.text.replace(u'\t', u' ');
    return cell;
}

void TfraData::drawCell(QPainter &p, const QRect &rect, TDBGridItem *item, bool highlighted,
                        bool vertical)
{
    const db::TField *f = item->Field();
    if (!f)
        return;
    const TCellText cell = shownCell(f, vertical);
    p.save();
    p.setClipRect(rect.adjusted(0, 0, -1, -1));
    const QPalette &pal = palette();
    if (cell.nullMark)
        p.setPen(highlighted ? pal.color(QPalette::HighlightedText) : QColor(Qt::blue));
    else
        p.setPen(highlighted ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    const QRect inner = rect.adjusted(2, 2, -2, 0);
    p.drawText(inner, int(cell.align) | Qt::AlignTop, cell.text);
    p.restore();
}

// ---- sorting and menus -------------------------------------------------------

void TfraData::SortByField(int index)
{
    if (!qryData->Active() || index < 0)
        return;
    const QString n = QString::number(index + 1);
    if (m_sortColumn != n) {
        m_sortColumn = n;
        m_sortDescending = false;
    } else {
        m_sortDescending = !m_sortDescending;
    }
    SavedParams saved(*qryData);
    PrepareQuery();
    saved.restore(*qryData);
    OpenQuery();
}

void TfraData::mnuSortClick()
{
    SortByField(m_verticalShown ? PopupColumn : PopupRow);
}

db::TField *TfraData::popupField()
{
    const int index = m_verticalShown ? PopupColumn : PopupRow;
    TvnCustomDBGrid *g = VisibleGrid();
    if (index < 0 || index >= g->Items()->Count())
        return nullptr;
    return g->Items()->Item(index)->Field();
}

void TfraData::ShowAggregate(TAggregate kind)
{
    db::TField *f = popupField();
    if (!qryData->Active() || !f)
        return;
    TvnOraQuery q;
    q.SetDatabaseName(qryData->DatabaseName());
    q.ParamCheck = false;
    q.SetSQLText(AggregateSQL(kind, f->FieldName, m_sqlText));
    try {
        SQLWaitCursor wait;
        q.Open();
    } catch (const std::exception &) {
        ShowMessageBox(u"集計情報を求めることができません。"_qs, MB_ICONWARNING);
        return;
    }
    const db::TField *r = q.Fields()[0];
    if (q.Eof() || r->IsNull()) {
        q.Close();
        ShowMessageBox(u"レコードがありません"_qs, MB_ICONWARNING);
        throw db::EAbort();
    }
    const QString value = r->AsString();
    q.Close();
    ShowMessageBox(u'"' + f->FieldName + u'"' + AggregateLabel(kind) + value, MB_OK);
}

bool TfraData::eventFilter(QObject *watched, QEvent *event)
{
    if (dtpInputDate && watched == dtpInputDate) {
        if (event->type() == QEvent::FocusOut && !dtpInputDate->calendarWidget()->isVisible())
            dtpInputDateCloseUp();
        return false;
    }
    const bool vertical = watched == grdData1->viewport();
    TvnCustomDBGrid *g = vertical ? static_cast<TvnCustomDBGrid *>(grdData1)
                                  : static_cast<TvnCustomDBGrid *>(grdData2);
    if (watched != grdData1->viewport() && watched != grdData2->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        m_lastPress = m->position().toPoint();
        m_pressedGrid = g;
        if (m->button() == Qt::RightButton && btnUpdate->isVisible()) {
            // The record menu over the indicator, the column menu over the
            // titles.
            const QPoint at = m_lastPress;
            const int indicatorEdge = vertical ? g->GetCellRect(0, 0).right() + 10
                                               : g->GetCellRect(0, 0).bottom() + 17;
            const int titleEdge = vertical ? g->GetCellRect(0, 0).bottom() + 17
                                           : g->GetCellRect(0, 0).right();
            QMenu *menu = nullptr;
            if ((vertical ? at.x() : at.y()) < indicatorEdge)
                menu = popRecord;
            else if ((vertical ? at.y() : at.x()) < titleEdge)
                menu = popColumn;
            if (menu == popColumn) {
                // The grid column (row) of the cell pressed; the first one
                // when that fails.
                int index = 0;
                for (int i = 0; i < g->Items()->Count(); ++i) {
                    const QRect cell = vertical ? g->GetCellRect(i + 1, 0) : g->GetCellRect(0, i + 1);
                    if (cell.isValid() && (vertical ? cell.left() <= at.x() && at.x() <= cell.right()
                                                    : cell.top() <= at.y() && at.y() <= cell.bottom()))
                        index = i;
                }
                (vertical ? PopupColumn : PopupRow) = index;
            }
            if (menu) {
                menu->popup(g->viewport()->mapToGlobal(at));
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && m_updateMode) {
        Guarded([this] { grdData1EditButtonClick(); });
        return true;
    }
    return false;
}

// ---- editing -----------------------------------------------------------------

void TfraData::btnUpdateClick()
{
    if (!qryData->Active())
        return;
    qryData->Close();
    SavedParams saved(*qryData);
    PrepareQuery();
    saved.restore(*qryData);
    OpenQuery();
    if (m_updateMode && qryData->ReadOnly()) {
        ShowMessageBox(u"この結果セットには書き込み出来ません。"_qs, MB_ICONWARNING);
        SetUpdateMode(false);
    }
}

void TfraData::btnInsClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->SelectedRows()->Clear();
    qryData->Insert();
}

void TfraData::btnFirstClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->SelectedRows()->Clear();
    qryData->First();
}

void TfraData::btnPrevClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->SelectedRows()->Clear();
    qryData->Prior();
}

void TfraData::btnNextClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->SelectedRows()->Clear();
    qryData->Next();
}

void TfraData::btnLastClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->SelectedRows()->Clear();
    VisibleGrid()->GotoLast();
}

void TfraData::btnDelClick()
{
    if (!qryData->Active())
        return;
    if (ShowMessageBox(u"レコードを削除しますか？"_qs, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TBookmarkList *selected = VisibleGrid()->SelectedRows();
    if (selected->Count() == 0) {
        qryData->Delete();
        return;
    }
    {
        SQLWaitCursor wait;
        qryData->DisableControls();
        try {
            // One save: a failure or a stop leaves every selected record.
            qryData->WriteBatch([&] {
                for (int i = selected->Count() - 1; i >= 0; --i) {
                    qryData->GotoBookmark(selected->Items(i));
                    qryData->Delete();
                }
            });
        } catch (...) {
            qryData->EnableControls();
            selected->Clear();
            throw;
        }
        qryData->EnableControls();
        selected->Clear();
    }
    qryData->Close();
    qryData->Open();
}

void TfraData::grdData1EditButtonClick()
{
    if (!qryData->Active())
        return;
    TvnCustomDBGrid *g = VisibleGrid();
    db::TField *f = g->SelectedField();
    if (!f)
        return;
    g->exitActiveControl();
    tolLeft->setFocus();
    const TOCIVarDataType t = f->FieldNo > 0 ? qryData->GetFieldODataType(f->FieldNo) : otUnknown;
    const db::TFieldType ft = f->DataType();
    const bool hasButton = t == otString || t == otChar || t == otDateTime || IsValueDialogType(ft);
    if ((ft == db::ftString || ft == db::ftFixedChar || ft == db::ftWideString) && hasButton) {
        QString text = f->AsString();
        const QString before = text;
        if (TfrmMemo::Execute(text, this) == TfrmMemo::mrOk && text != before) {
            qryData->Edit();
            f->SetAsString(text);
        }
    }
    g->setFocus();
    if (IsValueDialogType(ft) && qryData->State() == db::dsBrowse) {
        const bool readOnly = HostKind() != TDataHostKind::TableEditor || f->ReadOnly ||
                              !m_updateMode;
        QByteArray value;
        if (!LobEditor()(qryData.get(), f, value, readOnly) || readOnly)
            return;
        if (ft == db::ftBlob || ft == db::ftMemo) {
            qryData->Edit();
            std::unique_ptr<QIODevice> out = qryData->CreateBlobStream(f, db::bmWrite);
            out->write(value);
            out->close();
        } else if (!TableName.isEmpty()) {
            WriteLob(f, value, ft == db::ftOraClob);
        }
        return;
    }
    if ((ft == db::ftDate || ft == db::ftDateTime || ft == db::ftTime) && hasButton) {
        QRect cell;
        // Over the cell last pressed with the mouse.
        if (m_pressedGrid == g)
            for (int c = 0; c <= g->FieldCount() + g->VisibleRecordCount() + 1; ++c)
                for (int r = 0; r <= g->FieldCount() + g->VisibleRecordCount() + 1; ++r) {
                    const QRect rc = g->GetCellRect(c, r);
                    if (rc.isValid() && rc.contains(m_lastPress))
                        cell = rc;
                }
        if (!cell.isValid())
            cell = QRect(0, 0, 120, g->RowHeight());
        const QPoint origin = g->viewport()->mapTo(this, cell.topLeft());
        makeInputDate();
        // A day before the picker's first (a year before Christ) it would
        // show as another: such a value is typed in the cell instead.
        if (!f->IsNull() && f->Value().toDateTime().date() < dtpInputDate->minimumDate()) {
            g->setFocus();
            return;
        }
        dtpInputDate->setGeometry(origin.x(), origin.y() + 1, cell.width() + 1, cell.height() + 2);
        const TvnOption &o = Settings().Option;
        const QString cellText = TrimControls(f->AsString());
        QString format = o.DateFormat;
        if (cellText.size() > o.DateFormat.size())
            format += u' ' + o.TimeFormat;
        const QSignalBlocker block(dtpInputDate);
        if (cellText.isEmpty()) {
            m_pickerFormat = QStringLiteral("g");
            dtpInputDate->setDisplayFormat(format);
            dtpInputDate->setDateTime(db::WallClock(QDateTime(QDate::currentDate(), QTime(0, 0))));
        } else {
            m_pickerFormat = format;
            dtpInputDate->setDisplayFormat(format);
            dtpInputDate->setDateTime(db::WallClock(f->Value().toDateTime()));
        }
        dtpInputDate->show();
        dtpInputDate->raise();
        dtpInputDate->setFocus();
        // The calendar drops down as a press on the picker's arrow drops it:
        // the editor opens it by no key.
        QStyleOptionComboBox arrow;
        arrow.initFrom(dtpInputDate);
        arrow.editable = true;
        arrow.subControls = QStyle::SC_All;
        const QPoint at = dtpInputDate->style()
                              ->subControlRect(QStyle::CC_ComboBox, &arrow,
                                               QStyle::SC_ComboBoxArrow, dtpInputDate)
                              .center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                          QPointF(dtpInputDate->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(dtpInputDate, &press);
    }
}

void TfraData::makeInputDate()
{
    // Most frames never edit a date: the picker is made at its first use.
    if (dtpInputDate)
        return;
    dtpInputDate = new QDateTimeEdit(this);
    dtpInputDate->setObjectName(QStringLiteral("dtpInputDate"));
    dtpInputDate->setCalendarPopup(true);
    // A DATE has no zone: the picker shows and returns its fields as they
    // are, never moved by the machine's offset or a daylight-saving gap.
    dtpInputDate->setTimeSpec(Qt::UTC);
    dtpInputDate->hide();
    connect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this,
            [this] { Guarded([this] { dtpInputDateChange(); }); });
    dtpInputDate->installEventFilter(this);
}

void TfraData::dtpInputDateChange()
{
    if (!qryData->Active() || !dtpInputDate || !dtpInputDate->isVisible())
        return;
    db::TField *f = VisibleGrid()->SelectedField();
    if (!f)
        return;
    if (m_pickerFormat == u"g")
        m_pickerFormat = Settings().Option.DateFormat;
    if (!db::IsEditState(qryData->State()))
        qryData->Edit();
    f->SetValue(db::WallClock(dtpInputDate->dateTime()));
}

void TfraData::dtpInputDateCloseUp()
{
    if (dtpInputDate)
        dtpInputDate->hide();
    VisibleGrid()->setFocus();
}

// ---- LOB write ----------------------------------------------------------------

void TfraData::WriteLob(db::TField *field, const QByteArray &value, bool clob)
{
    db::TFields &fields = qryData->Fields();
    const QString rowId = fields[fields.Count() - 1]->AsString();
    if (qryLob->DatabaseName() != qryData->DatabaseName())
        qryLob->SetDatabaseName(qryData->DatabaseName());
    QString caption = field->DisplayName();
    // A title set on the grid names the column; a frame without grids has none.
    for (int i = 0; HasWidgets() && i < grdData1->Items()->Count(); ++i)
        if (grdData1->Items()->Item(i)->Field() == field)
            caption = grdData1->Items()->Item(i)->Title()->GetCaption();
    SQLWaitCursor wait;
    runSave([&] { writeLobChunks(caption, rowId, value, clob); });
    requestReRead();
}

void TfraData::writeLobChunks(const QString &caption, const QString &rowId, const QByteArray &value,
                              bool clob)
{
    // A failed chunk must not leave the value emptied or half written for
    // the next COMMIT of this connection to keep.
    qryLob->SetSQLText(u"SAVEPOINT VN_LOB_WRITE"_qs);
    qryLob->ExecSQL();
    try {
        // A stop that came as the savepoint ended reached no statement: the
        // emptying, which may wait on another session's row, must not run.
        TvnSaveWait::ThrowIfStopped(FindDatabase(qryLob->DatabaseName()));
        qryLob->SetSQLText(LobEmptySQL(TableName, caption, clob));
        qryLob->ParamByName(u"c"_qs)->SetAsString(rowId);
        qryLob->ExecSQL();
        const QList<QByteArray> chunks = LobChunks(value, clob);
        if (!chunks.isEmpty()) {
            qryLob->SetSQLText(LobAppendSQL(TableName, caption, clob));
            for (const QByteArray &chunk : chunks) {
                TvnSaveWait::ThrowIfStopped(FindDatabase(qryLob->DatabaseName()));
                qryLob->ParamByName(u"a"_qs)->SetAsInteger(LobChunkAmount(chunk, clob));
                QBuffer buffer;
                buffer.setData(chunk);
                buffer.open(QIODevice::ReadOnly);
                qryLob->ParamByName(u"b"_qs)->LoadFromStream(buffer, clob ? db::ftMemo : db::ftBlob);
                qryLob->ParamByName(u"c"_qs)->SetAsString(rowId);
                qryLob->ExecSQL();
            }
        }
    } catch (...) {
        try {
            qryLob->SetSQLText(u"ROLLBACK TO SAVEPOINT VN_LOB_WRITE"_qs);
            qryLob->ExecSQL();
        } catch (const std::exception &e) {
            qWarning("the LOB write could not be undone: %s", e.what());
        }
        throw;
    }
    if (m_host)
        m_host->ExecSQL(u"COMMIT"_qs);
}

void TfraData::runSave(const std::function<void()> &save)
{
    TvnSaveWait::Run(FindDatabase(qryData->DatabaseName()), this, [this] { return savedRowText(); }, save);
}

QString TfraData::savedRowText() const
{
    const TDataHostKind kind = HostKind();
    const bool editor = kind == TDataHostKind::TableEditor || kind == TDataHostKind::ViewEditor ||
                        kind == TDataHostKind::MViewEditor;
    const QString table = editor && !TableName.isEmpty() ? TableName : qryData->PSGetTableName();
    // The first values the grid shows tell the row, as the user knows it;
    // an edited value as the row held it before.
    const bool edited = qryData->State() == db::dsEdit;
    QStringList values;
    for (int i = 0; i < qryData->Fields().Count() && values.size() < 3; ++i) {
        const db::TField *f = qryData->Fields()[i];
        if (!f->Visible || f->IsBlob())
            continue;
        QString text = TvnCustomDBGrid::CellText(f);
        if (edited && f->OldValue() != f->Value())
            text = f->OldValue().isNull() ? u"(NULL)"_qs : f->OldValue().toString();
        if (text.size() > 30)
            text = text.left(30) + u'…';
        values << f->FieldName + u'=' + text;
    }
    return values.isEmpty() ? u"表 %1 の行"_qs.arg(table)
                            : u"表 %1 の行（%2）"_qs.arg(table, values.join(u", "_qs));
}

void TfraData::requestReRead()
{
    if (!m_host)
        return;
    if (HostKind() == TDataHostKind::SQLWindow)
        m_host->ExecuteAgain();
    else
        platform::sendMessage(m_host->HostWidget(), platform::WM_RELOAD);
}

QString TfraData::columnComment(int position, const QString &displayName) const
{
    TvnStringGrid *grid = m_host ? m_host->ColumnGrid() : nullptr;
    const TDataHostKind k = HostKind();
    if (!grid || (k != TDataHostKind::TableEditor && k != TDataHostKind::ViewEditor))
        return displayName;
    QString comment;
    if (position >= 0) {
        if (position + 1 < grid->RowCount())
            comment = grid->Cells(5, position + 1);
    } else {
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(0, r) == displayName)
                comment = grid->Cells(5, r);
    }
    return comment.isEmpty() ? displayName : comment;
}

} // namespace vn
