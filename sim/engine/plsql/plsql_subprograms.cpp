// Procedures and functions declared in a block's declarations: their
// headings, overloads, calls and the copying of OUT values back.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

namespace
{

// How deep local subprograms may call each other before the run is
// answered with STORAGE_ERROR rather than exhaust the stack.
constexpr int kMaxLocalCallDepth = 200;

} // namespace

void Interp::subprogramDeclaration(bool exec)
{
    LocalSubprogram sp;
    sp.function = isKw("FUNCTION");
    ++p;
    if (!nameToken(cur()))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    sp.at = p;
    const std::string name = cur().text;
    ++p;
    auto typeAt = [&](size_t at) -> PlsqlTypePtr {
        size_t i = at;
        PlsqlTypePtr type;
        try {
            type = parseTypeReference(t, i, resolver());
        } catch (const OraError &) {
            return nullptr;
        }
        if (type && type->rowtype)
            if (PlsqlTypePtr record = rowtypeRecord(at))
                type = record;
        if (type && type->kind == PlsqlType::Scalar) {
            // A formal parameter or result takes no size of its own.
            auto formal = std::make_shared<PlsqlType>(*type);
            formal->unsized = true;
            type = formal;
        }
        return type;
    };
    if (acceptOp("(")) {
        do {
            LocalSubprogram::Param prm;
            if (!nameToken(cur()))
                syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
            prm.name = cur().text;
            ++p;
            if (acceptKw("IN")) {
                prm.out = acceptKw("OUT");
            } else if (acceptKw("OUT")) {
                prm.in = false;
                prm.out = true;
            }
            acceptKw("NOCOPY");
            const size_t at = p;
            if (exec)
                prm.type = typeAt(at);
            prm.family = prm.type && prm.type->kind == PlsqlType::Boolean ? "BOOLEAN"
                         : prm.type && prm.type->kind == PlsqlType::Scalar ? prm.type->scalar
                                                                            : t[at].text;
            p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
                return depth == 0 && (isOperator(k, ",") || isOperator(k, ")") || isOperator(k, ":=") ||
                                      isKeyword(k, "DEFAULT"));
            });
            if (p == at)
                syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
            if (acceptOp(":=") || acceptKw("DEFAULT")) {
                prm.defFrom = p;
                p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
                    return depth == 0 && (isOperator(k, ",") || isOperator(k, ")"));
                });
                prm.defTo = p;
            }
            sp.params.push_back(std::move(prm));
        } while (acceptOp(","));
        expectOp(")");
    }
    if (sp.function) {
        expectKw("RETURN");
        if (exec)
            sp.returnType = typeAt(p);
        // The type, then DETERMINISTIC, PIPELINED and the like.
        p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
            return depth == 0 && (isOperator(k, ";") || isKeyword(k, "IS") || isKeyword(k, "AS"));
        });
    }
    if (!acceptOp(";")) {
        if (!acceptKw("IS"))
            expectKw("AS");
        sp.bodyFrom = p;
        skipDeclarations();
        blockBody(false, scopes.size());
    }
    if (!exec)
        return;
    sp.scopeDepth = scopes.size();
    // The body of a subprogram declared ahead takes its place.
    auto range = localSubprograms.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        LocalSubprogram &was = it->second;
        if (was.scopeDepth != sp.scopeDepth || was.function != sp.function ||
            was.params.size() != sp.params.size())
            continue;
        bool same = true;
        for (size_t q = 0; q < sp.params.size() && same; ++q)
            same = was.params[q].name == sp.params[q].name && was.params[q].family == sp.params[q].family;
        if (!same)
            continue;
        if (was.bodyFrom != 0 && sp.bodyFrom != 0)
            plsError(sp.at, "PLS-00305: previous use of '" + name + "' conflicts with this use");
        if (sp.bodyFrom != 0)
            was = sp;
        return;
    }
    localSubprograms.emplace(name, std::move(sp));
}

void Interp::skipDeclarations()
{
    while (!isKw("BEGIN") && cur().kind != Token::End) {
        if (isKw("PROCEDURE") || isKw("FUNCTION"))
            subprogramDeclaration(false);
        else
            passStatement();
    }
}

bool Interp::localSubprogramAt(size_t i)
{
    const Token &k = tokenAt(t, i);
    if (!nameToken(k) || localSubprograms.empty() || !localSubprograms.count(k.text))
        return false;
    return !(i > 0 && isOperator(t[i - 1], ".")) && !isOperator(tokenAt(t, i + 1), ".") && !variable(k.text);
}

