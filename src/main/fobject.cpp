#include "main/fobject.h"

#include "common/vnreg.h"
#include "common/vnsub.h"
#include "main/flogonwait.h"
#include "main/fmain.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "main/vnobjlist.h"
#include "main/vnsession.h"
#include "platform/vnevents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QToolButton>

#include <mutex>
#include <optional>

namespace vn
{

namespace
{

int g_connectionCounter = 0;

QList<TCopyObjectList> &copyList()
{
    static QList<TCopyObjectList> list;
    return list;
}

// The open connection windows: the copy list is the program's, and every
// window's paste follows it.
QList<TfrmObject *> &liveWindows()
{
    static QList<TfrmObject *> windows;
    return windows;
}

access::TOCIAuthMode authMode(int mode)
{
    switch (mode) {
    case 1: return access::amSysDba;
    case 2: return access::amSysOper;
    default: return access::amDefault;
    }
}

QString objectTreeKey(const QString &server)
{
    return SettingsKey(u"OBJECTTREE\\"_qs + server);
}

} // namespace

int TfrmObject::ConnectionCounter()
{
    return g_connectionCounter;
}

QList<TCopyObjectList> &TfrmObject::CopyList()
{
    return copyList();
}

void TfrmObject::CopyListChanged()
{
    for (TfrmObject *w : liveWindows())
        w->mnuObjectClick();
}

TfrmObject::TfrmObject(TfrmMain *owner)
    : m_main(owner), m_dbsMain(std::make_unique<access::TvnOraDatabase>()),
      m_dbsBG(std::make_unique<access::TvnOraDatabase>()),
      m_dbsTrace(std::make_unique<access::TvnOraDatabase>()),
      m_qryExec(std::make_unique<access::TvnOraQuery>()),
      m_qryObject(std::make_unique<access::TvnOraQuery>()),
      m_qryExecBG(std::make_unique<access::TvnOraQuery>()),
      m_qryExecTrace(std::make_unique<access::TvnOraQuery>())
{
    setObjectName(u"frmObject"_qs);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(MainImage(94));
    m_qryExec->Name = u"qryExec"_qs;
    m_qryObject->Name = u"qryObject"_qs;
    m_qryExecBG->Name = u"qryExecBG"_qs;
    m_qryExecTrace->Name = u"qryExecTrace"_qs;
    for (auto *db : {m_dbsMain.get(), m_dbsBG.get(), m_dbsTrace.get()}) {
        db->LoginPrompt = false;
        db->SilentMode = true;
    }
    createControls();
    createActions();
    BuildCommandMenu();
    BuildReportMenu();
    SyncShortCuts();
    liveWindows() << this;
}

TfrmObject::~TfrmObject()
{
    liveWindows().removeOne(this);
    // Queries go before the connections they are attached to.
    m_qryExec.reset();
    m_qryObject.reset();
    m_qryExecBG.reset();
    m_qryExecTrace.reset();
}

TfrmObject *TfrmObject::Create(TfrmMain *owner, int mode, const QString &password,
                               const QString &user, const QString &server, const QString &newPassword)
{
    // A logon before the main window's parts were built (Enter at once in
    // the first logon dialog) builds them: the connection joins them.
    if (owner)
        owner->EnsureCreated();
    auto *form = new TfrmObject(owner);
    try {
        form->logon(mode, password, user, server, newPassword);
    } catch (...) {
        if (owner)
            owner->ForgetConnection(form);
        delete form;
        throw;
    }
    return form;
}

void TfrmObject::logon(int mode, const QString &password, const QString &user,
                       const QString &server, const QString &newPassword)
{
    struct Restore
    {
        TfrmObject *form;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            // The logon's own text goes whatever the outcome; a count takes
            // its place where there is a connection to count.
            if (form->m_main) {
                form->m_main->SetStatusText(2, QString());
                form->m_main->ShowObjectCount();
            }
        }
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Restore restore{this};
    if (m_main)
        m_main->SetStatusText(2, u"データベースに接続中です．．．"_qs);

    const int counter = ++g_connectionCounter;
    setWindowTitle(u"オブジェクトリスト - "_qs + user + u" @ "_qs + server);

    const QString name = u"DB"_qs + QString::number(counter);
    m_dbsMain->SetDatabaseName(name);
    m_dbsMain->SetServerName(server);
    m_dbsMain->SetUserName(user);
    m_dbsMain->SetPassword(password);
    m_dbsMain->SetAuthentMode(authMode(mode));
    m_dbsMain->SetNewPassword(newPassword);
    // The logon's warning comes on the open's thread, which may outlive this
    // window when the user gives the open up: it goes to a place of its own.
    struct Warning
    {
        std::mutex lock;
        QString text;
    };
    auto warning = std::make_shared<Warning>();
    m_dbsMain->OnWarning = [warning](QObject *, std::unique_ptr<access::EOCIErrorBase> &e) {
        if (!e)
            return;
        std::lock_guard guard(warning->lock);
        // The records without the status line the layer puts first.
        QString text = QString::fromUtf8(e->what());
        text = text.mid(text.indexOf(u"ORA-"_qs)).trimmed();
        if (warning->text.isEmpty())
            warning->text = text;
    };
    TfrmLogonWait::Open(m_dbsMain, m_main);
    m_dbsMain->OnWarning = nullptr;
    {
        std::lock_guard guard(warning->lock);
        m_logonWarning = warning->text;
    }
    m_qryExec->SetDatabaseName(name);
    m_qryObject->SetDatabaseName(name);

    m_dbsBG->SetDatabaseName(name + u"BG"_qs);
    m_dbsBG->SetServerName(server);
    m_dbsBG->SetUserName(user);
    m_dbsBG->SetPassword(m_dbsMain->Password());
    m_dbsBG->SetAuthentMode(authMode(mode));
    m_qryExecBG->SetDatabaseName(name + u"BG"_qs);
    m_dbsTrace->SetDatabaseName(name + u"TRACE"_qs);
    m_dbsTrace->SetServerName(server);
    m_dbsTrace->SetUserName(user);
    m_dbsTrace->SetPassword(m_dbsMain->Password());
    m_dbsTrace->SetAuthentMode(access::amSysDba);
    m_qryExecTrace->SetDatabaseName(name + u"TRACE"_qs);

    probeSession();

    QString loginUser;
    try {
        GetLoginUserName(loginUser);
    } catch (const std::exception &) {
        loginUser.clear();
    }
    m_userName = user;
    if (!loginUser.isEmpty() && loginUser != user) {
        // The connection refuses a new name while it is open; the window
        // keeps the name the server stores for everything that shows it.
        m_userName = loginUser;
        // A logon with the operating system's credentials names no user; the
        // caption then shows the one the server chose.
        if (user.isEmpty())
            setWindowTitle(u"オブジェクトリスト - "_qs + loginUser + u" @ "_qs + server);
    }

    // A login user who owns nothing but synonyms (a logon with the operating
    // system's credentials, whose synonyms name the application's objects;
    // an application's user) would see an empty list: the tree opens on the
    // schema that holds the work instead. Synonyms are no one's work.
    try {
        auto *own = OpenQuery(u"SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_TYPE <> 'SYNONYM' "
                              "AND ROWNUM = 1"_qs);
        const bool ownsNothing = !own->Eof() && own->Fields()[0]->AsString().toLongLong() == 0;
        own->Close();
        if (ownsNothing) {
            QList<QPair<QString, qint64>> counts;
            auto *q = OpenQuery(u"SELECT OWNER, COUNT(*) FROM ALL_OBJECTS "
                                "WHERE OBJECT_TYPE <> 'SYNONYM' GROUP BY OWNER"_qs);
            for (; !q->Eof(); q->Next())
                counts.append({q->Fields()[0]->AsString(), q->Fields()[1]->AsString().toLongLong()});
            q->Close();
            m_openUser = SchemaToOpen(counts);
        }
    } catch (const std::exception &) {
        m_openUser.clear();
    }

    {
        TvnRegistry &reg = SettingsRegistry();
        reg.OpenKey(objectTreeKey(server));
        UserDisplayMode = reg.ReadIntegerDef(u"Disp"_qs, 0);
        reg.CloseKey();
    }

    if (m_main) {
        m_main->AddConnection(this);
        m_main->SendToChildren(platform::WM_DBCHANGE);
        m_main->RefreshWorkSpace();
    }
    BuildTree();
    if (m_main) {
        // The task button first: it may give the task bar a row of its own,
        // which the window's first size must leave free.
        addTaskButton();
        LoadWindowState();
    }
}

void TfrmObject::ChangePassword(const QString &oldPassword, const QString &newPassword)
{
    m_dbsMain->ChangePassword(oldPassword, newPassword);
    // The others log on when they are needed: with the new password. One
    // open now keeps its session.
    for (access::TvnOraDatabase *db : {m_dbsBG.get(), m_dbsTrace.get()})
        if (!db->Connected())
            db->SetPassword(newPassword);
}

void TfrmObject::probeSession()
{
    const int forced = TfrmMain::ForcedServerVersion();
    if (forced >= 1) {
        ServerVersion = forced;
        ServerVersionFull = forced;
    } else {
        try {
            auto *q = OpenQuery(u"SELECT MAX(VERSION) FROM PRODUCT_COMPONENT_VERSION WHERE "
                                "UPPER(PRODUCT) LIKE '%ORACLE%'"_qs);
            const QString text = q->Eof() ? QString() : q->Fields()[0]->AsString();
            q->Close();
            const TvnServerVersion v = ParseServerVersion(text);
            ServerVersion = v.Version;
            ServerVersionFull = v.VersionFull;
        } catch (const std::exception &) {
            ServerVersion = 0;
            ServerVersionFull = 0;
        }
    }
    try {
        auto *q = OpenQuery(u"SELECT COUNT(*) FROM USER_ROLE_PRIVS WHERE GRANTED_ROLE = 'DBA'"_qs);
        IsDBA = !q->Eof() && q->Fields()[0]->AsString().toLongLong() != 0;
        q->Close();
    } catch (const std::exception &) {
        IsDBA = false;
    }
    try {
        auto *q = OpenQuery(u"SELECT MAX(SID) FROM V$MYSTAT"_qs);
        OwnSID = q->Eof() ? 0 : q->Fields()[0]->AsString().toInt();
        q->Close();
    } catch (const std::exception &) {
        OwnSID = 0;
    }
    const TvnOption &o = Settings().Option;
    const QString dateSQL = SessionDateFormatSQL(o.DefaultDateFormat, o.DateFormat, o.TimeFormat);
    if (!dateSQL.isEmpty()) {
        try {
            ExecSQL(dateSQL);
        } catch (const std::exception &) {
            // A format the server refuses leaves the session's own.
        }
    }
    if (ServerVersion >= 90000) {
        for (const QString &sql : SessionTimestampFormatSQL(o.DateFormat, o.TimeFormat)) {
            try {
                ExecSQL(sql);
            } catch (const std::exception &) {
                // as above: the session's own format stays
            }
        }
    }
}

void TfrmObject::addTaskButton()
{
    TaskButton = new QToolButton;
    TaskButton->setObjectName(u"btnTask"_qs);
    TaskButton->setCheckable(true);
    TaskButton->setAutoExclusive(false);
    TaskButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TaskButton->setIcon(MainImage(94));
    TaskButton->setText(ConnectionTaskCaption(UserName(), ServerName()));
    TaskButton->setToolTip(windowTitle());
    TaskButton->setProperty("vnTag", QVariant::fromValue<QObject *>(this));
    connect(TaskButton, &QToolButton::clicked, this, [this] {
        if (m_main)
            m_main->ShowChildForm(this);
    });
    connect(this, &QWidget::windowTitleChanged, TaskButton, [this](const QString &title) {
        if (TaskButton)
            TaskButton->setText(title);
    });
    m_main->AddTaskButton(TaskButton);
}

QString TfrmObject::UserName() const
{
    return m_userName;
}

QString TfrmObject::ServerName() const
{
    return m_dbsMain->ServerName();
}

QString TfrmObject::ConnectionKey() const
{
    return vn::ConnectionKey(UserName(), ServerName());
}

// --- Services -------------------------------------------------------------

void TfrmObject::prepareExec(const QString &sql, bool parseParams)
{
    m_qryExec->Close();
    m_qryExec->ParamCheck = parseParams;
    m_qryExec->Params().Clear();
    // The same text again would keep the emptied parameter list: the query
    // parses its markers only when the text changes.
    m_qryExec->SetSQLText(QString());
    m_qryExec->SetSQLText(sql);
}

void TfrmObject::ExecSQL(const QString &sql)
{
    SQLWaitCursor wait;
    prepareExec(sql, false);
    try {
        m_qryExec->ExecSQL();
    } catch (...) {
        m_qryExec->Close();
        throw;
    }
    m_qryExec->Close();
}

void TfrmObject::ExecScript(const QStringList &lines, bool ignoreErrors)
{
    SQLWaitCursor wait;
    for (const QString &statement : SplitScriptAtSlashLines(lines)) {
        try {
            ExecSQL(statement);
        } catch (const std::exception &) {
            if (!ignoreErrors)
                throw;
        }
    }
}

access::TvnOraQuery *TfrmObject::OpenQuery(const QString &sql)
{
    prepareExec(sql, false);
    m_qryExec->Open();
    return m_qryExec.get();
}

access::TvnOraQuery *TfrmObject::OpenQueryParams(const QString &sql, const QStringList &values)
{
    prepareExec(sql, true);
    auto &params = m_qryExec->Params();
    for (int i = 0; i < params.Count() && i < values.size(); ++i)
        params.Items(i)->SetAsString(values[i]);
    m_qryExec->Open();
    return m_qryExec.get();
}

void TfrmObject::fillList(QStringList &list, const QString &sql)
{
    SQLWaitCursor wait;
    list.clear();
    OpenQuery(sql);
    for (; !m_qryExec->Eof(); m_qryExec->Next())
        list << m_qryExec->Fields()[0]->AsString();
    m_qryExec->Close();
}

void TfrmObject::GetLoginUserName(QString &name)
{
    SQLWaitCursor wait;
    OpenQuery(u"SELECT USERNAME FROM USER_USERS"_qs);
    if (!m_qryExec->Eof())
        name = m_qryExec->Fields()[0]->AsString();
    m_qryExec->Close();
}

void TfrmObject::GetUserList(QStringList &list, bool addPublic)
{
    fillList(list, u"SELECT USERNAME FROM ALL_USERS ORDER BY 1"_qs);
    if (addPublic)
        list << u"PUBLIC"_qs;
}

void TfrmObject::GetObjectNameList(QStringList &list, const QString &ownerPattern,
                                   const QString &typePattern)
{
    SQLWaitCursor wait;
    const QString owner = TrimBlanks(ownerPattern).isEmpty() ? u"%"_qs : ownerPattern;
    const QString type = TrimBlanks(typePattern).isEmpty() ? u"%"_qs : typePattern;
    QString sql = u"SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER LIKE :OWNER AND OBJECT_TYPE "
                  "LIKE :TYPENAME"_qs;
    if (ServerVersion >= 100000)
        sql += IsDBA ? u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN)"_qs
                     : u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN)"_qs;
    sql += u" ORDER BY 1"_qs;
    list.clear();
    OpenQueryParams(sql, {owner, type});
    for (; !m_qryExec->Eof(); m_qryExec->Next())
        list << m_qryExec->Fields()[0]->AsString();
    m_qryExec->Close();
}

