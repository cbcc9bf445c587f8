// The demo database: created on first use of the alias "demo" in a new
// folder, accounts from the settings, the SHOP schema with its objects.
#include "sim_fixture.h"

#include "engine/demo/demo.h"
#include "engine/instance/instance.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

using namespace vnsimtest;

namespace {

// Each test gets its own empty folder, and VARNOLT_SIM_DIR points there. The "demo" alias then
// creates or opens demo.db and demo.conf inside that folder.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter separates tests within one process, and the pid separates concurrent runs.
        static int counter = 0;
        dir_ = std::string(TEST_BINARY_DIR) + "/simdemo-" + std::to_string(getpid()) + "-" +
               std::to_string(++counter);
        // Clears anything left at the path so a test never starts with an existing demo.db.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        // The person running the program, as the client reports them.
        const char *user = std::getenv("USER");
        // Remembers whether USER was set at all, so that TearDown can restore it or unset it.
        savedUser_ = user ? std::optional<std::string>(user) : std::nullopt;
        setenv("USER", vnsim::loginName().c_str(), 1);
        // With none of the three password variables set, creation generates passwords and writes
        // them to demo.conf. Tests that want fixed passwords set them after this point.
        for (const char *v : {"VARNOLT_SIM_SYS_PASSWORD", "VARNOLT_SIM_SYSTEM_PASSWORD", "VARNOLT_SIM_SHOP_PASSWORD"})
            unsetenv(v);
        // Ensures the open("demo") calls below do not find an instance left open by an earlier
        // test.
        vnsim::Instance::closeAll();
    }
    void TearDown() override
    {
        if (savedUser_)
            setenv("USER", savedUser_->c_str(), 1);
        else
            unsetenv("USER");
        // Instances are closed before the folder is removed. The error_code overload keeps a
        // failed removal from throwing in TearDown.
        vnsim::Instance::closeAll();
        for (const char *v : {"VARNOLT_SIM_SYS_PASSWORD", "VARNOLT_SIM_SYSTEM_PASSWORD", "VARNOLT_SIM_SHOP_PASSWORD"})
            unsetenv(v);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Parses demo.conf as key=value lines and skips comment lines and lines with no '='. An empty
    // line stops at find before line[0] is read. Only the first '=' splits, so "shop_password=a=b"
    // gives the value "a=b". A repeated key keeps its last value.
    std::map<std::string, std::string> conf()
    {
        std::map<std::string, std::string> out;
        std::ifstream in(dir_ + "/demo.conf");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos && line[0] != '#')
                out[line.substr(0, eq)] = line.substr(eq + 1);
        return out;
    }
    // Reads the database file directly instead of through a session.
    Rows raw(const std::string &sql) { return rawRows(dir_ + "/demo.db", sql); }
    std::string dir_;
    std::optional<std::string> savedUser_;
};

TEST_F(DemoTest, OpensFromANewFolderWithGeneratedPasswordsKeptPrivate)
{
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/demo.db"));
    // The creation time is recorded as a test property, not asserted.
    auto t0 = std::chrono::steady_clock::now();
    auto inst = vnsim::Instance::open("demo");
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("seed_seconds", std::to_string(seconds));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/demo.db"));
    auto c = conf();
    ASSERT_EQ(c.size(), 3u);
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/demo.conf").c_str(), &st), 0);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The three accounts take the generated passwords, and only those.
    for (auto [user, key] : {std::pair{"sys", "sys_password"}, {"system", "system_password"}, {"shop", "shop_password"}}) {
        SCOPED_TRACE(user);
        EXPECT_GE(c[key].size(), 12u);
        EXPECT_NO_THROW(vnsim::Session::logon(inst, user, c[key]));
        try {
            vnsim::Session::logon(inst, user, "wrong");
            ADD_FAILURE() << "logon with a wrong password";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 1017);
        }
    }
    // The journal never shows them.
    for (auto &e : inst->journal())
        for (auto &[k, v] : c)
            EXPECT_EQ(e.text.find(v), std::string::npos) << e.text;
    // SYSTEM is a DBA.
    auto sys = vnsim::Session::logon(inst, "system", c["system_password"]);
    EXPECT_EQ(query(*sys, "SELECT granted_role FROM user_role_privs"), (Rows{{"DBA"}}));
    // Opening again keeps the database and its passwords.
    vnsim::Instance::closeAll();
    auto again = vnsim::Instance::open("demo");
    EXPECT_NO_THROW(vnsim::Session::logon(again, "shop", c["shop_password"]));
    EXPECT_EQ(conf(), c);
}

