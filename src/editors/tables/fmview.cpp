#include "editors/tables/fmview.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "editors/tables/fmviewlog.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "main/fobject.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

const TvnEditorKind &TfrmMView::MViewKind()
{
    static const TvnEditorKind kind{"vn::TfrmMView", u"MATERIALIZED VIEW"_qs, 61, u"SNAP"_qs,
                                    true, true, false};
    return kind;
}

TfrmMView::TfrmMView(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, MViewKind(), owner, name, true)
{
    createDefinition();
}

TfrmMView::TfrmMView(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     int startPage, int rowLimit)
    : TvnObjectEditor(objectWindow, MViewKind(), owner, name, false)
{
    createDefinition();
    fraDataPage->SetRecordLimit(rowLimit);
    Open(startPage);
    if (startPage == pageData && !IsNew())
        pagObject->setCurrentWidget(tabData);
}

void TfrmMView::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmMView editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmMView::createDefinition()
{
    qryMView = CreateQuery(u"qryMView"_qs);
    mnuObject->setTitle(u"MATERIALIZED VIEW(&M)"_qs);
    actMVRefresh = AddKindAction("actMVRefresh", u"更新(&F)"_qs,
                                 u"更新|MATERIALIZED VIEWを更新します。"_qs, 63);
    connect(actMVRefresh, &QAction::triggered, this,
            [this] { Guarded([this] { actMVRefreshExecute(); }); });

    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    pnlRefresh = new QWidget(tabDefine);
    pnlRefresh->setObjectName(u"pnlRefresh"_qs);
    pnlRefresh->setMinimumHeight(106);
    page->addWidget(pnlRefresh);
    auto *grid = new QGridLayout(pnlRefresh);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);

    cmbType = new TvnComboBox(pnlRefresh);
    cmbType->setObjectName(u"cmbType"_qs);
    cmbType->addItems({u"完全(COMPLETE)"_qs, u"高速(FAST)"_qs, u"強制(FORCE)"_qs});
    cmbType->setCurrentIndex(0);
    cmbType->setMinimumWidth(150);
    auto *lblType = new QLabel(u"更新方法"_qs, pnlRefresh);
    lblType->setBuddy(cmbType);
    grid->addWidget(lblType, 0, 0);
    grid->addWidget(cmbType, 0, 1);

    // Both stay unchecked for a view refreshed neither on commit nor on
    // demand; the pair excludes each other by hand.
    auto radio = [this](const char *name, const QString &text, bool on) {
        auto *r = new TvnRadioButton(text, pnlRefresh);
        r->setObjectName(QString::fromLatin1(name));
        r->setAutoExclusive(false);
        r->setChecked(on);
        connect(r, &QRadioButton::clicked, this, [this, r] { modeClicked(r); });
        return r;
    };
    rdoCommit = radio("rdoCommit", u"自動"_qs, true);
    rdoDemand = radio("rdoDemand", u"手動"_qs, false);
    auto *modes = new QHBoxLayout;
    modes->addWidget(new QLabel(u"更新属性"_qs, pnlRefresh));
    modes->addWidget(rdoCommit);
    modes->addWidget(rdoDemand);
    modes->addSpacing(16);
    chkUpdate = new TvnCheckBox(u"変更可能"_qs, pnlRefresh);
    chkUpdate->setObjectName(u"chkUpdate"_qs);
    modes->addWidget(chkUpdate);
    modes->addStretch();
    grid->addLayout(modes, 0, 2, 1, 3);

    auto edit = [this](const char *name) {
        auto *e = new TvnStrEdit(pnlRefresh);
        e->setObjectName(QString::fromLatin1(name));
        e->setEnabled(false);
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        return e;
    };
    txtStartDate = edit("txtStartDate");
    txtNextDate = edit("txtNextDate");
    auto *lblStart = new QLabel(u"開始日時"_qs, pnlRefresh);
    lblStart->setBuddy(txtStartDate);
    auto *lblNext = new QLabel(u"次回日時"_qs, pnlRefresh);
    lblNext->setBuddy(txtNextDate);
    grid->addWidget(lblStart, 1, 0);
    grid->addWidget(txtStartDate, 1, 1, 1, 4);
    grid->addWidget(lblNext, 2, 0);
    grid->addWidget(txtNextDate, 2, 1, 1, 4);
    auto *refresh = new QToolButton(pnlRefresh);
    refresh->setObjectName(u"btnRefresh"_qs);
    refresh->setDefaultAction(actMVRefresh);
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnRefresh = refresh;
    grid->addWidget(btnRefresh, 0, 5, Qt::AlignRight);
    grid->setColumnStretch(4, 1);

    txtQuery = new TvnMemo(tabDefine);
    txtQuery->setObjectName(u"txtQuery"_qs);
    page->addWidget(txtQuery, 1);

    connect(cmbType, &QComboBox::activated, this, &TvnObjectEditor::OnChange);
    connect(chkUpdate, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
    connect(txtQuery, &QsciScintilla::textChanged, this, &TvnObjectEditor::OnChange);

    fraDataPage = AddDataPage(this, TDataPageKind::MView(), pagObject->indexOf(tabSource) + 1,
                              tabData);
    fraStorage = TfraStorage::AddPage(pagObject, pagObject->indexOf(tabData) + 1, tabStorage);
}

