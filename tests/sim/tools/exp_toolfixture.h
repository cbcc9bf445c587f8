#pragma once
// Runs the home's programs against a database file of their own: each test
// gets a fresh folder as VARNOLT_SIM_DIR, a database made by the control
// entry, the program started as a process (argument vector, standard input
// fed from memory, both outputs captured), and a second session to check
// what the server holds afterwards.

#include "common/toolcommon_oci.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int SimControl(const char *command, char *reply, size_t replySize);

namespace exptest
{

struct ToolRun {
    int code = -1;
    std::string output; // standard output and error, interleaved
};

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        dir_ = makeFolder();
        ASSERT_FALSE(dir_.empty());
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        alias_ = "tools" + std::to_string(getpid()) + "x" + std::to_string(++counter);
        control("instance.create alias=" + alias_ + " file=" + dir_ + "/" + alias_ + ".db");
        sql("SYS", "ALTER USER SYSTEM IDENTIFIED BY manager");
    }

    void TearDown() override
    {
        control("instance.drop");
        std::filesystem::remove_all(dir_);
    }

    // The test's own folder, new and empty: the database, the programs'
    // working folder and their files.
    virtual std::string makeFolder()
    {
        char tmpl[] = "/tmp/vntoolsXXXXXX";
        return mkdtemp(tmpl) ? tmpl : "";
    }

    std::string control(const std::string &cmd)
    {
        std::vector<char> reply(1 << 16);
        int rc = SimControl(cmd.c_str(), reply.data(), reply.size());
        EXPECT_EQ(rc, 0) << cmd << ": " << reply.data();
        return reply.data();
    }

    // Fixture SQL as `user`; quotes and backslashes escaped for the control line.
    void sql(const std::string &user, const std::string &text)
    {
        std::string esc;
        for (char c : text) {
            if (c == '"' || c == '\\')
                esc += '\\';
            esc += c;
        }
        control("exec alias=" + alias_ + " user=" + user + " sql=\"" + esc + "\"");
    }

    void makeUser(const std::string &name, const std::string &password, bool dba = false)
    {
        sql("SYS", "CREATE USER " + name + " IDENTIFIED BY " + password);
        sql("SYS", "GRANT CONNECT, RESOURCE" + std::string(dba ? ", DBA" : "") + " TO " + name);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string connect(const std::string &user, const std::string &password) const
    {
        return user + "/" + password + "@" + alias_;
    }

    // The program of the home's bin folder, run to its end.
    ToolRun run(const std::string &program, const std::vector<std::string> &args,
                const std::string &input = {})
    {
        // the database file is shared: what this process holds open is
        // forgotten, so that afterwards it reads what the program wrote
        control("instance.drop");
        std::string exe = std::string(SIM_HOME_DIR) + "/bin/" + program;
        std::string in = path(".stdin"), out = path(".stdout");
        writeFile(in, input);
        pid_t pid = fork();
        if (pid == 0) {
            int i = open(in.c_str(), O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(i, 0);
            dup2(o, 1);
            dup2(o, 2);
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            std::vector<char *> argv{const_cast<char *>(exe.c_str())};
            for (auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ToolRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = readFile(out);
        return r;
    }

    // A second session's view of the server.
    std::vector<vnsim::tools::Row> query(const std::string &user, const std::string &password,
                                         const std::string &text)
    {
        control("instance.drop");
        vnsim::tools::Connection c;
        c.logon(vnsim::tools::parseConnect(connect(user, password)));
        return c.query(text);
    }

    std::string dir_;
    std::string alias_;
};

// The run's output holds `text`; on failure the whole output is shown.
#define EXPECT_OUTPUT_HAS(run, text)                                                               \
    EXPECT_NE((run).output.find(text), std::string::npos) << (run).output

// A row as one text for comparisons: cells joined by "|", NULL as "~".
inline std::string joined(const vnsim::tools::Row &r)
{
    std::string s;
    for (size_t i = 0; i < r.size(); ++i)
        s += (i ? "|" : "") + (r[i] ? *r[i] : std::string("~"));
    return s;
}

inline std::vector<std::string> joinedRows(const std::vector<vnsim::tools::Row> &rows)
{
    std::vector<std::string> out;
    for (auto &r : rows)
        out.push_back(joined(r));
    return out;
}

} // namespace exptest
