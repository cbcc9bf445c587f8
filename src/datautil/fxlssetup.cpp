#include "datautil/fxlssetup.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "main/vnusercmd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vn
{

namespace
{

const char *const LayoutKey = "GUI\\XLSSETUP";
const char *const GridKeys[] = {"HEADER", "BODY1", "BODY2"};
const char *const ChangedText = "情報が変更されています。保存しますか？";

QString caption(int item)
{
    return QString::fromUtf8(DocItems()[item >= 0 && item < DocItemCount ? item : 0].Caption);
}

// A number box's text as the documents take it: rounded, 0 when no number.
int roundedNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && std::abs(v) < 2e9 ? int(std::lround(v)) : 0;
}

// A grid cell as a decimal integer, 0 when it is none.
int decimal(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QList<int> itemSet(int group, int type)
{
    return group == 0 ? HeaderItems(type) : group == 1 ? BodyItems(type) : Body2Items(type);
}

} // namespace

TfrmXLSSetup::TfrmXLSSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));
    setWindowIcon(MainImage(44));
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    tlbCommand = new QToolBar(this);
    tlbCommand->setObjectName(QStringLiteral("tlbCommand"));
    tlbCommand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto command = [&](const char *name, const char *text, int image) {
        QAction *a = tlbCommand->addAction(MainImage(image), QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        if (auto *b = qobject_cast<QToolButton *>(tlbCommand->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actOk = command("actOk", "登録(&C)", 15);
    actAdd = command("actAdd", "追加(&A)", 39);
    actDelete = command("actDelete", "削除(&D)", 40);
    actRefresh = command("actRefresh", "戻す(&R)", 16);
    actExit = command("actExit", "終了(&X)", 42);
    outer->addWidget(tlbCommand);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);
    outer->addWidget(tabReport);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("pnlPage"));
    outer->addWidget(page, 1);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);

    auto *fields = new QWidget(page);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    cmbDataType = new QComboBox(fields);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    for (int t : DefinitionTypes())
        cmbDataType->addItem(caption(t), t);
    txtName = new QLineEdit(fields);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtXlsFile = new QLineEdit(fields);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    btnXLSFile = new QToolButton(fields);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    btnXLSFile->setText(QStringLiteral("…"));
    txtBodyTop = new QLineEdit(fields);
    txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
    txtBodyCount = new QLineEdit(fields);
    txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
    for (QLineEdit *e : {txtBodyTop, txtBodyCount}) {
        e->setValidator(new QIntValidator(0, 1048576, e));
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(70);
    }
    auto label = [&](const char *text, QWidget *buddy, int row, int col) {
        auto *l = new QLabel(QString::fromUtf8(text), fields);
        l->setBuddy(buddy);
        grid->addWidget(l, row, col);
    };
    label("定義タイプ", cmbDataType, 0, 0);
    grid->addWidget(cmbDataType, 0, 1);
    label("Excel定義名", txtName, 0, 2);
    grid->addWidget(txtName, 0, 3, 1, 2);
    label("フォームファイル", txtXlsFile, 1, 0);
    auto *file = new QHBoxLayout;
    file->addWidget(txtXlsFile, 1);
    file->addWidget(btnXLSFile);
    grid->addLayout(file, 1, 1, 1, 4);
    label("明細開始位置", txtBodyTop, 2, 0);
    grid->addWidget(txtBodyTop, 2, 1, Qt::AlignLeft);
    label("明細行数", txtBodyCount, 2, 2);
    grid->addWidget(txtBodyCount, 2, 3, Qt::AlignLeft);
    rdoOutputType = new QGroupBox(QStringLiteral(" 複数データ出力時 "), fields);
    rdoOutputType->setObjectName(QStringLiteral("rdoOutputType"));
    auto *radios = new QHBoxLayout(rdoOutputType);
    const char *const outputs[] = {"別ファイル", "別シート"};
    for (int i = 0; i < 2; ++i) {
        rdoOutput[i] = new QRadioButton(QString::fromUtf8(outputs[i]), rdoOutputType);
        rdoOutput[i]->setObjectName(QStringLiteral("rdoOutputType%1").arg(i));
        radios->addWidget(rdoOutput[i]);
        connect(rdoOutput[i], &QRadioButton::clicked, this, &TfrmXLSSetup::setModified);
    }
    grid->addWidget(rdoOutputType, 0, 5, 3, 1);
    grid->setColumnStretch(3, 1);
    pageLayout->addWidget(fields);

    auto *items = new QHBoxLayout;
    pageLayout->addLayout(items, 1);
    grpHeader = new QGroupBox(QStringLiteral(" 見出部 "), page);
    grpHeader->setObjectName(QStringLiteral("grpHeader"));
    items->addWidget(grpHeader, 1);
    pnlBody = new QWidget(page);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    auto *body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    grpBody1 = new QGroupBox(QStringLiteral(" 明細部1 "), pnlBody);
    grpBody1->setObjectName(QStringLiteral("grpBody1"));
    grpBody2 = new QGroupBox(QStringLiteral(" 明細部2 "), pnlBody);
    grpBody2->setObjectName(QStringLiteral("grpBody2"));
    body->addWidget(grpBody1, 1);
    body->addWidget(grpBody2, 1);
    items->addWidget(pnlBody, 1);
    grdHeaderCol = makeGrid(grpHeader, 0, "Header");
    grdBodyCol1 = makeGrid(grpBody1, 1, "Body1");
    grdBodyCol2 = makeGrid(grpBody2, 2, "Body2");
    grdHeaderCol->setObjectName(QStringLiteral("grdHeaderCol"));
    grdBodyCol1->setObjectName(QStringLiteral("grdBodyCol1"));
    grdBodyCol2->setObjectName(QStringLiteral("grdBodyCol2"));

    const auto guarded = [](auto work) {
        return [work] { Guarded(work); };
    };
    connect(actOk, &QAction::triggered, this, guarded([this] {
                if (SaveDefinition())
                    ListDefinitions();
            }));
    connect(actAdd, &QAction::triggered, this, guarded([this] { actAddExecute(); }));
    connect(actDelete, &QAction::triggered, this, guarded([this] { actDeleteExecute(); }));
    connect(actRefresh, &QAction::triggered, this, guarded([this] { actRefreshExecute(); }));
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    connect(btnXLSFile, &QToolButton::clicked, this, guarded([this] { btnXLSFileClick(); }));
    connect(cmbDataType, &QComboBox::activated, this, guarded([this] { cmbDataTypeSelect(); }));
    connect(tabReport, &QTabBar::currentChanged, this, [this](int index) {
        Guarded([&] { tabReportChange(index); });
    });
    for (QLineEdit *e : {txtName, txtXlsFile, txtBodyTop, txtBodyCount})
        connect(e, &QLineEdit::textEdited, this, &TfrmXLSSetup::setModified);
    auto *left = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    auto *right = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(left, &QShortcut::activated, this, [this] { moveTab(-1); });
    connect(right, &QShortcut::activated, this, [this] { moveTab(1); });
    resize(820, 560);
    updateActions();
}

