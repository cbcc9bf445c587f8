#pragma once

// The table access matrix window: the distinct statements of the server's
// trace files since a chosen time, each explained, listed per table of the
// chosen owner as the create, read, update and delete marks its plan gives.
// A row's statement goes to its plan in a new SQL window or to the
// clipboard; the whole list to a workbook or the clipboard.

#include "admin/vntoolform.h"

#include <QDateTime>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QTimeEdit;
class QToolBar;

namespace vn
{

class TvnListView;

class TfrmSQLCRUD : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmSQLCRUD(TfrmObject *connection);

    // With a sender (the refresh command, the reload message): the run.
    // Without one (the connection chosen): the owners and their tables.
    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"SQLCRUD"_qs; }

    void ShowTableAccess();
    // The tables of the owner in cmbOwner, headed by "*" (checked).
    void cmbOwnerSelect();
    // The date of dtpFromDate with the time of dtpFromTime.
    QDateTime FromTime() const;
    // The trace folder stored for the connection's server (empty: none).
    QString TraceFolder() const;

    void actSelectFolderExecute();
    void actExplanExecute();
    void actSQLCopyExecute();
    void actExcelExecute();
    void actCopyExecute();
    void UpdateActions();

    QMenu *mnuSQLCRUD = nullptr;
    QToolBar *tolCmd = nullptr;
    QAction *actStartTrace = nullptr, *actEndTrace = nullptr, *actRefresh = nullptr,
            *actSelectFolder = nullptr, *actOutput = nullptr, *actExcel = nullptr,
            *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr, *actSQLCopy = nullptr;
    QMenu *popOutput = nullptr, *popCRUD = nullptr;
    QLabel *lblFromDate = nullptr, *lblFromDate2 = nullptr, *lblOwner = nullptr;
    QDateEdit *dtpFromDate = nullptr;
    QTimeEdit *dtpFromTime = nullptr;
    QCheckBox *chkPerseSQL = nullptr;
    QComboBox *cmbOwner = nullptr;
    QListWidget *lstTable = nullptr;
    TvnListView *lstCRUD = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    void createControls();
    // The checked table names; empty when "*" is checked.
    QStringList tableFilter() const;
    QString selectedSQL() const;
};

void RegisterSQLCRUDWindow();

} // namespace vn
