#pragma once

// The trace viewer: one SQL trace file shown as it stands and, when asked,
// formatted by TKPROF with the options of its third page. The session monitor
// opens it for a session, the deadlock history for a file. The folder of the
// file shown becomes the trace folder of the server, which the other trace
// tools read.

#include "main/vnforms.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QGroupBox;

namespace vn
{

class TvnMemo;
class TvnStrEdit;

class TfrmTrace : public TvnForm
{
    Q_OBJECT
public:
    // The viewer of a session's trace file; an open one comes forward and
    // the call ends with the silent abort.
    static TfrmTrace *OpenSession(TfrmObject *connection, int sid, int serial);
    // The viewer of a trace file.
    static TfrmTrace *OpenFile(TfrmObject *connection, const QString &path);
    // Makes the registered window class that the monitors open.
    static void Register();

    // Refresh (btnRollback): the active page again, after the name check.
    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"TRACE"_qs; }

    // Fills the tool box from the Oracle home when it names no file.
    void LocateTracePgm();
    // The options from the TRACE settings, and back.
    void LoadOptions();
    void StoreOptions();
    // Stores the options and the trace folder, then fills the active page.
    void pagTraceChange();
    void UpdateEnabling();
    void btnInsClick();
    void btnDelClick();
    void btnTraceFileClick();
    void btnTracePgmClick();

    QToolBar *tolCmd = nullptr;
    QAction *btnRollback = nullptr;
    QAction *btnExit = nullptr;
    TvnStrEdit *txtTraceFile = nullptr;
    QToolButton *btnTraceFile = nullptr;
    QTabWidget *pagTrace = nullptr;
    QWidget *tabLog = nullptr;
    QWidget *tabTKPROF = nullptr;
    QWidget *tabOption = nullptr;
    TvnMemo *txtLog = nullptr;
    TvnMemo *txtTKPROF = nullptr;
    QCheckBox *chkTKPROF = nullptr;
    QGroupBox *grpPlan = nullptr;
    QCheckBox *chkPlan = nullptr;
    QRadioButton *rdoCurrentUser = nullptr;
    QRadioButton *rdoSelectUser = nullptr;
    QLabel *lblUserID = nullptr;
    QLabel *lblPass = nullptr;
    TvnStrEdit *txtUserID = nullptr;
    TvnStrEdit *txtPass = nullptr;
    QLabel *lblPlanTable = nullptr;
    TvnStrEdit *txtPlanTable = nullptr;
    QCheckBox *chkAggregate = nullptr;
    QCheckBox *chkSys = nullptr;
    QGroupBox *grpSort = nullptr;
    QListWidget *lstSelect = nullptr;
    QListWidget *lstAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QLabel *lblPrint = nullptr;
    QLabel *lblPrint2 = nullptr;
    TvnStrEdit *txtPrint = nullptr;
    QLabel *lblTracePgm = nullptr;
    TvnStrEdit *txtTracePgm = nullptr;
    QToolButton *btnTracePgm = nullptr;

private:
    TfrmTrace(TfrmObject *connection, const QString &caption, const QString &taskCaption);
    void createControls();
    void showTraceFileMissing();
    // Loads the trace file into the raw page; false when it cannot be read.
    bool loadTraceFile();
    // Runs TKPROF and shows its output; nothing when it cannot start or the
    // user stops the wait with Escape.
    void runTkprof();
    // The folder of the file shown as the server's trace folder.
    void storeTraceFolder();
};

} // namespace vn