TvnStringGrid *TfrmXLSSetup::makeGrid(QGroupBox *group, int index, const char *prefix)
{
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 4);
    auto *bar = new QToolBar(group);
    bar->setIconSize(QSize(16, 16));
    const struct
    {
        const char *name, *hint;
        int image;
    } tools[] = {{"Add", "追加", 39}, {"Delete", "削除", 40}, {"Up", "上に移動", 35},
                 {"Down", "下に移動", 36}};
    for (int k = 0; k < 4; ++k) {
        QAction *a = bar->addAction(MainImage(tools[k].image), QString::fromUtf8(tools[k].hint));
        a->setObjectName(QStringLiteral("act%1%2").arg(QLatin1String(prefix),
                                                       QLatin1String(tools[k].name)));
        connect(a, &QAction::triggered, this, [this, index, k] { gridAction(index, k); });
        m_gridActions[index][k] = a;
    }
    layout->addWidget(bar);
    auto *grid = new TvnStringGrid(group);
    grid->SetColCount(3);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetRowCount(2);
    grid->SetDefaultRowHeight(18);
    grid->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
    grid->SetColWidths(colRow, 40);
    grid->SetColWidths(colCol, 40);
    grid->SetColWidths(colItem, 150);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->SetColumnStyle(colItem, geDropList);
    grid->SetGridMode(geAccess);
    grid->SetGetPickListItems([this, index](int, int, QStringList &items) {
        items.clear();
        if (selectedType() >= 0)
            for (int i : itemSet(index, selectedType()))
                items << caption(i);
    });
    connect(grid, &TvnStringGrid::EditTextSet, this, [this, grid](int, int row, const QString &value) {
        // Typing into the entry row makes it an item and opens a new one.
        if (row == grid->RowCount() - 1 && !value.isEmpty())
            grid->SetRowCount(grid->RowCount() + 1);
        if (!m_loading && grid->IsChanged())
            setModified();
    });
    connect(grid, &TvnStringGrid::SelectCell, this, [this] { updateActions(); });
    layout->addWidget(grid, 1);
    m_grids[index] = grid;
    return grid;
}

