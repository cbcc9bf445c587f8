// The SQL window's builder pane: the designer and its column grid above the
// editor, kept in step with the editor's text both ways.
#include "sqltools/fsql.h"

#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"
#include "sqltools/vnsqlbld.h"

#include <QAction>
#include <QActionGroup>
#include <QDropEvent>
#include <QTreeWidget>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

using namespace Qt::StringLiterals;

TfrmSQL::TViewNameInput &TfrmSQL::ViewNameInput()
{
    static TViewNameInput input = [](QWidget *parent, QString &name) {
        bool ok = false;
        const QString text = QInputDialog::getText(
            parent, QGuiApplication::applicationDisplayName(), u"ビュー名"_s, QLineEdit::Normal,
            name, &ok);
        if (ok)
            name = text;
        return ok;
    };
    return input;
}

TfrmSQL::TTablePicker &TfrmSQL::TablePicker()
{
    static TTablePicker picker = [](TfrmObject *connection, QStringList &tables) {
        return TfrmTableList::Execute(connection, tables);
    };
    return picker;
}

TfrmSQL::TJoinDialog &TfrmSQL::JoinDialog()
{
    static TJoinDialog dialog = [](TfrmSQL *window, TvnSQLBuildConnect *join) {
        return TfrmSQLBldConnect::Execute(window->SQLDesign->Model(), join, window);
    };
    return dialog;
}

namespace
{

QToolButton *paneButton(QToolBar *bar, const char *name, const QString &text, int image)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(text);
    b->setText(text);
    b->setIcon(MainImage(image));
    bar->addWidget(b);
    return b;
}

// Hands the canvas' drag and drop to the window.
class DesignDrops : public QObject
{
public:
    explicit DesignDrops(TfrmSQL *window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            if (!m_window->SQLDesignDragOver(d->source())) {
                d->ignore();
                return true;
            }
            d->setDropAction(Qt::CopyAction);
            d->accept();
            if (e->type() == QEvent::Drop) {
                QObject *source = d->source();
                Guarded([&] { m_window->SQLDesignDragDrop(source); });
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    TfrmSQL *m_window;
};

QFont fixedFont(const QString &name, int size)
{
    QFont f(name, size);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace

void TfrmSQL::createBuildPane(QVBoxLayout *sqlLayout)
{
    btnShowDesign = new QToolButton(tolOption);
    btnShowDesign->setObjectName(u"btnShowDesign"_s);
    btnShowDesign->setCheckable(true);
    btnShowDesign->setText(u"SQLビルダ"_s);
    btnShowDesign->setIcon(MainImage(110));
    btnShowDesign->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetHint(btnShowDesign, u"SQLビルダ|SQLビルダを表示します。"_s);
    tolOption->addWidget(btnShowDesign);
    connect(btnShowDesign, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnShowDesignClick(); }); });

    splBuild = new QSplitter(Qt::Vertical, pnlSQL);
    splBuild->setObjectName(u"splBuild"_s);
    splBuild->setChildrenCollapsible(false);
    pnlBuild = new QWidget(splBuild);
    pnlBuild->setObjectName(u"pnlBuild"_s);
    pnlBuild->setMinimumHeight(60);
    auto *buildLayout = new QVBoxLayout(pnlBuild);
    buildLayout->setContentsMargins(0, 0, 0, 0);
    splDesign = new QSplitter(Qt::Vertical, pnlBuild);
    splDesign->setObjectName(u"splDesign"_s);
    splDesign->setChildrenCollapsible(false);
    buildLayout->addWidget(splDesign);

