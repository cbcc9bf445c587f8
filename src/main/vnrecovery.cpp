#include "main/vnrecovery.h"

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "platform/filewriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vn
{

namespace
{

const QString recoverySecretMark = u"\u0001VNSECRET:"_qs;

// A password after IDENTIFIED BY; not the verifier of IDENTIFIED BY VALUES,
// which no logon takes and which only the journal can keep to put an old
// password back (no one could type it at recovery).
const QRegularExpression &recoveryPasswordPattern()
{
    static const QRegularExpression re(u"(IDENTIFIED\\s+BY\\s+)(?!VALUES\\s*')(\"[^\"]*\"|[^\\s\"]+)"_qs,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The text with every password replaced by a mark that names its place in
// `secrets`. A password met before keeps its place: where the store is out
// of reach the user is asked once for it, not once per statement.
QString recoveryHideSecrets(const QString &text, QStringList &secrets)
{
    QString out;
    qsizetype from = 0;
    for (auto it = recoveryPasswordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart(2) - from);
        qsizetype at = secrets.indexOf(m.captured(2));
        if (at < 0) {
            at = secrets.size();
            secrets << m.captured(2);
        }
        out += recoverySecretMark + QString::number(at) + u'\u0001';
        from = m.capturedEnd(2);
    }
    return out + text.mid(from);
}

// The text with each password mark replaced by what `password` gives for
// its place, or kept where it gives nothing.
QString recoveryReplaceMarks(const QString &text, const std::function<std::optional<QString>(int)> &password)
{
    static const QRegularExpression mark(u"\u0001VNSECRET:(\\d+)\u0001"_qs);
    QString out;
    qsizetype from = 0;
    for (auto it = mark.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart(0) - from);
        out += password(m.captured(1).toInt()).value_or(m.captured(0));
        from = m.capturedEnd(0);
    }
    return out + text.mid(from);
}

QString recoveryShowSecrets(const QString &text, const QStringList &secrets)
{
    // A password the store no longer gives stays a mark the server
    // refuses, never a guess.
    return recoveryReplaceMarks(text, [&secrets](int i) -> std::optional<QString> {
        return i < secrets.size() ? std::optional<QString>(secrets[i]) : std::nullopt;
    });
}

QJsonArray recoveryHidden(const QStringList &list, QStringList &secrets)
{
    QJsonArray out;
    for (const QString &s : list)
        out << recoveryHideSecrets(s, secrets);
    return out;
}

QStringList recoveryShown(const QJsonValue &v, const QStringList &secrets)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << recoveryShowSecrets(e.toString(), secrets);
    return out;
}

QString recoverySecretKey(const QString &path)
{
    return u"recovery/"_qs + QFileInfo(path).completeBaseName();
}

// What stands for a password nobody gave is never sent: the server would
// take it for one, or refuse the statement for its characters.
QString recoveryLacksPassword(const QString &statement)
{
    return recoveryReplaceMarks(statement.section(u'\n', 0, 0),
                                [](int) { return std::optional<QString>(u"********"_qs); }) +
           u"\nパスワードが入力されていないため、実行していません。"_qs;
}

void recoveryRunLines(TvnRecoveryServer &server, const QStringList &lines, QStringList &errors)
{
    for (const QString &statement : RecoveryStatements(lines)) {
        if (statement.contains(recoverySecretMark)) {
            errors << recoveryLacksPassword(statement);
            continue;
        }
        try {
            server.Exec(statement);
        } catch (const std::exception &e) {
            // What is there already (a key that was never dropped) is whole.
            const QString error = TrimBlanks(QString::fromUtf8(e.what()));
            if (!RecoveryAlreadyDone(error))
                errors << statement.section(u'\n', 0, 0) + u"\n"_qs + error;
        }
    }
}

} // namespace

bool TvnRecoveryJob::operator==(const TvnRecoveryJob &o) const
{
    return Server == o.Server && Kind == o.Kind && Owner == o.Owner && Name == o.Name && Word == o.Word &&
           Original == o.Original && Statements == o.Statements && Next == o.Next && DropAt == o.DropAt &&
           Plan.Restore == o.Plan.Restore && Plan.Repair == o.Plan.Repair && Plan.DropNew == o.Plan.DropNew &&
           Plan.IdentityQuery == o.Plan.IdentityQuery && Plan.Grants == o.Plan.Grants &&
           Plan.RemadeNote == o.Plan.RemadeNote && Plan.RepairNote == o.Plan.RepairNote;
}

