#pragma once
// The frame the export and import programs share: banner, parameters and
// HELP=Y, LOG=, and how a failed run ends.

#include "common/toolcommon_log.h"
#include "common/toolcommon_oci.h"
#include "common/toolcommon_params.h"

#include <functional>
#include <string>
#include <vector>

namespace vnsim::tools
{

// Thrown when the run ends unsuccessfully; its messages are out already.
struct ToolFailed {
};

struct ToolFrame {
    std::string title; // "Export"
    std::string code;  // "EXP"
    std::vector<std::string> keywords;
    std::string example;      // the HELP=Y example
    std::string paramsFailed; // the message after a parameter error
    // the message when a file cannot be written (LOG=): given the path
    std::function<std::string(const std::string &)> cannotWrite;
    std::string oracleEncountered; // the message number before an Oracle error
};

// Runs `body` inside the frame: 0 or what the body returns on success, 1
// when it ends unsuccessfully ("<CODE>-00000: <title> terminated unsuccessfully").
int runTool(int argc, char **argv, const ToolFrame &f,
            const std::function<int(Params &, ToolLog &)> &body);

// The program's first lines: a blank line, "<title>: Release ... - Production on ...", a blank
// line.
void banner(ToolLog &log, const std::string &title);
// "<number>: ORACLE error <n> encountered" and Oracle's text.
void oracleEncountered(ToolLog &log, const std::string &number, const OraFailure &f);
// Logs on with USERID (asking for what is missing) and shows "Connected to:";
// a failure is logged with the tool's message numbers and ends the run.
void toolLogon(Connection &db, const Params &p, ToolLog &log, const std::string &code);
// "IMP-00021: operating system error - error code (dec 2, hex 0x2)" for errno.
std::string importOsError();
// The keywords joined by ", " for HELP=Y.
std::string keywordList(const std::vector<std::string> &keywords);

} // namespace vnsim::tools
