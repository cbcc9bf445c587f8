/*
 * Parses filter expressions for a dataset, evaluates them per record and keeps the dataset's named
 * filters. Impl scans the text into tokens and builds a tree of TOCIExpressionNode by recursive
 * descent. The nodes are owned by a TOCIExpression, and types and scopes are checked as each node
 * is made. In natural mode, date phrases are rewritten into generated text that is parsed in their
 * place. TOCIExpression::Evaluate walks the tree with three-valued logic. TOCIFilter prepares its
 * expression lazily from its text, or builds one directly for Locate. TOCIFilters asks each active
 * filter in turn about a record and holds change notices back between BeginUpdate and EndUpdate.
 */
#include "access/odoraFilter.h"

#include "access/odoraFilterValue.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace vn::access
{

using namespace vn::db;
namespace fv = vn::access::filter;

namespace
{

// ---- messages ---------------------------------------------------------------

const QString kBadKeyword = QStringLiteral("キーワードが間違っています");
const QString kBadChar = QStringLiteral("フィルタ式に不正な文字 '%1' が含まれています");
const QString kOpenName = QStringLiteral("項目名が不完全です");
const QString kOpenString = QStringLiteral("文字列定数が不完全です");
const QString kNoArithmetic = QStringLiteral("フィルター式中の数値演算はサポートされていません");
const QString kNoField = QStringLiteral("項目 '%1' が見つかりません");
const QString kEmptyList = QStringLiteral("IN 述語のリストは空にはできません");
const QString kNeedLParen = QStringLiteral("'(' が必要なところに %1 が現れました。");
const QString kNeedRParen = QStringLiteral("')' が必要な場所に%1があります。");
const QString kNeedRParenComma =
    QStringLiteral("')' または ',' が必要なところに %1 が現れました。");
const QString kNeedExpr = QStringLiteral("式が必要な場所に %1 があります");
const QString kTypeMismatch = QStringLiteral("式内の型不一致");
const QString kMixedScope =
    QStringLiteral("集合型の値とレコードに依存する値とを混ぜる演算はできません");
const QString kBadEnd = QStringLiteral("フィルター式が正しく終わっていません");
const QString kAggregate = QStringLiteral("集合式はフィルター式中には許されません");
const QString kNotLogical = QStringLiteral("フィルタ式の形式が正しくありません");
const QString kTooDeep = QStringLiteral("フィルター式の入れ子が深すぎます");
const QString kNothing = QStringLiteral("何もありません");
const QString kKeyCount = QStringLiteral("キー項目とキー値の数が一致しません。");

// ---- type categories ----------------------------------------------------------

enum Cat { cNone, cNum, cDate, cStr, cLarge, cBool, cOther };

// Sorts field types into the classes the type checks compare. ftUnknown and ftVariant map to
// cNone, a type known only at evaluation, which most checks let through. Any type not listed falls
// to cOther, which arithmetic refuses.
Cat category(TFieldType t)
{
    switch (t) {
    case ftUnknown:
    case ftVariant:
        return cNone;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return cNum;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return cDate;
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return cStr;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return cLarge;
    case ftBoolean:
        return cBool;
    default:
        return cOther;
    }
}

// The mutex and the two handlers below are function-local statics, built on first use, and shared
// by every thread that parses or evaluates filters.
std::mutex &handlerMutex()
{
    static std::mutex m;
    return m;
}

TOCIFilterErrorHandler &errorHandler()
{
    static TOCIFilterErrorHandler h;
    return h;
}

TOCIFilterErrorHandler &fallbackHandler()
{
    static TOCIFilterErrorHandler h;
    return h;
}

// The handler is copied under the lock and called after the lock is released. A handler that
// itself calls SetOCIFilterErrorHandler therefore cannot block on this non-recursive mutex. The
// order of choice is the main handler, then the fallback, then a qWarning of the exception text.
void showError(const std::exception &e)
{
    TOCIFilterErrorHandler h;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        h = errorHandler() ? errorHandler() : fallbackHandler();
    }
    if (h)
        h(e);
    else
        qWarning().noquote() << QString::fromUtf8(e.what());
}

// Three-valued logic: null stands for "unknown".
QVariant logical(bool b)
{
    return QVariant(b);
}

// Converts a value to three-valued truth: a null value gives no value (unknown), and anything else
// goes through VarToBool.
std::optional<bool> truth(const QVariant &v)
{
    if (fv::IsNull(v))
        return std::nullopt;
    return VarToBool(v);
}

} // namespace

// Replaces the handler under the same lock showError reads with, so a concurrent showError sees
// either the old handler or the new one.
void SetOCIFilterErrorHandler(TOCIFilterErrorHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex());
    errorHandler() = std::move(handler);
}

void SetOCIFilterErrorFallback(TOCIFilterErrorHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex());
    fallbackHandler() = std::move(handler);
}

// ---- expression ---------------------------------------------------------------

