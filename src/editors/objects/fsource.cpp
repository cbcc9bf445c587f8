#include "editors/objects/fsource.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "controls/fprint.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fsample.h"
#include "editors/objects/vnsourceddl.h"
#include "main/vnsession.h"
#include "editors/objects/vntrigddl.h"
#include "editors/tables/rgrant.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QFocusEvent>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vn
{

const TvnEditorKind &TfrmSource::SourceKind(int kind)
{
    static const std::map<int, TvnEditorKind> kinds = [] {
        std::map<int, TvnEditorKind> m;
        for (int k : {48, 51, 52, 53, 54, 55, 56})
            m[k] = TvnEditorKind{"vn::TfrmSource", SourceKindWord(k), k, u"SOURCE"_qs, true, true, true};
        return m;
    }();
    const auto found = kinds.find(kind);
    return found != kinds.end() ? found->second : kinds.at(51);
}

TfrmSource::TfrmSource(TfrmObject *objectWindow, const QString &owner, const QString &name, int kind)
    : TvnObjectEditor(objectWindow, SourceKind(kind), owner, name, true)
{
    createControls();
}

TfrmSource::TfrmSource(TfrmObject *objectWindow, const QString &owner, const QString &name, int kind,
                       int startPage)
    : TvnObjectEditor(objectWindow, SourceKind(kind), owner, name, false)
{
    static const std::map<int, int> help{{48, 10600}, {51, 10800}, {52, 10900}, {53, 11000},
                                         {54, 11100}, {55, 11200}, {56, 11200}};
    setProperty("HelpContext", help.count(kind) ? help.at(kind) : 10800);
    createControls();
    Open(startPage == pageCross || startPage == pageGrant ? startPage : pageSource);
}

void TfrmSource::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmSource editor(objectWindow, args.Owner, args.Name, args.Kind);
    if (!args.TargetOwner.isEmpty() && !args.TargetName.isEmpty()) {
        editor.m_copyOwner = args.TargetOwner;
        editor.m_copyName = args.TargetName;
    }
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmSource::createControls()
{
    qrySource = CreateQuery(u"qrySource"_qs);
    qryError = CreateQuery(u"qryError"_qs);
    // The whole text is the definition: the source page is the first.
    pagObject->removeTab(pagObject->indexOf(tabDefine));
    tabDefine->hide();

    actExec = AddKindAction("actExec", u"実行(&E)"_qs, u"ストアドプログラムを実行します。"_qs, 28);
    const TOutputActions output = AddOutputActions(actRefresh);
    actOutput = output.Output;
    actPrint = output.Print;
    actSave = output.Save;
    btnOutput = output.Button;
    actSample = new QAction(MainImage(99), u"サンプル"_qs, this);
    actSample->setObjectName(u"actSample"_qs);
    const bool sample = ObjectKind() >= 51 && ObjectKind() <= 56;
    if (sample) {
        tolCmd->addSeparator();
        tolCmd->addAction(actSample);
    }
    auto bind = [this](QAction *a, void (TfrmSource::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(actExec, &TfrmSource::actExecExecute);
    bind(actPrint, &TfrmSource::actPrintExecute);
    bind(actSave, &TfrmSource::actSaveExecute);
    bind(actSample, &TfrmSource::actSampleExecute);
    // Types ask for FORCE: the delete is the kind's own.
    disconnect(actDelete, &QAction::triggered, this, nullptr);
    bind(actDelete, &TfrmSource::actDeleteExecute);

    // The error list under the text.
    spl1 = new QSplitter(Qt::Vertical);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(true);
    lstError = new QListWidget;
    lstError->setObjectName(u"lstError"_qs);
    spl1->addWidget(txtSource);
    spl1->addWidget(lstError);
    spl1->setStretchFactor(0, 1);
    tabSource->layout()->addWidget(spl1);
    connect(lstError, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { lstErrorDblClick(); }); });
    setErrorListHeight(0);

    for (QObject *box : {static_cast<QObject *>(txtName), static_cast<QObject *>(cmbSchema)})
        box->installEventFilter(this);
    if (cmbSchema->lineEdit())
        cmbSchema->lineEdit()->installEventFilter(this);
}

void TfrmSource::setErrorListHeight(int height)
{
    lstError->setVisible(height > 0);
    const int total = qMax(spl1->height(), height + 1);
    spl1->setSizes({total - height, height});
}

void TfrmSource::InitQueries()
{
    for (access::TvnOraQuery *q : {qrySource, qryError})
        q->ParamCheck = true;
    qrySource->SetSQLText(
        u"SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :OWNER AND NAME = :NAME AND TYPE = :TYPE ORDER BY LINE"_qs);
    qryError->SetSQLText(u"SELECT SEQUENCE, LINE, POSITION, TEXT FROM ALL_ERRORS WHERE OWNER = :OWNER AND "
                         "NAME = :NAME AND TYPE = :TYPE ORDER BY SEQUENCE"_qs);
}

void TfrmSource::GetCreateDDL(QStringList &lines)
{
    if (IsNew())
        return;
    SQLWaitCursor wait;
    qrySource->Close();
    qrySource->Params().Items(0)->SetAsString(OwnerName());
    qrySource->Params().Items(1)->SetAsString(ObjectName());
    qrySource->Params().Items(2)->SetAsString(Kind().Word);
    qrySource->Open();
    QStringList rows;
    for (; !qrySource->Eof(); qrySource->Next())
        rows << qrySource->Fields()[0]->AsString();
    qrySource->Close();
    if (rows.isEmpty()) {
        if (ScriptMode == 0)
            ShowMessageBox(u"定義情報を読み込めませんでした。"_qs, MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    // In a script the owner goes into the header as the script options ask.
    const int schema = Settings().ScriptOption.Schema;
    const QString login = ObjectWindow() ? ObjectWindow()->UserName() : QString();
    const bool copy = ScriptMode == 1 && !m_copyName.isEmpty();
    const QString owner = copy ? m_copyOwner : OwnerName();
    const bool rewrite = ScriptMode == 0 || schema == 0 || (schema == 1 && owner != login);
    const QString prefix = ScriptMode == 0 ? QuoteIdentifier(owner) + u'.' : QualifiedOwner(owner);
    lines << SourceCreateLines(ObjectKind(), owner, ObjectName(), rows, rewrite, prefix,
                               copy ? QuoteIdentifier(m_copyName) : QString());
}

void TfrmSource::setSourceLines(const QStringList &lines)
{
    txtSource->setText(lines.join(u'\n'));
    txtSource->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSource->SetCaretPos(0, 0);
}

void TfrmSource::LoadKindPage()
{
    if (ScriptMode != 0)
        return;
    // The text is the object: it is read whatever page is shown.
    if (!IsPageActive(tabSource)) {
        QStringList lines;
        GetCreateDDL(lines);
        setSourceLines(lines);
    }
    ShowCompileErrors();
}

void TfrmSource::ChangedIsNew()
{
    // A new object is written on the source page, which stays, and stays
    // the current one, while the base hides the pages of existing objects.
    QWidget *current = pagObject->currentWidget();
    {
        const QSignalBlocker block(pagObject);
        TvnObjectEditor::ChangedIsNew();
        pagObject->setTabVisible(pagObject->indexOf(tabSource), true);
        pagObject->setCurrentWidget(IsNew() ? tabSource : current);
    }
    if (IsNew())
        txtName->setFocus();
}

bool TfrmSource::ShowCompileErrors()
{
    setErrorListHeight(0);
    lstError->clear();
    if (IsNew())
        return false;
    qryError->Close();
    qryError->Params().Items(0)->SetAsString(OwnerName());
    qryError->Params().Items(1)->SetAsString(ObjectName());
    qryError->Params().Items(2)->SetAsString(Kind().Word);
    qryError->Open();
    for (; !qryError->Eof(); qryError->Next()) {
        const QString item =
            TrigErrorItem(qryError->Fields()[1]->AsString(), qryError->Fields()[2]->AsString(),
                          qryError->Fields()[3]->AsString());
        if (!item.isEmpty())
            lstError->addItem(item);
    }
    qryError->Close();
    const bool any = lstError->count() > 0;
    if (any)
        setErrorListHeight(qBound(60, (tabSource->height() - spl1->handleWidth()) / 3, 24 * lstError->count() + 8));
    return any;
}

void TfrmSource::lstErrorDblClick()
{
    QListWidgetItem *item = lstError->currentItem();
    if (!item)
        return;
    TTrigCaret caret = TrigErrorCaret(item->text(), 0);
    const int last = qMax(0, txtSource->lines() - 1);
    if (caret.Row > last) {
        caret.Row = last;
        caret.Column = 0;
    }
    QString line = txtSource->text(caret.Row);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    caret.Column = qMin(caret.Column, int(line.size()));
    txtSource->setFocus();
    txtSource->SetCaretPos(caret.Row, caret.Column);
}

QList<TvnObjectEditor::TvnStatePart> TfrmSource::StateParts() const
{
    auto text = [](int kind) {
        return u"SELECT LINE, TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = "_qs +
               QuoteSQLString(SourceKindWord(kind)) + u" ORDER BY LINE"_qs;
    };
    QList<TvnStatePart> parts{{u"ソース"_qs, text(ObjectKind())}};
    if (const int partner = SourcePartnerKind(ObjectKind()))
        parts << TvnStatePart{SourceKindWord(partner) + u" のソース"_qs, text(partner)};
    return parts;
}

bool TfrmSource::StatePartCompared(int part) const
{
    if (part == 0)
        return true;
    const TSourceObject partner{SourcePartnerKind(ObjectKind()), OwnerName(), ObjectName()};
    return createdObjects(SplitScriptAtSlashLines(SourceLines())).contains(partner);
}

QList<int> TfrmSource::JournalledWith() const
{
    const int partner = SourcePartnerKind(ObjectKind());
    return partner ? QList<int>{partner} : QList<int>{};
}

QList<TSourceObject> TfrmSource::createdObjects(const QStringList &statements) const
{
    QList<TSourceObject> out;
    for (const QString &statement : statements)
        if (const std::optional<TSourceObject> o = SourceCreatedObject(statement, OwnerName()); o && !out.contains(*o))
            out << *o;
    return out;
}

TvnRecoveryPlan TfrmSource::compilePlan(const QStringList &statements)
{
    TvnRecoveryPlan plan;
    if (IsNew() || statements.size() < 2)
        return plan;
    // Declared parts before bodies, which compile against them.
    QList<TSourceObject> objects{{ObjectKind(), OwnerName(), ObjectName()}};
    for (const TSourceObject &o : createdObjects(statements))
        if (!objects.contains(o))
            objects << o;
    std::stable_sort(objects.begin(), objects.end(), [](const TSourceObject &a, const TSourceObject &b) {
        return (a.Kind == 54 || a.Kind == 56) < (b.Kind == 54 || b.Kind == 56);
    });
    QStringList drops;
    for (const TSourceObject &o : objects) {
        // The text exactly as stored: the header as its owner wrote it, the
        // names resolved in the owner's schema as the change's own.
        QStringList rows;
        access::TvnOraQuery *q = ObjectWindow()->OpenQueryParams(
            u"SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 ORDER BY LINE"_qs,
            {o.Owner, o.Name, SourceKindWord(o.Kind)});
        for (; !q->Eof(); q->Next())
            rows << q->Fields()[0]->AsString();
        q->Close();
        // Another schema's object is named with its owner.
        const bool elsewhere = o.Owner != OwnerName();
        if (!rows.isEmpty())
            plan.Repair << SourceCreateLines(o.Kind, o.Owner, o.Name, rows, elsewhere,
                                             elsewhere ? QuoteIdentifier(o.Owner) + u'.' : QString());
        else
            drops << SourceDropStatement(o.Kind, o.Owner, o.Name, false) << u"/"_qs;
    }
    // What the text makes anew goes, bodies first.
    for (int i = int(drops.size()) - 2; i >= 0; i -= 2)
        plan.Repair << drops[i] << drops[i + 1];
    plan.Restore = plan.Repair;
    plan.IdentityQuery = IdentityQuery();
    plan.Grants = KeptGrants();
    return plan;
}

void TfrmSource::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndOwner();
    CheckLoadedState();
    TfrmObject *w = ObjectWindow();
    const int kind = ObjectKind();
    if (!IsNew())
        w->SaveSourceBefore(OwnerName(), ObjectName(), kind);
    {
        SQLWaitCursor wait;
        const QStringList lines = SourceLines();
        // A package and its body from one text: cut short between
        // the two, the next open finishes the change or puts both back.
        ExecScriptKeepingState(lines, compilePlan(SplitScriptAtSlashLines(lines)));
        QStringList grants;
        if (fraGrant)
            fraGrant->GetGrantDDL(grants);
        if (!grants.isEmpty())
            w->ExecScript(grants, false);
        if (IsNew()) {
            SetIsNew(false);
            QStringList created;
            GetCreateDDL(created);
            setSourceLines(created);
        }
        KeepStateAsLoaded();
    }
    if (ShowCompileErrors()) {
        SetChanged(true);
        UpdateActions();
        ShowMessageBox(u"コンパイルエラーが発生しました。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(u"コンパイルは正常に終了しました。"_qs, MB_OK | MB_ICONINFORMATION);
    w->SaveSourceAfter(OwnerName(), ObjectName(), kind);
    SetChanged(false);
    UpdateActions();
}

void TfrmSource::txtNameExit(bool schema)
{
    if (!IsNew())
        return;
    QStringList lines = SourceLines();
    if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
        setSourceLines(SourceTemplate(ObjectKind(), OwnerName(), ObjectName()));
        return;
    }
    if ((schema ? m_enterOwner == OwnerName() : m_enterName == ObjectName()))
        return;
    const bool renamed =
        schema ? RenameInSource(lines, QuoteIdentifier(m_enterOwner) + u'.', QuoteIdentifier(OwnerName()) + u'.')
               : RenameInSource(lines, u'.' + QuoteIdentifier(m_enterName), u'.' + QuoteIdentifier(ObjectName()));
    if (renamed) {
        const int line = txtSource->firstVisibleLine();
        txtSource->setText(lines.join(u'\n'));
        txtSource->setFirstVisibleLine(line);
    }
}

bool TfrmSource::eventFilter(QObject *watched, QEvent *event)
{
    const bool schema = watched == cmbSchema || (cmbSchema && watched == cmbSchema->lineEdit());
    if ((schema || watched == txtName) && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The box's own drop-down or context menu is no leaving.
        if (reason != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn) {
                (schema ? m_enterOwner : m_enterName) = schema ? OwnerName() : ObjectName();
            } else {
                Guarded([this, schema] { txtNameExit(schema); });
                (schema ? m_enterOwner : m_enterName) = schema ? OwnerName() : ObjectName();
            }
        }
    }
    return TvnObjectEditor::eventFilter(watched, event);
}

void TfrmSource::actDeleteExecute()
{
    if (IsNew())
        return;
    bool force = false;
    MessageBoxChecks checks;
    if (ObjectKind() == 55)
        checks.push_back({u"FORCE オプション"_qs, &force});
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            checks) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(SourceDropStatement(ObjectKind(), OwnerName(), ObjectName(), force));
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    SetChanged(false);
    actExitExecute();
}

void TfrmSource::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    actCompile->setEnabled(true);
    if (!actExec)
        return;
    const bool ready = exists() && !Changed();
    actExec->setEnabled(ready && lstError->count() == 0 && SourceKindRuns(ObjectKind()));
    for (QAction *a : {actOutput, actPrint, actSave})
        a->setEnabled(ready);
    actSample->setVisible(ObjectKind() >= 51 && ObjectKind() <= 56);
}

