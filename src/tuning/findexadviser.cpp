#include "tuning/findexadviser.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vninput.h"
#include "controls/vnstdctl.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlerror.h"
#include "sqltext/vnsqlsplit.h"
#include "sqltext/vnsqlparse.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqllog.h"
#include "sqltools/rbindgrid.h"
#include "sqltools/rexplan.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vn
{

using namespace adviser;
using access::TvnOraQuery;

namespace
{

constexpr int kTableImage = 45;
constexpr int kIndexImage = 46;
constexpr int kInvisibleImage = 115;
// The kind of the index editor.
constexpr int kIndexKind = 46;
// Sub-items of an existing index node: type, columns, state, owner.
constexpr int kOwnerItem = 3;
// A proposal node's index into the proposals; whether an index is invisible.
const int kProposalRole = Qt::UserRole + 1;
const int kInvisibleRole = Qt::UserRole + 2;

const QString kCaption = u"インデックスアドバイザ"_qs;

// The dictionary as the analysis asks it, each answer read once.
class QueryDictionary : public TvnAdviserDictionary
{
public:
    explicit QueryDictionary(
        std::function<QList<QStringList>(const QString &, const QStringList &)> rows)
        : m_rows(std::move(rows))
    {
    }
    QString ObjectType(const QString &owner, const QString &name) override
    {
        const QString key = owner + u'\n' + name;
        if (!m_types.contains(key)) {
            const auto r = m_rows(u"SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :OWNER AND "
                                  u"OBJECT_NAME = :NAME"_qs,
                                  {owner, name});
            m_types.insert(key, r.isEmpty() ? QString() : r.first().value(0));
        }
        return m_types.value(key);
    }
    bool HasColumn(const QString &owner, const QString &table, const QString &column) override
    {
        const QString key = owner + u'\n' + table + u'\n' + column;
        if (!m_columns.contains(key))
            m_columns.insert(key, !m_rows(u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = "
                                          u":OWNER AND TABLE_NAME = :NAME AND COLUMN_NAME = "
                                          u":COLUMN_NAME "_qs,
                                          {owner, table, column})
                                       .isEmpty());
        return m_columns.value(key);
    }

private:
    std::function<QList<QStringList>(const QString &, const QStringList &)> m_rows;
    QMap<QString, QString> m_types;
    QMap<QString, bool> m_columns;
};

// Sets every parameter of that name (a name may stand more than once).
void setParam(TvnOraQuery &q, const QString &name, const QString &value)
{
    for (int i = 0; i < q.Params().Count(); ++i)
        if (q.Params().Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            q.Params().Items(i)->SetAsString(value);
}

} // namespace

// ---- construction ---------------------------------------------------------------

TfrmIndexAdviser::TNameInput &TfrmIndexAdviser::NameInput()
{
    static TNameInput input = [](QWidget *, QString &name) {
        return InputQueryEx(u"インデックス名の変更"_qs,
                            u"新しいインデックス名を入力して下さい。"_qs, name);
    };
    return input;
}

TfrmIndexAdviser::TCostStep &TfrmIndexAdviser::CostStep()
{
    static TCostStep step;
    return step;
}

TfrmIndexAdviser::TfrmIndexAdviser(TfrmObject *connection) : TvnForm(connection)
{
    setObjectName(u"frmIndexAdviser"_qs);
    setWindowTitle(kCaption);
    createControls();
    CreateTaskButton();
    SetImageIndex(kIndexImage);
    qrySQL = CreateQuery(u"qrySQL"_qs);
    qryIdxExp = CreateQuery(u"qryIdxExp"_qs);
    qryIdxExp->SetSQLText(
        u"SELECT A.COLUMN_EXPRESSION, B.DESCEND FROM ALL_IND_EXPRESSIONS A, ALL_IND_COLUMNS B "
        u"WHERE A.INDEX_OWNER = :OWNER AND A.INDEX_NAME = :NAME AND B.INDEX_OWNER = :OWNER AND "
        u"B.INDEX_NAME = :NAME AND A.COLUMN_POSITION = B.COLUMN_POSITION AND B.COLUMN_NAME = "
        u":COLUMN_NAME ORDER BY A.COLUMN_POSITION"_qs);
    fillConnections();
    SelectConnection(cmbDBName, connection);
    HistoryIndex = -1;
    AfterConstruction();
    cmbDBNameChange();
    InstallFormCodeAssist(qrySQL);
    UpdateActions();
    txtSQL->setFocus();
}

TfrmIndexAdviser::~TfrmIndexAdviser()
{
    disconnect(qApp, nullptr, this, nullptr);
}

void TfrmIndexAdviser::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto action = [this](const char *objectName, const QString &text, const QString &hint,
                         const QIcon &icon) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(objectName));
        if (!hint.isEmpty())
            SetHint(a, hint);
        addAction(a);
        return a;
    };
    actExec =
        action("actExec", u"解析(&E)"_qs, u"解析|SQL文を解析し、インデックスを提案します。"_qs,
               ActionIcon(u"media-playback-start"_qs, 136));
    actExec->setShortcut(QKeySequence(Qt::Key_F9));
    actPrev = action("actPrev", u"前(&P)"_qs, u"前|ひとつ前に解析したSQL文を表示します。"_qs,
                     MainImage(29));
    actNext = action("actNext", u"次(&N)"_qs, u"次|ひとつ後に解析したSQL文を表示します。"_qs,
                     MainImage(30));
    actLog = action("actLog", u"履歴(&L)"_qs, u"履歴|解析したSQL文の一覧を表示します。"_qs,
                    MainImage(86));
    actExit = action("actExit", u"終了(&X)"_qs, u"終了|画面を閉じます。"_qs, MainImage(42));
    actCreate = action("actCreate", u"作成"_qs, {}, MainImage(kIndexImage));
    actTest = action("actTest", u"テスト"_qs, {}, MainImage(112));
    actNameChange = action("actNameChange", u"名前の変更"_qs, {}, QIcon());
    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { actExecExecute(); }); });
    connect(actPrev, &QAction::triggered, this, [this] { Guarded([this] { actPrevExecute(); }); });
    connect(actNext, &QAction::triggered, this, [this] { Guarded([this] { actNextExecute(); }); });
    connect(actLog, &QAction::triggered, this, [this] { Guarded([this] { actLogExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
    connect(actCreate, &QAction::triggered, this,
            [this] { Guarded([this] { actCreateExecute(); }); });
    connect(actTest, &QAction::triggered, this, [this] { Guarded([this] { actTestExecute(); }); });
    connect(actNameChange, &QAction::triggered, this,
            [this] { Guarded([this] { actNameChangeExecute(); }); });

    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tolCmd = new QToolBar(bar);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    auto button = [this](QAction *a, const char *name) {
        tolCmd->addAction(a);
        auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a));
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(78);
        return b;
    };
    btnExec = button(actExec, "btnExec");
    btnPrev = button(actPrev, "btnPrev");
    btnNext = button(actNext, "btnNext");
    btnLog = button(actLog, "btnLog");
    btnExit = button(actExit, "btnExit");
    row->addWidget(tolCmd);
    pnlName = new QWidget(bar);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *names = new QHBoxLayout(pnlName);
    names->setContentsMargins(6, 2, 6, 2);
    auto *lblDB = new QLabel(u"　データベース"_qs, pnlName);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(u"cmbDBName"_qs);
    cmbDBName->setMinimumWidth(160);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblDB->setBuddy(cmbDBName);
    auto *lblCount = new QLabel(u"作成するインデックス列の上限数"_qs, pnlName);
    txtColCount = new TvnNumEdit(pnlName);
    txtColCount->setObjectName(u"txtColCount"_qs);
    txtColCount->setFixedWidth(40);
    txtColCount->SetInteger(2);
    lblCount->setBuddy(txtColCount);
    names->addWidget(lblDB);
    names->addWidget(cmbDBName);
    names->addSpacing(12);
    names->addWidget(lblCount);
    names->addWidget(txtColCount);
    row->addWidget(pnlName);
    row->addStretch(1);
    layout->addWidget(bar);
    connect(cmbDBName, &QComboBox::activated, this,
            [this] { Guarded([this] { cmbDBNameChange(); }); });
    connect(txtColCount, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!text.isEmpty() && txtColCount->AsInteger() <= 0) {
            ShowMessageBox(u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_qs,
                           MB_OK | MB_ICONWARNING);
            txtColCount->selectAll();
        }
    });

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(u"splMain"_qs);
    splMain->setChildrenCollapsible(false);
    layout->addWidget(splMain, 1);

    pnlSQL = new QWidget;
    pnlSQL->setObjectName(u"pnlSQL"_qs);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splParam = new QSplitter(Qt::Horizontal, pnlSQL);
    splParam->setObjectName(u"splParam"_qs);
    splParam->setChildrenCollapsible(false);
    txtSQL = new TvnMemo(splParam);
    txtSQL->setObjectName(u"txtSQL"_qs);
    txtSQL->setOwnerForm(this);
    grdParam = CreateBindGrid(splParam);
    grdParam->SetColWidths(0, grdParam->fontMetrics().horizontalAdvance(u"バインド変数名"_qs) + 12);
    splParam->setStretchFactor(0, 1);
    sqlLayout->addWidget(splParam);
    splMain->addWidget(pnlSQL);
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
    connect(grdParam, &QTableWidget::currentCellChanged, this, [this](int, int col, int, int) {
        grdParam->setEditTriggers(col == 1 ? QAbstractItemView::AllEditTriggers
                                           : QAbstractItemView::NoEditTriggers);
    });

    auto treePanel = [this](const char *name, TvnTreeView *&tree, const char *treeName,
                            const QString &first, const QString &last) {
        auto *panel = new QWidget;
        panel->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        tree = new TvnTreeView(panel);
        tree->setObjectName(QString::fromLatin1(treeName));
        tree->SetHeaderSections(
            {{first, 220}, {u"タイプ"_qs, 150}, {u"パラメータ"_qs, 260}, {last, 90}});
        tree->SetRightClickSelect(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        l->addWidget(tree);
        splMain->addWidget(panel);
        return panel;
    };
    pnlIndex =
        treePanel("pnlIndex", lstIndex, "lstIndex", u"現在のインデックス"_qs, u"使用 / 未使用"_qs);
    pnlNewIndex = treePanel("pnlNewIndex", lstNewIndex, "lstNewIndex", u"作成するインデックス"_qs,
                            u"未作成/作成済"_qs);
    pnlButton = new QWidget(pnlNewIndex);
    pnlButton->setObjectName(u"pnlButton"_qs);
    auto *buttons = new QHBoxLayout(pnlButton);
    buttons->setContentsMargins(4, 4, 4, 4);
    btnCreate = new QPushButton(u"作成"_qs, pnlButton);
    btnCreate->setObjectName(u"btnCreate"_qs);
    btnTest = new QPushButton(u"テスト"_qs, pnlButton);
    btnTest->setObjectName(u"btnTest"_qs);
    buttons->addStretch(1);
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnTest);
    pnlNewIndex->layout()->addWidget(pnlButton);
    connect(btnCreate, &QPushButton::clicked, actCreate, &QAction::trigger);
    connect(btnTest, &QPushButton::clicked, actTest, &QAction::trigger);

    popIndex = new QMenu(this);
    popIndex->setObjectName(u"popIndex"_qs);
    mnuOpen = popIndex->addAction(u"開く(&O)"_qs);
    mnuDrop = popIndex->addAction(u"削除(&D)"_qs);
    mnuVisible = popIndex->addAction(u"有効にする(&V)"_qs);
    mnuInvisible = popIndex->addAction(u"無効にする(&I)"_qs);
    mnuOpen->setObjectName(u"mnuOpen"_qs);
    mnuDrop->setObjectName(u"mnuDrop"_qs);
    mnuVisible->setObjectName(u"mnuVisible"_qs);
    mnuInvisible->setObjectName(u"mnuInvisible"_qs);
    connect(mnuOpen, &QAction::triggered, this,
            [this] { Guarded([this] { actOpenIndexExecute(); }); });
    connect(mnuDrop, &QAction::triggered, this,
            [this] { Guarded([this] { actDropIndexExecute(); }); });
    connect(mnuVisible, &QAction::triggered, this,
            [this] { Guarded([this] { actVisibleExecute(true); }); });
    connect(mnuInvisible, &QAction::triggered, this,
            [this] { Guarded([this] { actVisibleExecute(false); }); });
    popNewIndex = new QMenu(this);
    popNewIndex->setObjectName(u"popNewIndex"_qs);
    popNewIndex->addAction(actCreate);
    popNewIndex->addAction(actTest);
    popNewIndex->addAction(actNameChange);

    connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdateActions();
        popIndex->popup(lstIndex->viewport()->mapToGlobal(at));
    });
    connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdateActions();
        popNewIndex->popup(lstNewIndex->viewport()->mapToGlobal(at));
    });
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { actOpenIndexExecute(); }); });
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (selectedProposal())
            Guarded([this] { actNameChangeExecute(); });
    });
    for (QTreeWidget *tree :
         {static_cast<QTreeWidget *>(lstIndex), static_cast<QTreeWidget *>(lstNewIndex)})
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    lstIndex->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });

    for (int i = 0; i < splMain->count(); ++i)
        splMain->setStretchFactor(i, 1);
    resize(900, 640);
}