QByteArray RecoveryJournalText(const TvnRecoveryJob &job, QStringList *secretsOut)
{
    QStringList secrets;
    QJsonObject o;
    o[u"server"_qs] = job.Server;
    o[u"kind"_qs] = job.Kind;
    o[u"owner"_qs] = job.Owner;
    o[u"name"_qs] = job.Name;
    o[u"word"_qs] = job.Word;
    o[u"original"_qs] = job.Original;
    o[u"statements"_qs] = recoveryHidden(job.Statements, secrets);
    o[u"next"_qs] = job.Next;
    o[u"dropAt"_qs] = job.DropAt;
    o[u"restore"_qs] = recoveryHidden(job.Plan.Restore, secrets);
    o[u"repair"_qs] = recoveryHidden(job.Plan.Repair, secrets);
    o[u"dropNew"_qs] = recoveryHidden(job.Plan.DropNew, secrets);
    o[u"identity"_qs] = job.Plan.IdentityQuery;
    QJsonArray grants;
    for (const TvnRecoveryGrant &g : job.Plan.Grants)
        grants << QJsonObject{{u"grantee"_qs, g.Grantee},
                              {u"privilege"_qs, g.Privilege},
                              {u"column"_qs, g.Column},
                              {u"grantor"_qs, g.Grantor},
                              {u"grantable"_qs, g.Grantable}};
    o[u"grants"_qs] = grants;
    o[u"remadeNote"_qs] = job.Plan.RemadeNote;
    o[u"repairNote"_qs] = job.Plan.RepairNote;
    if (secretsOut)
        *secretsOut = secrets;
    return QJsonDocument(o).toJson();
}

std::optional<TvnRecoveryJob> ParseRecoveryJournal(const QByteArray &text, const QStringList &secrets)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TvnRecoveryJob job;
    job.Server = o[u"server"_qs].toString();
    job.Kind = o[u"kind"_qs].toInt();
    job.Owner = o[u"owner"_qs].toString();
    job.Name = o[u"name"_qs].toString();
    job.Word = o[u"word"_qs].toString();
    job.Original = o[u"original"_qs].toString();
    job.Statements = recoveryShown(o[u"statements"_qs], secrets);
    job.Next = o[u"next"_qs].toInt();
    job.DropAt = o[u"dropAt"_qs].toInt(-1);
    job.Plan.Restore = recoveryShown(o[u"restore"_qs], secrets);
    job.Plan.Repair = recoveryShown(o[u"repair"_qs], secrets);
    job.Plan.DropNew = recoveryShown(o[u"dropNew"_qs], secrets);
    job.Plan.IdentityQuery = o[u"identity"_qs].toString();
    for (const QJsonValue &v : o[u"grants"_qs].toArray()) {
        const QJsonObject g = v.toObject();
        job.Plan.Grants << TvnRecoveryGrant{g[u"grantee"_qs].toString(), g[u"privilege"_qs].toString(),
                                            g[u"column"_qs].toString(), g[u"grantor"_qs].toString(),
                                            g[u"grantable"_qs].toBool()};
    }
    job.Plan.RemadeNote = o[u"remadeNote"_qs].toString();
    job.Plan.RepairNote = o[u"repairNote"_qs].toString();
    if (job.Name.isEmpty() || job.Next < 0 || job.Next > job.Statements.size())
        return std::nullopt;
    return job;
}

QString RecoveryJournalPath(const QString &server, int kind, const QString &owner, const QString &name)
{
    const QByteArray key =
        (server.toUpper() + u'\n' + QString::number(kind) + u'\n' + owner + u'\n' + name).toUtf8();
    return Folders().DataDir + u"recovery/"_qs +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + u".json"_qs;
}

