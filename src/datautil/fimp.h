#pragma once

// The import front end: the user names an export dump, picks the whole file,
// some users (mapped to users of the target database) or some tables of
// them, and the window writes "Imp.PRM" and runs Oracle's import tool. The
// users and tables on offer come from a scan of the dump itself, shown in
// the picker TfrmImpList.

#include "datautil/vnexpimp.h"
#include "datautil/vntoolfront.h"

#include <QDialog>

class QListWidget;
class QPlainTextEdit;

namespace vn
{

class TvnComboBox;

class TfrmImp : public TfrmToolFront
{
    Q_OBJECT
public:
    explicit TfrmImp(TfrmObject *connection);

    static void Register();

    // The target users anew for the bound connection.
    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"IMP"_qs; }

    void btnExecClick();
    void RunImport();
    void FindImportTool();
    void rdoModeClick();
    void btnImpFileClick();
    void btnIndexFileClick();
    void lstUserClick();
    void btnAddUserClick();
    void cmbToUserChange();
    void btnDelUserClick();
    void btnAddTableClick();
    void btnDelTableClick();
    // Scans the dump when its name changed since the last scan, then offers
    // its users or tables in the picker.
    void btnListClick();
    TImpParameters Parameters() const;

    // The last scan of the dump named in txtImpFile. A dump that cannot be
    // read is told and leaves the lists as they were.
    void ScanExportDump();
    QStringList DumpUsers;
    QStringList DumpTables;
    QString ScannedFile;

    TvnRadioGroup *rdoMode = nullptr;
    TvnStrEdit *txtImpFile = nullptr;
    QPushButton *btnImpFile = nullptr, *btnList = nullptr;
    QGroupBox *grpUser = nullptr, *grpTable = nullptr;
    TvnStrEdit *txtFromUser = nullptr;
    TvnComboBox *cmbToUser = nullptr;
    QPushButton *btnAddUser = nullptr, *btnDelUser = nullptr;
    QListWidget *lstUser = nullptr;
    QPlainTextEdit *txtFromTable = nullptr;
    QPushButton *btnAddTable = nullptr, *btnDelTable = nullptr;
    QListWidget *lstTable = nullptr;
    QCheckBox *chkIgnore = nullptr, *chkCommit = nullptr, *chkDestroy = nullptr;
    TvnRadioGroup *rdoIncType = nullptr;
    TvnStrEdit *txtIndexFile = nullptr;
    QPushButton *btnIndexFile = nullptr;

private:
    void createSelectPage();
    void createOptions();
    void loadSettings();
    void clearRows();
    // Replaces the first row of the typed source user, or adds one when
    // `add`; false when no row was replaced or added.
    bool putUserRow(bool add);
};

// The picker of the users or tables the dump holds.
class TfrmImpList : public QDialog
{
    Q_OBJECT
public:
    // The private message that scans the dump again and refills the list.
    static constexpr QEvent::Type WM_RELOAD = QEvent::Type(QEvent::User + 0x8002);

    explicit TfrmImpList(TfrmImp *owner);
    // Shows the picker modally and copies the choice into the import
    // window's rows.
    static void Open(TfrmImp *owner);

    void WMReload();
    void btnSelectClick();
    // The choice as the import window's user rows and table rows.
    void ApplyChoice();

    QToolBar *tolCmd = nullptr;
    QAction *btnSelect = nullptr, *btnRefresh = nullptr, *btnExit = nullptr;
    QListWidget *lstObject = nullptr;

protected:
    bool event(QEvent *event) override;

private:
    void fill();
    TfrmImp *m_owner;
};

} // namespace vn
