#include "main/vnlogonrecovery.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/vninput.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"

#include <QList>
#include <QPair>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace vn
{

namespace
{

QList<QPair<QString, TvnLogonRecovery>> &logonRecoveryChecks()
{
    static QList<QPair<QString, TvnLogonRecovery>> checks;
    return checks;
}

// What the status bar says while the server is asked about interrupted
// changes, until the last one is answered.
class TvnRecoveryStatus
{
public:
    explicit TvnRecoveryStatus(TfrmObject *window) : m_main(window->MainForm())
    {
        if (m_main)
            m_main->SetStatusText(2, u"前回途中で止まった変更を確認しています．．．"_qs);
    }
    ~TvnRecoveryStatus()
    {
        if (m_main) {
            m_main->SetStatusText(2, QString());
            m_main->ShowObjectCount();
        }
    }

private:
    QPointer<TfrmMain> m_main;
};

const QString recoveryCutShort =
    u" の変更が途中で止まっています（実行中にプログラムが終了したか、データベースとの接続が切れました）。\n"_qs;

// The passwords the journal lacks that the chosen way sends: a restore
// never runs the change's own statements, and one that finds the original
// or the object changed where it stands runs only the repair.
QList<int> recoveryNeededSecrets(const TvnRecoveryJob &job, int answer, TvnRecoveryState state)
{
    if (answer == IDYES)
        return RecoveryMissingSecrets(job);
    TvnRecoveryJob runs = job;
    runs.Statements.clear();
    if (state == TvnRecoveryState::Original || state == TvnRecoveryState::Stands) {
        runs.Plan.Restore.clear();
        runs.Plan.DropNew.clear();
    }
    return RecoveryMissingSecrets(runs);
}

// The job with the passwords `secrets` typed in by the user; none when the
// user would not give one (and was told that nothing was done).
std::optional<TvnRecoveryJob> recoveryJobWithPasswords(const TvnRecoveryJob &job, const QString &word,
                                                       const QList<int> &secrets)
{
    QMap<int, QString> typed;
    for (const int secret : secrets) {
        QString value;
        const bool given =
            InputPasswordQuery(u"パスワードの入力"_qs,
                               RecoveryObjectTitle(job, word) +
                                   u" の変更を続けるには、次の文のパスワードが必要です（パスワードを安全に保存できなかった"
                                   "ため、記録にありません）。\n"_qs +
                                   RecoverySecretStatement(job, secret).section(u'\n', 0, 2) +
                                   u"\nパスワードを入力して下さい。"_qs,
                               value);
        // A password goes in double quotes, as typed; one that holds a
        // double quote cannot.
        if (!given || value.isEmpty() || value.contains(u'"')) {
            ShowMessageBox(RecoveryObjectTitle(job, word) +
                               u" のパスワードが入力されなかったため、何もしていません。変更の記録は残してあります。"
                               "このオブジェクトを開いた時に改めてお尋ねします。"_qs,
                           MB_OK | MB_ICONWARNING);
            return std::nullopt;
        }
        typed.insert(secret, u'"' + value + u'"');
    }
    return typed.isEmpty() ? job : RecoveryWithSecrets(job, typed);
}

// The shared journal's changes of the window's server, one question each.
void recoverSharedJournals(TfrmObject *window)
{
    QList<TvnRecoveryJob> jobs = RecoveryJournalsOf(window->ServerName());
    // A change still running (stopped at an error, waiting for the user)
    // was not cut short.
    jobs.removeIf([](const TvnRecoveryJob &job) {
        return RecoveryJournalLive(RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name));
    });
    if (jobs.isEmpty())
        return;
    TvnRecoveryStatus status(window);
    std::sort(jobs.begin(), jobs.end(), [](const TvnRecoveryJob &a, const TvnRecoveryJob &b) {
        return std::tie(a.Owner, a.Name, a.Kind) < std::tie(b.Owner, b.Name, b.Kind);
    });
    for (const TvnRecoveryJob &listed : jobs) {
        // One copy of the program at a time: a journal another copy is
        // asking about or acting on is left to it, without a word.
        const TvnRecoveryLiveMark held(RecoveryJournalPath(listed.Server, listed.Kind, listed.Owner, listed.Name));
        if (!held.Held())
            continue;
        // Read again under the mark: another copy may have answered it
        // since the listing.
        const std::optional<TvnRecoveryJob> read =
            ReadRecoveryJournal(listed.Server, listed.Kind, listed.Owner, listed.Name);
        if (!read)
            continue;
        const TvnRecoveryJob &job = *read;
        const QString title = RecoveryObjectTitle(job);
        if (!RecoveryAllowed(window, job.Owner)) {
            TellRecoveryNotAllowed(window, title);
            continue;
        }
        try {
            TvnWindowRecoveryServer server(window, job.Kind);
            TvnSchemaScope schema(window, job.Owner);
            AnswerInterruptedChange(server, job, QString(), true);
        } catch (const db::EAbort &) {
        } catch (const std::exception &e) {
            ShowMessageBox(
                title + recoveryCutShort + u"サーバーの状態を確かめられませんでした。\n"_qs +
                    TrimBlanks(QString::fromUtf8(e.what())) +
                    u"\n\n変更の記録は残してあります。このオブジェクトを開いた時に改めてお尋ねします。"_qs,
                MB_OK | MB_ICONERROR);
        }
    }
}

} // namespace

