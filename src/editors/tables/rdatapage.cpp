#include "editors/tables/rdatapage.h"

#include "editors/objects/vnobjedit.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/vnevents.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidgetItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vn
{

namespace
{

QToolButton *dataPageButton(QToolBar *bar, const char *name, const QString &hint, int image)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MainImage(image));
    b->setToolTip(hint);
    b->setFixedSize(24, 24);
    bar->addWidget(b);
    return b;
}

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

const int kPanelHeight = 24;

} // namespace

TfraDataPage::TfraDataPage(const TDataPageKind &kind, QWidget *parent)
    : QWidget(parent), m_kind(kind)
{
    setObjectName(u"fraDataPage"_qs);
    buildWidgets();
    btnWhere->setChecked(Settings().Option.ShowWhereGrid);
    btnWhereClick();
}

TfraDataPage::~TfraDataPage()
{
    // Closing the window closes the rows first, while the grids that show
    // them still exist.
    if (fraData)
        fraData->qryData->Close();
}

void TfraDataPage::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splWhere = new QSplitter(Qt::Vertical, this);
    splWhere->setObjectName(u"splWhere"_qs);
    splWhere->setChildrenCollapsible(false);
    layout->addWidget(splWhere);

    pnlWhere = new QWidget(splWhere);
    pnlWhere->setObjectName(u"pnlWhere"_qs);
    auto *whereLayout = new QHBoxLayout(pnlWhere);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    whereLayout->setSpacing(0);

    tolField = new QToolBar(pnlWhere);
    tolField->setObjectName(u"tolField"_qs);
    tolField->setIconSize(QSize(16, 16));
    btnExec = dataPageButton(tolField, "btnExec", u"データを表示"_qs, 28);
    btnField = dataPageButton(tolField, "btnField", u"表示項目の指定"_qs, 12);
    btnWhere = dataPageButton(tolField, "btnWhere", u"抽出条件・ソート順設定"_qs, 96);
    btnWhere->setCheckable(true);
    btnGrdWhereClear =
        dataPageButton(tolField, "btnGrdWhereClear", u"抽出条件・ソート順設定クリア"_qs, 117);
    // A widget on a tool bar shows and hides through its action.
    m_clearAction = tolField->actions().constLast();
    whereLayout->addWidget(tolField, 0, Qt::AlignTop);

    auto *right = new QWidget(pnlWhere);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    whereLayout->addWidget(right, 1);

    pnlWhere3 = new QWidget(right);
    pnlWhere3->setObjectName(u"pnlWhere3"_qs);
    pnlWhere3->setFixedHeight(kPanelHeight);
    lblWhere = new QLabel(u" 条件"_qs, pnlWhere3);
    lblWhere->setObjectName(u"lblWhere"_qs);
    cmbWhere = new TvnComboBox(pnlWhere3);
    cmbWhere->setObjectName(u"cmbWhere"_qs);
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(20);
    cmbWhere->setWantReturns(false);
    cmbWhere->setInsertPolicy(QComboBox::NoInsert);
    lblRecord = new QLabel(u"表示件数"_qs, pnlWhere3);
    lblRecord->setObjectName(u"lblRecord"_qs);
    txtRecordEdit = new TvnNumEdit(pnlWhere3);
    txtRecordEdit->setObjectName(u"txtRecord"_qs);
    txtRecordEdit->setMaxLength(9);
    txtRecordEdit->setWantReturns(false);
    lblWhere->setBuddy(cmbWhere);
    lblRecord->setBuddy(txtRecordEdit);
    pnlWhere3->installEventFilter(this);
    rightLayout->addWidget(pnlWhere3);

    pnlWhere2 = new QWidget(right);
    pnlWhere2->setObjectName(u"pnlWhere2"_qs);
    auto *gridLayout = new QHBoxLayout(pnlWhere2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, pnlWhere2);
    spl2->setObjectName(u"spl2"_qs);
    gridLayout->addWidget(spl2);
    rightLayout->addWidget(pnlWhere2, 1);

    grdWhere = new TvnStringGrid(spl2);
    grdWhere->setObjectName(u"grdWhere"_qs);
    grdWhere->SetFixedCols(0);
    grdWhere->SetColCount(ccCount);
    grdWhere->SetRowCount(2);
    grdWhere->SetFixedRows(1);
    grdWhere->SetDefaultRowHeight(18);
    grdWhere->SetHeader({u"項目名"_qs, u"＝(一致)"_qs, u"＜＞(不一致)"_qs, u"≦(下限値)"_qs,
                         u"≧(上限値)"_qs, u"LIKE(部分一致)"_qs, u"ソート順序"_qs});
    const int widths[ccCount] = {200, 120, 120, 120, 120, 120, 80};
    for (int c = 0; c < ccCount; ++c)
        grdWhere->SetColWidths(c, widths[c]);
    grdWhere->SetGridMode(geAccess);
    spl2->addWidget(grdWhere);

    grdParam = new TvnStringGrid(spl2);
    grdParam->setObjectName(u"grdParam"_qs);
    grdParam->SetColCount(2);
    grdParam->SetRowCount(2);
    grdParam->SetFixedRows(1);
    grdParam->SetFixedCols(1);
    grdParam->SetDefaultRowHeight(16);
    grdParam->SetCells(0, 0, u"バインド変数名"_qs);
    grdParam->SetCells(1, 0, u"値"_qs);
    spl2->addWidget(grdParam);
    grdParam->hide();
    spl2->setStretchFactor(0, 1);

    fraData = new TfraData(splWhere);
    fraData->setObjectName(u"fraData"_qs);
    fraData->SetHost(this);
    splWhere->addWidget(pnlWhere);
    splWhere->addWidget(fraData);
    splWhere->setStretchFactor(1, 1);

    const auto reload = [this](bool revert) { Guarded([&] { emit ReloadRequested(revert); }); };
    connect(btnExec, &QToolButton::clicked, this, [reload] { reload(true); });
    connect(btnField, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnFieldClick(); }); });
    connect(btnWhere, &QToolButton::clicked, this, [this] { btnWhereClick(); });
    connect(btnGrdWhereClear, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnGrdWhereClearClick(); }); });
    connect(grdWhere, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { grdWhereSelectCell(grdWhere->Col(), grdWhere->Row()); });
    for (QObject *o :
         {static_cast<QObject *>(cmbWhere), static_cast<QObject *>(cmbWhere->lineEdit()),
          static_cast<QObject *>(txtRecordEdit)})
        o->installEventFilter(this);
}