TOCIExpressionNode *TOCIExpression::NewNode()
{
    // LastNode is read before the push, so each new node's Next points at the node created just
    // before it. The vector holds unique_ptrs, so returned pointers stay valid as the vector
    // grows.
    auto node = std::make_unique<TOCIExpressionNode>();
    node->Next = LastNode();
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

QVariant TOCIExpression::Evaluate() const
{
    // An expression without a root evaluates to null, which TOCIFilter::Accepts treats as a
    // rejected record.
    if (!Root)
        return {};
    return EvaluateNode(Root);
}

// Equality of "=": exact, or the partial comparison of texts that Locate
// and filters with a trailing "*" use.
bool TOCIExpression::EqualTo(const TOCIExpressionNode *node, const QVariant &a,
                             const QVariant &b) const
{
    // Without texts on both sides, or with foNoPartialCompare, the test is exact through
    // fv::Compare, after upper-casing texts when the filter is case-insensitive. A pair that
    // Compare cannot order counts as unequal.
    const bool ci = Options & foCaseInsensitive;
    if (!fv::IsText(a) || !fv::IsText(b) || (Options & foNoPartialCompare)) {
        if (ci && fv::IsText(a) && fv::IsText(b))
            return a.toString().toUpper() == b.toString().toUpper();
        const std::optional<int> c = fv::Compare(a, b);
        return c && *c == 0;
    }
    QString x = a.toString(), y = b.toString();
    bool partial = false;
    // Partial matching needs both texts non-empty, so "" = "" is true and "" = "ABC" is false. A
    // trailing "*" on either side, or the node's PartialKey, turns the test into "x starts with
    // y". For example, x "SMITHSON" and y "SMITH*" chop to "SMITH", and the test is true. A lone
    // "*" chops to "" and matches any non-empty x.
    if (!x.isEmpty() && !y.isEmpty()) {
        partial = node->PartialKey;
        if (x.endsWith(QLatin1Char('*'))) {
            x.chop(1);
            partial = true;
        }
        if (y.endsWith(QLatin1Char('*'))) {
            y.chop(1);
            partial = true;
        }
    }
    if (ci) {
        x = x.toUpper();
        y = y.toUpper();
    }
    if (partial)
        return y.size() <= x.size() && x.left(y.size()) == y;
    return x == y;
}

QVariant TOCIExpression::EvaluateNode(const TOCIExpressionNode *node) const
{
    // Fields give their current record value, and a field node whose field is missing gives null.
    // For a function, every argument is evaluated first. With NullIn, any null or empty argument
    // makes the result null without calling Proc.
    switch (node->Kind) {
    case ekField:
        return node->Field ? node->Field->Value() : QVariant();
    case ekConst:
        return node->Value;
    case ekFunc: {
        QVariantList args;
        args.reserve(qsizetype(node->Args.size()));
        for (const TOCIExpressionNode *arg : node->Args)
            args.append(EvaluateNode(arg));
        const TOCIFuncDesc &desc = OCIFilterFunction(node->FuncIndex);
        if (desc.NullIn && std::any_of(args.cbegin(), args.cend(), fv::IsNullOrEmpty))
            return {};
        QVariant result;
        desc.Proc(args, *this, result);
        return result;
    }
    default:
        break;
    }

    // Comparison with the options of this expression; null when either
    // side is null.
    auto compareOp = [&](quint8 op, QVariant a, QVariant b) -> QVariant {
        if (fv::IsNull(a) || fv::IsNull(b))
            return {};
        if (op == opEQ)
            return logical(EqualTo(node, a, b));
        if ((Options & foCaseInsensitive) && fv::IsText(a) && fv::IsText(b)) {
            a = a.toString().toUpper();
            b = b.toString().toUpper();
        }
        const std::optional<int> c = fv::Compare(a, b);
        if (!c)
            return {};
        switch (op) {
        case opNE:
            return logical(*c != 0);
        case opGE:
            return logical(*c >= 0);
        case opLE:
            return logical(*c <= 0);
        case opGT:
            return logical(*c > 0);
        default:
            return logical(*c < 0);
        }
    };
    // NOT of an unknown value stays unknown.
    auto negate = [](const QVariant &v) -> QVariant {
        const std::optional<bool> t = truth(v);
        return t ? logical(!*t) : QVariant();
    };

    switch (node->Operator) {
    // This is the root of a default-value expression. The right side is evaluated and stored into
    // the left field when the left node has a field, and the value is also returned.
    case opAssign: {
        const QVariant v = EvaluateNode(node->Right);
        if (node->Left && node->Left->Field)
            node->Left->Field->SetValue(v);
        return v;
    }
    case opOr:
    case opAnd: {
        // The operands of a left-leaning chain, leftmost first; OR stops at
        // the first true one, AND at the first false one.
        std::vector<const TOCIExpressionNode *> operands;
        // op() builds A OR B OR C as ((A OR B) OR C). Walking down Left collects C and B as right
        // operands, then A. Reverse iteration evaluates them left to right. Parenthesised groups
        // of the same operator are flattened the same way, which does not change the result.
        // Examples: NULL OR TRUE gives true, and NULL AND TRUE gives null because no operand
        // reached the stop value.
        const TOCIExpressionNode *n = node;
        for (; n->Kind == ekOperator && n->Operator == node->Operator; n = n->Left)
            operands.push_back(n->Right);
        operands.push_back(n);
        const bool stopAt = node->Operator == opOr;
        bool unknown = false;
        for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
            const std::optional<bool> t = truth(EvaluateNode(*it));
            if (!t)
                unknown = true;
            else if (*t == stopAt)
                return logical(stopAt);
        }
        return unknown ? QVariant() : logical(!stopAt);
    }
    case opNot:
        return negate(EvaluateNode(node->Left));
    case opEQ:
    case opNE:
    case opGE:
    case opLE:
    case opGT:
    case opLT: {
        const QVariant l = EvaluateNode(node->Left);
        const QVariant r = EvaluateNode(node->Right);
        return compareOp(node->Operator, l, r);
    }
    case opAny:
    case opAll: {
        const QVariant l = EvaluateNode(node->Left);
        bool unknown = false;
        // Each list item is compared with CompareOp. ANY returns true on the first true result and
        // ALL returns false on the first false one. Otherwise an unknown item makes the result
        // null, else ALL gives true and ANY gives false. The parser refuses an empty list, so this
        // loop always sees at least one item.
        for (const TOCIExpressionNode *item : node->Args) {
            const std::optional<bool> t = truth(compareOp(node->CompareOp, l, EvaluateNode(item)));
            if (!t)
                unknown = true;
            else if (node->Operator == opAny && *t)
                return logical(true);
            else if (node->Operator == opAll && !*t)
                return logical(false);
        }
        return unknown ? QVariant() : logical(node->Operator == opAll);
    }
    case opIn:
    case opNotIn: {
        // IN uses fv::Compare directly, not EqualTo, so neither case-insensitivity nor partial
        // matching applies. Examples: 1 IN (1, NULL) is true, and both 1 IN (2, NULL) and 1 NOT IN
        // (2, NULL) are null. A null left side is always null.
        const QVariant l = EvaluateNode(node->Left);
        if (fv::IsNull(l))
            return {};
        bool unknown = false;
        for (const TOCIExpressionNode *item : node->Args) {
            const QVariant v = EvaluateNode(item);
            if (fv::IsNull(v)) {
                unknown = true;
                continue;
            }
            const std::optional<int> c = fv::Compare(l, v);
            if (c && *c == 0)
                return logical(node->Operator == opIn);
        }
        return unknown ? QVariant() : logical(node->Operator == opNotIn);
    }
    case opLike:
    case opNotLike: {
        const QVariant l = EvaluateNode(node->Left);
        const QVariant r = EvaluateNode(node->Right);
        // Without an ESCAPE clause, or with an empty escape value, a tab serves as the escape
        // character. Only the first character of the ESCAPE value counts. The escape is evaluated
        // before the null check on the operands.
        QChar escape = QLatin1Char('\t');
        if (!node->Args.empty()) {
            const QString e = VarToStr(EvaluateNode(node->Args.front()));
            if (!e.isEmpty())
                escape = e.front();
        }
        if (fv::IsNull(l) || fv::IsNull(r))
            return {};
        const bool m = fv::StrLike(VarToStr(l), VarToStr(r), Options & foCaseInsensitive, escape);
        return logical(node->Operator == opLike ? m : !m);
    }
    case opIsNull:
    case opIsNotNull: {
        // A field node asks the field itself. Any other operand counts as null when it is null or
        // empty. The result is never unknown.
        bool isNull;
        if (node->Left->Kind == ekField)
            isNull = !node->Left->Field || node->Left->Field->IsNull();
        else
            isNull = fv::IsNullOrEmpty(EvaluateNode(node->Left));
        return logical(node->Operator == opIsNull ? isNull : !isNull);
    }
    case opBetween:
    case opNotBetween: {
        const QVariant v = EvaluateNode(node->Left);
        const QVariant lo = EvaluateNode(node->Args.at(0));
        const QVariant hi = EvaluateNode(node->Args.at(1));
        // The test is lo <= v <= hi. Either bound that can be compared and excludes v makes the
        // result false at once. True needs both comparisons to exist. Examples: v=5, lo=NULL, hi=3
        // gives false (5 > 3), while v=5, lo=NULL, hi=9 gives null. NOT BETWEEN negates the result
        // and keeps null as null.
        const std::optional<int> a = fv::Compare(lo, v);
        const std::optional<int> b = fv::Compare(v, hi);
        QVariant r;
        if ((a && *a > 0) || (b && *b > 0))
            r = logical(false);
        else if (a && b)
            r = logical(true);
        return node->Operator == opBetween ? r : negate(r);
    }
    case opConcat:
    case opAdd: {
        // "||" and "+" share fv::Add. The parser's type rules in arithmetic decide which operand
        // kinds can reach these calls.
        const QVariant l = EvaluateNode(node->Left);
        return fv::Add(l, EvaluateNode(node->Right));
    }
    case opSub: {
        const QVariant l = EvaluateNode(node->Left);
        return fv::Subtract(l, EvaluateNode(node->Right));
    }
    case opMul: {
        const QVariant l = EvaluateNode(node->Left);
        return fv::Multiply(l, EvaluateNode(node->Right));
    }
    case opDiv: {
        const QVariant l = EvaluateNode(node->Left);
        return fv::Divide(l, EvaluateNode(node->Right));
    }
    default:
        return {};
    }
}

// ---- parser -------------------------------------------------------------------

namespace
{

// The six comparison tokens tEQ to tLT must stay in the same order as opEQ to opLT, because
// parsePredicate maps one to the other by offset.
enum Tok {
    tEnd,
    tName,
    tQName,
    tString,
    tNumber,
    tNodeRef,
    tNull,
    tNot,
    tAnd,
    tOr,
    tIn,
    tNotIn,
    tLike,
    tNotLike,
    tBetween,
    tNotBetween,
    tAny,
    tAll,
    tIsNull,
    tIsNotNull,
    tEscape,
    tEQ,
    tNE,
    tGE,
    tLE,
    tGT,
    tLT,
    tConcat,
    tPlus,
    tMinus,
    tMul,
    tDiv,
    tLParen,
    tRParen,
    tComma,
    tPos,  // FIRST, LAST, NEXT, PRIOR, THIS
    tUnit, // DAY, MONTH, QUARTER, YEAR
    tOf
};

enum PosWord { pwFirst, pwLast, pwNext, pwPrior, pwThis };
// The Unit codes index the per-unit item array in parsePhrase, which uCount sizes.
enum Unit { uYear, uQuarter, uMonth, uDay, uCount };

bool isFilterBlank(QChar c)
{
    // Any code from 1 to 32 (space and the control characters) is a blank. A NUL character is not
    // a blank, so it is reported as an illegal character.
    return c.unicode() >= 1 && c.unicode() <= 32;
}
// Only ASCII letters can start a name or keyword. A name with other letters must be written in
// quotes or brackets.
bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
// The dot is a name character, so "T.FIELD" scans as one name and is looked up whole.
bool isFilterNameChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == QLatin1Char('#') || c == QLatin1Char('$') ||
           c == QLatin1Char('.') || c == QLatin1Char('_');
}

} // namespace

struct TOCIExpressionParser::Impl {
    // Scanner state; saved and restored as one piece.
    struct State {
        QString text;
        int pos = 0;
        int tokStart = 0;
        Tok tok = tEnd;
        QString tokText;  // names and literals as read
        QString tokUpper; // ASCII upper case of a name
        QVariant number;
        int aux = 0; // position word, unit or node reference
        // Tells whether the last token can end an operand. After an operand, "+" or "-" is a
        // binary operator; otherwise a sign before a digit or "." starts a number. Example: in "A
        // -1" the minus is subtraction, while in "= -1" it is part of the number.
        bool prevOperand = false;
        // Set while scanning text built by phraseText. It enables @@n references, turns natural
        // words off and makes errors point at phraseStart.
        bool generated = false;
    };

    State s;
    TDataSet *dataSet = nullptr;
    TOCIParseOptions options = 0;
    TOCIExpression *expr = nullptr;
    // The generated phrase text names each entry as @@index, and the parser returns the stored
    // node itself rather than parsing the number again.
    std::vector<TOCIExpressionNode *> refs; // numbers of natural-date phrases
    // Current nesting through parseExpr and parsePrimary, maintained by DepthGuard.
    int depth = 0;
    // Offset of the phrase being replaced in the user's text, or -1 outside one; errors in
    // generated text report it.
    int phraseStart = -1;

    struct DepthGuard {
        Impl &p;
        // The count is undone before failing, because a constructor that throws never reaches its
        // destructor. Without the undo, the depth would stay one too high.
        explicit DepthGuard(Impl &impl) : p(impl)
        {
            if (++p.depth > kOCIMaxExprDepth) {
                --p.depth;
                p.fail(kTooDeep);
            }
        }
        ~DepthGuard() { --p.depth; }
    };

