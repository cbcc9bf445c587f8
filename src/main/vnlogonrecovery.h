#pragma once

// Changes a killed program left cut short are answered at the next logon to
// their server, not only when their object is next opened: a user who never
// opens that sequence or tablespace again would otherwise never learn that it
// is gone. Each interrupted change is one question naming its object, asked
// on the connection just opened; Later (Cancel) leaves the journal for the
// editor's open. A connection that may not act on the object (neither its
// owner nor a DBA) is told so and changes nothing. Without a journal of the
// server the check costs a listing of the journal folders and no query.
//
// The editors' libraries that keep journals of their own (the table
// re-creation) register their check here.

#include "main/vnrecovery.h"

#include <QString>

#include <functional>

namespace vn
{

class TfrmObject;

// The recovery's way to the server through a connection window's main
// connection. `exists` answers for the kind when no identity query is
// given; without one, the kind's dictionary view answers.
class TvnWindowRecoveryServer : public TvnRecoveryServer
{
public:
    using Exists = std::function<bool(const QString &owner, const QString &name)>;
    TvnWindowRecoveryServer(TfrmObject *window, int kind, Exists exists = {});
    void Exec(const QString &sql) override;
    QString Value(const QString &sql, const QStringList &binds) override;

private:
    TfrmObject *m_window;
    int m_kind;
    Exists m_exists;
};

// A query bound to owner (:1) and name (:2), or to the name alone, that
// returns a row when an object of the kind exists; empty for a kind the
// dictionary cannot be asked about.
QString RecoveryExistsQuery(int kind);

// The object of a change as the questions name it: the kind's word and the
// names quoted as read from the dictionary.
QString RecoveryObjectTitle(const TvnRecoveryJob &job, const QString &word = {});

// Asks whether to finish the interrupted change (Yes) or restore the
// original (No), does it and tells what the server holds afterwards; the
// journal goes once the object stands. With `offerLater` Cancel leaves
// the server and the journal as they are. Returns the answer. The caller
// sets the schema the statements resolve names in.
int AnswerInterruptedChange(TvnRecoveryServer &server, const TvnRecoveryJob &job,
                            const QString &word, bool offerLater);

// Whether the connection may look at and act on an object of `owner`
// (empty: an object without an owner, such as a role or a tablespace).
bool RecoveryAllowed(TfrmObject *window, const QString &owner);
// Tells that the connection may not act on the object and that the journal
// stays.
void TellRecoveryNotAllowed(TfrmObject *window, const QString &title);

// A check run after each logon with the new connection window.
using TvnLogonRecovery = std::function<void(TfrmObject *window)>;
// Replaces a check registered under the same name.
void RegisterLogonRecovery(const QString &name, TvnLogonRecovery check);
// Runs the shared journal's check and the registered ones on a connection
// window just logged on. Errors are shown, never passed on: the logon
// stands whatever happens here.
void RecoverAtLogon(TfrmObject *window);

} // namespace vn
