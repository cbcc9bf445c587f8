#pragma once

// The tablespace editor: type, files with their sizes, autoextension and
// usage bar, default storage, minimum extent, logging, online and read-only
// state, block size, extent and segment space management; creates, alters,
// re-creates, coalesces, drops and scripts a tablespace, and lists its
// segments (opened or dropped from the list) and its free extents.

#include "admin/vntbsddl.h"
#include "admin/vnstorageedit.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidgetItem;

namespace vn
{

class TvnCheckBox;
class TvnComboBox;
class TvnListView;
class TvnNumEdit;
class TvnStringGrid;

class TfrmTBS : public TvnStorageEditor
{
    Q_OBJECT
public:
    void Compile(QObject *sender) override;
    static const TvnEditorKind &EditorKind();

    // Script mode: built without a window to write the CREATE text.
    TfrmTBS(TfrmObject *objectWindow, const QString &name);

    TfrmTBS(TfrmObject *objectWindow, const QString &name, int startPage);

    TvnTbsDef Values() const;

    void actCoalesceExecute();
    void popOpenClick();
    void popDelClick();

    TvnStringGrid *grdFile = nullptr;
    TvnComboBox *cmbType = nullptr;
    TvnNumEdit *txtInit = nullptr, *txtNext = nullptr, *txtMinimum = nullptr;
    TvnComboBox *cmbInit = nullptr, *cmbNext = nullptr, *cmbMinimum = nullptr;
    TvnNumEdit *txtMin = nullptr, *txtMax = nullptr, *txtPctInc = nullptr;
    TvnCheckBox *chkOnline = nullptr, *chkLogging = nullptr, *chkReadOnly = nullptr;
    TvnNumEdit *txtBlockSize = nullptr, *txtLocalSize = nullptr;
    TvnComboBox *cmbBlockSize = nullptr, *cmbLocalSize = nullptr;
    TvnComboBox *cmbExtManagement = nullptr, *cmbSegManagement = nullptr;
    QWidget *tabContents = nullptr, *tabFreeSpace = nullptr;
    TvnListView *lstObject = nullptr, *lstFreeSpace = nullptr;
    QMenu *mnuContents = nullptr;
    QAction *popOpen = nullptr, *popDel = nullptr;
    QAction *actCoalesce = nullptr;
    access::TvnOraQuery *qryTBS = nullptr, *qryFile = nullptr, *qryContents = nullptr,
                        *qryFreeSpace = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    // The users' quotas, which go with the tablespace.
    QStringList KeptLines() override;
    QString IdentityQuery() const override;
    QStringList RepairLines() override;
    // What a re-creation makes anew from the values loaded: the
    // tablespace's settings and its files.
    QList<TvnStatePart> StateParts() const override;
    bool StatePartCompared(int part) const override;
    void LoadKindPage() override;
    void CheckValues() override;
    void KindChangedIsNew() override;
    void UpdateActions() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createDefinition();
    void createListPages();
    // The data file rows of the definition page.
    void checkFiles();
    void cmbTypeChange();
    void cmbExtManagementChange();
    void fillList(TvnListView *list, access::TvnOraQuery &query, bool contents);
    QList<QTreeWidgetItem *> selectedSegments() const;

    TvnTbsDef m_loaded;
    QList<QLabel *> m_labels;
};

} // namespace vn
