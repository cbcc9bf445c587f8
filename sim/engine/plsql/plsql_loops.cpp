// Loops: LOOP, WHILE, numeric and cursor FOR loops, their labels, EXIT and
// CONTINUE.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

void Interp::loop(bool exec)
{
    const std::string label = std::move(loopLabel);
    loopLabel.clear();
    if (acceptKw("WHILE")) {
        size_t condFrom = p;
        size_t condTo = scanTo({"LOOP"});
        p = condTo;
        expectKw("LOOP");
        size_t body = p;
        for (;;) {
            p = body;
            if (exec)
                host.checkCancel();
            bool run = exec && evalCond(condFrom, condTo);
            try {
                loopIteration(body, label, run);
            } catch (const ExitLoop &e) {
                if (!exits(e, label))
                    throw;
                p = body;
                statements({"END"}, false);
                break;
            }
            if (!run)
                break;
        }
        endLoop();
        return;
    }
    if (acceptKw("FOR")) {
        std::string var = cur().text;
        ++p;
        expectKw("IN");
        const bool inlineQuery = isOp("(") && (isKw("SELECT", 1) || isKw("WITH", 1));
        const auto declared = cur().kind == Token::Ident ? cursors.find(cur().text) : cursors.end();
        // A cursor of a block being skipped was never declared.
        const bool cursorName =
            cur().kind == Token::Ident && (declared != cursors.end() || isKw("LOOP", 1));
        if (inlineQuery || cursorName) {
            // Cursor FOR loop over a query: the record's fields are r.column.
            std::vector<std::vector<Value>> rows;
            std::vector<ColumnInfo> cols;
            std::string cursorName;
            std::optional<std::vector<Value>> rowids;
            if (inlineQuery) {
                ++p;
                size_t qFrom = p;
                skipBalancedTo(")");
                size_t qTo = p;
                expectOp(")");
                if (exec) {
                    std::map<std::string, Value *> b;
                    host.runStatement(sqlText(qFrom, qTo, b), b, &rows, &cols);
                }
            } else if (declared == cursors.end()) {
                if (exec)
                    plsError(p, "PLS-00201: identifier '" +
                                       cur().text + "' must be declared");
                ++p;
            } else {
                cursorName = cur().text;
                ++p;
                if (Value *slot = exec ? variable(cursorSlot(cursorName)) : nullptr;
                    slot && slot->kind == ValueKind::Cursor)
                    throw oraError(6511);
                openDeclared(declared->second, exec, rows, cols, &rowids);
            }
            expectKw("LOOP");
            size_t body = p;
            // A declared cursor is open while the loop runs: its attributes
            // answer inside the body.
            auto open = std::make_shared<RowsCursor>(cols, std::move(rows));
            open->rowids = std::move(rowids);
            if (Value *slot = exec && !cursorName.empty() ? variable(cursorSlot(cursorName)) : nullptr) {
                slot->kind = ValueKind::Cursor;
                slot->cursor = open;
            }
            const auto close = [&] {
                if (Value *slot = cursorName.empty() ? nullptr : variable(cursorSlot(cursorName)))
                    *slot = Value();
            };
            scopes.emplace_back();
            std::vector<Value> row;
            try {
                while (open->next(row)) {
                    open->found = true;
                    for (size_t c = 0; c < cols.size() && c < row.size(); ++c)
                        scopes.back()[var + "." + cols[c].name] = row[c];
                    host.checkCancel();
                    loopIteration(body, label, true);
                }
            } catch (const ExitLoop &e) {
                if (!exits(e, label)) {
                    close();
                    scopes.pop_back();
                    throw;
                }
            } catch (...) {
                close();
                throw;
            }
            close();
            scopes.pop_back();
            p = body;
            statements({"END"}, false);
            endLoop();
            return;
        }
        bool reverse = acceptKw("REVERSE");
        Bounds r = bounds({"LOOP"});
        expectKw("LOOP");
        size_t body = p;
        int64_t a = 0, b = -1;
        if (exec) {
            a = loopBound(evalExpr(r.lo, r.loEnd));
            b = loopBound(evalExpr(r.hi, r.hiEnd));
        }
        scopes.emplace_back();
        bool ran = false;
        try {
            for (int64_t i = reverse ? b : a; reverse ? i >= a : i <= b; reverse ? --i : ++i) {
                scopes.back()[var] = Value::number(std::to_string(i));
                host.checkCancel();
                ran = true;
                loopIteration(body, label, true);
            }
        } catch (const ExitLoop &e) {
            if (!exits(e, label)) {
                scopes.pop_back();
                throw;
            }
        }
        p = body;
        statements({"END"}, false);
        (void)ran;
        scopes.pop_back();
        endLoop();
        return;
    }
    expectKw("LOOP");
    size_t body = p;
    if (exec) {
        try {
            for (;;) {
                host.checkCancel();
                loopIteration(body, label, true);
            }
        } catch (const ExitLoop &e) {
            if (!exits(e, label))
                throw;
        }
    }
    p = body;
    statements({"END"}, false);
    endLoop();
}

void Interp::loopIteration(size_t body, const std::string &label, bool exec)
{
    p = body;
    try {
        statements({"END"}, exec);
    } catch (const ExitLoop &e) {
        if (!e.next || !exits(e, label))
            throw;
    }
}

int64_t Interp::loopBound(const Value &v)
{
    // The bounds are PLS_INTEGERs, rounded.
    if (v.isNull())
        throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
    const Decimal d = Decimal::parse(v.text).round(0);
    if (d < Decimal::fromInt(-2147483648LL) || Decimal::fromInt(2147483647LL) < d)
        throw oraError(1426);
    return d.toInt64();
}

std::string Interp::statementLabel()
{
    std::string label;
    // <<name>>, as one or two tokens a side; a statement may carry several.
    for (;;) {
        size_t k = p;
        if (isOp("<<"))
            k += 1;
        else if (isOp("<") && isOp("<", 1))
            k += 2;
        else
            return label;
        const Token &name = tokenAt(t, k);
        if (name.kind != Token::Ident && name.kind != Token::QIdent)
            return label;
        if (isOperator(tokenAt(t, k + 1), ">>"))
            p = k + 2;
        else if (isOperator(tokenAt(t, k + 1), ">") && isOperator(tokenAt(t, k + 2), ">"))
            p = k + 3;
        else
            return label;
        label = name.text;
    }
}

void Interp::endLoop()
{
    expectKw("END");
    expectKw("LOOP");
    if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isOp(";", 0))
        ++p;
    expectOp(";");
}

} // namespace vnsim::plsqlrun
