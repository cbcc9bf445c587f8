// The recovery journal of a risky change without a window: its text keeps
// no password, the statement whose turn came last is run again only as far
// as it was not done, and a restore follows what the server holds (the
// original standing, nothing, or a new object).
#include "common/vnpassword.h"
#include "main/vnrecovery.h"

#include "../platform/filebytes.h"
#include "../platform/filesizelimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace vn;

namespace
{

// A server of one object: its identity (empty: missing) and the
// statements it ran; a statement fails with the error its map gives.
struct RecoveryFakeServer : TvnRecoveryServer
{
    QString identity;
    QStringList ran;
    std::map<QString, QString> errors;
    // What a statement does to the identity when it runs.
    std::map<QString, QString> makes;
    void Exec(const QString &sql) override
    {
        if (auto e = errors.find(sql); e != errors.end())
            throw std::runtime_error(e->second.toStdString());
        ran << sql;
        if (auto m = makes.find(sql); m != makes.end())
            identity = m->second;
    }
    QString Value(const QString &, const QStringList &) override { return identity; }
};

// The data folder of this process (where journals go) is a temporary one:
// set before anything asks for the folders.
const bool recoveryDataHome = [] {
    static QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    return true;
}();

TvnRecoveryJob sequenceJob()
{
    TvnRecoveryJob job;
    job.Server = u"DEMO"_qs;
    job.Kind = 58;
    job.Owner = u"SCOTT"_qs;
    job.Name = u"S"_qs;
    job.Word = u"SEQUENCE"_qs;
    job.Original = u"100"_qs;
    job.Statements = {u"DROP SEQUENCE S"_qs, u"CREATE SEQUENCE S START WITH 9"_qs, u"GRANT SELECT ON S TO HR"_qs};
    job.Plan.Restore = {u"CREATE SEQUENCE S START WITH 5"_qs, u"/"_qs, u"GRANT SELECT ON S TO HR"_qs, u"/"_qs};
    job.Plan.DropNew = {u"DROP SEQUENCE S"_qs, u"/"_qs};
    job.Plan.IdentityQuery = u"SELECT OBJECT_ID"_qs;
    job.DropAt = 0;
    return job;
}

} // namespace

TEST(RecoveryJournal, TextKeepsNoPasswordAndComesBackWhole)
{
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    TvnRecoveryJob job = sequenceJob();
    job.Kind = 64;
    job.Statements = {u"DROP DATABASE LINK L"_qs,
                      u"CREATE DATABASE LINK L CONNECT TO U\nIDENTIFIED BY \"s3cret\" USING 'x'"_qs};
    job.Plan.Restore = {u"CREATE DATABASE LINK L CONNECT TO U IDENTIFIED BY old_pw USING 'x'"_qs, u"/"_qs};
    QStringList secrets;
    const QByteArray text = RecoveryJournalText(job, &secrets);
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_FALSE(text.contains("old_pw"));
    EXPECT_EQ(secrets, (QStringList{u"\"s3cret\""_qs, u"old_pw"_qs}));
    EXPECT_EQ(ParseRecoveryJournal(text, secrets), job);
    // Without the secrets no password is guessed: the statement keeps a
    // mark that cannot pass for one.
    const std::optional<TvnRecoveryJob> blind = ParseRecoveryJournal(text);
    ASSERT_TRUE(blind);
    EXPECT_FALSE(blind->Statements[1].contains(u"s3cret"_qs));
    EXPECT_NE(blind->Statements[1], job.Statements[1]);
    EXPECT_TRUE(blind->Statements[1].contains(QChar(1)));
    EXPECT_FALSE(ParseRecoveryJournal("not json"));
}

TEST(RecoveryJournal, WrittenReadAndRemovedThroughTheDataFolder)
{
    ASSERT_TRUE(recoveryDataHome);
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    TvnRecoveryJob job = sequenceJob();
    job.Statements[1] += u" IDENTIFIED BY pw"_qs;
    ASSERT_TRUE(WriteRecoveryJournal(job));
    const QString path = RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("IDENTIFIED BY pw"));
    EXPECT_EQ(ReadRecoveryJournal(u"demo"_qs, 58, u"SCOTT"_qs, u"S"_qs), job);
    // Another kind or owner of the name has a journal of its own.
    EXPECT_FALSE(ReadRecoveryJournal(u"DEMO"_qs, 46, u"SCOTT"_qs, u"S"_qs));
    EXPECT_FALSE(ReadRecoveryJournal(u"DEMO"_qs, 58, u"HR"_qs, u"S"_qs));
    RemoveRecoveryJournal(job);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(ReadRecoveryJournal(u"DEMO"_qs, 58, u"SCOTT"_qs, u"S"_qs));
}

