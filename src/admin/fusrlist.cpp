#include "admin/fusrlist.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "sqltext/vnformat.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace vn
{

namespace
{

const char *const profileQuery =
    "SELECT PROFILE, MAX(DECODE(RESOURCE_NAME, 'SESSIONS_PER_USER',         LIMIT, '')), "
    "MAX(DECODE(RESOURCE_NAME, 'CPU_PER_SESSION',           LIMIT, '')), MAX(DECODE(RESOURCE_NAME, "
    "'CONNECT_TIME',              LIMIT, '')), MAX(DECODE(RESOURCE_NAME, 'IDLE_TIME',                 "
    "LIMIT, '')), MAX(DECODE(RESOURCE_NAME, 'LOGICAL_READS_PER_SESSION', LIMIT, '')), "
    "MAX(DECODE(RESOURCE_NAME, 'PRIVATE_SGA',               LIMIT, '')), MAX(DECODE(RESOURCE_NAME, "
    "'COMPOSITE_LIMIT',           LIMIT, '')), MAX(DECODE(RESOURCE_NAME, 'CPU_PER_CALL',              "
    "LIMIT, '')), MAX(DECODE(RESOURCE_NAME, 'LOGICAL_READS_PER_CALL',    LIMIT, '')) FROM DBA_PROFILES "
    "GROUP BY PROFILE";

struct Column
{
    const char *caption;
    int width;
    bool right;
};

} // namespace

TfrmUserList::TfrmUserList(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmUserList", u"ユーザー情報 - "_qs)
{
    setObjectName(u"frmUserList"_qs);
    setProperty("HelpContext", 40100);
    qryObject = CreateQuery(u"qryObject"_qs);
    createControls();
    SetImageIndex(3);
    Bind(connection);
}

void TfrmUserList::createControls()
{
    QVBoxLayout *layout = CreateFrame("mnuObject", u"ユーザー情報(&O)"_qs, mnuObject, tolCmd);
    actNew = CreateAction("actNew", u"新規(&N)"_qs, 3);
    actOpen = CreateAction("actOpen", u"開く(&O)"_qs, 17);
    actScript = CreateAction("actScript", u"スクリプト出力(&S)"_qs, 18);
    actDelete = CreateAction("actDelete", u"削除(&D)"_qs, 41);
    actExpire = CreateAction("actExpire", u"パスワードを期限切れにする(&E)"_qs, -1);
    actLock = CreateAction("actLock", u"ロック(&L)"_qs, -1);
    actUnlock = CreateAction("actUnlock", u"ロック解除(&U)"_qs, -1);
    actExport = CreateAction("actExport", u"エクスポート(&R)"_qs, 7);
    actRefresh = CreateAction("actRefresh", u"最新(&R)"_qs, 16);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    for (QAction *a : {actNew, actOpen, actDelete, actRefresh, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    for (QAction *a : {actNew, actOpen, actScript, actDelete})
        mnuObject->addAction(a);
    mnuObject->addSeparator();
    for (QAction *a : {actExpire, actLock, actUnlock})
        mnuObject->addAction(a);
    mnuObject->addSeparator();
    mnuObject->addAction(actExport);

    auto guarded = [this](QAction *a, auto work) {
        connect(a, &QAction::triggered, this, [this, work] {
            Guarded([this, work] { (this->*work)(); });
            UpdateActions();
        });
    };
    guarded(actNew, &TfrmUserList::actNewExecute);
    guarded(actOpen, &TfrmUserList::actOpenExecute);
    guarded(actDelete, &TfrmUserList::actDeleteExecute);
    guarded(actScript, &TfrmUserList::actScriptExecute);
    connect(actExpire, &QAction::triggered, this, [this] {
        Guarded([this] { actAccountExecute(u"パスワードを期限切れにしますか？"_qs, u" PASSWORD EXPIRE"_qs); });
    });
    connect(actLock, &QAction::triggered, this, [this] {
        Guarded([this] { actAccountExecute(u"ユーザーアカウントをロックしますか？"_qs, u" ACCOUNT LOCK"_qs); });
    });
    connect(actUnlock, &QAction::triggered, this, [this] {
        Guarded([this] {
            actAccountExecute(u"ユーザーアカウントのロックを解除しますか？"_qs, u" ACCOUNT UNLOCK"_qs);
        });
    });
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(actExport, &QAction::triggered, this, [this] { Guarded([this] { actExportExecute(); }); });

    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(u"pagUsrList"_qs);
    layout->addWidget(pagUsrList, 1);
    const std::tuple<QWidget **, const char *, QString, int> pages[] = {
        {&tabUser, "tabUser", u"ユーザー"_qs, 3},
        {&tabProfile, "tabProfile", u"プロファイル"_qs, 67},
        {&tabRole, "tabRole", u"ロール"_qs, 68}};
    for (const auto &[tab, name, caption, image] : pages) {
        *tab = new QWidget;
        (*tab)->setObjectName(QString::fromLatin1(name));
        (*tab)->setProperty("ImageIndex", image);
        new QVBoxLayout(*tab);
        (*tab)->layout()->setContentsMargins(0, 0, 0, 0);
        pagUsrList->addTab(*tab, MainImage(image), caption);
    }
    lstObject = new TvnListView(tabUser);
    lstObject->setObjectName(u"lstObject"_qs);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstObject->setRootIsDecorated(false);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    lstObject->installEventFilter(this);
    tabUser->layout()->addWidget(lstObject);
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { actOpenExecute(); }); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmUserList::UpdateActions);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuObject->popup(lstObject->viewport()->mapToGlobal(p)); });
    connect(pagUsrList, &QTabWidget::currentChanged, this,
            [this] { Guarded([this] { pagUsrListChange(); }); });
}

