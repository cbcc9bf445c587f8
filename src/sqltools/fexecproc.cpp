#include "sqltools/fexecproc.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "sqltools/fdebug.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

TfrmExecProc::DebugWindowFactory &debugFactory()
{
    // The program's debugger, on a background connection of the window's
    // connection; tests may put another in its place.
    static TfrmExecProc::DebugWindowFactory factory = [](TfrmExecProc *window, const QString &session) -> QWidget * {
        return TfrmDebug::Create(window, window->ObjectWindow(), session,
                                 [window] { return window->DebugProbeVersion(); });
    };
    return factory;
}

constexpr int kNodeRole = Qt::UserRole + 1;

bool StandAlone(int kind)
{
    return kind == 51 || kind == 52 || kind == 57;
}

// The recompilation that gives a unit of the kind its debug information.
QString CompileDebugStatement(int kind, const QString &owner, const QString &name)
{
    const QString target = QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
    switch (kind) {
    case 51: return u"ALTER PROCEDURE "_qs + target + u" COMPILE DEBUG"_qs;
    case 52: return u"ALTER FUNCTION "_qs + target + u" COMPILE DEBUG"_qs;
    case 53: return u"ALTER PACKAGE "_qs + target + u" COMPILE DEBUG"_qs;
    case 54: return u"ALTER PACKAGE "_qs + target + u" COMPILE DEBUG BODY"_qs;
    case 55: return u"ALTER TYPE "_qs + target + u" COMPILE DEBUG"_qs;
    case 56: return u"ALTER TYPE "_qs + target + u" COMPILE DEBUG BODY"_qs;
    case 57: return u"ALTER TRIGGER "_qs + target + u" COMPILE DEBUG"_qs;
    default: return {};
    }
}

// A typed date under the program's date (and time) format.
QDateTime ConvertDate(const QString &text)
{
    const TvnOption &o = Settings().Option;
    const QString t = text.trimmed();
    for (const QString &format : {o.DateFormat + u' ' + o.TimeFormat, o.DateFormat}) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid())
            return d;
    }
    throw db::EConvertError(u"'"_qs + text + u"' は正しい日付ではありません"_qs);
}

} // namespace

void TtrdExec::run()
{
    try {
        m_query->ExecSQL();
        Status = 1;
    } catch (const std::exception &e) {
        Status = 2;
        Message = QString::fromUtf8(e.what());
        Error = std::current_exception();
    }
}

QString TfrmExecProc::CaptionFor(TfrmObject *objectWindow, const QString &owner, const QString &name)
{
    return u"ストアドプログラム実行 - "_qs + owner + u'.' + name + u" @ "_qs +
           (objectWindow ? objectWindow->ServerName() : QString());
}

void TfrmExecProc::SetDebugWindowFactory(DebugWindowFactory factory)
{
    debugFactory() = std::move(factory);
}

TfrmExecProc::TfrmExecProc(TfrmObject *objectWindow, const QString &owner, const QString &name,
                           int kind)
    : TvnForm(objectWindow), Kind(kind), m_owner(owner), m_name(name)
{
    const QString caption = CaptionFor(objectWindow, owner, name);
    BringForwardIfOpen("vn::TfrmExecProc", caption, objectWindow);
    setObjectName(u"frmExecProc"_qs);
    setWindowTitle(caption);
    setProperty("HelpContext", 20100);
    createControls();
    CreateTaskButton();
    SetImageIndex(28);
    SetTaskCaption(name);
    cmbSchema->setText(owner);
    txtName->setText(name);
    pnlObj->setVisible(!StandAlone(kind));
    if (!StandAlone(kind))
        LoadSubPrograms();
    LoadParameters();
    try {
        qryProbeVersion->ExecSQL();
        ProbeMajor = qryProbeVersion->Params().Items(0)->AsInteger();
        ProbeMinor = qryProbeVersion->Params().Items(1)->AsInteger();
    } catch (const std::exception &) {
        ProbeMajor = ProbeMinor = 0;
    }
    btnDebug->setEnabled(TfrmMain::DebugAlwaysEnabled() ||
                         (DebugProbeVersion() > 2 && objectWindow->ServerVersion >= 80000));
    AfterConstruction();
}

TfrmExecProc::~TfrmExecProc()
{
    // A window freed with its connection while a debug run still waits in
    // the server: the worker owns the query until the call returns.
    if (m_worker) {
        m_worker->disconnect(this);
        m_worker->wait();
        delete m_worker;
    }
}