TEST(RecoveryJournal, AWriteOnAFullDiskFailsAndLeavesTheEarlierJournal)
{
    ASSERT_TRUE(recoveryDataHome);
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    TvnRecoveryJob job = sequenceJob();
    job.Name = u"FULL"_qs;
    ASSERT_TRUE(WriteRecoveryJournal(job));
    const QString path = RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name);
    const QByteArray before = vn::test::readAll(path);
    ASSERT_FALSE(before.isEmpty());
    // The next step's journal, on a disk with room for half of it.
    TvnRecoveryJob next = job;
    next.DropAt = 1;
    next.Statements << u"COMMENT ON TABLE T IS 'a longer journal'"_qs;
    {
        vn::test::FileSizeLimit full(rlim_t(before.size() / 2));
        ASSERT_TRUE(full.set());
        EXPECT_FALSE(WriteRecoveryJournal(next));
    }
    EXPECT_EQ(vn::test::readAll(path), before);
    EXPECT_EQ(ReadRecoveryJournal(job.Server, job.Kind, job.Owner, job.Name), job);
    RemoveRecoveryJournal(job);
}

TEST(RecoveryJournal, ListedForTheirServerOnlyWithTheirPasswords)
{
    ASSERT_TRUE(recoveryDataHome);
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    TvnRecoveryJob first = sequenceJob();
    first.Server = u"Listed"_qs;
    first.Statements[1] += u" IDENTIFIED BY pw"_qs;
    TvnRecoveryJob second = first;
    second.Name = u"T"_qs;
    // A server whose name begins alike.
    TvnRecoveryJob other = first;
    other.Server = u"ListedToo"_qs;
    for (const TvnRecoveryJob &j : {first, second, other})
        ASSERT_TRUE(WriteRecoveryJournal(j));
    // A file no journal can be read from is passed over.
    QFile damaged(QFileInfo(RecoveryJournalPath(first.Server, 58, u"SCOTT"_qs, u"S"_qs)).absolutePath() +
                  u"/damaged.json"_qs);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"server\": \"Listed\", ");
    damaged.close();

    // As the journal's file name, the server's name in any case.
    QList<TvnRecoveryJob> found = RecoveryJournalsOf(u"LISTED"_qs);
    std::sort(found.begin(), found.end(),
              [](const TvnRecoveryJob &a, const TvnRecoveryJob &b) { return a.Name < b.Name; });
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);
    for (const TvnRecoveryJob &j : {first, second, other})
        RemoveRecoveryJournal(j);
    damaged.remove();
    EXPECT_TRUE(RecoveryJournalsOf(u"Listed"_qs).isEmpty());
}

TEST(RecoveryJournal, LiveOnlyWhileItsRunHoldsTheMark)
{
    ASSERT_TRUE(recoveryDataHome);
    const QString path = RecoveryJournalPath(u"LIVE"_qs, 58, u"SCOTT"_qs, u"S"_qs);
    EXPECT_FALSE(RecoveryJournalLive(path));
    {
        const TvnRecoveryLiveMark mark(path);
        EXPECT_TRUE(RecoveryJournalLive(path));
        // Asking leaves the mark as it was.
        EXPECT_TRUE(RecoveryJournalLive(path));
    }
    EXPECT_FALSE(RecoveryJournalLive(path));
}

TEST(RecoveryJournal, StatementsOfAListLikeTheExecutionWindow)
{
    EXPECT_EQ(RecoveryStatements({u"DROP X"_qs, u"/"_qs, u""_qs, u"/"_qs, u"CREATE X"_qs, u"(A)"_qs, u"/"_qs,
                                  u"GRANT"_qs}),
              (QStringList{u"DROP X"_qs, u"CREATE X\n(A)"_qs, u"GRANT"_qs}));
}

