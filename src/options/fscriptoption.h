#pragma once

// The script output options dialog: the options every object script run
// follows, asked right before a run (with the output location and the
// connection's script-name table) or edited alone from the tool menu.

#include "common/vnsettings.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vn
{

class TfrmObject;

class TfrmScriptOption : public QDialog
{
    Q_OBJECT
public:
    // connection: the window a run is for; nullptr to edit the options.
    TfrmScriptOption(QWidget *parent, TfrmObject *connection);

    struct Target
    {
        QString Path;
        QString NameTable;
    };
    // Before a run: on "開始" the options are stored and the location and
    // the name table come back; nothing after Cancel (nothing stored).
    static std::optional<Target> Execute(TfrmObject *connection);
    // From the tool menu: true after OK, the options stored.
    static bool EditOptions();

    void LoadControls(const TScriptOption &option);
    void StoreControls(TScriptOption &option) const;
    // The dependent controls of the check boxes.
    void UpdateEnabling();
    // "開始" / "OK": refuses a name table the server cannot read.
    void btnOkClick();

    QCheckBox *chkOneScript, *chkDir, *chkSameName, *chkIndex, *chkInsert, *chkListPct, *chkListTrn,
        *chkListTBS, *chkListStorage, *chkListCacheLog, *chkListViewCol, *chkListViewForce,
        *chkGrant, *chkNullLine;
    QLineEdit *txtDir;
    QPushButton *btnDialog;
    QLabel *lblNameTable;
    QComboBox *cmbNameTable;
    QPushButton *btnNameTable;
    QGroupBox *rdoOwner, *rdoInsert, *rdoGrant;
    QButtonGroup *grpOwner, *grpInsert, *grpGrant;
    QPushButton *btnOk, *btnCancel;

    // "設定": the name-table editor on the box's table.
    void btnNameTableClick();

private:
    void btnDialogClick();
    QPointer<TfrmObject> m_connection;
};

// The "NameTable" lines with the server's entry replaced (an empty table
// removes it); servers are matched without regard to case.
QStringList SetScriptNameTable(const QStringList &lines, const QString &server,
                               const QString &table);

// Makes the option dialogs known to the main window and the object actions.
void RegisterOptionWindows();

} // namespace vn