TvnWindowRecoveryServer::TvnWindowRecoveryServer(TfrmObject *window, int kind, Exists exists)
    : m_window(window), m_kind(kind), m_exists(std::move(exists))
{
}

void TvnWindowRecoveryServer::Exec(const QString &sql)
{
    m_window->ExecSQL(sql);
}

QString TvnWindowRecoveryServer::Value(const QString &sql, const QStringList &binds)
{
    QString query = sql;
    if (query.isEmpty()) {
        if (m_exists)
            return m_exists(binds.value(0), binds.value(1)) ? u"1"_qs : QString();
        query = RecoveryExistsQuery(m_kind);
        if (query.isEmpty())
            throw std::runtime_error(
                u"この種類（%1）のオブジェクトがあるかどうかはデータ辞書から確かめられません。"_qs
                    .arg(m_kind)
                    .toStdString());
    }
    // Kinds without an owner name the object by :2 alone.
    access::TvnOraQuery *q =
        m_window->OpenQueryParams(query, query.contains(u":1"_qs) ? binds : binds.mid(1));
    const QString v = q->Eof() ? QString() : q->Fields()[0]->AsString();
    q->Close();
    return v;
}

QString RecoveryExistsQuery(int kind)
{
    switch (kind) {
    case ObjectKind::User:
    case ObjectKind::LogonUser:
        return u"SELECT 1 FROM DBA_USERS WHERE USERNAME = :2"_qs;
    case ObjectKind::MaterializedViewLog:
        return u"SELECT 1 FROM ALL_MVIEW_LOGS WHERE LOG_OWNER = :1 AND MASTER = :2"_qs;
    case ObjectKind::RefreshGroup:
        return u"SELECT 1 FROM ALL_REFRESH WHERE ROWNER = :1 AND RNAME = :2"_qs;
    case ObjectKind::DatabaseLink:
        return u"SELECT 1 FROM ALL_DB_LINKS WHERE OWNER = :1 AND DB_LINK = :2"_qs;
    case ObjectKind::Constraint:
        return u"SELECT 1 FROM ALL_CONSTRAINTS WHERE OWNER = :1 AND CONSTRAINT_NAME = :2"_qs;
    case ObjectKind::Profile:
        return u"SELECT 1 FROM DBA_PROFILES WHERE PROFILE = :2 AND ROWNUM = 1"_qs;
    case ObjectKind::Role:
        return u"SELECT 1 FROM DBA_ROLES WHERE ROLE = :2"_qs;
    case ObjectKind::Tablespace:
        return u"SELECT 1 FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :2"_qs;
    case ObjectKind::RollbackSegment:
        return u"SELECT 1 FROM DBA_ROLLBACK_SEGS WHERE SEGMENT_NAME = :2"_qs;
    case ObjectKind::Directory:
        return u"SELECT 1 FROM ALL_DIRECTORIES WHERE DIRECTORY_NAME = :2"_qs;
    default:
        break;
    }
    const bool inObjects = (kind >= ObjectKind::Table && kind <= ObjectKind::MaterializedView) ||
                           kind == ObjectKind::Library;
    const QString type = inObjects ? KindToObjectType(kind) : QString();
    if (type.isEmpty())
        return {};
    return u"SELECT 1 FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND OBJECT_TYPE = "_qs +
           QuoteSQLString(type);
}

QString RecoveryObjectTitle(const TvnRecoveryJob &job, const QString &word)
{
    return (word.isEmpty() ? job.Word : word) + u' ' +
           (job.Owner.isEmpty() ? QuoteIdentifier(job.Name) : QuoteQualified(job.Owner, job.Name));
}