void TfrmMView::modeClicked(TvnRadioButton *box)
{
    // A click never leaves the pair without a choice.
    box->setChecked(true);
    (box == rdoCommit ? rdoDemand : rdoCommit)->setChecked(false);
    enableSchedule();
    OnChange();
}

void TfrmMView::enableSchedule()
{
    txtStartDate->setEnabled(rdoDemand->isChecked());
    txtNextDate->setEnabled(rdoDemand->isChecked());
}

void TfrmMView::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    auto by = [w](int from, const QString &now, const QString &before) {
        return w ? w->SelectByVersion(from, now, before) : now;
    };
    qryMView->SetSQLText(
        u"SELECT A.REFRESH_METHOD, A.REFRESH_MODE, A.UPDATABLE, "_qs +
        by(80000, u"A.REFRESH_METHOD, "_qs, u"' ' REFRESH_METHOD, "_qs) +
        u"A.QUERY, B.CLUSTER_NAME, B.PCT_FREE, B.PCT_USED, B.INI_TRANS, B.MAX_TRANS, "
        "B.TABLESPACE_NAME, B.INITIAL_EXTENT, B.NEXT_EXTENT, B.MIN_EXTENTS, B.MAX_EXTENTS, "
        "B.PCT_INCREASE, "_qs +
        by(80000, u"B.LOGGING, B.CACHE "_qs, u"' ' LOGGING, ' ' CACHE "_qs) +
        by(9020003, u", B.COMPRESSION "_qs, u", '' "_qs) +
        u"FROM ALL_MVIEWS A, ALL_TABLES B WHERE A.OWNER = :OWNER AND A.MVIEW_NAME = :NAME AND "
        "A.OWNER = B.OWNER AND A.MVIEW_NAME = B.TABLE_NAME"_qs);
}

void TfrmMView::ReadDefinition()
{
    m_loadState.clear();
    // Read before what it describes: a change between shows at the compile
    // as a change.
    if (!IsNew() && ScriptMode == 0)
        m_loadState = ReadLoadState(loadAspects(), ConnectionReader(ObjectWindow()), OwnerName(), ObjectName());
    fraStorage->LoadStorage(OwnerName(), ObjectName());
    if (!IsNew()) {
        access::TvnOraQuery &q = OpenDefinition(*qryMView);
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << q.Fields()[i]->AsString();
        q.Close();
        const int type = QStringList{u"COMPLETE"_qs, u"FAST"_qs, u"FORCE"_qs}.indexOf(row[0].trimmed());
        if (type >= 0)
            cmbType->setCurrentIndex(type);
        rdoCommit->setChecked(row[1].trimmed() == u"COMMIT"_qs);
        rdoDemand->setChecked(row[1].trimmed() == u"DEMAND"_qs);
        txtStartDate->clear();
        txtNextDate->clear();
        if (TfrmObject *w = ObjectWindow()) {
            access::TvnOraQuery *s = w->OpenQueryParams(
                u"SELECT NEXT_DATE, INTERVAL FROM ALL_REFRESH_CHILDREN WHERE OWNER = :OWNER AND "
                "NAME = :NAME"_qs,
                {OwnerName(), ObjectName()});
            if (!s->Eof()) {
                txtStartDate->setText(s->Fields()[0]->AsString().trimmed());
                txtNextDate->setText(s->Fields()[1]->AsString().trimmed());
            }
            s->Close();
        }
        chkUpdate->setChecked(row[2].trimmed() == u"Y"_qs);
        txtQuery->setText(row[4]);
        TStorageValues v = fraStorage->Values();
        v.Cluster = row[5].trimmed();
        ContainerRowToStorage(row, 6, v);
        fraStorage->ShowValues(v);
        fraStorage->LoadStorageDetails();
    }
    enableSchedule();
}

