#include "main/fddlexec.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vnedset.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlsplit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vn
{

namespace
{

int g_succeeded = 0;
int g_failed = 0;
// The last run reached its end with every statement tried.
bool g_completed = false;

QList<QPointer<TfrmDDLExec>> &openWindows()
{
    static QList<QPointer<TfrmDDLExec>> list;
    return list;
}

// The main window is disabled for as long as an execution window is open.
void lockMainWindow(bool lock)
{
    TfrmMain *main = TfrmMain::Instance();
    if (!main)
        return;
    if (lock) {
        main->setCursor(Qt::WaitCursor);
        main->setEnabled(false);
    } else {
        main->unsetCursor();
        main->setEnabled(true);
    }
}

} // namespace

TfrmDDLExec::TfrmDDLExec()
{
    // A window of its own: a child of the disabled main window would be
    // disabled with it.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"frmDDLExec"_qs);
    setWindowTitle(u"スクリプト実行"_qs);
    setProperty("HelpContext", 50700);
    setWindowIcon(MainImage(10));
    resize(600, 400);
    txtLog = new TvnMemo(this);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    chkErrorStop = new QCheckBox(u"エラー発生時に処理を中断する"_qs, this);
    chkErrorStop->setObjectName(u"chkErrorStop"_qs);
    chkErrorStop->setChecked(true);
    btnOK = new QPushButton(u"継続(&U)"_qs, this);
    btnOK->setObjectName(u"btnOK"_qs);
    btnCancel = new QPushButton(u"中止(&A)"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { RunStatements(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkErrorStop);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);
}

int TfrmDDLExec::SucceededCount()
{
    return g_succeeded;
}

bool TfrmDDLExec::Completed()
{
    return g_completed;
}

int TfrmDDLExec::FailedCount()
{
    return g_failed;
}

QList<TfrmDDLExec *> TfrmDDLExec::Windows()
{
    QList<TfrmDDLExec *> out;
    for (const QPointer<TfrmDDLExec> &w : std::as_const(openWindows()))
        if (w)
            out << w;
    return out;
}

void TfrmDDLExec::Execute(TfrmObject *objectWindow, QStringList &statements)
{
    auto *w = new TfrmDDLExec;
    openWindows() << w;
    lockMainWindow(true);
    ApplyEditorSettings(w->txtLog);
    // The log shows the statements as text, not coloured as SQL.
    TvnMemoProp prop = Settings().MemoProp;
    prop.CommentColor = prop.ConstColor = prop.ReserveColor = prop.FontColor;
    prop.CommentBkColor = prop.ConstBkColor = prop.ReserveBkColor = clNone;
    prop.Brackets.clear();
    w->txtLog->AssignProp(prop);
    w->txtLog->setReadOnly(true);
    w->ObjectWindow = objectWindow;
    w->Statements = &statements;
    g_succeeded = 0;
    g_failed = 0;
    g_completed = false;
    LoadDialogPosition(w, u"LOG"_qs);
    w->show();
    // A run over within a moment is not painted statement by statement.
    w->m_sinceEvents.start();
    w->RunStatements();
}

std::function<void(const QString &)> &TfrmDDLExec::BeforeStatement()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

QStringList TfrmDDLExec::TakeStatement(QStringList &statements)
{
    // A line "/" exactly, as the lists' builders write it, and in code.
    const QList<bool> ends = StatementEndLines(statements);
    qsizetype end = 0;
    while (end < statements.size() && !(ends.at(end) && statements.at(end) == u"/"))
        ++end;
    const QStringList statement = statements.mid(0, end);
    statements.remove(0, std::min(end + 1, statements.size()));
    return statement;
}

void TfrmDDLExec::WaitForAll()
{
    for (;;) {
        const QList<TfrmDDLExec *> windows = Windows();
        if (windows.isEmpty())
            return;
        QEventLoop loop;
        connect(windows.first(), &TfrmDDLExec::Closed, &loop, &QEventLoop::quit);
        connect(windows.first(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QStringList TfrmDDLExec::LogLines() const
{
    QString text = txtLog->text();
    text.replace(u"\r\n"_qs, u"\n"_qs);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmDDLExec::log(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // A statement's lines (or its outcome) go in at once, and the window
    // repaints and answers its buttons a few times a second rather than
    // once a line: repainting the window and the one behind it cost a
    // script of quick statements more than the statements did. A statement
    // that runs long answers on its own while it waits.
    QString text;
    for (const QString &line : lines)
        text += WithoutPasswords(line) + u'\n';
    txtLog->append(text);
    txtLog->setFocus();
    const int last = txtLog->lines() - 1;
    txtLog->setCursorPosition(last, 0);
    txtLog->ensureLineVisible(last);
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 50) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
}

void TfrmDDLExec::RunStatements()
{
    if (m_running || !Statements)
        return;
    m_running = true;
    struct Running
    {
        bool &flag;
        ~Running() { flag = false; }
    } running{m_running};
    btnOK->setEnabled(false);
    while (!Statements->isEmpty() && !m_closePending) {
        const QStringList statement = TakeStatement(*Statements);
        // Blank lines after the last "/" of an edited preview are no statement.
        if (TrimBlanks(statement.join(u'\n')).isEmpty())
            continue;
        log(statement);
        try {
            if (!ObjectWindow)
                throw db::EDatabaseError(u"データベース接続が終了しています。"_qs);
            if (BeforeStatement())
                BeforeStatement()(statement.join(u'\n'));
            ObjectWindow->ExecSQL(statement.join(u'\n'));
            log({u"《正常終了》"_qs, QString()});
            ++g_succeeded;
        } catch (const std::exception &e) {
            QStringList lines{u"《エラー》"_qs};
            lines << TrimBlanks(QString::fromUtf8(e.what())).split(u'\n');
            lines << QString();
            log(lines);
            ++g_failed;
            if (chkErrorStop->isChecked() && !m_closePending) {
                btnOK->setEnabled(true);
                btnOK->setFocus();
                throw db::EAbort();
            }
        }
    }
    if (m_closePending) {
        // The close agreed during the run takes effect now.
        m_running = false;
        close();
        return;
    }
    log({u"スクリプト実行が完了しました。"_qs, u"エラー: "_qs + QString::number(g_failed) + u" 件"_qs});
    btnCancel->setText(u"終了(&X)"_qs);
    btnCancel->setFocus();
    Finished = true;
    g_completed = true;
    if (g_failed == 0 && Settings().Option.CloseDDL) {
        m_running = false;
        close();
    }
}

void TfrmDDLExec::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!Finished) {
        if (ShowMessageBox(u"処理を中断しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES) {
            event->ignore();
            return;
        }
        Finished = true;
    }
    if (m_running) {
        // The statement in progress completes; the run then closes us.
        m_closePending = true;
        event->ignore();
        return;
    }
    formClose();
    event->accept();
}

void TfrmDDLExec::formClose()
{
    m_closed = true;
    openWindows().removeAll(QPointer<TfrmDDLExec>(this));
    openWindows().removeAll(QPointer<TfrmDDLExec>());
    if (openWindows().isEmpty())
        lockMainWindow(false);
    SaveDialogPosition(this, u"LOG"_qs);
    emit Closed();
}

} // namespace vn
