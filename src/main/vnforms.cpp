#include "main/vnforms.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vnedset.h"
#include "controls/vnmnemonic.h"
#include "controls/vnstdctl.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "main/vnlogonrecovery.h"
#include "main/vnscript.h"
#include "main/vnsession.h"
#include "platform/vnevents.h"
#include "sqltext/vnassistform.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIODevice>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

namespace vn
{

void HandleException(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what()).trimmed();
    qWarning("%s", qPrintable(text));
    try {
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
    } catch (const std::exception &) {
        // Without a display the log above is all there is.
    }
}

bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

SQLWaitCursor::SQLWaitCursor()
{
    if (qApp)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

SQLWaitCursor::~SQLWaitCursor()
{
    if (qApp)
        QApplication::restoreOverrideCursor();
}

TvnForm::TvnForm(QObject *owner) : m_owner(owner)
{
    UserLowerName = Settings().Option.UserLowerName;
    if (auto *connection = qobject_cast<TfrmObject *>(owner))
        m_objectWindow = connection;
    else if (auto *main = qobject_cast<TfrmMain *>(owner))
        m_objectWindow = main->GetCurrentDB();
    else if (auto *form = qobject_cast<TvnForm *>(owner))
        m_objectWindow = form->ObjectWindow();
    // The pages move with Ctrl+PageUp and Ctrl+PageDown wherever the focus is.
    auto *left = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    left->setContext(Qt::WidgetWithChildrenShortcut);
    connect(left, &QShortcut::activated, this, [this] { MovePage(-1); });
    auto *right = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    right->setContext(Qt::WidgetWithChildrenShortcut);
    connect(right, &QShortcut::activated, this, [this] { MovePage(1); });
    // The buttons' captions mark their letters ("実行(&E)").
    InstallButtonMnemonics(this);
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &title) {
        if (TaskButton)
            TaskButton->setToolTip(title);
    });
}

TvnForm::~TvnForm()
{
    delete TaskButton;
    for (access::TvnOraQuery *q : std::as_const(m_queries)) {
        try {
            q->Close();
            q->UnPrepare();
        } catch (const std::exception &e) {
            qWarning("closing a query of %s: %s", qPrintable(windowTitle()), e.what());
        }
    }
}

void TvnForm::AfterConstruction()
{
    if (m_constructed)
        return;
    m_constructed = true;
    applyControlSettings();
    rebindQueries();
    LoadWindowSettings();
}

void TvnForm::applyControlSettings()
{
    // Depth first, in creation order, as the components were made.
    std::function<void(QObject *)> walk = [&](QObject *parent) {
        for (QObject *child : parent->children()) {
            if (auto *memo = qobject_cast<TvnMemo *>(child))
                ApplyEditorSettings(memo);
            if (UserLowerName)
                if (auto *combo = qobject_cast<TvnComboBox *>(child))
                    combo->setCharCase(TvnComboBox::ecNormal);
            if (!PageControl)
                if (auto *pages = qobject_cast<QTabWidget *>(child))
                    PageControl = pages;
            walk(child);
        }
    };
    walk(this);
}

void TvnForm::SetObjectWindow(TfrmObject *window)
{
    if (m_objectWindow == window)
        return;
    m_objectWindow = window;
    rebindQueries();
}

void TvnForm::rebindQueries()
{
    if (!m_objectWindow)
        return;
    const QString name = m_objectWindow->dbsMain()->DatabaseName();
    for (access::TvnOraQuery *q : std::as_const(m_queries)) {
        q->Close();
        q->UnPrepare();
        q->SetDatabaseName(name);
    }
}

access::TvnOraQuery *TvnForm::CreateQuery(const QString &name)
{
    auto q = std::make_unique<access::TvnOraQuery>();
    q->Name = name;
    if (m_objectWindow)
        q->SetDatabaseName(m_objectWindow->dbsMain()->DatabaseName());
    m_queries << q.get();
    m_ownQueries.push_back(std::move(q));
    return m_ownQueries.back().get();
}

