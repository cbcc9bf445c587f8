// PL/SQL from a session: anonymous blocks, stored units called from blocks
// and stored functions called from SQL.
#include "engine/txn/hosts.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/txn/packages.h"
#include "engine/plsql/triggers.h"

#include <list>
#include <unordered_map>

namespace vnsim {

namespace {

// Runs `body` so that an error undoes what it changed: back to a mark taken
// before it, or the transaction it began; unless it ended the transaction
// itself. A transaction open before it without writing (READ ONLY) has
// nothing of it to undo, and keeps its mode and snapshot. `reading`: the
// statement whose open read may stay.
void undoneOnError(SessionImpl &s, const StatementImpl *reading, const std::string &markName,
                   const std::function<void()> &body)
{
    const bool open = s.inTransaction();
    const bool hadTxn = open && s.writeLocked();
    const uint64_t ends = s.transactionEnds();
    std::string mark;
    if (hadTxn) {
        s.settleStreams(reading, true); // a rollback to the mark must not meet open reads
        mark = s.markSavepoint(markName);
    }
    try {
        body();
    } catch (const OraError &) {
        if (s.transactionEnds() == ends) {
            if (hadTxn)
                s.rollbackToMark(markName, mark);
            else if (!open && s.inTransaction())
                s.doRollback();
        }
        throw;
    }
    if (hadTxn && s.transactionEnds() == ends)
        s.releaseMark(markName);
}

} // namespace

// The SQL statements PL/SQL runs (its cursors, SELECT INTO, DML, the
// expressions that need SQL) kept for the session, by their text and what
// their names resolve by: each is translated and prepared once and run
// again while the catalogue stands as it found it (a statement translates
// again when its FreshKey moved: DDL of any process, the schema, the NLS
// formats). One in use is taken out, so that a statement run from within
// its own run (a function its query calls) gets one of its own.
class SessionImpl::CodeStatements {
public:
    std::unique_ptr<StatementImpl> take(const std::string &key)
    {
        auto at = index_.find(key);
        if (at == index_.end())
            return nullptr;
        std::unique_ptr<StatementImpl> st = std::move(at->second->second);
        kept_.erase(at->second);
        index_.erase(at);
        return st;
    }
    void give(const std::string &key, std::unique_ptr<StatementImpl> st)
    {
        if (index_.count(key))
            return;
        kept_.emplace_front(key, std::move(st));
        index_.emplace(key, kept_.begin());
        if (kept_.size() > kKept) {
            index_.erase(kept_.back().first);
            kept_.pop_back();
        }
    }

private:
    static constexpr size_t kKept = 128;
    using Entry = std::pair<std::string, std::unique_ptr<StatementImpl>>;
    std::list<Entry> kept_; // the most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

SessionImpl::CodeStatements &SessionImpl::codeStatements()
{
    if (!codeStatements_)
        codeStatements_ = std::make_shared<CodeStatements>();
    return *codeStatements_;
}

namespace {

class SessionPlsqlHost : public PlsqlHost {
public:
    explicit SessionPlsqlHost(SessionImpl &s) : s_(s) {}
    DbmsOutput &output() override { return s_.dbmsOutput(); }
    FnHost *functionHost() override { return &s_; }
    int version() const override { return s_.version(); }
    std::optional<std::vector<std::string>> tableColumns(const std::string &schema, const std::string &name) override
    {
        return s_.plsqlTableColumns(schema, name);
    }
    void checkCancel() override
    {
        if (s_.cancelled())
            throw oraError(1013);
    }
    PlsqlTypePtr namedType(const std::vector<std::string> &name, const std::string &package) override
    {
        if (PlsqlTypePtr supplied = dbmsDebugType(name))
            return supplied;
        // Most names asked about (a call's, a constructor's) are no type:
        // that is kept while the catalogue stands.
        const std::string key = Catalog::answerKey("type", s_.schema() + '\n' + package, name);
        PlsqlTypePtr found;
        if (!s_.catalogAnswer(key, [&] { return (found = storedType(s_.db(), s_.schema(), package, name)) != nullptr; }))
            return nullptr;
        return found ? found : storedType(s_.db(), s_.schema(), package, name);
    }
    DebugHook *debugHook() override { return dbmsDebugHook(s_); }
    std::optional<uint64_t> *implicitCursorRows() override { return &implicitRows_; }
    // Runs body on the package member `name` names, as the package runs:
    // its first use here runs the body's initial part, and its cursors'
    // queries run, with the owner's names and rights (or, for invoker's
    // rights, the current user's), not whoever happens to name them.
    template <class Body> auto asPackage(const std::vector<std::string> &name, Body body)
    {
        std::vector<std::string> member =
            name.size() < 2 ? std::vector<std::string>{} : qualifiedUnitName(s_.db(), s_.schema(), name);
        if (member.size() < 3)
            return body(name);
        SessionImpl::DefinerScope rights(s_, member[0], s_.unitRights(member[0], member[1]));
        return body(member);
    }
    Value *packageVariable(const std::vector<std::string> &name, bool *constant) override
    {
        if (Value *v = dbmsDebugVariable(s_, name, constant))
            return v;
        return asPackage(name, [&](const std::vector<std::string> &member) {
            return storedPackageVariable(*this, s_.db(), s_, member, constant);
        });
    }
    std::optional<Value> packageException(const std::vector<std::string> &name) override
    {
        return storedPackageException(s_.db(), s_, name);
    }
    bool openPackageCursor(const std::vector<std::string> &name, const std::vector<Value> &args) override
    {
        return asPackage(name, [&](const std::vector<std::string> &member) {
            return openStoredPackageCursor(*this, s_.db(), s_, member, args);
        });
    }
    std::map<std::string, Value> *packageState(const std::string &key, size_t version, bool &fresh,
                                               size_t &held) override
    {
        // Kept in place when it is emptied: callers further up the stack
        // hold it.
        SessionImpl::PackageState &state = s_.packageStates()[key];
        held = state.ready ? state.version : 0;
        fresh = !state.ready || state.version != version;
        if (fresh)
            state.variables.clear();
        state.version = version;
        state.ready = true;
        return &state.variables;
    }
    void forgetPackageState(const std::string &key) override
    {
        for (auto &[k, state] : s_.packageStates())
            if (key.empty() || k == key) {
                state.variables.clear();
                state.ready = false;
            }
    }
    void autonomous(const std::function<void()> &body) override { s_.runAutonomous(body); }
    void asOneStatement(const std::function<void()> &body) override
    {
        // Inside a trigger or a function the enclosing statement answers
        // for the changes.
        if (s_.functionDepth() > 0)
            body();
        else
            undoneOnError(s_, nullptr, "vn$one", body);
    }
    bool hasStored(const std::vector<std::string> &name) override
    {
        if (!statsProcedure(name).empty() || isSessionPackageCall(name))
            return true;
        return s_.catalogAnswer(Catalog::answerKey("unit", s_.schema(), name),
                                [&] { return storedUnitExists(s_.db(), s_.schema(), name); }) ||
               isSuppliedSubprogram(name, s_.version());
    }
    void compileBlock(const std::string &text, const std::vector<Token> &tokens) override
    {
        compileAnonymousBlock(s_.db(), s_, s_.schema(), text, tokens,
                              [&](const std::string &owner, const std::string &unit) {
                                  s_.compileInvalidUnit(owner, unit);
                              });
    }
    bool packageDeclares(const std::string &owner, const std::string &package, const std::string &name) override
    {
        return s_.catalogAnswer("member\n" + owner + '\n' + package + '\n' + name,
                                [&] { return vnsim::packageDeclares(s_.db(), owner, package, name); });
    }
    bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args, bool function,
                    Value *result) override
    {
        if (isSessionPackageCall(name)) {
            // Supplied packages read the tables themselves.
            if (name.size() < 2 || name[name.size() - 2] != "DBMS_LOB")
                s_.flushLobTail();
            callSessionPackage(s_, name, args, function, result);
            return true;
        }
        std::string proc = statsProcedure(name);
        if (!proc.empty() && !function) {
            std::vector<StatsArg> in;
            for (const CallArg &a : args)
                in.push_back({a.name, a.value});
            s_.flushLobTail();
            SessionStatsHost host(s_);
            return callDbmsStats(host, proc, in, s_.version());
        }
        // The schema's own unit of the name comes before the supplied one.
        if (isSuppliedSubprogram(name, s_.version()) && !storedUnitExists(s_.db(), s_.schema(), name)) {
            s_.flushLobTail();
            callSuppliedPackage(s_, name, args, function, result);
            return true;
        }
        // Stored units run with their owner's rights.
        std::vector<std::string> unit = s_.keptWords(Catalog::answerKey("qualified", s_.schema(), name),
                                                     [&] { return qualifiedUnitName(s_.db(), s_.schema(), name); });
        if (unit.empty())
            return callStoredUnit(*this, s_.db(), s_, name, args, function, result);
        s_.compileInvalidUnit(unit[0], unit[1]);
        SessionImpl::DefinerScope rights(s_, unit[0], s_.unitRights(unit[0], unit[1]));
        return callStoredUnit(*this, s_.db(), s_, unit, args, function, result);
    }
    std::vector<std::vector<Parameter>> suppliedParameters(const std::vector<std::string> &name) override
    {
        return suppliedParameterLists(s_.db(), withoutSysOwner(name), s_.version());
    }
    // DBMS_STATS.<proc> or SYS.DBMS_STATS.<proc>: the procedure's name.
    std::string statsProcedure(const std::vector<std::string> &name) const
    {
        size_t n = name.size();
        if (n < 2 || n > 3 || name[n - 2] != "DBMS_STATS" || (n == 3 && name[0] != "SYS"))
            return {};
        return name[n - 1];
    }
    uint64_t runStatement(const std::string &text, std::map<std::string, Value *> &binds,
                          std::vector<std::vector<Value>> *rows, std::vector<ColumnInfo> *cols) override
    {
        SessionImpl::InvokerNames names(s_);
        return runSql(text, binds, rows, cols);
    }
    uint64_t runSql(const std::string &text, std::map<std::string, Value *> &binds,
                    std::vector<std::vector<Value>> *rows, std::vector<ColumnInfo> *cols) override
    {
        // A connection of its own (an autonomous unit's) has statements of
        // its own: what a translation names there (the session's copies of
        // temporary tables) is the connection's.
        const std::string key = text + '\0' + s_.resolutionContext() + '\n' +
                                std::to_string(reinterpret_cast<uintptr_t>(s_.db()));
        std::unique_ptr<StatementImpl> kept = s_.codeStatements().take(key);
        if (!kept)
            kept = std::make_unique<StatementImpl>(s_, text);
        struct GiveBack {
            SessionImpl &s;
            const std::string &key;
            std::unique_ptr<StatementImpl> &st;
            ~GiveBack() { s.codeStatements().give(key, std::move(st)); }
        } giveBack{s_, key, kept};
        StatementImpl &st = *kept;
        if (s_.insideSqlCall()) {
            std::string w = upperAscii(text.substr(0, text.find_first_of(" \t\n(")));
            if (s_.inQueryFunction() &&
                (st.type() == StmtInsert || st.type() == StmtUpdate || st.type() == StmtDelete || w == "MERGE"))
                throw oraError(14551);
            if (w == "COMMIT" || w == "ROLLBACK" || st.type() == StmtCreate || st.type() == StmtDrop ||
                st.type() == StmtAlter)
                throw oraError(14552);
        }
        LobBindCopies lobs(s_, binds);
        std::vector<Value *> ptrs;
        for (const std::string &n : st.placeholders()) {
            auto f = binds.find(n);
            if (f == binds.end())
                throw oraError(1008);
            ptrs.push_back(f->second);
        }
        const uint64_t n = st.execute(ptrs);
        if (st.type() == StmtSelect) {
            if (cols)
                *cols = st.describe();
            std::vector<Value> row;
            while (st.fetch(row))
                if (rows)
                    rows->push_back(row);
        } else if (rows) {
            *rows = st.returnedRows();
        }
        return n;
    }

private:
    SessionImpl &s_;
    std::optional<uint64_t> implicitRows_;
};
} // namespace

// Stored functions in SQL. An invalid unit is compiled again first, inside
// the caller's transaction (Oracle's automatic recompilation commits nothing);
// one that still fails is ORA-06575.
namespace {
class InlineCodeHost : public SessionCodeHost {
public:
    // waitMs: how long the compile may wait for the write lock (by default
    // as long as a statement's own writes would).
    explicit InlineCodeHost(SessionImpl &s, int waitMs = -1)
        : SessionCodeHost(s), s_(s), waitMs_(waitMs < 0 ? s.inst()->lockWaitMs() : waitMs)
    {
    }
    // The server compiles what a statement needs again on its own account:
    // whoever's unit or trigger it is, the session needs no ALTER ANY.
    bool codeHasPrivilege(const std::string &) override { return true; }
    void codeDdl(const std::function<void()> &body) override
    {
        // Outside a transaction the compile is committed at once; inside one
        // it joins it (a rollback only means another compile later).
        bool own = !s_.inTransaction() && s_.functionDepth() == 0;
        s_.acquireWrite(waitMs_, 4021);
        Db d(s_.db());
        d.exec("SAVEPOINT \"vn$recompile\"");
        FiringScope firing(s_.db());
        try {
            body();
            refreshCodeStatus(s_.db());
        } catch (...) {
            sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$recompile\"; RELEASE \"vn$recompile\"", nullptr, nullptr,
                         nullptr);
            if (own)
                s_.doRollback();
            throw;
        }
        d.exec("RELEASE \"vn$recompile\"");
        if (own)
            s_.doCommit();
        s_.inst()->bumpDdlGeneration();
    }

private:
    SessionImpl &s_;
    int waitMs_;
};
} // namespace

