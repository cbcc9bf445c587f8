/*
 * Tests the loading of the client library and the binding of its entry points. LoaderTest gives
 * each test a temporary home whose lib/libclntsh.so links, directly or through a versioned name,
 * to a prebuilt library variant. It then calls InitOCI after SetOCIOracleHome. Messages raised
 * through the exception handler are collected in shown. Checks cover the client version, the
 * paths, the OCIApi slots and the missing entries. The last tests check which names
 * OCIEntryBindings lists, and in what order, for each client version, and how OCISlotName maps
 * slot offsets to names.
 */
#include "access/odora.h"
#include "access/odoraWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>

using namespace vn::access;

namespace
{

QString fakeLibrary(const char *variant)
{
    // FAKECLNT_DIR is supplied at build time. Variants used here are "full", "lacking" and
    // "noversion".
    return (QString::fromUtf8(FAKECLNT_DIR) + QStringLiteral("/%1/libfakeclnt.so"))
        .arg(QLatin1String(variant));
}

// Loads the stand-in client library through an Oracle home of its own.
class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Finalizing first means no library loaded by an earlier test survives into this one.
        // VN_FAKECLNT_VERSION sets the version the loaded library reports when asked, so it is
        // cleared to start neutral.
        FinalizeOCI();
        qunsetenv("VN_FAKECLNT_VERSION");
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath("lib"));
        // The lock matters because ConcurrentFirstCallsLoadOnce may have the handler called from
        // several threads at once.
        SetOCIExceptionHandler([this](const std::exception &e) {
            std::lock_guard lock(mutex);
            shown << QString::fromUtf8(e.what());
        });
    }
    void TearDown() override
    {
        FinalizeOCI();
        // The handler captures this, which dies with the fixture, so it must be removed before the
        // next test.
        SetOCIExceptionHandler(nullptr);
        qunsetenv("VN_FAKECLNT_VERSION");
    }

    QString lib() const { return home.path() + "/lib/libclntsh.so"; }

    // <home>/lib/libclntsh.so -> <versionedName> -> target (the chain of a
    // client installation); an empty versionedName links straight to target.
    void link(const QString &versionedName, const QString &target)
    {
        // QFile::link does not replace an existing name, so the old link is removed first.
        QFile::remove(lib());
        if (versionedName.isEmpty()) {
            ASSERT_TRUE(QFile::link(target, lib()));
            return;
        }
        const QString versioned = home.path() + "/lib/" + versionedName;
        QFile::remove(versioned);
        ASSERT_TRUE(QFile::link(target, versioned));
        // The link target is the relative versioned name, so it resolves inside the lib folder,
        // just as the version lookup expects.
        ASSERT_TRUE(QFile::link(versionedName, lib()));
    }

    // Returns the message of a failed load, or an empty string on success. Exceptions other than
    // EOCIDBError propagate to the test.
    QString initError()
    {
        SetOCIOracleHome(home.path());
        try {
            InitOCI();
        } catch (const EOCIDBError &e) {
            return e.message();
        }
        return QString();
    }

    void *symbol(const QString &path, const char *name)
    {
        // RTLD_NOLOAD returns a handle only for a library that is already loaded, so this never
        // loads anything. dlclose then drops the extra reference that dlopen took. The address is
        // compared with the slots OCIGlobalApi filled.
        void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            return nullptr;
        void *sym = dlsym(h, name);
        dlclose(h);
        return sym;
    }

    QTemporaryDir home;
    std::mutex mutex;
    QStringList shown;
};

} // namespace

TEST_F(LoaderTest, VersionedLinkGivesTheReleaseAndTheRecentBindings)
{
    link("libclntsh.so.11.1", fakeLibrary("full"));
    ASSERT_EQ(initError(), QString());
    EXPECT_TRUE(OCILoaded());
    EXPECT_EQ(OCIClientVersion(), 1101000000);
    EXPECT_EQ(OCIDllName(), lib());
    EXPECT_EQ(OCIOracleHome(), home.path());
    EXPECT_EQ(OCITNSNames(), home.path() + "/network/admin/tnsnames.ora");
    EXPECT_TRUE(shown.isEmpty());

    const OCIApi &api = OCIGlobalApi();
    EXPECT_EQ(api.clientVersion, 1101000000);
    EXPECT_NE(api.OCIEnvCreate, nullptr);
    EXPECT_EQ(api.OCIInitialize, nullptr);
    EXPECT_EQ(api.OCIEnvInit, nullptr);
    EXPECT_NE(api.OCIReset, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(api.OCILobOpen), symbol(fakeLibrary("full"), "OCILobOpen"));
    EXPECT_NE(api.OCIDirPathAbort, nullptr);
    EXPECT_EQ(api.OCIDirPathStreamToStream, nullptr);
    EXPECT_TRUE(OCIMissingEntries().isEmpty());

    // An environment made the recent way works over the loaded library.
    TOCIEnvironment env(imThreaded, nullptr, nullptr);
    EXPECT_NE(env.Handle, nullptr);
    EXPECT_NE(env.Error()->Handle, nullptr);
}