    // Offsets inside generated text mean nothing to the user, so errors there report where the
    // phrase began.
    [[noreturn]] void fail(const QString &message) const
    {
        throw EOCIFilterError(message, s.generated ? phraseStart : s.tokStart);
    }

    // Gives the raw text of the current token in quotes for messages, or kNothing at the end of
    // the text.
    QString tokenArg() const
    {
        if (s.tok == tEnd)
            return kNothing;
        return QLatin1Char('\'') + s.text.mid(s.tokStart, s.pos - s.tokStart) + QLatin1Char('\'');
    }

    bool natural() const { return (options & poNatural) && !s.generated; }

    // ---- scanner ----

    // Blanks, at most one comment, blanks again.
    static int skipSpaceAt(const QString &t, int pos)
    {
        auto blanks = [&] {
            while (pos < t.size() && isFilterBlank(t[pos]))
                ++pos;
        };
        blanks();
        if (QStringView(t).mid(pos, 2) == QLatin1String("/*")) {
            const int end = int(t.indexOf(QLatin1String("*/"), pos + 2));
            pos = end < 0 ? int(t.size()) : end + 2;
        } else if (QStringView(t).mid(pos, 2) == QLatin1String("--")) {
            const int end = int(t.indexOf(QLatin1Char('\n'), pos + 2));
            pos = end < 0 ? int(t.size()) : end + 1;
        }
        blanks();
        return pos;
    }

    void skipSpace() { s.pos = skipSpaceAt(s.text, s.pos); }

    QChar at(int i) const { return i < s.text.size() ? s.text[i] : QChar(); }

    // The next plain word from `from` without moving; empty when none.
    QString peekWord(int from, int *end = nullptr) const
    {
        int p = skipSpaceAt(s.text, from);
        if (!isLetter(at(p))) {
            if (end)
                *end = p;
            return {};
        }
        const int start = p;
        while (p < s.text.size() && isFilterNameChar(s.text[p]))
            ++p;
        if (end)
            *end = p;
        return fv::AsciiUpper(s.text.mid(start, p - start));
    }

    // "(" directly after the current token, without blanks.
    bool parenFollows() const { return at(s.pos) == QLatin1Char('('); }
    // "(" after blanks.
    bool parenAhead() const { return at(skipSpaceAt(s.text, s.pos)) == QLatin1Char('('); }

    // Records the token and whether it can end an operand (see prevOperand).
    void set(Tok tok, bool operand)
    {
        s.tok = tok;
        s.prevOperand = operand;
    }

    void next()
    {
        // The first character picks the token class. Letters give names and keywords, '"' and '['
        // give quoted names, "'" gives strings, and digits, "." or a sign give numbers. "@@n" is
        // accepted in generated text only. Two-character operators are then tried before
        // one-character ones.
        skipSpace();
        s.tokStart = s.pos;
        s.tokText.clear();
        s.tokUpper.clear();
        if (s.pos >= s.text.size()) {
            set(tEnd, false);
            return;
        }
        const QChar c = s.text[s.pos];
        if (isLetter(c)) {
            scanName();
            return;
        }
        // A quoted name is taken verbatim, blanks included. The text holds no escape for its
        // closing character, so a name cannot contain it.
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            const int end = int(s.text.indexOf(close, s.pos + 1));
            if (end < 0)
                fail(kOpenName);
            s.tokText = s.text.mid(s.pos + 1, end - s.pos - 1);
            s.pos = end + 1;
            set(tQName, true);
            return;
        }
        if (c == QLatin1Char('\'')) {
            QString value;
            int p = s.pos + 1;
            for (;;) {
                if (p >= s.text.size())
                    fail(kOpenString);
                // A doubled quote stands for one quote, so 'O''Brien' reads as O'Brien. Reaching
                // the end of the text before a closing quote fails with kOpenString.
                if (s.text[p] == QLatin1Char('\'')) {
                    if (at(p + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        p += 2;
                        continue;
                    }
                    break;
                }
                value += s.text[p++];
            }
            s.pos = p + 1;
            s.tokText = value;
            set(tString, true);
            return;
        }
        // A sign counts as part of the number only where an operand is expected and a digit or "."
        // follows. "A+1" therefore scans as A, +, 1.
        const bool signPossible = !s.prevOperand &&
                                  (c == QLatin1Char('+') || c == QLatin1Char('-')) &&
                                  (isDigit(at(s.pos + 1)) || at(s.pos + 1) == QLatin1Char('.'));
        if (isDigit(c) || c == QLatin1Char('.') || signPossible) {
            scanNumber();
            return;
        }
        if (c == QLatin1Char('@') && at(s.pos + 1) == QLatin1Char('@') && s.generated &&
            isDigit(at(s.pos + 2))) {
            int p = s.pos + 2;
            while (p < s.text.size() && isDigit(s.text[p]))
                ++p;
            bool ok = false;
            s.aux = s.text.mid(s.pos + 2, p - s.pos - 2).toInt(&ok);
            // The reference must name an existing entry of refs. A malformed one is reported as a
            // bad '@'.
            if (!ok || s.aux < 0 || size_t(s.aux) >= refs.size())
                fail(kBadChar.arg(QLatin1Char('@')));
            s.pos = p;
            set(tNodeRef, true);
            return;
        }
        const QString two = s.text.mid(s.pos, 2);
        struct Op {
            const char *text;
            Tok tok;
        };
        // Two-character operators are checked first, so "<=" is not read as "<" followed by "=".
        static const Op twoChar[] = {{"<>", tNE}, {"!=", tNE}, {"^=", tNE},
                                     {">=", tGE}, {"<=", tLE}, {"||", tConcat}};
        for (const Op &op : twoChar)
            if (two == QLatin1String(op.text)) {
                s.pos += 2;
                set(op.tok, false);
                return;
            }
        static const Op oneChar[] = {{"=", tEQ},     {">", tGT},   {"<", tLT},  {"+", tPlus},
                                     {"-", tMinus},  {"*", tMul},  {"/", tDiv}, {"(", tLParen},
                                     {")", tRParen}, {",", tComma}};
        // Of the one-character operators only ")" can end an operand, so a sign after ")" is a
        // binary operator.
        for (const Op &op : oneChar)
            if (c == QLatin1Char(op.text[0])) {
                ++s.pos;
                set(op.tok, op.tok == tRParen);
                return;
            }
        // A character outside the basic plane is named whole.
        const qsizetype width =
            c.isHighSurrogate() && QChar(at(s.pos + 1)).isLowSurrogate() ? 2 : 1;
        fail(kBadChar.arg(s.text.mid(s.pos, width)));
    }

    // Only digits and dots are scanned, so "1E5" reads as 1 followed by the name E5. Text without
    // a dot is tried as qint64 first. An overflow such as "99999999999999999999" falls through to
    // a double. Malformed text such as "1.2.3", or a non-finite result, fails.
    void scanNumber()
    {
        int p = s.pos;
        if (s.text[p] == QLatin1Char('+') || s.text[p] == QLatin1Char('-'))
            ++p;
        while (p < s.text.size() && (isDigit(s.text[p]) || s.text[p] == QLatin1Char('.')))
            ++p;
        const QString text = s.text.mid(s.pos, p - s.pos);
        s.pos = p;
        bool ok = false;
        if (!text.contains(QLatin1Char('.'))) {
            const qint64 n = text.toLongLong(&ok);
            if (ok)
                s.number = n;
        }
        if (!ok) {
            const double d = text.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw EOCIFilterError(
                    QStringLiteral("'%1' は有効な浮動小数点数ではありません。").arg(text),
                    s.tokStart);
            s.number = d;
        }
        s.tokText = text;
        set(tNumber, true);
    }

    // Word operators of natural expressions: "=", ">", "<", ">=", "<=".
    bool scanWordOperator(const QString &word)
    {
        // EQUAL and SAME mean "=" with no further words.
        if (word == QLatin1String("EQUAL") || word == QLatin1String("SAME")) {
            set(tEQ, false);
            return true;
        }
        // UPPER and LOWER directly followed by "(" stay names, so they can still be called as
        // functions.
        const bool greater =
            word == QLatin1String("GREATER") || (word == QLatin1String("UPPER") && !parenFollows());
        const bool less =
            word == QLatin1String("LESS") || (word == QLatin1String("LOWER") && !parenFollows());
        if (!greater && !less)
            return false;
        int end = 0;
        // GREATER, LESS, UPPER and LOWER need THAN. An optional "OR EQUAL" or "OR SAME" gives >=
        // or <=; for example, "LESS THAN OR SAME" becomes tLE.
        if (peekWord(s.pos, &end) != QLatin1String("THAN"))
            fail(kBadKeyword);
        s.pos = end;
        int afterOr = 0;
        if (peekWord(s.pos, &afterOr) == QLatin1String("OR")) {
            int afterEq = 0;
            const QString w = peekWord(afterOr, &afterEq);
            if (w != QLatin1String("EQUAL") && w != QLatin1String("SAME"))
                fail(kBadKeyword);
            s.pos = afterEq;
            set(greater ? tGE : tLE, false);
            return true;
        }
        set(greater ? tGT : tLT, false);
        return true;
    }