void TfrmSource::actExecExecute()
{
    if (!actExec->isEnabled())
        return;
    TfrmMain *main = TfrmMain::Instance();
    if (!main)
        return;
    TvnWindowArgs args;
    args.Owner = OwnerName();
    args.Name = ObjectName();
    args.Kind = ObjectKind();
    main->OpenWindow(u"TfrmExecProc"_qs, ObjectWindow(), args);
}

void TfrmSource::actPrintExecute()
{
    if (!exists() || Changed())
        return;
    const QString title = OwnerName() + u'.' + ObjectName();
    const QStringList lines = SourceLines();
    TfrmPrint::Execute(
        title,
        [title, lines](QWidget *) {
            TfrmPrint::BeginPages();
            struct End
            {
                ~End() { TfrmPrint::EndPages(); }
            } end;
            TfrmPrint::PrintLines(title, lines, true);
        },
        this);
}

void TfrmSource::actSaveExecute()
{
    if (exists() && !Changed())
        SaveLinesAs(SourceLines());
}

void TfrmSource::actSampleExecute()
{
    TfrmSample::ShowSample(this, ObjectKind());
}

void RegisterSourceEditor()
{
    TvnWindowClass source;
    source.ClassName = u"TfrmSource"_qs;
    source.OwnedByConnection = true;
    source.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmSource(connection, args.Owner, args.Name, args.Kind, args.Page);
    };
    source.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmSource::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(source);
}

} // namespace vn
