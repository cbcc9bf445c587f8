// The statements of a PL/SQL block or stored subprogram: declarations,
// control flow, loops, cursors, calls of stored units and DBMS_OUTPUT.
#include "engine/plsql/plsql_p.h"

#include <cctype>

namespace vnsim::plsqlrun
{

void Interp::declarations()
{
    bool subprogramsSeen = false;
    while (!isKw("BEGIN") && cur().kind != Token::End) {
        if (isKw("TYPE") || isKw("SUBTYPE")) {
            size_t at = p;
            ++p;
            std::string n = cur().text;
            ++p;
            if (!acceptKw("IS"))
                expectKw("AS");
            size_t i = p;
            try {
                PlsqlTypePtr type = parseTypeDefinition(t, i, resolver());
                // TABLE OF x%ROWTYPE: elements are records of x's columns.
                if (type->collection() && type->element && type->element->rowtype) {
                    const size_t of = scanTokens(t, p, i, [](const Token &k, int depth) {
                        return depth == 0 && isKeyword(k, "OF");
                    });
                    if (PlsqlTypePtr record = of < i ? rowtypeRecord(of + 1) : nullptr) {
                        auto copy = std::make_shared<PlsqlType>(*type);
                        copy->element = record;
                        type = copy;
                    }
                }
                types[n] = type;
                recordDefaults(type, p, i);
            } catch (const OraError &e) {
                if (e.message.rfind("PLS-", 0) == 0)
                    plsError(at, e.message);
                throw;
            }
            p = i;
            p = findEndOfStatement(); // RANGE, NOT NULL of a subtype
            expectOp(";");
            continue;
        }
        if (acceptKw("CURSOR")) {
            cursorDeclaration();
            continue;
        }
        if (isKw("PRAGMA") && isKw("AUTONOMOUS_TRANSACTION", 1)) {
            if (blockDepth != 1)
                plsError(p, "PLS-00710: Pragma AUTONOMOUS_TRANSACTION cannot be specified here");
            p += 2;
            expectOp(";");
            autonomous = true;
            continue;
        }
        if (isKw("PRAGMA") && isKw("EXCEPTION_INIT", 1)) {
            exceptionInit();
            continue;
        }
        if (isKw("PROCEDURE") || isKw("FUNCTION")) {
            subprogramDeclaration(true);
            subprogramsSeen = true;
            continue;
        }
        if (isKw("PRAGMA"))
            throw oraError(3001);
        // Variables, types and cursors come before the subprograms' bodies.
        if (subprogramsSeen)
            syntax(cur().text);
        const size_t nameAt = p;
        std::string n = cur().text;
        ++p;
        if (acceptKw("CONSTANT"))
            readOnly.insert(n);
        if (acceptKw("EXCEPTION")) {
            expectOp(";");
            declareException(n, nameAt);
            continue;
        }
        // The type; one that is not found is taken as a scalar.
        size_t typeAt = p;
        PlsqlTypePtr type;
        {
            size_t i = p;
            try {
                type = parseTypeReference(t, i, resolver());
            } catch (const OraError &) {
            }
        }
        // SIMPLE_INTEGER came with 11g: before it the name is no type.
        if (type && type->kind == PlsqlType::Scalar && type->scalar == "SIMPLE_INTEGER" && host.version() < 110000)
            plsError(typeAt, "PLS-00201: identifier 'SIMPLE_INTEGER' must be declared");
        // Then to ':=', DEFAULT or ';'.
        bool notNull = false;
        while (!isOp(":=") && !isKw("DEFAULT") && !isOp(";") && cur().kind != Token::End) {
            notNull = notNull || (isKw("NOT") && isKw("NULL", 1));
            ++p;
        }
        static const std::set<std::string> notNullSubtypes{"NATURALN", "POSITIVEN", "SIMPLE_INTEGER"};
        notNull = notNull || (type && type->kind == PlsqlType::Scalar && notNullSubtypes.count(type->scalar));
        if (notNull && !isOp(":=") && !isKw("DEFAULT"))
            plsError(nameAt, "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
        if (notNull && type) {
            auto declared = std::make_shared<PlsqlType>(*type);
            declared->notNull = true;
            type = declared;
        }
        // A LOB variable keeps its kind, which DBMS_LOB.CREATETEMPORARY
        // needs, and holds a temporary LOB when it starts with a value.
        const bool lob =
            p == typeAt + 1 && (isKeyword(t[typeAt], "BLOB") || isKeyword(t[typeAt], "CLOB") ||
                                isKeyword(t[typeAt], "NCLOB"));
        if (type && type->rowtype)
            if (PlsqlTypePtr record = rowtypeRecord(typeAt))
                type = record;
        Value init = type ? initialValue(*type) : Value();
        if (type && type->kind == PlsqlType::Record)
            if (auto f = fieldDefaults.find(type.get()); f != fieldDefaults.end())
                for (size_t k = 0; k < f->second.size() && k < type->fields.size(); ++k)
                    if (f->second[k].second > f->second[k].first)
                        init.tableForWrite()[int64_t(k + 1)] =
                            valueOf(f->second[k].first, f->second[k].second, type->fields[k].second.get());
        if (acceptOp(":=") || acceptKw("DEFAULT")) {
            size_t from = p;
            size_t end = findEndOfStatement();
            init = valueOf(from, end, type.get());
            p = end;
        }
        if (lob) {
            LobKind kind = t[typeAt].text == "BLOB"    ? LobKind::Blob
                           : t[typeAt].text == "NCLOB" ? LobKind::NClob
                                                       : LobKind::Clob;
            if (init.kind == ValueKind::Text || init.kind == ValueKind::Raw) {
                Value v;
                v.kind = ValueKind::Lob;
                v.lob.temporary.assign(init.text, kind == LobKind::Blob);
                init = v;
            }
            if (init.kind == ValueKind::Null || (init.kind == ValueKind::Lob && init.lob.row == 0))
                init.lob.kind = kind;
        }
        expectOp(";");
        scopes.back()[n] = init;
        if (type)
            varTypes[n] = type;
        else
            varTypes.erase(n);
    }
    for (const auto &[name, sp] : localSubprograms)
        if (sp.scopeDepth == scopes.size() && sp.bodyFrom == 0)
            plsError(sp.at, "PLS-00328: A subprogram body must be defined for the forward declaration of " +
                                name + ".");
}

void Interp::cursorDeclaration()
{
    std::string n = cur().text;
    ++p;
    DeclaredCursor c;
    if (acceptOp("(")) {
        do {
            DeclaredCursor::Param prm;
            prm.name = cur().text;
            ++p;
            while (!isOp(",") && !isOp(")") && !isOp(":=") && !isKw("DEFAULT") &&
                   cur().kind != Token::End)
                ++p;
            if (acceptOp(":=") || acceptKw("DEFAULT")) {
                prm.defFrom = p;
                p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
                    return depth == 0 && (isOperator(k, ",") || isOperator(k, ")"));
                });
                prm.defTo = p;
            }
            c.params.push_back(prm);
        } while (acceptOp(","));
        expectOp(")");
    }
    if (acceptKw("RETURN"))
        while (!isKw("IS") && cur().kind != Token::End)
            ++p;
    expectKw("IS");
    c.from = p;
    c.to = passStatement();
    cursors[n] = c;
    scopes.back()[cursorSlot(n)] = Value();
}

