// Connection component, name list, transaction manager and names file,
// against the simulator where a server is needed.

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraStatement.h"
#include "errorof.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <set>
#include <sstream>
#include <thread>

using namespace vn::access;

namespace
{

// Builds the expected texts from UTF-8 literals, since the messages compared below hold non-ASCII
// characters.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

using vntest::errorOf;

} // namespace

// ---------------------------------------------------------------------------
// Name list (no server needed)

TEST(ConnNames, DefaultGoesToTheFirstConnectionOnly)
{
    // The test must create the first live connection, because only that one takes the name
    // Default; a connection left alive elsewhere would break it.
    ASSERT_FALSE(RegisteredDatabaseNames().contains("Default"));
    auto first = std::make_unique<TvnOraDatabase>();
    TvnOraDatabase second;
    EXPECT_EQ(first->DatabaseName(), "Default");
    // Later connections start with an empty name, which counts as stored while the automatic
    // Default does not.
    EXPECT_EQ(second.DatabaseName(), "");
    EXPECT_FALSE(first->DatabaseNameStored());
    EXPECT_TRUE(second.DatabaseNameStored());
    // An empty name and any case of Default both resolve to the holder of Default, through
    // FindDatabase and GetDatabase alike.
    EXPECT_EQ(FindDatabase(""), first.get());
    EXPECT_EQ(FindDatabase("DEFAULT"), first.get());
    EXPECT_EQ(GetDatabase(""), first.get());
    // Once the first has gone, the name is free for the next one.
    first.reset();
    EXPECT_EQ(FindDatabase(""), nullptr);
    TvnOraDatabase third;
    EXPECT_EQ(third.DatabaseName(), "Default");
    EXPECT_EQ(FindDatabase(""), &third);
}

TEST(ConnNames, DuplicatesAreRefusedWithoutRegardToCase)
{
    TvnOraDatabase holder; // takes "Default"
    TvnOraDatabase a, b;
    a.SetDatabaseName("DB1");
    // Names are compared without regard to case, and the refused rename leaves b with its empty
    // name.
    EXPECT_EQ(errorOf<EStringListError>([&] { b.SetDatabaseName("db1"); }),
              u8("文字列リストは重複を許しません"));
    EXPECT_EQ(b.DatabaseName(), "");
    // Renaming to another case of its own name is refused the same way and
    // keeps the old registration.
    EXPECT_EQ(errorOf<EStringListError>([&] { a.SetDatabaseName("db1"); }),
              u8("文字列リストは重複を許しません"));
    EXPECT_EQ(a.DatabaseName(), "DB1");
    EXPECT_EQ(FindDatabase("Db1"), &a);
    // A rename frees the old name.
    a.SetDatabaseName("DB2");
    EXPECT_EQ(FindDatabase("DB1"), nullptr);
    // With DB1 freed, b can take the same name in lower case, and lookups in either case find it.
    b.SetDatabaseName("db1");
    EXPECT_EQ(FindDatabase("DB1"), &b);
    EXPECT_EQ(FindDatabase("db2"), &a);
    // Renaming to the empty name unregisters.
    a.SetDatabaseName("");
    EXPECT_EQ(FindDatabase("DB2"), nullptr);
    // Only names actually held are listed: db1 from b, while a, now nameless, adds no empty entry.
    const QStringList names = RegisteredDatabaseNames();
    EXPECT_TRUE(names.contains("db1"));
    EXPECT_FALSE(names.contains(""));
}

TEST(ConnNames, UnknownNameIsRefusedByGetDatabase)
{
    QObject form;
    form.setObjectName("qryMain");
    EXPECT_EQ(FindDatabase("NO_SUCH_DB"), nullptr);
    // FindDatabase answers nullptr for an unknown name while GetDatabase throws, its message
    // prefixed with the object name of the component passed in.
    EXPECT_EQ(errorOf<EOCIDBError>([&] { GetDatabase("NO_SUCH_DB", &form); }),
              u8("qryMain: 内部エラー($154)"));
}