TEST_F(DemoTest, UnsafePasswordSettingIsRefused)
{
    // The value holds a semicolon and blanks, and the open must fail with 988 instead of creating
    // the database.
    setenv("VARNOLT_SIM_SHOP_PASSWORD", "x; DROP USER sys", 1);
    try {
        vnsim::Instance::open("demo");
        ADD_FAILURE() << "opened";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 988);
    }
}

TEST_F(DemoTest, PasswordsFromTheEnvironmentAndTheSchemaObjects)
{
    setenv("VARNOLT_SIM_SYS_PASSWORD", "Sys_Pw1", 1);
    setenv("VARNOLT_SIM_SYSTEM_PASSWORD", "System_Pw2", 1);
    setenv("VARNOLT_SIM_SHOP_PASSWORD", "Shop_Pw3", 1);
    auto inst = vnsim::Instance::open("demo");
    EXPECT_NO_THROW(vnsim::Session::logon(inst, "system", "System_Pw2"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/demo.conf")); // nothing generated, nothing written
    auto shop = vnsim::Session::logon(inst, "shop", "Shop_Pw3");
    // The seeded counts fit together: 100000 items over 10000 orders is 10 lines per order, so
    // ORDER_TOTALS groups into one row (10, 10000).
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM order_items"), (Rows{{"100000"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM orders"), (Rows{{"10000"}}));
    EXPECT_EQ(query(*shop, "SELECT lines, COUNT(*) FROM order_totals GROUP BY lines"), (Rows{{"10", "10000"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM emp"), (Rows{{"41"}}));          // private synonym
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM shop_products"), (Rows{{"200"}})); // public synonym
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM customer_orders"), (Rows{{"10000"}}));
    // Constraints are enforced.
    EXPECT_EQ(errorOf(*shop, "INSERT INTO orders (order_id, customer_id, order_date) VALUES (1, 1, SYSDATE)"), 1);
    EXPECT_EQ(errorOf(*shop, "INSERT INTO orders (order_id, customer_id, order_date) VALUES (0, 99999, SYSDATE)"),
              2291);
    EXPECT_EQ(errorOf(*shop, "UPDATE products SET status = 'GONE' WHERE product_id = 1"), 2290);
    EXPECT_EQ(errorOf(*shop, "INSERT INTO regions (region_id) VALUES (9)"), 1400);
    // Objects of each kind through the dictionary, one invalid procedure with its errors.
    EXPECT_EQ(query(*shop, "SELECT object_type, COUNT(*) FROM user_objects WHERE object_type <> 'INDEX' GROUP BY "
                           "object_type ORDER BY object_type"),
              (Rows{{"FUNCTION", "1"}, {"PACKAGE", "1"}, {"PACKAGE BODY", "1"}, {"PROCEDURE", "1"},
                    {"SEQUENCE", "3"}, {"SYNONYM", "2"}, {"TABLE", "13"}, {"TRIGGER", "1"}, {"TYPE", "1"},
                    {"VIEW", "3"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM user_indexes WHERE index_name NOT LIKE '%_PK' AND index_name NOT "
                           "LIKE '%_UK'"),
              (Rows{{"5"}}));
    EXPECT_EQ(query(*shop, "SELECT object_name, object_type FROM user_objects WHERE status = 'INVALID'"),
              (Rows{{"ARCHIVE_ORDERS", "PROCEDURE"}}));
    EXPECT_EQ(query(*shop, "SELECT line, position, text FROM user_errors ORDER BY name, sequence"),
              (Rows{{"3", "3", "PL/SQL: SQL Statement ignored"},
                    {"3", "15", "PL/SQL: ORA-00942: table or view does not exist"}}));
    Rows kinds = query(*shop, "SELECT DISTINCT constraint_type FROM user_constraints ORDER BY 1");
    EXPECT_EQ(kinds, (Rows{{"C"}, {"P"}, {"R"}, {"U"}}));
    EXPECT_EQ(query(*shop, "SELECT comments FROM user_tab_comments WHERE table_name = 'ORDERS'"),
              (Rows{{"Customer orders, one row per order"}}));
    EXPECT_EQ(query(*shop, "SELECT trigger_name, table_name FROM user_triggers"), (Rows{{"ORDERS_AUDIT", "ORDERS"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM all_synonyms WHERE owner = 'PUBLIC' AND synonym_name = "
                           "'SHOP_PRODUCTS'"),
              (Rows{{"1"}}));
    // SYSTEM, a DBA, sees the schema through the DBA_ views.
    auto sys = vnsim::Session::logon(inst, "system", "System_Pw2");
    EXPECT_EQ(query(*sys, "SELECT COUNT(*) FROM dba_source WHERE owner = 'SHOP' AND name = 'SHOP_API' AND type = "
                          "'PACKAGE BODY'"),
              (Rows{{"47"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM user_arguments WHERE package_name = 'SHOP_API'"), (Rows{{"10"}}));
    // The package runs: an order placed, an item added, its total read back.
    auto st = shop->prepare("DECLARE o NUMBER; BEGIN shop_api.place_order(17, o); shop_api.add_item(o, 5, 3); "
                            ":id := o; :total := shop_api.order_total(o); END;");
    vnsim::Value id, total;
    st->execute({&id, &total});
    EXPECT_EQ(id.text, "10001");
    EXPECT_EQ(query(*shop, "SELECT 3 * list_price FROM products WHERE product_id = 5"), (Rows{{total.text}}));
    EXPECT_EQ(query(*shop, "SELECT customer_id, status FROM orders WHERE order_id = 10001"), (Rows{{"17", "NEW"}}));
}

// The demo database as a finished creation leaves it (a sample of each
// part: the rows generated last, the package, the invalid procedure).
void expectWholeDemo(const std::shared_ptr<vnsim::Instance> &inst, const std::string &shopPassword)
{
    auto shop = vnsim::Session::logon(inst, "shop", shopPassword);
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM user_tables"), (Rows{{"13"}}));
    EXPECT_EQ(query(*shop, "SELECT COUNT(*) FROM order_items"), (Rows{{"100000"}}));
    EXPECT_EQ(query(*shop, "SELECT object_name, status FROM user_objects WHERE object_type IN ('PACKAGE', "
                           "'PACKAGE BODY', 'PROCEDURE', 'TRIGGER', 'TYPE') ORDER BY object_name, object_type"),
              (Rows{{"ADDRESS_T", "VALID"},
                    {"ARCHIVE_ORDERS", "INVALID"},
                    {"ORDERS_AUDIT", "VALID"},
                    {"SHOP_API", "VALID"},
                    {"SHOP_API", "VALID"}}));
}

// A first start killed while it creates the demo database leaves no database
// behind, never a part of one, and the next start builds it whole.
TEST_F(DemoTest, KilledCreationLeavesNothingAndTheNextStartBuildsItWhole)
{
    setenv("VARNOLT_SIM_SHOP_PASSWORD", "Shop_Pw3", 1);
    const std::string db = dir_ + "/demo.db";
    // Creation counts as started once any file whose name begins with "demo.db" appears, including
    // -wal, -shm and .seq. The rfind at position 0 is a prefix test.
    auto creationStarted = [&] {
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().rfind("demo.db", 0) == 0)
                return true;
        return false;
    };
    // Milliseconds after the creation's first file appeared.
    for (int delayMs : {0, 300, 1000}) {
        SCOPED_TRACE(delayMs);
        // The child opens the demo and leaves with _exit, which skips exit handlers and static
        // destructors, so the child never runs the parent's test teardown. Exit code 2 marks a
        // thrown open.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                vnsim::Instance::open("demo");
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        bool exited = false;
        // Polls in 1 ms steps for at most 60000 rounds. It stops early if the child has already
        // exited on its own; WNOHANG reaps it without blocking.
        for (int waited = 0; !creationStarted() && waited < 60000; ++waited) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            usleep(1000);
        }
        // Only a child still running is killed, after the chosen delay, and it is then reaped.
        if (!exited) {
            usleep(delayMs * 1000);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        // Whatever the moment, the database is whole or not there.
        if (std::filesystem::exists(db)) {
            expectWholeDemo(vnsim::Instance::open("demo"), "Shop_Pw3");
            vnsim::Instance::closeAll();
            for (const char *suffix : {"", "-wal", "-shm", ".seq"})
                std::filesystem::remove(db + suffix);
        }
    }
    // What the killed creations left does not stop the next start.
    auto inst = vnsim::Instance::open("demo");
    expectWholeDemo(inst, "Shop_Pw3");
    std::set<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        files.insert(e.path().filename().string());
    // The -wal and -shm files may or may not be present, so they are ignored. demo.conf is
    // expected because the SYS and SYSTEM passwords are not in the environment here.
    files.erase("demo.db-wal");
    files.erase("demo.db-shm");
    // The lock file is the open instance's: its sessions' SIDs are held there.
    EXPECT_EQ(files, (std::set<std::string>{"demo.db", "demo.db.seq", "demo.db.lck", "demo.conf"}));
}

TEST(DemoOsAccount, NameFollowsThePrefixRuleAndRefusesUnsafeNames)
{
    // Accepted names become OPS$ plus the upper-cased OS name. Rejected names give an empty
    // string. The last case has 27 characters, and 4+27=31 is over 30.
    struct Case {
        const char *os, *account;
    } cases[] = {
        {"alice", "OPS$ALICE"},
        {"j.doe-2", "OPS$J.DOE-2"},
        {"build_01", "OPS$BUILD_01"},
        {"", ""},
        {"a\"b", ""},                         // would end the quoted name
        {"x y", ""},                           // blanks
        {"abcdefghijklmnopqrstuvwxyz0", ""}, // over 30 with the prefix
    };
    for (const Case &c : cases)
        EXPECT_EQ(vnsim::demoOsAccount(c.os), c.account) << c.os;
}

TEST_F(DemoTest, TheOsUserLogsOnExternallyToTheShopSchema)
{
    setenv("VARNOLT_SIM_SYSTEM_PASSWORD", "System_Pw2", 1);
    const std::string account = vnsim::demoOsAccount(vnsim::loginName());
    ASSERT_FALSE(account.empty()) << "OS user " << vnsim::loginName();
    auto inst = vnsim::Instance::open("demo");
    // An empty user and password with the final argument set to true logs on as the OS user. The
    // test requires this to land on the mapped OPS$ account.
    auto me = vnsim::Session::logon(inst, "", "", vnsim::LogonMode::Normal, nullptr, true);
    EXPECT_EQ(me->user(), account);
    // The application's objects by their own names, reading and changing them.
    EXPECT_EQ(query(*me, "SELECT COUNT(*) FROM orders"), (Rows{{"10000"}}));
    EXPECT_EQ(query(*me, "SELECT COUNT(*) FROM shop.order_items WHERE ROWNUM <= 5"), (Rows{{"5"}}));
    EXPECT_EQ(query(*me, "SELECT COUNT(*) FROM order_totals"), (Rows{{"10000"}}));
    exec(*me, "UPDATE products SET list_price = list_price + 1 WHERE product_id = 1");
    exec(*me, "DECLARE o NUMBER; BEGIN shop_api.place_order(17, o); END;");
    // Rolls back the price change and the placed order, so the shared seeded data stays as it was.
    me->rollback();
    EXPECT_EQ(errorOf(*me, "DROP TABLE shop.orders"), 1031);
    // Statement statistics can be measured out of the box; the rest of the
    // instance's views stay closed.
    EXPECT_EQ(query(*me, "SELECT COUNT(*) FROM v$statname WHERE name = 'consistent gets'"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*me, "SELECT COUNT(*) FROM v$sesstat"), 0);
    EXPECT_EQ(errorOf(*me, "SELECT COUNT(*) FROM v$mystat"), 0);
    EXPECT_EQ(errorOf(*me, "SELECT COUNT(*) FROM v$session"), 942);
    // Externally identified: no password opens it, and it is the only such account.
    auto sys = vnsim::Session::logon(inst, "system", "System_Pw2");
    EXPECT_EQ(query(*sys, "SELECT username, password FROM dba_users WHERE username LIKE 'OPS$%'"),
              (Rows{{account, "EXTERNAL"}}));
    try {
        // Naming the external account with an empty password must fail, just as a wrong password
        // does (1017).
        vnsim::Session::logon(inst, "\"" + account + "\"", "");
        ADD_FAILURE() << "password logon to an external account";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1017);
    }
    // Another OS user's name maps to an account that does not exist.
    inst->mapExternalUser(vnsim::loginName(), "OPS$SOMEONE_ELSE");
    try {
        vnsim::Session::logon(inst, "", "", vnsim::LogonMode::Normal, nullptr, true);
        ADD_FAILURE() << "someone else's OS user logged on";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1017);
    }
}

TEST_F(DemoTest, AnOlderDatabaseGetsTheOsAccountOnceAndADroppedOneStaysDropped)
{
    setenv("VARNOLT_SIM_SYSTEM_PASSWORD", "System_Pw2", 1);
    const std::string account = vnsim::demoOsAccount(vnsim::loginName());
    ASSERT_FALSE(account.empty());
    // Returns the logged-on user, or "ORA-" with the code, so both outcomes can be compared as
    // strings.
    auto external = [](std::shared_ptr<vnsim::Instance> inst) {
        try {
            return vnsim::Session::logon(inst, "", "", vnsim::LogonMode::Normal, nullptr, true)->user();
        } catch (const vnsim::OraError &e) {
            return "ORA-" + std::to_string(e.code);
        }
    };
    {
        auto inst = vnsim::Instance::open("demo");
        vnsim::Session::logon(inst, "system", "System_Pw2")->prepare("DROP USER \"" + account + "\" CASCADE")->execute({});
        EXPECT_EQ(external(inst), "ORA-1017");
    }
    vnsim::Instance::closeAll();
    EXPECT_EQ(external(vnsim::Instance::open("demo")), "ORA-1017");
    // A database from before the account existed: no record of it.
    vnsim::Instance::closeAll();
    sqlite3 *db = nullptr;
    // With every instance closed, the test deletes the os_account record in vn$meta directly to
    // imitate an older database. On the next open the account is created again, and it can read
    // SHOP's CUSTOMERS.
    ASSERT_EQ(sqlite3_open((dir_ + "/demo.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM \"vn$meta\" WHERE key = 'os_account'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto inst = vnsim::Instance::open("demo");
    EXPECT_EQ(external(inst), account);
    auto me = vnsim::Session::logon(inst, "", "", vnsim::LogonMode::Normal, nullptr, true);
    EXPECT_EQ(query(*me, "SELECT COUNT(*) FROM customers"), (Rows{{"1000"}}));
}

} // namespace