void TvnForm::AddQuery(access::TvnOraQuery *query)
{
    if (!query || m_queries.contains(query))
        return;
    m_queries << query;
    if (m_objectWindow)
        query->SetDatabaseName(m_objectWindow->dbsMain()->DatabaseName());
}

void TvnForm::SetImageIndex(int kind)
{
    if (m_imageIndex == kind)
        return;
    m_imageIndex = kind;
    updateIcon();
}

void TvnForm::updateIcon()
{
    const QIcon icon = MainImage(m_imageIndex);
    setWindowIcon(icon);
    if (auto *sw = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sw->setWindowIcon(icon);
    if (TaskButton)
        TaskButton->setIcon(icon);
}

void TvnForm::SetIsNew(bool value)
{
    m_isNew = value;
    ChangedIsNew();
}

void TvnForm::SetChanged(bool value)
{
    m_changed = value;
    if (value)
        m_closeAgreed = false;
}

void TvnForm::BringForwardIfOpen(const char *className, const QString &caption,
                                 const TfrmObject *connection)
{
    if (TfrmMain *main = TfrmMain::Instance())
        if (main->FindChildForm(className, caption, true, connection))
            throw db::EAbort();
}

TfrmObject *ConnectionOrMessage(TfrmObject *connection)
{
    if (!connection)
        ShowMessageBox(u"このウィンドウのデータベース接続は終了しています。\n"
                       "接続中のデータベースでウィンドウを開き直して下さい。"_qs,
                       MB_OK | MB_ICONWARNING);
    return connection;
}

void TvnForm::FollowConnectionList(QComboBox *box)
{
    RefreshConnectionList(box);
    CloseWhenConnectionGone(ObjectWindow());
}

bool TvnForm::CloseWhenConnectionGone(const TfrmObject *connection)
{
    if (ConnectionListed(connection))
        return false;
    // A window the connection window owns goes with it, as its editors do.
    if (connection && property("vnOwner").value<QObject *>() == connection)
        return true;
    const QString caption = windowTitle();
    SetChanged(false);
    if (CloseForm())
        if (TfrmMain *main = TfrmMain::Instance())
            main->NoteWindowClosed(caption);
    return true;
}

void TvnForm::CreateTaskButton()
{
    TfrmMain *main = TfrmMain::Instance();
    if (TaskButton || !main)
        return;
    TaskButton = new QToolButton;
    TaskButton->setObjectName(u"btnTask"_qs);
    TaskButton->setCheckable(true);
    TaskButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TaskButton->setToolTip(windowTitle());
    TaskButton->setIcon(windowIcon());
    TaskButton->setProperty("vnTag", QVariant::fromValue<QObject *>(this));
    connect(TaskButton, &QToolButton::clicked, this, [this] {
        if (TfrmMain *m = TfrmMain::Instance())
            m->ShowChildForm(this);
    });
    main->AddTaskButton(TaskButton);
}

QString TvnForm::TaskCaptionOf(const QString &text)
{
    return text.size() > 12 ? text.left(12) + u"…"_qs : text;
}

void TvnForm::SetTaskCaption(const QString &text)
{
    if (TaskButton)
        TaskButton->setText(TaskCaptionOf(text));
}

QString TvnForm::QualifiedOwnerIf(const QString &owner, const QString &compareName) const
{
    if (ScriptMode == 1)
        return ScriptOwnerPrefix(owner, compareName, m_objectWindow ? m_objectWindow->UserName() : QString());
    const QString o = TrimBlanks(owner);
    return o.isEmpty() ? QString() : QuoteIdentifier(o) + u'.';
}

QString TvnForm::QualifiedOwner(const QString &owner) const
{
    return QualifiedOwnerIf(owner, owner);
}

void TvnForm::MovePage(int step)
{
    if (!PageControl || PageControl->count() < 2)
        return;
    PageControl->setFocus();
    const int n = PageControl->count();
    PageControl->setCurrentIndex((PageControl->currentIndex() + step + n) % n);
}

bool TvnForm::event(QEvent *e)
{
    if (e->type() == platform::WM_RELOAD) {
        Guarded([this] { Reload(nullptr); });
        e->accept();
        return true;
    }
    if (e->type() == platform::WM_DBCHANGE) {
        Guarded([this] { DBChange(); });
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TvnForm::FormActivate()
{
    TfrmMain *main = TfrmMain::Instance();
    if (main && m_objectWindow)
        main->SelectConnectionItem(m_objectWindow);
    if (TaskButton)
        TaskButton->setChecked(true);
}

bool TvnForm::CloseQuery()
{
    if (m_changed && !m_closeAgreed && ScriptMode == 0) {
        const int answer = ShowMessageBox(u"情報が変更されています。コンパイルしますか？"_qs,
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDYES) {
            Guarded([this] { RunCompile(nullptr); });
            if (m_changed)
                return false;
        } else {
            m_closeAgreed = true;
        }
    }
    try {
        SaveWindowSettings();
    } catch (const std::exception &e) {
        qWarning("could not keep the layout of %s: %s", qPrintable(windowTitle()), e.what());
    }
    return true;
}

void TvnForm::closeEvent(QCloseEvent *event)
{
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TvnForm::LoadWindowSettings()
{
    const QString key = WindowKey();
    if (key.isEmpty())
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + key));
    resize(reg.ReadIntegerDef(u"Width"_qs, width()), reg.ReadIntegerDef(u"Height"_qs, height()));
    reg.CloseKey();
}

void TvnForm::SaveWindowSettings()
{
    const QString key = WindowKey();
    if (key.isEmpty() || ScriptMode != 0)
        return;
    QWidget *frame = parentWidget() ? parentWidget() : this;
    if (frame->isMaximized() || frame->isMinimized())
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + key));
    reg.WriteInteger(u"Width"_qs, width());
    reg.WriteInteger(u"Height"_qs, height());
    reg.CloseKey();
}