// ---- connection ---------------------------------------------------------------

void TfrmIndexAdviser::fillConnections()
{
    CopyConnectionList(cmbDBName);
}

void TfrmIndexAdviser::cmbDBNameChange()
{
    TfrmObject *window = SelectedConnection(cmbDBName);
    if (!window)
        return;
    SetObjectWindow(window);
    const QString key = window->UserName() + u" @ "_qs + window->ServerName();
    setWindowTitle(kCaption + u" - "_qs + key);
    SetTaskCaption(key);
    UpdateActions();
}

void TfrmIndexAdviser::DBChange()
{
    FollowConnectionList(cmbDBName);
}

void TfrmIndexAdviser::actExitExecute()
{
    CloseForm();
}

// ---- layout ---------------------------------------------------------------------

void TfrmIndexAdviser::LoadWindowSettings()
{
    TvnForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\INDEXADVISER"_qs));
    txtColCount->SetInteger(std::max(1, reg.ReadIntegerDef(u"ColCount"_qs, 2)));
    reg.CloseKey();
    grdParam->hide();
}

void TfrmIndexAdviser::SaveWindowSettings()
{
    TvnForm::SaveWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\INDEXADVISER"_qs));
    reg.WriteInteger(u"ColCount"_qs, qint32(txtColCount->AsInteger()));
    reg.CloseKey();
}

