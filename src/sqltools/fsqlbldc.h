#pragma once

// The join dialog of the SQL builder: the two columns of a join, its
// operator and which side keeps all its rows; or the join deleted.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace vn
{

class TvnSQLBuildModel;
struct TvnSQLBuildConnect;

class TfrmSQLBldConnect : public QDialog
{
    Q_OBJECT
public:
    TfrmSQLBldConnect(TvnSQLBuildConnect *join, QWidget *parent);

    // Edits the join in place; true after OK, and after Delete, which frees
    // the join from the model. The caller repaints and regenerates on true.
    static bool Execute(TvnSQLBuildModel &model, TvnSQLBuildConnect *join,
                        QWidget *parent = nullptr);

    // Writes the controls into the join.
    void Apply();
    bool DeleteChosen() const { return m_delete; }

    QGroupBox *grpTable1 = nullptr, *grpTable2 = nullptr;
    QComboBox *cmbColumn1 = nullptr, *cmbColumn2 = nullptr;
    QCheckBox *chkLeftFull = nullptr, *chkRightFull = nullptr;
    QGroupBox *rdoConnectType = nullptr;
    QButtonGroup *connectTypes = nullptr;
    QPushButton *btnOk = nullptr, *btnDelete = nullptr, *btnCancel = nullptr,
                *btnHelp = nullptr;

private:
    TvnSQLBuildConnect *m_join;
    bool m_delete = false;
};

} // namespace vn
