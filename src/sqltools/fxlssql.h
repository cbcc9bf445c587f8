#pragma once

// The options of a result's workbook output ("EXCEL出力(SQL結果)"): file,
// sheet, template, direction, start cell, re-read and titles. OK stores the
// choices in the settings.

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vn
{

class TfrmXlsSQL : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmXlsSQL(QWidget *owner = nullptr);

    QLineEdit *txtFileName = nullptr, *txtSheetName = nullptr, *txtFormFile = nullptr;
    QPushButton *btnSaveFile = nullptr, *btnFormFile = nullptr;
    QGroupBox *rdoExcel = nullptr, *rdoExcelTitle = nullptr, *grpStart = nullptr;
    QButtonGroup *directions = nullptr, *titles = nullptr;
    QComboBox *cmbColumn = nullptr;
    QLineEdit *txtRow = nullptr;
    QCheckBox *chkRefresh = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    void btnSaveFileClick();
    void btnFormFileClick();
    void btnOkClick();
    void btnCancelClick();

    // What the file buttons' dialogs answer (tests answer here); an empty
    // name is Cancel.
    using TFileNameProvider =
        std::function<QString(bool save, const QString &start, const QString &filter)>;
    static TFileNameProvider &FileNameProvider();
};

} // namespace vn
