#include "admin/fsession.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnsessions.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const sessionColumns =
    "SELECT SID, STATUS, USERNAME, SCHEMANAME, OSUSER, MACHINE, PROGRAM, SERIAL#, COMMAND FROM V$SESSION";

QString sidCaption(const QString &sid)
{
    return QString::asprintf("%8d", sid.trimmed().toInt());
}

} // namespace

TfrmSession::TfrmSession(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmSession", u"セッション情報 - "_qs)
{
    setObjectName(u"frmSession"_qs);
    setProperty("HelpContext", 40900);
    qrySession = CreateQuery(u"qrySession"_qs);
    qryStat = CreateQuery(u"qryStat"_qs);
    qryCursor = CreateQuery(u"qryCursor"_qs);
    qryAccess = CreateQuery(u"qryAccess"_qs);
    createControls();
    SetImageIndex(5);
    Bind(connection);
}

void TfrmSession::createControls()
{
    QVBoxLayout *layout = CreateFrame("mnuSession", u"セッション情報(&O)"_qs, mnuSession, tolCmd);
    actKill = CreateAction("actKill", u"切断(&D)"_qs, 41);
    actTraceOn = CreateAction("actTraceOn", u"トレース開始(&S)"_qs, -1);
    actTraceOff = CreateAction("actTraceOff", u"トレース終了(&E)"_qs, -1);
    actTraceView = CreateAction("actTraceView", u"トレースの表示(&V)"_qs, -1);
    actRefresh = CreateAction("actRefresh", u"最新(&R)"_qs, 16);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    for (QAction *a : {actKill, actRefresh, actExit})
        tolCmd->addAction(a);
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(u"tolOption"_qs);
    tolOption->setIconSize(QSize(16, 16));
    auto option = [this](QToolButton *&button, const char *name, const QString &hint, int image) {
        button = AddCheckButton(tolOption, name, hint, image);
    };
    option(btnUser, "btnUser", u"ユーザーセッションを表示"_qs, 3);
    option(btnBG, "btnBG", u"バックグラウンドセッションを表示"_qs, 5);
    tolOption->addSeparator();
    option(btnLock, "btnLock", u"表ロック状態を表示する"_qs, 6);
    option(btnSys, "btnSys", u"使用中オブジェクトにSYSオブジェクトも表示する"_qs, 77);
    option(btnPublic, "btnPublic", u"使用中オブジェクトにPUBLICオブジェクトも表示する"_qs, 78);
    btnUser->setChecked(true);
    tolCmd->addSeparator();
    tolCmd->addWidget(tolOption);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());

    mnuSession->addAction(actKill);
    mnuSession->addSeparator();
    for (QAction *a : {actTraceOn, actTraceOff, actTraceView})
        mnuSession->addAction(a);
    popSession = new QMenu(this);
    popSession->setObjectName(u"popSession"_qs);
    popSession->addActions(mnuSession->actions());

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1, 1);
    lstSession = new TvnListView(spl1);
    lstSession->setObjectName(u"lstSession"_qs);
    lstSession->setMinimumHeight(30);
    lstSession->setRootIsDecorated(false);
    lstSession->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstSession->setTextElideMode(Qt::ElideRight);
    lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
    lstSession->installEventFilter(this);
    const std::tuple<const char *, int, bool> columns[] = {
        {"ｾｯｼｮﾝID", 70, false},  {"状態", 70, false},       {"ユーザー", 90, false},
        {"スキーマ", 90, false},  {"OSユーザー", 90, false}, {"マシン名", 100, false},
        {"実行プログラム", 120, false}, {"ｼﾘｱﾙNo.", 70, true}, {"実行コマンド", 200, false}};
    for (const auto &[caption, width, right] : columns)
        lstSession->AddColumn(QString::fromUtf8(caption), width, right ? Qt::AlignRight : Qt::AlignLeft);

    pagSession = new QTabWidget(spl1);
    pagSession->setObjectName(u"pagSession"_qs);
    pagSession->setTabPosition(QTabWidget::South);
    auto page = [this](QWidget *&tab, const char *name, const QString &caption) {
        tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        pagSession->addTab(tab, caption);
    };
    page(tabStat, "tabStat", u"統計情報"_qs);
    page(tabCursor, "tabCursor", u"カーソル"_qs);
    page(tabAccess, "tabAccess", u"オブジェクト"_qs);

    auto *find = new QToolBar(tabStat);
    find->setIconSize(QSize(16, 16));
    txtFind = new TvnStrEdit(find);
    txtFind->setObjectName(u"txtFind"_qs);
    txtFind->setMaximumWidth(200);
    txtFind->installEventFilter(this);
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int at = txtFind->cursorPosition();
        txtFind->setText(text.toUpper());
        txtFind->setCursorPosition(at);
    });
    find->addWidget(txtFind);
    btnFind = new QToolButton(find);
    btnFind->setObjectName(u"btnFind"_qs);
    btnFind->setToolTip(u"検索"_qs);
    btnFind->setIcon(MainImage(23));
    find->addWidget(btnFind);
    tabStat->layout()->addWidget(find);
    auto list = [](QWidget *tab, const char *name) {
        auto *l = new TvnListView(tab);
        l->setObjectName(QString::fromLatin1(name));
        l->setRootIsDecorated(false);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        tab->layout()->addWidget(l);
        return l;
    };
    lstStat = list(tabStat, "lstStat");
    lstStat->AddColumn(u"No."_qs, 50);
    lstStat->AddColumn(u"CLASS"_qs, 60, Qt::AlignRight);
    lstStat->AddColumn(u"項目名"_qs, 320);
    lstStat->AddColumn(u"現在値"_qs, 100, Qt::AlignRight);
    lstStat->AddColumn(u"増分値"_qs, 100, Qt::AlignRight);
    lstCursor = list(tabCursor, "lstCursor");
    lstCursor->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstCursor->AddColumn(u"現在オープン中のカーソル"_qs, 600);
    lstCursor->setContextMenuPolicy(Qt::CustomContextMenu);
    lstAccess = list(tabAccess, "lstAccess");
    lstAccess->AddColumn(u"現在使用中のオブジェクト"_qs, 180);
    lstAccess->AddColumn(u"所有者"_qs, 120);
    lstAccess->AddColumn(u"OBJECT_ID"_qs, 0);
    lstAccess->setColumnHidden(2, true);
    lstAccess->setContextMenuPolicy(Qt::CustomContextMenu);
    lstAccess->installEventFilter(this);

    popCursor = new QMenu(this);
    popCursor->setObjectName(u"popCursor"_qs);
    mnuCopy = popCursor->addAction(MainImage(21), u"コピー(&C)"_qs);
    mnuCopy->setObjectName(u"mnuCopy"_qs);
    popAccess = new QMenu(this);
    popAccess->setObjectName(u"popAccess"_qs);
    mnuOpen = popAccess->addAction(MainImage(17), u"開く(&O)"_qs);
    mnuOpen->setObjectName(u"mnuOpen"_qs);

    connect(actKill, &QAction::triggered, this, [this] { Guarded([this] { actKillExecute(); }); });
    connect(actTraceOn, &QAction::triggered, this, [this] { Guarded([this] { actTraceExecute(true); }); });
    connect(actTraceOff, &QAction::triggered, this, [this] { Guarded([this] { actTraceExecute(false); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(btnFind, &QToolButton::clicked, this, [this] { Guarded([this] { Reload(btnFind); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(actTraceView, &QAction::triggered, this, [this] { Guarded([this] { actTraceViewExecute(); }); });
    for (QToolButton *b : {btnUser, btnBG})
        connect(b, &QToolButton::clicked, this, [this, b] { Guarded([this, b] { btnUserClick(b); }); });
    for (QToolButton *b : {btnLock, btnSys, btnPublic})
        connect(b, &QToolButton::clicked, this, [this] { Guarded([this] { btnSysClick(); }); });
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        if (selectedSession())
            Guarded([this] { pagSessionChange(); });
    });
    connect(lstSession, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popSession->popup(lstSession->viewport()->mapToGlobal(p)); });
    connect(pagSession, &QTabWidget::currentChanged, this, [this] { Guarded([this] { pagSessionChange(); }); });
    connect(mnuCopy, &QAction::triggered, lstCursor, &TvnListView::Copy);
    connect(lstCursor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popCursor->popup(lstCursor->viewport()->mapToGlobal(p)); });
    connect(mnuOpen, &QAction::triggered, this, [this] { Guarded([this] { mnuOpenClick(); }); });
    connect(lstAccess, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { mnuOpenClick(); }); });
    connect(lstAccess, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        mnuOpen->setVisible(!lstAccess->selectedItems().isEmpty());
        popAccess->popup(lstAccess->viewport()->mapToGlobal(p));
    });
    UpdateActions();
}