void TfrmExecProc::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto button = [this](const char *name, const QString &text, int image) {
        auto *b = new QToolButton(tolCmd);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setIcon(MainImage(image));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumWidth(78);
        tolCmd->addWidget(b);
        return b;
    };
    btnExec = button("btnExec", u"実行(&E)"_qs, 28);
    btnDebug = button("btnDebug", u"&DEBUG"_qs, 43);
    btnExit = button("btnExit", u"終了(&X)"_qs, 42);
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *names = new QHBoxLayout(pnlName);
    names->setContentsMargins(8, 0, 4, 0);
    cmbSchema = new QLineEdit(pnlName);
    cmbSchema->setObjectName(u"cmbSchema"_qs);
    txtName = new QLineEdit(pnlName);
    txtName->setObjectName(u"txtName"_qs);
    cmbSchema->setMinimumWidth(120);
    txtName->setMinimumWidth(200);
    names->addWidget(cmbSchema);
    names->addWidget(new QLabel(u"."_qs, pnlName));
    names->addWidget(txtName, 1);
    pnlName->setEnabled(false);
    tolCmd->addWidget(pnlName);
    layout->addWidget(tolCmd);

    pnlObj = new QWidget(this);
    pnlObj->setObjectName(u"pnlObj"_qs);
    auto *obj = new QHBoxLayout(pnlObj);
    obj->setContentsMargins(4, 2, 4, 2);
    obj->addWidget(new QLabel(u" サブプログラム"_qs, pnlObj));
    cmbObj = new QComboBox(pnlObj);
    cmbObj->setObjectName(u"cmbObj"_qs);
    cmbObj->setMinimumWidth(260);
    obj->addWidget(cmbObj);
    obj->addStretch();
    layout->addWidget(pnlObj);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_qs);
    pnlParam = new QWidget(spl1);
    pnlParam->setObjectName(u"pnlParam"_qs);
    auto *param = new QVBoxLayout(pnlParam);
    param->setContentsMargins(0, 0, 0, 0);
    lstParam = new QTreeWidget(pnlParam);
    lstParam->setObjectName(u"lstParam"_qs);
    lstParam->setHeaderLabels({u"名前"_qs, u"タイプ"_qs, u"値"_qs});
    lstParam->header()->resizeSection(0, 200);
    lstParam->header()->resizeSection(1, 110);
    lstParam->header()->setStretchLastSection(true);
    lstParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstParam->setRootIsDecorated(true);
    param->addWidget(lstParam);
    txtParam = new TvnStrEdit(lstParam->viewport());
    txtParam->setObjectName(u"txtParam"_qs);
    txtParam->hide();
    txtOutput = new QPlainTextEdit(spl1);
    txtOutput->setObjectName(u"txtOutput"_qs);
    txtOutput->setReadOnly(true);
    txtOutput->setPlainText(u"【 デバッグ情報 】\n\nDBMS_OUTPUT.PUT_LINE 関数を利用したデバッグ情報を表示します。"_qs);
    spl1->addWidget(pnlParam);
    spl1->addWidget(txtOutput);
    spl1->setStretchFactor(0, 1);
    layout->addWidget(spl1, 1);
    resize(640, 480);

    qryExec = CreateQuery(u"qryExec"_qs);
    qryInitialize = CreateQuery(u"qryInitialize"_qs);
    qryInitialize->SetSQLText(u"BEGIN\r\n  :RET := DBMS_DEBUG.INITIALIZE;\r\nEND;"_qs);
    qryInitialize->Params().Items(0)->SetOParamType(access::odOut);
    qryInitialize->Params().Items(0)->SetODataType(access::otString);
    qryInitialize->Params().Items(0)->SetODataSize(4000);
    qryProbeVersion = CreateQuery(u"qryProbeVersion"_qs);
    qryProbeVersion->SetSQLText(u"BEGIN\r\n  DBMS_DEBUG.PROBE_VERSION(:MAJOR, :MINOR);\r\nEND;"_qs);
    for (int i = 0; i < 2; ++i) {
        qryProbeVersion->Params().Items(i)->SetOParamType(access::odOut);
        qryProbeVersion->Params().Items(i)->SetODataType(access::otInteger);
    }
    qryOutput = CreateQuery(u"qryOutput"_qs);
    qryOutput->SetSQLText(u"BEGIN\r\n  DBMS_OUTPUT.GET_LINE(:LINE, :STATUS);\r\nEND;"_qs);
    qryOutput->Params().Items(0)->SetOParamType(access::odOut);
    qryOutput->Params().Items(0)->SetODataType(access::otString);
    qryOutput->Params().Items(0)->SetODataSize(4000);
    qryOutput->Params().Items(1)->SetOParamType(access::odOut);
    qryOutput->Params().Items(1)->SetODataType(access::otFloat);
    qryVarray = CreateQuery(u"qryVarray"_qs);

    connect(btnExec, &QToolButton::clicked, this, [this] { Guarded([this] { btnExecClick(); }); });
    connect(btnDebug, &QToolButton::clicked, this, [this] { Guarded([this] { btnDebugClick(); }); });
    connect(btnExit, &QToolButton::clicked, this, [this] { CloseForm(); });
    connect(cmbObj, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cmbObjChange(); }); });
    connect(lstParam, &QTreeWidget::currentItemChanged, this, [this] { lstParamChange(); });
    connect(lstParam->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeEditBox(); });
    connect(lstParam->header(), &QHeaderView::sectionResized, this, [this] { placeEditBox(); });
    lstParam->installEventFilter(this);
    lstParam->viewport()->installEventFilter(this);
    installEventFilter(this);
    txtParam->installEventFilter(this);
}

