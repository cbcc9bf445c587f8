// Database files of other builds. A file written by a build from before the
// format stamp (tests/data/simfiles/oldformat.db.gz, made once by such a
// build: a table of common types with a function-based index, a sequence,
// a serializable snapshot, and a transaction killed before it committed)
// opens with every value, its killed work gone, its change number above
// what it proves, and the stamp; a file of a newer format is refused
// before anything is written to it; once a file is upgraded, the writes of
// a build too old to keep it fail.
#include "sim_fixture.h"

#include "engine/instance/fileformat.h"
#include "engine/instance/scn.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vnsimtest;

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `from` (gzip) unpacked to `to`, by gzip itself.
bool gunzip(const std::string &from, const std::string &to)
{
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out, 1);
        ::execlp("gzip", "gzip", "-dc", from.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A raw connection to a file, with the format check a build registers.
struct RawFile {
    sqlite3 *db = nullptr;
    explicit RawFile(const std::string &file, bool guarded = true)
    {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (guarded)
            vnsim::registerFormatCheck(db);
    }
    ~RawFile() { sqlite3_close(db); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;
    // "" when it runs, else SQLite's message.
    std::string run(const std::string &sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        std::string out = rc == SQLITE_OK ? "" : (err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        return out;
    }
    int64_t one(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        int64_t v = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

constexpr int64_t kOurId = 0x564E534D;

class FileFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::string(TEST_BINARY_DIR) + "/simformat";
        fs::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        static int counter = 0;
        alias_ = "f" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        file_ = dir_ + "/" + alias_ + ".db";
        removeFiles();
    }
    void TearDown() override
    {
        vnsim::Instance::closeAll();
        removeFiles();
        std::error_code ec;
        fs::remove_all(dir_ + "/admin/" + alias_, ec);
    }
    void removeFiles()
    {
        for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
            fs::remove(file_ + suffix);
    }
    // The older build's file in place of this test's database.
    void unpackOldFile()
    {
        const std::string data = std::string(TEST_DATA_DIR) + "/simfiles/oldformat.db";
        ASSERT_TRUE(gunzip(data + ".gz", file_));
        ASSERT_TRUE(gunzip(data + ".seq.gz", file_ + ".seq"));
    }
    // A database of this build's, closed.
    void makeFile()
    {
        auto inst = vnsim::Instance::create(alias_, "10.2.0.4", file_);
        inst->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
        inst->exec("SCOTT", "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(10))");
        inst->exec("SCOTT", "INSERT INTO t VALUES (1, 'kept')");
        inst.reset();
        vnsim::Instance::closeAll();
    }
    int64_t currentScn(vnsim::Session &s)
    {
        const Rows r = query(s, "SELECT current_scn FROM v$database");
        return r.empty() ? -1 : std::stoll(r[0][0]);
    }

    std::string dir_, alias_, file_;
};

TEST_F(FileFormatTest, AFileOfABuildBeforeTheStampOpensWithEveryValueAndAboveItsNumbers)
{
    unpackOldFile();
    int64_t proven = 0, heldNumbers = 0;
    {
        RawFile raw(file_);
        // The file is of the earlier format: no stamp, no kept change number.
        ASSERT_EQ(raw.one("PRAGMA application_id"), 0);
        ASSERT_EQ(raw.one("PRAGMA user_version"), 0);
        ASSERT_EQ(raw.one("SELECT COUNT(*) FROM sqlite_master WHERE name = 'vn$scn'"), 0);
        ASSERT_EQ(raw.one("SELECT COUNT(*) FROM \"vn$undo\""), 3);
        heldNumbers = std::max(raw.one("SELECT max(scn) FROM \"vn$history\""),
                               raw.one("SELECT max(scn) FROM \"vn$snapshots\""));
        proven = vnsim::scnProvenBy(raw.db, int64_t(std::time(nullptr)));
    }
    auto inst = vnsim::Instance::open(alias_);
    inst->exec("SYS", "GRANT SELECT ANY DICTIONARY TO oldu");
    auto s = vnsim::Session::logon(inst, "oldu", "oldpw");
    EXPECT_EQ(query(*s, "SELECT id, TO_CHAR(n), TO_CHAR(d, 'SYYYY-MM-DD HH24:MI:SS'), "
                        "TO_CHAR(ts, 'YYYY-MM-DD HH24:MI:SS.FF6'), TO_CHAR(tz, 'YYYY-MM-DD HH24:MI:SS.FF1 TZR'), "
                        "TO_CHAR(ym), TO_CHAR(ds), nv, DBMS_LOB.GETLENGTH(c), SUBSTR(c, 1, 9), TO_CHAR(bf), "
                        "TO_CHAR(bd), RAWTOHEX(r), v FROM vals ORDER BY id"),
              (Rows{{"1", "12345.6789", " 0001-01-01 00:00:00", "2024-02-29 12:34:56.123456",
                     "2024-05-06 07:08:09.5 Asia/Tokyo", "+03-07", "+04 05:06:07.891000", "日本語テキスト", "9",
                     "clob text", "1.5E+000", "2.25E+000", "DEADBEEF", "first changed"},
                    {"2", "-.000001", " 2099-12-31 23:59:59", "1999-12-31 23:59:59.999999",
                     "2024-11-03 01:30:00.0 America/New_York", "-01-02", "-00 00:00:00.000001", "ｶﾀｶﾅと全角", "4000",
                     "xyyyyyyyy", "-3.5E+010", "0", "00FF", "second"},
                    {"3", "1E+125", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                     "<null>", "<null>", "<null>", "<null>", "third"}}));
    // The killed transaction is gone, through the function-based index too.
    EXPECT_EQ(query(*s, "SELECT id FROM vals WHERE UPPER(v) = 'SECOND'"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s, "SELECT n FROM counter"), (Rows{{"1500"}}));
    // Sequence numbers never come again.
    EXPECT_GT(std::stoll(query(*s, "SELECT vals_seq.NEXTVAL FROM dual")[0][0]), 101);
    // The change number starts above every number the file holds and what
    // the time since it was made allows the build before to have given.
    const int64_t scn = currentScn(*s);
    EXPECT_GT(scn, heldNumbers);
    EXPECT_GE(scn, proven);
    EXPECT_GT(proven, vnsim::kFirstScn);
    exec(*s, "UPDATE vals SET v = 'after' WHERE id = 3");
    s->commit();
    EXPECT_GT(std::stoll(query(*s, "SELECT ora_rowscn FROM vals WHERE id = 3")[0][0]), scn);
    s.reset();
    inst.reset();
    vnsim::Instance::closeAll();
    RawFile raw(file_);
    EXPECT_EQ(raw.one("PRAGMA application_id"), kOurId);
    EXPECT_EQ(raw.one("PRAGMA user_version") & 0xffff, vnsim::fileFormat());
}

// What a file without its number proves grows with the time since the
// database was made, at Oracle's bound of 16384 numbers a second; before
// then it proves the numbers the file holds alone.
TEST_F(FileFormatTest, TheTimeSinceTheDatabaseWasMadeBoundsTheNumbersGiven)
{
    unpackOldFile();
    RawFile raw(file_);
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_EQ(vnsim::scnProvenBy(raw.db, now + 100) - vnsim::scnProvenBy(raw.db, now), 100 * 16384);
    EXPECT_EQ(vnsim::scnProvenBy(raw.db, 0), vnsim::kFirstScn + 1000);
    raw.run("INSERT INTO \"vn$history\"(scn, tab, rid, kind) VALUES (9000000, 'X', 1, 'I')");
    EXPECT_EQ(vnsim::scnProvenBy(raw.db, 0), 9001000);
}

// A file stamped by a newer build that this one cannot keep: refused at
// open, naming both formats and the file, with the file as it was; one this
// build still keeps opens, and keeps its stamp.
TEST_F(FileFormatTest, AFileOfANewerFormatIsRefusedBeforeAnythingIsWritten)
{
    makeFile();
    const int newer = vnsim::fileFormat() + 1;
    {
        RawFile raw(file_);
        ASSERT_EQ(raw.run("PRAGMA user_version = " + std::to_string(newer | newer << 16)), "");
    }
    const std::string before = fileBytes(file_);
    try {
        vnsim::Instance::open(alias_);
        ADD_FAILURE() << "opened";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 201);
        EXPECT_EQ(e.message, "ORA-00201: control file version " + std::to_string(newer) +
                                 " incompatible with ORACLE version " + std::to_string(vnsim::fileFormat()) +
                                 "\nORA-00202: control file: '" + file_ + "'");
    }
    EXPECT_TRUE(fileBytes(file_) == before);
    {
        RawFile raw(file_);
        ASSERT_EQ(raw.run("PRAGMA user_version = " + std::to_string(newer | vnsim::fileFormat() << 16)), "");
    }
    auto inst = vnsim::Instance::open(alias_);
    auto s = vnsim::Session::logon(inst, "scott", "tiger");
    EXPECT_EQ(exec(*s, "UPDATE t SET v = 'changed'"), 1u);
    s->commit();
    s.reset();
    inst.reset();
    vnsim::Instance::closeAll();
    RawFile raw(file_);
    EXPECT_EQ(raw.one("PRAGMA user_version"), newer | vnsim::fileFormat() << 16);
}

// Writers too old for the file: a build from before the stamp, which knows
// no format check, fails on the tables every write touches and changes
// nothing; a process of this build still running when a newer build takes
// the file beyond it fails its next write with ORA-00201.
TEST_F(FileFormatTest, WritesOfABuildTooOldForTheFileFail)
{
    makeFile();
    {
        RawFile old(file_, false);
        for (const char *write : {"INSERT INTO \"vn$txnslot\"(slot, txn) VALUES (7, 7)",
                                  "INSERT INTO \"vn$txntab\"(txn, tab) VALUES (7, 'SCOTT.T')",
                                  "UPDATE \"vn$scn\" SET scn = scn + 1",
                                  "INSERT INTO \"vn$objects\"(object_id, owner, name, type) VALUES "
                                  "(99999, 'SCOTT', 'X', 'TABLE')",
                                  "DELETE FROM \"vn$objects\" WHERE name = 'T'"}) {
            SCOPED_TRACE(write);
            EXPECT_EQ(old.run(write), "no such function: vn_format_check");
        }
        EXPECT_EQ(old.one("SELECT COUNT(*) FROM \"vn$txnslot\""), 0);
        EXPECT_EQ(old.one("SELECT COUNT(*) FROM \"vn$objects\" WHERE owner = 'SCOTT' AND name = 'T'"), 1);
    }
    auto inst = vnsim::Instance::open(alias_);
    auto s = vnsim::Session::logon(inst, "scott", "tiger");
    EXPECT_EQ(exec(*s, "UPDATE t SET v = 'mine'"), 1u);
    s->commit();
    {
        // A newer build upgrades the file meanwhile.
        RawFile newer(file_);
        ASSERT_EQ(newer.run("BEGIN IMMEDIATE"), "");
        vnsim::guardWriters(newer.db, vnsim::fileFormat() + 1);
        ASSERT_EQ(newer.run("COMMIT"), "");
    }
    const std::string refused = "ORA-00201: control file version " + std::to_string(vnsim::fileFormat() + 1) +
                                " incompatible with ORACLE version " + std::to_string(vnsim::fileFormat());
    std::string message;
    EXPECT_EQ(errorOf(*s, "UPDATE t SET v = 'lost'", &message), 201);
    EXPECT_EQ(message, refused);
    EXPECT_EQ(errorOf(*s, "CREATE TABLE u (n NUMBER)", &message), 201);
    EXPECT_EQ(message, refused);
    s->rollback();
    EXPECT_EQ(query(*s, "SELECT v FROM t"), (Rows{{"mine"}}));
}

} // namespace