void Interp::statements(const std::vector<const char *> &stops, bool exec)
{
    const size_t begin = p, depth = scopes.size();
    auto stopped = [&] {
        for (const char *s : stops)
            if (isKw(s))
                return true;
        return cur().kind == Token::End;
    };
    // A sequence holds one statement at least: NULL; says "nothing".
    if (stopped() && cur().kind != Token::End)
        syntax(cur().text);
    while (!stopped()) {
        try {
            statement(exec);
        } catch (const GotoSignal &g) {
            // The label among this sequence's own statements: the run goes
            // on from there. Otherwise an enclosing sequence has it.
            scopes.resize(depth);
            for (p = begin; !stopped() && !labelledAt(p, g.label);)
                statement(false);
            if (stopped())
                throw;
        }
    }
}

bool Interp::labelledAt(size_t at, const std::string &name) const
{
    for (size_t k = at;;) {
        const size_t open = isOperator(tokenAt(t, k), "<<") ? 1 : isOperator(tokenAt(t, k), "<") &&
                                                                         isOperator(tokenAt(t, k + 1), "<")
                                                                     ? 2
                                                                     : 0;
        if (!open || !nameToken(tokenAt(t, k + open)))
            return false;
        if (tokenAt(t, k + open).text == name)
            return true;
        k += open + 1;
        k += isOperator(tokenAt(t, k), ">>") ? 1 : 2;
    }
}

void Interp::unreachableLabel(const GotoSignal &g)
{
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if ((isOperator(t[i], "<<") || (isOperator(t[i], "<") && i > 0 && isOperator(t[i - 1], "<"))) &&
            nameToken(t[i + 1]) && t[i + 1].text == g.label)
            plsError(g.at, "PLS-00375: illegal GOTO statement; this GOTO cannot branch to label '" + g.label + "'");
    plsError(g.at + 1, "PLS-00201: identifier '" + g.label + "' must be declared");
}

void Interp::block(bool exec, bool declared)
{
    // However the block ends, what it declared goes: its variables, and its
    // cursors, which closes them.
    struct Leave {
        Interp &in;
        size_t depth;
        std::map<std::string, DeclaredCursor> cursors;
        std::multimap<std::string, LocalSubprogram> subprograms;
        size_t labels;
        ~Leave()
        {
            in.blockLabels.resize(labels);
            in.scopes.resize(depth);
            in.cursors = std::move(cursors);
            in.localSubprograms = std::move(subprograms);
            --in.blockDepth;
        }
    } leave{*this, scopes.size(), cursors, localSubprograms, blockLabels.size()};
    std::string label = statementLabel(); // <<name>> of the outermost block
    if (label.empty())
        label = std::move(blockLabel);
    blockLabel.clear();
    ++blockDepth;
    scopes.emplace_back();
    if (!label.empty())
        blockLabels.emplace_back(label, scopes.size() - 1);
    if (declared || acceptKw("DECLARE")) {
        if (exec)
            declarations();
        else
            skipDeclarations();
    }
    // An autonomous unit's body, its handlers with it, is a transaction of
    // its own: the caller's waits until it returns.
    if (exec && autonomous && blockDepth == 1) {
        autonomous = false;
        host.autonomous([&] { blockBody(exec, leave.depth); });
        return;
    }
    blockBody(exec, leave.depth);
}

void Interp::blockBody(bool exec, size_t depth)
{
    expectKw("BEGIN");
    size_t bodyStart = p;
    if (isKw("END") || isKw("EXCEPTION"))
        syntax(cur().text); // a block needs at least one statement
    (void)bodyStart;
    try {
        statements({"EXCEPTION", "END"}, exec);
    } catch (const OraError &e) {
        if (isUnitCompileError(e))
            throw;
        // The handlers see the block's own names, not those of the loops
        // the error left.
        scopes.resize(depth + 1);
        p = handlerSection(bodyStart);
        if (!acceptKw("EXCEPTION"))
            throw;
        if (!handle(e))
            throw;
        expectKw("END");
        if (cur().kind == Token::Ident)
            ++p;
        acceptOp(";");
        return;
    }
    if (acceptKw("EXCEPTION")) {
        // No error: skip the handlers.
        while (acceptKw("WHEN")) {
            while (!isKw("THEN") && cur().kind != Token::End)
                ++p;
            expectKw("THEN");
            statements({"WHEN", "END"}, false);
        }
    }
    expectKw("END");
    if (cur().kind == Token::Ident)
        ++p;
    acceptOp(";");
}

size_t Interp::handlerSection(size_t from) const
{
    int depth = 0;
    for (size_t i = from; i < t.size() && t[i].kind != Token::End; ++i) {
        if (t[i].kind != Token::Ident)
            continue;
        const std::string &w = t[i].text;
        if (w == "BEGIN" || w == "CASE")
            ++depth;
        else if (w == "END") {
            const Token &n = t[std::min(i + 1, t.size() - 1)];
            if (n.kind == Token::Ident && (n.text == "IF" || n.text == "LOOP")) {
                ++i;
                continue;
            }
            // END CASE closes a CASE statement, which its CASE opened.
            if (n.kind == Token::Ident && n.text == "CASE" && depth > 0) {
                --depth;
                ++i;
                continue;
            }
            if (depth == 0)
                return i;
            --depth;
        } else if (w == "EXCEPTION" && depth == 0)
            return i;
    }
    return t.size() - 1;
}