    pnlDesign = new QWidget(splDesign);
    pnlDesign->setObjectName(u"pnlDesign"_s);
    auto *designLayout = new QHBoxLayout(pnlDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    tolDesign = new QToolBar(pnlDesign);
    tolDesign->setObjectName(u"tolDesign"_s);
    tolDesign->setOrientation(Qt::Vertical);
    tolDesign->setIconSize(QSize(16, 16));
    SQLDesign = new TvnSQLDesigner(pnlDesign);
    SQLDesign->setFont(fixedFont(Settings().Option.DiagramFontName,
                                 Settings().Option.DiagramFontSize));
    designLayout->addWidget(tolDesign);
    designLayout->addWidget(SQLDesign, 1);

    actInsTable = new QAction(MainImage(39), u"テーブル追加(&I)"_s, this);
    actInsTable->setObjectName(u"actInsTable"_s);
    actDelTable = new QAction(MainImage(40), u"テーブル削除(&D)"_s, this);
    actDelTable->setObjectName(u"actDelTable"_s);
    connect(actInsTable, &QAction::triggered, this,
            [this] { Guarded([this] { actInsTableExecute(); }); });
    connect(actDelTable, &QAction::triggered, this,
            [this] { Guarded([this] { actDelTableExecute(); }); });
    btnSQLType = paneButton(tolDesign, "btnSQLType", u"SQL"_s, 10);
    tolDesign->addAction(actInsTable);
    btnInsTable = qobject_cast<QToolButton *>(tolDesign->widgetForAction(actInsTable));
    btnInsTable->setObjectName(u"btnInsTable"_s);
    tolDesign->addAction(actDelTable);
    btnDelTable = qobject_cast<QToolButton *>(tolDesign->widgetForAction(actDelTable));
    btnDelTable->setObjectName(u"btnDelTable"_s);

    popSQLType = new QMenu(this);
    popSQLType->setObjectName(u"popSQLType"_s);
    auto *types = new QActionGroup(popSQLType);
    int type = 1;
    for (auto [item, name, text] :
         {std::tuple{&mnuSQLSelect, "mnuSQLSelect", u"SELECT"_s},
          std::tuple{&mnuSQLInsert, "mnuSQLInsert", u"INSERT"_s},
          std::tuple{&mnuSQLUpdate, "mnuSQLUpdate", u"UPDATE"_s},
          std::tuple{&mnuSQLDelete, "mnuSQLDelete", u"DELETE"_s},
          std::tuple{&mnuSQLCreate, "mnuSQLCreate", u"CREATE VIEW"_s}}) {
        *item = popSQLType->addAction(text);
        (*item)->setObjectName(QString::fromLatin1(name));
        (*item)->setCheckable(true);
        types->addAction(*item);
        connect(*item, &QAction::triggered, this,
                [this, type] { Guarded([this, type] { mnuSQLTypeClick(type); }); });
        ++type;
    }
    connect(popSQLType, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> items{mnuSQLSelect, mnuSQLInsert, mnuSQLUpdate, mnuSQLDelete,
                                     mnuSQLCreate};
        if (QAction *a = items.value(SQLDesign->SQLType() - 1))
            a->setChecked(true);
    });
    connect(btnSQLType, &QToolButton::clicked, this, [this] { btnSQLTypeClick(); });
    popSQLDesign = new QMenu(this);
    popSQLDesign->setObjectName(u"popSQLDesign"_s);
    popSQLDesign->addAction(actInsTable);
    popSQLDesign->addAction(actDelTable);
    SQLDesign->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SQLDesign, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        updateDesignActions();
        popSQLDesign->popup(SQLDesign->mapToGlobal(p));
    });

    auto *columnPanel = new QWidget(splDesign);
    auto *columnLayout = new QHBoxLayout(columnPanel);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    tolColumn = new QToolBar(columnPanel);
    tolColumn->setObjectName(u"tolColumn"_s);
    tolColumn->setOrientation(Qt::Vertical);
    tolColumn->setIconSize(QSize(16, 16));
    btnInsColumn = paneButton(tolColumn, "btnInsColumn", u"列の追加"_s, 39);
    btnDelColumn = paneButton(tolColumn, "btnDelColumn", u"列の削除"_s, 40);
    btnUpColumn = paneButton(tolColumn, "btnUpColumn", u"上に移動"_s, 35);
    btnDownColumn = paneButton(tolColumn, "btnDownColumn", u"下に移動"_s, 36);
    grdColumn = new TvnStringGrid(columnPanel);
    grdColumn->setObjectName(u"grdColumn"_s);
    const QFont gridFont =
        fixedFont(Settings().Option.GridFontName, Settings().Option.GridFontSize);
    grdColumn->setFont(gridFont);
    grdColumn->SetDefaultRowHeight(QFontMetrics(gridFont).height() + 6);
    grdColumn->SetGridMode(geAccess);
    columnLayout->addWidget(tolColumn);
    columnLayout->addWidget(grdColumn, 1);
    connect(btnInsColumn, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnInsColumnClick(); }); });
    connect(btnDelColumn, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnDelColumnClick(); }); });
    connect(btnUpColumn, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnUpColumnClick(); }); });
    connect(btnDownColumn, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnDownColumnClick(); }); });

    SQLDesign->SetGrid(grdColumn);
    SQLDesign->SetSQLText(txtSQL);
    SQLDesign->OnConnectDblClick = [this](TvnSQLBuildConnect *join) {
        Guarded([this, join] { SQLDesignConnectDblClick(join); });
    };
    SQLDesign->OnChanged = [this] { updateDesignActions(); };
    for (int c = 0; c < 7; ++c)
        grdColumn->SetColWidths(c, c == 0 || c == 6 ? 160 : 72);

    SQLDesign->viewport()->setAcceptDrops(true);
    SQLDesign->viewport()->installEventFilter(new DesignDrops(this));

    splBuild->addWidget(pnlBuild);
    splBuild->addWidget(splParam);
    splBuild->setStretchFactor(1, 1);
    sqlLayout->addWidget(splBuild);
    pnlBuild->hide();
    updateDesignActions();
}

