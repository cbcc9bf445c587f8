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
// Restoring never runs the text of the change. No window here: the server
// is reached through TvnRecoveryServer.
//
// Any editor can use it: the object editors hand over a TvnRecoveryPlan
// through TvnForm::ExecuteStatements. The table re-creation keeps its own
// journal (vntablerecreate) for now; its swap can move onto this one as a
// plan whose identity is the table's object id, whose Restore is empty
// (the old table is never dropped before the copy stands) and whose
// statements are the swap's, run from the step recorded.

#include <QByteArray>
#include <QList>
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
bool WriteRecoveryJournal(const TvnRecoveryJob &job);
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
// to one cut short, and is left alone.
class TvnRecoveryLiveMark
{
public:
    explicit TvnRecoveryLiveMark(const QString &journalPath);
    ~TvnRecoveryLiveMark();
    TvnRecoveryLiveMark(const TvnRecoveryLiveMark &) = delete;
    TvnRecoveryLiveMark &operator=(const TvnRecoveryLiveMark &) = delete;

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
// have run, and its "already done" error is passed over. Throws with the
// server's message when a statement fails.
void FinishRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job);
// Makes the original whole from what the server holds now: Restore when it
// is missing, Repair when it stands, DropNew and Restore when the change
// made a new one. Returns the errors of the statements that failed.
QStringList RestoreRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job);

} // namespace vn
