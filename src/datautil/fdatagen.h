#pragma once

// The test-data generator's window: one rule per column of a table or view,
// edited on the rule page of the chosen column, checked, kept in the table's
// settings document, and run (or test-run into a temporary copy) on the
// connection window's main connection.

#include "datautil/vndatagen.h"
#include "datautil/vndatagendoc.h"
#include "main/vnforms.h"
#include "sqltools/rdata.h"

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

class TvnComboBox;
class TvnListView;
class TvnNumEdit;
class TvnStringGrid;

class TfrmDataGenerate : public TvnForm, public TfraDataHost
{
    Q_OBJECT
public:
    TfrmDataGenerate(TfrmObject *connection, const QString &schema, const QString &table);
    ~TfrmDataGenerate() override;

    // The registry entry "TfrmDataGenerate" (the table and view editors'
    // hand-over).
    static void Register();

    QString WindowKey() const override { return QStringLiteral("DATAGENERATE"); }

    // --- What the window does, callable from tests as from its buttons.
    void LoadColumns();
    void LoadSettingsDocument();
    void SaveSettingsDocument();
    void ShowRule();
    void StoreRule();
    // False after a refusal (shown, focus moved).
    bool InputCheck();
    void btnExecClick();
    void btnTestClick();
    void rdoNormalClick();
    void cmbMasterTableSelect();

    const TColRules &Rules() const { return m_columns.Rules; }
    TDataGenSettings CurrentSettings() const;
    // The seed of the next run and test; a run draws a new one afterwards,
    // a test keeps it, so a test shows what the next run inserts.
    quint64 Seed = 0;
    TDataGenResult LastResult;

    // TfraDataHost
    TDataHostKind DataHostKind() const override { return TDataHostKind::Other; }
    QWidget *HostWidget() override { return this; }
    void ExecSQL(const QString &sql) override;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr, *btnTest = nullptr, *btnExit = nullptr;
    TvnComboBox *cmbSchema = nullptr;
    QLineEdit *txtName = nullptr;
    QTabWidget *pagGenerate = nullptr;
    QWidget *tabOption = nullptr, *tabLog = nullptr;
    QGroupBox *grpOption = nullptr;
    QRadioButton *rdoNormal = nullptr, *rdoMaster = nullptr;
    QLabel *lblCount = nullptr, *lblMaster = nullptr, *lblCount2 = nullptr, *lblCount3 = nullptr;
    TvnNumEdit *txtCount = nullptr, *txtCountFrom = nullptr, *txtCountTo = nullptr;
    TvnComboBox *cmbMasterSchema = nullptr, *cmbMasterTable = nullptr;
    TvnListView *lstColumn = nullptr;
    QLabel *lblSetType = nullptr, *lblNull = nullptr;
    TvnComboBox *cmbSetType = nullptr;
    QSpinBox *updNull = nullptr;
    QStackedWidget *pagSetType = nullptr;
    QWidget *tabNone = nullptr, *tabNumber = nullptr, *tabDate = nullptr, *tabStr = nullptr,
            *tabIn = nullptr, *tabVariable = nullptr, *tabTemplate = nullptr,
            *tabLinkColumn = nullptr, *tabMasterColumn = nullptr;
    QLabel *lblMarume = nullptr;
    TvnNumEdit *txtNumFrom = nullptr, *txtNumTo = nullptr, *txtMarume = nullptr;
    QCheckBox *chkZeros = nullptr, *chkPrefix = nullptr, *chkStrFull = nullptr;
    QLineEdit *txtPrefix = nullptr, *txtStrDigit = nullptr, *txtTemplateSep = nullptr;
    TvnComboBox *cmbDateType = nullptr, *cmbStrType = nullptr, *cmbTemplate1 = nullptr,
                *cmbTemplate2 = nullptr, *cmbLinkOwner = nullptr, *cmbLinkTable = nullptr,
                *cmbLinkColumn = nullptr, *cmbColumn = nullptr;
    QLabel *lblStrDigit = nullptr;
    QDateTimeEdit *dtpDateFrom = nullptr, *dtpDateTo = nullptr;
    TvnStringGrid *grdIn = nullptr;
    QPlainTextEdit *txtVariable = nullptr;
    QPlainTextEdit *txtLog = nullptr;
    TfraData *fraData = nullptr;
    QStatusBar *stsDatagen = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWidgets();
    QWidget *buildRulePages();
    void lstColumnSelectItem();
    void cmbSetTypeSelect();
    void controlChanged();
    int selectedRule() const;
    int chosenSetType() const;
    bool keyed(const TColParams &rule) const;
    void setDefaultRules();
    void columnTypeTexts(QStringList &out);
    void passRulesThroughEditor();
    void fillColumnNames(TvnComboBox *box, const QString &owner, const QString &table);
    bool fixedValueValid(const QStringList &lines);
    void focusRefusal(const TDataGenRefusal &refusal);
    TDataGenHost host();
    std::unique_ptr<TDataGenRunner> makeRunner();
    void log(const QString &line);

    QString m_schema, m_table;
    TDataGenColumns m_columns;
    QStringList m_parentColumns;
    bool m_loading = false;
    bool m_settingsOffered = false;
};

} // namespace vn