QString TfrmExecProc::loginUser() const
{
    return ObjectWindow() ? ObjectWindow()->UserName() : QString();
}

void TfrmExecProc::LoadSubPrograms()
{
    const QSignalBlocker block(cmbObj);
    cmbObj->clear();
    access::TvnOraQuery *q =
        ObjectWindow()->OpenQueryParams(QString::fromLatin1(execproc::kSubProgramQuery), {m_owner, m_name});
    for (; !q->Eof(); q->Next())
        cmbObj->addItem(q->Fields()[0]->AsString());
    q->Close();
    if (cmbObj->count() > 0)
        cmbObj->setCurrentIndex(0);
}

void TfrmExecProc::cmbObjChange()
{
    if (cmbObj->count() > 0)
        LoadParameters();
}

void TfrmExecProc::LoadParameters()
{
    txtParam->hide();
    m_editItem = nullptr;
    const QSignalBlocker block(lstParam);
    SQLWaitCursor wait;
    TfrmObject *w = ObjectWindow();
    QStringList entries;
    for (int i = 0; i < cmbObj->count(); ++i)
        entries << cmbObj->itemText(i);
    const bool sub = !StandAlone(Kind);
    const int overload = sub ? execproc::OverloadNumber(entries, cmbObj->currentIndex()) : 0;
    QStringList values{m_owner, m_name};
    if (sub) {
        values << cmbObj->currentText();
        if (overload > 0)
            values << QString::number(overload);
    }
    std::vector<execproc::TArgumentRow> rows;
    access::TvnOraQuery *q =
        w->OpenQueryParams(execproc::ParameterQuery(w->ServerVersion, sub, overload), values);
    for (; !q->Eof(); q->Next()) {
        auto f = [q](int i) { return q->Fields()[i]->AsString(); };
        execproc::TArgumentRow r{f(0), f(1),  f(2),  f(3),  f(4),  f(5),  f(6),
                                 f(7), f(8), f(9), f(10), f(11), f(12), f(13)};
        // The version fallbacks select a blank for what the server lacks.
        for (QString *s : {&r.TypeOwner, &r.TypeName, &r.TypeSubname, &r.CharUsed})
            if (s->trimmed().isEmpty())
                s->clear();
        rows.push_back(r);
    }
    q->Close();
    auto varray = [this](const QString &owner, const QString &type) -> std::optional<execproc::TVarrayInfo> {
        qryVarray->Close();
        qryVarray->SetSQLText(QString::fromLatin1(execproc::kVarrayQuery));
        qryVarray->Params().Items(0)->SetAsString(owner);
        qryVarray->Params().Items(1)->SetAsString(type);
        qryVarray->Open();
        std::optional<execproc::TVarrayInfo> info;
        if (!qryVarray->Eof())
            info = execproc::TVarrayInfo{qryVarray->Fields()[0]->AsString().toInt(),
                                         qryVarray->Fields()[1]->AsString()};
        qryVarray->Close();
        return info;
    };
    m_tree.Load(rows, loginUser(), varray);

    lstParam->clear();
    std::function<void(const std::vector<std::unique_ptr<execproc::TExecParamNode>> &, QTreeWidgetItem *)> add =
        [&](const auto &nodes, QTreeWidgetItem *parent) {
            for (const auto &n : nodes) {
                auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(lstParam);
                item->setText(0, n->Text);
                item->setText(1, n->DataType);
                item->setText(2, n->Value);
                item->setIcon(0, MainImage(n->ImageIndex));
                item->setData(0, kNodeRole, n->AbsoluteIndex);
                add(n->Children, item);
            }
        };
    add(m_tree.TopNodes(), nullptr);
    lstParam->expandAll();
}

