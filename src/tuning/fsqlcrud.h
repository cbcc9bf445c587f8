#pragma once

// The table access matrix window: the distinct statements of the server's
// trace files since a chosen time, each explained, listed per table of the
// chosen owner as the create, read, update and delete marks its plan gives.
// A row's statement goes to its plan in a new SQL window or to the
// clipboard; the whole list to a workbook or the clipboard.

#include "tuning/vntracetool.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;

namespace vn
{

class TvnListView;

class TfrmSQLCRUD : public TvnTraceToolForm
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

    QMenu *mnuSQLCRUD = nullptr;
    QMenu *popCRUD = nullptr;
    QLabel *lblOwner = nullptr;
    QCheckBox *chkPerseSQL = nullptr;
    QComboBox *cmbOwner = nullptr;
    QListWidget *lstTable = nullptr;
    TvnListView *lstCRUD = nullptr;

private:
    void createControls();
    // The checked table names; empty when "*" is checked.
    QStringList tableFilter() const;
};

void RegisterSQLCRUDWindow();

} // namespace vn
