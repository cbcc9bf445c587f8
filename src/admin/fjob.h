#pragma once

// The job editor: submits a new job of the database job queue, or changes
// the next date, interval, code and broken state of one job, runs it now or
// removes it. It runs its PL/SQL blocks directly (no preview) and reads the
// new job's number back through DBMS_OUTPUT.

#include "admin/vnjobddl.h"
#include "main/vnforms.h"

class QAction;
class QToolBar;

namespace vn
{

class TvnCheckBox;
class TvnComboBox;
class TvnMemo;
class TvnStrEdit;

namespace access
{
class TvnOraQuery;
}

class TfrmJob : public TvnForm
{
    Q_OBJECT
public:
    // `number` as it was chosen (the list passes its padded text); empty for
    // a new job.
    TfrmJob(TfrmObject *connection, const QString &number);

    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void actDeleteExecute();
    void actRunExecute();
    void UpdateActions();
    // The blocks a compile sends now.
    QStringList GetJobDDL() const;

    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    TvnStrEdit *txtJob = nullptr;
    TvnStrEdit *txtNextDate = nullptr;
    TvnComboBox *cmbInterval = nullptr;
    TvnCheckBox *chkBroken = nullptr;
    TvnCheckBox *chkNoparse = nullptr;
    TvnMemo *txtWhat = nullptr;
    QAction *actCompile = nullptr;
    QAction *actRun = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    access::TvnOraQuery *qryJob = nullptr;
    access::TvnOraQuery *qryOutput = nullptr;

    QString WindowKey() const override { return u"JOB"_qs; }

private:
    void createControls();
    void LoadDefinition();
    QString readJobNumber();
    // The formats the next date is shown and read back in.
    static TvnJobDateFormat dateFormat();

    // What the boxes held after the last load.
    QString m_nextDate, m_interval;
    bool m_broken = false;
    bool m_whatModified = false;
    bool m_loading = false;
};

} // namespace vn