// ---- the host's side -------------------------------------------------------------

void TfraDataPage::SetObject(TfrmObject *window, const QString &owner, const QString &name)
{
    m_window = window;
    m_owner = owner;
    m_name = name;
    if (window) {
        const QString database = window->dbsMain()->DatabaseName();
        fraData->qryData->SetDatabaseName(database);
        fraData->qryLob->SetDatabaseName(database);
    }
    QStringList items;
    LoadWhereHistory(owner, name, items);
    cmbWhere->clear();
    cmbWhere->addItems(items);
    cmbWhere->setCurrentIndex(-1);
    cmbWhere->clearEditText();
}

void TfraDataPage::SetRecordLimit(qint64 limit)
{
    if (limit > 0)
        txtRecordEdit->SetInteger(limit);
}

QLineEdit *TfraDataPage::txtRecord() const
{
    return txtRecordEdit;
}

void TfraDataPage::ExecSQL(const QString &sql)
{
    if (!m_window)
        throw std::logic_error("The data page has no connection window");
    m_window->ExecSQL(sql);
}

QList<TConditionRow> TfraDataPage::conditionRows() const
{
    QList<TConditionRow> rows;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        TConditionRow row;
        row.Column = grdWhere->Cells(ccName, r);
        if (row.Column.isEmpty())
            continue;
        row.Type = m_types.value(r - 1);
        for (int c = ccEqual; c <= ccSort; ++c)
            row.SetCell(c, grdWhere->Cells(c, r));
        rows << row;
    }
    return rows;
}

void TfraDataPage::setConditionRows(const QList<TConditionRow> &rows)
{
    grdWhere->SetCurrentCell(1, 1);
    grdWhere->ClearCells();
    grdWhere->SetRowCount(std::max<int>(2, rows.size() + 1));
    const QBrush fixed = palette().button();
    for (int i = 0; i < rows.size(); ++i) {
        const TConditionRow &row = rows.at(i);
        grdWhere->SetCells(ccName, i + 1, row.Column);
        for (int c = ccEqual; c <= ccSort; ++c)
            grdWhere->SetCells(c, i + 1, row.Cell(c));
        // The names look fixed: they are not conditions to type.
        if (QTableWidgetItem *item = grdWhere->item(i, ccName))
            item->setBackground(fixed);
    }
}

void TfraDataPage::SetColumns(const QStringList &names, const QStringList &types)
{
    grdWhere->SetEditorMode(false);
    const QList<TConditionRow> rows = RebuildConditionRows(m_kind, conditionRows(), names, types,
                                                           Settings().Option.WhereAutoQuote);
    m_types = types;
    setConditionRows(rows);
    ChosenColumns = PrunedChosenColumns(ChosenColumns, names);
}

