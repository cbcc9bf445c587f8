#pragma once

// A change that puts an object at risk on the way (a DROP before its CREATE,
// a REVOKE before its GRANT, a view replaced before its INSTEAD OF triggers
// are made again) survives the program's death at any instant: before the
// first statement runs, what restores the original whole (its DDL with its
// grants, triggers, quotas, a sequence's next value) is written with the
// statements to a journal in the data folder, and each statement's turn is
// recorded there before it runs. The next logon to the server, or the
// next open of the object, finds the journal, says what the server holds
// and finishes the change or restores the original, as the user chooses.
// Restoring never runs the text of the change, and makes a grant again only
// as the grantor it had (one that only another user could make is named,
// never made in this session's name). A password is kept in the secret
// store, never in the journal; where the store was out of reach the user is
// told before the first statement, and asked at recovery for each password
// the chosen way sends (once, however many statements carry it); a statement
// whose password nobody gave is never sent. No window here: the server is
// reached through TvnRecoveryServer.
//
// Any editor can use it: the object editors hand over a TvnRecoveryPlan
// through TvnForm::ExecuteStatements. The table re-creation keeps its own
// journal (vntablerecreate) for now; its swap can move onto this one as a
// plan whose identity is the table's object id, whose Restore is empty
// (the old table is never dropped before the copy stands) and whose
// statements are the swap's, run from the step recorded.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace vn
{

// How the recovery reaches the server.
class TvnRecoveryServer
{
public:
    virtual ~TvnRecoveryServer() = default;
    // Runs one statement; throws with the server's message when it fails.
    virtual void Exec(const QString &sql) = 0;
    // The first column of the first row of a query bound by place (:1, :2),
    // empty when it returns no row; for an empty query "1" when the object
    // of owner and name exists, else empty.
    virtual QString Value(const QString &sql, const QStringList &binds) = 0;
};

// A privilege on the object as the dictionary shows it, with the user who
// granted it: a grant made again by another user is another grant (its
// grantor's REVOKE no longer reaches it), so it comes back only as its
// grantor's.
struct TvnRecoveryGrant
{
    QString Grantee;
    // The privilege's whole name ("ON COMMIT REFRESH").
    QString Privilege;
    // A column grant's column; empty for the whole object.
    QString Column;
    QString Grantor;
    bool Grantable = false;
    bool operator==(const TvnRecoveryGrant &) const = default;
};

// What an editor knows before it runs a risky change.
struct TvnRecoveryPlan
{
    TvnRecoveryPlan() = default;
    // Only what makes the object again when the run leaves it missing.
    TvnRecoveryPlan(const QStringList &restore) : Restore(restore) {}
    // Makes the original whole when it is missing: its CREATE and what the
    // drop took along ("/" after each statement).
    QStringList Restore;
    // Puts back what the statements change on an original that still
    // stands (a role's ADMIN OPTION, a replaced view and its triggers);
    // without an identity, whatever object of the name stands.
    QStringList Repair;
    // Drops what the change made in its place before Restore runs: first
    // the object of the name, then what the change made under another
    // name (a log moved to another table), dropped also when the name
    // holds nothing once the statements after the drop had their turn.
    QStringList DropNew;
    // A query bound to owner (:1) and name (:2) giving a value that tells
    // the object as loaded from one made anew (an object id); empty: the
    // object's existence alone.
    QString IdentityQuery;
    // The object's grants with their grantors, made again after Restore
    // and Repair where they are missing, each as its grantor made it.
    QList<TvnRecoveryGrant> Grants;
    // Said after a restore that had to make the object again (a log made
    // anew holds none of the changes the old one held).
    QString RemadeNote;
    // Said after a restore that ran Repair on the object where it stands:
    // what Repair cannot put back (a password the change set).
    QString RepairNote;
    bool IsEmpty() const { return Restore.isEmpty() && Repair.isEmpty(); }
};

// One change on its way.
struct TvnRecoveryJob
{
    QString Server;
    int Kind = 0;
    QString Owner;
    QString Name;
    // The caption word of the kind ("SEQUENCE").
    QString Word;
    // The identity of the object before the run.
    QString Original;
    // The statements of the change, one text each, and the place of the
    // one whose turn came last (it may or may not have run).
    QStringList Statements;
    int Next = 0;
    // The place of the statement that drops the object (-1: none drops
    // it): once a later one's turn has come, an object of the name is the
    // one the change made, whatever it shows.
    int DropAt = -1;
    TvnRecoveryPlan Plan;
    bool operator==(const TvnRecoveryJob &o) const;
};

// The journal: the job as text, and back. Passwords after IDENTIFIED BY
// are not in the text: they are kept in the secret store under `secretKey`
// and put back on reading (when the store has none, a mark stays that no
// server takes for a password).
QByteArray RecoveryJournalText(const TvnRecoveryJob &job, QStringList *secrets = nullptr);
std::optional<TvnRecoveryJob> ParseRecoveryJournal(const QByteArray &text,
                                                   const QStringList &secrets = {});
QString RecoveryJournalPath(const QString &server, int kind, const QString &owner,
                            const QString &name);
// Writes the journal so that it survives a crash; false when it cannot.
// `secretsKept` tells whether the passwords of its statements are in the
// secret store (true when there are none).
bool WriteRecoveryJournal(const TvnRecoveryJob &job, bool *secretsKept = nullptr);
// The places of the passwords a journal read back lacks (the store had
// none for it): the marks left in their stead.
QList<int> RecoveryMissingSecrets(const TvnRecoveryJob &job);
// The first statement that holds the mark of that password, the passwords
// shown as asterisks: what a question for it names.
QString RecoverySecretStatement(const TvnRecoveryJob &job, int secret);
// The job with the marks of these passwords replaced by them, as they go
// after IDENTIFIED BY.
TvnRecoveryJob RecoveryWithSecrets(const TvnRecoveryJob &job, const QMap<int, QString> &secrets);
std::optional<TvnRecoveryJob> ReadRecoveryJournal(const QString &server, int kind,
                                                  const QString &owner, const QString &name);
void RemoveRecoveryJournal(const TvnRecoveryJob &job);
// The journals of one server's interrupted changes: one listing of the
// journal folder; its files are read only when there are any.
QList<TvnRecoveryJob> RecoveryJournalsOf(const QString &server);
// The texts of the journal files in a folder of the data folder, by name.
QList<QByteArray> JournalTextsIn(const QString &folder);

// A change on its way marks its journal live for as long as it runs (a run
// stopped at an error waits for the user with its journal on disk); the
// mark dies with the process. A journal found live belongs to a change
// that is still running here or in another instance of the program, not
// to one cut short, and is left alone. A recovery holds the same mark while
// it asks and acts, so that two copies of the program never offer one
// journal at once.
class TvnRecoveryLiveMark
{
public:
    explicit TvnRecoveryLiveMark(const QString &journalPath);
    ~TvnRecoveryLiveMark();
    TvnRecoveryLiveMark(const TvnRecoveryLiveMark &) = delete;
    TvnRecoveryLiveMark &operator=(const TvnRecoveryLiveMark &) = delete;
    // False when another run or recovery held the mark already.
    bool Held() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};
bool RecoveryJournalLive(const QString &journalPath);

// The statements of a list ("/" lines between them), one text each;
// blank ones left out, as the execution window leaves them out.
QStringList RecoveryStatements(QStringList lines);

// What the server holds of an interrupted change's object.
enum class TvnRecoveryState {
    // The object as it was before the change.
    Original,
    // Neither the old object nor a new one.
    Missing,
    // One made by the change: after its drop, or not showing the
    // identity of the original.
    New,
    // An object of the name, which the kind cannot tell apart (no identity).
    Stands,
};
TvnRecoveryState RecoveryStateOf(TvnRecoveryServer &server, const TvnRecoveryJob &job);
// The sentence that tells it ("サーバーには…").
QString RecoveryStateText(TvnRecoveryState state);

// Whether an error text says that a statement's work is already done (the
// object is there, or gone, or the privilege not held): when the statement
// whose turn it was ran before the program died, running it again gives one.
bool RecoveryAlreadyDone(const QString &error);

// Runs the change from the statement whose turn came last; that one may
// have run: the drop of the object is passed over when the object is gone,
// another one's "already done" error. Throws with the server's message when
// a statement fails.
void FinishRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job);
// What a restore did.
struct TvnRestoreResult
{
    // The statements that failed, each with the server's message.
    QStringList Errors;
    // The grants the session could not make as their grantors, as the
    // messages name them.
    QStringList GrantsLeft;
    // The object was made again from Restore.
    bool Remade = false;
    // Repair ran on the object where it stood.
    bool Repaired = false;
};
// Makes the original whole from what the server holds now: Restore when it
// is missing, Repair when it stands, DropNew and Restore when the change
// made a new one; then the grants of the plan that are missing.
TvnRestoreResult RestoreRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job);

