#pragma once

// The STATSPACK window, for a connection logged on as the STATSPACK owner:
// the stored snapshots, a new snapshot at a chosen level, the report
// between two snapshots through SQL*Plus shown with explanations of its
// sections, and the deletion of chosen or all snapshots through the purge
// and truncate scripts.

#include "admin/vntoolform.h"
#include "common/vnsettings.h"

#include <functional>

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QToolBar;

namespace vn
{

class TvnListView;
class TvnMemo;
class TvnStrEdit;

class TfrmStatsPack : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmStatsPack(TfrmObject *connection);

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"STATSPACK"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // Whether the connected user owns the package STATSPACK and the table STATS$SNAPSHOT.
    bool HasStatspack();
    void LoadSnapshots();
    void actExecExecute();
    void actViewExecute();
    void actPurgeExecute();
    void actTruncateExecute();
    // The section title under the log's caret: it is selected and its
    // explanation becomes the log's hint.
    void txtLogClick();

    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actView = nullptr, *actDelete = nullptr, *actExit = nullptr,
            *actPurge = nullptr, *actTruncate = nullptr;
    QWidget *pnlOption = nullptr, *pnlLog = nullptr;
    QGroupBox *grpSnapshot = nullptr, *grpStatspackView = nullptr, *grpSnapshotDel = nullptr;
    TvnStrEdit *txtSQLPlusPgm = nullptr, *txtReportFile = nullptr, *txtStatsPack = nullptr,
               *txtPurge = nullptr, *txtTruncate = nullptr;
    QPushButton *btnSQLPlusPgm = nullptr, *btnReportFile = nullptr, *btnStatsPack = nullptr,
                *btnPurge = nullptr, *btnTruncate = nullptr;
    TvnListView *lstSnapshot = nullptr;
    TvnMemo *txtLog = nullptr;
    QMenu *popStatspack = nullptr, *mnuStatspack = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void defaultPaths();
    void updateActions();
    // The checks of a run's boxes: empty boxes, then missing files.
    void checkBoxes(TvnStrEdit *script, bool withReport);
    // Asks before a script whose name is none of `names`; the silent abort
    // unless the answer is Yes.
    static void confirmScript(TvnStrEdit *script, const QStringList &names,
                              const QString &question);
    // Runs SQL*Plus on a script with its answers, the answer file written
    // first; false when SQL*Plus could not be run.
    bool runScript(const QString &script, const QString &answerFile, const QStringList &answers);
    // Purge or truncation: the checks and questions, then `run` with the
    // settings stored; the list is read again however it ended.
    void runDeletion(TvnStrEdit *script, const QString &name, const QString &otherScript,
                     const QString &question, QString TStatsOption::*setting,
                     const std::function<bool()> &run);
    void showReport(const QString &text);
    void browse(TvnStrEdit *box, const QString &filter, bool save);

    bool m_opening = true;
    // The connection of the box's entry while the window was valid.
    QPointer<TfrmObject> m_selection;
};

void RegisterStatsPackWindow();

} // namespace vn