TEST(RecoveryJournal, AlreadyDoneErrorsOnly)
{
    for (const char *done : {"ORA-00955: name is already used by an existing object", "ORA-02289: sequence does not exist",
                             "ORA-01951: ROLE 'R' not granted to 'HR'", "ORA-00959: tablespace 'T' does not exist",
                             "ORA-02024: database link not found", "ORA-01418: specified index does not exist",
                             "ORA-00943: cluster does not exist",
                             "ORA-12002: there is no materialized view log on table \"SCOTT\".\"T\"",
                             "ORA-12000: a materialized view log already exists on table 'T'"})
        EXPECT_TRUE(RecoveryAlreadyDone(QString::fromUtf8(done))) << done;
    for (const char *other : {"ORA-04008: START WITH cannot be more than MAXVALUE", "ORA-00900: invalid SQL statement",
                              "ORA-01031: insufficient privileges", ""})
        EXPECT_FALSE(RecoveryAlreadyDone(QString::fromUtf8(other))) << other;
}

TEST(RecoveryRun, FinishRunsOnFromTheStatementWhoseTurnItWas)
{
    struct
    {
        int next;
        // Whether the statement at `next` had run before the end.
        bool itRan;
        QString identity;
        QStringList ran;
    } cases[] = {
        {0, false, u"100"_qs, {u"DROP SEQUENCE S"_qs, u"CREATE SEQUENCE S START WITH 9"_qs, u"GRANT SELECT ON S TO HR"_qs}},
        {0, true, QString(), {u"CREATE SEQUENCE S START WITH 9"_qs, u"GRANT SELECT ON S TO HR"_qs}},
        {1, false, QString(), {u"CREATE SEQUENCE S START WITH 9"_qs, u"GRANT SELECT ON S TO HR"_qs}},
        {1, true, u"200"_qs, {u"GRANT SELECT ON S TO HR"_qs}},
        {2, false, u"200"_qs, {u"GRANT SELECT ON S TO HR"_qs}},
    };
    for (const auto &c : cases) {
        TvnRecoveryJob job = sequenceJob();
        job.Next = c.next;
        RecoveryFakeServer server;
        server.identity = c.identity;
        if (c.itRan)
            server.errors[job.Statements[c.next]] =
                c.next == 0 ? u"ORA-02289: sequence does not exist"_qs : u"ORA-00955: name is already used"_qs;
        FinishRecovery(server, job);
        EXPECT_EQ(server.ran, c.ran) << c.next << c.itRan;
    }
    // A statement after the one whose turn it was fails as it fails.
    TvnRecoveryJob job = sequenceJob();
    job.Next = 1;
    RecoveryFakeServer server;
    server.errors[job.Statements[2]] = u"ORA-01917: user or role 'HR' does not exist"_qs;
    EXPECT_THROW(FinishRecovery(server, job), std::runtime_error);
}

TEST(RecoveryRun, RestoreFollowsWhatTheServerHolds)
{
    struct
    {
        int next;
        QString identity;
        TvnRecoveryState state;
        QStringList ran;
    } cases[] = {
        // Killed before the drop: the original stands, nothing to repair.
        {0, u"100"_qs, TvnRecoveryState::Original, {}},
        // Killed between drop and create.
        {1, QString(), TvnRecoveryState::Missing, {u"CREATE SEQUENCE S START WITH 5"_qs, u"GRANT SELECT ON S TO HR"_qs}},
        // Killed before the grant: the new one goes, the old comes back,
        // also when the server gave the new one the old one's id.
        {2, u"200"_qs, TvnRecoveryState::New,
         {u"DROP SEQUENCE S"_qs, u"CREATE SEQUENCE S START WITH 5"_qs, u"GRANT SELECT ON S TO HR"_qs}},
        {2, u"100"_qs, TvnRecoveryState::New,
         {u"DROP SEQUENCE S"_qs, u"CREATE SEQUENCE S START WITH 5"_qs, u"GRANT SELECT ON S TO HR"_qs}},
    };
    for (const auto &c : cases) {
        TvnRecoveryJob job = sequenceJob();
        job.Next = c.next;
        RecoveryFakeServer server;
        server.identity = c.identity;
        server.makes[u"DROP SEQUENCE S"_qs] = QString();
        server.makes[u"CREATE SEQUENCE S START WITH 5"_qs] = u"300"_qs;
        EXPECT_EQ(RecoveryStateOf(server, job), c.state) << c.identity.toStdString();
        EXPECT_TRUE(RestoreRecovery(server, job).Errors.isEmpty());
        EXPECT_EQ(server.ran, c.ran) << c.identity.toStdString();
    }
    // Without an identity a standing object is repaired in place.
    TvnRecoveryJob role = sequenceJob();
    role.DropAt = -1;
    role.Plan.IdentityQuery.clear();
    role.Plan.Restore.clear();
    role.Plan.Repair = {u"GRANT R TO HR WITH ADMIN OPTION"_qs, u"/"_qs};
    RecoveryFakeServer server;
    server.identity = u"1"_qs;
    EXPECT_EQ(RecoveryStateOf(server, role), TvnRecoveryState::Stands);
    const TvnRestoreResult repaired = RestoreRecovery(server, role);
    EXPECT_TRUE(repaired.Errors.isEmpty());
    // A repair in place says so, for what it cannot put back.
    EXPECT_TRUE(repaired.Repaired);
    EXPECT_FALSE(repaired.Remade);
    EXPECT_EQ(server.ran, QStringList{u"GRANT R TO HR WITH ADMIN OPTION"_qs});
    // A failing restore statement is reported, the rest still runs.
    RecoveryFakeServer failing;
    failing.errors[u"CREATE SEQUENCE S START WITH 5"_qs] = u"ORA-04008: START WITH cannot be more than MAXVALUE"_qs;
    const QStringList errors = RestoreRecovery(failing, sequenceJob()).Errors;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"ORA-04008"_qs));
    EXPECT_EQ(failing.ran, QStringList{u"GRANT SELECT ON S TO HR"_qs});
}

