#pragma once

// The trace switch dialog: SQL trace on (mode 1) or off (mode 2) for the
// whole instance or for the chosen sessions, on the connection window's
// SYSDBA trace connection, which is opened for the dialog and closed after
// it whatever happens.

#include <QDialog>

class QPushButton;
class QRadioButton;
class QToolButton;

namespace vn
{

class TfrmObject;
class TvnListView;

namespace access
{
class TvnOraQuery;
}

class TfrmTraceExec : public QDialog
{
    Q_OBJECT
public:
    // Opens the trace connection (asking for a SYSDBA logon when needed),
    // shows the dialog and closes the connection again. Ends with the silent
    // abort when the logon does not succeed.
    static void Execute(TfrmObject *connection, int mode);

    TfrmTraceExec(TfrmObject *connection, int mode);
    ~TfrmTraceExec() override;

    // The sessions and whether the whole instance can be switched.
    void RefreshSessions();
    void btnOkClick();

    QRadioButton *rdoTraceAll = nullptr;
    QRadioButton *rdoTraceSession = nullptr;
    QToolButton *btnUser = nullptr;
    QToolButton *btnBG = nullptr;
    TvnListView *lstSession = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;
    access::TvnOraQuery *qrySession = nullptr;

private:
    TfrmObject *m_connection;
    int m_mode;
};

} // namespace vn