int TfrmUserList::PageKind() const
{
    return pagUsrList->currentWidget()->property("ImageIndex").toInt();
}

QString TfrmUserList::editorClass() const
{
    switch (PageKind()) {
    case 67:
        return u"TfrmProfile"_qs;
    case 68:
        return u"TfrmRole"_qs;
    default:
        return u"TfrmUser"_qs;
    }
}

void TfrmUserList::pagUsrListChange()
{
    pagUsrList->currentWidget()->layout()->addWidget(lstObject);
    Reload(nullptr);
}

void TfrmUserList::UpdateActions()
{
    const int selected = int(lstObject->selectedItems().size());
    TfrmObject *w = ObjectWindow();
    const bool accounts = PageKind() == 3 && selected > 0 && w && w->ServerVersion >= 80000;
    actNew->setIcon(MainImage(PageKind()));
    for (QAction *a : {actOpen, actScript, actDelete})
        a->setEnabled(selected > 0);
    for (QAction *a : {actExpire, actLock, actUnlock})
        a->setEnabled(accounts);
    actExport->setEnabled(PageKind() == 3 && selected > 0 && TvnWindowFactories::Has(u"TfrmExp"_qs));
}

void TfrmUserList::actExportExecute()
{
    TvnWindowArgs args;
    args.Kind = 1;
    args.Text = ExportText();
    if (TfrmMain *main = TfrmMain::Instance())
        main->OpenWindow(u"TfrmExp"_qs, ObjectWindow(), args);
}

