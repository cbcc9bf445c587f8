// The grammar of a PL/SQL expression, checked on its own: what the compiler
// refuses with PLS-00103 before anything runs (an operand missing, a
// parenthesis left open, two operands with no operator between them). It
// judges the shape only; names and types are the checks' of their own.
#include "engine/plsql/plsql.h"

namespace vnsim {
namespace {

// The list reported as "expecting" when an operand's place holds a token that cannot start one.
// operand() raises it for anything other than a literal, a bind, "(", a quoted name or an
// identifier outside reservedInExpression's set.
const char *const kOperandExpected =
    "( - + case mod new not null <an identifier>\n   <a double-quoted delimited-identifier> <a bind variable> avg\n"
    "   count current exists max min prior sql stddev sum variance\n   execute forall merge time timestamp interval date\n"
    "   <a string literal with character set specification>\n   <a number> <a single-quoted SQL string> pipe\n"
    "   <an alternatively-quoted string literal with character set specification>\n"
    "   <an alternatively-quoted SQL string>";

} // namespace

// Used where an operand is complete but the next token neither continues the expression nor ends
// it. closers are the tokens that may end it at that place, such as ")" inside a list or ") ,"
// among call arguments, and they are placed after ". (" in the text.
std::string operatorExpected(const std::string &closers)
{
    return ". ( " + closers +
           " * @ % & = - + < / > at in is mod remainder not rem\n   <an exponent (**)> <> or != or ~= >= <= <> and or "
           "like like2\n   like4 likec between || multiset member submultiset";
}

namespace {

// Words that end an operand's place rather than fill it.
bool reservedInExpression(const Token &k)
{
    // One of these words in an operand's place makes operand() fail at it rather than read it as a
    // name. For example, "IF a = THEN" breaks at THEN with kOperandExpected.
    static const std::set<std::string> words = {
        "AND",   "OR",     "THEN",  "ELSE",      "ELSIF",  "END",   "WHEN",  "LOOP",   "FROM",  "INTO",
        "WHERE", "IS",     "IN",    "LIKE",      "BETWEEN", "BEGIN", "DECLARE", "IF",   "EXCEPTION", "BY",
        "ORDER", "GROUP",  "HAVING", "AS",       "OF",     "TO",    "ON",    "SELECT", "INSERT", "UPDATE",
        "WITH",  "VALUES", "UNION", "INTERSECT", "MINUS",  "DISTINCT", "FOR", "CURSOR", "TABLE", "PROCEDURE"};
    return k.kind == Token::Ident && words.count(k.text);
}

// Functions whose arguments take words of their own (CAST(x AS t),
// EXTRACT(YEAR FROM d), TRIM(LEADING 'x' FROM s)): their parentheses are
// passed whole.
bool freeFormArguments(const Token &k)
{
    // Honoured only when the name is the first and only part of its path (namePath's single), so
    // "CAST(x AS NUMBER)" is passed whole while "t.cast(x)" has its arguments parsed.
    static const std::set<std::string> names = {"CAST", "TREAT", "EXTRACT", "TRIM", "MULTISET", "XMLELEMENT",
                                                "XMLFOREST", "XMLAGG"};
    return k.kind == Token::Ident && names.count(k.text);
}

// A recursive-descent parser over tokens [from, to). Each method consumes what it recognises by
// advancing p_, and the first error throws Break, which expressionBreak catches. Levels run from
// loosest to tightest: OR, AND, NOT, comparisons and the IS/LIKE/BETWEEN/IN/MEMBER family, then +
// - || and MULTISET's set operators, then * / MOD REM, then signs, ** and AT, then the operand.
class ExpressionParser
{
public:
    ExpressionParser(const std::vector<Token> &t, size_t from, size_t to) : t_(t), p_(from), to_(to) {}

    // at is the token where the shape broke, never beyond to_.
    struct Break {
        size_t at;
        std::string expecting;
    };

    // The expression must take every token up to to_. For "a b", namePath reads a and stops at b,
    // no level consumes b, and p_ != to_ fails with operatorExpected(closer) at b.
    void whole(const char *closer)
    {
        expression();
        if (p_ != to_)
            fail(operatorExpected(closer));
    }
    // A target such as an assignment's left side must be a name with its fields, subscripts or
    // attributes only, and no operators.
    void path(const char *closer)
    {
        if (!nameToken(cur()))
            fail("<an identifier>");
        namePath();
        if (p_ != to_)
            fail(operatorExpected(closer));
    }

private:
    const std::vector<Token> &t_;
    size_t p_, to_;