bool Interp::callArguments(size_t i, size_t end, std::vector<PlsqlHost::CallArg> &args,
                           std::vector<bool> *booleans)
{
    if (i == end)
        return true;
    if (!isOperator(t[i], "(") || closing(i) + 1 != end)
        return false;
    for (auto [from, to] : arguments(i)) {
        if (to == from)
            continue;
        PlsqlHost::CallArg a;
        size_t s = from;
        if (to - s > 2 && nameToken(t[s]) && isOperator(t[s + 1], "=>")) {
            a.name = t[s].text;
            s += 2;
        }
        bool boolean = false;
        if (to - s == 1 && t[s].kind == Token::Bind) {
            auto f = binds.find(t[s].text);
            a.target = f == binds.end() ? nullptr : f->second;
        } else if (to - s == 1 && nameToken(t[s])) {
            a.target = variable(t[s].text);
            if (a.target) {
                a.targetType = typeOfVariable(t[s].text);
                boolean = booleanAt(s);
            }
        }
        if (a.target)
            a.value = *a.target;
        else if (to - s == 1 && nameToken(t[s]) && (t[s].text == "TRUE" || t[s].text == "FALSE"))
            a.value = Value::number(t[s].text == "TRUE" ? "1" : "0"), boolean = true;
        else if (to - s == 3 && t[s].text == "DBMS_STATS" && t[s + 2].text.rfind("AUTO_", 0) == 0)
            a.value = Value::fromText("AUTO"); // AUTO_SAMPLE_SIZE, AUTO_CASCADE ...
        else if (conditionAt(s, to))
            a.value = evalBool(s, to), boolean = true;
        else
            a.value = evalExpr(s, to);
        a.boolean = boolean;
        args.push_back(std::move(a));
        if (booleans)
            booleans->push_back(boolean);
    }
    return true;
}

void Interp::copyBack(std::vector<std::pair<PlsqlHost::CallArg *, Value>> &outs)
{
    // Each value as its actual holds it, all of them checked before any
    // is written.
    for (auto &[arg, value] : outs)
        value = constrained(std::move(value), arg->targetType.get());
    for (auto &[arg, value] : outs)
        *arg->target = std::move(value);
}