void Interp::skipTo(const std::vector<const char *> &stops)
{
    // Skip statements without executing from the current position.
    statements(stops, false);
}

bool Interp::handle(const OraError &e)
{
    // A run the debugger aborted ends whatever its handlers say.
    if (e.code == 6543)
        return false;
    bool handled = false;
    while (acceptKw("WHEN")) {
        bool match = false;
        do {
            size_t end = p;
            if (acceptKw("OTHERS")) {
                match = true;
                continue;
            }
            if (auto exception = exceptionNamed(p, end))
                match = match || exceptionMatches(*exception, e);
            // A name that is no exception here matches nothing; the compile
            // check reports it in stored code.
            p = std::max(end, dottedEnd(p));
        } while (acceptKw("OR"));
        expectKw("THEN");
        bool run = match && !handled;
        // SQLCODE and SQLERRM describe the error being handled.
        scopes.emplace_back();
        scopes.back()["SQLCODE"] = Value::number(std::to_string(sqlCodeOf(e)));
        scopes.back()["SQLERRM"] = Value::fromText(sqlErrmOf(e));
        struct Handling {
            std::vector<OraError> &errors;
            bool pushed;
            ~Handling()
            {
                if (pushed)
                    errors.pop_back();
            }
        } handling{this->handling, run};
        if (run)
            this->handling.push_back(e);
        std::optional<HandledErrorScope> shown;
        if (run)
            shown.emplace(e);
        statements({"WHEN", "END"}, run);
        scopes.pop_back();
        handled = handled || match;
    }
    return handled;
}

void Interp::statement(bool exec)
{
    const TempsScope bound(*this);
    size_t start = p;
    if (exec && debug)
        debug->line(*this, lineOf(start));
    struct Current {
        size_t &at, outer;
        ~Current() { at = outer; }
    } current{statementAt, statementAt};
    statementAt = start;
    try {
        statementBody(exec);
    } catch (OraError &e) {
        // Errors raised while running PL/SQL name the line they came from.
        bool hasLine = false;
        for (const std::string &r : e.extraRecords)
            hasLine =
                hasLine || r.rfind("ORA-06512: at line", 0) == 0; // a stored unit's line adds ours
        if (exec && e.code != 6550 && !hasLine)
            e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(start)));
        throw;
    }
}

