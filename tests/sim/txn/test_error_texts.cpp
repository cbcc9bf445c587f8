// Every ORA code the engine raises through the message table must have
// Oracle's text there: a code without one reaches the user as "Message N not
// found". The codes are collected from the engine's sources, so a new raise
// site without its text fails here.
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Codes the engine looks up by number: oraError(N ...), fail(N), failAt(x, N),
// deny(N ...), storageError(N ...) and codes kept in a variable and raised
// later (error = N).
std::map<int, std::string> raisedCodes()
{
    static const std::regex site(R"((?:oraError|\bfail|\bdeny|storageError|failAt\s*\([^,()]*,|\berror\s*=)\s*\(?\s*(\d{3,5})\b)");
    std::map<int, std::string> out;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(VN_SIM_ENGINE_DIR)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (std::sregex_iterator m(all.begin(), all.end(), site), end; m != end; ++m) {
            int code = std::stoi((*m)[1]);
            out.emplace(code, entry.path().filename().string());
        }
    }
    return out;
}

TEST(ErrorTexts, EveryCodeTheEngineRaisesHasOraclesText)
{
    auto codes = raisedCodes();
    // The walk must find the sites, or the test would pass on nothing.
    ASSERT_GT(codes.size(), 100u);
    for (int known : {942, 904, 1045, 1730, 14501})
        EXPECT_TRUE(codes.count(known)) << known;
    for (const auto &[code, file] : codes) {
        SCOPED_TRACE(std::to_string(code) + " raised in " + file);
        const vnsim::OraError e = vnsim::oraError(code);
        EXPECT_EQ(e.message.find("Message " + std::to_string(code) + " not found"), std::string::npos);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
        EXPECT_EQ(e.message.rfind(prefix, 0), 0u) << e.message;
    }
}

class LogonTextTest : public vnsimtest::SimTest {};

TEST_F(LogonTextTest, UserWithoutCreateSessionIsDeniedWithOraclesText)
{
    inst_->exec("SYS", "CREATE USER idle IDENTIFIED BY idle");
    try {
        vnsim::Session::logon(inst_, "idle", "idle");
        FAIL() << "logon succeeded";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1045);
        EXPECT_EQ(e.message, "ORA-01045: user IDLE lacks CREATE SESSION privilege; logon denied");
    }
}

} // namespace
