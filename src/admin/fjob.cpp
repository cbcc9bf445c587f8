/*
 * Edits one job of the database job queue: it submits a new job, or changes, runs now or removes
 * an existing one. The constructor builds the controls and prepares a query on DBA_JOBS and a
 * DBMS_OUTPUT line reader. LoadDefinition then fills the boxes and takes a snapshot of their
 * values. Edits mark the form changed unless m_loading is set. Compile sends the blocks from
 * GetJobDDL, which for an existing job hold only what differs from the snapshot, and then reloads.
 * For a new job, the number is read back from DBMS_OUTPUT after the submit and becomes the form's
 * key.
 */
#include "admin/fjob.h"

#include "access/odoraQuery.h"
#include "admin/vnadminui.h"
#include "admin/vnjobddl.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

QString captionOf(const QString &number, TfrmObject *connection)
{
    // Caption of an existing job's window; with a null connection the server part is left empty.
    return u"JOB - "_qs + number + u" @ "_qs + (connection ? connection->ServerName() : QString());
}

} // namespace

TfrmJob::TfrmJob(TfrmObject *connection, const QString &number) : TvnForm(connection)
{
    // Passed the same caption that ChangedIsNew sets for an existing job.
    BringForwardIfOpen("vn::TfrmJob", captionOf(number, connection), connection);
    setObjectName(u"frmJob"_qs);
    setWindowTitle(u"JOB - 新規"_qs);
    createControls();
    CreateTaskButton();
    SetImageIndex(97);
    qryJob = CreateQuery(u"qryJob"_qs);
    // The next date is shown in the program's date and time formats, the
    // mask it is read back with.
    const TvnJobDateFormat f = dateFormat();
    // The column order (next date, interval, broken, code) is what LoadDefinition reads as fields
    // 0 to 3.
    qryJob->SetSQLText(u"SELECT TO_CHAR(NEXT_DATE, "_qs +
                       QuoteSQLString(f.Date + u' ' + OracleTimeFormat(f.Time)) +
                       u"), INTERVAL, BROKEN, WHAT FROM DBA_JOBS WHERE JOB = :JOB"_qs);
    qryOutput = CreateQuery(u"qryOutput"_qs);
    // Fetches one line of the session's DBMS_OUTPUT buffer; readJobNumber sets up its parameters
    // before each run.
    qryOutput->SetSQLText(u"BEGIN\r\n  DBMS_OUTPUT.GET_LINE(:LINE, :STATUS);\r\nEND;"_qs);
    txtJob->setText(number);
    // An empty number means a new job.
    SetIsNew(number.isEmpty());
    AfterConstruction();
    // The boxes are filled last, so the snapshot holds the loaded values and the form starts
    // unchanged.
    LoadDefinition();
}