void SessionImpl::compileInvalidView(const std::string &owner, const std::string &name)
{
    // A view of views compiles those it reads first, through the same call.
    const std::string key = owner + "." + name;
    if (!recompiling_.insert(key).second)
        return;
    const ViewInUse::Aside aside;
    try {
        // As its owner, whose names its text uses, whoever reads it. The
        // query needs no write of its own: where the write lock is not to be
        // had at once (a read-only transaction, another session's open
        // writes), the view stays INVALID and the query goes on unblocked;
        // the next use tries again.
        DefinerScope rights(*this, owner);
        InlineCodeHost host(*this, 0);
        runCodeDdl(host, "ALTER VIEW " + quoteIdent(owner) + "." + quoteIdent(name) + " COMPILE");
    } catch (const OraError &) {
    }
    recompiling_.erase(key);
}

void SessionImpl::compileInvalidUnit(const std::string &owner, const std::string &unit)
{
    // Whether any part is invalid, kept while the catalogue stands (a
    // compile is DDL, and moves it).
    if (!catalogAnswer("invalid\n" + owner + '\n' + unit, [&] {
            return !Db(db_).rows("SELECT 1 FROM \"vn$objects\" o JOIN \"vn$status\" s USING (object_id) WHERE "
                                 "o.owner = ?1 AND o.name = ?2 AND s.status = 'INVALID' AND o.type IN ('PROCEDURE', "
                                 "'FUNCTION', 'PACKAGE', 'PACKAGE BODY') LIMIT 1",
                                 {owner, unit})
                        .empty();
        }))
        return;
    std::set<std::string> invalid;
    for (auto &r : Db(db_).rows("SELECT o.type FROM \"vn$objects\" o JOIN \"vn$status\" s USING (object_id) WHERE "
                                "o.owner = ?1 AND o.name = ?2 AND s.status = 'INVALID' AND o.type IN ('PROCEDURE', "
                                "'FUNCTION', 'PACKAGE', 'PACKAGE BODY')",
                                {owner, unit}))
        invalid.insert(r[0]);
    const std::string key = owner + "." + unit;
    if (invalid.empty() || !recompiling_.insert(key).second)
        return;
    const bool bodyAlone = invalid.size() == 1 && invalid.count("PACKAGE BODY");
    const std::string type = bodyAlone || invalid.count("PACKAGE BODY") ? "PACKAGE" : *invalid.begin();
    const ViewInUse::Aside aside;
    try {
        // As its owner, whose names it uses, whoever calls it.
        DefinerScope rights(*this, owner);
        InlineCodeHost host(*this);
        runCodeDdl(host, "ALTER " + type + " " + quoteIdent(owner) + "." + quoteIdent(unit) +
                             (bodyAlone ? " COMPILE BODY" : " COMPILE"));
    } catch (const OraError &) {
    }
    recompiling_.erase(key);
}