TEST(ConnNames, ExpansionTable)
{
    QObject owner;
    QObject component(&owner);
    // Expansions are compared against the kernel thread id that gettid returns for this thread.
    const QString tid = QString::number(::gettid());
    const QString oid = QString::number(ComponentIdentity(&owner));
    struct Case {
        const char *name;
        const QObject *component;
        QString expected;
    };
    // %T and %t give the thread id, %O and %o the identity of the component's owner, and %O
    // without a component gives nothing; a name holding an unknown escape such as %x, or %%, is
    // left whole, even its %T, while a trailing lone % stays after the rest expands.
    const Case cases[] = {
        {"DB%T", nullptr, "DB" + tid},
        {"db%t", nullptr, "db" + tid},
        {"DB%O", &component, "DB" + oid},
        {"DB%o%T", &component, "DB" + oid + tid},
        {"DB%O", nullptr, "DB"},
        {"A%xB%T", nullptr, "A%xB%T"},
        {"A%T%", nullptr, "A" + tid + "%"},
        {"%%T", nullptr, "%%T"},
        {"PLAIN", &component, "PLAIN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandDatabaseName(c.name, c.component), c.expected);
    }
}

TEST(ConnNames, OwnerIdentityIsAStableCounterNotAnAddress)
{
    auto a = std::make_unique<QObject>();
    const quint64 idA = ComponentIdentity(a.get());
    EXPECT_EQ(ComponentIdentity(a.get()), idA);
    // The identity must repeat for one object and must not equal its address.
    EXPECT_NE(idA, quint64(reinterpret_cast<quintptr>(a.get())));
    std::set<quint64> seen{idA};
    a.reset();
    // Objects made after it never reuse its number, even at its address.
    for (int i = 0; i < 20; ++i) {
        // Freed addresses can come back for new objects, yet each of the 20 must get a number not
        // seen before, as the set insert checks.
        QObject o;
        EXPECT_TRUE(seen.insert(ComponentIdentity(&o)).second);
    }
    EXPECT_EQ(ComponentIdentity(nullptr), 0u);
}

TEST(ConnNames, PercentOFindsTheConnectionOfTheSameOwner)
{
    TvnOraDatabase holder;
    QObject form1, form2;
    auto *db1 = new TvnOraDatabase(&form1);
    auto *db2 = new TvnOraDatabase(&form2);
    // Both register the pattern FORM%O, but %O expands to each one's own owner, so the registered
    // names differ.
    db1->SetDatabaseName("FORM%O");
    db2->SetDatabaseName("FORM%O");
    EXPECT_NE(db1->RegisteredName(), db2->RegisteredName());
    QObject query1(&form1), query2(&form2), loose;
    // On lookup %O expands with the owner of the asking component, in any case of the pattern;
    // loose has no owner, so its expansion names no registered connection.
    EXPECT_EQ(FindDatabase("FORM%O", &query1), db1);
    EXPECT_EQ(FindDatabase("form%o", &query2), db2);
    EXPECT_EQ(FindDatabase("FORM%O", &loose), nullptr);
    delete db1;
    EXPECT_EQ(FindDatabase("FORM%O", &query1), nullptr);
    EXPECT_EQ(FindDatabase("FORM%O", &query2), db2);
}

TEST(ConnNames, PercentTFindsTheConnectionOfTheSameThreadOnly)
{
    TvnOraDatabase holder;
    // Only found is atomic; the plain variables written by the worker are read after join, which
    // orders those writes before the reads.
    std::atomic<TOCICustomDatabase *> found{nullptr};
    QString registered;
    QString expected;
    std::unique_ptr<TvnOraDatabase> db;
    std::thread worker([&] {
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName("DB%T");
        registered = db->RegisteredName();
        expected = "DB" + QString::number(::gettid());
        found = FindDatabase("DB%T");
    });
    worker.join();
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(found.load(), db.get());
    // On the main thread %T expands to another id, so the pattern finds nothing, yet the worker's
    // expanded name is found from any thread.
    EXPECT_EQ(FindDatabase("DB%T"), nullptr);
    EXPECT_EQ(FindDatabase(registered), db.get());
}

TEST(ConnNames, ThreadsRegisterAndLookUpAtOnce)
{
    TvnOraDatabase holder;
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    // The latch holds all eight threads until each has arrived, so their rounds overlap and
    // contend for the registry.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                TvnOraDatabase db;
                // %T makes each thread's names its own, so every lookup must find the current db;
                // r % 3 cycles three names, round 4 using W<tid>_1.
                db.SetDatabaseName(QStringLiteral("W%T_%1").arg(r % 3));
                if (FindDatabase(QStringLiteral("W%T_%1").arg(r % 3)) != &db)
                    ++failures;
                // Every thread races for the same shared name.
                try {
                    // Only one live connection can hold SHARED; losers get EStringListError and
                    // carry on, and a winner must then find itself under it.
                    db.SetDatabaseName("SHARED");
                    if (FindDatabase("SHARED") != &db)
                        ++failures;
                } catch (const EStringListError &) {
                }
                Q_UNUSED(t);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // Every round's db is gone once the threads end, leaving only holder's Default registered.
    EXPECT_EQ(FindDatabase("SHARED"), nullptr);
    EXPECT_EQ(RegisteredDatabaseNames(), QStringList{"Default"});
}

// ---------------------------------------------------------------------------
// Connect string

TEST(ConnString, BuildTable)
{
    struct Case {
        const char *user, *password, *server;
        TOCIAuthMode mode;
        const char *expected;
    };
    // Parts join as user/password@server plus AS SYSDBA or AS SYSOPER; an empty password drops its
    // slash (SCOTT@ORCL), an empty server drops @, and an empty user still leaves the leading
    // slash, down to / alone.
    const Case cases[] = {
        {"SCOTT", "TIGER", "ORCL", amSysDba, "SCOTT/TIGER@ORCL AS SYSDBA"},
        {"SCOTT", "TIGER", "ORCL", amSysOper, "SCOTT/TIGER@ORCL AS SYSOPER"},
        {"SCOTT", "TIGER", "", amDefault, "SCOTT/TIGER"},
        {"SCOTT", "", "ORCL", amDefault, "SCOTT@ORCL"},
        {"", "", "ORCL", amSysDba, "/@ORCL AS SYSDBA"},
        {"", "", "", amDefault, "/"},
        {"", "TIGER", "", amDefault, "/TIGER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        TvnOraDatabase db;
        db.SetUserName(c.user);
        db.SetPassword(c.password);
        db.SetServerName(c.server);
        db.SetAuthentMode(c.mode);
        EXPECT_EQ(db.GetConnectString(), c.expected);
    }
}

TEST(ConnString, ParseTable)
{
    struct Case {
        const char *text, *user, *password, *server;
        TOCIAuthMode mode;
    };
    // Blanks around parts are trimmed and AS keywords read in any case; the user ends at the first
    // slash and the server starts after the last @, so scott/pa/ss@word@orcl keeps pa/ss@word as
    // password, and an unknown AS word gives amDefault.
    const Case cases[] = {
        {"SCOTT/TIGER@ORCL AS SYSDBA", "SCOTT", "TIGER", "ORCL", amSysDba},
        {" scott / tiger @ orcl as sysoper ", "scott", "tiger", "orcl", amSysOper},
        {"scott/tiger", "scott", "tiger", "", amDefault},
        {"/@ORCL AS SYSDBA", "", "", "ORCL", amSysDba},
        {"/", "", "", "", amDefault},
        {"scott@orcl", "scott", "", "orcl", amDefault},
        {"scott/pa/ss@word@orcl", "scott", "pa/ss@word", "orcl", amDefault},
        {"scott/tiger@orcl AS NOBODY", "scott", "tiger", "orcl", amDefault},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TvnOraDatabase db;
        // Every field is set beforehand to show that parsing replaces all four, emptying those the
        // text leaves out.
        db.SetUserName("OLD");
        db.SetPassword("OLDPW");
        db.SetServerName("OLDSRV");
        db.SetAuthentMode(amSysOper);
        db.SetConnectString(c.text);
        EXPECT_EQ(db.UserName(), c.user);
        EXPECT_EQ(db.Password(), c.password);
        EXPECT_EQ(db.ServerName(), c.server);
        EXPECT_EQ(db.AuthentMode(), c.mode);
    }
}

TEST(ConnDefaults, PropertiesStartAsDocumented)
{
    TvnOraDatabase db;
    EXPECT_EQ(db.UserName(), "");
    EXPECT_EQ(db.Password(), "");
    EXPECT_EQ(db.ServerName(), "");
    EXPECT_EQ(db.AuthentMode(), amDefault);
    EXPECT_EQ(db.ConnectStringUsages, unsigned(suStorePassword));
    EXPECT_EQ(db.InitModes(), 0u);
    EXPECT_FALSE(db.NonBlockingMode());
    EXPECT_FALSE(db.Connected());
    EXPECT_TRUE(db.LoginPrompt);
    EXPECT_EQ(db.LoginRetries, 3);
    EXPECT_EQ(db.LoginFields, unsigned(lfService | lfMode | lfProfile));
    EXPECT_TRUE(db.KeepConnection());
    EXPECT_FALSE(db.SilentMode);
    EXPECT_EQ(db.WaitCursor, -17);
    EXPECT_TRUE(db.ShowWaitForm);
    EXPECT_EQ(db.MaxCursors, -1);
    EXPECT_FALSE(db.CachedUpdates());
    EXPECT_EQ(db.TransIsolation(), tmReadWrite);
    EXPECT_TRUE(db.TransIsolationStored());
    EXPECT_EQ(db.TransactionManager(), nullptr);
    EXPECT_FALSE(db.TransactionManagersSerialize());
    EXPECT_EQ(db.DefaultFetchParams()->RowsetSize(), 10);
    EXPECT_TRUE(db.DefaultDataFormat()->StrsTrim());
    // The connection's built-in manager starts with tcNone and tdCommit, unlike a manager made on
    // its own, which starts with tcSmart and tdSmart.
    TOCITransactionManager *tm = db.InternalTransactionManager();
    EXPECT_EQ(tm->ConnectAction(), tcNone);
    EXPECT_EQ(tm->DisConnectAction(), tdCommit);
    TOCITransactionManager other;
    EXPECT_EQ(other.ConnectAction(), tcSmart);
    EXPECT_EQ(other.DisConnectAction(), tdSmart);
    EXPECT_EQ(other.InactiveTimeOut, 2147483647);
    EXPECT_EQ(other.ResumeTimeOut, 10);
    EXPECT_EQ(other.CoupleMode, omDefault);
    EXPECT_EQ(other.State(), tsInactive);
    EXPECT_EQ(db.BusyCount(), 0);
}

TEST(ConnDefaults, OperationsNeedAConnection)
{
    TvnOraDatabase db;
    db.setObjectName("dbMain");
    // Each call that needs a session throws this before any server work, prefixed with the
    // connection's object name.
    const QString refused = u8("dbMain: 内部エラー($151)");
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db.ExecSQL("COMMIT"); }), refused);
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db.GetServerVersionNo(); }), refused);
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db.GetServerVersion(); }), refused);
    db.InternalTransactionManager()->setObjectName("tmMain");
    // StartTransaction goes through the built-in manager, so the prefix is that manager's name,
    // and the failed start leaves no transaction.
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db.StartTransaction(); }), u8("tmMain: 内部エラー($151)"));
    EXPECT_FALSE(db.GetInTransaction());
}

