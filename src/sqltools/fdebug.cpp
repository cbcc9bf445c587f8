#include "sqltools/fdebug.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vnedset.h"
#include "controls/vnmnemonic.h"
#include "controls/vngrid.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

namespace vn
{

using namespace Qt::StringLiterals;

TfrmDebug *TfrmDebug::Create(QWidget *owner, TfrmObject *objectWindow, const QString &sessionId,
                             std::function<double()> probeVersion)
{
    access::TvnOraDatabase *bg = objectWindow ? objectWindow->dbsBG() : nullptr;
    if (bg && !bg->Connected()) {
        try {
            bg->Open();
        } catch (const std::exception &) {
        }
    }
    if (!bg || !bg->Connected()) {
        ShowMessageBox(u"デバッグセッションの接続に失敗しました。"_s, MB_ICONWARNING);
        throw db::EAbort();
    }
    auto *w = new TfrmDebug(owner, std::make_unique<TOraDebugProtocol>(bg->DatabaseName()), sessionId,
                            std::move(probeVersion));
    w->show();
    return w;
}

TfrmDebug::TfrmDebug(QWidget *owner, std::unique_ptr<TDebugProtocol> protocol, const QString &sessionId,
                     std::function<double()> probeVersion)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), m_protocol(std::move(protocol))
{
    setObjectName(u"frmDebug"_s);
    setWindowTitle(u"デバッグ実行"_s);
    InstallButtonMnemonics(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_debugger = std::make_unique<TDebugger>(*m_protocol, std::move(probeVersion));
    m_debugger->SessionId = sessionId;
    m_debugger->Warn = [this](const QString &text) { m_warnings << text; };
    createControls();
    resize(720, 560);
    LoadWindowSettings();
    showState();
}

TfrmDebug::~TfrmDebug() = default;

void TfrmDebug::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_s);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    actExec = action("actExec", u"実行(&E)"_s, u"継続して実行"_s);
    actNextLine = action("actNextLine", u"ステップ(&S)"_s, u"ステップ実行"_s);
    actAnyCall = action("actAnyCall", u"トレース(&T)"_s, u"トレース実行"_s);
    actAnyReturn = action("actAnyReturn", u"戻る(&R)"_s, u"呼び出し元に戻るまで実行"_s);
    actAbort = action("actAbort", u"中断(&A)"_s, u"処理を中断"_s);
    actSetBreakPoint = action("actSetBreakPoint", u"ブレークポイントを追加"_s, u"ブレークポイントを追加"_s);
    actDeleteBreakPoint =
        action("actDeleteBreakPoint", u"ブレークポイントを解除"_s, u"ブレークポイントを解除"_s);
    for (QAction *a : {actExec, actNextLine, actAnyCall, actAnyReturn})
        tolCmd->addAction(a);
    tolCmd->addSeparator();
    tolCmd->addAction(actAbort);
    // The abort's button reads as the end of the window's work.
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actAbort)))
        b->setText(u"終了(&X)"_s);
    bar->addWidget(tolCmd);
    tolBreakPoint = new QToolBar(this);
    tolBreakPoint->setObjectName(u"tolBreakPoint"_s);
    tolBreakPoint->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolBreakPoint->addAction(actSetBreakPoint);
    tolBreakPoint->addAction(actDeleteBreakPoint);
    bar->addWidget(tolBreakPoint);
    bar->addStretch(1);
    layout->addLayout(bar);
    for (QToolBar *b : {tolCmd, tolBreakPoint}) {
        for (QAction *a : b->actions())
            if (QWidget *button = b->widgetForAction(a))
                button->setMinimumWidth(78);
        b->setMinimumWidth(b->sizeHint().width());
    }

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_s);
    txtSource = new TvnMemo(spl1);
    txtSource->setObjectName(u"txtSource"_s);
    ApplyEditorSettings(txtSource);
    txtSource->setReadOnly(true);
    txtSource->setMarginType(1, QsciScintilla::SymbolMargin);
    txtSource->setMarginWidth(1, 16);
    txtSource->setMarginSensitivity(1, true);
    txtSource->markerDefine(QsciScintilla::RightArrow, CurrentMark);
    txtSource->setMarkerBackgroundColor(QColor(0, 128, 0), CurrentMark);
    txtSource->markerDefine(QsciScintilla::Circle, BreakPointMark);
    txtSource->setMarkerBackgroundColor(QColor(200, 0, 0), BreakPointMark);
    auto *popDebug = new QMenu(txtSource);
    popDebug->setObjectName(u"popDebug"_s);
    popDebug->addAction(u"コピー(&C)"_s, txtSource, [this] { txtSource->copy(); });
    popDebug->addAction(u"すべて選択(&A)"_s, txtSource, [this] { txtSource->selectAll(); });
    popDebug->addSeparator();
    popDebug->addAction(actSetBreakPoint);
    popDebug->addAction(actDeleteBreakPoint);
    txtSource->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtSource, &QWidget::customContextMenuRequested, this,
            [this, popDebug](const QPoint &at) { popDebug->exec(txtSource->mapToGlobal(at)); });

    pnlBottom = new QWidget(spl1);
    pnlBottom->setObjectName(u"pnlBottom"_s);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, pnlBottom);
    spl2->setObjectName(u"spl2"_s);
    bottom->addWidget(spl2);
    pnlVariable = new QWidget(spl2);
    pnlVariable->setObjectName(u"pnlVariable"_s);
    auto *vars = new QVBoxLayout(pnlVariable);
    vars->setContentsMargins(0, 0, 0, 0);
    grdVariable = new TvnStringGrid(pnlVariable);
    grdVariable->setObjectName(u"grdVariable"_s);
    grdVariable->SetColCount(3);
    grdVariable->SetFixedRows(1);
    grdVariable->SetFixedCols(0);
    grdVariable->SetHeader({u"フレーム"_s, u"変数名"_s, u"値"_s});
    grdVariable->SetColWidths(0, 80);
    grdVariable->SetColWidths(1, 100);
    grdVariable->SetColWidths(2, 100);
    grdVariable->SetColumnStyle(0, gePickList);
    grdVariable->SetGetPickListItems([this](int col, int, QStringList &items) {
        if (col == 0)
            items = m_debugger->FrameItems();
    });
    vars->addWidget(grdVariable);
    grdVariable->viewport()->installEventFilter(this);
    txtLog = new TvnMemo(spl2);
    txtLog->setObjectName(u"txtLog"_s);
    ApplyEditorSettings(txtLog);
    txtLog->setReadOnly(true);
    spl2->setStretchFactor(0, 3);
    spl2->setStretchFactor(1, 2);
    spl1->setStretchFactor(0, 3);
    spl1->setStretchFactor(1, 2);
    layout->addWidget(spl1, 1);

    connect(actExec, &QAction::triggered, this, &TfrmDebug::actExecExecute);
    connect(actNextLine, &QAction::triggered, this, &TfrmDebug::actNextLineExecute);
    connect(actAnyCall, &QAction::triggered, this, &TfrmDebug::actAnyCallExecute);
    connect(actAnyReturn, &QAction::triggered, this, &TfrmDebug::actAnyReturnExecute);
    connect(actAbort, &QAction::triggered, this, &TfrmDebug::actAbortExecute);
    connect(actSetBreakPoint, &QAction::triggered, this, &TfrmDebug::actSetBreakPointExecute);
    connect(actDeleteBreakPoint, &QAction::triggered, this, &TfrmDebug::actDeleteBreakPointExecute);
    connect(txtSource, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                if (margin == 1)
                    txtSourceClick(line);
            });
    connect(grdVariable, &TvnStringGrid::EditTextSet, this, &TfrmDebug::grdVariableSetEditText);
}

