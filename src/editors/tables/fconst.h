#pragma once

// The constraint editor: a primary key, unique key, foreign key or check of
// a table with its states, and the storage of a key's index. A constraint
// is never altered in place: a change drops it and adds it again, the
// foreign keys that reference a key with it.

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnconstddl.h"
#include "main/vnfactory.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace vn
{

class TfraStorage;
class TvnCheckBox;
class TvnListBox;
class TvnRadioButton;
class TvnStringGrid;

class TfrmConst : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &ConstKind();

    // An interactive editor; an empty name makes a new constraint on
    // `tableName`. Ends with the silent abort when the window is already
    // open or the constraint cannot be read.
    TfrmConst(TfrmObject *objectWindow, const QString &owner, const QString &name,
              const QString &tableName);
    // Writes the constraint's ADD text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    int ConstType() const;
    TConstValues Values() const;
    void LoadTableColumns();
    void LoadConstraintColumns();

    void Compile(QObject *sender) override;

    // Handlers.
    void cmbConstTypeChange();
    void refKeyChange();
    void chkEnabledClick();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();

    QWidget *pnlObj = nullptr;
    TvnComboBox *cmbTableName = nullptr;
    TvnComboBox *cmbConstType = nullptr;
    QWidget *pnlDefine = nullptr;
    TvnCheckBox *chkEnabled = nullptr;
    TvnCheckBox *chkValidate = nullptr;
    TvnCheckBox *chkDeferrable = nullptr;
    TvnCheckBox *chkDeferred = nullptr;
    TvnCheckBox *chkRely = nullptr;
    QStackedWidget *pagType = nullptr;
    QWidget *tabPrimary = nullptr;
    QWidget *tabUnique = nullptr;
    QWidget *tabForeign = nullptr;
    QWidget *tabCheck = nullptr;
    QWidget *pnlIndex = nullptr;
    TvnListBox *lstTabCol = nullptr;
    TvnListBox *lstIdxCol = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    TvnComboBox *cmbRefSchema = nullptr;
    TvnComboBox *cmbRefTable = nullptr;
    TvnComboBox *cmbRefIndex = nullptr;
    QGroupBox *rdoDeleteAction = nullptr;
    QButtonGroup *grpDeleteAction = nullptr;
    TvnStringGrid *grdForeign = nullptr;
    TvnMemo *txtCheck = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    access::TvnOraQuery *qryConst = nullptr;
    access::TvnOraQuery *qryIndex = nullptr;
    access::TvnOraQuery *qryTabCol = nullptr;
    access::TvnOraQuery *qryIdxCol = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void GetCreateDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    QString DropStatement() const override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetAlterDDL(QStringList &lines) override;
    QString IdentityQuery() const override;
    QString StateQuery() const override;
    QStringList RestoreLines() override;
    QStringList RepairLines() override;
    // A constraint is no schema object: asked of the constraint views.
    bool ObjectExists(const QString &owner, const QString &name) override;
    void CheckValues() override;
    void KindChangedIsNew() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmConst(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void fillRefColumns(const QString &owner, const QString &constraint, bool setTable);
    bool usingIndex() const;
    QString m_tableName;
    QString m_shownTable;
    // The values and index storage as loaded: what an ALTER compares with.
    TConstValues m_loadedValues;
    QStringList m_loadedStorage;
    // The owner and name a script's copy takes; empty for the object's own.
    QString m_targetOwner;
    QString m_targetName;
    // The foreign keys that reference the key being dropped, added again
    // after it.
    QStringList m_readd;
    bool m_loading = false;
};

void RegisterConstraintEditor();

} // namespace vn
