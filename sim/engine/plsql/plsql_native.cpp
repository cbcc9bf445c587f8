// PL/SQL's own expressions of values (arithmetic, comparisons, AND, OR and
// NOT, concatenation, the built-in functions) evaluated without a SQL
// statement. An expression is read once per unit run into a tree whose
// calls are the very functions SQL's translation calls (types/values.h's
// builtin table): the same values in give the same values and errors out.
// The tree mirrors what the translator makes of the expression's SQL text,
// its conversions decided by the same static types. What the tree does not
// take (a name SQL resolves: a column, a sequence, a stored function; a
// query; CASE; a function of the block) goes to SQL as before, decided
// before anything of the expression ran.
#include "engine/plsql/plsql_p.h"
#include "engine/types/values.h"

namespace vnsim
{

namespace {
thread_local ExpressionCounts expressionCounts;
thread_local int sqlOnly = 0;
} // namespace

ExpressionCounts plsqlExpressionCounts()
{
    return expressionCounts;
}

SqlExpressionsOnly::SqlExpressionsOnly()
{
    ++sqlOnly;
}

SqlExpressionsOnly::~SqlExpressionsOnly()
{
    --sqlOnly;
}

namespace plsqlrun
{

void countSqlExpression()
{
    ++expressionCounts.sql;
}

namespace {

// Thrown while an expression is read (or its operands gathered) where it
// needs SQL.
struct NeedsSql {};

// What the translator knows of an operand before it runs: a literal's or a
// function's type; a bind (every variable) has none.
struct StaticType {
    bool known = false;
    uint16_t type = 0;
    bool literal = false; // a text literal as written (its blanks trimmed at once)
    bool isChar() const { return known && type == type::Char; }
    bool isDate() const { return known && type == type::Date; }
};

const BuiltinFunction &builtin(const char *name)
{
    const BuiltinFunction *f = builtinFunction(name);
    if (!f)
        throw NeedsSql{};
    return *f;
}

// The functions taken without SQL: each of them the translator writes as a
// plain call of its vn_ function (or coalesce) over its arguments. Others
// need a clock, the session's context, a type of their own, or a release.
bool takenNatively(const std::string &name, const SqlBuiltin &f)
{
    static const std::set<std::string> apart = {"TO_NCHAR", "TO_CLOB", "TO_NCLOB", "UNISTR", "USERENV",
                                                "SYS_CONTEXT"};
    const std::string sql = f.sql;
    return !apart.count(name) && f.ret != 6 && f.ret != 7 && f.ret != 8 && f.ret != 9 &&
           (sql.rfind("vn_", 0) == 0 || sql == "coalesce");
}

bool truthOf(const V &v)
{
    return v.kind == ValueKind::Number && !v.num.isZero();
}

V truthV(bool b)
{
    return numberV(Decimal::fromInt(b ? 1 : 0));
}

// A value as SQLite hands it to the next function: its stored form read
// again (numbers and plain text are that already).
V asHanded(V v)
{
    if (v.kind == ValueKind::Null || v.kind == ValueKind::Number || (v.kind == ValueKind::Text && !v.padded))
        return v;
    return asStored(v);
}

} // namespace

// An operand read when the expression runs: a variable, a bind, a record's
// field, an element or method of a collection, a cursor's attribute.
struct Interp::NativeLeaf {
    enum Kind : uint8_t { Variable, Bind, Field, Path, CursorAttribute };
    Kind kind = Variable;
    std::string name;
    size_t at = 0, end = 0;
    // Its value is a BOOLEAN's 1, 0 or NULL (a cursor's %FOUND, a
    // collection's EXISTS): what reading it must find.
    bool boolean = false;
};

struct Interp::NativeNode {
    enum Kind : uint8_t { Constant, Leaf, Call, Coalesce, Chain, And, Or, Not, IsNull, IsNotNull };
    Kind kind = Constant;
    bool condition = false;
    V constant;
    size_t leaf = 0;
    const BuiltinFunction *fn = nullptr;
    std::string ops; // Chain: foldop's codes
    std::vector<NativeNode> args;
};

struct Interp::NativeExpr {
    NativeNode root;
    std::vector<NativeLeaf> leaves;
};

namespace {

using Node = Interp::NativeNode;
using Leaf = Interp::NativeLeaf;

// Reads tokens [from, to) as the translator would read their SQL text.
class NativeReader
{
public:
    NativeReader(Interp &in, size_t from, size_t to, Interp::NativeExpr &out)
        : in_(in), t_(in.t), p_(from), to_(to), out_(out)
    {
    }