void TfrmObject::GetDBLinkList(QStringList &list)
{
    fillList(list, IsDBA ? u"SELECT DB_LINK FROM DBA_DB_LINKS ORDER BY 1"_qs
                         : u"SELECT DB_LINK FROM ALL_DB_LINKS ORDER BY 1"_qs);
}

void TfrmObject::GetTablespaceList(QStringList &list)
{
    fillList(list, IsDBA ? u"SELECT TABLESPACE_NAME FROM DBA_TABLESPACES ORDER BY 1"_qs
                         : u"SELECT TABLESPACE_NAME FROM USER_TABLESPACES ORDER BY 1"_qs);
}

void TfrmObject::GetRollbackSegmentList(QStringList &list)
{
    list.clear();
    if (IsDBA)
        fillList(list, u"SELECT SEGMENT_NAME FROM DBA_ROLLBACK_SEGS ORDER BY 1"_qs);
}

void TfrmObject::GetProfileList(QStringList &list)
{
    list.clear();
    if (IsDBA)
        fillList(list, u"SELECT DISTINCT PROFILE FROM DBA_PROFILES ORDER BY 1"_qs);
}

void TfrmObject::GetDirectoryList(QStringList &list)
{
    fillList(list, u"SELECT DIRECTORY_NAME FROM ALL_DIRECTORIES ORDER BY 1"_qs);
}