void TfrmXLSSetup::setModified()
{
    if (m_loading)
        return;
    m_modified = true;
    updateActions();
}

void TfrmXLSSetup::updateActions()
{
    const bool selected = tabReport->currentIndex() >= 0;
    actOk->setEnabled(m_modified);
    actAdd->setEnabled(selected && !m_modified);
    actDelete->setEnabled(selected && !m_modified);
    actRefresh->setEnabled(m_modified);
    for (int g = 0; g < 3; ++g) {
        const TvnStringGrid *grid = m_grids[g];
        if (!grid)
            continue;
        const int row = grid->Row(), entry = grid->RowCount() - 1;
        m_gridActions[g][0]->setEnabled(row < entry);
        m_gridActions[g][1]->setEnabled(row < entry);
        m_gridActions[g][2]->setEnabled(row > 1 && row < entry);
        m_gridActions[g][3]->setEnabled(row < entry - 1);
    }
}

int TfrmXLSSetup::selectedType() const
{
    return cmbDataType->currentIndex() < 0 ? -1 : cmbDataType->currentData().toInt();
}

void TfrmXLSSetup::clearGrid(TvnStringGrid *grid)
{
    grid->ClearCells();
    grid->SaveOriginal();
}

void TfrmXLSSetup::appendItem(TvnStringGrid *grid, const TvnDefItem &item)
{
    const int entry = grid->RowCount() - 1;
    grid->InsertRow(entry);
    grid->SetRows(entry, {QString::number(item.Row), QString::number(item.Col), caption(item.Item)});
}

