// Operator chains (foldChain): a sum, product or concatenation of any
// length folded left to right in one call over its terms, as each operator's
// own function answers each step.
#include "engine/sql/functions_p.h"
#include "engine/sql/sql.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vnsim {

namespace {

// A list of a chain's terms as one blob: per term its SQLite type (one
// byte), its length (four bytes) and its bytes (an integer's or a real's
// eight). Lists of lists are their concatenation.
void appendFoldTerm(std::string &out, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    std::string_view bytes;
    int64_t i = 0;
    double d = 0;
    if (type == SQLITE_INTEGER) {
        i = sqlite3_value_int64(v);
        bytes = {reinterpret_cast<const char *>(&i), sizeof i};
    } else if (type == SQLITE_FLOAT) {
        d = sqlite3_value_double(v);
        bytes = {reinterpret_cast<const char *>(&d), sizeof d};
    } else if (type == SQLITE_TEXT) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        bytes = {t ? t : "", size_t(sqlite3_value_bytes(v))};
    } else if (type == SQLITE_BLOB) {
        const auto *b = static_cast<const char *>(sqlite3_value_blob(v));
        bytes = {b ? b : "", size_t(sqlite3_value_bytes(v))};
    }
    const auto n = uint32_t(bytes.size());
    out += char(type);
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
    out.append(bytes);
}

// vn_fold_list(x, ...) and vn_fold_lists(list, ...): a list of terms.
void foldList(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const bool lists = sqlite3_user_data(ctx) != nullptr;
    std::string out;
    size_t size = 0;
    for (int i = 0; i < argc; ++i)
        size += size_t(sqlite3_value_bytes(argv[i])) + (lists ? 0 : 5);
    out.reserve(size);
    for (int i = 0; i < argc; ++i) {
        if (!lists)
            appendFoldTerm(out, argv[i]);
        else if (sqlite3_value_type(argv[i]) == SQLITE_BLOB)
            out.append(static_cast<const char *>(sqlite3_value_blob(argv[i])), size_t(sqlite3_value_bytes(argv[i])));
    }
    sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
}

// Each term of a list in order, as a value (as fromSqlite reads it), to
// `each`; false when the list is cut short.
template <class Each>
bool eachFoldTerm(const std::string_view list, Each &&each)
{
    size_t at = 0;
    while (at + 5 <= list.size()) {
        const int type = static_cast<unsigned char>(list[at]);
        uint32_t n = 0;
        std::memcpy(&n, list.data() + at + 1, sizeof n);
        at += 5;
        if (at + n > list.size())
            return false;
        const auto *bytes = reinterpret_cast<const unsigned char *>(list.data() + at);
        at += n;
        V v;
        if (type == SQLITE_INTEGER) {
            int64_t i = 0;
            std::memcpy(&i, bytes, sizeof i);
            v = numberV(Decimal::fromInt(i));
        } else if (type == SQLITE_FLOAT) {
            double d = 0;
            std::memcpy(&d, bytes, sizeof d);
            v = numberV(Decimal::fromDouble(d));
        } else if (type == SQLITE_TEXT && n > 0) {
            v = textV(std::string(reinterpret_cast<const char *>(bytes), n));
        } else if (type == SQLITE_BLOB) {
            v = decodeBlob(bytes, int(n));
        }
        each(std::move(v));
    }
    return at == list.size();
}

// One step of a chain, as the operator's own function answers it: the
// arithmetic ones give NULL for a NULL operand, concatenation takes NULL as
// no text. The text grows in place, so a chain of n pieces costs their
// length once. Once a LOB took part in the concatenation the result is a
// LOB's, which the limit of SQL's character values does not bind.
void foldStep(FnHost &h, V &acc, char op, const V &r, bool &lob)
{
    if (op != foldop::concat && op != foldop::concatLimited && op != foldop::concatNational) {
        if (acc.isNull() || r.isNull()) {
            acc = V();
            return;
        }
        acc = numericResult(acc, r, op);
        // Each step's value is what SQLite would hand the next one.
        if (acc.kind != ValueKind::Number)
            acc = asStored(acc);
        return;
    }
    lob = lob || acc.kind == ValueKind::Lob || r.kind == ValueKind::Lob;
    std::string tail = toText(r, h);
    if (acc.kind != ValueKind::Text)
        acc = textV(toText(acc, h));
    if (op != foldop::concat && !lob) {
        const bool national = op == foldop::concatNational;
        if (sqlTextBytes(acc.str, national) + sqlTextBytes(tail, national) > kSqlTextBytes)
            throw oraError(1489);
    }
    if (acc.isNull())
        acc = textV(std::move(tail));
    else
        acc.str += tail;
}