// At 8.0.6 the tnsnames default moves to net80. The LOB open, close and is-open slots hold the
// library's file-only entries.
TEST_F(LoaderTest, Release806TakesTheOldBindingPath)
{
    link("libclntsh.so.8.0.6", fakeLibrary("full"));
    ASSERT_EQ(initError(), QString());
    EXPECT_EQ(OCIClientVersion(), 800060000);
    EXPECT_EQ(OCITNSNames(), home.path() + "/net80/admin/tnsnames.ora");
    const OCIApi &api = OCIGlobalApi();
    EXPECT_EQ(api.OCIEnvCreate, nullptr);
    EXPECT_NE(api.OCIInitialize, nullptr);
    EXPECT_NE(api.OCIEnvInit, nullptr);
    EXPECT_EQ(api.OCIReset, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(api.OCILobOpen),
              symbol(fakeLibrary("full"), "OCILobFileOpen"));
    EXPECT_EQ(reinterpret_cast<void *>(api.OCILobClose),
              symbol(fakeLibrary("full"), "OCILobFileClose"));
    EXPECT_EQ(reinterpret_cast<void *>(api.OCILobIsOpen),
              symbol(fakeLibrary("full"), "OCILobFileIsOpen"));
    EXPECT_EQ(api.OCIDirPathAbort, nullptr);
    EXPECT_EQ(api.OCIDirPathStreamToStream, nullptr);
    EXPECT_TRUE(shown.isEmpty());

    TOCIEnvironment env(imThreaded | imEvents, nullptr, nullptr);
    EXPECT_NE(env.Handle, nullptr);
    // Reset is not there below 8.1 and is skipped, not called through an empty slot.
    TOCIService svc(&env);
    EXPECT_NO_THROW(svc.Reset(true));
}

TEST_F(LoaderTest, Release901BindsTheOldStreamCopy)
{
    link("libclntsh.so.9.0.1", fakeLibrary("full"));
    ASSERT_EQ(initError(), QString());
    EXPECT_NE(OCIGlobalApi().OCIDirPathAbort, nullptr);
    EXPECT_NE(OCIGlobalApi().OCIDirPathStreamToStream, nullptr);
}

