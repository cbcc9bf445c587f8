#pragma once
// Running a PL/SQL block whose binds carry values in and out, and reading
// what blocks printed.
#include "sim_fixture.h"

namespace vnsimtest
{

// Runs a block with the given binds, by position; their values afterwards.
inline std::vector<std::string> blockBinds(vnsim::Session &s, const std::string &sql,
                                           std::vector<vnsim::Value> binds)
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    st->execute(ptrs);
    std::vector<std::string> out;
    for (auto &b : binds)
        out.push_back(show(b));
    return out;
}

// DBMS_OUTPUT's lines, read with GET_LINE until its status says no more.
inline std::vector<std::string> dbmsOutputLines(vnsim::Session &s)
{
    auto get = s.prepare("BEGIN DBMS_OUTPUT.GET_LINE(:line, :status); END;");
    std::vector<std::string> lines;
    for (;;) {
        vnsim::Value line, status;
        get->execute({&line, &status});
        if (status.text != "0")
            return lines;
        lines.push_back(line.text);
    }
}

struct BlockCase {
    const char *name;
    const char *block;
    std::vector<std::string> printed; // the last one "error ..." when the block fails
};

// A session with DBMS_OUTPUT enabled that runs blocks and reads what they
// printed.
class BlockRunTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "BEGIN DBMS_OUTPUT.ENABLE(NULL); END;");
    }
    std::vector<std::string> outputLines()
    {
        return dbmsOutputLines(*s_);
    }
    // Runs the block and answers what it printed, then the first line of
    // its error when it failed.
    std::vector<std::string> run(const std::string &block)
    {
        try {
            s_->prepare(block)->execute({});
        } catch (const vnsim::OraError &e) {
            auto lines = outputLines();
            lines.push_back("error " + e.message.substr(0, e.message.find('\n')));
            return lines;
        }
        return outputLines();
    }
    // Each block prints what its case says.
    template <size_t N> void expectPrinted(const BlockCase (&cases)[N])
    {
        for (const BlockCase &c : cases)
            EXPECT_EQ(run(c.block), c.printed) << c.name;
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace vnsimtest