    Node whole()
    {
        StaticType ty;
        Node n = parseOr(ty);
        if (p_ != to_)
            throw NeedsSql{};
        return n;
    }

private:
    Interp &in_;
    const std::vector<Token> &t_;
    size_t p_, to_;
    Interp::NativeExpr &out_;
    int depth_ = 0;

    const Token &at(size_t i) const { return i < to_ ? t_[i] : t_.back(); }
    bool isOp(const char *o, size_t k = 0) const { return p_ + k < to_ && isOperator(t_[p_ + k], o); }
    bool isKw(const char *w, size_t k = 0) const { return p_ + k < to_ && isKeyword(t_[p_ + k], w); }
    bool acceptOp(const char *o) { return isOp(o) && (++p_, true); }
    bool acceptKw(const char *w) { return isKw(w) && (++p_, true); }
    void expectOp(const char *o)
    {
        if (!acceptOp(o))
            throw NeedsSql{};
    }

    static Node needValue(Node n)
    {
        if (n.condition)
            throw NeedsSql{};
        return n;
    }
    static Node needCondition(Node n)
    {
        if (!n.condition)
            throw NeedsSql{};
        return n;
    }
    static Node call(const char *fn, std::vector<Node> args, bool condition = false)
    {
        Node n;
        n.kind = Node::Call;
        n.fn = &builtin(fn);
        n.args = std::move(args);
        n.condition = condition;
        return n;
    }
    static Node joined(Node::Kind kind, Node l, Node r)
    {
        Node n;
        n.kind = kind;
        n.condition = true;
        n.args.push_back(std::move(l));
        n.args.push_back(std::move(r));
        return n;
    }

    struct Depth {
        explicit Depth(int &d) : d_(d)
        {
            if (++d_ > 200)
                throw NeedsSql{};
        }
        ~Depth() { --d_; }
        int &d_;
    };

    // Conditions joined by `op` (AND, OR), each read by `operand`.
    template <class Operand> Node joinedBy(Node::Kind kind, const char *op, StaticType &ty, Operand operand)
    {
        Node l = operand(ty);
        while (acceptKw(op)) {
            StaticType rt;
            Node r = needCondition(operand(rt));
            l = joined(kind, needCondition(std::move(l)), std::move(r));
            ty = StaticType{true, type::Number};
        }
        return l;
    }

    Node parseOr(StaticType &ty)
    {
        const Depth depth(depth_);
        return joinedBy(Node::Or, "OR", ty, [&](StaticType &x) { return parseAnd(x); });
    }

    Node parseAnd(StaticType &ty)
    {
        return joinedBy(Node::And, "AND", ty, [&](StaticType &x) { return parseNot(x); });
    }

    Node parseNot(StaticType &ty)
    {
        if (acceptKw("NOT")) {
            const Depth depth(depth_);
            Node n;
            n.kind = Node::Not;
            n.condition = true;
            n.args.push_back(needCondition(parseNot(ty)));
            ty = StaticType{true, type::Number};
            return n;
        }
        return parseCond(ty);
    }

    // x without its trailing blanks, where two CHAR values meet.
    Node unpadded(Node x, const StaticType &ty)
    {
        if (ty.literal && x.kind == Node::Constant) {
            std::string &s = x.constant.str;
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            if (s.empty())
                x.constant = V();
            return x;
        }
        return call("vn_rtrim", {std::move(x)});
    }

