#pragma once

// The materialized view log editor: the log of one master table, named by
// the table's owner and name. Shows what the log records and its storage,
// creates, alters, re-creates and drops it, and shows the rows it holds.

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnloadstate.h"
#include "editors/tables/vnmviewlogddl.h"
#include "main/vnfactory.h"

#include <memory>
#include <optional>

class QPainter;

namespace vn
{

namespace db
{
class TDataSource;
}

class TDBGridItem;
class TfraStorage;
class TvnDBGridV;

class TfrmMViewlog : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &MViewlogKind();

    // An interactive editor of the log on owner.table; an empty table makes
    // a new log. Ends with the silent abort when the window is already open
    // or the log cannot be read. Start pages: 0 definition, 1 source, 2 the
    // log's rows, any other the storage page.
    TfrmMViewlog(TfrmObject *objectWindow, const QString &owner, const QString &table,
                 int startPage);
    ~TfrmMViewlog() override;

    // The log table the dictionary named at the last load.
    QString LogTable() const { return m_logTable; }

    void Compile(QObject *sender) override;
    void UpdateActions() override;
    bool ObjectExists(const QString &owner, const QString &name) override;
    // A cell of the log page: "(NULL)" in blue for a null with the setting
    // on, numbers to the right, RAW in hexadecimal, LONG as plain text.
    void grdLogDrawColumnCell(QPainter &p, const QRect &rect, TDBGridItem *item,
                              bool highlighted);

    QWidget *pnlTable = nullptr;
    TvnComboBox *cmbTableOwner = nullptr;
    TvnComboBox *cmbTableName = nullptr;
    TvnComboBox *cmbKey = nullptr;
    QWidget *tabLog = nullptr;
    TvnDBGridV *grdLog = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    access::TvnOraQuery *qryMViewlog = nullptr;
    access::TvnOraQuery *qryLog = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    QString DropStatement() const override;
    QStringList MovedDropLines() const override;
    QStringList RestoreLines() override;
    QString IdentityQuery() const override;
    QString RemadeNote() const override;
    QStringList SourceStatements() const override;
    // A log that records the primary key needs one on its table.
    void CheckValues() override;
    void LoadKindPage() override;
    void KindChangedIsNew() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a re-creation rebuilds of the log, and its reading at the last
    // load.
    QList<TLoadAspect> loadAspects() const;
    TLoadRows m_loadState;
    void createDefinition();
    // What the key box adds to what the loaded log records ("ROWID",
    // "PRIMARY KEY"), made by ALTER ... ADD; empty when the change is none
    // or takes something away.
    QString keyAddition() const;
    // The CREATE the boxes and the storage page make.
    QStringList createLines() const;
    // The source page's text as an ALTER of the log as loaded, when it only
    // adds to what the log records.
    std::optional<QStringList> sourceAsAlter() const;
    int serverVersion() const;
    QString boxOwner() const;
    QString boxTable() const;
    QString m_logTable;
    // The log as loaded, for what the window does not show.
    std::optional<TMViewLogShape> m_loadedShape;
    std::unique_ptr<db::TDataSource> m_dsrLog;
};

// The CREATE of the log on owner.table as the server holds it now (what it
// records, its filter columns, new values), without storage; empty when the
// table has no log.
// The materialized view log on a table as the dictionary describes it;
// none when the table has no log.
std::optional<TMViewLogShape> MViewLogShapeOf(TfrmObject *objectWindow, const QString &owner,
                                              const QString &table);
QStringList MViewLogScript(TfrmObject *objectWindow, const QString &owner, const QString &table);

// Before the log `logTable` of owner.master is dropped, by itself or with
// its master: the changes it holds that its views have not taken are
// named, and refreshed into the views first when the user says so. Ends
// with the silent abort when the user stops. `remaking` opens the sentence
// that says what loses them ("ログを作り直すと").
void AskMViewLogPendingChanges(TfrmObject *objectWindow, const QString &owner, const QString &master,
                               const QString &logTable, const QString &remaking);
// The materialized views a fast refresh of owner.master's log serves, as
// owner.name; those this user cannot see are not among them.
QStringList MViewLogFastViews(TfrmObject *objectWindow, const QString &owner, const QString &master);
// What a log made again means to the views that read it; `views` are named
// when given.
QString MViewLogRemadeNote(const QStringList &views = {});

void RegisterMViewlogEditor();

} // namespace vn