    // Keywords are matched on the ASCII upper-case form, so case does not matter. NOT joins a
    // following IN, LIKE or BETWEEN into one token. IS must be followed by NULL or NOT NULL, or in
    // natural mode by a word operator as in "IS GREATER THAN". Anything else after IS fails with
    // kBadKeyword.
    void scanName()
    {
        int p = s.pos;
        while (p < s.text.size() && isFilterNameChar(s.text[p]))
            ++p;
        s.tokText = s.text.mid(s.pos, p - s.pos);
        s.tokUpper = fv::AsciiUpper(s.tokText);
        s.pos = p;
        const QString &w = s.tokUpper;
        auto combine = [&](const char *second, Tok tok) {
            int end = 0;
            if (peekWord(s.pos, &end) == QLatin1String(second)) {
                s.pos = end;
                set(tok, false);
                return true;
            }
            return false;
        };
        if (w == QLatin1String("NOT")) {
            if (combine("IN", tNotIn) || combine("LIKE", tNotLike) ||
                combine("BETWEEN", tNotBetween))
                return;
            set(tNot, false);
            return;
        }
        if (w == QLatin1String("IS")) {
            int end = 0;
            const QString w2 = peekWord(s.pos, &end);
            if (w2 == QLatin1String("NULL")) {
                s.pos = end;
                set(tIsNull, false);
                return;
            }
            if (w2 == QLatin1String("NOT")) {
                int end2 = 0;
                if (peekWord(end, &end2) == QLatin1String("NULL")) {
                    s.pos = end2;
                    set(tIsNotNull, false);
                    return;
                }
            }
            if (natural() && !w2.isEmpty()) {
                s.pos = end;
                if (scanWordOperator(w2))
                    return;
            }
            fail(kBadKeyword);
        }
        static const std::pair<const char *, Tok> keywords[] = {
            {"IN", tIn},    {"LIKE", tLike},    {"BETWEEN", tBetween}, {"ANY", tAny},
            {"SOME", tAny}, {"ALL", tAll},      {"NULL", tNull},       {"AND", tAnd},
            {"OR", tOr},    {"ESCAPE", tEscape}};
        for (const auto &[word, tok] : keywords)
            if (w == QLatin1String(word)) {
                set(tok, tok == tNull);
                return;
            }
        // Position words, unit words, OF and word operators are recognised only in natural mode
        // and never in generated text. Elsewhere these words fall through to plain names.
        if (natural()) {
            static const std::pair<const char *, int> positions[] = {
                {"FIRST", pwFirst}, {"LAST", pwLast},     {"NEXT", pwNext}, {"FOLLOWS", pwNext},
                {"PRIOR", pwPrior}, {"PREVIOS", pwPrior}, {"THIS", pwThis}, {"CURRENT", pwThis}};
            for (const auto &[word, code] : positions)
                if (w == QLatin1String(word)) {
                    s.aux = code;
                    set(tPos, false);
                    return;
                }
            // A unit word directly used as a function (MONTH(x)) stays a name.
            static const std::pair<const char *, int> units[] = {
                {"DAY", uDay}, {"MONTH", uMonth}, {"QUARTER", uQuarter}, {"YEAR", uYear}};
            for (const auto &[word, code] : units)
                if (w == QLatin1String(word) && !parenAhead()) {
                    s.aux = code;
                    set(tUnit, false);
                    return;
                }
            if (w == QLatin1String("OF")) {
                set(tOf, false);
                return;
            }
            if (scanWordOperator(w))
                return;
        }
        set(tName, true);
    }

    // ---- nodes ----

    TOCIExpressionNode *node(quint8 kind)
    {
        TOCIExpressionNode *n = expr->NewNode();
        n->Kind = kind;
        return n;
    }

    // A node's depth is one more than that of its deepest child, Left, Right and Args counted.
    // Growing past kOCIMaxExprDepth fails.
    void setDepth(TOCIExpressionNode *n)
    {
        int d = 0;
        for (const TOCIExpressionNode *c : {n->Left, n->Right})
            if (c)
                d = std::max(d, c->Depth);
        for (const TOCIExpressionNode *c : n->Args)
            d = std::max(d, c->Depth);
        n->Depth = d + 1;
        if (n->Depth > kOCIMaxExprDepth)
            fail(kTooDeep);
    }

    // Two constants stay constant, and aggregate mixed with constant is aggregate. Aggregate mixed
    // with record-dependent fails with kMixedScope. Every other pair is record-dependent; for
    // example, record with constant gives esRecord.
    quint8 combineScope(quint8 a, quint8 b) const
    {
        if (a == esConstant && b == esConstant)
            return esConstant;
        if ((a == esAggregate && b == esRecord) || (a == esRecord && b == esAggregate))
            fail(kMixedScope);
        if (a == esAggregate || b == esAggregate)
            return esAggregate;
        return esRecord;
    }

    TOCIExpressionNode *op(quint8 code, TOCIExpressionNode *l, TOCIExpressionNode *r,
                           TFieldType type)
    {
        TOCIExpressionNode *n = node(ekOperator);
        n->Operator = code;
        n->Left = l;
        n->Right = r;
        n->DataType = type;
        // A unary node (no right operand) takes its operand's scope.
        n->Scope = r ? combineScope(l->Scope, r->Scope) : l->Scope;
        // A chain of ORs or ANDs is evaluated as a loop, so it does not
        // count as nesting however long it grows.
        if ((code == opOr || code == opAnd) && l->Kind == ekOperator && l->Operator == code)
            n->Depth = std::max(l->Depth, r->Depth + 1);
        else
            setDepth(n);
        return n;
    }

    TOCIExpressionNode *constant(const QVariant &value, TFieldType type)
    {
        TOCIExpressionNode *n = node(ekConst);
        n->Value = value;
        n->DataType = type;
        n->Scope = esConstant;
        return n;
    }

    static bool isNullConst(const TOCIExpressionNode *n)
    {
        return n->Kind == ekConst && fv::IsNull(n->Value);
    }

    // Gives a constant the type of what it is compared with.
    void coerce(TOCIExpressionNode *c, TFieldType type)
    {
        // Only constants are retyped. A null constant simply takes the type. Otherwise text can
        // become a date, a number or a boolean, and a number can become text. The same class, or a
        // target of unknown, other or large type, is left alone. A conversion that raises
        // EDatabaseError becomes kTypeMismatch. Example: the text '12' compared with an integer
        // field becomes 12.0 through VarToFloat.
        if (c->Kind != ekConst)
            return;
        if (isNullConst(c)) {
            c->DataType = type;
            return;
        }
        const Cat from = category(c->DataType), to = category(type);
        if (from == to || to == cNone || to == cOther || to == cLarge)
            return;
        try {
            switch (to) {
            case cDate:
                if (from != cStr)
                    return;
                c->Value = fv::DateValue(fv::ToDate(c->Value));
                break;
            case cNum:
                if (from != cStr)
                    return;
                c->Value = VarToFloat(c->Value);
                break;
            case cStr:
                if (from != cNum)
                    return;
                c->Value = VarToStr(c->Value);
                break;
            case cBool:
                if (from != cStr)
                    return;
                c->Value = VarToBool(c->Value);
                break;
            default:
                return;
            }
        } catch (const vn::db::EDatabaseError &) {
            fail(kTypeMismatch);
        }
        c->DataType = type;
    }

    TOCIExpressionNode *comparison(quint8 code, TOCIExpressionNode *l, TOCIExpressionNode *r)
    {
        // Large objects cannot be compared. When exactly one side is constant, that side takes the
        // other side's type; two constants or two non-constants are left as they are.
        if (category(l->DataType) == cLarge || category(r->DataType) == cLarge)
            fail(kTypeMismatch);
        if (r->Kind == ekConst && l->Kind != ekConst)
            coerce(r, l->DataType);
        else if (l->Kind == ekConst && r->Kind != ekConst)
            coerce(l, r->DataType);
        return op(code, l, r, ftBoolean);
    }

    void checkLogical(const TOCIExpressionNode *n) const
    {
        // Operands of AND, OR and NOT must be boolean or of unknown type, such as a variant field.
        const Cat c = category(n->DataType);
        if (c != cBool && c != cNone)
            fail(kTypeMismatch);
    }

    TOCIExpressionNode *arithmetic(Tok tok, TOCIExpressionNode *l, TOCIExpressionNode *r)
    {
        const quint8 code = tok == tConcat  ? opConcat
                            : tok == tPlus  ? opAdd
                            : tok == tMinus ? opSub
                            : tok == tMul   ? opMul
                                            : opDiv;
        // A text constant next to a number stands for a date.
        auto asDate = [&](TOCIExpressionNode *c) {
            if (c->Kind == ekConst && category(c->DataType) == cStr)
                coerce(c, ftDateTime);
        };
        Cat a = category(l->DataType), b = category(r->DataType);
        if (a == cStr && b == cNum && code != opConcat && code != opMul && code != opDiv) {
            asDate(l);
            a = category(l->DataType);
        } else if (b == cStr && a == cNum && code == opAdd) {
            asDate(r);
            b = category(r->DataType);
        }
        if (code == opSub && a == cDate && b == cStr)
            asDate(r), b = category(r->DataType);
        TFieldType type = ftUnknown;
        auto bad = [&] { fail(kTypeMismatch); };
        if (a == cLarge || b == cLarge || a == cBool || b == cBool || a == cOther || b == cOther)
            bad();
        // With an unknown type on one side, the result takes the other side's type. "*" and "/"
        // still need that side to be numeric.
        if (a == cNone || b == cNone) {
            const Cat other = a == cNone ? b : a;
            if ((code == opMul || code == opDiv) && other != cNum && other != cNone)
                bad();
            type = a == cNone ? r->DataType : l->DataType;
        } else if (a == cNum && b == cNum) {
            type = ftFloat;
        } else if (code == opConcat || code == opAdd) {
            if (a == cStr && b == cStr)
                type = ftString;
            else if ((a == cDate && b == cNum) || (a == cNum && b == cDate && code == opAdd))
                type = ftDateTime;
            else
                bad();
        } else if (code == opSub) {
            if (a == cDate && b == cNum)
                type = l->DataType;
            else if (a == cDate && b == cDate)
                type = ftFloat;
            else if (a == cStr && b == cDate)
                type = ftFloat;
            else
                bad();
        } else {
            bad();
        }
        return op(code, l, r, type);
    }