    Node compare(const char *fn, Node l, const StaticType &lt, Node r, const StaticType &rt)
    {
        if (lt.isChar() && rt.isChar())
            return call(fn, {unpadded(std::move(l), lt), unpadded(std::move(r), rt)}, true);
        return call(fn, {std::move(l), std::move(r)}, true);
    }

    Node parseCond(StaticType &ty)
    {
        if (isKw("EXISTS"))
            throw NeedsSql{};
        StaticType lt;
        Node l = parseAdd(lt);
        ty = lt;
        static const std::map<std::string, const char *> cmp = {
            {"=", "vn_eq"}, {"<>", "vn_ne"}, {"!=", "vn_ne"}, {"^=", "vn_ne"},
            {"<", "vn_lt"}, {"<=", "vn_le"}, {">", "vn_gt"},  {">=", "vn_ge"}};
        if (p_ < to_ && t_[p_].kind == Token::Op && cmp.count(t_[p_].text)) {
            const char *fn = cmp.at(t_[p_++].text);
            if (isKw("ANY") || isKw("SOME") || isKw("ALL"))
                throw NeedsSql{};
            StaticType rt;
            Node r = needValue(parseAdd(rt));
            ty = StaticType{true, type::Number};
            return compare(fn, needValue(std::move(l)), lt, std::move(r), rt);
        }
        bool neg = false;
        if (isKw("NOT") && (isKw("LIKE", 1) || isKw("IN", 1) || isKw("BETWEEN", 1))) {
            neg = true;
            ++p_;
        }
        auto wrap = [&](Node n) {
            ty = StaticType{true, type::Number};
            if (!neg)
                return n;
            Node x;
            x.kind = Node::Not;
            x.condition = true;
            x.args.push_back(std::move(n));
            return x;
        };
        if (acceptKw("LIKE")) {
            StaticType rt;
            std::vector<Node> args{needValue(std::move(l)), needValue(parseAdd(rt))};
            if (acceptKw("ESCAPE"))
                args.push_back(needValue(parseAdd(rt)));
            return wrap(call("vn_like", std::move(args), true));
        }
        if (acceptKw("BETWEEN")) {
            StaticType at, bt;
            Node a = needValue(parseAdd(at));
            if (!acceptKw("AND"))
                throw NeedsSql{};
            Node b = needValue(parseAdd(bt));
            needValue(l);
            Node low = compare("vn_ge", l, lt, std::move(a), at);
            Node high = compare("vn_le", std::move(l), lt, std::move(b), bt);
            return wrap(joined(Node::And, std::move(low), std::move(high)));
        }
        if (acceptKw("IN")) {
            expectOp("(");
            if (isKw("SELECT") || isKw("WITH"))
                throw NeedsSql{};
            std::vector<Node> values;
            std::vector<StaticType> types;
            do {
                types.emplace_back();
                values.push_back(needValue(parseAdd(types.back())));
            } while (acceptOp(","));
            expectOp(")");
            // Against CHAR values only, a CHAR compares blank-padded.
            const bool allChar =
                lt.isChar() && std::all_of(types.begin(), types.end(), [](const StaticType &x) { return x.isChar(); });
            std::vector<Node> args{allChar ? unpadded(needValue(std::move(l)), lt) : needValue(std::move(l))};
            for (size_t i = 0; i < values.size(); ++i)
                args.push_back(allChar ? unpadded(std::move(values[i]), types[i]) : std::move(values[i]));
            return wrap(call("vn_in", std::move(args), true));
        }
        if (neg)
            throw NeedsSql{};
        if (acceptKw("IS")) {
            const bool notNull = acceptKw("NOT");
            if (!acceptKw("NULL"))
                throw NeedsSql{};
            Node n;
            n.kind = notNull ? Node::IsNotNull : Node::IsNull;
            n.condition = true;
            n.args.push_back(std::move(l));
            ty = StaticType{true, type::Number};
            return n;
        }
        return l;
    }