void TfrmUserList::Reload(QObject *)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    lstObject->clear();
    lstObject->setColumnCount(0);
    std::vector<Column> columns;
    QString sql;
    const int kind = PageKind();
    if (kind == 3) {
        sql = u"SELECT USERNAME, DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, PROFILE, CREATED, "_qs +
              w->SelectByVersion(80000, u"ACCOUNT_STATUS "_qs, u"' ' ACCOUNT_STATUS"_qs) +
              u" FROM DBA_USERS"_qs;
        columns = {{"ユーザー名", 160, false}, {"省略時表領域", 140, false}, {"一時表領域", 140, false},
                   {"プロファイル", 100, false}, {"作成日時", 160, false}, {"状態", 80, false}};
    } else if (kind == 67) {
        sql = QString::fromLatin1(profileQuery);
        columns = {{"プロファイル名", 160, false}};
        for (const char *c : {"ｾｯｼｮﾝ/ﾕｰｻﾞｰ", "CPU/ｾｯｼｮﾝ", "接続時間", "待機時間", "読込/ｾｯｼｮﾝ",
                              "占有SGAｻｲｽﾞ", "総ﾘｿｰｽｺｽﾄ", "CPU/ｺｰﾙPGM", "読込/ｺｰﾙPGM"})
            columns.push_back({c, 100, true});
    } else {
        sql = u"SELECT ROLE, PASSWORD_REQUIRED FROM DBA_ROLES"_qs;
        columns = {{"ロール名", 160, false}, {"パスワード要求", 140, false}};
    }
    for (const Column &c : columns)
        lstObject->AddColumn(QString::fromUtf8(c.caption), c.width,
                             c.right ? Qt::AlignRight : Qt::AlignLeft);
    TfrmMain *main = TfrmMain::Instance();
    if (main)
        main->ShowProgress(0, 0);
    const bool progress = Settings().Option.Progress;
    if (!progress)
        lstObject->setUpdatesEnabled(false);
    QStringList names;
    struct End
    {
        TfrmUserList *form;
        TfrmMain *main;
        ~End()
        {
            form->lstObject->setUpdatesEnabled(true);
            form->qryObject->Close();
            if (main)
                main->ShowObjectCount();
            form->UpdateActions();
        }
    } end{this, main};
    try {
        qryObject->Close();
        qryObject->ParamCheck = false;
        qryObject->SetSQLText(sql);
        qryObject->Open();
        for (; !qryObject->Eof(); qryObject->Next()) {
            if (EscapePressed())
                break;
            QStringList sub;
            for (int i = 1; i < qryObject->Fields().Count(); ++i)
                sub << qryObject->Fields()[i]->AsString();
            const QString caption = qryObject->Fields()[0]->AsString();
            names << caption;
            QTreeWidgetItem *item = lstObject->AddItem(caption, sub);
            // Users show as users (2), the logon user as himself (3).
            const int rowKind = kind == 3 ? 2 : kind;
            item->setIcon(0, MainImage(rowKind));
            item->setData(0, Qt::UserRole, rowKind);
            if (progress)
                repaint();
        }
    } catch (const access::EOCINativeError &) {
        ShowMessageBox(u"権限が不足している為、情報を表示する事が出来ません。"_qs, MB_OK | MB_ICONWARNING);
    }
    lstObject->Sort();
    if (kind == 3)
        markLogonUser(names);
}

void TfrmUserList::markLogonUser(const QStringList &names)
{
    QString user = UnquoteIdentifier(ObjectWindow()->UserName());
    if (!names.contains(user)) {
        if (names.contains(user.toUpper())) {
            user = user.toUpper();
        } else {
            for (const QString &n : names)
                if (n.compare(user, Qt::CaseInsensitive) == 0) {
                    user = n;
                    break;
                }
        }
    }
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstObject->topLevelItem(i);
        if (item->text(0) == user) {
            item->setIcon(0, MainImage(3));
            item->setData(0, Qt::UserRole, 3);
        }
    }
}

QList<QTreeWidgetItem *> TfrmUserList::selectedRows() const
{
    return SelectedRows(lstObject);
}

void TfrmUserList::actNewExecute()
{
    if (TfrmMain *main = TfrmMain::Instance()) {
        TvnWindowArgs args;
        args.New = true;
        main->OpenWindow(editorClass(), ObjectWindow(), args);
    }
}

void TfrmUserList::actOpenExecute()
{
    TfrmMain *main = TfrmMain::Instance();
    const auto rows = selectedRows();
    int count = 0;
    StatusBarBack end;
    for (QTreeWidgetItem *row : rows) {
        if (EscapePressed())
            break;
        if (main)
            main->ShowProgress(++count, int(rows.size()));
        TvnWindowArgs args;
        args.Name = row->text(0);
        args.Page = Settings().Option.OpenMode;
        // An editor already open comes forward instead, and the run ends there.
        if (!main || !main->OpenWindow(editorClass(), ObjectWindow(), args))
            break;
        row->setSelected(false);
    }
}

void TfrmUserList::actDeleteExecute()
{
    const int kind = PageKind();
    bool &ignoreErrors = Settings().Option.DelErr;
    bool cascade = false;
    MessageBoxChecks checks = {{u"削除時のエラーを無視する"_qs, &ignoreErrors}};
    if (kind != 68)
        checks.push_back({u"CASCADE オプション"_qs, &cascade});
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            checks) != IDYES)
        return;
    const QString verb = kind == 67 ? u"DROP PROFILE "_qs : kind == 68 ? u"DROP ROLE "_qs : u"DROP USER "_qs;
    const bool withCascade = cascade && kind != 68;
    DropSelectedRows(lstObject, ignoreErrors, [&](QTreeWidgetItem *row) {
        ObjectWindow()->ExecSQL(verb + QuoteIdentifier(row->text(0)) + (withCascade ? u" CASCADE"_qs : QString()));
    });
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    ObjectWindow()->BuildTree();
}

