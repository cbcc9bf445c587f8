#pragma once

// The database information window: the SGA with its tuning indicators
// coloured by fixed thresholds, the memory parameters changed with ALTER
// SYSTEM, the initialization parameters with in-place change, the redo log
// groups and members (add, drop, switch) and the server's version banners.

#include "admin/vndbinfo.h"
#include "admin/vntoolform.h"

#include <QList>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace vn
{

class TvnComboBox;
class TvnListView;
class TvnNumEdit;
class TvnStrEdit;
class TvnTreeNode;
class TvnTreeView;

class TfrmDB : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmDB(TfrmObject *connection);

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"DB"_qs; }

    // The SGA page's display step: the size panels from the figures.
    void cmbSizeChange();
    void btnCommitClick();
    void btnSharedPoolSizeClick();
    void btnBufferCacheSizeClick();
    void btnSGASizeClick();
    void btnPGAAggregateTargetClick();
    void lstParameterDblClick();
    void popLogFilePopup();
    void mnuAddGroupClick();
    void mnuAddMemberClick();
    void mnuDropGroupClick();
    void mnuDropMemberClick();
    void mnuSwitchClick();
    // The colour a panel shows for an indicator.
    static QColor IndicatorColor(TvnIndicator indicator);

    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QTabWidget *pagDB = nullptr;
    QWidget *tabSGA = nullptr, *tabMemory = nullptr, *tabParam = nullptr, *tabLogFile = nullptr,
            *tabVersion = nullptr;

    QLabel *pnlTotal = nullptr, *pnlFixed = nullptr, *pnlVariable = nullptr, *pnlLCSize = nullptr,
           *pnlLCHit = nullptr, *pnlLCMiss = nullptr, *pnlLCRate = nullptr, *pnlDCSize = nullptr,
           *pnlDCHit = nullptr, *pnlDCMiss = nullptr, *pnlDCRate = nullptr, *pnlJVSize = nullptr,
           *pnlJVUsed = nullptr, *pnlJVFree = nullptr, *pnlJVRate = nullptr, *pnlOther = nullptr,
           *pnlFree = nullptr, *pnlFreeRate = nullptr, *pnlDBSize = nullptr, *pnlDBHit = nullptr,
           *pnlDBMiss = nullptr, *pnlDBRate = nullptr, *pnlDBHint = nullptr, *pnlRLSize = nullptr,
           *pnlRLRate = nullptr;

    TvnNumEdit *txtSharedPoolSize = nullptr, *txtBufferCacheSize = nullptr, *txtLargePoolSize = nullptr,
               *txtJavaPoolSize = nullptr, *txtPGAAggregateTarget = nullptr;
    TvnComboBox *cmbSharedPoolSize = nullptr, *cmbBufferCacheSize = nullptr, *cmbLargePoolSize = nullptr,
                *cmbJavaPoolSize = nullptr, *cmbPGAAggregateTarget = nullptr;
    QPushButton *btnSharedPoolSize = nullptr, *btnBufferCacheSize = nullptr, *btnSGASize = nullptr,
                *btnPGAAggregateTarget = nullptr, *btnCommit = nullptr;
    QLabel *pnlSGASize2 = nullptr, *pnlSharedPoolSize3 = nullptr, *pnlLargePoolSize3 = nullptr,
           *pnlJavaPoolSize3 = nullptr;

    TvnStrEdit *txtFind = nullptr;
    QPushButton *btnFind = nullptr;
    TvnListView *lstParameter = nullptr;

    TvnTreeView *lstLogFile = nullptr;
    QMenu *popLogFile = nullptr;
    QAction *mnuAddGroup = nullptr, *mnuAddMember = nullptr, *mnuDropGroup = nullptr, *mnuDropMember = nullptr,
            *mnuSwitch = nullptr;

    QListWidget *lstVersion = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SizeRow
    {
        TvnNumEdit *size;
        TvnComboBox *unit;
        const char *parameter;
        const char *statement;
    };
    void createControls();
    QWidget *createSgaPage();
    QWidget *createMemoryPage();
    QWidget *createParameterPage();
    QWidget *createLogFilePage();
    void loadSga();
    void loadMemory();
    void loadParameters();
    void loadLogFiles();
    void loadVersion();
    qint64 rowBytes(const SizeRow &row) const;
    TvnTreeNode *selectedGroup() const;
    bool copyParameter();

    QList<SizeRow> m_sizes;
    // The SGA figures of the last load (bytes).
    double m_fixed = 0, m_variable = 0, m_libraryCache = 0, m_dictionaryCache = 0, m_buffers = 0, m_redo = 0,
           m_free = 0, m_javaUsed = 0, m_javaFree = 0;
};

// Registers the database information window with the window factories.
void RegisterDatabaseWindow();

} // namespace vn