// ---- enabling -------------------------------------------------------------------

TvnTreeNode *TfrmIndexAdviser::selectedIndexNode() const
{
    TvnTreeNode *n = lstIndex->Selected();
    if (!n || !n->parent() || n->SubItems().size() <= kOwnerItem)
        return nullptr;
    return n;
}

const TvnProposal *TfrmIndexAdviser::ProposalOf(QTreeWidgetItem *item) const
{
    if (!item || !item->parent())
        return nullptr;
    const int i = item->data(0, kProposalRole).toInt();
    return i >= 0 && i < m_proposals.size() ? &m_proposals[i] : nullptr;
}

const TvnProposal *TfrmIndexAdviser::selectedProposal() const
{
    return ProposalOf(lstNewIndex->Selected());
}

void TfrmIndexAdviser::UpdateActions()
{
    const QString text = txtSQL->text();
    actExec->setEnabled(!text.isEmpty() && text != u"\r\n"_qs && text != u"\n"_qs);
    QWidget *focus = QApplication::focusWidget();
    const bool onProposals = focus == lstNewIndex || focus == btnCreate || focus == btnTest ||
                             (focus && lstNewIndex->isAncestorOf(focus));
    const TvnProposal *p = selectedProposal();
    const bool creatable = onProposals && p && !p->Created;
    for (QAction *a : {actCreate, actTest, actNameChange})
        a->setEnabled(creatable);
    TvnTreeNode *ix = selectedIndexNode();
    mnuOpen->setEnabled(ix);
    mnuDrop->setEnabled(ix);
    const bool eleven = ObjectWindow() && ObjectWindow()->ServerVersion >= 110000;
    mnuVisible->setVisible(eleven);
    mnuInvisible->setVisible(eleven);
    mnuInvisible->setEnabled(ix);
    mnuVisible->setEnabled(ix && ix->data(0, kInvisibleRole).toBool());
}