void TfrmUserList::actAccountExecute(const QString &question, const QString &clause)
{
    if (PageKind() != 3 || selectedRows().isEmpty())
        return;
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TfrmMain *main = TfrmMain::Instance();
    const auto rows = selectedRows();
    int count = 0;
    for (QTreeWidgetItem *row : rows) {
        if (EscapePressed())
            break;
        if (main)
            main->ShowProgress(++count, int(rows.size()));
        ObjectWindow()->ExecSQL(u"ALTER USER "_qs + QuoteIdentifier(row->text(0)) + clause);
        row->setSelected(false);
    }
    Reload(nullptr);
}

QString TfrmUserList::ExportText() const
{
    QString text;
    for (QTreeWidgetItem *row : selectedRows())
        text += row->text(0) + u"\r\n"_qs;
    return text;
}

void TfrmUserList::actScriptExecute()
{
    const auto &dialog = TvnWindowFactories::ScriptOptions();
    if (!dialog)
        return;
    const auto target = dialog(ObjectWindow());
    if (!target)
        return;
    writeScripts(target->Path);
}

void TfrmUserList::writeScripts(const QString &path)
{
    SQLWaitCursor wait;
    const TScriptOption &so = Settings().ScriptOption;
    TfrmMain *main = TfrmMain::Instance();
    StatusBarBack end;
    auto appendTo = [](const QString &name) { return OpenScriptFile(name, true); };
    auto create = [](const QString &name) { return OpenScriptFile(name, false); };
    const auto rows = selectedRows();
    int count = 0;
    for (QTreeWidgetItem *row : rows) {
        if (EscapePressed())
            break;
        lstObject->scrollToItem(row);
        if (main)
            main->ShowProgress(++count, int(rows.size()));
        const int kind = row->data(0, Qt::UserRole).toInt();
        const QString name = row->text(0);
        const QString folder = so.SubDir ? path + KindToObjectType(TvnObjectKind(kind)) + u'/' : path;
        std::unique_ptr<QFile> out = so.OneScript ? appendTo(path) : create(folder + name + u".SQL"_qs);
        ObjectWindow()->WriteObjectScript(kind, QString(), name, *out);
        if (so.Grant) {
            if (so.GrantMode == 0 || so.OneScript) {
                writeGrants(name, *out);
            } else if (so.GrantMode == 1) {
                auto grants = create(path + u"GRANT/"_qs + name + u".SQL"_qs);
                writeGrants(name, *grants);
            } else {
                auto grants = appendTo(folder + u"_GRANT.SQL"_qs);
                writeGrants(name, *grants);
            }
        }
        row->setSelected(false);
    }
    ShowMessageBox(u"スクリプトが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmUserList::writeGrants(const QString &owner, QIODevice &out)
{
    // The grant script is written per object: every object of the owner
    // that has privileges granted on it.
    QStringList objects;
    auto *q = ObjectWindow()->OpenQueryParams(
        ObjectWindow()->IsDBA
            ? u"SELECT DISTINCT TABLE_NAME FROM DBA_TAB_PRIVS WHERE OWNER = :OWNER ORDER BY 1"_qs
            : u"SELECT DISTINCT TABLE_NAME FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = :OWNER ORDER BY 1"_qs,
        {owner});
    for (; !q->Eof(); q->Next())
        objects << q->Fields()[0]->AsString();
    q->Close();
    for (const QString &object : objects)
        ObjectWindow()->WriteGrantScript(owner, object, out);
}

bool TfrmUserList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstObject && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { actOpenExecute(); });
            return true;
        }
        if (key == Qt::Key_Delete) {
            Guarded([this] { actDeleteExecute(); });
            UpdateActions();
            return true;
        }
    }
    return TvnToolForm::eventFilter(watched, event);
}

} // namespace vn
