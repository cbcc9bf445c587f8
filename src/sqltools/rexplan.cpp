#include "sqltools/rexplan.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "access/odoraSQLText.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncopyout.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/workbook.h"
#include "sqltools/rstatus_p.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace vn
{

using namespace access;
using namespace explantext;

namespace
{

constexpr int kStatRows = 11;
constexpr int kRowsProcessedRow = 10;

QToolButton *toolButton(QToolBar *bar, const char *name, int image, const QString &hint,
                        bool checkable)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setIcon(MainImage(image));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    b->setCheckable(checkable);
    b->setChecked(checkable);
    bar->addWidget(b);
    return b;
}

using sqltools_internal::ShowObjectCount;
using sqltools_internal::ShowProgress;

// Puts the status bar's object count back however the work ends.
struct ObjectCountRestorer {
    ~ObjectCountRestorer() { ShowObjectCount(); }
};

// A rollback to a savepoint after a failure: the failure is what the caller
// must see, not a second one of the rollback.
void rollbackQuietly(TfrmObject *window, const QString &savepoint)
{
    try {
        window->ExecSQL(u"ROLLBACK WORK TO "_qs + savepoint);
    } catch (const std::exception &) {
    }
}

// The ten counters of a session as the background query reads them;
// counters without a row are absent.
std::map<QString, qint64> readCounters(TvnOraQuery &q, const QString &sql)
{
    std::map<QString, qint64> out;
    q.Close();
    q.SetSQLText(sql);
    q.Open();
    const QStringList &names = StatisticNames();
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields()[0]->AsString();
        if (!names.contains(name))
            continue;
        bool ok = false;
        const qint64 v = q.Fields()[1]->AsString().trimmed().toLongLong(&ok);
        out[name] = ok ? v : 0;
    }
    q.Close();
    return out;
}

// A cell of the plan's workbook: whole numbers as numbers, as the
// spreadsheet takes a typed value.
QVariant cellValue(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok && QString::number(n) == text)
        return n;
    return text;
}

} // namespace

TfraExplan::TfraExplan(QWidget *owner) : QWidget(owner)
{
    setObjectName(u"fraExplan"_qs);
    qryData = std::make_unique<TvnOraQuery>();
    qryData->Name = u"qryData"_qs;
    qryData->ParamCheck = false;
    qryPlan = std::make_unique<TvnOraQuery>();
    qryPlan->Name = u"qryPlan"_qs;
    qryPlan->ParamCheck = false;
    buildComponents();
    btnStatClick();
    btnPlanClick();
    InitStatistics();
    // The statistics list starts tall enough for its eleven rows in the
    // font the desktop gives it.
    const int statHeight = lstStat->header()->sizeHint().height() +
                           kStatRows * lstStat->sizeHintForRow(0) + 2 * lstStat->frameWidth();
    spl1->setSizes({qMax(176, statHeight), 300});
    if (TvnForm *form = ownerForm(); form && form->ObjectWindow())
        SetDatabaseName(form->ObjectWindow()->dbsMain()->DatabaseName());
}

TfraExplan::~TfraExplan() = default;