bool TfrmSession::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == lstSession && key == Qt::Key_Delete) {
            Guarded([this] { actKillExecute(); });
            return true;
        }
        if (watched == txtFind && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Guarded([this] { Reload(txtFind); });
            return true;
        }
        if (watched == lstAccess && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Guarded([this] { mnuOpenClick(); });
            return true;
        }
    }
    return TvnToolForm::eventFilter(watched, event);
}

void TfrmSession::LoadWindowSettings()
{
    TvnToolForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\SESSION"_qs));
    const int height = std::max(reg.ReadIntegerDef(u"ListHeight"_qs, this->height() / 2), 30);
    reg.CloseKey();
    spl1->setSizes({height, std::max(this->height() - height, 30)});
}

void TfrmSession::SaveWindowSettings()
{
    TvnToolForm::SaveWindowSettings();
    if (ScriptMode != 0)
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\SESSION"_qs));
    reg.WriteInteger(u"ListHeight"_qs, lstSession->height());
    reg.CloseKey();
}

bool TfrmSession::singleViews() const
{
    const qint32 v = ObjectWindow() ? ObjectWindow()->ServerVersion : 0;
    return v >= 90000 && v < 110000;
}

void TfrmSession::SelectVersionSQL()
{
    for (auto *q : {qryCursor, qryStat}) {
        q->Close();
        q->ParamCheck = true;
    }
    if (singleViews()) {
        qryCursor->SetSQLText(u"SELECT ADDRESS, HASH_VALUE FROM V$OPEN_CURSOR WHERE SID = :SID ORDER BY ADDRESS, "
                              "HASH_VALUE"_qs);
        qryStat->SetSQLText(u"SELECT STATISTIC#, VALUE FROM V$SESSTAT WHERE SID = :SID"_qs);
    } else {
        qryCursor->SetSQLText(u"SELECT A.ADDRESS, A.HASH_VALUE, B.SQL_TEXT FROM V$OPEN_CURSOR A, V$SQLTEXT B WHERE "
                              "A.SID = :SID AND A.ADDRESS = B.ADDRESS AND A.HASH_VALUE = B.HASH_VALUE ORDER BY "
                              "B.ADDRESS, B.HASH_VALUE, B.COMMAND_TYPE, B.PIECE"_qs);
        qryStat->SetSQLText(u"SELECT A.STATISTIC#, B.CLASS, B.NAME, A.VALUE FROM V$SESSTAT A, V$STATNAME B WHERE "
                            "A.SID = :SID AND A.STATISTIC# = B.STATISTIC#"_qs);
    }
    m_statSid.clear();
}