bool TfrmIndexAdviser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstIndex && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { actOpenIndexExecute(); });
            return true;
        }
        if (key == Qt::Key_Delete) {
            Guarded([this] { actDropIndexExecute(); });
            return true;
        }
    }
    return TvnForm::eventFilter(watched, event);
}

// ---- dictionary -----------------------------------------------------------------

QList<QStringList> TfrmIndexAdviser::rows(const QString &sql, const QStringList &values)
{
    TvnOraQuery *q = ObjectWindow()->OpenQueryParams(sql, values);
    QList<QStringList> out;
    try {
        for (; !q->Eof(); q->Next()) {
            QStringList row;
            for (int i = 0; i < q->Fields().Count(); ++i)
                row << q->Fields()[i]->AsString();
            out << row;
        }
    } catch (...) {
        q->Close();
        throw;
    }
    q->Close();
    return out;
}

// ---- explaining -----------------------------------------------------------------

QStringList TfrmIndexAdviser::statementLines(bool allowSelection) const
{
    QStringList lines = allowSelection && txtSQL->hasSelectedText()
                            ? sqlwindow::SelectionLines(txtSQL->selectedText())
                            : sqlwindow::SelectionLines(txtSQL->text());
    const QList<bool> ends = StatementEndLines(lines);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (ends.at(i)) {
            lines = lines.mid(0, i);
            break;
        }
    StripSQLComments(lines, true);
    return lines;
}