void TfrmMView::SaveValues()
{
    cmbType->SaveValue();
    chkUpdate->SaveValue();
    rdoCommit->SaveValue();
    rdoDemand->SaveValue();
    txtStartDate->SaveValue();
    txtNextDate->SaveValue();
    m_loadedQuery = txtQuery->text();
    fraStorage->SaveOriginal();
}

TMViewValues TfrmMView::Values() const
{
    return {cmbType->currentIndex(), rdoCommit->isChecked(),  rdoDemand->isChecked(),
            chkUpdate->isChecked(),  txtStartDate->text(),    txtNextDate->text(),
            txtQuery->text()};
}

TMViewValues TfrmMView::LoadedValues() const
{
    return {cmbType->findText(cmbType->savedValue()),
            rdoCommit->savedValue(),
            rdoDemand->savedValue(),
            chkUpdate->savedValue() == Qt::Checked,
            txtStartDate->savedValue(),
            txtNextDate->savedValue(),
            m_loadedQuery};
}

bool TfrmMView::NeedsRecreate() const
{
    return IsNew() || ScriptMode == 1 || IsPageActive(tabSource) || fraStorage->NeedsRecreate() ||
           MViewNeedsRecreate(Values(), LoadedValues());
}

void TfrmMView::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList storage;
    fraStorage->GetStorageDDL(storage);
    const TvnOption &o = Settings().Option;
    lines << MViewCreateLines(CreateName(), storage, Values(), o.DateFormat, o.TimeFormat);
}

void TfrmMView::GetAlterDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList clauses;
    fraStorage->GetAlterStorageDDL(clauses);
    const bool compress = fraStorage->Values().Compress;
    const TCompressChange change =
        compress == fraStorage->Model().Original.Compress
            ? TCompressChange::None
            : (compress ? TCompressChange::On : TCompressChange::Off);
    const TvnOption &o = Settings().Option;
    lines << MViewAlterLines(QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName()),
                             clauses, Values(), o.DateFormat, o.TimeFormat,
                             ObjectWindow() ? ObjectWindow()->ServerVersionFull : 0, change);
    fraStorage->GetPartitionAlterDDL(lines);
}

