#pragma once

// What the user, role and profile editors share beyond the editor base:
// objects without an owner, read from the DBA_ views by name, re-created
// from the source page, and (users and profiles) dropped with CASCADE when
// asked.

#include "editors/objects/vnobjedit.h"
#include "main/vnfactory.h"

#include <functional>

namespace vn
{

class TvnAdminEditor : public TvnObjectEditor
{
    Q_OBJECT
public:
    // Writes the CREATE text of an editor class (built in script mode from
    // the connection window and the name); nothing when it cannot be read.
    template <class Editor>
    static void WriteScriptOf(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
    {
        Editor editor(objectWindow, args.Name);
        try {
            editor.WriteCreateScript(out, {}, {});
        } catch (const db::EAbort &) {
            // The end of every script-mode construction.
        }
    }

protected:
    // existsQuery counts the objects of a name (":NAME"). With `altered`
    // the source page of an existing object changes it by ALTER: dropping a
    // user, role or profile would take along what its text does not hold
    // (object privileges, its holders, its password).
    TvnAdminEditor(TfrmObject *objectWindow, const TvnEditorKind &kind, const QString &name,
                   bool scriptMode, const QString &existsQuery, bool altered = false);

    // Opens a query bound to the name; without a row the load message (not
    // in script mode) and the silent abort.
    access::TvnOraQuery &OpenByName(access::TvnOraQuery &query);
    // The delete action asks about CASCADE and sends it when checked.
    void AskCascadeOnDelete();
    bool NeedsRecreate() const override;
    bool ObjectExists(const QString &owner, const QString &name) override;
    QStringList SourceStatements() const override;
    // What undoes a change of the definition page made of more than one
    // statement (`change` writes the change, `undo` its undoing); none for
    // one statement, which is done or not, and for the source page.
    QStringList UndoOfChange(const std::function<void(QStringList &)> &change,
                             const std::function<void(QStringList &)> &undo) const;
    // The same for the source page's statements (SourceStatements): `undo`
    // writes what puts back everything they may change.
    QStringList UndoOfSource(const std::function<void(const QStringList &, QStringList &)> &undo) const;
    // The verifier the server keeps of the user's or role's password now,
    // as IDENTIFIED BY VALUES takes it back: SYS.USER$ (both verifiers
    // from 11.1), or DBA_USERS before 11.1. Empty where this session may
    // read neither, or the object has no password.
    QString PasswordVerifier() const;
    // The roles and system privileges the user or role holds, as state
    // parts.
    QList<TvnStatePart> GrantStateParts() const;
    // The definition page's change, and its undoing after a run cut short,
    // are worked out from what was loaded, and the source page's text was
    // loaded as the server held it: both may overwrite a change made
    // meanwhile.
    bool StatePartCompared(int part) const override;

private:
    QString m_existsQuery;
    bool m_altered = false;
};

} // namespace vn