void Interp::statementBody(bool exec)
{
    const std::string label = statementLabel();
    size_t start = p;
    if (isKw("BEGIN") || isKw("DECLARE")) {
        blockLabel = label;
        block(exec);
        return;
    }
    if (acceptKw("RETURN")) {
        size_t from = p;
        size_t end = passStatement();
        if (exec)
            throw ReturnSignal{end == from      ? Value()
                               : returnsBoolean ? evalBool(from, end)
                                                : valueOf(from, end, nullptr)};
        return;
    }
    if (acceptKw("NULL")) {
        expectOp(";");
        return;
    }
    if (acceptKw("IF")) {
        bool done = false;
        for (;;) {
            size_t condFrom = p;
            size_t condTo = scanTo({"THEN"});
            p = condTo;
            expectKw("THEN");
            bool take = exec && !done && evalCond(condFrom, condTo);
            statements({"ELSIF", "ELSE", "END"}, take);
            done = done || take;
            if (acceptKw("ELSIF"))
                continue;
            if (acceptKw("ELSE"))
                statements({"END"}, exec && !done);
            break;
        }
        expectKw("END");
        expectKw("IF");
        expectOp(";");
        return;
    }
    if (isKw("LOOP") || isKw("WHILE") || isKw("FOR")) {
        loopLabel = label;
        loop(exec);
        return;
    }
    // CONTINUE came with 11g; before it the word is no statement.
    if (isKw("EXIT") || (isKw("CONTINUE") && host.version() >= 110000)) {
        ExitLoop exit;
        exit.next = isKw("CONTINUE");
        ++p;
        if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isKw("WHEN")) {
            exit.label = cur().text;
            ++p;
        }
        bool leave = true;
        if (acceptKw("WHEN")) {
            size_t from = p;
            size_t end = findEndOfStatement();
            leave = exec && evalCond(from, end);
            p = end;
        }
        expectOp(";");
        if (exec && leave)
            throw exit;
        return;
    }
    if (acceptKw("GOTO")) {
        if (!nameToken(cur()))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        const std::string label = cur().text;
        ++p;
        expectOp(";");
        if (exec)
            throw GotoSignal{label, start};
        return;
    }
    if (acceptKw("RAISE")) {
        const size_t nameAt = p;
        size_t end = p;
        std::optional<Value> exception;
        if (!isOp(";")) {
            exception = exceptionNamed(p, end);
            if (!exception && exec)
                plsError(nameAt, "PLS-00201: identifier '" + cur().text + "' must be declared");
            p = exception ? end : dottedEnd(p);
        }
        expectOp(";");
        if (!exec)
            return;
        // Without a name, in a handler: the error it handles, again.
        if (!exception) {
            if (handling.empty())
                plsError(start, "PLS-00367: a RAISE statement with no exception name must be inside an "
                                "exception handler");
            // The error goes on with the line of each RAISE that passed it
            // on before the lines it came through.
            OraError again = handling.back();
            const auto lines = std::find_if(again.extraRecords.begin(), again.extraRecords.end(),
                                            [](const std::string &r) { return r.rfind("ORA-06512: ", 0) == 0; });
            again.extraRecords.insert(lines, "ORA-06512: at line " + std::to_string(lineOf(start)));
            throw again;
        }
        throw raisedBy(*exception);
    }
    if (isKw("CASE")) {
        caseStatement(exec);
        return;
    }
    if ((isKw("DBMS_OUTPUT") && isOp(".", 1)) ||
        (isKw("SYS") && isOp(".", 1) && isKw("DBMS_OUTPUT", 2) && isOp(".", 3))) {
        if (isKw("SYS"))
            p += 2;
        dbmsOutput(exec);
        return;
    }
    if (isKw("RAISE_APPLICATION_ERROR")) {
        ++p;
        if (!isOp("("))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        static const std::vector<PlsqlHost::Parameter> params = {{"NUM", {}}, {"MSG", {}}, {"KEEPERRORSTACK", "FALSE"}};
        const auto args = namedInOrder(arguments(p), params, "RAISE_APPLICATION_ERROR", start);
        p = closing(p) + 1;
        expectOp(";");
        if (args.size() < 2 || args.size() > 3)
            plsError(start, "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'");
        if (!exec)
            return;
        Value code = evalExpr(args[0].first, args[0].second);
        Value msg = evalExpr(args[1].first, args[1].second);
        // keeperrorstack TRUE: the error goes on top of the one being handled.
        const bool keep = args.size() == 3 && evalBool(args[2].first, args[2].second).text == "1";
        int c = code.isNull() ? 0 : int(-Decimal::parse(code.text).toInt64());
        if (c < 20000 || c > 20999)
            throw OraError(21000,
                           "ORA-21000: error number argument to raise_application_error of " +
                               (code.isNull() ? std::string() : code.text) + " is out of range");
        char buf[16];
        std::snprintf(buf, sizeof buf, "ORA-%05d: ", c);
        OraError e(c, buf + msg.text);
        e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(start)));
        if (keep && !handling.empty()) {
            // The lines this unit added as the error left its statement
            // are no part of the stack: the error never left the unit.
            e.extraRecords.push_back(handling.back().message);
            for (const std::string &r : handling.back().extraRecords)
                if (r.rfind("ORA-06512: at line ", 0) != 0)
                    e.extraRecords.push_back(r);
        }
        throw e;
    }
    if (isKw("OPEN")) {
        openStatement(exec);
        return;
    }
    if (isKw("FETCH")) {
        fetchStatement(exec);
        return;
    }
    if (isKw("CLOSE")) {
        closeStatement(exec);
        return;
    }
    if (isKw("SELECT")) {
        selectStatement(exec);
        return;
    }
    // EXECUTE IMMEDIATE text [INTO targets] [USING [IN | OUT | IN OUT] args];
    if (isKw("EXECUTE") && isKw("IMMEDIATE", 1)) {
        p += 2;
        executeImmediate(exec);
        return;
    }
    if (isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("MERGE")) {
        dmlStatement(exec);
        return;
    }
    if (isKw("COMMIT") || isKw("ROLLBACK") || isKw("SAVEPOINT") || (isKw("LOCK") && isKw("TABLE", 1))) {
        size_t end = passStatement();
        if (!exec)
            return;
        std::map<std::string, Value *> b;
        std::string sql = sqlText(start, end, b);
        host.runStatement(sql, b, nullptr, nullptr);
        return;
    }
    const bool named =
        cur().kind == Token::Bind || cur().kind == Token::Ident || cur().kind == Token::QIdent;
    // Assignment: target[.field | (key)]... := expr;
    if (named) {
        size_t q = p + 1;
        for (;;) {
            if (isOperator(tokenAt(t, q), ".") &&
                (tokenAt(t, q + 1).kind == Token::Ident || tokenAt(t, q + 1).kind == Token::QIdent))
                q += 2;
            else if (isOperator(tokenAt(t, q), "("))
                q = closing(q) + 1;
            else
                break;
        }
        if (isOperator(tokenAt(t, q), ":=")) {
            if (!exec) {
                p = q + 1;
                passStatement();
                return;
            }
            if (t[start].kind != Token::Bind && readOnly.count(t[start].text) && !isOperator(t[start + 1], "."))
                plsError(start, "PLS-00363: expression '" + t[start].text + "' cannot be used as an assignment target");
            p = q + 1;
            const size_t from = p;
            const size_t end = passStatement();
            // Another ':=' before the ';': the ';' before its target is missing.
            const size_t again = scanTokens(t, from, end, [](const Token &k, int depth) {
                return depth == 0 && isOperator(k, ":=");
            });
            if (again < end) {
                p = assignmentTarget(t, from, again);
                syntax(cur().text);
            }
            // A name starting a line after a whole operand begins another
            // statement: the ';' before it is missing.
            if (const size_t next = nextStatementAt(text, t, from, end); next < end) {
                p = next;
                syntax(cur().text);
            }
            // The value first: an element the target names is made only
            // once there is a value for it, so that reading it meanwhile
            // finds no data.
            Value v = valueOf(from, end, pathType(start, q).get());
            p = start;
            PlsqlTypePtr type;
            Value *dst = writePath(type);
            p = end + 1;
            if (v.kind == ValueKind::Table && !type && dst->kind != ValueKind::Table)
                plsError(start, "PLS-00382: expression is of wrong type");
            *dst = std::move(v);
            return;
        }
    }
    // coll.EXTEND [(n)], coll.TRIM [(n)] of a VARRAY or nested table.
    if (named && isOp(".", 1) && (isKw("EXTEND", 2) || isKw("TRIM", 2)) && !isOp(":=", 3) &&
        (cur().kind == Token::Bind || variable(cur().text))) {
        const bool extend = isKw("EXTEND", 2);
        PlsqlTypePtr type = cur().kind == Token::Bind ? nullptr : typeOfVariable(cur().text);
        Value *coll = exec ? target("extend") : (++p, nullptr);
        p = start + 3;
        size_t nFrom = 0, nTo = 0;
        if (isOp("(")) {
            nFrom = p + 1;
            nTo = closing(p);
            p = nTo + 1;
        }
        expectOp(";");
        if (!exec)
            return;
        if (coll->kind != ValueKind::Table)
            throw OraError(6531, "ORA-06531: Reference to uninitialized collection");
        int64_t n = nTo > nFrom ? keyOf(nFrom, nTo) : 1;
        const int64_t bound = coll->collectionBound;
        auto &el = coll->tableForWrite();
        if (extend) {
            if (bound > 0 && int64_t(el.size()) + n > bound)
                throw OraError(6532, "ORA-06532: Subscript outside of limit");
            int64_t last = el.empty() ? 0 : el.rbegin()->first;
            for (int64_t k = 1; k <= n; ++k)
                el[last + k] = type && type->element ? initialValue(*type->element) : Value();
        } else {
            if (n > int64_t(el.size()))
                throw OraError(6533, "ORA-06533: Subscript beyond count");
            for (int64_t k = 0; k < n; ++k)
                el.erase(std::prev(el.end()));
        }
        return;
    }
    // tab.DELETE, tab.DELETE(k), tab.DELETE(k1, k2)
    if (named && isOp(".", 1) && isKw("DELETE", 2)) {
        Value *tab = exec ? target("delete") : (++p, nullptr);
        p = start + 3;
        std::vector<std::pair<size_t, size_t>> args;
        if (isOp("(")) {
            size_t close = closing(p);
            size_t from = p + 1;
            int depth = 0;
            for (size_t i = from; i < close; ++i) {
                if (t[i].kind == Token::Op && t[i].text == "(")
                    ++depth;
                else if (t[i].kind == Token::Op && t[i].text == ")")
                    --depth;
                else if (depth == 0 && t[i].kind == Token::Op && t[i].text == ",") {
                    args.emplace_back(from, i);
                    from = i + 1;
                }
            }
            args.emplace_back(from, close);
            p = close + 1;
        }
        expectOp(";");
        if (!exec)
            return;
        if (tab->kind != ValueKind::Table)
            plsError(start, "PLS-00302: component 'DELETE' must be declared");
        if (tab->keyed) {
            keyedDelete(*tab, args);
            return;
        }
        auto &el = tab->tableForWrite();
        if (args.empty())
            el.clear();
        else if (args.size() == 1)
            el.erase(keyOf(args[0].first, args[0].second));
        else {
            int64_t a = keyOf(args[0].first, args[0].second),
                    z = keyOf(args[1].first, args[1].second);
            if (a <= z)
                el.erase(el.lower_bound(a), el.upper_bound(z));
        }
        return;
    }
    if (isKw("FORALL")) {
        forall(exec);
        return;
    }
    if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && exec) {
        size_t end = findEndOfStatement();
        if (storedCall(p, end, false, nullptr)) {
            p = end + 1;
            return;
        }
    }
    if (cur().kind == Token::Ident || cur().kind == Token::QIdent) {
        // A procedure call we do not have.
        if (!exec) {
            p = findEndOfStatement() + 1;
            return;
        }
        plsError(p, "PLS-00201: identifier '" + cur().text + "' must be declared");
    }
    syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
}

