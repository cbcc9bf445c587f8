#pragma once

// The view editor: a view's columns with their comments, its CREATE OR
// REPLACE text, its rows, the plan of the query the data page sends, its
// privileges and dependencies. A compile of an existing view runs the
// CREATE texts of the view's triggers again after its own statements, each
// in the state it had.

#include "editors/objects/vnobjedit.h"
#include "main/vnfactory.h"

#include <functional>

class QListWidget;
class QToolButton;

namespace vn
{

namespace platform
{
class Worksheet;
}

class TfraDataPage;
class TfraExplan;
class TvnStringGrid;
class TfrmView;
// Fills a worksheet with the definition sheet of a view an editor has
// loaded, as the report definition of that name lays it out.
using TViewDocWriter = std::function<void(TfrmView &view, const QString &definition,
                                          platform::Worksheet &sheet)>;
// Writes the definition sheet of the view an editor shows into a workbook
// the user chooses.
using TViewReportClick = std::function<void(TfrmView &view, const QString &definition)>;

class TfrmView : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &ViewKind();

    // An interactive editor; an empty name makes a new view. Start pages:
    // 0 definition, 1 source, 2 data, 3 dependencies, 4 privileges.
    TfrmView(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
             int recordLimit);
    // Writes the view's CREATE text (for the target owner and name when both
    // are given); nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);
    // Loads the view without a window and hands it to the writer; a missing
    // view writes nothing.
    static void CreateDocSheet(TfrmObject *objectWindow, const QString &definition, const QString &owner,
                               const QString &name, platform::Worksheet &sheet, const TViewDocWriter &writer);
    // The definition-sheet entries of the object and output menus, one per
    // view definition; they stay off while no report writer is installed.
    void BuildReportMenu();
    // Writes the definition sheet of that definition through the installed
    // report writer; nothing for an empty name.
    void ReportMenuClick(const QString &definition);

    enum { colName = 0, colType, colSize, colNotNull, colDefault, colComment };

    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    // The CREATE text in the source form, whatever page is active.
    QStringList SourceDDL();
    // Leaving the owner box (`schema`) or the name box of a new view.
    void txtNameExit(bool schema);
    void actDataGenerateExecute();
    void actPrintExecute();
    void actSaveExecute();
    // The CREATE text into a file (WriteLinesTo).
    void SaveScript(const QString &fileName);
    void UpdateActions() override;
    void ChangedIsNew() override;

    QWidget *pnlFieldTop = nullptr;
    TvnStrEdit *txtComment = nullptr;
    TvnStringGrid *grdColumn = nullptr;
    QWidget *tabData = nullptr;
    QWidget *tabExplan = nullptr;
    TfraDataPage *fraDataPage = nullptr;
    TfraExplan *fraExplan = nullptr;
    QAction *actDataGenerate = nullptr;
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QToolButton *btnOutput = nullptr;
    access::TvnOraQuery *qryView = nullptr;
    access::TvnOraQuery *qryComment = nullptr;
    access::TvnOraQuery *qryColumn = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    void GetCreateDDL(QStringList &lines) override;
    void LoadKindPage() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // What the source page's CREATE OR REPLACE writes anew: the query, the
    // columns and the comments. The other pages change only what they show
    // changed.
    QList<TvnStatePart> StateParts() const override;
    bool StatePartCompared(int part) const override;

private:
    TfrmView(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createControls();
    // The trigger scripts that follow every statement list of an existing view.
    QStringList triggerLines();
    bool m_compiling = false;
    QString m_enterOwner, m_enterName;
};

void RegisterViewEditor();

// Installs the definition-sheet writer of views and the editors' report
// entry handler (empty ones take them away) and registers the view class
// again with or without its definition sheets.
void SetViewDocWriter(TViewDocWriter writer, TViewReportClick click = {});

} // namespace vn