bool WriteRecoveryJournal(const TvnRecoveryJob &job, bool *secretsKept)
{
    const QString path = RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name);
    QStringList secrets;
    const QByteArray text = RecoveryJournalText(job, &secrets);
    bool kept = true;
    if (!secrets.isEmpty()) {
        // A password never reaches the file; without the store the journal
        // keeps a mark in its place.
        try {
            DefaultSecretStore().put(recoverySecretKey(path), secrets.join(u'\u0001'));
        } catch (const std::exception &) {
            kept = false;
        }
    }
    if (secretsKept)
        *secretsKept = kept;
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        // The user's own: a journal may hold a password verifier.
        platform::FileWriter out(path);
        out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.Device().write(text);
        out.Commit();
    } catch (const platform::FileWriteError &) {
        return false;
    }
    return true;
}

std::optional<TvnRecoveryJob> ReadRecoveryJournal(const QString &server, int kind, const QString &owner,
                                                  const QString &name)
{
    const QString path = RecoveryJournalPath(server, kind, owner, name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    QStringList secrets;
    if (text.contains("\\u0001VNSECRET")) {
        try {
            if (const std::optional<QString> s = DefaultSecretStore().get(recoverySecretKey(path)))
                secrets = s->split(u'\u0001');
        } catch (const std::exception &) {
        }
    }
    return ParseRecoveryJournal(text, secrets);
}

namespace
{

// Every text of the job that runs: its statements and its plan's.
QStringList recoveryTexts(const TvnRecoveryJob &job)
{
    return job.Statements + job.Plan.Restore + job.Plan.Repair + job.Plan.DropNew;
}

QStringList recoveryFilled(const QStringList &texts, const QMap<int, QString> &secrets)
{
    QStringList out;
    for (const QString &t : texts)
        out << recoveryReplaceMarks(t, [&secrets](int i) -> std::optional<QString> {
            return secrets.contains(i) ? std::optional<QString>(secrets[i]) : std::nullopt;
        });
    return out;
}

} // namespace

QList<int> RecoveryMissingSecrets(const TvnRecoveryJob &job)
{
    QList<int> out;
    for (const QString &t : recoveryTexts(job))
        recoveryReplaceMarks(t, [&out](int i) -> std::optional<QString> {
            if (!out.contains(i))
                out << i;
            return std::nullopt;
        });
    std::sort(out.begin(), out.end());
    return out;
}

QString RecoverySecretStatement(const TvnRecoveryJob &job, int secret)
{
    const QString mark = u"\u0001VNSECRET:"_qs + QString::number(secret) + u'\u0001';
    // The plan's lists hold a statement's lines apart: the question names
    // the whole statement.
    const QStringList texts = job.Statements + RecoveryStatements(job.Plan.Restore) +
                              RecoveryStatements(job.Plan.Repair) + RecoveryStatements(job.Plan.DropNew);
    for (const QString &t : texts)
        if (t.contains(mark))
            return recoveryReplaceMarks(t, [](int) { return std::optional<QString>(u"********"_qs); })
                .replace(recoveryPasswordPattern(), u"\\1********"_qs);
    return {};
}

TvnRecoveryJob RecoveryWithSecrets(const TvnRecoveryJob &job, const QMap<int, QString> &secrets)
{
    TvnRecoveryJob out = job;
    out.Statements = recoveryFilled(job.Statements, secrets);
    out.Plan.Restore = recoveryFilled(job.Plan.Restore, secrets);
    out.Plan.Repair = recoveryFilled(job.Plan.Repair, secrets);
    out.Plan.DropNew = recoveryFilled(job.Plan.DropNew, secrets);
    return out;
}

void RemoveRecoveryJournal(const TvnRecoveryJob &job)
{
    const QString path = RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name);
    QFile::remove(path);
    try {
        DefaultSecretStore().remove(recoverySecretKey(path));
    } catch (const std::exception &) {
    }
}