void TfrmIndexAdviser::CheckBind()
{
    access::TOciParams &params = qrySQL->Params();
    // A name seen before keeps its value: only a new name stops the run.
    if (ShowBindNames(grdParam, splParam, pnlSQL, params, false)) {
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, u"バインド変数値を入力して下さい。"_qs);
        throw db::EAbort();
    }
    BindTypedValues(grdParam, params, false);
}

bool TfrmIndexAdviser::ExecutePlan()
{
    const TvnOption &o = Settings().Option;
    try {
        QStringList lines = statementLines(o.UsePartial);
        qrySQL->Close();
        qrySQL->ParamCheck = true;
        qrySQL->SetSQL(lines);
        CheckBind();
        StripSQLComments(lines, true);
        const QString text = lines.join(u"\r\n"_qs);
        if (text.trimmed().isEmpty())
            return false;
        try {
            ObjectWindow()->ExecSQL(explantext::PlanDeleteSQL(o.PlanTable, o.PlanTableID));
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &) {
            ShowMessageBox(o.PlanTable + u"を使用できません。\r\n"_qs +
                               u"添付のスクリプトを実行して PLAN_TABLE を新規作成するか、\r\n"_qs +
                               u"既存の PLAN_TABLE 名をオプション画面で設定してください。"_qs,
                           MB_OK | MB_ICONWARNING);
            return false;
        }
        ObjectWindow()->ExecSQL(explantext::ExplainSQL(o.PlanTable, o.PlanTableID, text));
        return true;
    } catch (const db::EAbort &) {
        return false;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what()).trimmed();
        txtSQL->setFocus();
        try {
            LocateSQLError(txtSQL, *qrySQL, ObjectWindow()->UserName(), 0,
                           std::max(0, txtSQL->rowCount() - 1), message);
        } catch (const std::exception &) {
            // Only the placement is lost; the message follows.
        }
        ShowMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
}

void TfrmIndexAdviser::rollbackToSavepoint()
{
    ObjectWindow()->ExecSQL(u"ROLLBACK WORK TO SV1"_qs);
}

// ---- the analysis ---------------------------------------------------------------