TEST(ConnDefaults, ManagerSettingsClearEachOther)
{
    TOCITransactionManager tm;
    // Once resume, suspend and a rollback segment are set, the manager reports tcStartTransaction
    // and tdCommit; serializable isolation then clears the segment.
    tm.SetConnectAction(tcResume);
    tm.SetDisConnectAction(tdSuspend);
    tm.SetRollbackSegment("RBS1");
    EXPECT_EQ(tm.TransIsolation(), tmReadWrite);
    EXPECT_EQ(tm.ConnectAction(), tcStartTransaction);
    EXPECT_EQ(tm.DisConnectAction(), tdCommit);
    tm.SetTransIsolation(tmSerializable);
    EXPECT_EQ(tm.RollbackSegment(), "");

    TOCIXid xid;
    xid.SetGTRIDBQUAL("G1", "B1");
    tm.SetTransIsolation(tmDiscrete);
    tm.SetRollbackSegment("RBS1");
    // With discrete isolation, a segment and an XID set in that order, the XID stays while the
    // segment is gone and isolation reads read-write.
    tm.SetXID(xid);
    EXPECT_FALSE(tm.XID().GetIsNull());
    EXPECT_EQ(tm.RollbackSegment(), "");
    EXPECT_EQ(tm.TransIsolation(), tmReadWrite);
    tm.SetConnectAction(tcResume);
    // Going back to discrete isolation clears the XID, and the resume action again reads
    // tcStartTransaction.
    tm.SetTransIsolation(tmDiscrete);
    EXPECT_TRUE(tm.XID().GetIsNull());
    EXPECT_EQ(tm.ConnectAction(), tcStartTransaction);
}

