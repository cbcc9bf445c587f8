#pragma once
// Oracle's supplied packages that run inside the session: DBMS_LOB (its
// procedures and the functions that need the session) and DBMS_REFRESH.
// Their SQL functions (DBMS_LOB.GETLENGTH ...) are in sql/lobfunctions.*.

#include "engine/txn/session.h"

namespace vnsim {

// The name without an owner SYS before a supplied package: SYS.DBMS_X.P
// resolves as DBMS_X.P does.
std::vector<std::string> withoutSysOwner(const std::vector<std::string> &name);

// Whether the session runs [SYS.]package.subprogram itself.
bool isSessionPackageCall(const std::vector<std::string> &name);
// Runs it; the arguments' targets receive the OUT values.
void callSessionPackage(SessionImpl &s, const std::vector<std::string> &name,
                        std::vector<PlsqlHost::CallArg> &args, bool function, Value *result);

// Statements a PL/SQL block runs see LOB locators as the values they point
// to: a locator bound into SQL is replaced by a copy of its content for the
// statement, and what the statement wrote back is returned afterwards.
class LobBindCopies {
public:
    LobBindCopies(SessionImpl &s, std::map<std::string, Value *> &binds);
    ~LobBindCopies();
    LobBindCopies(const LobBindCopies &) = delete;
    LobBindCopies &operator=(const LobBindCopies &) = delete;

private:
    struct Copy {
        Value *original;
        Value copy;
        Value sent;
    };
    std::vector<Copy> copies_;
    std::vector<std::pair<Value **, size_t>> bound_; // the map's slot, its copy
};

// PLS-00306 for a call of the supplied package's subprogram `sub` whose
// arguments do not fit it.
[[noreturn]] void wrongArguments(const std::string &sub);

// The arguments of a supplied package's call by parameter name, given by
// position or by name (`alias` renames a name the package also accepts);
// PLS-00306 for one unknown or repeated, or when one of the first
// `required` names is missing.
std::map<std::string, PlsqlHost::CallArg *> packageArguments(const std::string &sub,
                                                             std::vector<PlsqlHost::CallArg> &args,
                                                             const std::vector<const char *> &names, size_t required,
                                                             const std::map<std::string, std::string> &alias = {});

// DBMS_LOB.<sub> (dbms_lob.cpp) and DBMS_REFRESH.<sub> (dbms_refresh.cpp).
void callDbmsLob(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args, bool function,
                 Value *result);
void callDbmsRefresh(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args);
// The SQL trace switches of DBMS_SYSTEM, DBMS_SESSION and DBMS_MONITOR
// (dbms_system.cpp).
bool isTraceSwitchCall(const std::vector<std::string> &name);
void callTraceSwitch(SessionImpl &s, const std::vector<std::string> &name, std::vector<PlsqlHost::CallArg> &args,
                     bool function);
// DBMS_LOCK.SLEEP (dbms_lock.cpp), the one subprogram of the package here.
bool isDbmsLockCall(const std::vector<std::string> &name);
void callDbmsLock(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args,
                  bool function);

// A subprogram of a supplied package the release has, whichever the
// session runs: DBMS_UTILITY, DBMS_APPLICATION_INFO and DBMS_RANDOM here
// (dbms_utility.cpp, dbms_random.cpp), ORA-03001 for the rest; PLS-00302
// for a name the package lacks, where we know its every name.
bool isSuppliedSubprogram(const std::vector<std::string> &name, int version);
void callSuppliedPackage(SessionImpl &s, const std::vector<std::string> &name, std::vector<PlsqlHost::CallArg> &args,
                         bool function, Value *result);
void callDbmsRandom(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args, Value *result);
// Whether the package is one whose every subprogram we know, without this.
bool suppliedPackageLacks(const std::vector<std::string> &name, int version);
// Whether it is one of those packages' procedures (no name in SQL).
bool suppliedProcedure(const std::vector<std::string> &name);
// The supplied functions SQL calls, and the type each returns.
std::optional<ColType> suppliedSqlFunction(const std::vector<std::string> &name);

// DBMS_DEBUG (dbms_debug.cpp): its calls, its record types (RUNTIME_INFO,
// PROGRAM_INFO), its variable DEFAULT_TIMEOUT and constants, and the hook
// through which the interpreter reports a run under DEBUG_ON (null when the
// session is not being debugged).
bool isDbmsDebugCall(const std::vector<std::string> &name);
void callDbmsDebug(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args, bool function,
                   Value *result);
PlsqlTypePtr dbmsDebugType(const std::vector<std::string> &name);
Value *dbmsDebugVariable(SessionImpl &s, const std::vector<std::string> &name, bool *constant);
DebugHook *dbmsDebugHook(SessionImpl &s);
// DBMS_JOB.<sub> (dbms_job.cpp): the queue in SYS.JOB$.
void callDbmsJob(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args);
// SYS.JOB$ and SYS.JOBSEQ in a database that lacks them.
void ensureJobQueueObjects(InstanceImpl &inst);
// The queue's turn: every job whose next date has come runs, each in a
// session of its owner, until `stopping` says to stop.
void runDueJobs(const std::shared_ptr<InstanceImpl> &inst, const std::function<bool()> &stopping);

} // namespace vnsim