void TfraExplan::buildComponents()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolLeft = new QToolBar(this);
    tolLeft->setObjectName(u"tolLeft"_qs);
    tolLeft->setOrientation(Qt::Vertical);
    tolLeft->setIconSize(QSize(16, 16));
    tolLeft->setMovable(false);
    tolLeft->setContentsMargins(0, 0, 0, 0);
    tolLeft->layout()->setContentsMargins(0, 0, 0, 0);
    tolLeft->layout()->setSpacing(0);
    tolLeft->setFixedWidth(24);
    btnStat = toolButton(tolLeft, "btnStat", 90, u"統計情報を表示する"_qs, true);
    btnPlan = toolButton(tolLeft, "btnPlan", 89, u"実行計画を表示する"_qs, true);
    btnExcel = toolButton(tolLeft, "btnExcel", 44, u"結果をExcelファイルに出力する"_qs, false);
    btnCopy = toolButton(tolLeft, "btnCopy", 21, u"結果をクリップボードにコピーする"_qs, false);
    layout->addWidget(tolLeft);

    pnlBody = new QWidget(this);
    pnlBody->setObjectName(u"pnlBody"_qs);
    auto *body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Vertical, pnlBody);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(false);
    body->addWidget(spl1);
    layout->addWidget(pnlBody, 1);

    lstStat = new QTreeWidget(spl1);
    lstStat->setObjectName(u"lstStat"_qs);
    lstStat->setRootIsDecorated(false);
    lstStat->setUniformRowHeights(true);
    lstStat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstStat->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstStat->setSelectionMode(QAbstractItemView::SingleSelection);
    lstStat->setHeaderLabels({u"統計情報"_qs, u"値"_qs, u"説明"_qs});
    lstStat->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lstStat->setColumnWidth(0, 240);
    lstStat->setColumnWidth(1, 100);
    lstStat->header()->setStretchLastSection(true);

    pnlPlan = new QWidget(spl1);
    pnlPlan->setObjectName(u"pnlPlan"_qs);
    auto *plan = new QVBoxLayout(pnlPlan);
    plan->setContentsMargins(0, 0, 0, 0);
    lstPlan = new TvnTreeView(pnlPlan);
    lstPlan->setObjectName(u"lstPlan"_qs);
    lstPlan->SetHeaderSections({{u"操作"_qs, 260, Qt::AlignLeft},
                                {u"オブジェクト"_qs, 200, Qt::AlignLeft},
                                {u"COST"_qs, 80, Qt::AlignRight},
                                {u"BYTE"_qs, 80, Qt::AlignRight}});
    hedPlan = lstPlan->HeaderControl();
    hedPlan->setObjectName(u"hedPlan"_qs);
    // The object column takes what the others leave.
    hedPlan->setSectionResizeMode(1, QHeaderView::Stretch);
    hedPlan->setSectionsMovable(false);
    lstPlan->setIndentation(19);
    lstPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPlan->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPlan->setFrameShape(QFrame::NoFrame);
    lstPlan->setUniformRowHeights(true);
    plan->addWidget(lstPlan);

    spl1->addWidget(lstStat);
    spl1->addWidget(pnlPlan);
    spl1->setStretchFactor(0, 0);
    spl1->setStretchFactor(1, 1);

    connect(btnStat, &QToolButton::toggled, this, [this] { btnStatClick(); });
    connect(btnPlan, &QToolButton::toggled, this, [this] { btnPlanClick(); });
    connect(btnCopy, &QToolButton::clicked, this, [this] { Guarded([this] { btnCopyClick(); }); });
    connect(btnExcel, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnExcelClick(); }); });
    connect(lstPlan, &QTreeWidget::itemDoubleClicked, this, [this] { lstPlanDblClick(); });
}

void TfraExplan::InitStatistics()
{
    lstStat->clear();
    const QStringList &names = StatisticNames();
    const QStringList &texts = StatisticDescriptions();
    for (int i = 0; i < kStatRows; ++i) {
        auto *item = new QTreeWidgetItem(lstStat);
        item->setText(0, i < names.size() ? names[i] : u"Rows processed"_qs);
        item->setText(2, texts[i]);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

TvnForm *TfraExplan::ownerForm() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *form = qobject_cast<TvnForm *>(p))
            return form;
    return nullptr;
}

TfrmObject *TfraExplan::ObjectWindow() const
{
    TvnForm *form = ownerForm();
    if (!form || !form->ObjectWindow())
        throw db::EAbort();
    return form->ObjectWindow();
}

void TfraExplan::SetDatabaseName(const QString &name)
{
    for (TvnOraQuery *q : {qryData.get(), qryPlan.get()}) {
        q->Close();
        q->UnPrepare();
        q->SetDatabaseName(name);
    }
}

void TfraExplan::SetStatement(const QString &text)
{
    qryData->Close();
    qryData->SetSQLText(QString());
    // Leading blanks and line breaks are not the statement: a stored
    // program's body after them must not be scanned for binds either.
    qryData->ParamCheck = AsciiUpper(text.trimmed().left(6)) != u"CREATE";
    qryData->SetSQLText(text);
    m_statementText = OCICleanSQLText(qryData->SQL().join(u"\r\n"_qs));
}

void TfraExplan::Execute()
{
    // The savepoints are set through the connection window: the statement
    // must run in that same session, or its rollback would not undo it.
    const QString session = ObjectWindow()->dbsMain()->DatabaseName();
    if (qryData->DatabaseName() != session || qryPlan->DatabaseName() != session)
        SetDatabaseName(session);
    if (btnPlan->isChecked())
        ShowPlan();
    if (btnStat->isChecked())
        ShowStatistics();
}

