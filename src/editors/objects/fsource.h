#pragma once

// The stored code editor: procedures, functions, packages and bodies, types
// and bodies and Java sources, edited as their whole CREATE text and
// compiled through the connection window's script service, with the
// compilation errors listed under the text and a double-click putting the
// caret on the place. New objects start from a template of the kind; a
// sample of the kind opens beside the editor.

#include "editors/objects/vnobjedit.h"
#include "editors/objects/vnsourceddl.h"
#include "main/vnfactory.h"

#include <QPointer>

class QListWidget;
class QSplitter;
class QToolButton;

namespace vn
{

class TfrmSample;

class TfrmSource : public TvnObjectEditor
{
    Q_OBJECT
public:
    // The kind's description for the codes 48 and 51 to 56.
    static const TvnEditorKind &SourceKind(int kind);

    // An interactive editor; an empty name makes a new object. Ends with
    // the silent abort when the window is open already or the source
    // cannot be read.
    TfrmSource(TfrmObject *objectWindow, const QString &owner, const QString &name, int kind,
               int startPage);
    // Writes the object's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    int ObjectKind() const { return Kind().Kind; }

    void Compile(QObject *sender) override;
    // Lists the errors the server holds for the object; true when any.
    bool ShowCompileErrors();
    void lstErrorDblClick();
    // Leaving the owner box (`schema`) or the name box of a new object:
    // the template into an empty text, else the old owner or name renamed
    // inside the text.
    void txtNameExit(bool schema);
    void actDeleteExecute();
    void actExecExecute();
    void actPrintExecute();
    void actSaveExecute();
    void actSampleExecute();
    void UpdateActions() override;

    QSplitter *spl1 = nullptr;
    QListWidget *lstError = nullptr;
    QAction *actExec = nullptr;
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QAction *actSample = nullptr;
    QToolButton *btnOutput = nullptr;
    access::TvnOraQuery *qrySource = nullptr;
    access::TvnOraQuery *qryError = nullptr;
    // The editor's sample window, made on the first request.
    QPointer<TfrmSample> SampleWindow;

    void ChangedIsNew() override;

protected:
    void InitQueries() override;
    void ReadDefinition() override {}
    void GetCreateDDL(QStringList &lines) override;
    void LoadKindPage() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The stored text, and the partner's (a package's body, a body's
    // declared part), which a text that makes both replaces too.
    QList<TvnStatePart> StateParts() const override;
    bool StatePartCompared(int part) const override;
    QList<int> JournalledWith() const override;

private:
    // What puts back the code a text of several statements replaces, each
    // object as the server holds it now (dropped when the text makes it
    // anew); empty for one statement.
    TvnRecoveryPlan compilePlan(const QStringList &statements);
    // The code objects the statements make.
    QList<TSourceObject> createdObjects(const QStringList &statements) const;
    TfrmSource(TfrmObject *objectWindow, const QString &owner, const QString &name, int kind);
    void createControls();
    void setErrorListHeight(int height);
    // The text of the source page as lines, and back.
    void setSourceLines(const QStringList &lines);
    bool exists() const { return !IsNew(); }

    QString m_enterOwner, m_enterName;
    // Script mode writing a copy: its owner and name.
    QString m_copyOwner, m_copyName;
};

void RegisterSourceEditor();

} // namespace vn
