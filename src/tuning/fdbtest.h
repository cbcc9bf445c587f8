#pragma once

// The load test window: a command list (typed, imported from a script or an
// SQL trace file) run once by each of N sessions started one per interval,
// with the finished sessions and the lock figure charted against the
// elapsed time, the log of the run, the server's system statistics of a
// completed run, and script and workbook output.

#include "admin/vntoolform.h"
#include "tuning/vndbtestrun.h"

#include <QString>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

class QChart;
class QChartView;
class QLineSeries;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TvnListView;
class TvnMemo;
class TvnNumEdit;
class TvnStrEdit;
class TvnStringGrid;

class TfrmDBTest : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmDBTest(TfrmObject *connection);
    ~TfrmDBTest() override;

    QString WindowKey() const override { return u"DBTEST"_qs; }

    // The open dialog of the import, for tests to answer; empty: cancelled.
    using TOpenFileProvider = std::function<QString(const QString &filter)>;
    static TOpenFileProvider &OpenFileProvider();

    // The command rows (the append row left out), in grid order.
    QStringList CommandRows() const;
    // Replaces the command rows.
    void SetCommandRows(const QStringList &rows);
    // Whether the window's user may read the lock figure and statistics.
    bool ShowsDbaFigures() const;

    void actExecExecute();
    void btnCancelClick();
    void btnTraceClick();
    void ImportFile(const QString &file);
    void mnuOutputScriptClick();
    void mnuOutputExcelClick();
    void btnInsertClick();
    void btnDeleteClick();
    void btnClearClick();
    void rdoUserIDClick();
    void actExecUpdate();
    // Enables or disables every control the widget holds, recursively.
    void SetAllEnabled(QWidget *widget, bool enabled);

    dbtest::TDBTestRunner *Runner() const { return m_runner; }

    QToolBar *tolCmd = nullptr, *tolCommand = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QAction *mnuOutputScript = nullptr, *mnuOutputExcel = nullptr;
    QAction *btnInsert = nullptr, *btnDelete = nullptr, *btnTrace = nullptr, *btnClear = nullptr;
    QWidget *pnlSQL = nullptr, *pnlSetting = nullptr, *pnlCommand = nullptr, *pnlExec = nullptr,
            *pnlCancel = nullptr, *pnlStat = nullptr;
    QTabWidget *pagDBTest = nullptr;
    QWidget *tabSetting = nullptr, *tabResult = nullptr;
    TvnNumEdit *txtSesCount = nullptr;
    QSpinBox *spnTime = nullptr;
    QButtonGroup *rdoUserID = nullptr;
    TvnStrEdit *txtUserID = nullptr, *txtPassword = nullptr;
    QLabel *lblUserID = nullptr, *lblPassword = nullptr;
    QCheckBox *chkError = nullptr;
    TvnStringGrid *grdCommand = nullptr;
    QSplitter *spl1 = nullptr, *spl2 = nullptr;
    TvnMemo *txtLog = nullptr;
    QPushButton *btnCancel = nullptr;
    QProgressBar *pgsProc = nullptr;
    QChartView *chtPerform = nullptr;
    QLineSeries *Series1 = nullptr, *Series2 = nullptr;
    TvnListView *lstStat = nullptr;
    access::TvnOraQuery *qryStat = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    QVBoxLayout *addPage(QWidget *&page, const char *name, const QString &caption);
    void createSettingPage();
    void createResultPage();
    void renumber();
    void gridTextSet(int col, int row, const QString &value);
    void editCommand();
    qint64 readLockWaits();
    void showProgress();
    void showSystemStats();
    void stopGathering();
    void runEnded();
    void placeErrorBox();

    dbtest::TDBTestRunner *m_runner = nullptr;
    bool m_statAvailable = false; // the version and the role allow the statistics
    bool m_gathering = false;     // this run started the statistics gathering
};

void RegisterLoadTestWindow();

} // namespace vn