void TfrmObject::GetRoleList(QStringList &list)
{
    list.clear();
    if (IsDBA)
        fillList(list, u"SELECT ROLE FROM DBA_ROLES ORDER BY 1"_qs);
}

void TfrmObject::GetDataTypeList(QStringList &list, int kind)
{
    SQLWaitCursor wait;
    QStringList types;
    if (DataTypeListReadsTypes(ServerVersion, kind)) {
        OpenQuery(u"SELECT OWNER, TYPE_NAME FROM ALL_TYPES WHERE PREDEFINED='NO'"_qs);
        for (; !m_qryExec->Eof(); m_qryExec->Next()) {
            const QString owner = m_qryExec->Fields()[0]->AsString();
            const QString name = m_qryExec->Fields()[1]->AsString();
            types << (owner.isEmpty() ? name : owner + u'.' + name);
        }
        m_qryExec->Close();
    }
    list = DataTypeList(ServerVersion, kind, types);
}

QString TfrmObject::SelectByVersion(qint32 threshold, const QString &reached,
                                    const QString &below) const
{
    return vn::SelectByVersion(threshold, ServerVersion, ServerVersionFull, reached, below);
}

QString TfrmObject::GetTraceFileName(const QString &sid, const QString &serial)
{
    const QString folder = TraceFolderFor(Settings().TrcOption.Path, ServerName());
    OpenQuery(u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'db_name'"_qs);
    const QString dbName = m_qryExec->Eof() ? QString() : m_qryExec->Fields()[0]->AsString();
    OpenQueryParams(u"SELECT A.SPID FROM V$PROCESS A, V$SESSION B WHERE A.ADDR = B.PADDR AND "
                    "B.SID = :SID AND B.SERIAL# = :SERIAL"_qs,
                    {sid, serial});
    std::optional<QString> spid;
    if (!m_qryExec->Eof())
        spid = m_qryExec->Fields()[0]->AsString();
    m_qryExec->Close();
    return TraceFileName(folder, dbName, spid ? &*spid : nullptr, ServerVersion);
}

// --- Window events ----------------------------------------------------------

void TfrmObject::FormActivate()
{
    if (!m_main)
        return;
    m_main->SelectConnectionItem(this);
    if (TaskButton)
        TaskButton->setChecked(true);
}

void TfrmObject::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!formCloseQuery()) {
        event->ignore();
        return;
    }
    formClose();
    event->accept();
}

