#pragma once

// The statistics dialog: one ANALYZE statement per selected table, index,
// cluster or partition of a connection window's object list, and the
// chained-rows table after a LIST CHAINED ROWS run.

#include "main/vnobjact.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vn
{

namespace access
{
class TvnOraQuery;
}
namespace db
{
class TDataSource;
}
class TfrmObject;
class TvnDBGridV;
class TvnNumEdit;

class TfrmAnalyze : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAnalyze(TfrmObject *objectWindow);
    ~TfrmAnalyze() override;

    // Runs the dialog modally over the window's selection.
    static void Execute(TfrmObject *objectWindow);

    // The chosen option and its details.
    TvnAnalyzeRequest Request() const;
    // The enabling that follows the option buttons.
    void rdoClick();
    // "開始": analyses the selected items; the dialog stays open.
    void btnOkClick();
    // The chained-rows table, on the connection window's main connection.
    access::TvnOraQuery *qryChain() const { return m_qryChain.get(); }

    QRadioButton *rdoComp = nullptr, *rdoEst = nullptr, *rdoRows = nullptr, *rdoPer = nullptr,
                 *rdoDel = nullptr, *rdoCheck = nullptr, *rdoChain = nullptr, *rdoRef = nullptr;
    TvnNumEdit *txtSample = nullptr;
    QLabel *lblSample = nullptr;
    QCheckBox *chkCascade = nullptr;
    TvnDBGridV *grdChain = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QPointer<TfrmObject> m_objectWindow;
    QButtonGroup *m_options = nullptr;
    std::unique_ptr<access::TvnOraQuery> m_qryChain;
    std::unique_ptr<db::TDataSource> m_dsrChain;
};

} // namespace vn