    Node chain(std::vector<Node> terms, const std::string &ops)
    {
        if (terms.size() == 1)
            return std::move(terms[0]);
        Node n;
        n.kind = Node::Chain;
        n.ops = ops;
        n.args = std::move(terms);
        return n;
    }

    Node parseAdd(StaticType &ty)
    {
        Node first = parseMul(ty);
        std::vector<Node> terms;
        std::string ops;
        while (isOp("+") || isOp("-") || isOp("||")) {
            const std::string op = t_[p_++].text;
            if (terms.empty())
                terms.push_back(needValue(std::move(first)));
            StaticType rt;
            terms.push_back(needValue(parseMul(rt)));
            if (op == "||") {
                ops += foldop::concat;
                ty = StaticType{true, type::Varchar2};
                continue;
            }
            ops += op == "+" ? foldop::add : foldop::subtract;
            if (op == "+" && ty.isDate() && rt.isDate())
                throw NeedsSql{}; // ORA-00975, as the translator says it
            if (ty.isDate() && !(op == "-" && rt.isDate()))
                ty = StaticType{true, type::Date};
            else if (op == "+" && rt.isDate())
                ty = StaticType{true, type::Date};
            else
                ty = StaticType{true, type::Number};
        }
        if (terms.empty())
            return first;
        return chain(std::move(terms), ops);
    }

    Node parseMul(StaticType &ty)
    {
        Node first = parseUnary(ty);
        std::vector<Node> terms;
        std::string ops;
        while (isOp("/") || (isOp("*") && !powerAt(p_))) {
            ops += t_[p_++].text == "/" ? foldop::divide : foldop::multiply;
            if (terms.empty())
                terms.push_back(needValue(std::move(first)));
            StaticType rt;
            terms.push_back(needValue(parseUnary(rt)));
            ty = StaticType{true, type::Number};
        }
        if (terms.empty())
            return first;
        return chain(std::move(terms), ops);
    }

    bool powerAt(size_t i) const { return i + 1 < to_ && in_.powerAt(i); }

    Node parseUnary(StaticType &ty)
    {
        const Depth depth(depth_);
        if (acceptOp("-")) {
            Node n = call("vn_neg", {needValue(parseUnary(ty))});
            ty = StaticType{true, type::Number};
            return n;
        }
        if (acceptOp("+"))
            return needValue(parseUnary(ty));
        if (isKw("PRIOR") || isKw("CONNECT_BY_ROOT"))
            throw NeedsSql{};
        Node n = parsePrimary(ty);
        // a ** b ** c: POWER(POWER(a, b), c), the operator binding tighter
        // than any other; its right operand may carry signs.
        while (powerAt(p_)) {
            p_ += 2;
            std::vector<bool> minus;
            for (; isOp("-") || isOp("+"); ++p_)
                minus.push_back(isOp("-"));
            StaticType rt;
            Node r = needValue(parsePrimary(rt));
            for (auto sign = minus.rbegin(); sign != minus.rend(); ++sign)
                if (*sign)
                    r = call("vn_neg", {std::move(r)});
            n = call("vn_power", {needValue(std::move(n)), std::move(r)});
            ty = StaticType{true, type::Number};
        }
        if (isKw("AT"))
            throw NeedsSql{};
        return n;
    }

    size_t addLeaf(Leaf leaf)
    {
        out_.leaves.push_back(std::move(leaf));
        return out_.leaves.size() - 1;
    }

    Node leafNode(Leaf leaf, bool condition = false)
    {
        Node n;
        n.kind = Node::Leaf;
        n.condition = condition;
        n.leaf = addLeaf(std::move(leaf));
        return n;
    }

    // A BOOLEAN standing as a condition: (b = 1), as the SQL text has it;
    // before IS, the value alone.
    Node booleanLeaf(Leaf leaf)
    {
        const bool beforeIs = isKw("IS");
        Node v = leafNode(std::move(leaf));
        if (beforeIs)
            return v;
        Node one;
        one.constant = numberV(Decimal::fromInt(1));
        return call("vn_eq", {std::move(v), std::move(one)}, true);
    }

