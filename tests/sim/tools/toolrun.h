#pragma once
// Runs the simulator home's programs as a user would, with standard input
// fed from a string, and gives a throw-away simulator database to run them
// against (a file in a private folder, so that the programs' own processes
// open it too).

#include "../oci/ocitest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int code = -1;
    std::string out;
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
    std::ofstream(path, std::ios::binary) << text;
}

// The program from the home's bin/ started with its arguments, standard
// input and working folder, and `env` ("NAME=value", e.g. another TZ) over
// this process's environment; standard output and error together go to
// <cwd>/<name>.out. finish() waits for it.
class ToolProcess {
public:
    ToolProcess(const std::string &program, const std::vector<std::string> &args, const std::string &input,
                const std::string &cwd, const std::vector<std::string> &env = {}, const std::string &name = "")
        : out_(cwd + "/." + (name.empty() ? "stdout" : name))
    {
        const std::string in = out_ + ".in";
        writeFile(in, input);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            int i = open(in.c_str(), O_RDONLY), o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(i, 0);
            dup2(o, 1);
            dup2(o, 2);
            for (const std::string &e : env)
                putenv(const_cast<char *>(e.c_str()));
            std::string path = std::string(TOOLS_BIN_DIR) + "/" + program;
            std::vector<char *> argv{const_cast<char *>(path.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ToolProcess()
    {
        if (pid_ > 0)
            finish();
    }
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    ToolRun finish()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        ToolRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readFile(out_);
        return r;
    }

private:
    std::string out_;
    pid_t pid_ = -1;
};

// The program run to its end (see ToolProcess).
inline ToolRun run(const std::string &program, const std::vector<std::string> &args,
               const std::string &input, const std::string &cwd, const std::vector<std::string> &env = {})
{
    return ToolProcess(program, args, input, cwd, env).finish();
}

// A database file in a fresh folder that VARNOLT_SIM_DIR names, with the
// account SCOTT/tiger; the folder doubles as the programs' working folder.
class ToolFixture : public ::testing::Test {
protected:
    static inline const char *const kAlias = "TOOLS";

    void SetUp() override
    {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path().string() + "/vntools-" +
               std::to_string(getpid()) + "-" + std::to_string(++serial);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        ocitest::control("instance.drop");
        ocitest::control(std::string("instance.create alias=") + kAlias + " file=" + dir_ +
                         "/tools.db profile=10.2.0.4 seed=standard");
        sys("CREATE USER SCOTT IDENTIFIED BY tiger");
        sys("GRANT CONNECT, RESOURCE, CREATE VIEW TO SCOTT");
    }

    void TearDown() override
    {
        ocitest::control("instance.drop");
        std::filesystem::remove_all(dir_);
    }

    void sys(const std::string &sql)
    {
        ocitest::control(std::string("exec alias=") + kAlias + " user=SYS sql=\"" + sql + "\"");
    }
    void scott(const std::string &sql)
    {
        ocitest::control(std::string("exec alias=") + kAlias + " user=SCOTT sql=\"" + sql + "\"");
    }

    // What sqlplus -S as SCOTT prints for a script, heading, feedback and
    // pages off, in a process with `env` over this one's ("TZ=UTC").
    std::string plainRows(const std::string &script, const std::vector<std::string> &env)
    {
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools"},
                        "set heading off feedback off pagesize 0\n" + script + "\nexit\n", dir_, env);
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }

    // The integer a query answers on a session of this process.
    int count(const std::string &sql)
    {
        ocitest::Connection c;
        EXPECT_EQ(c.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(c.err);
        return c.scalar(sql);
    }

    std::string dir_;
};

} // namespace tooltest