execproc::TExecParamNode *TfrmExecProc::NodeOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const std::vector<execproc::TExecParamNode *> all = m_tree.DisplayOrder();
    const int index = item->data(0, kNodeRole).toInt();
    return index >= 0 && index < int(all.size()) ? all[size_t(index)] : nullptr;
}

void TfrmExecProc::storeEditBox()
{
    if (!m_editItem)
        return;
    if (execproc::TExecParamNode *n = NodeOf(m_editItem)) {
        n->Value = txtParam->text();
        m_editItem->setText(2, n->Value);
    }
}

void TfrmExecProc::lstParamChange()
{
    storeEditBox();
    QTreeWidgetItem *item = lstParam->currentItem();
    m_editItem = item;
    if (!item) {
        txtParam->hide();
        return;
    }
    txtParam->setText(item->text(2));
    placeEditBox();
    const QString type = item->text(1);
    if (type == u"VARRAY" || type == u"PL/SQL RECORD") {
        txtParam->hide();
        return;
    }
    txtParam->setFocus();
    txtParam->selectAll();
}

void TfrmExecProc::placeEditBox()
{
    if (!m_editItem) {
        txtParam->hide();
        return;
    }
    const QRect row = lstParam->visualItemRect(m_editItem);
    QHeaderView *h = lstParam->header();
    const int left = h->sectionViewportPosition(2) + 2;
    const int right = qMin(lstParam->viewport()->width(), h->sectionViewportPosition(2) + h->sectionSize(2));
    txtParam->setGeometry(left, row.top(), qMax(20, right - left), row.height());
    const QString type = m_editItem->text(1);
    txtParam->setVisible(type != u"VARRAY" && type != u"PL/SQL RECORD" && row.isValid());
    txtParam->raise();
}

bool TfrmExecProc::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == txtParam || watched == lstParam)) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool back = (k->key() == Qt::Key_Backtab) ||
                          (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier)) ||
                          k->key() == Qt::Key_Up;
        const bool forward = (k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier)) ||
                             k->key() == Qt::Key_Down;
        if ((back || forward) && lstParam->currentItem()) {
            QTreeWidgetItem *next = back ? lstParam->itemAbove(lstParam->currentItem())
                                         : lstParam->itemBelow(lstParam->currentItem());
            if (next)
                lstParam->setCurrentItem(next);
            return true;
        }
    }
    if (watched == lstParam->viewport() && event->type() == QEvent::Resize)
        placeEditBox();
    if (watched == lstParam && event->type() == QEvent::FocusIn && lstParam->currentItem() &&
        txtParam->isVisible())
        txtParam->setFocus();
    return TvnForm::eventFilter(watched, event);
}

void TfrmExecProc::enableOutput()
{
    ObjectWindow()->ExecSQL(u"BEGIN DBMS_OUTPUT.ENABLE("_qs + QString::number(Settings().Option.OutputBuf) +
                            u"); END;"_qs);
}

void TfrmExecProc::BuildBlock(bool debug)
{
    const QString call = execproc::CallName(m_owner, m_name, StandAlone(Kind) ? QString() : cmbObj->currentText(),
                                            loginUser(), [](const QString &s) { return QuoteIdentifier(s); });
    QStringList entries;
    for (int i = 0; i < cmbObj->count(); ++i)
        entries << cmbObj->itemText(i);
    const bool overloaded = !StandAlone(Kind) && execproc::OverloadNumber(entries, cmbObj->currentIndex()) > 0;
    const QStringList lines = m_tree.BuildBlock(
        call, debug, [](const QString &s) { return QuoteIdentifier(s); }, overloaded);
    qryExec->Close();
    qryExec->Params().Clear();
    qryExec->ParamCheck = true;
    qryExec->SetSQLText(QString());
    qryExec->SetSQLText(lines.join(u"\r\n"_qs));
    bindValues();
}