QTreeWidgetItem *TfrmSession::selectedSession() const
{
    const auto items = lstSession->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TfrmSession::UpdateActions()
{
    const bool selected = selectedSession() != nullptr;
    for (QAction *a : {actKill, actTraceOn, actTraceOff})
        a->setEnabled(selected);
    actTraceView->setEnabled(selected && TvnWindowFactories::Has(u"TfrmTrace"_qs));
}

void TfrmSession::colourRow(QTreeWidgetItem *item)
{
    const TfrmObject *w = ObjectWindow();
    const bool own = w && item->text(0).trimmed().toInt() == w->OwnSID;
    const TSessionRowColors c = SessionRowColors(own, item->text(1) == u"ACTIVE"_qs);
    auto brush = [](const QColor &color) { return color.isValid() ? QBrush(color) : QBrush(); };
    item->setForeground(0, brush(c.caption));
    item->setForeground(1, brush(c.status));
    for (int col = 2; col < lstSession->columnCount(); ++col)
        item->setForeground(col, brush(c.other));
}

void TfrmSession::Reload(QObject *)
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    // The queries follow the release of the connection shown.
    if (w != m_sqlWindow) {
        SelectVersionSQL();
        m_sqlWindow = w;
    }
    const QString sql = QString::fromLatin1(sessionColumns) +
                        SessionTypeCondition(btnUser->isChecked(), btnBG->isChecked(), u" WHERE "_qs);
    const QTreeWidgetItem *before = selectedSession();
    const QString remembered = before ? before->text(0) : QString();
    bool answers = true;
    {
        const QSignalBlocker block(lstSession);
        answers = FillList(lstSession, qrySession, sql, [&](const TvnFillRow &field) {
            QTreeWidgetItem *item = lstSession->AddItem(
                sidCaption(field(0)), {field(1), field(2), field(3), field(4), field(5), ProgramFileName(field(6)),
                                       field(7), CommandName(field(8))});
            colourRow(item);
        });
        for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
            if (!remembered.isEmpty() && lstSession->topLevelItem(i)->text(0) == remembered) {
                lstSession->topLevelItem(i)->setSelected(true);
                lstSession->setCurrentItem(lstSession->topLevelItem(i));
                break;
            }
    }
    UpdateActions();
    // A session that is gone has been told once; its pages would only say
    // it again.
    if (answers)
        pagSessionChange();
}

