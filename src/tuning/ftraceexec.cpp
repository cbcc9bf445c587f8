#include "tuning/ftraceexec.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnsessions.h"
#include "common/vnmsg.h"
#include "controls/vncomctrls.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "tuning/vnsessionlist.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Opens the trace connection: as stored when it logs on AS SYSDBA already,
// else after the warning through the SYSDBA logon dialog.
bool openTraceConnection(TfrmObject *w)
{
    access::TvnOraDatabase *db = w->dbsTrace();
    if (db->Connected())
        return true;
    TfrmMain *main = w->MainForm() ? w->MainForm() : TfrmMain::Instance();
    if (db->AuthentMode() != access::amSysDba) {
        ShowMessageBox(u"トレース操作を行うには、SYSDBA で接続する必要があります。"_qs, MB_OK | MB_ICONWARNING);
        return TfrmLogon::ExecuteAsSysdba(main, db, false);
    }
    return TfrmLogon::ExecuteAsSysdba(main, db, true);
}

void closeTraceConnection(TfrmObject *w)
{
    try {
        w->dbsTrace()->Close();
    } catch (const std::exception &) {
        // The dialog's work is done; a failed logoff changes nothing of it.
    }
}

} // namespace

void TfrmTraceExec::Execute(TfrmObject *connection, int mode)
{
    struct Close
    {
        TfrmObject *w;
        ~Close() { closeTraceConnection(w); }
    } close{connection};
    if (!openTraceConnection(connection))
        throw db::EAbort();
    TfrmTraceExec dialog(connection, mode);
    dialog.RefreshSessions();
    dialog.exec();
}

TfrmTraceExec::TfrmTraceExec(TfrmObject *connection, int mode)
    : QDialog(connection ? connection->MainForm() : nullptr), m_connection(connection), m_mode(mode)
{
    setObjectName(u"frmTraceExec"_qs);
    setWindowTitle(u"トレース実行"_qs);
    setProperty("HelpContext", 51400);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    rdoTraceAll = new QRadioButton(u"データベース全体に対してトレース"_qs, this);
    rdoTraceAll->setObjectName(u"rdoTraceAll"_qs);
    rdoTraceSession = new QRadioButton(u"個別のセッション毎にトレース"_qs, this);
    rdoTraceSession->setObjectName(u"rdoTraceSession"_qs);
    rdoTraceSession->setChecked(true);
    layout->addWidget(rdoTraceAll);
    auto *row = new QHBoxLayout;
    row->addWidget(rdoTraceSession);
    row->addStretch(1);
    auto option = [this, row](QToolButton *&b, const char *name, const QString &hint, int image) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setToolTip(hint);
        b->setIcon(MainImage(image));
        row->addWidget(b);
    };
    option(btnUser, "btnUser", u"ユーザーセッションを表示."_qs, 3);
    option(btnBG, "btnBG", u"バックグラウンドセッションを表示"_qs, 5);
    btnUser->setChecked(true);
    layout->addLayout(row);
    lstSession = new TvnListView(this);
    lstSession->setObjectName(u"lstSession"_qs);
    lstSession->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AddSessionColumns(lstSession);
    layout->addWidget(lstSession, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(mode == 1 ? u"開始(&S)"_qs : u"停止(&E)"_qs, this);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    btnHelp = new QPushButton(u"ヘルプ"_qs, this);
    btnHelp->setObjectName(u"btnHelp"_qs);
    for (QPushButton *b : {btnOk, btnCancel, btnHelp})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(700, 420);

    qrySession = new access::TvnOraQuery;
    if (connection)
        qrySession->SetDatabaseName(connection->dbsTrace()->DatabaseName());
    qrySession->ParamCheck = false;

    for (QToolButton *b : {btnUser, btnBG})
        connect(b, &QToolButton::clicked, this, [this, b] {
            if (!btnUser->isChecked() && !btnBG->isChecked())
                b->setChecked(true);
            Guarded([this] { RefreshSessions(); });
        });
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The program's help answers F1 for the dialog's context.
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(this, &press);
    });
}

TfrmTraceExec::~TfrmTraceExec()
{
    delete qrySession;
}

void TfrmTraceExec::RefreshSessions()
{
    SQLWaitCursor wait;
    // The whole instance can be switched only the way it is not yet: on
    // while SQL_TRACE is off, off while it is on.
    bool traceOn = false, known = false;
    try {
        qrySession->Close();
        qrySession->SetSQLText(u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'sql_trace'"_qs);
        qrySession->Open();
        if (!qrySession->Eof()) {
            known = true;
            traceOn = qrySession->Fields()[0]->AsString() == u"TRUE"_qs;
        }
    } catch (const access::EOCINativeError &) {
        known = false;
    }
    qrySession->Close();
    rdoTraceAll->setEnabled(known && (m_mode == 1 ? !traceOn : traceOn));
    if (!rdoTraceAll->isEnabled())
        rdoTraceSession->setChecked(true);

    const QString sql = SessionListSQL(btnUser->isChecked(), btnBG->isChecked());
    if (!FillSessionList(lstSession, qrySession, sql, m_connection ? m_connection->OwnSID : -1))
        ShowMessageBox(u"権限が不足している為、情報を表示する事が出来ません。"_qs, MB_OK | MB_ICONWARNING);
    lstSession->Sort();
}

void TfrmTraceExec::btnOkClick()
{
    access::TvnOraQuery *q = m_connection->qryExecTrace();
    auto run = [q](const QString &sql, const QStringList &binds) {
        q->Close();
        q->ParamCheck = !binds.isEmpty();
        q->Params().Clear();
        q->SetSQLText(QString());
        q->SetSQLText(sql);
        for (int i = 0; i < q->Params().Count() && i < binds.size(); ++i)
            q->Params().Items(i)->SetAsString(binds[i]);
        struct Close
        {
            access::TvnOraQuery *q;
            ~Close() { q->Close(); }
        } close{q};
        q->ExecSQL();
    };
    if (rdoTraceAll->isChecked()) {
        // Servers before 10g take no system-wide switch here: saying it was
        // switched would be untrue.
        if (m_connection->ServerVersion < 100000) {
            ShowMessageBox(u"データベース全体のトレースの切り替えは Oracle 10g 以降で行えます。"_qs,
                           MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
        run(m_mode == 1 ? u"ALTER SYSTEM SET SQL_TRACE = TRUE"_qs : u"ALTER SYSTEM SET SQL_TRACE = FALSE"_qs, {});
    } else {
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
            if (lstSession->topLevelItem(i)->isSelected())
                rows << lstSession->topLevelItem(i);
        if (rows.isEmpty()) {
            ShowMessageBox(u"トレース操作を行うセッションを選択して下さい。"_qs, MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
        const QString block = m_mode == 1
                                  ? u"BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, TRUE); END;"_qs
                                  : u"BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, FALSE); END;"_qs;
        for (QTreeWidgetItem *row : rows)
            run(block, {row->text(0).trimmed(), row->text(6)});
    }
    ShowMessageBox(m_mode == 1 ? u"トレースを開始しました。"_qs : u"トレースを停止しました。"_qs,
                   MB_OK | MB_ICONINFORMATION);
    accept();
}

} // namespace vn