void TfraDataPage::LoadColumns()
{
    if (!m_window)
        throw std::logic_error("The data page has no connection window");
    QStringList names;
    access::TvnOraQuery *q = m_window->OpenQueryParams(
        u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :TABLENAME ORDER BY COLUMN_ID"_qs,
        {m_owner, m_name});
    for (; !q->Eof(); q->Next())
        names << q->Fields()[0]->AsString();
    q->Close();
    SetColumns(names, QStringList());
}

// ---- showing the rows ------------------------------------------------------------

TDataQuery TfraDataPage::BuildDataQuery()
{
    if (!RecordLimitAccepted(txtRecordEdit->text())) {
        ShowMessageBox(u"表示件数には1以上の整数を入力して下さい。"_qs, MB_ICONWARNING);
        txtRecordEdit->setFocus();
        throw db::EAbort();
    }
    TDataQueryInput input;
    input.Owner = m_owner;
    input.Name = m_name;
    input.ChosenColumns = ChosenColumns;
    input.ClobToChar = Settings().Option.CLOB_TO_CHAR;
    input.FreeCondition = cmbWhere->currentText();
    QList<TConditionRow> rows = conditionRows();
    for (const TConditionRow &row : rows)
        input.Types.insert(row.Column, row.Type);
    const TDataQuery query = vn::BuildDataQuery(m_kind, input, rows);
    // The sort cells now show the positions the ORDER BY gave them.
    for (int r = 1, i = 0; r < grdWhere->RowCount() && i < rows.size(); ++r)
        if (grdWhere->Cells(ccName, r) == rows.at(i).Column)
            grdWhere->SetCells(ccSort, r, rows.at(i++).Cell(ccSort));

    if (!input.FreeCondition.isEmpty()) {
        // Added to the lines as the file holds them now: another copy of the
        // program may have remembered some since this page read them.
        const QStringList items =
            ChangeWhereHistory(m_owner, m_name, [&input](QStringList &stored) {
                stored = RememberedConditions(stored, input.FreeCondition);
            });
        cmbWhere->clear();
        cmbWhere->addItems(items);
        cmbWhere->setCurrentIndex(0);
    }
    return query;
}

void TfraDataPage::ApplyBindVariables(access::TOciParams &params)
{
    const auto bind = [](access::TOciParam *p, const QString &value) {
        p->SetOParamType(access::odInOut);
        p->SetODataType(access::otString);
        p->SetODataSize(std::max(int(value.toUtf8().size()) + 1, 255));
        p->SetAsString(value);
    };
    QList<access::TOciParam *> asked;
    for (int i = 0; i < params.Count(); ++i) {
        access::TOciParam *p = params.Items(i);
        const int own = m_bindNames.indexOf(p->Name(), Qt::CaseInsensitive);
        if (own >= 0)
            bind(p, m_bindValues.at(own));
        else
            asked << p;
    }
    if (asked.isEmpty()) {
        grdParam->hide();
        return;
    }
    bool ask = false;
    if (grdParam->isHidden()) {
        const int width = pnlWhere2->width() / 3;
        spl2->setSizes({pnlWhere2->width() - width, width});
        grdParam->SetColWidths(1, std::max(40, width - grdParam->ColWidths(0) - 1));
        ask = true;
    }
    const int count = asked.size();
    if (grdParam->RowCount() != count + 1) {
        grdParam->SetRowCount(count + 1);
        ask = true;
    }
    grdParam->SetCells(0, 0, u"バインド変数名"_qs);
    grdParam->SetCells(1, 0, u"値"_qs);
    for (int r = 1; r <= count; ++r) {
        const QString name = asked.at(r - 1)->Name();
        if (grdParam->Cells(0, r) != name) {
            grdParam->SetCells(1, r, QString());
            ask = true;
        }
        grdParam->SetCells(0, r, name);
    }
    grdParam->SetFixedRows(1);
    grdParam->SetCurrentCell(1, 1);
    grdParam->show();
    if (ask) {
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, u"バインド変数値を入力して下さい。"_qs);
        throw db::EAbort();
    }
    for (int r = 1; r <= count; ++r)
        bind(asked.at(r - 1), grdParam->Cells(1, r));
}

void TfraDataPage::ShowData()
{
    if (grdWhere->hasFocus() || grdWhere->EditorMode())
        grdWhere->SetEditorMode(false);
    grdParam->SetEditorMode(false);
    fraData->TableName = m_owner + u'.' + m_name;
    const TDataQuery query = BuildDataQuery();
    fraData->SetSQL(query.SQL);
    m_bindNames = query.BindNames;
    m_bindValues = query.BindValues;
    fraData->qryData->SetTimeStampTextColumns(query.TimeStampTexts);
    if (!query.SQL.isEmpty()) {
        fraData->PrepareQuery();
        ApplyBindVariables(fraData->qryData->Params());
        fraData->OpenQuery();
    }
    if (m_kind.ResetCurrentCell)
        grdWhere->SetCurrentCell(1, 1);
}

