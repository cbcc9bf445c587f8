/*
 * Edits a directory object, whose owner is always SYS, through the shared single-text-field
 * editor. The base class holds the path field, reads it with DefinitionSQL and refuses it when
 * empty with EmptyTextMessage. This class supplies the directory's kind, its CREATE lines and its
 * window and script registration.
 */
#include "editors/objects/fdir.h"

#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsmallddl.h"

namespace vn
{

namespace
{

// Directories belong to SYS: the hidden schema box says so, for the
// dictionary query and the grants.
const QString dirOwner = u"SYS"_qs;

} // namespace

const TvnEditorKind &TfrmDir::DirKind()
{
    static const TvnEditorKind kind{"vn::TfrmDir", u"DIRECTORY"_qs, 72, u"DIR"_qs,
                                    true, true, false, false};
    return kind;
}

// Used only by CreateScript: it passes true where the window constructor passes false, and it
// opens no page.
TfrmDir::TfrmDir(TfrmObject *objectWindow, const QString &name)
    : TvnFileTextEditor(objectWindow, DirKind(), dirOwner, name, true, "txtDir",
                        u"ディレクトリ名"_qs)
{
    // txtDir is only another name for the base class's text field, so both point at the same edit.
    txtDir = txtText;
}

TfrmDir::TfrmDir(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnFileTextEditor(objectWindow, DirKind(), dirOwner, name, false, "txtDir",
                        u"ディレクトリ名"_qs)
{
    Q_UNUSED(startPage);
    setProperty("HelpContext", 40800);
    txtDir = txtText;
    Open(pageDefine);
}

void TfrmDir::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmDir editor(objectWindow, args.Name);
    try {
        // An empty target name passes an empty owner too; any target name goes under SYS, since a
        // directory can have no other owner.
        editor.WriteCreateScript(out, args.TargetName.isEmpty() ? QString() : dirOwner,
                                 args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

QString TfrmDir::DefinitionSQL() const
{
    return u"SELECT DIRECTORY_PATH FROM ALL_DIRECTORIES WHERE OWNER = :OWNER AND "
           "DIRECTORY_NAME = :NAME"_qs;
}

QString TfrmDir::EmptyTextMessage() const
{
    return u"外部ディレクトリ名を入力して下さい。"_qs;
}

void TfrmDir::GetCreateDDL(QStringList &lines)
{
    // The name goes without an owner prefix, quoted where it needs it, and the path goes exactly
    // as typed.
    lines << DirectoryCreateLines(Replaces(), QuoteIdentifier(CreateBareName()), txtDir->text());
}

void RegisterDirEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmDir"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmDir(connection, args.Name, args.Page);
    };
    c.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmDir::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