bool Interp::storedCall(size_t from, size_t end, bool function, Value *result)
{
    auto isName = [&](size_t k) { return t[k].kind == Token::Ident || t[k].kind == Token::QIdent; };
    auto isOpAt = [&](size_t k, const char *o) { return t[k].kind == Token::Op && t[k].text == o; };
    size_t i = from;
    if (!isName(i) || variable(t[i].text))
        return false;
    if (localSubprogramAt(i))
        return localCall(from, end, function, result);
    std::vector<std::string> name{t[i++].text};
    while (i + 1 < end && isOpAt(i, ".") && isName(i + 1)) {
        name.push_back(t[i + 1].text);
        i += 2;
    }
    // Inside a package its own subprograms (the private ones too) come
    // before the schema's.
    if (!host.hasStored(name) &&
        !(!package.empty() && name.size() == 1 && host.hasStored({package, name[0]})))
        return false;
    std::vector<PlsqlHost::CallArg> args;
    if (!callArguments(i, end, args, nullptr))
        return false;
    try {
        // Inside a package a subprogram of the package is found by its
        // own name before any schema object of that name.
        if (!package.empty() && name.size() == 1 &&
            host.callStored({package, name[0]}, args, function, result))
            return true;
        return host.callStored(name, args, function, result);
    } catch (OraError &e) {
        // The unit's own compile state: reported at the call.
        if (e.code == 6550 && e.message.rfind("PLS-", 0) == 0)
            plsError(from, e.message);
        throw;
    }
}

