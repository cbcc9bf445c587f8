// One clock for the database, whatever the time zone of the process a
// session runs in: a database made in Tokyo reads Tokyo's time in a New York
// process too, as a server's clock is the server's.
#include "toolrun.h"

#include <chrono>
#include <ctime>
#include <thread>

using namespace tooltest;

namespace {

// The TZ of this process for one scope.
class ScopedTz {
public:
    explicit ScopedTz(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

private:
    std::optional<std::string> old_;
};

class DatabaseClock : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        // The database made again by a process in Tokyo.
        ocitest::control("instance.drop");
        for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
            std::filesystem::remove(dir_ + "/tools.db" + suffix);
        {
            ScopedTz tokyo("Asia/Tokyo");
            ocitest::control(std::string("instance.create alias=") + kAlias + " file=" + dir_ +
                             "/tools.db profile=10.2.0.4 seed=standard");
        }
        sys("CREATE USER SCOTT IDENTIFIED BY tiger");
        sys("GRANT CONNECT, RESOURCE, SELECT ANY DICTIONARY TO SCOTT");
    }

    // What sqlplus -S as SCOTT prints for a script in a process of the
    // zone, in the C locale.
    std::string sql(const std::string &zone, const std::string &script)
    {
        return plainRows(script, {"LC_ALL=C", "TZ=" + zone});
    }
    // SYSDATE as a process of the zone reads it.
    std::string now(const std::string &zone)
    {
        std::string t = sql(zone, "select to_char(sysdate, 'YYYY-MM-DD HH24:MI:SS') from dual;");
        if (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }
    static std::string date(const std::string &text) { return "TO_DATE('" + text + "', 'YYYY-MM-DD HH24:MI:SS')"; }
};

TEST_F(DatabaseClock, EveryProcessReadsTheDatabasesClock)
{
    // One statement: SYSDATE and SYSTIMESTAMP are the same moment there.
    const std::string clock = "select dbtimezone || ' ' || to_char(systimestamp, 'TZH:TZM') || ' ' || "
                              "round((sysdate - cast(sys_extract_utc(systimestamp) as date)) * 24) from dual;";
    for (const char *zone : {"America/New_York", "Asia/Tokyo", "UTC", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(sql(zone, clock), "Asia/Tokyo +09:00 9\n");
    }
    // The session's own zone stays the client's.
    EXPECT_EQ(sql("America/New_York", "select to_char(round((current_date - sysdate) * 24) + 9 - "
                                      "to_number(substr(sessiontimezone, 1, 3))) from dual;"),
              "0\n");
}

// The database's zone, a region's name longer than an offset, is told whole
// wherever it is told: DBTIMEZONE's type holds it (SQL*Plus's column neither
// wraps nor cuts it), a table made from it takes a column that fits, and
// DATABASE_PROPERTIES names the same zone.
TEST_F(DatabaseClock, TheDatabasesZoneIsToldWholeEverywhere)
{
    const ToolRun shown = run("sqlplus", {"-S", "scott/tiger@tools"}, "select dbtimezone from dual;\nexit\n", dir_,
                              {"LC_ALL=C", "TZ=UTC"});
    EXPECT_EQ(shown.out, "\nDBTIMEZONE\n----------\nAsia/Tokyo\n\n");
    scott("CREATE TABLE zones AS SELECT DBTIMEZONE AS z FROM dual");
    EXPECT_EQ(sql("UTC", "select data_type || '(' || data_length || ')' from user_tab_columns where table_name = "
                         "'ZONES';"),
              "VARCHAR2(10)\n");
    EXPECT_EQ(sql("UTC", "select z from zones where z = dbtimezone;"), "Asia/Tokyo\n");
    EXPECT_EQ(sql("UTC", "select property_value from database_properties where property_name = 'DBTIMEZONE';"),
              "Asia/Tokyo\n");
}

// A job set for twelve hours on by a New York process is due twelve hours
// on for a process in any other zone.
TEST_F(DatabaseClock, JobTimesAreTheDatabasesWhoeverSetThem)
{
    const std::string before = now("UTC");
    EXPECT_EQ(sql("America/New_York", "variable j number\n"
                                      "exec dbms_job.submit(:j, 'null;', sysdate + 12/24)\n"
                                      "commit;\n"
                                      "select to_char(count(*)) from user_jobs;"),
              "1\n");
    const std::string after = now("UTC");
    EXPECT_EQ(sql("Asia/Tokyo", "select to_char(count(*)) from user_jobs where next_date between " + date(before) +
                                    " + 12/24 and " + date(after) + " + 12/24;"),
              "1\n");
}

// A session of a New York process logged on between two readings of the
// clock by a process in UTC, as V$SESSION shows it to a Tokyo process.
TEST_F(DatabaseClock, LogonTimesAreTheDatabasesWhereverTheSessionRuns)
{
    scott("CREATE TABLE acct (id NUMBER PRIMARY KEY, n NUMBER)");
    scott("INSERT INTO acct VALUES (1, 0)");
    ocitest::Connection holder;
    ASSERT_EQ(holder.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(holder.err);
    holder.ok("UPDATE acct SET n = n + 1 WHERE id = 1");
    const std::string before = now("UTC");
    ToolProcess newYork("sqlplus", {"-S", "scott/tiger@tools"},
                        "update acct set n = n + 1 where id = 1;\ncommit;\nexit\n", dir_,
                        {"LC_ALL=C", "TZ=America/New_York"}, "newyork");
    // Until the New York session waits for the row.
    ocitest::Connection watcher;
    ASSERT_EQ(watcher.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(watcher.err);
    bool waiting = false;
    for (int i = 0; i < 60000 && !waiting; ++i) {
        waiting = watcher.scalar("SELECT COUNT(*) FROM V$SESSION WHERE LOCKWAIT IS NOT NULL") == 1;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waiting);
    const std::string after = now("UTC");
    EXPECT_EQ(sql("Asia/Tokyo", "select to_char(count(*)) from v$session where lockwait is not null and logon_time between " +
                                    date(before) + " and " + date(after) + ";"),
              "1\n");
    holder.commit();
    const ToolRun r = newYork.finish();
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count("SELECT n FROM acct"), 2);
}

} // namespace