void TfrmExecProc::bindValues()
{
    for (const execproc::TExecBind &b : m_tree.Binds()) {
        access::TOciParam *p = qryExec->Params().FindParam(b.Name);
        if (!p)
            continue;
        p->SetOParamType(b.Dir == execproc::TExecBind::In      ? access::odIn
                         : b.Dir == execproc::TExecBind::InOut ? access::odInOut
                                                               : access::odOut);
        switch (b.Type) {
        case execproc::TExecBind::Integer:
            p->SetODataType(access::otInteger);
            if (!b.Null)
                p->SetAsInteger(b.Value.toInt());
            break;
        case execproc::TExecBind::Date:
            p->SetODataType(access::otDateTime);
            if (!b.Null)
                p->SetAsDateTime(ConvertDate(b.Value));
            break;
        default:
            // Raw values are typed as hexadecimal text: the server turns the
            // text into bytes and back as it does for any RAW bound as text.
            p->SetODataType(access::otString);
            p->SetODataSize(b.Size > 0 ? b.Size : 4000);
            if (!b.Null)
                p->SetAsString(b.Value);
            break;
        }
        if (b.Null)
            p->SetIsNull(true);
    }
}

void TfrmExecProc::btnExecClick()
{
    SQLWaitCursor wait;
    storeEditBox();
    enableOutput();
    BuildBlock(false);
    if (TfrmMain *m = TfrmMain::Instance())
        m->SetStatusText(2, u"ストアドプログラム実行中..."_qs);
    try {
        qryExec->ExecSQL();
        RunStatus = 1;
    } catch (const db::EAbort &) {
        RunStatus = 2;
    } catch (const std::exception &e) {
        RunStatus = 2;
        HandleException(e);
    }
    ShowResults();
}