void TfrmSession::pagSessionChange()
{
    QWidget *page = pagSession->currentWidget();
    if (page == tabStat)
        LoadStatistics();
    else if (page == tabCursor)
        LoadCursors();
    else
        LoadAccess();
}

void TfrmSession::LoadStatistics()
{
    QTreeWidgetItem *session = selectedSession();
    TfrmObject *w = ObjectWindow();
    if (!session || !w)
        return;
    SQLWaitCursor wait;
    lstStat->setUpdatesEnabled(false);
    struct End
    {
        TfrmSession *form;
        ~End()
        {
            form->qryStat->Close();
            form->lstStat->setUpdatesEnabled(true);
        }
    } end{this};
    if (txtFind->IsChanged()) {
        lstStat->clear();
        txtFind->SaveValue();
    }
    const QString sid = session->text(0).trimmed();
    if (sid != m_statSid)
        lstStat->clear();
    m_statSid = sid;
    const QString filter = txtFind->text();
    QMap<QString, QTreeWidgetItem *> rows;
    for (int i = 0; i < lstStat->topLevelItemCount(); ++i)
        rows.insert(lstStat->topLevelItem(i)->text(0), lstStat->topLevelItem(i));
    try {
        qryStat->Close();
        qryStat->Params().ParamByName(u"SID"_qs)->SetAsString(sid);
        qryStat->Open();
        for (; !qryStat->Eof(); qryStat->Next()) {
            const QString number = qryStat->Fields()[0]->AsString();
            QString cls, name, value;
            if (singleViews()) {
                value = qryStat->Fields()[1]->AsString();
                auto *q = w->OpenQueryParams(
                    u"SELECT CLASS, NAME FROM V$STATNAME WHERE STATISTIC# = :STATISTIC#"_qs, {number});
                if (!q->Eof()) {
                    cls = q->Fields()[0]->AsString();
                    name = q->Fields()[1]->AsString();
                }
                q->Close();
            } else {
                cls = qryStat->Fields()[1]->AsString();
                name = qryStat->Fields()[2]->AsString();
                value = qryStat->Fields()[3]->AsString();
            }
            if (!filter.isEmpty() && !name.toUpper().contains(filter))
                continue;
            const QString key = QString::asprintf("%4d", number.trimmed().toInt());
            // Values beyond 32 bits (bytes, reads) are common: the figures
            // are 64-bit, and a text that is no number counts as 0.
            if (QTreeWidgetItem *row = rows.value(key)) {
                const qlonglong increase = value.trimmed().toLongLong() - row->text(3).trimmed().toLongLong();
                row->setText(3, value);
                row->setText(4, QString::number(increase));
            } else {
                rows.insert(key, lstStat->AddItem(key, {cls, name, value, value}));
            }
        }
    } catch (const access::EOCINativeError &e) {
        ShowListError(e);
    }
    lstStat->Sort();
}