void TfraDataPage::reopen()
{
    if (fraData->SQLText().isEmpty())
        return;
    fraData->qryData->Close();
    fraData->PrepareQuery();
    ApplyBindVariables(fraData->qryData->Params());
    fraData->OpenQuery();
}

// ---- handlers --------------------------------------------------------------------

void TfraDataPage::btnFieldClick()
{
    if (!m_window)
        return;
    TfrmFieldList::Execute(m_window, m_owner, ChosenColumns, m_name);
    emit ReloadRequested(true);
}

void TfraDataPage::btnWhereClick()
{
    const bool shown = btnWhere->isChecked();
    pnlWhere2->setVisible(shown);
    m_clearAction->setVisible(shown);
    // Folded to one line the buttons stand side by side, so that the one
    // that unfolds the panel stays in reach.
    tolField->setOrientation(shown ? Qt::Vertical : Qt::Horizontal);
    if (QWidget *handle = splWhere->handle(1))
        handle->setVisible(shown);
    if (shown) {
        pnlWhere->setMinimumHeight(0);
        pnlWhere->setMaximumHeight(QWIDGETSIZE_MAX);
        const int third = height() / 3;
        splWhere->setSizes({third, height() - third});
    } else {
        pnlWhere->setFixedHeight(kPanelHeight);
        splWhere->setSizes({kPanelHeight, std::max(0, height() - kPanelHeight)});
    }
    placeConditionControls();
}

void TfraDataPage::btnGrdWhereClearClick()
{
    if (ShowMessageBox(u"抽出条件・ソート順をクリアしますか？"_qs, MB_ICONQUESTION | MB_YESNO) !=
        IDYES)
        return;
    grdWhere->SetEditorMode(false);
    if (m_kind.ColumnsFromDictionary)
        LoadColumns();
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = ccEqual; c <= ccSort; ++c)
            grdWhere->SetCells(c, r, QString());
}

void TfraDataPage::grdWhereSelectCell(int col, int)
{
    if (col == ccName)
        grdWhere->SetEditorMode(false);
    grdWhere->setEditTriggers(col == ccName ? QAbstractItemView::NoEditTriggers
                                            : QAbstractItemView::AllEditTriggers);
}

void TfraDataPage::placeConditionControls()
{
    const int w = pnlWhere3->width();
    const int h = pnlWhere3->height();
    lblWhere->setGeometry(0, 0, 45, h);
    const int comboWidth = std::max(80, w - 200);
    cmbWhere->setGeometry(45, 1, comboWidth, h - 2);
    const int labelLeft = 45 + comboWidth + 8;
    lblRecord->adjustSize();
    lblRecord->setGeometry(labelLeft, 0, lblRecord->width(), h);
    const int editLeft = labelLeft + lblRecord->width() + 5;
    txtRecordEdit->setGeometry(editLeft, 1, std::max(40, w - editLeft - 4), h - 2);
}

void TfraDataPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The page has its height only once it is laid out in its window; the
    // condition panel takes its third then.
    if (!m_sized && height() > 0) {
        m_sized = true;
        btnWhereClick();
    }
    placeConditionControls();
}

bool TfraDataPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlWhere3 && event->type() == QEvent::Resize) {
        placeConditionControls();
        return false;
    }
    if ((watched == cmbWhere || watched == cmbWhere->lineEdit() || watched == txtRecordEdit) &&
        isEnter(event)) {
        Guarded([this] { emit ReloadRequested(false); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfraDataPage::event(QEvent *e)
{
    if (e->type() == platform::WM_RELOAD) {
        Guarded([this] { reopen(); });
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

TfraDataPage *AddDataPage(TvnObjectEditor *editor, const TDataPageKind &kind, int index,
                          QWidget *&tab)
{
    tab = new QWidget;
    tab->setObjectName(u"tabData"_qs);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new TfraDataPage(kind, tab);
    page->setObjectName(u"fraDataPage"_qs);
    editor->AddQuery(page->fraData->qryData.get());
    editor->AddQuery(page->fraData->qryLob.get());
    layout->addWidget(page);
    QObject::connect(page, &TfraDataPage::ReloadRequested, editor, [editor, page](bool revert) {
        Guarded([editor, page, revert] {
            if (revert)
                editor->Reload(page);
            else
                editor->pagObjectChange();
        });
    });
    editor->pagObject->insertTab(index, tab, u"データ"_qs);
    return page;
}

} // namespace vn
