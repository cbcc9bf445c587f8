#pragma once

// The statistics dialog: one ANALYZE statement per selected table, index,
// cluster or partition of a connection window's object list, and the
// chained-rows table after a LIST CHAINED ROWS run.

#include "main/vnobjact.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vn
{

class TfrmObject;
class TvnNumEdit;

class TfrmAnalyze : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAnalyze(TfrmObject *objectWindow);

    // Runs the dialog modally over the window's selection.
    static void Execute(TfrmObject *objectWindow);

    // The chosen option and its details.
    TvnAnalyzeRequest Request() const;
    // The enabling that follows the option buttons.
    void rdoClick();
    // "開始": analyses the selected items; the dialog stays open.
    void btnOkClick();
    // Reads the chained-rows table into the grid.
    void OpenChainedRows();

    QRadioButton *rdoComp = nullptr, *rdoEst = nullptr, *rdoRows = nullptr, *rdoPer = nullptr,
                 *rdoDel = nullptr, *rdoCheck = nullptr, *rdoChain = nullptr, *rdoRef = nullptr;
    TvnNumEdit *txtSample = nullptr;
    QLabel *lblSample = nullptr;
    QCheckBox *chkCascade = nullptr;
    QTableWidget *grdChain = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QPointer<TfrmObject> m_objectWindow;
    QButtonGroup *m_options = nullptr;
};

} // namespace vn