SessionImpl::Rights SessionImpl::unitRights(const std::string &owner, const std::string &unit)
{
    return catalogAnswer("invoker\n" + owner + '\n' + unit, [&] {
               return !Db(db_).rows("SELECT 1 FROM \"vn$procedures\" WHERE owner = ?1 AND object_name = ?2 AND "
                                    "procedure_name IS NULL AND authid = 'CURRENT_USER'",
                                    {owner, unit})
                           .empty();
           })
               ? Rights::Invoker
               : Rights::Direct;
}

std::optional<Catalog::SqlFunction> SessionImpl::sqlFunction(const std::string &schema,
                                                             const std::vector<std::string> &name)
{
    auto f = resolveStoredFunction(db_, schema, name);
    if (!f && isSuppliedSubprogram(name, version()) && !suppliedPackageLacks(name, version()) &&
        !suppliedProcedure(name)) {
        // The supplied package's own: called through the session.
        std::optional<ColType> ret = suppliedSqlFunction(name);
        if (!ret)
            throw oraError(3001);
        SqlFunction out;
        out.key = "SYS." + withoutSysOwner(name)[0] + "." + withoutSysOwner(name)[1];
        out.ret = *ret;
        return out;
    }
    if (!f)
        return std::nullopt;
    if (!mayExecute(ObjectRef{f->owner, f->unit, f->type}))
        return std::nullopt;
    if (f->invalid) {
        if (recompiling_.count(f->owner + "." + f->unit))
            throw oraError(6575, {f->unit});
        const std::string unit = f->unit;
        compileInvalidUnit(f->owner, unit);
        f = resolveStoredFunction(db_, schema, name);
        if (!f || f->invalid)
            throw oraError(6575, {unit});
    }
    SqlFunction out;
    out.key = f->key();
    out.owner = f->owner;
    out.unit = f->unit;
    out.type = f->type;
    out.deterministic = f->deterministic;
    const std::string &r = f->returnType;
    if (r == "NUMBER" || r == "FLOAT" || r == "BINARY_INTEGER" || r == "PLS_INTEGER" || r == "INTEGER") {
        out.ret.type = type::Number;
        out.ret.size = 22;
        out.ret.scale = -127;
    } else if (r == "DATE") {
        out.ret.type = type::Date;
        out.ret.size = 7;
    }
    return out;
}