// ---------------------------------------------------------------------------
// Names file

namespace
{

QString fixture(const char *name)
{
    QFile f(QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/access/tnsnames/") + name);
    // A file that fails to open records a failure but still returns empty text, so the test goes
    // on.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(ConnServiceNames, OddButValidLayouts)
{
    // Names come in file order with their case kept, and characters such as -, $ and # belong to a
    // name.
    EXPECT_EQ(OCIParseServiceNames(fixture("odd.ora")),
              (QStringList{"A.WORLD", "B", "PROD", "PROD.EXAMPLE.COM", "PROD_ALT", "dev-1$x#2",
                           "QUOTED", "CRLF.WORLD", "LAST"}));
}

TEST(ConnServiceNames, TextTable)
{
    struct Case {
        const char *name;
        const char *text;
        QStringList expected;
    };
    // '#' starts a comment even inside a description, quotes hide parentheses, each
    // comma-separated alias is listed, an unclosed last entry still counts, and IFILE, parameter
    // and stray-word lines give no entry.
    const Case cases[] = {
        {"comment holding a parenthesis", "# (old\nA.WORLD = (X)\nB=(Y)\n", {"A.WORLD", "B"}},
        {"empty", "", {}},
        {"only comments", "# A = (X)\n#B=(Y)", {}},
        {"several aliases", "A, B ,C=(X)", {"A", "B", "C"}},
        {"IFILE is not an entry", "IFILE = /etc/x.ora\nA=(X)", {"A"}},
        {"parameter line", "NAMES.DIRECTORY_PATH = TNSNAMES\nA=(X)", {"A"}},
        {"stray word", "junk\nA=(X)", {"A"}},
        {"quote in a description", "A=(X=')')\nB=(Y)", {"A", "B"}},
        {"comment inside a description", "A=(X # )\n)\nB=(Y)", {"A", "B"}},
        {"unclosed last entry", "A=(X)\nB=(Y", {"A", "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCIParseServiceNames(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(ConnServiceNames, PersonalHomeListsLocalFirst)
{
    const QString file =
        QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/access/tnsnames/odd.ora");
    QStringList list{"stale"};
    OCIReadServiceNames(file, true, list);
    // Ten entries: <LOCAL> for a personal home, then the nine names of odd.ora, with the stale
    // item gone.
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), "<LOCAL>");
    EXPECT_EQ(list.at(1), "A.WORLD");
    OCIReadServiceNames(file, false, list);
    EXPECT_EQ(list.first(), "A.WORLD");
    // A file that cannot be read ends the list without an error.
    OCIReadServiceNames(QString::fromUtf8(TEST_DATA_DIR) +
                            QStringLiteral("/access/tnsnames/missing.ora"),
                        true, list);
    // The unreadable file leaves only <LOCAL>; the earlier names are gone.
    EXPECT_EQ(list, QStringList{"<LOCAL>"});
}

TEST(ConnServiceNames, UnbalancedCloseIsRefused)
{
    EXPECT_EQ(errorOf<EOCIDBError>([] { OCIParseServiceNames(fixture("broken.ora")); }),
              u8("内部エラー($156)"));
    // One closing parenthesis too many, as in A=(X)), raises the same error as the broken fixture.
    EXPECT_EQ(errorOf<EOCIDBError>([] { OCIParseServiceNames("A=(X))"); }), u8("内部エラー($156)"));
}

// ---------------------------------------------------------------------------
// Settings objects

namespace
{

// Stands in for a dataset: passes on the connection's defaults while db is set, nullptr otherwise,
// and counts notifications.
struct FakeDataSetOwner : TOCISettingsOwner {
    TOCIDatabase *db = nullptr;
    int formatChanges = 0;
    int fetchAllOn = 0;
    const TOCIFetchParams *InheritedFetchParams() const override
    {
        return db ? db->DefaultFetchParams() : nullptr;
    }
    const TOCIDataFormat *InheritedDataFormat() const override
    {
        return db ? db->DefaultDataFormat() : nullptr;
    }
    void DataFormatChanged() override { ++formatChanges; }
    void FetchAllSwitchedOn() override { ++fetchAllOn; }
};

} // namespace

TEST(ConnSettings, DataSetSettingsFollowTheConnectionUntilAssigned)
{
    TvnOraDatabase db;
    FakeDataSetOwner ds;
    TOCIFetchParams fp(&ds);
    TOCIDataFormat df(&ds);
    // With no connection attached, an unassigned setting reads its own initial value.
    EXPECT_EQ(fp.RowsetSize(), 10);
    ds.db = &db;
    db.DefaultFetchParams()->SetRowsetSize(50);
    db.DefaultDataFormat()->SetStrsTrim(false);
    // Unassigned settings are read from the connection at each call, so later changes to its
    // defaults show through.
    EXPECT_EQ(fp.RowsetSize(), 50);
    EXPECT_FALSE(df.StrsTrim());
    // Assigning the initial value makes it the dataset's own.
    fp.SetRowsetSize(10);
    // The flag is set though the value did not change, and the connection's later 70 no longer
    // reaches fp.
    EXPECT_TRUE(fp.IsAssigned(TOCIFetchParams::fRowsetSize));
    EXPECT_EQ(fp.RowsetSize(), 10);
    db.DefaultFetchParams()->SetRowsetSize(70);
    EXPECT_EQ(fp.RowsetSize(), 10);
    // Without a connection the own values hold.
    ds.db = nullptr;
    EXPECT_TRUE(df.StrsTrim());
}

TEST(ConnSettings, RangeChecksKeepTheOldValue)
{
    TOCIFetchParams fp;
    struct Case {
        const char *name;
        std::function<void()> set;
    };
    // A zero rowset, negative sizes and a FetchExact below -1 are each refused.
    const Case cases[] = {
        {"RowsetSize 0", [&] { fp.SetRowsetSize(0); }},
        {"PieceBuffSize -1", [&] { fp.SetPieceBuffSize(-1); }},
        {"FetchExact -2", [&] { fp.SetFetchExact(-2); }},
        {"InrecDataSize -1", [&] { fp.SetInrecDataSize(-1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf<EOCIDBError>(c.set), u8("内部エラー($157)"));
    }
    EXPECT_EQ(fp.RowsetSize(), 10);
    EXPECT_EQ(fp.PieceBuffSize(), 4000);
    EXPECT_EQ(fp.FetchExact(), 0);
    EXPECT_EQ(fp.InrecDataSize(), 65535);
    // A refused set neither changes the value nor marks it assigned.
    EXPECT_EQ(fp.AssignedFlags(), 0);
    fp.SetInrecDataSize(0);
    fp.SetFetchExact(-1);
    // InrecDataSize 0 and FetchExact -1 are accepted, and -1 is what makes FetchAll report true.
    EXPECT_TRUE(fp.FetchAll());
}

TEST(ConnSettings, FetchAllAndAssign)
{
    FakeDataSetOwner ds;
    TOCIFetchParams fp(&ds);
    fp.SetFetchAll(true);
    // Switching fetch-all on stores -1 in FetchExact and notifies the owner once; switching it off
    // puts 0 back.
    EXPECT_EQ(fp.FetchExact(), -1);
    EXPECT_EQ(ds.fetchAllOn, 1);
    fp.SetFetchAll(false);
    EXPECT_EQ(fp.FetchExact(), 0);

    TvnOraDatabase db;
    TOCIFetchParams source;
    source.SetPieceBuffSize(100);
    db.SetDefaultFetchParams(source);
    EXPECT_EQ(db.DefaultFetchParams()->PieceBuffSize(), 100);
    // Only assigned properties travel.
    EXPECT_EQ(db.DefaultFetchParams()->AssignedFlags(), TOCIFetchParams::fPieceBuffSize);

    TOCIDataFormat fmt(&ds);
    TOCIDataFormat other;
    other.SetEnableNumber(true);
    other.SetOBoolTrue("Y");
    // Assign copies the two assigned properties and notifies the owner once for the whole copy.
    fmt.Assign(other);
    EXPECT_TRUE(fmt.EnableNumber());
    EXPECT_EQ(fmt.GetOBoolValue(true).toString(), "Y");
    EXPECT_EQ(fmt.GetOBoolValue(false).toInt(), 0);
    EXPECT_EQ(ds.formatChanges, 1);
    EXPECT_EQ(fmt.AssignedFlags(), TOCIDataFormat::fEnableNumber | TOCIDataFormat::fOBoolTrue);
    EXPECT_EQ(fmt.DateTimeFormat(), "dd.mm.yyyy hh:nn:ss");
    EXPECT_EQ(fmt.AssignDateTimeFormat(), "dd.mm.yyyy hh24:mi:ss");
}

// ---------------------------------------------------------------------------
// Updates journal

TEST(ConnJournal, EntriesKeepTheOrderAndAreRemovedByCursorAndRow)
{
    TOCIUpdatesJournal j;
    auto *c1 = reinterpret_cast<TOCICursor *>(0x10);
    auto *c2 = reinterpret_cast<TOCICursor *>(0x20);
    const TOCIBookmark rows[3] = {{0, 0}, {0, 1}, {1, 0}};
    j.Add(c1, rows[0]);
    j.Add(c2, rows[1]);
    j.Add(c1, rows[2]);
    // Adding a pair already present makes a second entry rather than merging.
    j.Add(c1, rows[0]);
    // The same row of another cursor is another row.
    j.RemoveRow(c2, rows[0]);
    EXPECT_EQ(j.Count(), 4);
    // Removing by cursor and row takes out both c1 entries for rows[0], leaving two.
    j.RemoveRow(c1, rows[0]);
    auto e = j.Entries();
    ASSERT_EQ(e.size(), 2u);
    // Sequences are handed out by Add from 0 and kept through removals, so the survivors are 1 and
    // 2.
    EXPECT_EQ(e[0].Sequence, 1u);
    EXPECT_EQ(e[0].Cursor, c2);
    EXPECT_EQ(e[1].Sequence, 2u);
    EXPECT_EQ(e[1].Row, rows[2]);
    // Rows are told apart by their bookmark values, not by where they are.
    const TOCIBookmark again = rows[1];
    j.RemoveRow(c2, again);
    EXPECT_EQ(j.Count(), 1);
    j.RemoveCursor(c1);
    EXPECT_EQ(j.Count(), 0);
    // The counter stays at 4 after four adds even with the journal empty; only Clear resets it.
    EXPECT_EQ(j.NextSequence(), 4u);
    j.Clear();
    EXPECT_EQ(j.NextSequence(), 0u);
}