void TfrmXLSSetup::cmbDataTypeSelect()
{
    if (cmbDataType->currentText() != m_typeText) {
        setModified();
        for (TvnStringGrid *g : m_grids)
            clearGrid(g);
        m_typeText = cmbDataType->currentText();
    }
    if (!m_typeText.isEmpty() && txtName->text().trimmed().isEmpty()) {
        const auto taken = [&](const QString &name) {
            for (int i = 0; i < tabReport->count(); ++i)
                if (tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString name = m_typeText;
        for (int n = 1; taken(name); ++n)
            name = m_typeText + QString::number(n);
        txtName->setText(name);
    }
    rdoOutputType->setEnabled(selectedType() > diObject);
}

void TfrmXLSSetup::ListDefinitions()
{
    m_switching = true;
    while (tabReport->count() > 0)
        tabReport->removeTab(0);
    const QFileInfoList files = QDir(DefinitionFolder())
                                    .entryInfoList({QStringLiteral("*.def")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo &f : files)
        tabReport->addTab(MainImage(44), f.completeBaseName());
    if (tabReport->count() > 0)
        tabReport->setCurrentIndex(0);
    m_switching = false;
    LoadDefinition();
}

void TfrmXLSSetup::LoadDefinition()
{
    m_loading = true;
    struct Done
    {
        TfrmXLSSetup *w;
        ~Done()
        {
            w->rdoOutputType->setEnabled(w->selectedType() > diObject);
            w->m_loadedName = w->txtName->text();
            w->m_loadedTab = w->tabReport->currentIndex();
            w->m_modified = false;
            w->m_loading = false;
            w->updateActions();
        }
    } done{this};
    txtName->clear();
    txtXlsFile->clear();
    txtBodyTop->setText(QStringLiteral("0"));
    txtBodyCount->setText(QStringLiteral("0"));
    rdoOutput[0]->setChecked(true);
    cmbDataType->setCurrentIndex(-1);
    cmbDataTypeSelect();
    for (TvnStringGrid *g : m_grids)
        clearGrid(g);
    const int tab = tabReport->currentIndex();
    if (tab < 0 || tabReport->tabText(tab).isEmpty())
        return;
    TvnDefDocument d;
    try {
        d = ReadDefinitionFile(DefinitionFolder() + tabReport->tabText(tab) + QStringLiteral(".def"));
    } catch (const EDocumentError &e) {
        if (e.kind() != EDocumentError::Malformed)
            throw;
        ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    if (!d.Present)
        return;
    txtName->setText(tabReport->tabText(tab));
    txtXlsFile->setText(d.XlsFile);
    txtBodyTop->setText(QString::number(d.BodyTop));
    txtBodyCount->setText(QString::number(d.BodyCount));
    rdoOutput[d.OutputType == 1 ? 1 : 0]->setChecked(true);
    cmbDataType->setCurrentIndex(cmbDataType->findData(d.Type));
    cmbDataTypeSelect();
    const QList<TvnDefItem> *lists[] = {&d.Header, &d.Body, &d.Body2};
    for (int g = 0; g < 3; ++g) {
        for (const TvnDefItem &i : *lists[g])
            appendItem(m_grids[g], i);
        m_grids[g]->SetCurrentCell(colItem, 1);
        m_grids[g]->SaveOriginal();
    }
}

bool TfrmXLSSetup::ValidateDefinition()
{
    const auto refuse = [](const QString &text, QWidget *focus) {
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        focus->setFocus();
        return false;
    };
    if (selectedType() < 0)
        return refuse(QStringLiteral("定義タイプを入力して下さい。"), cmbDataType);
    if (txtName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Excel定義名を入力して下さい。"), txtName);
    // The name becomes a file of the definition folder: it may not lead out
    // of it nor hold what a file name cannot.
    if (!IsValidDefinitionName(txtName->text().trimmed()))
        return refuse(QStringLiteral("Excel定義名に使用できない文字が含まれています。"), txtName);
    for (QLineEdit *e : {txtBodyTop, txtBodyCount})
        if (roundedNumber(e->text()) <= 0)
            return refuse(QStringLiteral("行の指定が無効です。"), e);
    for (TvnStringGrid *g : m_grids)
        for (int r = 1; r < g->RowCount(); ++r) {
            if (g->IsCellEmpty(colItem, r))
                continue;
            const std::pair<int, const char *> cells[] = {{colRow, "行の指定が無効です。"},
                                                          {colCol, "桁の指定が無効です。"}};
            for (const auto &[col, text] : cells)
                if (decimal(g->Cells(col, r)) <= 0) {
                    g->SetCurrentCell(col, r);
                    return refuse(QString::fromUtf8(text), g);
                }
        }
    return true;
}

bool TfrmXLSSetup::SaveDefinition()
{
    commitPendingEdit();
    if (!ValidateDefinition())
        return false;
    TvnDefDocument d;
    d.Present = d.HasBodyTop = d.HasBodyCount = true;
    d.XlsFile = txtXlsFile->text();
    d.BodyTop = roundedNumber(txtBodyTop->text());
    d.BodyCount = roundedNumber(txtBodyCount->text());
    d.OutputType = rdoOutput[1]->isChecked() ? 1 : 0;
    d.Type = selectedType();
    QList<TvnDefItem> *lists[] = {&d.Header, &d.Body, &d.Body2};
    for (int g = 0; g < 3; ++g)
        for (int r = 1; r < m_grids[g]->RowCount(); ++r)
            if (!m_grids[g]->IsCellEmpty(colItem, r))
                *lists[g] << TvnDefItem{FindDocItem(m_grids[g]->Cells(colItem, r), 0),
                                        decimal(m_grids[g]->Cells(colRow, r)),
                                        decimal(m_grids[g]->Cells(colCol, r))};
    const QString name = txtName->text().trimmed();
    const QString loaded = m_loadedName.trimmed();
    const bool sameDefinition = !loaded.isEmpty() && loaded.compare(name, Qt::CaseInsensitive) == 0;
    const QString file = DefinitionFolder() + name + QStringLiteral(".def");
    // Names are told apart without regard to case, as the menus list them,
    // whatever the file system does: another definition of that name would
    // be lost without a word.
    QString other;
    if (!sameDefinition)
        for (const QFileInfo &f : QDir(DefinitionFolder()).entryInfoList({QStringLiteral("*.def")}, QDir::Files))
            if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                other = f.filePath();
    if (!other.isEmpty() &&
        ShowMessageBox(QStringLiteral("Excel定義「%1」は既に存在します。上書きしますか？").arg(name),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        txtName->setFocus();
        return false;
    }
    if (!QDir().mkpath(DefinitionFolder()))
        throw std::runtime_error((DefinitionFolder() + QStringLiteral(": 作成できません。")).toStdString());
    const auto remove = [](const QString &path) {
        QFile f(path);
        if (f.exists() && !f.remove())
            throw std::runtime_error((path + QStringLiteral(": ") + f.errorString()).toStdString());
    };
    const QString loadedFile = DefinitionFolder() + loaded + QStringLiteral(".def");
    // A change of case alone renames the file, so that one file is left
    // also where names of files differ by case.
    if (sameDefinition && loaded != name && QFileInfo::exists(loadedFile) && !QFileInfo::exists(file))
        QFile::rename(loadedFile, file);
    if (!other.isEmpty() && other != file)
        remove(other);
    WriteDefinitionFile(file, d);
    if (!loaded.isEmpty() && !sameDefinition)
        remove(loadedFile);
    m_loadedName = txtName->text();
    m_modified = false;
    for (TvnStringGrid *g : m_grids)
        g->SaveOriginal();
    updateActions();
    return true;
}

void TfrmXLSSetup::gridAction(int group, int action)
{
    TvnStringGrid *g = m_grids[group];
    const int row = g->Row(), col = g->Col();
    if (!m_gridActions[group][action]->isEnabled())
        return;
    switch (action) {
    case 0:
        g->InsertRow(row);
        g->SetCurrentCell(col, row);
        break;
    case 1:
        g->DeleteRow(row);
        break;
    case 2:
    case 3: {
        const int to = action == 2 ? row - 1 : row + 1;
        g->MoveRow(row, to);
        g->SetCurrentCell(col, to);
        g->scrollTo(g->model()->index(to - g->FixedRows(), col));
        break;
    }
    }
    setModified();
}

void TfrmXLSSetup::actAddExecute()
{
    m_switching = true;
    tabReport->setCurrentIndex(tabReport->addTab(MainImage(44), QString()));
    m_switching = false;
    LoadDefinition();
    setModified();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int tab = tabReport->currentIndex();
    if (tab < 0 ||
        ShowMessageBox(QStringLiteral("このExcel定義を削除しますか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    QFile file(DefinitionFolder() + tabReport->tabText(tab) + QStringLiteral(".def"));
    if (file.exists() && !file.remove())
        throw std::runtime_error((file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
    ListDefinitions();
}

void TfrmXLSSetup::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        ListDefinitions();
}

void TfrmXLSSetup::btnXLSFileClick()
{
    const QString filter =
        QtFileFilter(TfrmMain::ExcelFileFilter() + QStringLiteral("|すべてのファイル(*.*)|*.*"));
    const QString start = DefinitionFolder() + QFileInfo(txtXlsFile->text()).fileName();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("フォームファイルの選択"),
                                                        start, filter);
    if (chosen.isEmpty())
        return;
    txtXlsFile->setText(chosen);
    setModified();
}

bool TfrmXLSSetup::askToSave(bool &saved)
{
    saved = false;
    if (!m_modified)
        return true;
    switch (ShowMessageBox(QString::fromUtf8(ChangedText), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        saved = SaveDefinition();
        return saved;
    case IDNO:
        return true;
    default:
        return false;
    }
}

void TfrmXLSSetup::tabReportChange(int index)
{
    if (m_switching || index == m_loadedTab)
        return;
    if (!m_modified) {
        LoadDefinition();
        return;
    }
    // The question comes with the shown tab still selected.
    m_switching = true;
    tabReport->setCurrentIndex(m_loadedTab);
    m_switching = false;
    bool saved = false;
    if (!askToSave(saved))
        return;
    if (saved) {
        ListDefinitions();
        return;
    }
    // An added tab that was never saved goes with its edits.
    if (m_loadedTab >= 0 && tabReport->tabText(m_loadedTab).isEmpty()) {
        m_switching = true;
        tabReport->removeTab(m_loadedTab);
        m_switching = false;
        if (index > m_loadedTab)
            --index;
    }
    m_switching = true;
    tabReport->setCurrentIndex(index);
    m_switching = false;
    LoadDefinition();
}

void TfrmXLSSetup::moveTab(int step)
{
    tabReport->setFocus();
    const int to = tabReport->currentIndex() + step;
    if (to >= 0 && to < tabReport->count())
        tabReport->setCurrentIndex(to);
}

void TfrmXLSSetup::commitPendingEdit()
{
    for (TvnStringGrid *g : m_grids)
        if (g->EditorMode())
            g->SetEditorMode(false);
}

void TfrmXLSSetup::closeEvent(QCloseEvent *event)
{
    bool close = false, saved = false;
    try {
        commitPendingEdit();
        close = askToSave(saved);
    } catch (const db::EAbort &) {
    } catch (const std::exception &e) {
        HandleException(e);
    }
    if (!close) {
        event->ignore();
        return;
    }
    event->accept();
    setResult(saved ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmXLSSetup::reject()
{
    // Escape and the close button go through the same question.
    if (close())
        QDialog::done(result());
}

void TfrmXLSSetup::LoadLayout()
{
    TvnRegistry &reg = SettingsRegistry();
    const QString key = SettingsKey(QString::fromLatin1(LayoutKey));
    if (!reg.KeyExists(key))
        return;
    reg.OpenKey(key);
    const QRect g = geometry();
    setGeometry(reg.ReadIntegerDef(QStringLiteral("Left"), g.left()),
                reg.ReadIntegerDef(QStringLiteral("Top"), g.top()),
                reg.ReadIntegerDef(QStringLiteral("Width"), g.width()),
                reg.ReadIntegerDef(QStringLiteral("Height"), g.height()));
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            m_grids[k]->SetColWidths(
                c, reg.ReadIntegerDef(QString::fromLatin1(GridKeys[k]) + QString::number(c),
                                      m_grids[k]->ColWidths(c)));
    reg.CloseKey();
}

void TfrmXLSSetup::SaveLayout()
{
    TvnRegistry &reg = SettingsRegistry();
    try {
        reg.OpenKey(SettingsKey(QString::fromLatin1(LayoutKey)));
        const QRect g = geometry();
        reg.WriteInteger(QStringLiteral("Left"), g.left());
        reg.WriteInteger(QStringLiteral("Top"), g.top());
        reg.WriteInteger(QStringLiteral("Width"), g.width());
        reg.WriteInteger(QStringLiteral("Height"), g.height());
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                reg.WriteInteger(QString::fromLatin1(GridKeys[k]) + QString::number(c),
                                 m_grids[k]->ColWidths(c));
    } catch (const std::exception &e) {
        qWarning("the definition editor's layout was not kept: %s", e.what());
    }
    reg.CloseKey();
}

void TfrmXLSSetup::Execute()
{
    struct Rebuild
    {
        ~Rebuild()
        {
            if (TfrmMain *main = TfrmMain::Instance())
                main->LoadReportMenu();
        }
    } rebuild;
    TfrmXLSSetup editor(TfrmMain::Instance());
    editor.LoadLayout();
    try {
        editor.ListDefinitions();
    } catch (const db::EAbort &) {
        return;
    }
    editor.exec();
    editor.SaveLayout();
}

void RegisterXLSSetup()
{
    TvnWindowClass c;
    c.ClassName = QStringLiteral("TfrmXLSSetup");
    c.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        TfrmXLSSetup::Execute();
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