void TfraExplan::ShowPlan()
{
    TfrmObject *w = ObjectWindow();
    const TvnOption &o = Settings().Option;
    const QString table = o.PlanTable;
    const QString id = o.PlanTableID;
    SQLWaitCursor wait;
    w->ExecSQL(u"SAVEPOINT SV1"_qs);
    try {
        w->ExecSQL(PlanDeleteSQL(table, id));
    } catch (const std::exception &) {
        rollbackQuietly(w, u"SV1"_qs);
        ShowMessageBox(table + u"を使用できません。\r\n"_qs +
                           u"添付のスクリプトを実行して PLAN_TABLE を新規作成するか、\r\n"_qs +
                           u"既存の PLAN_TABLE 名をオプション画面で設定してください。"_qs,
                       MB_ICONWARNING);
        return;
    }
    try {
        w->ExecSQL(ExplainSQL(table, id, m_statementText));

        QList<TPlanRow> rows;
        qryPlan->Close();
        qryPlan->SetSQLText(PlanQuerySQL(
            table, id, w->SelectByVersion(70300, PlanCostColumns(true), PlanCostColumns(false))));
        qryPlan->Open();
        for (; !qryPlan->Eof(); qryPlan->Next()) {
            auto field = [&](int i) { return qryPlan->Fields()[i]->AsString(); };
            rows << TPlanRow{PlanDepth(field(0)), field(1), field(2), field(3),
                             field(4),            field(5), field(6), field(7)};
        }
        qryPlan->Close();

        QList<int> depths;
        for (const TPlanRow &r : std::as_const(rows))
            depths << r.Depth;
        const TPlanShape shape = PlanShape(depths);
        lstPlan->setUpdatesEnabled(false);
        lstPlan->clear();
        QList<TvnTreeNode *> nodes;
        for (int i = 0; i < rows.size(); ++i) {
            const int p = shape.Parents[i];
            TvnTreeNode *node = lstPlan->AddNode(p < 0 ? nullptr : nodes[p],
                                                 PlanNodeText(rows[i]), PlanSubItems(rows[i]));
            // A full scan is what a reader of a plan looks for first.
            if (node->text(0).contains(u"ACCESS FULL"))
                node->setForeground(0, QColor(Qt::red));
            nodes << node;
        }
        if (!nodes.isEmpty()) {
            std::function<void(QTreeWidgetItem *)> expand = [&](QTreeWidgetItem *item) {
                item->setExpanded(true);
                for (int i = 0; i < item->childCount(); ++i)
                    expand(item->child(i));
            };
            expand(nodes.first());
        }
        lstPlan->setUpdatesEnabled(true);
    } catch (...) {
        qryPlan->Close();
        lstPlan->setUpdatesEnabled(true);
        rollbackQuietly(w, u"SV1"_qs);
        throw;
    }
    w->ExecSQL(u"ROLLBACK WORK TO SV1"_qs);
}

void TfraExplan::ShowStatistics()
{
    TfrmObject *w = ObjectWindow();
    // Only what the rollback to the savepoint undoes may run: DDL or a block
    // would commit the user's pending work and keep its own changes.
    qryData->Prepare();
    if (!MeasurableStatement(qryData->GetStatementType(), m_statementText)) {
        ShowMessageBox(u"統計情報は SELECT, INSERT, UPDATE, DELETE 文だけ取得できます。"_qs,
                       MB_ICONWARNING);
        return;
    }
    SQLWaitCursor wait;
    w->ExecSQL(u"SAVEPOINT SV2"_qs);
    try {
        TvnOraDatabase *bg = w->dbsBG();
        if (!bg->Connected()) {
            try {
                bg->Open();
            } catch (const std::exception &) {
            }
        }
        if (!bg->Connected()) {
            ShowMessageBox(u"統計用セッションの接続に失敗しました。"_qs, MB_ICONWARNING);
            rollbackQuietly(w, u"SV2"_qs);
            return;
        }
        const QString sql = StatisticsSQL(w->OwnSID);
        const std::map<QString, qint64> start = readCounters(*w->qryExecBG(), sql);

        qint64 rows = 0;
        {
            ObjectCountRestorer restore;
            try {
                qryData->Prepare();
                if (qryData->GetStatementType() == 1) {
                    qryData->Open();
                    ShowProgress(0, 0);
                    // Escape is looked at once per this many rows: a look
                    // lets the window paint, which costs more than a row.
                    constexpr qint64 pollEvery = 64;
                    for (; !qryData->Eof(); qryData->Next()) {
                        if (rows % pollEvery == 0 && EscapePressed())
                            break;
                        ++rows;
                    }
                } else {
                    qryData->ExecSQL();
                    rows = qMax(0, qryData->RowsProcessed);
                }
            } catch (...) {
                qryData->Close();
                throw;
            }
            qryData->Close();
        }

        std::map<QString, qint64> now = readCounters(*w->qryExecBG(), sql);
        const QStringList &names = StatisticNames();
        for (int i = 0; i < names.size(); ++i) {
            const auto s = start.find(names[i]);
            const auto n = now.find(names[i]);
            const qint64 before = s == start.end() ? 0 : s->second;
            const qint64 value = n == now.end() ? before : n->second - before;
            lstStat->topLevelItem(i)->setText(1, QString::number(value));
        }
        lstStat->topLevelItem(kRowsProcessedRow)->setText(1, QString::number(rows));
    } catch (...) {
        rollbackQuietly(w, u"SV2"_qs);
        throw;
    }
    w->ExecSQL(u"ROLLBACK WORK TO SV2"_qs);
}