// A sum or product whose terms are all numbers of few digits, step by step
// in 64 bits: each step exact, as Decimal's step is. False when a term is
// anything else or a step does not come out exact, and the chain is folded
// from its start as each operator's function answers it.
bool foldSmall(sqlite3_context *ctx, std::string_view ops, int argc, sqlite3_value **argv)
{
    if (argc != int(ops.size()) + 2)
        return false;
    SmallNumber acc;
    for (int i = 1; i < argc; ++i) {
        SmallNumber term;
        if (!smallOperand(argv[i], term))
            return false;
        if (i == 1) {
            acc = term;
            continue;
        }
        const char op = ops[size_t(i - 2)];
        if (op != foldop::add && op != foldop::subtract && op != foldop::multiply && op != foldop::divide)
            return false;
        const auto step = smallArithmetic(acc, term, op);
        if (!step)
            return false;
        acc = *step;
    }
    resultSmallNumber(ctx, acc);
    return true;
}

// What vn_fold and vn_fold_over are called with: the session, and whether
// the terms come in lists.
struct FoldCall {
    FnHost *host;
    bool lists;
};

// vn_fold(ops, term, ...) and vn_fold_over(ops, list, ...).
void foldTerms(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *b = static_cast<const FoldCall *>(sqlite3_user_data(ctx));
    try {
        // Text read as a number with the session's decimal character, as
        // each operator's own function reads it.
        const CallingSession calling(*b->host);
        const char *ops = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const std::string_view opsText(ops ? ops : "", size_t(sqlite3_value_bytes(argv[0])));
        if (!b->lists && foldSmall(ctx, opsText, argc, argv))
            return;
        // Each term is folded in as it is read: the first is the start.
        V acc;
        size_t count = 0;
        bool lob = false;
        auto fold = [&](V term) {
            if (count > opsText.size())
                throw std::runtime_error("a chain of more terms than operators");
            if (count == 0)
                acc = std::move(term);
            else
                foldStep(*b->host, acc, opsText[count - 1], term, lob);
            ++count;
        };
        if (b->lists) {
            for (int i = 1; i < argc; ++i)
                if (sqlite3_value_type(argv[i]) == SQLITE_BLOB &&
                    !eachFoldTerm({static_cast<const char *>(sqlite3_value_blob(argv[i])),
                                   size_t(sqlite3_value_bytes(argv[i]))},
                                  fold))
                    throw std::runtime_error("a cut list of terms");
        } else {
            for (int i = 1; i < argc; ++i)
                fold(fromSqlite(argv[i]));
        }
        if (count != opsText.size() + 1)
            throw std::runtime_error("a chain of " + std::to_string(count) + " terms and " +
                                     std::to_string(opsText.size()) + " operators");
        toSqlite(ctx, acc);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

} // namespace

V foldOperatorChain(FnHost &host, const std::string &ops, std::vector<V> terms)
{
    if (terms.size() != ops.size() + 1)
        throw std::logic_error("an operator chain of " + std::to_string(terms.size()) + " terms and " +
                               std::to_string(ops.size()) + " operators");
    const CallingSession calling(host);
    V acc = std::move(terms[0]);
    bool lob = false;
    for (size_t i = 0; i < ops.size(); ++i)
        foldStep(host, acc, ops[i], terms[i + 1], lob);
    return acc;
}

void registerFoldFunctions(sqlite3 *db, FnHost *host)
{
    // Deterministic, as the binary operators are.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    static int lists = 1;
    const auto destroy = [](void *p) { delete static_cast<FoldCall *>(p); };
    sqlite3_create_function_v2(db, "vn_fold", -1, flags, new FoldCall{host, false}, foldTerms, nullptr, nullptr,
                               destroy);
    sqlite3_create_function_v2(db, "vn_fold_over", -1, flags, new FoldCall{host, true}, foldTerms, nullptr,
                               nullptr, destroy);
    sqlite3_create_function_v2(db, "vn_fold_list", -1, flags, nullptr, foldList, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vn_fold_lists", -1, flags, &lists, foldList, nullptr, nullptr, nullptr);
}

} // namespace vnsim