// The "lacking" variant has no OCILobErase. The load still succeeds: the entry is reported once
// through the handler, it is listed by OCIMissingEntries, and its slot is null while the other
// slots are filled. A second InitOCI adds no message because the library is already loaded.
TEST_F(LoaderTest, MissingEntryIsShownOnceAndTheLoadSucceeds)
{
    link("libclntsh.so.11.1", fakeLibrary("lacking"));
    ASSERT_EQ(initError(), QString());
    EXPECT_TRUE(OCILoaded());
    EXPECT_EQ(shown, QStringList{"内部エラー($116)"});
    EXPECT_EQ(OCIMissingEntries(), QStringList{"OCILobErase"});
    EXPECT_EQ(OCIGlobalApi().OCILobErase, nullptr);
    EXPECT_NE(OCIGlobalApi().OCILobFlushBuffer, nullptr);
    InitOCI();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(LoaderTest, OldReleaseIsRefusedAndTheLoadCanBeRetried)
{
    // A release below the minimum is refused with the version in brackets. The slots are left
    // empty, and relinking to 10.2.0.4.0 lets the next InitOCI succeed with 1002000400.
    link("libclntsh.so.7.3.4", fakeLibrary("full"));
    EXPECT_EQ(initError(), "libclntsh.so のバージョンが無効です。[7.3.4]");
    EXPECT_FALSE(OCILoaded());
    EXPECT_EQ(OCIGlobalApi().OCIHandleAlloc, nullptr);

    link("libclntsh.so.10.2.0.4.0", fakeLibrary("full"));
    EXPECT_EQ(initError(), QString());
    EXPECT_TRUE(OCILoaded());
    EXPECT_EQ(OCIClientVersion(), 1002000400);
}

// When the link name carries no version, the library itself is asked for it. The "noversion"
// variant answers nothing, which gives <UNDEFINED> in the message and a version of 0. A refused
// 7.3.4.0.0 still leaves OCIClientVersion at 703040000.
TEST_F(LoaderTest, UnversionedNameAsksTheLibrary)
{
    struct Case {
        const char *variant;
        const char *reported;
        QString error;
        qint64 version;
    };
    const Case cases[] = {
        {"full", "12.2.0.1.0", QString(), 1202000100},
        {"full", "23.4.0.24.5", QString(), 2304002405},
        {"full", "7.3.4.0.0", "libclntsh.so のバージョンが無効です。[7.3.4.0.0]", 703040000},
        {"noversion", "", "libclntsh.so のバージョンが無効です。[<UNDEFINED>]", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reported);
        // Each case finalizes first so that it loads anew.
        FinalizeOCI();
        qputenv("VN_FAKECLNT_VERSION", c.reported);
        link(QString(), fakeLibrary(c.variant));
        EXPECT_EQ(initError(), c.error);
        EXPECT_EQ(OCILoaded(), c.error.isEmpty());
        EXPECT_EQ(OCIClientVersion(), c.version);
    }
}

// In both failures the bracketed part carries a reason and is expected to be non-empty, and the
// message mentions the library name.
TEST_F(LoaderTest, UnloadableLibraryGivesTheLoadMessage)
{
    // A dangling link, then a file that is no library.
    link("libclntsh.so.11.1", home.path() + "/nowhere.so");
    QString error = initError();
    EXPECT_TRUE(error.startsWith("libclntsh.so の読み込みに失敗しました。[")) << error.toStdString();
    EXPECT_TRUE(error.contains("libclntsh.so")) << error.toStdString();
    EXPECT_FALSE(OCILoaded());

    QFile junk(home.path() + "/nowhere.so");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    error = initError();
    EXPECT_TRUE(error.startsWith("libclntsh.so の読み込みに失敗しました。[")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("]"));
    EXPECT_GT(error.size(), QString("libclntsh.so の読み込みに失敗しました。[]").size());
}

// The "lacking" variant raises one message on each load, so the count of messages reveals how many
// loads took place while eight threads called InitOCI at the same time.
TEST_F(LoaderTest, ConcurrentFirstCallsLoadOnce)
{
    link("libclntsh.so.11.1", fakeLibrary("lacking"));
    SetOCIOracleHome(home.path());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            try {
                InitOCI();
                if (!OCILoaded() || !OCIGlobalApi().OCIHandleAlloc)
                    ++failures;
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // One load, so one message for the one missing entry point.
    EXPECT_EQ(shown.size(), 1);
}

namespace
{

QStringList boundNames(qint64 clientVersion)
{
    QStringList names;
    for (const OCIEntryBinding &b : OCIEntryBindings(clientVersion))
        names << QString::fromLatin1(b.name);
    return names;
}

// The order a client of 8.1 or later looks its entry points up in.
// clang-format off
const QStringList kRecentOrder = {
    "OCIEnvCreate", "OCIHandleAlloc", "OCIHandleFree", "OCIAttrSet", "OCIAttrGet",
    "OCIDescriptorAlloc", "OCIDescriptorFree", "OCIErrorGet", "OCIServerAttach",
    "OCIServerDetach", "OCIServerVersion", "OCIBreak", "OCIReset", "OCISessionBegin",
    "OCISessionEnd", "OCIPasswordChange", "OCITransStart", "OCITransCommit",
    "OCITransRollback", "OCITransDetach", "OCITransPrepare", "OCITransForget",
    "OCIStmtPrepare", "OCIStmtExecute", "OCIStmtFetch", "OCIStmtGetPieceInfo",
    "OCIStmtSetPieceInfo", "OCIParamGet", "OCIResultSetToStmt", "OCIDefineByPos",
    "OCIDefineArrayOfStruct", "OCIBindByPos", "OCIBindByName", "OCIBindDynamic",
    "OCILobAppend", "OCILobAssign", "OCILobCopy", "OCILobEnableBuffering",
    "OCILobDisableBuffering", "OCILobErase", "OCILobFileExists", "OCILobFileGetName",
    "OCILobFileSetName", "OCILobFlushBuffer", "OCILobGetLength", "OCILobLoadFromFile",
    "OCILobLocatorIsInit", "OCILobRead", "OCILobTrim", "OCILobWrite", "OCILobClose",
    "OCILobIsOpen", "OCILobOpen", "OCIDescribeAny", "OCIDirPathAbort", "OCIDirPathDataSave",
    "OCIDirPathFinish", "OCIDirPathFlushRow", "OCIDirPathPrepare", "OCIDirPathLoadStream",
    "OCIDirPathColArrayEntryGet", "OCIDirPathColArrayEntrySet", "OCIDirPathColArrayRowGet",
    "OCIDirPathColArrayReset", "OCIDirPathColArrayToStream", "OCIDirPathStreamReset"};
// clang-format on

// Below 8.1: the old environment pair, no reset, the file-only open/close entries in the
// same slots and no direct path.
QStringList oldOrder()
{
    // The names are cut after OCIDescribeAny, which drops every direct-path entry. OCIReset is
    // removed, the environment pair becomes OCIInitialize then OCIEnvInit, and the LOB open, close
    // and is-open names switch to their file forms in the same positions.
    QStringList names = kRecentOrder.mid(0, kRecentOrder.indexOf("OCIDescribeAny") + 1);
    names.removeAll("OCIReset");
    names.replace(names.indexOf("OCIEnvCreate"), "OCIEnvInit");
    names.prepend("OCIInitialize");
    names.replace(names.indexOf("OCILobClose"), "OCILobFileClose");
    names.replace(names.indexOf("OCILobIsOpen"), "OCILobFileIsOpen");
    names.replace(names.indexOf("OCILobOpen"), "OCILobFileOpen");
    return names;
}

struct BindingCase {
    qint64 clientVersion;
    QStringList expected;
};

// Google Test uses this to print a parameter in failure messages, rather than dumping its bytes.
void PrintTo(const BindingCase &c, std::ostream *os)
{
    *os << "client " << c.clientVersion << ", " << c.expected.size() << " entries";
}

class EntryBindingOrder : public ::testing::TestWithParam<BindingCase>
{
};

} // namespace

TEST_P(EntryBindingOrder, NamesTheEntriesOfTheClientInBindingOrder)
{
    EXPECT_EQ(boundNames(GetParam().clientVersion), GetParam().expected);
}

// One below OCIVersion81 still binds the old order. From OCIVersion81 up to 9.0.1,
// OCIDirPathStreamToStream is appended. From OCIVersion90111 on, it is dropped again.
INSTANTIATE_TEST_SUITE_P(
    ClientVersions, EntryBindingOrder,
    ::testing::Values(
        BindingCase{800060000, oldOrder()}, BindingCase{OCIVersion81 - 1, oldOrder()},
        BindingCase{OCIVersion81, kRecentOrder + QStringList{"OCIDirPathStreamToStream"}},
        BindingCase{900010000, kRecentOrder + QStringList{"OCIDirPathStreamToStream"}},
        BindingCase{OCIVersion90111, kRecentOrder}, BindingCase{1101000000, kRecentOrder}));

TEST(EntryBindings, OldEntriesFillTheSlotsOfTheirRecentCounterparts)
{
    // Below 8.1, each OCILobFile entry fills the slot of its OCILob counterpart, except Exists,
    // GetName and SetName, which keep slots of their own. From 8.1 on, every entry fills the slot
    // of the same name.
    for (const OCIEntryBinding &b : OCIEntryBindings(800060000)) {
        const QString name = QString::fromLatin1(b.name);
        QString slot = name;
        slot.replace("OCILobFile", "OCILob");
        if (name == "OCILobFileExists" || name == "OCILobFileGetName" ||
            name == "OCILobFileSetName")
            slot = name;
        EXPECT_EQ(QString::fromLatin1(OCISlotName(b.slotOffset)), slot);
    }
    for (const OCIEntryBinding &b : OCIEntryBindings(OCIVersion81))
        EXPECT_STREQ(OCISlotName(b.slotOffset), b.name);
}

TEST(EntryBindings, EverySlotHasOneNameAndOtherOffsetsNone)
{
    EXPECT_STREQ(OCISlotName(offsetof(OCIApi, OCIInitialize)), "OCIInitialize");
    EXPECT_STREQ(OCISlotName(offsetof(OCIApi, OCIDirPathStreamToStream)),
                 "OCIDirPathStreamToStream");
    // An offset that is not an entry-point slot, such as clientVersion or one past the end of the
    // struct, gives an empty name.
    EXPECT_STREQ(OCISlotName(offsetof(OCIApi, clientVersion)), "");
    EXPECT_STREQ(OCISlotName(sizeof(OCIApi)), "");
}
