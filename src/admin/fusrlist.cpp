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
#include "platform/filewriter.h"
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
    : TvnListToolForm(connection, "vn::TfrmUserList", u"ユーザー情報 - "_qs)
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
    QVBoxLayout *layout = CreateListFrame(u"ユーザー情報(&O)"_qs, 3);
    actExpire = CreateRowAction("actExpire", u"パスワードを期限切れにする(&E)"_qs, [this] {
        actAccountExecute(u"パスワードを期限切れにしますか？"_qs, u" PASSWORD EXPIRE"_qs);
    });
    actLock = CreateRowAction("actLock", u"ロック(&L)"_qs, [this] {
        actAccountExecute(u"ユーザーアカウントをロックしますか？"_qs, u" ACCOUNT LOCK"_qs);
    });
    actUnlock = CreateRowAction("actUnlock", u"ロック解除(&U)"_qs, [this] {
        actAccountExecute(u"ユーザーアカウントのロックを解除しますか？"_qs, u" ACCOUNT UNLOCK"_qs);
    });
    actExport = CreateAction("actExport", u"エクスポート(&R)"_qs, 7);
    for (QAction *a : {actNew, actOpen, actScript, actDelete})
        mnuObject->addAction(a);
    mnuObject->addSeparator();
    for (QAction *a : {actExpire, actLock, actUnlock})
        mnuObject->addAction(a);
    mnuObject->addSeparator();
    mnuObject->addAction(actExport);

    connect(actExport, &QAction::triggered, this, [this] { Guarded([this] { actExportExecute(); }); });

    pagUsrList = CreatePages(layout, "pagUsrList",
                             {{&tabUser, "tabUser", u"ユーザー"_qs, 3},
                              {&tabProfile, "tabProfile", u"プロファイル"_qs, 67},
                              {&tabRole, "tabRole", u"ロール"_qs, 68}});
    connect(pagUsrList, &QTabWidget::currentChanged, this,
            [this] { Guarded([this] { pagUsrListChange(); }); });
}

int TfrmUserList::PageKind() const
{
    return pagUsrList->currentWidget()->property("ImageIndex").toInt();
}

QString TfrmUserList::EditorClass() const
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
    ShowListOn(pagUsrList);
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
    TfrmObject *w = ObjectWindowOrMessage();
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
    QStringList names;
    FillObjects(sql, [&](const TvnFillRow &field) {
        QStringList sub;
        for (int i = 1; i < field.Count(); ++i)
            sub << field(i);
        const QString caption = field(0);
        names << caption;
        QTreeWidgetItem *item = lstObject->AddItem(caption, sub);
        // Users show as users (2), the logon user as himself (3).
        const int rowKind = kind == 3 ? 2 : kind;
        item->setIcon(0, MainImage(rowKind));
        item->setData(0, Qt::UserRole, rowKind);
    });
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

void TfrmUserList::actDeleteExecute()
{
    const int kind = PageKind();
    bool cascade = false;
    MessageBoxChecks checks;
    if (kind != 68)
        checks.push_back({u"CASCADE オプション"_qs, &cascade});
    const QString verb = kind == 67 ? u"DROP PROFILE "_qs : kind == 68 ? u"DROP ROLE "_qs : u"DROP USER "_qs;
    if (ConfirmDropSelectedRows(lstObject, u"オブジェクトを削除しますか？"_qs, MB_ICONQUESTION, checks,
                                u"オブジェクトが削除されました。"_qs, [&](QTreeWidgetItem *row) {
                                    ObjectWindow()->ExecSQL(verb + QuoteIdentifier(row->text(0)) +
                                                            (cascade && kind != 68 ? u" CASCADE"_qs : QString()));
                                }))
        ObjectWindow()->BuildTree();
}

void TfrmUserList::actAccountExecute(const QString &question, const QString &clause)
{
    if (PageKind() != 3 || SelectedRows(lstObject).isEmpty())
        return;
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ForEachSelectedRow(lstObject, [&](QTreeWidgetItem *row) {
        ObjectWindow()->ExecSQL(u"ALTER USER "_qs + QuoteIdentifier(row->text(0)) + clause);
    });
    Reload(nullptr);
}

QString TfrmUserList::ExportText() const
{
    QString text;
    for (QTreeWidgetItem *row : SelectedRows(lstObject))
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
    using platform::FileWriter;
    // Each file goes in place when it is whole: a run that fails leaves
    // every file it had not finished as it was.
    platform::FileWriterSet files;
    ForEachSelectedRow(lstObject, [&](QTreeWidgetItem *row) {
        const int kind = row->data(0, Qt::UserRole).toInt();
        const QString name = row->text(0);
        const QString folder = so.SubDir ? path + KindToObjectType(TvnObjectKind(kind)) + u'/' : path;
        const QString own = folder + name + u".SQL"_qs;
        QIODevice &out = so.OneScript ? files.Open(path, FileWriter::Append) : files.Open(own, FileWriter::Replace);
        ObjectWindow()->WriteObjectScript(kind, QString(), name, out);
        if (so.Grant) {
            if (so.GrantMode == 0 || so.OneScript) {
                writeGrants(name, out);
            } else if (so.GrantMode == 1) {
                const QString grants = path + u"GRANT/"_qs + name + u".SQL"_qs;
                writeGrants(name, files.Open(grants, FileWriter::Replace));
                files.Commit(grants);
            } else {
                writeGrants(name, files.Open(folder + u"_GRANT.SQL"_qs, FileWriter::Append));
            }
        }
        if (!so.OneScript)
            files.Commit(own);
    });
    files.CommitAll();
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

} // namespace vn