V SessionImpl::fnCallStored(const std::string &key, const std::vector<V> &args)
{
    std::vector<std::string> name;
    for (size_t at = 0; at <= key.size();) {
        size_t dot = key.find('.', at);
        name.push_back(key.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    std::vector<PlsqlHost::CallArg> callArgs;
    for (const V &v : args)
        callArgs.push_back({"", toValue(v), nullptr});
    SessionPlsqlHost host(*this);
    bool fromQuery = queryStepping_ > 0;
    ++fnDepth_;
    queryFnDepth_ += fromQuery ? 1 : 0;
    Value result;
    try {
        if (name.size() == 3 && isSuppliedSubprogram(name, version()) && suppliedSqlFunction(name)) {
            callSuppliedPackage(*this, name, callArgs, true, &result);
            --fnDepth_;
            queryFnDepth_ -= fromQuery ? 1 : 0;
            return fromValue(result);
        }
        DefinerScope rights(*this, name[0], unitRights(name[0], name.size() > 1 ? name[1] : name[0]));
        if (!callStoredUnit(host, db_, *this, name, callArgs, true, &result))
            throw oraError(904, {"\"" + name.back() + "\""});
    } catch (const OraError &e) {
        --fnDepth_;
        queryFnDepth_ -= fromQuery ? 1 : 0;
        // A function whose query finds nothing answers NULL in SQL.
        if (e.code == 1403)
            return V();
        OraError shown = e;
        if (e.code == 6550 && e.message.rfind("PLS-", 0) == 0) {
            shown.code = 6553;
            shown.message = "ORA-06553: " + e.message;
        }
        fnError_ = shown;
        throw shown;
    }
    --fnDepth_;
    queryFnDepth_ -= fromQuery ? 1 : 0;
    return fromValue(result);
}

SessionImpl::TriggerLevel::TriggerLevel(int &depth) : depth_(depth)
{
    if (depth_ >= 32)
        throw OraError(36, "ORA-00036: maximum number of recursive SQL levels (50) exceeded");
    ++depth_;
}

namespace
{
struct RowRefused {
    std::string message;
};
} // namespace

V SessionImpl::fnFireTrigger(const std::vector<V> &args)
{
    // vn_fire('fixing'): 'Y' while a BEFORE trigger's row is being written
    // back, which the NOT NULL checks of relaxed tables wait for.
    if (args.size() == 1) {
        V fixing;
        fixing.kind = ValueKind::Text;
        fixing.str = triggerFixups_ > 0 ? "Y" : "N";
        return fixing;
    }
    if (triggerFixups_ > 0 || dmlRunning_ == 0 || args.size() < 4)
        return V();
    auto t = loadTrigger(db_, args[0].str, args[1].str);
    if (!t || !t->enabled)
        return V();
    const std::string event = args[2].str;
    const std::string rid = toValue(args[3]).text;
    const size_t n = (args.size() - 4) / 2;
    // A global temporary table's rows are in the session's copy, whose
    // triggers name it after the row's values.
    const std::string rows = (args.size() - 4) % 2 == 1
                                 ? "temp." + quoteIdent(args.back().str)
                                 : quoteIdent(storeName(t->tableOwner, t->table));
    std::vector<Value> oldValues, newValues;
    for (size_t i = 0; i < n; ++i) {
        oldValues.push_back(toValue(args[4 + i]));
        newValues.push_back(toValue(args[4 + n + i]));
    }
    // SQLite handed the row as the statement wrote it; a trigger sees it as
    // the BEFORE triggers that ran before it left it.
    if (t->row && event != "DELETE") {
        auto cols = triggerTableColumns(db_, t->tableOwner, t->table);
        const auto virtuals = triggerVirtualColumns(db_, t->tableOwner, t->table);
        std::string list;
        for (size_t i = 0; i < cols.size(); ++i) {
            auto v = virtuals.find(cols[i]);
            list += (i ? ", " : "") + (v == virtuals.end() ? quoteIdent(cols[i]) : "(" + v->second + ")");
        }
        const std::string sql =
            "SELECT " + list + " FROM " + rows + " WHERE \"vn$rid\" = " + std::to_string(std::atoll(rid.c_str()));
        sqlite3_stmt *st = nullptr;
        if (!cols.empty() && sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            for (size_t i = 0; i < cols.size() && i < newValues.size(); ++i)
                newValues[i] = toValue(columnV(st, int(i)));
        sqlite3_finalize(st);
    }
    SessionPlsqlHost host(*this);
    ++fnDepth_;
    try {
        TriggerLevel level(triggerDepth_);
        bool wrote = false;
        {
            DefinerScope rights(*this, t->owner);
            // A row trigger may not see its table while the statement
            // changes it, but for an INSERT of one row by VALUES.
            const bool mutating = t->row && !(event == "INSERT" && singleRowInsert_);
            const auto mark = mutating ? mutating_.insert(t->tableOwner + "." + t->table) : mutating_.end();
            const auto hidden = beforeInsertRow_;
            if (!mutating && t->row && t->timing == "BEFORE")
                beforeInsertRow_ = {storeName(t->tableOwner, t->table), std::atoll(rid.c_str())};
            try {
                wrote = runTrigger(host, db_, *t, event, oldValues, newValues);
            } catch (...) {
                if (mutating)
                    mutating_.erase(mark);
                beforeInsertRow_ = hidden;
                throw;
            }
            if (mutating)
                mutating_.erase(mark);
            beforeInsertRow_ = hidden;
        }
        // What a BEFORE trigger gave :NEW becomes the row; the write fires
        // nothing itself.
        if (wrote) {
            auto cols = triggerTableColumns(db_, t->tableOwner, t->table);
            const auto virtuals = triggerVirtualColumns(db_, t->tableOwner, t->table);
            std::string set;
            for (size_t i = 0; i < cols.size(); ++i)
                if (!virtuals.count(cols[i]))
                    set += (set.empty() ? "" : ", ") + quoteIdent(cols[i]) + " = ?" + std::to_string(i + 1);
            const std::string sql =
                "UPDATE " + rows + " SET " + set + " WHERE \"vn$rid\" = " + std::to_string(std::atoll(rid.c_str()));
            ++triggerFixups_;
            ++triggerRewrites_;
            sqlite3_stmt *st = nullptr;
            int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
            for (size_t i = 0; rc == SQLITE_OK && i < cols.size() && i < newValues.size(); ++i)
                bindValue(st, int(i + 1), newValues[i]);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(st);
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            --triggerFixups_;
            if (rc != SQLITE_DONE && msg.rfind("ORA-", 0) == 0)
                throw OraError(std::atoi(msg.c_str() + 4), msg);
            // A constraint the row as the trigger left it breaks: SQLite's
            // words go to the statement, which names it as for its own write.
            if (rc != SQLITE_DONE)
                throw RowRefused{msg};
        }
    } catch (const OraError &e) {
        --fnDepth_;
        fnError_ = e;
        throw;
    } catch (const RowRefused &r) {
        --fnDepth_;
        throw OraError(0, r.message);
    }
    --fnDepth_;
    return V();
}

void SessionImpl::compileInvalidTriggers(const std::string &owner, const std::string &table)
{
    // Invalid triggers compile again before the statement, as a dependant of
    // the table would; those that still fail say so when they fire. Each
    // compiles as its owner, whose names it uses, whoever's DML fires it.
    for (auto &[o, n] : invalidTriggers(db_, owner, table)) {
        ++fnDepth_;
        try {
            DefinerScope rights(*this, o);
            InlineCodeHost host(*this);
            runCodeDdl(host, "ALTER TRIGGER " + quoteIdent(o) + "." + quoteIdent(n) + " COMPILE");
        } catch (const OraError &) {
        }
        --fnDepth_;
    }
}

std::vector<std::string> SessionImpl::viewColumns(const ObjectRef &view)
{
    // As its owner sees it: one who may only write through the view still
    // has its columns.
    SessionPlsqlHost host(*this);
    DefinerScope rights(*this, view.owner);
    std::map<std::string, Value *> none;
    std::vector<std::vector<Value>> rows;
    std::vector<ColumnInfo> cols;
    host.runSql("SELECT * FROM " + quoteIdent(view.owner) + "." + quoteIdent(view.name) + " WHERE 1 = 0", none,
                &rows, &cols);
    std::vector<std::string> out;
    for (const ColumnInfo &c : cols)
        out.push_back(c.name);
    return out;
}

uint64_t SessionImpl::runInsteadOf(const InsteadOfDml &dml, std::map<std::string, Value *> &binds)
{
    compileInvalidTriggers(dml.view.owner, dml.view.name);
    const std::vector<TriggerDef> triggers = insteadOfTriggers(db_, dml.view.owner, dml.view.name, dml.verb);
    const std::vector<std::string> columns = viewColumns(dml.view);
    const size_t width = columns.size();
    SessionPlsqlHost host(*this);
    // The statement is one call: its rows are read whole before the first
    // trigger runs, and a failure in any of them undoes what the earlier
    // ones did, but nothing from before the statement.
    const bool nested = fnDepth_ > 0;
    const bool open = inTxn_, hadTxn = inTxn_ && writeLocked_;
    const uint64_t ends = txnEnds_;
    std::string mark;
    if (hadTxn && !nested)
        mark = markSavepoint("vn$iot");
    uint64_t rows = 0;
    try {
        std::vector<std::vector<Value>> read;
        std::vector<ColumnInfo> cols;
        host.runSql(dml.rowsSql, binds, &read, &cols);
        const size_t given = dml.verb == "UPDATE" ? width + dml.columns.size() : dml.columns.size();
        if (dml.verb != "DELETE" && cols.size() != given)
            throw oraError(cols.size() > given ? 913 : 947);
        for (std::vector<Value> &row : read) {
            host.checkCancel();
            std::vector<Value> oldValues(width), newValues(width);
            if (dml.verb == "INSERT") {
                for (size_t c = 0; c < dml.columns.size(); ++c)
                    newValues[dml.columns[c]] = row[c];
            } else {
                std::copy(row.begin(), row.begin() + std::ptrdiff_t(width), oldValues.begin());
                if (dml.verb == "UPDATE") {
                    newValues = oldValues;
                    for (size_t c = 0; c < dml.columns.size(); ++c)
                        newValues[dml.columns[c]] = row[width + c];
                }
            }
            for (const TriggerDef &t : triggers) {
                std::vector<Value> o = oldValues, n = newValues;
                ++fnDepth_;
                try {
                    TriggerLevel level(triggerDepth_);
                    DefinerScope rights(*this, t.owner);
                    runTrigger(host, db_, t, dml.verb, o, n, &columns);
                } catch (...) {
                    --fnDepth_;
                    throw;
                }
                --fnDepth_;
            }
            ++rows;
        }
    } catch (const OraError &) {
        if (!nested && txnEnds_ == ends) {
            if (hadTxn)
                rollbackToMark("vn$iot", mark);
            else if (!open && inTxn_)
                doRollback();
        }
        throw;
    }
    if (hadTxn && !nested && txnEnds_ == ends)
        releaseMark("vn$iot");
    return rows;
}

void SessionImpl::fireStatementTriggers(const std::string &target, const std::string &verb, bool before,
                                        const std::set<std::string> &setColumns)
{
    const size_t dot = target.find('.');
    if (triggerFixups_ > 0 || dot == std::string::npos ||
        (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE"))
        return;
    const std::string owner = target.substr(0, dot), table = target.substr(dot + 1);
    if (before && mutating_.count(target))
        throw OraError(4091, "ORA-04091: table " + target + " is mutating, trigger/function may not see it");
    if (before)
        compileInvalidTriggers(owner, table);
    std::vector<Value> none;
    for (const TriggerDef &t : statementTriggers(db_, owner, table, verb, before ? "BEFORE" : "AFTER", setColumns)) {
        SessionPlsqlHost host(*this);
        ++fnDepth_;
        try {
            TriggerLevel level(triggerDepth_);
            DefinerScope rights(*this, t.owner);
            runTrigger(host, db_, t, verb, none, none);
        } catch (...) {
            --fnDepth_;
            throw;
        }
        --fnDepth_;
    }
}

uint64_t StatementImpl::runCall(const std::vector<Value *> &binds)
{
    // The routine and its arguments end at INTO or the end, outside brackets.
    size_t end = 1, into = 0;
    int depth = 0;
    for (; end < toks_.size() && toks_[end].kind != Token::End; ++end) {
        const Token &k = toks_[end];
        if (k.kind == Token::Op && k.text == "(")
            ++depth;
        else if (k.kind == Token::Op && k.text == ")")
            --depth;
        else if (depth == 0 && k.kind == Token::Ident && k.text == "INTO" && !into)
            into = end;
    }
    const size_t last = (into ? into : end) - 1;
    // CALL wants the argument list even when it is empty.
    if (last < 2 || toks_[last].kind != Token::Op || toks_[last].text != ")" || toks_[1].kind == Token::Op)
        throw oraError(6576, {}, toks_[std::min(last, toks_.size() - 1)].pos);
    std::string routine = text_.substr(toks_[1].pos, toks_[last].pos + toks_[last].len - toks_[1].pos);
    std::string target;
    if (into) {
        if (into + 1 >= end || toks_[into + 1].kind != Token::Bind)
            throw oraError(1008, {}, toks_[into].pos);
        target = text_.substr(toks_[into + 1].pos, toks_[into + 1].len);
        // INDICATOR :i is the same bind's indicator, which the call path fills.
        size_t after = into + 2;
        if (after < end && toks_[after].kind == Token::Ident && toks_[after].text == "INDICATOR")
            after += 2;
        if (after < end)
            throw oraError(933, {}, toks_[after].pos);
    }
    const std::string block = "BEGIN " + (target.empty() ? "" : target + " := ") + routine + "; END;";
    const std::vector<Token> blockToks = lex(block, s_.version() >= 100000);
    return runPlsql(binds, &block, &blockToks);
}

uint64_t StatementImpl::runPlsql(const std::vector<Value *> &binds, const std::string *text,
                                 const std::vector<Token> *toks)
{
    std::map<std::string, Value *> named;
    for (size_t i = 0; i < names_.size(); ++i)
        named[names_[i]] = binds[i];
    // DBMS_MVIEW.REFRESH runs as DDL does: it commits before and after.
    class Host : public SessionPlsqlHost {
    public:
        Host(SessionImpl &s, StatementImpl &st) : SessionPlsqlHost(s), s_(s), st_(st) {}
        void compileBlock(const std::string &text, const std::vector<Token> &tokens) override
        {
            // As a statement is parsed once for what its translation
            // depends on, a block run again is not compiled again.
            FreshKey key = st_.freshKey();
            if (st_.compiledFor_ == key)
                return;
            SessionPlsqlHost::compileBlock(text, tokens);
            st_.compiledFor_ = std::move(key);
        }
        bool hasStored(const std::vector<std::string> &name) override
        {
            return isMviewRefresh(name) || SessionPlsqlHost::hasStored(name);
        }
        bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args,
                        bool function, Value *result) override
        {
            if (!isMviewRefresh(name) || function)
                return SessionPlsqlHost::callStored(name, args, function, result);
            // The options after the method (rollback segment, atomic
            // refresh, ...) change nothing a session here can see.
            auto knownRefreshParameter = [](const std::string &n) {
                static const char *const known[] = {
                    "ROLLBACK_SEG", "PUSH_DEFERRED_RPC", "REFRESH_AFTER_ERRORS", "PURGE_OPTION",
                    "PARALLELISM",  "HEAP_SIZE",         "ATOMIC_REFRESH",       "NESTED"};
                for (const char *k : known)
                    if (n == k)
                        return true;
                return false;
            };
            // (list [, method]) by position or as LIST => and METHOD =>.
            const Value *list = nullptr, *method = nullptr;
            for (size_t i = 0; i < args.size(); ++i) {
                const std::string &n = args[i].name;
                if (n.empty() ? i == 0 : n == "LIST")
                    list = &args[i].value;
                else if (n.empty() ? i == 1 : n == "METHOD")
                    method = &args[i].value;
                else if (!n.empty() && !knownRefreshParameter(n))
                    throw oraError(6550);
            }
            if (!list || list->kind == ValueKind::Null)
                throw oraError(6550);
            std::string methods = method && method->kind != ValueKind::Null ? method->text : "";
            s_.ddl([&] { refreshMaterializedViews(s_.db(), s_.schema(), list->text, methods); });
            return true;
        }

    private:
        SessionImpl &s_;
        StatementImpl &st_;
    } host(s_, *this);
    // The block is one call: an unhandled error undoes all it changed since
    // its last COMMIT or ROLLBACK.
    undoneOnError(s_, this, "vn$blk", [&] {
        runBlock(host, text ? *text : text_, toks ? *toks : toks_, named);
        s_.writeHeldLobsWithoutRoom();
    });
    return 1;
}

} // namespace vnsim

namespace vnsim {

std::optional<std::vector<std::string>> SessionImpl::plsqlTableColumns(const std::string &schema,
                                                                      const std::string &name)
{
    PlsqlColumns &c = plsqlColumns_;
    unsigned dataVersion = 0;
    const bool versioned =
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
    int64_t schemaVersion = -1;
    Db(db_).query("PRAGMA main.schema_version", {},
                  [&](sqlite3_stmt *st) { schemaVersion = sqlite3_column_int64(st, 0); });
    if (c.ddl != inst_->ddlGeneration() || c.dataVersion != dataVersion || c.schemaVersion != schemaVersion) {
        c.tables.clear();
        c.ddl = inst_->ddlGeneration();
        c.dataVersion = dataVersion;
        c.schemaVersion = schemaVersion;
    }
    // Names resolve by the current schema and the rights the unit runs with.
    const std::string key = schema_ + '\n' + rights() + (direct_ ? "\n" : "\n+") + '\n' + schema + '\n' + name;
    if (auto known = c.tables.find(key); known != c.tables.end())
        return known->second;
    std::optional<std::vector<std::string>> out;
    std::optional<ObjectRef> ref = resolve(schema, name);
    if (ref && ref->type == "TABLE")
        if (std::optional<TableDef> def = table(ref->owner, ref->name)) {
            out.emplace();
            for (const auto &col : def->cols)
                out->push_back(col.name);
        }
    // Inside DDL the catalogue may change before the generation moves on.
    if (versioned && ddlDepth_ == 0)
        c.tables.emplace(key, out);
    return out;
}

} // namespace vnsim
