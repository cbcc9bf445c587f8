#pragma once

// The export front end: the user picks the whole database, users, tables or
// tablespaces and the export options, and the window writes "EXP.PRM" and
// runs Oracle's export tool on it, watched or in the background.

#include "datautil/vnexpimp.h"
#include "datautil/vntoolfront.h"

class QListWidget;
class QToolBar;

namespace vn
{

class TfrmExp : public TfrmToolFront
{
    Q_OBJECT
public:
    // `mode` 0 database, 1 users, 2 tables, 3 tablespaces; `names` the names
    // to preselect, one a line (CR LF), of which those the candidate list
    // holds are chosen.
    TfrmExp(TfrmObject *connection, int mode, const QString &names);

    // The window class of the factories, with the import window's.
    static void Register();

    // The candidate lists anew for the chosen mode.
    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"EXPORT"_qs; }
    // Only the height is restored: the window is always 846 wide.
    void LoadWindowSettings() override;

    void btnExecClick();
    void RunExport();
    void FindExportTool();
    void rdoModeClick();
    void btnExpFileClick();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    // The parameter file's content for the controls as they stand.
    TExpParameters Parameters() const;

    TvnRadioGroup *rdoMode = nullptr;
    TvnStrEdit *txtExpFile = nullptr;
    QPushButton *btnExpFile = nullptr;
    QListWidget *lstSelect = nullptr, *lstAll = nullptr;
    QToolBar *tolInsDel = nullptr;
    QAction *btnInsAll = nullptr, *btnIns = nullptr, *btnDel = nullptr, *btnDelAll = nullptr;
    QCheckBox *chkCompress = nullptr, *chkConsistent = nullptr, *chkRecord = nullptr;
    TvnRadioGroup *rdoIncType = nullptr, *rdoStatics = nullptr;

private:
    void createSelectPage();
    void createOptions();
    void loadSettings();
    void preselect(const QString &names);
};

} // namespace vn