// A log moved to another table leaves its old name empty: the restore takes
// the moved one away once the statements after the drop had their turn,
// never before, and a moved one that never came is no error.
TEST(RecoveryRun, RestoreTakesAwayWhatTheChangeMadeUnderAnotherName)
{
    const QString dropOld = u"DROP MATERIALIZED VIEW LOG ON A"_qs;
    const QString dropMoved = u"DROP MATERIALIZED VIEW LOG ON B"_qs;
    const QString makeOld = u"CREATE MATERIALIZED VIEW LOG ON A"_qs;
    struct
    {
        int next;
        // The moved log never came.
        bool moveMissing;
        QStringList ran;
    } cases[] = {
        {0, false, {makeOld}},
        {1, false, {dropMoved, makeOld}},
        {1, true, {makeOld}},
    };
    for (const auto &c : cases) {
        TvnRecoveryJob job = sequenceJob();
        job.Kind = 62;
        job.Statements = {dropOld, u"CREATE MATERIALIZED VIEW LOG ON B"_qs};
        job.Plan.Restore = {makeOld, u"/"_qs};
        job.Plan.DropNew = {dropOld, u"/"_qs, dropMoved, u"/"_qs};
        job.Next = c.next;
        RecoveryFakeServer server;
        if (c.moveMissing)
            server.errors[dropMoved] = u"ORA-12002: there is no materialized view log on table \"SCOTT\".\"B\""_qs;
        EXPECT_EQ(RecoveryStateOf(server, job), TvnRecoveryState::Missing);
        EXPECT_TRUE(RestoreRecovery(server, job).Errors.isEmpty()) << c.next;
        EXPECT_EQ(server.ran, c.ran) << c.next;
    }
}