bool TfrmObject::formCloseQuery()
{
    if (!m_main)
        return true;
    // The owned windows are asked from the back-most to the front one; the
    // first refusal keeps everything open.
    for (QWidget *form : m_main->OwnedForms(this))
        if (!TfrmMain::CanClose(form))
            return false;
    return true;
}

void TfrmObject::formClose()
{
    m_closed = true;
    try {
        SaveWindowState();
    } catch (const std::exception &e) {
        qWarning("could not keep the connection window's layout: %s", e.what());
    }
    if (m_main) {
        m_main->SetStatusText(2, QString());
        try {
            SettingsRegistry().writeInteger(objectTreeKey(ServerName()), u"Disp"_qs,
                                            UserDisplayMode);
        } catch (const std::exception &e) {
            qWarning("could not keep the user display mode: %s", e.what());
        }
    }
    CopyList().clear();
    CopyListChanged();
    // A connection the server has already dropped must not keep the window
    // open: its close fails, and the handles are freed all the same.
    for (auto *db : {m_dbsMain.get(), m_dbsBG.get(), m_dbsTrace.get()}) {
        try {
            db->Close();
        } catch (const std::exception &e) {
            qWarning("closing %s: %s", qPrintable(db->DatabaseName()), e.what());
        }
    }
    if (m_main) {
        m_main->RemoveConnection(this);
        m_main->SendToChildren(platform::WM_DBCHANGE);
        // The tool windows this logon owns go with it as well: the
        // stored-program window, a comparison, a shown table viewer (a tool
        // window of its own). Its object editors are its own pages and ask
        // about their changes before they go.
        for (QWidget *form : m_main->OwnedForms(this))
            if (form->isVisibleTo(m_main) && !form->inherits("vn::TvnObjectEditor"))
                m_main->NoteWindowClosed(form->windowTitle());
        for (QWidget *tool : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (tool->isWindow() && tool->isVisible() && !tool->windowTitle().isEmpty())
                m_main->NoteWindowClosed(tool->windowTitle());
        // Two logons of one user read alike: the session tells them apart.
        QString logon = ConnectionKey();
        if (OwnSID > 0)
            logon += u"（SID "_qs + QString::number(OwnSID) + u"）"_qs;
        m_main->ReportWindowsClosed(logon);
        m_main->RefreshWorkSpace(this);
        for (QWidget *form : m_main->OwnedForms(this))
            m_main->FreeChildForm(form);
    }
    delete TaskButton;
    TaskButton = nullptr;
}

} // namespace vn