QList<QByteArray> JournalTextsIn(const QString &folder)
{
    QList<QByteArray> out;
    const QDir dir(Folders().DataDir + folder);
    for (const QString &file : dir.entryList({u"*.json"_qs}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

QList<TvnRecoveryJob> RecoveryJournalsOf(const QString &server)
{
    QList<TvnRecoveryJob> out;
    for (const QByteArray &text : JournalTextsIn(u"recovery"_qs)) {
        // Whose it is first; the passwords only for the server's own.
        const std::optional<TvnRecoveryJob> head = ParseRecoveryJournal(text);
        if (!head || head->Server.compare(server, Qt::CaseInsensitive) != 0)
            continue;
        if (std::optional<TvnRecoveryJob> job = ReadRecoveryJournal(head->Server, head->Kind, head->Owner, head->Name))
            out << *job;
    }
    return out;
}

namespace
{

QString recoveryLivePath(const QString &journalPath)
{
    return journalPath + u".live"_qs;
}

} // namespace

TvnRecoveryLiveMark::TvnRecoveryLiveMark(const QString &journalPath)
    : m_lock(std::make_unique<QLockFile>(recoveryLivePath(journalPath)))
{
    // Only a dead owner makes a mark stale, never its age: a run may wait
    // for the user for hours.
    m_lock->setStaleLockTime(0);
    QDir().mkpath(QFileInfo(journalPath).absolutePath());
    m_lock->tryLock(0);
}

TvnRecoveryLiveMark::~TvnRecoveryLiveMark() = default;

bool TvnRecoveryLiveMark::Held() const
{
    return m_lock->isLocked();
}

bool RecoveryJournalLive(const QString &journalPath)
{
    QLockFile lock(recoveryLivePath(journalPath));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

QStringList RecoveryStatements(QStringList lines)
{
    QStringList out;
    QStringList statement;
    auto flush = [&] {
        const QString text = statement.join(u'\n');
        statement.clear();
        if (!TrimBlanks(text).isEmpty())
            out << text;
    };
    for (const QString &line : lines) {
        if (line == u"/"_qs)
            flush();
        else
            statement << line;
    }
    flush();
    return out;
}

TvnRecoveryState RecoveryStateOf(TvnRecoveryServer &server, const TvnRecoveryJob &job)
{
    const QString now = server.Value(job.Plan.IdentityQuery, {job.Owner, job.Name});
    if (now.isEmpty())
        return TvnRecoveryState::Missing;
    const bool identified = !job.Plan.IdentityQuery.isEmpty() && !job.Original.isEmpty();
    // A server may give a new object the id of the one dropped: only a
    // differing identity tells, or the drop's having run.
    if ((job.DropAt >= 0 && job.Next > job.DropAt) || (identified && now != job.Original))
        return TvnRecoveryState::New;
    return identified || job.DropAt >= 0 ? TvnRecoveryState::Original : TvnRecoveryState::Stands;
}

QString RecoveryStateText(TvnRecoveryState state)
{
    switch (state) {
    case TvnRecoveryState::Original:
        return u"サーバーには変更前のオブジェクトが残っています。"_qs;
    case TvnRecoveryState::Missing:
        return u"サーバーにはこのオブジェクトがありません。"_qs;
    case TvnRecoveryState::Stands:
        return u"サーバーにはこのオブジェクトがあります。"_qs;
    case TvnRecoveryState::New:
        return u"サーバーには変更後のオブジェクトがありますが、権限などが揃っていない可能性があります。"_qs;
    }
    return {};
}

bool RecoveryAlreadyDone(const QString &error)
{
    // The object is there already or gone already, the privilege or role
    // granted or revoked already.
    static const QStringList codes = {
        u"ORA-00955"_qs, u"ORA-01543"_qs, u"ORA-02011"_qs, u"ORA-01920"_qs, u"ORA-01921"_qs,
        u"ORA-04081"_qs, u"ORA-02289"_qs, u"ORA-04043"_qs, u"ORA-00942"_qs, u"ORA-02024"_qs,
        u"ORA-00959"_qs, u"ORA-01919"_qs, u"ORA-01918"_qs, u"ORA-01951"_qs, u"ORA-01952"_qs,
        u"ORA-01927"_qs, u"ORA-04080"_qs, u"ORA-02443"_qs, u"ORA-02264"_qs, u"ORA-02261"_qs,
        u"ORA-02260"_qs, u"ORA-02275"_qs, u"ORA-01432"_qs, u"ORA-01434"_qs, u"ORA-01471"_qs,
        // An index, a cluster, a materialized view log gone or there.
        u"ORA-01418"_qs, u"ORA-00943"_qs, u"ORA-12002"_qs, u"ORA-12000"_qs,
        // A materialized view gone.
        u"ORA-12003"_qs,
    };
    for (const QString &c : codes)
        if (error.contains(c))
            return true;
    return false;
}

void FinishRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job)
{
    // A drop whose turn came last may have run before the program died:
    // with the object gone, the server says it did.
    int from = job.Next;
    if (from == job.DropAt && RecoveryStateOf(server, job) == TvnRecoveryState::Missing)
        ++from;
    for (int i = from; i < job.Statements.size(); ++i) {
        if (job.Statements[i].contains(recoverySecretMark))
            throw std::runtime_error(recoveryLacksPassword(job.Statements[i]).toStdString());
        try {
            server.Exec(job.Statements[i]);
        } catch (const std::exception &e) {
            if (i != job.Next || !RecoveryAlreadyDone(QString::fromUtf8(e.what())))
                throw;
        }
    }
}

TvnRestoreResult RestoreRecovery(TvnRecoveryServer &server, const TvnRecoveryJob &job)
{
    TvnRestoreResult result;
    QStringList &errors = result.Errors;
    switch (RecoveryStateOf(server, job)) {
    case TvnRecoveryState::Original:
    case TvnRecoveryState::Stands:
        recoveryRunLines(server, job.Plan.Repair, errors);
        result.Repaired = !job.Plan.Repair.isEmpty();
        break;
    case TvnRecoveryState::New:
        recoveryRunLines(server, job.Plan.DropNew, errors);
        if (!server.Value(job.Plan.IdentityQuery, {job.Owner, job.Name}).isEmpty())
            return result;
        recoveryRunLines(server, job.Plan.Restore, errors);
        result.Remade = !job.Plan.Restore.isEmpty();
        break;
    case TvnRecoveryState::Missing:
        // The old name is empty, but what the change made elsewhere may
        // stand: killed after it came, before the run was over.
        if (job.DropAt >= 0 && job.Next > job.DropAt)
            for (const QString &drop : RecoveryStatements(job.Plan.DropNew).mid(1))
                recoveryRunLines(server, {drop}, errors);
        recoveryRunLines(server, job.Plan.Restore, errors);
        result.Remade = !job.Plan.Restore.isEmpty();
        break;
    }
    if (!job.Plan.Grants.isEmpty() && !server.Value(job.Plan.IdentityQuery, {job.Owner, job.Name}).isEmpty())
        result.GrantsLeft = RestoreRecoveryGrants(server, job.Owner, job.Name, job.Plan.Grants, errors);
    return result;
}

namespace
{

// The owner's grants first, those to the session's user last among them;
// then the others.
QList<TvnRecoveryGrant> recoveryGrantOrder(const QString &owner, const QList<TvnRecoveryGrant> &grants,
                                           const QString &user)
{
    QList<TvnRecoveryGrant> out;
    for (int pass = 0; pass < 3; ++pass)
        for (const TvnRecoveryGrant &g : grants) {
            const int rank = g.Grantor != owner ? 2 : g.Grantee == user && !user.isEmpty() ? 1 : 0;
            if (rank == pass)
                out << g;
        }
    return out;
}

} // namespace

QStringList RecoveryGrantLines(const QString &owner, const QString &name, const QList<TvnRecoveryGrant> &grants,
                               const QString &user)
{
    QStringList lines;
    for (const TvnRecoveryGrant &g : recoveryGrantOrder(owner, grants, user)) {
        // PUBLIC is the keyword for every user here, not a grantee to quote.
        const QString grantee = g.Grantee == u"PUBLIC"_qs ? g.Grantee : QuoteIdentifier(g.Grantee);
        lines << u"GRANT "_qs + g.Privilege +
                     (g.Column.isEmpty() ? QString() : u" ("_qs + QuoteIdentifier(g.Column) + u')') + u" ON "_qs +
                     QuoteQualified(owner, name) + u" TO "_qs + grantee +
                     (g.Grantable ? u" WITH GRANT OPTION"_qs : QString())
              << u"/"_qs;
    }
    return lines;
}

QString RecoveryGrantText(const TvnRecoveryGrant &grant)
{
    return u"%1 の %2%3（付与者 %4）"_qs.arg(grant.Grantee, grant.Privilege,
                                           grant.Column.isEmpty() ? QString() : u" ("_qs + grant.Column + u')',
                                           grant.Grantor);
}

QString RecoveryGrantsLeftText(const QStringList &grantsLeft)
{
    return u"次の権限は、元の付与者でなければ同じ付与者で付与できないため、付与し直していません。元の付与者の"
           "ユーザーで付与し直してください。\n"_qs +
           grantsLeft.join(u'\n');
}

TvnGrantingSession::TvnGrantingSession(TvnRecoveryServer &server, const QString &owner, const QString &name)
    : m_server(server), m_owner(owner), m_name(name)
{
    m_user = server.Value(u"SELECT USER FROM DUAL"_qs, {});
    // The owner sees every grant of his objects in the ALL_ views; anyone
    // else who may restore them is a DBA.
    m_dictionary = m_user != owner;
    m_actsForOwner = m_user == owner || !server.Value(u"SELECT 1 FROM SESSION_PRIVS WHERE PRIVILEGE = "
                                                      "'GRANT ANY OBJECT PRIVILEGE'"_qs,
                                                      {})
                                            .isEmpty();
}

bool TvnGrantingSession::Stands(const TvnRecoveryGrant &g)
{
    const QString view = g.Column.isEmpty() ? (m_dictionary ? u"DBA_TAB_PRIVS WHERE OWNER"_qs
                                                            : u"ALL_TAB_PRIVS WHERE TABLE_SCHEMA"_qs)
                                            : (m_dictionary ? u"DBA_COL_PRIVS WHERE OWNER"_qs
                                                            : u"ALL_COL_PRIVS WHERE TABLE_SCHEMA"_qs);
    QStringList binds{m_owner, m_name, g.Grantee, g.Privilege, g.Grantor};
    QString sql = u"SELECT GRANTABLE FROM "_qs + view +
                  u" = :1 AND TABLE_NAME = :2 AND GRANTEE = :3 AND PRIVILEGE = :4 AND GRANTOR = :5"_qs;
    if (!g.Column.isEmpty()) {
        sql += u" AND COLUMN_NAME = :6"_qs;
        binds << g.Column;
    }
    const QString grantable = m_server.Value(sql, binds);
    return !grantable.isEmpty() && (!g.Grantable || grantable == u"YES"_qs);
}

bool TvnGrantingSession::MakesAsGrantor(const TvnRecoveryGrant &g)
{
    if (g.Grantor == m_user)
        return true;
    if (g.Grantor != m_owner || !m_actsForOwner)
        return false;
    // A user who holds the privilege's option grants it as his own.
    return m_server
        .Value(u"SELECT 1 FROM DBA_TAB_PRIVS WHERE OWNER = :1 AND TABLE_NAME = :2 AND GRANTEE = :3 AND "
               "PRIVILEGE = :4 AND GRANTABLE = 'YES'"_qs,
               {m_owner, m_name, m_user, g.Privilege})
        .isEmpty();
}

QStringList RestoreRecoveryGrants(TvnRecoveryServer &server, const QString &owner, const QString &name,
                                  const QList<TvnRecoveryGrant> &grants, QStringList &errors)
{
    QStringList left;
    try {
        TvnGrantingSession session(server, owner, name);
        for (const TvnRecoveryGrant &g : recoveryGrantOrder(owner, grants, session.User())) {
            if (session.Stands(g))
                continue;
            if (!session.MakesAsGrantor(g)) {
                left << RecoveryGrantText(g);
                continue;
            }
            recoveryRunLines(server, RecoveryGrantLines(owner, name, {g}), errors);
        }
    } catch (const std::exception &e) {
        // A session that may not read the grants cannot tell which are
        // missing: none is made in its name.
        errors << TrimBlanks(QString::fromUtf8(e.what()));
    }
    return left;
}
} // namespace vn