    // ---- grammar ----

    TOCIExpressionNode *parseExpr()
    {
        // Precedence runs from OR (lowest) through AND, NOT, predicates, natural phrases,
        // "||"/"+"/"-" and "*"/"/" to primaries. Nesting passes through parseExpr and
        // parsePrimary, so those two carry the depth guard.
        DepthGuard guard(*this);
        TOCIExpressionNode *left = parseAnd();
        while (s.tok == tOr) {
            next();
            TOCIExpressionNode *right = parseAnd();
            checkLogical(left);
            checkLogical(right);
            left = op(opOr, left, right, ftBoolean);
        }
        return left;
    }

    TOCIExpressionNode *parseAnd()
    {
        TOCIExpressionNode *left = parseNot();
        while (s.tok == tAnd) {
            next();
            TOCIExpressionNode *right = parseNot();
            checkLogical(left);
            checkLogical(right);
            left = op(opAnd, left, right, ftBoolean);
        }
        return left;
    }

    TOCIExpressionNode *parseNot()
    {
        // Only one NOT is taken. A second NOT reaches parsePrimary and fails there with kNeedExpr.
        if (s.tok != tNot)
            return parsePredicate();
        next();
        TOCIExpressionNode *operand = parsePredicate();
        checkLogical(operand);
        return op(opNot, operand, nullptr, ftBoolean);
    }

    std::vector<TOCIExpressionNode *> parseList()
    {
        // The list must start with "(" and must not be empty. Each item is a full expression, and
        // the closing ")" is consumed.
        if (s.tok != tLParen)
            fail(kNeedLParen.arg(tokenArg()));
        next();
        if (s.tok == tRParen)
            fail(kEmptyList);
        std::vector<TOCIExpressionNode *> items;
        for (;;) {
            items.push_back(parseExpr());
            if (s.tok == tRParen)
                break;
            if (s.tok != tComma)
                fail(kNeedRParenComma.arg(tokenArg()));
            next();
        }
        next();
        return items;
    }

    TOCIExpressionNode *listNode(quint8 code, TOCIExpressionNode *left,
                                 std::vector<TOCIExpressionNode *> items)
    {
        // Left holds the tested value and Args the items. Constant items become dates only when
        // the left side is a date; other types are not coerced here. Scope is joined over all
        // items, and the depth is recomputed because op() saw no Args.
        if (category(left->DataType) == cLarge)
            fail(kTypeMismatch);
        quint8 scope = left->Scope;
        for (TOCIExpressionNode *item : items) {
            if (category(item->DataType) == cLarge)
                fail(kTypeMismatch);
            if (category(left->DataType) == cDate && item->Kind == ekConst)
                coerce(item, left->DataType);
            scope = combineScope(scope, item->Scope);
        }
        TOCIExpressionNode *n = op(code, left, nullptr, ftBoolean);
        n->Args = std::move(items);
        n->Scope = scope;
        setDepth(n);
        return n;
    }

    TOCIExpressionNode *parsePredicate()
    {
        TOCIExpressionNode *left = parseValue();
        switch (s.tok) {
        case tEQ:
        case tNE:
        case tGE:
        case tLE:
        case tGT:
        case tLT: {
            // Relies on the matching order of the comparison tokens and operator codes.
            const quint8 code = quint8(opEQ + (s.tok - tEQ));
            next();
            if (s.tok == tAny || s.tok == tAll) {
                const quint8 quant = s.tok == tAny ? opAny : opAll;
                next();
                TOCIExpressionNode *n = listNode(quant, left, parseList());
                n->CompareOp = code;
                return n;
            }
            return comparison(code, left, parseValue());
        }
        case tLike:
        case tNotLike: {
            const quint8 code = s.tok == tLike ? opLike : opNotLike;
            next();
            TOCIExpressionNode *pattern = parseValue();
            if (category(pattern->DataType) == cLarge)
                fail(kTypeMismatch);
            // A constant pattern becomes text, so the number 12 used as a pattern matches as "12".
            if (pattern->Kind == ekConst && !isNullConst(pattern)) {
                pattern->Value = VarToStr(pattern->Value);
                pattern->DataType = ftString;
            }
            TOCIExpressionNode *n = op(code, left, pattern, ftBoolean);
            // The ESCAPE value goes into Args, so its scope and depth are folded in afterwards.
            if (s.tok == tEscape) {
                next();
                n->Args.push_back(parseValue());
                n->Scope = combineScope(n->Scope, n->Args.back()->Scope);
                setDepth(n);
            }
            return n;
        }
        case tIsNull:
        case tIsNotNull: {
            const quint8 code = s.tok == tIsNull ? opIsNull : opIsNotNull;
            next();
            return op(code, left, nullptr, ftBoolean);
        }
        case tIn:
        case tNotIn: {
            const quint8 code = s.tok == tIn ? opIn : opNotIn;
            next();
            return listNode(code, left, parseList());
        }
        case tBetween:
        case tNotBetween: {
            const quint8 code = s.tok == tBetween ? opBetween : opNotBetween;
            next();
            // Bounds are parsed as values, so the AND here belongs to BETWEEN. "X BETWEEN 1 AND 5
            // AND Y = 2" takes 1 and 5 as bounds and then a logical AND. Constant bounds take the
            // left side's type unless that side is constant too. Evaluation reads them as Args[0]
            // and Args[1].
            TOCIExpressionNode *low = parseValue();
            if (s.tok != tAnd)
                fail(kNeedExpr.arg(QStringLiteral("'AND'")));
            next();
            TOCIExpressionNode *high = parseValue();
            std::vector<TOCIExpressionNode *> bounds{low, high};
            for (TOCIExpressionNode *b : bounds) {
                if (category(b->DataType) == cLarge)
                    fail(kTypeMismatch);
                if (b->Kind == ekConst && left->Kind != ekConst)
                    coerce(b, left->DataType);
            }
            return listNode(code, left, std::move(bounds));
        }
        default:
            return left;
        }
    }

    TOCIExpressionNode *parseValue()
    {
        // In natural mode a phrase can start with a position word ("NEXT MONTH") or follow a
        // number ("3 MONTH").
        if (natural() && (s.tok == tPos || s.tok == tUnit))
            return parsePhrase(nullptr);
        TOCIExpressionNode *value = parseSum();
        if (natural() && (s.tok == tPos || s.tok == tUnit))
            return parsePhrase(value);
        return value;
    }

    void needExpressions() const
    {
        // Arithmetic and signs need poExpressions. TOCIFilter::Prepare always passes it; other
        // callers of Parse may not.
        if (!(options & poExpressions))
            fail(kNoArithmetic);
    }

    TOCIExpressionNode *parseSum()
    {
        TOCIExpressionNode *left = parseTerm();
        while (s.tok == tConcat || s.tok == tPlus || s.tok == tMinus) {
            needExpressions();
            const Tok t = s.tok;
            next();
            left = arithmetic(t, left, parseTerm());
        }
        return left;
    }

    TOCIExpressionNode *parseTerm()
    {
        TOCIExpressionNode *left = parsePrimary();
        while (s.tok == tMul || s.tok == tDiv) {
            needExpressions();
            const Tok t = s.tok;
            next();
            left = arithmetic(t, left, parsePrimary());
        }
        return left;
    }

    TOCIExpressionNode *fieldNode(const QString &name)
    {
        // A missing dataset or an unknown name fails with kNoField. A calculated field marks the
        // expression, so TOCIFilters::NeedsCalcFields can report it.
        TField *field = dataSet ? dataSet->FindField(name) : nullptr;
        if (!field)
            fail(kNoField.arg(name));
        TOCIExpressionNode *n = node(ekField);
        n->Value = name;
        n->Field = field;
        n->DataType = field->DataType();
        n->Scope = esRecord;
        if (field->Calculated())
            expr->SetNeedsCalcFields();
        return n;
    }