bool TvnForm::ObjectExists(const QString &owner, const QString &name)
{
    const int kind = m_imageIndex;
    const bool inObjects = (kind >= 45 && kind <= 61) || kind == 64 || kind == 65;
    if (!inObjects || !m_objectWindow)
        return TfrmDDLExec::FailedCount() == 0;
    auto *q = m_objectWindow->OpenQueryParams(
        u"SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :NAME AND "
        "OBJECT_TYPE = :TYPE"_qs,
        {owner, name, KindToObjectType(kind)});
    const bool exists = !q->Eof() && q->Fields()[0]->AsString().toLongLong() > 0;
    q->Close();
    return exists;
}

TvnSchemaScope::TvnSchemaScope(TfrmObject *window, const QString &owner)
{
    const QString o = TrimBlanks(owner);
    if (!window || o.isEmpty() || o == u"PUBLIC"_qs || window->ServerVersion < 80100)
        return;
    access::TvnOraQuery *q =
        window->OpenQuery(u"SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"_qs);
    const QString current = q->Eof() ? window->UserName() : q->Fields()[0]->AsString();
    q->Close();
    if (current == o)
        return;
    window->ExecSQL(u"ALTER SESSION SET CURRENT_SCHEMA = "_qs + QuoteIdentifier(o));
    m_window = window;
    m_previous = current;
}

TvnSchemaScope::~TvnSchemaScope()
{
    if (!m_window)
        return;
    try {
        m_window->ExecSQL(u"ALTER SESSION SET CURRENT_SCHEMA = "_qs + QuoteIdentifier(m_previous));
    } catch (const std::exception &e) {
        qWarning("could not set the current schema back to %s: %s", qPrintable(m_previous), e.what());
    }
}