namespace
{

// A server that answers the grant restore's questions from a table of the
// object's grants (grantee, privilege, grantor, grantable) and makes the
// grants its GRANT statements make as the grantor it records.
struct GrantFakeServer : TvnRecoveryServer
{
    QString user;
    bool grantAnyObject = false;
    QList<TvnRecoveryGrant> held;
    QStringList ran;
    // The grantor a GRANT is recorded as: the session's user, or the owner
    // when the user acts for him and holds no option of his own.
    QString owner = u"SCOTT"_qs;
    bool holdsOption(const QString &privilege) const
    {
        return std::any_of(held.begin(), held.end(), [&](const TvnRecoveryGrant &g) {
            return g.Grantee == user && g.Privilege == privilege && g.Grantable;
        });
    }
    bool exists = true;
    void Exec(const QString &sql) override
    {
        ran << sql;
        if (!sql.startsWith(u"GRANT "_qs)) {
            exists = sql.startsWith(u"CREATE"_qs);
            return;
        }
        const QStringList w = sql.split(u' ');
        // GRANT <privilege> ON <object> TO <grantee> [WITH GRANT OPTION]
        const QString privilege = w.value(1);
        QString grantee = w.value(5);
        grantee.remove(u'"');
        const bool asOwner = user != owner && grantAnyObject && !holdsOption(privilege);
        held << TvnRecoveryGrant{grantee, privilege, {}, asOwner ? owner : user, sql.endsWith(u"OPTION"_qs)};
    }
    QString Value(const QString &sql, const QStringList &binds) override
    {
        if (sql.startsWith(u"SELECT USER"_qs))
            return user;
        if (sql.contains(u"SESSION_PRIVS"_qs))
            return grantAnyObject ? u"1"_qs : QString();
        if (sql.contains(u"GRANTABLE = 'YES'"_qs))
            return holdsOption(binds.value(3)) ? u"1"_qs : QString();
        if (sql.startsWith(u"SELECT GRANTABLE"_qs)) {
            for (const TvnRecoveryGrant &g : held)
                if (g.Grantee == binds.value(2) && g.Privilege == binds.value(3) && g.Grantor == binds.value(4))
                    return g.Grantable ? u"YES"_qs : u"NO"_qs;
            return {};
        }
        // Whether the object stands.
        return exists ? u"1"_qs : QString();
    }
};

const TvnRecoveryGrant byOwnerToHr{u"HR"_qs, u"SELECT"_qs, {}, u"SCOTT"_qs, true};
const TvnRecoveryGrant byHrToU1{u"U1"_qs, u"SELECT"_qs, {}, u"HR"_qs, false};
const TvnRecoveryGrant byOwnerToDba{u"SYSTEMX"_qs, u"SELECT"_qs, {}, u"SCOTT"_qs, true};
const TvnRecoveryGrant byOwnerToU2{u"U2"_qs, u"SELECT"_qs, {}, u"SCOTT"_qs, false};

} // namespace

// A grant comes back only as the grantor it had: the owner's by the owner
// or by a DBA who acts for him, never one of another grantor in the
// session's name; what stands is left alone.
TEST(RecoveryGrants, MadeAgainOnlyAsTheirGrantors)
{
    const QList<TvnRecoveryGrant> all{byOwnerToHr, byHrToU1, byOwnerToDba, byOwnerToU2};
    struct
    {
        const char *what;
        QString user;
        bool grantAnyObject;
        QList<TvnRecoveryGrant> standing;
        QList<TvnRecoveryGrant> after;
        QStringList left;
    } cases[] = {
        {"the owner, all gone", u"SCOTT"_qs, false, {}, {byOwnerToHr, byOwnerToDba, byOwnerToU2},
         {RecoveryGrantText(byHrToU1)}},
        // The DBA's own option comes last: granted before, it would make
        // the owner's later grants the DBA's.
        {"a DBA acting for the owner, all gone", u"SYSTEMX"_qs, true, {},
         {byOwnerToHr, byOwnerToU2, byOwnerToDba}, {RecoveryGrantText(byHrToU1)}},
        {"a DBA without the right", u"SYSTEMX"_qs, false, {}, {},
         {RecoveryGrantText(byOwnerToHr), RecoveryGrantText(byOwnerToU2), RecoveryGrantText(byOwnerToDba),
          RecoveryGrantText(byHrToU1)}},
        {"everything standing", u"SCOTT"_qs, false, all, all, {}},
        // The DBA already holds the option: the owner's missing grant would
        // be his, so it is left to the owner.
        {"a DBA holding the option", u"SYSTEMX"_qs, true, {byOwnerToDba, byOwnerToHr, byHrToU1},
         {byOwnerToDba, byOwnerToHr, byHrToU1}, {RecoveryGrantText(byOwnerToU2)}},
    };
    for (const auto &c : cases) {
        GrantFakeServer server;
        server.user = c.user;
        server.grantAnyObject = c.grantAnyObject;
        server.held = c.standing;
        QStringList errors;
        const QStringList left = RestoreRecoveryGrants(server, u"SCOTT"_qs, u"KV"_qs, all, errors);
        EXPECT_TRUE(errors.isEmpty()) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(server.held, c.after) << c.what;
    }
}