    TOCIExpressionNode *parsePrimary()
    {
        DepthGuard guard(*this);
        switch (s.tok) {
        case tLParen: {
            next();
            TOCIExpressionNode *e = parseExpr();
            if (s.tok != tRParen)
                fail(kNeedRParen.arg(tokenArg()));
            // After ")" a following sign is binary.
            s.prevOperand = true;
            next();
            return e;
        }
        case tNull:
            next();
            return constant({}, ftUnknown);
        case tString: {
            TOCIExpressionNode *n = constant(s.tokText, ftString);
            next();
            return n;
        }
        case tNumber: {
            // Numbers are typed ftFloat even when the scanner holds them as qint64.
            TOCIExpressionNode *n = constant(s.number, ftFloat);
            next();
            return n;
        }
        case tNodeRef: {
            // The node parsed as a phrase number joins the generated tree here without being
            // parsed again.
            TOCIExpressionNode *n = refs.at(size_t(s.aux));
            next();
            return n;
        }
        case tPlus:
        case tMinus: {
            needExpressions();
            const bool minus = s.tok == tMinus;
            next();
            TOCIExpressionNode *operand = parsePrimary();
            // A sign is parsed as 0 plus or minus the operand, so it passes arithmetic's type
            // rules. "-A" on a text field therefore fails with kTypeMismatch.
            if (!minus)
                return arithmetic(tPlus, constant(qint64(0), ftFloat), operand);
            return arithmetic(tMinus, constant(qint64(0), ftFloat), operand);
        }
        case tName: {
            // With poExpressions, a name that OCIFindFilterFunction finds is a function call, even
            // if a field of that name exists. A quoted name is always a field.
            const int index = (options & poExpressions) ? OCIFindFilterFunction(s.tokUpper) : -1;
            if (index >= 0)
                return parseCall(index);
            TOCIExpressionNode *n = fieldNode(s.tokText);
            next();
            return n;
        }
        case tQName: {
            TOCIExpressionNode *n = fieldNode(s.tokText);
            next();
            return n;
        }
        default:
            fail(kNeedExpr.arg(tokenArg()));
        }
    }

    TOCIExpressionNode *parseCall(int index)
    {
        const TOCIFuncDesc &desc = OCIFilterFunction(index);
        TOCIExpressionNode *n = node(ekFunc);
        n->Value = OCIFilterFunctionName(index);
        n->FuncIndex = index;
        next();
        // The parentheses are optional, so a bare function name is a call with no arguments.
        if (s.tok == tLParen) {
            next();
            if (s.tok != tRParen) {
                for (;;) {
                    n->Args.push_back(parseExpr());
                    if (s.tok == tRParen)
                        break;
                    if (s.tok != tComma)
                        fail(kNeedRParenComma.arg(tokenArg()));
                    next();
                }
            }
            s.prevOperand = true;
            next();
        }
        // Too few or too many arguments fail as a type mismatch. The result type comes from the
        // description, or from argument ResultTypeArg when the description leaves it unknown.
        // esFromArg copies argument ScopeArg's scope, or gives constant when that argument is
        // absent.
        const int count = int(n->Args.size());
        if (count < desc.MinArgs || count > desc.MaxArgs)
            fail(kTypeMismatch);
        n->DataType = desc.ResultType;
        if (desc.ResultType == ftUnknown && desc.ResultTypeArg >= 0 && desc.ResultTypeArg < count)
            n->DataType = n->Args[size_t(desc.ResultTypeArg)]->DataType;
        if (desc.Scope == esFromArg)
            n->Scope = (desc.ScopeArg >= 0 && desc.ScopeArg < count)
                           ? n->Args[size_t(desc.ScopeArg)]->Scope
                           : quint8(esConstant);
        else
            n->Scope = desc.Scope;
        // An aggregate hidden in the argument of an ordinary function would
        // reach evaluation; it mixes like any other operand.
        if (n->Scope != esAggregate)
            for (const TOCIExpressionNode *arg : n->Args)
                if (arg->Scope == esAggregate)
                    fail(kMixedScope);
        setDepth(n);
        return n;
    }

    // ---- natural-date phrases ----

    struct Item {
        bool present = false;
        int pos = -1;      // position word, or -1 for a number
        int ref = -1;      // node reference of the number
        int follower = -1; // the unit named after this one
    };

    TOCIExpressionNode *parsePhrase(TOCIExpressionNode *number)
    {
        // Builds one Item per unit, each from either a position word before a unit or a number
        // before a unit. Repeating a unit fails. The order of units sets each one's follower, so
        // "FIRST DAY OF MONTH" gives the day item the follower month. "OF" between parts is
        // optional.
        const int start = s.tokStart;
        std::array<Item, uCount> items{};
        int previous = -1;
        TOCIExpressionNode *pending = number;
        for (;;) {
            int unit;
            Item item;
            if (s.tok == tPos) {
                if (pending)
                    fail(kBadEnd);
                item.pos = s.aux;
                next();
                if (s.tok != tUnit)
                    fail(kBadEnd);
                unit = s.aux;
            } else if (s.tok == tUnit) {
                if (!pending)
                    fail(kBadEnd);
                refs.push_back(pending);
                item.ref = int(refs.size()) - 1;
                pending = nullptr;
                unit = s.aux;
            } else {
                break;
            }
            if (items[size_t(unit)].present)
                fail(kBadEnd);
            item.present = true;
            items[size_t(unit)] = item;
            if (previous >= 0)
                items[size_t(previous)].follower = unit;
            previous = unit;
            next();
            if (s.tok == tOf)
                next();
            // Whatever follows a unit is tried as a number for the next unit. If a unit follows
            // it, the parse is kept as pending; otherwise, or when it raises EDatabaseError, the
            // scanner state and depth are put back.
            if (s.tok != tPos && s.tok != tUnit && s.tok != tEnd) {
                const State saved = s;
                const int savedDepth = depth;
                try {
                    TOCIExpressionNode *n = parseSum();
                    if (s.tok == tUnit)
                        pending = n;
                    else
                        s = saved;
                } catch (const vn::db::EDatabaseError &) {
                    s = saved;
                    depth = savedDepth;
                }
            }
        }
        // A number left without a unit at the end of the phrase fails with kBadEnd.
        if (pending)
            fail(kBadEnd);
        const QString text = phraseText(items);
        if (text.isEmpty())
            fail(kBadEnd);
        // Parse the built text in place of the phrase.
        const State outer = s;
        const int outerStart = phraseStart;
        phraseStart = start;
        s = State{};
        s.text = text;
        s.generated = true;
        TOCIExpressionNode *value = nullptr;
        try {
            next();
            value = parseSum();
            if (s.tok != tEnd)
                fail(kBadEnd);
        } catch (...) {
            s = outer;
            phraseStart = outerStart;
            throw;
        }
        s = outer;
        phraseStart = outerStart;
        return value;
    }

    // Works from the largest unit to the smallest: year, quarter, month, day. Each present unit
    // wraps the result so far, and cur() gives SYSDATE while nothing is built. Example: "5 DAY OF
    // NEXT MONTH" gives "ADD_MONTHS(SYSDATE, 1)" for the month, then
    // "FIRST_DAY(ADD_MONTHS(SYSDATE, 1)) - 1 + @@0" for the day, with @@0 being the number 5.
    static QString phraseText(const std::array<Item, uCount> &items)
    {
        QString p;
        auto cur = [&] { return p.isEmpty() ? QStringLiteral("SYSDATE") : p; };
        auto ref = [](const Item &item) { return QStringLiteral("@@%1").arg(item.ref); };
        // These give month offsets from %1 to the first and last months of its quarter. With MONTH
        // = 5: TRUNC(4 / 3) * 3 + 1 - 5 = -1, which is month 4, and TRUNC(4 / 3 + 1) * 3 - 5 = 1,
        // which is month 6.
        const QString quarterFirst =
            QStringLiteral("TRUNC((MONTH(%1) - 1) / 3) * 3 + 1 - MONTH(%1)");
        const QString quarterLast =
            QStringLiteral("TRUNC((MONTH(%1) - 1) / 3 + 1) * 3 - MONTH(%1)");

        if (const Item &y = items[uYear]; y.present) {
            switch (y.pos) {
            case pwFirst:
                p = QStringLiteral("ADD_MONTHS(SYSDATE, - (12 * 2000))");
                break;
            case pwLast:
                p = QStringLiteral("ADD_MONTHS(SYSDATE, 12 * 2000)");
                break;
            case pwNext:
                p = QStringLiteral("ADD_MONTHS(SYSDATE, 12)");
                break;
            case pwPrior:
                p = QStringLiteral("ADD_MONTHS(SYSDATE, -12)");
                break;
            case pwThis:
                p = QStringLiteral("SYSDATE");
                break;
            default:
                // A numbered year shifts SYSDATE by (n - YEAR(SYSDATE)) * 12 months. A year two
                // ahead of the current one becomes +24 months.
                p = QStringLiteral("ADD_MONTHS(SYSDATE, (%1 - YEAR(SYSDATE)) * 12)").arg(ref(y));
            }
        }
        // FIRST and LAST go to month 1 and month 12 of the current result's year. A numbered
        // quarter n goes to month n * 3, the last month of that quarter; quarter 2 gives
        // ADD_MONTHS(c, 6 - MONTH(c)).
        if (const Item &q = items[uQuarter]; q.present) {
            const QString c = cur();
            switch (q.pos) {
            case pwFirst:
                p = QStringLiteral("ADD_MONTHS(%1, 1 - MONTH(%1))").arg(c);
                break;
            case pwLast:
                p = QStringLiteral("ADD_MONTHS(%1, 12 - MONTH(%1))").arg(c);
                break;
            case pwNext:
                p = QStringLiteral("ADD_MONTHS(%1, 3)").arg(c);
                break;
            case pwPrior:
                p = QStringLiteral("ADD_MONTHS(%1, -3)").arg(c);
                break;
            case pwThis:
                p = c;
                break;
            default:
                p = QStringLiteral("ADD_MONTHS(%1, %2 * 3 - MONTH(%1))").arg(c, ref(q));
            }
        }
        if (const Item &m = items[uMonth]; m.present) {
            const QString c = cur();
            // With QUARTER named after MONTH, FIRST and LAST use the quarter's first and last
            // months, and a number counts from the quarter's first-month offset. Without it, a
            // number n means month n of the year.
            const bool ofQuarter = m.follower == uQuarter;
            switch (m.pos) {
            case pwFirst:
                p = ofQuarter ? QStringLiteral("ADD_MONTHS(%1, %2)").arg(c, quarterFirst.arg(c))
                              : QStringLiteral("ADD_MONTHS(%1, 1 - MONTH(%1))").arg(c);
                break;
            case pwLast:
                p = ofQuarter ? QStringLiteral("ADD_MONTHS(%1, %2)").arg(c, quarterLast.arg(c))
                              : QStringLiteral("ADD_MONTHS(%1, 12 - MONTH(%1))").arg(c);
                break;
            case pwNext:
                p = QStringLiteral("ADD_MONTHS(%1, 1)").arg(c);
                break;
            case pwPrior:
                p = QStringLiteral("ADD_MONTHS(%1, -1)").arg(c);
                break;
            case pwThis:
                p = c;
                break;
            default:
                p = ofQuarter ? QStringLiteral("ADD_MONTHS(%1, %2 + %3)")
                                    .arg(c, quarterFirst.arg(c), ref(m))
                              : QStringLiteral("ADD_MONTHS(%1, %2 - MONTH(%1))").arg(c, ref(m));
            }
        }
        if (const Item &d = items[uDay]; d.present) {
            const QString c = cur();
            QString first, last;
            // The span of a numbered, first or last day is the month, the quarter or, when no such
            // unit follows, the year containing the current result. Day n is the span's first day
            // minus 1 plus n.
            if (d.follower == uMonth) {
                first = QStringLiteral("FIRST_DAY(%1)").arg(c);
                last = QStringLiteral("LAST_DAY(%1)").arg(c);
            } else if (d.follower == uQuarter) {
                first = QStringLiteral("FIRST_DAY(ADD_MONTHS(%1, %2))").arg(c, quarterFirst.arg(c));
                last = QStringLiteral("LAST_DAY(ADD_MONTHS(%1, %2))").arg(c, quarterLast.arg(c));
            } else {
                // The first and last days of the year are built as text with the year of %1 and
                // read back through TO_DATE in the 'DD/MM/YYYY' form.
                first =
                    QStringLiteral("TO_DATE('01/01/' || TO_CHAR(YEAR(%1)), 'DD/MM/YYYY')").arg(c);
                last =
                    QStringLiteral("TO_DATE('31/12/' || TO_CHAR(YEAR(%1)), 'DD/MM/YYYY')").arg(c);
            }
            switch (d.pos) {
            case pwFirst:
                p = first;
                break;
            case pwLast:
                p = last;
                break;
            case pwNext:
                p = QStringLiteral("%1 + 1").arg(c);
                break;
            case pwPrior:
                p = QStringLiteral("%1 - 1").arg(c);
                break;
            case pwThis:
                p = c;
                break;
            default:
                p = QStringLiteral("%1 - 1 + %2").arg(first, ref(d));
            }
        }
        return p;
    }