void TfraExplan::btnPlanClick()
{
    const bool on = btnPlan->isChecked();
    pnlPlan->setVisible(on);
    btnExcel->setEnabled(on);
    btnCopy->setEnabled(on);
}

void TfraExplan::btnStatClick()
{
    lstStat->setVisible(btnStat->isChecked());
}

QList<QPair<TvnTreeNode *, int>> TfraExplan::planNodes() const
{
    QList<QPair<TvnTreeNode *, int>> out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        if (TvnTreeNode *node = TvnTreeView::Node(item))
            out << qMakePair(node, level);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < lstPlan->topLevelItemCount(); ++i)
        walk(lstPlan->topLevelItem(i), 0);
    return out;
}

void TfraExplan::btnCopyClick()
{
    const std::optional<QChar> separator = AskCopySeparator();
    if (!separator)
        return;
    ObjectCountRestorer restore;
    QApplication::clipboard()->clear();
    const QList<QPair<TvnTreeNode *, int>> nodes = planNodes();
    const int sections = hedPlan->count();
    QString text;
    for (int i = 0; i < nodes.size(); ++i) {
        if (EscapePressed())
            break;
        ShowProgress(i + 1, int(nodes.size()));
        TvnTreeNode *node = nodes[i].first;
        text += PlanCopyField(PlanLevelPrefix(nodes[i].second) + node->text(0));
        const QStringList subItems = node->SubItems();
        for (int s = 1; s < sections; ++s)
            text += *separator + PlanCopyField(subItems.value(s - 1));
        text += u"\r\n"_qs;
    }
    PutCopyText(text);
}

void TfraExplan::btnExcelClick()
{
    const std::optional<QString> chosen = AskExcelFileName(this, u"EXECUTEPLAN"_qs);
    if (!chosen)
        return;
    const QString file = *chosen;

    SQLWaitCursor wait;
    ObjectCountRestorer restore;
    std::unique_ptr<platform::Workbook> book = platform::Workbook::New();
    platform::Worksheet *sheet = book->ActiveSheet();
    sheet->Activate();
    sheet->SetColumnWidth(1, 50);
    sheet->SetColumnWidth(2, 50);
    const int sections = hedPlan->count();
    for (int s = 0; s < sections; ++s)
        sheet->SetValue(1, s + 1, PlanCellText(lstPlan->headerItem()->text(s)));
    const QList<QPair<TvnTreeNode *, int>> nodes = planNodes();
    for (int i = 0; i < nodes.size(); ++i) {
        TvnTreeNode *node = nodes[i].first;
        sheet->SetValue(i + 2, 1, PlanCellText(PlanLevelPrefix(nodes[i].second) + node->text(0)));
        const QStringList subItems = node->SubItems();
        for (int s = 1; s < sections; ++s)
            sheet->SetValue(i + 2, s + 1, cellValue(PlanCellText(subItems.value(s - 1))));
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    book->SaveAs(file);
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_ICONINFORMATION);
    Settings().Option.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

void TfraExplan::lstPlanDblClick()
{
    try {
        TvnTreeNode *node = lstPlan->Selected();
        if (!node)
            return;
        const QString text = node->SubItems().value(0).trimmed();
        if (text.isEmpty())
            return;
        const TPlanObject object = PlanObjectOf(text);
        TfrmObject *w = ObjectWindow();
        const bool hasOwner = !object.Owner.isEmpty();
        TvnOraQuery q;
        q.SetDatabaseName(w->dbsMain()->DatabaseName());
        q.SetSQLText(PlanObjectLookupSQL(hasOwner));
        q.ParamByName(u"NAME"_qs)->SetAsString(object.Name);
        // Without an owner in the plan, the user's own object is the one it
        // names (beside a public one).
        q.ParamByName(u"OWNER"_qs)->SetAsString(hasOwner ? object.Owner : w->UserName());
        q.Open();
        QList<QPair<QString, int>> found;
        for (; !q.Eof(); q.Next())
            found << qMakePair(q.Fields()[0]->AsString(),
                               int(ObjectTypeToKind(q.Fields()[1]->AsString())));
        q.Close();
        for (const auto &[owner, kind] : std::as_const(found))
            if (kind != ObjectKind::TablePartition && kind != ObjectKind::IndexPartition)
                w->OpenEditor(kind, owner, object.Name, Settings().Option.OpenMode, true, 0);
    } catch (const std::exception &) {
    }
}

} // namespace vn
