#pragma once

// The performance monitor: the instance's cumulative statistics on four
// pages (system, SGA, PGA, segment I/O) with explanations, a find filter,
// the I/O page's grouping and conditions, workbook output of the page, and
// the history files saved from the pages: shown as columns beside the
// current value (as increments on request), deleted, and saved
// automatically at logoff and exit.

#include "admin/vntoolform.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QCheckBox;
class QMenu;
class QRadioButton;
class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TvnComboBox;
class TvnListView;
class TvnNumEdit;
class TvnStrEdit;

class TfrmPerform : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmPerform(TfrmObject *connection);

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"PERFORM"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The active page: 0 system, 1 SGA, 2 PGA, 3 I/O.
    int PageIndex() const;
    TvnListView *PageList() const;
    // Saves the active page as a history file; asks first and reports unless silent.
    void SaveExecute(bool silent);
    void actDeleteExecute();
    void actExcelExecute();
    // The history folder: the data folder's "stat".
    static QString HistoryFolder();
    // The automatic save at logoff and exit for a connection window; the
    // silent abort when the user cancels.
    static void AutoSaveStatistics(TfrmObject *connection);

    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actLog = nullptr, *actSave = nullptr, *actDelete = nullptr,
            *actOutput = nullptr, *actExcel = nullptr, *actExit = nullptr;
    QMenu *popLog = nullptr, *popOutput = nullptr;
    TvnNumEdit *txtLogCount = nullptr;
    QCheckBox *chkInc = nullptr;
    QTabWidget *pagStat = nullptr;
    QWidget *tabSysStat = nullptr, *tabSGASTAT = nullptr, *tabPGAStat = nullptr, *tabSegStat = nullptr;
    TvnListView *lstSysStat = nullptr, *lstSGAStat = nullptr, *lstPGAStat = nullptr, *lstSegStat = nullptr;
    QWidget *pnlFind = nullptr;
    QPushButton *btnFind = nullptr;
    TvnStrEdit *txtFind = nullptr;
    QButtonGroup *rdoGrouping = nullptr;
    TvnComboBox *cmbSchema = nullptr, *cmbObjectName = nullptr, *cmbTableSpace = nullptr;
    QListWidget *chkShowColumn = nullptr;
    // The query every statement of the window runs on.
    access::TvnOraQuery *qryStat = nullptr;
    // The note naming history files that were skipped as not ours or damaged.
    QLabel *lblNote = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QWidget *createPage(const char *name, TvnListView *&list, const QList<QPair<QString, int>> &columns,
                        bool right);
    int firstHistoryColumn() const;
    void addLogColumns(TvnListView *list, const QString &prefix, int first);
    void fillLogColumns(TvnListView *list, int first);
    void showIncrements(TvnListView *list, int first);
    QString rowKey(QTreeWidgetItem *row) const;
    void showHint(TvnListView *list);
    void loadRows(TvnListView *list);
    QString historyPrefix() const;

    QStringList m_logFiles; // of the active page's history columns, newest first
    bool m_loadFailed = false; // the last load of the page met a server error
};

// The deletion dialog of history files: one check box per file.
class TfrmStatList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStatList(QWidget *owner, const QStringList &captions);
    // True after "削除(&D)", with the checked lines marked.
    static bool Execute(QWidget *owner, const QStringList &captions, QList<bool> &marked);

    QListWidget *lstLog = nullptr;
    QPushButton *btnDelete = nullptr, *btnExit = nullptr;
};

// Registers the monitor and its automatic save.
void RegisterPerformanceMonitor();

} // namespace vn