    // ---- whole text ----

    std::unique_ptr<TOCIExpression> run(const QString &text, const QString &fieldName,
                                        TFilterOptions filterOptions)
    {
        // The whole text must be used up, and an aggregate at the root is refused.
        auto result = std::make_unique<TOCIExpression>(dataSet);
        expr = result.get();
        expr->Options = filterOptions;
        expr->ParseOptions = options;
        expr->FieldName = fieldName;
        s.text = text;
        next();
        TOCIExpressionNode *root = parseExpr();
        if (s.tok != tEnd)
            fail(kBadEnd);
        if (root->Scope == esAggregate)
            fail(kAggregate);
        // For a default-value expression, text results bound for a date or boolean field are
        // converted when constant, or retyped otherwise. A non-null result must then share the
        // field's class, and the root becomes an assignment to the field.
        if (options & poDefaultExpr) {
            TOCIExpressionNode *target = fieldNode(fieldName);
            const Cat fieldCat = category(target->DataType);
            if (category(root->DataType) == cStr && (fieldCat == cDate || fieldCat == cBool)) {
                if (root->Kind == ekConst)
                    coerce(root, target->DataType);
                else
                    root->DataType = target->DataType;
            }
            if (!isNullConst(root)) {
                const Cat a = fieldCat, b = category(root->DataType);
                const bool known = a == cDate || a == cNum || a == cStr || a == cBool;
                if (b != cNone && (!known || a != b))
                    fail(kTypeMismatch);
            }
            root = op(opAssign, target, root, target->DataType);
        } else {
            // A filter must be boolean, or non-constant with a type known only at run time. The
            // text "1" fails with kNotLogical, while a variant field alone passes.
            const Cat c = category(root->DataType);
            if (c != cBool && !(c == cNone && root->Kind != ekConst))
                fail(kNotLogical);
        }
        expr->Root = root;
        return result;
    }
};

std::unique_ptr<TOCIExpression> TOCIExpressionParser::Parse(TDataSet *dataSet, const QString &text,
                                                            const QString &fieldName,
                                                            TOCIParseOptions parseOptions,
                                                            TFilterOptions filterOptions)
{
    // The function table is set up before any name lookup. A fresh Impl per call means no scanner
    // state carries over between parses.
    InitOCIFilterFunctions();
    Impl impl;
    impl.dataSet = dataSet;
    impl.options = parseOptions;
    return impl.run(text, fieldName, filterOptions);
}

// ---- filters ------------------------------------------------------------------

TOCIFilter::TOCIFilter(TOCIFilters *collection) : m_collection(collection) {}

TOCIFilter::~TOCIFilter() = default;

TDataSet *TOCIFilter::DataSet() const
{
    return m_collection ? m_collection->DataSet() : nullptr;
}

bool TOCIFilter::IsDefault() const
{
    // The default filter is recognised by its name, compared without regard to case. Renaming a
    // filter can make it the default or stop it being one.
    return m_name.compare(kOCIDefaultFilterName, Qt::CaseInsensitive) == 0;
}

QString TOCIFilter::GetDisplayName() const
{
    return m_name.isEmpty() ? QStringLiteral("TOCIFilter") : m_name;
}

void TOCIFilter::Changed()
{
    // Any change of a setting drops the prepared expression and clears the failure mark, so the
    // next Accepts parses the text again. The collection is notified, and it may defer the notice.
    Unprepare();
    m_failed = false;
    if (m_collection)
        m_collection->Changed();
}

// Hands a setting of the default filter on to the dataset's own filter
// properties; the dataset hands it back without looping.
template <class F> void TOCIFilter::Mirror(F f)
{
    // The collection-wide m_mirroring flag stops the echo: when the dataset hands the setting
    // back, Mirror returns at once. The flag is cleared on the exception path too. DataSet() being
    // non-null implies m_collection exists.
    TDataSet *ds = DataSet();
    if (!ds || !IsDefault() || m_collection->m_mirroring)
        return;
    m_collection->m_mirroring = true;
    try {
        f(ds);
    } catch (...) {
        m_collection->m_mirroring = false;
        throw;
    }
    m_collection->m_mirroring = false;
}

void TOCIFilter::SetName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Changed();
}

void TOCIFilter::SetText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Changed();
    // The new text is stored before mirroring, so a call coming back from the dataset finds an
    // equal value and returns early.
    Mirror([&](TDataSet *ds) { ds->SetFilterText(text); });
}

void TOCIFilter::SetOptions(TFilterOptions options)
{
    if (m_options == options)
        return;
    m_options = options;
    Changed();
    Mirror([&](TDataSet *ds) { ds->SetFilterOptions(options); });
}

void TOCIFilter::SetActive(bool value)
{
    if (m_active == value)
        return;
    // Switching on without a dataset is ignored. Switching off while the dataset is closed drops
    // the prepared expression. Changed() is not called here, so toggling an open dataset's filter
    // keeps its parsed expression.
    if (value && !DataSet())
        return;
    m_active = value;
    TDataSet *ds = DataSet();
    if (!value && ds && !ds->Active())
        Unprepare();
    m_failed = false;
    if (m_collection)
        m_collection->Changed();
    Mirror([&](TDataSet *d) { d->SetFiltered(value); });
}

void TOCIFilter::SetUseInApplyUpdates(bool value)
{
    if (m_useInApplyUpdates == value)
        return;
    m_useInApplyUpdates = value;
    Changed();
}

TOCIFilterRecordEvent TOCIFilter::OnFilterRecord() const
{
    // The default filter's event is the dataset's own.
    if (IsDefault() && DataSet())
        return DataSet()->OnFilterRecord;
    return m_onFilterRecord;
}

void TOCIFilter::SetOnFilterRecord(TOCIFilterRecordEvent handler)
{
    if (IsDefault() && DataSet())
        DataSet()->OnFilterRecord = handler;
    m_onFilterRecord = std::move(handler);
    Changed();
}

bool TOCIFilter::GetActive() const
{
    if (!m_active)
        return false;
    // An active filter still counts as off while the collection applies updates, unless
    // UseInApplyUpdates is set. IsApplyingUpdates is optional and is checked for being set before
    // it is called.
    if (!m_useInApplyUpdates && m_collection && m_collection->IsApplyingUpdates &&
        m_collection->IsApplyingUpdates())
        return false;
    return true;
}