void TfrmDebug::call(const std::function<void()> &work)
{
    if (m_busy)
        return;
    m_busy = true;
    m_warnings.clear();
    // Input off, painting on: the window stays visible and current while the
    // server waits for the target.
    for (QWidget *w : {static_cast<QWidget *>(tolCmd), static_cast<QWidget *>(tolBreakPoint),
                       static_cast<QWidget *>(txtSource), static_cast<QWidget *>(grdVariable)})
        w->setEnabled(false);
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    m_busy = false;
    for (QWidget *w : {static_cast<QWidget *>(tolCmd), static_cast<QWidget *>(tolBreakPoint),
                       static_cast<QWidget *>(txtSource), static_cast<QWidget *>(grdVariable)})
        w->setEnabled(true);
    showState();
    for (const QString &text : std::as_const(m_warnings))
        ShowMessageBox(text, MB_ICONWARNING);
    m_warnings.clear();
    if (failure)
        Guarded([&] { std::rethrow_exception(failure); });
    emit CallDone();
    if (m_closePending) {
        m_closePending = false;
        CloseByOwner();
    }
}

void TfrmDebug::showState()
{
    const TDebugger &d = *m_debugger;
    const QString source = d.SourceOwner + u'.' + d.SourceName + u'\n' + d.SourceLines.join(u'\n');
    if (source != m_shownSource) {
        m_shownSource = source;
        txtSource->setReadOnly(false);
        txtSource->setText(d.SourceLines.join(u'\n'));
        txtSource->setReadOnly(true);
    }
    txtSource->markerDeleteAll(CurrentMark);
    txtSource->markerDeleteAll(BreakPointMark);
    for (int row : d.BreakPointRows())
        txtSource->markerAdd(row, BreakPointMark);
    if (d.CurrentLine >= 0) {
        txtSource->markerAdd(d.CurrentLine, CurrentMark);
        txtSource->setCursorPosition(d.CurrentLine, 0);
        txtSource->ensureLineVisible(d.CurrentLine);
        txtSource->setFocus();
    }
    txtLog->setReadOnly(false);
    txtLog->setText(d.Log.join(u'\n'));
    txtLog->setReadOnly(true);
    const QSignalBlocker quiet(grdVariable);
    grdVariable->SetRowCount(1 + int(d.Variables.size()));
    for (size_t r = 0; r < d.Variables.size(); ++r)
        grdVariable->SetRows(int(r) + 1, {d.Variables[r].Frame, d.Variables[r].Name, d.Variables[r].Value});
}