void TfrmSession::LoadCursors()
{
    lstCursor->clear();
    QTreeWidgetItem *session = selectedSession();
    TfrmObject *w = ObjectWindow();
    if (!session || !w)
        return;
    SQLWaitCursor wait;
    lstCursor->setUpdatesEnabled(false);
    struct End
    {
        TfrmSession *form;
        ~End()
        {
            form->qryCursor->Close();
            form->lstCursor->setUpdatesEnabled(true);
        }
    } end{this};
    QString previous;
    QTreeWidgetItem *row = nullptr;
    auto merge = [&](const QString &key, const QString &piece) {
        if (row && key == previous) {
            row->setText(0, row->text(0) + piece);
            return;
        }
        row = lstCursor->AddItem(piece);
        previous = key;
    };
    try {
        qryCursor->Close();
        qryCursor->Params().ParamByName(u"SID"_qs)->SetAsString(session->text(0).trimmed());
        qryCursor->Open();
        for (; !qryCursor->Eof(); qryCursor->Next()) {
            const QString hash = qryCursor->Fields()[1]->AsString();
            const QString key = qryCursor->Fields()[0]->AsString() + QChar(255) + hash;
            if (!singleViews()) {
                merge(key, qryCursor->Fields()[2]->AsString());
                continue;
            }
            auto *q = w->OpenQueryParams(u"SELECT SQL_TEXT SQL_TEXT FROM V$SQLTEXT WHERE HASH_VALUE = :HASH_VALUE "
                                         "ORDER BY ADDRESS, HASH_VALUE, COMMAND_TYPE, PIECE"_qs,
                                         {hash});
            for (; !q->Eof(); q->Next())
                merge(key, q->Fields()[0]->AsString());
            q->Close();
        }
    } catch (const access::EOCINativeError &e) {
        ShowListError(e);
    }
}

void TfrmSession::LoadAccess()
{
    lstAccess->clear();
    QTreeWidgetItem *session = selectedSession();
    TfrmObject *w = ObjectWindow();
    if (!session || !w)
        return;
    SQLWaitCursor wait;
    lstAccess->setUpdatesEnabled(false);
    struct End
    {
        TfrmSession *form;
        ~End()
        {
            form->qryAccess->Close();
            form->lstAccess->setUpdatesEnabled(true);
        }
    } end{this};
    const bool single = singleViews();
    const QString prefix = single ? QString() : u"A."_qs;
    QString sql;
    if (single)
        sql = u"SELECT OBJECT, OWNER, OBJECT, TYPE FROM V$ACCESS WHERE SID = :SID"_qs;
    else if (w->ServerVersion < 70200)
        sql = u"SELECT A.OBJECT, A.OWNER, B.OBJECT_TYPE, B.OBJECT_ID FROM V$ACCESS A, ALL_OBJECTS B WHERE A.OWNER = "
              "B.OWNER AND A.OBJECT = B.OBJECT_NAME AND A.SID = :SID"_qs;
    else
        sql = u"SELECT A.OBJECT, A.OWNER, A.TYPE, B.OBJECT_ID FROM V$ACCESS A, ALL_OBJECTS B WHERE A.OWNER = B.OWNER "
              "AND A.OBJECT = B.OBJECT_NAME AND A.TYPE = B.OBJECT_TYPE AND A.SID = :SID"_qs;
    if (!btnPublic->isChecked())
        sql += u" AND "_qs + prefix + u"OWNER <> 'PUBLIC'"_qs;
    if (!btnSys->isChecked())
        sql += u" AND "_qs + prefix + u"OWNER <> 'SYS'"_qs;
    try {
        qryAccess->Close();
        qryAccess->ParamCheck = true;
        qryAccess->SetSQLText(sql);
        qryAccess->Params().ParamByName(u"SID"_qs)->SetAsString(session->text(0).trimmed());
        qryAccess->Open();
        for (; !qryAccess->Eof(); qryAccess->Next()) {
            const QString object = qryAccess->Fields()[0]->AsString();
            const QString owner = qryAccess->Fields()[1]->AsString();
            const QString type = qryAccess->Fields()[single ? 3 : 2]->AsString();
            QString id;
            if (single) {
                auto *q = w->OpenQueryParams(u"SELECT OBJECT_ID FROM ALL_OBJECTS WHERE OWNER = :OWNER AND "
                                             "OBJECT_NAME = :NAME AND OBJECT_TYPE = :TYPE"_qs,
                                             {owner, object, type});
                const bool found = !q->Eof();
                if (found)
                    id = q->Fields()[0]->AsString();
                q->Close();
                if (!found)
                    continue;
            } else {
                id = qryAccess->Fields()[3]->AsString();
            }
            const int kind = int(ObjectTypeToKind(type));
            QTreeWidgetItem *item = lstAccess->AddItem(object, {owner, id});
            item->setIcon(0, MainImage(kind));
            item->setData(0, Qt::UserRole, kind);
        }
        qryAccess->Close();
        if (btnLock->isChecked()) {
            QStringList locked;
            auto *q = w->OpenQueryParams(u"SELECT ID1 FROM V$LOCK WHERE SID = :SID AND TYPE = 'TM'"_qs,
                                         {session->text(0)});
            for (; !q->Eof(); q->Next())
                locked << q->Fields()[0]->AsString().trimmed();
            q->Close();
            // The table lock mark stands before the owner.
            for (int i = 0; i < lstAccess->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = lstAccess->topLevelItem(i);
                if (locked.contains(item->text(2).trimmed())) {
                    item->setIcon(1, MainImage(6));
                    item->setData(1, Qt::UserRole, 6);
                }
            }
        }
    } catch (const access::EOCINativeError &e) {
        ShowListError(e);
    }
}

