#pragma once

// What the tablespace and rollback segment editors share beyond the
// administration editor base: the server version their statements follow,
// and the size boxes of their definition page (a number and its unit).

#include "admin/vnadminedit.h"
#include "admin/vntbsddl.h"

namespace vn
{

class TvnComboBox;
class TvnNumEdit;

class TvnStorageEditor : public TvnAdminEditor
{
    Q_OBJECT
protected:
    using TvnAdminEditor::TvnAdminEditor;

    // The connection's server version; the newest without a connection.
    int ServerVersion() const;
    // A number box of the definition page, `maxWidth` wide at most; an edit
    // marks the editor changed.
    TvnNumEdit *NumberBox(const char *name, int maxWidth);
    // A unit box (MB, KB, B) of the definition page, none chosen.
    TvnComboBox *UnitBox(const char *name);
    // The size the two boxes give; no unit when none is chosen.
    static TvnTbsSize SizeOf(const TvnNumEdit *number, const TvnComboBox *unit);
    // The compile of a kind whose re-creation takes the object offline
    // first: when the run stops, or ends with errors, and leaves an object
    // loaded online offline (`statusQuery`, bound to the name, gives its
    // STATUS), `alterOnline` puts it back and `told` is shown when given.
    void CompileKeepingOnline(QObject *sender, bool loadedOnline, const QString &statusQuery,
                              const QString &alterOnline, const QString &told);

private:
    void keepOnline(const QString &statusQuery, const QString &alterOnline, const QString &told);
};

} // namespace vn
