#pragma once

// The script name table editor: the table of one server that maps objects
// to their script files, chosen by schema and name, shown editable, created
// when missing and filled with initial rows.

#include "options/rnametable.h"
#include "sqltools/rdata.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QComboBox;
class QToolBar;

namespace vn
{

class TfrmObject;

class TfrmNameTable : public QDialog, public TfraDataHost
{
    Q_OBJECT
public:
    explicit TfrmNameTable(TfrmObject *connection);
    ~TfrmNameTable() override;

    // Shows the editor modally for the connection.
    static void Execute(TfrmObject *connection);

    // Binds the editor to the chosen connection and shows its table.
    void cmbDBNameSelect();
    // Shows the chosen table; throws what the server answers.
    void Reload();
    // "登録(&C)": false when refused or failed (the choice not stored).
    bool btnCommitClick();
    // "初期データ登録".
    void mnuInstDataClick();

    TfrmObject *Connection() const;

    QComboBox *cmbDBName, *cmbSchema, *cmbName;
    TfraData *fraData;
    QToolBar *tlbNameTable;
    QAction *actCommit, *mnuInstData, *actExit;

    // TfraDataHost
    TDataHostKind DataHostKind() const override { return TDataHostKind::Other; }
    QWidget *HostWidget() override { return this; }
    void ExecSQL(const QString &sql) override;

private:
    // The schema and table of the boxes as the server names them.
    TvnNameTable chosenTable() const;
    void fillConnections();
    void closeGrid();
    void updateCaption();
    QPointer<TfrmObject> m_connection;
};

} // namespace vn