// The GRANT statements of the grants on owner.name, "/" after each, the
// owner's first and among them those to `user` last: a grantee that holds
// a privilege's option takes the later grants of it as his own.
QStringList RecoveryGrantLines(const QString &owner, const QString &name, const QList<TvnRecoveryGrant> &grants,
                               const QString &user = {});
// A grant as the messages name it: grantee, privilege (column) and grantor.
QString RecoveryGrantText(const TvnRecoveryGrant &grant);

// The sentence that names the grants a restore left to their grantors.
QString RecoveryGrantsLeftText(const QStringList &grantsLeft);

// Who the session's GRANT statements on owner.name are recorded as: the
// session's user, and the owner where the user may act for him (GRANT ANY
// OBJECT PRIVILEGE) and holds no option of the privilege himself.
class TvnGrantingSession
{
public:
    TvnGrantingSession(TvnRecoveryServer &server, const QString &owner, const QString &name);
    const QString &User() const { return m_user; }
    // Whether a GRANT by this session now would be the grant's grantor's.
    bool MakesAsGrantor(const TvnRecoveryGrant &grant);
    // Whether the grant stands with its grantor (and its option, when it
    // had one).
    bool Stands(const TvnRecoveryGrant &grant);

private:
    TvnRecoveryServer &m_server;
    QString m_owner, m_name, m_user;
    bool m_actsForOwner = false;
    bool m_dictionary = false;
};

// Makes the grants that are missing as their grantors made them; returns
// those the session cannot make so (RecoveryGrantText), and adds the
// failed statements to `errors`.
QStringList RestoreRecoveryGrants(TvnRecoveryServer &server, const QString &owner, const QString &name,
                                  const QList<TvnRecoveryGrant> &grants, QStringList &errors);

} // namespace vn
