/*
 * Edits an external procedure library through the shared single-text-field editor. The base class
 * holds the file-name field, reads it with DefinitionSQL and refuses it when empty with
 * EmptyTextMessage. This class supplies the kind, the CREATE lines, a grant page shown before the
 * library exists, and the window and script registration.
 */
#include "editors/objects/flibrary.h"

#include "controls/vnstdctl.h"
#include "editors/objects/vnsmallddl.h"

#include <QTabWidget>

namespace vn
{

const TvnEditorKind &TfrmLibrary::LibraryKind()
{
    static const TvnEditorKind kind{"vn::TfrmLibrary", u"LIBRARY"_qs, 65, u"LIBRARY"_qs,
                                    true, true, false};
    return kind;
}

// Used only by CreateScript: it passes true where the window constructor passes false, and it
// opens no page.
TfrmLibrary::TfrmLibrary(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnFileTextEditor(objectWindow, LibraryKind(), owner, name, true, "txtFileName",
                        u"外部ファイル名"_qs)
{
    txtFileName = txtText;
}

TfrmLibrary::TfrmLibrary(TfrmObject *objectWindow, const QString &owner, const QString &name,
                         int startPage)
    : TvnFileTextEditor(objectWindow, LibraryKind(), owner, name, false, "txtFileName",
                        u"外部ファイル名"_qs)
{
    setProperty("HelpContext", 12000);
    txtFileName = txtText;
    // The window is designed on its source page: only 0 and 2 ask for the
    // definition; a new library has no source yet.
    const bool define = startPage == pageDefine || startPage == pageData || name.isEmpty();
    Open(define ? pageDefine : pageSource);
}

void TfrmLibrary::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args,
                               QIODevice &out)
{
    TfrmLibrary editor(objectWindow, args.Owner, args.Name);
    try {
        // The target owner and name pass through unchanged, so a script may put the library under
        // another schema.
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

QString TfrmLibrary::DefinitionSQL() const
{
    return u"SELECT FILE_SPEC FROM ALL_LIBRARIES WHERE OWNER = :OWNER AND LIBRARY_NAME = :NAME"_qs;
}

QString TfrmLibrary::EmptyTextMessage() const
{
    return u"外部ファイル名を入力して下さい。"_qs;
}

void TfrmLibrary::GetCreateDDL(QStringList &lines)
{
    // The file name goes exactly as typed, untrimmed.
    lines << LibraryCreateLines(Replaces(), CreateName(), txtFileName->text());
}

void TfrmLibrary::KindChangedIsNew()
{
    // A new library may set its privileges before it exists.
    pagObject->setTabVisible(pagObject->indexOf(tabGrant), true);
}

void RegisterLibraryEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmLibrary"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmLibrary(connection, args.Owner, args.Name, args.Page);
    };
    c.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmLibrary::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