    // Lookahead at or past to_ yields kEnd, so the range's end acts as the statement's end even
    // when more tokens follow it in t_.
    const Token &cur() const { return p_ < to_ ? tokenAt(t_, p_) : kEnd; }
    const Token &next(size_t k) const { return p_ + k < to_ ? tokenAt(t_, p_ + k) : kEnd; }
    bool kw(const char *w, size_t k = 0) const { return isKeyword(next(k), w); }
    bool op(const char *o, size_t k = 0) const { return isOperator(next(k), o); }
    // The comma operator advances p_ only on a match and still yields true.
    bool acceptKw(const char *w) { return kw(w) && (++p_, true); }
    bool acceptOp(const char *o) { return op(o) && (++p_, true); }
    static bool nameToken(const Token &k) { return k.kind == Token::Ident || k.kind == Token::QIdent; }
    [[noreturn]] void fail(const std::string &expecting) { throw Break{std::min(p_, to_), expecting}; }
    void expectKw(const char *w)
    {
        if (!acceptKw(w))
            fail(lowerAscii(w));
    }
    static std::string lowerAscii(std::string s)
    {
        for (char &c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // Passes the parentheses opening at p_ whole.
    void passParenthesised()
    {
        // The scan starts after the "(" at p_; acceptOp then confirms that a ")" stands at the
        // position found, failing with ")" among the expected tokens otherwise.
        const size_t close = scanTokens(t_, p_ + 1, to_, [](const Token &k, int d) { return d == 0 && isOperator(k, ")"); });
        p_ = close;
        if (!acceptOp(")"))
            fail(operatorExpected(")"));
    }

    // "(" expression [, expression]... ")", or a subquery passed whole.
    void parenthesisedList()
    {
        // SELECT or WITH right after "(" marks a subquery, whose SQL grammar this parser does not
        // check.
        if (kw("SELECT", 1) || kw("WITH", 1)) {
            passParenthesised();
            return;
        }
        ++p_;
        expression();
        while (acceptOp(","))
            expression();
        if (!acceptOp(")"))
            fail(operatorExpected(")"));
    }

    void expression()
    {
        conjunction();
        while (acceptKw("OR"))
            conjunction();
    }
    void conjunction()
    {
        negation();
        while (acceptKw("AND"))
            negation();
    }
    void negation()
    {
        // Any number of NOTs may prefix a predicate.
        while (acceptKw("NOT")) {
        }
        predicate();
    }
    void predicate()
    {
        sum();
        for (;;) {
            const Token &k = cur();
            // Comparisons loop, so "a = b = c" passes, since only the shape is judged.
            if (k.kind == Token::Op &&
                (k.text == "=" || k.text == "<>" || k.text == "!=" || k.text == "^=" || k.text == "<" ||
                 k.text == ">" || k.text == "<=" || k.text == ">=")) {
                ++p_;
                sum();
                continue;
            }
            if (acceptKw("IS")) {
                // Accepts IS [NOT] NULL, EMPTY, NAN, INFINITE, A SET, or OF [TYPE] followed by a
                // parenthesised type list.
                acceptKw("NOT");
                if (acceptKw("NULL") || acceptKw("EMPTY") || acceptKw("NAN") || acceptKw("INFINITE"))
                    continue;
                if (acceptKw("A")) {
                    expectKw("SET");
                    continue;
                }
                if (acceptKw("OF")) {
                    acceptKw("TYPE");
                    if (!op("("))
                        fail("(");
                    passParenthesised();
                    continue;
                }
                fail("null empty a of");
            }
            // NOT is taken here only when one of these words follows it. A bare NOT after a
            // predicate is left unconsumed, so the caller stops at it and whole() reports an
            // operator expected there.
            const bool negated = kw("NOT") && (kw("LIKE", 1) || kw("LIKE2", 1) || kw("LIKE4", 1) || kw("LIKEC", 1) ||
                                               kw("BETWEEN", 1) || kw("IN", 1) || kw("MEMBER", 1) ||
                                               kw("SUBMULTISET", 1));
            if (negated)
                ++p_;
            if (acceptKw("LIKE") || acceptKw("LIKE2") || acceptKw("LIKE4") || acceptKw("LIKEC")) {
                sum();
                if (acceptKw("ESCAPE"))
                    sum();
                continue;
            }
            if (acceptKw("BETWEEN")) {
                sum();
                expectKw("AND");
                sum();
                continue;
            }
            // IN takes either a parenthesised list or subquery, or a single operand such as a
            // collection.
            if (acceptKw("IN")) {
                if (op("("))
                    parenthesisedList();
                else
                    sum();
                continue;
            }
            if (acceptKw("MEMBER") || acceptKw("SUBMULTISET")) {
                acceptKw("OF");
                sum();
                continue;
            }
            if (negated)
                fail("like between in member submultiset");
            return;
        }
    }
    // +, -, || and MULTISET's operators share a level.
    void sum()
    {
        product();
        for (;;) {
            if (acceptOp("+") || acceptOp("-") || acceptOp("||")) {
                product();
            } else if (kw("MULTISET") && (kw("UNION", 1) || kw("INTERSECT", 1) || kw("EXCEPT", 1))) {
                p_ += 2;
                if (!acceptKw("ALL"))
                    acceptKw("DISTINCT");
                product();
            } else {
                return;
            }
        }
    }
    bool powerHere() const
    {
        // "**" arrives as two "*" tokens and is a power only when they are adjacent in the source:
        // in "2**3" the positions differ by 1, whereas "2 * *3" is a product whose second operand
        // fails at "*".
        return op("*") && op("*", 1) && next(0).pos + 1 == next(1).pos;
    }
    void product()
    {
        signedOperand();
        for (;;) {
            if ((op("*") && !powerHere()) || op("/") || kw("MOD") || kw("REM")) {
                ++p_;
                signedOperand();
            } else {
                return;
            }
        }
    }
    void signedOperand()
    {
        while (acceptOp("+") || acceptOp("-") || acceptKw("NOT")) {
        }
        operand();
        // The exponent is itself a signedOperand, so "2**3**2" groups as 2**(3**2) and "2**-1" is
        // accepted.
        if (powerHere()) {
            p_ += 2;
            signedOperand();
        }
        // d AT TIME ZONE z, d AT LOCAL
        while (acceptKw("AT")) {
            if (acceptKw("LOCAL"))
                continue;
            expectKw("TIME");
            expectKw("ZONE");
            operand();
        }
    }
    void operand()
    {
        const Token &k = cur();
        if (k.kind == Token::Number || k.kind == Token::String) {
            ++p_;
            return;
        }
        // A bind names a value as a variable does: :t(i), :r.f, :c%ROWCOUNT.
        if (k.kind == Token::Bind) {
            // A bind token is treated as the first name of a path, so subscripts, fields and
            // attributes may follow it.
            namePath();
            return;
        }
        if (isOperator(k, "(")) {
            parenthesisedList();
            return;
        }
        if (k.kind == Token::QIdent) {
            namePath();
            return;
        }
        if (k.kind != Token::Ident || reservedInExpression(k))
            fail(kOperandExpected);
        if (acceptKw("CASE")) {
            caseExpression();
            return;
        }
        // A typed literal is recognised only when a string token follows; otherwise DATE or
        // TIMESTAMP is read as a name.
        if ((k.text == "DATE" || k.text == "TIMESTAMP") && next(1).kind == Token::String) {
            p_ += 2;
            return;
        }
        if (k.text == "INTERVAL" && next(1).kind == Token::String) {
            p_ += 2;
            // Consumes qualifier words, each with an optional precision in parentheses, as in
            // INTERVAL '1-2' YEAR(2) TO MONTH.
            while (kw("YEAR") || kw("MONTH") || kw("DAY") || kw("HOUR") || kw("MINUTE") || kw("SECOND") || kw("TO")) {
                ++p_;
                if (op("("))
                    passParenthesised();
            }
            return;
        }
        // A constructor call such as NEW t(1, 2): NEW is skipped and the path is read from the
        // type name.
        if (k.text == "NEW" && nameToken(next(1)))
            ++p_;
        namePath();
    }
    void caseExpression()
    {
        // A simple CASE has a selector before its first WHEN, while a searched CASE starts with
        // WHEN. At least one WHEN is required either way.
        if (!kw("WHEN"))
            expression();
        if (!kw("WHEN"))
            fail("when");
        while (acceptKw("WHEN")) {
            expression();
            expectKw("THEN");
            expression();
        }
        if (acceptKw("ELSE"))
            expression();
        expectKw("END");
    }
    // A name and what follows it: fields, attributes, a link, calls and
    // subscripts.
    void namePath()
    {
        const Token &first = cur();
        // The first token is taken unchecked; each caller has already seen a name or a bind here.
        ++p_;
        // Stays true until a dot or call follows, which limits freeFormArguments to a bare leading
        // name. After a call, a further "(" as in f(x)(y) is parsed as ordinary arguments.
        bool single = true;
        for (;;) {
            if (acceptOp(".")) {
                if (!nameToken(cur()))
                    fail("<an identifier>");
                ++p_;
                single = false;
            } else if (op("%") && next(1).kind == Token::Ident) {
                p_ += 2;
            } else if (op("@") && nameToken(next(1))) {
                p_ += 2;
                while (op(".") && nameToken(next(1)))
                    p_ += 2;
            } else if (op("(")) {
                if (single && freeFormArguments(first)) {
                    passParenthesised();
                } else {
                    arguments();
                }
                single = false;
            } else {
                return;
            }
        }
    }
    void arguments()
    {
        ++p_; // (
        if (!acceptOp(")")) {
            do {
                // Named notation "p => value" skips the name and the arrow before the value.
                if (nameToken(cur()) && op("=>", 1))
                    p_ += 2;
                expression();
            } while (acceptOp(","));
            if (!acceptOp(")"))
                fail(operatorExpected(") ,"));
        }
    }

    static const Token kEnd;
};

const Token ExpressionParser::kEnd{};

} // namespace

// Returns nothing when the range forms one complete expression (or name path, with pathOnly).
// Otherwise it returns the breaking position and the expected text. Only Break is caught here.
std::optional<ExpressionBreak> expressionBreak(const std::vector<Token> &t, size_t from, size_t to,
                                               const char *closer, bool pathOnly)
{
    ExpressionParser parser(t, from, to);
    try {
        if (pathOnly)
            parser.path(closer);
        else
            parser.whole(closer);
    } catch (const ExpressionParser::Break &b) {
        return ExpressionBreak{b.at, b.expecting};
    }
    return std::nullopt;
}

} // namespace vnsim
