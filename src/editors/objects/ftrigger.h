#pragma once

// The trigger editor: one DML trigger on a table or view, its header as
// controls (timing, events, updated columns, table, correlation names, row
// level with its WHEN condition) above its body; compiled through the
// connection window's script service, with the compilation errors listed
// under the active page and a double-click putting the caret on the place.

#include "editors/objects/vnobjedit.h"
#include "editors/objects/vntrigddl.h"
#include "main/vnfactory.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolButton;

namespace vn
{

class TvnCheckBox;
class TvnRadioButton;

class TfrmTrigger : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &TriggerKind();

    // An interactive editor; an empty name makes a new trigger on `table`.
    // Ends with the silent abort when the window is already open or the
    // trigger cannot be read.
    TfrmTrigger(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
                const QString &table);
    // Writes the trigger's CREATE text (and its DISABLE when it is stored
    // disabled); nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TTrigValues Values() const;
    // The status the trigger was loaded with ("ENABLED", "DISABLED"; empty
    // for a new one).
    QString LoadedStatus() const { return m_status; }
    int HeaderLineCount = 0;

    void Compile(QObject *sender) override;
    // Lists the errors the server holds for the trigger; true when any.
    bool ShowCompileErrors();
    void lstErrorDblClick();
    void chkRowClick();
    void chkUpdateClick();
    void btnFieldClick();
    void cmbTableOwnerDropDown();
    void cmbTableNameDropDown();

    QGroupBox *grpHead = nullptr;
    TvnRadioButton *rdoBefore = nullptr;
    TvnRadioButton *rdoAfter = nullptr;
    TvnRadioButton *rdoInstead = nullptr;
    TvnCheckBox *chkInsert = nullptr;
    TvnCheckBox *chkUpdate = nullptr;
    TvnCheckBox *chkDelete = nullptr;
    QLabel *lblUpdCol = nullptr;
    TvnStrEdit *txtUpdCol = nullptr;
    QToolButton *btnField = nullptr;
    TvnComboBox *cmbTableOwner = nullptr;
    TvnComboBox *cmbTableName = nullptr;
    TvnStrEdit *txtOld = nullptr;
    TvnStrEdit *txtNew = nullptr;
    TvnCheckBox *chkRow = nullptr;
    QLabel *lblWhen = nullptr;
    TvnStrEdit *txtWhen = nullptr;
    QLabel *lblStatus = nullptr;
    TvnMemo *txtBody = nullptr;
    QSplitter *spl1 = nullptr;
    QListWidget *lstError = nullptr;
    access::TvnOraQuery *qryTrigger = nullptr;
    access::TvnOraQuery *qryTriggerColumns = nullptr;
    access::TvnOraQuery *qryError = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void GetCreateDDL(QStringList &lines) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // What a compile writes anew from the values loaded: the body, the
    // status (a disabled trigger is disabled again after its CREATE) and
    // when it fires.
    QList<TvnStatePart> StateParts() const override;

private:
    TfrmTrigger(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    // Moves the error list (with its splitter) onto the active page.
    void placeErrorList();
    void setErrorListHeight(int height);

    QString m_status;
    // Script mode writing a copy for another owner: the trigger's table
    // follows it there when it is the trigger owner's own.
    QString m_copyOwner;
    QWidget *m_defineContent = nullptr;
    QWidget *m_placed = nullptr; // the page content now in the splitter
};

} // namespace vn
