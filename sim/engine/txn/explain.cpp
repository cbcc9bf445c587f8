// EXPLAIN PLAN [SET STATEMENT_ID = 'id'] [INTO [schema.]table] FOR statement:
// the statement is translated as running it would be (so its errors are
// the same), planned, and its steps inserted into the plan table in the
// session's transaction. Nothing of the statement runs.
#include "engine/plan/planner.h"
#include "engine/txn/session.h"

#include <atomic>

namespace vnsim {

namespace {

// The plan-table columns the plan fills; a table without the required ones
// is no plan table.
struct PlanColumn {
    const char *name;
    bool required;
};

const PlanColumn kPlanColumns[] = {
    {"STATEMENT_ID", true},     {"PLAN_ID", false},         {"TIMESTAMP", true},
    {"OPERATION", true},        {"OPTIONS", true},          {"OBJECT_OWNER", true},
    {"OBJECT_NAME", true},      {"OBJECT_ALIAS", false},    {"OBJECT_INSTANCE", false},
    {"OBJECT_TYPE", false},     {"OPTIMIZER", false},       {"SEARCH_COLUMNS", false},
    {"ID", true},               {"PARENT_ID", true},        {"DEPTH", false},
    {"POSITION", true},         {"COST", false},            {"CARDINALITY", false},
    {"BYTES", false},           {"CPU_COST", false},        {"IO_COST", false},
    {"ACCESS_PREDICATES", false}, {"FILTER_PREDICATES", false}, {"TIME", false},
    {"QBLOCK_NAME", false}};

Value planNumber(int64_t n)
{
    return Value::number(std::to_string(n));
}

Value text(const std::string &s, size_t max = 4000)
{
    return Value::fromText(s.substr(0, max));
}

Value columnValue(const std::string &col, const PlanRow &r, const std::string &statementId, bool haveId,
                  int64_t planId, const Date &now, int version)
{
    const bool costed = r.costed;
    if (col == "STATEMENT_ID")
        return haveId ? text(statementId) : Value();
    if (col == "PLAN_ID")
        return planNumber(planId);
    if (col == "TIMESTAMP")
        return Value::fromDate(now);
    if (col == "OPERATION")
        return text(r.operation);
    if (col == "OPTIONS")
        return text(r.options);
    if (col == "OBJECT_OWNER")
        return text(r.objectOwner);
    if (col == "OBJECT_NAME")
        return text(r.objectName);
    if (col == "OBJECT_ALIAS")
        return text(r.objectAlias);
    if (col == "OBJECT_INSTANCE")
        return r.objectInstance ? planNumber(r.objectInstance) : Value();
    if (col == "OBJECT_TYPE")
        return text(r.objectType);
    if (col == "OPTIMIZER")
        return text(r.optimizer);
    if (col == "SEARCH_COLUMNS")
        return r.searchColumns ? planNumber(r.searchColumns) : Value();
    if (col == "ID")
        return planNumber(r.id);
    if (col == "PARENT_ID")
        return r.parentId >= 0 ? planNumber(r.parentId) : Value();
    if (col == "DEPTH")
        return planNumber(r.depth);
    if (col == "POSITION")
        return r.parentId < 0 && !costed ? Value() : planNumber(r.position);
    if (col == "COST")
        return costed ? planNumber(r.cost) : Value();
    if (col == "CARDINALITY")
        return costed ? planNumber(r.cardinality) : Value();
    if (col == "BYTES")
        return costed && r.hasBytes ? planNumber(r.bytes) : Value();
    // Costing by CPU came with 10g; 9i weighed I/O alone.
    if (col == "CPU_COST")
        return costed && version >= 100000 ? planNumber(r.cpuCost) : Value();
    if (col == "IO_COST")
        return costed ? planNumber(r.ioCost) : Value();
    if (col == "ACCESS_PREDICATES")
        return text(r.accessPredicates);
    if (col == "FILTER_PREDICATES")
        return text(r.filterPredicates);
    if (col == "TIME")
        return costed && version >= 100000 ? planNumber(r.time) : Value();
    if (col == "QBLOCK_NAME")
        return text(r.qblockName, 30);
    return Value();
}

} // namespace

uint64_t StatementImpl::runExplain()
{
    const std::vector<Token> &t = toks_;
    size_t p = 1;
    auto kw = [&](const char *w) { return isKeyword(tokenAt(t, p), w); };
    auto errorHere = [&](int code) { return oraError(code, {}, tokenAt(t, p).pos); };
    auto name = [&]() {
        const Token &k = tokenAt(t, p);
        if (k.kind != Token::Ident && k.kind != Token::QIdent)
            throw errorHere(903);
        ++p;
        return k.text;
    };
    if (!kw("PLAN"))
        throw errorHere(905);
    ++p;
    std::string statementId;
    bool haveId = false;
    if (kw("SET")) {
        ++p;
        if (!kw("STATEMENT_ID"))
            throw errorHere(905);
        ++p;
        if (!isOperator(tokenAt(t, p), "="))
            throw errorHere(905);
        ++p;
        if (tokenAt(t, p).kind != Token::String)
            throw errorHere(1780);
        statementId = t[p++].text;
        haveId = true;
    }
    std::string schema, table = "PLAN_TABLE";
    bool into = false;
    size_t intoAt = p;
    if (kw("INTO")) {
        ++p;
        into = true;
        intoAt = p;
        table = name();
        if (isOperator(tokenAt(t, p), ".")) {
            ++p;
            schema = table;
            table = name();
        }
        if (isOperator(tokenAt(t, p), "@"))
            throw unimplemented("EXPLAIN PLAN INTO a table over a database link");
    }
    if (!kw("FOR"))
        throw errorHere(905);
    ++p;
    const size_t start = p;
    const unsigned tableAt = tokenAt(t, intoAt).pos;

    // The plan table, as the statement's INSERT will name it.
    auto ref = s_.resolve(schema, table);
    if (!ref || ref->type != "TABLE") {
        if (into)
            throw OraError(2404, "ORA-02404: specified plan table not found", tableAt);
        throw OraError(2402, "ORA-02402: PLAN_TABLE not found", tableAt);
    }
    auto def = s_.table(ref->owner, ref->name);
    if (!def)
        throw OraError(into ? 2404 : 2402, into ? "ORA-02404: specified plan table not found"
                                                : "ORA-02402: PLAN_TABLE not found",
                       tableAt);
    std::vector<std::string> columns;
    for (const PlanColumn &pc : kPlanColumns) {
        bool has = std::any_of(def->cols.begin(), def->cols.end(), [&](const ColDef &c) { return c.name == pc.name; });
        if (has)
            columns.push_back(pc.name);
        else if (pc.required)
            throw OraError(2403, "ORA-02403: plan table does not have correct format", tableAt);
    }

    // The statement, translated as its execution would be.
    Translator tr(s_, tokens_, text_);
    PlanRequest req;
    req.version = s_.version();
    const Token &verb = tokenAt(t, start);
    auto splitTarget = [&](const std::string &qualified) {
        size_t dot = qualified.find('.');
        req.targetOwner = qualified.substr(0, dot);
        req.targetName = dot == std::string::npos ? "" : qualified.substr(dot + 1);
    };
    if (isKeyword(verb, "SELECT") || isKeyword(verb, "WITH") || isOperator(verb, "(")) {
        req.kind = PlanStatement::Select;
        req.plan = tr.query(start).plan;
    } else if (isKeyword(verb, "INSERT")) {
        Translation x = tr.insert(start);
        req.kind = PlanStatement::Insert;
        req.plan = x.plan;
        splitTarget(x.target);
    } else if (isKeyword(verb, "UPDATE") || isKeyword(verb, "DELETE") || isKeyword(verb, "MERGE")) {
        Translation x = isKeyword(verb, "UPDATE") ? tr.update(start)
                        : isKeyword(verb, "DELETE") ? tr.del(start)
                                                    : tr.merge(start);
        req.kind = isKeyword(verb, "UPDATE")   ? PlanStatement::Update
                   : isKeyword(verb, "DELETE") ? PlanStatement::Delete
                                               : PlanStatement::Merge;
        req.plan = x.plan;
        splitTarget(x.target);
    } else if (isKeyword(verb, "CREATE")) {
        // CREATE [GLOBAL TEMPORARY] TABLE [schema.]name ... AS query
        size_t q = start + 1;
        if (isKeyword(tokenAt(t, q), "GLOBAL"))
            q += 2;
        if (!isKeyword(tokenAt(t, q), "TABLE"))
            throw unimplemented("EXPLAIN PLAN of CREATE " + tokenAt(t, q).text);
        ++q;
        req.targetName = tokenAt(t, q).text;
        req.targetOwner = s_.currentSchema();
        if (isOperator(tokenAt(t, q + 1), ".")) {
            req.targetOwner = req.targetName;
            req.targetName = tokenAt(t, q + 2).text;
        }
        size_t as = scanTokens(t, q, t.size(), [&](const Token &k, int depth) {
            return depth == 0 && isKeyword(k, "AS");
        });
        const Token &after = tokenAt(t, as + 1);
        if (!isKeyword(tokenAt(t, as), "AS") ||
            !(isKeyword(after, "SELECT") || isKeyword(after, "WITH") || isOperator(after, "(")))
            throw oraError(905, {}, tokenAt(t, as).pos);
        req.kind = PlanStatement::CreateTable;
        req.plan = tr.query(as + 1).plan;
    } else {
        throw oraError(900, {}, verb.pos);
    }
    std::vector<PlanRow> rows = explainPlan(s_.db(), req);

    // Into the plan table, in the transaction, as the session's own INSERT.
    static std::atomic<int64_t> planIds{0};
    const int64_t planId = ++planIds;
    const Date now = currentDate();
    std::string sql = "INSERT INTO " + quoteIdent(ref->owner) + "." + quoteIdent(ref->name) + " (";
    std::string values;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + quoteIdent(columns[i]);
        values += (i ? ", :" : ":") + std::to_string(i + 1);
    }
    sql += ") VALUES (" + values + ")";
    StatementImpl insert(s_, sql);
    insert.recursive_ = true;
    for (const PlanRow &r : rows) {
        std::vector<Value> vals;
        for (const std::string &c : columns)
            vals.push_back(columnValue(c, r, statementId, haveId, planId, now, req.version));
        std::vector<Value *> ptrs;
        for (Value &v : vals)
            ptrs.push_back(&v);
        insert.execute(ptrs);
    }
    return 0;
}

} // namespace vnsim