QStringList TfrmMView::KeptLines()
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    QStringList lines;
    // The indexes made on the view, those of its own key aside (the CREATE
    // makes them again).
    QList<QStringList> indexes;
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME AND INDEX_NAME "
        "NOT LIKE 'I\\_SNAP$%' ESCAPE '\\'"_qs +
            w->SelectByVersion(90000,
                               u" AND INDEX_NAME NOT IN (SELECT INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER "
                               "AND TABLE_NAME = :NAME AND INDEX_NAME IS NOT NULL)"_qs,
                               QString()) +
            u" ORDER BY 1, 2"_qs,
        {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        indexes << QStringList{q->Fields()[0]->AsString(), q->Fields()[1]->AsString()};
    q->Close();
    for (const QStringList &i : std::as_const(indexes))
        lines << WholeScriptToRun(46, i[0], i[1]);
    // Its refresh group, unless the view's own (which its schedule makes).
    q = w->OpenQueryParams(u"SELECT ROWNER, RNAME, IMPLICIT_DESTROY, PUSH_DEFERRED_RPC, REFRESH_AFTER_ERRORS, "
                           "ROLLBACK_SEG, TO_CHAR(NEXT_DATE, 'YYYY-MM-DD HH24:MI:SS'), INTERVAL FROM "
                           "ALL_REFRESH_CHILDREN WHERE OWNER = :OWNER AND NAME = :NAME"_qs,
                           {OwnerName(), ObjectName()});
    QStringList group;
    if (!q->Eof())
        for (int i = 0; i < q->Fields().Count(); ++i)
            group << q->Fields()[i]->AsString();
    q->Close();
    if (!group.isEmpty() && !(group[0] == OwnerName() && group[1] == ObjectName() && group[2] == u"Y"_qs)) {
        TMViewGroup g;
        g.Owner = group[0];
        g.Name = group[1];
        g.ImplicitDestroy = group[2] == u"Y"_qs;
        g.Values.PushDeferredRpc = group[3] == u"Y"_qs;
        g.Values.RefreshAfterErrors = group[4] == u"Y"_qs;
        g.Values.RollbackSeg = group[5];
        if (!group[6].isEmpty())
            g.Values.NextDate = u"TO_DATE("_qs + QuoteSQLString(group[6]) + u", 'YYYY-MM-DD HH24:MI:SS')"_qs;
        g.Values.Interval = group[7];
        lines << MViewGroupLines(OwnerName(), ObjectName(), g);
    }
    return lines;
}

void TfrmMView::CheckValues()
{
    if (!IsPageActive(tabDefine) || m_fromStorage)
        return;
    const bool start = !txtStartDate->text().trimmed().isEmpty();
    if (!start && !txtNextDate->text().trimmed().isEmpty())
        Refuse(u"開始日時が指定されていません。"_qs, txtQuery);
    if (TrimBlanks(txtQuery->text()).isEmpty())
        Refuse(u"問合せを入力して下さい。"_qs, txtQuery);
}

QList<TLoadAspect> TfrmMView::loadAspects() const
{
    return MViewLoadAspects(WindowVersionSelect(ObjectWindow()));
}

void TfrmMView::Compile(QObject *sender)
{
    ExitActiveControl();
    // The query, refresh and storage pages build from the view as loaded.
    if (!IsNew() && !IsPageActive(tabGrant) && !IsPageActive(tabData)) {
        CheckLoadedState();
        RefuseIfChangedSinceLoad(*this, u"マテリアライズド・ビュー "_qs + QuoteQualified(OwnerName(), ObjectName()),
                                 loadAspects(), m_loadState);
    }
    internal::CompileWithStorage(pagObject, tabDefine, tabStorage, fraStorage, m_fromStorage,
                                 [&] { TvnObjectEditor::Compile(sender); });
}

void TfrmMView::LoadKindPage()
{
    if (IsNew() || !IsPageActive(tabData))
        return;
    SetChanged(false);
    if (fraDataPage->OwnerName() != OwnerName() || fraDataPage->ObjectName() != ObjectName())
        fraDataPage->SetObject(ObjectWindow(), OwnerName(), ObjectName());
    fraDataPage->LoadColumns();
    fraDataPage->ShowData();
}

void TfrmMView::KindChangedIsNew()
{
    pagObject->setTabVisible(pagObject->indexOf(tabData), !IsNew());
    fraDataPage->ChosenColumns.clear();
}

void TfrmMView::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (!actMVRefresh)
        return;
    actDelete->setEnabled(actDeleteUpdate() && !IsPageActive(tabData));
    actMVRefresh->setEnabled(actMVRefreshUpdate());
}

bool TfrmMView::actMVRefreshUpdate() const
{
    return rdoDemand->isChecked() && !Changed() && !IsNew();
}

void TfrmMView::actMVRefreshExecute()
{
    if (!actMVRefreshUpdate())
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(MViewRefreshCall(OwnerName(), ObjectName()));
    }
    ShowMessageBox(u"更新しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void RegisterMViewEditors()
{
    TvnWindowClass mview;
    mview.ClassName = u"TfrmMView"_qs;
    mview.OwnedByConnection = true;
    mview.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmMView(connection, args.Owner, args.Name, args.Page, args.RowLimit);
    };
    mview.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmMView::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(mview);
    RegisterMViewlogEditor();
}

} // namespace vn