void TfrmIndexAdviser::actExecExecute()
{
    if (!ObjectWindow())
        return;
    SQLWaitCursor wait;
    if (txtColCount->AsInteger() <= 0) {
        ShowMessageBox(u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_qs,
                       MB_OK | MB_ICONWARNING);
        txtColCount->setFocus();
        throw db::EAbort();
    }
    HistoryIndex = HistoryRecordRun(txtSQL, HistoryIndex);

    // The plan and the indexes it uses, inside the savepoint.
    const TvnOption &o = Settings().Option;
    TfrmObject *w = ObjectWindow();
    w->ExecSQL(u"SAVEPOINT SV1"_qs);
    if (!ExecutePlan()) {
        rollbackToSavepoint();
        return;
    }
    try {
        UsedIndexes.clear();
        for (const QStringList &r : rows(UsedIndexesSQL(o.PlanTable, o.PlanTableID), {}))
            UsedIndexes << TvnIndexList{r.value(0), r.value(1)};
        rollbackToSavepoint();
    } catch (const std::exception &e) {
        try {
            rollbackToSavepoint();
        } catch (const std::exception &) {
            // The first error is the one to show.
        }
        txtSQL->setFocus();
        ShowMessageBox(QString::fromUtf8(e.what()).trimmed(), MB_OK | MB_ICONERROR);
        return;
    }

    // The statement's parts.
    QStringList lines = statementLines(true);
    TvnParseList select, tables, orderBy;
    QStringList where, groupBy, having;
    QString view;
    int kind = sqlNone;
    if (!lines.join(QString()).trimmed().isEmpty()) {
        try {
            kind = ParseSQL(lines.join(u"\r\n"_qs), select, tables, orderBy, where, groupBy, having,
                            QString::fromUtf16(kParseRefusal), view);
        } catch (const ESQLParseError &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
    }
    if (kind != sqlSelect && kind != sqlUpdate && kind != sqlDelete) {
        ShowMessageBox(QString::fromUtf16(kNotAnalysable), MB_OK | MB_ICONWARNING);
        return;
    }

    lstIndex->clear();
    lstNewIndex->clear();
    m_tables.clear();
    m_proposals.clear();
    const QList<TvnFromTable> from = FromTables(tables, w->UserName());
    bool dualSeen = false;
    showExistingIndexes(from, dualSeen);
    lstIndex->expandAll();
    if (lstIndex->topLevelItemCount() == 0)
        ShowMessageBox(dualSeen ? QString::fromUtf16(kNoTable) + u"\r\n"_qs +
                                      QString::fromUtf16(kDualNote)
                                : QString::fromUtf16(kNoTable),
                       MB_OK | MB_ICONERROR);

    int lastGroup = 0;
    QList<TvnNewIndexList> tokens = ConditionColumns(where, lastGroup);
    QueryDictionary dictionary(
        [this](const QString &sql, const QStringList &values) { return rows(sql, values); });
    m_proposals = ProposeIndexes(from, tokens, lastGroup, int(txtColCount->AsInteger()), dictionary,
                                 m_tables);
    showProposals();
    lstNewIndex->expandAll();
    UpdateActions();
}

void TfrmIndexAdviser::showExistingIndexes(const QList<TvnFromTable> &from, bool &dualSeen)
{
    TfrmObject *w = ObjectWindow();
    const QString indexesSQL =
        TableIndexesSQL(w->ServerVersion >= 80000, w->ServerVersion >= 110000);
    for (const TvnFromTable &t : from) {
        const auto type = rows(u"SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :OWNER AND "
                               u"OBJECT_NAME = :NAME"_qs,
                               {t.Owner, t.Name});
        const QString first = type.isEmpty() ? QString() : type.first().value(0);
        if (first != u"TABLE"_qs && first != u"TABLE PARTITION"_qs) {
            if (AsciiUpper(t.Name) == u"DUAL"_qs)
                dualSeen = true;
            continue;
        }
        TvnTableNode node;
        node.Table = t;
        TvnTreeNode *tableNode = lstIndex->AddNode(nullptr, t.NodeText());
        tableNode->setIcon(0, MainImage(kTableImage));
        const auto indexes = rows(indexesSQL, {t.Owner, t.Name});
        if (indexes.isEmpty()) {
            TvnTreeNode *n = lstIndex->AddNode(tableNode, QString::fromUtf16(kNoIndex));
            n->setIcon(0, MainImage(kIndexImage));
            n->setForeground(0, Qt::red);
        }
        for (const QStringList &ix : indexes) {
            TvnIndexNode i;
            i.Owner = ix.value(0);
            i.Name = ix.value(1);
            i.Type = ix.value(2) + u" INDEX"_qs;
            i.Invisible = ix.value(4) == u"INVISIBLE"_qs;
            QStringList columns;
            for (const QStringList &c :
                 rows(u"SELECT COLUMN_NAME FROM ALL_IND_COLUMNS WHERE INDEX_OWNER = :OWNER AND "
                      u"INDEX_NAME = :NAME ORDER BY COLUMN_POSITION"_qs,
                      {i.Owner, i.Name}))
                columns << c.value(0);
            i.Columns = IndexColumnText(
                columns, ix.value(3).contains(u"FUNCTION-BASED"_qs), [&](const QString &column) {
                    qryIdxExp->Close();
                    setParam(*qryIdxExp, u"OWNER"_qs, i.Owner);
                    setParam(*qryIdxExp, u"NAME"_qs, i.Name);
                    setParam(*qryIdxExp, u"COLUMN_NAME"_qs, column);
                    qryIdxExp->Open();
                    QString text;
                    if (!qryIdxExp->Eof()) {
                        text = qryIdxExp->Fields()[0]->AsString();
                        if (qryIdxExp->Fields()[1]->AsString() == u"DESC"_qs)
                            text += u" DESC"_qs;
                    }
                    qryIdxExp->Close();
                    return text;
                });
            i.Used =
                std::any_of(UsedIndexes.begin(), UsedIndexes.end(), [&](const TvnIndexList &u) {
                    return u.Owner == i.Owner && u.IndexName == i.Name;
                });
            node.Indexes << i;
            TvnTreeNode *n = lstIndex->AddNode(
                tableNode, i.Name,
                {i.Type, i.Columns,
                 i.Used ? QString::fromUtf16(kUsed) : QString::fromUtf16(kUnused), i.Owner});
            n->setIcon(0, MainImage(i.Invisible ? kInvisibleImage : kIndexImage));
            n->setData(0, kInvisibleRole, i.Invisible);
            if (!i.Used)
                for (int c = 0; c < 4; ++c)
                    n->setForeground(c, Qt::red);
        }
        m_tables << node;
    }
}

void TfrmIndexAdviser::showProposals()
{
    QMap<QString, TvnTreeNode *> tableNodes;
    for (int i = 0; i < m_proposals.size(); ++i) {
        const TvnProposal &p = m_proposals[i];
        const QString text = p.Table.NodeText();
        TvnTreeNode *&tableNode = tableNodes[text];
        if (!tableNode) {
            tableNode = lstNewIndex->AddNode(nullptr, text);
            tableNode->setIcon(0, MainImage(kTableImage));
        }
        TvnTreeNode *n = lstNewIndex->AddNode(
            tableNode, p.Name,
            {p.Type, p.ColumnText(),
             p.Created ? QString::fromUtf16(kCreated) : QString::fromUtf16(kNotCreated)});
        n->setIcon(0, MainImage(kIndexImage));
        n->setData(0, kProposalRole, i);
        if (p.Created)
            for (int c = 0; c < 4; ++c)
                n->setForeground(c, Qt::gray);
    }
}

// ---- history --------------------------------------------------------------------

void TfrmIndexAdviser::actPrevExecute()
{
    SQLWaitCursor wait;
    HistoryIndex = HistoryOlder(txtSQL, HistoryIndex);
}

void TfrmIndexAdviser::actNextExecute()
{
    SQLWaitCursor wait;
    HistoryIndex = HistoryNewer(txtSQL, HistoryIndex);
}

void TfrmIndexAdviser::actLogExecute()
{
    HistoryIndex = HistoryChoose(this, txtSQL, HistoryIndex);
}

// ---- existing indexes -----------------------------------------------------------

void TfrmIndexAdviser::actOpenIndexExecute()
{
    TvnTreeNode *n = selectedIndexNode();
    if (!n)
        return;
    ObjectWindow()->OpenEditor(kIndexKind, n->SubItems().value(kOwnerItem), n->text(0),
                               Settings().Option.OpenMode, true, 0);
}

void TfrmIndexAdviser::actDropIndexExecute()
{
    TvnTreeNode *n = selectedIndexNode();
    if (!n)
        return;
    const QString question = n->SubItems().value(2) == QString::fromUtf16(kUsed)
                                 ? u"インデックスを削除しますか？"_qs
                                 : u"このインデックスが他のSQLで使用される場合もありますが、\r\n"
                                   u"インデックスを削除しますか？"_qs;
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ObjectWindow()->ExecSQL(DropIndexSQL(n->SubItems().value(kOwnerItem), n->text(0)));
    actExecExecute();
    ShowMessageBox(u"インデックスが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmIndexAdviser::actVisibleExecute(bool visible)
{
    TvnTreeNode *n = selectedIndexNode();
    if (!n)
        return;
    if (ShowMessageBox(visible ? u"インデックスを有効にしますか？"_qs
                               : u"インデックスを無効にしますか？"_qs,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ObjectWindow()->ExecSQL(VisibilitySQL(n->SubItems().value(kOwnerItem), n->text(0), visible));
    actExecExecute();
}

// ---- proposals ------------------------------------------------------------------

void TfrmIndexAdviser::actCreateExecute()
{
    const TvnProposal *p = selectedProposal();
    if (!p || p->Created)
        return;
    QStringList statements = CreateIndexStatements(*p);
    std::exception_ptr failure;
    try {
        if (TfrmDDLPreview::Execute(statements, ObjectWindow()->UserName(), p->Name)) {
            try {
                TfrmDDLExec::Execute(ObjectWindow(), statements);
            } catch (const db::EAbort &) {
                // Stopped at an error: the execution window shows it.
            }
            TfrmDDLExec::WaitForAll();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    actExecExecute();
    if (failure)
        std::rethrow_exception(failure);
}

qint64 TfrmIndexAdviser::planCost()
{
    const TvnOption &o = Settings().Option;
    auto step = [](const QString &statement) {
        if (CostStep())
            CostStep()(statement);
        if (EscapePressed())
            throw db::EAbort();
    };
    step(u"SAVEPOINT SV1"_qs);
    ObjectWindow()->ExecSQL(u"SAVEPOINT SV1"_qs);
    try {
        step(u"EXPLAIN PLAN"_qs);
        if (!ExecutePlan()) {
            rollbackToSavepoint();
            return -2;
        }
        const QString sql = PlanCostSQL(o.PlanTable, o.PlanTableID);
        step(sql);
        const auto r = rows(sql, {});
        rollbackToSavepoint();
        bool ok = false;
        const qint64 cost = r.isEmpty() ? 0 : r.first().value(0).toLongLong(&ok);
        return ok ? cost : -1;
    } catch (...) {
        try {
            rollbackToSavepoint();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        throw;
    }
}

void TfrmIndexAdviser::actTestExecute()
{
    const TvnProposal *selected = selectedProposal();
    if (!selected || selected->Created)
        return;
    const TvnProposal p = *selected;
    // Creating the index commits what the session has not committed yet.
    if (ShowMessageBox(u"作成前と作成後でコストを比較します。\r\n"
                       u"(インデックスを作成し、比較後にインデックスを削除します。)\r\n"
                       u"※未確定の変更はインデックスの作成時にコミットされます。\r\n"
                       u"よろしいですか？"_qs,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SQLWaitCursor wait;
    const auto noCost = [] {
        ShowMessageBox(u"コストを計算できません。"_qs, MB_OK | MB_ICONERROR);
    };
    const qint64 before = planCost();
    if (before == -2)
        return;
    if (before < 0) {
        noCost();
        return;
    }
    TfrmObject *w = ObjectWindow();
    const QString create = TrialCreateSQL(p);
    const QString drop = TrialDropSQL(w->UserName(), p.Name);
    if (CostStep())
        CostStep()(create);
    w->ExecSQL(create);
    // From here on the trial index goes again however the test ends.
    qint64 after = -1;
    try {
        after = planCost();
    } catch (...) {
        try {
            w->ExecSQL(drop);
        } catch (const std::exception &e) {
            HandleException(e);
        }
        throw;
    }
    w->ExecSQL(drop);
    if (after == -2)
        return;
    if (after < 0) {
        noCost();
        return;
    }
    ShowMessageBox(CostResultText(before, after), MB_OK);
}

void TfrmIndexAdviser::actNameChangeExecute()
{
    QTreeWidgetItem *item = lstNewIndex->Selected();
    const TvnProposal *p = ProposalOf(item);
    if (!p)
        return;
    QString name = p->Name;
    for (;;) {
        if (!NameInput()(this, name))
            return;
        if (!name.trimmed().isEmpty())
            break;
    }
    m_proposals[item->data(0, kProposalRole).toInt()].Name = name;
    item->setText(0, name);
}

// ---- registration ---------------------------------------------------------------

void RegisterIndexAdviser()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmIndexAdviser"_qs;
    c.Title = kCaption + u" - "_qs;
    c.Rule = TvnWindowRule::Several;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        auto *form = new TfrmIndexAdviser(connection);
        if (!args.Text.isEmpty())
            form->txtSQL->setText(args.Text);
        return form;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