void Interp::dbmsOutput(bool exec)
{
    size_t start = p;
    p += 2;
    std::string proc = cur().text;
    ++p;
    std::vector<std::pair<size_t, size_t>> args;
    if (acceptOp("(")) {
        int depth = 0;
        size_t from = p;
        while (cur().kind != Token::End) {
            if (isOp("("))
                ++depth;
            else if (isOp(")")) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && isOp(",")) {
                args.emplace_back(from, p);
                from = p + 1;
            }
            ++p;
        }
        args.emplace_back(from, p);
        expectOp(")");
    }
    expectOp(";");
    if (!exec)
        return;
    if (std::any_of(args.begin(), args.end(), [&](const auto &a) { return namedAt(a); })) {
        const auto overloads = host.suppliedParameters({"DBMS_OUTPUT", proc});
        args = namedInOrder(args, overloads.empty() ? std::vector<PlsqlHost::Parameter>{} : overloads[0], proc, start);
    }
    DbmsOutput &out = host.output();
    auto argc = [&](size_t n) {
        if (args.size() != n) {
            plsError(start, "PLS-00306: wrong number or types of arguments in call to '" + proc +
                           "'");
        }
    };
    if (proc == "ENABLE") {
        out.enabled = true;
        // The size is kept between 2,000 and 1,000,000 bytes; NULL
        // means no limit.
        out.limit = 20000;
        if (!args.empty() && args[0].second > args[0].first) {
            Value n = evalExpr(args[0].first, args[0].second);
            out.limit = n.isNull() ? 0
                                   : size_t(std::clamp<int64_t>(
                                         Decimal::parse(n.text).round(0).toInt64(), 2000, 1000000));
        }
    } else if (proc == "DISABLE") {
        out = DbmsOutput{};
    } else if (proc == "PUT_LINE" || proc == "PUT") {
        argc(1);
        // It takes text: a BOOLEAN is no argument of it.
        if (conditionAt(args[0].first, args[0].second))
            args.clear(), argc(1);
        Value v = evalExpr(args[0].first, args[0].second);
        if (!out.enabled)
            return;
        std::string text = v.kind == ValueKind::Date ? "" : v.text;
        // A temporary CLOB's text is its content, not its locator's.
        if (v.kind == ValueKind::Lob && v.lob.row == 0 && v.lob.kind != LobKind::Blob)
            text = v.lob.temporary.content();
        if (v.kind == ValueKind::Date || (v.kind == ValueKind::Lob && v.lob.row != 0)) {
            std::map<std::string, Value *> b;
            std::vector<std::vector<Value>> rows;
            Value d = v;
            b["vn$d"] = &d;
            host.runSql("SELECT TO_CHAR(:\"vn$d\") FROM dual", b, &rows, nullptr);
            text = rows.empty() ? "" : rows[0][0].text;
        }
        if (out.partial.size() + text.size() > 32767)
            throw OraError(
                20000, "ORA-20000: ORU-10028: line length overflow, limit of 32767 bytes per line");
        if (out.limit && out.used + text.size() > out.limit)
            throw OraError(20000, "ORA-20000: ORU-10027: buffer overflow, limit of " +
                                      std::to_string(out.limit) + " bytes");
        out.used += text.size();
        out.partial += text;
        if (proc == "PUT_LINE") {
            out.lines.push_back(out.partial);
            out.partial.clear();
        }
    } else if (proc == "NEW_LINE") {
        if (out.enabled) {
            out.lines.push_back(out.partial);
            out.partial.clear();
        }
    } else if (proc == "GET_LINE" || proc == "GET_LINES") {
        // GET_LINE(line OUT, status OUT); GET_LINES(lines OUT, numlines IN
        // OUT): up to numlines lines, from element 1, and how many came.
        argc(2);
        size_t save = p;
        p = args[0].first;
        Value *first = target("line");
        p = args[1].first;
        Value *second = target("status");
        p = save;
        auto take = [&] {
            out.used -= std::min(out.used, out.lines[out.next].size());
            return Value::fromText(out.lines[out.next++]);
        };
        if (proc == "GET_LINE") {
            const bool any = out.next < out.lines.size();
            *first = any ? take() : Value();
            *second = Value::number(any ? "0" : "1");
        } else {
            const int64_t wanted = second->isNull() ? 0 : Decimal::parse(second->text).round(0).toInt64();
            std::map<int64_t, Value> got;
            while (int64_t(got.size()) < wanted && out.next < out.lines.size())
                got.emplace(int64_t(got.size()) + 1, take());
            const int64_t bound = first->kind == ValueKind::Table ? first->collectionBound : 0;
            *second = Value::number(std::to_string(got.size()));
            *first = Value::table(std::move(got));
            first->collectionBound = bound;
        }
        if (out.next >= out.lines.size()) {
            out.lines.clear();
            out.next = 0;
        }
    } else {
        plsError(start, "PLS-00302: component '" + proc +
                       "' must be declared");
    }
}