int AnswerInterruptedChange(TvnRecoveryServer &server, const TvnRecoveryJob &job,
                            const QString &word, bool offerLater)
{
    const TvnRecoveryState before = RecoveryStateOf(server, job);
    const int answer = ShowMessageBox(
        RecoveryObjectTitle(job, word) + recoveryCutShort + RecoveryStateText(before) +
            u"\n\n変更を最後まで実行しますか？\n「いいえ」を選ぶと変更前の定義に戻します。"_qs +
            (offerLater
                 ? u"\n「キャンセル」を選ぶと今は何もしません。変更の記録は残り、このオブジェクトを開いた時に改めてお尋ねします。"_qs
                 : QString()),
        // Asked unbidden at a logon, Enter does nothing yet.
        (offerLater ? MB_YESNOCANCEL | MB_DEFBUTTON3 : MB_YESNO) | MB_ICONQUESTION);
    if (answer != IDYES && answer != IDNO)
        return answer;
    // A password the secret store did not keep is asked for, never sent as
    // the mark that stands in for it.
    const std::optional<TvnRecoveryJob> given =
        recoveryJobWithPasswords(job, word, recoveryNeededSecrets(job, answer, before));
    if (!given)
        return IDCANCEL;
    // The answer is to the state the question told: the server is read
    // again before anything is run on it.
    const TvnRecoveryState now = RecoveryStateOf(server, job);
    if (now != before) {
        const bool asAnswered = now == TvnRecoveryState::Stands ||
                                now == (answer == IDYES ? TvnRecoveryState::New : TvnRecoveryState::Original);
        if (asAnswered)
            RemoveRecoveryJournal(job);
        ShowMessageBox(RecoveryObjectTitle(job, word) + u" は、お尋ねしている間にサーバー上で変わりました。\n"_qs +
                           RecoveryStateText(now) + u"\n\n"_qs +
                           (asAnswered ? u"お答えの通りの状態になっているため何もせず、変更の記録を削除しました。"_qs
                                       : u"何もしていません。変更の記録は残してあります。次にログオンした時か、このオブジェクトを"
                                         "開いた時に改めてお尋ねします。"_qs),
                       MB_OK | (asAnswered ? MB_ICONINFORMATION : MB_ICONWARNING));
        return asAnswered ? answer : IDCANCEL;
    }
    const TvnRecoveryJob &filled = *given;
    QStringList errors;
    bool finished = false;
    if (answer == IDYES) {
        try {
            FinishRecovery(server, filled);
            finished = true;
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &e) {
            // What cannot be finished is put back as it was.
            errors << TrimBlanks(QString::fromUtf8(e.what()));
        }
    }
    TvnRestoreResult restored;
    if (!finished) {
        restored = RestoreRecovery(server, filled);
        errors << restored.Errors;
    }
    // A finished change is done with, also one that took the object to
    // another name; a restore that left it missing is asked again.
    const TvnRecoveryState after = RecoveryStateOf(server, job);
    if (finished || after != TvnRecoveryState::Missing)
        RemoveRecoveryJournal(job);
    // What the restore could not put back as it was is said with it.
    QString more;
    if (!restored.GrantsLeft.isEmpty())
        more += u"\n\n"_qs + RecoveryGrantsLeftText(restored.GrantsLeft);
    if (restored.Remade && !job.Plan.RemadeNote.isEmpty())
        more += u"\n\n"_qs + job.Plan.RemadeNote;
    if (restored.Repaired && !job.Plan.RepairNote.isEmpty())
        more += u"\n\n"_qs + job.Plan.RepairNote;
    if (finished) {
        ShowMessageBox(u"変更を最後まで実行しました。"_qs, MB_OK | MB_ICONINFORMATION);
    } else if (errors.isEmpty()) {
        ShowMessageBox(u"変更前の定義に戻しました。"_qs + more,
                       MB_OK | (more.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    } else {
        ShowMessageBox((answer == IDYES ? u"変更を最後まで実行できませんでした。\n\n"_qs
                                        : u"変更前の定義に戻せませんでした。\n\n"_qs) +
                           errors.join(u"\n\n"_qs) + u"\n\n"_qs + RecoveryStateText(after) + more,
                       MB_OK | MB_ICONERROR);
    }
    return answer;
}

bool RecoveryAllowed(TfrmObject *window, const QString &owner)
{
    return window->IsDBA || (!owner.isEmpty() && owner == window->UserName());
}

void TellRecoveryNotAllowed(TfrmObject *window, const QString &title)
{
    // Nothing was asked of the server: what it holds is not known here.
    ShowMessageBox(
        title + recoveryCutShort + u"この接続のユーザー "_qs + QuoteIdentifier(window->UserName()) +
            u" はこのオブジェクトの所有者でも DBA でもないため、サーバーの状態を確かめず、"
            "完了も復元もしていません。\n変更の記録は残してあります。所有者または DBA の"
            "ユーザーで接続した時に改めてお尋ねします。"_qs,
        MB_OK | MB_ICONWARNING);
}

void RegisterLogonRecovery(const QString &name, TvnLogonRecovery check)
{
    auto &checks = logonRecoveryChecks();
    for (auto &c : checks)
        if (c.first == name) {
            c.second = std::move(check);
            return;
        }
    checks.append({name, std::move(check)});
}

void RecoverAtLogon(TfrmObject *window)
{
    if (!window)
        return;
    QList<TvnLogonRecovery> checks{recoverSharedJournals};
    for (const auto &c : logonRecoveryChecks())
        checks << c.second;
    for (const TvnLogonRecovery &check : checks) {
        try {
            check(window);
        } catch (const db::EAbort &) {
        } catch (const std::exception &e) {
            HandleException(e);
        }
    }
}

} // namespace vn