    Node parsePrimary(StaticType &ty)
    {
        ty = StaticType{};
        if (p_ >= to_)
            throw NeedsSql{};
        const size_t start = p_;
        const Token &k = t_[p_];
        Node n;
        switch (k.kind) {
        case Token::Number: {
            const char suffix = k.text.empty() ? 0 : k.text.back();
            if (suffix == 'F' || suffix == 'D' || suffix == 'f' || suffix == 'd')
                throw NeedsSql{};
            try {
                n.constant = numberV(Decimal::parse(k.text));
            } catch (const OraError &) {
                throw NeedsSql{};
            }
            ++p_;
            ty = StaticType{true, type::Number, false};
            return n;
        }
        case Token::String:
            if (k.national)
                throw NeedsSql{};
            ++p_;
            n.constant = textV(k.text);
            ty = StaticType{true, k.text.empty() ? type::Varchar2 : type::Char, true};
            return n;
        case Token::Bind:
            ++p_;
            return leafNode(Leaf{Leaf::Bind, k.text, start, p_});
        case Token::Op:
            if (k.text != "(")
                throw NeedsSql{};
            ++p_;
            if (isKw("SELECT") || isKw("WITH"))
                throw NeedsSql{};
            n = parseOr(ty);
            expectOp(")");
            if (isKw("DAY") || isKw("YEAR"))
                throw NeedsSql{};
            ty.literal = false;
            return n;
        case Token::Ident:
        case Token::QIdent:
            return parseName(ty);
        default:
            throw NeedsSql{};
        }
    }

    Node parseName(StaticType &ty)
    {
        const size_t i = p_;
        const Token &k = t_[i];
        const bool plain = k.kind == Token::Ident;
        if (plain && k.text == "NULL") {
            ++p_;
            ty = StaticType{true, type::Varchar2};
            return Node{};
        }
        const bool dotted = isOperator(at(i + 1), ".");
        const bool called = isOperator(at(i + 1), "(");
        // name%ATTRIBUTE of a cursor the unit declares, or of SQL.
        if (isOperator(at(i + 1), "%")) {
            const Token &a = at(i + 2);
            if (a.kind != Token::Ident ||
                (a.text != "FOUND" && a.text != "NOTFOUND" && a.text != "ISOPEN" && a.text != "ROWCOUNT") ||
                isOperator(at(i + 3), "(") || isOperator(at(i + 3), "."))
                throw NeedsSql{};
            p_ = i + 3;
            Leaf leaf{Leaf::CursorAttribute, k.text, i, p_, a.text != "ROWCOUNT"};
            return leaf.boolean ? booleanLeaf(std::move(leaf)) : leafNode(std::move(leaf));
        }
        const bool recordField = dotted && (at(i + 2).kind == Token::Ident || at(i + 2).kind == Token::QIdent) &&
                                 in_.variable(k.text + "." + at(i + 2).text);
        if (recordField || in_.variable(k.text) || in_.tableAt(i)) {
            if (!dotted && !called) {
                ++p_;
                if (in_.booleanAt(i))
                    return booleanLeaf(Leaf{Leaf::Variable, k.text, i, p_, true});
                // CHAR variables compare blank-padded with what meets them,
                // which the text's SQL arranges.
                const PlsqlTypePtr type = in_.typeOfVariable(k.text);
                if (type && type->kind == PlsqlType::Scalar &&
                    (type->scalar == "CHAR" || type->scalar == "NCHAR" || type->scalar == "CHARACTER"))
                    throw NeedsSql{};
                return leafNode(Leaf{Leaf::Variable, k.text, i, p_});
            }
            // r.f, or an element, field or method path of a collection or
            // record: as far as its names, subscripts and fields go.
            size_t e = i + 1;
            bool exists = false;
            for (;;) {
                if (isOperator(at(e), ".") && (at(e + 1).kind == Token::Ident || at(e + 1).kind == Token::QIdent)) {
                    exists = at(e + 1).text == "EXISTS" && isOperator(at(e + 2), "(");
                    e += 2;
                } else if (isOperator(at(e), "(")) {
                    e = in_.closing(e) + 1;
                    if (e > to_)
                        throw NeedsSql{};
                } else {
                    break;
                }
            }
            if (isOperator(at(e), "%"))
                throw NeedsSql{};
            p_ = e;
            const bool field = e == i + 3 && dotted;
            Leaf leaf{field ? Leaf::Field : Leaf::Path, k.text, i, e, exists};
            if (field)
                leaf.name = k.text + "." + t_[i + 2].text;
            // A collection's EXISTS(k) stands as a condition, (1 = 1) or
            // (1 = 0) in the SQL text.
            return leafNode(std::move(leaf), exists);
        }
        if (!plain || dotted)
            throw NeedsSql{};
        if (k.text == "TRUE" || k.text == "FALSE") {
            ++p_;
            Node n;
            n.constant = truthV(k.text == "TRUE");
            n.condition = true;
            return n;
        }
        if (!called || in_.localSubprogramAt(i) || in_.packageMember(k.text))
            throw NeedsSql{};
        const SqlBuiltin *f = sqlBuiltin(k.text);
        if (!f || !takenNatively(k.text, *f))
            throw NeedsSql{};
        return parseCall(k.text, *f, ty);
    }