bool Interp::localCall(size_t from, size_t end, bool function, Value *result, bool *boolean)
{
    if (!localSubprogramAt(from))
        return false;
    const std::string name = t[from].text;
    std::vector<PlsqlHost::CallArg> args;
    std::vector<bool> booleans;
    if (!callArguments(from + 1, end, args, &booleans))
        return false;
    // The overload whose parameters take the arguments by count and name,
    // and most of them by type family; the innermost on a tie.
    const LocalSubprogram *best = nullptr;
    std::vector<int> bestArgOf;
    int bestScore = -1;
    bool kindMismatch = false;
    auto range = localSubprograms.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        const LocalSubprogram &sp = it->second;
        std::vector<int> argOf(sp.params.size(), -1);
        bool fits = args.size() <= sp.params.size();
        bool namedSeen = false;
        for (size_t a = 0; a < args.size() && fits; ++a) {
            size_t k = a;
            if (!args[a].name.empty()) {
                namedSeen = true;
                k = sp.params.size();
                for (size_t q = 0; q < sp.params.size(); ++q)
                    if (sp.params[q].name == args[a].name)
                        k = q;
            } else if (namedSeen) {
                plsError(from, "PLS-00312: a positional parameter association may not follow a named association");
            }
            fits = k < sp.params.size() && argOf[k] < 0;
            if (fits)
                argOf[k] = int(a);
        }
        for (size_t q = 0; q < sp.params.size() && fits; ++q)
            fits = argOf[q] >= 0 || sp.params[q].defTo > sp.params[q].defFrom;
        if (!fits)
            continue;
        if (sp.function != function) {
            kindMismatch = true;
            continue;
        }
        int score = 0;
        for (size_t q = 0; q < sp.params.size(); ++q) {
            if (argOf[q] < 0)
                continue;
            const size_t a = size_t(argOf[q]);
            const std::string &family = sp.params[q].family;
            if (family == "BOOLEAN" ? booleans[a] : !booleans[a] && sameTypeFamily(args[a].value, family))
                ++score;
            else if (family == "BOOLEAN" || booleans[a])
                score -= 1000; // a BOOLEAN goes to no other type, nor another type to a BOOLEAN
        }
        if (score > bestScore || (score == bestScore && best && sp.scopeDepth > best->scopeDepth)) {
            best = &sp;
            bestArgOf = argOf;
            bestScore = score;
        }
    }
    if (!best || bestScore < 0) {
        if (!best && kindMismatch)
            plsError(from, function ? "PLS-00222: no function with name '" + name + "' exists in this scope"
                                    : "PLS-00221: '" + name + "' is not a procedure or is undefined");
        plsError(from, "PLS-00306: wrong number or types of arguments in call to '" + name + "'");
    }
    const LocalSubprogram sp = *best; // the map changes while the body declares its own
    if (sp.bodyFrom == 0)
        plsError(sp.at, "PLS-00328: A subprogram body must be defined for the forward declaration of " + name + ".");
    static thread_local int depth = 0;
    if (depth > kMaxLocalCallDepth)
        throw OraError(6500, "ORA-06500: PL/SQL: storage error");

    // The parameters, as the body sees them.
    std::map<std::string, Value> params;
    std::map<std::string, PlsqlTypePtr> paramTypes;
    for (size_t q = 0; q < sp.params.size(); ++q) {
        const LocalSubprogram::Param &prm = sp.params[q];
        Value v;
        if (bestArgOf[q] >= 0) {
            PlsqlHost::CallArg &a = args[size_t(bestArgOf[q])];
            if (prm.out && !a.target)
                plsError(from, "PLS-00363: expression '" + (a.name.empty() ? prm.name : a.name) +
                                   "' cannot be used as an assignment target");
            if (prm.in)
                v = typedScalar(a.value, prm.type.get());
            else if (a.value.kind == ValueKind::Table)
                v = emptyLike(a.value);
        } else {
            v = valueOf(prm.defFrom, prm.defTo, prm.type.get());
        }
        params[prm.name] = std::move(v);
        if (prm.type)
            paramTypes[prm.name] = prm.type;
    }

    // The frame: the scopes the subprogram sees are those around its
    // declaration; the caller's inner ones wait aside until it returns.
    struct Frame {
        Interp &in;
        size_t p;
        std::vector<std::map<std::string, Value>> aside;
        std::map<std::string, PlsqlTypePtr> varTypes;
        std::set<std::string> readOnly;
        bool returnsBoolean, autonomous;
        int blockDepth;
        std::string loopLabel;
        std::vector<std::pair<std::string, size_t>> blockLabels;
        ~Frame()
        {
            in.blockLabels = std::move(blockLabels);
            --depth;
            in.p = p;
            in.varTypes = std::move(varTypes);
            in.readOnly = std::move(readOnly);
            in.returnsBoolean = returnsBoolean;
            in.autonomous = autonomous;
            in.blockDepth = blockDepth;
            in.loopLabel = std::move(loopLabel);
        }
    };
    ++depth;
    std::vector<std::pair<PlsqlHost::CallArg *, Value>> outs;
    Value returned;
    {
        CallFrameScope called(*this, {});
        Frame frame{*this, p, {}, varTypes, readOnly, returnsBoolean, autonomous, blockDepth, loopLabel, blockLabels};
        // Only the labels of the blocks around the declaration reach in.
        std::erase_if(blockLabels, [&](const auto &l) { return l.second >= sp.scopeDepth; });
        frame.aside.assign(std::make_move_iterator(scopes.begin() + long(sp.scopeDepth)),
                           std::make_move_iterator(scopes.end()));
        scopes.resize(sp.scopeDepth);
        struct Restore {
            Interp &in;
            std::vector<std::map<std::string, Value>> &aside;
            size_t depth;
            ~Restore()
            {
                in.scopes.resize(depth);
                for (auto &s : aside)
                    in.scopes.push_back(std::move(s));
            }
        } restore{*this, frame.aside, sp.scopeDepth};
        for (const LocalSubprogram::Param &prm : sp.params) {
            if (prm.in && !prm.out)
                readOnly.insert(prm.name);
            else
                readOnly.erase(prm.name);
            if (auto f = paramTypes.find(prm.name); f != paramTypes.end())
                varTypes[prm.name] = f->second;
            else
                varTypes.erase(prm.name);
        }
        scopes.push_back(std::move(params));
        // Its name qualifies its parameters and its declarations.
        blockLabels.emplace_back(name, sp.scopeDepth);
        blockLabel = name;
        returnsBoolean = sp.function && sp.returnType && sp.returnType->kind == PlsqlType::Boolean;
        blockDepth = 0;
        autonomous = false;
        p = sp.bodyFrom;
        bool returnedValue = false;
        try {
            try {
                block(true, true);
            } catch (const GotoSignal &g) {
                unreachableLabel(g); // no label outside the subprogram is its to reach
            }
        } catch (ReturnSignal &r) {
            returned = std::move(r.value);
            returnedValue = true;
        } catch (OraError &e) {
            // The call's line follows the lines inside the subprogram.
            if (e.code != 6550)
                e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(from)));
            throw;
        }
        if (sp.function && !returnedValue) {
            OraError e = oraError(6503);
            e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(p > 0 ? p - 1 : 0)));
            e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(from)));
            throw e;
        }
        const std::map<std::string, Value> &done = scopes[sp.scopeDepth];
        for (size_t q = 0; q < sp.params.size(); ++q)
            if (bestArgOf[q] >= 0 && sp.params[q].out)
                outs.emplace_back(&args[size_t(bestArgOf[q])], done.at(sp.params[q].name));
    }
    copyBack(outs);
    if (boolean)
        *boolean = sp.function && sp.returnType && sp.returnType->kind == PlsqlType::Boolean;
    if (sp.function && result)
        *result = sp.returnType && sp.returnType->kind == PlsqlType::Scalar
                      ? typedScalar(std::move(returned), sp.returnType.get())
                      : std::move(returned);
    return true;
}

} // namespace vnsim::plsqlrun
