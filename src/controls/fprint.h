#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vn
{

struct TvnPrintOption;

// The print dialog and the print loop. A caller hands Execute a routine that
// renders its document into prtData (BeginPages, PrintLines, EndPages, or
// drawing on the page canvases itself); the loop then prints those pages or
// previews them, and from the preview the dialog comes back to print.
class TfrmPrint : public QDialog
{
    Q_OBJECT
public:
    using RenderRoutine = std::function<void(QWidget *form)>;

    explicit TfrmPrint(QWidget *owner = nullptr);

    // The print and preview loop; nothing happens without a routine.
    static void Execute(const QString &title, const RenderRoutine &render, QWidget *form);
    // A render routine's brackets: the first page already exists after
    // BeginPages; EndPages belongs in the routine's cleanup path.
    static void BeginPages();
    static void EndPages();
    // Lays the lines out on pages of the print font, the title centred above
    // and the page number centred below each page. With `restartNumbers`
    // the numbers of this text start again at 1.
    static void PrintLines(const QString &title, const QStringList &lines, bool restartNumbers);

    QString title() const { return m_title; }
    // Loads the printers, fonts and the settings into the controls.
    void LoadSettings(const TvnPrintOption &option);
    // The controls' settings into the printer and into `option`.
    void ApplyDeviceSettings();
    void StoreSettings(TvnPrintOption &option) const;
    // Sends prtData's pages to the printer with this dialog's copies and
    // range. Errors abort the job and reach the caller.
    void PrintPages();

    int Copies() const;

private:
    void btnOkClick();
    void btnPreviewClick();
    void btnPropertyClick();
    void printerChosen(int index);
    void orientationChosen();
    void updateEnabling();

    QString m_title;
    QComboBox *cmbPrinterName;
    QPushButton *btnProperty;
    QLineEdit *txtCopies;
    QSpinBox *btnCopies;
    QCheckBox *chkCollate;
    QButtonGroup *grpOrientation;
    QRadioButton *rdoPortrait;
    QRadioButton *rdoLandscape;
    QSpinBox *btnTopMargin;
    QSpinBox *btnBottomMargin;
    QSpinBox *btnLeftMargin;
    QSpinBox *btnRightMargin;
    QRadioButton *rdoRangeAll;
    QRadioButton *rdoRangeSelect;
    QLineEdit *txtRangeFrom;
    QLineEdit *txtRangeTo;
    QLabel *lblRangeTo;
    QListWidget *lstFontName;
    QSpinBox *txtFontSize;
    QPushButton *btnOk;
    QPushButton *btnPreview;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
};

} // namespace vn
