#pragma once

// The redo log file dialog: adds a redo log group, or a member to a group,
// with ALTER DATABASE ADD LOGFILE on the connection window's main
// connection. A failing statement is shown and the dialog stays open.

#include <QDialog>

class QPushButton;

namespace vn
{

class TfrmObject;
class TvnCheckBox;
class TvnComboBox;
class TvnNumEdit;
class TvnStrEdit;

class TfrmRedoLog : public QDialog
{
    Q_OBJECT
public:
    // Mode 1 adds a group, 2 a member to `group`.
    TfrmRedoLog(TfrmObject *connection, int mode, int group = 0);

    static bool ExecuteGroup(TfrmObject *connection);
    static bool ExecuteMember(TfrmObject *connection, int group);

    void btnOkClick();

    TvnStrEdit *txtFileName = nullptr;
    TvnNumEdit *txtSize = nullptr;
    TvnComboBox *cmbSize = nullptr;
    TvnNumEdit *txtGroup = nullptr;
    TvnNumEdit *txtThread = nullptr;
    TvnCheckBox *chkReuse = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TfrmObject *m_connection;
    int m_mode;
};

} // namespace vn