TEST(RecoveryGrants, RestoreMakesTheGrantsAfterTheObject)
{
    TvnRecoveryJob job = sequenceJob();
    job.Owner = u"SCOTT"_qs;
    job.Name = u"KV"_qs;
    job.Plan.Restore = {u"CREATE VIEW KV AS SELECT 1 X FROM DUAL"_qs, u"/"_qs};
    job.Plan.Grants = {byOwnerToHr, byHrToU1};
    job.Next = 1;
    GrantFakeServer server;
    server.user = u"SCOTT"_qs;
    server.exists = false;
    const TvnRestoreResult r = RestoreRecovery(server, job);
    EXPECT_TRUE(r.Errors.isEmpty());
    EXPECT_TRUE(r.Remade);
    EXPECT_EQ(r.GrantsLeft, QStringList{RecoveryGrantText(byHrToU1)});
    EXPECT_EQ(server.held, QList<TvnRecoveryGrant>{byOwnerToHr});
    EXPECT_EQ(server.ran, (QStringList{u"CREATE VIEW KV AS SELECT 1 X FROM DUAL"_qs,
                                       u"GRANT SELECT ON SCOTT.KV TO HR WITH GRANT OPTION"_qs}));
    EXPECT_TRUE(RecoveryGrantsLeftText(r.GrantsLeft).contains(u"U1 の SELECT（付与者 HR）"_qs));
}

TEST(RecoveryJournal, GrantsAndTheNoteComeBackWhole)
{
    TvnRecoveryJob job = sequenceJob();
    job.Plan.Grants = {byOwnerToHr, TvnRecoveryGrant{u"PUBLIC"_qs, u"UPDATE"_qs, u"Col x"_qs, u"SCOTT"_qs, false}};
    job.Plan.RemadeNote = u"完全リフレッシュが必要です。"_qs;
    job.Plan.RepairNote = u"パスワードの変更は元に戻せません。"_qs;
    const std::optional<TvnRecoveryJob> back = ParseRecoveryJournal(RecoveryJournalText(job));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, job);
    EXPECT_EQ(RecoveryGrantLines(u"SCOTT"_qs, u"S"_qs, {job.Plan.Grants[1]}),
              (QStringList{u"GRANT UPDATE (\"Col x\") ON SCOTT.S TO PUBLIC"_qs, u"/"_qs}));
}

// A statement whose password nobody gave is not sent: what stands in for
// it would go to the server as the password, or fail for its characters.
TEST(RecoveryJournal, StatementsWithoutTheirPasswordAreNotSent)
{
    TvnRecoveryJob job = sequenceJob();
    job.Kind = 64;
    job.Name = u"LK"_qs;
    const QString marked = u"CREATE DATABASE LINK LK CONNECT TO HR IDENTIFIED BY \u0001VNSECRET:0\u0001 USING 'y'"_qs;
    job.Statements = {u"DROP DATABASE LINK LK"_qs, marked};
    job.Next = 1;
    job.Plan.Restore = {marked, u"/"_qs};
    job.Plan.DropNew = {u"DROP DATABASE LINK LK"_qs, u"/"_qs};
    RecoveryFakeServer server;
    try {
        FinishRecovery(server, job);
        ADD_FAILURE() << "finished without the password";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"パスワードが入力されていない"_qs)) << e.what();
    }
    const QStringList errors = RestoreRecovery(server, job).Errors;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"CREATE DATABASE LINK LK CONNECT TO HR IDENTIFIED BY ******** USING 'y'\n"_qs))
        << errors[0].toStdString();
    EXPECT_TRUE(server.ran.filter(u"VNSECRET"_qs).isEmpty()) << server.ran.join(u'|').toStdString();
    EXPECT_TRUE(server.ran.filter(u"CREATE"_qs).isEmpty());
}