void TfrmDebug::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_attached)
        return;
    m_attached = true;
    const int outputBuf = Settings().Option.OutputBuf;
    QTimer::singleShot(0, this, [this, outputBuf] { call([this, outputBuf] { m_debugger->Attach(outputBuf); }); });
}

void TfrmDebug::Continue(int flag)
{
    call([this, flag] { m_debugger->Continue(flag); });
}

void TfrmDebug::actAbortExecute()
{
    if (m_busy)
        return;
    if (ShowMessageBox(u"デバッグを終了しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    Continue(debugcode::AbortExecution);
}

void TfrmDebug::actSetBreakPointExecute()
{
    int row = 0, col = 0;
    txtSource->getCursorPosition(&row, &col);
    call([this, row] { m_debugger->SetBreakPoint(row); });
}

void TfrmDebug::actDeleteBreakPointExecute()
{
    int row = 0, col = 0;
    txtSource->getCursorPosition(&row, &col);
    call([this, row] { m_debugger->DeleteBreakPoint(row); });
}

void TfrmDebug::txtSourceClick(int row)
{
    txtSource->setCursorPosition(row, 0);
    call([this, row] { m_debugger->ToggleBreakPoint(row); });
    txtSource->setSelection(row, 0, row, 0);
}

void TfrmDebug::grdVariableSetEditText(int col, int row, const QString &value)
{
    if (row < 1 || row > int(m_debugger->Variables.size()))
        return;
    TDebugVariable &v = m_debugger->Variables[size_t(row) - 1];
    (col == 0 ? v.Frame : col == 1 ? v.Name : v.Value) = value;
    // Handled once the cell is left, not at every key.
    QTimer::singleShot(0, this, [this, col, row] {
        if (grdVariable->EditorMode() || m_busy)
            return;
        call([this, col, row] { m_debugger->VariableEdited(row - 1, col); });
    });
}

void TfrmDebug::pnlVariableResize()
{
    const int width = grdVariable->viewport()->width() - grdVariable->ColWidths(0) - grdVariable->ColWidths(1) - 3;
    if (width > 0)
        grdVariable->SetColWidths(2, width);
}

bool TfrmDebug::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdVariable->viewport() && event->type() == QEvent::Resize)
        pnlVariableResize();
    return QWidget::eventFilter(watched, event);
}

void TfrmDebug::CloseByOwner()
{
    if (m_busy) {
        m_closePending = true;
        return;
    }
    m_closing = true;
    close();
}

void TfrmDebug::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        // Only the execution window closes the debugger, after the run.
        event->ignore();
        if (!m_busy)
            QTimer::singleShot(0, this, &TfrmDebug::actAbortExecute);
        return;
    }
    Guarded([this] { m_protocol->Detach(); });
    SaveWindowSettings();
    event->accept();
}

void TfrmDebug::LoadWindowSettings()
{
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\DEBUG"_s));
    const int state = reg.ReadIntegerDef(u"WindowState"_s, 0);
    resize(reg.ReadIntegerDef(u"Width"_s, width()), reg.ReadIntegerDef(u"Height"_s, height()));
    const int bottom = reg.ReadIntegerDef(u"BottomHeight"_s, 0);
    const int logWidth = reg.ReadIntegerDef(u"LogWidth"_s, 0);
    reg.CloseKey();
    if (state == 2)
        setWindowState(Qt::WindowMaximized);
    if (bottom > 0)
        spl1->setSizes({std::max(40, height() - bottom), bottom});
    if (logWidth > 0)
        spl2->setSizes({std::max(40, width() - logWidth), logWidth});
}

void TfrmDebug::SaveWindowSettings()
{
    TvnRegistry &reg = SettingsRegistry();
    try {
        reg.OpenKey(SettingsKey(u"GUI\\DEBUG"_s));
        reg.WriteInteger(u"WindowState"_s, isMaximized() ? 2 : 0);
        if (!isMaximized() && !isMinimized()) {
            reg.WriteInteger(u"Width"_s, width());
            reg.WriteInteger(u"Height"_s, height());
        }
        reg.WriteInteger(u"BottomHeight"_s, pnlBottom->height());
        reg.WriteInteger(u"LogWidth"_s, txtLog->width());
    } catch (const std::exception &e) {
        qWarning("the debugger's layout was not kept: %s", e.what());
    }
    reg.CloseKey();
}

} // namespace vn