void TfrmSession::btnUserClick(QToolButton *clicked)
{
    if (!btnUser->isChecked() && !btnBG->isChecked())
        clicked->setChecked(true);
    Reload(clicked);
}

void TfrmSession::btnSysClick()
{
    if (selectedSession() && pagSession->currentWidget() == tabAccess)
        LoadAccess();
}

void TfrmSession::actKillExecute()
{
    QTreeWidgetItem *session = selectedSession();
    TfrmObject *w = ObjectWindowOrMessage();
    if (!session || !w)
        return;
    if (ShowMessageBox(u"指定したセッションを切断しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ExecWithTraceRetry(w, KillSessionStatement(session->text(0), session->text(7), w->ServerVersion));
    Reload(actKill);
}

void TfrmSession::actTraceViewExecute()
{
    const QTreeWidgetItem *session = selectedSession();
    TfrmMain *main = TfrmMain::Instance();
    if (!session || !main || !actTraceView->isEnabled())
        return;
    TvnWindowArgs args;
    args.Name = QString::number(session->text(0).trimmed().toInt());
    args.Owner = QString::number(session->text(7).trimmed().toInt());
    main->OpenWindow(u"TfrmTrace"_qs, ObjectWindow(), args);
}

void TfrmSession::actTraceExecute(bool on)
{
    QTreeWidgetItem *session = selectedSession();
    TfrmObject *w = ObjectWindowOrMessage();
    if (!session || !w)
        return;
    // The session's numbers go as binds, never into the block's text.
    ExecWithTraceRetry(w,
                       on ? u"BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, TRUE); END;"_qs
                          : u"BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, FALSE); END;"_qs,
                       {session->text(0).trimmed(), session->text(7).trimmed()});
    ShowMessageBox(on ? u"トレースを開始しました。"_qs : u"トレースを終了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmSession::mnuOpenClick()
{
    const auto items = lstAccess->selectedItems();
    TfrmObject *w = ObjectWindowOrMessage();
    if (items.isEmpty() || !w)
        return;
    QTreeWidgetItem *item = items.first();
    w->OpenEditor(item->data(0, Qt::UserRole).toInt(), item->text(1), item->text(0), Settings().Option.OpenMode,
                  true, 0);
}

} // namespace vn