// A journal written where the secret store is out of reach says so, and
// its passwords, asked for at recovery, go where the marks stood: one
// question for each password however many statements carry it, naming a
// whole statement also where the plan holds its lines apart.
TEST(RecoveryJournal, PasswordsTheStoreDidNotKeepAreAskedFor)
{
    ASSERT_TRUE(recoveryDataHome);
    auto store = std::make_unique<MemorySecretStore>();
    store->setUnavailable(true);
    SetDefaultSecretStore(std::move(store));
    TvnRecoveryJob job = sequenceJob();
    job.Kind = 64;
    job.Name = u"LK"_qs;
    job.Statements = {u"DROP DATABASE LINK LK"_qs, u"CREATE DATABASE LINK LK CONNECT TO HR IDENTIFIED BY \"new\" USING 'x'"_qs};
    job.Plan.Restore = {u"CREATE DATABASE LINK LK"_qs, u"CONNECT TO HR"_qs, u"IDENTIFIED BY \"new\""_qs, u"USING 'y'"_qs,
                        u"/"_qs};
    job.Plan.Repair = {u"ALTER USER HR"_qs, u"IDENTIFIED BY other"_qs, u"/"_qs};
    bool kept = true;
    ASSERT_TRUE(WriteRecoveryJournal(job, &kept));
    EXPECT_FALSE(kept);
    const std::optional<TvnRecoveryJob> read = ReadRecoveryJournal(job.Server, job.Kind, job.Owner, job.Name);
    ASSERT_TRUE(read);
    EXPECT_EQ(RecoveryMissingSecrets(*read), (QList<int>{0, 1}));
    EXPECT_EQ(RecoverySecretStatement(*read, 0),
              u"CREATE DATABASE LINK LK CONNECT TO HR IDENTIFIED BY ******** USING 'x'"_qs);
    EXPECT_EQ(RecoverySecretStatement(*read, 1), u"ALTER USER HR\nIDENTIFIED BY ********"_qs);
    const TvnRecoveryJob filled = RecoveryWithSecrets(*read, {{0, u"\"p0\""_qs}, {1, u"\"p1\""_qs}});
    EXPECT_TRUE(RecoveryMissingSecrets(filled).isEmpty());
    EXPECT_EQ(filled.Statements[1], u"CREATE DATABASE LINK LK CONNECT TO HR IDENTIFIED BY \"p0\" USING 'x'"_qs);
    EXPECT_EQ(filled.Plan.Restore[2], u"IDENTIFIED BY \"p0\""_qs);
    EXPECT_EQ(filled.Plan.Repair[1], u"IDENTIFIED BY \"p1\""_qs);
    RemoveRecoveryJournal(job);
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    kept = false;
    ASSERT_TRUE(WriteRecoveryJournal(job, &kept));
    EXPECT_TRUE(kept);
    EXPECT_TRUE(RecoveryMissingSecrets(*ReadRecoveryJournal(job.Server, job.Kind, job.Owner, job.Name)).isEmpty());
    RemoveRecoveryJournal(job);
}

// A user's change whose undoing puts the old password back from its
// verifier: the verifier stays in the journal, which only its user may
// read, and needs no store (nobody could type it at recovery); the new
// password never reaches the file.
TEST(RecoveryJournal, AVerifierStaysInTheUsersOwnJournal)
{
    ASSERT_TRUE(recoveryDataHome);
    const QString verifier = u"S:"_qs + QString(80, u'A') + u";"_qs + QString(80, u'B');
    for (const bool storeReached : {true, false}) {
        SCOPED_TRACE(storeReached);
        auto store = std::make_unique<MemorySecretStore>();
        store->setUnavailable(!storeReached);
        SetDefaultSecretStore(std::move(store));
        TvnRecoveryJob job = sequenceJob();
        job.Kind = 3;
        job.Owner.clear();
        job.Name = u"Usr 名"_qs;
        job.Statements = {u"ALTER USER \"Usr 名\"\nIDENTIFIED BY \"n3w pw\""_qs, u"REVOKE KR1 FROM \"Usr 名\""_qs};
        job.Plan = TvnRecoveryPlan();
        job.Plan.Repair = {u"ALTER USER \"Usr 名\""_qs, u"IDENTIFIED BY VALUES '"_qs + verifier + u"'"_qs, u"/"_qs,
                           u"GRANT KR1 TO \"Usr 名\""_qs, u"/"_qs};
        ASSERT_TRUE(WriteRecoveryJournal(job));
        const QString path = RecoveryJournalPath(job.Server, job.Kind, job.Owner, job.Name);
        const QByteArray text = vn::test::readAll(path);
        EXPECT_TRUE(text.contains(verifier.toLatin1()));
        EXPECT_FALSE(text.contains("n3w pw"));
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        const std::optional<TvnRecoveryJob> read = ReadRecoveryJournal(job.Server, job.Kind, job.Owner, job.Name);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Plan.Repair, job.Plan.Repair);
        // Only the password is asked for where the store kept nothing.
        EXPECT_EQ(RecoveryMissingSecrets(*read), storeReached ? QList<int>() : QList<int>{0});
        RemoveRecoveryJournal(job);
    }
}
