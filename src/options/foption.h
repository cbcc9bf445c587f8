#pragma once

// The options dialog: the general settings, the formatter's layout and the
// shortcuts of the main window's actions, changed in memory on OK and
// applied to the windows already open (the store is written at exit).

#include "common/vnsettings.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vn
{

class TvnMemo;

// The shortcut text of a key typed on the shortcut tree ("Ctrl+Shift+A" in
// the order Shift, Ctrl, Alt), or nothing when the key cannot be assigned:
// letters and digits need Shift, Ctrl or Alt; F1 to F10 and the punctuation
// keys are taken with or without them; everything else is refused.
std::optional<QString> AssignableShortcutText(int key, Qt::KeyboardModifiers modifiers);

// A folder box's text as stored: trimmed, and ending with "/" unless empty
// (an empty box keeps the default folder rather than naming the root).
QString CompleteFolder(const QString &text);

// The message that refuses an Oracle home, empty when the folder holds the
// client library ("<home>/lib/libclntsh.so" or "<home>/libclntsh.so").
QString CheckOracleHome(const QString &home);

class TfrmOption : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmOption(QWidget *parent);
    ~TfrmOption() override;

    // Shows the dialog modally; true after OK (settings stored and applied).
    static bool Execute();

    void LoadControls();
    void StoreControls();
    // The checks of OK in their order; the first failing one shows its page,
    // focuses its control and warns, and the dialog stays open.
    void btnOkClick();
    // A key typed on the shortcut tree's selected row; true when it was
    // taken (Space clears, an assignable key sets unless another row holds
    // the same text).
    bool lstShortCutKey(int key, Qt::KeyboardModifiers modifiers);
    // The formatter preview from the page's controls, the settings left as
    // they were.
    void FormatChange();

    QTabWidget *pagOption;
    QPushButton *btnOk, *btnCancel, *btnHelp;

    // "オブジェクトリスト"
    QGroupBox *rdoSort;
    QButtonGroup *grpSort;
    QGroupBox *grpObjType;
    std::vector<QToolButton *> objTypeButtons;
    QCheckBox *chkUserFirst, *chkData, *chkProgress, *chkRowSelect, *chkDelErr, *chkFind,
        *chkFindAuto;
    // "定義情報"
    QComboBox *cmbOpenMode;
    QCheckBox *chkShowDDL, *chkCloseDDL, *chkBackupData, *chkPurgeTable, *chkDefaultAutoQuote,
        *chkShowStorageSource, *chkShowColumnSource, *chkBeforeSource, *chkBeforeSrcDialog,
        *chkBeforeSrcRenum, *chkBeforeSrcHead, *chkAfterSource, *chkAfterSrcDialog,
        *chkAfterSrcRenum, *chkAfterSrcHead;
    QGroupBox *grpBeforeSource, *grpAfterSource;
    QLineEdit *txtBeforeSource, *txtAfterSource;
    QPushButton *btnBeforeSource, *btnAfterSource;
    // "SQL実行"
    QLineEdit *txtSQLBuf;
    QCheckBox *chkUsePartial;
    QListWidget *lstDiagramFontName, *lstGridFontName;
    QLineEdit *txtDiagramFontSize, *txtGridFontSize;
    QPlainTextEdit *txtDiagramFontSample, *txtGridFontSample;
    // "データ"
    QListWidget *lstDataFontName;
    QLineEdit *txtDataFontSize;
    QPlainTextEdit *txtDataFontSample;
    QGroupBox *rdoDataShowMode;
    QButtonGroup *grpDataShowMode;
    QLineEdit *txtDataColWidthH, *txtDataColWidthV, *txtDefTopRecord;
    QCheckBox *chkShowWhereGrid, *chkWhereAutoQuote, *chkUpdateToCommit, *chkUpdateMode,
        *chkShowNull;
    QComboBox *cmbDateFormat, *cmbTimeFormat, *cmbNLSDateFormat;
    // "整形出力"
    QLineEdit *txtIndent;
    QGroupBox *rdoItemReturn, *rdoReservePos, *rdoCommaPos, *rdoAndPos, *rdoReserveTran,
        *rdoItemTran;
    QButtonGroup *grpItemReturn, *grpReservePos, *grpCommaPos, *grpAndPos, *grpReserveTran,
        *grpItemTran;
    TvnMemo *txtFormat;
    // "キー操作"
    QTreeWidget *lstShortCut;
    // "外部出力"
    QLineEdit *txtExcelDir, *txtFormSQL, *txtSQLTop, *txtFormMatrix, *txtMatrixRow,
        *txtMatrixCol, *txtFileDir;
    QPushButton *btnExcelDir, *btnFormSQL, *btnFormMatrix, *btnFileDir;
    QGroupBox *rdoExcel, *rdoExcelTitle, *rdoPasteColumn, *rdoPasteTitle;
    QButtonGroup *grpExcel, *grpExcelTitle, *grpPasteColumn, *grpPasteTitle;
    QCheckBox *chkExcelRefresh, *chkExcelDialog, *chkPasteDialog;
    QComboBox *cmbSQLLeft;
    // "詳細設定"
    QLineEdit *txtOutputBuf, *txtPlanTable, *txtPlanTableID, *txtCrossLevel, *txtTempDir,
        *txtOracleHome, *txtDataGenCommit;
    QPushButton *btnTempDir, *btnOracleHome;
    QCheckBox *chkUseLowerName, *chkDebugDialog, *chkDebugCompile, *chkCodeAssist,
        *chkPerformDialog;
    QGroupBox *rdoPerformMode;
    QButtonGroup *grpPerformMode;
    QSpinBox *spnPerformDay;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field
    {
        std::function<void()> load;
        std::function<void()> store;
    };
    void bind(QCheckBox *box, bool &value);
    void bind(QButtonGroup *group, qint32 &value);
    void bind(QButtonGroup *group, quint8 &value);
    void bind(QComboBox *list, qint32 &value);
    void bind(QComboBox *list, quint8 &value);
    void bind(QLineEdit *box, QString &value);
    void bind(QLineEdit *box, qint32 &value);
    void bindFont(QListWidget *list, QLineEdit *size, QPlainTextEdit *sample, QString &name,
                  qint32 &pointSize);
    void buildShortCutTree();
    void updateEnabling();
    void fontSizeExit(QLineEdit *size, QPlainTextEdit *sample);
    bool refuse(QWidget *page, QWidget *control, const QString &message);
    void pickFolder(QLineEdit *box, const QString &caption);
    void pickWorkbook(QLineEdit *box);
    void txtIndentChange();
    TFormatOption formatFromControls() const;

    std::vector<Field> m_fields;
    TFormatOption m_savedFormat;
    int m_previewIndent = -1;
    qint32 m_treeSortAtOpen = 0;
};

// Every open data grid's query follows the "UpdateToCommit" setting.
void ApplyUpdateToCommit();

void RegisterOptionDialog();

} // namespace vn