    Node parseCall(const std::string &name, const SqlBuiltin &f, StaticType &ty)
    {
        p_ += 2;
        std::vector<Node> args;
        std::vector<StaticType> types;
        if (!isOp(")")) {
            do {
                if (isOp("=>", 1))
                    throw NeedsSql{};
                types.emplace_back();
                args.push_back(needValue(parseOr(types.back())));
            } while (acceptOp(","));
        }
        expectOp(")");
        if (int(args.size()) < f.minArgs || int(args.size()) > f.maxArgs)
            throw NeedsSql{}; // ORA-00909, as the translator says it
        // NVL's second value takes the first one's type: a number, or text.
        if (name == "NVL" && types[0].known && types[1].known &&
            !(args[1].kind == Node::Constant && args[1].constant.isNull())) {
            const bool text1 = types[1].type == type::Char || types[1].type == type::Varchar2;
            const bool text0 = types[0].type == type::Char || types[0].type == type::Varchar2;
            if (types[0].type == type::Number && text1)
                args[1] = call("vn_to_number", {std::move(args[1])});
            else if (text0 && (types[1].type == type::Number || types[1].type == type::Date))
                args[1] = call("vn_to_char", {std::move(args[1])});
        }
        Node n;
        if (std::string(f.sql) == "coalesce") {
            n.kind = Node::Coalesce;
            n.args = std::move(args);
        } else {
            n = call(f.sql, std::move(args));
        }
        // The result's type, as the translator gives it.
        switch (f.ret) {
        case 0:
        case 10:
            ty = StaticType{true, type::Number};
            break;
        case 1:
            ty = StaticType{true, type::Varchar2};
            break;
        case 2:
            ty = StaticType{true, type::Date};
            break;
        case 3:
            ty = types.empty() ? StaticType{true, type::Varchar2} : StaticType{types[0].known, types[0].type};
            if ((name == "TRUNC" || name == "ROUND") && !ty.isDate())
                ty = StaticType{true, type::Number};
            if (ty.type == type::Char && name != "NVL")
                ty.type = type::Varchar2;
            break;
        case 4:
            ty = StaticType{true, type::Raw};
            break;
        case 5:
            ty = StaticType{types[1].known, types[1].type};
            break;
        default:
            throw NeedsSql{};
        }
        // Case conversions keep the type of a character argument.
        if ((name == "UPPER" || name == "LOWER" || name == "INITCAP") && types[0].known &&
            (types[0].type == type::Varchar2 || types[0].type == type::Char))
            ty = StaticType{true, types[0].type};
        if ((name == "SUBSTR" || name == "SUBSTRB" || name == "LTRIM" || name == "RTRIM") && types[0].known &&
            types[0].type == type::Char)
            ty = StaticType{true, type::Varchar2};
        return n;
    }
};

} // namespace

namespace {

// Whether the subtree holds no operand read when it runs.
bool constantNode(const Node &n)
{
    if (n.kind == Node::Leaf)
        return false;
    return std::all_of(n.args.begin(), n.args.end(), constantNode);
}

// SQLite computes a call over constants once, before the statement's first
// row: its error comes before any other of the expression. Such an
// expression is left to SQL, which orders its errors so; where the
// constants compute, nothing of the order shows.
void checkConstants(const Node &n, FnHost &fn)
{
    if (n.kind == Node::Constant || n.kind == Node::Leaf)
        return;
    if (constantNode(n)) {
        std::vector<V> none;
        try {
            Interp::computeNative(n, none, fn);
        } catch (const std::exception &) {
            throw NeedsSql{};
        }
        return;
    }
    for (const Node &a : n.args)
        checkConstants(a, fn);
}

} // namespace

std::shared_ptr<const Interp::NativeExpr> Interp::nativeExpression(size_t from, size_t to, bool condition)
{
    if (sqlOnly > 0 || !host.functionHost() || from >= to)
        return nullptr;
    const uint64_t key = (uint64_t(from) << 33) | (uint64_t(to) << 1) | (condition ? 1 : 0);
    if (auto found = nativeExprs.find(key); found != nativeExprs.end())
        return found->second;
    auto expr = std::make_shared<NativeExpr>();
    try {
        expr->root = NativeReader(*this, from, to, *expr).whole();
        if (expr->root.condition != condition)
            expr.reset();
        else
            checkConstants(expr->root, *host.functionHost());
    } catch (const NeedsSql &) {
        expr.reset();
    }
    nativeExprs.emplace(key, expr);
    return expr;
}

namespace {

// The operands' values as SQL would be handed them, read in the order of
// their tokens; NeedsSql where one is of a kind the SQL text carries
// otherwise.
V handedValue(const Value &v)
{
    switch (v.kind) {
    case ValueKind::Null:
        return {};
    case ValueKind::Number:
        return numberV(Decimal::parse(v.text));
    case ValueKind::Text:
        if (v.blankPadded)
            throw NeedsSql{};
        return textV(v.text);
    case ValueKind::Raw:
    case ValueKind::Date:
    case ValueKind::Timestamp:
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        return asStored(fromValue(v));
    default:
        throw NeedsSql{};
    }
}

} // namespace

V Interp::gatherLeaf(const NativeLeaf &leaf, size_t to)
{
    switch (leaf.kind) {
    case NativeLeaf::Variable: {
        const Value *v = variable(leaf.name);
        if (!v)
            throw NeedsSql{};
        return handedValue(*v);
    }
    case NativeLeaf::Bind: {
        auto f = binds.find(leaf.name);
        if (f == binds.end())
            throw oraError(1008);
        return handedValue(*f->second);
    }
    case NativeLeaf::Field:
        if (!tableAt(leaf.at)) {
            const Value *v = variable(leaf.name);
            if (!v)
                throw NeedsSql{};
            return handedValue(*v);
        }
        [[fallthrough]];
    case NativeLeaf::Path: {
        if (!tableAt(leaf.at))
            throw NeedsSql{};
        size_t end = leaf.at;
        const Value *found = readPath(leaf.at, to, end);
        if (found->kind != ValueKind::Table) {
            if (end != leaf.end || leaf.boolean)
                throw NeedsSql{};
            return handedValue(*found);
        }
        Value val;
        bool cond = false;
        size_t methodEnd = end;
        if (!tableMethod(end - 1, to, *found, methodEnd, val, cond) || methodEnd != leaf.end ||
            cond != leaf.boolean)
            throw NeedsSql{};
        return cond ? truthV(val.text == "1") : handedValue(val);
    }
    case NativeLeaf::CursorAttribute: {
        Value val;
        bool boolean = false;
        size_t end = leaf.at;
        if (!cursorAttribute(leaf.at, to, val, boolean, end) || end != leaf.end || boolean != leaf.boolean)
            throw NeedsSql{};
        return handedValue(val);
    }
    }
    throw NeedsSql{};
}

V Interp::computeNative(const NativeNode &n, std::vector<V> &leaves, FnHost &fn)
{
    switch (n.kind) {
    case NativeNode::Constant:
        return n.constant;
    case NativeNode::Leaf:
        return leaves[n.leaf];
    case NativeNode::Call: {
        std::vector<V> args;
        args.reserve(n.args.size());
        for (const NativeNode &a : n.args)
            args.push_back(computeNative(a, leaves, fn));
        return asHanded(callBuiltin(*n.fn, fn, args));
    }
    case NativeNode::Coalesce:
        // SQLite's coalesce reads its arguments only up to the first that
        // is not NULL.
        for (const NativeNode &a : n.args)
            if (V v = computeNative(a, leaves, fn); !v.isNull())
                return v;
        return {};
    case NativeNode::Chain: {
        std::vector<V> terms;
        terms.reserve(n.args.size());
        for (const NativeNode &a : n.args)
            terms.push_back(computeNative(a, leaves, fn));
        return asHanded(foldOperatorChain(fn, n.ops, std::move(terms)));
    }
    case NativeNode::And:
    case NativeNode::Or: {
        // Oracle's short circuit: the right operand only where the left one
        // leaves the answer open.
        const bool conjunction = n.kind == NativeNode::And;
        const V l = computeNative(n.args[0], leaves, fn);
        if (!l.isNull() && truthOf(l) != conjunction)
            return truthV(!conjunction);
        const V r = computeNative(n.args[1], leaves, fn);
        if (!r.isNull() && truthOf(r) != conjunction)
            return truthV(!conjunction);
        if (l.isNull() || r.isNull())
            return {};
        return truthV(conjunction);
    }
    case NativeNode::Not: {
        const V v = computeNative(n.args[0], leaves, fn);
        return v.isNull() ? V() : truthV(!truthOf(v));
    }
    case NativeNode::IsNull:
    case NativeNode::IsNotNull:
        return truthV(computeNative(n.args[0], leaves, fn).isNull() == (n.kind == NativeNode::IsNull));
    }
    return {};
}

std::optional<V> Interp::evalNative(size_t from, size_t to, bool condition)
{
    const std::shared_ptr<const NativeExpr> expr = nativeExpression(from, to, condition);
    if (!expr)
        return std::nullopt;
    std::vector<V> leaves;
    leaves.reserve(expr->leaves.size());
    try {
        for (const NativeLeaf &leaf : expr->leaves)
            leaves.push_back(gatherLeaf(leaf, to));
    } catch (const NeedsSql &) {
        return std::nullopt;
    }
    ++expressionCounts.native;
    try {
        return computeNative(expr->root, leaves, *host.functionHost());
    } catch (const OraError &e) {
        procedural(e);
        throw;
    } catch (const NeedsSql &) {
        throw std::logic_error("an expression read as native needs SQL while it runs");
    }
}

std::optional<Value> Interp::convertedNatively(const char *fn, const Value &v)
{
    FnHost *functions = host.functionHost();
    if (sqlOnly > 0 || !functions)
        return std::nullopt;
    V in;
    try {
        in = handedValue(v);
    } catch (const NeedsSql &) {
        return std::nullopt;
    }
    ++expressionCounts.native;
    return toValue(asHanded(callBuiltin(builtin(fn), *functions, {in})));
}

std::optional<Value> Interp::nativeValue(size_t from, size_t to)
{
    std::optional<V> v = evalNative(from, to, false);
    if (!v)
        return std::nullopt;
    return toValue(*v);
}

} // namespace plsqlrun

} // namespace vnsim