void TfrmSQL::setDesignDatabase(TfrmObject *window)
{
    SQLDesign->SetDatabase(window->dbsMain()->DatabaseName(), window->UserName());
}

void TfrmSQL::updateDesignActions()
{
    const int type = SQLDesign->SQLType();
    actInsTable->setEnabled(SQLDesign->TableBoxes().isEmpty() || type == sbSelect
                            || type == sbCreateView);
    actDelTable->setEnabled(SQLDesign->SelectedTable() != nullptr);
}

void TfrmSQL::showBuildPane(bool on)
{
    ShowBuild = on;
    btnShowDesign->setChecked(on);
    if (on == pnlBuild->isVisible())
        return;
    QList<int> outer = splSQL->sizes();
    if (on) {
        pnlBuild->show();
        const int q = std::max(0, height() - mnuTool->sizeHint().height()
                                      - tolCmd->sizeHint().height())
            / 4;
        const int build = BuildHeight > 0 ? BuildHeight : 2 * q;
        const int design = DesignHeight > 0 ? DesignHeight : q;
        const int sql = std::max(outer.value(0), build + q);
        splSQL->setSizes({sql, std::max(0, outer.value(0) + outer.value(1) - sql)});
        splBuild->setSizes({build, std::max(q, sql - build)});
        splDesign->setSizes({design, std::max(30, build - design)});
    } else {
        const int pane = pnlBuild->height();
        pnlBuild->hide();
        // The editor keeps its height; the results take the pane's.
        splSQL->setSizes({std::max(90, outer.value(0) - pane), outer.value(1) + pane});
    }
}

void TfrmSQL::btnShowDesignClick()
{
    const bool on = btnShowDesign->isChecked();
    if (on) {
        // The pane's own heights at this size: 3q for the editor's part,
        // 2q for the pane, q for the canvas.
        const int q = std::max(0, height() - mnuTool->sizeHint().height()
                                      - tolCmd->sizeHint().height())
            / 4;
        BuildHeight = 2 * q;
        DesignHeight = q;
        showBuildPane(true);
        const QList<int> outer = splSQL->sizes();
        const int total = outer.value(0) + outer.value(1);
        splSQL->setSizes({3 * q, std::max(0, total - 3 * q)});
        splBuild->setSizes({2 * q, q});
        splDesign->setSizes({q, q});
        SQLDesign->ParseSQL();
    } else {
        showBuildPane(false);
    }
}

void TfrmSQL::reReadDesign()
{
    if (ShowBuild)
        SQLDesign->ParseSQL();
}

void TfrmSQL::btnSQLTypeClick()
{
    popSQLType->popup(btnSQLType->mapToGlobal(QPoint(0, btnSQLType->height())));
}

void TfrmSQL::mnuSQLTypeClick(int type)
{
    const int current = SQLDesign->SQLType();
    if (type == sbCreateView) {
        QString name = SQLDesign->ViewName();
        if (!ViewNameInput()(this, name))
            return;
        SQLDesign->SetViewName(name);
    }
    // SELECT and CREATE VIEW share one design; a switch between them keeps it.
    const bool keep = (type == sbSelect && current == sbCreateView)
        || (type == sbCreateView && current == sbSelect);
    if (keep && !SQLDesign->ReadyToDesign())
        return;
    SQLDesign->SQLDesign = keep;
    SQLDesign->SetSQLType(type);
    SQLDesign->SQLDesign = false;
    if (type == sbSelect || type == sbCreateView)
        SQLDesign->GenerateSQL();
    updateDesignActions();
}