void TfrmExecProc::btnDebugClick()
{
    storeEditBox();
    TfrmObject *w = ObjectWindow();
    const QString type = KindToObjectType(TvnObjectKind(Kind));
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT DEBUGINFO FROM SYS.ALL_PROBE_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :NAME AND "
        "OBJECT_TYPE = :TYPE"_qs,
        {m_owner, m_name, type});
    const bool hasDebugInfo = !q->Eof() && q->Fields()[0]->AsString() == u"T";
    q->Close();
    if (Settings().Option.DebugDialog) {
        const QString question = u"デバッグ実行を行いますか？"_qs;
        if (hasDebugInfo) {
            if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
        } else {
            bool recompile = false;
            const MessageBoxChecks checks{{u"再コンパイルを行いデバッグ情報を生成する"_qs, &recompile}};
            if (ShowCheckMessageBox(question, MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
                return;
            if (recompile)
                w->ExecSQL(CompileDebugStatement(Kind, m_owner, m_name));
        }
    }
    enableOutput();
    QString session;
    try {
        qryInitialize->ExecSQL();
        session = qryInitialize->Params().Items(0)->AsString();
    } catch (const std::exception &) {
        ShowMessageBox(u"デバッグ実行に必要なパッケージが見つかりません。"_qs, MB_OK | MB_ICONERROR);
        return;
    }
    BuildBlock(true);
    w->ExecSQL(u"BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 600; END;"_qs);
    w->ExecSQL(u"BEGIN DBMS_DEBUG.DEBUG_ON; END;"_qs);
    StartWorker();
    if (debugFactory())
        DebugWindow = debugFactory()(this, session);
}

void TfrmExecProc::StartWorker()
{
    if (m_worker)
        return;
    RunStatus = 0;
    FailMessage.clear();
    m_failure = nullptr;
    m_debugRun = true;
    m_worker = new TtrdExec(qryExec);
    // Queued to this window's thread: the worker's end never waits for the
    // interface, and the interface reads what it kept once it has ended.
    connect(m_worker, &QThread::finished, this, [this] { workerEnded(); }, Qt::QueuedConnection);
    if (TfrmMain *m = TfrmMain::Instance()) {
        m->SetStatusText(2, u"ストアドプログラム実行中..."_qs);
        m->setEnabled(false);
    }
    m_worker->start();
}

void TfrmExecProc::workerEnded()
{
    TtrdExec *worker = m_worker;
    if (!worker)
        return;
    worker->wait();
    m_worker = nullptr;
    RunStatus = worker->Status;
    FailMessage = worker->Message;
    m_failure = worker->Error;
    delete worker;
    Guarded([this] { ShowResults(); });
    emit RunEnded();
}

void TfrmExecProc::reopenConnection()
{
    TfrmObject *w = ObjectWindow();
    access::TvnOraDatabase *db = w ? w->dbsMain() : nullptr;
    if (!db)
        return;
    // Ending the session would commit whatever the user left open in it;
    // the user decides what becomes of that work instead.
    const bool commit =
        ShowMessageBox(u"デバッグ実行が異常終了したため、データベースに接続し直します。\n"
                       "コミットされていない変更をコミットしますか？（いいえ: 変更を取り消します）"_qs,
                       MB_YESNO | MB_ICONWARNING) == IDYES;
    try {
        w->ExecSQL(commit ? u"COMMIT"_qs : u"ROLLBACK"_qs);
    } catch (const std::exception &e) {
        ShowMessageBox(u"コミットされていない変更を"_qs + (commit ? u"コミット"_qs : u"取り消し"_qs) +
                           u"できませんでした。\n"_qs + QString::fromUtf8(e.what()),
                       MB_OK | MB_ICONERROR);
    }
    try {
        db->Close();
    } catch (const std::exception &) {
        // A session the server already ended.
    }
    db->Open();
}

void TfrmExecProc::ShowResults()
{
    const bool debugRun = m_debugRun;
    m_debugRun = false;
    if (RunStatus == 2 && debugRun) {
        if (FailMessage.contains(u"ORA-06543"_qs))
            ShowMessageBox(u"デバッグを終了しました。"_qs, MB_OK | MB_ICONWARNING);
        else if (m_failure) {
            try {
                std::rethrow_exception(m_failure);
            } catch (const std::exception &e) {
                HandleException(e);
            }
        }
    }
    if (TfrmMain *m = TfrmMain::Instance())
        m->setEnabled(true);
    if (DebugWindow) {
        QWidget *d = DebugWindow;
        DebugWindow = nullptr;
        // The debugger lets a call under way finish before it goes.
        if (auto *debugger = qobject_cast<TfrmDebug *>(d)) {
            debugger->CloseByOwner();
        } else {
            d->setProperty("CloseQuestion", false);
            d->close();
        }
    }
    if (RunStatus == 2 && debugRun)
        Guarded([this] { reopenConnection(); });
    m_failure = nullptr;
    FailMessage.clear();

    QStringList out{u"【 実行後パラメータ値 】"_qs};
    out << m_tree.ResultLines([this](const QString &name) -> std::optional<QString> {
        access::TOciParam *p = qryExec->Params().FindParam(name);
        if (!p)
            return std::nullopt;
        if (p->IsNull())
            return QString();
        const QString v = p->ODataType() == access::otDateTime
                              ? p->AsDateTime().toString(Settings().Option.DateFormat + u' ' +
                                                         Settings().Option.TimeFormat)
                              : p->AsString();
        return v.isNull() ? u""_qs : v;
    });
    out << QString() << u"【 DBMS_OUTPUT 値 】"_qs;
    try {
        for (;;) {
            qryOutput->ExecSQL();
            access::TOciParam *status = qryOutput->Params().Items(1);
            if (status->IsNull() || status->AsInteger() != 0)
                break;
            out << qryOutput->Params().Items(0)->AsString();
        }
    } catch (const std::exception &) {
        // The lines read so far are all there is.
    }
    txtOutput->setPlainText(out.join(u'\n'));
    if (RunStatus == 1) {
        ObjectWindow()->ExecSQL(u"BEGIN DBMS_OUTPUT.DISABLE; END;"_qs);
        ShowMessageBox(u"プログラムを実行しました。"_qs, MB_OK | MB_ICONINFORMATION);
    }
    if (TfrmMain *m = TfrmMain::Instance()) {
        m->SetStatusText(2, QString());
        m->ShowObjectCount();
    }
}

void TfrmExecProc::LoadWindowSettings()
{
    TvnForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + WindowKey()));
    const int output = reg.ReadIntegerDef(u"OutputHeight"_qs, 140);
    reg.CloseKey();
    spl1->setSizes({qMax(60, height() - output), output});
}

void TfrmExecProc::SaveWindowSettings()
{
    TvnForm::SaveWindowSettings();
    if (ScriptMode != 0)
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + WindowKey()));
    reg.WriteInteger(u"OutputHeight"_qs, txtOutput->height());
    reg.CloseKey();
}

void TfrmExecProc::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        if (QTreeWidgetItem *first = lstParam->topLevelItem(0))
            lstParam->setCurrentItem(first);
    }
}

void RegisterExecProcWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmExecProc"_qs;
    c.Rule = TvnWindowRule::Several;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmExecProc(connection, args.Owner, args.Name, args.Kind);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
