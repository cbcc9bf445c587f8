// The simulator's SQL*Plus: how a run's session starts and ends: the logon,
// CONNECT and DISCONNECT, EXIT and its codes, WHENEVER.

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/tooltext.h"
#include "common/tooltypes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vnsim::tools {

bool SqlPlus::tryLogon(const Account &acct, bool *warned)
{
    const bool os = acct.user.empty() || (acct.user == "/" && !acct.hasPassword);
    auto failed = [&](const OraFailure &f) {
        printLine("ERROR:");
        printLine(f.what());
        print("\n\n");
        lastSqlCode_ = f.code;
    };
    std::optional<std::string> changed;
    try {
        try {
            db_.logon(os ? "" : acct.user, os ? "" : acct.password, acct.db, acct.mode);
        } catch (const OraFailure &f) {
            if (f.code != 28001 || os)
                throw;
            failed(f);
            // As Oracle's SQL*Plus: the new password, twice, then the logon
            // with it.
            printLine("Changing password for " + acct.user);
            prompt("New password: ");
            const std::string fresh = readAnswer().value_or(std::string());
            prompt("Retype new password: ");
            const std::string again = readAnswer().value_or(std::string());
            if (fresh != again) {
                printLine("SP2-0650: New passwords do not match");
                printLine("Password unchanged");
                return false;
            }
            try {
                db_.logonChangingPassword(acct.user, acct.password, fresh, acct.db, acct.mode);
            } catch (const OraFailure &g) {
                failed(g);
                printLine("Password unchanged");
                return false;
            }
            printLine("Password changed");
            // The statistics' second session logs on with it.
            changed = fresh;
        }
        if (warned)
            *warned = db_.logonWarning().has_value();
        if (db_.logonWarning()) {
            printLine("ERROR:");
            printLine(db_.logonWarning()->what());
            print("\n\n");
        }
        account_ = acct;
        if (changed)
            account_->password = *changed;
        dateWidth_.reset();
        predefine(&acct);
        if (set_.serverOutput)
            enableServerOutput();
        return true;
    } catch (const OraFailure &f) {
        failed(f);
        return false;
    }
}

void SqlPlus::connect(const std::string &args)
{
    std::string text = trim(args);
    if (text.empty()) {
        prompt("Enter user-name: ");
        text = readAnswer().value_or(std::string());
    }
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    auto acct = parseLogon(text);
    if (!acct) {
        printLine("SP2-0306: Invalid option.");
        printLine("Usage: CONN[ECT] [{logon|/} [AS {SYSDBA|SYSOPER}]]");
        printLine("where <logon> ::= <username>[/<password>][@<connect_identifier>]");
        return;
    }
    if (!acct->hasPassword && !acct->user.empty()) {
        prompt("Enter password: ");
        acct->password = readAnswer().value_or(std::string());
        acct->hasPassword = true;
    }
    bool was = db_.connected();
    disconnect(true);
    if (tryLogon(*acct)) {
        if (!silent_)
            printLine("Connected.");
        return;
    }
    if (was)
        printLine("Warning: You are no longer connected to ORACLE.");
    sqlError(lastSqlCode_);
}

void SqlPlus::disconnect(bool commit)
{
    if (!db_.connected())
        return;
    try {
        if (commit)
            db_.commit();
        else
            db_.rollback();
    } catch (const OraFailure &) {
    }
    // A cursor a variable holds ends with its session.
    for (auto &[name, v] : variables_)
        v.cursor.reset();
    stopAutotrace();
    account_.reset();
    transactionOpen_ = false;
    db_.logoff();
    predefine(nullptr);
}

int SqlPlus::exitCode(const std::string &what)
{
    std::string u = upper(what);
    if (u.empty() || u == "SUCCESS")
        return 0;
    if (u == "FAILURE")
        return 1;
    if (u == "WARNING")
        return 2;
    if (u == "SQL.SQLCODE")
        return lastSqlCode_;
    if (isInteger(u))
        return static_cast<int>(std::strtol(u.c_str(), nullptr, 10));
    std::optional<std::string> v;
    if (u[0] == ':') {
        auto it = variables_.find(u.substr(1));
        if (it != variables_.end())
            v = it->second.value;
    } else {
        v = defined(u);
    }
    if (v && isInteger(trim(*v)))
        return static_cast<int>(std::strtol(trim(*v).c_str(), nullptr, 10));
    printLine("SP2-0584: EXIT variable \"" + u + "\" was non-numeric");
    return 1;
}

void SqlPlus::exitCommand(const std::string &args)
{
    std::vector<std::string> w = words(args);
    std::string code, action = set_.exitCommit ? "COMMIT" : "ROLLBACK";
    for (const std::string &x : w) {
        std::string u = upper(x);
        if (u == "COMMIT" || u == "ROLLBACK")
            action = u;
        else
            code = x;
    }
    int rc = exitCode(code);
    if (db_.connected()) {
        std::string banner = db_.banner();
        disconnect(action == "COMMIT");
        if (!silent_) {
            print("Disconnected" + std::string(banner.empty() ? "" : " from " + banner) + "\n");
        }
    }
    spool_.reset();
    throw ExitRequest{rc};
}

void SqlPlus::whenever(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.size() < 2) {
        printLine("SP2-0591: Unable to allocate dynamic space needed (WHENEVER)");
        return;
    }
    std::string what = upper(w[0]), act = upper(w[1]);
    std::string rest;
    for (size_t k = 2; k < w.size(); ++k)
        rest += (rest.empty() ? "" : " ") + w[k];
    bool sql = what == "SQLERROR";
    if (!sql && what != "OSERROR") {
        printLine("SP2-0591: WHENEVER option \"" + w[0] + "\" is not supported");
        return;
    }
    if (act == "EXIT") {
        (sql ? whenSqlError_ : whenOsError_) = rest;
    } else if (abbrev(act, "CONT", "CONTINUE")) {
        (sql ? whenSqlError_ : whenOsError_).reset();
        (sql ? whenSqlContinue_ : whenOsContinue_) =
            upper(rest) == "COMMIT" || upper(rest) == "ROLLBACK" ? upper(rest) : "";
    } else {
        printLine("SP2-0591: WHENEVER option \"" + w[1] + "\" is not supported");
    }
}

} // namespace vnsim::tools