void TfrmJob::createControls()
{
    QVBoxLayout *layout = CreateFormFrame(this, tolCmd);
    QMenu *menu = AddFormMenu(this, layout, nullptr, u"JOB(&O)"_qs);
    // Every action goes on the tool bar with a fixed minimum button width; only create, run and
    // delete also go into the form menu.
    auto action = [this](const char *name, const QString &text, int image) {
        QAction *a = AddFormAction(this, name, text, image);
        tolCmd->addAction(a);
        if (QWidget *w = tolCmd->widgetForAction(a))
            w->setMinimumWidth(78);
        return a;
    };
    actCompile = action("actCompile", u"作成(&C)"_qs, 15);
    actRun = action("actRun", u"実行(&R)"_qs, 28);
    actDelete = action("actDelete", u"削除(&D)"_qs, -1);
    actRefresh = action("actRefresh", u"戻す(&R)"_qs, 16);
    actExit = action("actExit", u"終了(&X)"_qs, 42);
    for (QAction *a : {actCompile, actRun, actDelete})
        menu->addAction(a);
    tolCmd->addSeparator();
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *nameLayout = new QHBoxLayout(pnlName);
    nameLayout->setContentsMargins(6, 0, 6, 0);
    nameLayout->addWidget(new QLabel(u"　JOB ID"_qs, pnlName));
    txtJob = new TvnStrEdit(pnlName);
    txtJob->setObjectName(u"txtJob"_qs);
    txtJob->setMinimumWidth(90);
    nameLayout->addWidget(txtJob);
    // The job ID box sits in a disabled panel, so the number is shown but never typed.
    pnlName->setEnabled(false);
    tolCmd->addWidget(pnlName);

    auto *body = new QWidget(this);
    auto *form = new QFormLayout(body);
    txtNextDate = new TvnStrEdit(body);
    txtNextDate->setObjectName(u"txtNextDate"_qs);
    cmbInterval = new TvnComboBox(body);
    cmbInterval->setObjectName(u"cmbInterval"_qs);
    cmbInterval->setEditable(true);
    cmbInterval->addItems({u"SYSDATE + 1 / 24 /* 一時間後 */"_qs, u"SYSDATE + 1 /* 翌日 */"_qs,
                           u"SYSDATE + 7 /* 翌週 */"_qs});
    // No interval is selected at first, so a new job starts with an empty interval.
    cmbInterval->setCurrentIndex(-1);
    auto *row = new QWidget(body);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(txtNextDate, 1);
    rowLayout->addWidget(new QLabel(u"　実行間隔"_qs, row));
    rowLayout->addWidget(cmbInterval, 2);
    form->addRow(u"次回起動日"_qs, row);
    chkBroken = new TvnCheckBox(body);
    chkBroken->setObjectName(u"chkBroken"_qs);
    chkBroken->setText(u"BROKEN状態にする"_qs);
    chkNoparse = new TvnCheckBox(body);
    chkNoparse->setObjectName(u"chkNoparse"_qs);
    chkNoparse->setText(u"ジョブ作成時にコード解析を行う"_qs);
    auto *checks = new QWidget(body);
    auto *checkLayout = new QHBoxLayout(checks);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->addWidget(chkBroken);
    checkLayout->addWidget(chkNoparse);
    checkLayout->addStretch(1);
    form->addRow(QString(), checks);
    layout->addWidget(body);
    layout->addWidget(new QLabel(u"実行コード"_qs, this));
    txtWhat = new TvnMemo(this);
    txtWhat->setObjectName(u"txtWhat"_qs);
    layout->addWidget(txtWhat, 1);

    // Shared handler for all editors. m_loading is set during LoadDefinition and during the number
    // write-back in Compile, so changes made by code do not mark the form changed.
    auto changed = [this] {
        if (m_loading)
            return;
        SetChanged(true);
        UpdateActions();
    };
    connect(txtNextDate, &TvnStrEdit::changed, this, changed);
    connect(txtJob, &TvnStrEdit::changed, this, changed);
    connect(cmbInterval, &QComboBox::editTextChanged, this, changed);
    connect(chkBroken, &QCheckBox::toggled, this, changed);
    connect(chkNoparse, &QCheckBox::toggled, this, changed);
    // The code memo also records that it was edited. No snapshot of the code is kept, so GetJobDDL
    // sends the code only when this flag is set.
    connect(txtWhat, &QsciScintilla::textChanged, this, [this, changed] {
        if (!m_loading)
            m_whatModified = true;
        changed();
    });
    connect(actCompile, &QAction::triggered, this, [this] { Guarded([this] { Compile(actCompile); }); });
    connect(actRun, &QAction::triggered, this, [this] { Guarded([this] { actRunExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { Guarded([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
}

void TfrmJob::UpdateActions()
{
    // Example: right after loading an existing job, create is off and delete and run are on; one
    // edit turns create on and run off until the job is compiled or reloaded.
    actCompile->setEnabled(Changed());
    actDelete->setEnabled(!IsNew());
    actRun->setEnabled(!IsNew() && !Changed());
}

void TfrmJob::ChangedIsNew()
{
    TfrmObject *w = ObjectWindow();
    if (IsNew()) {
        setWindowTitle(u"JOB - 新規"_qs);
        SetTaskCaption(u"新規"_qs);
    } else {
        setWindowTitle(captionOf(txtJob->text(), w));
        SetTaskCaption(txtJob->text());
    }
    // The broken flag applies only to an existing job, and the parse option only to a submit.
    chkBroken->setEnabled(!IsNew());
    chkNoparse->setEnabled(IsNew());
    UpdateActions();
}

void TfrmJob::LoadDefinition()
{
    SQLWaitCursor wait;
    // The End guard runs on every exit, including the abort thrown below. It leaves the form with
    // no edit flags and unchanged.
    m_loading = true;
    struct End
    {
        TfrmJob *form;
        ~End()
        {
            form->m_loading = false;
            form->m_whatModified = false;
            form->SetChanged(false);
            form->UpdateActions();
        }
    } end{this};
    if (!IsNew()) {
        qryJob->Close();
        qryJob->Params().Items(0)->SetAsString(txtJob->text());
        qryJob->Open();
        // If no row exists for this number, the user is told and EAbort ends the calling
        // operation.
        if (qryJob->Eof()) {
            qryJob->Close();
            ShowMessageBox(u"定義情報を読み込めませんでした。"_qs, MB_OK | MB_ICONERROR);
            throw db::EAbort();
        }
        txtNextDate->setText(qryJob->Fields()[0]->AsString());
        cmbInterval->setEditText(qryJob->Fields()[1]->AsString());
        chkBroken->setChecked(qryJob->Fields()[2]->AsString() == u"Y"_qs);
        // The parse option is not read from DBA_JOBS, so it is cleared on every load.
        chkNoparse->setChecked(false);
        txtWhat->setText(qryJob->Fields()[3]->AsString());
        qryJob->Close();
    }
    // Snapshot that GetJobDDL compares against; for a new job it holds whatever the boxes contain.
    m_nextDate = txtNextDate->text();
    m_interval = cmbInterval->currentText();
    m_broken = chkBroken->isChecked();
}

QStringList TfrmJob::GetJobDDL() const
{
    if (IsNew()) {
        // A new job is submitted whole, with the value of every box.
        TvnJobSubmit job;
        job.What = txtWhat->text();
        job.NextDate = txtNextDate->text();
        job.Interval = cmbInterval->currentText();
        job.NoParse = chkNoparse->isChecked();
        job.Format = dateFormat();
        return JobSubmitBlock(job);
    }
    // Each field is set only when it differs from the snapshot. For example, with only the
    // interval edited, the change holds just Interval and the date format, and the job number
    // comes from the ID box.
    TvnJobChange change;
    change.Format = dateFormat();
    if (chkBroken->isChecked() != m_broken)
        change.Broken = chkBroken->isChecked();
    if (txtNextDate->text() != m_nextDate)
        change.NextDate = txtNextDate->text();
    if (cmbInterval->currentText() != m_interval)
        change.Interval = cmbInterval->currentText();
    if (m_whatModified)
        change.What = txtWhat->text();
    return JobChangeBlocks(txtJob->text(), change);
}

TvnJobDateFormat TfrmJob::dateFormat()
{
    // Read from the program settings on each call, so a changed setting takes effect at the next
    // load or compile.
    const TvnOption &o = Settings().Option;
    return {o.DateFormat, o.TimeFormat};
}

QString TfrmJob::readJobNumber()
{
    qryOutput->Close();
    access::TOciParam *line = qryOutput->Params().Items(0);
    access::TOciParam *status = qryOutput->Params().Items(1);
    // The parameters are set as outputs on every call: a string line of up to 4000 characters and
    // an integer status.
    line->SetOParamType(access::odOut);
    line->SetODataType(access::otString);
    line->SetODataSize(4000);
    status->SetOParamType(access::odOut);
    status->SetODataType(access::otInteger);
    qryOutput->ExecSQL();
    // Only the first line in the buffer is read and returned as the new job's number.
    return line->AsString();
}

void TfrmJob::Compile(QObject *)
{
    if (!Changed())
        return;
    ExitActiveControl();
    TfrmObject *w = ObjectWindow();
    // The before and after calls both use the job number. A new job has no number yet, so only the
    // after call is made, once the number has been read.
    if (!IsNew())
        w->SaveSourceBefore(QString(), txtJob->text(), 97);
    // Output is enabled with the configured buffer size before the script runs, so what the submit
    // block writes can be read back.
    w->ExecSQL(u"BEGIN DBMS_OUTPUT.ENABLE("_qs + QString::number(Settings().Option.OutputBuf) + u"); END;"_qs);
    w->ExecScript(GetJobDDL(), false);
    ShowMessageBox(u"コンパイルが終了しました。"_qs, MB_OK | MB_ICONINFORMATION);
    if (IsNew()) {
        // m_loading keeps the number write-back from marking the form changed.
        m_loading = true;
        txtJob->setText(readJobNumber());
        m_loading = false;
    }
    w->ExecSQL(u"BEGIN DBMS_OUTPUT.DISABLE; END;"_qs);
    w->SaveSourceAfter(QString(), txtJob->text(), 97);
    // The form becomes an existing job and reloads from DBA_JOBS, which also clears the changed
    // state.
    SetIsNew(false);
    LoadDefinition();
}

void TfrmJob::Reload(QObject *)
{
    // Asks only when there are edits to lose; answering No keeps them.
    if (Changed() && ShowMessageBox(u"全ての変更を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    LoadDefinition();
}

void TfrmJob::actDeleteExecute()
{
    if (IsNew())
        return;
    if (ShowMessageBox(u"ジョブを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(JobCall(u"REMOVE"_qs, txtJob->text()));
    }
    ShowMessageBox(u"ジョブが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    // Cleared so the form no longer counts as changed while it closes.
    SetChanged(false);
    CloseForm();
}

void TfrmJob::actRunExecute()
{
    // Repeats the rule that UpdateActions applies to actRun.
    if (IsNew() || Changed())
        return;
    if (ShowMessageBox(u"実行しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ObjectWindow()->ExecSQL(JobCall(u"RUN"_qs, txtJob->text()));
}

} // namespace vn