void TvnForm::openJournal(std::optional<TvnRecoveryJob> &job, std::optional<TvnRecoveryLiveMark> &live,
                          TfrmObject *window, const QStringList &statements, const QString &owner,
                          const QString &name, const TvnRecoveryPlan &plan)
{
    if (m_isNew || plan.IsEmpty())
        return;
    job.emplace();
    job->Server = window->ServerName();
    job->Kind = m_imageIndex;
    job->Owner = owner;
    job->Name = name;
    job->Word = windowTitle().section(u" - "_qs, 0, 0);
    job->Plan = plan;
    job->Original = formRecoveryValue(plan.IdentityQuery, owner, name);
    job->Statements = statements;
    const QString drop = RecoveryStatements(plan.DropNew).value(0);
    if (!drop.isEmpty())
        job->DropAt = int(job->Statements.indexOf(drop));
    live.emplace(RecoveryJournalPath(job->Server, job->Kind, owner, name));
    bool secretsKept = true;
    if (!WriteRecoveryJournal(*job, &secretsKept)) {
        ShowMessageBox(u"変更の記録を書き込めないため、実行を中止しました。\n"_qs +
                           RecoveryJournalPath(job->Server, job->Kind, owner, name),
                       MB_OK | MB_ICONERROR);
        RemoveRecoveryJournal(*job);
        job.reset();
        throw db::EAbort();
    }
    // Without the secret store the journal holds no password: a run cut
    // short could not make the object again without asking for it.
    if (!secretsKept &&
        ShowMessageBox(u"パスワードを安全に保存できる場所（シークレットストア）に接続できないため、変更の記録にパスワード"
                       "を残せません。実行中にプログラムが終了すると、次に開いた時、作り直しや元に戻すためにパスワードを"
                       "入力し直す必要があります。\r\n処理を続行しますか？"_qs,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        RemoveRecoveryJournal(*job);
        job.reset();
        throw db::EAbort();
    }
}

namespace
{

// The recovery's way to the server: the form's connection window, and the
// form's own answer whether its object exists; once the form is gone, the
// dictionary's.
TvnWindowRecoveryServer formRecoveryServer(TvnForm *form, TfrmObject *window, int kind)
{
    if (!form)
        return TvnWindowRecoveryServer(window, kind);
    return TvnWindowRecoveryServer(window, kind, [form](const QString &owner, const QString &name) {
        return form->ObjectExists(owner, name);
    });
}

// What a run that ended here without the object says of its journal.
const QString journalKeptText =
    u"変更の記録は残してあります。次にこのデータベースにログオンした時（またはこのオブジェクトを開いた時）に、"
    "変更を最後まで実行するか変更前の定義に戻すかをお尋ねします。"_qs;

// Ends a journalled run in this process, one way or the other. The journal
// goes once the object stands, as it was or as changed: the run completed,
// or the server says so. A run that left it missing keeps it, and so does a
// session the server no longer answers (killed, cut off), which cannot say:
// the next logon or open asks what to do, as after the program's death.
struct FormJournalEnd
{
    std::optional<TvnRecoveryJob> &job;
    QPointer<TvnForm> form;
    QPointer<TfrmObject> window;
    int kind;
    // The run's statements all ran without an error.
    bool completed = false;
    ~FormJournalEnd()
    {
        TfrmDDLExec::BeforeStatement() = {};
        if (job && (completed || objectStands()))
            RemoveRecoveryJournal(*job);
    }
    bool objectStands() const noexcept
    {
        if (!window)
            return false;
        try {
            TvnWindowRecoveryServer server = formRecoveryServer(form, window, kind);
            return RecoveryStateOf(server, *job) != TvnRecoveryState::Missing;
        } catch (...) {
            return false;
        }
    }
};

// Records that the statement of this text has its turn now.
void formJournalTurn(TvnRecoveryJob &job, const QString &text)
{
    for (int i = job.Next; i < job.Statements.size(); ++i)
        if (job.Statements[i] == text) {
            job.Next = i;
            WriteRecoveryJournal(job);
            return;
        }
}

} // namespace

bool TvnForm::ExecuteStatements(QStringList &statements, const QString &owner,
                                const QString &name, const TvnRecoveryPlan &plan)
{
    if (!ObjectWindowOrMessage())
        throw db::EAbort();
    if (!TfrmDDLPreview::Execute(statements, owner, name))
        return false;
    QPointer<TvnForm> self(this);
    // The logon may have ended while the preview was open.
    QPointer<TfrmObject> window(ObjectWindowOrMessage());
    if (!window)
        throw db::EAbort();
    if (!m_isNew)
        window->SaveSourceBefore(owner, name, m_imageIndex);
    // What brings the object back, on disk before the first statement runs.
    std::optional<TvnRecoveryJob> job;
    // Outlives the journal: the journal goes first when the run ends.
    std::optional<TvnRecoveryLiveMark> live;
    QStringList texts;
    for (QStringList rest = statements; !rest.isEmpty();) {
        const QString text = TfrmDDLExec::TakeStatement(rest).join(u'\n');
        if (!TrimBlanks(text).isEmpty())
            texts << text;
    }
    openJournal(job, live, window, texts, owner, name, plan);
    FormJournalEnd journal{job, self, window, m_imageIndex};
    if (job)
        TfrmDDLExec::BeforeStatement() = [&job](const QString &text) { formJournalTurn(*job, text); };
    {
        // The statements and what makes the object again resolve names as
        // its owner does.
        TvnSchemaScope schema(window, owner);
        try {
            TfrmDDLExec::Execute(window, statements);
        } catch (const db::EAbort &) {
            // Stopped at an error: the user may still run the rest.
        } catch (...) {
            TfrmDDLExec::WaitForAll();
            if (self && window && !plan.Restore.isEmpty())
                restoreObject(owner, name, plan, job ? &*job : nullptr);
            throw;
        }
        TfrmDDLExec::WaitForAll();
        journal.completed = TfrmDDLExec::Completed() && TfrmDDLExec::FailedCount() == 0;
        if (self && window && !plan.Restore.isEmpty())
            restoreObject(owner, name, plan, job ? &*job : nullptr);
    }
    // A run that stopped at an error and was never continued to its end
    // leaves the object as the server has it; the editor keeps its state.
    if (!TfrmDDLExec::Completed() || !self || !window)
        throw db::EAbort();
    window->SaveSourceAfter(owner, name, m_imageIndex);
    if (ObjectExists(owner, name))
        SetIsNew(false);
    Reload(nullptr);
    return true;
}

void TvnForm::ExecScriptJournalled(const QStringList &lines, const QString &owner, const QString &name,
                                   const TvnRecoveryPlan &plan)
{
    TfrmObject *window = ObjectWindowOrMessage();
    if (!window)
        throw db::EAbort();
    const QStringList statements = SplitScriptAtSlashLines(lines);
    std::optional<TvnRecoveryJob> job;
    std::optional<TvnRecoveryLiveMark> live;
    // One statement is done or not: nothing half-made to journal.
    if (statements.size() > 1)
        openJournal(job, live, window, statements, owner, name, plan);
    FormJournalEnd journal{job, this, window, m_imageIndex};
    SQLWaitCursor wait;
    try {
        // The text resolves names as its owner does.
        TvnSchemaScope schema(window, owner);
        for (const QString &statement : statements) {
            if (job)
                formJournalTurn(*job, statement);
            window->ExecSQL(statement);
        }
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // Cut short where the server cannot say that the object stands:
        // the user hears it now, not only at the next logon.
        if (job && !journal.objectStands())
            ShowMessageBox(RecoveryObjectTitle(*job) + u" の変更が途中で止まりました。\n"_qs +
                               TrimBlanks(QString::fromUtf8(e.what())) + u"\n\n"_qs + journalKeptText,
                           MB_OK | MB_ICONWARNING);
        throw;
    }
    journal.completed = true;
}

QString TvnForm::formRecoveryValue(const QString &query, const QString &owner, const QString &name)
{
    if (!m_objectWindow)
        return {};
    TvnWindowRecoveryServer server = formRecoveryServer(this, m_objectWindow, m_imageIndex);
    return server.Value(query, {owner, name});
}

void TvnForm::RecoverInterrupted(const QString &owner, const QString &name, const QString &word, int kind)
{
    TfrmObject *window = m_objectWindow;
    if (!window)
        return;
    if (kind < 0)
        kind = m_imageIndex;
    const QString path = RecoveryJournalPath(window->ServerName(), kind, owner, name);
    if (!QFile::exists(path))
        return;
    // Held while asked and acted on: no other copy of the program offers
    // it meanwhile, and a run still under way is left alone. Read under
    // it: another copy may have answered it just now.
    const TvnRecoveryLiveMark held(path);
    if (!held.Held())
        return;
    std::optional<TvnRecoveryJob> job = ReadRecoveryJournal(window->ServerName(), kind, owner, name);
    if (!job)
        return;
    // Another kind's object is told by the dictionary, not by this form.
    TvnWindowRecoveryServer server = kind == m_imageIndex ? formRecoveryServer(this, window, kind)
                                                          : TvnWindowRecoveryServer(window, kind);
    TvnSchemaScope schema(window, owner);
    AnswerInterruptedChange(server, *job, word, false);
}

void TvnForm::restoreObject(const QString &owner, const QString &name, const TvnRecoveryPlan &plan,
                            const TvnRecoveryJob *job)
{
    const QString title = job ? RecoveryObjectTitle(*job) : QuoteQualified(owner, name);
    try {
        if (ObjectExists(owner, name))
            return;
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // The server no longer answers this session (killed, cut off): the
        // object cannot be made again here, and after its drop it is gone.
        const bool dropped = job && job->DropAt >= 0 && job->Next > job->DropAt;
        ShowMessageBox(title + u" の変更を最後まで実行できませんでした。サーバーに問い合わせることもできません。\n"_qs +
                           TrimBlanks(QString::fromUtf8(e.what())) + u"\n\n"_qs +
                           (dropped ? u"削除した後で止まったため、サーバーには今このオブジェクトがありません。"_qs
                                    : u"サーバーにこのオブジェクトが残っているかどうか分かりません。"_qs) +
                           (job ? u"\n"_qs + journalKeptText : QString()),
                       MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    // The drop ran and the new CREATE did not: what was there is made again,
    // so that a typing error costs no sequence numbers, rows or grants.
    QStringList failures;
    for (QStringList rest = plan.Restore; !rest.isEmpty();) {
        const QStringList statement = TfrmDDLExec::TakeStatement(rest);
        if (statement.isEmpty())
            continue;
        try {
            m_objectWindow->ExecSQL(statement.join(u'\n'));
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &e) {
            failures << statement.value(0) + u"\n"_qs + TrimBlanks(QString::fromUtf8(e.what()));
        }
    }
    // Whether it stands now; a session that cannot say leaves it missing.
    bool remade = false;
    try {
        remade = ObjectExists(owner, name);
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &) {
    }
    QStringList grantsLeft;
    if (!plan.Grants.isEmpty() && remade) {
        TvnWindowRecoveryServer server = formRecoveryServer(this, m_objectWindow, m_imageIndex);
        grantsLeft = RestoreRecoveryGrants(server, owner, name, plan.Grants, failures);
    }
    QString more;
    if (!grantsLeft.isEmpty())
        more += u"\n\n"_qs + RecoveryGrantsLeftText(grantsLeft);
    if (!plan.RemadeNote.isEmpty())
        more += u"\n\n"_qs + plan.RemadeNote;
    if (failures.isEmpty())
        ShowMessageBox(u"オブジェクトを作成できなかったため、変更前の定義で作成し直しました。"_qs + more,
                       MB_OK | MB_ICONWARNING);
    else
        ShowMessageBox(u"オブジェクトを作成できず、変更前の定義での作成し直しにも失敗しました。\n\n"_qs +
                           failures.join(u"\n\n"_qs) + u"\n\n変更前の定義:\n"_qs +
                           plan.Restore.join(u'\n') + more +
                           (!remade && job ? u"\n\nサーバーには今、"_qs + title + u" がありません。"_qs +
                                                 journalKeptText
                                           : QString()),
                       MB_OK | MB_ICONERROR);
    throw db::EAbort();
}

void TvnForm::WriteScript(QIODevice &out, QStringList lines)
{
    RemoveEmptyLines(lines);
    WriteScriptLines(out, lines);
}

void TvnForm::InstallFormCodeAssist(access::TvnOraQuery *query)
{
    InstallCodeAssist(this, [this, query] {
        TvnCodeAssistConnection c;
        if (TfrmObject *w = ObjectWindow()) {
            c.query = query;
            c.userName = w->UserName();
            c.serverVersion = w->ServerVersion;
            c.isDBA = w->IsDBA;
        }
        return c;
    });
}

bool TvnForm::CloseForm()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return frame->close();
    return close();
}

} // namespace vn