void TOCIFilter::Prepare()
{
    TDataSet *ds = DataSet();
    // Without a dataset the filter stays unprepared, so a later call tries again. Blank text
    // prepares with no expression, which accepts every record before the event. A parse error
    // leaves m_prepared false and propagates.
    if (m_prepared || !ds)
        return;
    if (!m_text.trimmed().isEmpty()) {
        TOCIExpressionParser parser;
        m_expression = parser.Parse(ds, m_text, QString(), poExpressions, m_options);
    }
    m_prepared = true;
}

void TOCIFilter::Unprepare()
{
    m_expression.reset();
    m_prepared = false;
    m_locateFields.clear();
}

bool TOCIFilter::Accepts()
{
    // After one failure the filter rejects every record until a setting changes and clears
    // m_failed.
    if (m_failed)
        return false;
    try {
        if (!m_prepared)
            Prepare();
        bool accept = true;
        if (m_expression) {
            const QVariant v = m_expression->Evaluate();
            // A null result rejects the record. The event runs only for records the expression
            // accepts, and the value of accept after it returns is the answer.
            accept = !fv::IsNull(v) && VarToBool(v);
        }
        const TOCIFilterRecordEvent handler = OnFilterRecord();
        if (accept && handler)
            handler(DataSet(), accept);
        return accept;
    } catch (const EOCIFilterError &) {
        // A text that does not parse is the caller's error, not the record's.
        throw;
    } catch (const EAbort &) {
        m_failed = true;
        return false;
    } catch (const std::exception &e) {
        m_failed = true;
        showError(e);
        return false;
    }
}

void TOCIFilter::PrepareLocate(const QString &keyFields, const QVariant &keyValues,
                               TLocateOptions options)
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    // Key names are split on ';' and blank parts are dropped. A single name takes keyValues whole;
    // several names need a list of the same length. Otherwise kKeyCount goes to DatabaseError.
    QStringList names;
    for (const QString &part : keyFields.split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    const QVariantList values = names.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (names.isEmpty() || values.size() != names.size())
        vn::db::DatabaseError(kKeyCount, ds->Name);

    auto expr = std::make_unique<TOCIExpression>(ds);
    expr->ParseOptions = poExpressions;
    // loCaseInsensitive maps to foCaseInsensitive. Without loPartialKey, foNoPartialCompare also
    // turns off matching on a trailing "*".
    expr->Options = (options & vn::db::loCaseInsensitive) ? foCaseInsensitive : 0;
    if (!(options & vn::db::loPartialKey))
        expr->Options |= foNoPartialCompare;
    TOCIExpressionNode *root = nullptr;
    // Each key becomes "field = value" or "field IS NULL", joined into a left-leaning AND chain.
    // Keys "A;B" with values [1, NULL] give (A = 1) AND (B IS NULL). Depths are set directly, so
    // no depth limit is checked here.
    for (int i = 0; i < names.size(); ++i) {
        TField *field = ds->FieldByName(names[i]);
        TOCIExpressionNode *f = expr->NewNode();
        f->Kind = ekField;
        f->Field = field;
        f->Value = field->FieldName;
        f->DataType = field->DataType();
        f->Scope = esRecord;
        if (field->Calculated())
            expr->SetNeedsCalcFields();
        TOCIExpressionNode *eq = expr->NewNode();
        eq->Kind = ekOperator;
        eq->DataType = ftBoolean;
        eq->Scope = esRecord;
        eq->Left = f;
        // A null key finds the records whose field is null.
        if (fv::IsNull(values[i])) {
            eq->Operator = opIsNull;
        } else {
            TOCIExpressionNode *c = expr->NewNode();
            c->Kind = ekConst;
            c->Value = values[i];
            // The key in the field's own form, as the record holds it.
            try {
                // When the conversion raises EDatabaseError, the raw key value stays.
                c->Value = field->ConvertValue(values[i]);
            } catch (const vn::db::EDatabaseError &) {
            }
            eq->Operator = opEQ;
            eq->Right = c;
            eq->PartialKey = options & vn::db::loPartialKey;
        }
        eq->Depth = 2;
        if (root) {
            TOCIExpressionNode *a = expr->NewNode();
            a->Kind = ekOperator;
            a->Operator = opAnd;
            a->DataType = ftBoolean;
            a->Scope = esRecord;
            a->Left = root;
            a->Right = eq;
            a->Depth = root->Depth + 1;
            root = a;
        } else {
            root = eq;
        }
    }
    // This replaces any expression Prepare built and marks the filter prepared, so Accepts uses
    // the locate test until the next Unprepare.
    expr->Root = root;
    m_expression = std::move(expr);
    m_prepared = true;
    m_failed = false;
    m_locateFields = names;
}

void TOCIFilter::Assign(const TOCIFilter &source)
{
    if (&source == this)
        return;
    // The filter is switched off first so no half-copied state filters records. The settings are
    // copied, then it is switched on as the source is. BeginUpdate and EndUpdate turn the notices
    // into one, and EndUpdate runs on the exception path too.
    if (m_collection)
        m_collection->BeginUpdate();
    try {
        SetActive(false);
        SetName(source.m_name);
        SetText(source.m_text);
        SetOptions(source.m_options);
        SetUseInApplyUpdates(source.m_useInApplyUpdates);
        SetOnFilterRecord(source.OnFilterRecord());
        SetActive(source.m_active);
    } catch (...) {
        if (m_collection)
            m_collection->EndUpdate();
        throw;
    }
    if (m_collection)
        m_collection->EndUpdate();
}

TOCIFilters::TOCIFilters(TDataSet *dataSet) : m_dataSet(dataSet) {}

// The callback and the dataset are cleared before the filters are freed, so nothing done while the
// items are destroyed can notify or mirror.
TOCIFilters::~TOCIFilters()
{
    OnChanged = nullptr;
    m_dataSet = nullptr;
    m_items.clear();
}

TOCIFilter *TOCIFilters::Add()
{
    // The collection owns each filter. The returned pointer stays valid until that filter is
    // deleted or the collection cleared.
    m_items.push_back(std::make_unique<TOCIFilter>(this));
    return m_items.back().get();
}

int TOCIFilters::IndexOf(const TOCIFilter *filter) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == filter)
            return int(i);
    return -1;
}

void TOCIFilters::Delete(int index)
{
    // The item is moved out before erasing, so it survives for the default check. at() raises on a
    // bad index before erase is reached.
    std::unique_ptr<TOCIFilter> item = std::move(m_items.at(size_t(index)));
    m_items.erase(m_items.begin() + index);
    // Freeing the default filter switches the dataset's own filter off.
    if (item->IsDefault() && m_dataSet && !m_mirroring) {
        m_mirroring = true;
        try {
            m_dataSet->SetFiltered(false);
            m_dataSet->SetFilterText(QString());
            m_dataSet->SetFilterOptions(0);
        } catch (...) {
            m_mirroring = false;
            throw;
        }
        m_mirroring = false;
    }
    Changed();
}

void TOCIFilters::Clear()
{
    // Filters are deleted from the end under one update, so a single change notice follows.
    BeginUpdate();
    while (!m_items.empty())
        Delete(Count() - 1);
    EndUpdate();
}

TOCIFilter *TOCIFilters::FindFilter(const QString &name) const
{
    // Names are compared without regard to case, and the first match wins.
    for (const auto &item : m_items)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TOCIFilter *TOCIFilters::GetDefaultFilter()
{
    if (TOCIFilter *f = FindFilter(kOCIDefaultFilterName))
        return f;
    // The name is set directly rather than through SetName, so creating the filter sends no change
    // notice and does not mirror.
    TOCIFilter *f = Add();
    f->m_name = kOCIDefaultFilterName;
    return f;
}

TOCIFilter *TOCIFilters::GetLookupFilter()
{
    if (TOCIFilter *f = FindFilter(kOCILookupFilterName))
        return f;
    TOCIFilter *f = Add();
    f->m_name = kOCILookupFilterName;
    return f;
}

bool TOCIFilters::AcceptRecord(bool includeDefault)
{
    // Filters are asked in collection order, and the first rejection stops the loop. With
    // includeDefault, the default filter counts even while inactive. An empty collection accepts
    // every record.
    for (const auto &item : m_items) {
        const bool counted = item->GetActive() || (includeDefault && item->IsDefault());
        if (counted && !item->Accepts())
            return false;
    }
    return true;
}

bool TOCIFilters::GetAnyActive() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const auto &item) { return item->GetActive(); });
}

bool TOCIFilters::NeedsCalcFields() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const auto &item) {
        return item->GetActive() && item->Expression() && item->Expression()->NeedsCalcFields();
    });
}

void TOCIFilters::PrepareActive()
{
    // Parse errors of any active filter surface here instead of during record checks.
    for (const auto &item : m_items)
        if (item->GetActive())
            item->Prepare();
}

void TOCIFilters::UnprepareAll()
{
    for (const auto &item : m_items)
        item->Unprepare();
}

void TOCIFilters::EndUpdate()
{
    // Calls nest through m_updateCount. An EndUpdate without a matching BeginUpdate is ignored. A
    // change remembered during the update is sent once, when the outermost EndUpdate returns the
    // count to zero.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        Changed();
    }
}

void TOCIFilters::Changed()
{
    // During an update the change is only remembered. While mirroring, OnChanged is not called, so
    // a dataset echoing a setting back gets no notice.
    if (m_updateCount > 0) {
        m_pendingChange = true;
        return;
    }
    if (OnChanged && !m_mirroring)
        OnChanged();
}

} // namespace vn::access
