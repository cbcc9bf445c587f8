#pragma once

// The server simulator as the client library of the access-layer tests:
// loaded through the layer's own discovery, with its test control entry point.

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraWrapper.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace simhost
{

using ControlFn = int (*)(const char *, char *, size_t);

// The control entry point of the client library the layer has loaded;
// nullptr, with a test failure, when the library is not the simulator.
inline ControlFn LoadedControl()
{
    void *h =
        dlopen(QFile::encodeName(vn::access::OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr) << "the simulator is not the loaded client library";
    if (!h)
        return nullptr;
    auto fn = reinterpret_cast<ControlFn>(dlsym(h, "vnsim_control"));
    dlclose(h);
    EXPECT_NE(fn, nullptr) << "the simulator has no control entry point";
    return fn;
}

// Points the layer at the built simulator, loads it and finds the control
// entry point; nullptr, with a test failure, when either is missing.
inline ControlFn LoadSimulator()
{
    vn::access::FinalizeOCI();
    vn::access::SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
    vn::access::InitOCI();
    return LoadedControl();
}

// Runs one control command; a refusal fails the test with the reply.
inline std::string Control(ControlFn fn, const std::string &command)
{
    char reply[65536] = {};
    const int rc = fn(command.c_str(), reply, sizeof reply);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return reply;
}

// One connection's handles, made and freed in the connection's order, with
// the warnings its environment reported.
struct Handles {
    std::vector<QString> warnings;
    std::unique_ptr<vn::access::TOCIEnvironment> env;
    std::unique_ptr<vn::access::TOCIService> svc;
    std::unique_ptr<vn::access::TOCIServer> srv;
    std::unique_ptr<vn::access::TOCISession> ses;

    Handles()
    {
        using namespace vn::access;
        env = std::make_unique<TOCIEnvironment>(
            imThreaded | imObject,
            [this](QObject *, std::unique_ptr<EOCIErrorBase> &e) {
                warnings.push_back(e->message());
            },
            nullptr);
        svc = std::make_unique<TOCIService>(env.get());
        svc->SetNonBlocking(false);
        srv = std::make_unique<TOCIServer>(svc.get());
        ses = std::make_unique<TOCISession>(svc.get());
    }
    ~Handles()
    {
        ses.reset();
        srv.reset();
        svc.reset();
        env.reset();
    }
    Handles(const Handles &) = delete;
    Handles &operator=(const Handles &) = delete;

    void logon(const QString &alias, const QString &user, const QString &password,
               vn::access::TOCIAuthMode mode)
    {
        srv->Attach(alias);
        ses->Start(user, password, mode);
    }
};

// A suite over a simulator instance of its own, named Alias, with user SCOTT
// (password tiger, CONNECT and RESOURCE). The instance is made inside the
// first test, so that a simulator that cannot be loaded fails the tests
// instead of skipping them; a suite adds its users and tables in
// prepareSchema(). Every test starts and ends with no fault armed and ends
// with the simulator's check that every handle was freed.
template <const char *Alias> class SimSuite : public ::testing::Test
{
public:
    static std::string control(const std::string &command) { return Control(s_control, command); }
    // SQL run by the server as user, outside the connections under test.
    static void execAs(const std::string &user, const std::string &sql)
    {
        control(std::string("exec alias=") + Alias + " user=" + user + " sql=\"" + sql + "\"");
    }
    // A connection to the instance as the program's windows make one (one
    // logon attempt, no prompt), not yet open.
    static std::unique_ptr<vn::access::TvnOraDatabase>
    newDatabase(const QString &user = QStringLiteral("SCOTT"),
                const QString &password = QStringLiteral("tiger"))
    {
        auto db = std::make_unique<vn::access::TvnOraDatabase>();
        db->SetServerName(QString::fromLatin1(Alias));
        db->SetUserName(user);
        db->SetPassword(password);
        db->SilentMode = true;
        return db;
    }
    // An entry of the server's journal: its kind ("execute", "commit" ...)
    // and text.
    struct JournalEntry {
        std::string kind, text;
    };
    // What the server journalled since the last clear.
    static std::vector<JournalEntry> journal()
    {
        std::vector<JournalEntry> out;
        std::istringstream in(control(std::string("journal.read alias=") + Alias));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream ls(line);
            for (std::string part; std::getline(ls, part, '\t');)
                f.push_back(part);
            // A text of several lines goes on in lines of its own.
            if (f.size() < 5) {
                if (!out.empty())
                    out.back().text += "\n" + line;
                continue;
            }
            out.push_back({f[2], f.size() > 5 ? f[5] : std::string()});
        }
        return out;
    }
    static void clearJournal() { control(std::string("journal.clear alias=") + Alias); }
    // A user with CONNECT and RESOURCE.
    static void createUser(const std::string &user, const std::string &password)
    {
        execAs("SYS", "CREATE USER " + user + " IDENTIFIED BY " + password);
        execAs("SYS", "GRANT CONNECT TO " + user);
        execAs("SYS", "GRANT RESOURCE TO " + user);
    }
    // LOCKY (locked), OLDPW (expired) and SOONPW (five days of grace), each
    // with password pw.
    static void createAccountsInEachState()
    {
        for (const char *user : {"LOCKY", "OLDPW", "SOONPW"})
            createUser(user, "pw");
        control(std::string("account.set alias=") + Alias + " user=LOCKY state=locked");
        control(std::string("account.set alias=") + Alias + " user=OLDPW state=expired");
        control(std::string("account.set alias=") + Alias + " user=SOONPW state=grace days=5");
    }

protected:
    static inline ControlFn s_control = nullptr;
    static inline bool s_tried = false;
    static inline bool s_ready = false;

    // The suite's own users, tables and rows, made once on the new instance.
    virtual void prepareSchema() {}
    // The release the instance plays.
    virtual std::string profile() const { return "10.2.0.4"; }

    static void SetUpTestSuite()
    {
        s_tried = false;
        s_ready = false;
    }
    static void TearDownTestSuite()
    {
        s_control = nullptr;
        vn::access::FinalizeOCI();
    }
    void SetUp() override
    {
        if (!s_tried) {
            s_tried = true;
            prepareInstance();
            s_ready = !HasFailure();
        }
        ASSERT_TRUE(s_ready) << "the simulator could not be prepared";
        control("fault.clear");
    }
    void TearDown() override
    {
        if (s_ready) {
            control("fault.clear");
            control("resources.check");
        }
    }

private:
    void prepareInstance()
    {
        s_control = LoadSimulator();
        ASSERT_NE(s_control, nullptr);
        control(std::string("instance.create alias=") + Alias + " profile=" + profile() + " file=:memory:");
        createUser("SCOTT", "tiger");
        prepareSchema();
    }
};

} // namespace simhost