std::vector<int64_t> Interp::forallIndices(bool exec)
{
    static const std::vector<const char *> body{"SAVE", "INSERT", "UPDATE", "DELETE", "MERGE"};
    auto integer = [&](size_t from, size_t to) {
        Value v = evalExpr(from, to);
        if (v.isNull())
            throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
        return Decimal::parse(v.text).round(0).toInt64();
    };
    // The collection named at p, up to one of `stops`.
    auto collection = [&](const std::vector<const char *> &stops) -> const Value * {
        const size_t from = p, to = scanTo(stops);
        p = to;
        if (from == to)
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        if (!exec)
            return nullptr;
        if (!tableAt(from))
            plsError(from, "PLS-00201: identifier '" + t[from].text + "' must be declared");
        size_t end = from;
        const Value *v = readPath(from, to, end);
        if (end != to || v->kind != ValueKind::Table || v->fields)
            plsError(from, "PLS-00487: Invalid reference to variable '" + t[from].text + "'");
        return v;
    };
    std::vector<int64_t> out;
    if (acceptKw("INDICES")) {
        // The collection's own subscripts: a sparse one's gaps are passed.
        expectKw("OF");
        std::vector<const char *> stops = body;
        stops.push_back("BETWEEN");
        const Value *c = collection(stops);
        size_t lo = 0, loEnd = 0, hi = 0, hiEnd = 0;
        if (acceptKw("BETWEEN")) {
            lo = p;
            loEnd = p = scanTo({"AND"});
            expectKw("AND");
            hi = p;
            hiEnd = p = scanTo(body);
        }
        if (!exec)
            return out;
        int64_t a = INT64_MIN, z = INT64_MAX;
        if (hiEnd > hi) {
            a = integer(lo, loEnd);
            z = integer(hi, hiEnd);
        }
        for (const auto &[k, v] : c->tableElements())
            if (k >= a && k <= z)
                out.push_back(k);
        return out;
    }
    if (acceptKw("VALUES")) {
        // The elements' values are the subscripts, in the elements' order,
        // repeats and all.
        expectKw("OF");
        const Value *c = collection(body);
        if (!exec)
            return out;
        for (const auto &[k, v] : c->tableElements()) {
            if (v.isNull() || v.kind == ValueKind::Table)
                throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
            out.push_back(Decimal::parse(v.text).round(0).toInt64());
        }
        return out;
    }
    Bounds r = bounds(body);
    if (!exec)
        return out;
    const int64_t from = integer(r.lo, r.loEnd), to = integer(r.hi, r.hiEnd);
    for (int64_t i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

void Interp::forall(bool exec)
{
    ++p;
    std::string var = cur().text;
    ++p;
    expectKw("IN");
    const std::vector<int64_t> indices = forallIndices(exec);
    bool save = false;
    if (acceptKw("SAVE")) {
        expectKw("EXCEPTIONS");
        save = true;
    }
    if (!(isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("MERGE")))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    size_t body = p;
    if (exec) {
        scopes.emplace_back();
        // SQL%ROWCOUNT counts every iteration's rows.
        uint64_t rows = 0;
        bulkRowCounts.clear();
        bulkExceptions.clear();
        auto done = [&] {
            bulkAppend = false;
            forallBinding = false;
            scopes.pop_back();
        };
        try {
            for (size_t n = 0; n < indices.size(); ++n) {
                const int64_t i = indices[n];
                scopes.back()[var] = Value::number(std::to_string(i));
                host.checkCancel();
                p = body;
                bulkAppend = n != 0;
                forallBinding = true;
                try {
                    statement(true);
                } catch (const OraError &e) {
                    // A missing element is no row's error: nothing was bound.
                    if (!save || e.code == 22160 || isUnitCompileError(e))
                        throw;
                    bulkExceptions.emplace_back(int64_t(n + 1), e.code);
                    bulkRowCounts[i] = 0;
                    continue;
                }
                rows += sqlRows.value_or(0);
                bulkRowCounts[i] = sqlRows.value_or(0);
            }
        } catch (...) {
            done();
            sqlRows = rows;
            throw;
        }
        done();
        sqlRows = rows;
        if (!bulkExceptions.empty()) {
            p = body;
            statement(false);
            throw oraError(24381);
        }
    }
    p = body;
    statement(false);
}

void Interp::openDeclared(const DeclaredCursor &c, bool exec, std::vector<std::vector<Value>> &rows,
                          std::vector<ColumnInfo> &cols, std::optional<std::vector<Value>> *rowids)
{
    std::vector<std::pair<size_t, size_t>> args;
    if (isOp("(")) {
        args = arguments(p);
        p = closing(p) + 1;
    }
    if (args.size() > c.params.size()) {
        plsError(p, "PLS-00306: wrong number or types of arguments in call to cursor");
    }
    if (!exec)
        return;
    // The parameters are the query's own variables, evaluated in the
    // caller's scope before the query's scope hides anything. An argument
    // goes by its place, or by its name (name => value).
    std::vector<std::optional<std::pair<size_t, size_t>>> given(c.params.size());
    for (size_t i = 0; i < args.size(); ++i) {
        size_t from = args[i].first;
        const size_t to = args[i].second;
        size_t at = i;
        if (to > from + 2 && isOperator(t[from + 1], "=>")) {
            at = size_t(std::find_if(c.params.begin(), c.params.end(),
                                     [&](const DeclaredCursor::Param &prm) { return prm.name == t[from].text; }) -
                        c.params.begin());
            from += 2;
        }
        if (at >= c.params.size())
            plsError(from, "PLS-00306: wrong number or types of arguments in call to cursor");
        given[at] = std::make_pair(from, to);
    }
    std::map<std::string, Value> values;
    for (size_t i = 0; i < c.params.size(); ++i) {
        const auto &prm = c.params[i];
        if (given[i])
            values[prm.name] = evalExpr(given[i]->first, given[i]->second);
        else if (prm.defFrom != prm.defTo)
            values[prm.name] = evalExpr(prm.defFrom, prm.defTo);
        else
            plsError(p, "PLS-00306: wrong number or types of arguments in call to cursor");
    }
    scopes.push_back(std::move(values));
    try {
        std::map<std::string, Value *> b;
        const size_t from = scanTokens(t, c.from, c.to, [](const Token &k, int depth) {
            return depth == 0 && isKeyword(k, "FROM");
        });
        const size_t forAt = scanTokens(t, c.from, c.to, [](const Token &k, int depth) {
            return depth == 0 && isKeyword(k, "FOR");
        });
        const bool forUpdate = forAt + 1 < c.to && isKeyword(t[forAt + 1], "UPDATE");
        if (rowids && forUpdate && from < c.to) {
            // The rows with their ROWIDs in a last column of our own. A
            // query whose rows have none (a join whose ROWID is ambiguous,
            // an aggregate) opens without them: CURRENT OF then fails.
            std::string list = sqlText(c.from, from, b);
            if (from == c.from + 2 && isOperator(t[c.from + 1], "*")) {
                // "*" takes no other item: name the table (or its alias) it stands for.
                size_t k = from + 1;
                std::string owner = text.substr(t[k].pos, t[k].len);
                while (isOperator(tokenAt(t, k + 1), ".") && k + 2 < c.to) {
                    k += 2;
                    owner = text.substr(t[k].pos, t[k].len);
                }
                const Token &alias = tokenAt(t, k + 1);
                if (k + 1 < c.to && (alias.kind == Token::Ident || alias.kind == Token::QIdent) &&
                    !isKeyword(alias, "WHERE") && !isKeyword(alias, "FOR") &&
                    !isKeyword(alias, "ORDER") && !isKeyword(alias, "GROUP"))
                    owner = text.substr(alias.pos, alias.len);
                list = "SELECT " + owner + ".*";
            }
            std::map<std::string, Value *> b2 = b;
            try {
                host.runStatement(list + ", ROWID " + sqlText(from, c.to, b2), b2, &rows, &cols);
                std::vector<Value> ids;
                for (auto &row : rows) {
                    ids.push_back(row.back());
                    row.pop_back();
                }
                cols.pop_back();
                *rowids = std::move(ids);
                scopes.pop_back();
                return;
            } catch (const OraError &) {
                rows.clear();
                cols.clear();
            }
        }
        b.clear();
        host.runStatement(sqlText(c.from, c.to, b), b, &rows, &cols);
    } catch (...) {
        scopes.pop_back();
        throw;
    }
    scopes.pop_back();
}


namespace {

// The placeholders of a DML statement's RETURNING ... INTO, by their index
// among the statement's placeholders: from `first` on (none: the count).
size_t firstReturningPlaceholder(const std::vector<Token> &tokens)
{
    size_t placeholders = 0, first = SIZE_MAX;
    int depth = 0;
    bool returning = false;
    for (const Token &k : tokens) {
        if (isOperator(k, "("))
            ++depth;
        else if (isOperator(k, ")"))
            --depth;
        else if (depth == 0 && (isKeyword(k, "RETURNING") || isKeyword(k, "RETURN")))
            returning = true;
        else if (depth == 0 && returning && isKeyword(k, "INTO"))
            first = placeholders;
        else if (k.kind == Token::Bind)
            ++placeholders;
    }
    return std::min(first, placeholders);
}

} // namespace

void Interp::executeImmediate(bool exec)
{
    const size_t start = p - 2;
    const size_t end = findEndOfStatement();
    const auto clause = [](const Token &k, int depth) {
        return depth == 0 && (isKeyword(k, "INTO") || isKeyword(k, "BULK") || isKeyword(k, "USING") ||
                              isKeyword(k, "RETURNING") || isKeyword(k, "RETURN"));
    };
    const auto listItem = [&] {
        return scanTokens(t, p, end, [](const Token &k, int depth) {
            return depth == 0 && (isOperator(k, ",") || isKeyword(k, "USING") || isKeyword(k, "RETURNING") ||
                                  isKeyword(k, "RETURN"));
        });
    };
    const size_t textFrom = p;
    const size_t textTo = scanTokens(t, p, end, clause);
    p = textTo;
    // USING arguments in their modes; RETURNING INTO targets are OUT ones
    // after them.
    struct Argument {
        size_t from = 0, to = 0;
        bool in = true, out = false;
    };
    // INTO targets, or BULK COLLECT INTO collections (of a query, or of
    // a DML statement's RETURNING).
    std::vector<std::pair<size_t, size_t>> into;
    bool bulk = false;
    std::vector<Argument> arguments;
    const auto argumentList = [&](bool outOnly) {
        do {
            Argument a;
            if (outOnly)
                a.in = false, a.out = true;
            else if (acceptKw("IN"))
                a.out = acceptKw("OUT");
            else if (acceptKw("OUT"))
                a.in = false, a.out = true;
            a.from = p;
            p = listItem();
            a.to = p;
            if (a.to == a.from)
                syntax(cur().text);
            arguments.push_back(a);
        } while (acceptOp(","));
    };
    const auto collections = [&] {
        bulk = true;
        expectKw("COLLECT");
        expectKw("INTO");
        into = intoList({"USING", "RETURNING", "RETURN"});
    };
    bool returning = false;
    while (p < end) {
        if (!returning && into.empty() && acceptKw("INTO")) {
            into = intoList({"USING", "RETURNING", "RETURN"});
        } else if (!returning && into.empty() && acceptKw("BULK")) {
            collections();
        } else if (acceptKw("USING")) {
            argumentList(false);
        } else if (!returning && into.empty() && (acceptKw("RETURNING") || acceptKw("RETURN"))) {
            returning = true;
            if (acceptKw("BULK")) {
                collections();
                continue;
            }
            expectKw("INTO");
            argumentList(true);
        } else {
            syntax(cur().text);
        }
    }
    p = end;
    expectOp(";");
    if (!exec)
        return;

    const Value text = evalExpr(textFrom, textTo);
    if (text.kind == ValueKind::Null || text.text.empty())
        throw OraError(6535, "ORA-06535: statement string in EXECUTE IMMEDIATE is NULL or 0 length");
    std::string sql = text.text;
    while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back())))
        sql.pop_back();

    // A block's placeholders take the arguments by name, one for each name
    // in the order the names first come; a statement's by position, every
    // placeholder its own, so its text gets a name for each. A statement's
    // RETURNING placeholders are its OUT positions, the others IN ones.
    const std::vector<Token> tokens = lex(sql);
    const bool block = !tokens.empty() && (isKeyword(tokens[0], "BEGIN") || isKeyword(tokens[0], "DECLARE"));
    const bool dml = !tokens.empty() && (isKeyword(tokens[0], "INSERT") || isKeyword(tokens[0], "UPDATE") ||
                                         isKeyword(tokens[0], "DELETE"));
    const size_t firstOut = dml ? firstReturningPlaceholder(tokens) : SIZE_MAX;
    // RETURNING BULK COLLECT takes the returned rows whole: its
    // placeholders bind to nothing of the caller's.
    const bool bulkReturning = returning && bulk;
    std::vector<Value> values(arguments.size());
    if (bulkReturning && dml)
        values.resize(std::max<size_t>(values.size(), size_t(std::count_if(tokens.begin(), tokens.end(), [](const Token &k) {
                                                                 return k.kind == Token::Bind;
                                                             }))));
    std::vector<Value *> outs(arguments.size(), nullptr);
    std::map<std::string, Value *> binds;
    std::string positional;
    size_t copied = 0, next = 0;
    for (const Token &k : tokens) {
        if (k.kind != Token::Bind || (block && binds.count(k.text)))
            continue;
        if (next >= values.size())
            throw oraError(1008);
        std::string name = k.text;
        if (!block) {
            name = "VN$" + std::to_string(next + 1);
            positional += sql.substr(copied, k.pos - copied) + ":" + name;
            copied = k.pos + k.len;
        }
        binds[name] = &values[next++];
    }
    if (next < values.size())
        throw oraError(1006);
    for (size_t i = 0; i < arguments.size() && !block; ++i) {
        if (i >= firstOut && !arguments[i].out)
            throw oraError(6536);
        if (i < firstOut && !arguments[i].in)
            throw oraError(6537);
    }
    if (!block)
        sql = positional + sql.substr(copied);
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].out) {
            p = arguments[i].from;
            outs[i] = target("using");
            if (p != arguments[i].to)
                syntax(cur().text);
            if (arguments[i].in)
                values[i] = *outs[i];
        } else {
            values[i] = evalExpr(arguments[i].from, arguments[i].to);
        }
    }

    std::vector<std::vector<Value>> rows;
    std::vector<ColumnInfo> cols;
    uint64_t n = 0;
    if (bulkReturning) {
        // Collections for a statement that returns nothing: no placeholder takes them.
        if (firstOut >= next)
            throw oraError(1006);
        n = host.runStatement(sql, binds, &rows, nullptr);
    } else if (firstOut < next) {
        // RETURNING into single values takes one row: a statement that
        // changed more fails, its changes undone.
        host.asOneStatement([&] {
            n = host.runStatement(sql, binds, nullptr, nullptr);
            if (n > 1)
                throw oraError(1422);
        });
    } else {
        n = host.runStatement(sql, binds, into.empty() ? nullptr : &rows, into.empty() ? nullptr : &cols);
    }
    for (size_t i = 0; i < arguments.size(); ++i)
        if (outs[i])
            *outs[i] = values[i];
    sqlRows = into.empty() || returning ? n : std::min<uint64_t>(rows.size(), bulk ? rows.size() : 1);
    if (bulk) {
        bulkAssign(into, rows, cols, bulkReturning && bulkAppend, start);
    } else if (!into.empty()) {
        if (rows.empty())
            throw oraError(1403);
        if (rows.size() > 1)
            throw oraError(1422);
        assignRow(into, rows[0], cols, start);
    }
    p = end + 1;
}

} // namespace vnsim::plsqlrun
