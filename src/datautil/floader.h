#pragma once

// The loader window: its first page unloads chosen tables into a control
// file and a data file each; its second runs the loader on a control file
// with the limits the user sets, through the common tool run with
// "LOAD.PRM"; the third shows what the loader said.

#include "admin/vntoolform.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace vn
{

class TvnMemo;
class TvnNumEdit;
class TvnStrEdit;
struct TLoadOption;

// The lines of "LOAD.PRM" from the load page's texts: each file only when
// its box is not blank, each number as typed only when its box is not blank,
// DIRECT=TRUE when asked for.
struct TLoadParameters
{
    QString ControlFile, DataFile, LogFile, BadFile, DiscardFile;
    QString Discard, Skip, Load, Errors, Rows, BindSize;
    bool Direct = false;
};
QStringList LoadParameterLines(const TLoadParameters &p);

// The short form of a file's folder with a trailing separator, then the
// file's own name; the bare name when the folder does not exist.
QString ShortFileName(const QString &path);

class TfrmLoader : public TvnToolForm
{
    Q_OBJECT
public:
    // `names`: "OWNER.TABLE" lines to choose at once.
    TfrmLoader(TfrmObject *connection, const QString &names);
    static void Register();

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"LOADER"_qs; }

    void FillTableLists();
    void FindLoaderTool();
    void UnloadTables();
    void RunLoader();
    void btnExecClick();
    void txtControlFileExit();
    void rdoUserIDClick();

    // The folder choice; tests replace it.
    static std::function<QString(QWidget *parent, const QString &title, const QString &start)> ChooseFolder;

    QToolBar *tolCmd = nullptr;
    QAction *btnExec = nullptr;
    QAction *btnExit = nullptr;
    QTabWidget *pagLoader = nullptr;
    QWidget *tabUnload = nullptr;
    QWidget *tabLoad = nullptr;
    QWidget *tabLog = nullptr;
    TvnStrEdit *txtSaveDir = nullptr;
    QToolButton *btnExpFile = nullptr;
    QCheckBox *chkCtlFile = nullptr;
    QCheckBox *chkDataFile = nullptr;
    QListWidget *lstSelect = nullptr;
    QListWidget *lstAll = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    TvnStrEdit *txtControlFile = nullptr;
    QToolButton *btnLoadFile = nullptr;
    TvnStrEdit *txtDataFile = nullptr;
    QToolButton *btnDataFile = nullptr;
    TvnStrEdit *txtLogFile = nullptr;
    TvnStrEdit *txtBadFile = nullptr;
    TvnStrEdit *txtDiscardFile = nullptr;
    TvnNumEdit *txtSkip = nullptr;
    TvnNumEdit *txtDiscard = nullptr;
    TvnNumEdit *txtLoad = nullptr;
    TvnNumEdit *txtErrors = nullptr;
    TvnNumEdit *txtRows = nullptr;
    TvnNumEdit *txtBindSize = nullptr;
    QGroupBox *rdoUserID = nullptr;
    QRadioButton *rdoCurrentUser = nullptr; // item 0
    QRadioButton *rdoSelectUser = nullptr;  // item 1
    QLabel *lblUserID = nullptr;
    QLabel *lblPass = nullptr;
    TvnStrEdit *txtUserID = nullptr;
    TvnStrEdit *txtPass = nullptr;
    QCheckBox *chkDirect = nullptr;
    QCheckBox *chkBackground = nullptr;
    TvnStrEdit *txtLoader = nullptr;
    QToolButton *btnLoaderPgm = nullptr;
    TvnMemo *txtLog = nullptr;

private:
    void createControls();
    QWidget *createUnloadPage();
    QWidget *createLoadPage();
    void loadOptions();
    void storeLoadOptions();
    // The names given at opening, chosen after the first fill.
    QStringList m_preset;
};

} // namespace vn