void TfrmSQL::actInsTableExecute()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    updateDesignActions();
    if (!actInsTable->isEnabled())
        return;
    QStringList tables;
    TfrmObject *window = ObjectWindow();
    if (!window || !TablePicker()(window, tables))
        return;
    const int type = SQLDesign->SQLType();
    bool added = false;
    for (const QString &t : std::as_const(tables)) {
        SQLDesign->AddTable(t);
        added = true;
        if (type != sbSelect && type != sbCreateView)
            break;
    }
    if (added)
        SQLDesign->GenerateSQL();
    updateDesignActions();
}

void TfrmSQL::actDelTableExecute()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    if (TvnSQLBuildTable *t = SQLDesign->SelectedTable())
        SQLDesign->DeleteTable(t);
    updateDesignActions();
}

void TfrmSQL::SQLDesignConnectDblClick(TvnSQLBuildConnect *join)
{
    if (JoinDialog()(this, join)) {
        SQLDesign->RepaintLines();
        SQLDesign->GenerateSQL();
    }
}

bool TfrmSQL::SQLDesignDragOver(QObject *source) const
{
    TfrmMain *main = TfrmMain::Instance();
    if (!source || !main)
        return false;
    if (source == main->lstWorkSpace)
        return true;
    for (TfrmObject *form : main->ConnectionWindows())
        if (source == form->lstObject)
            return true;
    return false;
}

void TfrmSQL::SQLDesignDragDrop(QObject *source)
{
    auto *list = qobject_cast<QTreeWidget *>(source);
    if (!list || !SQLDesignDragOver(source) || !SQLDesign->ReadyToDesign())
        return;
    const bool workSpace = source == TfrmMain::Instance()->lstWorkSpace;
    bool added = false;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        const int kind = item->data(0, Qt::UserRole).toInt();
        if (!item->isSelected() || (kind != ObjectKind::Table && kind != ObjectKind::View))
            continue;
        SQLDesign->AddTable(workSpace ? QualifiedTableText(item->text(2), item->text(1))
                                      : QualifiedTableText(item->text(1), item->text(0)));
        added = true;
    }
    if (added)
        SQLDesign->GenerateSQL();
    updateDesignActions();
}

void TfrmSQL::btnInsColumnClick()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    const int row = std::max(1, grdColumn->Row());
    SQLDesign->EditRows([row](QList<QStringList> &rows) {
        rows.insert(std::min(row - 1, int(rows.size())), QStringList(gcCount, QString()));
    });
    grdColumn->SetCurrentCell(grdColumn->Col(), row);
}

void TfrmSQL::btnDelColumnClick()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    const int row = grdColumn->Row();
    if (row < 1)
        return;
    SQLDesign->EditRows([row](QList<QStringList> &rows) {
        if (row < rows.size())
            rows.removeAt(row - 1);
        else // the entry row stays; only its cells go
            rows.last() = QStringList(gcCount, QString());
    });
    grdColumn->SetCurrentCell(grdColumn->Col(), std::min(row, grdColumn->RowCount() - 1));
    grdColumn->viewport()->update();
}

void TfrmSQL::btnUpColumnClick()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    const int row = grdColumn->Row();
    if (row <= 1)
        return;
    SQLDesign->EditRows([row](QList<QStringList> &rows) { rows.swapItemsAt(row - 1, row - 2); });
    grdColumn->SetCurrentCell(grdColumn->Col(), row - 1);
}

void TfrmSQL::btnDownColumnClick()
{
    if (!SQLDesign->ReadyToDesign())
        return;
    const int row = grdColumn->Row();
    if (row < 1 || row >= grdColumn->RowCount() - 2)
        return;
    SQLDesign->EditRows([row](QList<QStringList> &rows) { rows.swapItemsAt(row - 1, row); });
    grdColumn->SetCurrentCell(grdColumn->Col(), row + 1);
}

} // namespace vn
