#pragma once

// The refresh group editor: a group's schedule, rollback segment, push and
// error options and its member materialized views. Makes groups, changes
// an existing group in place (so that a refused change leaves it as it
// was), destroys and refreshes it.

#include "editors/objects/vnobjedit.h"
#include "editors/objects/vnrefreshddl.h"
#include "main/vnfactory.h"

class QGroupBox;
class QToolButton;

namespace vn
{

class TvnCheckBox;
class TvnListBox;

class TfrmRefresh : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &RefreshKind();

    // An interactive editor; an empty name makes a new group. Start page 1
    // opens the source page, any other the definition page.
    TfrmRefresh(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);
    // Writes the group's MAKE block; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    // The controls' values now.
    TRefreshValues Values() const;

    void Compile(QObject *sender) override;
    void UpdateActions() override;
    bool ObjectExists(const QString &owner, const QString &name) override;

    void actUpdateExecute();
    bool actUpdateUpdate() const;
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void cmbRBSDropDown();

    QWidget *pnlDefine = nullptr;
    QGroupBox *grpRefresh = nullptr;
    TvnStrEdit *txtStartDate = nullptr;
    TvnStrEdit *txtNextDate = nullptr;
    TvnCheckBox *chk1 = nullptr;
    TvnCheckBox *chk2 = nullptr;
    QGroupBox *grp = nullptr;
    TvnComboBox *cmbRBS = nullptr;
    TvnListBox *lstChild = nullptr;
    TvnListBox *lstSnap = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    QAction *actUpdate = nullptr;
    access::TvnOraQuery *qryRefresh = nullptr;
    access::TvnOraQuery *qryChild = nullptr;
    access::TvnOraQuery *qrySnap = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    QString DropStatement() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmRefresh(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    // Moves the selected items (or all) from one list to the other.
    void move(TvnListBox *from, TvnListBox *to, bool all);
    QString quotedName() const;
    TRefreshValues m_loaded;
    bool m_compiling = false;
};

void RegisterRefreshEditor();

} // namespace vn
